// Lexer throughput over the Free Pascal sources: every .pas/.pp/.inc file is
// read into memory once, then each run scans every file to its end with the
// 280 build's compiler symbols.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Bramblecast.Builds.h"
#include "PasParser.Lexer.h"
#include "System.SysUtils.h"

namespace {

namespace fs = std::filesystem;

// Bytes adds up the file sizes as read, before the conversion to UTF-16, so throughput is reported
// in source bytes, not in the code units scanned.
struct TCorpus {
  std::vector<std::u16string> Texts;
  int64_t Bytes = 0;
};

const TCorpus& Corpus() {
  // Built on the first call and kept, so repeated runs of the benchmark share one copy and the
  // file reading stays outside the timed loop.
  static const TCorpus corpus = [] {
    TCorpus c;
    const fs::path root = "/usr/share/fpcsrc";
    // An empty corpus makes BM_LexCorpus skip with an error.
    if (!fs::is_directory(root)) return c;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
      const std::string ext = entry.path().extension().string();
      // The match is case-sensitive: "a.pas" is taken, "A.PAS" is not.
      if (!entry.is_regular_file() || (ext != ".pas" && ext != ".pp" && ext != ".inc")) continue;
      std::ifstream in(entry.path(), std::ios::binary);
      const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      c.Bytes += int64_t(bytes.size());
      c.Texts.push_back(Utf8ToUtf16(bytes));
    }
    return c;
  }();
  return corpus;
}

void BM_LexCorpus(benchmark::State& state) {
  const TCorpus& corpus = Corpus();
  if (corpus.Texts.empty()) {
    state.SkipWithError("/usr/share/fpcsrc is not installed");
    return;
  }
  const TBuildInfo& build = *FindBuild(280);
  TpxPasLex lex;
  int64_t tokens = 0;
  for (auto _ : state) {
    for (const std::u16string& text : corpus.Texts) {
      // Symbols are set afresh for each text, so that defines left by one file cannot change how
      // the next is scanned.
      lex.ClearDefines();
      lex.InitDefinesDefinedByCompiler(build);
      lex.SetOrigin(text);
      while (lex.TokenID() != ptNull) {
        lex.Next();
        ++tokens;
      }
    }
  }
  benchmark::DoNotOptimize(tokens);
  state.SetBytesProcessed(int64_t(state.iterations()) * corpus.Bytes);
  state.counters["files"] = double(corpus.Texts.size());
  // The count runs over all iterations, and kIsRate divides it by the elapsed time.
  state.counters["tokens/s"] = benchmark::Counter(double(tokens), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LexCorpus)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
