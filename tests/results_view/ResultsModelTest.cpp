// The results model: grouping into both trees, the keep-the-severer rule,
// runs, hiding, clearing and results of no known kind.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "ResultsViewSupport.h"

using enum TResultType;

namespace {

constexpr TResultType Unknown = UnknownResultType;

// A frame as the window prepares it: cleared before the settings apply.
class ResultsModel : public testing::Test {
 protected:
  ResultsModel() { f.ClearResults(); }
  std::string ByType() { return Dump(f, f.ResultsTree); }
  std::string ByFixture() { return Dump(f, f.FixturesTree); }
  TTestResultsFrame f;
};

TEST(ResultsFrameCreation, SixCategoryRootsInTheirOrderWithTriStateBoxes) {
  TTestResultsFrame f;
  ASSERT_EQ(f.ResultsTree.RootNodeCount(), 6u);
  const TResultType order[] = {Running, Error, Failed, Warning, Passed, Skipped};
  PVirtualNode root = f.ResultsTree.GetFirst();
  for (TResultType t : order) {
    EXPECT_EQ(f.CategoryNode(t), root) << TypeName(t);
    EXPECT_EQ(f.ResultsTree.CheckType(root), TCheckType::ctTriStateCheckBox);
    root = root->NextSibling;
  }
  EXPECT_TRUE(f.HideSkipped());
  EXPECT_FALSE(f.HidePassed());
  EXPECT_FALSE(f.HideWarnings());
  EXPECT_EQ(f.ResultsTree.DefaultNodeHeight(), 20);
  EXPECT_FALSE(f.FixturesTree.Visible());
}

TEST_F(ResultsModel, GroupsOneBatchIntoBothTrees) {
  TTestResult orphan = Result(Error, "", "TestX", "crash");
  orphan.ClassName = "TOrphan";
  f.AddResults({Result(Passed, "Proj.Calc", "TestAdd"), Result(Failed, "Proj.Calc", "TestSub", "boom"),
                Result(Skipped, "Proj.Calc", "TestMul"), Result(Passed, "Proj.Calc.Deep", "TestAdd"),
                Result(Warning, "Proj.Str", "TestLen", "slow"), orphan});
  EXPECT_EQ(ByType(),
            "Error open\n"
            "  .TestX Error open\n"
            "    msg: crash\n"
            "Failed open\n"
            "  Proj.Calc.TestSub Failed open\n"
            "    msg: boom\n"
            "Warning open\n"
            "  Proj.Str.TestLen Warning open\n"
            "    msg: slow\n"
            "Passed\n"
            "  Proj.Calc.TestAdd Passed\n"
            "  Proj.Calc.Deep.TestAdd Passed\n"
            "Skipped hidden\n"
            "  Proj.Calc.TestMul Skipped\n");
  EXPECT_EQ(ByFixture(),
            "[Proj] Failed open\n"
            "  [Calc] Failed open\n"
            "    TestAdd Passed\n"
            "    TestSub Failed open\n"
            "      msg: boom\n"
            "    [Deep] Passed\n"
            "      TestAdd Passed\n"
            "    TestMul Skipped hidden\n"
            "  [Str] Warning\n"
            "    TestLen Warning open\n"
            "      msg: slow\n"
            "[TOrphan] Error open\n"
            "  TestX Error open\n"
            "    msg: crash\n");
  EXPECT_EQ(f.NodeMapCount(), 6u);
  EXPECT_EQ(f.FindInNodeMap("Proj.Calc.TestSub").Node->Parent, f.CategoryNode(Failed));
  // New nodes start unchecked, with the check box their kind gives them.
  PVirtualNode calc = f.FixturesTree.GetFirstChild(f.FixturesTree.GetFirst());
  EXPECT_EQ(f.FixturesTree.CheckType(calc), TCheckType::ctTriStateCheckBox);
  EXPECT_EQ(f.FixturesTree.CheckType(calc->FirstChild), TCheckType::ctCheckBox);
  EXPECT_EQ(f.FixturesTree.CheckState(calc->FirstChild), TCheckState::csUncheckedNormal);
  PVirtualNode sub = f.FindInNodeMap("Proj.Calc.TestSub").Node;
  EXPECT_EQ(f.ResultsTree.CheckType(sub), TCheckType::ctCheckBox);
  EXPECT_EQ(f.ResultsTree.CheckType(sub->FirstChild), TCheckType::ctNone);
  EXPECT_TRUE(f.ResultsTree.MultiLine(sub->FirstChild));
}

TEST_F(ResultsModel, FixturePathsAreSplitAtEveryDot) {
  struct Case {
    std::string path, className;
    std::vector<std::string> segments;
  } cases[] =
      {
          {"A.B.C", "TFix", {"A", "B", "C"}}, {"", "TFix", {"TFix"}},
          {" .X", "TFix", {"TFix"}},  // a blank first segment
          {".X", "TFix", {"TFix"}},           {"A..B", "TFix", {"A", "", "B"}},
          {"A.", "TFix", {"A", ""}},          {"", "", {""}},
      };
  for (const Case& c : cases) {
    TTestResultsFrame frame;
    TTestResult r = Result(Passed, c.path, "T");
    r.ClassName = c.className;
    frame.AddResults({r});
    std::vector<std::string> segments;
    PVirtualNode test = frame.FixturesTree.GetLast();
    ASSERT_EQ(TTestResultsFrame::GetNodeKind(frame.FixturesTree, test), TNodeKind::nkTest);
    for (PVirtualNode n = frame.FixturesTree.NodeParent(test); n; n = frame.FixturesTree.NodeParent(n))
      segments.insert(segments.begin(), TTestResultsFrame::GetNodeResult(n)->TestName);
    EXPECT_EQ(segments, c.segments) << "path '" << c.path << "'";
    EXPECT_EQ(frame.FixturesTree.TotalCount(), c.segments.size() + 1) << "path '" << c.path << "'";
  }
}

// Reports of one test A.T, batch by batch; an empty batch stands for the
// start of a new run (ResetResults).
struct KeepCase {
  const char* name;
  std::vector<TTestResults> batches;
  const char* byType;
  const char* byFixture;
};

TTestResult T(TResultType type, const std::string& message = "", uint32_t duration = 0, const std::string& test = "T") {
  return Result(type, "A", test, message, duration);
}

TEST_F(ResultsModel, KeepsTheSevererResultOfARun) {
  const KeepCase cases[] = {
      {"running then passed",
       {{T(Running)}, {T(Passed, "", 5)}},
       "Passed\n  A.T Passed 5ms\n",
       "[A] Passed\n  T Passed 5ms\n"},
      {"failed then passed keeps failed with the later duration",
       {{T(Failed, "boom", 10)}, {T(Passed, "", 20)}},
       "Failed open\n  A.T Failed 20ms open\n    msg: boom\nPassed\n",
       "[A] Failed open\n  T Failed 20ms open\n    msg: boom\n"},
      {"passed then failed moves to the end of Failed and gains the message",
       {{T(Passed, "", 1), T(Failed, "x", 0, "U")}, {T(Failed, "boom", 2)}},
       "Failed open\n  A.U Failed open\n    msg: x\n  A.T Failed 2ms open\n    msg: boom\nPassed\n",
       "[A] Failed open\n  T Failed 2ms open\n    msg: boom\n  U Failed open\n    msg: x\n"},
      {"same kind twice keeps the first message",
       {{T(Failed, "first", 1)}, {T(Failed, "second", 2)}},
       "Failed open\n  A.T Failed 2ms open\n    msg: first\n",
       "[A] Failed open\n  T Failed 2ms open\n    msg: first\n"},
      {"error after failed replaces it",
       {{T(Failed, "f")}, {T(Error, "e")}},
       "Error open\n  A.T Error open\n    msg: e\nFailed\n",
       "[A] Error open\n  T Error open\n    msg: e\n"},
      {"skipped before passed in one batch",
       {{T(Skipped), T(Passed)}},
       "Passed\n  A.T Passed\n",
       "[A] Passed\n  T Passed\n"},
      {"skipped after passed in one batch",
       {{T(Passed), T(Skipped)}},
       "Passed\n  A.T Passed\n",
       "[A] Passed\n  T Passed\n"},
      {"running after a final result replaces it in the fixture tree only",
       {{T(Passed, "", 1)}, {T(Running)}},
       "Passed\n  A.T Passed 1ms\n",
       "[A] Running\n  T Running\n"},
      {"a new run's first report replaces a severer old one",
       {{T(Failed, "boom")}, {}, {T(Passed)}},
       "Failed\nPassed\n  A.T Passed\n",
       "[A] Passed\n  T Passed\n"},
      {"warning without message has no message node",
       {{T(Warning)}},
       "Warning open\n  A.T Warning\n",
       "[A] Warning\n  T Warning\n"},
  };
  for (const KeepCase& c : cases) {
    TTestResultsFrame frame;
    frame.ClearResults();
    for (const TTestResults& batch : c.batches) {
      if (batch.empty())
        frame.ResetResults();
      else
        frame.AddResults(batch);
    }
    EXPECT_EQ(Dump(frame, frame.ResultsTree), c.byType) << c.name;
    EXPECT_EQ(Dump(frame, frame.FixturesTree), c.byFixture) << c.name;
  }
}

TEST_F(ResultsModel, RunningReportsShowOnlyInTheFixtureTree) {
  f.AddResults({T(Running)});
  EXPECT_EQ(ByType(), "");
  EXPECT_EQ(ByFixture(), "[A] Running\n  T Running\n");
  EXPECT_EQ(f.NodeMapCount(), 0u);
  EXPECT_TRUE(f.TestProgress.Visible());
  EXPECT_EQ(f.TestProgress.FCount, 0);  // only final results advance the progress
}

// A test of a deeper path that bears the same name is another test: a report
// for A.B.T1 must not overwrite A.B.C.T1.
TEST_F(ResultsModel, SameTestNameOnADeeperPathStaysASecondTest) {
  f.AddResults({Result(Passed, "A.B.C", "T1")});
  f.ResetResults();
  f.AddResults({Result(Failed, "A.B", "T1", "x")});
  EXPECT_EQ(ByFixture(),
            "[A] Failed open\n"
            "  [B] Failed open\n"
            "    [C] Passed\n"
            "      T1 Passed\n"
            "    T1 Failed open\n"
            "      msg: x\n");
  EXPECT_EQ(ByType(), "Failed open\n  A.B.T1 Failed open\n    msg: x\nPassed\n  A.B.C.T1 Passed\n");
  // And the next report of either lands on its own node.
  f.AddResults({Result(Error, "A.B.C", "T1", "e")});
  EXPECT_EQ(TTestResultsFrame::GetNodeResult(f.FixturesTree.GetFirstChild(f.FixturesTree.GetFirstChild(
                                                 f.FixturesTree.GetFirstChild(f.FixturesTree.GetFirst()))))
                ->ResultType,
            Error);
}

TEST_F(ResultsModel, ResetResultsMarksEveryTestNotReported) {
  f.AddResults({T(Failed, "boom"), T(Passed, "", 0, "U"), Result(Running, "B", "V")});
  f.ResetResults();
  int tests = 0;
  for (TVirtualStringTree* tree : {&f.ResultsTree, &f.FixturesTree}) {
    for (PVirtualNode n = tree->GetFirst(); n; n = tree->GetNext(n)) {
      if (TTestResultsFrame::GetNodeKind(*tree, n) != TNodeKind::nkTest) continue;
      ++tests;
      EXPECT_FALSE(TTestResultsFrame::GetNodeResult(n)->HasResult) << TTestResultsFrame::GetNodeResult(n)->TestKey;
    }
  }
  EXPECT_EQ(tests, 5);
}

// The user ends a run while tests still run: they become Skipped, and the
// end-of-run pass gives every path node that showed Running the state of its
// children, at every level; no spinner is left once the program has ended.
TEST_F(ResultsModel, EndOfATerminatedRun) {
  f.AddResults({Result(Passed, "A.B", "T1"), Result(Running, "A.B", "T2"), Result(Running, "A.B.C", "T3"),
                Result(Failed, "A.B.C", "T4", "x")});
  f.TestProgress.FTotal = 2;
  EXPECT_EQ(ByFixture(),
            "[A] Running\n  [B] Running\n    T1 Passed\n    T2 Running\n    [C] Running\n      T3 Running\n"
            "      T4 Failed open\n        msg: x\n");
  f.ClearProgress();
  EXPECT_FALSE(f.TestProgress.Visible());
  EXPECT_EQ(f.TestProgress.Position(), 0);
  EXPECT_EQ(ByFixture(),
            "[A] Running\n  [B] Running\n    T1 Passed\n    T2 Skipped\n    [C] Running\n      T3 Skipped\n"
            "      T4 Failed open\n        msg: x\n");
  f.HandleSkippedTests();
  // Expansion stays as the last result left it.
  EXPECT_EQ(ByFixture(),
            "[A] Failed\n  [B] Failed\n    T1 Passed\n    T2 Skipped hidden\n    [C] Failed\n"
            "      T3 Skipped hidden\n      T4 Failed open\n        msg: x\n");
  EXPECT_EQ(ByType(), "Failed open\n  A.B.C.T4 Failed open\n    msg: x\nPassed\n  A.B.T1 Passed\n");
}

TEST_F(ResultsModel, EndOfRunPassHidesEmptyCategoriesAndShowsFilled) {
  f.AddResults({T(Failed, "boom"), T(Passed)});
  EXPECT_EQ(ByType(), "Failed open\n  A.T Failed open\n    msg: boom\nPassed\n");
  f.HandleSkippedTests();
  EXPECT_EQ(ByType(), "Failed open\n  A.T Failed open\n    msg: boom\n");
  f.SetHidePassed(true);
  f.AddResults({T(Passed, "", 0, "U")});
  f.HandleSkippedTests();
  EXPECT_EQ(ByType(), "Failed open\n  A.T Failed open\n    msg: boom\nPassed hidden\n  A.U Passed\n");
}

TEST_F(ResultsModel, EndOfRunPassSettlesGroupCheckStates) {
  f.AddResults({Result(Passed, "A.B", "T1"), Result(Passed, "A.B", "T2")});
  PVirtualNode passed = f.CategoryNode(Passed);
  f.ResultsTree.SetCheckState(passed, TCheckState::csCheckedNormal);  // checks both tests
  PVirtualNode a = f.FixturesTree.GetFirst();
  f.FixturesTree.SetCheckState(a, TCheckState::csCheckedNormal);
  // T2 now fails (it moves, keeping its check) and a new test T3 appears.
  f.ResetResults();
  f.AddResults({Result(Failed, "A.B", "T2", "x"), Result(Passed, "A.B", "T3")});
  PVirtualNode failed = f.CategoryNode(Failed);
  EXPECT_EQ(f.ResultsTree.CheckState(failed), TCheckState::csUncheckedNormal);  // not yet settled
  f.HandleSkippedTests();
  EXPECT_EQ(f.ResultsTree.CheckState(failed), TCheckState::csCheckedNormal);
  EXPECT_EQ(f.ResultsTree.CheckState(passed), TCheckState::csMixedNormal);  // T1 checked, T3 not
  EXPECT_EQ(f.FixturesTree.CheckState(a), TCheckState::csMixedNormal);
  EXPECT_EQ(f.FixturesTree.CheckState(a->FirstChild), TCheckState::csMixedNormal);
}

TEST_F(ResultsModel, HidingAResultType) {
  struct Case {
    TResultType type;
    void (TTestResultsFrame::*set)(bool);
    bool (TTestResultsFrame::*get)() const;
  } cases[] = {
      {Passed, &TTestResultsFrame::SetHidePassed, &TTestResultsFrame::HidePassed},
      {Skipped, &TTestResultsFrame::SetHideSkipped, &TTestResultsFrame::HideSkipped},
      {Warning, &TTestResultsFrame::SetHideWarnings, &TTestResultsFrame::HideWarnings},
  };
  for (const Case& c : cases) {
    TTestResultsFrame frame;
    frame.ClearResults();
    frame.SetHideSkipped(false);
    const std::string name = TypeName(c.type);
    // Hiding and showing a type without results leaves its root hidden.
    (frame.*c.set)(true);
    (frame.*c.set)(false);
    EXPECT_FALSE(frame.ResultsTree.IsVisible(frame.CategoryNode(c.type))) << name;

    frame.AddResults({Result(c.type, "A", "T"), Result(Failed, "A", "U")});
    (frame.*c.set)(true);
    EXPECT_TRUE((frame.*c.get)()) << name;
    // By type the root hides, its test keeps its flag; by fixture the test hides.
    EXPECT_EQ(Dump(frame, frame.ResultsTree),
              "Failed open\n  A.U Failed\n" +
                  std::string(c.type == Warning ? "Warning hidden open\n" : name + " hidden\n") + "  A.T " + name +
                  "\n")
        << name;
    // A Skipped report is added after the batch's other reports.
    const std::string t = "  T " + name + " hidden\n", u = "  U Failed\n";
    EXPECT_EQ(Dump(frame, frame.FixturesTree), "[A] Failed open\n" + (c.type == Skipped ? u + t : t + u)) << name;
    (frame.*c.set)(false);
    EXPECT_TRUE(frame.ResultsTree.IsVisible(frame.CategoryNode(c.type))) << name;
    PVirtualNode t2 = TTestResultsFrame::FindNodeWhere(frame.FixturesTree, nullptr, [](PVirtualNode n) {
      return TTestResultsFrame::GetNodeResult(n)->TestName == "T";
    });
    EXPECT_TRUE(frame.FixturesTree.IsVisible(t2)) << name;
  }
}

TEST_F(ResultsModel, HiddenTypeIsHiddenWhenAdded) {
  f.AddResults({Result(Skipped, "A.B", "T")});
  EXPECT_EQ(ByType(), "Skipped hidden\n  A.B.T Skipped\n");
  EXPECT_EQ(ByFixture(), "[A] Skipped hidden\n  [B] Skipped hidden\n    T Skipped hidden\n");
}

TEST_F(ResultsModel, ClearEmptiesTheView) {
  f.AddResults({T(Failed, "boom"), Result(Running, "B", "V"), T(Passed, "", 0, "U")});
  f.ResultsTree.SetCheckState(f.CategoryNode(Passed), TCheckState::csCheckedNormal);
  f.FilterEdit.SetText("zzz");
  f.StatusLabel.Caption = "3 tests";
  f.SetStatusImage(1);
  f.ResultsTree.SetSelected(f.FindInNodeMap("A.U").Node, true);
  f.ClearResults();
  EXPECT_EQ(ByType(), "");
  EXPECT_EQ(f.FixturesTree.TotalCount(), 0u);
  EXPECT_EQ(f.ResultsTree.TotalCount(), 6u);
  EXPECT_EQ(f.NodeMapCount(), 0u);
  EXPECT_EQ(f.FilterEdit.Text(), "");
  EXPECT_FALSE(f.FilterActive());
  EXPECT_EQ(f.StatusLabel.Caption, "");
  EXPECT_EQ(f.StatusImage.PictureIndex, -1);
  EXPECT_FALSE(f.StatusTimer.Enabled());
  EXPECT_FALSE(f.TestProgress.Visible());
  EXPECT_EQ(f.ResultsTree.SelectedCount(), 0u);
  for (PVirtualNode root = f.ResultsTree.GetFirst(); root; root = root->NextSibling)
    EXPECT_EQ(f.ResultsTree.CheckState(root), TCheckState::csUncheckedNormal);
  // The view takes new results as if fresh.
  f.AddResults({T(Passed)});
  EXPECT_EQ(ByType(), "Passed\n  A.T Passed\n");
  EXPECT_EQ(ByFixture(), "[A] Passed\n  T Passed\n");
}

// A "resulttype" that names no kind has no category, no icon and no state:
// such a result stays out of both trees and leaves a stored result alone.
TEST_F(ResultsModel, ResultOfNoKnownKindStaysOutOfBothTrees) {
  f.TestProgress.FTotal = 4;
  f.AddResults({Result(Unknown, "A", "X", "m")});
  EXPECT_EQ(ByType(), "");
  EXPECT_EQ(ByFixture(), "");
  EXPECT_EQ(f.NodeMapCount(), 0u);
  EXPECT_EQ(f.TestProgress.FCount, 1);  // it was reported, so it counts
  f.AddResults({T(Passed, "", 3), T(Unknown, "m", 9)});
  f.ClearProgress();
  f.HandleSkippedTests();
  f.FilterEdit.SetText("T");
  f.SetHidePassed(true);
  f.SetHidePassed(false);
  EXPECT_EQ(ByType(), "Passed\n  A.T Passed 3ms\n");
  EXPECT_EQ(ByFixture(), "[A] Passed\n  T Passed 3ms\n");
}

TEST_F(ResultsModel, ProgressAdvancesWithFinalResults) {
  f.TestProgress.FTotal = 4;
  f.AddResults({T(Passed), T(Running, "", 0, "U"), T(Failed, "x", 0, "V")});
  EXPECT_EQ(f.TestProgress.FCount, 2);
  EXPECT_EQ(f.TestProgress.Position(), 50);
  EXPECT_TRUE(f.TestProgress.Visible());
}

// Each step sets the position one past its target and back (two writes);
// the final step raises the maximum around it. A total of 0 or below counts
// as 1, so that the first result fills the bar.
TEST(ResultsProgress, AdvanceAgainstTheAnnouncedTotal) {
  struct Case {
    int32_t total, results, position, writes;
  } cases[] = {
      {4, 1, 25, 2}, {4, 4, 100, 7}, {3, 1, 33, 2}, {0, 1, 100, 1}, {-5, 2, 100, 2}, {200, 1, 0, 0}, {200, 2, 1, 2},
  };
  for (const Case& c : cases) {
    TProgressBar bar;
    bar.Reset();
    bar.PositionWrites = 0;
    bar.FTotal = c.total;
    for (int i = 0; i < c.results; ++i) bar.Advance();
    EXPECT_EQ(bar.Position(), c.position) << c.total << "/" << c.results;
    EXPECT_EQ(bar.PositionWrites, c.writes) << c.total << "/" << c.results;
    EXPECT_EQ(bar.Max(), 100);
  }
}

TEST_F(ResultsModel, OneBatchRepaintsEachTreeOnce) {
  TTestResults batch;
  for (int i = 0; i < 50; ++i)
    batch.push_back(Result(i % 7 ? Passed : Failed, "P.F" + std::to_string(i % 3), "T" + std::to_string(i), "m"));
  const uint32_t byType = f.ResultsTree.RepaintCount(), byFixture = f.FixturesTree.RepaintCount();
  f.AddResults(batch);
  EXPECT_EQ(f.ResultsTree.RepaintCount(), byType + 1);
  EXPECT_EQ(f.FixturesTree.RepaintCount(), byFixture + 1);
  EXPECT_FALSE(f.ResultsTree.IsUpdating());
  EXPECT_FALSE(f.FixturesTree.IsUpdating());
}

std::vector<uint32_t> Durations(TBaseVirtualTree& tree, PVirtualNode parent) {
  std::vector<uint32_t> d;
  for (PVirtualNode n = tree.GetFirstChild(parent); n; n = n->NextSibling)
    d.push_back(TTestResultsFrame::GetNodeResult(n)->Duration);
  return d;
}

// Durations are unsigned: a signed 32-bit difference would put 0x80000000
// before 0 and 0xFFFFFFFF before 5.
TEST_F(ResultsModel, SortsByDurationAsUnsignedNumbers) {
  const std::vector<uint32_t> given = {0x80000000u, 5, 0xFFFFFFFFu, 0, 0x7FFFFFFFu};
  const std::vector<uint32_t> ascending = {0, 5, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu};
  TTestResults batch;
  for (size_t i = 0; i < given.size(); ++i) batch.push_back(Result(Passed, "A", "T" + std::to_string(i), "", given[i]));
  f.AddResults(batch);
  EXPECT_EQ(Durations(f.ResultsTree, f.CategoryNode(Passed)), given);  // no sort column: order of arrival
  for (TVirtualStringTree* tree : {&f.ResultsTree, &f.FixturesTree}) {
    tree->Header.SetSortColumn(1);
    PVirtualNode parent = tree == &f.ResultsTree ? f.CategoryNode(Passed) : f.FixturesTree.GetFirst();
    EXPECT_EQ(Durations(*tree, parent), ascending);
    tree->Header.SetSortDirection(TSortDirection::sdDescending);
    EXPECT_EQ(Durations(*tree, parent), std::vector<uint32_t>(ascending.rbegin(), ascending.rend()));
  }
  // A result that arrives while sorted takes its place.
  f.AddResults({Result(Passed, "A", "T9", "", 6)});
  EXPECT_EQ(Durations(f.ResultsTree, f.CategoryNode(Passed)),
            (std::vector<uint32_t>{0xFFFFFFFFu, 0x80000000u, 0x7FFFFFFFu, 6, 5, 0}));
}

TEST_F(ResultsModel, SortsByNameWithoutRegardToCase) {
  // By type the text is FixtureName.TestName: "Ab.a" sorts after "A.gamma".
  f.AddResults({Result(Passed, "X.Ab", "a"), Result(Passed, "A", "beta"), Result(Passed, "A", "Alpha"),
                Result(Passed, "A", "gamma")});
  f.ResultsTree.Header.SetSortColumn(0);
  f.FixturesTree.Header.SetSortColumn(0);
  EXPECT_EQ(ByType(), "Passed\n  A.Alpha Passed\n  A.beta Passed\n  A.gamma Passed\n  X.Ab.a Passed\n");
  EXPECT_EQ(ByFixture(),
            "[A] Passed\n  Alpha Passed\n  beta Passed\n  gamma Passed\n[X] Passed\n  [Ab] Passed\n    a Passed\n");
}

// One result added on its own (no batch around it) while a sort column is
// set: the trees sort the new nodes once they hold their data, and they are
// initialised only once their kind is known.
TEST_F(ResultsModel, SingleResultsTakeTheirSortedPlace) {
  f.AddResults({Result(Passed, "B", "m")});
  f.ResultsTree.Header.SetSortColumn(0);
  f.FixturesTree.Header.SetSortColumn(0);
  for (const char* name : {"z", "a"}) f.AddResult(Result(Passed, "B", name));
  f.AddResult(Result(Passed, "A", "k"));
  EXPECT_EQ(ByType(), "Passed\n  A.k Passed\n  B.a Passed\n  B.m Passed\n  B.z Passed\n");
  EXPECT_EQ(ByFixture(), "[A] Passed\n  k Passed\n[B] Passed\n  a Passed\n  m Passed\n  z Passed\n");
  for (PVirtualNode n = f.FixturesTree.GetFirst(); n; n = f.FixturesTree.GetNext(n))
    EXPECT_EQ(f.FixturesTree.CheckType(n), n->FirstChild ? TCheckType::ctTriStateCheckBox : TCheckType::ctCheckBox)
        << TTestResultsFrame::GetNodeResult(n)->TestName;
}

// A path of very many segments is a deep tree: nothing may recurse along it
// or walk it once per node.
TEST_F(ResultsModel, DeepFixturePathsNeitherOverflowNorStall) {
  std::string path = "p";
  for (int i = 0; i < 100000; ++i) path += ".p";
  f.AddResults({Result(Failed, path, "T", "m"), Result(Passed, path + ".q", "U")});
  EXPECT_EQ(f.FixturesTree.TotalCount(), 100001u + 1 + 1 + 1 + 1);  // segments, T, its message, q, U
  EXPECT_EQ(TTestResultsFrame::GetNodeResult(f.FixturesTree.GetFirst())->ResultType, Failed);
  f.FixturesTree.SetCheckState(f.FixturesTree.GetFirst(), TCheckState::csCheckedNormal);
  f.FilterEdit.SetText("T");
  f.HandleSkippedTests();
  EXPECT_EQ(f.FixturesTree.CheckState(f.FixturesTree.GetFirst()), TCheckState::csCheckedNormal);
  f.ClearResults();
  EXPECT_EQ(f.FixturesTree.TotalCount(), 0u);
}

// Nodes that go leave the lookups with them: a later report makes new nodes
// instead of finding freed ones.
TEST_F(ResultsModel, DeletedNodesLeaveTheLookups) {
  f.AddResults({Result(Passed, "A.B", "T"), Result(Passed, "A.C", "U")});
  f.ResultsTree.DeleteNode(f.FindInNodeMap("A.B.T").Node);
  f.FixturesTree.DeleteNode(f.FixturesTree.GetFirstChild(f.FixturesTree.GetFirst()));  // [B] with T
  EXPECT_EQ(f.FindInNodeMap("A.B.T").Node, nullptr);
  EXPECT_EQ(f.NodeMapCount(), 1u);
  f.AddResults({Result(Failed, "A.B", "T", "x")});
  EXPECT_EQ(ByType(), "Failed open\n  A.B.T Failed open\n    msg: x\nPassed\n  A.C.U Passed\n");
  EXPECT_EQ(ByFixture(),
            "[A] Failed open\n  [C] Passed\n    U Passed\n  [B] Failed open\n    T Failed open\n      msg: x\n");
  // The path node the last result went to goes too.
  f.FixturesTree.DeleteNode(f.FixturesTree.GetLastChild(f.FixturesTree.GetFirst()));  // [B] again
  f.AddResults({Result(Passed, "A.B", "V")});
  EXPECT_EQ(ByFixture(), "[A] Passed\n  [C] Passed\n    U Passed\n  [B] Passed\n    V Passed\n");
}

TEST_F(ResultsModel, FindNodeWhereSearchesFromTheStartNodeInPreOrder) {
  f.AddResults({Result(Passed, "A.B", "T1"), Result(Passed, "A.B.C", "T1"), Result(Passed, "D", "T1")});
  auto named = [](const char* name) {
    return [name](PVirtualNode n) { return TTestResultsFrame::GetNodeResult(n)->TestName == name; };
  };
  TBaseVirtualTree& tree = f.FixturesTree;
  PVirtualNode a = tree.GetFirst(), b = a->FirstChild, c = b->LastChild, d = a->NextSibling;
  EXPECT_EQ(TTestResultsFrame::FindNodeWhere(tree, nullptr, named("T1")), b->FirstChild);
  EXPECT_EQ(TTestResultsFrame::FindNodeWhere(tree, c, named("T1")), c->FirstChild);
  EXPECT_EQ(TTestResultsFrame::FindNodeWhere(tree, d, named("D")), d);        // the start node itself counts
  EXPECT_EQ(TTestResultsFrame::FindNodeWhere(tree, c, named("D")), nullptr);  // never past its subtree
  EXPECT_EQ(TTestResultsFrame::FindNodeWhere(tree, nullptr, named("none")), nullptr);
}

}  // namespace
