#include "Bramblecast.GUI.ResultsFrame.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "Bramblecast.GUI.ResultsFrame.Internal.h"

using namespace ResultsFrameDetail;

// ---- Adding results ----

void TTestResultsFrame::AddResults(const TTestResults& results) {
  TUpdateScope update{&ResultsTree, &FixturesTree};
  for (const TTestResult& r : results)
    if (r.ResultType != TResultType::Skipped) AddResult(r);
  for (const TTestResult& r : results)
    if (r.ResultType == TResultType::Skipped) AddResult(r);
}

void TTestResultsFrame::AddResult(const TTestResult& r) {
  if (r.ResultType != TResultType::Running) TestProgress.Advance();
  TestProgress.SetVisible(true);
  // A result of no known kind has no category and no state to aggregate:
  // it stays out of both trees (it still counted for the progress).
  if (!IsResultType(r.ResultType)) return;
  // The node of ResultsTree is at hand for the link of the fixture test.
  const bool byType = r.ResultType != TResultType::Running;
  FNewResultsNode = nullptr;
  TIncoming in(r);
  Prepare(in, byType, true);
  PVirtualNode resultsNode = byType ? AddToResultsTree(in) : nullptr;
  AddToFixturesTree(in, resultsNode, byType);
}

void TTestResultsFrame::AddResultGroupedByType(const TTestResult& r) {
  TIncoming in(r);
  Prepare(in, true, false);
  AddToResultsTree(in);
}

void TTestResultsFrame::AddResultGroupedByFixture(const TTestResult& r) {
  TIncoming in(r);
  Prepare(in, false, true);
  AddToFixturesTree(in, nullptr, false);
}

void TTestResultsFrame::Prepare(TIncoming& in, bool byType, bool byFixture) {
  if (byType) {
    in.KeyHash = std::hash<std::string_view>()(in.R.TestKey);
    FNodeMap.Prefetch(in.KeyHash);
  }
  if (byFixture) {
    in.Parent = FixtureParentOf(in.R);
    in.TestHash = ChildHash(in.Parent, true, in.R.TestName);
    FFixtureChildren.Prefetch(in.TestHash);
  }
}

// The path node of R's tests, made when it is not there yet.
PVirtualNode TTestResultsFrame::FixtureParentOf(const TTestResult& r) {
  // Results come fixture by fixture: the path of the last one is at hand.
  if (FLastParent && r.Path == FLastPath && r.ClassName == FLastClassName) return FLastParent;
  std::vector<std::string> segments = SplitPath(r.Path);
  if (segments.empty() || Trim(segments.front()).empty()) segments = {r.ClassName};
  FLastParent = FindOrAddFixturePath(segments);
  FLastPath = r.Path;
  FLastClassName = r.ClassName;
  return FLastParent;
}

void TTestResultsFrame::AddToCategoryDuration(PVirtualNode category, uint32_t delta) {
  GetNodeResult(category)->Duration += delta;
}

// The test node of R's key in ResultsTree, once it holds what R brings.
PVirtualNode TTestResultsFrame::AddToResultsTree(TIncoming& in) {
  const TTestResult& r = in.R;
  if (!IsResultType(r.ResultType)) return nullptr;
  // A sorted tree places a new node when the update ends, once it holds its
  // result (also when no batch is under way).
  TUpdateScope update{&ResultsTree};
  PVirtualNode cat = FCategoryNodes[Index(r.ResultType)];
  ResultsTree.SetVisible(cat, !FHidden[Index(r.ResultType)]);

  const uint64_t keyHash = in.KeyHash;
  PVirtualNode node = FNodeMap.Find(keyHash, [&](PVirtualNode n) { return GetNodeResult(n)->TestKey == r.TestKey; });
  if (node) {
    TNodeResult& stored = *GetNodeResult(node);
    PVirtualNode oldCat = node->Parent;
    AddToCategoryDuration(oldCat, r.Duration - stored.Duration);
    stored.Duration = r.Duration;
    if (stored.HasResult && stored.ResultType <= r.ResultType) return node;  // the severer result of this run stays
    if (stored.ResultType != r.ResultType) {
      ResultsTree.MoveTo(node, cat, TVTNodeAttachMode::amAddChildLast);
      AddToCategoryDuration(oldCat, 0 - r.Duration);
      AddToCategoryDuration(cat, r.Duration);
    }
    stored = in.Record();
  } else {
    node = ResultsTree.AddChild(cat);
    TNodeInfo& info = *GetNodeInfo(node);
    info.NodeKind = TNodeKind::nkTest;
    info.Result = in.Record();  // the map's key lives in the node
    // With every fixture test linked to the node of its key, none has this
    // new key yet.
    info.PartnerKnown = FUnlinkedFixtureTests == 0;
    FNewResultsNode = node;
    ResultsTree.ReinitNode(node, false);
    FNodeMap.Insert(keyHash, node);
    AddToCategoryDuration(cat, r.Duration);
  }
  ResultsTree.SetVisible(node, MatchesFilter(r.TestName));
  UpdateMessageNode(ResultsTree, node, *GetNodeResult(node));
  if (cat->ChildCount == 1 && HasMessageType(r.ResultType)) ResultsTree.SetExpanded(cat, true);
  return node;
}

// ResultsNode is the test node of R's key in ResultsTree when ResultsNodeKnown
// (none: there is none); else it is looked up where needed.
void TTestResultsFrame::AddToFixturesTree(TIncoming& in, PVirtualNode resultsNode, bool resultsNodeKnown) {
  const TTestResult& r = in.R;
  // Also no node of a sorted tree is compared, and so initialised, before
  // its kind and name are set.
  TUpdateScope update{&FixturesTree};
  PVirtualNode parent = in.Parent;
  // Only the path node's own tests: a test of the same name on a deeper path
  // is another test.
  PVirtualNode node = FindFixtureChild(parent, in.TestHash, true, r.TestName);
  const bool isNew = !node;
  if (node) {
    TNodeResult& stored = *GetNodeResult(node);
    AddToPathDurations(parent, r.Duration - stored.Duration);
    stored.Duration = r.Duration;
    if (stored.HasResult && stored.ResultType <= r.ResultType && r.ResultType != TResultType::Running) return;
  } else {
    node = AddFixtureChild(parent, in.TestHash, TNodeKind::nkTest, in.Record());
    AddToPathDurations(parent, r.Duration);
  }
  const bool keyChanges = isNew || GetNodeResult(node)->TestKey != r.TestKey;
  if (keyChanges && !isNew) UnlinkFixtureTest(node);
  SetFixtureResult(node, in, isNew);
  if (keyChanges) {
    LinkFixtureTest(node, resultsNodeKnown ? resultsNode : FindInNodeMap(r.TestKey).Node);
  } else if (resultsNodeKnown && resultsNode) {
    // A test reported as running before its result: its fixture test had no
    // node in ResultsTree to link to, which now has one.
    TNodeInfo& f = *GetNodeInfo(node);
    if (f.PartnerKnown && !f.Partner) {
      // The only unlinked fixture test is then the only one of this new key.
      if (resultsNode == FNewResultsNode && FUnlinkedFixtureTests == 1) {
        TNodeInfo& ri = *GetNodeInfo(resultsNode);
        ri.PartnerKnown = true;
        ri.Partner = node;
      }
      f.Partner = resultsNode;
      --FUnlinkedFixtureTests;
    }
  }
  FixturesTree.SetVisible(node, MatchesFilter(r.TestName) && !IsHidden(r.ResultType));
  UpdateMessageNode(FixturesTree, node, *GetNodeResult(node));
  UpdateFixtureStates(parent);
}

// The path nodes above a test keep the sum of the durations of every test
// below them (32-bit, wrapping as the sum does), so that showing or sorting
// by it walks no subtree.
void TTestResultsFrame::AddToPathDurations(PVirtualNode pathNode, uint32_t delta) {
  if (delta == 0) return;
  for (PVirtualNode n = pathNode; n; n = FixturesTree.NodeParent(n)) GetNodeResult(n)->Duration += delta;
}

PVirtualNode TTestResultsFrame::FindOrAddFixturePath(const std::vector<std::string>& segments) {
  TUpdateScope update{&FixturesTree};
  PVirtualNode current = nullptr;  // the invisible root
  for (const std::string& segment : segments) {
    const uint64_t hash = ChildHash(current, false, segment);
    PVirtualNode next = FindFixtureChild(current, hash, false, segment);
    if (!next) next = AddFixtureChild(current, hash, TNodeKind::nkGroup, TNodeResult::Named(segment));
    current = next;
  }
  return current;
}

void TTestResultsFrame::UpdateFixtureStates(PVirtualNode node) {
  for (; node; node = FixturesTree.NodeParent(node)) UpdateFixtureState(node);
}

// ---- The states of the path nodes' children ----

namespace {

size_t StateSlot(TResultType t) { return IsResultType(t) ? static_cast<size_t>(t) : ResultTypeCount; }

}  // namespace

uint32_t TTestResultsFrame::ChildStatesSlot(PVirtualNode node) {
  const TNodeInfo* info = node ? GetNodeInfo(node) : nullptr;
  return info ? info->ChildStates : 0;
}

TTestResultsFrame::TChildStates TTestResultsFrame::FixtureChildStates(PVirtualNode pathNode) const {
  return FChildStates[ChildStatesSlot(pathNode)];
}

// A node of FixturesTree joins (+1) or leaves (-1) its parent's counts.
void TTestResultsFrame::CountFixtureChild(PVirtualNode node, int32_t delta) {
  if (const uint32_t slot = ChildStatesSlot(FixturesTree.NodeParent(node)))
    FChildStates[slot][StateSlot(GetNodeResult(node)->ResultType)] += delta;
}

void TTestResultsFrame::SetFixtureType(PVirtualNode node, TResultType t) {
  TNodeResult& r = *GetNodeResult(node);
  if (r.ResultType == t) return;
  CountFixtureChild(node, -1);
  r.ResultType = t;
  CountFixtureChild(node, +1);
}

// Skipped, the severest type of the children, or Running as soon as one
// child is Running.
TResultType TTestResultsFrame::FixtureStateOfChildren(PVirtualNode node) const {
  const TChildStates& states = FChildStates[ChildStatesSlot(node)];
  if (states[StateSlot(TResultType::Running)] > 0) return TResultType::Running;
  for (TResultType t : AllTypes)
    if (t == TResultType::Skipped || states[StateSlot(t)] > 0) return t;
  return TResultType::Skipped;
}

void TTestResultsFrame::UpdateFixtureState(PVirtualNode node) {
  const TResultType state = FixtureStateOfChildren(node);
  SetFixtureType(node, state);
  FixturesTree.SetExpanded(node, state == TResultType::Error || state == TResultType::Failed);
  FixturesTree.SetVisible(node, HasVisibleChild(FixturesTree, node));
}

void TTestResultsFrame::UpdateMessageNode(TBaseVirtualTree& tree, PVirtualNode node, const TTestResult& r) {
  UpdateMessageNode(tree, node, TNodeResult(r));
}

// The message node shares the texts of the result it shows.
void TTestResultsFrame::UpdateMessageNode(TBaseVirtualTree& tree, PVirtualNode node, const TNodeResult& r) {
  tree.DeleteChildren(node);
  if (!HasMessageType(r.ResultType) || r.ExceptionMessage.empty()) return;
  PVirtualNode message = tree.AddChild(node);
  TNodeInfo& info = *GetNodeInfo(message);
  info.NodeKind = TNodeKind::nkMessage;
  info.Result = r;
  tree.SetExpanded(node, true);
  tree.RepaintNode(message);
}

// ---- Filter ----

void TTestResultsFrame::FilterEditChange(TControl*) {
  const std::string_view text = Trim(FilterEdit.Text());
  FFilterActive = !text.empty();
  if (FFilterActive) {
    try {
      FRegEx = TRegEx(text, TRegExOption::roIgnoreCase | TRegExOption::roCompiled | TRegExOption::roNotEmpty);
    } catch (...) {
      // An expression that does not compile turns filtering off, silently.
      FFilterActive = false;
      FRegEx = TRegEx();
    }
  }
  ApplyFilter();
}

bool TTestResultsFrame::MatchesFilter(std::string_view s) const { return !FFilterActive || FRegEx.IsMatch(s); }

// Re-filtering visits every node in the order the nodes lie in memory, not
// from node to node along the tree's links: the visibility of a node
// without children depends on nothing else. The texts lie apart from their
// nodes: they are asked for a few nodes ahead.
void TTestResultsFrame::ApplyFilter() {
  {
    TUpdateScope update{&ResultsTree};
    std::string text;
    ForEachNodeFetchingAhead(
        ResultsTree,
        [](PVirtualNode n) {
          const TNodeInfo* info = GetNodeInfo(n);
          return info && info->NodeKind == TNodeKind::nkTest;
        },
        [](PVirtualNode n) { return GetNodeResult(n)->TestName.data(); },
        [&](PVirtualNode n) {
          const TNodeResult& r = *GetNodeResult(n);
          text.assign(r.FixtureName).append(".").append(r.TestName);
          ResultsTree.SetVisible(n, MatchesFilter(text));
        },
        [](PVirtualNode) {});
  }
  UpdateFixtureVisibility();
}

void TTestResultsFrame::UpdateFixtureVisibility() {
  TUpdateScope update{&FixturesTree};
  // The nodes without children first; then the others, deepest first, so
  // that each one's children have settled before it (as they would going
  // backwards through pre-order): the tests with a message, whose children
  // are all leaves, then the path nodes. The tree counts each node's visible
  // children, so a node with children learns from it whether it has a
  // visible one without visiting them again.
  std::vector<PVirtualNode> tests;
  std::vector<std::pair<int32_t, PVirtualNode>> parents;
  ForEachNodeFetchingAhead(
      FixturesTree, [](PVirtualNode n) { return n->ChildCount == 0; },
      [](PVirtualNode n) { return GetNodeResult(n)->TestKey.data(); },
      [&](PVirtualNode n) {
        const TNodeResult& r = *GetNodeResult(n);
        FixturesTree.SetVisible(n, !IsHidden(r.ResultType) && MatchesFilter(r.TestKey));
      },
      [&](PVirtualNode n) {
        if (GetNodeInfo(n)->NodeKind == TNodeKind::nkGroup)
          parents.emplace_back(0, n);
        else
          tests.push_back(n);
      });
  for (PVirtualNode n : tests) FixturesTree.SetVisible(n, HasVisibleChild(FixturesTree, n));
  // Each path node's level, every node's walk ending at an ancestor whose
  // level is known: a deep chain of paths costs its length, not its square.
  std::unordered_map<PVirtualNode, int32_t> levels;
  levels.reserve(parents.size());
  std::vector<PVirtualNode> chain;
  for (auto& [level, n] : parents) {
    chain.clear();
    int32_t known = -1;
    for (PVirtualNode p = n; p; p = FixturesTree.NodeParent(p)) {
      if (auto it = levels.find(p); it != levels.end()) {
        known = it->second;
        break;
      }
      chain.push_back(p);
    }
    for (size_t i = chain.size(); i-- > 0;) levels[chain[i]] = ++known;
    level = levels[n];
  }
  std::stable_sort(parents.begin(), parents.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  for (const auto& [level, n] : parents) FixturesTree.SetVisible(n, HasVisibleChild(FixturesTree, n));
}

void TTestResultsFrame::SetShowFilter(bool value) {
  FShowFilter = value;
  FilterEdit.SetVisible(value);
  // A control that cannot take the focus yet (the window is not shown) must
  // not keep the filter from being applied or dropped: each step on its own.
  if (value) {
    try {
      FilterEdit.SetFocus();
      FilterEdit.SelectAll();
    } catch (...) {
    }
    try {
      FilterEditChange(&FilterEdit);
    } catch (...) {
    }
  } else {
    FFilterActive = false;
    try {
      ActiveTree().SetFocus();
    } catch (...) {
    }
    try {
      ApplyFilter();
    } catch (...) {
    }
  }
}

// ---- Hiding ----

void TTestResultsFrame::SetResultTypeHidden(TResultType t, bool value) {
  if (!IsResultType(t)) return;
  FHidden[Index(t)] = value;
  PVirtualNode cat = FCategoryNodes[Index(t)];
  ResultsTree.SetVisible(cat, cat->ChildCount > 0 && !value);
  UpdateFixtureVisibility();
}

// ---- Resetting, clearing and the end of a run ----

void TTestResultsFrame::ResetResults() {
  for (PVirtualNode cat : FCategoryNodes)
    for (PVirtualNode n = cat->FirstChild; n; n = n->NextSibling) GetNodeResult(n)->HasResult = false;
  for (PVirtualNode n = FixturesTree.GetFirst(); n; n = FixturesTree.GetNext(n))
    if (GetNodeInfo(n)->NodeKind == TNodeKind::nkTest) GetNodeResult(n)->HasResult = false;
}

void TTestResultsFrame::ClearProgress() {
  TestProgress.Reset();
  TestProgress.SetVisible(false);
  for (PVirtualNode n = FixturesTree.GetFirst(); n; n = FixturesTree.GetNext(n)) {
    TNodeInfo& info = *GetNodeInfo(n);
    if (info.NodeKind == TNodeKind::nkTest && info.Result.ResultType == TResultType::Running) {
      SetFixtureType(n, TResultType::Skipped);
      FixturesTree.InvalidateNode(n);
    }
  }
}

void TTestResultsFrame::ClearResults() {
  ClearProgress();
  FilterEdit.SetText("");
  ResultsTree.ClearSelection();
  for (PVirtualNode n = ResultsTree.GetFirst(); n; n = ResultsTree.GetNext(n))
    if (!IsUnchecked(ResultsTree.CheckState(n))) ResultsTree.SetCheckState(n, TCheckState::csUncheckedNormal);
  // The indexes go first, so that the nodes need not leave them one by one.
  FNodeMap.Clear();
  FFixtureChildren.Clear();
  FFixtureKeys.Clear();
  FFixtureKeysBuilt = false;
  FChildStates.assign(1, TChildStates{});
  FFreeChildStates.clear();
  {
    // Both trees lose every test: so do the links between them.
    TFlagScope dropping(FDroppingAllNodes);
    for (TResultType t : AllTypes) {
      ResultsTree.DeleteChildren(FCategoryNodes[Index(t)]);
      ResultsTree.SetVisible(FCategoryNodes[Index(t)], false);
      GetNodeResult(FCategoryNodes[Index(t)])->Duration = 0;
    }
    FixturesTree.Clear();
    FUnlinkedFixtureTests = 0;
  }
  StopProgressAnimation();
  StatusTimer.SetEnabled(false);
  StatusLabel.Caption.clear();
  SetStatusImage(-1);
}

void TTestResultsFrame::HandleSkippedTests() {
  for (TResultType t : AllTypes) {
    PVirtualNode cat = FCategoryNodes[Index(t)];
    ResultsTree.SetVisible(cat, !FHidden[Index(t)] && cat->ChildCount > 0);
  }
  for (TResultType t : AllTypes) UpdateCheckStates(ResultsTree, FCategoryNodes[Index(t)]);
  // A path node keeps the state Running only while a test below it still
  // runs: once the run ended (a terminated run's running tests became
  // Skipped) it takes the state of its children, deepest nodes first
  // (backwards through pre-order). Its expansion stays.
  for (PVirtualNode n = FixturesTree.GetLast(); n; n = FixturesTree.GetPrevious(n)) {
    TNodeInfo& info = *GetNodeInfo(n);
    if (info.NodeKind == TNodeKind::nkGroup && info.Result.ResultType == TResultType::Running)
      SetFixtureType(n, FixtureStateOfChildren(n));
  }
  for (PVirtualNode top = FixturesTree.GetFirst(); top; top = top->NextSibling) {
    TResultType state = TResultType::Skipped;
    FixturesTree.IterateSubtree(
        top,
        [&](TBaseVirtualTree*, PVirtualNode n, void*, bool&) {
          const TNodeInfo& info = *GetNodeInfo(n);
          if (info.NodeKind == TNodeKind::nkTest) state = std::min(state, info.Result.ResultType);
        },
        nullptr);
    SetFixtureType(top, state);
    UpdateCheckStates(FixturesTree, top);
  }
  UpdateFixtureVisibility();
}

void TTestResultsFrame::UpdateCheckStates(TBaseVirtualTree& tree, PVirtualNode node) {
  // Children first, then the group from their states; without recursion, so
  // that a deep fixture path cannot exhaust the stack.
  auto isGroupWithChildren = [&](PVirtualNode n) {
    return GetNodeKind(tree, n) == TNodeKind::nkGroup && n->FirstChild != nullptr;
  };
  if (!node || !isGroupWithChildren(node)) return;
  struct TFrame {
    PVirtualNode Group;
    PVirtualNode Next;
    uint32_t Checked = 0, Unchecked = 0, Mixed = 0;
  };
  auto count = [&](TFrame& f, TCheckState s) {
    if (s == TCheckState::csUncheckedNormal || s == TCheckState::csUncheckedDisabled)
      ++f.Unchecked;
    else if (s == TCheckState::csCheckedNormal || s == TCheckState::csCheckedDisabled)
      ++f.Checked;
    else if (s == TCheckState::csMixedNormal)
      ++f.Mixed;
  };
  std::vector<TFrame> stack{{node, node->FirstChild}};
  while (!stack.empty()) {
    PVirtualNode child = stack.back().Next;
    if (child) {
      stack.back().Next = child->NextSibling;
      if (isGroupWithChildren(child))
        stack.push_back({child, child->FirstChild});
      else
        count(stack.back(), tree.CheckState(child));
      continue;
    }
    TFrame done = stack.back();
    stack.pop_back();
    TCheckState s = done.Mixed > 0 || (done.Checked > 0 && done.Unchecked > 0) ? TCheckState::csMixedNormal
                    : done.Checked > 0                                         ? TCheckState::csCheckedNormal
                                                                               : TCheckState::csUncheckedNormal;
    if (tree.CheckState(done.Group) != s) tree.SetCheckState(done.Group, s);
    if (!stack.empty()) count(stack.back(), tree.CheckState(done.Group));
  }
}
