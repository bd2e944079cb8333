// Adding results to the results view and re-filtering it.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "Bramblecast.GUI.ResultsFrame.h"

namespace {

constexpr int ResultCount = 100000;
constexpr int BatchSize = 100;

// Results as a large suite reports them: 50 tests per fixture, 4 fixtures
// per unit, one in ten failing with a message, a few skipped.
std::vector<TTestResults> Batches() {
  std::vector<TTestResults> batches;
  TTestResults batch;
  for (int i = 0; i < ResultCount; ++i) {
    TTestResult r;
    const bool failed = i % 10 == 1;
    r.ResultType = failed ? TResultType::Failed : i % 20 == 3 ? TResultType::Skipped : TResultType::Passed;
    r.TestName = "TestCase" + std::to_string(i);
    r.FixtureName = "TFixture" + std::to_string(i / 50);
    r.ClassName = r.FixtureName;
    r.MethodName = r.TestName;
    r.UnitName = "Project.Tests.Unit" + std::to_string(i / 200);
    r.Path = r.UnitName + "." + r.FixtureName;
    r.TestKey = r.Path + "." + r.TestName;
    r.Duration = static_cast<uint32_t>(i % 250);
    r.LineNumber = 100 + i % 400;
    if (failed) r.ExceptionMessage = "Expected: <42> but was: <" + std::to_string(i) + ">";
    r.HasResult = true;
    batch.push_back(std::move(r));
    if (batch.size() == BatchSize) batches.push_back(std::move(batch)), batch.clear();
  }
  return batches;
}

void BM_AddResults(benchmark::State& state) {
  const std::vector<TTestResults> batches = Batches();
  for (auto _ : state) {
    state.PauseTiming();
    auto frame = std::make_unique<TTestResultsFrame>();
    frame->ClearResults();
    state.ResumeTiming();
    for (const TTestResults& b : batches) frame->AddResults(b);
    state.PauseTiming();
    frame.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * ResultCount);
}
BENCHMARK(BM_AddResults)->Unit(benchmark::kMillisecond);

void BM_Refilter(benchmark::State& state) {
  TTestResultsFrame frame;
  frame.ClearResults();
  for (const TTestResults& b : Batches()) frame.AddResults(b);
  const char* filters[] = {"TestCase1\\d*7$", "tfixture(12|34)\\."};
  int i = 0;
  for (auto _ : state) {
    frame.FilterEdit.SetText(filters[i++ % 2]);  // compiles and re-filters both trees
    benchmark::DoNotOptimize(frame.FilterActive());
  }
  state.SetItemsProcessed(state.iterations() * ResultCount);
}
BENCHMARK(BM_Refilter)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
