/*
 * Runs a headless set of IDE services: it answers interface queries itself or through its parts,
 * and keeps open modules, a project group and environment variables. Install publishes one
 * instance through process-wide globals, and Uninstall or the destructor takes it back and
 * restores the environment. Files opened through OpenModule pass the notifiers, which can refuse,
 * before they join the module list that lookups, saving and closing search by name. Compile wraps
 * a replaceable step in before and after notifications. ShutDown closes modules and projects
 * first, while the notifiers are still registered to hear of it.
 */
#include "StandIn.IDE.h"

#include <exception>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

// Not an owning pointer: Install sets it, and Uninstall or the destructor must clear it before the
// object is gone.
TStandInIDE* gInstalled = nullptr;

}  // namespace

TStandInIDE::TStandInIDE(const TBuildInfo& build) : TStandInIDE(std::string(build.BaseRegistryKey)) {}

// Members are initialised in declaration order, so parts_ has to be declared after the members it
// copies. The keyboard and main window receive this before construction has finished.
TStandInIDE::TStandInIDE(std::string baseRegistryKey)
    : baseRegistryKey_(std::move(baseRegistryKey)),
      envOptions_(MakeRef<TStandInEnvironmentOptions>()),
      debugger_(MakeRef<TStandInDebugger>()),
      keyboard_(MakeRef<TStandInKeyboard>(this)),
      optionsPages_(MakeRef<TStandInOptionsPages>()),
      theming_(MakeRef<TStandInTheming>()),
      mainWindow_(MakeRef<TStandInMainWindow>(this)),
      aboutBox_(MakeRef<TStandInAboutBox>()),
      splash_(MakeRef<TStandInSplashScreen>()),
      projectManager_(MakeRef<TStandInProjectManager>()),
      parts_{Ref<IInterface>(envOptions_.get()),   Ref<IInterface>(debugger_.get()),
             Ref<IInterface>(keyboard_.get()),     Ref<IInterface>(optionsPages_.get()),
             Ref<IInterface>(theming_.get()),      Ref<IInterface>(mainWindow_.get()),
             Ref<IInterface>(aboutBox_.get()),     Ref<IInterface>(projectManager_.get())} {
  // A key ending in "\22.0" yields "22.0". Without a backslash, npos + 1 wraps to 0 and the whole
  // key is taken; a key ending in a backslash yields an empty string, which falls back to 23.0
  // below.
  std::string version = baseRegistryKey_.substr(baseRegistryKey_.find_last_of('\\') + 1);
  std::string bds = "/opt/embarcadero/studio/" + (version.empty() ? std::string("23.0") : version);
  variables_ = {{"BDS", bds}, {"BDSLIB", bds + "/lib"}, {"BDSBIN", bds + "/bin"}, {"BDSINCLUDE", bds + "/include"}};
  SetWithdrawalLog(&withdrawals_);
}

// The parts keep a plain pointer to the log, so the destructor passes nullptr before the log's
// memory goes.
void TStandInIDE::SetWithdrawalLog(TWithdrawalLog* log) {
  debugger_->Log = keyboard_->Log = optionsPages_->Log = theming_->Log = aboutBox_->Log = projectManager_->Log =
      desktop_.Log = log;
}

TStandInIDE::~TStandInIDE() {
  // The parts may outlive the IDE in the hands of whoever still holds them.
  SetWithdrawalLog(nullptr);
  if (gInstalled == this) {
    gInstalled = nullptr;
    RestoreEnvironment();
  }
  // Compared first, so that a desktop host installed by someone else stays in place.
  if (InstalledDesktopHost() == &desktop_) InstallDesktopHost(nullptr);
  // What outlives the IDE (held by an expert that is not gone yet) no longer reaches it.
  keyboard_->Detach();
  mainWindow_->Detach();
  for (auto& m : modules_) m->Detach();
  if (group_) {
    group_->Detach();
    for (auto& p : group_->Projects()) p->Detach();
  }
}

void TStandInIDE::Install() {
  // The other IDE must restore its environment first; otherwise ExportVariable would save that
  // IDE's values as the originals.
  if (gInstalled && gInstalled != this) Uninstall();
  BorlandIDEServices = Ref<IBorlandIDEServices>(this);
  SplashScreenServices = splash_;
  gInstalled = this;
  InstallDesktopHost(&desktop_);
  for (const auto& [name, value] : variables_) ExportVariable(name, value);
}

// While this IDE is not installed the value is only stored; the next Install exports it.
void TStandInIDE::SetVariable(const std::string& name, const std::string& value) {
  variables_[name] = value;
  if (gInstalled == this) ExportVariable(name, value);
}

void TStandInIDE::ExportVariable(const std::string& name, const std::string& value) {
  // Only the first export of a name saves what was there. With "x" before, then exports of "1" and
  // "2", the restore still brings back "x". An absent variable is saved as nullopt and is removed
  // again on restore.
  if (!savedEnvironment_.count(name)) {
    std::string before;
    savedEnvironment_[name] =
        ::GetEnvironmentVariable(name, before) ? std::optional<std::string>(before) : std::nullopt;
  }
  SetEnvironmentVariable(name, value);
}

void TStandInIDE::RestoreEnvironment() {
  for (const auto& [name, before] : savedEnvironment_) SetEnvironmentVariable(name, before ? &*before : nullptr);
  // Emptied so that a later Install saves the environment as it is then.
  savedEnvironment_.clear();
}

// Acts on whichever IDE is installed and does nothing harmful to the state when none is. The
// environment is restored and gInstalled cleared before the service reference is dropped, since
// that may be the last one and run the destructor.
void TStandInIDE::Uninstall() {
  if (gInstalled && InstalledDesktopHost() == &gInstalled->desktop_) InstallDesktopHost(nullptr);
  if (gInstalled) gInstalled->RestoreEnvironment();
  gInstalled = nullptr;
  BorlandIDEServices.reset();
  SplashScreenServices.reset();
}

TStandInDesktop* TStandInDesktop::Installed() { return gInstalled ? &gInstalled->Desktop() : nullptr; }

bool TStandInIDE::QueryInterface(const TGUID& iid, void** obj) {
  *obj = nullptr;
  // Withdrawal wins over everything: a listed interface is refused even if this object or a part
  // implements it. After that the object itself answers, then the parts in list order.
  if (withdrawn_.count(iid.ToString())) return false;
  if (TImplements::QueryInterface(iid, obj)) return true;
  for (const auto& part : parts_)
    if (part->QueryInterface(iid, obj)) return true;
  return false;
}

int TStandInIDE::AddNotifier(const Ref<IOTAIDENotifier>& notifier) { return ideNotifiers_.Add(notifier); }

void TStandInIDE::RemoveNotifier(int index) {
  // Asked before the removal, as afterwards the index would be missing in every case.
  withdrawals_.Add(ideNotifiers_.Contains(index), "IDE notifier");
  ideNotifiers_.Remove(index);
}

// Searches open modules, then the group's projects, then the group itself; names match regardless
// of case.
Ref<IOTAModule> TStandInIDE::FindModule(const std::string& fileName) {
  if (Ref<TStandInModule> m = Module(fileName)) return m;
  if (group_) {
    for (const auto& p : group_->Projects())
      if (SameText(p->GetFileName(), fileName)) return p;
    if (SameText(group_->GetFileName(), fileName)) return group_;
  }
  return nullptr;
}

Ref<IOTAProject> TStandInIDE::GetActiveProject() { return group_ ? group_->GetActiveProject() : nullptr; }

// Collects the creator's answers into a record for later inspection, then builds the module from
// them. A creator without the module interface leaves no record. Unlike OpenModule, this raises no
// file notifications.
Ref<IOTAModule> TStandInIDE::CreateModule(const Ref<IOTACreator>& creator) {
  Ref<IOTAModuleCreator> mc = Supports<IOTAModuleCreator>(creator);
  if (!mc) return nullptr;
  TCreatedModule created;
  created.CreatorType = mc->GetCreatorType();
  created.Existing = mc->GetExisting();
  created.FileSystem = mc->GetFileSystem();
  created.HasOwner = mc->GetOwner() != nullptr;
  created.Unnamed = mc->GetUnnamed();
  created.AncestorName = mc->GetAncestorName();
  created.FileName = mc->GetImplFileName();
  created.IntfFileName = mc->GetIntfFileName();
  created.FormName = mc->GetFormName();
  created.MainForm = mc->GetMainForm();
  created.ShowForm = mc->GetShowForm();
  created.ShowSource = mc->GetShowSource();
  // Only the presence of a form file is recorded, not its content; the same goes for the interface
  // source below.
  created.HasFormFile = mc->NewFormFile(created.FormName, created.AncestorName) != nullptr;
  if (Ref<IOTAFile> source = mc->NewImplSource(created.FileName, created.FormName, created.AncestorName))
    created.Source = source->GetSource();
  created.HasIntfSource = mc->NewIntfSource(created.FileName, created.FormName, created.AncestorName) != nullptr;
  if (!created.FileSystem.empty())
    fileSystems_.ForEach([&](const Ref<IOTAFileSystem>& fs) {
      // ForEach runs on after a match, so this test keeps the first file system with the wanted
      // ID. With no match, FileSystemFound keeps its initial value.
      if (created.FileSystemFound || fs->GetIDString() != created.FileSystem) return;
      created.FileSystemFound = true;
      created.FileBased = fs->IsFileBased();
      created.ReadOnly = fs->IsReadonly(created.FileName);
    });
  CreatedModules.push_back(created);
  auto module = MakeRef<TStandInModule>(this, created.FileName);
  module->FileSystem = created.FileSystem;
  module->AddSourceEditor(created.Source);
  modules_.push_back(module);
  if (created.ShowSource) current_ = module;
  return module;
}

Ref<IOTAEditView> TStandInIDE::TopView() {
  if (!current_) return nullptr;
  // The first source editor decides: if it has no view the result is nullptr, and later editors
  // are not tried.
  for (int i = 0; i < current_->GetModuleFileCount(); ++i)
    if (Ref<IOTASourceEditor> source = Supports<IOTASourceEditor>(current_->GetModuleFileEditor(i)))
      return source->GetEditViewCount() > 0 ? source->GetEditView(0) : nullptr;
  return nullptr;
}

bool TStandInIDE::OpenFile(const std::string& fileName) {
  bool opened = false;
  if (Ref<IOTAModule> module = FindModule(fileName)) {
    module->ShowFilename(fileName);
    opened = true;
  } else if (std::error_code ec; std::filesystem::is_regular_file(fileName, ec)) {
    std::ifstream in(fileName, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    opened = OpenModule(fileName, text.str()) != nullptr;
  }
  // Failed requests are recorded too, including those a notifier refused.
  OpenFileRequests.emplace_back(fileName, opened);
  return opened;
}

// All notifiers share one cancel flag, so a later one is still called after a refusal and can
// change the answer.
bool TStandInIDE::FileNotification(int code, const std::string& fileName) {
  bool cancel = false;
  ideNotifiers_.ForEach([&](const Ref<IOTAIDENotifier>& n) { n->FileNotification(code, fileName, cancel); });
  return cancel;
}

// The result says whether the compile was allowed, not whether it succeeded: a step returning
// false gives ok = false, yet true is returned.
bool TStandInIDE::Compile(const Ref<IOTAProject>& project, bool succeeded, bool isCodeInsight) {
  bool cancel = false;
  ideNotifiers_.ForEach([&](const Ref<IOTAIDENotifier>& n) {
    if (Ref<IOTAIDENotifier50> n50 = Supports<IOTAIDENotifier50>(n))
      n50->BeforeCompile(project, isCodeInsight, cancel);
    else
      n->BeforeCompile(project, cancel);
  });
  bool ok = succeeded && !cancel;
  std::exception_ptr stepError;
  if (!cancel && CompileStep) {
    TCompileStep step = CompileStep;  // the step may set another one
    try {
      // The step runs even when succeeded is false, but cannot turn that into a success.
      ok = step(project, isCodeInsight) && ok;
    } catch (...) {
      ok = false;
      // Held back until the after-compile calls and the record are done, so that notifiers told of
      // a start also hear of the end.
      stepError = std::current_exception();
    }
  }
  // The newest interface is tried first and only one call is made per notifier. A cancelled
  // compile is announced here too, with ok false.
  ideNotifiers_.ForEach([&](const Ref<IOTAIDENotifier>& n) {
    if (Ref<IOTAIDENotifier80> n80 = Supports<IOTAIDENotifier80>(n))
      n80->AfterCompile(project, ok, isCodeInsight);
    else if (Ref<IOTAIDENotifier50> n50 = Supports<IOTAIDENotifier50>(n))
      n50->AfterCompile(ok, isCodeInsight);
    else
      n->AfterCompile(ok);
  });
  Compiles.push_back({project ? project->GetFileName() : std::string(), isCodeInsight, cancel, ok});
  if (stepError) std::rethrow_exception(stepError);
  return !cancel;
}

Ref<TStandInProjectGroup> TStandInIDE::NewProjectGroup(const std::string& fileName) {
  CloseProjectGroup();
  group_ = MakeRef<TStandInProjectGroup>(this, fileName);
  return group_;
}

Ref<TStandInProject> TStandInIDE::AddProject(const std::string& fileName, bool isPackage) {
  if (!group_) NewProjectGroup();
  return group_->AddProject(fileName, isPackage);
}

// group_ stays set while the projects and the group close, so lookups made meanwhile still find
// them.
void TStandInIDE::CloseProjectGroup() {
  if (!group_) return;
  group_->CloseProjects();
  group_->Close();
  group_.reset();
}

void TStandInIDE::CloseAll() {
  while (!modules_.empty()) {
    Ref<TStandInModule> module = modules_.back();
    // Each pass removes one module, either through CloseModule or by force below, so the loop ends
    // even if a notifier refuses every time.
    if (!CloseModule(module->GetFileName())) {  // refused: it goes all the same
      std::erase(modules_, module);
      module->Close();
    }
  }
  // A module removed by force may still be the current one, because only CloseModule moves
  // current_ on.
  current_.reset();
  CloseProjectGroup();
}

void TStandInIDE::ShutDown() {
  CloseAll();
  ideNotifiers_.DestroyAll();
  debugger_->ShutDown();
  keyboard_->ShutDown();
  theming_->ShutDown();
  projectManager_->ShutDown();
}

// A file already open is returned as it is, ignoring text and withForm and raising no
// notifications.
Ref<TStandInModule> TStandInIDE::OpenModule(const std::string& fileName, const std::string& text, bool withForm) {
  if (Ref<TStandInModule> open = Module(fileName)) return open;
  if (FileNotification(ofnFileOpening, fileName)) return nullptr;
  auto module = MakeRef<TStandInModule>(this, fileName);
  module->AddSourceEditor(text);
  if (withForm) module->AddFormEditor(std::filesystem::path(fileName).replace_extension(".dfm").string());
  modules_.push_back(module);
  current_ = module;
  // Sent once the module is listed and current, so handlers can find it; a cancel is ignored at
  // this point.
  FileNotification(ofnFileOpened, fileName);
  return module;
}

bool TStandInIDE::SaveModule(const std::string& fileName) {
  Ref<TStandInModule> module = Module(fileName);
  if (!module) return false;
  Ref<IOTAFileSystem> fileSystem;
  // An ID that no registered file system carries leaves fileSystem empty, and the text then goes
  // to a plain file on disk.
  if (!module->FileSystem.empty())
    fileSystems_.ForEach([&](const Ref<IOTAFileSystem>& fs) {
      if (!fileSystem && fs->GetIDString() == module->FileSystem) fileSystem = fs;
    });
  const std::string name = module->GetFileName();
  if (fileSystem && fileSystem->IsReadonly(name)) return false;
  return module->Save([&] {
    std::unique_ptr<TStream> stream =
        fileSystem ? fileSystem->GetFileStream(name, static_cast<int>(TFileMode::fmCreate))
                   : std::make_unique<TFileStream>(name, TFileMode::fmCreate);
    // Returning false tells Save that nothing was written.
    if (!stream) return false;
    Ref<TStandInSourceEditor> editor = module->SourceEditor();
    const std::string text = editor ? editor->Text() : std::string();
    stream->WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
    return true;
  });
}

bool TStandInIDE::CloseModule(const std::string& fileName) {
  Ref<TStandInModule> module = Module(fileName);
  if (!module) return false;
  if (FileNotification(ofnFileClosing, fileName)) return false;
  // Removed from the list before Close, so that lookups made while it closes no longer find it;
  // the local reference keeps it alive. If it was current, the last module left takes over:
  // closing B out of A, B, C makes C current.
  std::erase(modules_, module);
  if (current_ == Ref<IOTAModule>(module)) current_ = modules_.empty() ? nullptr : Ref<IOTAModule>(modules_.back());
  module->Close();
  return true;
}

// Case is ignored, so "UNIT1.pas" finds "Unit1.pas"; the earliest opened match wins.
Ref<TStandInModule> TStandInIDE::Module(const std::string& fileName) const {
  for (const auto& m : modules_)
    if (SameText(m->GetFileName(), fileName)) return m;
  return nullptr;
}
