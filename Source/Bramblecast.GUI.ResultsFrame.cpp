#include "Bramblecast.GUI.ResultsFrame.h"

#include <algorithm>
#include <bit>
#include <memory>

#include "Bramblecast.GUI.ResultsFrame.Internal.h"
#include "Vcl.Imaging.GIFImg.h"
#include "Winapi.Windows.h"

using namespace ResultsFrameDetail;

// ---- Tree helper ----

PVirtualNode TBaseVirtualTreeHelper::FindNodeWhere(TBaseVirtualTree& tree, PVirtualNode start,
                                                   const std::function<bool(PVirtualNode)>& predicate) {
  // Storing the predicate's answer in abort turns the walk into a search: it ends at the first
  // node that holds, and IterateSubtree hands that node back.
  return tree.IterateSubtree(
      start, [&](TBaseVirtualTree*, PVirtualNode node, void*, bool& abort) { abort = predicate(node); }, nullptr,
      false);
}

// ---- Node index ----

void TNodeIndex::Insert(uint64_t hash, PVirtualNode node) {
  if ((size_ + 1) * 4 > slots_.size() * 3) Grow();
  size_t i = Home(hash);
  while (slots_[i].Node) i = (i + 1) & mask_;
  slots_[i] = {hash, node};
  ++size_;
}

bool TNodeIndex::Erase(uint64_t hash, PVirtualNode node) {
  if (slots_.empty()) return false;
  size_t i = Home(hash);
  while (slots_[i].Node != node) {
    if (!slots_[i].Node) return false;
    i = (i + 1) & mask_;
  }
  // Shift back every following entry of the run that may move into the hole.
  for (size_t j = (i + 1) & mask_; slots_[j].Node; j = (j + 1) & mask_) {
    const size_t home = Home(slots_[j].Hash);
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
  slots_.shrink_to_fit();
  mask_ = 0;
  shift_ = 63;
  size_ = 0;
}

void TNodeIndex::Grow() {
  std::vector<TSlot> old = std::move(slots_);
  slots_.assign(old.empty() ? 64 : old.size() * 2, TSlot{});
  mask_ = slots_.size() - 1;
  shift_ = static_cast<uint32_t>(64 - std::countr_zero(slots_.size()));
  // An entry's new home is twice its old one or the slot after: walking the
  // old slots in order fills the new ones front to back.
  for (const TSlot& s : old) {
    if (!s.Node) continue;
    size_t i = Home(s.Hash);
    while (slots_[i].Node) i = (i + 1) & mask_;
    slots_[i] = s;
  }
}

// ---- Creation ----

namespace {

// The pictures of TreeImages, by index (headless: each known by its name).
constexpr const char* TreeImageNames[] = {
    "Error",      "Failed",     "Warning",    "Passed",     "Skipped",    "Select all", "Invert selection",
    "Select none", "Expand all", "Collapse all", "Spinner 1", "Spinner 2", "Spinner 3",  "Spinner 4",
    "Spinner 5",  "Spinner 6",  "Spinner 7",  "Spinner 8",  "Spinner 9",  "Spinner 10", "Spinner 11",
    "Spinner 12"};
// Ties the names to the img constants: 22 names for indexes 0 to 21. It checks the count but not
// the order, which has to be kept by hand.
static_assert(std::size(TreeImageNames) == imgSpinnerLast + 1);

void SetUpAction(TAction& action, TActionList& list, const char* name, const char* caption, int32_t image,
                 TNotifyEvent onExecute) {
  action.Name = name;
  action.Caption = caption;
  action.ImageIndex = image;
  action.OnExecute = std::move(onExecute);
  action.SetActionList(&list);
}

// Adds an item for the action, or a separator line when action is nullptr. The action must already
// have been through SetUpAction, because the item's name is made from the action's name.
TMenuItem* AddMenuItem(TPopupMenu& menu, TAction* action) {
  auto* item = new TMenuItem();
  if (action) {
    // Drops the three letters "act": "actSelectAll" gives "miSelectAll". A name shorter than three
    // characters would make substr throw.
    item->Name = "mi" + action->Name.substr(3);
    item->SetAction(action);
  } else {
    item->Caption = cLineCaption;
  }
  menu.Items()->Add(item);
  return item;
}

// The running animation, a GIF image in the raw-data resource "PROGRESS" of
// the library that holds this code; empty when it has none or no GIF image.
std::unique_ptr<TGIFImage> LoadProgressAnimation() {
  auto image = std::make_unique<TGIFImage>();
  HMODULE self = nullptr;
  if (!GetModuleHandleEx(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                         reinterpret_cast<const void*>(&LoadProgressAnimation), &self))
    return image;
  try {
    TResourceStream data(self, "PROGRESS", RT_RCDATA);
    image->LoadFromStream(data);
  } catch (const EResNotFound&) {
  } catch (const EInvalidGraphic&) {
  }
  return image;
}

}  // namespace

TTestResultsFrame::TTestResultsFrame() {
  Name = "ResultsFrame";
  ResultsTree.Name = "ResultsTree";
  FixturesTree.Name = "FixturesTree";
  FilterEdit.Name = "FilterEdit";
  StatusPanel.Name = "StatusPanel";
  StatusImage.Name = "StatusImage";
  StatusLabel.Name = "StatusLabel";
  ProgressImage.Name = "ProgressImage";
  TestProgress.Name = "TestProgress";
  // Layout: the filter edit on top, the status line at the bottom, the two
  // trees (one shown at a time) in between; in the status line the icon or
  // the animation at the left, the text beside them, the progress at the right.
  for (TControl* c : std::initializer_list<TControl*>{&FilterEdit, &StatusPanel, &ResultsTree, &FixturesTree})
    c->SetParent(this);
  for (TControl* c : std::initializer_list<TControl*>{&StatusImage, &StatusLabel, &ProgressImage, &TestProgress})
    c->SetParent(&StatusPanel);
  FilterEdit.Align = TAlign::alTop;
  FilterEdit.Height = 21;
  StatusPanel.Align = TAlign::alBottom;
  StatusPanel.Height = 17;
  ResultsTree.Align = TAlign::alClient;
  FixturesTree.Align = TAlign::alClient;
  StatusImage.SetBounds(3, 0, 16, 16);
  StatusLabel.Left = 25;
  ProgressImage.SetBounds(3, 0, 16, 16);
  ProgressImage.Transparent = true;
  ProgressImage.SetVisible(false);
  TestProgress.Align = TAlign::alRight;
  TestProgress.SetVisible(false);
  FilterEdit.SetVisible(false);
  FixturesTree.SetVisible(false);
  OnResize = [this](TControl* s) { FrameResize(s); };

  for (const char* image : TreeImageNames) TreeImages.AddIcon(image);

  StatusTimer.SetInterval(1000);
  StatusTimer.SetEnabled(true);
  StatusTimer.OnTimer = [this] { StatusTimerTimer(); };
  AnimationTimer.SetInterval(120);
  AnimationTimer.SetEnabled(false);
  AnimationTimer.OnTimer = [this] { AnimationTimerTimer(); };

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
    tree->Images = &TreeImages;
    tree->PopupMenu = &PopupMenu;
    tree->Header.AddColumn("Name", 206);
    tree->Header.AddColumn("Duration", 110, TAlignment::taRightJustify);
    tree->Header.Columns[1].MinWidth = 80;
    tree->OnFreeNode = [this](TBaseVirtualTree* s, PVirtualNode n) { TreeFreeNode(s, n); };
    tree->OnChecking = [this](TBaseVirtualTree* s, PVirtualNode n, TCheckState& state, bool& allowed) {
      TreeChecking(s, n, state, allowed);
    };
    tree->OnChecked = [this](TBaseVirtualTree* s, PVirtualNode n) { TreeChecked(s, n); };
    tree->OnColumnResize = [this](TVTHeader& h, TColumnIndex c) { TreeColumnResize(h, c); };
    tree->OnCanSplitterResizeColumn = [this](TVTHeader& h, TColumnIndex c, bool& allowed) {
      TreeCanSplitterResizeColumn(h, c, allowed);
    };
    tree->OnDblClick = [this](TBaseVirtualTree* s) { TreeDblClick(s); };
    tree->OnGetHint = [this](TBaseVirtualTree* s, PVirtualNode n, TColumnIndex c, TVTTooltipLineBreakStyle& style,
                             std::string& text) { TreeGetHint(s, n, c, style, text); };
    tree->OnHeaderClick = [this](TVTHeader& h, const TVTHeaderHitInfo& hit) { TreeHeaderClick(h, hit); };
    tree->OnHeaderDblClick = [this](TVTHeader& h, const TVTHeaderHitInfo& hit) { TreeHeaderDblClick(h, hit); };
    tree->OnMeasureItem = [this](TBaseVirtualTree* s, TCanvas& canvas, PVirtualNode n, int32_t& height) {
      TreeMeasureItem(s, canvas, n, height);
    };
    tree->OnMouseDown = [this](TBaseVirtualTree* s, TMouseButton b, TShiftState shift, int32_t x, int32_t y) {
      TreeMouseDown(s, b, shift, x, y);
    };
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
  ResultsTree.OnGetText = [this](TBaseVirtualTree* s, PVirtualNode n, TColumnIndex c, TVSTTextType t,
                                 std::string& text) { ResultsTreeGetText(s, n, c, t, text); };
  FixturesTree.OnGetText = [this](TBaseVirtualTree* s, PVirtualNode n, TColumnIndex c, TVSTTextType t,
                                  std::string& text) { FixturesTreeGetText(s, n, c, t, text); };
  ResultsTree.OnGetImageIndex = [this](TBaseVirtualTree* s, PVirtualNode n, TVTImageKind k, TColumnIndex c,
                                       bool& ghosted, int32_t& index) {
    ResultsTreeGetImageIndex(s, n, k, c, ghosted, index);
  };
  FixturesTree.OnGetImageIndex = [this](TBaseVirtualTree* s, PVirtualNode n, TVTImageKind k, TColumnIndex c,
                                        bool& ghosted, int32_t& index) {
    FixturesTreeGetImageIndex(s, n, k, c, ghosted, index);
  };
  ResultsTree.OnPaintText = [this](TBaseVirtualTree* s, TCanvas& canvas, PVirtualNode n, TColumnIndex c,
                                   TVSTTextType t) { ResultsTreePaintText(s, canvas, n, c, t); };
  FixturesTree.OnPaintText = [this](TBaseVirtualTree* s, TCanvas& canvas, PVirtualNode n, TColumnIndex c,
                                    TVSTTextType t) { FixturesTreePaintText(s, canvas, n, c, t); };
  ResultsTree.OnStateChange = [this](TBaseVirtualTree* s, TVirtualTreeStates enter, TVirtualTreeStates leave) {
    ResultsTreeStateChange(s, enter, leave);
  };
  FixturesTree.OnStateChange = [this](TBaseVirtualTree* s, TVirtualTreeStates enter, TVirtualTreeStates leave) {
    FixturesTreeStateChange(s, enter, leave);
  };
  FilterEdit.OnChange = [this](TControl* s) { FilterEditChange(s); };

  ActionList.Images = &TreeImages;
  SetUpAction(actSelectAll, ActionList, "actSelectAll", "Select all", imgSelectAll,
              [this](TObject* s) { actSelectAllExecute(s); });
  SetUpAction(actSelectInvert, ActionList, "actSelectInvert", "Invert selection", imgSelectInvert,
              [this](TObject* s) { actSelectInvertExecute(s); });
  SetUpAction(actSelectNone, ActionList, "actSelectNone", "Select none", imgSelectNone,
              [this](TObject* s) { actSelectNoneExecute(s); });
  SetUpAction(actShowInEditor, ActionList, "actShowInEditor", "Show in editor", -1,
              [this](TObject* s) { actShowInEditorExecute(s); });
  SetUpAction(actExpandAll, ActionList, "actExpandAll", "Expand all", imgExpandAll,
              [this](TObject* s) { actExpandAllExecute(s); });
  SetUpAction(actCollapseAll, ActionList, "actCollapseAll", "Collapse all", imgCollapseAll,
              [this](TObject* s) { actCollapseAllExecute(s); });
  SetUpAction(actRunSelectedTest, ActionList, "actRunSelectedTest", "Run selected test", -1, nullptr);

  PopupMenu.Images = &TreeImages;
  PopupMenu.OnPopup = [this](TObject* s) { PopupMenuPopup(s); };
  miRunSelectedTest = AddMenuItem(PopupMenu, &actRunSelectedTest);
  AddMenuItem(PopupMenu, nullptr);
  miSelectAll = AddMenuItem(PopupMenu, &actSelectAll);
  miSelectInvert = AddMenuItem(PopupMenu, &actSelectInvert);
  miSelectNone = AddMenuItem(PopupMenu, &actSelectNone);
  AddMenuItem(PopupMenu, nullptr);
  miExpandAll = AddMenuItem(PopupMenu, &actExpandAll);
  miCollapseAll = AddMenuItem(PopupMenu, &actCollapseAll);
  AddMenuItem(PopupMenu, nullptr);
  miShowInEditor = AddMenuItem(PopupMenu, &actShowInEditor);

  FHidden[Index(TResultType::Skipped)] = true;
  ResultsTree.SetNodeDataType<TNodeInfo>();
  FixturesTree.SetNodeDataType<TNodeInfo>();
  ResultsTree.SetRootNodeCount(ResultTypeCount);
  ResultsTree.ValidateNode(nullptr, false);  // the init handler fills FCategoryNodes
  for (TVirtualStringTree* tree : {&ResultsTree, &FixturesTree})
    tree->SetDefaultNodeHeight(tree->DefaultNodeHeight() + 2);
  ProgressImage.Picture.SetGraphic(LoadProgressAnimation());
}

TTestResultsFrame::~TTestResultsFrame() {
  // The trees free their nodes through this frame's handler: do it while the
  // frame is whole (and without the indexes and links, which would only be
  // emptied).
  FDroppingAllNodes = true;
  // With empty indexes, TreeFreeNode passes over its Erase calls. The flag set above matters as
  // well: without it, UnlinkResultsTest could call FindFixtureTests and build the key index again
  // while the trees are being emptied.
  FNodeMap.Clear();
  FFixtureChildren.Clear();
  FFixtureKeys.Clear();
  ResultsTree.Clear();
  FixturesTree.Clear();
}

// ---- Node records ----

bool TTestResultsFrame::HasVisibleChild(TBaseVirtualTree& tree, PVirtualNode node) {
  return tree.HasVisibleChildren(node);
}

TNodeMapInfo TTestResultsFrame::FindInNodeMap(std::string_view testKey) const {
  // Different keys can share a hash, so a hit counts only when the node's own TestKey is equal.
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
  if (sender == &FixturesTree && FFixtureKeys.Size() > 0 && info.NodeKind == TNodeKind::nkTest)
    FFixtureKeys.Erase(std::hash<std::string_view>()(info.Result.TestKey), node);
  if (!FDroppingAllNodes && info.NodeKind == TNodeKind::nkTest) {
    if (sender == &FixturesTree)
      UnlinkFixtureTest(node);
    else if (sender == &ResultsTree)
      UnlinkResultsTest(node);
  }
  // What the node added to its parent's sums and counts leaves with it.
  if (!FDroppingAllNodes) {
    if (sender == &ResultsTree && info.NodeKind == TNodeKind::nkTest && !ResultsTree.NodeParent(node->Parent))
      AddToCategoryDuration(node->Parent, 0 - info.Result.Duration);
    if (sender == &FixturesTree && info.NodeKind != TNodeKind::nkMessage) CountFixtureChild(node, -1);
    if (sender == &FixturesTree && info.ChildStates) {
      FChildStates[info.ChildStates] = {};
      FFreeChildStates.push_back(info.ChildStates);
    }
  }
  sender->FinalizeNodeData(node);
}

// Mixes the parent's address into the name's hash, so that equal names under different parents,
// such as a repeated path segment, land apart. Different inputs may still collide, which is why
// FindFixtureChild compares parent, kind and name itself.
uint64_t TTestResultsFrame::ChildHash(PVirtualNode parent, bool test, std::string_view name) {
  uint64_t h = std::hash<std::string_view>()(name);
  h ^= reinterpret_cast<uintptr_t>(parent) * 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
  // Inverting the bits separates a test from a path node of the same name under the same parent.
  return test ? ~h : h;
}

PVirtualNode TTestResultsFrame::FindFixtureChild(PVirtualNode parent, uint64_t hash, bool test,
                                                 std::string_view name) const {
  return FFixtureChildren.Find(hash, [&](PVirtualNode n) {
    const TNodeInfo& info = *GetNodeInfo(n);
    return FixturesTree.NodeParent(n) == parent && (info.NodeKind == TNodeKind::nkTest) == test &&
           info.Result.TestName == name;
  });
}

// A path node comes with its entry for the states of its children.
PVirtualNode TTestResultsFrame::AddFixtureChild(PVirtualNode parent, uint64_t hash, TNodeKind kind,
                                                const TNodeResult& record) {
  uint32_t slot = 0;
  if (kind == TNodeKind::nkGroup) {
    if (FFreeChildStates.empty()) {
      slot = static_cast<uint32_t>(FChildStates.size());
      FChildStates.emplace_back();
    } else {
      slot = FFreeChildStates.back();
      FFreeChildStates.pop_back();
    }
  }
  PVirtualNode node = FixturesTree.AddChild(parent);
  TNodeInfo& info = *GetNodeInfo(node);
  info.NodeKind = kind;
  info.ChildStates = slot;
  info.Result = record;
  CountFixtureChild(node, +1);
  FFixtureChildren.Insert(hash, node);
  return node;
}

// A test node of FixturesTree takes a result, in its parent's counts; once
// the index by key is built, it follows the node's key (a new node enters it).
void TTestResultsFrame::SetFixtureResult(PVirtualNode node, TIncoming& in, bool isNew) {
  TNodeResult& stored = *GetNodeResult(node);
  const TNodeResult& record = in.Record();
  const bool keyChanges = !isNew && stored.TestKey != record.TestKey;
  if (FFixtureKeysBuilt && keyChanges) FFixtureKeys.Erase(std::hash<std::string_view>()(stored.TestKey), node);
  CountFixtureChild(node, -1);
  stored = record;
  CountFixtureChild(node, +1);
  if (FFixtureKeysBuilt && (isNew || keyChanges))
    FFixtureKeys.Insert(std::hash<std::string_view>()(stored.TestKey), node);
}

namespace {

// Whether A comes before B in pre-order (two different nodes of one tree).
bool PrecedesInPreOrder(const TBaseVirtualTree& tree, PVirtualNode a, PVirtualNode b) {
  // The two paths are compared from the top. For F/X/t and F/Y they part at X and Y, which are
  // siblings, so the order of those two decides. The cost grows with the depth and the number of
  // siblings.
  std::vector<PVirtualNode> pathA, pathB;  // from the top level down
  for (PVirtualNode n = a; n; n = tree.NodeParent(n)) pathA.insert(pathA.begin(), n);
  for (PVirtualNode n = b; n; n = tree.NodeParent(n)) pathB.insert(pathB.begin(), n);
  size_t i = 0;
  while (i < pathA.size() && i < pathB.size() && pathA[i] == pathB[i]) ++i;
  if (i == pathA.size()) return true;  // A is an ancestor of B
  if (i == pathB.size()) return false;
  // The nodes at the first difference have the same parent, so A comes first exactly when B's side
  // is reached by going forward from A's.
  for (PVirtualNode n = pathA[i]->NextSibling; n; n = n->NextSibling)
    if (n == pathB[i]) return true;
  return false;
}

}  // namespace

PVirtualNode TTestResultsFrame::FindFixtureTest(std::string_view testKey) {
  return FindFixtureTests(testKey, nullptr);
}

// The first in pre-order of the test nodes of FixturesTree with that key;
// Visit (when given) sees each of them.
PVirtualNode TTestResultsFrame::FindFixtureTests(std::string_view testKey,
                                                 const std::function<void(PVirtualNode)>& visit) {
  // The first call walks the whole tree once. From then on SetFixtureResult and TreeFreeNode keep
  // the index in step, which is why the flag is set only after the walk.
  if (!FFixtureKeysBuilt) {
    for (PVirtualNode n = FixturesTree.GetFirst(); n; n = FixturesTree.GetNext(n))
      if (GetNodeInfo(n)->NodeKind == TNodeKind::nkTest)
        FFixtureKeys.Insert(std::hash<std::string_view>()(GetNodeResult(n)->TestKey), n);
    FFixtureKeysBuilt = true;
  }
  PVirtualNode first = nullptr;
  FFixtureKeys.ForEach(std::hash<std::string_view>()(testKey), [&](PVirtualNode n) {
    if (GetNodeResult(n)->TestKey != testKey) return;
    // Visit may change links but must not add or erase entries of FFixtureKeys, since the table is
    // being walked. Nodes arrive in no set order, hence the comparison that finds the first.
    if (visit) visit(n);
    if (!first || PrecedesInPreOrder(FixturesTree, n, first)) first = n;
  });
  return first;
}

// ---- Links between a test's two nodes ----

// A fixture test that took its key links to the node of that key in
// ResultsTree (or counts as unlinked); that node's link, when known, now
// knows one more fixture test of its key.
void TTestResultsFrame::LinkFixtureTest(PVirtualNode fixtureNode, PVirtualNode resultsNode) {
  // The node must not be linked or counted already, or FUnlinkedFixtureTests would count it twice;
  // UnlinkFixtureTest brings it back to that state.
  TNodeInfo& f = *GetNodeInfo(fixtureNode);
  f.PartnerKnown = true;
  f.Partner = resultsNode;
  if (!resultsNode) {
    ++FUnlinkedFixtureTests;
    return;
  }
  TNodeInfo& r = *GetNodeInfo(resultsNode);
  if (!r.PartnerKnown) return;
  // For a first fixture test A, the results node links to A. When B arrives with the same key, the
  // results node forgets its link, while A and B both keep pointing to it.
  if (!r.Partner) {
    r.Partner = fixtureNode;
  } else {  // the key now has several fixture tests: the first in pre-order is looked up
    r.Partner = nullptr;
    r.PartnerKnown = false;
  }
}

// A fixture test gives up its key (it goes, or takes another one).
void TTestResultsFrame::UnlinkFixtureTest(PVirtualNode fixtureNode) {
  TNodeInfo& f = *GetNodeInfo(fixtureNode);
  // A node whose link is unknown was neither counted nor linked, so nothing needs undoing, and a
  // second call changes nothing.
  if (!f.PartnerKnown) return;
  if (!f.Partner) {
    --FUnlinkedFixtureTests;
  } else {
    TNodeInfo& r = *GetNodeInfo(f.Partner);
    if (r.Partner == fixtureNode) r.Partner = nullptr;  // known still: no fixture test has the key now
  }
  f.Partner = nullptr;
  f.PartnerKnown = false;
}

// A test node of ResultsTree goes: the fixture tests linked to it become
// unlinked.
void TTestResultsFrame::UnlinkResultsTest(PVirtualNode resultsNode) {
  TNodeInfo& r = *GetNodeInfo(resultsNode);
  auto unlink = [&](PVirtualNode n) {
    TNodeInfo& f = *GetNodeInfo(n);
    // Only fixture tests that point to this node are changed. Their PartnerKnown stays true with
    // an empty Partner, which is the state the counter counts.
    if (!f.PartnerKnown || f.Partner != resultsNode) return;
    f.Partner = nullptr;
    ++FUnlinkedFixtureTests;
  };
  // A known link means at most one fixture test to unlink. Otherwise all tests of the key are
  // visited, which may build the key index first.
  if (r.PartnerKnown) {
    if (r.Partner) unlink(r.Partner);
  } else {
    FindFixtureTests(r.Result.TestKey, unlink);
  }
  r.Partner = nullptr;
}

// The first test node in pre-order of FixturesTree with the key of a test
// node of ResultsTree. Once looked up, the link is known when the key has
// at most one fixture test.
PVirtualNode TTestResultsFrame::FixturePartner(PVirtualNode resultsNode) {
  TNodeInfo& r = *GetNodeInfo(resultsNode);
  if (r.PartnerKnown) return r.Partner;
  uint32_t count = 0;
  PVirtualNode first = FindFixtureTests(r.Result.TestKey, [&](PVirtualNode n) {
    ++count;
    TNodeInfo& f = *GetNodeInfo(n);
    // Must read the old state before the next two lines overwrite it. If the counter is 3 and two
    // of those tests have this key, it ends at 1.
    if (f.PartnerKnown && !f.Partner) --FUnlinkedFixtureTests;
    f.PartnerKnown = true;
    f.Partner = resultsNode;
  });
  // With no match, the link is known to be empty. With two or more it stays unknown, so each later
  // call looks up the first again and notices changes in their order.
  if (count <= 1) {
    r.PartnerKnown = true;
    r.Partner = first;
  }
  return first;
}

// The test node of ResultsTree with the key of a test node of FixturesTree.
PVirtualNode TTestResultsFrame::ResultsPartner(PVirtualNode fixtureNode) {
  const TNodeInfo& f = *GetNodeInfo(fixtureNode);
  // The key lookup covers a fixture test without a link. What it finds is not stored, so the link
  // and the counter stay as they were; the result is nullptr when the key is unknown.
  return f.Partner ? f.Partner : FindInNodeMap(f.Result.TestKey).Node;
}

// ---- Grouping ----

void TTestResultsFrame::SetGroupBy(int32_t value) {
  // Takes 0 for the tree by result type and 1 for the tree by fixture. Switching changes only what
  // is visible, so both trees keep their nodes, checks and links.
  FGroupBy = value;
  ResultsTree.SetVisible(value == 0);
  FixturesTree.SetVisible(value == 1);
  for (TVirtualStringTree* tree : {&ResultsTree, &FixturesTree}) {
    // Read after both SetVisible calls, so that the scroll bars follow the new state and not the
    // previous one.
    tree->TreeOptions.HorizontalScrollBar = tree->Visible();
    tree->TreeOptions.VerticalScrollBar = tree->Visible();
  }
}

TVirtualStringTree& TTestResultsFrame::ActiveTree() { return FGroupBy != 0 ? FixturesTree : ResultsTree; }

