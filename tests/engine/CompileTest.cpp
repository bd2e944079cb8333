// A compile while the test program runs: the user is asked whether to stop
// it, and a stopped program is gone before the compile links a new one.
#include <gtest/gtest.h>

#include "Bramblecast.Utils.h"
#include "EngineFixture.h"
#include "Vcl.Dialogs.h"

namespace {

using BeforeCompile = EngineTest;

TEST_F(BeforeCompile, TheUserDecidesWhetherTheRunningProgramIsStopped) {
  struct Case {
    int answer;
    bool goesOn, linked, stillRuns;
  };
  for (const Case& c : {Case{mrYes, true, true, false}, Case{mrNo, true, false, true},
                        Case{mrCancel, false, false, true}}) {
    SCOPED_TRACE(c.answer);
    TTestProgram running(TargetOf("Debug"));
    ASSERT_TRUE(running.Started());
    TDialogHost::Instance().Clear();
    TDialogHost::Instance().SetAnswer([&](const TShownDialog&) { return c.answer; });

    EXPECT_EQ(ide->Compile(project), c.goesOn);
    const auto shown = TDialogHost::Instance().Shown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].Message, "Test is still running! Do you want to stop it?");
    EXPECT_EQ(shown[0].DlgType, TMsgDlgType::mtConfirmation);
    EXPECT_EQ(shown[0].Buttons, TMsgDlgButtons(mbYes | mbNo | mbCancel));
    EXPECT_EQ(shown[0].HelpCtx, 0);
    // A program that still runs cannot be replaced: the link fails.
    EXPECT_EQ(ide->Compiles.back().Succeeded, c.linked);
    EXPECT_EQ(IsProcessRunning(TargetOf("Debug")), c.stillRuns);
    EXPECT_EQ(running.Ended(0), !c.stillRuns);
    PumpMainThread();
  }
}

TEST_F(BeforeCompile, TheProgramOfTheLastRunIsTheOneStopped) {
  TTestProgram& program = RunWhereTheIDEStartsTheProgram();
  TDialogHost::Instance().SetAnswer([](const TShownDialog&) { return mrYes; });

  // The user compiles the active configuration; the test program of the run
  // is what the question is about.
  ASSERT_EQ(project->GetConfiguration(), "Debug");
  EXPECT_TRUE(ide->Compile(project));
  EXPECT_EQ(TDialogHost::Instance().Shown().size(), 1u);
  EXPECT_TRUE(program.Ended(0));
  EXPECT_FALSE(engine->IsRunning(project));
}

TEST_F(BeforeCompile, NothingIsAskedUnderTheDebuggerDuringAnAutomaticRunOrForAnotherProject) {
  TDialogHost::Instance().SetAnswer([](const TShownDialog&) { return mrCancel; });
  {
    TTestProgram running(TargetOf("Debug"));
    ASSERT_TRUE(running.Started());
    ide->Debugger().StartProcess(TargetOf("Debug"));
    EXPECT_TRUE(ide->Compile(project));
    ide->Debugger().EndProcess();

    // A project that is no test project, while a program of the same path runs.
    project->Options()->Base()->SetValue("Defines", "DEBUG");
    bool cancel = false;
    engine->BeforeCompile(project, cancel);
    EXPECT_FALSE(cancel);
    project->Options()->Base()->SetValue("Defines", "DEBUG;BRAMBLECAST");
    EXPECT_TRUE(TDialogHost::Instance().Shown().empty());
    running.Stop();
    ASSERT_TRUE(running.Ended());
  }
  PumpMainThread();

  // The program an idle run started.
  EditAndGoIdle();
  PumpMainThread();
  ASSERT_TRUE(WaitUntil([&] { return StartedFiles(fs::path(TargetOf("Test")).parent_path()).size() == 1; }));
  ASSERT_TRUE(WaitUntil([&] { return engine->IsRunning(project); }));
  EXPECT_TRUE(engine->AutoRunning());
  bool cancel = false;
  engine->BeforeCompile(project, cancel);
  EXPECT_FALSE(cancel);
  EXPECT_TRUE(TDialogHost::Instance().Shown().empty());
}

}  // namespace
