// The explorer window: the dockable IDE tool window that holds the toolbar
// with the run actions and toggles, the results view and the listeners, and
// through which the listener's requests, the expert's project changes and
// the options page's settings arrive (it is their delegate). Before every
// run it writes the per-run settings files beside the test program.
//
// The unit's code lies in files by concern: the window, its actions and
// its delegate operations (.cpp), the per-run settings files
// (.SettingsFiles.cpp) and the IDE theme (.Theme.cpp).
//
// A host finds the window's parts by name (FindChildControl or the members
// below): the toolbar "ToolBar1" whose buttons, in order, are linked to the
// actions of ActionList (each button's Action; separators have none), the
// results view "ResultsFrame" with its trees "ResultsTree" and
// "FixturesTree", its filter edit "FilterEdit" and its status line
// "StatusLabel"; the actions are found by name in ActionList.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Bramblecast.Engine.Intf.h"
#include "Bramblecast.GUI.ResultsFrame.h"
#include "Bramblecast.Listener.Intf.h"
#include "DockForm.h"
#include "System.IniFiles.h"
#include "Vcl.ActnList.h"
#include "Vcl.ComCtrls.h"
#include "Vcl.ExtCtrls.h"
#include "Vcl.Graphics.h"
#include "Vcl.ImgList.h"
#include "Vcl.Menus.h"
#include "Vcl.Themes.h"

// An ini file that writes a value only when it differs from the stored one
// (compared with case) and remembers whether it wrote anything. A carriage
// return or line feed in a value is dropped: it would end the line and
// start another entry.
class TCachedIniFile : public TIniFile {
 public:
  using TIniFile::TIniFile;
  void WriteString(std::string_view section, std::string_view key, std::string_view value) override;
  bool Modified() const { return FModified; }

 private:
  bool FModified = false;
};

inline constexpr const char* SettingsIniFileName = "BramblecastSettings.ini";
inline constexpr const char* SettingsJsonFileName = "BramblecastSettings.json";

// The project's current platform, "\", and its current build configuration
// (the 150 build: the active build configuration alone).
std::string GetPlatformConfig(const Ref<IOTAProject>& project);

// The theming service's style services while theming is enabled, else the
// VCL's default style services; the trees' style-services hook.
TCustomStyleServices* GetStyleServices();
// The two expand-button pictures: shape 0 a chevron pointing right
// (collapsed), 1 one pointing down (expanded).
void DrawExpandButton(TBitmap& bitmap, TColor color, int shape);

// The test under the editor cursor ("Unit.Class.Method"), empty when there
// is none; raises on a parse error. The window asks it through this hook;
// without one set, Debug test at cursor finds no test.
using TTestAtCursorFunc = std::function<std::string()>;
void SetTestAtCursorFunc(TTestAtCursorFunc func);

// The images of ImageList by index.
inline constexpr int imgExplorer = 0, imgShowWarnings = 3, imgShowPassed = 4, imgShowSkipped = 5, imgClear = 6,
                     imgRunAll = 7, imgRunSelected = 8, imgDebugAtCursor = 9, imgTerminate = 10, imgFilter = 11,
                     imgRunModified = 12, imgRunAfterSave = 13, imgShowProgress = 14, imgGroupBy = 16;

// The control message that makes the window's controls take the theme's
// colours again.
inline constexpr uint32_t CM_THEMECHANGED = 0xB051;

class TBramblecastForm : public TDockableForm, public TNoRefCount<IBramblecastListenerDelegate> {
 public:
  explicit TBramblecastForm(TComponent* owner = nullptr);
  ~TBramblecastForm() override;

  // ---- Components, in toolbar order ----
  TImageList ImageList;
  TActionList ActionList;
  TAction actRunAllTests, actRunSelectedTests, actDebugTestAtCursor, actTerminateProcess;
  TAction actClearResults;
  TAction actShowWarnings, actShowPassed, actShowSkipped;
  TAction actGroupBy;
  TAction actShowProgress;
  TAction actShowFilter;
  TAction actRunModified, actRunAfterSave;
  TPopupMenu pmGroupBy;
  TMenuItem* mniType;     // owned by pmGroupBy
  TMenuItem* mniFixture;  // owned by pmGroupBy
  TToolBar ToolBar1;
  // The toolbar's buttons in order; separators included.
  std::vector<std::unique_ptr<TToolButton>> ToolButtons;
  TTestResultsFrame ResultsFrame;
  TTimer TestRunningTimer;

  // ---- IBramblecastListenerDelegate ----
  void AddResults(const TTestResults& results) override;
  void ClearResults() override;
  void SetProject(const Ref<IOTAProject>& project) override;
  void ApplySettings(const TBramblecastSettings& settings) override;
  void TestsStarted(int32_t totalCount) override;
  void TestsFinished() override;
  TRunnerOptions GetOptions() override;
  std::vector<std::string> GetSelectedTests() override;

  // ---- What the expert and the IDE use ----
  void SetEngine(const Ref<IBramblecastEngine>& engine);
  const Ref<IBramblecastEngine>& Engine() const { return FEngine; }
  void LoadSettings();
  void SaveSettings();
  void UpdateActions(bool isTest);
  // Builds with theming only; does nothing in the others.
  void ApplyTheme();
  void ShowForm();
  void LoadWindowState(TCustomIniFile& desktop) override;
  void SaveWindowState(TCustomIniFile& desktop, bool isProject) override;
  TEditState GetEditCommands() override;
  bool HandleEditCommand(TEditAction command) override;

  // ---- The run and its settings files ----
  void TestRunStarting(const Ref<IOTAProject>& project);
  void WriteSettingsFile(const Ref<IOTAProject>& project);
  void WriteTmsWebSettings(const Ref<IOTAProject>& project, const std::string& baseUrl);

  // The listeners, in order (the HTTP listener first).
  const std::vector<Ref<IBramblecastListener>>& Listeners() const { return FListeners; }
  // Listeners a host adds (after the HTTP listener).
  void AddListener(const Ref<IBramblecastListener>& listener) { FListeners.push_back(listener); }
  const std::vector<std::string>& TestsToRun() const { return FTestsToRun; }
  const Ref<IOTAProject>& Project() const { return FProject; }
  bool ShowProgress() const { return FShowProgress; }

  // ---- Event handlers ----
  void actRunAllTestsExecute(TObject* sender);
  void actRunSelectedTestsExecute(TObject* sender);
  void actRunSelectedTestsUpdate(TObject* sender);
  void actDebugTestAtCursorExecute(TObject* sender);
  void actTerminateProcessExecute(TObject* sender);
  void actClearResultsExecute(TObject* sender);
  void actShowWarningsExecute(TObject* sender);
  void actShowPassedExecute(TObject* sender);
  void actShowSkippedExecute(TObject* sender);
  void actShowProgressExecute(TObject* sender);
  void actShowFilterExecute(TObject* sender);
  void actRunModifiedExecute(TObject* sender);
  void actRunAfterSaveExecute(TObject* sender);
  void actGroupByExecute(TObject* sender);
  void actGroupByUpdate(TObject* sender);
  void actRunSelectedTestExecute(TObject* sender);
  void mniGroupByClick(TObject* sender);
  void pmGroupByPopup(TObject* sender);
  void TestRunningTimerTimer();
  void ResultsFrameOpenFile(const std::string& unitOrFile, int32_t line, int32_t column, const std::string& className,
                            const std::string& methodName);
  void ResultsFrameShowInEditor(const std::string& text);
  void TreePrepareButtonBitmaps(TBaseVirtualTree* sender, TBitmap& plus, TBitmap& hotPlus, TBitmap& selectedHotPlus,
                                TBitmap& minus, TBitmap& hotMinus, TBitmap& selectedHotMinus, TSize& size);

 private:
  void SetupActions();
  void SetupToolBar();
  void ReleaseListeners();
  // Sets or clears one run trigger of the engine, keeping the others.
  void SetRunTrigger(TRunTriggers trigger, bool on);
  // An empty one-shot list and a run of FProject.
  void StartRun(bool debug);

  std::vector<std::string> FTestsToRun;
  bool FExecuteTests = true;
  bool FShowProgress = false;
  std::vector<Ref<IBramblecastListener>> FListeners;
  std::string FLastPlatformConfig;
  Ref<IBramblecastEngine> FEngine;
  Ref<IOTAProject> FProject;
};
