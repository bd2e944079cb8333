// The HTTP listener end to end: keep-alive clients post result arrays over
// the loopback while the main thread drains its queue into a delegate, and
// new clients ask while thousands of connections are held open.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "../tests/listener/ConnectionFlood.h"
#include "../tests/support/HttpTestClient.h"
#include "ListenerLoad.h"
#include "Bramblecast.Listener.Rest.h"
#include "StandIn.IDE.h"
#include "System.Classes.h"
#include "System.Win.Registry.h"

namespace {

constexpr int kClients = 32;
constexpr int kResultsPerPost = 100;
constexpr int kPostsPerClient = 10;  // per iteration of BM_PostResults
constexpr size_t kMaxBacklog = 64;   // queued posts at most while GET "options" is measured

const std::string& PostBody(int client, uint64_t) {
  static const std::vector<std::string> bodies = [] {
    std::vector<std::string> b;
    for (int i = 0; i < kClients; ++i) b.push_back(ResultBody(i, kResultsPerPost));
    return b;
  }();
  return bodies[static_cast<size_t>(client)];
}

class TCountingDelegate : public TNoRefCount<IBramblecastListenerDelegate> {
 public:
  int64_t Results = 0;
  void AddResults(const TTestResults& results) override { Results += int64_t(results.size()); }
  void ClearResults() override {}
  void SetProject(const Ref<IOTAProject>&) override {}
  void ApplySettings(const TBramblecastSettings&) override {}
  void TestsStarted(int32_t) override {}
  void TestsFinished() override {}
  TRunnerOptions GetOptions() override { return {}; }
  std::vector<std::string> GetSelectedTests() override { return {}; }
};

// The listener and its delegate, made once for all benchmarks.
struct TSetup {
  TCountingDelegate Delegate;
  Ref<TBramblecastRestListener> Listener;
  TSetup() {
    TBramblecastSettings s;
    s.PortMin = 18300;
    s.PortMax = 18309;
    s.HostName = "127.0.0.1";
    s.SaveToRegistry();
    Listener = MakeRef<TBramblecastRestListener>(&Delegate);
    Listener->ApplySettings(s);
  }
};
TSetup* gSetup = nullptr;

void BM_PostResults(benchmark::State& state) {
  auto& d = gSetup->Delegate;
  TPosters posters(gSetup->Listener->Port(), kClients, kPostsPerClient, PostBody, kMaxBacklog);
  const int64_t perRound = int64_t(kClients) * kPostsPerClient * kResultsPerPost;
  int64_t delivered = 0;
  for (auto _ : state) {
    const int64_t target = d.Results + perRound;
    posters.StartRound();
    while (d.Results < target || !posters.RoundDone()) {
      if (!CheckSynchronize()) WaitForQueuedWork(1);
    }
    delivered += perRound;
  }
  state.SetItemsProcessed(delivered);
  if (posters.Failures) state.SkipWithError("a post failed");
}
BENCHMARK(BM_PostResults)->Unit(benchmark::kMillisecond)->UseRealTime();

// One GET "options" round trip (the main thread answers it) while 32 clients
// post results without pause.
void BM_GetOptionsUnderLoad(benchmark::State& state) {
  auto& d = gSetup->Delegate;
  const uint16_t port = gSetup->Listener->Port();
  std::optional<TPosters> posters(std::in_place, port, kClients, 0, PostBody, kMaxBacklog);
  posters->StartRound();
  const int64_t before = d.Results;
  {
    TOptionsGetter getter(port, false);
    for (auto _ : state) getter.Ask();
    if (getter.Failed) state.SkipWithError("a request failed");
  }
  state.counters["results/s"] = benchmark::Counter(double(d.Results - before), benchmark::Counter::kIsRate);
  if (posters->Failures) state.SkipWithError("a request failed");
  // Let the posters stop, then drain what they left queued.
  posters.reset();
  while (CheckSynchronize()) {
  }
}
BENCHMARK(BM_GetOptionsUnderLoad)->Unit(benchmark::kMicrosecond)->UseRealTime();

// A new client's GET "options" (connect, ask, answer from the main thread)
// while idle connections and ones that send a request a byte at a time stay
// open: none, and 2,000 idle with 200 slow ones.
void BM_NewClientGetWhileConnectionsHeld(benchmark::State& state) {
  const int idle = int(state.range(0)), slow = int(state.range(1));
  const uint16_t port = gSetup->Listener->Port();
  std::optional<TConnectionFlood> flood;
  try {
    flood.emplace(port, idle, slow);
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
    return;
  }
  while (gSetup->Listener->ConnectionCount() < size_t(idle + slow)) {
    if (!CheckSynchronize()) WaitForQueuedWork(1);
  }
  TOptionsGetter getter(port, true);
  for (auto _ : state) getter.Ask();
  if (getter.Failed) state.SkipWithError("a request failed");
  state.counters["held"] = double(gSetup->Listener->ConnectionCount());
}
BENCHMARK(BM_NewClientGetWhileConnectionsHeld)
    ->Args({0, 0})
    ->Args({2000, 200})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  TBenchProcess process;
  // Both ends of the held connections are in this process.
  RaiseFileLimit(8192);
  auto ide = MakeRef<TStandInIDE>();
  ide->Install();
  benchmark::Initialize(&argc, argv);
  {
    TSetup setup;
    gSetup = &setup;
    if (!setup.Listener->Listening()) return 1;
    benchmark::RunSpecifiedBenchmarks();
    gSetup = nullptr;
    while (CheckSynchronize()) {
    }
  }
  benchmark::Shutdown();
  TStandInIDE::Uninstall();
  return 0;
}
