// The test-run engine as the rest of the expert sees it: it runs the current
// test project through the IDE's run actions, reacts to compiles, saves and
// edits, and answers whether the test program or the debugger runs.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "Bramblecast.Settings.h"
#include "System.h"
#include "ToolsAPI.h"

// Fired with the project before every run and after every good compile of
// the test project; called only when assigned.
using TRunStartingEvent = std::function<void(const Ref<IOTAProject>& project)>;

struct IBramblecastEngine : virtual IInterface {
  static constexpr TGUID IID{0xF6B79BC0, 0x75B5, 0x40DB, {0x99, 0xD2, 0x4E, 0x22, 0x12, 0x2F, 0x5E, 0xBA}};

  // A compile of the current test project ended (on the main thread).
  virtual void AfterCompile(bool succeeded) = 0;
  // The project or an open source file was saved.
  virtual void ProjectSaved() = 0;
  // A compile of Project is about to start; Cancel stops it.
  virtual void BeforeCompile(const Ref<IOTAProject>& project, bool& cancel) = 0;
  // An open source file was edited.
  virtual void SourceModified() = 0;

  virtual Ref<IOTAProject> GetProject() = 0;
  virtual void SetProject(const Ref<IOTAProject>& project) = 0;
  virtual TRunStartingEvent GetOnRunStarting() = 0;
  virtual void SetOnRunStarting(const TRunStartingEvent& event) = 0;
  // The build configuration a run uses (its name, compared without regard to case).
  virtual std::string GetConfiguration() = 0;
  virtual void SetConfiguration(const std::string& configuration) = 0;
  // How long, in milliseconds, no input must have come before an idle run.
  virtual uint32_t GetIdleTime() = 0;
  virtual void SetIdleTime(uint32_t milliseconds) = 0;
  // Idle runs start the test program hidden.
  virtual bool GetRunSilent() = 0;
  virtual void SetRunSilent(bool runSilent) = 0;
  virtual TRunTriggers GetRunTriggers() = 0;
  virtual void SetRunTriggers(TRunTriggers triggers) = 0;

  // The IDE's debugger runs a process.
  virtual bool IsDebugging() = 0;
  // The program that Project builds runs.
  virtual bool IsRunning(const Ref<IOTAProject>& project) = 0;
  // Runs Project's tests through the IDE's run action (under the debugger
  // with Debug), unless it is no test project or its program already runs.
  virtual void RunTests(const Ref<IOTAProject>& project, bool debug) = 0;
  // Ends Project's test programs: the program of the run the engine started
  // (whichever configuration it ran with) and the target of the active
  // configuration; returns once they are gone, waiting a few seconds at most.
  virtual void TerminateTests(const Ref<IOTAProject>& project) = 0;

  // Lets go of the window that owns the engine: the run-starting event is
  // cleared, the project is none and pending automatic runs stop, so that
  // nothing calls into a window that is gone.
  virtual void Detach() = 0;
};
