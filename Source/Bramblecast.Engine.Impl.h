// The test-run engine: runs the current test project through the IDE's run
// actions under the configured build configuration, on demand, after a save
// and when the user has been idle, and starts the test program itself after
// the compile of an idle run.
//
// Everything runs on the IDE's main thread but two kinds of worker: one
// starts the test program and waits for it, one waits after a failed
// compile. Both end by clearing the automatic-run flag, the only state they
// share with the main thread. They are the engine's own: it stops and joins
// them when it goes, so none outlives it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "Bramblecast.Engine.Intf.h"
#include "ToolsAPI.h"
#include "Vcl.ExtCtrls.h"

class TBramblecastEngine : public TImplements<IBramblecastEngine> {
 public:
  // Fetches the IDE's debugger services and environment options (raising
  // when the IDE offers none) and makes both timers, disabled.
  TBramblecastEngine();

  static constexpr int SaveTimerInterval = 500;
  static constexpr int IdleTimerInterval = 100;
  // How long the automatic-run flag stays set after a failed compile, and
  // after the test program that an idle run started has ended.
  static constexpr uint32_t FailedCompileDelay = 2000;
  static constexpr uint32_t ProgramEndedDelay = 1000;
  // How long the engine waits at most for an ended test program to be gone.
  static constexpr uint32_t StopProgramTimeout = 5000;

  void AfterCompile(bool succeeded) override;
  void ProjectSaved() override;
  void BeforeCompile(const Ref<IOTAProject>& project, bool& cancel) override;
  void SourceModified() override;
  Ref<IOTAProject> GetProject() override { return FProject; }
  void SetProject(const Ref<IOTAProject>& project) override { FProject = project; }
  TRunStartingEvent GetOnRunStarting() override { return FOnRunStarting; }
  void SetOnRunStarting(const TRunStartingEvent& event) override { FOnRunStarting = event; }
  std::string GetConfiguration() override { return FConfiguration; }
  void SetConfiguration(const std::string& configuration) override { FConfiguration = configuration; }
  uint32_t GetIdleTime() override { return FIdleTime; }
  void SetIdleTime(uint32_t milliseconds) override { FIdleTime = milliseconds; }
  bool GetRunSilent() override { return FRunSilent; }
  void SetRunSilent(bool runSilent) override { FRunSilent = runSilent; }
  TRunTriggers GetRunTriggers() override { return FRunTriggers; }
  void SetRunTriggers(TRunTriggers triggers) override { FRunTriggers = triggers; }
  bool IsDebugging() override;
  bool IsRunning(const Ref<IOTAProject>& project) override;
  void RunTests(const Ref<IOTAProject>& project, bool debug) override;
  void TerminateTests(const Ref<IOTAProject>& project) override { StopProgram(project); }
  void Detach() override;

  // The state of the automatic runs, as the host (or a test) may look at it.
  bool AutoRunning() const { return FAutoRunning; }
  bool LaunchAfterCompile() const { return FLaunchAfterCompile; }
  const TTimer& SaveTimer() const { return *FSaveTimer; }
  const TTimer& IdleTimer() const { return *FIdleTimer; }
  // Milliseconds since the last keyboard or mouse input, modulo 2^32.
  static uint32_t GetIdleMilliseconds();

 protected:
  // Stops the workers and waits for them.
  ~TBramblecastEngine() override;

 private:
  // One worker thread; Done once its work returned.
  struct TWorker {
    std::jthread Thread;
    std::shared_ptr<std::atomic<bool>> Done;
  };

  void SaveTimerTimer();
  void IdleTimerTimer();
  // Runs the tests with the compile options switched for an automatic run;
  // true when the run action was executed.
  bool RunAutomatically(const Ref<IOTAProject>& project);
  // RunTests that tells whether the run action was executed.
  bool StartRun(const Ref<IOTAProject>& project, bool debug);
  // Runs Fn with Project's build configuration Name active (the first
  // configuration of that name without regard to case; none of that name:
  // the active one stays), and makes the previous one active again after.
  void WithConfiguration(const Ref<IOTAProject>& project, const std::string& name, const std::function<void()>& fn);
  void FireRunStarting(const Ref<IOTAProject>& project);
  // The programs that count as Project's test program: the target of its
  // active configuration and the target of its last run.
  std::vector<std::string> Targets(const Ref<IOTAProject>& project);
  // Notes the target of the configuration active now as Project's run target.
  void NoteRunTarget(const Ref<IOTAProject>& project);
  // Ends Project's test program and waits, bounded, until it is gone.
  void StopProgram(const Ref<IOTAProject>& project);
  void OverrideCompileOptions();
  void RestoreCompileOptions();
  bool ReadEnvironmentFlag(const char* name);
  void WriteEnvironmentFlag(const char* name, bool value);
  void ClearAutoRun();

  void StartWorker(std::function<void(std::stop_token)> work);
  // Sleeps up to Milliseconds; false when the engine stops its workers meanwhile.
  bool WorkerSleep(std::stop_token stop, uint32_t milliseconds);
  // Starts Target in Folder with ShowMode and waits until it ended.
  void ShellExecuteAndWait(std::stop_token stop, const std::string& target, const std::string& folder, int showMode);

  Ref<IOTAProject> FProject;
  TRunStartingEvent FOnRunStarting;
  Ref<IOTADebuggerServices> FDebuggerServices;
  Ref<IOTAEnvironmentOptions> FEnvironmentOptions;
  uint32_t FIdleTime = 0;
  std::atomic<bool> FAutoRunning{false};
  bool FLaunchAfterCompile = false;
  std::unique_ptr<TTimer> FSaveTimer;
  std::unique_ptr<TTimer> FIdleTimer;
  // The two compile options as they were when an automatic run switched them.
  bool FBackgroundCompilation = false;
  bool FShowCompilerProgress = false;
  bool FRunSilent = false;
  TRunTriggers FRunTriggers = 0;
  std::string FConfiguration;

  // The project of the last compile that began and the configuration it was
  // compiled with: after a good compile, the settings are written and the
  // program started for that configuration.
  Ref<IOTAProject> FCompiledProject;
  std::string FCompiledConfiguration;
  // The program of the last run and its project.
  Ref<IOTAProject> FRunProject;
  std::string FRunTarget;

  std::vector<TWorker> FWorkers;
  std::mutex FWorkerLock;
  std::condition_variable_any FWorkerWake;
};
