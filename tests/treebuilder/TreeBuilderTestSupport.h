// Parsing small sources with the tree builder and dumping the parts of the
// tree a test looks at.
#pragma once

#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "SyntaxTree.h"
#include "SyntaxTreeDump.h"
#include "System.Classes.h"

namespace TreeBuilderTest {

// The tree of a source given as UTF-8 text, with the newest build's symbols.
inline TSyntaxNodePtr Parse(std::string_view source) {
  TPasSyntaxTreeBuilder builder;
  builder.InitDefinesDefinedByCompiler();
  TStringStream stream = TStringStream::FromBytes(std::string(source));
  return builder.Run(stream);
}

// The dumps of the node's children, one after the other.
inline std::string DumpChildren(const TSyntaxNode& node, bool positions = false) {
  std::string out;
  for (const auto& child : node.ChildNodes()) out += DumpTree(*child, {positions});
  return out;
}

// The children of the root's first child of kind `section`.
inline std::string DumpSection(const TSyntaxNode& root, TSyntaxNodeType section) {
  const TSyntaxNode* node = root.FindNode(section);
  return node ? DumpChildren(*node) : "<no " + std::string(SyntaxNodeTypeName(section)) + ">";
}

// What statements give inside a program's main block.
inline std::string DumpStatements(std::string_view statements) {
  return DumpSection(*Parse("program P;\nbegin\n" + std::string(statements) + "\nend.\n"), ntStatements);
}

// What declarations give in a unit's interface section.
inline std::string DumpInterface(std::string_view declarations) {
  return DumpSection(*Parse("unit U;\ninterface\n" + std::string(declarations) + "\nimplementation\nend.\n"),
                     ntInterface);
}

// What declarations give in a unit's implementation section.
inline std::string DumpImplementation(std::string_view declarations) {
  return DumpSection(*Parse("unit U;\ninterface\nimplementation\n" + std::string(declarations) + "\nend.\n"),
                     ntImplementation);
}

// One source and the dump it must give.
struct TTreeCase {
  const char* Name;
  const char* Source;
  const char* Expected;
};

inline std::string CaseName(const testing::TestParamInfo<TTreeCase>& info) { return info.param.Name; }

}  // namespace TreeBuilderTest
