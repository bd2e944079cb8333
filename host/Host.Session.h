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
#include <deque>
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
#include "Vcl.Dialogs.h"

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
  // The same from a file descriptor (standard input, a pipe, a file): while
  // no whole line has arrived the IDE is at rest, and its queued work and
  // timers run.
  int RunInput(int fd);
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
  // One line of the script; false when it failed.
  bool RunLine(const std::string& text);
  // Ends every test program still running that the IDE or the expert
  // started, and waits (bounded) until they are gone.
  void EndStartedPrograms();
  // A dialog the expert shows: printed, and answered by the script's next
  // answer, else by its default button.
  int AnswerDialog(const TShownDialog& dialog);
  void OptionsCommand(const std::vector<std::string>& args);
  void ProjectMenuCommand(const std::vector<std::string>& args);
  void SaveProject(const std::string& file);
  void Terminate();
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
  // Files saved since the last compile began.
  std::vector<std::string> saved_;
  // The script's answers for the next dialogs, in order.
  std::mutex answersLock_;
  std::deque<std::string> answers_;
  // The options page while the options dialog shows it.
  TFrame* optionsFrame_ = nullptr;
  int started_ = 0;
  int waitedRuns_ = 0;
  int line_ = 0;
  bool quit_ = false;
  bool shutDown_ = false;
};
