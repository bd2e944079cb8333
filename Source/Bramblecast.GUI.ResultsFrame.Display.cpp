/*
 * Answers the two result trees' requests for node setup, sort order, text, icons, fonts, heights
 * and hints, and drives the progress bar and status line of a run. The handlers read what they
 * show from the TNodeInfo or TNodeResult behind a node and keep no copy of it. ResultsTreeInitNode
 * records the category roots in FCategoryNodes, and FinishRun takes its totals from their child
 * counts, so the roots must be initialised before a run can finish. StartRun and FinishRun bracket
 * a run through FRunning. Between them AnimationTimerTimer steps FAnimationFrame, which the image
 * handlers use as the icon of running tests.
 */
#include "Bramblecast.GUI.ResultsFrame.h"

#include <algorithm>

#include "Bramblecast.GUI.ResultsFrame.Internal.h"
#include "Vcl.Forms.h"

using namespace ResultsFrameDetail;

// ---- Progress bar ----

void TProgressBar::Reset() {
  SetPosition(0);
  FCount = 0;
}

// Moves the bar to the share of tests done, in 64 bits so that the product cannot overflow; a
// total of 0 divides by 1. With Max 100 and FTotal 8, the third test gives 300 / 8 = 37, so the
// position goes to 38 and back to 37. A themed Windows progress bar glides towards a higher value
// but jumps at once to a lower one, so the step back makes the bar show the true value
// immediately.
void TProgressBar::Advance() {
  ++FCount;
  const int64_t target = int64_t{Max()} * FCount / std::max<int32_t>(1, FTotal);
  if (target <= Position()) return;
  if (target < Max()) {
    SetPosition(static_cast<int32_t>(target + 1));
    SetPosition(static_cast<int32_t>(target));
  } else {
    // At the end there is no position above the target to step back from, so the range grows by
    // one for a moment. More tests than announced also land here and leave the bar full.
    SetMax(Max() + 1);
    SetPosition(Max());
    SetMax(Max() - 1);
  }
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
    // Root index 1 fills slot 0 (Error) and index 3 slot 2 (Warning), the same order as
    // CategoryCaptions. The two must change together.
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
  // Category roots and messages compare as equal. The roots must keep their places, because their
  // captions and their slots in FCategoryNodes follow from the node index.
  if (GetNodeKind(*sender, node1) != TNodeKind::nkTest || GetNodeKind(*sender, node2) != TNodeKind::nkTest) return;
  const TNodeResult& a = *GetNodeResult(node1);
  const TNodeResult& b = *GetNodeResult(node2);
  // Column 0 compares fixture and test name joined by a dot, the same text that ResultsTreeGetText
  // shows.
  if (column == 0)
    result = CompareJoined(a.FixtureName, a.TestName, b.FixtureName, b.TestName);
  else if (column == 1)
    result = CompareDuration(a.Duration, b.Duration);
}

void TTestResultsFrame::FixturesTreeCompareNodes(TBaseVirtualTree*, PVirtualNode node1, PVirtualNode node2,
                                                 TColumnIndex column, int32_t& result) {
  // No node kind is left out here, so groups are ordered too, by their own name or by their summed
  // duration.
  result = 0;
  const TNodeResult& a = *GetNodeResult(node1);
  const TNodeResult& b = *GetNodeResult(node2);
  if (column == 0)
    result = CompareText(a.TestName, b.TestName);
  else if (column == 1)
    result = CompareDuration(a.Duration, b.Duration);
}

// ---- Status line ----

void TTestResultsFrame::StopProgressAnimation() {
  // The image's visibility marks a running animation. Without one the caption stays, so a finished
  // run's summary is not wiped by a further call.
  if (!ProgressImage.Visible()) return;
  ProgressImage.SetVisible(false);
  ProgressImage.SetAnimate(false);
  AnimationTimer.SetEnabled(false);
  StatusLabel.Caption.clear();
}

void TTestResultsFrame::SetStatusImage(int32_t imageIndex) {
  StatusImage.PictureIndex = imageIndex < 0 ? -1 : imageIndex;
  // Repaint draws the picture at once instead of waiting for the next paint message.
  if (imageIndex >= 0) StatusImage.Repaint();
}

void TTestResultsFrame::StartRun(int32_t totalCount) {
  FRunning = true;
  TestProgress.Reset();
  // Reset leaves FTotal alone, so the new total has to be set for each run.
  TestProgress.FTotal = totalCount;
  // Left enabled, the timer would replace "Running ..." with the previous run's summary.
  StatusTimer.SetEnabled(false);
  StatusLabel.Caption = "Running ...";
  SetStatusImage(-1);
  ProgressImage.SetVisible(true);
  ProgressImage.SetAnimate(true);
  FAnimationFrame = imgSpinnerFirst;
  AnimationTimer.SetEnabled(true);
}

void TTestResultsFrame::FinishRun() {
  // These steps and the repaint happen even when no run is in progress; only the summary below
  // depends on FRunning.
  HandleSkippedTests();
  ApplyFilter();
  {
    TVirtualStringTree& tree = ActiveTree();
    TUpdateScope update{&tree};
    for (PVirtualNode n = tree.GetFirst(); n; n = tree.GetNext(n)) tree.InvalidateNode(n);
  }
  // A second call, or one without StartRun, ends here and keeps the earlier summary and its time.
  if (!FRunning) return;
  FRunning = false;
  auto count = [&](TResultType t) { return static_cast<int32_t>(FCategoryNodes[Index(t)]->ChildCount); };
  const int32_t e = count(TResultType::Error), f = count(TResultType::Failed), w = count(TResultType::Warning),
                p = count(TResultType::Passed), s = count(TResultType::Skipped);
  // Warnings count as passed and errors as failed. With 1 error, 2 failed, 3 warnings, 10 passed
  // and 4 skipped the text is "20 tests (13 passed, 3 failed, 4 skipped)".
  FSummary = Format("%d tests (%d passed, %d failed, %d skipped)", e + f + w + p + s, p + w, e + f, s);
  FLastRunTime = Application.Now();
  // This clears the caption, so it must come before the summary is written to the label.
  StopProgressAnimation();
  StatusTimer.SetEnabled(true);
  StatusLabel.Caption = FSummary;
  // The worst outcome present picks the picture; 4 is left for a run with only skipped tests or
  // none at all.
  SetStatusImage(e > 0 ? 0 : f > 0 ? 1 : w > 0 ? 2 : p > 0 ? 3 : 4);
}

void TTestResultsFrame::StatusTimerTimer() {
  if (!FLastRunTime) return;
  // The clock difference is in milliseconds and the division drops the rest: 10.9 seconds count as
  // 10 and get no suffix, while 31 seconds give "more than 30 seconds ago".
  const int64_t seconds = (Application.Now() - *FLastRunTime) / 1000;
  const char* suffix = seconds <= 10   ? ""
                       : seconds <= 30 ? " - more than 10 seconds ago"
                       : seconds <= 60 ? " - more than 30 seconds ago"
                                       : " - more than 1 minute ago";
  StatusLabel.Caption = FSummary + suffix;
}

void TTestResultsFrame::AnimationTimerTimer() {
  // Invalidating only requests a paint, so the cells are drawn later with the frame chosen below.
  // The results tree is not invalidated here.
  FixturesTree.InvalidateColumn(0);
  FAnimationFrame = FAnimationFrame >= imgSpinnerLast ? imgSpinnerFirst : FAnimationFrame + 1;
}

void TTestResultsFrame::FrameResize(TControl*) {
  TestProgress.Width = StatusPanel.Width - 176;
  StatusPanel.Realign();
}

// ---- Texts ----

namespace {

// The limits belong to the smaller unit: 2000 gives "2000ms", 2001 gives "2s 1ms", 120000 gives
// "120s 0ms" and 125250 gives "2min 5s 250ms". Skipped, running and unknown types have no duration
// text.
std::string FormatDurationOf(TResultType t, uint32_t d) {
  if (!IsResultType(t) || t == TResultType::Skipped || t == TResultType::Running) return {};
  if (d == 0) return "<1ms";
  if (d <= 2000) return Format("%ums", d);
  if (d <= 120000) return Format("%us %ums", d / 1000, d % 1000);
  return Format("%umin %us %ums", d / 60000, d % 60000 / 1000, d % 1000);
}

}  // namespace

std::string TTestResultsFrame::FormatDuration(const TTestResult& r) { return FormatDurationOf(r.ResultType, r.Duration); }

std::string TTestResultsFrame::FormatDuration(const TNodeResult& r) { return FormatDurationOf(r.ResultType, r.Duration); }

namespace {

// The captions of the category roots by root index, each followed by " (%d)".
constexpr const char* CategoryCaptions[] = {"Running", "Error", "Failed", "Warning", "Success", "Skipped"};

}  // namespace

void TTestResultsFrame::ResultsTreeGetText(TBaseVirtualTree* sender, PVirtualNode node, TColumnIndex column,
                                           TVSTTextType, std::string& cellText) {
  TNodeInfo& info = *GetNodeInfo(node);
  if (!sender->NodeParent(node)) {  // a category root
    if (column == 0) {
      const uint32_t i = sender->NodeIndex(node);
      if (i < std::size(CategoryCaptions)) 
        cellText = Format("%s (%d)", CategoryCaptions[i], static_cast<int32_t>(node->ChildCount));
    } else if (column == 1) {
      cellText = FormatDuration(info.Result);  // its Duration is the sum of its tests'
    }
    return;
  }
  switch (info.NodeKind) {
    case TNodeKind::nkGroup:
    case TNodeKind::nkTest:
      if (column == 0)
        cellText = info.Result.FixtureName + "." + info.Result.TestName;
      else if (column == 1)
        cellText = FormatDuration(info.Result);
      break;
    case TNodeKind::nkMessage:
      if (column == 0) cellText = info.Result.DisplayMessage();
      break;
  }
}

void TTestResultsFrame::FixturesTreeGetText(TBaseVirtualTree* sender, PVirtualNode node, TColumnIndex column,
                                            TVSTTextType, std::string& cellText) {
  TNodeInfo& info = *GetNodeInfo(node);
  switch (info.NodeKind) {
    case TNodeKind::nkGroup:
      if (column == 0) {
        cellText = info.Result.TestName;
      } else if (column == 1) {
        cellText = FormatDuration(info.Result);  // its Duration is the sum of its tests'
      }
      break;
    case TNodeKind::nkTest:
      if (column == 0) {
        cellText = info.Result.TestName;
        // A test named after its fixture shows only its own part.
        if (const TNodeResult* parent = GetNodeResult(sender->NodeParent(node))) {
          const std::string_view segment = parent->TestName;
          // Under the parent "Calc", "Calc.Add" shows as "Add", but "Calculator" stays whole
          // because no dot follows the prefix. The size check comes first so that the character
          // after the prefix exists.
          if (cellText.size() > segment.size() && cellText.compare(0, segment.size(), segment) == 0 &&
              cellText[segment.size()] == '.')
            cellText.erase(0, segment.size() + 1);
        }
      } else if (column == 1) {
        cellText = FormatDuration(info.Result);
      }
      break;
    case TNodeKind::nkMessage:
      if (column == 0) cellText = info.Result.DisplayMessage();
      break;
  }
}

// ---- Icons, fonts, heights and hints ----

namespace {

// The icon of a result type; the spinner's current frame while it runs (and
// for a type of no known kind).
int32_t ResultImage(TResultType t, int32_t animationFrame) {
  // A type's numeric value is its image index, so reordering the enumeration would change the
  // icons.
  return static_cast<uint8_t>(t) <= static_cast<uint8_t>(TResultType::Skipped) ? static_cast<int32_t>(t)
                                                                                 : animationFrame;
}

bool IsIconKind(TVTImageKind kind) { return kind == TVTImageKind::ikNormal || kind == TVTImageKind::ikSelected; }

}  // namespace

void TTestResultsFrame::ResultsTreeGetImageIndex(TBaseVirtualTree* sender, PVirtualNode node, TVTImageKind kind,
                                                 TColumnIndex column, bool&, int32_t& imageIndex) {
  if (!IsIconKind(kind) || column != 0 || !sender->NodeParent(node)) return;
  const TNodeInfo& info = *GetNodeInfo(node);
  if (info.NodeKind == TNodeKind::nkTest) imageIndex = ResultImage(info.Result.ResultType, FAnimationFrame);
}

void TTestResultsFrame::FixturesTreeGetImageIndex(TBaseVirtualTree*, PVirtualNode node, TVTImageKind kind,
                                                  TColumnIndex column, bool&, int32_t& imageIndex) {
  if (!IsIconKind(kind) || column != 0) return;
  const TNodeInfo& info = *GetNodeInfo(node);
  // Groups get an icon as well, from the result type stored in their own node.
  if (info.NodeKind != TNodeKind::nkMessage) imageIndex = ResultImage(info.Result.ResultType, FAnimationFrame);
}

namespace {

void PaintMessageFont(TCanvas& canvas) {
  canvas.Font.Name = "Courier New";
  canvas.Font.Color = clRed;
}

}  // namespace

void TTestResultsFrame::ResultsTreePaintText(TBaseVirtualTree* sender, TCanvas& canvas, PVirtualNode node,
                                             TColumnIndex column, TVSTTextType) {
  if (!sender->NodeParent(node)) {
    if (column == 0) canvas.Font.Style |= static_cast<uint8_t>(TFontStyle::fsBold);
    return;
  }
  if (GetNodeInfo(node)->NodeKind == TNodeKind::nkMessage) PaintMessageFont(canvas);
}

void TTestResultsFrame::FixturesTreePaintText(TBaseVirtualTree*, TCanvas& canvas, PVirtualNode node, TColumnIndex,
                                              TVSTTextType) {
  if (GetNodeInfo(node)->NodeKind == TNodeKind::nkMessage) PaintMessageFont(canvas);
}

void TTestResultsFrame::TreeMeasureItem(TBaseVirtualTree* sender, TCanvas& targetCanvas, PVirtualNode node,
                                        int32_t& nodeHeight) {
  // Other nodes keep the height they were given. For a message the canvas font is set first,
  // because the height is computed from that canvas.
  if (GetNodeInfo(node)->NodeKind != TNodeKind::nkMessage) return;
  targetCanvas.Font = sender->Font;
  nodeHeight = sender->ComputeNodeHeight(targetCanvas, node, 0) + 4;
}

void TTestResultsFrame::TreeGetHint(TBaseVirtualTree*, PVirtualNode node, TColumnIndex,
                                    TVTTooltipLineBreakStyle& lineBreakStyle, std::string& hintText) {
  const TNodeInfo& info = *GetNodeInfo(node);
  if (info.NodeKind == TNodeKind::nkGroup) return;
  hintText = info.Result.TestName;
  // The message goes below the test name, and the forced multi-line style keeps that break in the
  // hint.
  if (!info.Result.ExceptionMessage.empty()) hintText += "\r\n" + info.Result.DisplayMessage();
  lineBreakStyle = TVTTooltipLineBreakStyle::hlbForceMultiLine;
}

// ---- Sorting and columns ----

void TTestResultsFrame::TreeHeaderClick(TVTHeader& sender, const TVTHeaderHitInfo& hitInfo) {
  if (hitInfo.Button != TMouseButton::mbLeft) return;
  // Swallows the click that arrives after a double click, which would otherwise sort again right
  // after TreeHeaderDblClick removed the sorting. The flag is shared by the headers of both trees.
  if (FSkipHeaderClick) {
    FSkipHeaderClick = false;
    return;
  }
  if (hitInfo.Column == NoColumn) return;  // right of the last column: no column to sort by
  // A click on the sorted column reverses the direction; a click on another one changes only the
  // column.
  if (hitInfo.Column == sender.SortColumn())
    sender.SetSortDirection(sender.SortDirection() == TSortDirection::sdAscending ? TSortDirection::sdDescending
                                                                                   : TSortDirection::sdAscending);
  else
    sender.SetSortColumn(hitInfo.Column);
}

void TTestResultsFrame::TreeHeaderDblClick(TVTHeader& sender, const TVTHeaderHitInfo& hitInfo) {
  if (hitInfo.Button != TMouseButton::mbLeft) return;
  sender.SetSortColumn(NoColumn);
  FSkipHeaderClick = true;
}

void TTestResultsFrame::TreeCanSplitterResizeColumn(TVTHeader&, TColumnIndex column, bool& allowed) {
  allowed = column == 0;
}

void TTestResultsFrame::TreeColumnResize(TVTHeader& sender, TColumnIndex column) {
  // Setting the width in the other tree can raise this event again from there; the flag stops the
  // two from answering each other.
  if (FSyncingColumns) return;
  FSyncingColumns = true;
  // The destructor clears the flag even when setting the width throws; a flag left set would end
  // the syncing for good.
  struct TReset {
    bool& Flag;
    ~TReset() { Flag = false; }
  } reset{FSyncingColumns};
  TBaseVirtualTree& other = OtherTree(&sender.Tree());
  if (column >= 0 && static_cast<size_t>(column) < sender.Columns.size())
    other.Header.SetColumnWidth(column, sender.Columns[static_cast<size_t>(column)].Width);
}

void TTestResultsFrame::SetDurationWidth(int32_t width) {
  // The splitter cannot resize column 1 (see TreeCanSplitterResizeColumn), so its width is set
  // from code, alike in both trees.
  for (TVirtualStringTree* tree : {&ResultsTree, &FixturesTree}) tree->Header.SetColumnWidth(1, width);
}
