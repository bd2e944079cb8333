// The results view: every reported test result, held at the same time in a
// tree by result type and in a tree by fixture path, with filtering by a
// regular expression and hiding by result type; the run's progress, summary
// and age in the status line; tests selected by check boxes kept in step
// across both trees; navigation from a result to its source.
//
// The unit's code lies in files by concern: the frame's controls and their
// wiring (.cpp), the model of the two trees (.Model.cpp), what the trees and
// the status line show (.Display.cpp), selection and navigation
// (.Navigation.cpp), and the records in which the nodes keep their results
// (.Texts.cpp).
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "Bramblecast.TestResult.h"
#include "System.RegularExpressions.h"
#include "Vcl.ActnList.h"
#include "Vcl.ComCtrls.h"
#include "Vcl.Controls.h"
#include "Vcl.ExtCtrls.h"
#include "Vcl.ImgList.h"
#include "Vcl.Menus.h"
#include "Vcl.StdCtrls.h"
#include "VirtualTrees.h"

enum class TNodeKind : uint8_t {
  nkGroup,    // a category root of ResultsTree, or a path node of FixturesTree
  nkTest,     // one test
  nkMessage,  // the child of a test node that shows its failure message
};

class TResultTexts;

// One text of a stored result: a view of characters that a TResultTexts
// block holds (its length lies right before them). It is valid while a
// TNodeResult that holds the block lives; it reads as a string.
class TResultText {
 public:
  TResultText() : chars_(EmptyChars()) {}
  std::string_view View() const { return {chars_, size()}; }
  size_t size() const {
    uint32_t n;
    std::memcpy(&n, chars_ - sizeof n, sizeof n);
    return n;
  }
  bool empty() const { return size() == 0; }
  const char* data() const { return chars_; }
  bool starts_with(std::string_view prefix) const { return View().starts_with(prefix); }
  operator std::string_view() const { return View(); }
  operator std::string() const { return std::string(View()); }

  friend bool operator==(TResultText a, TResultText b) { return a.View() == b.View(); }
  friend bool operator==(TResultText a, std::string_view b) { return a.View() == b; }
  friend bool operator==(TResultText a, const char* b) { return a.View() == std::string_view(b); }
  friend std::string operator+(TResultText a, TResultText b) { return std::string(a.View()).append(b.View()); }
  friend std::string operator+(TResultText a, std::string_view b) { return std::string(a.View()).append(b); }
  friend std::string operator+(std::string_view a, TResultText b) { return std::string(a).append(b.View()); }
  friend std::ostream& operator<<(std::ostream& out, TResultText t) { return out << t.View(); }

 private:
  friend struct TNodeResult;
  explicit TResultText(const char* chars) : chars_(chars) {}
  static const char* EmptyChars();
  const char* chars_;
};

// A result as a node of either tree keeps it: its kind, duration, line and
// whether it came in the current run, and its texts. The texts lie in one
// block (each distinct text once), shared by every record that took the
// same reported result: its test node in both trees and their message
// nodes; copying a record shares it.
struct TNodeResult {
  TResultType ResultType = TResultType::Error;
  bool HasResult = false;
  uint32_t Duration = 0;  // milliseconds
  int32_t LineNumber = 0;
  TResultText TestName;
  TResultText FixtureName;
  TResultText TestKey;  // Path + "." + TestName
  TResultText UnitName;
  TResultText ClassName;
  TResultText MethodName;
  TResultText Path;
  TResultText ExceptionMessage;
  TResultText Status;

  TNodeResult() = default;
  explicit TNodeResult(const TTestResult& r);
  // Only a name (a path node's segment), of result type Skipped.
  static TNodeResult Named(std::string_view name);
  TNodeResult(const TNodeResult& other);
  TNodeResult(TNodeResult&& other) noexcept;
  TNodeResult& operator=(const TNodeResult& other);
  TNodeResult& operator=(TNodeResult&& other) noexcept;
  ~TNodeResult();

  // The record as a TTestResult of its own.
  TTestResult ToTestResult() const;
  // The message as shown (TTestResult::DisplayMessage).
  std::string DisplayMessage() const;

 private:
  TResultTexts* texts_ = nullptr;
};

// The data record of every node of both trees. A new record is zeroed: a
// group with result type Error and nothing else set.
struct TNodeInfo {
  TNodeKind NodeKind = TNodeKind::nkGroup;
  bool PartnerKnown = false;
  // A path node's place in the frame's table of the states of its children.
  uint32_t ChildStates = 0;
  TNodeResult Result;
  // A test node's link to the test node of the same key in the other tree,
  // so that a check box is mirrored without a search (see the frame).
  PVirtualNode Partner = nullptr;
};

struct TNodeMapInfo {
  PVirtualNode Node = nullptr;  // the test's node in ResultsTree
};

// Searching a tree for a node.
struct TBaseVirtualTreeHelper {
  // The first node in pre-order, from Start itself through its whole subtree
  // (the whole tree when Start is nullptr), for which Predicate holds; no
  // node is initialised on the way.
  static PVirtualNode FindNodeWhere(TBaseVirtualTree& tree, PVirtualNode start,
                                    const std::function<bool(PVirtualNode)>& predicate);
};

// The frame's progress bar: counts results against the announced total.
class TProgressBar : public Vcl::ComCtrls::TProgressBar {
 public:
  int32_t FCount = 0;  // results counted since the last reset
  int32_t FTotal = 0;  // the total the test program announced
  void Reset();
  void Advance();
};

using TOpenFileEvent = std::function<void(const std::string& unitOrFile, int32_t line, int32_t column,
                                          const std::string& className, const std::string& methodName)>;
using TShowInEditorEvent = std::function<void(const std::string& text)>;

// The images of TreeImages by index: the icon of each result type, in the
// order of TResultType, the actions' icons, and the spinner's frames.
inline constexpr int32_t imgSelectAll = 5, imgSelectInvert = 6, imgSelectNone = 7, imgExpandAll = 8,
                         imgCollapseAll = 9, imgSpinnerFirst = 10, imgSpinnerLast = 21;

// An open-addressing table of nodes found by a key that each node's own
// record holds: it stores only each key's hash and the node, and asks the
// caller whether a node with that hash has the key. Linear probing from the
// slot that the hash's high bits name, so that growing walks the old slots
// and fills the new ones in the same order; removal shifts the following
// entries back, so no tombstones build up.
class TNodeIndex {
 public:
  template <class Matches>
  PVirtualNode Find(uint64_t hash, Matches&& matches) const {
    if (slots_.empty()) return nullptr;
    for (size_t i = Home(hash); slots_[i].Node; i = (i + 1) & mask_)
      if (slots_[i].Hash == hash && matches(slots_[i].Node)) return slots_[i].Node;
    return nullptr;
  }
  // Every node stored under the hash, in no particular order.
  template <class Visit>
  void ForEach(uint64_t hash, Visit&& visit) const {
    if (slots_.empty()) return;
    for (size_t i = Home(hash); slots_[i].Node; i = (i + 1) & mask_)
      if (slots_[i].Hash == hash) visit(slots_[i].Node);
  }
  // Asks for the memory where a search for the hash starts.
  void Prefetch(uint64_t hash) const {
    if (!slots_.empty()) __builtin_prefetch(&slots_[Home(hash)]);
  }
  void Insert(uint64_t hash, PVirtualNode node);  // the node must not be in yet
  bool Erase(uint64_t hash, PVirtualNode node);
  void Clear();
  size_t Size() const { return size_; }

 private:
  struct TSlot {
    uint64_t Hash = 0;
    PVirtualNode Node = nullptr;  // nullptr: empty
  };
  size_t Home(uint64_t hash) const { return static_cast<size_t>(hash >> shift_); }
  void Grow();
  std::vector<TSlot> slots_;
  size_t mask_ = 0;
  uint32_t shift_ = 63;  // 64 - log2 of the number of slots
  size_t size_ = 0;
};

class TTestResultsFrame : public TFrame {
 public:
  TTestResultsFrame();
  ~TTestResultsFrame() override;

  // Controls.
  TImageList TreeImages;
  TVirtualStringTree ResultsTree;
  TVirtualStringTree FixturesTree;
  TEdit FilterEdit;
  TPanel StatusPanel;
  TImage StatusImage;
  TLabel StatusLabel;
  TImage ProgressImage;
  TProgressBar TestProgress;
  TTimer StatusTimer;
  TTimer AnimationTimer;
  TActionList ActionList;
  TAction actSelectAll;
  TAction actSelectInvert;
  TAction actSelectNone;
  TAction actShowInEditor;
  TAction actExpandAll;
  TAction actCollapseAll;
  // The frame runs nothing itself: the window assigns its OnExecute (and
  // may assign its OnUpdate).
  TAction actRunSelectedTest;
  TPopupMenu PopupMenu;
  // The popup menu's items, in order; the menu owns them.
  TMenuItem* miRunSelectedTest;
  TMenuItem* miSelectAll;
  TMenuItem* miSelectInvert;
  TMenuItem* miSelectNone;
  TMenuItem* miExpandAll;
  TMenuItem* miCollapseAll;
  TMenuItem* miShowInEditor;

  // ---- What the explorer window uses ----
  //
  // Events (raised only when assigned): OnOpenFile asks to open a unit or
  // file at a line (a result or an assertion message was double-clicked);
  // OnShowInEditor asks to show a failure text as an editor page.
  void SetOnShowInEditor(TShowInEditorEvent e) { FOnShowInEditor = std::move(e); }
  void SetOnOpenFile(TOpenFileEvent e) { FOnOpenFile = std::move(e); }
  const TShowInEditorEvent& OnShowInEditor() const { return FOnShowInEditor; }
  const TOpenFileEvent& OnOpenFile() const { return FOnOpenFile; }

  // The course of a run: ResetResults when the engine starts it, StartRun
  // when the test program announces its total, AddResults for each result
  // array, then ClearProgress and FinishRun when the tests finished, the
  // debugged process ended or the user terminated the test program.
  void StartRun(int32_t totalCount);
  void FinishRun();
  bool Running() const { return FRunning; }
  void AddResults(const TTestResults& results);
  void ResetResults();
  void ClearProgress();
  void ClearResults();
  bool ShowFilter() const { return FShowFilter; }
  void SetShowFilter(bool value);
  bool HidePassed() const { return FHidden[Index(TResultType::Passed)]; }
  void SetHidePassed(bool v) { SetResultTypeHidden(TResultType::Passed, v); }
  bool HideSkipped() const { return FHidden[Index(TResultType::Skipped)]; }
  void SetHideSkipped(bool v) { SetResultTypeHidden(TResultType::Skipped, v); }
  bool HideWarnings() const { return FHidden[Index(TResultType::Warning)]; }
  void SetHideWarnings(bool v) { SetResultTypeHidden(TResultType::Warning, v); }
  int32_t GroupBy() const { return FGroupBy; }
  void SetGroupBy(int32_t value);
  TVirtualStringTree& ActiveTree();
  void SetDurationWidth(int32_t width);

  // The selection handed to the test program: the keys of the checked tests
  // of the active tree (hidden ones included, in tree order), and the keys
  // of the focused test or of every test below a focused fixture.
  std::vector<std::string> GetCheckedTests();
  bool HasCheckedTests();
  std::vector<std::string> GetFocusedTests();
  TNodeResult* GetFocusedResult();
  void SelectAll();
  void CopyToClipboard();

  // The status line: the summary of the last run and when it was written
  // (milliseconds of Application.Now(); none before the first summary).
  const std::string& Summary() const { return FSummary; }
  std::optional<int64_t> LastRunTime() const { return FLastRunTime; }
  int32_t AnimationFrame() const { return FAnimationFrame; }

  // The frame's own steps.
  void HandleSkippedTests();
  void AddResult(const TTestResult& r);
  void AddResultGroupedByType(const TTestResult& r);
  void AddResultGroupedByFixture(const TTestResult& r);
  PVirtualNode FindOrAddFixturePath(const std::vector<std::string>& segments);
  void UpdateFixtureStates(PVirtualNode node);
  void UpdateMessageNode(TBaseVirtualTree& tree, PVirtualNode node, const TTestResult& r);
  void UpdateMessageNode(TBaseVirtualTree& tree, PVirtualNode node, const TNodeResult& r);
  void FilterEditChange(TControl* sender);
  bool MatchesFilter(std::string_view s) const;
  void ApplyFilter();
  void UpdateFixtureVisibility();
  void SetResultTypeHidden(TResultType t, bool value);
  void UpdateCheckStates(TBaseVirtualTree& tree, PVirtualNode node);
  static TNodeInfo* GetNodeInfo(PVirtualNode node) {
    return node && node->DataLive ? static_cast<TNodeInfo*>(NodeDataOf(node)) : nullptr;
  }
  static TNodeResult* GetNodeResult(PVirtualNode node) {
    TNodeInfo* info = GetNodeInfo(node);
    return info ? &info->Result : nullptr;
  }
  static TNodeKind GetNodeKind(TBaseVirtualTree&, PVirtualNode node) { return GetNodeInfo(node)->NodeKind; }
  static bool HasVisibleChild(TBaseVirtualTree& tree, PVirtualNode node);
  static PVirtualNode FindNodeWhere(TBaseVirtualTree& tree, PVirtualNode start,
                                    const std::function<bool(PVirtualNode)>& predicate) {
    return TBaseVirtualTreeHelper::FindNodeWhere(tree, start, predicate);
  }

  void StopProgressAnimation();
  void SetStatusImage(int32_t imageIndex);
  static std::string FormatDuration(const TTestResult& r);
  static std::string FormatDuration(const TNodeResult& r);
  void NavigateToResult(bool allowAssertLocation);
  struct TAssertLocation {
    std::string FileName;
    int32_t Line = 0;
  };
  static TAssertLocation ParseAssertMessage(std::string_view msg);

  // Frame, tree, timer, menu and action events.
  void FrameResize(TControl* sender);
  void ResultsTreeGetText(TBaseVirtualTree* sender, PVirtualNode node, TColumnIndex column, TVSTTextType textType,
                          std::string& cellText);
  void FixturesTreeGetText(TBaseVirtualTree* sender, PVirtualNode node, TColumnIndex column, TVSTTextType textType,
                           std::string& cellText);
  void ResultsTreeGetImageIndex(TBaseVirtualTree* sender, PVirtualNode node, TVTImageKind kind, TColumnIndex column,
                                bool& ghosted, int32_t& imageIndex);
  void FixturesTreeGetImageIndex(TBaseVirtualTree* sender, PVirtualNode node, TVTImageKind kind, TColumnIndex column,
                                 bool& ghosted, int32_t& imageIndex);
  void ResultsTreePaintText(TBaseVirtualTree* sender, TCanvas& canvas, PVirtualNode node, TColumnIndex column,
                            TVSTTextType textType);
  void FixturesTreePaintText(TBaseVirtualTree* sender, TCanvas& canvas, PVirtualNode node, TColumnIndex column,
                             TVSTTextType textType);
  void ResultsTreeStateChange(TBaseVirtualTree* sender, TVirtualTreeStates enter, TVirtualTreeStates leave);
  void FixturesTreeStateChange(TBaseVirtualTree* sender, TVirtualTreeStates enter, TVirtualTreeStates leave);
  void TreeChecking(TBaseVirtualTree* sender, PVirtualNode node, TCheckState& newState, bool& allowed);
  void TreeChecked(TBaseVirtualTree* sender, PVirtualNode node);
  void TreeColumnResize(TVTHeader& sender, TColumnIndex column);
  void TreeCanSplitterResizeColumn(TVTHeader& sender, TColumnIndex column, bool& allowed);
  void TreeDblClick(TBaseVirtualTree* sender);
  void TreeGetHint(TBaseVirtualTree* sender, PVirtualNode node, TColumnIndex column,
                   TVTTooltipLineBreakStyle& lineBreakStyle, std::string& hintText);
  void TreeHeaderClick(TVTHeader& sender, const TVTHeaderHitInfo& hitInfo);
  void TreeHeaderDblClick(TVTHeader& sender, const TVTHeaderHitInfo& hitInfo);
  void TreeMeasureItem(TBaseVirtualTree* sender, TCanvas& targetCanvas, PVirtualNode node, int32_t& nodeHeight);
  void TreeMouseDown(TBaseVirtualTree* sender, TMouseButton button, TShiftState shift, int32_t x, int32_t y);
  void StatusTimerTimer();
  void AnimationTimerTimer();
  void PopupMenuPopup(TObject* sender);
  void actSelectAllExecute(TObject* sender);
  void actSelectInvertExecute(TObject* sender);
  void actSelectNoneExecute(TObject* sender);
  void actShowInEditorExecute(TObject* sender);
  void actExpandAllExecute(TObject* sender);
  void actCollapseAllExecute(TObject* sender);

  void ResultsTreeInitNode(TBaseVirtualTree* sender, PVirtualNode parentNode, PVirtualNode node);
  void FixturesTreeInitNode(TBaseVirtualTree* sender, PVirtualNode parentNode, PVirtualNode node);
  void ResultsTreeCompareNodes(TBaseVirtualTree* sender, PVirtualNode node1, PVirtualNode node2, TColumnIndex column,
                               int32_t& result);
  void FixturesTreeCompareNodes(TBaseVirtualTree* sender, PVirtualNode node1, PVirtualNode node2, TColumnIndex column,
                                int32_t& result);
  void TreeFreeNode(TBaseVirtualTree* sender, PVirtualNode node);

  PVirtualNode CategoryNode(TResultType t) const { return FCategoryNodes[Index(t)]; }
  bool FilterActive() const { return FFilterActive; }
  size_t NodeMapCount() const { return FNodeMap.Size(); }
  // A path node's direct children of each result type (by the value of
  // TResultType; the last entry counts the types outside the six), as
  // the frame keeps them; all zero for another node.
  using TChildStates = std::array<uint32_t, ResultTypeCount + 1>;
  TChildStates FixtureChildStates(PVirtualNode pathNode) const;
  TNodeMapInfo FindInNodeMap(std::string_view testKey) const;  // Node is nullptr when the key is unknown
  // The test node of FixturesTree with that key that comes first in pre-order; none when there is none.
  PVirtualNode FindFixtureTest(std::string_view testKey);

 private:
  static constexpr size_t Index(TResultType t) { return static_cast<size_t>(t); }
  // Whether results of type T are hidden; a value outside the six kinds is not.
  bool IsHidden(TResultType t) const { return IsResultType(t) && FHidden[Index(t)]; }

  bool FSyncingChecks = false;
  bool FSkipHeaderClick = false;
  bool FFilterActive = false;
  TRegEx FRegEx;
  std::optional<int64_t> FLastRunTime;
  std::string FSummary;
  std::array<PVirtualNode, ResultTypeCount> FCategoryNodes{};
  std::array<bool, ResultTypeCount> FHidden{};
  bool FShowFilter = false;
  int32_t FAnimationFrame = 0;
  bool FRunning = false;
  int32_t FGroupBy = 0;
  bool FSyncingColumns = false;
  TShowInEditorEvent FOnShowInEditor;
  TOpenFileEvent FOnOpenFile;
  // TestKey -> the test's node in ResultsTree; the key is the node's own
  // TestKey, so the map keeps only hashes and nodes.
  TNodeIndex FNodeMap;

  // The direct children of a FixturesTree node by kind and name, so that a
  // path segment or a test is found without scanning its siblings. Entries
  // leave with their nodes.
  TNodeIndex FFixtureChildren;
  static uint64_t ChildHash(PVirtualNode parent, bool test, std::string_view name);
  // Hash: ChildHash of the three others.
  PVirtualNode FindFixtureChild(PVirtualNode parent, uint64_t hash, bool test, std::string_view name) const;
  PVirtualNode AddFixtureChild(PVirtualNode parent, uint64_t hash, TNodeKind kind, const TNodeResult& record);

  // The test nodes of FixturesTree by the hash of their TestKey, so that a
  // check box mirrored from ResultsTree finds its node without a search of
  // the whole tree. Built when first needed, then kept as results replace
  // each other, so that adding results costs nothing for it until then.
  TNodeIndex FFixtureKeys;
  bool FFixtureKeysBuilt = false;
  // A reported result on its way into the trees, where it goes in each
  // (the hash of its key; its path node and the hash of its name there),
  // and the record that its nodes take, made once when the first of them
  // takes it.
  class TIncoming {
   public:
    explicit TIncoming(const TTestResult& r) : R(r) {}
    const TTestResult& R;
    uint64_t KeyHash = 0;
    PVirtualNode Parent = nullptr;
    uint64_t TestHash = 0;
    const TNodeResult& Record() {
      if (!made_) record_ = TNodeResult(R), made_ = true;
      return record_;
    }

   private:
    TNodeResult record_;
    bool made_ = false;
  };
  void SetFixtureResult(PVirtualNode node, TIncoming& in, bool isNew);
  // Finds where R goes in the trees asked for (making its path nodes), and
  // asks for the index slots to be searched, so that their memory comes in
  // while the other steps run.
  void Prepare(TIncoming& in, bool byType, bool byFixture);
  PVirtualNode FixtureParentOf(const TTestResult& r);

  // The links between a test's two nodes. A test node of ResultsTree whose
  // link is known links to the only test node of FixturesTree with its key,
  // or to none when there is no such node; one whose link is not known (a
  // key of several fixture tests, or one that was there before the node)
  // has it looked up. A test node of FixturesTree that took its key links to
  // the node of that key in ResultsTree, or to none when there was none
  // then; the nodes of the second kind are counted, so that a new node of
  // ResultsTree knows whether a fixture test of its key can be there at all.
  // Every link leaves with either of its nodes.
  uint32_t FUnlinkedFixtureTests = 0;
  bool FDroppingAllNodes = false;
  PVirtualNode FNewResultsNode = nullptr;  // the node the result being added made in ResultsTree  // both trees are being emptied: no link is kept up
  PVirtualNode AddToResultsTree(TIncoming& in);
  void AddToFixturesTree(TIncoming& in, PVirtualNode resultsNode, bool resultsNodeKnown);
  void LinkFixtureTest(PVirtualNode fixtureNode, PVirtualNode resultsNode);
  void UnlinkFixtureTest(PVirtualNode fixtureNode);
  void UnlinkResultsTest(PVirtualNode resultsNode);
  PVirtualNode FixturePartner(PVirtualNode resultsNode);
  PVirtualNode FindFixtureTests(std::string_view testKey, const std::function<void(PVirtualNode)>& visit);
  PVirtualNode ResultsPartner(PVirtualNode fixtureNode);
  TBaseVirtualTree& OtherTree(TBaseVirtualTree* tree) {
    return tree == &ResultsTree ? static_cast<TBaseVirtualTree&>(FixturesTree) : ResultsTree;
  }
  void AddToPathDurations(PVirtualNode pathNode, uint32_t delta);
  // The category roots of ResultsTree keep the sum of the durations of
  // their tests (32-bit, wrapping as the sum does) as their Duration.
  static void AddToCategoryDuration(PVirtualNode category, uint32_t delta);
  void SetActiveTestChecks(const std::function<std::optional<TCheckState>(TCheckState)>& newState);

  // The path node of the last result added to FixturesTree, and the texts
  // that led to it; none once that node goes.
  PVirtualNode FLastParent = nullptr;
  std::string FLastPath, FLastClassName;

  // The states of each path node's children, counted as they change (every
  // change of a FixturesTree node's type passes SetFixtureType), so that a
  // path node's state costs the same whatever its number of children.
  // Entry 0 is no path node's; freed entries are reused.
  std::vector<TChildStates> FChildStates{TChildStates{}};
  std::vector<uint32_t> FFreeChildStates;
  static uint32_t ChildStatesSlot(PVirtualNode node);
  void SetFixtureType(PVirtualNode node, TResultType t);
  void CountFixtureChild(PVirtualNode node, int32_t delta);
  TResultType FixtureStateOfChildren(PVirtualNode node) const;
  void UpdateFixtureState(PVirtualNode node);
};
