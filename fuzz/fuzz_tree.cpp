// The tree builder with the test lookup over its tree: a whole unit,
// program or library parsed into a tree, then the test method at every line
// of the input, and for each method implementation the line the lookup
// gives for its class and name. The input is UTF-8 source text; the part
// after the first NUL byte is the text that every include directive gets.
// A parse error (EParserException, ESyntaxTreeException among them) is the
// builder's stated way out; anything else escaping is a finding, and so is
// a method implemented in the unit that the lookup does not find.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Bramblecast.Utils.h"
#include "FuzzIncludes.h"
#include "SyntaxTree.h"
#include "System.Classes.h"
#include "System.SysUtils.h"

namespace {

// The method implementations of Section that the lookup must find: a dotted
// name, a statement block, both in the section's own file.
void CheckMethodsAreFound(const TSyntaxNode& root, const TSyntaxNode& section) {
  for (const auto& child : section.ChildNodes()) {
    if (child->Typ() != ntMethod || child->FileName() != section.FileName()) continue;
    const TSyntaxNode* block = child->FindNode(ntStatements);
    if (!block || block->FileName() != section.FileName()) continue;
    const std::string name = Utf16ToUtf8(child->GetAttribute(anName));
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos) continue;
    if (FindMethodLine(root, name.substr(0, dot), name.substr(dot + 1)) == 0) abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto [text, included] = SplitFuzzInput(data, size);

  TStringStream stream(Utf8ToUtf16(text), TEncoding::Unicode());
  TPasSyntaxTreeBuilder builder;
  builder.InitDefinesDefinedByCompiler();
  builder.SetIncludeHandler(MakeRef<TFuzzIncludes>(std::move(included)));
  TSyntaxNodePtr root;
  try {
    root = builder.Run(stream);
  } catch (const EParserException&) {
    return 0;
  }
  if (!root) return 0;

  // The test at the cursor on every line, and one line before and past.
  int32_t lines = 1;
  for (char c : text) lines += c == '\n';
  for (int32_t line = 0; line <= lines + 1; ++line) (void)GetMethodNameAtLine(*root, line);

  // Each method's line, as a result without one is opened.
  bool anyImplementation = false;
  for (const auto& child : root->ChildNodes()) {
    if (child->Typ() != ntImplementation) continue;
    anyImplementation = true;
    CheckMethodsAreFound(*root, *child);
  }
  if (!anyImplementation) CheckMethodsAreFound(*root, *root);
  return 0;
}
