// The results view: every reported test result, held at the same time in a
// tree by result type and in a tree by fixture path, with filtering by a
// regular expression and hiding by result type.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "Bramblecast.TestResult.h"
#include "System.RegularExpressions.h"
#include "Vcl.ComCtrls.h"
#include "Vcl.Controls.h"
#include "Vcl.ExtCtrls.h"
#include "Vcl.StdCtrls.h"
#include "VirtualTrees.h"

enum class TNodeKind : uint8_t {
  nkGroup,    // a category root of ResultsTree, or a path node of FixturesTree
  nkTest,     // one test
  nkMessage,  // the child of a test node that shows its failure message
};

// The data record of every node of both trees. A new record is zeroed: a
// group with result type Error and nothing else set.
struct TNodeInfo {
  TNodeKind NodeKind = TNodeKind::nkGroup;
  TTestResult Result = [] {
    TTestResult r;
    r.ResultType = TResultType::Error;
    return r;
  }();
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

// An open-addressing table of nodes found by a key that each node's own
// record holds: it stores only each key's hash and the node, and asks the
// caller whether a node with that hash has the key. Linear probing; removal
// shifts the following entries back, so no tombstones build up.
class TNodeIndex {
 public:
  template <class Matches>
  PVirtualNode Find(uint64_t hash, Matches&& matches) const {
    if (slots_.empty()) return nullptr;
    for (size_t i = hash & mask_; slots_[i].Node; i = (i + 1) & mask_)
      if (slots_[i].Hash == hash && matches(slots_[i].Node)) return slots_[i].Node;
    return nullptr;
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
  void Grow();
  std::vector<TSlot> slots_;
  size_t mask_ = 0;
  size_t size_ = 0;
};

class TTestResultsFrame : public TFrame {
 public:
  TTestResultsFrame();
  ~TTestResultsFrame() override;

  // Controls.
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

  // What the window calls.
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

  // The frame's own steps.
  void HandleSkippedTests();
  void AddResult(const TTestResult& r);
  void AddResultGroupedByType(const TTestResult& r);
  void AddResultGroupedByFixture(const TTestResult& r);
  PVirtualNode FindOrAddFixturePath(const std::vector<std::string>& segments);
  void UpdateFixtureStates(PVirtualNode node);
  void UpdateMessageNode(TBaseVirtualTree& tree, PVirtualNode node, const TTestResult& r);
  void FilterEditChange(TControl* sender);
  bool MatchesFilter(std::string_view s) const;
  void ApplyFilter();
  void UpdateFixtureVisibility();
  void SetResultTypeHidden(TResultType t, bool value);
  void UpdateCheckStates(TBaseVirtualTree& tree, PVirtualNode node);
  static TNodeInfo* GetNodeInfo(PVirtualNode node) {
    return node && node->DataLive ? static_cast<TNodeInfo*>(NodeDataOf(node)) : nullptr;
  }
  static TTestResult* GetNodeResult(PVirtualNode node) {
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

  // Tree events.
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
  TNodeMapInfo FindInNodeMap(std::string_view testKey) const;  // Node is nullptr when the key is unknown

  void SetOnShowInEditor(TShowInEditorEvent e) { FOnShowInEditor = std::move(e); }
  void SetOnOpenFile(TOpenFileEvent e) { FOnOpenFile = std::move(e); }

 private:
  static constexpr size_t Index(TResultType t) { return static_cast<size_t>(t); }
  // Whether results of type T are hidden; a value outside the six kinds is not.
  bool IsHidden(TResultType t) const { return IsResultType(t) && FHidden[Index(t)]; }

  bool FSyncingChecks = false;
  bool FSkipHeaderClick = false;
  bool FFilterActive = false;
  TRegEx FRegEx;
  double FLastRunTime = 0;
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
  PVirtualNode FindFixtureChild(PVirtualNode parent, bool test, std::string_view name) const;
  PVirtualNode AddFixtureChild(PVirtualNode parent, TNodeKind kind, const std::string& name);

  // The path node of the last result added to FixturesTree, and the texts
  // that led to it; none once that node goes.
  PVirtualNode FLastParent = nullptr;
  std::string FLastPath, FLastClassName;

  // While a batch is added, the path nodes whose state is to be recomputed;
  // they are settled once, children before parents, when the batch ends.
  int32_t FBatchDepth = 0;
  std::vector<PVirtualNode> FPendingFixtureStates;
  void UpdateFixtureState(PVirtualNode node);
  void SettlePendingFixtureStates();
};
