// Stand-in for the IDE's Tools API: the services the expert asks for by
// interface identifier through the global provider, and the notifier, project,
// editor, file, creator and menu interfaces it uses or implements. Only the
// shapes; the stand-in IDE (StandIn.IDE) implements them.
//
// Conventions of the host: registrations return an index and are withdrawn by
// it (withdrawing an unknown index does nothing); options pages register and
// withdraw by their interface; the host calls Destroyed on a notifier when its
// subject goes. All calls are made on the IDE's main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "System.Classes.h"
#include "System.SysUtils.h"
#include "System.h"
#include "Vcl.Controls.h"
#include "Vcl.Menus.h"
#include "Winapi.Windows.h"

class TCustomForm;
class TCustomImageList;
class TCustomStyleServices;

// A missing service or interface at a cast.
class EIntfCastError : public Exception {
 public:
  using Exception::Exception;
};

// An option value that does not convert to the type asked for.
class EVariantTypeCastError : public Exception {
 public:
  using Exception::Exception;
};

// Option values arrive as texts; a Boolean option reads "True" or "False"
// (any case), or a number (0 is false). Anything else raises
// EVariantTypeCastError.
bool OptionValueToBool(const std::string& value);
std::string BoolToOptionValue(bool value);

// ---- Notifiers -----------------------------------------------------------------

// The four basic notifier calls.
struct IOTANotifier : virtual IInterface {
  static constexpr TGUID IID = InterfaceID("IOTANotifier");
  virtual void AfterSave() = 0;
  virtual void BeforeSave() = 0;
  virtual void Destroyed() = 0;
  virtual void Modified() = 0;
};

// A base with empty notifier methods.
class TNotifierObject : public virtual IOTANotifier {
 public:
  void AfterSave() override {}
  void BeforeSave() override {}
  void Destroyed() override {}
  void Modified() override {}
};

struct IOTAProject;
struct IOTAModule;

// The IDE's file notification codes (its own numbering).
enum TOTAFileNotification : int {
  ofnFileOpening = 0,
  ofnFileOpened = 1,
  ofnFileClosing = 2,
  ofnDefaultDesktopLoad = 3,
  ofnDefaultDesktopSave = 4,
  ofnProjectDesktopLoad = 5,
  ofnProjectDesktopSave = 6,
  ofnPackageInstalled = 7,
  ofnPackageUninstalled = 8,
  ofnActiveProjectChanged = 9,
};

// IDE notifications. The host calls the newest of the three versions that a
// notifier supports for compiles (80, then 50, then the first one).
struct IOTAIDENotifier : virtual IOTANotifier {
  static constexpr TGUID IID = InterfaceID("IOTAIDENotifier");
  // NotifyCode: one of the ofn... codes; Cancel may be set to stop the operation.
  virtual void FileNotification(int notifyCode, const std::string& fileName, bool& cancel) = 0;
  virtual void BeforeCompile(const Ref<IOTAProject>& project, bool& cancel) = 0;
  virtual void AfterCompile(bool succeeded) = 0;
};

struct IOTAIDENotifier50 : virtual IOTAIDENotifier {
  static constexpr TGUID IID = InterfaceID("IOTAIDENotifier50");
  using IOTAIDENotifier::AfterCompile;
  using IOTAIDENotifier::BeforeCompile;
  virtual void BeforeCompile(const Ref<IOTAProject>& project, bool isCodeInsight, bool& cancel) = 0;
  virtual void AfterCompile(bool succeeded, bool isCodeInsight) = 0;
};

struct IOTAIDENotifier80 : virtual IOTAIDENotifier50 {
  static constexpr TGUID IID = InterfaceID("IOTAIDENotifier80");
  using IOTAIDENotifier50::AfterCompile;
  virtual void AfterCompile(const Ref<IOTAProject>& project, bool succeeded, bool isCodeInsight) = 0;
};

// A module's notifications (projects are modules).
struct IOTAModuleNotifier : virtual IOTANotifier {
  static constexpr TGUID IID = InterfaceID("IOTAModuleNotifier");
  // Whether the module may overwrite its file on disk.
  virtual bool CheckOverwrite() = 0;
  virtual void ModuleRenamed(const std::string& newName) = 0;
};

struct IOTAProjectNotifier : virtual IOTAModuleNotifier {
  static constexpr TGUID IID = InterfaceID("IOTAProjectNotifier");
  using IOTAModuleNotifier::ModuleRenamed;
  virtual void ModuleAdded(const std::string& fileName) = 0;
  virtual void ModuleRemoved(const std::string& fileName) = 0;
  virtual void ModuleRenamed(const std::string& oldFileName, const std::string& newFileName) = 0;
};

// ---- Editors -------------------------------------------------------------------

struct IOTAEditView;

// A position in an editor buffer, both counted from 1.
struct TOTAEditPos {
  int16_t Col = 1;
  int32_t Line = 1;
  friend bool operator==(const TOTAEditPos&, const TOTAEditPos&) = default;
};

// An editor notifier hears the basic calls and, from source editors, the view calls.
struct IOTAEditorNotifier : virtual IOTANotifier {
  static constexpr TGUID IID = InterfaceID("IOTAEditorNotifier");
  enum TOperation : int { opInsert = 0, opRemove = 1 };
  virtual void ViewNotification(const Ref<IOTAEditView>& view, TOperation operation) = 0;
  virtual void ViewActivated(const Ref<IOTAEditView>& view) = 0;
};

// One editor of a module (source, form, ...).
struct IOTAEditor : virtual IInterface {
  static constexpr TGUID IID = InterfaceID("IOTAEditor");
  virtual std::string GetFileName() = 0;
  virtual Ref<IOTAModule> GetModule() = 0;
  virtual int AddNotifier(const Ref<IOTANotifier>& notifier) = 0;
  virtual void RemoveNotifier(int index) = 0;
  virtual bool GetModified() = 0;
  virtual void MarkModified() = 0;
};

// Reads an editor buffer's bytes (UTF-8).
struct IOTAEditReader : virtual IInterface {
  static constexpr TGUID IID = InterfaceID("IOTAEditReader");
  // Copies up to Count bytes from byte Position into Buffer; returns how many were copied.
  virtual int GetText(int position, char* buffer, int count) = 0;
};

// The window that holds edit views; its form holds the component "Editor".
struct INTAEditWindow : virtual IInterface {
  static constexpr TGUID IID = InterfaceID("INTAEditWindow");
  virtual TComponent* GetForm() = 0;
};

struct IOTAEditView : virtual IInterface {
  static constexpr TGUID IID = InterfaceID("IOTAEditView");
  virtual TOTAEditPos GetCursorPos() = 0;
  virtual void SetCursorPos(const TOTAEditPos& pos) = 0;
  // Scrolls so that the cursor is visible.
  virtual void MoveViewToCursor() = 0;
  virtual void Paint() = 0;
  virtual Ref<INTAEditWindow> GetEditWindow() = 0;
};

struct IOTASourceEditor : virtual IOTAEditor {
  static constexpr TGUID IID = InterfaceID("IOTASourceEditor");
  virtual Ref<IOTAEditReader> CreateReader() = 0;
  virtual int GetEditViewCount() = 0;
  virtual Ref<IOTAEditView> GetEditView(int index) = 0;
};

struct IOTAFormEditor : virtual IOTAEditor {
  static constexpr TGUID IID = InterfaceID("IOTAFormEditor");
};

// ---- Modules, projects and options ---------------------------------------------

struct IOTAModule : virtual IInterface {
  static constexpr TGUID IID = InterfaceID("IOTAModule");
  virtual std::string GetFileName() = 0;
  // The module's editors (source, form, ...) in index order.
  virtual int GetModuleFileCount() = 0;
  virtual Ref<IOTAEditor> GetModuleFileEditor(int index) = 0;
  virtual Ref<IOTAEditor> GetCurrentEditor() = 0;
  // Shows the named file of the module in the editor.
  virtual void ShowFilename(const std::string& fileName) = 0;
  virtual int AddNotifier(const Ref<IOTAModuleNotifier>& notifier) = 0;
  virtual void RemoveNotifier(int index) = 0;
  virtual void MarkModified() = 0;
};

// One build configuration of a project. Values are read by name (without regard
// to case); the inherited read takes the configuration's own value when it has
// one, else its parent's (inherited) value.
struct IOTABuildConfiguration : virtual IInterface {
  static constexpr TGUID IID = InterfaceID("IOTABuildConfiguration");
  virtual std::string GetName() = 0;
  virtual std::string GetValue(const std::string& name, bool includeInherited = false) = 0;
  virtual void SetValue(const std::string& name, const std::string& value) = 0;
  // None for the base configuration.
  virtual Ref<IOTABuildConfiguration> GetParent() = 0;
};

struct IOTAProjectOptions : virtual IInterface {
  static constexpr TGUID IID = InterfaceID("IOTAProjectOptions");
  // The option's value in the active configuration, inherited values resolved.
  virtual std::string GetOptionValue(const std::string& name) = 0;
  virtual void SetOptionValue(const std::string& name, const std::string& value) = 0;
  // The full path of the program the project builds.
  virtual std::string GetTargetName() = 0;
};

// The build configurations, offered by project options that have them.
struct IOTAProjectOptionsConfigurations : virtual IInterface {
  static constexpr TGUID IID = InterfaceID("IOTAProjectOptionsConfigurations");
  virtual int GetConfigurationCount() = 0;
  virtual Ref<IOTABuildConfiguration> GetConfiguration(int index) = 0;
  virtual Ref<IOTABuildConfiguration> GetActiveConfiguration() = 0;
  virtual void SetActiveConfiguration(const Ref<IOTABuildConfiguration>& config) = 0;
  virtual Ref<IOTABuildConfiguration> GetBaseConfiguration() = 0;
};

struct IOTAProject : virtual IOTAModule {
  static constexpr TGUID IID = InterfaceID("IOTAProject");
  virtual Ref<IOTAProjectOptions> GetProjectOptions() = 0;
  // The current platform and build configuration names ("Win32", "Debug").
  virtual std::string GetPlatform() = 0;
  virtual std::string GetConfiguration() = 0;
  // Every file of the project (its own file, units, forms, resources).
  virtual std::vector<std::string> GetCompleteFileList() = 0;
};

struct IOTAProjectGroup : virtual IOTAModule {
  static constexpr TGUID IID = InterfaceID("IOTAProjectGroup");
  virtual int GetProjectCount() = 0;
  virtual Ref<IOTAProject> GetProject(int index) = 0;
  virtual Ref<IOTAProject> GetActiveProject() = 0;
  virtual void SetActiveProject(const Ref<IOTAProject>& project) = 0;
};

// ---- Files, file systems and creators ------------------------------------------

// A text wrapped as a file of the IDE's virtual file systems.
struct IOTAFile : virtual IInterface {
  static constexpr TGUID IID = InterfaceID("IOTAFile");
  virtual std::string GetSource() = 0;
  virtual int64_t GetAge() = 0;
};
Ref<IOTAFile> StringToIOTAFile(const std::string& text);

// A virtual file system: where the editor reads and writes the files of the
// modules that name it.
struct IOTAFileSystem : virtual IInterface {
  static constexpr TGUID IID = InterfaceID("IOTAFileSystem");
  // A stream over the file (none when the file system has no streams).
  virtual std::unique_ptr<TStream> GetFileStream(const std::string& fileName, int mode) = 0;
  virtual int64_t FileAge(const std::string& fileName) = 0;
  virtual bool RenameFile(const std::string& oldName, const std::string& newName) = 0;
  virtual bool IsReadonly(const std::string& fileName) = 0;
  virtual bool IsFileBased() = 0;
  virtual bool DeleteFile(const std::string& fileName) = 0;
  virtual bool FileExists(const std::string& fileName) = 0;
  virtual std::string GetTempFileName(const std::string& fileName) = 0;
  virtual std::string GetBackupFileName(const std::string& fileName) = 0;
  virtual std::string GetIDString() = 0;
};

// What the module services ask a creator before they create a module.
struct IOTACreator : virtual IInterface {
  static constexpr TGUID IID = InterfaceID("IOTACreator");
  virtual std::string GetCreatorType() = 0;
  virtual bool GetExisting() = 0;
  virtual std::string GetFileSystem() = 0;
  virtual Ref<IOTAModule> GetOwner() = 0;
  virtual bool GetUnnamed() = 0;
};

struct IOTAModuleCreator : virtual IOTACreator {
  static constexpr TGUID IID = InterfaceID("IOTAModuleCreator");
  virtual std::string GetAncestorName() = 0;
  virtual std::string GetImplFileName() = 0;
  virtual std::string GetIntfFileName() = 0;
  virtual std::string GetFormName() = 0;
  virtual bool GetMainForm() = 0;
  virtual bool GetShowForm() = 0;
  virtual bool GetShowSource() = 0;
  virtual Ref<IOTAFile> NewFormFile(const std::string& formIdent, const std::string& ancestorIdent) = 0;
  virtual Ref<IOTAFile> NewImplSource(const std::string& moduleIdent, const std::string& formIdent,
                                      const std::string& ancestorIdent) = 0;
  virtual Ref<IOTAFile> NewIntfSource(const std::string& moduleIdent, const std::string& formIdent,
                                      const std::string& ancestorIdent) = 0;
  virtual void FormCreated(const Ref<IOTAFormEditor>& formEditor) = 0;
};

// ---- Project manager menus -----------------------------------------------------

// One entry of the context a project-manager menu command runs in.
struct IOTAMenuContext : virtual IInterface {
  static constexpr TGUID IID = InterfaceID("IOTAMenuContext");
  virtual std::string GetIdent() = 0;
  virtual std::string GetVerb() = 0;
};

struct IOTAProjectMenuContext : virtual IOTAMenuContext {
  static constexpr TGUID IID = InterfaceID("IOTAProjectMenuContext");
  virtual Ref<IOTAProject> GetProject() = 0;
};

using TOTAMenuContextList = std::vector<Ref<IOTAMenuContext>>;

// The properties of one item of a context menu.
struct IOTALocalMenu : virtual IOTANotifier {
  static constexpr TGUID IID = InterfaceID("IOTALocalMenu");
  virtual std::string GetCaption() = 0;
  virtual bool GetChecked() = 0;
  virtual bool GetEnabled() = 0;
  virtual int GetHelpContext() = 0;
  virtual std::string GetName() = 0;
  virtual std::string GetParent() = 0;
  virtual int GetPosition() = 0;
  virtual std::string GetVerb() = 0;
  virtual void SetCaption(const std::string& value) = 0;
  virtual void SetChecked(bool value) = 0;
  virtual void SetEnabled(bool value) = 0;
  virtual void SetHelpContext(int value) = 0;
  virtual void SetName(const std::string& value) = 0;
  virtual void SetParent(const std::string& value) = 0;
  virtual void SetPosition(int value) = 0;
  virtual void SetVerb(const std::string& value) = 0;
};

struct IOTAProjectManagerMenu : virtual IOTALocalMenu {
  static constexpr TGUID IID = InterfaceID("IOTAProjectManagerMenu");
  virtual bool GetIsMultiSelectable() = 0;
  virtual void SetIsMultiSelectable(bool value) = 0;
  virtual void Execute(const TOTAMenuContextList& menuContextList) = 0;
  virtual bool PreExecute(const TOTAMenuContextList& menuContextList) = 0;
  virtual bool PostExecute(const TOTAMenuContextList& menuContextList) = 0;
};

using TOTAProjectManagerMenuList = std::vector<Ref<IOTAProjectManagerMenu>>;

// Asked by the project manager for items when it builds a node's context menu.
struct IOTAProjectMenuItemCreatorNotifier : virtual IOTANotifier {
  static constexpr TGUID IID = InterfaceID("IOTAProjectMenuItemCreatorNotifier");
  // IdentList: the idents of the node ("ProjectContainer", ...); items go into MenuList.
  virtual void AddMenu(const Ref<IOTAProject>& project, const TStringList& identList,
                       TOTAProjectManagerMenuList& menuList, bool isMultiSelect) = 0;
};

// ---- Debugger ------------------------------------------------------------------

struct IOTAProcess : virtual IInterface {
  static constexpr TGUID IID = InterfaceID("IOTAProcess");
  virtual uint32_t GetProcessId() = 0;
  virtual std::string GetExeName() = 0;
};

struct IOTABreakpoint : virtual IInterface {
  static constexpr TGUID IID = InterfaceID("IOTABreakpoint");
  virtual std::string GetFileName() = 0;
  virtual int GetLineNumber() = 0;
};

struct IOTADebuggerNotifier : virtual IOTANotifier {
  static constexpr TGUID IID = InterfaceID("IOTADebuggerNotifier");
  virtual void ProcessCreated(const Ref<IOTAProcess>& process) = 0;
  virtual void ProcessDestroyed(const Ref<IOTAProcess>& process) = 0;
  virtual void BreakpointAdded(const Ref<IOTABreakpoint>& breakpoint) = 0;
  virtual void BreakpointDeleted(const Ref<IOTABreakpoint>& breakpoint) = 0;
};

// ---- Keyboard ------------------------------------------------------------------

enum TBindingType : uint8_t { btComplete = 0, btPartial = 1 };

enum TKeyBindingResult : int { krUnhandled = 0, krHandled = 1, krNextProc = 2 };

// Key-binding flags.
inline constexpr int kfImplicitShift = 1;
inline constexpr int kfImplicitModifier = 2;
inline constexpr int kfImplicitKeypad = 4;

// What a key procedure is told about the editor the key was pressed in.
struct IOTAKeyContext : virtual IInterface {
  static constexpr TGUID IID = InterfaceID("IOTAKeyContext");
  virtual Ref<IOTAEditView> GetEditView() = 0;
};

// A key procedure: context, the key pressed, the binding result (in and out).
using TKeyBindingProc = std::function<void(const Ref<IOTAKeyContext>& context, TShortCut keyCode,
                                           TKeyBindingResult& bindingResult)>;

// Handed to a keyboard binding so that it adds its key bindings.
struct IOTAKeyBindingServices : virtual IInterface {
  static constexpr TGUID IID = InterfaceID("IOTAKeyBindingServices");
  // Binds the key sequence Keys to Proc. Context is handed back to nobody here.
  virtual bool AddKeyBinding(const std::vector<TShortCut>& keys, const TKeyBindingProc& keyProc, void* context,
                             int flags = kfImplicitShift | kfImplicitModifier | kfImplicitKeypad,
                             const std::string& keyboard = "", const std::string& menuItemName = "") = 0;
};

struct IOTAKeyboardBinding : virtual IOTANotifier {
  static constexpr TGUID IID = InterfaceID("IOTAKeyboardBinding");
  virtual TBindingType GetBindingType() = 0;
  virtual std::string GetDisplayName() = 0;
  virtual std::string GetName() = 0;
  virtual void BindKeyboard(const Ref<IOTAKeyBindingServices>& bindingServices) = 0;
};

// ---- Options pages and theming -------------------------------------------------

// Creates the frame of an options page; the options dialog owns and frees it.
using TCustomFrameClass = std::function<TFrame*()>;

// A page of the IDE's options dialog.
struct INTAAddInOptions : virtual IInterface {
  static constexpr TGUID IID = InterfaceID("INTAAddInOptions");
  virtual std::string GetArea() = 0;
  virtual std::string GetCaption() = 0;
  virtual TCustomFrameClass GetFrameClass() = 0;
  virtual void FrameCreated(TFrame* frame) = 0;
  virtual void DialogClosed(bool accepted) = 0;
  virtual bool ValidateContents() = 0;
  virtual int GetHelpContext() = 0;
  virtual bool IncludeInIDEInsight() = 0;
};

struct INTAIDEThemingServicesNotifier : virtual IOTANotifier {
  static constexpr TGUID IID = InterfaceID("INTAIDEThemingServicesNotifier");
  virtual void ChangingTheme() = 0;
  virtual void ChangedTheme() = 0;
};

// ---- Services ------------------------------------------------------------------

// The IDE's environment options, read and written by name (without regard to case).
struct IOTAEnvironmentOptions : virtual IInterface {
  static constexpr TGUID IID = InterfaceID("IOTAEnvironmentOptions");
  virtual std::string GetOptionValue(const std::string& name) = 0;
  virtual void SetOptionValue(const std::string& name, const std::string& value) = 0;
};

struct IOTAServices : virtual IInterface {
  static constexpr TGUID IID = InterfaceID("IOTAServices");
  virtual int AddNotifier(const Ref<IOTAIDENotifier>& notifier) = 0;
  virtual void RemoveNotifier(int index) = 0;
  // The IDE's base registry key, a path below HKEY_CURRENT_USER.
  virtual std::string GetBaseRegistryKey() = 0;
  virtual Ref<IOTAEnvironmentOptions> GetEnvironmentOptions() = 0;
};

struct IOTAModuleServices : virtual IInterface {
  static constexpr TGUID IID = InterfaceID("IOTAModuleServices");
  virtual int AddFileSystem(const Ref<IOTAFileSystem>& fileSystem) = 0;
  virtual void RemoveFileSystem(int index) = 0;
  // The open module of that file name (compared without regard to case), or none.
  virtual Ref<IOTAModule> FindModule(const std::string& fileName) = 0;
  virtual Ref<IOTAModule> CurrentModule() = 0;
  // None when no project group is open.
  virtual Ref<IOTAProjectGroup> MainProjectGroup() = 0;
  virtual Ref<IOTAProject> GetActiveProject() = 0;
  virtual Ref<IOTAModule> CreateModule(const Ref<IOTACreator>& creator) = 0;
};

struct IOTADebuggerServices : virtual IInterface {
  static constexpr TGUID IID = InterfaceID("IOTADebuggerServices");
  virtual int AddNotifier(const Ref<IOTADebuggerNotifier>& notifier) = 0;
  virtual void RemoveNotifier(int index) = 0;
  // None when nothing is being debugged.
  virtual Ref<IOTAProcess> CurrentProcess() = 0;
};

struct IOTAKeyboardServices : virtual IInterface {
  static constexpr TGUID IID = InterfaceID("IOTAKeyboardServices");
  // The host asks the binding to bind its keys at once.
  virtual int AddKeyboardBinding(const Ref<IOTAKeyboardBinding>& binding) = 0;
  virtual void RemoveKeyboardBinding(int index) = 0;
};

struct INTAEnvironmentOptionsServices : virtual IInterface {
  static constexpr TGUID IID = InterfaceID("INTAEnvironmentOptionsServices");
  virtual void RegisterAddInOptions(const Ref<INTAAddInOptions>& options) = 0;
  virtual void UnregisterAddInOptions(const Ref<INTAAddInOptions>& options) = 0;
};

struct IOTAIDEThemingServices : virtual IInterface {
  static constexpr TGUID IID = InterfaceID("IOTAIDEThemingServices");
  virtual int AddNotifier(const Ref<INTAIDEThemingServicesNotifier>& notifier) = 0;
  virtual void RemoveNotifier(int index) = 0;
  virtual bool IDEThemingEnabled() = 0;
  // The IDE's style services (none in the stand-in).
  virtual TCustomStyleServices* StyleServices() = 0;
  virtual std::string ActiveTheme() = 0;
  // Gives a control (and what it holds) the colours of the active theme.
  virtual void ApplyTheme(TControl* control) = 0;
  // Registers a form class, by name, for theming.
  virtual void RegisterFormClass(const std::string& formClassName) = 0;
};

struct INTAServices : virtual IInterface {
  static constexpr TGUID IID = InterfaceID("INTAServices");
  // The IDE's main menu; its top-level items carry the IDE's names ("ViewsMenu").
  virtual TMainMenu* GetMainMenu() = 0;
  // The images of the main menu.
  virtual TCustomImageList* GetImageList() = 0;
  // The IDE's main form, which owns the IDE's actions ("RunRunCommand", ...).
  virtual TCustomForm* GetMainForm() = 0;
};

struct IOTAAboutBoxServices : virtual IInterface {
  static constexpr TGUID IID = InterfaceID("IOTAAboutBoxServices");
  virtual int AddPluginInfo(const std::string& title, const std::string& description, HBITMAP image,
                            bool isUnregistered = false, const std::string& licenseStatus = "",
                            const std::string& skuName = "") = 0;
  virtual void RemovePluginInfo(int index) = 0;
};

// Entries of the splash screen; they are never withdrawn.
struct IOTASplashScreenServices : virtual IInterface {
  static constexpr TGUID IID = InterfaceID("IOTASplashScreenServices");
  virtual void AddPluginBitmap(const std::string& caption, HBITMAP image, bool isUnregistered = false,
                               const std::string& licenseStatus = "", const std::string& skuName = "") = 0;
};

struct IOTAProjectManager : virtual IInterface {
  static constexpr TGUID IID = InterfaceID("IOTAProjectManager");
  virtual int AddMenuItemCreatorNotifier(const Ref<IOTAProjectMenuItemCreatorNotifier>& creator) = 0;
  virtual void RemoveMenuItemCreatorNotifier(int index) = 0;
};

struct IOTAEditorServices : virtual IInterface {
  static constexpr TGUID IID = InterfaceID("IOTAEditorServices");
  // The frontmost edit view, or none when no editor is open.
  virtual Ref<IOTAEditView> TopView() = 0;
};

struct IOTAActionServices : virtual IInterface {
  static constexpr TGUID IID = InterfaceID("IOTAActionServices");
  // Opens the file in the editor; false when it cannot be opened.
  virtual bool OpenFile(const std::string& fileName) = 0;
};

// ---- Wizards ---------------------------------------------------------------------

// An add-in the IDE lists among its wizards.
struct IOTAWizard : virtual IOTANotifier {
  static constexpr TGUID IID = InterfaceID("IOTAWizard");
  virtual std::string GetIDString() = 0;
  virtual std::string GetName() = 0;
  virtual void Execute() = 0;
};

struct IBorlandIDEServices;

// What the IDE hands to a library's wizard entry point: a procedure that
// registers a wizard, and the place for the procedure the IDE calls before it
// unloads the library.
using TWizardRegisterProc = bool (*)(IOTAWizard* wizard);
using TWizardTerminateProc = void (*)();
// The wizard entry point a library exports under the name WizardEntryPoint.
using TWizardInitProc = bool (*)(IBorlandIDEServices* borlandIDEServices, TWizardRegisterProc registerProc,
                                 TWizardTerminateProc* terminate);
inline constexpr const char* WizardEntryPoint = "INITWIZARD0001";

// The global service provider: asked for a service by its identifier.
struct IBorlandIDEServices : virtual IInterface {
  static constexpr TGUID IID = InterfaceID("IBorlandIDEServices");
};

extern Ref<IBorlandIDEServices> BorlandIDEServices;
// A separate global, not reached through BorlandIDEServices.
extern Ref<IOTASplashScreenServices> SplashScreenServices;

// The service T of the provider; raises EIntfCastError when it is missing
// (the cast of BorlandIDEServices to the service interface).
template <class T>
Ref<T> IDEService() {
  Ref<T> s = Supports<T>(BorlandIDEServices);
  if (!s) throw EIntfCastError("Interface not supported: " + T::IID.ToString());
  return s;
}
