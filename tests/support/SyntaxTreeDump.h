// A plain-text dump of a syntax tree for comparing trees in tests: one line
// per node, indented two spaces per depth:
//   kind line:col [end line:col] ["value"] [anName="..." ...] [file="..."]
// The end position appears for compound nodes, the value for valued nodes,
// the text for comment nodes, attributes in insertion order, the file name
// only when set. With MaxIndent set, a node deeper than that is indented as
// deep as MaxIndent and its depth is written before it ("[1234] "), so the
// dump of a deep tree (a long chain of one operator) stays linear in size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "SyntaxTree.Classes.h"
#include "System.SysUtils.h"

struct TTreeDumpOptions {
  bool Positions = true;  // line:col and end line:col
  size_t MaxIndent = SIZE_MAX;  // the deepest indentation, in levels
};

inline std::string DumpNode(const TSyntaxNode& node, const TTreeDumpOptions& options = {}) {
  std::string line(SyntaxNodeTypeName(node.Typ()));
  auto quoted = [](std::u16string_view s) { return "\"" + Utf16ToUtf8(s) + "\""; };
  if (options.Positions) line += " " + std::to_string(node.Line()) + ":" + std::to_string(node.Col());
  if (auto* compound = dynamic_cast<const TCompoundSyntaxNode*>(&node); compound && options.Positions)
    line += " end " + std::to_string(compound->EndLine()) + ":" + std::to_string(compound->EndCol());
  if (auto* valued = dynamic_cast<const TValuedSyntaxNode*>(&node)) line += " " + quoted(valued->Value());
  if (auto* comment = dynamic_cast<const TCommentNode*>(&node)) line += " text=" + quoted(comment->Text());
  for (const auto& [name, value] : node.Attributes()) line += " " + std::string(AttributeNameName(name)) + "=" + quoted(value);
  if (!node.FileName().empty()) line += " file=" + quoted(node.FileName());
  return line;
}

// The whole tree below and including `root`, one line per node ("\n" after each).
inline std::string DumpTree(const TSyntaxNode& root, const TTreeDumpOptions& options = {}) {
  std::string out;
  std::vector<std::pair<const TSyntaxNode*, size_t>> pending{{&root, 0}};
  while (!pending.empty()) {
    auto [node, depth] = pending.back();
    pending.pop_back();
    if (depth <= options.MaxIndent)
      out.append(depth * 2, ' ');
    else
      out.append(options.MaxIndent * 2, ' ') += "[" + std::to_string(depth) + "] ";
    out += DumpNode(*node, options) + "\n";
    const auto& children = node->ChildNodes();
    for (auto it = children.rbegin(); it != children.rend(); ++it) pending.emplace_back(it->get(), depth + 1);
  }
  return out;
}
