// Parsing small sources with the tree builder and dumping the parts of the
// tree a test looks at.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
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

// A folder of the running test's own below the temporary folder, empty at
// the start and removed at the end.
class TScratchFolder {
 public:
  TScratchFolder()
      : FPath(std::filesystem::temp_directory_path() /
              ("treebuilder-" + std::to_string(::getpid()) + "-" +
               testing::UnitTest::GetInstance()->current_test_info()->name())) {
    std::filesystem::remove_all(FPath);
    std::filesystem::create_directories(FPath);
  }
  ~TScratchFolder() {
    std::error_code ec;
    std::filesystem::remove_all(FPath, ec);
  }
  TScratchFolder(const TScratchFolder&) = delete;
  TScratchFolder& operator=(const TScratchFolder&) = delete;
  const std::filesystem::path& Path() const { return FPath; }
  // Writes the bytes to the file at the relative name (its folder made as
  // needed) and returns its path.
  std::filesystem::path Write(const std::string& name, const std::string& bytes) const {
    const std::filesystem::path path = FPath / name;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

 private:
  std::filesystem::path FPath;
};

}  // namespace TreeBuilderTest
