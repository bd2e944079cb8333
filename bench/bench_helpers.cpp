// The process checks the engine and the window run from their timers on the
// main thread: one walk of the machine's processes each.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "Bramblecast.Utils.h"
#include "Winapi.TlHelp32.h"

namespace {

// A program that is not running: the whole snapshot is walked.
const std::string kAbsent = "/nonexistent/folder/NotRunning";

void BM_IsProcessRunning(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(IsProcessRunning(kAbsent));
  state.counters["processes"] = [] {
    size_t n = 0;
    for (const auto& e : std::filesystem::directory_iterator("/proc"))
      n += std::isdigit(static_cast<unsigned char>(e.path().filename().string()[0])) ? 1 : 0;
    return static_cast<double>(n);
  }();
}
BENCHMARK(BM_IsProcessRunning)->Unit(benchmark::kMillisecond);

void BM_KillProcessNoMatch(benchmark::State& state) {
  for (auto _ : state) KillProcess(kAbsent);
}
BENCHMARK(BM_KillProcessNoMatch)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
