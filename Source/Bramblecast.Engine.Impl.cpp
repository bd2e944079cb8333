/*
 * Turns requests, saves and idle time into test runs, with StartRun as the common path. The save
 * and idle timers reach it through RunAutomatically, which switches two IDE compile options around
 * the call. BeforeCompile remembers which project and configuration are being compiled, and
 * AfterCompile relies on that to find the matching target once the compile has ended. An idle run
 * raises FAutoRunning and FLaunchAfterCompile first: AfterCompile consumes the launch flag and
 * hands the program to a worker thread, which lowers FAutoRunning after a delay. Until then
 * further idle runs are held off.
 */
#include "Bramblecast.Engine.Impl.h"

#include <algorithm>
#include <chrono>
#include <filesystem>

#include "Bramblecast.Utils.h"
#include "DockForm.h"
#include "System.Classes.h"
#include "Vcl.Dialogs.h"
#include "Winapi.ShellAPI.h"
#include "Winapi.Windows.h"

namespace {

constexpr const char* StillRunningQuestion = "Test is still running! Do you want to stop it?";
constexpr const char* BackgroundCompilationOption = "BackgroundCompilation";
constexpr const char* ShowCompilerProgressOption = "ShowCompilerProgress";

// Gives null for a null project, so callers test the result and not the project.
Ref<IOTAProjectOptionsConfigurations> ConfigurationsOf(const Ref<IOTAProject>& project) {
  return project ? Supports<IOTAProjectOptionsConfigurations>(project->GetProjectOptions()) : nullptr;
}

// The target name depends on the configuration that is active at the moment of the call, so
// callers that want another configuration's target must call this inside WithConfiguration.
std::string TargetOf(const Ref<IOTAProject>& project) {
  Ref<IOTAProjectOptions> options = project ? project->GetProjectOptions() : nullptr;
  return options ? options->GetTargetName() : std::string();
}

// The folder of a file, without a trailing separator.
std::string FolderOf(const std::string& file) { return std::filesystem::path(file).parent_path().string(); }

// The IDE's run commands are looked up by component name on its main form. Null means no main
// form, no such component, or a component that is not an action.
TBasicAction* FindIDEAction(const std::string& name) {
  TCustomForm* form = IDEService<INTAServices>()->GetMainForm();
  return form ? dynamic_cast<TBasicAction*>(form->FindComponent(name)) : nullptr;
}

}  // namespace

// The environment options are fetched in the initializer list because the body already reads two
// flags through them. The timer handlers capture this, which holds because the engine owns both
// timers.
TBramblecastEngine::TBramblecastEngine()
    : FDebuggerServices(IDEService<IOTADebuggerServices>()),
      FEnvironmentOptions(IDEService<IOTAServices>()->GetEnvironmentOptions()),
      FSaveTimer(std::make_unique<TTimer>()),
      FIdleTimer(std::make_unique<TTimer>()) {
  FBackgroundCompilation = ReadEnvironmentFlag(BackgroundCompilationOption);
  FShowCompilerProgress = ReadEnvironmentFlag(ShowCompilerProgressOption);
  FSaveTimer->SetInterval(SaveTimerInterval);
  FSaveTimer->OnTimer = [this] { SaveTimerTimer(); };
  FIdleTimer->SetInterval(IdleTimerInterval);
  FIdleTimer->OnTimer = [this] { IdleTimerTimer(); };
}

TBramblecastEngine::~TBramblecastEngine() {
  // A stop request wakes a sleeping worker at once; a waiting one looks at it
  // at least every 100 ms.
  for (auto& w : FWorkers) w.Thread.request_stop();
  // The lock and the condition variable are declared after FWorkers, so they would be destroyed
  // before it. The threads use both in WorkerSleep and must therefore be joined here, not by the
  // member's own destruction.
  FWorkers.clear();  // joins
}

// ---- Queries -------------------------------------------------------------------

bool TBramblecastEngine::IsDebugging() { return FDebuggerServices && FDebuggerServices->CurrentProcess(); }

// A null project has no targets and so counts as not running.
bool TBramblecastEngine::IsRunning(const Ref<IOTAProject>& project) {
  for (const std::string& target : Targets(project))
    if (IsProcessRunning(target)) return true;
  return false;
}

// Two programs can count because the active configuration may have changed since the last run.
// After a run of Debug\T.exe and a switch to Release, the list holds Release\T.exe and then
// Debug\T.exe; without the switch the duplicate is left out and one entry remains.
std::vector<std::string> TBramblecastEngine::Targets(const Ref<IOTAProject>& project) {
  std::vector<std::string> targets;
  if (!project || !project->GetProjectOptions()) return targets;
  if (std::string active = TargetOf(project); !active.empty()) targets.push_back(active);
  if (FRunProject == project && !FRunTarget.empty() &&
      std::find(targets.begin(), targets.end(), FRunTarget) == targets.end())
    targets.push_back(FRunTarget);
  return targets;
}

// Must run while the configuration of the run is active, since TargetOf reads the active one.
void TBramblecastEngine::NoteRunTarget(const Ref<IOTAProject>& project) {
  FRunProject = project;
  FRunTarget = TargetOf(project);
}

// ---- Runs ----------------------------------------------------------------------

void TBramblecastEngine::RunTests(const Ref<IOTAProject>& project, bool debug) { StartRun(project, debug); }

// Returns false without side effects when the project is no test project, its program still runs,
// or the IDE's action is missing or disabled. Otherwise the result is what the action's Execute
// returned.
bool TBramblecastEngine::StartRun(const Ref<IOTAProject>& project, bool debug) {
  if (!IsTestProject(project) || IsRunning(project)) return false;
  TBasicAction* action = FindIDEAction(debug ? "RunRunCommand" : "RunRunNoDebugCommand");
  if (!action || !action->Enabled) return false;

  Ref<IOTAProjectGroup> group = IDEService<IOTAModuleServices>()->MainProjectGroup();
  Ref<IOTAProject> previous = group ? group->GetActiveProject() : nullptr;
  // The run actions work on the group's active project, so the test project is made active for the
  // call and the user's choice is put back on both the normal and the exception path.
  const bool switchProject = group && previous != project;
  if (switchProject) group->SetActiveProject(project);
  bool executed = false;
  try {
    WithConfiguration(project, FConfiguration, [&] {
      // The target is noted before the action runs, so that IsRunning still recognizes this
      // program after the previous configuration is active again.
      NoteRunTarget(project);
      FireRunStarting(project);
      executed = action->Execute();
    });
  } catch (...) {
    if (switchProject) group->SetActiveProject(previous);
    throw;
  }
  if (switchProject) group->SetActiveProject(previous);
  return executed;
}

// An empty name leaves the configuration alone, and so does a name that is already active: fn then
// simply runs. An exception from fn passes through after the old configuration is back.
void TBramblecastEngine::WithConfiguration(const Ref<IOTAProject>& project, const std::string& name,
                                           const std::function<void()>& fn) {
  Ref<IOTAProjectOptionsConfigurations> configs = ConfigurationsOf(project);
  Ref<IOTABuildConfiguration> previous = configs ? configs->GetActiveConfiguration() : nullptr;
  Ref<IOTABuildConfiguration> wanted;
  if (configs && !name.empty())
    for (int i = 0; i < configs->GetConfigurationCount() && !wanted; ++i)
      if (Ref<IOTABuildConfiguration> c = configs->GetConfiguration(i); c && SameText(c->GetName(), name)) wanted = c;
  const bool switched = wanted && wanted != previous;
  if (switched) configs->SetActiveConfiguration(wanted);
  try {
    fn();
  } catch (...) {
    if (switched) configs->SetActiveConfiguration(previous);
    throw;
  }
  if (switched) configs->SetActiveConfiguration(previous);
}

void TBramblecastEngine::FireRunStarting(const Ref<IOTAProject>& project) {
  // Calls a copy, so the handler may replace or clear FOnRunStarting without destroying the
  // function that is being executed.
  if (TRunStartingEvent event = FOnRunStarting) event(project);
}

// ---- Compiles ------------------------------------------------------------------

void TBramblecastEngine::BeforeCompile(const Ref<IOTAProject>& project, bool& cancel) {
  // A compile makes pending automatic runs pointless, so both timers stop, whichever project is
  // compiled.
  FIdleTimer->SetEnabled(false);
  FSaveTimer->SetEnabled(false);
  // Recorded before the early return below, because AfterCompile needs it for compiles that ask no
  // question too.
  FCompiledProject = project;
  Ref<IOTAProjectOptionsConfigurations> configs = ConfigurationsOf(project);
  Ref<IOTABuildConfiguration> active = configs ? configs->GetActiveConfiguration() : nullptr;
  FCompiledConfiguration = active ? active->GetName() : std::string();

  // The question is for compiles the user started. Under the debugger, or during an idle run, the
  // compile goes on without a dialog.
  if (!IsTestProject(project) || !IsRunning(project) || IsDebugging() || FAutoRunning) return;
  switch (MessageDlg(StillRunningQuestion, TMsgDlgType::mtConfirmation, mbYes | mbNo | mbCancel, 0)) {
    case mrCancel:
      cancel = true;
      break;
    case mrYes:
      StopProgram(project);
      break;
    // With No the compile continues and the program is left running.
    default:
      break;
  }
}

void TBramblecastEngine::StopProgram(const Ref<IOTAProject>& project) {
  // The list is taken once, so the wait below watches the same programs that were told to end.
  std::vector<std::string> targets = Targets(project);
  for (const std::string& target : targets) KillProcess(target);
  // The next link replaces the program file: it must really be gone.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(StopProgramTimeout);
  auto running = [&] {
    return std::any_of(targets.begin(), targets.end(), [](const std::string& t) { return IsProcessRunning(t); });
  };
  while (running() && std::chrono::steady_clock::now() < until) Sleep(10);
}

void TBramblecastEngine::AfterCompile(bool succeeded) {
  // Taking and clearing the flag in one step ties the launch to a single compile; a failed compile
  // uses it up as well.
  const bool launch = std::exchange(FLaunchAfterCompile, false);
  if (!succeeded) {
    StartWorker([this](std::stop_token stop) {
      // The delay keeps FAutoRunning set for a while, during which SourceModified does not arm the
      // idle timer. A stopped sleep leaves the flag alone, because the engine is then going away.
      if (WorkerSleep(stop, FailedCompileDelay)) FAutoRunning = false;
    });
    return;
  }
  Ref<IOTAProject> project = FProject;
  if (!IsTestProject(project)) {
    if (launch) FAutoRunning = false;  // nothing will start the program
    return;
  }
  // The user may have switched configurations since the compile began. If Release was compiled and
  // Debug is active now, the target is still read under Release. An empty name, for a different
  // project, keeps the active configuration.
  const std::string configuration = FCompiledProject == project ? FCompiledConfiguration : std::string();
  try {
    std::string target;
    WithConfiguration(project, configuration, [&] {
      FireRunStarting(project);
      NoteRunTarget(project);
      target = FRunTarget;
    });
    if (!launch) return;
    const std::string folder = FolderOf(target);
    const int showMode = FRunSilent ? SW_HIDE : SW_SHOWNORMAL;
    // The worker gets copies of the target, folder and show mode, as the fields they come from
    // belong to the main thread.
    StartWorker([this, target, folder, showMode](std::stop_token stop) {
      ShellExecuteAndWait(stop, target, folder, showMode);
      if (WorkerSleep(stop, ProgramEndedDelay)) FAutoRunning = false;
    });
  } catch (...) {
    // Without a worker nobody else would lower the flag, and later idle runs would stay blocked.
    if (launch) FAutoRunning = false;
    throw;
  }
}

// ---- Automatic runs ------------------------------------------------------------

void TBramblecastEngine::ProjectSaved() {
  if (!IsTestProject(FProject)) return;
  // Switching the timer off and on restarts its interval, so a series of quick saves leads to one
  // run after the last of them. With the trigger off, a pending run is dropped.
  FSaveTimer->SetEnabled(false);
  if (FRunTriggers & RunTriggerAfterSave) FSaveTimer->SetEnabled(true);
}

// Each edit restarts the timer in the same way. Edits during an automatic run are ignored.
void TBramblecastEngine::SourceModified() {
  if (!IsTestProject(FProject) || FAutoRunning) return;
  FIdleTimer->SetEnabled(false);
  if (FRunTriggers & RunTriggerIdle) FIdleTimer->SetEnabled(true);
}

void TBramblecastEngine::SaveTimerTimer() {
  // Returning before the timer is disabled makes it try again on the next tick, until the earlier
  // program has ended. A debugging session instead drops the run.
  if (IsRunning(FProject)) return;
  FSaveTimer->SetEnabled(false);
  if (IsDebugging()) return;
  RunAutomatically(FProject);
}

void TBramblecastEngine::IdleTimerTimer() {
  // The timer keeps ticking until the user has paused long enough. With an idle time of 1000, a
  // tick at 950 ms does nothing and the first one at 1000 ms or later goes on.
  if (GetIdleMilliseconds() < FIdleTime) return;
  if (IsRunning(FProject)) return;
  FIdleTimer->SetEnabled(false);
  if (IsDebugging() || FAutoRunning || !IsTestProject(FProject)) return;
  // Both flags must be up before the action executes: BeforeCompile reads the first to suppress
  // its question, AfterCompile takes the second to start the program.
  FAutoRunning = true;
  FLaunchAfterCompile = true;
  bool executed = false;
  try {
    executed = RunAutomatically(FProject);
  } catch (...) {
    ClearAutoRun();
    throw;
  }
  // No run means that no compile will follow to lower the flags.
  if (!executed) ClearAutoRun();
}

bool TBramblecastEngine::RunAutomatically(const Ref<IOTAProject>& project) {
  OverrideCompileOptions();
  bool executed;
  try {
    executed = StartRun(project, false);
  } catch (...) {
    RestoreCompileOptions();
    throw;
  }
  RestoreCompileOptions();
  return executed;
}

void TBramblecastEngine::ClearAutoRun() {
  FAutoRunning = false;
  FLaunchAfterCompile = false;
}

uint32_t TBramblecastEngine::GetIdleMilliseconds() {
  LASTINPUTINFO info;
  info.cbSize = sizeof(LASTINPUTINFO);
  info.dwTime = 0;
  GetLastInputInfo(&info);
  // Unsigned subtraction stays right when the tick counter wraps: a last input at 0xFFFFFFF0 and a
  // count of 5 give 21 ms.
  return GetTickCount() - info.dwTime;
}

bool TBramblecastEngine::ReadEnvironmentFlag(const char* name) {
  try {
    return OptionValueToBool(FEnvironmentOptions->GetOptionValue(name));
  } catch (const EVariantTypeCastError&) {
    return false;  // no such option, or no Boolean: off
  }
}

// Reads the current values afresh, so that changes the user made since the last run are what gets
// restored. The stored values also tell RestoreCompileOptions what was switched: with background
// compilation off and progress on, both are written and later written back; in the opposite state
// neither is touched.
void TBramblecastEngine::OverrideCompileOptions() {
  FBackgroundCompilation = ReadEnvironmentFlag(BackgroundCompilationOption);
  FShowCompilerProgress = ReadEnvironmentFlag(ShowCompilerProgressOption);
  if (!FBackgroundCompilation) WriteEnvironmentFlag(BackgroundCompilationOption, true);
  if (FShowCompilerProgress) WriteEnvironmentFlag(ShowCompilerProgressOption, false);
}

void TBramblecastEngine::RestoreCompileOptions() {
  if (!FBackgroundCompilation) WriteEnvironmentFlag(BackgroundCompilationOption, false);
  if (FShowCompilerProgress) WriteEnvironmentFlag(ShowCompilerProgressOption, true);
}

void TBramblecastEngine::WriteEnvironmentFlag(const char* name, bool value) {
  FEnvironmentOptions->SetOptionValue(name, BoolToOptionValue(value));
}

// Does not stop the workers; they end by themselves or in the destructor.
void TBramblecastEngine::Detach() {
  FOnRunStarting = nullptr;
  FProject = nullptr;
  FCompiledProject = nullptr;
  FRunProject = nullptr;
  FSaveTimer->SetEnabled(false);
  FIdleTimer->SetEnabled(false);
  FLaunchAfterCompile = false;
}

// ---- Workers -------------------------------------------------------------------

void TBramblecastEngine::StartWorker(std::function<void(std::stop_token)> work) {
  std::erase_if(FWorkers, [](const TWorker& w) { return w.Done->load(); });  // joins the ended ones
  auto done = std::make_shared<std::atomic<bool>>(false);
  FWorkers.push_back({std::jthread([work = std::move(work), done](std::stop_token stop) {
                        work(stop);
                        *done = true;
                      }),
                      done});
}

bool TBramblecastEngine::WorkerSleep(std::stop_token stop, uint32_t milliseconds) {
  std::unique_lock lock(FWorkerLock);
  // The predicate is constantly false, so a spurious wake-up goes back to sleep and just the
  // timeout or a stop request ends the wait.
  FWorkerWake.wait_for(lock, stop, std::chrono::milliseconds(milliseconds), [] { return false; });
  return !stop.stop_requested();
}

void TBramblecastEngine::ShellExecuteAndWait(std::stop_token stop, const std::string& target,
                                             const std::string& folder, int showMode) {
  // These strings must live until the call returns, as the structure holds bare pointers into
  // them.
  const std::u16string file = Utf8ToUtf16(target), directory = Utf8ToUtf16(folder);
  SHELLEXECUTEINFOW info;
  info.cbSize = sizeof(SHELLEXECUTEINFOW);
  // Asks for a process handle, which is what the loop waits on and what must be closed afterwards.
  info.fMask = SEE_MASK_NOCLOSEPROCESS;
  info.hwnd = nullptr;
  info.lpVerb = u"open";
  info.lpFile = file.c_str();
  info.lpParameters = nullptr;
  info.lpDirectory = directory.c_str();
  info.nShow = showMode;
  if (!ShellExecuteExW(&info) || !info.hProcess) return;  // a failed start is not reported
  // Waits for the program to end; the engine that goes stops waiting (the
  // program runs on).
  while (!stop.stop_requested() && WaitForSingleObject(info.hProcess, 100) == WAIT_TIMEOUT) {
  }
  CloseHandle(info.hProcess);
}
