// The stand-in IDE host's session: it installs the stand-in IDE, loads a
// deliverable through its wizard entry point, and plays the IDE around it:
// projects opened from their files, the run actions compiling with Free
// Pascal and starting the program (under the "debugger" for
// "RunRunCommand"), the main loop with its timers and queued work, and the
// commands of a script. At the end it closes the projects so the expert hears
// it, calls the terminate procedure and ends any test program still running.
#pragma once

#include <atomic>
#include <chrono>
#include <optional>
#include <iosfwd>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Bramblecast.Builds.h"
#include "Host.Deliverable.h"
#include "Host.ProjectFile.h"
#include "Host.Script.h"
#include "StandIn.IDE.h"

struct THostOptions {
  std::string Deliverable;  // the library to load; empty: none (the IDE alone)
  const TBuildInfo* Build = &NewestBuild();
  std::string WorkFolder;  // the registry file and the programs' output go here
  std::string Compiler = "fpc";
  // Seeded into fresh settings: a loopback run on a port of this range.
  std::string HostName = "127.0.0.1";
  int PortMin = 8102, PortMax = 8112;
};

class THostSession {
 public:
  THostSession(THostOptions options, std::ostream& out);
  ~THostSession();
  THostSession(const THostSession&) = delete;
  THostSession& operator=(const THostSession&) = delete;

  // Installs the IDE and starts the deliverable; false (with a message) when
  // the library cannot be loaded or its entry point answers false.
  bool Start();
  // Reads commands until "quit" or the end of the input. A bad command is
  // reported with its line and the session goes on. The count of failed
  // commands.
  int RunScript(std::istream& in);
  // One command; false when the command failed (its message written).
  bool Execute(const TScriptCommand& command);
  bool QuitAsked() const { return quit_; }
  // Closes the projects, terminates the deliverable, ends the programs still
  // running. Idempotent; the destructor calls it.
  void Shutdown();

  // Runs the main loop for up to Ms milliseconds, or until Done answers true.
  bool RunLoop(int ms, const std::function<bool()>& done = nullptr);
  TStandInIDE& IDE() { return *ide_; }
  // The test programs started so far, and whether any still runs.
  int ProgramsStarted() const { return started_; }
  bool ProgramRunning();

 private:
  struct TProgram {
    pid_t Pid;
    bool Debugged;
    std::string File;
    std::thread Waiter;
    std::atomic<bool> Ended{false};
  };

  // A program the IDE starts after a background compile unless the expert
  // starts it itself first.
  struct TPendingStart {
    std::string File;
    bool Debugged;
    std::chrono::steady_clock::time_point Deadline;
    size_t Starts;
    uint32_t LastPid;
  };
  void CheckPendingStart();

  void SeedSettings();
  void OnAction(const std::string& action);
  bool CompileStep(const Ref<IOTAProject>& project, bool isCodeInsight);
  void StartProgram(const std::string& file, bool debugged);
  void ProgramEnded(TProgram* program);

  bool OpenProject(const std::string& file);
  void WindowCommand(const TScriptCommand& command);
  Ref<TStandInProject> ActiveProject();
  Ref<TStandInModule> ModuleFor(const std::string& file, bool open);
  std::string FullPath(const std::string& file) const;

  THostOptions options_;
  std::ostream& out_;
  Ref<TStandInIDE> ide_;
  std::unique_ptr<TLoadedDeliverable> lib_;
  std::map<std::string, TProjectFile> projectFiles_;  // by project file name
  std::vector<std::unique_ptr<TProgram>> programs_;
  std::optional<TPendingStart> pending_;
  int started_ = 0;
  int waitedRuns_ = 0;
  int line_ = 0;
  bool quit_ = false;
  bool shutDown_ = false;
};
