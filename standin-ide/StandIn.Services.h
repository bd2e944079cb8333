// The smaller services of the stand-in IDE: environment options, debugger,
// keyboard, options pages, theming, main menu and main form with the IDE's
// actions, About box, splash screen and project manager. Each records what
// the expert asked of it and lets the host (or a test) play the IDE's part.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "DeskUtil.h"
#include "DockForm.h"
#include "StandIn.Modules.h"
#include "ToolsAPI.h"
#include "Vcl.ImgList.h"
#include "Vcl.Menus.h"
#include "Vcl.Themes.h"

class TStandInIDE;

// The IDE's environment options. A fresh IDE has the library path and the
// browsing path (their entries relative to the IDE's variables), background
// compilation off and the compiler's progress window on.
class TStandInEnvironmentOptions : public TImplements<IOTAEnvironmentOptions> {
 public:
  TStandInEnvironmentOptions();
  std::string GetOptionValue(const std::string& name) override;
  void SetOptionValue(const std::string& name, const std::string& value) override;
  // Every write, in order, as "Name=Value".
  std::vector<std::string> Writes;

 private:
  std::map<std::string, std::string> values_;  // by lower-case name
};

class TStandInDebugger : public TImplements<IOTADebuggerServices> {
 public:
  int AddNotifier(const Ref<IOTADebuggerNotifier>& notifier) override { return notifiers_.Add(notifier); }
  void RemoveNotifier(int index) override {
    if (Log) Log->Add(notifiers_.Contains(index), "debugger notifier");
    notifiers_.Remove(index);
  }
  TWithdrawalLog* Log = nullptr;
  Ref<IOTAProcess> CurrentProcess() override { return current_; }

  // Host side: the debugger starts a process (it becomes the current one) or
  // the current process ends; the notifiers are told.
  Ref<IOTAProcess> StartProcess(const std::string& exeName);
  void EndProcess();
  Ref<IOTABreakpoint> AddBreakpoint(const std::string& fileName, int line);
  void DeleteBreakpoint(const Ref<IOTABreakpoint>& breakpoint);
  const TIndexedList<IOTADebuggerNotifier>& Notifiers() const { return notifiers_; }
  void ShutDown() { notifiers_.DestroyAll(); }

 private:
  TIndexedList<IOTADebuggerNotifier> notifiers_;
  Ref<IOTAProcess> current_;
  uint32_t nextId_ = 1000;
};

// One key binding that a keyboard binding added when it was bound.
struct TStandInKeyBinding {
  int Binding;  // index of the keyboard binding that added it
  std::vector<TShortCut> Keys;
  TKeyBindingProc KeyProc;
  void* Context;
  int Flags;
  std::string Keyboard, MenuItemName;
};

class TStandInKeyboard : public TImplements<IOTAKeyboardServices> {
 public:
  explicit TStandInKeyboard(TStandInIDE* ide) : ide_(ide) {}
  int AddKeyboardBinding(const Ref<IOTAKeyboardBinding>& binding) override;
  void RemoveKeyboardBinding(int index) override;
  TWithdrawalLog* Log = nullptr;

  // Host side: the user presses Key. The newest key binding of that single key
  // runs with the result krUnhandled to begin with; none: no result.
  std::optional<TKeyBindingResult> PressKey(TShortCut key);
  const TIndexedList<IOTAKeyboardBinding>& Bindings() const { return bindings_; }
  void ShutDown() { bindings_.DestroyAll(); }
  const std::vector<TStandInKeyBinding>& KeyBindings() const { return keys_; }
  void Detach() { ide_ = nullptr; }

 private:
  TStandInIDE* ide_;
  TIndexedList<IOTAKeyboardBinding> bindings_;
  std::vector<TStandInKeyBinding> keys_;
};

// Options pages, registered and withdrawn by their interface, and the options
// dialog that shows them.
class TStandInOptionsPages : public TImplements<INTAEnvironmentOptionsServices> {
 public:
  ~TStandInOptionsPages() override;
  void RegisterAddInOptions(const Ref<INTAAddInOptions>& options) override;
  void UnregisterAddInOptions(const Ref<INTAAddInOptions>& options) override;
  TWithdrawalLog* Log = nullptr;
  const std::vector<Ref<INTAAddInOptions>>& Pages() const { return pages_; }

  // Host side. Opening the dialog creates no frame yet; showing a page (by
  // caption) creates its frame, owned by the dialog, and hands it to the page.
  void OpenDialog();
  TFrame* ShowPage(const std::string& caption);
  // OK asks every page to validate; when one refuses, the dialog stays open
  // and the answer is false. Otherwise (and on Cancel) every page hears that
  // the dialog closed, accepted or not, and the frames go with the dialog.
  bool CloseDialog(bool ok);
  bool DialogOpen() const { return open_; }

 private:
  std::vector<Ref<INTAAddInOptions>> pages_;
  bool open_ = false;
  std::vector<std::unique_ptr<TFrame>> frames_;
};

class TStandInTheming : public TImplements<IOTAIDEThemingServices> {
 public:
  // While RefusedIndex is set, a registration is refused: nothing is kept
  // and that index (below 0) is the answer.
  int AddNotifier(const Ref<INTAIDEThemingServicesNotifier>& notifier) override {
    return RefusedIndex ? *RefusedIndex : notifiers_.Add(notifier);
  }
  void RemoveNotifier(int index) override {
    Removals.push_back(index);
    if (Log) Log->Add(notifiers_.Contains(index), "theming notifier");
    notifiers_.Remove(index);
  }
  std::optional<int> RefusedIndex;
  TWithdrawalLog* Log = nullptr;
  // Every withdrawal asked for, by index, in order.
  std::vector<int> Removals;
  bool IDEThemingEnabled() override { return enabled_; }
  // The theme's style services: grey text in the theme's own colour.
  TCustomStyleServices* StyleServices() override { return &style_; }
  std::string ActiveTheme() override { return theme_; }
  void ApplyTheme(TControl* control) override;
  void RegisterFormClass(const std::string& formClassName) override { FormClasses.push_back(formClassName); }

  // Host side.
  void SetThemingEnabled(bool enabled) { enabled_ = enabled; }
  TCustomStyleServices& Style() { return style_; }
  // The user picks another theme: the notifiers hear before and after.
  void ChangeTheme(const std::string& theme);
  // The controls themed, in order, and the form classes registered.
  std::vector<const TControl*> ThemedControls;
  std::vector<std::string> FormClasses;
  const TIndexedList<INTAIDEThemingServicesNotifier>& Notifiers() const { return notifiers_; }
  void ShutDown() { notifiers_.DestroyAll(); }

 private:
  bool enabled_ = true;
  std::string theme_ = "Light";
  TCustomStyleServices style_{"IDE theme"};
  TIndexedList<INTAIDEThemingServicesNotifier> notifiers_;
};

// One execution of an IDE action, with the project and configuration that
// were active while it ran.
struct TExecutedAction {
  std::string Name;
  std::string ActiveProject;
  std::string Configuration;
};

// The main form ("AppBuilder") with the main menu, its images and the IDE's
// actions. The top-level menu items carry the IDE's names ("FileMenu", ...,
// "ViewsMenu", ...).
class TStandInMainWindow : public TImplements<INTAServices> {
 public:
  explicit TStandInMainWindow(TStandInIDE* ide);
  TMainMenu* GetMainMenu() override { return menu_; }
  TCustomImageList* GetImageList() override { return images_; }
  TCustomForm* GetMainForm() override { return form_.get(); }

  // Host side. Every execution of an enabled IDE action is recorded; OnAction
  // then plays the IDE's part (compiles, starts the program, or raises). A
  // disabled action does nothing and its Execute answers false.
  std::vector<TExecutedAction> ExecutedActions;
  std::function<void(const std::string& action)> OnAction;
  // Adds another action of the main form.
  TBasicAction* AddAction(const std::string& name);
  // The top-level menu item of that name (exact), or none.
  TMenuItem* TopMenu(const std::string& name) const { return menu_->Items()->Find(name); }
  void Detach() { ide_ = nullptr; }

 private:
  class TIDEAction;
  void Executed(const std::string& name);

  TStandInIDE* ide_;
  std::unique_ptr<TCustomForm> form_;
  TMainMenu* menu_;
  TCustomImageList* images_;
};

struct TAboutBoxEntry {
  std::string Title, Description;
  HBITMAP Image;
  bool IsUnregistered;
  std::string LicenseStatus, SkuName;
};

class TStandInAboutBox : public TImplements<IOTAAboutBoxServices> {
 public:
  int AddPluginInfo(const std::string& title, const std::string& description, HBITMAP image,
                    bool isUnregistered = false, const std::string& licenseStatus = "",
                    const std::string& skuName = "") override;
  void RemovePluginInfo(int index) override {
    if (Log) Log->Add(entries_.count(index) != 0, "About entry");
    entries_.erase(index);
  }
  TWithdrawalLog* Log = nullptr;
  // The entries by index.
  const std::map<int, TAboutBoxEntry>& Entries() const { return entries_; }

 private:
  std::map<int, TAboutBoxEntry> entries_;
  int next_ = 1;
};

struct TSplashEntry {
  std::string Caption;
  HBITMAP Image;
  bool IsUnregistered;
  std::string LicenseStatus, SkuName;
};

class TStandInSplashScreen : public TImplements<IOTASplashScreenServices> {
 public:
  void AddPluginBitmap(const std::string& caption, HBITMAP image, bool isUnregistered = false,
                       const std::string& licenseStatus = "", const std::string& skuName = "") override {
    Entries.push_back({caption, image, isUnregistered, licenseStatus, skuName});
  }
  std::vector<TSplashEntry> Entries;
};

class TStandInProjectManager : public TImplements<IOTAProjectManager> {
 public:
  int AddMenuItemCreatorNotifier(const Ref<IOTAProjectMenuItemCreatorNotifier>& creator) override {
    return creators_.Add(creator);
  }
  void RemoveMenuItemCreatorNotifier(int index) override {
    if (Log) Log->Add(creators_.Contains(index), "menu-item creator");
    creators_.Remove(index);
  }
  TWithdrawalLog* Log = nullptr;

  // Host side: the user right-clicks a node of the project manager; every
  // creator may add items. The node's idents are "ProjectContainer" for a
  // project node.
  TOTAProjectManagerMenuList ContextMenu(const Ref<IOTAProject>& project,
                                         const TStringList& identList = {"ProjectContainer"},
                                         bool isMultiSelect = false);
  // The user chooses an item: pre-execute, execute (when pre-execute agreed),
  // post-execute, with the given context list.
  void Choose(const Ref<IOTAProjectManagerMenu>& item, const TOTAMenuContextList& contexts);
  // The context of one selected project node.
  static Ref<IOTAMenuContext> ProjectContext(const Ref<IOTAProject>& project,
                                             const std::string& ident = "ProjectContainer");
  const TIndexedList<IOTAProjectMenuItemCreatorNotifier>& Creators() const { return creators_; }
  void ShutDown() { creators_.DestroyAll(); }

 private:
  TIndexedList<IOTAProjectMenuItemCreatorNotifier> creators_;
};

// A form class registered for desktop restoration.
struct TDesktopFormClass {
  std::string FormClassName, Name, InstanceName;
};

// The IDE's desktop: the window references it sets to none when it frees
// their windows on its own, the form classes it restores, the windows it
// brought to the front.
class TStandInDesktop : public TDesktopHost {
 public:
  // The desktop of the installed stand-in IDE, or none.
  static TStandInDesktop* Installed();

  void RegisterField(const std::string& name, const void* address, std::function<void()> free,
                     std::function<TDesktopForm*()> window = nullptr) override;
  void UnregisterField(const void* address) override;
  TWithdrawalLog* Log = nullptr;
  void RegisterFormClass(const std::string& formClassName, const std::string& name,
                         const std::string& instanceName) override {
    FormClasses.push_back({formClassName, name, instanceName});
  }
  void FocusWindow(TWinControl* window) override;
  bool IsRegistered(const std::string& name) const;
  // The window whose reference is registered under Name, while there is one.
  TDesktopForm* Window(const std::string& name) const;
  // The desktop frees the window registered under Name on its own (the
  // registration stays, as the reference does); false when none is registered.
  bool FreeWindow(const std::string& name);
  // The desktop file is read or written: every registered desktop form that
  // exists loads or saves its state.
  void LoadDesktop(TCustomIniFile& desktop);
  void SaveDesktop(TCustomIniFile& desktop, bool isProject = false);

  std::vector<TDesktopFormClass> FormClasses;
  std::vector<TWinControl*> FocusedWindows;

 private:
  struct TField {
    std::string Name;
    const void* Address;
    std::function<void()> Free;
    std::function<TDesktopForm*()> Window;
  };
  void ForEachWindow(const std::function<void(TDesktopForm&)>& fn);
  std::vector<TField> fields_;
};
