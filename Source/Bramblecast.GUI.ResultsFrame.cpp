#include "Bramblecast.GUI.ResultsFrame.h"

#include <algorithm>
#include <unordered_map>

namespace {

constexpr TResultType AllTypes[] = {TResultType::Error,  TResultType::Failed,  TResultType::Warning,
                                    TResultType::Passed, TResultType::Skipped, TResultType::Running};
static_assert(std::size(AllTypes) == ResultTypeCount);

bool HasMessageType(TResultType t) {
  return t == TResultType::Error || t == TResultType::Failed || t == TResultType::Warning;
}

// Removes leading and trailing blanks and control characters.
std::string_view Trim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
  return s.substr(b, e - b);
}

// Splits at every "."; empty segments stay, an empty text gives none.
std::vector<std::string> SplitPath(const std::string& path) {
  std::vector<std::string> segments;
  if (path.empty()) return segments;
  size_t start = 0;
  for (;;) {
    size_t dot = path.find('.', start);
    segments.emplace_back(path, start, dot == std::string::npos ? std::string::npos : dot - start);
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  return segments;
}

// Ordering without regard to the case of ASCII letters.
int32_t CompareText(std::string_view a, std::string_view b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x >= 'A' && x <= 'Z') x += 'a' - 'A';
    if (y >= 'A' && y <= 'Z') y += 'a' - 'A';
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

// CompareText of A1 + "." + A2 and B1 + "." + B2, without building them.
int32_t CompareJoined(std::string_view a1, std::string_view a2, std::string_view b1, std::string_view b2) {
  auto at = [](std::string_view x, std::string_view y, size_t i) -> int {
    unsigned char c = i < x.size() ? x[i] : i == x.size() ? '.' : y[i - x.size() - 1];
    return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c;
  };
  const size_t na = a1.size() + 1 + a2.size(), nb = b1.size() + 1 + b2.size();
  for (size_t i = 0; i < std::min(na, nb); ++i) {
    int x = at(a1, a2, i), y = at(b1, b2, i);
    if (x != y) return x < y ? -1 : 1;
  }
  return na == nb ? 0 : na < nb ? -1 : 1;
}

int32_t CompareDuration(uint32_t a, uint32_t b) { return a < b ? -1 : a > b ? 1 : 0; }

// Ends the updates of the given trees in order when the scope ends, also on
// an exception.
class TUpdateScope {
 public:
  explicit TUpdateScope(std::initializer_list<TBaseVirtualTree*> trees) {
    for (TBaseVirtualTree* t : trees) {
      t->BeginUpdate();
      trees_[count_++] = t;
    }
  }
  ~TUpdateScope() {
    for (size_t i = 0; i < count_; ++i) trees_[i]->EndUpdate();
  }
  TUpdateScope(const TUpdateScope&) = delete;
  TUpdateScope& operator=(const TUpdateScope&) = delete;

 private:
  std::array<TBaseVirtualTree*, 2> trees_{};
  size_t count_ = 0;
};

}  // namespace

// ---- Tree helper ----

PVirtualNode TBaseVirtualTreeHelper::FindNodeWhere(TBaseVirtualTree& tree, PVirtualNode start,
                                                   const std::function<bool(PVirtualNode)>& predicate) {
  return tree.IterateSubtree(
      start, [&](TBaseVirtualTree*, PVirtualNode node, void*, bool& abort) { abort = predicate(node); }, nullptr,
      false);
}

// ---- Node index ----

void TNodeIndex::Insert(uint64_t hash, PVirtualNode node) {
  if ((size_ + 1) * 4 > slots_.size() * 3) Grow();
  size_t i = hash & mask_;
  while (slots_[i].Node) i = (i + 1) & mask_;
  slots_[i] = {hash, node};
  ++size_;
}

bool TNodeIndex::Erase(uint64_t hash, PVirtualNode node) {
  if (slots_.empty()) return false;
  size_t i = hash & mask_;
  while (slots_[i].Node != node) {
    if (!slots_[i].Node) return false;
    i = (i + 1) & mask_;
  }
  // Shift back every following entry of the run that may move into the hole.
  for (size_t j = (i + 1) & mask_; slots_[j].Node; j = (j + 1) & mask_) {
    const size_t home = slots_[j].Hash & mask_;
    const bool stays = i <= j ? (i < home && home <= j) : (i < home || home <= j);
    if (stays) continue;
    slots_[i] = slots_[j];
    i = j;
  }
  slots_[i] = {};
  --size_;
  return true;
}

void TNodeIndex::Clear() {
  slots_.clear();
  mask_ = 0;
  size_ = 0;
}

void TNodeIndex::Grow() {
  std::vector<TSlot> old = std::move(slots_);
  slots_.assign(old.empty() ? 64 : old.size() * 2, TSlot{});
  mask_ = slots_.size() - 1;
  for (const TSlot& s : old) {
    if (!s.Node) continue;
    size_t i = s.Hash & mask_;
    while (slots_[i].Node) i = (i + 1) & mask_;
    slots_[i] = s;
  }
}

// ---- Progress bar ----

void TProgressBar::Reset() {
  SetPosition(0);
  FCount = 0;
}

void TProgressBar::Advance() {
  ++FCount;
  const int64_t target = int64_t{Max()} * FCount / std::max<int32_t>(1, FTotal);
  if (target <= Position()) return;
  if (target < Max()) {
    SetPosition(static_cast<int32_t>(target + 1));
    SetPosition(static_cast<int32_t>(target));
  } else {
    SetMax(Max() + 1);
    SetPosition(Max());
    SetMax(Max() - 1);
  }
}

// ---- Creation ----

TTestResultsFrame::TTestResultsFrame() {
  for (TControl* c : std::initializer_list<TControl*>{&ResultsTree, &FixturesTree, &FilterEdit, &StatusPanel})
    c->SetParent(this);
  for (TControl* c : std::initializer_list<TControl*>{&StatusImage, &StatusLabel, &ProgressImage, &TestProgress})
    c->SetParent(&StatusPanel);
  StatusPanel.Height = 17;
  StatusImage.Left = 3;
  StatusLabel.Left = 25;
  ProgressImage.Left = 3;
  ProgressImage.Transparent = true;
  ProgressImage.SetVisible(false);
  TestProgress.SetVisible(false);
  FilterEdit.SetVisible(false);
  FixturesTree.SetVisible(false);
  StatusTimer.SetInterval(1000);
  StatusTimer.SetEnabled(true);
  AnimationTimer.SetInterval(120);
  AnimationTimer.SetEnabled(false);

  for (TVirtualStringTree* tree : {&ResultsTree, &FixturesTree}) {
    TVirtualTreeOptions& o = tree->TreeOptions;
    o.AutoSort = true;
    o.AutoTristateTracking = true;
    o.CheckSupport = true;
    o.VariableNodeHeight = true;
    o.ShowRoot = true;
    o.FullRowSelect = true;
    o.RightClickSelect = true;
    o.MiddleClickSelect = true;
    tree->HintMode = TVTHintMode::hmHintAndDefault;
    tree->Header.AddColumn("Name", 206);
    tree->Header.AddColumn("Duration", 110, TAlignment::taRightJustify);
    tree->Header.Columns[1].MinWidth = 80;
    tree->OnFreeNode = [this](TBaseVirtualTree* s, PVirtualNode n) { TreeFreeNode(s, n); };
  }
  FixturesTree.TreeOptions.IncrementalSearch = true;
  ResultsTree.OnInitNode = [this](TBaseVirtualTree* s, PVirtualNode p, PVirtualNode n) {
    ResultsTreeInitNode(s, p, n);
  };
  FixturesTree.OnInitNode = [this](TBaseVirtualTree* s, PVirtualNode p, PVirtualNode n) {
    FixturesTreeInitNode(s, p, n);
  };
  ResultsTree.OnCompareNodes = [this](TBaseVirtualTree* s, PVirtualNode a, PVirtualNode b, TColumnIndex c, int32_t& r) {
    ResultsTreeCompareNodes(s, a, b, c, r);
  };
  FixturesTree.OnCompareNodes = [this](TBaseVirtualTree* s, PVirtualNode a, PVirtualNode b, TColumnIndex c,
                                       int32_t& r) { FixturesTreeCompareNodes(s, a, b, c, r); };
  FilterEdit.OnChange = [this](TControl* s) { FilterEditChange(s); };

  FHidden[Index(TResultType::Skipped)] = true;
  ResultsTree.SetNodeDataType<TNodeInfo>();
  FixturesTree.SetNodeDataType<TNodeInfo>();
  ResultsTree.SetRootNodeCount(ResultTypeCount);
  ResultsTree.ValidateNode(nullptr, false);  // the init handler fills FCategoryNodes
  for (TVirtualStringTree* tree : {&ResultsTree, &FixturesTree})
    tree->SetDefaultNodeHeight(tree->DefaultNodeHeight() + 2);
}

TTestResultsFrame::~TTestResultsFrame() {
  // The trees free their nodes through this frame's handler: do it while the
  // frame is whole (and without the indexes, which would only be emptied).
  FNodeMap.Clear();
  FFixtureChildren.Clear();
  ResultsTree.Clear();
  FixturesTree.Clear();
}

// ---- Node records ----

bool TTestResultsFrame::HasVisibleChild(TBaseVirtualTree& tree, PVirtualNode node) {
  return tree.GetFirstVisibleChild(node) != nullptr;
}

TNodeMapInfo TTestResultsFrame::FindInNodeMap(std::string_view testKey) const {
  return {FNodeMap.Find(std::hash<std::string_view>()(testKey),
                        [&](PVirtualNode n) { return GetNodeResult(n)->TestKey == testKey; })};
}

// A node that goes also leaves the index that finds it.
void TTestResultsFrame::TreeFreeNode(TBaseVirtualTree* sender, PVirtualNode node) {
  const TNodeInfo& info = *GetNodeInfo(node);
  if (node == FLastParent) FLastParent = nullptr;
  if (sender == &FixturesTree && FFixtureChildren.Size() > 0 && info.NodeKind != TNodeKind::nkMessage)
    FFixtureChildren.Erase(
        ChildHash(FixturesTree.NodeParent(node), info.NodeKind == TNodeKind::nkTest, info.Result.TestName), node);
  if (sender == &ResultsTree && FNodeMap.Size() > 0 && info.NodeKind == TNodeKind::nkTest)
    FNodeMap.Erase(std::hash<std::string_view>()(info.Result.TestKey), node);
  sender->FinalizeNodeData(node);
}

uint64_t TTestResultsFrame::ChildHash(PVirtualNode parent, bool test, std::string_view name) {
  uint64_t h = std::hash<std::string_view>()(name);
  h ^= reinterpret_cast<uintptr_t>(parent) * 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
  return test ? ~h : h;
}

PVirtualNode TTestResultsFrame::FindFixtureChild(PVirtualNode parent, bool test, std::string_view name) const {
  return FFixtureChildren.Find(ChildHash(parent, test, name), [&](PVirtualNode n) {
    const TNodeInfo& info = *GetNodeInfo(n);
    return FixturesTree.NodeParent(n) == parent && (info.NodeKind == TNodeKind::nkTest) == test &&
           info.Result.TestName == name;
  });
}

PVirtualNode TTestResultsFrame::AddFixtureChild(PVirtualNode parent, TNodeKind kind, const std::string& name) {
  PVirtualNode node = FixturesTree.AddChild(parent);
  TNodeInfo& info = *GetNodeInfo(node);
  info.NodeKind = kind;
  info.Result.TestName = name;
  FFixtureChildren.Insert(ChildHash(parent, kind == TNodeKind::nkTest, name), node);
  return node;
}

namespace {

// Both trees: groups get a tri-state check box, tests a plain one, messages
// no box and several lines.
void InitNodeByKind(TBaseVirtualTree& tree, PVirtualNode node) {
  switch (TTestResultsFrame::GetNodeKind(tree, node)) {
    case TNodeKind::nkGroup:
      tree.SetCheckType(node, TCheckType::ctTriStateCheckBox);
      break;
    case TNodeKind::nkTest:
      tree.SetCheckType(node, TCheckType::ctCheckBox);
      break;
    case TNodeKind::nkMessage:
      tree.SetMultiLine(node, true);
      break;
  }
}

}  // namespace

void TTestResultsFrame::ResultsTreeInitNode(TBaseVirtualTree* sender, PVirtualNode parentNode, PVirtualNode node) {
  if (!parentNode) {
    // Root index 0 is the Running category, index i the category of type i-1.
    const uint32_t i = sender->NodeIndex(node);
    if (i < ResultTypeCount) FCategoryNodes[i == 0 ? Index(TResultType::Running) : i - 1] = node;
  }
  InitNodeByKind(*sender, node);
}

void TTestResultsFrame::FixturesTreeInitNode(TBaseVirtualTree* sender, PVirtualNode, PVirtualNode node) {
  InitNodeByKind(*sender, node);
}

// Durations compare as the unsigned numbers they are: a signed difference of
// two 32-bit values is no ordering (it overflows).
void TTestResultsFrame::ResultsTreeCompareNodes(TBaseVirtualTree* sender, PVirtualNode node1, PVirtualNode node2,
                                                TColumnIndex column, int32_t& result) {
  result = 0;
  if (GetNodeKind(*sender, node1) != TNodeKind::nkTest || GetNodeKind(*sender, node2) != TNodeKind::nkTest) return;
  const TTestResult& a = *GetNodeResult(node1);
  const TTestResult& b = *GetNodeResult(node2);
  if (column == 0)
    result = CompareJoined(a.FixtureName, a.TestName, b.FixtureName, b.TestName);
  else if (column == 1)
    result = CompareDuration(a.Duration, b.Duration);
}

void TTestResultsFrame::FixturesTreeCompareNodes(TBaseVirtualTree*, PVirtualNode node1, PVirtualNode node2,
                                                 TColumnIndex column, int32_t& result) {
  result = 0;
  const TTestResult& a = *GetNodeResult(node1);
  const TTestResult& b = *GetNodeResult(node2);
  if (column == 0)
    result = CompareText(a.TestName, b.TestName);
  else if (column == 1)
    result = CompareDuration(a.Duration, b.Duration);
}

// ---- Grouping ----

void TTestResultsFrame::SetGroupBy(int32_t value) {
  FGroupBy = value;
  ResultsTree.SetVisible(value == 0);
  FixturesTree.SetVisible(value == 1);
  for (TVirtualStringTree* tree : {&ResultsTree, &FixturesTree}) {
    tree->TreeOptions.HorizontalScrollBar = tree->Visible();
    tree->TreeOptions.VerticalScrollBar = tree->Visible();
  }
}

TVirtualStringTree& TTestResultsFrame::ActiveTree() { return FGroupBy != 0 ? FixturesTree : ResultsTree; }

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
  if (r.ResultType != TResultType::Running) AddResultGroupedByType(r);
  AddResultGroupedByFixture(r);
}

void TTestResultsFrame::AddResultGroupedByType(const TTestResult& r) {
  if (!IsResultType(r.ResultType)) return;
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
    if (stored.HasResult && stored.ResultType <= r.ResultType) return;  // the severer result of this run stays
    if (stored.ResultType != r.ResultType) ResultsTree.MoveTo(node, cat, TVTNodeAttachMode::amAddChildLast);
  } else {
    node = ResultsTree.AddChild(cat);
    TNodeInfo& info = *GetNodeInfo(node);
    info.NodeKind = TNodeKind::nkTest;
    info.Result.TestKey = r.TestKey;  // the map's key lives in the node
    ResultsTree.ReinitNode(node, false);
    FNodeMap.Insert(keyHash, node);
  }
  GetNodeInfo(node)->Result = r;
  ResultsTree.SetVisible(node, MatchesFilter(r.TestName));
  UpdateMessageNode(ResultsTree, node, r);
  if (cat->ChildCount == 1 && HasMessageType(r.ResultType)) ResultsTree.SetExpanded(cat, true);
}

void TTestResultsFrame::AddResultGroupedByFixture(const TTestResult& r) {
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
  if (node) {
    TTestResult& stored = *GetNodeResult(node);
    stored.Duration = r.Duration;
    if (stored.HasResult && stored.ResultType <= r.ResultType && r.ResultType != TResultType::Running) return;
  } else {
    node = AddFixtureChild(parent, TNodeKind::nkTest, r.TestName);
  }
  GetNodeInfo(node)->Result = r;
  FixturesTree.SetVisible(node, MatchesFilter(r.TestName) && !IsHidden(r.ResultType));
  UpdateMessageNode(FixturesTree, node, r);
  if (FBatchDepth > 0)
    FPendingFixtureStates.push_back(parent);
  else
    UpdateFixtureStates(parent);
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

void TTestResultsFrame::UpdateFixtureState(PVirtualNode node) {
  TResultType state = TResultType::Skipped;
  for (PVirtualNode c = node->FirstChild; c; c = c->NextSibling) {
    TResultType t = GetNodeResult(c)->ResultType;
    if (t == TResultType::Running) {
      state = t;
      break;
    }
    state = std::min(state, t);
  }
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

namespace {

// Re-filtering walks many nodes and is bound by memory latency: the walks
// ask for the nodes a few steps ahead while they work on the current one.
constexpr int LookAhead = 6;

void PrefetchNode(PVirtualNode n) {
  const char* p = reinterpret_cast<const char*>(n);
  for (int line = 0; line < 4; ++line) __builtin_prefetch(p + 64 * line);
}

}  // namespace

void TTestResultsFrame::ApplyFilter() {
  {
    TUpdateScope update{&ResultsTree};
    std::string text;
    for (PVirtualNode cat : FCategoryNodes) {
      PVirtualNode ahead = cat->FirstChild;
      for (int i = 0; ahead && i < LookAhead; ++i) ahead = ahead->NextSibling;
      for (PVirtualNode n = cat->FirstChild; n; n = n->NextSibling) {
        if (ahead) {
          PrefetchNode(ahead);
          ahead = ahead->NextSibling;
        }
        const TTestResult& r = *GetNodeResult(n);
        text.assign(r.FixtureName).append(".").append(r.TestName);
        ResultsTree.SetVisible(n, MatchesFilter(text));
      }
    }
  }
  UpdateFixtureVisibility();
}

void TTestResultsFrame::UpdateFixtureVisibility() {
  TUpdateScope update{&FixturesTree};
  // Backwards through pre-order: children settle before their parents. The
  // nodes to come wait in a ring, asked for when they enter it; halfway
  // through it the text of their key is asked for too.
  std::array<PVirtualNode, LookAhead> ring{};
  size_t head = 0, count = 0;
  PVirtualNode last = FixturesTree.GetLast();
  for (; last && count < LookAhead; ++count, last = FixturesTree.GetPrevious(last)) {
    PrefetchNode(last);
    ring[count] = last;
  }
  while (count > 0) {
    PVirtualNode n = ring[head];
    if (last) {  // the node after the ring's last one takes n's place
      PrefetchNode(last);
      ring[head] = last;
      last = FixturesTree.GetPrevious(last);
    } else {
      --count;
    }
    head = (head + 1) % LookAhead;
    if (count > LookAhead / 2)
      __builtin_prefetch(GetNodeResult(ring[(head + LookAhead / 2) % LookAhead])->TestKey.data());
    if (n->ChildCount > 0) {
      FixturesTree.SetVisible(n, HasVisibleChild(FixturesTree, n));
    } else {
      const TTestResult& r = *GetNodeResult(n);
      FixturesTree.SetVisible(n, !IsHidden(r.ResultType) && MatchesFilter(r.TestKey));
    }
  }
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
  FPendingFixtureStates.clear();
  for (TResultType t : AllTypes) {
    ResultsTree.DeleteChildren(FCategoryNodes[Index(t)]);
    ResultsTree.SetVisible(FCategoryNodes[Index(t)], false);
  }
  FixturesTree.Clear();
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

// ---- Status line ----

void TTestResultsFrame::StopProgressAnimation() {
  if (!ProgressImage.Visible()) return;
  ProgressImage.SetVisible(false);
  ProgressImage.Animate = false;
  AnimationTimer.SetEnabled(false);
  StatusLabel.Caption.clear();
}

void TTestResultsFrame::SetStatusImage(int32_t imageIndex) {
  StatusImage.PictureIndex = imageIndex < 0 ? -1 : imageIndex;
  if (imageIndex >= 0) StatusImage.Repaint();
}
