// What the results view shows: cell texts, icons, fonts, heights and hints,
// the status line over a run, the progress bar's writes, sorting, columns
// and the frame's layout.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ResultsViewSupport.h"
#include "Vcl.Forms.h"
#include "Vcl.Imaging.GIFImg.h"

using enum TResultType;

namespace {

class ResultsDisplay : public testing::Test {
 protected:
  ResultsDisplay() {
    // With the clock set by hand, timers fire just when a test advances it and then processes
    // messages, so counts of ticks and frames are exact.
    Application.UseManualClock(1000000);
    f.ClearResults();
  }
  ~ResultsDisplay() override { Application.UseSteadyClock(); }
  // The painted cell of a node's column.
  TPaintedCell Cell(TVirtualStringTree& tree, PVirtualNode node, TColumnIndex column) {
    // Searches what a paint draws, so the node has to be within an expanded parent and inside the
    // tree's window. Tests therefore call FullExpand before they ask for a test or message cell.
    for (const TPaintedCell& c : tree.Paint())
      if (c.Node == node && c.Column == column) return c;
    // The failure is recorded without ending the test; the caller goes on with a default cell,
    // whose further mismatches follow from this one.
    ADD_FAILURE() << "node not painted";
    return {};
  }
  PVirtualNode FixtureTest(const std::string& key) { return f.FindFixtureTest(key); }
  TTestResultsFrame f;
};

TEST(ResultsDurations, FormatByMagnitudeAndNoneForSkippedOrRunning) {
  struct Case {
    TResultType type;
    uint32_t duration;
    // The limits belong to the smaller unit: 2000 still shows as milliseconds and 120000 as
    // seconds. Minutes are the largest unit, so 3723004 is 62 * 60000 + 3 * 1000 + 4, or "62min 3s
    // 4ms". The greatest 32-bit value must come out without overflow.
    const char* text;
  } cases[] = {
      {Passed, 0, "<1ms"},
      {Passed, 1, "1ms"},
      {Failed, 2000, "2000ms"},
      {Error, 2001, "2s 1ms"},
      {Warning, 120000, "120s 0ms"},
      {Passed, 120001, "2min 0s 1ms"},
      {Passed, 3723004, "62min 3s 4ms"},
      {Passed, 0xFFFFFFFFu, "71582min 47s 295ms"},
      {Skipped, 5, ""},
      {Running, 5, ""},
      {UnknownResultType, 5, ""},
  };
  for (const Case& c : cases) {
    TTestResult r;
    r.ResultType = c.type;
    r.Duration = c.duration;
    EXPECT_EQ(TTestResultsFrame::FormatDuration(r), c.text) << c.duration;
  }
}

// Per result type: the texts, icon and font of a test node and of its
// message node in both trees.
TEST_F(ResultsDisplay, TestAndMessageCellsPerResultType) {
  struct Case {
    TResultType type;
    const char* message;
    int32_t icon;
    const char* duration;
    // Whether the test gets a child node for its message. Errors, failures and warnings do if
    // there is a text; the messages of passed and skipped tests get none.
    bool messageNode;
  } cases[] = {
      {Error, "crash", 0, "12ms", true},     {Failed, "boom", 1, "12ms", true}, {Warning, "slow", 2, "12ms", true},
      {Warning, "", 2, "12ms", false},       {Passed, "ignored", 3, "12ms", false},
      {Skipped, "why", 4, "", false},
  };
  f.SetHideSkipped(false);
  for (const Case& c : cases) {
    TTestResultsFrame frame;
    // Skipped tests are hidden by default, and a hidden node would not be painted.
    frame.SetHideSkipped(false);
    frame.AddResults({Result(c.type, "Unit.TCalc", "TestAdd", c.message, 12)});
    const std::string name = TypeName(c.type);
    // The key is the path and the test name joined by a dot.
    PVirtualNode test = frame.FindInNodeMap("Unit.TCalc.TestAdd").Node;
    ASSERT_TRUE(test) << name;
    frame.ResultsTree.FullExpand();
    // By type, the test is named with the last segment of its path, so "Unit.TCalc" leaves
    // "TCalc". In the fixtures tree below, the parent nodes already give the path and the test
    // name stands alone.
    EXPECT_EQ(frame.ResultsTree.Text(test, 0), "TCalc.TestAdd") << name;
    EXPECT_EQ(frame.ResultsTree.Text(test, 1), c.duration) << name;
    const TPaintedCell cell = Cell(frame.ResultsTree, test, 0);
    EXPECT_EQ(cell.ImageIndex, c.icon) << name;
    EXPECT_EQ(cell.Font, frame.ResultsTree.Font) << name;
    EXPECT_EQ(Cell(frame.ResultsTree, test, 1).ImageIndex, -1) << name;  // icons only in the first column

    frame.SetGroupBy(1);
    frame.FixturesTree.FullExpand();
    PVirtualNode fixtureTest = frame.FindFixtureTest("Unit.TCalc.TestAdd");
    EXPECT_EQ(frame.FixturesTree.Text(fixtureTest, 0), "TestAdd") << name;
    EXPECT_EQ(frame.FixturesTree.Text(fixtureTest, 1), c.duration) << name;
    EXPECT_EQ(Cell(frame.FixturesTree, fixtureTest, 0).ImageIndex, c.icon) << name;

    // Has to hold before the loop below, which reads the first child of the test node in each
    // tree.
    ASSERT_EQ(test->FirstChild != nullptr, c.messageNode) << name;
    if (!c.messageNode) continue;
    for (auto [tree, msg] : {std::pair{&frame.ResultsTree, test->FirstChild},
                             std::pair{&frame.FixturesTree, fixtureTest->FirstChild}}) {
      EXPECT_EQ(tree->Text(msg, 0), c.message) << name;
      EXPECT_EQ(tree->Text(msg, 1), "") << name;
      // Message nodes lie one level below the tests, and Cell finds them just when their test is
      // expanded.
      tree->FullExpand();
      const TPaintedCell m = Cell(*tree, msg, 0);
      EXPECT_EQ(m.ImageIndex, -1) << name;
      EXPECT_EQ(m.Font.Name, "Courier New") << name;
      EXPECT_EQ(m.Font.Color, clRed) << name;
      EXPECT_EQ(m.CheckType, TCheckType::ctNone) << name;
    }
  }
}

TEST_F(ResultsDisplay, CategoryRootsCountAndSumTheirTestsInBold) {
  f.SetHidePassed(true);  // hidden tests still count
  f.AddResults({Result(Failed, "A", "T1", "x", 1500), Result(Failed, "A", "T2", "y", 700),
                Result(Passed, "A", "T3", "", 30)});
  // Starts a new round of reports, so the pass of T1 can replace its failure. T2 and T3 aren't
  // reported again and keep their results: Failed is left with 700ms, and Passed has 30 + 1 =
  // 31ms.
  f.ResetResults();
  f.AddResults({Result(Passed, "A", "T1", "", 1)});  // T1 moves to Passed
  struct Case {
    TResultType type;
    const char* name;
    const char* duration;
  } cases[] = {
      {Running, "Running (0)", "<1ms"}, {Error, "Error (0)", "<1ms"},     {Failed, "Failed (1)", "700ms"},
      {Warning, "Warning (0)", "<1ms"}, {Passed, "Success (2)", "31ms"}, {Skipped, "Skipped (0)", "<1ms"},
  };
  for (const Case& c : cases) {
    PVirtualNode root = f.CategoryNode(c.type);
    EXPECT_EQ(f.ResultsTree.Text(root, 0), c.name);
    EXPECT_EQ(f.ResultsTree.Text(root, 1), c.duration) << c.name;
  }
  EXPECT_EQ(TTestResultsFrame::GetNodeResult(f.CategoryNode(Passed))->Duration, 31u);  // kept for sorting
  const TPaintedCell failed = Cell(f.ResultsTree, f.CategoryNode(Failed), 0);
  EXPECT_TRUE(HasStyle(failed.Font.Style, TFontStyle::fsBold));
  EXPECT_EQ(failed.ImageIndex, -1);
  // The bold style is for the name column; the duration next to it keeps the normal weight.
  EXPECT_FALSE(HasStyle(Cell(f.ResultsTree, f.CategoryNode(Failed), 1).Font.Style, TFontStyle::fsBold));
}

TEST_F(ResultsDisplay, FixtureNodesSumDurationsAndTestsDropTheirFixturePrefix) {
  f.SetHidePassed(true);
  // The fixture's last segment is dropped from a test name just where a dot follows it.
  // "Calc.TestAdd" becomes "TestAdd", while "CalcX.T" merely begins with the same letters and
  // "Calc" would have nothing left.
  f.AddResults({Result(Failed, "P.Calc", "Calc.TestAdd", "x", 1000), Result(Passed, "P.Calc", "CalcX.T", "", 1500),
                Result(Passed, "P.Calc", "Calc", "", 1), Result(Passed, "P.Calc.Deep", "T", "", 2)});
  f.SetGroupBy(1);
  PVirtualNode p = f.FixturesTree.GetFirst();
  PVirtualNode calc = p->FirstChild;
  EXPECT_EQ(f.FixturesTree.Text(p, 0), "P");
  // The sum runs over the whole subtree: 1000 + 1500 + 1 from P.Calc and 2 from P.Calc.Deep make
  // 2503ms. P has no tests of its own and shows the same.
  EXPECT_EQ(f.FixturesTree.Text(p, 1), "2s 503ms");  // hidden Passed tests count too
  EXPECT_EQ(f.FixturesTree.Text(calc, 1), "2s 503ms");
  EXPECT_EQ(f.FixturesTree.Text(FixtureTest("P.Calc.Calc.TestAdd"), 0), "TestAdd");
  EXPECT_EQ(f.FixturesTree.Text(FixtureTest("P.Calc.CalcX.T"), 0), "CalcX.T");
  EXPECT_EQ(f.FixturesTree.Text(FixtureTest("P.Calc.Calc"), 0), "Calc");
  EXPECT_EQ(Cell(f.FixturesTree, calc, 0).ImageIndex, 1);  // the path node's state: Failed

  // Later reports change the sums: a kept result takes the new duration, a
  // new run's report replaces the old one.
  f.AddResults({Result(Passed, "P.Calc", "Calc.TestAdd", "", 400)});  // Failed stays, with 400ms
  // The failed test now counts 400 instead of 1000: 400 + 1500 + 1 + 2 = 1903.
  EXPECT_EQ(f.FixturesTree.Text(calc, 1), "1903ms");
  f.ResetResults();
  f.AddResults({Result(Passed, "P.Calc", "CalcX.T", "", 100), Result(Passed, "P.Calc.Deep", "T", "", 0)});
  // CalcX.T falls from 1500 to 100 and Deep's test from 2 to 0, while the two tests not reported
  // keep their 400 and 1: 501 in all.
  EXPECT_EQ(f.FixturesTree.Text(calc, 1), "501ms");
  EXPECT_EQ(f.FixturesTree.Text(p, 1), "501ms");

  // A path node that is Running or Skipped shows no duration, and the spinner.
  f.AddResults({Result(Running, "R", "T", "", 9)});
  // The path R arrived last, so the last node of the tree is its test and the parent of that is
  // the path node.
  PVirtualNode r = f.FixturesTree.GetLast()->Parent;
  EXPECT_EQ(f.FixturesTree.Text(r, 1), "");
  EXPECT_EQ(Cell(f.FixturesTree, r, 0).ImageIndex, 0 + f.AnimationFrame());
}

TEST_F(ResultsDisplay, MessageNodesAreMeasuredToTheirLinesAndHintsCarryTheMessage) {
  f.AddResults({Result(Failed, "A", "T1", "line 1\r\nline 2\nline 3"), Result(Passed, "A", "T2")});
  PVirtualNode t1 = f.FindInNodeMap("A.T1").Node;
  PVirtualNode t2 = f.FindInNodeMap("A.T2").Node;
  // Both "\r\n" and "\n" end a line, so the message has three. The height is three lines of the
  // tree's font plus 4 pixels, while other nodes keep the standard 20.
  const int32_t lines3 = 3 * f.ResultsTree.Font.LineHeight() + 4;
  EXPECT_EQ(f.ResultsTree.NodeHeight(t1->FirstChild), lines3);
  EXPECT_EQ(f.ResultsTree.NodeHeight(t1), 20);
  EXPECT_EQ(f.ResultsTree.NodeHeight(f.CategoryNode(Failed)), 20);

  // The hint is the test name followed by the message with its own line breaks untouched. A test
  // and its message node give the same hint; without a message just the name is left, and category
  // and path nodes have none.
  THintText hint = f.ResultsTree.GetHint(t1, 0);
  EXPECT_EQ(hint.Text, "T1\r\nline 1\r\nline 2\nline 3");
  EXPECT_EQ(hint.LineBreakStyle, TVTTooltipLineBreakStyle::hlbForceMultiLine);
  EXPECT_EQ(f.ResultsTree.GetHint(t1->FirstChild, 0).Text, hint.Text);
  EXPECT_EQ(f.ResultsTree.GetHint(t2, 1).Text, "T2");
  EXPECT_EQ(f.ResultsTree.GetHint(f.CategoryNode(Failed), 0).Text, "");
  EXPECT_EQ(f.FixturesTree.GetHint(f.FixturesTree.GetFirst(), 0).Text, "");

  // A long message shows shortened, as its display text.
  const std::string longText(2500, 'x');
  f.AddResults({Result(Error, "A", "T3", longText)});
  PVirtualNode t3 = f.FindInNodeMap("A.T3").Node;
  // The text is cut after 2000 characters and " ..." is added, so the display text is 2004 long.
  EXPECT_EQ(f.ResultsTree.Text(t3->FirstChild, 0), longText.substr(0, 2000) + " ...");
}

// ---- Status line and progress over a run ----

TEST_F(ResultsDisplay, SummaryCountsResultsAndShowsTheSeverestIcon) {
  struct Case {
    const char* name;
    // In the summary warnings count as passed and errors as failed: 4 passed and 1 warning give 5,
    // 2 failed and 1 error give 3. The icon is the severest type present, in the order error,
    // failed, warning, passed, skipped; with no results it is the one for skipped.
    std::vector<std::pair<TResultType, int>> results;
    const char* summary;
    int32_t icon;
  } cases[] = {
      {"mixed run",
       {{Passed, 4}, {Warning, 1}, {Failed, 2}, {Error, 1}, {Skipped, 3}},
       "11 tests (5 passed, 3 failed, 3 skipped)",
       0},
      {"no results", {}, "0 tests (0 passed, 0 failed, 0 skipped)", 4},
      {"failures", {{Failed, 1}, {Passed, 2}}, "3 tests (2 passed, 1 failed, 0 skipped)", 1},
      {"warnings", {{Warning, 2}, {Skipped, 1}}, "3 tests (2 passed, 0 failed, 1 skipped)", 2},
      {"all passed", {{Passed, 2}}, "2 tests (2 passed, 0 failed, 0 skipped)", 3},
      {"only skipped", {{Skipped, 2}}, "2 tests (0 passed, 0 failed, 2 skipped)", 4},
  };
  for (const Case& c : cases) {
    TTestResultsFrame frame;
    frame.ClearResults();
    // The announced total of 5 has no part in the summary, which counts the results that arrived,
    // be it 0 or 11.
    frame.StartRun(5);
    EXPECT_EQ(frame.StatusLabel.Caption, "Running ...") << c.name;
    EXPECT_TRUE(frame.ProgressImage.Visible() && frame.ProgressImage.Animate()) << c.name;
    EXPECT_TRUE(frame.AnimationTimer.Enabled()) << c.name;
    // The two timers take turns: the animation's runs during the run, the one that ages the
    // summary after it.
    EXPECT_FALSE(frame.StatusTimer.Enabled()) << c.name;
    TTestResults batch;
    // The type's name and an index make each test name different. Results with the same key would
    // share one node and be counted once.
    for (auto [type, n] : c.results)
      for (int i = 0; i < n; ++i) batch.push_back(Result(type, "A", TypeName(type) + std::to_string(i), "m"));
    frame.AddResults(batch);
    frame.ClearProgress();
    frame.FinishRun();
    EXPECT_EQ(frame.StatusLabel.Caption, c.summary) << c.name;
    EXPECT_EQ(frame.Summary(), c.summary) << c.name;
    EXPECT_EQ(frame.StatusImage.PictureIndex, c.icon) << c.name;
    EXPECT_FALSE(frame.ProgressImage.Visible() || frame.ProgressImage.Animate()) << c.name;
    EXPECT_FALSE(frame.AnimationTimer.Enabled()) << c.name;
    EXPECT_TRUE(frame.StatusTimer.Enabled()) << c.name;
    EXPECT_FALSE(frame.Running()) << c.name;
  }
}

TEST_F(ResultsDisplay, TheSummaryAgesEverySecond) {
  f.StartRun(1);
  f.AddResults({Result(Passed, "A", "T")});
  f.ClearProgress();
  f.FinishRun();
  ASSERT_EQ(f.LastRunTime(), Application.Now());
  struct Case {
    // Seconds since the end of the run, not since the case before. Each limit must be passed, not
    // just reached: at 10 seconds there is no suffix yet, at 11 there is.
    int64_t seconds;
    const char* suffix;
  } cases[] = {
      {1, ""},
      {10, ""},
      {11, " - more than 10 seconds ago"},
      {30, " - more than 10 seconds ago"},
      {31, " - more than 30 seconds ago"},
      {60, " - more than 30 seconds ago"},
      {61, " - more than 1 minute ago"},
      {3600, " - more than 1 minute ago"},
  };
  int64_t elapsed = 0;
  for (const Case& c : cases) {
    // Advances by the difference to the case before, e.g. from 30 to 31 seconds by 1000 ms. The
    // cases therefore have to stay in ascending order.
    Application.AdvanceClock(c.seconds * 1000 - elapsed);
    elapsed = c.seconds * 1000;
    Application.ProcessMessages();  // the status timer's tick
    EXPECT_EQ(f.StatusLabel.Caption, std::string("1 tests (1 passed, 0 failed, 0 skipped)") + c.suffix) << c.seconds;
  }
}

TEST_F(ResultsDisplay, ARunEndsWithOneSummaryAndOnlyAfterItStarted) {
  // No StartRun: a repaint and a re-filter, but no summary.
  f.AddResults({Result(Passed, "A", "T1")});
  const uint32_t repaints = f.ResultsTree.RepaintCount();
  f.FinishRun();
  // Without a run FinishRun still repaints, but it writes no caption and sets no time for the last
  // run.
  EXPECT_GT(f.ResultsTree.RepaintCount(), repaints);
  EXPECT_EQ(f.StatusLabel.Caption, "");
  EXPECT_FALSE(f.LastRunTime());
  Application.AdvanceClock(2000);
  Application.ProcessMessages();
  EXPECT_EQ(f.StatusLabel.Caption, "");  // the timer does nothing before the first summary

  // The tests finished, then the debugged process ended: one summary.
  f.StartRun(2);
  f.AddResults({Result(Failed, "A", "T2", "x")});
  f.ClearProgress();
  f.FinishRun();
  // Kept for comparison with the time after the second FinishRun. The clock moves on by 5 seconds
  // in between, so a summary written again would show as a different time.
  const std::optional<int64_t> written = f.LastRunTime();
  Application.AdvanceClock(5000);
  f.AddResults({Result(Passed, "A", "T3")});
  f.ClearProgress();
  f.FinishRun();
  EXPECT_EQ(f.LastRunTime(), written);
  // T1 was reported before StartRun and still counts, as the results weren't cleared. T3 came
  // after the summary was written and doesn't change it.
  EXPECT_EQ(f.Summary(), "2 tests (1 passed, 1 failed, 0 skipped)");

  // Clearing during a run keeps it running: its summary counts what came after.
  f.StartRun(1);
  // Empties the results and the caption but leaves the run itself going, so the FinishRun below
  // still has a summary to write.
  f.ClearResults();
  EXPECT_EQ(f.StatusLabel.Caption, "");
  EXPECT_TRUE(f.Running());
  f.AddResults({Result(Passed, "B", "T")});
  f.ClearProgress();
  f.FinishRun();
  EXPECT_EQ(f.Summary(), "1 tests (1 passed, 0 failed, 0 skipped)");
}

TEST_F(ResultsDisplay, StoppingTheAnimationLeavesTheRunToBeSummarised) {
  f.StartRun(1);
  f.StopProgressAnimation();  // the test program is gone
  EXPECT_FALSE(f.ProgressImage.Visible());
  EXPECT_EQ(f.StatusLabel.Caption, "");
  // Stopping the animation clears the caption without ending the run, so this usual pair of calls
  // still writes a summary, here with no results.
  f.ClearProgress();
  f.FinishRun();
  EXPECT_EQ(f.Summary(), "0 tests (0 passed, 0 failed, 0 skipped)");
}

// The running animation is the library's spinner: it steps while a run goes
// and stands while none does.
TEST_F(ResultsDisplay, TheRunningAnimationStepsOnlyWhileARunGoes) {
  const auto* gif = dynamic_cast<const TGIFImage*>(f.ProgressImage.Picture.Graphic());
  ASSERT_NE(gif, nullptr);
  ASSERT_EQ(gif->Images().size(), 12u);
  EXPECT_EQ(gif->Width(), 16);
  EXPECT_EQ(gif->Height(), 16);
  // Moves the clock by 120 ms, the delay of one frame, and lets the loop handle the timer. It
  // returns the frame then shown, so each call made during a run must give the next number.
  auto step = [&] {
    Application.AdvanceClock(120);
    Application.ProcessMessages();
    return gif->CurrentFrame();
  };
  // No run has started yet, so the time passes without a step.
  EXPECT_EQ(step(), 0u);
  f.StartRun(2);
  EXPECT_EQ(step(), 1u);
  f.AddResults({Result(Passed, "A", "T1")});
  EXPECT_EQ(step(), 2u);
  f.ClearProgress();
  f.FinishRun();
  EXPECT_EQ(step(), 2u);
  // The next run goes on from there; the test program's end stops it.
  f.StartRun(1);
  // The twelve frames are numbered 0 to 11, so eleven steps from frame 2 go through 11 and 0 and
  // end at 1.
  for (size_t frame : {3u, 4u, 5u, 6u, 7u, 8u, 9u, 10u, 11u, 0u, 1u}) EXPECT_EQ(step(), frame);
  f.StopProgressAnimation();
  EXPECT_EQ(step(), 1u);
}

TEST_F(ResultsDisplay, TheSpinnerCyclesWhileARunIsUnderWay) {
  f.AddResults({Result(Running, "A", "T")});
  f.StartRun(1);
  PVirtualNode running = FixtureTest("A.T");
  f.FixturesTree.FullExpand();
  std::vector<int32_t> frames;
  // Twelve images take turns, so the thirteenth round must be back at the first one, 10.
  for (int i = 0; i < 13; ++i) {
    // The first painted cell is the name column of the topmost node, here the path A. Its one test
    // is running, so its icon must equal the one read from the test node in the next line.
    frames.push_back(f.FixturesTree.Paint()[0].ImageIndex);  // the path node spins too
    EXPECT_EQ(Cell(f.FixturesTree, running, 0).ImageIndex, frames.back());
    Application.AdvanceClock(120);
    Application.ProcessMessages();
  }
  EXPECT_EQ(frames, (std::vector<int32_t>{10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 10}));
  f.AddResults({Result(Passed, "A", "T")});
  f.ClearProgress();
  f.FinishRun();
  const int32_t stopped = f.AnimationFrame();
  // Time for eight more frames; the index has to stay as it was because the timer is off.
  Application.AdvanceClock(1000);
  Application.ProcessMessages();
  EXPECT_EQ(f.AnimationFrame(), stopped);
}

// What the user sees of the progress bar over a run: each step one past its
// target and back, the last one with the maximum raised around it.
TEST_F(ResultsDisplay, ProgressWritesOverARun) {
  using W = Vcl::ComCtrls::TProgressWrite;
  f.StartRun(4);
  // Drops what StartRun itself wrote to the bar, so the list below starts with the first result.
  f.TestProgress.Writes.clear();
  EXPECT_FALSE(f.TestProgress.Visible());
  f.AddResults({Result(Running, "A", "T1")});
  EXPECT_TRUE(f.TestProgress.Visible());
  EXPECT_TRUE(f.TestProgress.Writes.empty());  // a running test is no result yet
  f.AddResults({Result(Passed, "A", "T1"), Result(Failed, "A", "T2", "x")});
  f.AddResults({Result(Passed, "A", "T3"), Result(Skipped, "A", "T4")});
  // Four tests make steps of 25. A step goes to 26 and back to 25, but 101 lies beyond the maximum
  // of 100. For the last step the maximum is raised to 101 and then lowered again, which brings
  // the position back to 100. The skipped test counts as a step like the others.
  EXPECT_EQ(f.TestProgress.Writes,
            (std::vector<W>{{W::pwPosition, 26},
                            {W::pwPosition, 25},
                            {W::pwPosition, 51},
                            {W::pwPosition, 50},
                            {W::pwPosition, 76},
                            {W::pwPosition, 75},
                            {W::pwMax, 101},
                            {W::pwPosition, 101},
                            {W::pwMax, 100}}));
  EXPECT_EQ(f.TestProgress.Position(), 100);
  f.ClearProgress();
  EXPECT_FALSE(f.TestProgress.Visible());
  EXPECT_EQ(f.TestProgress.Position(), 0);

  // A total of 0 fills the bar with the first result.
  f.StartRun(0);
  f.TestProgress.Writes.clear();
  f.AddResults({Result(Passed, "A", "T1")});
  EXPECT_EQ(f.TestProgress.Writes, (std::vector<W>{{W::pwMax, 101}, {W::pwPosition, 101}, {W::pwMax, 100}}));
}

// ---- Sorting, columns, grouping and layout ----

std::vector<std::string> Names(TVirtualStringTree& tree, PVirtualNode parent) {
  std::vector<std::string> names;
  // A null parent stands for the root and gives the top-level nodes. Siblings are followed in
  // their current order, hidden ones included, so the result shows the sorting as it is.
  for (PVirtualNode n = tree.GetFirstChild(parent); n; n = n->NextSibling) names.push_back(tree.Text(n, 0));
  return names;
}

TEST_F(ResultsDisplay, HeaderClicksSortByEachColumnAndADoubleClickRemovesTheSorting) {
  f.AddResults({Result(Passed, "Z", "b", "", 30), Result(Passed, "Z", "A", "", 10), Result(Passed, "y", "c", "", 20),
                Result(Failed, "Z", "x", "m", 5)});
  TVTHeader& header = f.ResultsTree.Header;
  PVirtualNode passed = f.CategoryNode(Passed);
  const std::vector<std::string> arrival = {"Z.b", "Z.A", "y.c"};
  // The steps work on one header and depend on each other: the column and direction left by one
  // step are where the next begins.
  struct Step {
    const char* name;
    // A pointer to the method, so that the table can mix single and double clicks in one list.
    void (TVTHeader::*click)(TColumnIndex, TMouseButton, TShiftState);
    TColumnIndex column;
    TMouseButton button;
    // The durations are 30 for Z.b, 10 for Z.A and 20 for y.c. A click on another column keeps the
    // direction, so after the descending names the durations first run 30, 20, 10.
    std::vector<std::string> order;
  } steps[] = {
      {"right button does nothing", &TVTHeader::Click, 0, TMouseButton::mbRight, arrival},
      {"name, ignoring case", &TVTHeader::Click, 0, TMouseButton::mbLeft, {"y.c", "Z.A", "Z.b"}},
      {"name again reverses", &TVTHeader::Click, 0, TMouseButton::mbLeft, {"Z.b", "Z.A", "y.c"}},
      {"duration keeps the direction", &TVTHeader::Click, 1, TMouseButton::mbLeft, {"Z.b", "y.c", "Z.A"}},
      {"duration again reverses", &TVTHeader::Click, 1, TMouseButton::mbLeft, {"Z.A", "y.c", "Z.b"}},
      // Its first click sorts by name, the double click drops the sort
      // column, and the click of the second release changes nothing.
      {"a double click removes the sorting", &TVTHeader::DblClick, 0, TMouseButton::mbLeft, {"y.c", "Z.A", "Z.b"}},
      {"the next click sorts again", &TVTHeader::Click, 1, TMouseButton::mbLeft, {"Z.A", "y.c", "Z.b"}},
  };
  for (const Step& s : steps) {
    (header.*s.click)(s.column, s.button, 0);
    EXPECT_EQ(Names(f.ResultsTree, passed), s.order) << s.name;
    // The order alone can't show that the sorting is off, since the rows stay where the first
    // click put them. The step is found by its name, so this text has to match the one in the
    // table.
    if (std::string(s.name) == "a double click removes the sorting") {
      EXPECT_EQ(header.SortColumn(), NoColumn);
    }
  }
  // Category roots keep their order, whatever the sorting.
  EXPECT_EQ(f.ResultsTree.GetFirst(), f.CategoryNode(Running));
  EXPECT_EQ(f.ResultsTree.GetLastChild(nullptr), f.CategoryNode(Skipped));
  // A result that arrives while sorted takes its sorted place.
  f.AddResults({Result(Passed, "a", "a", "", 15)});
  // The tree is still sorted by ascending duration, so a.a with 15 goes between Z.A with 10 and
  // y.c with 20.
  EXPECT_EQ(Names(f.ResultsTree, passed), (std::vector<std::string>{"Z.A", "a.a", "y.c", "Z.b"}));
}

TEST_F(ResultsDisplay, FixtureTreeSortsPathNodesBySegmentAndDurationSum) {
  f.AddResults({Result(Passed, "b", "T", "", 1), Result(Passed, "A", "T", "", 50), Result(Passed, "c", "T1", "", 10),
                Result(Passed, "c", "T2", "", 30)});
  f.SetGroupBy(1);
  // The texts are thrown away; asking for the duration column is what brings the sums of the path
  // nodes up to date before they are sorted by them.
  for (PVirtualNode n = f.FixturesTree.GetFirst(); n; n = n->NextSibling) f.FixturesTree.Text(n, 1);  // the sums
  f.FixturesTree.Header.Click(0);
  EXPECT_EQ(Names(f.FixturesTree, nullptr), (std::vector<std::string>{"A", "b", "c"}));
  f.FixturesTree.Header.Click(1);
  // The sums are b 1, c 10 + 30 = 40 and A 50. The click on the second column keeps the ascending
  // direction of the first.
  EXPECT_EQ(Names(f.FixturesTree, nullptr), (std::vector<std::string>{"b", "c", "A"}));
}

TEST_F(ResultsDisplay, ColumnWidthsStayInStepAcrossTheTrees) {
  EXPECT_EQ(f.ResultsTree.Header.Columns[0].Text, "Name");
  EXPECT_EQ(f.ResultsTree.Header.Columns[1].Text, "Duration");
  EXPECT_EQ(f.ResultsTree.Header.Columns[1].Alignment, TAlignment::taRightJustify);
  // Dragging in one tree has to move the same column of the other one.
  f.FixturesTree.Header.DragSplitter(0, 250);
  EXPECT_EQ(f.ResultsTree.Header.Columns[0].Width, 250);
  f.ResultsTree.Header.DragSplitter(1, 200);  // only the first splitter moves
  // The drag to 200 has no effect: the column keeps its 110 until SetDurationWidth changes it in
  // both trees.
  EXPECT_EQ(f.ResultsTree.Header.Columns[1].Width, 110);
  f.SetDurationWidth(140);
  EXPECT_EQ(f.ResultsTree.Header.Columns[1].Width, 140);
  EXPECT_EQ(f.FixturesTree.Header.Columns[1].Width, 140);
  f.SetDurationWidth(20);  // no less than the minimum
  EXPECT_EQ(f.FixturesTree.Header.Columns[1].Width, 80);
}

TEST_F(ResultsDisplay, GroupingShowsOneTree) {
  struct Case {
    int32_t groupBy;
    bool byType, byFixture;
    const TVirtualStringTree* active;
  } cases[] = {{1, false, true, &f.FixturesTree}, {0, true, false, &f.ResultsTree}, {2, false, false, &f.FixturesTree}};
  // The value 2 is neither of the two groupings: both trees are hidden, and ActiveTree still
  // answers with the fixtures tree.
  for (const Case& c : cases) {
    f.SetGroupBy(c.groupBy);
    EXPECT_EQ(f.ResultsTree.Visible(), c.byType) << c.groupBy;
    EXPECT_EQ(f.FixturesTree.Visible(), c.byFixture) << c.groupBy;
    EXPECT_EQ(f.ResultsTree.TreeOptions.VerticalScrollBar, c.byType) << c.groupBy;
    EXPECT_EQ(&f.ActiveTree(), c.active) << c.groupBy;
  }
}

TEST_F(ResultsDisplay, ResizingLaysOutTheStatusLineAndTheTrees) {
  f.TestProgress.SetVisible(true);
  // The status line takes the lowest 17 of 300 pixels, which leaves 283 for the tree. The progress
  // bar starts after the 176 pixels of the status text and gets the rest of the width, 500 - 176 =
  // 324.
  f.SetBounds(0, 0, 500, 300);
  EXPECT_EQ(f.StatusPanel.Width, 500);
  EXPECT_EQ(f.StatusPanel.Top, 283);
  EXPECT_EQ(f.TestProgress.Width, 324);
  EXPECT_EQ(f.TestProgress.Left, 176);
  EXPECT_EQ(f.ResultsTree.Height, 283);
  f.SetShowFilter(true);
  f.SetBounds(0, 0, 400, 300);
  EXPECT_EQ(f.TestProgress.Width, 224);
  EXPECT_EQ(f.TestProgress.Left, 176);
  EXPECT_EQ(f.ResultsTree.Top, 21);
  // The filter row takes 21 pixels at the top, so 300 - 21 - 17 = 262 are left for the tree.
  EXPECT_EQ(f.ResultsTree.Height, 262);
  f.SetBounds(0, 0, 100, 300);  // narrower than the status text's room: no progress bar
  EXPECT_EQ(f.TestProgress.Width, 0);
  // The left edge is held at the frame's width instead of 176, so the bar never starts outside the
  // frame and its width doesn't go below 0.
  EXPECT_EQ(f.TestProgress.Left, 100);

  // A paint draws the rows that fit into the tree's window.
  TTestResults batch;
  for (int i = 0; i < 40; ++i) batch.push_back(Result(Passed, "A", "T" + std::to_string(100 + i)));
  f.AddResults(batch);
  f.ResultsTree.FullExpand();
  // The height is made up of the filter row, the status line and 200 pixels for the tree. The 40
  // tests give more rows than fit, so the window sets the limit: 200 / 20 = 10.
  f.SetBounds(0, 0, 400, 21 + 17 + 200);
  EXPECT_EQ(f.ResultsTree.Paint().size(), 2u * 10);  // ten rows of 20 pixels, two columns
}

}  // namespace
