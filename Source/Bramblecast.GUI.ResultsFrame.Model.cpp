#include "Bramblecast.GUI.ResultsFrame.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "Bramblecast.GUI.ResultsFrame.Internal.h"

using namespace ResultsFrameDetail;

// ---- Adding results ----

void TTestResultsFrame::AddResults(const TTestResults& results) {
  TUpdateScope update{&ResultsTree, &FixturesTree};
  ++FBatchDepth;
  try {
    for (const TTestResult& r : results)
      if (r.ResultType != TResultType::Skipped) AddResult(r);
    for (const TTestResult& r : results)
      if (r.ResultType == TResultType::Skipped) AddResult(r);
  } catch (...) {
    // What was added stays, with its path states settled; the error passes on.
    if (--FBatchDepth == 0) {
      try {
        SettlePendingFixtureStates();
      } catch (...) {
      }
    }
    throw;
  }
  if (--FBatchDepth == 0) SettlePendingFixtureStates();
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
  PVirtualNode resultsNode = byType ? AddToResultsTree(r) : nullptr;
  AddToFixturesTree(r, resultsNode, byType);
}

void TTestResultsFrame::AddResultGroupedByType(const TTestResult& r) { AddToResultsTree(r); }

void TTestResultsFrame::AddResultGroupedByFixture(const TTestResult& r) { AddToFixturesTree(r, nullptr, false); }

// The test node of R's key in ResultsTree, once it holds what R brings.
PVirtualNode TTestResultsFrame::AddToResultsTree(const TTestResult& r) {
  if (!IsResultType(r.ResultType)) return nullptr;
  // A sorted tree places a new node when the update ends, once it holds its
  // result (also when no batch is under way).
  TUpdateScope update{&ResultsTree};
  PVirtualNode cat = FCategoryNodes[Index(r.ResultType)];
  ResultsTree.SetVisible(cat, !FHidden[Index(r.ResultType)]);

  const uint64_t keyHash = std::hash<std::string_view>()(r.TestKey);
  PVirtualNode node = FNodeMap.Find(keyHash, [&](PVirtualNode n) { return GetNodeResult(n)->TestKey == r.TestKey; });
  if (node) {
    TTestResult& stored = *GetNodeResult(node);
    stored.Duration = r.Duration;
    if (stored.HasResult && stored.ResultType <= r.ResultType) return node;  // the severer result of this run stays
    if (stored.ResultType != r.ResultType) ResultsTree.MoveTo(node, cat, TVTNodeAttachMode::amAddChildLast);
  } else {
    node = ResultsTree.AddChild(cat);
    TNodeInfo& info = *GetNodeInfo(node);
    info.NodeKind = TNodeKind::nkTest;
    info.Result.TestKey = r.TestKey;  // the map's key lives in the node
    // With every fixture test linked to the node of its key, none has this
    // new key yet.
    info.PartnerKnown = FUnlinkedFixtureTests == 0;
    FNewResultsNode = node;
    ResultsTree.ReinitNode(node, false);
    FNodeMap.Insert(keyHash, node);
  }
  GetNodeInfo(node)->Result = r;
  ResultsTree.SetVisible(node, MatchesFilter(r.TestName));
  UpdateMessageNode(ResultsTree, node, r);
  if (cat->ChildCount == 1 && HasMessageType(r.ResultType)) ResultsTree.SetExpanded(cat, true);
  return node;
}

// ResultsNode is the test node of R's key in ResultsTree when ResultsNodeKnown
// (none: there is none); else it is looked up where needed.
void TTestResultsFrame::AddToFixturesTree(const TTestResult& r, PVirtualNode resultsNode, bool resultsNodeKnown) {
  // Also no node of a sorted tree is compared, and so initialised, before
  // its kind and name are set.
  TUpdateScope update{&FixturesTree};
  // Results come fixture by fixture: the path of the last one is at hand.
  PVirtualNode parent = FLastParent;
  if (!parent || r.Path != FLastPath || r.ClassName != FLastClassName) {
    std::vector<std::string> segments = SplitPath(r.Path);
    if (segments.empty() || Trim(segments.front()).empty()) segments = {r.ClassName};
    parent = FindOrAddFixturePath(segments);
    FLastPath = r.Path;
    FLastClassName = r.ClassName;
    FLastParent = parent;
  }

  // Only the path node's own tests: a test of the same name on a deeper path
  // is another test.
  PVirtualNode node = FindFixtureChild(parent, true, r.TestName);
  const bool isNew = !node;
  if (node) {
    TTestResult& stored = *GetNodeResult(node);
    AddToPathDurations(parent, r.Duration - stored.Duration);
    stored.Duration = r.Duration;
    if (stored.HasResult && stored.ResultType <= r.ResultType && r.ResultType != TResultType::Running) return;
  } else {
    node = AddFixtureChild(parent, TNodeKind::nkTest, r.TestName);
    AddToPathDurations(parent, r.Duration);
  }
  const bool keyChanges = isNew || GetNodeResult(node)->TestKey != r.TestKey;
  if (keyChanges && !isNew) UnlinkFixtureTest(node);
  SetFixtureResult(node, r, isNew);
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
  UpdateMessageNode(FixturesTree, node, r);
  if (FBatchDepth > 0)
    FPendingFixtureStates.push_back(parent);
  else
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
    PVirtualNode next = FindFixtureChild(current, false, segment);
    if (!next) {
      next = AddFixtureChild(current, TNodeKind::nkGroup, segment);
      GetNodeResult(next)->ResultType = TResultType::Skipped;
    }
    current = next;
  }
  return current;
}

void TTestResultsFrame::UpdateFixtureStates(PVirtualNode node) {
  for (; node; node = FixturesTree.NodeParent(node)) UpdateFixtureState(node);
}

// Skipped, the severest type of the children, or Running as soon as one
// child is Running.
TResultType TTestResultsFrame::FixtureStateOfChildren(PVirtualNode node) const {
  TResultType state = TResultType::Skipped;
  for (PVirtualNode c = node->FirstChild; c; c = c->NextSibling) {
    TResultType t = GetNodeResult(c)->ResultType;
    if (t == TResultType::Running) return t;
    state = std::min(state, t);
  }
  return state;
}

void TTestResultsFrame::UpdateFixtureState(PVirtualNode node) {
  const TResultType state = FixtureStateOfChildren(node);
  GetNodeResult(node)->ResultType = state;
  FixturesTree.SetExpanded(node, state == TResultType::Error || state == TResultType::Failed);
  FixturesTree.SetVisible(node, HasVisibleChild(FixturesTree, node));
}

// Each node's state depends only on its children, so settling every touched
// path node and its ancestors once, deepest first, ends where updating each
// result's chain in turn would end.
void TTestResultsFrame::SettlePendingFixtureStates() {
  if (FPendingFixtureStates.empty()) return;
  // Each node with its level; a chain is walked up only to the first node
  // already known, whose level gives the levels below it.
  std::vector<std::pair<int32_t, PVirtualNode>> nodes;
  std::unordered_map<PVirtualNode, int32_t> levels;
  std::vector<PVirtualNode> chain;
  for (PVirtualNode n : FPendingFixtureStates) {
    chain.clear();
    int32_t level = -1;  // of the node above the chain
    for (; n; n = FixturesTree.NodeParent(n)) {
      auto known = levels.find(n);
      if (known != levels.end()) {
        level = known->second;
        break;
      }
      chain.push_back(n);
    }
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
      levels.emplace(*it, ++level);
      nodes.emplace_back(level, *it);
    }
  }
  FPendingFixtureStates.clear();
  std::stable_sort(nodes.begin(), nodes.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  for (const auto& [level, n] : nodes) UpdateFixtureState(n);
}

void TTestResultsFrame::UpdateMessageNode(TBaseVirtualTree& tree, PVirtualNode node, const TTestResult& r) {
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
// without children depends on nothing else.
void TTestResultsFrame::ApplyFilter() {
  {
    TUpdateScope update{&ResultsTree};
    std::string text;
    ResultsTree.ForEachNodeUnordered([&](PVirtualNode n) {
      const TNodeInfo* info = GetNodeInfo(n);
      if (!info || info->NodeKind != TNodeKind::nkTest) return;
      text.assign(info->Result.FixtureName).append(".").append(info->Result.TestName);
      ResultsTree.SetVisible(n, MatchesFilter(text));
    });
  }
  UpdateFixtureVisibility();
}

void TTestResultsFrame::UpdateFixtureVisibility() {
  TUpdateScope update{&FixturesTree};
  // The nodes without children first; then the others, deepest first, so
  // that each one's children have settled before it (as they would going
  // backwards through pre-order).
  // Each node that becomes visible tells its parent, which so learns
  // whether it has a visible child without visiting its children again.
  std::vector<std::pair<int32_t, PVirtualNode>> parents;
  std::unordered_set<PVirtualNode> withVisibleChild;
  PVirtualNode lastTold = nullptr;  // siblings mostly lie side by side
  auto settle = [&](PVirtualNode n, bool visible) {
    FixturesTree.SetVisible(n, visible);
    if (visible && n->Parent != lastTold) withVisibleChild.insert(lastTold = n->Parent);
  };
  auto settleLeaf = [&](PVirtualNode n) {
    const TTestResult& r = *GetNodeResult(n);
    settle(n, !IsHidden(r.ResultType) && MatchesFilter(r.TestKey));
  };
  // The text of a key lies apart from its node: it is asked for when the
  // node is met, and the node settled a few nodes later.
  constexpr size_t Delay = 8;
  std::array<PVirtualNode, Delay> waiting{};
  size_t met = 0;
  FixturesTree.ForEachNodeUnordered([&](PVirtualNode n) {
    if (n->ChildCount > 0) {
      parents.emplace_back(0, n);
      return;
    }
    __builtin_prefetch(GetNodeResult(n)->TestKey.data());
    PVirtualNode& slot = waiting[met++ % Delay];
    if (slot) settleLeaf(slot);
    slot = n;
  });
  for (size_t i = 0; i < Delay; ++i)
    if (PVirtualNode n = waiting[(met + i) % Delay]) settleLeaf(n);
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
  for (const auto& [level, n] : parents) settle(n, withVisibleChild.contains(n));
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
      info.Result.ResultType = TResultType::Skipped;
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
  FPendingFixtureStates.clear();
  {
    // Both trees lose every test: so do the links between them.
    TFlagScope dropping(FDroppingAllNodes);
    for (TResultType t : AllTypes) {
      ResultsTree.DeleteChildren(FCategoryNodes[Index(t)]);
      ResultsTree.SetVisible(FCategoryNodes[Index(t)], false);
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
      info.Result.ResultType = FixtureStateOfChildren(n);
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
    GetNodeResult(top)->ResultType = state;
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
