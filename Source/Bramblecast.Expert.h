// The one expert object that lives from the IDE's start to its shut-down:
// it makes the explorer window and the engine, registers everything the
// library adds to the IDE (View menu item, key bindings, debugger and IDE
// notifiers, About-box and splash entries, options page, project-manager
// menu item, theming notifier, failure-text file system), reacts to the
// IDE's events, and withdraws it all again when it goes.
//
// The unit's code lies in files by concern: the expert's lifetime and
// registrations (.cpp), its reactions to IDE events (.Events.cpp), and the
// options page with the project-manager menu item (.Options.cpp).
#pragma once

#include <array>
#include <functional>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Bramblecast.Engine.Intf.h"
#include "Bramblecast.Listener.Intf.h"
#include "ToolsAPI.EditorNotifier.h"
#include "ToolsAPI.NotifierBase.h"
#include "ToolsAPI.h"
#include "Winapi.Windows.h"

class TBramblecastForm;
class TBramblecastExpert;
class TSettingsFrame;
class TMenuItem;
class TObject;

// The one explorer window, or none. Its address is registered with the IDE
// desktop, which sets it to none when it frees the window on its own.
extern TBramblecastForm* BramblecastForm;
// The expert while it stands: set at the end of its start-up, cleared first
// when it goes.
extern TBramblecastExpert* BramblecastExpert;
// The frame of the options page while the options dialog shows it.
extern TSettingsFrame* BramblecastSettingsFrame;

inline constexpr const char* ExplorerMenuCaption = "Bramblecast Explorer";
inline constexpr const char* ViewsMenuName = "ViewsMenu";
inline constexpr const char* LogoResourceName = "BramblecastLogo";
inline constexpr TShortCut RunSelectedTestsShortCut = 41080;  // Shift+Alt+F9
inline constexpr TShortCut RunTestAtCursorShortCut = 32888;   // Alt+F9

// "Bramblecast %d.%d.%d.%d" with the four numbers.
std::string FormatVersionText(const std::array<uint16_t, 4>& version);
// The About box's description.
std::string AboutText();

class TBramblecastExpert {
 public:
  // Registers everything in order; when a step fails, what was registered
  // before it is withdrawn in reverse order and the error passes on.
  TBramblecastExpert();
  // Withdraws everything; raises nothing.
  ~TBramblecastExpert();
  TBramblecastExpert(const TBramblecastExpert&) = delete;
  TBramblecastExpert& operator=(const TBramblecastExpert&) = delete;

  // Creates the window and a new engine when no window exists.
  void EnsureWindow();
  void FreeWindow();
  void ShowWindow();
  void MenuItemClick(TObject* sender);
  void RunSelectedTestsKeyProc(const Ref<IOTAKeyContext>& context, TShortCut keyCode,
                               TKeyBindingResult& bindingResult);
  void RunTestAtCursorKeyProc(const Ref<IOTAKeyContext>& context, TShortCut keyCode,
                              TKeyBindingResult& bindingResult);
  // The four parts of the library file's fixed file version; zeros without one.
  static std::array<uint16_t, 4> GetModuleVersion();

  // ---- IDE events ----
  void HandleFileNotification(int code, const std::string& fileName, bool& cancel);
  void HandleFileOpened(const std::string& fileName);
  void HandleFileClosing(const std::string& fileName);
  void HandleActiveProjectChanged();
  void HandleBeforeCompile(const Ref<IOTAProject>& project, bool isCodeInsight, bool& cancel);
  void HandleAfterCompile(const Ref<IOTAProject>& project, bool succeeded, bool isCodeInsight);
  void HandleAfterSave();
  void HandleSourceModified();
  void HandleProjectModified();
  void HandleProcessDestroyed();

  const Ref<IBramblecastEngine>& Engine() const { return FEngine; }

 private:
  void Start();
  // Appends to FNotifiers; while starting, a failure later tells it that it is destroyed.
  void AddNotifier(const Ref<IOTANotifier>& notifier);
  // Undoes the registrations made so far, last first.
  void RollBack();
  // Withdraws the project notifier and the editor notifiers; their events
  // lead nowhere afterwards.
  void WithdrawProjectAndEditorNotifiers();
  // The delegate while the window exists; none otherwise.
  IBramblecastListenerDelegate* Delegate() const;

  std::vector<Ref<IOTANotifier>> FNotifiers;
  IBramblecastListenerDelegate* FDelegate = nullptr;
  Ref<IBramblecastEngine> FEngine;
  Ref<IOTAModuleServices> FModuleServices;
  HBITMAP FLogo = nullptr;
  Ref<IOTAAboutBoxServices> FAboutBoxServices;
  int32_t FAboutBoxIndex = -1;
  Ref<IOTAProject> FProject;
  Ref<IOTAProjectNotifier> FProjectNotifier;
  bool FCompileNotifierInstalled = false;
  int32_t FFileSystemIndex = -1;
  std::unique_ptr<TMenuItem> FMenuItem;
  // The project-manager menu-item creator, withdrawn at shut-down.
  Ref<IOTAProjectManager> FProjectManager;
  int32_t FMenuCreatorIndex = -1;
  // The editor notifiers made for opened files, until their editors let them go.
  std::map<TEditorNotifier*, Ref<TEditorNotifier>> FEditorNotifiers;
  // While starting: how to undo each registration made so far, in order.
  std::vector<std::function<void()>> FUndo;
};

// The options page "Bramblecast" of the IDE's options dialog.
class TBramblecastOptions : public TExtends<TNotifierBase, INTAAddInOptions> {
 public:
  explicit TBramblecastOptions(const Ref<INTAEnvironmentOptionsServices>& services);
  // Withdraws the page; raises no destroyed event.
  void Destroyed() override;

  std::string GetArea() override;
  std::string GetCaption() override;
  TCustomFrameClass GetFrameClass() override;
  void FrameCreated(TFrame* frame) override;
  void DialogClosed(bool accepted) override;
  bool ValidateContents() override;
  int GetHelpContext() override;
  bool IncludeInIDEInsight() override;

 private:
  Ref<INTAEnvironmentOptionsServices> FServices;

 protected:
  ~TBramblecastOptions() override = default;
};

// Adds "Bramblecast Project" to a project's context menu in the project manager.
class TProjectMenuItemCreatorNotifier : public TImplements<IOTANotifier, IOTAProjectMenuItemCreatorNotifier>,
                                        public TNotifierObject {
 public:
  void AddMenu(const Ref<IOTAProject>& project, const TStringList& identList, TOTAProjectManagerMenuList& menuList,
               bool isMultiSelect) override;
  void ToggleTestProject(const TOTAMenuContextList& contextList);

 protected:
  ~TProjectMenuItemCreatorNotifier() override = default;
};

// The defines value with the BRAMBLECAST entry toggled: every entry that is
// exactly BRAMBLECAST (without regard to case or surrounding blanks) is taken
// out; without one, ";BRAMBLECAST" is appended. Other entries stay as written.
std::string ToggleTestProjectDefine(const std::string& defines);

// Follows the IDE theme into the window (builds with theming).
class TThemingServicesNotifier : public TImplements<IOTANotifier, INTAIDEThemingServicesNotifier>,
                                 public TNotifierObject {
 public:
  explicit TThemingServicesNotifier(const Ref<IOTAIDEThemingServices>& services);
  // Withdraws the registration once; a refused one (index below 0) is not withdrawn.
  void Destroyed() override;
  void ChangingTheme() override {}
  void ChangedTheme() override;

 private:
  Ref<IOTAIDEThemingServices> FServices;
  int32_t FIndex = -1;

 protected:
  ~TThemingServicesNotifier() override = default;
};
