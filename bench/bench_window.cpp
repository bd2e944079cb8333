// Results through the explorer window: keep-alive clients post result arrays
// to the window's own listener while the main thread's loop runs and the two
// result trees take them in; meanwhile GET "options" is asked and answered
// by the window on the main thread.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <vector>

#include "Bramblecast.GUI.ExplorerForm.h"
#include "Bramblecast.Listener.Rest.h"
#include "ListenerLoad.h"
#include "StandIn.IDE.h"
#include "System.Classes.h"
#include "System.Win.Registry.h"
#include "Vcl.Forms.h"

namespace {

constexpr int kClients = 32;
constexpr int kResultsPerPost = 100;
constexpr int kPagesPerClient = 10;  // distinct arrays per client: 1,000 tests each, then updates
constexpr size_t kMaxBacklog = kClients;  // about one queued post per client

// The window, counting the results its trees took in.
class TCountingWindow : public TBramblecastForm {
 public:
  int64_t Results = 0;
  void AddResults(const TTestResults& results) override {
    TBramblecastForm::AddResults(results);
    Results += int64_t(results.size());
  }
};

const std::string& PostBody(int client, uint64_t post) {
  static const std::vector<std::string> bodies = [] {
    std::vector<std::string> b;
    for (int c = 0; c < kClients; ++c)
      for (int p = 0; p < kPagesPerClient; ++p) b.push_back(ResultBody(c, kResultsPerPost, "Test" + std::to_string(p) + "_"));
    return b;
  }();
  return bodies[size_t(client) * kPagesPerClient + post % kPagesPerClient];
}

TCountingWindow* gWindow = nullptr;

uint16_t WindowPort() {
  return dynamic_cast<TBramblecastRestListener&>(*gWindow->Listeners().front()).Port();
}

// Each iteration: one GET "options" round trip, while 32 clients post
// without pause; the results the trees took in per second are a counter.
void BM_ResultsThroughWindow(benchmark::State& state) {
  const uint16_t port = WindowPort();
  std::optional<TPosters> posters(std::in_place, port, kClients, 0, PostBody, kMaxBacklog);
  posters->StartRound();
  const int64_t before = gWindow->Results;
  {
    TOptionsGetter getter(port, false);
    for (auto _ : state) getter.Ask();
    if (getter.Failed) state.SkipWithError("a request failed");
  }
  state.counters["results/s"] = benchmark::Counter(double(gWindow->Results - before), benchmark::Counter::kIsRate);
  state.counters["tests shown"] = double(gWindow->ResultsFrame.NodeMapCount());
  if (posters->Failures) state.SkipWithError("a post failed");
  posters.reset();
  while (CheckSynchronize()) {
  }
}
BENCHMARK(BM_ResultsThroughWindow)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
  TBenchProcess process;
  auto ide = MakeRef<TStandInIDE>();
  ide->Install();
  benchmark::Initialize(&argc, argv);
  {
    TBramblecastSettings s;
    s.PortMin = 18310;
    s.PortMax = 18319;
    s.HostName = "127.0.0.1";
    s.SaveToRegistry();
    auto window = std::make_unique<TCountingWindow>();
    window->LoadSettings();
    window->ApplyTheme();
    gWindow = window.get();
    if (!dynamic_cast<TBramblecastRestListener&>(*window->Listeners().front()).Listening()) return 1;
    benchmark::RunSpecifiedBenchmarks();
    gWindow = nullptr;
    window.reset();
    while (CheckSynchronize()) {
    }
  }
  benchmark::Shutdown();
  TStandInIDE::Uninstall();
  return 0;
}
