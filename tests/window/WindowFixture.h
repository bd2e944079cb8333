// What the window tests share: the stand-in IDE with a test project whose
// target lies in a temporary folder, the stored settings with a port range
// of this test program, an engine that records what the window asks of it,
// and the window created as the expert creates it.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Bramblecast.GUI.ExplorerForm.h"
#include "Bramblecast.Listener.Rest.h"
#include "HttpTestClient.h"
#include "StandIn.IDE.h"
#include "TestSupport.h"

namespace fs = std::filesystem;

// An engine that runs nothing: it keeps what the window set and records the
// runs it was asked for, firing the run-starting event as the real one does.
class TRecordingEngine : public TImplements<IBramblecastEngine> {
 public:
  struct TRun {
    Ref<IOTAProject> Project;
    bool Debug;
  };
  std::vector<TRun> Runs;
  bool Running = false;      // the test program runs
  int DetachCount = 0;
  std::vector<Ref<IOTAProject>> Terminated;  // TerminateTests, by project

  void AfterCompile(bool) override {}
  void ProjectSaved() override {}
  void BeforeCompile(const Ref<IOTAProject>&, bool&) override {}
  void SourceModified() override {}
  Ref<IOTAProject> GetProject() override { return Project; }
  void SetProject(const Ref<IOTAProject>& project) override { Project = project; }
  TRunStartingEvent GetOnRunStarting() override { return OnRunStarting; }
  void SetOnRunStarting(const TRunStartingEvent& event) override { OnRunStarting = event; }
  std::string GetConfiguration() override { return Configuration; }
  void SetConfiguration(const std::string& c) override { Configuration = c; }
  uint32_t GetIdleTime() override { return IdleTime; }
  void SetIdleTime(uint32_t ms) override { IdleTime = ms; }
  bool GetRunSilent() override { return RunSilent; }
  void SetRunSilent(bool s) override { RunSilent = s; }
  TRunTriggers GetRunTriggers() override { return Triggers; }
  void SetRunTriggers(TRunTriggers t) override { Triggers = t; }
  bool IsDebugging() override { return false; }
  bool IsRunning(const Ref<IOTAProject>&) override { return Running; }
  // As the engine does: nothing while the program runs; the event fires before the run.
  void RunTests(const Ref<IOTAProject>& project, bool debug) override {
    if (Running || !project) return;
    if (OnRunStarting) OnRunStarting(project);
    Runs.push_back({project, debug});
  }
  void TerminateTests(const Ref<IOTAProject>& project) override {
    Terminated.push_back(project);
    Running = false;
  }
  void Detach() override {
    ++DetachCount;
    OnRunStarting = nullptr;
    Project = nullptr;
  }

  Ref<IOTAProject> Project;
  TRunStartingEvent OnRunStarting;
  std::string Configuration;
  uint32_t IdleTime = 0;
  bool RunSilent = false;
  TRunTriggers Triggers = 0;
};

// Ports of this test program: a block of a hundred of 10000-17999 that this
// test process alone holds (ctest runs the cases side by side).
class WindowTest : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Creates the window as the expert does: engine, settings, theme; then the project.
  void CreateWindow(bool withProject = true);
  void FreeWindow();
  TRecordingEngine& Engine() { return *engine; }
  TBramblecastRestListener& Listener() const;
  uint16_t Port() const { return Listener().Port(); }
  // One request to the window's listener from a client thread, while the
  // main thread pumps.
  THttpAnswer Request(const std::string& method, const std::string& target, const std::string& body = "");
  // A result array as the test program posts it.
  static std::string ResultsJson(const std::vector<std::tuple<std::string, std::string, std::string>>& results);
  std::string IniFile() const;
  std::string ReadFile(const std::string& file) const;
  static uint16_t PortBase();

  TTempDir dir;
  Ref<TStandInIDE> ide = MakeRef<TStandInIDE>();
  Ref<TStandInProject> project;
  Ref<TRecordingEngine> engine = MakeRef<TRecordingEngine>();
  TBramblecastForm* window = nullptr;
  TBramblecastSettings settings;
};
