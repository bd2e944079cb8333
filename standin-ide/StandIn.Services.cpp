/*
 * Plays the IDE's side of the services an expert talks to. The expert registers notifiers, key
 * bindings, options pages, menu creators or window references; host methods such as PressKey,
 * ShowPage or StartProcess later call them back. Withdrawals are reported to an optional log
 * together with whether the registration still existed, so the log is written before the entry is
 * erased. Callbacks may change the very lists they were found in, which is why several methods
 * first copy the entry or the list they work on.
 */
#include "StandIn.Services.h"

#include <algorithm>

#include "StandIn.IDE.h"

// ---- Environment options ---------------------------------------------------------

TStandInEnvironmentOptions::TStandInEnvironmentOptions()
    : values_{{"librarypath", "$(BDSLIB)/$(Platform)/release;$(BDS)/include"},
              {"browsingpath", "$(BDS)/source/rtl/common;$(BDS)/source/rtl/sys"},
              {"backgroundcompilation", BoolToOptionValue(false)},
              {"showcompilerprogress", BoolToOptionValue(true)}} {}

// An unknown name and a name with an empty value give the same answer.
std::string TStandInEnvironmentOptions::GetOptionValue(const std::string& name) {
  auto it = values_.find(LowerCase(name));
  return it == values_.end() ? std::string() : it->second;
}

void TStandInEnvironmentOptions::SetOptionValue(const std::string& name, const std::string& value) {
  values_[LowerCase(name)] = value;
  // The record keeps the caller's spelling of the name, though the value is stored under its
  // lower-case form. A write that changes nothing is recorded too.
  Writes.push_back(name + "=" + value);
}

// ---- Debugger ----------------------------------------------------------------------

namespace {

// A process as the notifiers see it. It holds its own id and file name, so whoever keeps a
// reference can still read them after the process has ended.
class TStandInProcess : public TImplements<IOTAProcess> {
 public:
  TStandInProcess(uint32_t id, std::string exeName) : id_(id), exeName_(std::move(exeName)) {}
  uint32_t GetProcessId() override { return id_; }
  std::string GetExeName() override { return exeName_; }

 private:
  uint32_t id_;
  std::string exeName_;
};

// A fixed position in a source file. The debugger keeps no list of these: a breakpoint lives as
// long as the caller or a notifier holds it.
class TStandInBreakpoint : public TImplements<IOTABreakpoint> {
 public:
  TStandInBreakpoint(std::string fileName, int line) : fileName_(std::move(fileName)), line_(line) {}
  std::string GetFileName() override { return fileName_; }
  int GetLineNumber() override { return line_; }

 private:
  std::string fileName_;
  int line_;
};

}  // namespace

Ref<IOTAProcess> TStandInDebugger::StartProcess(const std::string& exeName) {
  current_ = MakeRef<TStandInProcess>(nextId_++, exeName);
  // A separate reference, so the remaining notifiers and the caller still get this process if a
  // notifier ends it and thereby clears current_. Ids count up from 1000.
  Ref<IOTAProcess> process = current_;
  notifiers_.ForEach([&](const Ref<IOTADebuggerNotifier>& n) { n->ProcessCreated(process); });
  return process;
}

void TStandInDebugger::EndProcess() {
  // Cleared before the notifiers run: they find no current process, and a nested call to
  // EndProcess returns at the check below instead of announcing the end twice.
  Ref<IOTAProcess> process = std::exchange(current_, nullptr);
  if (!process) return;
  notifiers_.ForEach([&](const Ref<IOTADebuggerNotifier>& n) { n->ProcessDestroyed(process); });
}

Ref<IOTABreakpoint> TStandInDebugger::AddBreakpoint(const std::string& fileName, int line) {
  Ref<IOTABreakpoint> bp = MakeRef<TStandInBreakpoint>(fileName, line);
  notifiers_.ForEach([&](const Ref<IOTADebuggerNotifier>& n) { n->BreakpointAdded(bp); });
  return bp;
}

void TStandInDebugger::DeleteBreakpoint(const Ref<IOTABreakpoint>& breakpoint) {
  // The breakpoint is passed on as given, without a check that it was ever added.
  notifiers_.ForEach([&](const Ref<IOTADebuggerNotifier>& n) { n->BreakpointDeleted(breakpoint); });
}

// ---- Keyboard ----------------------------------------------------------------------

namespace {

// What a keyboard binding is handed when it binds its keys: each key binding
// it adds is recorded under the binding's index.
class TBindingRecorder : public TImplements<IOTAKeyBindingServices> {
 public:
  TBindingRecorder(int binding, std::vector<TStandInKeyBinding>& keys) : binding_(binding), keys_(keys) {}
  bool AddKeyBinding(const std::vector<TShortCut>& keys, const TKeyBindingProc& keyProc, void* context, int flags,
                     const std::string& keyboard, const std::string& menuItemName) override {
    // Appended at the end, since PressKey takes the order of this list as the age of the bindings.
    keys_.push_back({binding_, keys, keyProc, context, flags, keyboard, menuItemName});
    return true;
  }

 private:
  int binding_;
  // Refers to the keyboard's own list, so added keys take effect at once.
  std::vector<TStandInKeyBinding>& keys_;
};

// What a key handler receives to reach the editor; the view in it may be none.
class TStandInKeyContext : public TImplements<IOTAKeyContext> {
 public:
  explicit TStandInKeyContext(Ref<IOTAEditView> view) : view_(std::move(view)) {}
  Ref<IOTAEditView> GetEditView() override { return view_; }

 private:
  Ref<IOTAEditView> view_;
};

}  // namespace

int TStandInKeyboard::AddKeyboardBinding(const Ref<IOTAKeyboardBinding>& binding) {
  // The index is needed before the keys are bound, because the recorder marks each key with it and
  // RemoveKeyboardBinding finds them by that mark.
  int index = bindings_.Add(binding);
  // The recorder lives only for this call; the binding must not keep it.
  binding->BindKeyboard(MakeRef<TBindingRecorder>(index, keys_));
  return index;
}

void TStandInKeyboard::RemoveKeyboardBinding(int index) {
  if (Log) Log->Add(bindings_.Contains(index), "key binding");
  bindings_.Remove(index);
  // Without this, PressKey would go on calling the handlers of a withdrawn binding.
  std::erase_if(keys_, [&](const TStandInKeyBinding& k) { return k.Binding == index; });
}

// Searches from the newest entry to the oldest and compares whole key lists, so a binding of two
// keys in sequence does not answer to its first key alone.
std::optional<TKeyBindingResult> TStandInKeyboard::PressKey(TShortCut key) {
  auto it = std::find_if(keys_.rbegin(), keys_.rend(),
                         [&](const TStandInKeyBinding& k) { return k.Keys == std::vector<TShortCut>{key}; });
  // If the newest match has no handler, the answer is no result; older bindings of the same key
  // are not tried.
  if (it == keys_.rend() || !it->KeyProc) return std::nullopt;
  // Copied because the handler may withdraw its own binding, which erases the entry that the
  // iterator points to.
  TKeyBindingProc proc = it->KeyProc;
  // After Detach there is no IDE to ask, and the handler gets a context without a view.
  Ref<IOTAKeyContext> context = MakeRef<TStandInKeyContext>(ide_ ? ide_->TopView() : nullptr);
  TKeyBindingResult result = krUnhandled;
  proc(context, key, result);
  return result;
}

// ---- Options pages -------------------------------------------------------------------

TStandInOptionsPages::~TStandInOptionsPages() = default;

void TStandInOptionsPages::RegisterAddInOptions(const Ref<INTAAddInOptions>& options) {
  // A page is kept once however often it is registered, so it is validated and told of the closing
  // only once.
  if (options && std::find(pages_.begin(), pages_.end(), options) == pages_.end()) pages_.push_back(options);
}

void TStandInOptionsPages::UnregisterAddInOptions(const Ref<INTAAddInOptions>& options) {
  if (Log) Log->Add(std::find(pages_.begin(), pages_.end(), options) != pages_.end(), "options page");
  std::erase(pages_, options);
}

void TStandInOptionsPages::OpenDialog() { open_ = true; }

// Opens the dialog even if no page has the caption. Among pages with the same caption the first
// registered is shown. Showing a page again creates another frame, and the earlier one stays until
// the dialog closes.
TFrame* TStandInOptionsPages::ShowPage(const std::string& caption) {
  OpenDialog();
  // Runs over a copy, as a page may register or withdraw pages while it is being called.
  for (const auto& page : std::vector(pages_)) {
    if (page->GetCaption() != caption) continue;
    TCustomFrameClass frameClass = page->GetFrameClass();
    TFrame* frame = frameClass ? frameClass() : nullptr;
    // The dialog takes ownership before the page hears of the frame, so the frame is freed with
    // the dialog; neither the page nor the caller may delete it.
    if (frame) frames_.emplace_back(frame);
    // Called even when the page supplied no frame class; it then receives a null frame.
    page->FrameCreated(frame);
    return frame;
  }
  return nullptr;
}

// Validation includes pages that were never shown and stops at the first refusal. At that point no
// page has heard DialogClosed and the frames are all still there, so the user can correct the
// input and try again.
bool TStandInOptionsPages::CloseDialog(bool ok) {
  auto pages = pages_;
  if (ok)
    for (const auto& page : pages)
      if (!page->ValidateContents()) return false;
  // The pages hear of the closing before the frames are freed, so they can still read the user's
  // input from their controls.
  for (const auto& page : pages) page->DialogClosed(ok);
  frames_.clear();
  open_ = false;
  return true;
}

// ---- Theming -------------------------------------------------------------------------

void TStandInTheming::ApplyTheme(TControl* control) {
  // Null is ignored. The list holds plain pointers for comparison and owns none of the controls.
  if (control) ThemedControls.push_back(control);
}

// During ChangingTheme the service still reports the old theme, during ChangedTheme the new one.
// Choosing the theme that is already active notifies as well.
void TStandInTheming::ChangeTheme(const std::string& theme) {
  notifiers_.ForEach([](const Ref<INTAIDEThemingServicesNotifier>& n) { n->ChangingTheme(); });
  theme_ = theme;
  notifiers_.ForEach([](const Ref<INTAIDEThemingServicesNotifier>& n) { n->ChangedTheme(); });
}

// ---- Main window ---------------------------------------------------------------------

class TStandInMainWindow::TIDEAction : public TBasicAction {
 public:
  TIDEAction(TStandInMainWindow& window, TComponent* owner, const std::string& name)
      : TBasicAction(owner), window_(window) {
    Name = name;
  }
  // A disabled action does nothing, is not recorded and answers false.
  bool Execute() override {
    if (!Enabled) return false;
    // The IDE's part runs before the inherited Execute. If OnAction raises, the inherited part is
    // skipped and the exception reaches the caller.
    window_.Executed(Name);
    TBasicAction::Execute();
    return true;
  }

 private:
  // The action belongs to the form and the form to this window, so the reference holds for as long
  // as the action exists.
  TStandInMainWindow& window_;
};

namespace {

// Name and caption of the top-level items, in menu order. Items are looked up by name, which can
// differ from the caption: "ViewsMenu" shows "View". The ampersand marks the access key.
constexpr const char* kTopMenus[][2] = {
    {"FileMenu", "&File"},       {"EditMenu", "&Edit"},       {"SearchMenu", "&Search"},
    {"ViewsMenu", "&View"},      {"ProjectMenu", "&Project"}, {"RunMenu", "&Run"},
    {"ComponentMenu", "&Component"}, {"ToolsMenu", "&Tools"},   {"WindowsMenu", "&Window"},
    {"HelpMenu", "&Help"},
};

}  // namespace

// The form is created first because the menu and the image list take it as their owner. It frees
// them, which is why the members for them are plain pointers.
TStandInMainWindow::TStandInMainWindow(TStandInIDE* ide)
    : ide_(ide),
      form_(std::make_unique<TCustomForm>()),
      menu_(new TMainMenu(form_.get())),
      images_(new TImageList(form_.get())) {
  form_->Name = "AppBuilder";
  form_->Caption = "Delphi";
  form_->Font.Name = "Segoe UI";
  form_->Font.Size = 9;
  menu_->Name = "MainMenu1";
  images_->Name = "ImageList1";
  menu_->Images = images_;
  for (const auto& [name, caption] : kTopMenus) {
    auto* item = new TMenuItem();
    item->Name = name;
    item->Caption = caption;
    menu_->Items()->Add(item);
  }
  AddAction("RunRunCommand");
  AddAction("RunRunNoDebugCommand");
}

// The main form owns the new action; callers must not delete it.
TBasicAction* TStandInMainWindow::AddAction(const std::string& name) { return new TIDEAction(*this, form_.get(), name); }

void TStandInMainWindow::Executed(const std::string& name) {
  TExecutedAction action{name, "", ""};
  if (ide_)
    if (Ref<IOTAProject> project = ide_->GetActiveProject()) {
      action.ActiveProject = project->GetFileName();
      action.Configuration = project->GetConfiguration();
    }
  // Recorded before OnAction runs, so the handler finds its own execution as the last entry, and
  // the entry remains if the handler raises. Without an IDE or an active project, the project and
  // configuration stay empty.
  ExecutedActions.push_back(action);
  if (OnAction) OnAction(name);
}

// ---- About box and project manager -----------------------------------------------------

int TStandInAboutBox::AddPluginInfo(const std::string& title, const std::string& description, HBITMAP image,
                                    bool isUnregistered, const std::string& licenseStatus,
                                    const std::string& skuName) {
  // Indexes start at 1 and are not reused after a removal, so a late second withdrawal cannot hit
  // another plug-in's entry.
  int index = next_++;
  entries_[index] = {title, description, image, isUnregistered, licenseStatus, skuName};
  return index;
}

namespace {

// Serves both context interfaces for one project node. The verb is empty; the node is told apart
// by its ident.
class TStandInProjectMenuContext : public TImplements<IOTAMenuContext, IOTAProjectMenuContext> {
 public:
  TStandInProjectMenuContext(Ref<IOTAProject> project, std::string ident)
      : project_(std::move(project)), ident_(std::move(ident)) {}
  std::string GetIdent() override { return ident_; }
  std::string GetVerb() override { return ""; }
  Ref<IOTAProject> GetProject() override { return project_; }

 private:
  Ref<IOTAProject> project_;
  std::string ident_;
};

}  // namespace

TOTAProjectManagerMenuList TStandInProjectManager::ContextMenu(const Ref<IOTAProject>& project,
                                                               const TStringList& identList, bool isMultiSelect) {
  TOTAProjectManagerMenuList menu;
  // The creators all add to one list, which is built anew for each call.
  creators_.ForEach([&](const Ref<IOTAProjectMenuItemCreatorNotifier>& c) {
    c->AddMenu(project, identList, menu, isMultiSelect);
  });
  return menu;
}

void TStandInProjectManager::Choose(const Ref<IOTAProjectManagerMenu>& item, const TOTAMenuContextList& contexts) {
  if (item->PreExecute(contexts)) item->Execute(contexts);
  // Runs even when PreExecute refused, so an item can undo there what it prepared.
  item->PostExecute(contexts);
}

Ref<IOTAMenuContext> TStandInProjectManager::ProjectContext(const Ref<IOTAProject>& project, const std::string& ident) {
  return MakeRef<TStandInProjectMenuContext>(project, ident);
}

// ---- Desktop -------------------------------------------------------------------------

void TStandInDesktop::RegisterField(const std::string& name, const void* address, std::function<void()> free,
                                    std::function<TDesktopForm*()> window) {
  // Keeps at most one entry per address: registering it again replaces the name and both
  // callbacks. Names are not checked, and lookups by name start with the oldest entry.
  UnregisterField(address);
  fields_.push_back({name, address, std::move(free), std::move(window)});
}

// Asks each registration for its window at the time of the call, so a window created or freed
// since it was registered is treated correctly. Entries without a window callback, or whose window
// does not exist now, are passed over.
void TStandInDesktop::ForEachWindow(const std::function<void(TDesktopForm&)>& fn) {
  // A copy, because loading or saving a form may change the registrations.
  auto fields = fields_;
  for (const auto& f : fields)
    if (TDesktopForm* form = f.Window ? f.Window() : nullptr) fn(*form);
}

void TStandInDesktop::LoadDesktop(TCustomIniFile& desktop) {
  ForEachWindow([&](TDesktopForm& form) { form.LoadWindowState(desktop); });
}

void TStandInDesktop::SaveDesktop(TCustomIniFile& desktop, bool isProject) {
  ForEachWindow([&](TDesktopForm& form) { form.SaveWindowState(desktop, isProject); });
}

void TStandInDesktop::FocusWindow(TWinControl* window) {
  // Recorded even if the window cannot take the focus, so the list shows requests and not
  // successes. The window must not be null.
  FocusedWindows.push_back(window);
  if (window->CanFocus()) window->SetFocus();
}

// The address identifies the registration, not the name: two references under one name are
// withdrawn separately.
void TStandInDesktop::UnregisterField(const void* address) {
  if (Log)
    Log->Add(std::any_of(fields_.begin(), fields_.end(), [&](const TField& f) { return f.Address == address; }),
             "desktop field");
  std::erase_if(fields_, [&](const TField& f) { return f.Address == address; });
}

// Tells only that a reference is registered; its window may not exist at the moment.
bool TStandInDesktop::IsRegistered(const std::string& name) const {
  return std::any_of(fields_.begin(), fields_.end(), [&](const TField& f) { return f.Name == name; });
}

TDesktopForm* TStandInDesktop::Window(const std::string& name) const {
  for (const TField& f : fields_)
    if (f.Name == name && f.Window) return f.Window();
  return nullptr;
}

// True means the free callback ran. The callback has to be set, since calling an empty
// std::function throws std::bad_function_call.
bool TStandInDesktop::FreeWindow(const std::string& name) {
  auto it = std::find_if(fields_.begin(), fields_.end(), [&](const TField& f) { return f.Name == name; });
  if (it == fields_.end()) return false;
  std::function<void()> free = it->Free;  // the window's destructor may withdraw the registration
  free();
  return true;
}
