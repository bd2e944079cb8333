// What the results view keeps up to date as results arrive and change, held
// against a count from scratch after every step: each path node's children
// by state, each category root's sum of durations, each node's number of
// visible children; and a result's texts, held once for all its nodes.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ResultsViewSupport.h"

using enum TResultType;

namespace {

// Every kept count of the frame against a recount; the first that differs,
// or empty.
std::string Recount(TTestResultsFrame& f) {
  for (TVirtualStringTree* tree : {&f.ResultsTree, &f.FixturesTree}) {
    const std::string name = tree == &f.ResultsTree ? "by type" : "by fixture";
    // The walk starts at the root node, whose count of visible children is kept like that of other
    // nodes. From there it steps to GetFirst, then on with GetNext. In an empty tree GetFirst
    // yields null, so just the root is checked.
    for (PVirtualNode n = tree->RootNode(); n; n = n == tree->RootNode() ? tree->GetFirst() : tree->GetNext(n)) {
      uint32_t visible = 0;
      for (PVirtualNode c = n->FirstChild; c; c = c->NextSibling) visible += tree->IsVisible(c);
      // Two things must match the recount: the answer of HasVisibleChildren, which takes null for
      // the root, and the number kept in ChildVisible. With two visible children the first must be
      // true and the second exactly 2.
      if (tree->HasVisibleChildren(n == tree->RootNode() ? nullptr : n) != (visible > 0) || n->ChildVisible != visible)
        return name + ": visible children of " + (n == tree->RootNode() ? "the root" : tree->Text(n, 0));
    }
  }
  for (TResultType t : {Error, Failed, Warning, Passed, Skipped, Running}) {
    PVirtualNode cat = f.CategoryNode(t);
    uint32_t sum = 0;
    // The sum takes in hidden children as well, since a category's duration doesn't depend on what
    // is shown.
    for (PVirtualNode c = cat->FirstChild; c; c = c->NextSibling) sum += TTestResultsFrame::GetNodeResult(c)->Duration;
    if (TTestResultsFrame::GetNodeResult(cat)->Duration != sum) return "duration of the category " + TypeName(t);
  }
  for (PVirtualNode n = f.FixturesTree.GetFirst(); n; n = f.FixturesTree.GetNext(n)) {
    TTestResultsFrame::TChildStates states{};
    // A node that is no group has nothing to count, so its states stay all zero and
    // FixtureChildStates must return zeros for it, even for a test that has a message node below
    // it.
    if (TTestResultsFrame::GetNodeKind(f.FixturesTree, n) == TNodeKind::nkGroup)
      for (PVirtualNode c = n->FirstChild; c; c = c->NextSibling) {
        // A child that is itself a path node counts once, with its own state; the tests deeper
        // down aren't looked at here.
        const auto t = static_cast<size_t>(TTestResultsFrame::GetNodeResult(c)->ResultType);
        // Types at or beyond ResultTypeCount share the one slot after the regular ones, so the
        // index stays within the array.
        ++states[std::min<size_t>(t, ResultTypeCount)];
      }
    if (f.FixtureChildStates(n) != states) return "states of the children of " + f.FixturesTree.Text(n, 0);
  }
  return "";
}

// Steps of a run as the window drives the frame.
struct Step {
  // Goes into the failure message, which names the step after which a count first went wrong.
  const char* name;
  std::function<void(TTestResultsFrame&)> apply;
};

Step Add(const char* name, TTestResults results) {
  // The results are captured by value, because the step runs long after the argument of Add is
  // gone. The same step can also be applied more than once.
  return {name, [results](TTestResultsFrame& f) { f.AddResults(results); }};
}

Step NewRun() {
  return {"a new run", [](TTestResultsFrame& f) {
            // ResetResults comes first: it keeps the nodes of the last run but lets new reports
            // replace their results, so that a pass may follow a failure. Within one run the
            // failure would stay.
            f.ResetResults();
            f.StartRun(10);
          }};
}

Step EndRun() {
  return {"the end of the run", [](TTestResultsFrame& f) {
            f.ClearProgress();
            f.FinishRun();
          }};
}

// A result with a class name set apart from its path. With the paths "" and " " but the same class
// and test name, two results have different keys and yet meet on one test node of the fixtures
// tree.
TTestResult Classed(TResultType type, const std::string& path, const std::string& className, const std::string& test,
                    uint32_t duration) {
  TTestResult r = Result(type, path, test, "", duration);
  r.ClassName = className;
  return r;
}

struct Scenario {
  const char* name;
  // Applied in order to one frame, so each step builds on what the steps before it left there.
  std::vector<Step> steps;
};

TEST(ResultsBookkeeping, CountsAndSumsAgreeWithARecountAfterEveryStep) {
  const Scenario scenarios[] = {
      {"a result moving between states",
       {NewRun(), Add("running", {Result(Running, "U.A", "T1", "", 0), Result(Running, "U.A", "T2", "", 0)}),
        Add("passed, then failed", {Result(Passed, "U.A", "T1", "", 10), Result(Failed, "U.A", "T2", "x", 20)}),
        Add("failed in the same run", {Result(Failed, "U.A", "T1", "y", 30)}),
        Add("passed after failed: the failure stays", {Result(Passed, "U.A", "T1", "", 40)}),
        Add("skipped and passed in one batch", {Result(Skipped, "U.B", "T3", "", 5), Result(Passed, "U.B", "T3", "", 6)}),
        Add("running again", {Result(Running, "U.B", "T4", "", 0)}), EndRun(), NewRun(),
        Add("passed after the failures of the last run",
            {Result(Passed, "U.A", "T1", "", 1), Result(Passed, "U.A", "T2", "", 2)}),
        Add("a warning, then an error", {Result(Warning, "U.B", "T3", "w", 3), Result(Error, "U.B", "T3", "e", 4)}),
        EndRun()}},
      {"the same test name under several paths",
       {Add("three paths", {Result(Passed, "A.B", "T1", "", 1), Result(Failed, "A.B.C", "T1", "x", 2),
                            Result(Running, "A", "T1", "", 3)}),
        Add("each again", {Result(Error, "A.B.C", "T1", "e", 4), Result(Passed, "A", "T1", "", 5),
                           Result(Warning, "A.B", "T1", "w", 6)}),
        Add("two keys on one fixture test", {Classed(Passed, "", "TFix", "T1", 7), Classed(Failed, " ", "TFix", "T1", 8)}),
        EndRun(), NewRun(), Add("the other key again", {Classed(Passed, "", "TFix", "T1", 9)}), EndRun()}},
      {"clearing and a new run",
       {NewRun(), Add("a run", {Result(Failed, "P.Q", "T1", "x", 100), Result(Running, "P.Q", "T2", "", 0)}),
        {"cleared while it runs", [](TTestResultsFrame& f) { f.ClearResults(); }},
        Add("after the clear", {Result(Passed, "P.Q", "T1", "", 7), Result(Skipped, "P.R", "T3", "", 8)}), EndRun(),
        {"cleared", [](TTestResultsFrame& f) { f.ClearResults(); }}, NewRun(),
        Add("a new run", {Result(Error, "P.Q", "T2", "e", 9), Result(Passed, "P.Q.S", "T1", "", 10)}), EndRun()}},
      {"hidden types and the filter",
       {Add("results", {Result(Passed, "H.A", "TestOne", "", 1), Result(Skipped, "H.A", "TestTwo", "", 2),
                        Result(Warning, "H.B", "TestThree", "w", 3), Result(Failed, "H.B", "Other", "x", 4)}),
        {"passed hidden", [](TTestResultsFrame& f) { f.SetHidePassed(true); }},
        {"warnings hidden", [](TTestResultsFrame& f) { f.SetHideWarnings(true); }},
        {"filtered", [](TTestResultsFrame& f) { f.FilterEdit.SetText("Test"); }},
        Add("while filtered", {Result(Passed, "H.C", "Nothing", "", 5), Result(Failed, "H.C", "TestFour", "y", 6)}),
        {"a filter that hides all", [](TTestResultsFrame& f) { f.FilterEdit.SetText("zzz"); }},
        Add("while all are hidden", {Result(Passed, "H.A", "TestFive", "", 7)}),
        {"skipped shown", [](TTestResultsFrame& f) { f.SetHideSkipped(false); }},
        {"no filter", [](TTestResultsFrame& f) { f.FilterEdit.SetText(""); }},
        {"all shown", [](TTestResultsFrame& f) {
           f.SetHidePassed(false);
           f.SetHideWarnings(false);
         }},
        EndRun()}},
  };
  for (const Scenario& s : scenarios) {
    // A fresh frame for each scenario, so no counts carry over from one to the next.
    TTestResultsFrame f;
    f.ClearResults();
    for (const Step& step : s.steps) {
      step.apply(f);
      // Checked after each step and not just at the end, since a later step could cancel out an
      // earlier miscount. The expectation isn't fatal, so the remaining steps still run.
      EXPECT_EQ(Recount(f), "") << s.name << ", after " << step.name;
    }
  }
}

// A path node's state comes from the kept counts: with one fixture of many
// tests, a change of any one of them shows at once, whichever it is.
TEST(ResultsBookkeeping, APathNodesStateFollowsAnyOfItsManyTests) {
  TTestResultsFrame f;
  f.ClearResults();
  TTestResults batch;
  for (int i = 0; i < 500; ++i) batch.push_back(Result(Passed, "Big", "T" + std::to_string(i), "", 1));
  f.AddResults(batch);
  // This pointer is used until the end of the test, which holds because neither ResetResults nor a
  // new report for a known test replaces the path node.
  PVirtualNode big = f.FixturesTree.GetFirst();
  EXPECT_EQ(TTestResultsFrame::GetNodeResult(big)->ResultType, Passed);
  f.ResetResults();
  // The change hits a test in the middle; T499 and T0 below are the last and the first. A state
  // read off just one end of the children would miss one of them.
  f.AddResults({Result(Failed, "Big", "T250", "x", 1)});
  EXPECT_EQ(TTestResultsFrame::GetNodeResult(big)->ResultType, Failed);
  EXPECT_TRUE(f.FixturesTree.Expanded(big));
  // Running outranks Failed on the path node. Once T499 has passed, the failure of T250 must show
  // again, which needs the count of failed children to be still 1.
  f.AddResults({Result(Running, "Big", "T499", "", 0)});
  EXPECT_EQ(TTestResultsFrame::GetNodeResult(big)->ResultType, Running);
  f.AddResults({Result(Passed, "Big", "T499", "", 1)});
  EXPECT_EQ(TTestResultsFrame::GetNodeResult(big)->ResultType, Failed);
  // Without the reset the pass of T250 would not replace its failure, and the path node would stay
  // Failed and expanded.
  f.ResetResults();
  f.AddResults({Result(Passed, "Big", "T250", "", 1)});
  EXPECT_EQ(TTestResultsFrame::GetNodeResult(big)->ResultType, Passed);
  EXPECT_FALSE(f.FixturesTree.Expanded(big));
  // Hidden, the path node follows whether any of its tests is shown.
  f.SetHidePassed(true);
  EXPECT_FALSE(f.FixturesTree.IsVisible(big));
  // One shown child among 500 is enough to bring the path node back.
  f.AddResults({Result(Warning, "Big", "T0", "w", 1)});
  EXPECT_TRUE(f.FixturesTree.IsVisible(big));
  EXPECT_EQ(Recount(f), "");
}

// A result's texts, as each node holds them, read back exactly: texts that
// repeat one another, empty ones, long ones and ones of several bytes.
TEST(ResultsBookkeeping, EveryNodeReadsBackTheTextsOfItsResult) {
  TTestResult plain = Result(Failed, "Unit.TFix", "TestA", "boom", 12);
  // All texts are equal here, so a store that shares or overlaps them must still return each one
  // whole.
  TTestResult repeated = Result(Error, "Same", "Same", "Same", 3);
  repeated.ClassName = repeated.MethodName = repeated.UnitName = repeated.Status = "Same";
  TTestResult empty;
  // Built by hand with path and test name left empty, so HasResult has to be set here. The message
  // matters: a Warning without one gets no message node, and the checks below need that node.
  empty.ResultType = Warning;
  empty.ExceptionMessage = "only a message";
  empty.HasResult = true;
  // The name has characters of two and four bytes in UTF-8, and the message of 70000 bytes is
  // longer than a 16-bit length could hold (65535).
  TTestResult wide = Result(Failed, "Ünït.Fïxtürë", "Tëst\xF0\x9F\x98\x80", std::string(70000, 'm'), 4);
  wide.UnitName = "Ünït";
  wide.MethodName = "Méthod";
  wide.Status = "stätus";
  // A negative number shows that the line is kept with its sign.
  wide.LineNumber = -5;
  for (const TTestResult& r : {plain, repeated, empty, wide}) {
    TTestResultsFrame f;
    f.ClearResults();
    f.AddResults({r});
    // The same result is looked up in both trees: its test node by type and its test node by
    // fixture. Their first children are added next, which makes four nodes.
    std::vector<PVirtualNode> nodes = {f.FindInNodeMap(r.TestKey).Node, f.FindFixtureTest(r.TestKey)};
    nodes.push_back(nodes[0]->FirstChild);  // the messages
    nodes.push_back(nodes[1]->FirstChild);
    for (PVirtualNode n : nodes) {
      ASSERT_TRUE(n) << r.TestKey;
      // Message nodes are held to the same standard as test nodes: they give back the whole
      // result, not just the message.
      EXPECT_EQ(TTestResultsFrame::GetNodeResult(n)->ToTestResult(), r) << r.TestKey;
    }
    // A record copied from a node keeps its texts once the view lets go of them.
    const TNodeResult kept = *TTestResultsFrame::GetNodeResult(nodes[0]);
    f.ClearResults();
    EXPECT_EQ(kept.ToTestResult(), r) << r.TestKey;
  }
}

}  // namespace
