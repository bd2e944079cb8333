// The open corpus: every Free Pascal source that declares {$mode delphi},
// parsed with the 280 build's symbols and an include handler that searches
// the including file's folder. No file may crash or hang the parser, and
// every file whose text is valid Delphi parses without an error message;
// the files below hold syntax that is Free Pascal's alone (or need include
// files that are not shipped), each with the construct its first error
// meets.
#include <gtest/gtest.h>

#include <iostream>
#include <map>
#include <string>

#include "Bramblecast.Builds.h"
#include "GrammarCorpus.h"
#include "PasParser.h"
#include "System.Classes.h"

namespace {

// Path below the corpus root -> why its text is not Delphi.
const std::map<std::string, std::string>& NotDelphi() {
  static const std::map<std::string, std::string> files = {
  };
  return files;
}

// The first error of one file, as "line:column text", or "" without one.
std::string FirstErrorOf(const std::filesystem::path& file, GrammarCorpus::TFolderIncludeHandler& handler) {
  std::string first;
  TpxSimplePasPar parser;
  parser.InitDefinesDefinedByCompiler(*FindBuild(280));
  parser.SetIncludeHandler(Ref<IIncludeHandler>(&handler));
  parser.OnMessage = [&](TObject*, TMessageEventType typ, const std::u16string& msg, int32_t x, int32_t y) {
    if (typ != meError || !first.empty()) return;
    const std::u16string inFile = parser.Lexer()->FileName();
    first = std::to_string(y) + ":" + std::to_string(x) + " " + Utf16ToUtf8(msg);
    if (!inFile.empty()) first += " in " + Utf16ToUtf8(inFile);
  };
  handler.SetBaseFolder(file.parent_path());
  TStringStream stream = TStringStream::FromBytes(GrammarCorpus::ReadFileBytes(file));
  try {
    parser.Run(u"", stream);
  } catch (const ESyntaxError& e) {
    if (first.empty()) first = "raised " + e.Message();
  }
  return first;
}

TEST(GrammarCorpus, DelphiModeFilesParse) {
  const auto files = GrammarCorpus::DelphiModeFiles();
  if (files.empty()) GTEST_SKIP() << "the Free Pascal sources are not installed under " << GrammarCorpus::Root();
  auto handler = MakeRef<GrammarCorpus::TFolderIncludeHandler>(GrammarCorpus::Root());
  int clean = 0;
  std::map<std::string, std::string> failing;
  for (const auto& file : files) {
    const std::string rel = std::filesystem::relative(file, GrammarCorpus::Root()).string();
    const std::string error = FirstErrorOf(file, *handler);
    if (error.empty())
      ++clean;
    else
      failing[rel] = error;
  }
  std::cout << clean << " of " << files.size() << " files parse without an error message\n";
  for (const auto& [rel, error] : failing) {
    if (!NotDelphi().count(rel)) ADD_FAILURE() << rel << ": " << error;
  }
  for (const auto& [rel, why] : NotDelphi()) {
    if (!failing.count(rel)) ADD_FAILURE() << rel << " now parses without an error; it was listed for: " << why;
  }
}

}  // namespace
