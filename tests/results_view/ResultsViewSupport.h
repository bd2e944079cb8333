// Building results and reading the two result trees back as text.
#pragma once

#include <string>

#include "Bramblecast.GUI.ResultsFrame.h"

// A result as the listener delivers it (HasResult set, TestKey computed).
inline TTestResult Result(TResultType type, const std::string& path, const std::string& test,
                          const std::string& message = "", uint32_t duration = 0) {
  TTestResult r;
  r.ResultType = type;
  r.Path = path;
  r.TestName = test;
  r.FixtureName = path.substr(path.rfind('.') == std::string::npos ? 0 : path.rfind('.') + 1);
  r.ClassName = r.FixtureName;
  r.TestKey = path + "." + test;
  r.ExceptionMessage = message;
  r.Duration = duration;
  r.HasResult = true;
  return r;
}

inline std::string TypeName(TResultType t) {
  return IsResultType(t) ? std::string(ResultTypeNames[static_cast<size_t>(t)]) : "?";
}

// One line per node in pre-order, indented by level:
//   category roots: the type's name; path nodes: "[segment] State";
//   tests: "key State" (by type) or "name State" (by fixture), then the
//   duration when it is not 0; messages: "msg: text".
// " hidden" marks a node without its visibility flag, " open" an expanded
// node with children. Category roots that are hidden and empty are left out.
inline std::string Dump(TTestResultsFrame& f, TBaseVirtualTree& tree) {
  const bool byType = &tree == &f.ResultsTree;
  std::string out;
  for (PVirtualNode n = tree.GetFirst(); n; n = tree.GetNext(n)) {
    const TNodeInfo& info = *TTestResultsFrame::GetNodeInfo(n);
    const bool hidden = !tree.IsVisible(n);
    std::string label;
    if (byType && !tree.NodeParent(n)) {
      if (hidden && n->ChildCount == 0) continue;
      for (uint8_t t = 0; t < ResultTypeCount; ++t)
        if (f.CategoryNode(static_cast<TResultType>(t)) == n) label = TypeName(static_cast<TResultType>(t));
    } else if (info.NodeKind == TNodeKind::nkGroup) {
      label = "[" + info.Result.TestName + "] " + TypeName(info.Result.ResultType);
    } else if (info.NodeKind == TNodeKind::nkTest) {
      label = (byType ? info.Result.TestKey : info.Result.TestName) + " " + TypeName(info.Result.ResultType);
      if (info.Result.Duration) label += " " + std::to_string(info.Result.Duration) + "ms";
    } else {
      label = "msg: " + info.Result.ExceptionMessage;
    }
    out += std::string(2 * tree.GetNodeLevel(n), ' ') + label + (hidden ? " hidden" : "") +
           (tree.Expanded(n) && n->ChildCount ? " open" : "") + "\n";
  }
  return out;
}
