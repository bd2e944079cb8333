// Runs on demand: the IDE's run action under the configured build
// configuration, and what stops a run from starting.
#include <gtest/gtest.h>

#include "Bramblecast.Utils.h"
#include "DockForm.h"
#include "EngineFixture.h"

namespace {

using OnDemandRun = EngineTest;

// Other is the active project and Debug the active configuration at the start, so a run of Tests
// under "Test" has to switch both and put both back.
TEST_F(OnDemandRun, SwitchesProjectAndConfigurationForTheActionAndTheEventAndRestoresBoth) {
  RecordRunStarts();
  ASSERT_EQ(ide->GetActiveProject(), Ref<IOTAProject>(other));

  for (bool debug : {false, true}) {
    SCOPED_TRACE(debug ? "debug" : "no debug");
    // The records pile up over both passes, so they are emptied to let each pass count from zero.
    runStarts.clear();
    ide->MainWindow().ExecutedActions.clear();
    project->Options()->Activations.clear();

    engine->RunTests(project, debug);
    ASSERT_EQ(ide->MainWindow().ExecutedActions.size(), 1u);
    const TExecutedAction& done = ide->MainWindow().ExecutedActions[0];
    EXPECT_EQ(done.Name, debug ? "RunRunCommand" : "RunRunNoDebugCommand");
    EXPECT_EQ(done.ActiveProject, project->GetFileName());
    EXPECT_EQ(done.Configuration, "Test");
    // The event saw the run's configuration, so the settings go beside the
    // program that is built.
    ASSERT_EQ(runStarts.size(), 1u);
    // Project, active project, configuration and target are read while the event fires. They show
    // the switched state, although everything is back once RunTests has returned.
    EXPECT_EQ(runStarts[0], (TRunStart{project->GetFileName(), project->GetFileName(), "Test", TargetOf("Test")}));
    EXPECT_EQ(ide->GetActiveProject(), Ref<IOTAProject>(other));
    EXPECT_EQ(project->GetConfiguration(), "Debug");

    // The good compile of the action reaches the engine afterwards, on the
    // main thread: the event fires again, for the configuration compiled.
    PumpMainThread();
    // One event came from the run itself and one from the compile result, which waited in the
    // queue until the pump.
    ASSERT_EQ(runStarts.size(), 2u);
    EXPECT_EQ(runStarts[1].Configuration, "Test");
    EXPECT_EQ(runStarts[1].Target, TargetOf("Test"));
    EXPECT_EQ(project->GetConfiguration(), "Debug");
    // The configuration is switched twice: to Test and back to Debug for the action, then once
    // more for the event after the compile.
    EXPECT_EQ(project->Options()->Activations, (std::vector<std::string>{"Test", "Debug", "Test", "Debug"}));
    EXPECT_TRUE(fs::exists(TargetOf("Test")));
  }
}

TEST_F(OnDemandRun, AGoodCompileOutsideARunWritesForTheConfigurationItCompiled) {
  RecordRunStarts();
  ASSERT_TRUE(ide->Compile(project));
  // The forwarder only queues the result, so without the pump the event would not have fired yet.
  PumpMainThread();
  ASSERT_EQ(runStarts.size(), 1u);
  EXPECT_EQ(runStarts[0].Configuration, "Debug");
  // Debug was active during the compile and still is, so no switch is needed.
  EXPECT_TRUE(project->Options()->Activations.empty());

  // A failed compile, and one of a project that is no test project, fire nothing.
  ide->CompileStep = [](const Ref<IOTAProject>&, bool) { return false; };
  ide->Compile(project);
  engine->SetProject(other);
  // This call goes straight to the engine, because the forwarder passes on only compiles of the
  // current test project.
  engine->AfterCompile(true);
  PumpMainThread();
  EXPECT_EQ(runStarts.size(), 1u);
}

TEST_F(OnDemandRun, TheConfigurationIsFoundByNameWithoutRegardToCase) {
  // "Test" and "TEST" now differ only in case. The first one added wins, so "test" has to run
  // under "Test".
  project->Options()->AddConfiguration("TEST", "Debug");  // a later one of the same name
  struct Case {
    std::string configuration;
    std::string expected;
  };
  // A name that is not found, or an empty one, does not stop the run: it goes ahead under the
  // active configuration, here Debug.
  for (const Case& c : {Case{"test", "Test"}, Case{"rElEaSe", "Release"}, Case{"Missing", "Debug"},
                        Case{"", "Debug"}}) {
    SCOPED_TRACE(c.configuration);
    engine->SetConfiguration(c.configuration);
    ide->MainWindow().ExecutedActions.clear();
    engine->RunTests(project, false);
    PumpMainThread();
    ASSERT_EQ(ide->MainWindow().ExecutedActions.size(), 1u);
    EXPECT_EQ(ide->MainWindow().ExecutedActions[0].Configuration, c.expected);
    EXPECT_EQ(project->GetConfiguration(), "Debug");
  }
}

TEST_F(OnDemandRun, ARunOfTheActiveProjectLeavesTheGroupAlone) {
  // The switch is made before the counter is added, so only changes made by the run would be
  // counted.
  ide->Group()->SetActiveProject(project);
  int changes = 0;
  struct TActiveProjectCounter : TImplements<IOTANotifier, IOTAIDENotifier>, TNotifierObject {
    explicit TActiveProjectCounter(int& n) : n_(n) {}
    // The comparison adds 1 for a change of the active project and 0 for any other notification.
    void FileNotification(int code, const std::string&, bool&) override { n_ += code == ofnActiveProjectChanged; }
    void BeforeCompile(const Ref<IOTAProject>&, bool&) override {}
    void AfterCompile(bool) override {}
    int& n_;
  };
  ide->AddNotifier(MakeRef<TActiveProjectCounter>(changes));
  engine->RunTests(project, false);
  EXPECT_EQ(ide->MainWindow().ExecutedActions.size(), 1u);
  EXPECT_EQ(changes, 0);
}

TEST_F(OnDemandRun, NothingStartsWhenTheProjectCannotRunOrTheActionIsNotThere) {
  RecordRunStarts();
  TCustomForm* form = IDEService<INTAServices>()->GetMainForm();
  // The action is looked up anew on each call, since the test deletes it further down and a kept
  // pointer would dangle.
  auto runAction = [&] { return dynamic_cast<TBasicAction*>(form->FindComponent("RunRunNoDebugCommand")); };
  struct Case {
    const char* name;
    std::function<void()> arrange, undo;
  };
  // This lives outside the table so that one closure can start the program and another can end it.
  std::unique_ptr<TTestProgram> running;
  // The program in the fourth case runs from the Debug target although the run would build Test: a
  // running program of the active configuration is enough to hold a run back.
  const Case cases[] = {
      {"no test project", [&] { project->Options()->Base()->SetValue("Defines", "DEBUG"); },
       [&] { project->Options()->Base()->SetValue("Defines", "DEBUG;BRAMBLECAST"); }},
      {"a package", [&] { project->Options()->Base()->SetValue("GenPackage", "True"); },
       [&] { project->Options()->Base()->SetValue("GenPackage", "False"); }},
      {"no project", [&] { engine->SetProject(nullptr); }, [&] { engine->SetProject(project); }},
      {"its program runs", [&] { running = std::make_unique<TTestProgram>(TargetOf("Debug")); },
       [&] { running.reset(); }},
      {"action disabled", [&] { runAction()->Enabled = false; }, [&] { runAction()->Enabled = true; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.arrange();
    // Making one side a std::string compares the text; two const char pointers would compare
    // addresses.
    engine->RunTests(c.name == std::string("no project") ? nullptr : project, false);
    // The undo comes before the checks, which look only at what was recorded, so a failed check
    // cannot spoil the next case.
    c.undo();
    EXPECT_TRUE(ide->MainWindow().ExecutedActions.empty());
    EXPECT_TRUE(runStarts.empty());
    // No activation at all, not even one that was taken back, means the run is refused before
    // anything is switched.
    EXPECT_TRUE(project->Options()->Activations.empty());
    EXPECT_EQ(ide->GetActiveProject(), Ref<IOTAProject>(other));
  }

  // A deleted component leaves its owner's list, so the engine's search by name finds nothing.
  delete runAction();  // an IDE without the action
  engine->RunTests(project, false);
  EXPECT_TRUE(runStarts.empty());
  EXPECT_TRUE(project->Options()->Activations.empty());
  EXPECT_EQ(ide->GetActiveProject(), Ref<IOTAProject>(other));
  // A run with debugging uses RunRunCommand, which was not deleted.
  engine->RunTests(project, true);  // the other action is still there
  EXPECT_EQ(ide->MainWindow().ExecutedActions.size(), 1u);
}

TEST_F(OnDemandRun, WhatTheEventOrTheActionRaisesPassesOnAfterProjectAndConfigurationAreBack) {
  struct Case {
    const char* name;
    bool eventRaises;
    size_t executed;
  };
  // The event fires before the action. If it raises, no action is executed (0); if the action
  // raises, it has already been recorded (1).
  for (const Case& c : {Case{"settings cannot be written", true, 0}, Case{"the IDE fails", false, 1}}) {
    SCOPED_TRACE(c.name);
    ide->MainWindow().ExecutedActions.clear();
    engine->SetOnRunStarting([&](const Ref<IOTAProject>&) {
      if (c.eventRaises) throw Exception("Cannot create folder");
    });
    ide->MainWindow().OnAction = [&](const std::string&) { throw Exception("Internal error"); };
    EXPECT_THROW(engine->RunTests(project, false), Exception);
    EXPECT_EQ(ide->MainWindow().ExecutedActions.size(), c.executed);
    // The exception leaves RunTests, yet the project and configuration must be restored on that
    // way out as well.
    EXPECT_EQ(ide->GetActiveProject(), Ref<IOTAProject>(other));
    EXPECT_EQ(project->GetConfiguration(), "Debug");
  }
}

TEST_F(OnDemandRun, TheProgramOfTheLastRunCountsAsRunningWhateverConfigurationIsActive) {
  // The IDE starts this program from the Test target, while Debug is active again afterwards. The
  // target of the active configuration alone would therefore not lead to it.
  TTestProgram& program = RunWhereTheIDEStartsTheProgram();
  EXPECT_EQ(project->GetConfiguration(), "Debug");
  EXPECT_TRUE(engine->IsRunning(project));
  EXPECT_FALSE(engine->IsRunning(other));
  EXPECT_FALSE(engine->IsRunning(nullptr));

  // While it runs, no second run starts.
  engine->RunTests(project, false);
  // The one action is that of the first run; the second call added none.
  EXPECT_EQ(ide->MainWindow().ExecutedActions.size(), 1u);

  program.Stop();
  ASSERT_TRUE(program.Ended());
  // Ended speaks for the process; the engine's own view of it is polled, as it may follow a little
  // later.
  EXPECT_TRUE(WaitUntil([&] { return !engine->IsRunning(project); }));
}

TEST_F(OnDemandRun, TerminatingEndsTheProgramOfTheRunAndTheActiveTargetsThenTheNextRunStarts) {
  // The run's program ("Test", in its own folder) never ends by itself; one
  // of the active configuration's target runs too.
  TTestProgram& program = RunWhereTheIDEStartsTheProgram();
  TTestProgram active(TargetOf("Debug"));
  ASSERT_TRUE(active.Started());
  ASSERT_EQ(project->GetConfiguration(), "Debug");
  ASSERT_NE(TargetOf("Test"), TargetOf("Debug"));

  engine->TerminateTests(project);
  EXPECT_TRUE(program.Ended(0));
  EXPECT_TRUE(active.Ended(0));
  EXPECT_FALSE(engine->IsRunning(project));

  ideStartsProgram = true;
  engine->RunTests(project, false);
  EXPECT_EQ(ide->MainWindow().ExecutedActions.size(), 2u);
  ASSERT_EQ(ideStarted.size(), 2u);
  EXPECT_TRUE(ideStarted.back()->Started());
}

TEST_F(OnDemandRun, TheDebuggerRunningAProcessIsDebugging) {
  EXPECT_FALSE(engine->IsDebugging());
  ide->Debugger().StartProcess(TargetOf("Debug"));
  EXPECT_TRUE(engine->IsDebugging());
  ide->Debugger().EndProcess();
  EXPECT_FALSE(engine->IsDebugging());
}

TEST_F(OnDemandRun, ADetachedEngineCallsNoHandlerAndHasNoProject) {
  int fired = 0;
  engine->SetOnRunStarting([&](const Ref<IOTAProject>&) { ++fired; });
  // Both triggers are on and both events arrive before Detach, so each timer has had a reason to
  // run when it is checked below.
  engine->SetRunTriggers(RunTriggerAfterSave | RunTriggerIdle);
  engine->ProjectSaved();
  engine->SourceModified();
  engine->Detach();
  EXPECT_FALSE(engine->GetProject());
  EXPECT_FALSE(engine->GetOnRunStarting());
  EXPECT_FALSE(engine->SaveTimer().Enabled());
  EXPECT_FALSE(engine->IdleTimer().Enabled());
  // A late compile result and 5000 ms on the manual clock give the event and the timers their
  // chance to fire; fired must stay 0.
  engine->AfterCompile(true);
  Advance(5000);
  EXPECT_EQ(fired, 0);
  EXPECT_TRUE(ide->MainWindow().ExecutedActions.empty());
}

}  // namespace
