// Parser throughput over the open corpus: the Free Pascal sources that
// declare {$mode delphi}, read into memory once (include files too, through
// the include handler's cache; their bytes count as parsed), then parsed with the base parser (no tree)
// and the 280 build's compiler symbols, one new parser per file as the
// expert makes one per parse. BM_TestAtCursor: the test under the editor
// cursor in a generated 10,000-line unit, as Alt+F9 finds it.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "../tests/grammar/GrammarCorpus.h"
#include "Bramblecast.Builds.h"
#include "Bramblecast.Utils.h"
#include "PasParser.h"
#include "StandIn.IDE.h"
#include "SyntaxTree.h"
#include "System.Classes.h"

namespace {

struct TCorpusFile {
  std::filesystem::path Folder;
  std::string Bytes;
};

struct TCorpus {
  std::vector<TCorpusFile> Files;
  int64_t Bytes = 0;
  Ref<GrammarCorpus::TFolderIncludeHandler> Includes;
};

// Parses one file; the messages are counted and otherwise dropped.
int64_t ParseFile(const TCorpusFile& file, GrammarCorpus::TFolderIncludeHandler& includes) {
  int64_t messages = 0;
  TpxSimplePasPar parser;
  parser.InitDefinesDefinedByCompiler(*FindBuild(280));
  parser.SetIncludeHandler(Ref<IIncludeHandler>(&includes));
  parser.OnMessage = [&messages](TObject*, TMessageEventType, const std::u16string&, int32_t, int32_t) {
    ++messages;
  };
  includes.SetBaseFolder(file.Folder);
  TStringStream stream = TStringStream::FromBytes(file.Bytes);
  try {
    parser.Run(u"", stream);
  } catch (const ESyntaxError&) {
    ++messages;
  }
  return messages;
}

const TCorpus& Corpus() {
  static const TCorpus corpus = [] {
    TCorpus c;
    c.Includes = MakeRef<GrammarCorpus::TFolderIncludeHandler>(GrammarCorpus::Root());
    for (const auto& path : GrammarCorpus::DelphiModeFiles()) {
      c.Files.push_back({path.parent_path(), GrammarCorpus::ReadFileBytes(path)});
      c.Bytes += int64_t(c.Files.back().Bytes.size());
    }
    // One pass fills the include handler's cache, so that the measured
    // passes read nothing from disk; the bytes of the include files it
    // serves in one pass count with the files' own.
    for (const TCorpusFile& f : c.Files) ParseFile(f, *c.Includes);
    c.Bytes += c.Includes->ServedBytes();
    return c;
  }();
  return corpus;
}

void BM_ParseCorpus(benchmark::State& state) {
  const TCorpus& corpus = Corpus();
  if (corpus.Files.empty()) {
    state.SkipWithError("the Free Pascal sources are not installed");
    return;
  }
  int64_t messages = 0;
  for (auto _ : state) {
    for (const TCorpusFile& f : corpus.Files) messages += ParseFile(f, *corpus.Includes);
  }
  state.SetBytesProcessed(state.iterations() * corpus.Bytes);
  state.counters["files"] = double(corpus.Files.size());
  state.counters["messages"] = benchmark::Counter(double(messages), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ParseCorpus)->Unit(benchmark::kMillisecond);

// Crafted texts whose cost the lookaheads once multiplied: each is parsed
// by a new base parser with a message receiver, as the corpus files are.
void ParseCrafted(benchmark::State& state, const std::string& text) {
  int64_t messages = 0;
  for (auto _ : state) {
    TpxSimplePasPar parser;
    parser.OnMessage = [&messages](TObject*, TMessageEventType, const std::u16string&, int32_t, int32_t) {
      ++messages;
    };
    TStringStream stream = TStringStream::FromBytes(text);
    parser.Run(u"", stream);
  }
  state.SetBytesProcessed(state.iterations() * int64_t(text.size()));
  state.counters["messages"] = benchmark::Counter(double(messages), benchmark::Counter::kAvgIterations);
}

// Anonymous methods nested in call statements, state.range(0) deep: each
// call statement looks ahead over its whole argument, which holds the next
// call statement (target: 22 levels in at most 5 ms).
void BM_NestedAnonymousMethodCalls(benchmark::State& state) {
  std::string text = "program P; begin ";
  for (int64_t i = 0; i < state.range(0); ++i) text += "F(procedure begin ";
  text += "G";
  for (int64_t i = 0; i < state.range(0); ++i) text += " end);";
  ParseCrafted(state, text + " end.");
}
BENCHMARK(BM_NestedAnonymousMethodCalls)->Arg(22)->Arg(100)->Unit(benchmark::kMillisecond);

// a0 < a1 < ... of state.range(0) names: each < looks ahead for a type
// argument list, which runs over the rest of the chain (target: 12,000
// names in at most 50 ms).
void BM_LessThanChain(benchmark::State& state) {
  std::string text = "program P; begin X := a0";
  for (int64_t i = 1; i < state.range(0); ++i) text += " < a" + std::to_string(i);
  ParseCrafted(state, text + "; end.");
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_LessThanChain)->Arg(3000)->Arg(6000)->Arg(12000)->Unit(benchmark::kMillisecond)->Complexity();

// A typed constant of state.range(0) nested brackets, ((((1)))): the value
// of each level is told apart by a scan over the levels inside it.
void BM_NestedTypedConstantBrackets(benchmark::State& state) {
  const auto depth = size_t(state.range(0));
  ParseCrafted(state, "unit U; interface const C: Integer = " + std::string(depth, '(') + "1" +
                          std::string(depth, ')') + "; implementation end.");
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_NestedTypedConstantBrackets)
    ->Arg(100)
    ->Arg(200)
    ->Arg(400)
    ->Arg(800)
    ->Unit(benchmark::kMicrosecond)
    ->Complexity();

// A table of state.range(0) rows of two values, ((1, 2), (3, 4), ...): the
// scan for each row goes on over the rows after it.
void BM_TypedConstantTable(benchmark::State& state) {
  std::string text = "unit U; interface const C: TTable = (";
  for (int64_t i = 0; i < state.range(0); ++i) text += i ? ", (1, 2)" : "(1, 2)";
  ParseCrafted(state, text + "); implementation end.");
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_TypedConstantTable)->Arg(5000)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond)->Complexity();

// Builds one file's tree as the expert does: a new builder, the build's
// symbols, the include handler. Returns whether it parsed without error; a
// file that does not keeps the partial tree its exception carried until
// then. Keep, when given, receives the tree of a file that parsed.
bool BuildTree(const TCorpusFile& file, GrammarCorpus::TFolderIncludeHandler& includes,
               TSyntaxNodePtr* keep = nullptr) {
  TPasSyntaxTreeBuilder builder;
  builder.InitDefinesDefinedByCompiler(*FindBuild(280));
  builder.SetIncludeHandler(Ref<IIncludeHandler>(&includes));
  includes.SetBaseFolder(file.Folder);
  TStringStream stream = TStringStream::FromBytes(file.Bytes);
  try {
    TSyntaxNodePtr root = builder.Run(stream);
    benchmark::DoNotOptimize(root.get());
    if (keep) *keep = std::move(root);
    return true;
  } catch (const ESyntaxTreeException& e) {
    benchmark::DoNotOptimize(e.SyntaxTree().get());
    return false;
  }
}

// The bytes the heap has handed out and not got back, as the allocator
// counts them.
int64_t HeapBytesInUse() {
  const struct mallinfo2 info = mallinfo2();
  return int64_t(info.uordblks + info.hblkhd);
}

// The files of the corpus whose tree the builder finishes without error,
// with or without include text, and what was measured on them.
struct TCleanSet {
  std::vector<const TCorpusFile*> Files;
  int64_t Bytes = 0;          // their own bytes and those of the include text they pull in
  int64_t TreeHeapBytes = 0;  // held by their trees, one tree at a time
  double TreeSeconds = 0, BaseSeconds = 0;
};

// The corpus's files parsed into trees, timed over the files the builder
// finishes without error (a file that ends at its first error costs little
// more than a base parse, and would hide the tree's cost), apart for files
// with and without include text. Each file is also parsed once with the
// base parser, timed apart, right before or after its tree (the order
// alternates), so that the two figures come from the same moments of a
// shared machine. Per set ("plain": no include text, "incl": with some):
// "_ratio" is the trees' time over the base parses', "_MB/s" the trees'
// throughput, "_B/byte" the heap bytes a finished tree holds per byte of
// source (its file and its include text), counted by the allocator with
// the builder gone and no freed node memory kept back. "base_MB/s" is the
// base parser's throughput over both sets, "failed" the files left out. A
// first pass of both, untimed, sorts the files and maps the memory the
// trees take, as a process that parses more than once has it mapped;
// several passes are timed, as one alone varies with the machine's other
// work.
void BM_BuildTreeCorpus(benchmark::State& state) {
  const TCorpus& corpus = Corpus();
  if (corpus.Files.empty()) {
    state.SkipWithError("the Free Pascal sources are not installed");
    return;
  }
  TCleanSet sets[2];  // without include text, with it
  int64_t failed = 0;
  for (const TCorpusFile& f : corpus.Files) {
    const int64_t served = corpus.Includes->ServedBytes();
    const bool built = BuildTree(f, *corpus.Includes);
    const int64_t includeBytes = corpus.Includes->ServedBytes() - served;
    ParseFile(f, *corpus.Includes);
    if (!built) {
      ++failed;
      continue;
    }
    TCleanSet& set = sets[includeBytes > 0 ? 1 : 0];
    set.Files.push_back(&f);
    set.Bytes += int64_t(f.Bytes.size()) + includeBytes;
  }
  for (TCleanSet& set : sets) {
    for (const TCorpusFile* f : set.Files) {
      TSyntaxNodeArenaScope::FreeCachedMemory();
      const int64_t before = HeapBytesInUse();
      TSyntaxNodePtr root;
      BuildTree(*f, *corpus.Includes, &root);
      set.TreeHeapBytes += HeapBytesInUse() - before;
    }
  }
  using TClock = std::chrono::steady_clock;
  bool treeFirst = false;
  for (auto _ : state) {
    double iterationSeconds = 0;
    for (TCleanSet& set : sets) {
      for (const TCorpusFile* f : set.Files) {
        treeFirst = !treeFirst;
        for (const bool tree : {treeFirst, !treeFirst}) {
          const auto start = TClock::now();
          if (tree)
            BuildTree(*f, *corpus.Includes);
          else
            ParseFile(*f, *corpus.Includes);
          const double seconds = std::chrono::duration<double>(TClock::now() - start).count();
          (tree ? set.TreeSeconds : set.BaseSeconds) += seconds;
          if (tree) iterationSeconds += seconds;
        }
      }
    }
    state.SetIterationTime(iterationSeconds);
  }
  const auto iterations = double(state.iterations());
  const auto perSecond = [iterations](int64_t bytes, double seconds) {
    return seconds > 0 ? iterations * double(bytes) / seconds / 1e6 : 0;
  };
  state.SetBytesProcessed(state.iterations() * (sets[0].Bytes + sets[1].Bytes));
  state.counters["failed"] = double(failed);
  state.counters["base_MB/s"] =
      perSecond(sets[0].Bytes + sets[1].Bytes, sets[0].BaseSeconds + sets[1].BaseSeconds);
  const char* const names[] = {"plain", "incl"};
  for (int k = 0; k < 2; ++k) {
    const TCleanSet& set = sets[k];
    const std::string name = names[k];
    state.counters[name + "_files"] = double(set.Files.size());
    state.counters[name + "_MB"] = double(set.Bytes) / 1e6;
    state.counters[name + "_ratio"] = set.BaseSeconds > 0 ? set.TreeSeconds / set.BaseSeconds : 0;
    state.counters[name + "_MB/s"] = perSecond(set.Bytes, set.TreeSeconds);
    state.counters[name + "_B/byte"] = set.Bytes > 0 ? double(set.TreeHeapBytes) / double(set.Bytes) : 0;
  }
}
BENCHMARK(BM_BuildTreeCorpus)->UseManualTime()->MinTime(3)->Unit(benchmark::kMillisecond);

// A test unit of at least Lines lines: fixture classes of 20 published test
// methods each, declared in the interface and implemented with a few
// statements apiece. CursorLine is set to a line in the body of the last
// method, LastTest to that method's test name.
std::string TestUnitOfLines(int lines, int& cursorLine, std::string& lastTest) {
  constexpr int methodsPerClass = 20, linesPerMethod = 16;
  const int classes = lines / (methodsPerClass * linesPerMethod + 4) + 1;
  std::string intf = "unit BigTests;\n\ninterface\n\nuses\n  SysUtils, Classes;\n\ntype\n";
  std::string impl = "implementation\n\n";
  for (int c = 0; c < classes; ++c) {
    const std::string cls = "TFixture" + std::to_string(c);
    intf += "  " + cls + " = class(TTestCase)\n  published\n";
    for (int m = 0; m < methodsPerClass; ++m) {
      const std::string method = "Test" + std::to_string(m);
      intf += "    procedure " + method + ";\n";
      impl += "procedure " + cls + "." + method + ";\n"
              "var\n"
              "  i, total: Integer;\n"
              "  s: string;\n"
              "begin\n"
              "  total := 0;\n"
              "  for i := 1 to 10 do\n"
              "    if (i mod 2 = 0) and (total < 100) then\n"
              "      Inc(total, i * 3 + Ord(s[1]))\n"
              "    else\n"
              "      total := total - 1;\n"
              "  s := Format('%d items', [total]);\n"
              "  CheckEquals(25, total, 'total of ' + s);\n"
              "end;\n"
              "\n";
      lastTest = "BigTests." + cls + "." + method;
    }
    intf += "  end;\n\n";
  }
  std::string text = intf + impl + "end.\n";
  // The last lines: "  CheckEquals(...);", "end;", "", "end.".
  cursorLine = int(std::count(text.begin(), text.end(), '\n')) - 3;
  return text;
}

// One Alt+F9 on a 10,000-line unit open in a stand-in IDE: the editor text
// read, parsed into its tree and the test method at the cursor found.
void BM_TestAtCursor(benchmark::State& state) {
  auto ide = MakeRef<TStandInIDE>();
  ide->Install();
  int cursorLine = 0;
  std::string lastTest;
  const std::string text = TestUnitOfLines(10000, cursorLine, lastTest);
  auto module = ide->OpenModule("/work/BigTests.pas", text);
  module->SourceEditor()->View(0)->SetCursorPos(TOTAEditPos{1, cursorLine});
  if (const std::string found = GetTestAtCursor(); found != lastTest) {
    state.SkipWithError(("the test at the cursor is \"" + found + "\", not " + lastTest).c_str());
    TStandInIDE::Uninstall();
    return;
  }
  for (auto _ : state) {
    std::string name = GetTestAtCursor();
    benchmark::DoNotOptimize(name.data());
  }
  state.counters["lines"] = double(std::count(text.begin(), text.end(), '\n'));
  state.SetBytesProcessed(state.iterations() * int64_t(text.size()));
  TStandInIDE::Uninstall();
}
BENCHMARK(BM_TestAtCursor)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
