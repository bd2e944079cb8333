/*
 * Installs the expert in the IDE and takes it out again. Start creates the window with its engine
 * first, then registers the menu item, key bindings, notifiers, about-box entry, options page and
 * file system, recording undo steps along the way. If a step throws, RollBack runs those in
 * reverse; after success they are discarded and the destructor does the teardown in its own fixed
 * order. The window may disappear earlier than the expert, so code reaching it checks the global
 * pointer first.
 */
#include "Bramblecast.Expert.h"

#include <cstdio>
#include <vector>

#include "Bramblecast.Builds.h"
#include "Bramblecast.Engine.Impl.h"
#include "Bramblecast.GUI.ExplorerForm.h"
#include "Bramblecast.GUI.SettingsFrame.h"
#include "Bramblecast.Utils.h"
#include "DeskUtil.h"
#include "ToolsAPI.DebuggerNotifier.h"
#include "ToolsAPI.IDENotifier.h"
#include "ToolsAPI.KeyBinding.h"
#include "ToolsAPI.ModuleCreator.h"
#include "Vcl.ImgList.h"
#include "Vcl.Menus.h"

// These globals are the link between the IDE's callbacks and the expert's objects. They can be
// null at almost any time: the window when it was freed, the expert during start and shutdown, the
// frame while no options page is open.
TBramblecastForm* BramblecastForm = nullptr;
TBramblecastExpert* BramblecastExpert = nullptr;
TSettingsFrame* BramblecastSettingsFrame = nullptr;

namespace {

constexpr uint16_t VK_F9 = 120;

// The binding is filled in completely before it is registered. A partial binding adds its key to
// the user's keyboard mapping and does not replace the mapping.
Ref<TKeyBinding> MakeKeyBinding(const char* displayName, const char* name, TShortCut shortCut,
                                TKeyBindingProc keyProc) {
  auto binding = MakeRef<TKeyBinding>();
  binding->FBindingType = btPartial;
  binding->FDisplayName = displayName;
  binding->FName = name;
  binding->FShortCut = shortCut;
  binding->FKeyProc = std::move(keyProc);
  binding->RegisterBinding(IDEService<IOTAKeyboardServices>());
  return binding;
}

// Runs every step; an exception in one is swallowed so that the others still run.
template <class... Steps>
void EachStep(Steps&&... steps) {
  // The comma fold below runs the steps from left to right, so callers can depend on their order.
  auto run = [](auto& step) {
    try {
      step();
    } catch (...) {
      // Shut-down goes on: nothing leaves a destructor.
    }
  };
  (run(steps), ...);
}

}  // namespace

// Checks at compile time that the two shortcut constants still mean the F9 combinations intended
// here.
static_assert(RunSelectedTestsShortCut == ShortCut(VK_F9, scShift | scAlt));
static_assert(RunTestAtCursorShortCut == ShortCut(VK_F9, scAlt));

std::string FormatVersionText(const std::array<uint16_t, 4>& v) {
  // The longest text has 12 characters of name and blank, 20 digits and 3 dots, which makes 36
  // with the terminator and fits.
  char text[64];
  std::snprintf(text, sizeof text, "Bramblecast %d.%d.%d.%d", v[0], v[1], v[2], v[3]);
  return text;
}

// Start also uses this function's address to find the module that holds the logo.
std::string AboutText() {
  return "Continuous unit testing integration for Delphi\r\n"
         "\r\n"
         "Made by the Bramblecast developers.\r\n"
         "https://bramblecast.invalid\r\n"
         "\r\n"
         "Powered by:\r\n"
         "Indy, JsonDataObjects, Virtual Treeview\r\n"
         "\r\n"
         "Thanks to everyone who reported a fault or sent a fix.";
}

std::array<uint16_t, 4> TBramblecastExpert::GetModuleVersion() {
  std::array<uint16_t, 4> version{};
  HMODULE module = nullptr;
  // Asking by the address of this function finds the library itself; the host's executable would
  // be the answer to a null module name. The reference count is left unchanged, so there is
  // nothing to release.
  if (!GetModuleHandleEx(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                         reinterpret_cast<const void*>(&TBramblecastExpert::GetModuleVersion), &module))
    return version;
  // A path longer than the classic limit is read in full rather than cut.
  std::vector<char> name(MAX_PATH);
  DWORD length;
  // A result equal to the buffer size means that the path was cut. The buffer doubles from 260
  // through 520 and on to 33280, where the size test ends the loop.
  while ((length = GetModuleFileName(module, name.data(), static_cast<DWORD>(name.size()))) == name.size() &&
         name.size() < 32768)
    name.resize(name.size() * 2);
  if (length == 0 || length >= name.size()) return version;
  const std::string fileName(name.data(), length);
  DWORD handle = 0;
  const DWORD size = GetFileVersionInfoSize(fileName, &handle);
  if (size == 0) return version;
  std::vector<char> data(size);
  void* info = nullptr;
  UINT infoLength = 0;
  if (!GetFileVersionInfo(fileName, handle, size, data.data()) ||
      !VerQueryValue(data.data(), "\\", &info, &infoLength) || infoLength < sizeof(VS_FIXEDFILEINFO))
    return version;
  // The pointer leads into data, so the numbers must be copied out before the function returns.
  // Each 32-bit half carries two parts: 0x00010002 gives 1 and 2.
  const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(info);
  return {static_cast<uint16_t>(fixed->dwFileVersionMS >> 16), static_cast<uint16_t>(fixed->dwFileVersionMS),
          static_cast<uint16_t>(fixed->dwFileVersionLS >> 16), static_cast<uint16_t>(fixed->dwFileVersionLS)};
}

// ---- Lifetime ------------------------------------------------------------------

TBramblecastExpert::TBramblecastExpert() {
  try {
    Start();
  } catch (...) {
    RollBack();
    throw;
  }
}

// When adding a step, push its undo right after it has succeeded and add its counterpart to the
// destructor, since the two ways of cleaning up are separate.
void TBramblecastExpert::Start() {
  SetTestAtCursorFunc(GetTestAtCursor);
  FUndo.push_back([] { SetTestAtCursorFunc(nullptr); });
  // The window must exist before the menu item is built, because the item's icon comes from the
  // window's image list.
  EnsureWindow();
  FUndo.push_back([this] {
    FreeWindow();
    FDelegate = nullptr;
  });
  FModuleServices = IDEService<IOTAModuleServices>();

  // The View menu item, under the first top-level item named exactly "ViewsMenu".
  Ref<INTAServices> services = IDEService<INTAServices>();
  TMenuItem* items = services->GetMainMenu() ? services->GetMainMenu()->Items() : nullptr;
  for (int i = 0; items && i < items->Count(); ++i) {
    TMenuItem* top = items->Items(i);
    // The item is optional: without a matching top-level entry the expert starts without it.
    if (top->Name != ViewsMenuName) continue;
    FMenuItem = std::make_unique<TMenuItem>(nullptr);
    FMenuItem->Caption = ExplorerMenuCaption;
    FMenuItem->OnClick = [this](TObject* sender) { MenuItemClick(sender); };
    top->Add(FMenuItem.get());
    // Destroying the item also removes it from its parent menu.
    FUndo.push_back([this] { FMenuItem.reset(); });
    if (TCustomImageList* images = services->GetImageList())
      FMenuItem->ImageIndex = images->AddIcon(BramblecastForm->ImageList.GetIcon(0));
    break;
  }

  AddNotifier(MakeKeyBinding("Run selected tests", "RunSelectedTests", RunSelectedTestsShortCut,
                                      [this](const Ref<IOTAKeyContext>& c, TShortCut k, TKeyBindingResult& r) {
                                        RunSelectedTestsKeyProc(c, k, r);
                                      }));
  AddNotifier(MakeKeyBinding("Run test at cursor", "RunTestAtCursor", RunTestAtCursorShortCut,
                                      [this](const Ref<IOTAKeyContext>& c, TShortCut k, TKeyBindingResult& r) {
                                        RunTestAtCursorKeyProc(c, k, r);
                                      }));

  // The debugger notifier is the source of the message that the tests have finished.
  auto debugger = MakeRef<TDebuggerNotifier>(IDEService<IOTADebuggerServices>());
  debugger->OnProcessDestroyed = [this](const Ref<IOTAProcess>&) { HandleProcessDestroyed(); };
  AddNotifier(debugger);

  auto ide = MakeRef<TIDENotifier>(IDEService<IOTAServices>());
  ide->OnFileNotification = [this](int code, const std::string& fileName, bool& cancel) {
    HandleFileNotification(code, fileName, cancel);
  };
  AddNotifier(ide);

  const std::string versionText = FormatVersionText(GetModuleVersion());
  HMODULE self = nullptr;
  if (GetModuleHandleEx(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                        reinterpret_cast<const void*>(&AboutText), &self))
    FLogo = LoadBitmap(self, LogoResourceName);

  Ref<IOTAAboutBoxServices> about = IDEService<IOTAAboutBoxServices>();
  FAboutBoxIndex = about->AddPluginInfo(versionText, AboutText(), FLogo);
  // Set after the index has been received, so that a non-null pointer means there is an entry to
  // remove. The project manager below follows the same order.
  FAboutBoxServices = about;
  FUndo.push_back([this] {
    if (Ref<IOTAAboutBoxServices> services = std::exchange(FAboutBoxServices, nullptr))
      services->RemovePluginInfo(FAboutBoxIndex);
  });

  // A missing splash-screen service makes the whole start fail, and the registrations above are
  // rolled back.
  if (!SplashScreenServices) throw EIntfCastError("Interface not supported: " + IOTASplashScreenServices::IID.ToString());
  SplashScreenServices->AddPluginBitmap(versionText, FLogo);

  AddNotifier(MakeRef<TBramblecastOptions>(IDEService<INTAEnvironmentOptionsServices>()));

  Ref<IOTAProjectManager> projectManager = IDEService<IOTAProjectManager>();
  FMenuCreatorIndex = projectManager->AddMenuItemCreatorNotifier(MakeRef<TProjectMenuItemCreatorNotifier>());
  FProjectManager = projectManager;
  FUndo.push_back([this] {
    if (Ref<IOTAProjectManager> pm = std::exchange(FProjectManager, nullptr))
      pm->RemoveMenuItemCreatorNotifier(FMenuCreatorIndex);
  });

  if (ThisBuild().Theming) {
    Ref<IOTAIDEThemingServices> theming = IDEService<IOTAIDEThemingServices>();
    // Added when theming is both supported by this build and switched on in the IDE at start-up.
    if (theming->IDEThemingEnabled()) AddNotifier(MakeRef<TThemingServicesNotifier>(theming));
  }

  // Needs no undo step as long as it stays the last registration: what follows merely drops the
  // undo list and publishes the pointer. A new step that can fail belongs above it.
  FFileSystemIndex = FModuleServices->AddFileSystem(MakeRef<TTextFileSystem>());

  // The undo closures hold references to the notifiers, so keeping them would also keep the
  // notifiers alive after the destructor has let them go.
  FUndo.clear();
  BramblecastExpert = this;
}

// The list serves the destructor and the undo step serves RollBack; just one of them gets to call
// Destroyed.
void TBramblecastExpert::AddNotifier(const Ref<IOTANotifier>& notifier) {
  FNotifiers.push_back(notifier);
  FUndo.push_back([notifier] { notifier->Destroyed(); });
}

// Goes backwards so that what was built on an earlier step is gone before that step is undone. A
// failing step does not keep the rest from running.
void TBramblecastExpert::RollBack() {
  for (auto it = FUndo.rbegin(); it != FUndo.rend(); ++it) EachStep(*it);
  EachStep([&] { FUndo.clear(); }, [&] { FNotifiers.clear(); });
}

// Works on a fully started expert, and each step is guarded because an exception leaving a
// destructor would end the process.
TBramblecastExpert::~TBramblecastExpert() {
  // Nothing reaches the expert from here on: not the project-manager item,
  // not a queued after-compile closure.
  BramblecastExpert = nullptr;
  // HandleAfterCompile queues its closures under this object, which they capture.
  EachStep([&] { TThread::RemoveQueuedEvents(this); });
  EachStep([&] { FMenuItem.reset(); });
  // This includes the compile notifier that HandleActiveProjectChanged may have added later. The
  // references themselves are released further down.
  for (const Ref<IOTANotifier>& notifier : FNotifiers) EachStep([&] { notifier->Destroyed(); });
  EachStep(
      [&] {
        if (Ref<IOTAProjectManager> pm = std::exchange(FProjectManager, nullptr))
          pm->RemoveMenuItemCreatorNotifier(FMenuCreatorIndex);
      },
      [&] { WithdrawProjectAndEditorNotifiers(); },
      [&] {
        if (Ref<IOTAAboutBoxServices> about = std::exchange(FAboutBoxServices, nullptr))
          about->RemovePluginInfo(FAboutBoxIndex);
      },
      [&] {
        if (FFileSystemIndex >= 0 && FModuleServices) FModuleServices->RemoveFileSystem(std::exchange(FFileSystemIndex, -1));
      },
      [&] { FreeWindow(); }, [&] { FDelegate = nullptr; }, [&] { FNotifiers.clear(); },
      [&] { SetTestAtCursorFunc(nullptr); }, [&] { BramblecastSettingsFrame = nullptr; });
}

// Separate from FNotifiers, because these notifiers come and go with projects and files.
void TBramblecastExpert::WithdrawProjectAndEditorNotifiers() {
  if (Ref<IOTAProjectNotifier> notifier = std::exchange(FProjectNotifier, nullptr)) notifier->Destroyed();
  FProject = nullptr;
  // The map is emptied before any notifier is told to go, as their OnDestroyed handler erases from
  // it and would disturb the loop. The explicit clear is needed since a moved-from map has no
  // guaranteed content.
  auto editorNotifiers = std::move(FEditorNotifiers);
  FEditorNotifiers.clear();
  for (auto& entry : editorNotifiers) {
    auto& notifier = entry.second;  // a plain name: clang 14 captures no structured binding
    // With the handlers cleared, a notifier that the IDE still holds cannot call back into the
    // expert.
    notifier->OnAfterSave = nullptr;
    notifier->OnModified = nullptr;
    notifier->OnDestroyed = nullptr;
    EachStep([&] { notifier->Destroyed(); });
  }
}

// Does nothing while a window exists, so it may be called repeatedly. After the window has been
// freed it builds a new one together with a new engine, which replaces the one in FEngine.
void TBramblecastExpert::EnsureWindow() {
  if (BramblecastForm) return;
  BramblecastForm = new TBramblecastForm(nullptr);
  FEngine = MakeRef<TBramblecastEngine>();
  BramblecastForm->SetEngine(FEngine);
  BramblecastForm->LoadSettings();
  if (ThisBuild().Theming) BramblecastForm->ApplyTheme();
  // Has to be renewed with the window, because it points into it.
  FDelegate = BramblecastForm;
  RegisterFieldAddress(BramblecastForm->Name, &BramblecastForm);
  RegisterDesktopFormClass("TBramblecastForm", BramblecastForm->Name, BramblecastForm->Name);
}

void TBramblecastExpert::FreeWindow() {
  // The registration goes also when the desktop freed the window itself: it
  // holds code of this library.
  UnregisterFieldAddress(&BramblecastForm);
  // The global is cleared before the deletion, so code that runs during the window's destruction
  // sees no window. Deleting null is harmless, which covers a window that is already gone.
  delete std::exchange(BramblecastForm, nullptr);
}

// Goes through EnsureWindow so that the menu item also works after the window has been freed.
void TBramblecastExpert::ShowWindow() {
  EnsureWindow();
  BramblecastForm->ShowForm();
}

void TBramblecastExpert::MenuItemClick(TObject*) { ShowWindow(); }

void TBramblecastExpert::RunSelectedTestsKeyProc(const Ref<IOTAKeyContext>&, TShortCut,
                                                 TKeyBindingResult& bindingResult) {
  // The key counts as handled even without a window, so it is not passed on to another binding.
  bindingResult = krHandled;
  if (BramblecastForm) BramblecastForm->actRunSelectedTests.Execute();
}

void TBramblecastExpert::RunTestAtCursorKeyProc(const Ref<IOTAKeyContext>&, TShortCut,
                                                TKeyBindingResult& bindingResult) {
  bindingResult = krHandled;
  if (BramblecastForm) BramblecastForm->actDebugTestAtCursor.Execute();
}

// FDelegate is not reset when the window is freed from outside, so the window's pointer decides
// whether it may be used.
IBramblecastListenerDelegate* TBramblecastExpert::Delegate() const { return BramblecastForm ? FDelegate : nullptr; }

// ---- Theming -------------------------------------------------------------------

TThemingServicesNotifier::TThemingServicesNotifier(const Ref<IOTAIDEThemingServices>& services)
    : FServices(services) {
  // The index is what the service needs later to remove this notifier.
  FIndex = FServices->AddNotifier(Ref<INTAIDEThemingServicesNotifier>(this));
}

void TThemingServicesNotifier::Destroyed() {
  Ref<IOTANotifier> self(this);  // the service may hold the last reference
  Ref<IOTAIDEThemingServices> services = std::exchange(FServices, nullptr);
  // Both the service and the index are reset, so a repeated call removes nothing twice.
  if (services && FIndex >= 0) services->RemoveNotifier(std::exchange(FIndex, -1));
}

// The window takes over the new theme at once; one created later gets it in EnsureWindow.
void TThemingServicesNotifier::ChangedTheme() {
  if (BramblecastForm) BramblecastForm->ApplyTheme();
}
