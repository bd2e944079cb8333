/*
 * Keeps a tree of nodes under a hidden root and works out its order, check states, rows and mouse
 * hits, while the application supplies texts, images and comparisons through events. Nodes are
 * initialised on demand, and changes of a node's box or visibility also update counts held in its
 * parent. AddChild, MoveTo and DeleteNode report to StructureChanged, which repaints and, with
 * automatic sorting, sorts the parent at once or at the last EndUpdate. Painting, hit testing and
 * the point helpers walk the same rows from TopNode, so their heights and offsets must agree.
 */
#include "VirtualTrees.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstring>

#include "Vcl.Themes.h"

namespace {

// Pixel sizes shared by GetHitTestInfoAt, CheckBoxPoint and LabelPoint. A click at a computed
// point reaches its target only while they use the same sizes in the same order: box, image, text.
constexpr int32_t CheckBoxWidth = 16;
constexpr int32_t ImageWidth = 16;
constexpr int32_t Margin = 2;
constexpr int32_t AverageCharWidth = 7;

// Only these two types count towards a parent's state and react to a click. Hit testing still
// leaves room for a box on any type but ctNone.
bool HasBox(PVirtualNode n) {
  return n->CheckType == TCheckType::ctCheckBox || n->CheckType == TCheckType::ctTriStateCheckBox;
}

// What a node adds to its parent's counts of child check states.
enum class TBoxKind : uint8_t { None, Uninitialized, Checked, Unchecked, Mixed };
// The initialised flag is tested first: a node's check type is not final before initialisation, so
// until then it counts as Uninitialized even if it has a box.
TBoxKind BoxKind(PVirtualNode n) {
  if (!(n->States & vsInitialized)) return TBoxKind::Uninitialized;
  if (!HasBox(n)) return TBoxKind::None;
  if (IsChecked(n->CheckState)) return TBoxKind::Checked;
  if (IsUnchecked(n->CheckState)) return TBoxKind::Unchecked;
  return TBoxKind::Mixed;
}

// Delta is +1 or -1. What was added under one kind must be taken away under the same kind, or
// SetFromChildren derives a wrong state from the totals.
void AddCount(PVirtualNode parent, TBoxKind kind, int delta) {
  switch (kind) {
    case TBoxKind::Uninitialized:
      parent->ChildUninitialized += delta;
      break;
    case TBoxKind::Checked:
      parent->ChildChecked += delta;
      break;
    case TBoxKind::Unchecked:
      parent->ChildUnchecked += delta;
      break;
    case TBoxKind::Mixed:
      parent->ChildMixed += delta;
      break;
    case TBoxKind::None:
      break;
  }
}

constexpr uint16_t VK_SPACE = 0x20;

// Leaves a tree state when the scope ends, also on an exception.
template <class F>
struct TScopeExit {
  F Fn;
  ~TScopeExit() { Fn(); }
};
template <class F>
TScopeExit(F) -> TScopeExit<F>;

}  // namespace

// ---- Header ----

TColumnIndex TVTHeader::AddColumn(std::string text, int32_t width, TAlignment alignment) {
  TVirtualTreeColumn c;
  c.Text = std::move(text);
  c.Width = width;
  c.Alignment = alignment;
  Columns.push_back(std::move(c));
  return static_cast<TColumnIndex>(Columns.size() - 1);
}

// NoColumn stops automatic sorting but leaves the nodes in their present order.
void TVTHeader::SetSortColumn(TColumnIndex c) {
  if (c == sortColumn_) return;
  sortColumn_ = c;
  if (tree_.TreeOptions.AutoSort && c != NoColumn) tree_.SortTree(c, sortDirection_);
  tree_.Invalidate();
}

void TVTHeader::SetSortDirection(TSortDirection d) {
  if (d == sortDirection_) return;
  sortDirection_ = d;
  if (tree_.TreeOptions.AutoSort && sortColumn_ != NoColumn) tree_.SortTree(sortColumn_, d);
  tree_.Invalidate();
}

void TVTHeader::SetColumnWidth(TColumnIndex c, int32_t width) {
  if (c < 0 || static_cast<size_t>(c) >= Columns.size()) return;
  // Clamped before the comparison, so dragging further below the minimum raises no more events:
  // with Width and MinWidth both 50, a request for 30 becomes 50 and returns.
  width = std::max(width, Columns[c].MinWidth);
  if (width == Columns[c].Width) return;
  Columns[c].Width = width;
  if (tree_.OnColumnResize) tree_.OnColumnResize(*this, c);
  tree_.Invalidate();
}

// A user's drag can be refused by OnCanSplitterResizeColumn; a program that calls SetColumnWidth
// directly is not asked.
void TVTHeader::DragSplitter(TColumnIndex c, int32_t width) {
  bool allowed = true;
  if (tree_.OnCanSplitterResizeColumn) tree_.OnCanSplitterResizeColumn(*this, c, allowed);
  if (allowed) SetColumnWidth(c, width);
}

void TVTHeader::Click(TColumnIndex c, TMouseButton button, TShiftState shift) {
  if (tree_.OnHeaderClick) tree_.OnHeaderClick(*this, {c, button, shift});
}

// A double click reaches the handlers as click, double click, click, so a click handler that
// toggles something runs twice.
void TVTHeader::DblClick(TColumnIndex c, TMouseButton button, TShiftState shift) {
  Click(c, button, shift);
  if (tree_.OnHeaderDblClick) tree_.OnHeaderDblClick(*this, {c, button, shift});
  Click(c, button, shift);
}

// ---- Nodes and structure ----

namespace {
std::atomic<TVTStyleServicesFunc> styleServicesFunc{nullptr};
}  // namespace

void SetVTStyleServicesFunc(TVTStyleServicesFunc func) { styleServicesFunc = func; }
TVTStyleServicesFunc VTStyleServicesFunc() { return styleServicesFunc; }

TCustomStyleServices* TBaseVirtualTree::StyleServices() const {
  // Read once into a local, so the pointer tested is the pointer called even if another thread
  // replaces it in between. A function that returns nullptr also leads to the default style.
  TVTStyleServicesFunc func = styleServicesFunc;
  TCustomStyleServices* services = func ? func(this) : nullptr;
  return services ? services : ::StyleServices();
}

// Without a handler the size stays 9 by 9 and the bitmaps are left as they are.
TSize TBaseVirtualTree::PrepareButtonBitmaps() {
  TSize size{9, 9};
  auto& b = ButtonBitmaps;
  if (OnPrepareButtonBitmaps)
    OnPrepareButtonBitmaps(this, b.Plus, b.HotPlus, b.SelectedHotPlus, b.Minus, b.HotMinus, b.SelectedHotMinus, size);
  return size;
}

TBaseVirtualTree::TBaseVirtualTree() : root_(new TVirtualNode()) {
  // The root counts as initialised, so OnInitNode never runs for it, and as visible and expanded,
  // so the top-level nodes can show. It does not come from NewNode and carries no node data.
  root_->States = vsInitialized | vsVisible | vsExpanded;
}

TBaseVirtualTree::~TBaseVirtualTree() {
  Clear();
  delete root_;
}

void TBaseVirtualTree::SetNodeDataLayout(size_t size, void (*init)(void*), void (*fini)(void*)) {
  // Existing nodes were built with the old data functions. At a count of zero ReleaseNode has
  // given up all blocks and free slots, so the new layout starts on fresh memory.
  if (totalCount_ > 0) throw EInvalidOperation("The node data type cannot change while the tree has nodes");
  dataSize_ = size;
  dataInit_ = init;
  dataFini_ = fini;
}

// Builds the node in a raw slot and then its data. DataLive is set only after the data was built,
// so FinalizeNodeData never destroys data that does not exist. Linking and counting are left to
// AddChild.
PVirtualNode TBaseVirtualTree::NewNode() {
  void* block = AllocateNode();
  auto* node = ::new (block) TVirtualNode();
  node->NodeHeight = defaultNodeHeight_;
  if (dataInit_) {
    try {
      dataInit_(NodeDataOf(node));
    } catch (...) {
      // The node was never linked or counted, so giving back its slot is all the cleanup needed
      // when the data's initialisation throws.
      ReleaseNode(block);
      throw;
    }
    node->DataLive = true;
  }
  return node;
}

void* TBaseVirtualTree::AllocateNode() {
  if (freeNodes_) {
    // A free slot holds the address of the next free slot in its first bytes; taking the head
    // makes that one the new head.
    void* p = freeNodes_;
    freeNodes_ = *static_cast<void**>(p);
    return p;
  }
  const size_t size = NodeSize();
  // Slots are handed out one after another, and a full block is followed by a new one instead of
  // being enlarged. Nodes therefore never move, and a PVirtualNode stays valid until its node is
  // freed.
  if (blocks_.empty() || blockUsed_ + size > size * NodesPerBlock) {
    blocks_.push_back(std::make_unique_for_overwrite<char[]>(size * NodesPerBlock));
    blockUsed_ = 0;
  }
  void* p = blocks_.back().get() + blockUsed_;
  blockUsed_ += size;
  return p;
}

void TBaseVirtualTree::ReleaseNode(void* p) {
  // The slot keeps the next free one where a node keeps its first fields,
  // and is marked where a node keeps its flags.
  static_assert(offsetof(TVirtualNode, States) >= sizeof(void*) && offsetof(TVirtualNode, Parent) == 0);
  const uint32_t freed = vsFreed;
  std::memcpy(static_cast<char*>(p) + offsetof(TVirtualNode, States), &freed, sizeof freed);
  *static_cast<void**>(p) = freeNodes_;
  freeNodes_ = p;
  // Relies on FreeNode lowering totalCount_ before it releases the slot. The free list points into
  // the blocks, so it has to be reset together with them.
  if (totalCount_ == 0) {  // the last node went: hand the memory back
    blocks_.clear();
    blockUsed_ = 0;
    freeNodes_ = nullptr;
  }
}

// The flag is cleared before the call, so data finalized early, for example from OnFreeNode, is
// not destroyed a second time. Whoever sets dataInit_ must set dataFini_ too, as it is called
// without a test.
void TBaseVirtualTree::FinalizeNodeData(PVirtualNode node) {
  if (!node || node == root_ || !node->DataLive) return;
  node->DataLive = false;
  dataFini_(NodeDataOf(node));
}

// Expects a node without children that has already left its siblings and its parent's counts.
// Focus, top node and pending sort are dropped first, so they do not keep a pointer to released
// memory.
void TBaseVirtualTree::FreeNode(PVirtualNode node) {
  node->States |= vsDeleting;
  if (focused_ == node) focused_ = nullptr;
  if (topNode_ == node) topNode_ = nullptr;
  if (node->States & vsSelected) --selectedCount_;
  if (!sortPending_.empty()) sortPending_.erase(node);
  --totalCount_;
  // The destructor runs after OnFreeNode, whether that returns or throws. The handler can
  // therefore still read the node's data, and an exception does not leak the slot.
  struct TRelease {
    TBaseVirtualTree* Tree;
    PVirtualNode Node;
    ~TRelease() {
      Tree->FinalizeNodeData(Node);
      Node->~TVirtualNode();
      Tree->ReleaseNode(Node);
    }
  } release{this, node};
  if (OnFreeNode) OnFreeNode(this, node);
}

// The old child count becomes the index, so a fourth child gets 3. Counting comes last because
// CountChild reads the new Parent.
void TBaseVirtualTree::AppendChild(PVirtualNode parent, PVirtualNode node) {
  node->Parent = parent;
  node->NextSibling = nullptr;
  node->PrevSibling = parent->LastChild;
  if (parent->LastChild)
    parent->LastChild->NextSibling = node;
  else
    parent->FirstChild = node;
  parent->LastChild = node;
  node->IndexCache = parent->ChildCount++;
  CountChild(node, +1);
}

// A child that joins or leaves its parent's children, in the parent's counts.
void TBaseVirtualTree::CountChild(PVirtualNode node, int delta) {
  AddCount(node->Parent, BoxKind(node), delta);
  if (node->States & vsVisible) node->Parent->ChildVisible += delta;
}

// Runs a change of a node's check type, check state or initialisation, and
// moves the node between its parent's counts when its kind changed.
template <class F>
void TBaseVirtualTree::Recount(PVirtualNode node, F&& change) {
  // Comparing the kind before and after keeps the counters untouched when a change has no effect
  // on them, such as a new check state on a node without a box.
  const TBoxKind before = BoxKind(node);
  change();
  const TBoxKind after = BoxKind(node);
  if (before == after || !node->Parent) return;
  AddCount(node->Parent, before, -1);
  AddCount(node->Parent, after, +1);
}

// Renumbers all siblings only when an index is asked for after a change, so many insertions in a
// row cost one pass. Null and the root give 0, just like a first child.
uint32_t TBaseVirtualTree::NodeIndex(PVirtualNode node) const {
  if (!node || node == root_) return 0;
  PVirtualNode p = node->Parent;
  if (p->States & vsIndexStale) {
    uint32_t i = 0;
    for (PVirtualNode c = p->FirstChild; c; c = c->NextSibling) c->IndexCache = i++;
    p->States &= ~vsIndexStale;
  }
  return node->IndexCache;
}

void TBaseVirtualTree::Unlink(PVirtualNode node) {
  PVirtualNode p = node->Parent;
  // Must come while Parent and the flags still describe the place the node is leaving.
  CountChild(node, -1);
  PVirtualNode next = node->NextSibling;
  if (node->PrevSibling)
    node->PrevSibling->NextSibling = next;
  else
    p->FirstChild = next;
  if (next)
    next->PrevSibling = node->PrevSibling;
  else
    p->LastChild = node->PrevSibling;
  --p->ChildCount;
  node->PrevSibling = node->NextSibling = nullptr;  // Parent stays until the node is linked again or freed
  // Without a next sibling the node was the last child, and the remaining indexes are still right.
  if (next) p->States |= vsIndexStale;
}

void TBaseVirtualTree::DeleteChildrenOf(PVirtualNode node) {
  // Post-order without recursion, so that a deep tree cannot exhaust the stack.
  // After a leaf goes, the walk goes on from its parent, so every node is
  // visited a bounded number of times.
  PVirtualNode leaf = node->FirstChild;
  while (leaf) {
    while (leaf->FirstChild) leaf = leaf->FirstChild;
    // The walk descends through first children, so leaf stands at the head of its parent's list
    // and only the head needs relinking.
    PVirtualNode p = leaf->Parent;
    p->FirstChild = leaf->NextSibling;
    if (p->FirstChild)
      p->FirstChild->PrevSibling = nullptr;
    else
      p->LastChild = nullptr;
    --p->ChildCount;
    // Reads the leaf's parent and flags, so it cannot come after FreeNode.
    CountChild(leaf, -1);
    FreeNode(leaf);
    // If A holds B and C, the order is B, C, A: after B the walk resumes at A, descends again to
    // C, and then finds A itself a leaf.
    leaf = p == node ? node->FirstChild : p;
  }
}

// Grows and shrinks at the end, so the existing top-level nodes with the lowest positions are
// kept.
void TBaseVirtualTree::SetRootNodeCount(uint32_t n) {
  while (root_->ChildCount < n) AddChild(nullptr);
  while (root_->ChildCount > n) DeleteNode(root_->LastChild);
}

// The node is linked and counted before StructureChanged, which may sort at once and run handlers.
// It comes back uninitialised unless such a sort has initialised it.
PVirtualNode TBaseVirtualTree::AddChild(PVirtualNode parent) {
  PVirtualNode p = parent ? parent : root_;
  PVirtualNode node = NewNode();
  AppendChild(p, node);
  ++totalCount_;
  StructureChanged(p);
  return node;
}

// The children go first because FreeNode needs a node without any. The parent is fetched before
// FreeNode, as node points to released memory afterwards. Deleting the root only empties the tree.
void TBaseVirtualTree::DeleteNode(PVirtualNode node) {
  if (!node) return;
  if (node == root_) {
    Clear();
    return;
  }
  DeleteChildrenOf(node);
  PVirtualNode p = node->Parent;
  Unlink(node);
  FreeNode(node);
  StructureChanged(p);
}

// No sort is requested, since a parent without children has nothing to order.
void TBaseVirtualTree::DeleteChildren(PVirtualNode node) {
  PVirtualNode p = node ? node : root_;
  if (!p->FirstChild) return;
  DeleteChildrenOf(p);
  Invalidate();
}

void TBaseVirtualTree::Clear() {
  DeleteChildrenOf(root_);
  // FreeNode has already taken out the freed nodes, but the root itself may still be waiting for a
  // sort.
  sortPending_.clear();
  Invalidate();
}

void TBaseVirtualTree::MoveTo(PVirtualNode source, PVirtualNode target, TVTNodeAttachMode mode) {
  if (!source || source == root_) return;
  // The child modes attach below target, the other two beside it; without a target the node goes
  // to the top level.
  PVirtualNode parent = (mode == TVTNodeAttachMode::amAddChildFirst || mode == TVTNodeAttachMode::amAddChildLast)
                            ? (target ? target : root_)
                            : (target ? target->Parent : root_);
  // Tested before anything is unlinked, so a refused move leaves the tree unchanged. Otherwise the
  // branch would become a cycle that the root no longer reaches.
  if (target == source || (target && HasAsParent(target, source)))
    throw EInvalidOperation("A node cannot move into its own subtree");
  PVirtualNode oldParent = source->Parent;
  // Has to precede the search for the insertion point. Moving B directly after A in A, B, C must
  // insert before C, and A's next sibling is C only once B is out.
  Unlink(source);
  PVirtualNode before = nullptr;  // insert before this sibling; nullptr: at the end
  switch (mode) {
    case TVTNodeAttachMode::amAddChildFirst:
      before = parent->FirstChild;
      break;
    case TVTNodeAttachMode::amAddChildLast:
      before = nullptr;
      break;
    case TVTNodeAttachMode::amInsertBefore:
      before = target;
      break;
    case TVTNodeAttachMode::amInsertAfter:
      before = target ? target->NextSibling : nullptr;
      break;
  }
  if (!before) {
    AppendChild(parent, source);
  } else {
    source->Parent = parent;
    source->NextSibling = before;
    source->PrevSibling = before->PrevSibling;
    if (before->PrevSibling)
      before->PrevSibling->NextSibling = source;
    else
      parent->FirstChild = source;
    before->PrevSibling = source;
    ++parent->ChildCount;
    // Source already has its new Parent here, which CountChild needs.
    CountChild(source, +1);
    // Source still carries its old index and the siblings behind it have shifted, so the next
    // NodeIndex call renumbers them.
    parent->States |= vsIndexStale;
  }
  if (oldParent != parent) Invalidate();
  StructureChanged(parent);
}

// During an update the parent is only noted, so adding 100 children to it leads to one sort at the
// end instead of 100.
void TBaseVirtualTree::StructureChanged(PVirtualNode parent) {
  Invalidate();
  if (!TreeOptions.AutoSort || Header.SortColumn() == NoColumn) return;
  sortPending_.insert(parent);
  if (!IsUpdating()) SortPending();
}

void TBaseVirtualTree::SortPending() {
  if (sortPending_.empty()) return;
  // Works on a list of its own, because Sort runs handlers that may change the tree and note
  // further parents in sortPending_.
  auto pending = std::move(sortPending_);
  sortPending_.clear();
  // The sort column may have been reset since the parents were noted.
  if (Header.SortColumn() == NoColumn) return;
  for (PVirtualNode p : pending) Sort(p == root_ ? nullptr : p, Header.SortColumn(), Header.SortDirection());
}

// ---- Navigation ----

PVirtualNode TBaseVirtualTree::GetLast() const {
  // The last node in tree order is the deepest one along the last children, not the last top-level
  // node.
  PVirtualNode n = root_;
  while (n->LastChild) n = n->LastChild;
  return n == root_ ? nullptr : n;
}

// Tree order: the first child, else the next sibling of the node or of its nearest ancestor that
// has one. Flags are ignored, so hidden nodes and those under collapsed parents are visited too.
PVirtualNode TBaseVirtualTree::GetNext(PVirtualNode node) const {
  if (!node) return nullptr;
  if (node->FirstChild) return node->FirstChild;
  while (node && node != root_) {
    if (node->NextSibling) return node->NextSibling;
    node = node->Parent;
  }
  return nullptr;
}

// The reverse of GetNext: the deepest last descendant of the previous sibling, or the parent when
// there is no such sibling.
PVirtualNode TBaseVirtualTree::GetPrevious(PVirtualNode node) const {
  if (!node || node == root_) return nullptr;
  if (PVirtualNode n = node->PrevSibling) {
    while (n->LastChild) n = n->LastChild;
    return n;
  }
  return node->Parent == root_ ? nullptr : node->Parent;
}

PVirtualNode TBaseVirtualTree::GetFirstVisibleChild(PVirtualNode node) const {
  if (!HasVisibleChildren(node)) return nullptr;
  for (PVirtualNode c = (node ? node : root_)->FirstChild; c; c = c->NextSibling)
    if (c->States & vsVisible) return c;
  return nullptr;
}

// Hides the root from callers: a top-level node reports no parent.
PVirtualNode TBaseVirtualTree::NodeParent(PVirtualNode node) const {
  return !node || node == root_ || node->Parent == root_ ? nullptr : node->Parent;
}

// Counting starts at -1, so a top-level node is at 0, its child at 1, and null or the root at -1.
int32_t TBaseVirtualTree::GetNodeLevel(PVirtualNode node) const {
  int32_t level = -1;
  for (; node && node != root_; node = node->Parent) ++level;
  return level;
}

// A node is not its own ancestor, which is why MoveTo tests for target == source separately.
bool TBaseVirtualTree::HasAsParent(PVirtualNode node, PVirtualNode ancestor) const {
  if (!node || !ancestor) return false;
  for (PVirtualNode p = node->Parent; p; p = p->Parent)
    if (p == ancestor) return true;
  return false;
}

PVirtualNode TBaseVirtualTree::IterateSubtree(PVirtualNode node, const TVTGetNodeProc& callback, void* data,
                                              bool doInit) {
  // With a null node the walk covers the whole tree, but the root is never passed to the callback.
  PVirtualNode stop = node ? node : root_;
  PVirtualNode cur = node ? node : root_->FirstChild;
  while (cur) {
    if (doInit) InitNode(cur);
    bool abort = false;
    callback(this, cur, data, abort);
    if (abort) return cur;
    // Read after the callback, so children added by it or by OnInitNode are visited as well. The
    // callback must not free cur, which is still needed here.
    if (cur->FirstChild) {
      cur = cur->FirstChild;
      continue;
    }
    while (cur != stop && !cur->NextSibling) cur = cur->Parent;
    // Ending at stop keeps the walk inside the subtree; without that test it would go on to the
    // siblings of node.
    cur = cur == stop ? nullptr : cur->NextSibling;
  }
  return nullptr;
}

// ---- Initialisation and flags ----

void TBaseVirtualTree::InitNode(PVirtualNode node) {
  if (!node || (node->States & vsInitialized)) return;
  // The flag is set before the event, so a handler that asks for the node's check state or height
  // does not start the initialisation again. Recount moves the node out of its parent's
  // uninitialised count.
  Recount(node, [&] { node->States |= vsInitialized; });
  if (OnInitNode) OnInitNode(this, NodeParent(node), node);
}

void TBaseVirtualTree::ReinitNode(PVirtualNode node, bool recursive) {
  if (!node) {
    for (PVirtualNode c = root_->FirstChild; c; c = c->NextSibling) ReinitNode(c, recursive);
    return;
  }
  // The measured mark goes too, so OnMeasureItem is asked again. Check type, check state and node
  // data keep their values until OnInitNode changes them.
  Recount(node, [&] { node->States &= ~(vsInitialized | vsHeightMeasured); });
  InitNode(node);
  if (recursive)
    for (PVirtualNode c = node->FirstChild; c; c = c->NextSibling) ReinitNode(c, true);
  InvalidateNode(node);
}

// Unlike ReinitNode, leaves nodes that are already initialised alone and raises OnInitNode only
// for the others.
void TBaseVirtualTree::ValidateNode(PVirtualNode node, bool recursive) {
  if (!node) {
    for (PVirtualNode c = root_->FirstChild; c; c = c->NextSibling) ValidateNode(c, recursive);
    return;
  }
  InitNode(node);
  if (recursive)
    for (PVirtualNode c = node->FirstChild; c; c = c->NextSibling) ValidateNode(c, true);
}

void TBaseVirtualTree::SetVisible(PVirtualNode node, bool v) {
  if (!node || node == root_ || ((node->States & vsVisible) != 0) == v) return;
  node->States ^= vsVisible;
  // A node that is being freed has left its parent's counts.
  if (node->Parent && !(node->States & vsDeleting)) node->Parent->ChildVisible += v ? 1 : -1;
  Invalidate();
}

bool TBaseVirtualTree::FullyVisible(PVirtualNode node) const {
  for (PVirtualNode n = node; n && n != root_; n = n->Parent) {
    if (!(n->States & vsVisible)) return false;
    // Ancestors must be expanded as well as visible. The root is exempt, as top-level nodes do not
    // depend on an expanded parent.
    if (n->Parent != root_ && !(n->Parent->States & vsExpanded)) return false;
  }
  return node != nullptr;
}

// A node without children can carry the flag too; the row walks also test FirstChild, so it takes
// effect once there are children.
void TBaseVirtualTree::SetExpanded(PVirtualNode node, bool v) {
  if (!node || node == root_ || ((node->States & vsExpanded) != 0) == v) return;
  node->States ^= vsExpanded;
  Invalidate();
}

void TBaseVirtualTree::FullExpand(PVirtualNode node) {
  IterateSubtree(
      node,
      [](TBaseVirtualTree* t, PVirtualNode n, void*, bool&) {
        if (n->ChildCount) t->SetExpanded(n, true);
      },
      nullptr);
}

void TBaseVirtualTree::FullCollapse(PVirtualNode node) {
  IterateSubtree(
      node, [](TBaseVirtualTree* t, PVirtualNode n, void*, bool&) { t->SetExpanded(n, false); }, nullptr);
}

void TBaseVirtualTree::SetMultiLine(PVirtualNode node, bool v) {
  if (v)
    node->States |= vsMultiline;
  else
    node->States &= ~vsMultiline;
}

int32_t TBaseVirtualTree::NodeHeight(PVirtualNode node) {
  InitNode(node);
  if (TreeOptions.VariableNodeHeight && !(node->States & vsHeightMeasured)) {
    // Marked before the event, so a handler that reads the node's height gets the current value
    // instead of being called again.
    node->States |= vsHeightMeasured;
    if (OnMeasureItem) {
      TCanvas canvas;
      canvas.Font = Font;
      int32_t h = node->NodeHeight;
      OnMeasureItem(this, canvas, node, h);
      node->NodeHeight = std::max(h, 1);
    }
  }
  return node->NodeHeight;
}

void TBaseVirtualTree::SetNodeHeight(PVirtualNode node, int32_t h) {
  node->NodeHeight = std::max(h, 1);
  // Counts as measured, so OnMeasureItem does not overwrite the height until ReinitNode clears the
  // mark.
  node->States |= vsHeightMeasured;
  Invalidate();
}

// Only nodes still at the old default follow. When the default goes from 18 to 20, a node of 18
// becomes 20 and one of 30 stays.
void TBaseVirtualTree::SetDefaultNodeHeight(int32_t h) {
  h = std::max(h, 1);
  for (PVirtualNode n = GetFirst(); n; n = GetNext(n))
    if (n->NodeHeight == defaultNodeHeight_) n->NodeHeight = h;
  defaultNodeHeight_ = h;
  Invalidate();
}

int32_t TBaseVirtualTree::ComputeNodeHeight(TCanvas& canvas, PVirtualNode node, TColumnIndex column) {
  std::string text = DoGetText(node, column, TVSTTextType::ttNormal);
  int32_t lines = 1;
  // A carriage return counts only when no line feed follows, so "a\r\nb" makes 2 lines, not 3. A
  // break at the very end also adds a line.
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' || (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'))) ++lines;
  }
  return lines * canvas.Font.LineHeight();
}

// ---- Check boxes ----

TCheckType TBaseVirtualTree::CheckType(PVirtualNode node) {
  InitNode(node);
  return node->CheckType;
}

void TBaseVirtualTree::SetCheckType(PVirtualNode node, TCheckType t) {
  if (node->CheckType == t) return;
  Recount(node, [&] { node->CheckType = t; });
  InvalidateNode(node);
}

TCheckState TBaseVirtualTree::CheckState(PVirtualNode node) {
  InitNode(node);
  return node->CheckState;
}

// OnStateChange receives the states entered and the states left as separate arguments, after
// treeStates_ has changed.
void TBaseVirtualTree::EnterTreeState(TVirtualTreeState s) {
  treeStates_ |= s;
  if (OnStateChange) OnStateChange(this, s, 0);
}

void TBaseVirtualTree::LeaveTreeState(TVirtualTreeState s) {
  treeStates_ &= ~s;
  if (OnStateChange) OnStateChange(this, 0, s);
}

// The handler may refuse the change or settle on another state, so the result is compared only
// afterwards. True means that the node's state really changed, which the propagation relies on.
bool TBaseVirtualTree::ChangeCheckState(PVirtualNode node, TCheckState state) {
  TCheckState newState = state;
  bool allowed = true;
  if (OnChecking) OnChecking(this, node, newState, allowed);
  if (!allowed || newState == node->CheckState) return false;
  Recount(node, [&] { node->CheckState = newState; });
  InvalidateNode(node);
  if (OnChecked) OnChecked(this, node);
  return true;
}

bool TBaseVirtualTree::SetFromChildren(PVirtualNode node) {
  // An uninitialised child may turn out to have a box, so all are initialised before the counts
  // are read.
  if (node->ChildUninitialized > 0)
    for (PVirtualNode c = node->FirstChild; c; c = c->NextSibling) InitNode(c);
  const uint32_t checked = node->ChildChecked, unchecked = node->ChildUnchecked, mixed = node->ChildMixed;
  if (checked + unchecked + mixed == 0) return false;
  // With 2 checked and 1 unchecked child the node becomes mixed, with 3 checked and no others
  // checked. Children without a box do not count, and if none has one the node keeps its state.
  TCheckState s = mixed || (checked && unchecked) ? TCheckState::csMixedNormal
                  : checked                       ? TCheckState::csCheckedNormal
                                                  : TCheckState::csUncheckedNormal;
  return s != node->CheckState && ChangeCheckState(node, s);
}

void TBaseVirtualTree::PropagateDown(PVirtualNode top, TCheckState state) {
  // Depth first without recursion; a tri-state node below whose children
  // refused the state settles from them once they are done.
  struct TFrame {
    PVirtualNode Node;
    PVirtualNode Next;
  };
  std::vector<TFrame> stack{{top, top->FirstChild}};
  while (!stack.empty()) {
    PVirtualNode c = stack.back().Next;
    if (!c) {
      PVirtualNode done = stack.back().Node;
      stack.pop_back();
      // The top node is left out because SetCheckState settles it after the whole walk.
      if (done != top && done->CheckType == TCheckType::ctTriStateCheckBox) SetFromChildren(done);
      continue;
    }
    // Advanced first, so that the paths below that skip c still move on to its next sibling.
    stack.back().Next = c->NextSibling;
    InitNode(c);
    if (!HasBox(c) || IsDisabled(c->CheckState)) continue;
    // A child that refuses keeps its whole subtree as it was. One already in the state is still
    // descended into, as nodes below it may differ.
    if (c->CheckState != state && !ChangeCheckState(c, state)) continue;
    if (c->FirstChild) stack.push_back({c, c->FirstChild});
  }
}

void TBaseVirtualTree::PropagateUp(PVirtualNode node) {
  for (PVirtualNode p = node->Parent; p && p != root_; p = p->Parent) {
    InitNode(p);
    // When an ancestor's state stays the same, nothing has changed for those above it, so the
    // climb can stop.
    if (p->CheckType != TCheckType::ctTriStateCheckBox || !SetFromChildren(p)) break;
  }
}

bool TBaseVirtualTree::SetCheckState(PVirtualNode node, TCheckState state) {
  if (!node || node == root_) return false;
  InitNode(node);
  // Already being in the state counts as success and raises no events.
  if (node->CheckState == state) return true;
  const bool tracking = TreeOptions.AutoTristateTracking;
  // Only the outermost call enters and leaves the propagation state; calls made by handlers
  // meanwhile find it set and leave it alone.
  const bool outer = tracking && !(treeStates_ & tsCheckPropagation);
  if (outer) EnterTreeState(tsCheckPropagation);
  TScopeExit leave{[&] {
    if (outer) LeaveTreeState(tsCheckPropagation);
  }};
  if (!ChangeCheckState(node, state)) return false;
  if (tracking) {
    // Read back from the node, because OnChecking may have settled on another state than the one
    // asked for. A mixed state is not passed down.
    TCheckState now = node->CheckState;
    if (node->FirstChild && (now == TCheckState::csCheckedNormal || now == TCheckState::csUncheckedNormal)) {
      PropagateDown(node, now);
      // If some children refused the new state, the node goes back to what they show, for example
      // mixed.
      if (node->CheckType == TCheckType::ctTriStateCheckBox) SetFromChildren(node);
    }
    PropagateUp(node);
  }
  return true;
}

void TBaseVirtualTree::ClickCheckBox(PVirtualNode node) {
  InitNode(node);
  // A set userCheckNode_ means that a click is still being handled, so a click started from one of
  // its handlers is ignored.
  if (!HasBox(node) || IsDisabled(node->CheckState) || userCheckNode_) return;
  userCheckNode_ = node;
  EnterTreeState(tsUserCheck);
  // Resets the guard on exceptions too; a pointer left behind would block all later clicks.
  TScopeExit leave{[&] {
    userCheckNode_ = nullptr;
    LeaveTreeState(tsUserCheck);
  }};
  SetCheckState(node, IsChecked(node->CheckState) ? TCheckState::csUncheckedNormal : TCheckState::csCheckedNormal);
}

// ---- Selection ----

void TBaseVirtualTree::SetSelected(PVirtualNode node, bool v) {
  if (!node || node == root_ || ((node->States & vsSelected) != 0) == v) return;
  node->States ^= vsSelected;
  selectedCount_ += v ? 1 : -1;
  InvalidateNode(node);
  if (OnChange) OnChange(this, node);
}

// OnChange runs even when nothing was selected, and with a null node, as it concerns the selection
// as a whole instead of one node.
void TBaseVirtualTree::ClearSelection() {
  if (selectedCount_ > 0) {
    for (PVirtualNode n = GetFirst(); n; n = GetNext(n)) n->States &= ~vsSelected;
    selectedCount_ = 0;
    Invalidate();
  }
  if (OnChange) OnChange(this, nullptr);
}

// Focusing the root means no focus. The selection is not touched.
void TBaseVirtualTree::SetFocusedNode(PVirtualNode node) {
  if (node == focused_) return;
  focused_ = node == root_ ? nullptr : node;
  Invalidate();
}

// ---- Sorting ----

void TBaseVirtualTree::Sort(PVirtualNode node, TColumnIndex column, TSortDirection direction) {
  PVirtualNode p = node ? node : root_;
  // Returning here also means that a single child is not initialised by a sort.
  if (p->ChildCount < 2) return;
  std::vector<PVirtualNode> children;
  children.reserve(p->ChildCount);
  for (PVirtualNode c = p->FirstChild; c; c = c->NextSibling) {
    // The comparison may need what OnInitNode fills in.
    InitNode(c);
    children.push_back(c);
  }
  // Equal nodes are not less in either direction, as stable sorting needs, so they keep their
  // order when descending as well. Without a handler all nodes compare equal and nothing moves.
  auto less = [&](PVirtualNode a, PVirtualNode b) {
    int32_t r = 0;
    if (OnCompareNodes) OnCompareNodes(this, a, b, column, r);
    return direction == TSortDirection::sdAscending ? r < 0 : r > 0;
  };
  // A tree kept sorted gets its new nodes at the end: while what stood there
  // is still in order, only the newcomers are sorted and then merged in,
  // which gives the same order as sorting all of them (both are stable).
  auto sorted = children.begin() + 1;
  while (sorted != children.end() && !less(*sorted, *(sorted - 1))) ++sorted;
  // With 1, 3, 5, 4, 2 the front 1, 3, 5 is in order; 4, 2 is sorted to 2, 4 and merged to 1, 2,
  // 3, 4, 5.
  if (sorted != children.end()) {
    std::stable_sort(sorted, children.end(), less);
    std::inplace_merge(children.begin(), sorted, children.end(), less);
  }
  // Rebuilds the sibling links and indexes from the sorted list; the children and their parent
  // stay the same, so the counts need no change.
  PVirtualNode prev = nullptr;
  uint32_t i = 0;
  for (PVirtualNode c : children) {
    c->PrevSibling = prev;
    c->NextSibling = nullptr;
    c->IndexCache = i++;
    if (prev)
      prev->NextSibling = c;
    else
      p->FirstChild = c;
    prev = c;
  }
  p->LastChild = prev;
  p->States &= ~vsIndexStale;
  Invalidate();
}

// Each parent is sorted before the walk enters its children, so the walk follows the new order and
// still reaches every node.
void TBaseVirtualTree::SortTree(TColumnIndex column, TSortDirection direction) {
  Sort(nullptr, column, direction);
  for (PVirtualNode n = GetFirst(); n; n = GetNext(n))
    if (n->ChildCount > 1) Sort(n, column, direction);
}

// ---- Updates and painting ----

void TBaseVirtualTree::BeginUpdate() {
  // Updates nest: only the first call enters the state and only the matching last EndUpdate leaves
  // it.
  if (updateCount_++ == 0) treeStates_ |= tsUpdating;
}

void TBaseVirtualTree::EndUpdate() {
  // A surplus EndUpdate is ignored instead of wrapping the count.
  if (updateCount_ == 0 || --updateCount_ > 0) return;
  treeStates_ &= ~tsUpdating;
  // Runs with the update count already at zero and before the postponed repaint is counted, so
  // that repaint sees the final order.
  SortPending();
  if (repaintPending_) {
    repaintPending_ = false;
    ++repaintCount_;
  }
}

// However many requests arrive during an update, they leave one pending repaint; outside an update
// each one counts.
void TBaseVirtualTree::Invalidate() {
  if (updateCount_ > 0)
    repaintPending_ = true;
  else
    ++repaintCount_;
}

void TBaseVirtualTree::InvalidateNode(PVirtualNode) { Invalidate(); }
void TBaseVirtualTree::InvalidateColumn(TColumnIndex) { Invalidate(); }

// Lists the rows of the whole tree, regardless of TopNode and Height. A hidden node drops out with
// its entire subtree, a collapsed one loses only its descendants.
std::vector<PVirtualNode> TBaseVirtualTree::VisibleRows() const {
  std::vector<PVirtualNode> rows;
  PVirtualNode n = root_->FirstChild;
  while (n) {
    bool descend = false;
    if (n->States & vsVisible) {
      rows.push_back(n);
      descend = (n->States & vsExpanded) && n->FirstChild;
    }
    if (descend) {
      n = n->FirstChild;
      continue;
    }
    while (n != root_ && !n->NextSibling) n = n->Parent;
    n = n == root_ ? nullptr : n->NextSibling;
  }
  return rows;
}

PVirtualNode TBaseVirtualTree::GetNextRow(PVirtualNode n) const {
  if (!n) return nullptr;
  if ((n->States & vsExpanded) && n->FirstChild)
    for (PVirtualNode c = n->FirstChild; c; c = c->NextSibling)
      if (c->States & vsVisible) return c;
  // Also reached when an expanded node has only hidden children. Climbs until a node or ancestor
  // has a visible sibling behind it.
  for (; n && n != root_; n = n->Parent)
    for (PVirtualNode s = n->NextSibling; s; s = s->NextSibling)
      if (s->States & vsVisible) return s;
  return nullptr;
}

// A stored top node that is hidden or lies under a collapsed parent is passed over, not forgotten,
// so it applies again once it shows.
PVirtualNode TBaseVirtualTree::TopNode() const {
  if (topNode_ && FullyVisible(topNode_)) return topNode_;
  return GetFirstVisibleChild(nullptr);
}

// Adds up the heights of the rows above node. False means that it is no row from TopNode on or
// starts below the control's height; a Height of 0 sets no limit.
bool TBaseVirtualTree::RowTop(PVirtualNode node, int32_t& top) {
  top = 0;
  for (PVirtualNode n = TopNode(); n; n = GetNextRow(n)) {
    if (Height > 0 && top >= Height) return false;
    if (n == node) return true;
    top += NodeHeight(n);
  }
  return false;
}

int32_t TBaseVirtualTree::NodeLeft(PVirtualNode node) const {
  // With ShowRoot the top-level nodes leave one Indent free for their own button.
  return (GetNodeLevel(node) + (TreeOptions.ShowRoot ? 1 : 0)) * Indent;
}

int32_t TBaseVirtualTree::ColumnLeft(TColumnIndex c) const {
  int32_t x = 0;
  for (TColumnIndex i = 0; i < c && static_cast<size_t>(i) < Header.Columns.size(); ++i) x += Header.Columns[i].Width;
  return x;
}

std::vector<TPaintedCell> TBaseVirtualTree::Paint() {
  std::vector<TPaintedCell> cells;
  // A tree without header columns still paints one cell per row, as column 0.
  const TColumnIndex columns = std::max<TColumnIndex>(1, static_cast<TColumnIndex>(Header.Columns.size()));
  int32_t top = 0;
  for (PVirtualNode n = TopNode(); n && (Height <= 0 || top < Height); n = GetNextRow(n)) {
    InitNode(n);
    int32_t h = NodeHeight(n);
    for (TColumnIndex c = 0; c < columns; ++c) {
      TPaintedCell cell;
      cell.Node = n;
      cell.Column = c;
      cell.Top = top;
      cell.Height = h;
      cell.Level = GetNodeLevel(n);
      cell.Selected = n->States & vsSelected;
      cell.CheckType = n->CheckType;
      cell.CheckState = n->CheckState;
      cell.Text = DoGetText(n, c, TVSTTextType::ttNormal);
      cell.ImageIndex = DoGetImageIndex(n, cell.Selected ? TVTImageKind::ikSelected : TVTImageKind::ikNormal, c);
      // A fresh canvas for each cell, so a font changed in OnPaintText does not carry over to the
      // next one.
      TCanvas canvas;
      canvas.Font = Font;
      DoPaintText(canvas, n, c, TVSTTextType::ttNormal);
      cell.Font = canvas.Font;
      cells.push_back(std::move(cell));
    }
    top += h;
  }
  return cells;
}

THintText TBaseVirtualTree::GetHint(PVirtualNode node, TColumnIndex column) {
  THintText hint;
  if (node && OnGetHint) OnGetHint(this, node, column, hint.LineBreakStyle, hint.Text);
  return hint;
}

THitInfo TBaseVirtualTree::GetHitTestInfoAt(int32_t x, int32_t y) {
  THitInfo info;
  const auto& cols = Header.Columns;
  // The column is found before y is tested, so a point outside the rows still reports it. Without
  // columns everything from x 0 on is column 0.
  if (cols.empty()) {
    info.HitColumn = x >= 0 ? 0 : NoColumn;
  } else {
    for (TColumnIndex c = 0; static_cast<size_t>(c) < cols.size(); ++c)
      if (x >= ColumnLeft(c) && x < ColumnLeft(c) + cols[c].Width) info.HitColumn = c;
  }
  if (y < 0 || x < 0 || (Height > 0 && y >= Height)) return info;
  int32_t top = 0;
  for (PVirtualNode n = TopNode(); n; n = GetNextRow(n)) {
    int32_t h = NodeHeight(n);
    if (y < top + h) {
      info.HitNode = n;
      info.HitPositions = hiOnItem;
      // Only column 0 has indent, button, box and icon; a hit elsewhere counts as the label.
      if (info.HitColumn > 0) {
        info.HitPositions |= hiOnItemLabel;
        return info;
      }
      // With Indent 20 and ShowRoot, a node at level 1 has left 40: x below 20 is indent, 20 to 39
      // the button if it has children, 40 to 55 the box. An image then takes 58 to 73, and the
      // text starts at 76.
      int32_t left = NodeLeft(n);
      if (x < left - Indent) {
        info.HitPositions |= hiOnItemIndent;
        return info;
      }
      if (x < left) {
        info.HitPositions |= n->FirstChild ? hiOnItemButton : hiOnItemIndent;
        return info;
      }
      if (TreeOptions.CheckSupport && n->CheckType != TCheckType::ctNone) {
        if (x < left + CheckBoxWidth) {
          info.HitPositions |= hiOnItemCheckbox;
          return info;
        }
        left += CheckBoxWidth + Margin;
      }
      if (DoGetImageIndex(n, TVTImageKind::ikNormal, 0) >= 0) {
        if (x < left + ImageWidth) {
          info.HitPositions |= hiOnNormalIcon;
          return info;
        }
        left += ImageWidth + Margin;
      }
      // An estimate from the number of bytes, not a measured width: "abc" is 21 pixels wide.
      int32_t textWidth = static_cast<int32_t>(DoGetText(n, 0, TVSTTextType::ttNormal).size()) * AverageCharWidth;
      info.HitPositions |= x < left + textWidth ? hiOnItemLabel : hiOnItemRight;
      return info;
    }
    top += h;
  }
  info.HitPositions = hiNowhere | hiBelowItems;
  return info;
}

// The middle of the box in the coordinates MouseDown takes, or -1, -1 when RowTop does not find
// the row.
TPoint TBaseVirtualTree::CheckBoxPoint(PVirtualNode node) {
  int32_t top = 0;
  if (!RowTop(node, top)) return {-1, -1};
  return {NodeLeft(node) + CheckBoxWidth / 2, top + NodeHeight(node) / 2};
}

// Repeats the offsets of GetHitTestInfoAt, so a change to the layout there has to be made here
// too. One pixel into the text is enough to hit it.
TPoint TBaseVirtualTree::LabelPoint(PVirtualNode node) {
  int32_t top = 0;
  if (!RowTop(node, top)) return {-1, -1};
  int32_t left = NodeLeft(node);
  if (TreeOptions.CheckSupport && node->CheckType != TCheckType::ctNone) left += CheckBoxWidth + Margin;
  if (DoGetImageIndex(node, TVTImageKind::ikNormal, 0) >= 0) left += ImageWidth + Margin;
  return {left + 1, top + NodeHeight(node) / 2};
}

void TBaseVirtualTree::MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
  Mouse.CursorPos = ClientToScreen({x, y});
  THitInfo hit = GetHitTestInfoAt(x, y);
  if (hit.HitNode) {
    // A click on the box changes neither selection nor focus.
    if (button == TMouseButton::mbLeft && (hit.HitPositions & hiOnItemCheckbox)) {
      ClickCheckBox(hit.HitNode);
    } else if (button == TMouseButton::mbLeft || (button == TMouseButton::mbRight && TreeOptions.RightClickSelect) ||
               (button == TMouseButton::mbMiddle && TreeOptions.MiddleClickSelect)) {
      // Pressing on a node that is already selected keeps a selection of several nodes; otherwise
      // the node becomes the only one.
      if (!Selected(hit.HitNode)) {
        ClearSelection();
        SetSelected(hit.HitNode, true);
      }
      SetFocusedNode(hit.HitNode);
    }
  }
  // Comes last, so the handler sees the new check state, selection and focus.
  if (OnMouseDown) OnMouseDown(this, button, shift, x, y);
}

void TBaseVirtualTree::MouseUp(TMouseButton button, TShiftState, int32_t x, int32_t y) {
  Mouse.CursorPos = ClientToScreen({x, y});
  // The menu opens on release, after MouseDown has had the chance to select the node under the
  // cursor.
  if (button == TMouseButton::mbRight && PopupMenu) PopupMenu->Popup(Mouse.CursorPos.X, Mouse.CursorPos.Y);
}

void TBaseVirtualTree::DblClick() {
  if (OnDblClick) OnDblClick(this);
}

// The space bar takes the same path as a click on the focused node's box, including its guards.
void TBaseVirtualTree::KeyDown(uint16_t key, TShiftState) {
  if (key == VK_SPACE && focused_) ClickCheckBox(focused_);
}

// ---- String tree ----

std::string TVirtualStringTree::DoGetText(PVirtualNode node, TColumnIndex column, TVSTTextType type) {
  std::string text;
  if (OnGetText) OnGetText(this, node, column, type, text);
  return text;
}

int32_t TVirtualStringTree::DoGetImageIndex(PVirtualNode node, TVTImageKind kind, TColumnIndex column) {
  // Stays -1 without a handler, which hit testing and LabelPoint take as no image and no room for
  // one.
  int32_t index = -1;
  bool ghosted = false;
  if (OnGetImageIndex) OnGetImageIndex(this, node, kind, column, ghosted, index);
  return index;
}

void TVirtualStringTree::DoPaintText(TCanvas& canvas, PVirtualNode node, TColumnIndex column, TVSTTextType type) {
  if (OnPaintText) OnPaintText(this, canvas, node, column, type);
}
