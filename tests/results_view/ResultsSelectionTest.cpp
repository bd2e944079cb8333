// Selecting tests in the results view: check boxes kept in step across the
// two trees, the checked and focused tests handed on, navigation to the
// source, the clipboard, the popup menu and the actions.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "ResultsViewSupport.h"
#include "Vcl.Clipbrd.h"
#include "Vcl.Dialogs.h"

using enum TResultType;

namespace {

constexpr TCheckState Unchecked = TCheckState::csUncheckedNormal, Checked = TCheckState::csCheckedNormal,
                      Mixed = TCheckState::csMixedNormal;

// One letter per node in pre-order: x checked, . unchecked, ? mixed, and
// nothing for a node without a check box.
std::string Checks(TBaseVirtualTree& tree) {
  std::string s;
  for (PVirtualNode n = tree.GetFirst(); n; n = tree.GetNext(n)) {
    if (tree.CheckType(n) == TCheckType::ctNone) continue;
    const TCheckState c = tree.CheckState(n);
    s += IsChecked(c) ? 'x' : IsUnchecked(c) ? '.' : '?';
  }
  return s;
}

class ResultsSelection : public testing::Test {
 protected:
  ResultsSelection() {
    f.ClearResults();
    f.SetHideSkipped(false);
    // P.A: T1 Passed, T2 Failed; P.B: T3 Passed, T4 Skipped.
    f.AddResults({Result(Passed, "P.A", "T1"), Result(Failed, "P.A", "T2", "boom"), Result(Passed, "P.B", "T3"),
                  Result(Skipped, "P.B", "T4")});
    f.ResultsTree.FullExpand();
    f.FixturesTree.FullExpand();
  }
  PVirtualNode ByType(const std::string& key) { return f.FindInNodeMap(key).Node; }
  PVirtualNode ByFixture(const std::string& key) { return f.FindFixtureTest(key); }
  PVirtualNode Path(const std::string& segment) {
    for (PVirtualNode n = f.FixturesTree.GetFirst(); n; n = f.FixturesTree.GetNext(n))
      if (TTestResultsFrame::GetNodeKind(f.FixturesTree, n) == TNodeKind::nkGroup &&
          TTestResultsFrame::GetNodeResult(n)->TestName == segment)
        return n;
    return nullptr;
  }
  // The user clicks a node's check box with the mouse.
  void Click(TVirtualStringTree& tree, PVirtualNode node) {
    const TPoint p = tree.CheckBoxPoint(node);
    ASSERT_GE(p.X, 0) << "the node is not shown";
    tree.MouseDown(TMouseButton::mbLeft, 0, p.X, p.Y);
  }
  // The user double-clicks a node's label.
  void DoubleClick(TVirtualStringTree& tree, PVirtualNode node) {
    const TPoint p = tree.LabelPoint(node);
    ASSERT_GE(p.X, 0) << "the node is not shown";
    tree.MouseDown(TMouseButton::mbLeft, 0, p.X, p.Y);
    tree.DblClick();
  }
  TTestResultsFrame f;
};

// The letters of ResultsTree: the roots Running, Error, Failed, then T2, the
// roots Warning and Passed, then T1 T3, the root Skipped, then T4.
// FixturesTree: P A T1 T2 B T3 T4.
TEST_F(ResultsSelection, ChecksStayInStepAcrossTheTrees) {
  struct Case {
    const char* name;
    bool byFixture;  // the tree the user clicks in
    std::vector<std::string> clicks;
    const char* byType;
    const char* byFixtureChecks;
  } cases[] = {
      {"one test", false, {"P.A.T1"}, ".....?x...", "??x...."},
      {"a test in the other tree", true, {"P.B.T3"}, ".....?.x..", "?...?x."},
      {"a fixture checks its tests in both trees", true, {"A"}, "..xx.?x...", "?xxx..."},
      {"the root checks all", true, {"P"}, "..xx.xxxxx", "xxxxxxx"},
      {"a category checks its tests", false, {"Passed"}, ".....xxx..", "??x.?x."},
      {"a second click unchecks", false, {"P.A.T1", "P.A.T1"}, "..........", "......."},
      {"unchecking a fixture", true, {"P", "B"}, "..xx.?x...", "?xxx..."},
  };
  for (const Case& c : cases) {
    for (int tree : {1, 0}) {
      f.SetGroupBy(tree);
      f.actSelectNone.Execute();
    }
    ASSERT_EQ(Checks(f.ResultsTree), "..........") << c.name;
    ASSERT_EQ(Checks(f.FixturesTree), ".......") << c.name;
    f.SetGroupBy(c.byFixture ? 1 : 0);
    for (const std::string& node : c.clicks) {
      PVirtualNode n = node == "Passed"               ? f.CategoryNode(Passed)
                       : node.find('.') == std::string::npos ? Path(node)
                       : c.byFixture                  ? ByFixture(node)
                                                      : ByType(node);
      Click(f.ActiveTree(), n);
    }
    EXPECT_EQ(Checks(f.ResultsTree), c.byType) << c.name;
    EXPECT_EQ(Checks(f.FixturesTree), c.byFixtureChecks) << c.name;
    EXPECT_FALSE(f.ResultsTree.IsUpdating() || f.FixturesTree.IsUpdating()) << c.name;
  }
}

// The fixture tree's test of a key is found also for results that came
// after the first mirrored check, after a key changed, and after a clear.
TEST_F(ResultsSelection, MirroredChecksFindLaterResults) {
  Click(f.ResultsTree, ByType("P.A.T1"));
  f.AddResults({Result(Passed, "P.A", "T7")});
  TTestResult orphan = Result(Passed, "", "T8");
  orphan.ClassName = "X";  // hangs under [X] with the key ".T8"
  f.AddResults({orphan});
  f.ResultsTree.FullExpand();
  f.FixturesTree.FullExpand();
  Click(f.ResultsTree, ByType("P.A.T7"));
  EXPECT_EQ(f.FixturesTree.CheckState(ByFixture("P.A.T7")), Checked);
  f.ResetResults();
  f.AddResults({Result(Passed, "X", "T8")});  // the same fixture test, now with the key "X.T8"
  f.ResultsTree.FullExpand();
  Click(f.ResultsTree, ByType("X.T8"));
  EXPECT_EQ(f.FixturesTree.CheckState(Path("X")->FirstChild), Checked);
  Click(f.ResultsTree, ByType(".T8"));  // its old key names no fixture test any more
  EXPECT_EQ(f.FixturesTree.CheckState(Path("X")->FirstChild), Checked);

  f.ClearResults();
  f.AddResults({Result(Passed, "Q", "T1")});
  f.ResultsTree.FullExpand();
  f.FixturesTree.FullExpand();
  Click(f.ResultsTree, ByType("Q.T1"));
  EXPECT_EQ(f.FixturesTree.CheckState(ByFixture("Q.T1")), Checked);
  EXPECT_EQ(f.FixturesTree.CheckState(Path("Q")), Checked);
}

// Each check reaches the other tree's test of the same key, whatever came
// before: a test reported running first, a second fixture test of a key
// (the first in pre-order takes the check), nodes that went and came back.
TEST_F(ResultsSelection, MirroredChecksFollowTestsAsTheyComeAndGo) {
  f.AddResults({Result(Running, "P.C", "T5")});
  f.AddResults({Result(Passed, "P.C", "T5")});
  f.ResultsTree.FullExpand();
  f.FixturesTree.FullExpand();
  Click(f.ResultsTree, ByType("P.C.T5"));
  EXPECT_EQ(f.FixturesTree.CheckState(ByFixture("P.C.T5")), Checked);
  Click(f.FixturesTree, ByFixture("P.C.T5"));
  EXPECT_EQ(f.ResultsTree.CheckState(ByType("P.C.T5")), Unchecked);

  // A second fixture test under P.D with the key of P.A's T1.
  TTestResult twin = Result(Passed, "P.D", "T1");
  twin.TestKey = "P.A.T1";
  f.AddResults({twin});
  f.FixturesTree.FullExpand();
  PVirtualNode first = Path("A")->FirstChild, second = Path("D")->FirstChild;
  ASSERT_EQ(ByFixture("P.A.T1"), first);
  Click(f.ResultsTree, ByType("P.A.T1"));
  EXPECT_EQ(f.FixturesTree.CheckState(first), Checked);
  EXPECT_EQ(f.FixturesTree.CheckState(second), Unchecked);
  Click(f.FixturesTree, second);  // checked: the test by type stays checked
  Click(f.FixturesTree, second);  // unchecked: so is the test by type
  EXPECT_EQ(f.ResultsTree.CheckState(ByType("P.A.T1")), Unchecked);
  f.FixturesTree.DeleteNode(Path("A"));  // the twin is the only one left
  Click(f.ResultsTree, ByType("P.A.T1"));
  EXPECT_EQ(f.FixturesTree.CheckState(second), Checked);

  // Either node of a test goes; the other checks alone, and a later result
  // of the key links them again.
  f.FixturesTree.DeleteNode(ByFixture("P.B.T3"));
  Click(f.ResultsTree, ByType("P.B.T3"));
  EXPECT_EQ(f.ResultsTree.CheckState(ByType("P.B.T3")), Checked);
  f.ResultsTree.DeleteNode(ByType("P.C.T5"));
  Click(f.FixturesTree, ByFixture("P.C.T5"));
  EXPECT_EQ(f.FixturesTree.CheckState(ByFixture("P.C.T5")), Checked);
  f.ResetResults();
  f.AddResults({Result(Passed, "P.B", "T3"), Result(Failed, "P.C", "T5", "x")});
  f.ResultsTree.FullExpand();
  f.FixturesTree.FullExpand();
  Click(f.ResultsTree, ByType("P.C.T5"));  // checked, as the fixture test already was
  Click(f.ResultsTree, ByType("P.C.T5"));
  EXPECT_EQ(f.FixturesTree.CheckState(ByFixture("P.C.T5")), Unchecked);
  Click(f.FixturesTree, ByFixture("P.B.T3"));
  EXPECT_EQ(f.ResultsTree.CheckState(ByType("P.B.T3")), Checked);
  Click(f.FixturesTree, ByFixture("P.B.T3"));
  EXPECT_EQ(f.ResultsTree.CheckState(ByType("P.B.T3")), Unchecked);
}

// While one tree carries a check through its nodes the other takes the
// mirrored changes in one update: one repaint.
TEST_F(ResultsSelection, MirroredChecksRepaintTheOtherTreeOnce) {
  f.SetGroupBy(1);
  const uint32_t before = f.ResultsTree.RepaintCount();
  Click(f.FixturesTree, Path("P"));
  EXPECT_EQ(f.ResultsTree.RepaintCount(), before + 1);
}

TEST_F(ResultsSelection, HiddenTestsRefuseChecksButTakeUnchecks) {
  f.SetHidePassed(true);
  // By type only the root is hidden: select all checks the Passed tests, and
  // the fixture tree, where they are hidden, refuses them.
  f.SelectAll();
  EXPECT_EQ(Checks(f.ResultsTree), "..xx..xxxx");  // the hidden Passed root refuses, its tests take it
  EXPECT_EQ(Checks(f.FixturesTree), "??.x?.x");
  EXPECT_EQ(f.GetCheckedTests(), (std::vector<std::string>{"P.A.T2", "P.A.T1", "P.B.T3", "P.B.T4"}));
  f.SetGroupBy(1);
  EXPECT_EQ(f.GetCheckedTests(), (std::vector<std::string>{"P.A.T2", "P.B.T4"}));
  // Unchecking a hidden node is allowed.
  f.SetGroupBy(0);
  f.ResultsTree.SetCheckState(ByType("P.A.T1"), Unchecked);
  EXPECT_EQ(f.ResultsTree.CheckState(ByType("P.A.T1")), Unchecked);
  f.FixturesTree.SetCheckState(ByFixture("P.B.T4"), Unchecked);
  f.ResultsTree.SetCheckState(ByType("P.A.T1"), Checked);
  EXPECT_EQ(f.FixturesTree.CheckState(ByFixture("P.A.T1")), Unchecked);
}

// A click on the box of a mixed group whose visible nodes are all checked
// unchecks it; the same state set by the program checks the rest.
TEST_F(ResultsSelection, AMixedGroupsClickUnchecksWhenItsVisibleTestsAreChecked) {
  f.SetGroupBy(1);
  f.FixturesTree.SetCheckState(ByFixture("P.B.T3"), Checked);
  f.SetHideSkipped(true);  // T4 is hidden and unchecked
  PVirtualNode b = Path("B");
  ASSERT_EQ(f.FixturesTree.CheckState(b), Mixed);
  Click(f.FixturesTree, b);
  EXPECT_EQ(f.FixturesTree.CheckState(b), Unchecked);
  EXPECT_EQ(f.FixturesTree.CheckState(ByFixture("P.B.T3")), Unchecked);
  EXPECT_EQ(f.ResultsTree.CheckState(ByType("P.B.T3")), Unchecked);

  // The same by the space key on the focused node.
  f.FixturesTree.SetCheckState(ByFixture("P.B.T3"), Checked);
  f.FixturesTree.SetFocusedNode(b);
  f.FixturesTree.KeyDown(0x20);
  EXPECT_EQ(f.FixturesTree.CheckState(b), Unchecked);

  // Set by the program, the mixed group takes what is asked: T3 stays
  // checked and the hidden T4 refuses, so it stays mixed.
  f.FixturesTree.SetCheckState(ByFixture("P.B.T3"), Checked);
  f.FixturesTree.SetCheckState(b, Checked);
  EXPECT_EQ(f.FixturesTree.CheckState(b), Mixed);
  EXPECT_EQ(f.FixturesTree.CheckState(ByFixture("P.B.T3")), Checked);

  // A visible message node below keeps the rule from applying: A's click checks the rest.
  PVirtualNode a = Path("A");
  f.FixturesTree.SetCheckState(ByFixture("P.A.T1"), Checked);
  f.FixturesTree.SetCheckState(ByFixture("P.A.T2"), Checked);
  f.FixturesTree.SetCheckState(ByFixture("P.A.T1"), Unchecked);
  f.SetHidePassed(true);  // T1 hidden and unchecked, T2 checked with its message shown
  ASSERT_EQ(f.FixturesTree.CheckState(a), Mixed);
  Click(f.FixturesTree, a);
  EXPECT_EQ(f.FixturesTree.CheckState(a), Mixed);  // checking: T1 refuses as it is hidden
  EXPECT_EQ(f.FixturesTree.CheckState(ByFixture("P.A.T2")), Checked);

  // Only in the tree that is shown.
  f.SetGroupBy(0);
  f.SetHidePassed(false);
  f.ResultsTree.SetCheckState(ByType("P.B.T3"), Checked);
  f.SetHidePassed(true);
  ASSERT_EQ(f.FixturesTree.CheckState(b), Mixed);
  f.FixturesTree.ClickCheckBox(b);
  EXPECT_EQ(f.FixturesTree.CheckState(b), Mixed);
}

TEST_F(ResultsSelection, SelectAllInvertAndNone) {
  struct Step {
    const char* name;
    TAction TTestResultsFrame::*action;
    const char* byType;
    const char* byFixture;
  } steps[] = {
      {"select all", &TTestResultsFrame::actSelectAll, "..xx.xxxxx", "xxxxxxx"},
      {"none", &TTestResultsFrame::actSelectNone, "..........", "......."},
      {"invert from none", &TTestResultsFrame::actSelectInvert, "..xx.xxxxx", "xxxxxxx"},
  };
  for (const Step& s : steps) {
    const uint32_t repaints = f.FixturesTree.RepaintCount();
    (f.*s.action).Execute();
    EXPECT_EQ(Checks(f.ResultsTree), s.byType) << s.name;
    EXPECT_EQ(Checks(f.FixturesTree), s.byFixture) << s.name;
    if (s.action != &TTestResultsFrame::actSelectNone) {
      EXPECT_EQ(f.FixturesTree.RepaintCount(), repaints + 1) << s.name;
    }
  }
  f.actSelectNone.Execute();
  f.ResultsTree.SetCheckState(ByType("P.A.T1"), Checked);
  f.actSelectInvert.Execute();
  EXPECT_EQ(Checks(f.ResultsTree), "..xx.?.xxx");
  EXPECT_EQ(Checks(f.FixturesTree), "??.xxxx");
  EXPECT_TRUE(f.HasCheckedTests());
  f.actSelectNone.Execute();
  EXPECT_FALSE(f.HasCheckedTests());
  EXPECT_TRUE(f.GetCheckedTests().empty());
}

// A user's click while a run is under way: results that arrive afterwards
// start unchecked, the end of the run settles the groups, and the checked
// tests of the shown tree are handed on.
TEST_F(ResultsSelection, AClickDuringARun) {
  f.ResetResults();
  f.StartRun(5);
  f.AddResults({Result(Running, "P.A", "T1"), Result(Running, "P.C", "T5")});
  f.SetGroupBy(1);
  f.FixturesTree.FullExpand();
  Click(f.FixturesTree, Path("A"));
  EXPECT_EQ(f.GetCheckedTests(), (std::vector<std::string>{"P.A.T1", "P.A.T2"}));
  f.AddResults({Result(Passed, "P.A", "T1"), Result(Passed, "P.C", "T5"), Result(Passed, "P.C", "T6")});
  f.ClearProgress();
  f.FinishRun();
  EXPECT_EQ(f.FixturesTree.CheckState(Path("A")), Checked);
  EXPECT_EQ(f.FixturesTree.CheckState(Path("C")), Unchecked);
  EXPECT_EQ(f.FixturesTree.CheckState(Path("P")), Mixed);
  EXPECT_EQ(f.GetCheckedTests(), (std::vector<std::string>{"P.A.T1", "P.A.T2"}));
  f.SetGroupBy(0);
  EXPECT_EQ(f.GetCheckedTests(), (std::vector<std::string>{"P.A.T2", "P.A.T1"}));
}

TEST_F(ResultsSelection, FocusedTestsAndResult) {
  struct Case {
    const char* name;
    int32_t groupBy;
    std::function<PVirtualNode()> node;
    std::vector<std::string> tests;
  } cases[] = {
      {"nothing focused", 0, [] { return nullptr; }, {}},
      {"a test", 0, [&] { return ByType("P.A.T2"); }, {"P.A.T2"}},
      {"its message", 0, [&] { return ByType("P.A.T2")->FirstChild; }, {"P.A.T2"}},
      {"a test by fixture", 1, [&] { return ByFixture("P.B.T3"); }, {"P.B.T3"}},
      {"a message by fixture", 1, [&] { return ByFixture("P.A.T2")->FirstChild; }, {"P.A.T2"}},
      {"a fixture", 1, [&] { return Path("B"); }, {"P.B.T3", "P.B.T4"}},
      {"the root fixture", 1, [&] { return Path("P"); }, {"P.A.T1", "P.A.T2", "P.B.T3", "P.B.T4"}},
  };
  for (const Case& c : cases) {
    f.SetGroupBy(c.groupBy);
    PVirtualNode n = c.node();
    f.ActiveTree().SetFocusedNode(n);
    EXPECT_EQ(f.GetFocusedTests(), c.tests) << c.name;
    EXPECT_EQ(f.GetFocusedResult(), TTestResultsFrame::GetNodeResult(n)) << c.name;
    f.ActiveTree().SetFocusedNode(nullptr);
  }
}

TEST_F(ResultsSelection, APressBesideTheNodesClearsSelectionAndFocus) {
  PVirtualNode t1 = ByType("P.A.T1");
  DoubleClick(f.ResultsTree, t1);
  ASSERT_EQ(f.ResultsTree.FocusedNode(), t1);
  int changes = 0;
  f.ResultsTree.OnChange = [&](TBaseVirtualTree*, PVirtualNode) { ++changes; };
  f.ResultsTree.MouseDown(TMouseButton::mbRight, 0, 10, 5000);
  EXPECT_EQ(f.ResultsTree.FocusedNode(), nullptr);
  EXPECT_EQ(f.ResultsTree.SelectedCount(), 0u);
  EXPECT_EQ(changes, 1);
}

// ---- Navigation ----

struct TOpened {
  std::string File;
  int32_t Line, Column;
  std::string ClassName, MethodName;
  friend bool operator==(const TOpened&, const TOpened&) = default;
};

class ResultsNavigation : public testing::Test {
 protected:
  ResultsNavigation() {
    f.ClearResults();
    f.SetOnOpenFile([this](const std::string& file, int32_t line, int32_t column, const std::string& cls,
                           const std::string& method) { opened.push_back({file, line, column, cls, method}); });
    TDialogHost::Instance().Clear();
  }
  // Adds one failed test and double-clicks it or its message.
  void DoubleClickResult(TTestResult r, bool message) {
    f.ClearResults();
    f.AddResults({r});
    PVirtualNode n = f.FindInNodeMap(r.TestKey).Node;
    if (message) n = n->FirstChild;
    const TPoint p = f.ResultsTree.LabelPoint(n);
    f.ResultsTree.MouseDown(TMouseButton::mbLeft, 0, p.X, p.Y);
    f.ResultsTree.DblClick();
  }
  static TTestResult Failure(const std::string& message, const std::string& unit = "Calc.Tests", int32_t line = 42) {
    TTestResult r = Result(Failed, "Calc.Tests.TCalcTests", "TestAdd", message);
    r.UnitName = unit;
    r.LineNumber = line;
    r.MethodName = "TestAdd";
    r.ClassName = "TCalcTests";
    return r;
  }
  TTestResultsFrame f;
  std::vector<TOpened> opened;
};

TEST_F(ResultsNavigation, ADoubleClickOpensTheResultsSource) {
  const std::string assertion = "EAssertionFailed with message 'Assertion failure (C:\\src\\Calc.pas, line 42)'";
  struct Case {
    const char* name;
    TTestResult result;
    bool onMessage;
    std::vector<TOpened> opened;
  } cases[] = {
      {"a test at its line", Failure("x"), false, {{"Calc.Tests", 42, 1, "TCalcTests", "TestAdd"}}},
      {"a test without a line", Failure("x", "Calc.Tests", 0), false, {{"Calc.Tests", 0, 1, "TCalcTests", "TestAdd"}}},
      {"a test without a unit", Failure("x", ""), false, {}},
      {"a message without the assertion prefix", Failure("Expected 1"), true,
       {{"Calc.Tests", 42, 1, "TCalcTests", "TestAdd"}}},
      {"an assertion message", Failure(assertion), true, {{"C:\\src\\Calc.pas", 42, 1, "", ""}}},
      {"an assertion message's test", Failure(assertion), false, {{"Calc.Tests", 42, 1, "TCalcTests", "TestAdd"}}},
      {"an assertion without a location", Failure("EAssertionFailed with message 'Expected 1, got 2'"), true, {}},
      {"an assertion without a file", Failure("EAssertionFailed with message 'x (line 3)'"), true, {}},
      {"an assertion with a line below 1", Failure("EAssertionFailed with message 'x (a.pas, line -3)'"), true,
       {{"a.pas", 1, 1, "", ""}}},
      {"an assertion without a line", Failure("EAssertionFailed with message 'x (a.pas, line ?)'"), true,
       {{"a.pas", 1, 1, "", ""}}},
  };
  for (const Case& c : cases) {
    opened.clear();
    DoubleClickResult(c.result, c.onMessage);
    EXPECT_EQ(opened, c.opened) << c.name;
  }
  EXPECT_TRUE(TDialogHost::Instance().Shown().empty());
}

TEST_F(ResultsNavigation, ADoubleClickOnACheckBoxOrAGroupOpensNothing) {
  f.AddResults({Failure("x")});
  PVirtualNode test = f.FindInNodeMap("Calc.Tests.TCalcTests.TestAdd").Node;
  const TPoint box = f.ResultsTree.CheckBoxPoint(test);
  f.ResultsTree.SetFocusedNode(test);
  f.ResultsTree.MouseDown(TMouseButton::mbLeft, 0, box.X, box.Y);
  f.ResultsTree.DblClick();
  EXPECT_TRUE(opened.empty());

  PVirtualNode failed = f.CategoryNode(Failed);
  ASSERT_TRUE(f.ResultsTree.Expanded(failed));
  const TPoint label = f.ResultsTree.LabelPoint(failed);
  f.ResultsTree.MouseDown(TMouseButton::mbLeft, 0, label.X, label.Y);
  f.ResultsTree.DblClick();
  EXPECT_FALSE(f.ResultsTree.Expanded(failed));  // a group toggles
  f.ResultsTree.DblClick();
  EXPECT_TRUE(f.ResultsTree.Expanded(failed));
  EXPECT_TRUE(opened.empty());

  f.ResultsTree.SetFocusedNode(nullptr);
  f.ResultsTree.DblClick();
  f.NavigateToResult(true);
  EXPECT_TRUE(opened.empty());
}

TEST_F(ResultsNavigation, AnErrorWhileOpeningIsShownAndOthersPassOn) {
  const std::string assertion = "EAssertionFailed with message 'x (a.pas, line 3)'";
  f.SetOnOpenFile([](const std::string& file, int32_t, int32_t, const std::string&, const std::string&) {
    throw Exception("cannot open " + file);
  });
  DoubleClickResult(Failure(assertion), true);
  DoubleClickResult(Failure(assertion), false);
  const std::vector<TShownDialog> shown = TDialogHost::Instance().Shown();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].Message, "An error occured while parsing assert message: \r\ncannot open a.pas");
  EXPECT_EQ(shown[1].Message, "An error occured while parsing: \r\ncannot open Calc.Tests");
  EXPECT_EQ(shown[0].DlgType, TMsgDlgType::mtError);
  EXPECT_EQ(shown[0].Buttons, static_cast<TMsgDlgButtons>(mbOK));

  f.SetOnOpenFile([](const std::string&, int32_t, int32_t, const std::string&, const std::string&) {
    throw std::runtime_error("not ours");
  });
  EXPECT_THROW(DoubleClickResult(Failure(assertion), true), std::runtime_error);
}

TEST(ResultsAssertMessages, FileAndLineFromEachFormat) {
  struct Case {
    const char* message;
    const char* file;
    int32_t line;
  } cases[] = {
      {"EAssertionFailed with message 'Assertion failure (C:\\src\\Calc.pas, line 42)'", "C:\\src\\Calc.pas", 42},
      {"EAssertionFailed with message 'a, b (C:\\My Files\\x.pas, line 7)'", "C:\\My Files\\x.pas", 7},
      {"EAssertionFailed with message 'no parenthesis, line 9)'", "EAssertionFailed with message 'no parenthesis", 9},
      {"EAssertionFailed with message 'no comma (x.pas line 5)'", "", 5},
      {"EAssertionFailed with message 'x (x.pas, line ab)'", "x.pas", 0},
      {"EAssertionFailed with message 'x (x.pas, line 99999999999)'", "x.pas", 0},
      {"EAssertionFailed with message 'x (x.pas, line -2)'", "x.pas", -2},
      {"x)'", "", 0},
      {"", "", 0},
      {"7", "", 0},
  };
  for (const Case& c : cases) {
    const TTestResultsFrame::TAssertLocation l = TTestResultsFrame::ParseAssertMessage(c.message);
    EXPECT_EQ(l.FileName, c.file) << c.message;
    EXPECT_EQ(l.Line, c.line) << c.message;
  }
}

// ---- Clipboard, show in editor, popup and actions ----

TEST_F(ResultsSelection, CopyingTheFocusedNode) {
  const std::string longText(2500, 'y');
  f.AddResults({Result(Error, "P.A", "T9", longText)});
  f.ResultsTree.FullExpand();
  struct Case {
    const char* name;
    int32_t groupBy;
    std::function<PVirtualNode()> node;
    std::string text;
  } cases[] = {
      {"a test", 0, [&] { return ByType("P.A.T1"); }, "A.T1"},
      {"a message, whole", 0, [&] { return ByType("P.A.T9")->FirstChild; }, longText},
      {"a category", 0, [&] { return f.CategoryNode(Failed); }, "Failed (1)"},
      {"a fixture test", 1, [&] { return ByFixture("P.A.T2"); }, "T2"},
      {"a fixture", 1, [&] { return Path("A"); }, "A"},
  };
  for (const Case& c : cases) {
    f.SetGroupBy(c.groupBy);
    f.ActiveTree().SetFocusedNode(c.node());
    f.CopyToClipboard();
    EXPECT_EQ(Clipboard().AsText(), c.text) << c.name;
  }
  f.ActiveTree().SetFocusedNode(nullptr);
  const int32_t writes = Clipboard().WriteCount();
  f.CopyToClipboard();
  EXPECT_EQ(Clipboard().WriteCount(), writes);
}

TEST_F(ResultsSelection, ShowInEditorHandsOnTheWholeMessage) {
  const std::string longText(2500, 'z');
  f.AddResults({Result(Error, "P.A", "T9", longText)});
  std::vector<std::string> shown;
  f.actShowInEditor.Execute();  // no handler: nothing
  f.SetOnShowInEditor([&](const std::string& text) { shown.push_back(text); });
  f.actShowInEditor.Execute();  // nothing focused
  f.ResultsTree.SetFocusedNode(ByType("P.A.T9")->FirstChild);
  f.actShowInEditor.Execute();
  EXPECT_EQ(shown, std::vector<std::string>{longText});
}

TEST_F(ResultsSelection, ThePopupShowsWhatFitsTheFocusedNode) {
  ASSERT_EQ(f.ResultsTree.PopupMenu, &f.PopupMenu);
  std::vector<std::string> captions;
  for (int i = 0; i < f.PopupMenu.Items()->Count(); ++i) captions.push_back(f.PopupMenu.Items()->Items(i)->Caption);
  EXPECT_EQ(captions, (std::vector<std::string>{"Run selected test", "-", "Select all", "Invert selection",
                                                "Select none", "-", "Expand all", "Collapse all", "-",
                                                "Show in editor"}));
  struct Case {
    const char* name;
    int32_t groupBy;
    bool editorHandler;
    std::function<PVirtualNode()> node;
    bool run, showInEditor;
  } cases[] = {
      {"nothing focused", 0, true, [] { return nullptr; }, false, false},
      {"a test", 0, true, [&] { return ByType("P.A.T2"); }, true, false},
      {"a message", 0, true, [&] { return ByType("P.A.T2")->FirstChild; }, true, true},
      {"a message without a handler", 0, false, [&] { return ByType("P.A.T2")->FirstChild; }, true, false},
      {"a category", 0, true, [&] { return f.CategoryNode(Failed); }, false, false},
      {"a fixture", 1, true, [&] { return Path("A"); }, true, false},
  };
  for (const Case& c : cases) {
    f.SetGroupBy(c.groupBy);
    f.SetOnShowInEditor(c.editorHandler ? [](const std::string&) {} : TShowInEditorEvent());
    f.ActiveTree().SetFocusedNode(c.node());
    f.ActiveTree().MouseUp(TMouseButton::mbRight, 0, 5, 5);  // the right button opens the menu
    EXPECT_EQ(f.miRunSelectedTest->Visible, c.run) << c.name;
    EXPECT_EQ(f.miShowInEditor->Visible, c.showInEditor) << c.name;
    EXPECT_TRUE(f.miSelectAll->Visible && f.miCollapseAll->Visible) << c.name;
  }
  EXPECT_EQ(f.PopupMenu.PopupCount, static_cast<int32_t>(std::size(cases)));
}

TEST_F(ResultsSelection, ActionsAndTheirMenuItems) {
  struct Case {
    TAction* action;
    TMenuItem* item;
    const char* caption;
    int32_t image;
  } cases[] = {
      {&f.actSelectAll, f.miSelectAll, "Select all", 5},       {&f.actSelectInvert, f.miSelectInvert, "Invert selection", 6},
      {&f.actSelectNone, f.miSelectNone, "Select none", 7},    {&f.actShowInEditor, f.miShowInEditor, "Show in editor", -1},
      {&f.actExpandAll, f.miExpandAll, "Expand all", 8},       {&f.actCollapseAll, f.miCollapseAll, "Collapse all", 9},
      {&f.actRunSelectedTest, f.miRunSelectedTest, "Run selected test", -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.action->Caption, c.caption);
    EXPECT_EQ(c.action->ImageIndex, c.image) << c.caption;
    EXPECT_EQ(c.item->Action(), c.action) << c.caption;
    EXPECT_EQ(c.action->ActionList(), &f.ActionList) << c.caption;
  }
  EXPECT_EQ(f.ActionList.Images, &f.TreeImages);
  EXPECT_EQ(f.TreeImages.Count(), 22);

  // The window supplies what "Run selected test" does.
  std::vector<std::string> run;
  f.actRunSelectedTest.OnExecute = [&](TObject*) { run = f.GetFocusedTests(); };
  f.ResultsTree.SetFocusedNode(ByType("P.B.T3"));
  f.miRunSelectedTest->Click();
  EXPECT_EQ(run, std::vector<std::string>{"P.B.T3"});

  f.miCollapseAll->Click();
  EXPECT_FALSE(f.ResultsTree.Expanded(f.CategoryNode(Failed)));
  f.miExpandAll->Click();
  EXPECT_TRUE(f.ResultsTree.Expanded(f.CategoryNode(Passed)));
  f.miSelectAll->Click();
  EXPECT_EQ(Checks(f.FixturesTree), "xxxxxxx");
}

}  // namespace
