// Adding results to the results view, re-filtering it, painting one window
// of rows and checking every test.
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

// A frame holding every result, sized as a docked window shows it.
std::unique_ptr<TTestResultsFrame> FullFrame() {
  auto frame = std::make_unique<TTestResultsFrame>();
  frame->ClearResults();
  for (const TTestResults& b : Batches()) frame->AddResults(b);
  frame->FinishRun();
  frame->SetBounds(0, 0, 400, 800);
  return frame;
}

// One paint of a full window of rows: texts, icons and fonts of every cell
// shown, at the top of each tree and scrolled into the middle.
void BM_PaintVisibleRows(benchmark::State& state) {
  auto frame = FullFrame();
  const bool byFixture = state.range(0) != 0;
  frame->SetGroupBy(byFixture ? 1 : 0);
  TVirtualStringTree& tree = frame->ActiveTree();
  tree.FullExpand();
  if (state.range(1) != 0) {
    PVirtualNode middle = tree.GetFirst();
    for (uint32_t i = 0; middle && i < tree.TotalCount() / 2; ++i) middle = tree.GetNextRow(middle);
    tree.SetTopNode(middle);
  }
  size_t cells = 0;
  for (auto _ : state) {
    std::vector<TPaintedCell> painted = tree.Paint();
    cells = painted.size();
    benchmark::DoNotOptimize(painted.data());
  }
  state.counters["cells"] = static_cast<double>(cells);
}
BENCHMARK(BM_PaintVisibleRows)
    ->ArgNames({"byFixture", "scrolled"})
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Unit(benchmark::kMillisecond);

// The user checks the root of every test; the other tree follows test by
// test. Each iteration checks, the next one unchecks.
void BM_CheckAll(benchmark::State& state) {
  auto frame = FullFrame();
  const bool byFixture = state.range(0) != 0;
  frame->SetGroupBy(byFixture ? 1 : 0);
  TVirtualStringTree& tree = frame->ActiveTree();
  PVirtualNode root = byFixture ? tree.GetFirst() : frame->CategoryNode(TResultType::Passed);
  uint32_t tests = 0;
  tree.IterateSubtree(
      root,
      [&](TBaseVirtualTree* t, PVirtualNode n, void*, bool&) {
        tests += TTestResultsFrame::GetNodeKind(*t, n) == TNodeKind::nkTest;
      },
      nullptr);
  for (auto _ : state) {
    tree.ClickCheckBox(root);
    state.PauseTiming();
    if (frame->GetCheckedTests().empty()) state.SkipWithError("nothing was checked");
    frame->actSelectNone.Execute();
    state.ResumeTiming();
  }
  state.counters["tests"] = tests;
  state.SetItemsProcessed(state.iterations() * tests);
}
BENCHMARK(BM_CheckAll)->ArgName("byFixture")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
