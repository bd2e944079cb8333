// Adding results to the results view, re-filtering it, painting one window
// of rows and checking every test, at 10,000 to 1,000,000 results; and the
// memory the view holds per result.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "Bramblecast.GUI.ResultsFrame.h"

// ---- Counting the heap ----
//
// Every allocation of the program passes through these, so that the bytes
// the heap holds (as the allocator hands them out) can be read at any time.

namespace {

std::atomic<int64_t> heldBytes{0};

void* Allocate(size_t size) {
  void* p = std::malloc(size ? size : 1);
  if (!p) throw std::bad_alloc();
  heldBytes.fetch_add(static_cast<int64_t>(malloc_usable_size(p)), std::memory_order_relaxed);
  return p;
}

void* AllocateAligned(size_t size, size_t alignment) {
  void* p = nullptr;
  if (posix_memalign(&p, std::max(alignment, sizeof(void*)), size ? size : 1) != 0) throw std::bad_alloc();
  heldBytes.fetch_add(static_cast<int64_t>(malloc_usable_size(p)), std::memory_order_relaxed);
  return p;
}

void Release(void* p) {
  if (!p) return;
  heldBytes.fetch_sub(static_cast<int64_t>(malloc_usable_size(p)), std::memory_order_relaxed);
  std::free(p);
}

}  // namespace

void* operator new(size_t size) { return Allocate(size); }
void* operator new[](size_t size) { return Allocate(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept {
  try {
    return Allocate(size);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept {
  try {
    return Allocate(size);
  } catch (...) {
    return nullptr;
  }
}
void* operator new(size_t size, std::align_val_t a) { return AllocateAligned(size, static_cast<size_t>(a)); }
void* operator new[](size_t size, std::align_val_t a) { return AllocateAligned(size, static_cast<size_t>(a)); }
void operator delete(void* p) noexcept { Release(p); }
void operator delete[](void* p) noexcept { Release(p); }
void operator delete(void* p, size_t) noexcept { Release(p); }
void operator delete[](void* p, size_t) noexcept { Release(p); }
void operator delete(void* p, std::align_val_t) noexcept { Release(p); }
void operator delete[](void* p, std::align_val_t) noexcept { Release(p); }
void operator delete(void* p, size_t, std::align_val_t) noexcept { Release(p); }
void operator delete[](void* p, size_t, std::align_val_t) noexcept { Release(p); }

namespace {

constexpr int Thousand = 1000;
constexpr int SmallCount = 10 * Thousand, MediumCount = 100 * Thousand, LargeCount = 1000 * Thousand;

// How the results of a suite are laid out: 50 tests per fixture, 4 fixtures
// per unit, or every test in one fixture.
enum TShape : int64_t { Spread = 0, OneFixture = 1 };

// Result I as a large suite reports it: one in ten failing with a message,
// one in twenty skipped, the others passed.
TTestResult MakeResult(int i, TShape shape) {
  TTestResult r;
  const bool failed = i % 10 == 1;
  r.ResultType = failed ? TResultType::Failed : i % 20 == 3 ? TResultType::Skipped : TResultType::Passed;
  r.TestName = "TestCase" + std::to_string(i);
  const int fixture = shape == Spread ? i / 50 : 0;
  r.FixtureName = "TFixture" + std::to_string(fixture);
  r.ClassName = r.FixtureName;
  r.MethodName = r.TestName;
  r.UnitName = "Project.Tests.Unit" + std::to_string(fixture / 4);
  r.Path = r.UnitName + "." + r.FixtureName;
  r.TestKey = r.Path + "." + r.TestName;
  r.Duration = static_cast<uint32_t>(i % 250);
  r.LineNumber = 100 + i % 400;
  if (failed) r.ExceptionMessage = "Expected: <42> but was: <" + std::to_string(i) + ">";
  r.HasResult = true;
  return r;
}

// Results From .. From + Count - 1 in batches of BatchSize.
std::vector<TTestResults> Batches(int from, int count, int batchSize, TShape shape) {
  std::vector<TTestResults> batches;
  TTestResults batch;
  batch.reserve(static_cast<size_t>(batchSize));
  for (int i = from; i < from + count; ++i) {
    batch.push_back(MakeResult(i, shape));
    if (batch.size() == static_cast<size_t>(batchSize)) {
      batches.push_back(std::move(batch));
      batch.clear();
      batch.reserve(static_cast<size_t>(batchSize));
    }
  }
  if (!batch.empty()) batches.push_back(std::move(batch));
  return batches;
}

// The results are made in slices outside the timing, so that a million of
// them never lie in memory at once beside the view.
constexpr int SliceSize = 10 * Thousand;

template <class Add>
void AddInSlices(int count, int batchSize, TShape shape, Add&& add) {
  for (int from = 0; from < count; from += SliceSize)
    for (const TTestResults& b : Batches(from, std::min(SliceSize, count - from), batchSize, shape)) add(b);
}

// Args: result count, results per batch, shape. Each iteration fills a
// fresh view in fresh memory: the heap the last one freed goes back to the
// system first, so that a small view does not run on pages that a large
// one would have to fault in.
void BM_AddResults(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0)), batchSize = static_cast<int>(state.range(1));
  const auto shape = static_cast<TShape>(state.range(2));
  for (auto _ : state) {
    state.PauseTiming();
    auto frame = std::make_unique<TTestResultsFrame>();
    frame->ClearResults();
    for (int from = 0; from < count; from += SliceSize) {
      std::vector<TTestResults> batches = Batches(from, std::min(SliceSize, count - from), batchSize, shape);
      state.ResumeTiming();
      for (const TTestResults& b : batches) frame->AddResults(b);
      state.PauseTiming();
    }
    frame.reset();
    malloc_trim(0);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_AddResults)
    ->ArgNames({"results", "batch", "oneFixture"})
    ->ArgsProduct({{SmallCount, MediumCount, LargeCount}, {1, 100}, {Spread, OneFixture}})
    ->Unit(benchmark::kMillisecond);

// A frame holding Count results (spread over fixtures), after the end of
// its run, sized as a docked window shows it; kept for the benchmarks that
// follow.
TTestResultsFrame& FullFrame(int count) {
  static std::map<int, std::unique_ptr<TTestResultsFrame>> frames;
  std::unique_ptr<TTestResultsFrame>& frame = frames[count];
  if (!frame) {
    frame = std::make_unique<TTestResultsFrame>();
    frame->ClearResults();
    AddInSlices(count, 100, Spread, [&](const TTestResults& b) { frame->AddResults(b); });
    frame->FinishRun();
    frame->SetBounds(0, 0, 400, 800);
  }
  return *frame;
}

void BM_Refilter(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  TTestResultsFrame& frame = FullFrame(count);
  const char* filters[] = {"TestCase1\\d*7$", "tfixture(12|34)\\."};
  int i = 0;
  for (auto _ : state) {
    frame.FilterEdit.SetText(filters[i++ % 2]);  // compiles and re-filters both trees
    benchmark::DoNotOptimize(frame.FilterActive());
  }
  frame.FilterEdit.SetText("");
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_Refilter)->ArgName("results")->Arg(MediumCount)->Arg(LargeCount)->Unit(benchmark::kMillisecond);

// One paint of a full window of rows: texts, icons and fonts of every cell
// shown, at the top of each tree and scrolled into the middle.
void BM_PaintVisibleRows(benchmark::State& state) {
  TTestResultsFrame& frame = FullFrame(static_cast<int>(state.range(0)));
  const bool byFixture = state.range(1) != 0;
  frame.SetGroupBy(byFixture ? 1 : 0);
  TVirtualStringTree& tree = frame.ActiveTree();
  tree.FullExpand();
  tree.SetTopNode(nullptr);
  if (state.range(2) != 0) {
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
  tree.SetTopNode(nullptr);
  state.counters["cells"] = static_cast<double>(cells);
}
BENCHMARK(BM_PaintVisibleRows)
    ->ArgNames({"results", "byFixture", "scrolled"})
    ->ArgsProduct({{MediumCount, LargeCount}, {0, 1}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

// The user checks the root of every test (by fixture) or the Passed
// category (by type); the other tree follows test by test. Each iteration
// checks, and then, untimed, unchecks.
void BM_CheckAll(benchmark::State& state) {
  TTestResultsFrame& frame = FullFrame(static_cast<int>(state.range(0)));
  const bool byFixture = state.range(1) != 0;
  frame.SetGroupBy(byFixture ? 1 : 0);
  TVirtualStringTree& tree = frame.ActiveTree();
  PVirtualNode root = byFixture ? tree.GetFirst() : frame.CategoryNode(TResultType::Passed);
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
    if (frame.GetCheckedTests().empty()) state.SkipWithError("nothing was checked");
    frame.actSelectNone.Execute();
    state.ResumeTiming();
  }
  state.counters["tests"] = tests;
  state.SetItemsProcessed(state.iterations() * tests);
}
BENCHMARK(BM_CheckAll)
    ->ArgNames({"results", "byFixture"})
    ->ArgsProduct({{MediumCount, LargeCount}, {1, 0}})
    ->Unit(benchmark::kMillisecond);

// The heap the view holds per result once it took them all in: the bytes
// allocated and not freed, as the allocator hands them out (its own
// bookkeeping apart), over the number of results. The results themselves
// are made and freed slice by slice outside the count.
void BM_BytesPerResult(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const auto shape = static_cast<TShape>(state.range(1));
  double perResult = 0;
  for (auto _ : state) {
    auto frame = std::make_unique<TTestResultsFrame>();
    frame->ClearResults();
    const int64_t before = heldBytes.load();
    AddInSlices(count, 100, shape, [&](const TTestResults& b) { frame->AddResults(b); });
    frame->FinishRun();
    perResult = static_cast<double>(heldBytes.load() - before) / count;
    frame.reset();
  }
  state.counters["bytes_per_result"] = perResult;
}
BENCHMARK(BM_BytesPerResult)
    ->ArgNames({"results", "oneFixture"})
    ->ArgsProduct({{MediumCount, LargeCount}, {Spread, OneFixture}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
