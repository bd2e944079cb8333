// Automatic runs: after a save, when the user has been idle, the compile
// options switched around them, the automatic-run flags and the workers.
#include <gtest/gtest.h>

#include "Bramblecast.Utils.h"
#include "DockForm.h"
#include "EngineFixture.h"

namespace {

using AutoRun = EngineTest;

std::string Env(TStandInIDE& ide, const char* name) { return ide.EnvironmentOptions().GetOptionValue(name); }

// Looks the action up anew at each call; the result is null when the main form has no such
// component or it is of another type.
TBasicAction* RunAction() {
  return dynamic_cast<TBasicAction*>(IDEService<INTAServices>()->GetMainForm()->FindComponent("RunRunNoDebugCommand"));
}

TEST_F(AutoRun, ASaveRunsOnceTheProgramHasEndedWithBackgroundCompilationForTheAction) {
  engine->SetRunTriggers(RunTriggerAfterSave);
  // The program that holds the run back is the Debug target, while the run itself builds the Test
  // configuration.
  TTestProgram running(TargetOf("Debug"));
  ASSERT_TRUE(running.Started());
  std::vector<std::string> during;
  // The options are back to their old values once the run is over, so they can only be seen
  // switched from inside the action.
  ide->MainWindow().OnAction = [&](const std::string&) {
    during = {Env(*ide, "BackgroundCompilation"), Env(*ide, "ShowCompilerProgress")};
  };

  engine->ProjectSaved();
  EXPECT_TRUE(engine->SaveTimer().Enabled());
  // The save timer ticks every 500 ms: 499 + 1 reaches the first tick, the next 500 the second.
  Advance(499);
  Advance(1);
  Advance(500);  // two ticks while the program runs: the timer waits on
  EXPECT_TRUE(ide->MainWindow().ExecutedActions.empty());
  EXPECT_TRUE(engine->SaveTimer().Enabled());

  running.Stop();
  ASSERT_TRUE(running.Ended());
  Advance(500);
  ASSERT_EQ(ide->MainWindow().ExecutedActions.size(), 1u);
  EXPECT_EQ(ide->MainWindow().ExecutedActions[0].Configuration, "Test");
  EXPECT_EQ(during, (std::vector<std::string>{BoolToOptionValue(true), BoolToOptionValue(false)}));
  EXPECT_EQ(Env(*ide, "BackgroundCompilation"), BoolToOptionValue(false));
  EXPECT_EQ(Env(*ide, "ShowCompilerProgress"), BoolToOptionValue(true));
  EXPECT_FALSE(engine->SaveTimer().Enabled());
  EXPECT_FALSE(engine->AutoRunning());  // an after-save run starts no program itself
  EXPECT_FALSE(engine->LaunchAfterCompile());
  // Ten more intervals pass without a second run: one save gives one run, however long ago the
  // program ended.
  Advance(5000);
  EXPECT_EQ(ide->MainWindow().ExecutedActions.size(), 1u);
}

TEST_F(AutoRun, APendingRunAfterSaveEndsWithACompileAnotherSaveWithoutTheTriggerOrTheDebugger) {
  struct Case {
    const char* name;
    std::function<void()> between;
  };
  // Each case does something between the save and the first tick that must cancel the pending run,
  // not just delay it.
  const Case cases[] = {
      {"a compile", [&] { ide->Compile(other); }},
      {"a save with the trigger off",
       [&] {
         engine->SetRunTriggers(0);
         engine->ProjectSaved();
       }},
      {"the debugger runs a process", [&] { ide->Debugger().StartProcess("/bin/true"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Set again on each pass, because the second case leaves the triggers off.
    engine->SetRunTriggers(RunTriggerAfterSave);
    engine->ProjectSaved();
    c.between();
    // Two intervals, so a timer that was merely waiting would have had a second chance to run.
    Advance(500);
    Advance(500);
    EXPECT_TRUE(ide->MainWindow().ExecutedActions.empty());
    EXPECT_FALSE(engine->SaveTimer().Enabled());
    ide->Debugger().EndProcess();
    PumpMainThread();
  }

  // Saves of a project that is no test project start nothing.
  engine->SetProject(other);
  engine->SetRunTriggers(RunTriggerAfterSave | RunTriggerIdle);
  engine->ProjectSaved();
  engine->SourceModified();
  EXPECT_FALSE(engine->SaveTimer().Enabled());
  EXPECT_FALSE(engine->IdleTimer().Enabled());
}

TEST_F(AutoRun, AnIdleRunStartsTheBuiltProgramItselfAndWaitsForIt) {
  for (bool silent : {true, false}) {
    SCOPED_TRACE(silent ? "silent" : "shown");
    ClearShellStarts();
    ide->MainWindow().ExecutedActions.clear();
    engine->SetIdleTime(2000);
    engine->SetRunSilent(silent);
    engine->SetRunTriggers(RunTriggerIdle);
    // Idle time counts from the last input, so the input is set to the moment of the edit to give
    // both the same start.
    SetLastInputTime(static_cast<DWORD>(Application.Now()));
    engine->SourceModified();
    ASSERT_TRUE(engine->IdleTimer().Enabled());
    Advance(100);
    Advance(1800);
    SetLastInputTime(static_cast<DWORD>(Application.Now()));  // the user typed
    // Counted from the edit, this is 2900 ms, past the idle time of 2000, but the input at 1900 ms
    // is only 1000 ms old, so nothing runs. The next 1000 ms make it 2000 ms old and the run
    // starts.
    Advance(1000);
    EXPECT_TRUE(ide->MainWindow().ExecutedActions.empty());
    EXPECT_TRUE(engine->IdleTimer().Enabled());

    Advance(1000);
    ASSERT_EQ(ide->MainWindow().ExecutedActions.size(), 1u);
    EXPECT_FALSE(engine->IdleTimer().Enabled());
    // The two flags end at different times: LaunchAfterCompile falls when the compile's result is
    // handled, AutoRunning only when the started program has ended.
    EXPECT_TRUE(engine->AutoRunning());
    EXPECT_TRUE(engine->LaunchAfterCompile());

    PumpMainThread();  // the compile's result: the engine starts the program
    EXPECT_FALSE(engine->LaunchAfterCompile());
    const fs::path folder = fs::path(TargetOf("Test")).parent_path();
    // The program is started on a worker thread, so both signs of it are polled for rather than
    // expected at once.
    ASSERT_TRUE(WaitUntil([&] { return StartedFiles(folder).size() == 1 && ShellStarts().size() == 1; }));
    const TShellStart start = ShellStarts()[0];
    EXPECT_EQ(start.File, TargetOf("Test"));
    EXPECT_EQ(start.Directory, folder.string());
    EXPECT_EQ(start.ShowMode, silent ? SW_HIDE : SW_SHOWNORMAL);
    EXPECT_TRUE(WaitUntil([&] { return engine->IsRunning(project); }));
    // The Test configuration was only borrowed for the build: it is already put back while the
    // program still runs.
    EXPECT_EQ(project->GetConfiguration(), "Debug");

    // While it runs, edits start no idle run.
    engine->SourceModified();
    EXPECT_FALSE(engine->IdleTimer().Enabled());
    EXPECT_TRUE(engine->AutoRunning());

    // The stop file tells the test program to end, which lets the waiting worker clear
    // AutoRunning.
    std::ofstream(folder / "stop").put('\n');
    EXPECT_TRUE(WaitUntil([&] { return !engine->AutoRunning(); }));
    engine->SourceModified();
    EXPECT_TRUE(engine->IdleTimer().Enabled());
    // Both passes use the same folder. A stop file left behind would end the next program early,
    // and an old started file would spoil the count of one.
    fs::remove(folder / "stop");
    for (const fs::path& f : StartedFiles(folder)) fs::remove(f);
  }
}

TEST_F(AutoRun, AnIdleRunStartsOnTheFirstTickAfterTheIdleTimeAlsoWhenTheTickCountWraps) {
  struct Case {
    const char* name;
    uint32_t idleTime;
    DWORD tickAtEdit;
    int quiet, more;  // ms without a run, then until the run
  };
  // The idle timer ticks every 100 ms, so even with no idle time the run comes at 100 ms, not at
  // once. In the wrap case the count passes zero 256 ms after the edit; at 2000 ms it reads 1744,
  // and 1744 - 0xFFFFFF00 in 32 bits is 2000 again.
  for (const Case& c : {Case{"no idle time", 0, 1000, 99, 1}, Case{"wrap", 2000, 0xFFFFFF00u, 1900, 100}}) {
    SCOPED_TRACE(c.name);
    // A new engine for each case: the run of the case before leaves AutoRunning set, as its
    // compile result is never pumped, and that would hold off this edit.
    engine = MakeRef<TBramblecastEngine>();
    engine->SetProject(project);
    ide->MainWindow().ExecutedActions.clear();
    const int64_t edit = Application.Now();
    // Ties the tick count to the test's clock, starting at the case's value. The captures are
    // copies because the source stays installed after the loop pass ends.
    SetTickCountSource([tick = c.tickAtEdit, edit] { return static_cast<DWORD>(tick + (Application.Now() - edit)); });
    SetLastInputTime(c.tickAtEdit);
    engine->SetIdleTime(c.idleTime);
    engine->SetRunTriggers(RunTriggerIdle);
    engine->SourceModified();
    Advance(c.quiet);
    EXPECT_TRUE(ide->MainWindow().ExecutedActions.empty());
    Advance(c.more);
    EXPECT_EQ(ide->MainWindow().ExecutedActions.size(), 1u);
  }

  SetTickCountSource([] { return 5u; });
  SetLastInputTime(0xFFFFFFF0u);
  // 16 ms from 0xFFFFFFF0 up to the wrap and 5 after it make 21.
  EXPECT_EQ(TBramblecastEngine::GetIdleMilliseconds(), 21u);
}

TEST_F(AutoRun, NoIdleRunWhileTheDebuggerOrTheProgramRunsOrWithoutTheTrigger) {
  engine->SetRunTriggers(RunTriggerIdle);
  // A debugged process and a program running by itself are treated differently: the first drops
  // the idle run, the second only delays it.
  ide->Debugger().StartProcess(TargetOf("Debug"));
  EditAndGoIdle();
  EXPECT_TRUE(ide->MainWindow().ExecutedActions.empty());
  EXPECT_FALSE(engine->IdleTimer().Enabled());  // this run is dropped
  EXPECT_FALSE(engine->AutoRunning());
  ide->Debugger().EndProcess();

  {
    TTestProgram running(TargetOf("Debug"));
    ASSERT_TRUE(running.Started());
    EditAndGoIdle();
    Advance(100);
    EXPECT_TRUE(ide->MainWindow().ExecutedActions.empty());
    EXPECT_TRUE(engine->IdleTimer().Enabled());  // it waits for the program
    running.Stop();
    ASSERT_TRUE(running.Ended());
  }
  // The delayed run needs no new edit: the next tick after the program's end starts it.
  Advance(100);
  EXPECT_EQ(ide->MainWindow().ExecutedActions.size(), 1u);
  PumpMainThread();
  ASSERT_TRUE(WaitUntil([&] { return StartedFiles(fs::path(TargetOf("Test")).parent_path()).size() == 1; }));

  engine->SetRunTriggers(RunTriggerAfterSave);
  // The program must end first. While AutoRunning is set an edit starts no timer anyway, and the
  // check below would not show that the missing trigger is the reason.
  std::ofstream(fs::path(TargetOf("Test")).parent_path() / "stop").put('\n');
  ASSERT_TRUE(WaitUntil([&] { return !engine->AutoRunning(); }));
  engine->SourceModified();
  EXPECT_FALSE(engine->IdleTimer().Enabled());
}

TEST_F(AutoRun, AnIdleRunWhoseCompileFailsStartsNothingAndHoldsOffEditsForAWhile) {
  ide->CompileStep = [](const Ref<IOTAProject>&, bool) { return false; };
  EditAndGoIdle();
  ASSERT_EQ(ide->MainWindow().ExecutedActions.size(), 1u);
  PumpMainThread();
  EXPECT_FALSE(engine->LaunchAfterCompile());
  // After a failed compile there is no program to wait for, so the flag stays up until a worker
  // has waited a fixed time, and edits in between do not start the same failing compile again.
  EXPECT_TRUE(engine->AutoRunning());
  engine->SourceModified();
  EXPECT_FALSE(engine->IdleTimer().Enabled());

  EXPECT_TRUE(WaitUntil([&] { return !engine->AutoRunning(); }));
  EXPECT_TRUE(ShellStarts().empty());
  engine->SourceModified();
  EXPECT_TRUE(engine->IdleTimer().Enabled());
}

TEST_F(AutoRun, TheAutomaticRunFlagsNeverStick) {
  struct Case {
    const char* name;
    std::function<void()> arrange, undo;
    bool raises;
  };
  // Declared outside the table because the handler below refers to it; arranging the case sets it
  // back to zero.
  int calls = 0;
  const Case cases[] = {
      {"the run action is disabled", [] { RunAction()->Enabled = false; }, [] { RunAction()->Enabled = true; }, false},
      {"the settings cannot be written before the run",
       [&] { engine->SetOnRunStarting([](const Ref<IOTAProject>&) { throw Exception("Cannot create folder"); }); },
       [&] { engine->SetOnRunStarting(nullptr); }, true},
      {"the IDE fails the run",
       [&] { ide->MainWindow().OnAction = [](const std::string&) { throw Exception("Internal error"); }; }, [] {},
       true},
      {"the settings cannot be written after the compile",
       [&] {
         calls = 0;
         engine->SetOnRunStarting([&](const Ref<IOTAProject>&) {
           // The handler is called once before the run action and again after the compile, so
           // throwing on the second call lets the compile happen first.
           if (++calls == 2) throw Exception("Cannot create folder");
         });
       },
       [&] { engine->SetOnRunStarting(nullptr); }, true},
      {"the project is gone when the compile ends",
       [&] {
         // Replaces the usual hook: it compiles, then switches the engine to another project
         // before the compile's result is pumped.
         ide->MainWindow().OnAction = [&](const std::string&) {
           ide->Compile(ide->GetActiveProject());
           engine->SetProject(other);
         };
       },
       [&] { engine->SetProject(project); }, false},
  };
  // Kept because some cases replace this hook; it is put back after each one.
  const auto action = ide->MainWindow().OnAction;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.arrange();
    // Both calls are inside the check, as the exception can come from the timer tick or from
    // handling the compile's result.
    if (c.raises)
      EXPECT_THROW(
          {
            EditAndGoIdle();
            PumpMainThread();
          },
          Exception);
    else {
      EditAndGoIdle();
      PumpMainThread();
    }
    // Undone before the checks: the last case leaves the engine on a project that is no test
    // project, where an edit would start no timer.
    c.undo();
    ide->MainWindow().OnAction = action;
    EXPECT_FALSE(engine->AutoRunning());
    EXPECT_FALSE(engine->LaunchAfterCompile());
    EXPECT_EQ(Env(*ide, "BackgroundCompilation"), BoolToOptionValue(false));
    EXPECT_EQ(Env(*ide, "ShowCompilerProgress"), BoolToOptionValue(true));
    // Continuous runs go on: the next edit waits for idle again.
    engine->SourceModified();
    EXPECT_TRUE(engine->IdleTimer().Enabled());
  }
  EXPECT_TRUE(ShellStarts().empty());

  // Comes last because the action is not put back.
  delete RunAction();  // an IDE without the action
  EditAndGoIdle();
  EXPECT_FALSE(engine->AutoRunning());
  EXPECT_FALSE(engine->LaunchAfterCompile());
}

TEST_F(AutoRun, AProgramThatCannotStartStillEndsTheAutomaticRun) {
  ide->CompileStep = [](const Ref<IOTAProject>&, bool) { return true; };  // links nothing
  EditAndGoIdle();
  PumpMainThread();
  // The compile reports success, so the engine goes on to start a program that is not there.
  // AutoRunning must fall all the same, or later edits would be held off for good.
  EXPECT_TRUE(WaitUntil([&] { return !engine->AutoRunning(); }));
  EXPECT_TRUE(ShellStarts().empty());
}

TEST_F(AutoRun, TheCompileOptionsAreSwitchedOnlyWhereNeededAndGoBackToWhatTheyWere) {
  struct Case {
    bool background, progress;
    std::vector<std::string> writes;
  };
  const std::string on = BoolToOptionValue(true), off = BoolToOptionValue(false);
  // The writes are listed in order: first the switch, then the way back, with
  // BackgroundCompilation ahead of ShowCompilerProgress both times. An option that already has the
  // wanted value is not written at all.
  const Case cases[] = {
      {false, true,
       {"BackgroundCompilation=" + on, "ShowCompilerProgress=" + off, "BackgroundCompilation=" + off,
        "ShowCompilerProgress=" + on}},
      {false, false, {"BackgroundCompilation=" + on, "BackgroundCompilation=" + off}},
      {true, true, {"ShowCompilerProgress=" + off, "ShowCompilerProgress=" + on}},
      // What the user set after the engine was made holds: nothing to switch.
      {true, false, {}},
  };
  ide->MainWindow().OnAction = nullptr;
  engine->SetRunTriggers(RunTriggerAfterSave);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.background) + std::to_string(c.progress));
    auto& env = ide->EnvironmentOptions();
    env.SetOptionValue("BackgroundCompilation", c.background ? on : off);
    env.SetOptionValue("ShowCompilerProgress", c.progress ? on : off);
    // Cleared after the setup, so that only the engine's own writes are compared.
    env.Writes.clear();
    engine->ProjectSaved();
    Advance(500);
    EXPECT_EQ(env.Writes, c.writes);
    EXPECT_EQ(env.GetOptionValue("BackgroundCompilation"), c.background ? on : off);
    EXPECT_EQ(env.GetOptionValue("ShowCompilerProgress"), c.progress ? on : off);
  }
  // One run per case, which shows that the empty list of the last case does not come from a run
  // that never happened.
  EXPECT_EQ(ide->MainWindow().ExecutedActions.size(), 4u);
}

TEST_F(AutoRun, TheWorkersEndWithTheEngine) {
  // Taken before the run, so the counts below differ only by the engine's workers.
  const size_t threads = ThreadCount();
  EditAndGoIdle();
  PumpMainThread();
  const fs::path folder = fs::path(TargetOf("Test")).parent_path();
  ASSERT_TRUE(WaitUntil([&] { return StartedFiles(folder).size() == 1; }));
  EXPECT_EQ(ThreadCount(), threads + 1);  // the worker waits for the program
  engine.reset();
  // Checked without polling: the worker must be gone by the time the engine is released, even
  // though the program it waits for has not ended.
  EXPECT_EQ(ThreadCount(), threads);
  EXPECT_TRUE(IsProcessRunning(TargetOf("Test")));  // the program runs on

  engine = MakeRef<TBramblecastEngine>();
  // Called directly, a failed compile's result starts the waiting worker without a run before it.
  engine->AfterCompile(false);
  EXPECT_EQ(ThreadCount(), threads + 1);  // the worker waits 2 s
  engine.reset();
  EXPECT_EQ(ThreadCount(), threads);
}

}  // namespace
