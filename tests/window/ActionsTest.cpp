// The window's actions: what the toolbar shows, when the run actions are
// enabled, and what each one asks of the engine and hands the test program.
#include "Vcl.Clipbrd.h"
#include "Vcl.Dialogs.h"
#include "Vcl.Forms.h"
#include "WindowFixture.h"
#include "nlohmann/json.hpp"

namespace {

using ActionsTest = WindowTest;

// Parses an answer's body; a body that is not JSON makes parse throw, which fails the test that
// asked.
nlohmann::json Json(const THttpAnswer& a) { return nlohmann::json::parse(a.Body); }

// Walks the buttons and a table of expected rows in step, so a button's position counts as much as
// what it shows.
TEST_F(ActionsTest, TheToolbarShowsTheActionsInOrderWithTheirCaptionsHintsImagesAndShortcuts) {
  CreateWindow(false);
  // One expected button. In a separator row the caption, hint, image and shortcut are fillers: the
  // loop goes on to the next row before it compares them.
  struct TRow {
    const char* Name;  // nullptr: a separator
    const char* Caption;
    const char* Hint;
    int Image;
    TShortCut ShortCut;
  };
  const TRow rows[] = {
      {"actRunAllTests", "Run all", "Run all tests", 7, 0},
      {"actRunSelectedTests", "Run selected", "Run selected tests", 8, ShortCut(0x78, scShift | scAlt)},
      {"actDebugTestAtCursor", "Debug test at cursor", "Debug test at the position of the cursor in the code editor",
       9, ShortCut(0x78, scAlt)},
      {"actTerminateProcess", "Terminate running test", "Terminate the currently running test process", 10, 0},
      {nullptr, "", "", -1, 0},
      {"actClearResults", "Clear", "Clear results", 6, 0},
      {nullptr, "", "", -1, 0},
      {"actShowWarnings", "Show warnings", "Show tests that reported a warning in the previous test run", 3, 0},
      {"actShowPassed", "Show passed", "Show tests that passed in the previous test run", 4, 0},
      {"actShowSkipped", "Show skipped", "Show tests that were skipped in the previous test runs", 5, 0},
      {nullptr, "", "", -1, 0},
      {"actGroupBy", "Group by", "Group by type", 16, 0},
      {nullptr, "", "", -1, 0},
      {"actShowProgress", "Show progress",
       "Show the progress of a running test project by sending each test result immediately", 14, 0},
      {nullptr, "", "", -1, 0},
      {"actShowFilter", "Filter test results", "Filter test results", 11, 0},
      {nullptr, "", "", -1, 0},
      {"actRunModified", "Run tests continuously", "Run tests continuously when idle", 12, 0},
      {"actRunAfterSave", "Run test after saving", "Run tests when the project is saved", 13, 0},
  };
  TToolBar& bar = window->ToolBar1;
  // ASSERT and not EXPECT, because the loop runs to the bar's own count and would read past the
  // table if the bar had more buttons than rows.
  ASSERT_EQ(bar.ButtonCount(), static_cast<int>(std::size(rows)));
  EXPECT_TRUE(bar.AutoSize);
  EXPECT_EQ(bar.Images, &window->ImageList);
  for (int i = 0; i < bar.ButtonCount(); ++i) {
    const TRow& row = rows[i];
    TToolButton& b = *bar.Buttons(i);
    // A separator has no action, so its checks end here; the lines below go through b.Action.
    if (!row.Name) {
      EXPECT_EQ(b.Style, TToolButtonStyle::tbsSeparator) << i;
      EXPECT_FALSE(b.Action) << i;
      continue;
    }
    // Stops at a button without an action, since the shortcut check dereferences it.
    ASSERT_TRUE(b.Action) << row.Name;
    // Compares addresses, so the button must hold the very action that the list knows under this
    // name, not one that looks like it.
    EXPECT_EQ(b.Action, window->ActionList.Find(row.Name));
    EXPECT_EQ(b.Caption(), row.Caption);
    EXPECT_EQ(b.Hint(), row.Hint);
    EXPECT_EQ(b.ImageIndex(), row.Image) << row.Name;
    EXPECT_EQ(b.Action->ShortCut, row.ShortCut) << row.Name;
  }
  // The table has 19 rows and 6 of them are separators, which leaves 13: the list holds no action
  // that lacks a button.
  EXPECT_EQ(window->ActionList.ActionCount(), 13);

  // Initial states, with no project yet.
  EXPECT_TRUE(window->actClearResults.Enabled);
  for (TAction* a : {&window->actRunAllTests, &window->actRunSelectedTests, &window->actDebugTestAtCursor,
                     &window->actTerminateProcess})
    EXPECT_FALSE(a->Enabled) << a->Name;
  // These three start checked, so their first Execute turns them off. The toggle test below counts
  // on that.
  for (TAction* a : {&window->actShowWarnings, &window->actShowPassed, &window->actShowSkipped})
    EXPECT_TRUE(a->Checked && a->AutoCheck) << a->Name;
  EXPECT_FALSE(window->actShowFilter.Checked);
  EXPECT_FALSE(window->actRunModified.Checked);
  EXPECT_FALSE(window->actRunAfterSave.Checked);
}

// There are two groupings, 0 for type and 1 for fixture. A click on the button moves to the other
// one, while the menu goes straight to the one picked.
TEST_F(ActionsTest, TheGroupByButtonCyclesAndItsMenuPicksAndShowsTheGrouping) {
  CreateWindow();
  // Zero-based position in the table above: run actions 0 to 3, a separator, clear at 5, a
  // separator, the show actions 7 to 9, a separator, then this one. The ASSERT below catches a
  // toolbar whose order has changed.
  TToolButton& groupBy = *window->ToolBar1.Buttons(11);
  ASSERT_EQ(groupBy.Action, &window->actGroupBy);
  EXPECT_EQ(groupBy.Style, TToolButtonStyle::tbsDropDown);
  EXPECT_EQ(groupBy.DropdownMenu, &window->pmGroupBy);

  groupBy.Click();
  EXPECT_EQ(window->ResultsFrame.GroupBy(), 1);
  // The hint is read only after UpdateActions, which the test calls by hand; the click itself need
  // not have changed it yet.
  window->ActionList.UpdateActions();
  EXPECT_EQ(window->actGroupBy.Hint, "Group by fixture");
  groupBy.Click();
  EXPECT_EQ(window->ResultsFrame.GroupBy(), 0);
  window->ActionList.UpdateActions();
  EXPECT_EQ(window->actGroupBy.Hint, "Group by type");

  groupBy.DropDown();
  EXPECT_EQ(window->pmGroupBy.PopupCount, 1);
  // The check marks are read after DropDown, here and again after the pick below, so they have to
  // match the grouping whenever the menu opens.
  EXPECT_TRUE(window->mniType->Checked);
  EXPECT_FALSE(window->mniFixture->Checked);
  EXPECT_EQ(window->mniType->Caption, "Type");
  EXPECT_EQ(window->mniFixture->Caption, "Fixture");
  // Grouping is back at 0 after the two clicks above, so the 1 expected next can only come from
  // the menu item.
  window->mniFixture->Click();
  EXPECT_EQ(window->ResultsFrame.GroupBy(), 1);
  groupBy.DropDown();
  EXPECT_FALSE(window->mniType->Checked);
  EXPECT_TRUE(window->mniFixture->Checked);
}

// Takes the window through three projects in turn: a test project, another project and none. The
// actions and the timer go off with the second, the results only with the third.
TEST_F(ActionsTest, RunActionsAreEnabledOnlyForATestProject) {
  CreateWindow();
  TAction* runActions[] = {&window->actRunAllTests, &window->actRunSelectedTests, &window->actDebugTestAtCursor,
                           &window->actTerminateProcess};
  // Terminate is expected to be enabled too, though no run was started. The clock has not moved
  // yet; the next test shows a tick of the timer setting it from the engine's state.
  for (TAction* a : runActions) EXPECT_TRUE(a->Enabled) << a->Name;
  EXPECT_TRUE(window->TestRunningTimer.Enabled());
  EXPECT_EQ(Engine().Project, project);

  // One result gives one node, so the count below tells results that were kept (1) from results
  // that were cleared (0).
  Request("POST", "/tests/results", ResultsJson({{"Passed", "Tests.Calc.TCalcTests", "TestAdd"}}));
  Ref<TStandInProject> plain = ide->AddProject(dir.File("Plain.dproj"));
  window->SetProject(plain);
  for (TAction* a : runActions) EXPECT_FALSE(a->Enabled) << a->Name;
  EXPECT_FALSE(window->TestRunningTimer.Enabled());
  EXPECT_EQ(window->ResultsFrame.NodeMapCount(), 1u) << "another project keeps the results";

  window->SetProject(nullptr);
  for (TAction* a : runActions) EXPECT_FALSE(a->Enabled) << a->Name;
  EXPECT_EQ(window->ResultsFrame.NodeMapCount(), 0u) << "no project clears the results";
  EXPECT_FALSE(Engine().Project);
  // Executes the action directly, with no button in between, so the refusal cannot rest on the
  // toolbar.
  window->actRunAllTests.Execute();
  EXPECT_TRUE(Engine().Runs.empty()) << "a disabled action runs nothing";
}

// Checks both directions, because the action could be right by chance in one of them: a tick with
// the program running enables it, a tick after it has ended disables it.
TEST_F(ActionsTest, TheTimerEnablesTerminateWhileTheTestProgramRuns) {
  CreateWindow();
  Engine().Running = true;
  // The test moves the clock itself and then pumps the messages, so the timer comes due without a
  // real wait.
  Application.AdvanceClock(1000);
  Application.ProcessMessages();
  EXPECT_TRUE(window->actTerminateProcess.Enabled);
  Engine().Running = false;
  Application.AdvanceClock(1000);
  Application.ProcessMessages();
  EXPECT_FALSE(window->actTerminateProcess.Enabled);
}

// Tries the same action twice, first with the program running and then without, on the same single
// result.
TEST_F(ActionsTest, RunAllClearsTheResultsAndRunsWithoutTheDebuggerUnlessTheProgramRuns) {
  CreateWindow();
  Request("POST", "/tests/results", ResultsJson({{"Passed", "Tests.Calc.TCalcTests", "TestAdd"}}));
  // While the program runs the action must give up before it clears anything; clearing first would
  // lose the results and bring no new ones.
  Engine().Running = true;
  window->actRunAllTests.Execute();
  EXPECT_TRUE(Engine().Runs.empty());
  EXPECT_EQ(window->ResultsFrame.NodeMapCount(), 1u) << "results stay while the program runs";

  Engine().Running = false;
  window->actRunAllTests.Execute();
  // Runs[0] is read below, so the test must stop here if no run was recorded.
  ASSERT_EQ(Engine().Runs.size(), 1u);
  EXPECT_EQ(Engine().Runs[0].Project, project);
  EXPECT_FALSE(Engine().Runs[0].Debug);
  EXPECT_EQ(window->ResultsFrame.NodeMapCount(), 0u);
}

// Goes through three states of the selection: nothing checked, nothing checked but a one-shot list
// left over, and one test checked. The first two discover, the last one runs.
TEST_F(ActionsTest, RunSelectedWithNothingCheckedOnlyDiscoversOnceAndWithACheckedTestRuns) {
  CreateWindow();
  Request("POST", "/tests/results",
          ResultsJson({{"Passed", "Tests.Calc.TCalcTests", "TestAdd"}, {"Passed", "Tests.Calc.TCalcTests", "TestSub"}}));
  window->ActionList.UpdateActions();
  // The hint tells beforehand what a press would do, and it changes with the first checked test,
  // as the end of this test shows.
  EXPECT_EQ(window->actRunSelectedTests.Hint, "Discover tests");

  window->actRunSelectedTests.Execute();
  ASSERT_EQ(Engine().Runs.size(), 1u);
  EXPECT_FALSE(Engine().Runs[0].Debug);
  // Reading the options uses up the flag: the first answer says false and the next says true. An
  // extra GET before this line would make the check fail.
  EXPECT_FALSE(Json(Request("GET", "/options"))["ExecuteTests"]);
  EXPECT_TRUE(Json(Request("GET", "/options"))["ExecuteTests"]) << "false is handed out once";

  // A one-shot list left from the frame's Run selected test does not count as checked tests.
  TTestResultsFrame& frame0 = window->ResultsFrame;
  // The frame's own action works on the focused node, so the focus has to be set first.
  frame0.ResultsTree.SetFocusedNode(frame0.FindInNodeMap("Tests.Calc.TCalcTests.TestSub").Node);
  frame0.actRunSelectedTest.Execute();
  // Makes sure that there is a list to drop; without it the check two lines below would hold even
  // if Run selected dropped nothing.
  ASSERT_FALSE(window->TestsToRun().empty());
  window->actRunSelectedTests.Execute();
  EXPECT_TRUE(window->TestsToRun().empty());
  EXPECT_FALSE(Json(Request("GET", "/options"))["ExecuteTests"]);
  // With the one-shot list gone and no test checked, the answer is an empty array rather than the
  // test that was focused.
  EXPECT_EQ(Json(Request("GET", "/tests"))["SelectedTests"], nlohmann::json::array());

  TTestResultsFrame& frame = window->ResultsFrame;
  frame.ResultsTree.SetCheckState(frame.FindInNodeMap("Tests.Calc.TCalcTests.TestAdd").Node,
                                  TCheckState::csCheckedNormal);
  window->ActionList.UpdateActions();
  EXPECT_EQ(window->actRunSelectedTests.Hint, "Run selected tests");
  window->actRunSelectedTests.Execute();
  EXPECT_TRUE(Json(Request("GET", "/options"))["ExecuteTests"]);
  // One string in braces builds a JSON array with one element, not a plain string, which is the
  // shape the server answers with.
  EXPECT_EQ(Json(Request("GET", "/tests"))["SelectedTests"], (nlohmann::json{"Tests.Calc.TCalcTests.TestAdd"}));
}

// Plants the stale flag anew before each case and then starts a run that has to overwrite it.
TEST_F(ActionsTest, AStaleDiscoveryFlagNeverTurnsARunThatNamesItsTestsIntoDiscovery) {
  // Run selected with nothing checked while the program still runs leaves
  // ExecuteTests false; every later run that names its tests sets it again.
  SetTestAtCursorFunc([] { return std::string("Tests.Calc.TCalcTests.TestAdd"); });
  CreateWindow();
  Request("POST", "/tests/results", ResultsJson({{"Passed", "Tests.Calc.TCalcTests", "TestAdd"}}));
  TTestResultsFrame& frame = window->ResultsFrame;
  // The first case runs the focused test, so the focus must be on a test before the loop starts.
  frame.ResultsTree.SetFocusedNode(frame.FindInNodeMap("Tests.Calc.TCalcTests.TestAdd").Node);

  // Name only labels a failure; Run starts a run that knows which tests it wants.
  struct TCase {
    const char* Name;
    std::function<void()> Run;
  };
  const TCase cases[] = {
      {"the frame's run selected test", [&] { frame.actRunSelectedTest.Execute(); }},
      {"debug at cursor", [&] { window->actDebugTestAtCursor.Execute(); }},
      {"run all", [&] { window->actRunAllTests.Execute(); }},  // last: it clears the results
  };
  for (const TCase& c : cases) {
    // The engine counts as busy while Run selected is executed, so the flag turns false but no run
    // takes place that would use it up.
    Engine().Running = true;
    window->actRunSelectedTests.Execute();  // nothing checked: discovery, but the engine does not run
    Engine().Running = false;
    // Counted after the blocked attempt, so the one extra run expected below belongs to the case
    // alone.
    const size_t runs = Engine().Runs.size();
    c.Run();
    EXPECT_EQ(Engine().Runs.size(), runs + 1) << c.Name;
    // This is the first read of the options in each pass. A read before the run would use up the
    // false, and the check would then hold without the run having set anything.
    EXPECT_TRUE(Json(Request("GET", "/options"))["ExecuteTests"]) << c.Name;
  }
  // The replacement was set before the window existed, so it is taken back by hand and does not
  // outlast the test.
  SetTestAtCursorFunc(nullptr);
}

// Two sources can answer GET /tests: the one-shot list and the checked tests. Each case fills the
// list, ends it in one way and expects the checked tests to be handed out again.
TEST_F(ActionsTest, TheOneShotListIsHandedOutUntilARunEndsOrTheProjectChanges) {
  CreateWindow();
  Request("POST", "/tests/results",
          ResultsJson({{"Passed", "Tests.Calc.TCalcTests", "TestAdd"}, {"Passed", "Tests.Calc.TCalcTests", "TestSub"},
                       {"Passed", "Tests.Other.TOtherTests", "TestOther"}}));
  TTestResultsFrame& frame = window->ResultsFrame;
  // The checked test lies outside the fixture that is run, so the two possible answers share no
  // name and cannot be mistaken for each other.
  frame.ResultsTree.SetCheckState(frame.FindInNodeMap("Tests.Other.TOtherTests.TestOther").Node,
                                  TCheckState::csCheckedNormal);
  const nlohmann::json checked = {"Tests.Other.TOtherTests.TestOther"};
  // Two strings in braces make an array of two here, not a key with its value.
  const nlohmann::json fixture = {"Tests.Calc.TCalcTests.TestAdd", "Tests.Calc.TCalcTests.TestSub"};
  // The frame's Run selected test on a fixture node: every test below it.
  auto focusFixture = [&] {
    // The focus has to go to a node of the fixtures tree, so that grouping is switched on for the
    // moment and set back to 0 at the end.
    frame.SetGroupBy(1);
    PVirtualNode test = frame.FindFixtureTest("Tests.Calc.TCalcTests.TestAdd");
    // The test's parent is the fixture node. Focusing it makes the action take both of its tests,
    // TestAdd and TestSub.
    frame.FixturesTree.SetFocusedNode(frame.FixturesTree.NodeParent(test));
    frame.actRunSelectedTest.Execute();
    frame.SetGroupBy(0);
  };

  // Name only labels a failure; End is the event that must drop the list.
  struct TCase {
    const char* Name;
    std::function<void()> End;
  };
  // The last case sets the project that is already set. That counts as a change as well, so the
  // list must go.
  const TCase cases[] = {
      {"tests finished", [&] { Request("POST", "/tests/finished"); }},
      {"terminate", [&] { window->actTerminateProcess.Execute(); }},
      {"run selected", [&] { window->actRunSelectedTests.Execute(); }},
      {"project change", [&] { window->SetProject(project); }},
  };
  for (const TCase& c : cases) {
    // Fills the list again in each pass, since the case before has just emptied it.
    focusFixture();
    EXPECT_EQ(Json(Request("GET", "/tests"))["SelectedTests"], fixture) << c.Name;
    // Asks a second time because, unlike the ExecuteTests flag, the list must survive being read.
    EXPECT_EQ(Json(Request("GET", "/tests"))["SelectedTests"], fixture) << c.Name << ": it stays";
    c.End();
    EXPECT_EQ(Json(Request("GET", "/tests"))["SelectedTests"], checked) << c.Name;
  }
}

// Covers the three things the lookup at the cursor can do: return nothing, throw, or return a
// name. Only the name may start a run.
TEST_F(ActionsTest, DebugTestAtCursorRunsTheOneTestUnderTheDebuggerOrShowsTheParseError) {
  CreateWindow();
  SetTestAtCursorFunc([] { return std::string(); });
  window->actDebugTestAtCursor.Execute();
  EXPECT_TRUE(Engine().Runs.empty()) << "no method at the cursor";

  // The return type is spelled out because a lambda that does nothing but throw would be deduced
  // to return void.
  SetTestAtCursorFunc([]() -> std::string { throw Exception("Unexpected end of file at line 3"); });
  window->actDebugTestAtCursor.Execute();
  EXPECT_TRUE(Engine().Runs.empty());
  auto shown = TDialogHost::Instance().Shown();
  // One dialog after two calls also proves that the empty name before was passed over in silence.
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].Message, "An error occured while parsing: \r\nUnexpected end of file at line 3");
  EXPECT_EQ(shown[0].DlgType, TMsgDlgType::mtError);
  EXPECT_EQ(shown[0].Buttons, static_cast<TMsgDlgButtons>(mbOK));

  // No result was ever posted for TestMul, so the name handed out can only come from the cursor
  // and not from the results.
  SetTestAtCursorFunc([] { return std::string("Tests.Calc.TCalcTests.TestMul"); });
  window->actDebugTestAtCursor.Execute();
  SetTestAtCursorFunc(nullptr);
  // The two calls before added no run, so the entry at index 0 is this one.
  ASSERT_EQ(Engine().Runs.size(), 1u);
  EXPECT_TRUE(Engine().Runs[0].Debug);
  EXPECT_EQ(window->TestsToRun(), std::vector<std::string>{"Tests.Calc.TCalcTests.TestMul"});
  EXPECT_EQ(Json(Request("GET", "/tests"))["SelectedTests"], (nlohmann::json{"Tests.Calc.TCalcTests.TestMul"}));
}

// Follows each toggle to where it takes effect: the frame, the answer to GET /options, or the
// engine's set of triggers.
TEST_F(ActionsTest, TogglesSetTheFrameTheOptionsAndTheEnginesTriggersBitByBit) {
  CreateWindow();
  // The show actions start checked while the frame stores the opposite. The first Execute unchecks
  // the action and so sets Hide to true.
  window->actShowWarnings.Execute();
  EXPECT_TRUE(window->ResultsFrame.HideWarnings());
  window->actShowPassed.Execute();
  EXPECT_TRUE(window->ResultsFrame.HidePassed());
  window->actShowSkipped.Execute();
  EXPECT_TRUE(window->ResultsFrame.HideSkipped());
  // The second Execute brings the skipped tests back, which shows that the action toggles and does
  // not merely hide.
  window->actShowSkipped.Execute();
  EXPECT_FALSE(window->ResultsFrame.HideSkipped());
  window->actShowFilter.Execute();
  EXPECT_TRUE(window->ResultsFrame.ShowFilter());
  EXPECT_TRUE(window->ResultsFrame.FilterEdit.Visible());
  window->actShowProgress.Execute();
  EXPECT_TRUE(window->ShowProgress());
  // Reads the option as the test program would, over the server, so the toggle must reach the next
  // answer and not just the window.
  EXPECT_TRUE(Json(Request("GET", "/options"))["ShowProgress"]);
  window->actShowProgress.Execute();
  EXPECT_FALSE(Json(Request("GET", "/options"))["ShowProgress"]);

  // Triggers is a set of bits and each action may touch only its own. The value goes from
  // AfterSave to AfterSave with Idle, and the second Execute of this action then leaves Idle
  // alone.
  window->actRunAfterSave.Execute();
  EXPECT_EQ(Engine().Triggers, RunTriggerAfterSave);
  window->actRunModified.Execute();
  EXPECT_EQ(Engine().Triggers, RunTriggerAfterSave | RunTriggerIdle);
  window->actRunAfterSave.Execute();
  EXPECT_EQ(Engine().Triggers, RunTriggerIdle);
  EXPECT_TRUE(window->actRunModified.Checked);
  EXPECT_FALSE(window->actRunAfterSave.Checked);

  // UpdateActions follows the engine.
  Engine().Triggers = RunTriggerAfterSave;
  // The engine's value was changed behind the window's back. Both check marks stand the other way
  // round before this call, so both have to be taken from the engine.
  window->UpdateActions(true);
  EXPECT_FALSE(window->actRunModified.Checked);
  EXPECT_TRUE(window->actRunAfterSave.Checked);
}

TEST_F(ActionsTest, TerminateEndsTheTargetsProcessesAndFinishesTheRun) {
  CreateWindow();
  Request("POST", "/tests/started?totalcount=4");
  ASSERT_TRUE(window->ResultsFrame.Running());
  // The engine ends the programs of the project's run; the run finishes.
  Engine().Running = true;
  window->actTerminateProcess.Execute();
  ASSERT_EQ(Engine().Terminated.size(), 1u);
  EXPECT_EQ(Engine().Terminated[0], project);
  EXPECT_FALSE(window->ResultsFrame.Running());
  EXPECT_FALSE(window->ResultsFrame.TestProgress.Visible());
  window->actRunAllTests.Execute();
  EXPECT_EQ(Engine().Runs.size(), 1u) << "the next run starts";
}

// Sends the same commands twice, first with the focus in the filter and then in the results, and
// checks that each time only the focused side reacts.
TEST_F(ActionsTest, EditCommandsGoToTheFilterEditWhenItHasTheFocusElseToTheResults) {
  CreateWindow();
  EXPECT_EQ(window->GetEditCommands(), 0x13Cu);
  // Undo and print are answered with false, which tells the caller that the window did not handle
  // them.
  EXPECT_FALSE(window->HandleEditCommand(eaUndo));
  EXPECT_FALSE(window->HandleEditCommand(eaPrint));

  Request("POST", "/tests/results", ResultsJson({{"Failed", "Tests.Calc.TCalcTests", "TestAdd"}}));
  TEdit& edit = window->ResultsFrame.FilterEdit;
  // The filter is shown before it gets the focus, because in the VCL a hidden control cannot be
  // focused.
  window->actShowFilter.Execute();
  edit.SetFocus();
  edit.SetText("TestAdd");
  // Start 4 and length 3 select "Add" in "TestAdd". The cut leaves "Test" with the cursor at its
  // end, so the paste restores the whole word.
  edit.SetSelection(4, 3);
  EXPECT_TRUE(window->HandleEditCommand(eaCopy));
  EXPECT_EQ(Clipboard().AsText(), "Add");
  EXPECT_TRUE(window->HandleEditCommand(eaCut));
  EXPECT_EQ(edit.Text(), "Test");
  EXPECT_TRUE(window->HandleEditCommand(eaPaste));
  EXPECT_EQ(edit.Text(), "TestAdd");
  EXPECT_TRUE(window->HandleEditCommand(eaSelectAll));
  EXPECT_EQ(edit.SelLength(), 7u);
  EXPECT_TRUE(window->HandleEditCommand(eaDelete));
  EXPECT_EQ(edit.Text(), "");
  EXPECT_EQ(window->ResultsFrame.NodeMapCount(), 1u) << "delete in the edit keeps the results";

  window->ResultsFrame.ResultsTree.SetFocus();
  window->ResultsFrame.ResultsTree.SetFocusedNode(
      window->ResultsFrame.FindInNodeMap("Tests.Calc.TCalcTests.TestAdd").Node);
  // A marker that shows whether a command touched the clipboard: it must outlast cut and paste and
  // be gone after copy.
  Clipboard().SetAsText("unchanged");
  // In the results cut and paste report true yet change nothing, neither the clipboard nor the
  // filter's text.
  EXPECT_TRUE(window->HandleEditCommand(eaCut));
  EXPECT_TRUE(window->HandleEditCommand(eaPaste));
  EXPECT_EQ(Clipboard().AsText(), "unchanged");
  EXPECT_EQ(edit.Text(), "");
  EXPECT_TRUE(window->HandleEditCommand(eaSelectAll));
  EXPECT_TRUE(window->HandleEditCommand(eaCopy));
  EXPECT_NE(Clipboard().AsText(), "unchanged") << "the results were copied";
  // The same command that left the one node alone while the filter had the focus clears the
  // results now.
  EXPECT_TRUE(window->HandleEditCommand(eaDelete));
  EXPECT_EQ(window->ResultsFrame.NodeMapCount(), 0u);
}

TEST_F(ActionsTest, ShowInEditorOpensTheTextAsAnEditorPage) {
  CreateWindow();
  // The window must have set the handler; calling an empty function on the next line would throw
  // instead of failing cleanly.
  ASSERT_TRUE(window->ResultsFrame.OnShowInEditor());
  window->ResultsFrame.OnShowInEditor()("Expected: <1>\r\nbut was: <2>");
  ASSERT_EQ(ide->CreatedModules.size(), 1u);
  EXPECT_EQ(ide->CreatedModules[0].Source, "Expected: <1>\r\nbut was: <2>");
}

}  // namespace
