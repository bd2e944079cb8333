// Stand-in for the tree control pack's string tree: a headless tree of nodes,
// each carrying a fixed data record, with check boxes and tri-state
// propagation, visibility and expansion flags, sorting by a header column,
// node heights, hints, hit tests and a paint step that records what it would
// draw. Node handles stay valid for a node's whole life, also while it moves.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <unordered_set>
#include <vector>

#include "Vcl.Controls.h"
#include "Vcl.Graphics.h"
#include "Vcl.ImgList.h"
#include "Vcl.Menus.h"

using TColumnIndex = int32_t;
inline constexpr TColumnIndex NoColumn = -1;

enum class TCheckType : uint8_t { ctNone, ctTriStateCheckBox, ctCheckBox, ctRadioButton, ctButton };

enum class TCheckState : uint8_t {
  csUncheckedNormal,
  csUncheckedPressed,
  csCheckedNormal,
  csCheckedPressed,
  csMixedNormal,
  csMixedPressed,
  csUncheckedDisabled,
  csCheckedDisabled,
  csMixedDisabled,
};
constexpr bool IsChecked(TCheckState s) {
  return s == TCheckState::csCheckedNormal || s == TCheckState::csCheckedPressed || s == TCheckState::csCheckedDisabled;
}
constexpr bool IsUnchecked(TCheckState s) {
  return s == TCheckState::csUncheckedNormal || s == TCheckState::csUncheckedPressed ||
         s == TCheckState::csUncheckedDisabled;
}
constexpr bool IsDisabled(TCheckState s) {
  return s == TCheckState::csUncheckedDisabled || s == TCheckState::csCheckedDisabled ||
         s == TCheckState::csMixedDisabled;
}

// Flags of one node.
enum TVirtualNodeState : uint32_t {
  vsInitialized = 1u << 0,
  vsVisible = 1u << 1,
  vsExpanded = 1u << 2,
  vsSelected = 1u << 3,
  vsMultiline = 1u << 4,
  vsDeleting = 1u << 5,
  vsHeightMeasured = 1u << 6,
  vsIndexStale = 1u << 7,  // the children's positions are to be renumbered
  vsFreed = 1u << 8,       // (a slot of the tree's node memory that holds no node)
};

// States of the whole tree that its state-change event announces.
enum TVirtualTreeState : uint32_t {
  tsCheckPropagation = 1u << 0,  // check states are being carried to children and parents
  tsUpdating = 1u << 1,          // between begin-update and end-update
  tsUserCheck = 1u << 2,         // a user's click on a check box (mouse or space key) is being handled
};
using TVirtualTreeStates = uint32_t;

struct TVirtualNode {
  // The links first: a free slot of the tree's node memory keeps its next
  // free slot where a node keeps its parent.
  TVirtualNode* Parent = nullptr;
  TVirtualNode* PrevSibling = nullptr;
  TVirtualNode* NextSibling = nullptr;
  TVirtualNode* FirstChild = nullptr;
  TVirtualNode* LastChild = nullptr;
  uint32_t IndexCache = 0;  // position among its siblings: read it through TBaseVirtualTree::NodeIndex
  uint32_t ChildCount = 0;
  int32_t NodeHeight = 0;
  uint32_t States = vsVisible;
  // The children by what their check boxes show (not yet initialised ones
  // apart), so that a parent's tri-state follows its children without
  // counting them again at every change.
  uint32_t ChildChecked = 0, ChildUnchecked = 0, ChildMixed = 0, ChildUninitialized = 0;
  // The children whose visibility flag is set.
  uint32_t ChildVisible = 0;
  TCheckType CheckType = TCheckType::ctNone;
  TCheckState CheckState = TCheckState::csUncheckedNormal;
  bool DataLive = false;  // the data record is constructed and not yet finalised
};
using PVirtualNode = TVirtualNode*;

// A node's data record lies right behind the node, in the same block; node
// and record are aligned as a pointer is.
inline constexpr size_t NodeAlignment = alignof(void*);
inline constexpr size_t NodeDataOffset = (sizeof(TVirtualNode) + NodeAlignment - 1) / NodeAlignment * NodeAlignment;
static_assert(alignof(TVirtualNode) <= NodeAlignment);
inline void* NodeDataOf(PVirtualNode node) { return reinterpret_cast<char*>(node) + NodeDataOffset; }

enum class TSortDirection : uint8_t { sdAscending, sdDescending };
enum class TVSTTextType : uint8_t { ttNormal, ttStatic };
enum class TVTImageKind : uint8_t { ikNormal, ikSelected, ikState, ikOverlay };
enum class TVTHintMode : uint8_t { hmDefault, hmHint, hmHintAndDefault, hmTooltip };
enum class TVTTooltipLineBreakStyle : uint8_t { hlbDefault, hlbForceSingleLine, hlbForceMultiLine };
enum class TAlignment : uint8_t { taLeftJustify, taRightJustify, taCenter };
enum class TVTNodeAttachMode : uint8_t { amAddChildFirst, amAddChildLast, amInsertBefore, amInsertAfter };

// Where a point lies relative to a node.
enum THitPosition : uint32_t {
  hiNowhere = 1u << 0,
  hiOnItem = 1u << 1,  // somewhere on the node's row
  hiOnItemIndent = 1u << 2,
  hiOnItemButton = 1u << 3,  // the expand button
  hiOnItemCheckbox = 1u << 4,
  hiOnNormalIcon = 1u << 5,
  hiOnItemLabel = 1u << 6,
  hiOnItemRight = 1u << 7,  // right of the text, within the row
  hiBelowItems = 1u << 8,
};
using THitPositions = uint32_t;

struct THitInfo {
  PVirtualNode HitNode = nullptr;
  THitPositions HitPositions = hiNowhere;
  TColumnIndex HitColumn = NoColumn;
};

struct TVTHeaderHitInfo {
  TColumnIndex Column = NoColumn;
  TMouseButton Button = TMouseButton::mbLeft;
  TShiftState Shift = 0;
};

struct TVirtualTreeColumn {
  std::string Text;
  int32_t Width = 50;
  int32_t MinWidth = 10;
  TAlignment Alignment = TAlignment::taLeftJustify;
};

class TBaseVirtualTree;

// The header: columns, and the sort column and direction.
class TVTHeader {
 public:
  explicit TVTHeader(TBaseVirtualTree& tree) : tree_(tree) {}
  TBaseVirtualTree& Tree() const { return tree_; }
  std::vector<TVirtualTreeColumn> Columns;
  TColumnIndex AddColumn(std::string text, int32_t width, TAlignment alignment = TAlignment::taLeftJustify);

  TColumnIndex SortColumn() const { return sortColumn_; }
  TSortDirection SortDirection() const { return sortDirection_; }
  // With automatic sorting on, a change of either sorts the tree at once.
  void SetSortColumn(TColumnIndex c);
  void SetSortDirection(TSortDirection d);

  // Sets a column's width (no less than its minimum) and raises the tree's
  // column-resize event when the width changed.
  void SetColumnWidth(TColumnIndex c, int32_t width);
  // The user drags the splitter right of a column: allowed only when the
  // tree's may-resize event agrees (it allows every splitter when unassigned).
  void DragSplitter(TColumnIndex c, int32_t width);

  // The user's clicks on the header, as the tree receives them. A double
  // click arrives as the VCL delivers it: a click, the double click, and
  // the click of the second release.
  void Click(TColumnIndex c, TMouseButton button = TMouseButton::mbLeft, TShiftState shift = 0);
  void DblClick(TColumnIndex c, TMouseButton button = TMouseButton::mbLeft, TShiftState shift = 0);

 private:
  TBaseVirtualTree& tree_;
  TColumnIndex sortColumn_ = NoColumn;
  TSortDirection sortDirection_ = TSortDirection::sdAscending;
};

struct TVirtualTreeOptions {
  bool AutoSort = false;              // keep the children sorted by the header's sort column
  bool AutoTristateTracking = false;  // carry check states to children and parents
  bool CheckSupport = false;          // show check boxes
  bool VariableNodeHeight = false;    // ask for each node's height when it is initialised
  bool ShowRoot = true;               // expand buttons also on top-level nodes
  bool FullRowSelect = false;
  bool RightClickSelect = false;
  bool MiddleClickSelect = false;
  bool IncrementalSearch = false;
  bool HorizontalScrollBar = true;
  bool VerticalScrollBar = true;
};

// The tree's own colours (the VCL's colour values).
struct TVTColors {
  TColor FocusedSelectionColor = clHighlight;
  TColor FocusedSelectionBorderColor = clHighlight;
  TColor UnfocusedSelectionColor = clBtnFace;
  TColor UnfocusedSelectionBorderColor = clBtnFace;
  TColor UnfocusedColor = clBtnText;
};

struct TVirtualTreePaintOptions {
  bool UseExplorerTheme = true;  // toUseExplorerTheme: draw selections as the system's explorer does
};

enum class TBorderStyle : uint8_t { bsNone, bsSingle };

// The bitmaps of the expand buttons, which the tree lets its owner draw.
struct TVTButtonBitmaps {
  TBitmap Plus, HotPlus, SelectedHotPlus;
  TBitmap Minus, HotMinus, SelectedHotMinus;
};

class TCustomStyleServices;
// Where every tree gets its style services from: the hook when one is
// installed, else the VCL's default style services.
using TVTStyleServicesFunc = TCustomStyleServices* (*)(const TControl* control);
void SetVTStyleServicesFunc(TVTStyleServicesFunc func);
TVTStyleServicesFunc VTStyleServicesFunc();

// One cell as the paint step would draw it.
struct TPaintedCell {
  PVirtualNode Node = nullptr;
  TColumnIndex Column = 0;
  std::string Text;
  int32_t ImageIndex = -1;
  TFont Font;
  int32_t Top = 0;
  int32_t Height = 0;
  int32_t Level = 0;
  bool Selected = false;
  TCheckType CheckType = TCheckType::ctNone;
  TCheckState CheckState = TCheckState::csUncheckedNormal;
};

struct THintText {
  std::string Text;
  TVTTooltipLineBreakStyle LineBreakStyle = TVTTooltipLineBreakStyle::hlbDefault;
};

// The tree. Nodes are made zeroed (their data record value-initialised) and
// initialised through the init event before their first use: reading a
// node's check type, check state or height, painting it, hit-testing it or
// iterating with initialisation. Their data record is finalised through the
// free-node event (FinalizeNodeData); a record the handler leaves alone is
// finalised by the tree right after the event.
class TBaseVirtualTree : public TWinControl {
 public:
  TBaseVirtualTree();
  ~TBaseVirtualTree() override;

  // The type of every node's data record; set once, before the first node.
  template <class T>
  void SetNodeDataType() {
    static_assert(alignof(T) <= NodeAlignment);
    SetNodeDataLayout(
        sizeof(T), [](void* p) { ::new (p) T(); }, [](void* p) { static_cast<T*>(p)->~T(); });
  }
  size_t NodeDataSize() const { return dataSize_; }
  template <class T>
  T* GetNodeData(PVirtualNode node) const {
    return node && node != root_ && node->DataLive ? static_cast<T*>(NodeDataOf(node)) : nullptr;
  }
  // Ends the life of the node's data record (once; later calls do nothing).
  void FinalizeNodeData(PVirtualNode node);

  TVirtualTreeOptions TreeOptions;
  TVTHeader Header{*this};
  TFont Font;
  TVTColors Colors;
  TVirtualTreePaintOptions PaintOptions;
  TBorderStyle BorderStyle = TBorderStyle::bsSingle;
  // The style services the tree draws with (see SetVTStyleServicesFunc).
  TCustomStyleServices* StyleServices() const;
  // The expand buttons as the tree draws them; PrepareButtonBitmaps lets the
  // button-bitmap event draw them (as the tree does when its style changes)
  // and returns the size the event settled on.
  TVTButtonBitmaps ButtonBitmaps;
  TSize PrepareButtonBitmaps();
  TVTHintMode HintMode = TVTHintMode::hmDefault;
  int32_t Indent = 18;
  TCustomImageList* Images = nullptr;
  TPopupMenu* PopupMenu = nullptr;  // opens on a right click

  // Structure.
  PVirtualNode RootNode() const { return root_; }
  uint32_t RootNodeCount() const { return root_->ChildCount; }
  void SetRootNodeCount(uint32_t n);           // adds or deletes top-level nodes at the end
  PVirtualNode AddChild(PVirtualNode parent);  // nullptr: a top-level node; appended last
  void DeleteNode(PVirtualNode node);
  void DeleteChildren(PVirtualNode node);
  void Clear();
  void MoveTo(PVirtualNode source, PVirtualNode target, TVTNodeAttachMode mode);
  uint32_t TotalCount() const { return totalCount_; }  // every node, the invisible root excluded

  // Navigation; nullptr stands for the invisible root where a parent is asked for.
  PVirtualNode GetFirst() const { return root_->FirstChild; }
  PVirtualNode GetLast() const;                       // last node in pre-order
  PVirtualNode GetNext(PVirtualNode node) const;      // pre-order
  PVirtualNode GetPrevious(PVirtualNode node) const;  // pre-order backwards
  PVirtualNode GetNextSibling(PVirtualNode node) const { return node ? node->NextSibling : nullptr; }
  PVirtualNode GetPreviousSibling(PVirtualNode node) const { return node ? node->PrevSibling : nullptr; }
  PVirtualNode GetFirstChild(PVirtualNode node) const { return (node ? node : root_)->FirstChild; }
  PVirtualNode GetLastChild(PVirtualNode node) const { return (node ? node : root_)->LastChild; }
  PVirtualNode GetFirstVisibleChild(PVirtualNode node) const;  // first child whose visibility flag is set
  bool HasVisibleChildren(PVirtualNode node) const { return (node ? node : root_)->ChildVisible > 0; }
  PVirtualNode NodeParent(PVirtualNode node) const;            // nullptr for a top-level node
  uint32_t ChildCount(PVirtualNode node) const { return (node ? node : root_)->ChildCount; }
  // The node's position among its siblings; renumbered lazily after a
  // sibling left, so that removing many nodes costs no more than their number.
  uint32_t NodeIndex(PVirtualNode node) const;
  int32_t GetNodeLevel(PVirtualNode node) const;  // 0 for a top-level node
  bool HasAsParent(PVirtualNode node, PVirtualNode ancestor) const;

  // Pre-order over Node and its subtree (the whole tree when Node is
  // nullptr). The callback may set Abort; the node it stopped at is returned.
  using TVTGetNodeProc = std::function<void(TBaseVirtualTree* sender, PVirtualNode node, void* data, bool& abort)>;
  PVirtualNode IterateSubtree(PVirtualNode node, const TVTGetNodeProc& callback, void* data, bool doInit = false);

  // Every node, the invisible root excluded, in the order they lie in memory
  // (no order of the tree's), so that a pass that needs no order does not
  // follow the links from node to node; the first PrefetchBytes of the
  // nodes a few places ahead are asked for while one is visited. Visit must
  // not add or delete nodes.
  static constexpr size_t PrefetchBytes = 256;
  template <class Visit>
  void ForEachNodeUnordered(Visit&& visit) const {
    constexpr size_t Ahead = 8;
    const size_t size = NodeSize();
    for (size_t b = 0; b < blocks_.size(); ++b) {
      char* block = blocks_[b].get();
      const size_t used = b + 1 == blocks_.size() ? blockUsed_ : size * NodesPerBlock;
      char* next = b + 1 < blocks_.size() ? blocks_[b + 1].get() : nullptr;
      for (size_t offset = 0; offset < used; offset += size) {
        const size_t ahead = offset + Ahead * size;
        char* p = ahead < used ? block + ahead : next ? next + (ahead - used) : nullptr;
        if (p)
          for (size_t line = 0; line < PrefetchBytes; line += 64) __builtin_prefetch(p + line);
        auto* node = reinterpret_cast<PVirtualNode>(block + offset);
        if (!(node->States & vsFreed)) visit(node);
      }
    }
  }

  // Initialisation.
  void InitNode(PVirtualNode node);                      // raises the init event unless initialised
  void ReinitNode(PVirtualNode node, bool recursive);    // raises it again
  void ValidateNode(PVirtualNode node, bool recursive);  // initialises what is not; nullptr: the top level
  bool IsInitialized(PVirtualNode node) const { return node->States & vsInitialized; }

  // Node flags.
  using TControl::SetVisible;  // the control's own visibility
  bool IsVisible(PVirtualNode node) const { return node->States & vsVisible; }
  void SetVisible(PVirtualNode node, bool v);
  bool FullyVisible(PVirtualNode node) const;  // it and every ancestor visible, every ancestor expanded
  bool Expanded(PVirtualNode node) const { return node->States & vsExpanded; }
  void SetExpanded(PVirtualNode node, bool v);
  void FullExpand(PVirtualNode node = nullptr);
  void FullCollapse(PVirtualNode node = nullptr);
  bool MultiLine(PVirtualNode node) const { return node->States & vsMultiline; }
  void SetMultiLine(PVirtualNode node, bool v);
  int32_t NodeHeight(PVirtualNode node);
  void SetNodeHeight(PVirtualNode node, int32_t h);
  int32_t DefaultNodeHeight() const { return defaultNodeHeight_; }
  // Nodes that still have the old default height take the new one.
  void SetDefaultNodeHeight(int32_t h);
  // The height the tree needs for a node's text in a column: one line per
  // line of the text in the canvas's font.
  int32_t ComputeNodeHeight(TCanvas& canvas, PVirtualNode node, TColumnIndex column);

  // Check boxes.
  TCheckType CheckType(PVirtualNode node);
  void SetCheckType(PVirtualNode node, TCheckType t);
  TCheckState CheckState(PVirtualNode node);
  // Raises the checking event (which may refuse or change the state), sets
  // the state, raises the checked event, and, with tri-state tracking on,
  // carries the state to the children and up to the parents, raising both
  // events for every node it changes. Returns false when refused.
  bool SetCheckState(PVirtualNode node, TCheckState state);
  // A click on the node's check box, as the user makes it: while it is
  // handled the tree is in the state tsUserCheck and UserCheckNode is the
  // node, so that handlers can tell it from a state the program sets.
  void ClickCheckBox(PVirtualNode node);
  PVirtualNode UserCheckNode() const { return userCheckNode_; }

  // Selection and focus.
  bool Selected(PVirtualNode node) const { return node->States & vsSelected; }
  void SetSelected(PVirtualNode node, bool v);
  void ClearSelection();  // announces the change through the change event
  PVirtualNode FocusedNode() const { return focused_; }
  void SetFocusedNode(PVirtualNode node);
  uint32_t SelectedCount() const { return selectedCount_; }

  // Sorting through the compare event; stable.
  void Sort(PVirtualNode node, TColumnIndex column, TSortDirection direction);
  void SortTree(TColumnIndex column, TSortDirection direction);

  // Updates: changes between begin-update and end-update repaint once.
  void BeginUpdate();
  void EndUpdate();
  bool IsUpdating() const { return updateCount_ > 0; }
  TVirtualTreeStates TreeStates() const { return treeStates_; }

  // Repainting; headless, each request that is not held back by an update
  // counts one repaint.
  void Invalidate();
  void InvalidateNode(PVirtualNode node);
  void RepaintNode(PVirtualNode node) { InvalidateNode(node); }
  void InvalidateColumn(TColumnIndex column);
  void Repaint() { Invalidate(); }
  uint32_t RepaintCount() const { return repaintCount_; }

  // The rows the tree shows, top to bottom: every fully visible node.
  std::vector<PVirtualNode> VisibleRows() const;
  // The row below Node, or none.
  PVirtualNode GetNextRow(PVirtualNode node) const;
  // The first row in the window (scrolled to); the first row of all when it
  // is none or no longer a row.
  PVirtualNode TopNode() const;
  void SetTopNode(PVirtualNode node) { topNode_ = node; }
  // What one paint would draw: every cell of every row in the window, which
  // starts at TopNode and is Height pixels high (all rows when Height is 0).
  std::vector<TPaintedCell> Paint();
  // The hint of a node's cell through the hint event.
  THintText GetHint(PVirtualNode node, TColumnIndex column);
  // What lies at a point in client coordinates.
  THitInfo GetHitTestInfoAt(int32_t x, int32_t y);
  // Where a node's check box lies (client coordinates of its centre).
  TPoint CheckBoxPoint(PVirtualNode node);
  TPoint LabelPoint(PVirtualNode node);

  // The user's mouse input, as the tree receives it. A right button's
  // release opens the popup menu.
  void MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y);
  void MouseUp(TMouseButton button, TShiftState shift, int32_t x, int32_t y);
  void DblClick();
  // A key pressed while the tree has the focus: the space key clicks the
  // focused node's check box.
  void KeyDown(uint16_t key, TShiftState shift = 0);

  // Events.
  std::function<void(TBaseVirtualTree* sender, PVirtualNode parentNode, PVirtualNode node)> OnInitNode;
  std::function<void(TBaseVirtualTree* sender, PVirtualNode node)> OnFreeNode;
  std::function<void(TBaseVirtualTree* sender, PVirtualNode node, TCheckState& newState, bool& allowed)> OnChecking;
  std::function<void(TBaseVirtualTree* sender, PVirtualNode node)> OnChecked;
  std::function<void(TBaseVirtualTree* sender, TVirtualTreeStates enter, TVirtualTreeStates leave)> OnStateChange;
  std::function<void(TBaseVirtualTree* sender, PVirtualNode node1, PVirtualNode node2, TColumnIndex column,
                     int32_t& result)>
      OnCompareNodes;
  std::function<void(TBaseVirtualTree* sender, TCanvas& canvas, PVirtualNode node, int32_t& nodeHeight)> OnMeasureItem;
  std::function<void(TBaseVirtualTree* sender, PVirtualNode node, TColumnIndex column,
                     TVTTooltipLineBreakStyle& lineBreakStyle, std::string& hintText)>
      OnGetHint;
  std::function<void(TVTHeader& header, const TVTHeaderHitInfo& hitInfo)> OnHeaderClick;
  std::function<void(TVTHeader& header, const TVTHeaderHitInfo& hitInfo)> OnHeaderDblClick;
  std::function<void(TVTHeader& header, TColumnIndex column)> OnColumnResize;
  std::function<void(TVTHeader& header, TColumnIndex column, bool& allowed)> OnCanSplitterResizeColumn;
  std::function<void(TBaseVirtualTree* sender, PVirtualNode node)> OnChange;  // selection changed
  // The expand buttons are about to be drawn: the handler may draw the six
  // bitmaps and change the size (9x9 by default).
  std::function<void(TBaseVirtualTree* sender, TBitmap& plus, TBitmap& hotPlus, TBitmap& selectedHotPlus,
                     TBitmap& minus, TBitmap& hotMinus, TBitmap& selectedHotMinus, TSize& size)>
      OnPrepareButtonBitmaps;
  std::function<void(TBaseVirtualTree* sender)> OnDblClick;
  std::function<void(TBaseVirtualTree* sender, TMouseButton button, TShiftState shift, int32_t x, int32_t y)>
      OnMouseDown;

 protected:
  // Column texts, images and fonts come from the string tree's events.
  virtual std::string DoGetText(PVirtualNode node, TColumnIndex column, TVSTTextType type) = 0;
  virtual int32_t DoGetImageIndex(PVirtualNode node, TVTImageKind kind, TColumnIndex column) = 0;
  virtual void DoPaintText(TCanvas& canvas, PVirtualNode node, TColumnIndex column, TVSTTextType type) = 0;

 private:
  friend class TVTHeader;
  void SetNodeDataLayout(size_t size, void (*init)(void*), void (*fini)(void*));
  PVirtualNode NewNode();
  void FreeNode(PVirtualNode node);
  void Unlink(PVirtualNode node);
  void AppendChild(PVirtualNode parent, PVirtualNode node);
  void DeleteChildrenOf(PVirtualNode node);
  void StructureChanged(PVirtualNode parent);
  void SortPending();
  void EnterTreeState(TVirtualTreeState s);
  void LeaveTreeState(TVirtualTreeState s);
  bool ChangeCheckState(PVirtualNode node, TCheckState state);
  void PropagateDown(PVirtualNode node, TCheckState state);
  void PropagateUp(PVirtualNode node);
  bool SetFromChildren(PVirtualNode node);
  int32_t NodeLeft(PVirtualNode node) const;
  // The top of a row in the window; false when it is not shown there.
  bool RowTop(PVirtualNode node, int32_t& top);
  void CountChild(PVirtualNode node, int delta);
  template <class F>
  void Recount(PVirtualNode node, F&& change);
  int32_t ColumnLeft(TColumnIndex c) const;

  PVirtualNode root_;
  size_t dataSize_ = 0;
  void (*dataInit_)(void*) = nullptr;
  void (*dataFini_)(void*) = nullptr;
  uint32_t totalCount_ = 0;
  uint32_t selectedCount_ = 0;
  PVirtualNode focused_ = nullptr;
  PVirtualNode topNode_ = nullptr;
  PVirtualNode userCheckNode_ = nullptr;
  int32_t defaultNodeHeight_ = 18;
  int32_t updateCount_ = 0;
  bool repaintPending_ = false;
  uint32_t repaintCount_ = 0;
  TVirtualTreeStates treeStates_ = 0;
  std::unordered_set<PVirtualNode> sortPending_;

  // Nodes come from blocks of many nodes each, so that a tree's nodes lie
  // close together in the order they were made; freed nodes are reused, and
  // the blocks go when the tree has no nodes left.
  void* AllocateNode();
  void ReleaseNode(void* p);
  size_t NodeSize() const {
    return NodeDataOffset + (dataSize_ + NodeAlignment - 1) / NodeAlignment * NodeAlignment;
  }
  static constexpr size_t NodesPerBlock = 256;
  std::vector<std::unique_ptr<char[]>> blocks_;
  size_t blockUsed_ = 0;  // bytes of the last block handed out
  void* freeNodes_ = nullptr;
};

// The string tree: texts, images and fonts through its events.
class TVirtualStringTree : public TBaseVirtualTree {
 public:
  std::function<void(TBaseVirtualTree* sender, PVirtualNode node, TColumnIndex column, TVSTTextType textType,
                     std::string& cellText)>
      OnGetText;
  std::function<void(TBaseVirtualTree* sender, PVirtualNode node, TVTImageKind kind, TColumnIndex column, bool& ghosted,
                     int32_t& imageIndex)>
      OnGetImageIndex;
  std::function<void(TBaseVirtualTree* sender, TCanvas& canvas, PVirtualNode node, TColumnIndex column,
                     TVSTTextType textType)>
      OnPaintText;

  // The text of a node's cell, as the get-text event gives it.
  std::string Text(PVirtualNode node, TColumnIndex column) { return DoGetText(node, column, TVSTTextType::ttNormal); }

 protected:
  std::string DoGetText(PVirtualNode node, TColumnIndex column, TVSTTextType type) override;
  int32_t DoGetImageIndex(PVirtualNode node, TVTImageKind kind, TColumnIndex column) override;
  void DoPaintText(TCanvas& canvas, PVirtualNode node, TColumnIndex column, TVSTTextType type) override;
};
