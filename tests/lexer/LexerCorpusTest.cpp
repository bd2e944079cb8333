// Scans every Pascal file of the Free Pascal sources to its end: no file may
// crash or hang the lexer.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "LexerTestSupport.h"
#include "System.SysUtils.h"

namespace fs = std::filesystem;

TEST(Corpus, EveryFileScansToItsEnd) {
  const fs::path root = "/usr/share/fpcsrc/3.2.2";
  if (!fs::is_directory(root)) GTEST_SKIP() << root << " is not installed";
  TpxPasLex lex;
  lex.InitDefinesDefinedByCompiler(*FindBuild(280));
  size_t files = 0, tokens = 0;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const std::string ext = entry.path().extension().string();
    if (!entry.is_regular_file() || (ext != ".pas" && ext != ".pp" && ext != ".inc")) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::u16string text = Utf8ToUtf16(bytes);
    lex.ClearDefines();
    lex.SetOrigin(text);
    // Every token consumes at least one code unit, so the text length bounds the scan.
    size_t n = 0;
    int32_t last = -1;
    while (lex.TokenID() != ptNull && n <= text.size()) {
      ASSERT_GT(lex.RunPos(), last) << entry.path();
      last = lex.RunPos();
      lex.Next();
      ++n;
    }
    ASSERT_EQ(lex.TokenID(), ptNull) << entry.path();
    tokens += n;
    ++files;
  }
  EXPECT_GT(files, 1000u);
  RecordProperty("tokens", std::to_string(tokens));
}
