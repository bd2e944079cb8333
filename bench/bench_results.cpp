// Parsing posted result arrays.
#include <benchmark/benchmark.h>

#include <string>

#include "Bramblecast.JsonUtils.h"

namespace {

// Each field is derived from the index alone, so the same count gives the same body. Fixtures
// change every 50 results and units every 200.
std::string ResultArray(int count) {
  static const char* kinds[] = {"Passed", "Failed", "Error", "Skipped", "Warning"};
  std::string s = "[";
  for (int i = 0; i < count; ++i) {
    if (i) s += ",";
    std::string n = std::to_string(i);
    // Failing and skipping cannot coincide: 21 fails, 23 is skipped, and 13 passes because 13 % 20
    // is 13, not 3.
    bool failed = i % 10 == 1;
    s += R"({"resulttype":")" + std::string(failed ? kinds[1] : kinds[i % 20 == 3 ? 3 : 0]) +
         R"(","testname":"TestCase)" + n + R"(","fixturename":"TFixture)" + std::to_string(i / 50) +
         R"(","duration":)" + std::to_string(i % 250) + R"(,"exceptionmessage":")" +
         (failed ? "Expected: <42> but was: <" + n + "> at line " + n : "") +
         R"(","unitname":"Project.Tests.Unit)" + std::to_string(i / 200) + R"(","classname":"TFixture)" +
         std::to_string(i / 50) + R"(","methodname":"TestCase)" + n + R"(","path":"Project.Tests.Unit)" +
         std::to_string(i / 200) + ".TFixture" + std::to_string(i / 50) + R"(","linenumber":)" +
         std::to_string(100 + i % 400) + R"(,"status":"")" + "}";
  }
  return s + "]";
}

void BM_ParseTestResults(benchmark::State& state) {
  const std::string body = ResultArray(10000);
  for (auto _ : state) {
    // The parsed list is destroyed inside the loop, so releasing it counts towards the measured
    // time.
    TTestResults r = ParseTestResults(body);
    benchmark::DoNotOptimize(r.data());
  }
  // The factor must match the count given to ResultArray, or the item rate is off.
  state.SetItemsProcessed(state.iterations() * 10000);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(body.size()));
}
BENCHMARK(BM_ParseTestResults)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
