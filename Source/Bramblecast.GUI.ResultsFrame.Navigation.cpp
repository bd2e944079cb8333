#include "Bramblecast.GUI.ResultsFrame.h"

#include <climits>
#include <string>
#include <string_view>

#include "Bramblecast.GUI.ResultsFrame.Internal.h"
#include "Vcl.Clipbrd.h"
#include "Vcl.Dialogs.h"

using namespace ResultsFrameDetail;

// ---- Check boxes ----

namespace {

bool IsMixed(TCheckState s) { return s == TCheckState::csMixedNormal || s == TCheckState::csMixedPressed; }

}  // namespace

void TTestResultsFrame::TreeChecking(TBaseVirtualTree* sender, PVirtualNode node, TCheckState& newState,
                                     bool& allowed) {
  // A hidden node can be unchecked but never checked.
  allowed = sender->IsVisible(node) || IsUnchecked(newState);
  // A user's click on the box of a mixed group whose visible nodes are all
  // checked unchecks it, instead of checking the rest. Only the user's own
  // click: states the program sets (mirrored, propagated, select all) are
  // never turned around.
  if (!allowed || sender->UserCheckNode() != node || sender != &ActiveTree()) return;
  if (GetNodeKind(*sender, node) != TNodeKind::nkGroup || !IsMixed(sender->CheckState(node))) return;
  const PVirtualNode visibleUnchecked = FindNodeWhere(*sender, node, [&](PVirtualNode n) {
    return sender->IsVisible(n) && IsUnchecked(sender->CheckState(n));
  });
  if (!visibleUnchecked) newState = TCheckState::csUncheckedNormal;
}

void TTestResultsFrame::TreeChecked(TBaseVirtualTree* sender, PVirtualNode node) {
  if (FSyncingChecks || GetNodeKind(*sender, node) != TNodeKind::nkTest) return;
  // The other tree's test node of the same key (the first in pre-order).
  TBaseVirtualTree& other = OtherTree(sender);
  PVirtualNode target = &other == &ResultsTree ? ResultsPartner(node) : FixturePartner(node);
  if (!target) return;
  TFlagScope syncing(FSyncingChecks);
  other.SetCheckState(target, sender->CheckState(node));
}

// While one tree carries check states through its nodes, the other one
// takes the mirrored changes inside one update.
void TTestResultsFrame::ResultsTreeStateChange(TBaseVirtualTree*, TVirtualTreeStates enter, TVirtualTreeStates leave) {
  if (enter & tsCheckPropagation) FixturesTree.BeginUpdate();
  if (leave & tsCheckPropagation) FixturesTree.EndUpdate();
}

void TTestResultsFrame::FixturesTreeStateChange(TBaseVirtualTree*, TVirtualTreeStates enter,
                                                TVirtualTreeStates leave) {
  if (enter & tsCheckPropagation) ResultsTree.BeginUpdate();
  if (leave & tsCheckPropagation) ResultsTree.EndUpdate();
}

// Every test node of the active tree takes the state NewState gives for its
// current one (none: it stays), inside updates of both trees.
void TTestResultsFrame::SetActiveTestChecks(const std::function<std::optional<TCheckState>(TCheckState)>& newState) {
  TUpdateScope fixtures{&FixturesTree};
  TUpdateScope results{&ResultsTree};
  TVirtualStringTree& tree = ActiveTree();
  for (PVirtualNode n = tree.GetFirst(); n; n = tree.GetNext(n)) {
    if (GetNodeKind(tree, n) != TNodeKind::nkTest) continue;
    if (std::optional<TCheckState> s = newState(tree.CheckState(n))) tree.SetCheckState(n, *s);
  }
}

void TTestResultsFrame::SelectAll() {
  SetActiveTestChecks([](TCheckState) { return TCheckState::csCheckedNormal; });
}

void TTestResultsFrame::actSelectAllExecute(TObject*) { SelectAll(); }

void TTestResultsFrame::actSelectInvertExecute(TObject*) {
  SetActiveTestChecks([](TCheckState s) -> std::optional<TCheckState> {
    if (s == TCheckState::csUncheckedNormal) return TCheckState::csCheckedNormal;
    if (s == TCheckState::csCheckedNormal) return TCheckState::csUncheckedNormal;
    return std::nullopt;  // mixed, pressed and disabled states stay
  });
}

void TTestResultsFrame::actSelectNoneExecute(TObject*) {
  TVirtualStringTree& tree = ActiveTree();
  for (PVirtualNode n = tree.GetFirst(); n; n = tree.GetNext(n))
    if (!IsUnchecked(tree.CheckState(n))) tree.SetCheckState(n, TCheckState::csUncheckedNormal);
}

std::vector<std::string> TTestResultsFrame::GetCheckedTests() {
  std::vector<std::string> keys;
  TVirtualStringTree& tree = ActiveTree();
  for (PVirtualNode n = tree.GetFirst(); n; n = tree.GetNext(n))
    if (GetNodeKind(tree, n) == TNodeKind::nkTest && IsChecked(tree.CheckState(n)))
      keys.push_back(GetNodeResult(n)->TestKey);
  return keys;
}

bool TTestResultsFrame::HasCheckedTests() {
  TVirtualStringTree& tree = ActiveTree();
  for (PVirtualNode n = tree.GetFirst(); n; n = tree.GetNext(n))
    if (IsChecked(tree.CheckState(n))) return true;
  return false;
}

// ---- Focus ----

TNodeResult* TTestResultsFrame::GetFocusedResult() { return GetNodeResult(ActiveTree().FocusedNode()); }

std::vector<std::string> TTestResultsFrame::GetFocusedTests() {
  TVirtualStringTree& tree = ActiveTree();
  PVirtualNode node = tree.FocusedNode();
  if (!node) return {};
  if (&tree == &FixturesTree && GetNodeKind(tree, node) == TNodeKind::nkGroup) {
    std::vector<std::string> keys;
    tree.IterateSubtree(
        node,
        [&](TBaseVirtualTree*, PVirtualNode n, void*, bool&) {
          if (GetNodeKind(tree, n) == TNodeKind::nkTest) keys.push_back(GetNodeResult(n)->TestKey);
        },
        nullptr);
    return keys;
  }
  while (GetNodeKind(tree, node) == TNodeKind::nkMessage && tree.NodeParent(node)) node = tree.NodeParent(node);
  return {GetNodeResult(node)->TestKey};
}

void TTestResultsFrame::TreeMouseDown(TBaseVirtualTree* sender, TMouseButton, TShiftState, int32_t x, int32_t y) {
  if (sender->GetHitTestInfoAt(x, y).HitNode) return;
  sender->ClearSelection();
  sender->SetFocusedNode(nullptr);
}

void TTestResultsFrame::actExpandAllExecute(TObject*) { ActiveTree().FullExpand(); }
void TTestResultsFrame::actCollapseAllExecute(TObject*) { ActiveTree().FullCollapse(); }

// ---- Navigation ----

void TTestResultsFrame::TreeDblClick(TBaseVirtualTree* sender) {
  PVirtualNode node = sender->FocusedNode();
  if (!node) return;
  const TPoint at = sender->ScreenToClient(Mouse.CursorPos);
  const THitInfo hit = sender->GetHitTestInfoAt(at.X, at.Y);
  if (hit.HitNode != node || !(hit.HitPositions & hiOnItem) || (hit.HitPositions & hiOnItemCheckbox)) return;
  switch (GetNodeKind(*sender, node)) {
    case TNodeKind::nkGroup:
      sender->SetExpanded(node, !sender->Expanded(node));
      break;
    case TNodeKind::nkTest:
      NavigateToResult(false);
      break;
    case TNodeKind::nkMessage:
      NavigateToResult(true);
      break;
  }
}

namespace {

constexpr std::string_view AssertPrefix = "EAssertionFailed with message ";

// A decimal integer with an optional sign, in range; none otherwise.
std::optional<int32_t> ParseInteger(std::string_view s) {
  if (s.empty()) return std::nullopt;
  size_t i = s[0] == '-' || s[0] == '+' ? 1 : 0;
  if (i == s.size()) return std::nullopt;
  int64_t v = 0;
  for (; i < s.size(); ++i) {
    if (s[i] < '0' || s[i] > '9') return std::nullopt;
    v = v * 10 + (s[i] - '0');
    if (v > int64_t{INT32_MAX} + 1) return std::nullopt;
  }
  if (s[0] == '-') v = -v;
  if (v > INT32_MAX || v < INT32_MIN) return std::nullopt;
  return static_cast<int32_t>(v);
}

void ShowError(const char* text, const Exception& e) {
  MessageDlg(text + e.Message(), TMsgDlgType::mtError, mbOK);
}

}  // namespace

TTestResultsFrame::TAssertLocation TTestResultsFrame::ParseAssertMessage(std::string_view msg) {
  TAssertLocation location;
  // The line: the number between the last blank and the message's last two
  // characters (the closing parenthesis and quote).
  const size_t blank = msg.rfind(' ');
  const size_t from = blank == std::string_view::npos ? 0 : blank + 1;
  const size_t to = msg.size() >= 2 ? msg.size() - 2 : 0;
  if (to > from) location.Line = ParseInteger(msg.substr(from, to - from)).value_or(0);
  // The file: after the first "(" up to the last ",".
  const size_t paren = msg.find('(');
  const std::string_view tail = paren == std::string_view::npos ? msg : msg.substr(paren + 1);
  const size_t comma = tail.rfind(',');
  if (comma != std::string_view::npos) location.FileName = std::string(tail.substr(0, comma));
  return location;
}

void TTestResultsFrame::NavigateToResult(bool allowAssertLocation) {
  const TNodeResult* focused = GetFocusedResult();
  if (!focused) return;
  const TNodeResult r = *focused;  // a handler may change the view; the copy keeps its texts
  if (allowAssertLocation && r.ExceptionMessage.starts_with(AssertPrefix)) {
    try {
      const TAssertLocation location = ParseAssertMessage(r.ExceptionMessage);
      // Only a message that names "(file, line N)" leads anywhere; a line
      // that cannot be one opens the file at its first line.
      if (r.ExceptionMessage.View().find('(') == std::string::npos || Trim(location.FileName).empty()) return;
      if (FOnOpenFile) FOnOpenFile(location.FileName, std::max(location.Line, 1), 1, "", "");
    } catch (const Exception& e) {
      ShowError("An error occured while parsing assert message: \r\n", e);
    }
    return;
  }
  if (r.UnitName.empty() || !FOnOpenFile) return;
  try {
    FOnOpenFile(r.UnitName, r.LineNumber, 1, r.ClassName, r.MethodName);
  } catch (const Exception& e) {
    ShowError("An error occured while parsing: \r\n", e);
  }
}

// ---- Show in editor, clipboard, popup ----

void TTestResultsFrame::actShowInEditorExecute(TObject*) {
  const TNodeResult* r = GetFocusedResult();
  if (r && FOnShowInEditor) FOnShowInEditor(r->ExceptionMessage);
}

void TTestResultsFrame::CopyToClipboard() {
  TVirtualStringTree& tree = ActiveTree();
  PVirtualNode node = tree.FocusedNode();
  if (!node) return;
  if (GetNodeKind(tree, node) == TNodeKind::nkMessage)
    Clipboard().SetAsText(GetNodeResult(node)->ExceptionMessage);
  else
    Clipboard().SetAsText(tree.Text(node, 0));
}

void TTestResultsFrame::PopupMenuPopup(TObject*) {
  TVirtualStringTree& tree = ActiveTree();
  PVirtualNode node = tree.FocusedNode();
  miShowInEditor->Visible = node && GetNodeKind(tree, node) == TNodeKind::nkMessage && FOnShowInEditor;
  miRunSelectedTest->Visible =
      node && (&tree == &FixturesTree || GetNodeKind(tree, node) != TNodeKind::nkGroup);
}
