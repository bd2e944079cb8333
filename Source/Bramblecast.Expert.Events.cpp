// The expert's reactions to the IDE's events: the current test project, its
// project notifier, the compile notifier, editor notifiers for opened files,
// and what reaches the engine and the window.
#include "Bramblecast.Expert.h"
#include "Bramblecast.GUI.ExplorerForm.h"
#include "Bramblecast.Utils.h"
#include "System.Classes.h"
#include "System.SysUtils.h"
#include "ToolsAPI.IDENotifier.h"
#include "ToolsAPI.ProjectNotifier.h"

// The cancel argument is left unnamed and untouched, so no notification is vetoed here.
void TBramblecastExpert::HandleFileNotification(int code, const std::string& fileName, bool&) {
  switch (code) {
    case ofnFileOpened:
      HandleFileOpened(fileName);
      break;
    case ofnFileClosing:
      HandleFileClosing(fileName);
      break;
    case ofnActiveProjectChanged:
      HandleActiveProjectChanged();
      break;
    default:
      break;
  }
}

// A module may have several file editors, for example a unit and its form; a notifier is attached
// to those that are source editors. FEditorNotifiers keeps them so that the destructor can
// withdraw the ones still attached.
void TBramblecastExpert::HandleFileOpened(const std::string& fileName) {
  Ref<IOTAModule> module = FModuleServices->FindModule(fileName);
  if (!module) return;
  for (int i = 0; i < module->GetModuleFileCount(); ++i) {
    Ref<IOTASourceEditor> editor = Supports<IOTASourceEditor>(module->GetModuleFileEditor(i));
    if (!editor) continue;
    auto notifier = MakeRef<TEditorNotifier>(editor);
    notifier->OnAfterSave = [this] { HandleAfterSave(); };
    notifier->OnModified = [this] { HandleSourceModified(); };
    // The map key and the closure use the plain pointer. A counted reference captured by the
    // notifier's own handler would keep the notifier alive for good.
    TEditorNotifier* key = notifier.get();
    // Its editor lets it go by telling it that it is destroyed.
    notifier->OnDestroyed = [this, key] { FEditorNotifiers.erase(key); };
    FEditorNotifiers.emplace(key, notifier);
  }
}

// Handles two separate matters: what the window shows as the current project, and the project
// notifier, which must be let go when the project it watches closes.
void TBramblecastExpert::HandleFileClosing(const std::string& fileName) {
  Ref<IOTAProject> project = GetActiveTestProject();
  if (project) {
    if (fileName == project->GetFileName())
      if (IBramblecastListenerDelegate* d = Delegate()) d->SetProject(project);
  } else {
    // With no active test project, closing a project file clears the window's project. The
    // extension is compared in lower case, so T.DPROJ gives .dproj and matches; a name without a
    // dot gives an empty extension and does not.
    const std::string name = ExtractFileName(fileName);
    const size_t dot = name.find_last_of('.');
    const std::string ext = dot == std::string::npos ? std::string() : LowerCase(name.substr(dot));
    const bool projectFile = ext == ".dproj" || ext == ".cbproj";
    if (projectFile)
      if (IBramblecastListenerDelegate* d = Delegate()) d->SetProject(nullptr);
  }
  if (FProject && FProject->GetFileName() == fileName) {
    // The field is emptied before Destroyed is called, so code reached from that call no longer
    // finds the old notifier.
    if (Ref<IOTAProjectNotifier> notifier = std::exchange(FProjectNotifier, nullptr)) notifier->Destroyed();
    FProject = nullptr;
  }
}

// Brings window, project notifier and FProject in line with the IDE's active project.
// ToggleTestProject calls it as well, since changing the define can turn the same project into a
// test project or back.
void TBramblecastExpert::HandleActiveProjectChanged() {
  Ref<IOTAProject> project = GetActiveTestProject();
  if (IBramblecastListenerDelegate* d = Delegate()) d->SetProject(project);
  if (FProject) {
    // The old notifier goes before a new one is made, so saves are not reported for two projects.
    if (Ref<IOTAProjectNotifier> notifier = std::exchange(FProjectNotifier, nullptr)) notifier->Destroyed();
  }
  if (project) {
    auto notifier = MakeRef<TProjectNotifier>(project);
    notifier->OnAfterSave = [this] { HandleAfterSave(); };
    notifier->OnModified = [this] { HandleProjectModified(); };
    FProjectNotifier = notifier;
    // Installed once, when the first test project becomes active, and kept for the expert's
    // lifetime. It is held in FNotifiers, through which the destructor withdraws it.
    if (!FCompileNotifierInstalled) {
      auto compile = MakeRef<TIDENotifier>(IDEService<IOTAServices>());
      compile->OnBeforeCompile = [this](const Ref<IOTAProject>& p, bool isCodeInsight, bool& cancel) {
        HandleBeforeCompile(p, isCodeInsight, cancel);
      };
      compile->OnAfterCompile = [this](const Ref<IOTAProject>& p, bool succeeded, bool isCodeInsight) {
        HandleAfterCompile(p, succeeded, isCodeInsight);
      };
      FNotifiers.push_back(compile);
      FCompileNotifierInstalled = true;
    }
  }
  // Set last, because the code above still needs the previous project to decide whether a notifier
  // has to go. It becomes null when the active project is no test project.
  FProject = project;
}

// Code-insight compiles are background parsing for the editor, so they neither stop the timers nor
// raise the question about a running program.
void TBramblecastExpert::HandleBeforeCompile(const Ref<IOTAProject>& project, bool isCodeInsight, bool& cancel) {
  if (isCodeInsight || !FEngine) return;
  FEngine->BeforeCompile(project, cancel);
}

void TBramblecastExpert::HandleAfterCompile(const Ref<IOTAProject>& project, bool succeeded, bool isCodeInsight) {
  if (isCodeInsight) return;
  // The null check is needed although pointers are compared: with no active test project both
  // sides would be null and count as equal. Failed compiles pass too, since the engine has to end
  // an idle run after them.
  if (!project || project.get() != GetActiveTestProject().get()) return;
  // Queued under the expert, so that it never runs once the expert is gone;
  // it reaches the engine the expert holds when it runs.
  TThread::Queue(this, [this, succeeded] {
    if (FEngine) FEngine->AfterCompile(succeeded);
  });
}

void TBramblecastExpert::HandleAfterSave() {
  if (FEngine) FEngine->ProjectSaved();
}

// Reached from the editor notifiers, whereas changes to the project itself go to
// HandleProjectModified and do not start the idle timer.
void TBramblecastExpert::HandleSourceModified() {
  if (FEngine) FEngine->SourceModified();
}

void TBramblecastExpert::HandleProjectModified() {
  // The project is tested again because the modification may have added or removed the test
  // define.
  if (BramblecastForm) BramblecastForm->UpdateActions(IsTestProject(FProject));
}

// Called for any process the debugger reports as ended, since the handler set in Start ignores
// which one it was.
void TBramblecastExpert::HandleProcessDestroyed() {
  if (IBramblecastListenerDelegate* d = Delegate()) d->TestsFinished();
}
