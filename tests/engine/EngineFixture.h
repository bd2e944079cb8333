// What the engine tests share: real test programs started from copies of a
// small program, and a stand-in IDE whose compile "links" that program to the
// project's target, with an engine wired to its compiles as the expert wires it.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "Bramblecast.Engine.Impl.h"
#include "StandIn.IDE.h"
#include "TestSupport.h"
#include "Vcl.Forms.h"
#include "Winapi.ShellAPI.h"
#include "Winapi.Windows.h"

namespace fs = std::filesystem;

// Waits, at most TimeoutMs of real time, until Done holds.
bool WaitUntil(const std::function<bool()>& done, int timeoutMs = 10000);

// Puts a copy of the test program at Target (replacing what is there); false
// when the file cannot be written (a program that runs cannot be replaced).
bool InstallTestProgram(const fs::path& target);

// The "started-<pid>" files in Folder: one per test program started there.
std::vector<fs::path> StartedFiles(const fs::path& folder);

// A test program started with ShellExecuteExW from a copy at Target, in
// Target's folder. It runs until Stop (or until the object goes: then it is
// ended).
class TTestProgram {
 public:
  explicit TTestProgram(const fs::path& target, const std::string& parameters = "");
  ~TTestProgram();
  TTestProgram(const TTestProgram&) = delete;
  TTestProgram& operator=(const TTestProgram&) = delete;

  bool Started() const { return started_; }
  DWORD ProcessId() const { return pid_; }
  HANDLE Handle() const { return handle_; }
  // Asks every test program in the folder to end.
  void Stop() const;
  // Waits up to Milliseconds for the program to end.
  bool Ended(DWORD milliseconds = 10000) const;
  // The lines the program wrote when it started.
  std::vector<std::string> Report() const;

 private:
  fs::path target_;
  HANDLE handle_ = nullptr;
  DWORD pid_ = 0;
  bool started_ = false;
};

// Ends the process (when it still runs its program from below Folder).
void EndProcessBelow(DWORD pid, const fs::path& folder);

// Hands the compile notifications to the engine as the expert does: every
// compile but code insight's before, and after a compile of the current test
// project the result through a closure queued to the main thread.
class TCompileForwarder : public TImplements<IOTANotifier, IOTAIDENotifier, IOTAIDENotifier50, IOTAIDENotifier80>,
                          public TNotifierObject {
 public:
  explicit TCompileForwarder(Ref<TBramblecastEngine>& engine) : engine_(engine) {}
  ~TCompileForwarder() override { TThread::RemoveQueuedEvents(this); }
  void FileNotification(int, const std::string&, bool&) override {}
  void BeforeCompile(const Ref<IOTAProject>& project, bool& cancel) override { BeforeCompile(project, false, cancel); }
  void BeforeCompile(const Ref<IOTAProject>& project, bool isCodeInsight, bool& cancel) override;
  void AfterCompile(bool) override {}
  void AfterCompile(bool, bool) override {}
  void AfterCompile(const Ref<IOTAProject>& project, bool succeeded, bool isCodeInsight) override;

 private:
  Ref<TBramblecastEngine>& engine_;
};

// What the run-starting event saw when it fired.
struct TRunStart {
  std::string Project;
  std::string ActiveProject;
  std::string Configuration;
  std::string Target;
  friend bool operator==(const TRunStart&, const TRunStart&) = default;
};

class EngineTest : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The target of the project's configuration of that name.
  std::string TargetOf(const std::string& configuration) const;
  // The engine's loop: the clock moves on by Ms, then the due timers fire.
  void Advance(int ms);
  // Puts the engine's run-starting event in place, recording what it saw.
  void RecordRunStarts();
  // An idle run: an edit, then the idle time passes without input.
  void EditAndGoIdle();
  // A run on demand whose program the IDE starts after the compile.
  TTestProgram& RunWhereTheIDEStartsTheProgram();
  // The number of threads of this program.
  static size_t ThreadCount();

  TTempDir dir;
  Ref<TStandInIDE> ide = MakeRef<TStandInIDE>();
  Ref<TStandInProject> other, project;
  Ref<TBramblecastEngine> engine;
  Ref<TCompileForwarder> forwarder;
  std::vector<TRunStart> runStarts;
  // Whether the IDE starts the program after a good compile of a run action.
  bool ideStartsProgram = false;
  std::vector<std::unique_ptr<TTestProgram>> ideStarted;
};
