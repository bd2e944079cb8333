// An in-memory IDE that implements the Tools API stand-in: the services
// reached through BorlandIDEServices (and the splash screen's own global),
// registrations that return an index and are withdrawn by it, and broadcasts
// to registered notifiers. The host side of each service lets a test (or a
// stand-in host program) play the IDE: open and close files, hold projects in
// a project group, compile, run processes under the debugger, press keys,
// show the options dialog and project context menus, change the theme; and it
// records what the expert asked (executed actions, opened files, created
// modules, menu items, About and splash entries).
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Bramblecast.Builds.h"
#include "StandIn.Modules.h"
#include "StandIn.Projects.h"
#include "StandIn.Services.h"
#include "ToolsAPI.h"

// A module the expert had the IDE create from a creator.
// Every answer of its creator is kept.
struct TCreatedModule {
  std::string CreatorType;
  bool Existing = false;
  std::string FileSystem;  // the creator's file system identifier
  bool HasOwner = false;
  bool Unnamed = false;
  std::string AncestorName, FileName, IntfFileName, FormName;
  bool MainForm = false, ShowForm = false, ShowSource = false;
  std::string Source;           // of the new implementation source
  bool HasFormFile = false;     // a new form file was handed
  bool HasIntfSource = false;   // a new interface source was handed
  bool FileSystemFound = false; // registered with the module services
  bool FileBased = true;        // as that file system answered (true without one)
  bool ReadOnly = false;        // as that file system answered (false without one)
};

// One compile the host ran, and how it ended.
struct TCompileRecord {
  std::string Project;
  bool IsCodeInsight;
  bool Cancelled;
  bool Succeeded;
};

// The compiler and linker the host plugs in: runs between the before-compile
// and the after-compile calls of a compile that was not cancelled, and
// answers whether the compile succeeded.
using TCompileStep = std::function<bool(const Ref<IOTAProject>& project, bool isCodeInsight)>;

class TStandInIDE : public TImplements<IBorlandIDEServices, IOTAServices, IOTAModuleServices, IOTAEditorServices,
                                       IOTAActionServices> {
 public:
  // The IDE of one build's version: its base registry key is that build's.
  // Without a build the IDE plays the newest.
  explicit TStandInIDE(const TBuildInfo& build = NewestBuild());
  // An IDE answering BaseRegistryKey, e.g. "Software\\Embarcadero\\BDS\\23.0".
  explicit TStandInIDE(std::string baseRegistryKey);
  ~TStandInIDE() override;

  // Makes this IDE the global BorlandIDEServices (and its splash screen the
  // global SplashScreenServices, its desktop the one the desktop functions
  // reach) and puts its variables into the process environment; Uninstall
  // clears them and gives the environment back what it held before.
  void Install();
  static void Uninstall();

  // The services of the parts are answered too; a withdrawn service is not.
  bool QueryInterface(const TGUID& iid, void** obj) override;
  // The IDE no longer offers the service (an older IDE, a missing package).
  void WithdrawService(const TGUID& iid) { withdrawn_.insert(iid.ToString()); }

  // IOTAServices
  int AddNotifier(const Ref<IOTAIDENotifier>& notifier) override;
  void RemoveNotifier(int index) override;
  std::string GetBaseRegistryKey() override { return baseRegistryKey_; }
  Ref<IOTAEnvironmentOptions> GetEnvironmentOptions() override { return envOptions_; }

  // IOTAModuleServices
  int AddFileSystem(const Ref<IOTAFileSystem>& fileSystem) override { return fileSystems_.Add(fileSystem); }
  void RemoveFileSystem(int index) override {
    withdrawals_.Add(fileSystems_.Contains(index), "file system");
    fileSystems_.Remove(index);
  }
  Ref<IOTAModule> FindModule(const std::string& fileName) override;
  Ref<IOTAModule> CurrentModule() override { return current_; }
  Ref<IOTAProjectGroup> MainProjectGroup() override { return group_; }
  Ref<IOTAProject> GetActiveProject() override;
  // Module creators only: the module gets the creator's implementation file
  // name and source; the file system that the creator names is asked whether
  // the file is read-only and file based. Other creators create nothing.
  Ref<IOTAModule> CreateModule(const Ref<IOTACreator>& creator) override;

  // IOTAEditorServices: the first edit view of the current module's first
  // source editor.
  Ref<IOTAEditView> TopView() override;

  // IOTAActionServices: an open module is shown; a file on disk is opened as
  // a new module with its text; anything else fails.
  bool OpenFile(const std::string& fileName) override;

  // ---- Host side ----

  // The variables the IDE puts into its process environment, where the
  // expert and the programs the IDE starts find them: "BDS", the IDE's
  // installation folder (by default /opt/embarcadero/studio/<version>, the
  // version taken from the base registry key), and "BDSLIB", "BDSBIN" and
  // "BDSINCLUDE" below it. Setting one while installed exports it at once.
  const std::map<std::string, std::string>& Variables() const { return variables_; }
  void SetVariable(const std::string& name, const std::string& value);

  // The parts.
  TStandInEnvironmentOptions& EnvironmentOptions() { return *envOptions_; }
  TStandInDebugger& Debugger() { return *debugger_; }
  TStandInKeyboard& Keyboard() { return *keyboard_; }
  TStandInOptionsPages& OptionsPages() { return *optionsPages_; }
  TStandInTheming& Theming() { return *theming_; }
  TStandInMainWindow& MainWindow() { return *mainWindow_; }
  TStandInAboutBox& AboutBox() { return *aboutBox_; }
  TStandInSplashScreen& SplashScreen() { return *splash_; }
  TStandInProjectManager& ProjectManager() { return *projectManager_; }
  TStandInDesktop& Desktop() { return desktop_; }
  TIndexedList<IOTAIDENotifier>& IDENotifiers() { return ideNotifiers_; }
  const TIndexedList<IOTAFileSystem>& FileSystems() const { return fileSystems_; }
  // What was withdrawn from any of the services, in order.
  const std::vector<std::string>& Withdrawals() const { return withdrawals_.Entries; }

  // Broadcasts a file notification; true when a notifier cancelled it.
  bool FileNotification(int code, const std::string& fileName);
  // A compile of Project: every IDE notifier hears before (the newest version
  // of the call it supports) and may cancel; unless one did, the compile step
  // runs; then every notifier hears after, succeeded only when the compile
  // was not cancelled, Succeeded holds and the step (when set) succeeded. A
  // step that raises counts as failed: the notifiers hear so, then the error
  // passes to the caller. False when cancelled.
  bool Compile(const Ref<IOTAProject>& project, bool succeeded = true, bool isCodeInsight = false);
  TCompileStep CompileStep;
  std::vector<TCompileRecord> Compiles;

  // The main project group (a new one replaces the old, whose projects close).
  Ref<TStandInProjectGroup> NewProjectGroup(const std::string& fileName = "ProjectGroup1.groupproj");
  Ref<TStandInProjectGroup> Group() const { return group_; }
  // Adds a project to the main group (made when there is none).
  Ref<TStandInProject> AddProject(const std::string& fileName, bool isPackage = false);
  void CloseProjectGroup();
  // The IDE shuts down: every open file and the project group close, with
  // their notifications.
  void CloseAll();
  // The IDE ends: CloseAll, then every notifier and key binding still
  // registered with a service hears Destroyed and is let go, so none that
  // holds its service keeps it (and itself) alive.
  void ShutDown();

  // Opens a file in the editor: ofnFileOpening (which may cancel: none), a
  // module with a source editor holding Text (and, WithForm, a form editor),
  // which becomes the current module, then ofnFileOpened. A file already
  // open gives its module, without notifications.
  Ref<TStandInModule> OpenModule(const std::string& fileName, const std::string& text, bool withForm = false);
  // The user saves an open file: the editor text is written as the module
  // is saved (Save). A file of a registered virtual file system is first
  // asked whether it is read-only (then nothing happens) and is written
  // through the stream the file system hands out (none: nothing is written);
  // any other file is written to disk. False when nothing was saved.
  bool SaveModule(const std::string& fileName);
  // Closes a file: ofnFileClosing (which may cancel: false), then its editors'
  // and its own notifiers hear that they are destroyed.
  bool CloseModule(const std::string& fileName);
  Ref<TStandInModule> Module(const std::string& fileName) const;
  void SetCurrentModule(const Ref<IOTAModule>& module) { current_ = module; }

  // Every OpenFile request, with whether it succeeded.
  std::vector<std::pair<std::string, bool>> OpenFileRequests;
  std::vector<TCreatedModule> CreatedModules;

 private:
  std::string baseRegistryKey_;
  TWithdrawalLog withdrawals_;
  TIndexedList<IOTAIDENotifier> ideNotifiers_;
  TIndexedList<IOTAFileSystem> fileSystems_;
  std::vector<Ref<TStandInModule>> modules_;
  Ref<IOTAModule> current_;
  Ref<TStandInProjectGroup> group_;
  std::set<std::string> withdrawn_;
  std::map<std::string, std::string> variables_;
  // What the process environment held before Install, by variable name.
  std::map<std::string, std::optional<std::string>> savedEnvironment_;
  void ExportVariable(const std::string& name, const std::string& value);
  void SetWithdrawalLog(TWithdrawalLog* log);
  void RestoreEnvironment();

  Ref<TStandInEnvironmentOptions> envOptions_;
  Ref<TStandInDebugger> debugger_;
  Ref<TStandInKeyboard> keyboard_;
  Ref<TStandInOptionsPages> optionsPages_;
  Ref<TStandInTheming> theming_;
  Ref<TStandInMainWindow> mainWindow_;
  Ref<TStandInAboutBox> aboutBox_;
  Ref<TStandInSplashScreen> splash_;
  Ref<TStandInProjectManager> projectManager_;
  std::vector<Ref<IInterface>> parts_;
  TStandInDesktop desktop_;
};
