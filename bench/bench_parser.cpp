// Parser throughput over the open corpus: the Free Pascal sources that
// declare {$mode delphi}, read into memory once (include files too, through
// the include handler's cache; their bytes count as parsed), then parsed with the base parser (no tree)
// and the 280 build's compiler symbols, one new parser per file as the
// expert makes one per parse.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "../tests/grammar/GrammarCorpus.h"
#include "Bramblecast.Builds.h"
#include "PasParser.h"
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
// symbols, the include handler. Returns whether it parsed; a file that
// does not keeps the partial tree its exception carried until then.
bool BuildTree(const TCorpusFile& file, GrammarCorpus::TFolderIncludeHandler& includes) {
  TPasSyntaxTreeBuilder builder;
  builder.InitDefinesDefinedByCompiler(*FindBuild(280));
  builder.SetIncludeHandler(Ref<IIncludeHandler>(&includes));
  includes.SetBaseFolder(file.Folder);
  TStringStream stream = TStringStream::FromBytes(file.Bytes);
  try {
    TSyntaxNodePtr root = builder.Run(stream);
    benchmark::DoNotOptimize(root.get());
    return true;
  } catch (const ESyntaxTreeException& e) {
    benchmark::DoNotOptimize(e.SyntaxTree().get());
    return false;
  }
}

// The same files parsed into trees. Each iteration also parses them once
// with the base parser, timed apart, so that the two figures come from the
// same moments of a shared machine: "tree_ratio" is the tree's time over
// the base parse's, "base_MB/s" the base parser's throughput.
void BM_BuildTreeCorpus(benchmark::State& state) {
  const TCorpus& corpus = Corpus();
  if (corpus.Files.empty()) {
    state.SkipWithError("the Free Pascal sources are not installed");
    return;
  }
  double treeSeconds = 0, baseSeconds = 0;
  int64_t failed = 0;
  for (auto _ : state) {
    const auto treeStart = std::chrono::steady_clock::now();
    for (const TCorpusFile& f : corpus.Files) failed += BuildTree(f, *corpus.Includes) ? 0 : 1;
    const auto treeEnd = std::chrono::steady_clock::now();
    state.PauseTiming();
    const auto baseStart = std::chrono::steady_clock::now();
    for (const TCorpusFile& f : corpus.Files) ParseFile(f, *corpus.Includes);
    const auto baseEnd = std::chrono::steady_clock::now();
    state.ResumeTiming();
    treeSeconds += std::chrono::duration<double>(treeEnd - treeStart).count();
    baseSeconds += std::chrono::duration<double>(baseEnd - baseStart).count();
  }
  const double bytes = double(state.iterations()) * double(corpus.Bytes);
  state.SetBytesProcessed(state.iterations() * corpus.Bytes);
  state.counters["files"] = double(corpus.Files.size());
  state.counters["failed"] = benchmark::Counter(double(failed), benchmark::Counter::kAvgIterations);
  state.counters["base_MB/s"] = baseSeconds > 0 ? bytes / baseSeconds / 1e6 : 0;
  state.counters["tree_ratio"] = baseSeconds > 0 ? treeSeconds / baseSeconds : 0;
}
BENCHMARK(BM_BuildTreeCorpus)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
