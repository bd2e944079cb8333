/*
 * Turns the explorer window into plain text and looks up tree nodes by the text of their first
 * cell. ExplorerWindowText asks the form for each control by name and leaves out a part whose
 * control is absent or of another class. It hands both trees to TreeText, which drops nodes that
 * Listed refuses and builds each row from indent, expansion sign, check mark, icon word and two
 * cell texts. The two node searches read the same first cell, so they match the text before
 * TreeText replaces its line breaks.
 */
#include "Host.WindowText.h"

#include <sstream>

#include "Vcl.ActnList.h"
#include "Vcl.ComCtrls.h"
#include "Vcl.StdCtrls.h"

namespace {

// The pictures of the results view's image list, by index.
std::string IconWord(int32_t index) {
  static const char* kWords[] = {"error", "failed", "warning", "passed", "skipped"};
  // TreeText starts from -1, so a tree without an image handler, or a handler that leaves the
  // index alone, gets no icon word.
  if (index < 0) return "";
  if (index < 5) return kWords[index];
  // Twelve indexes share one word, so the text stays the same whichever of them is current; other
  // unlisted ones keep their number, as 7 gives "image7".
  if (index >= 10 && index <= 21) return "running";
  return "image" + std::to_string(index);
}

std::string CheckMark(TBaseVirtualTree& tree, PVirtualNode node) {
  // A node without a check box gets nothing, which keeps it distinct from an unchecked "[ ] ".
  if (tree.CheckType(node) == TCheckType::ctNone) return "";
  switch (tree.CheckState(node)) {
    case TCheckState::csCheckedNormal:
    case TCheckState::csCheckedPressed:
      return "[x] ";
    case TCheckState::csMixedNormal:
    case TCheckState::csMixedPressed:
      return "[~] ";
    default:
      return "[ ] ";
  }
}

// Shown when it and every ancestor is visible (collapsed parents included:
// their children are listed below them, marked by the parent's "+").
bool Listed(TBaseVirtualTree& tree, PVirtualNode node) {
  for (PVirtualNode n = node; n; n = tree.NodeParent(n))
    if (!tree.IsVisible(n)) return false;
  return true;
}

void TreeText(std::ostringstream& out, const char* title, TVirtualStringTree& tree) {
  out << title << (tree.Visible() ? " (shown)" : "") << ":\n";
  int rows = 0;
  for (PVirtualNode node = tree.GetFirst(); node; node = tree.GetNext(node)) {
    if (!Listed(tree, node)) continue;
    ++rows;
    // Two spaces of margin plus two for each level: a node at level 2 starts after six spaces.
    out << "  " << std::string(static_cast<size_t>(tree.GetNodeLevel(node)) * 2, ' ');
    if (tree.ChildCount(node)) out << (tree.Expanded(node) ? "- " : "+ ");
    out << CheckMark(tree, node);
    int32_t image = -1;
    bool ghosted = false;
    if (tree.OnGetImageIndex) tree.OnGetImageIndex(&tree, node, TVTImageKind::ikNormal, 0, ghosted, image);
    if (std::string word = IconWord(image); !word.empty()) out << "<" << word << "> ";
    std::string text = tree.Text(node, 0);
    // A line break inside the cell would split the row, so each such character becomes a space.
    for (char& c : text)
      if (c == '\r' || c == '\n') c = ' ';
    out << text;
    if (std::string second = tree.Text(node, 1); !second.empty()) out << "  (" << second << ")";
    out << "\n";
  }
  // Only listed nodes count, so a tree whose nodes are all filtered out also reads as empty.
  if (!rows) out << "  (empty)\n";
}

}  // namespace

TCustomForm* FindExplorerWindow(TStandInIDE& ide) { return ide.Desktop().Window("BramblecastForm"); }

PVirtualNode FindNodeByText(TVirtualStringTree& tree, const std::string& text) {
  for (PVirtualNode node = tree.GetFirst(); node; node = tree.GetNext(node))
    if (tree.Text(node, 0) == text) return node;
  return nullptr;
}

PVirtualNode FindTestNode(TVirtualStringTree& tree, const std::string& key) {
  PVirtualNode parent = nullptr;
  size_t start = 0;
  // For "A.B.C" this finds A at the top level, B among its children, then C. The bound includes
  // key.size(), so an empty key or a trailing dot still searches for a node with empty text.
  while (start <= key.size()) {
    size_t dot = key.find('.', start);
    std::string part = key.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
    PVirtualNode found = nullptr;
    for (PVirtualNode child = tree.GetFirstChild(parent); child; child = tree.GetNextSibling(child))
      if (tree.Text(child, 0) == part) {
        found = child;
        break;
      }
    // The first sibling with a matching text is final: when its branch lacks the rest of the key,
    // a later sibling of the same text is not tried.
    if (!found) return nullptr;
    if (dot == std::string::npos) return found;
    parent = found;
    start = dot + 1;
  }
  return nullptr;
}

std::string ExplorerWindowText(TCustomForm& window) {
  std::ostringstream out;
  out << "== " << window.Caption << " ==\n";
  if (auto* toolbar = dynamic_cast<TToolBar*>(window.FindChildControl("ToolBar1"))) {
    out << "toolbar:";
    for (int i = 0; i < toolbar->ButtonCount(); ++i) {
      TToolButton* b = toolbar->Buttons(i);
      // A button without an action is written as a separator bar.
      if (!b->Action) {
        out << " |";
        continue;
      }
      std::string caption = b->Caption();
      if (b->Down()) caption = "[x] " + caption;
      else if (b->Action->AutoCheck || b->Style == TToolButtonStyle::tbsCheck) caption = "[ ] " + caption;
      // Braces mark an enabled button and parentheses a disabled one, so a pressed, enabled "Run"
      // reads {[x] Run}.
      out << " " << (b->Enabled() ? "{" + caption + "}" : "(" + caption + ")");
    }
    out << "\n";
  }
  if (auto* results = dynamic_cast<TVirtualStringTree*>(window.FindChildControl("ResultsTree")))
    TreeText(out, "by type", *results);
  if (auto* fixtures = dynamic_cast<TVirtualStringTree*>(window.FindChildControl("FixturesTree")))
    TreeText(out, "by fixture", *fixtures);
  if (auto* progress = dynamic_cast<Vcl::ComCtrls::TProgressBar*>(window.FindChildControl("TestProgress")))
    if (progress->Visible()) out << "progress: " << progress->Position() << " of " << progress->Max() << "\n";
  if (auto* status = dynamic_cast<TLabel*>(window.FindChildControl("StatusLabel")))
    out << "status: " << status->Caption << "\n";
  return out.str();
}
