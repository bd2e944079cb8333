// The HTTP listener end to end: keep-alive clients post result arrays over
// the loopback while the main thread drains its queue into a delegate, and
// new clients ask while thousands of connections are held open.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "../tests/listener/ConnectionFlood.h"
#include "../tests/support/HttpTestClient.h"
#include "BareHttpServer.h"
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

// The listener and its delegate, and the bare server, made once for all benchmarks.
struct TSetup {
  TCountingDelegate Delegate;
  Ref<TBramblecastRestListener> Listener;
  TBareHttpServer Bare{18310, 18319};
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

// One round of the listener's: every client posts its arrays; it ends when
// the delegate has them all. The seconds it took.
double PostRound(TPosters& posters, int64_t perRound) {
  auto& d = gSetup->Delegate;
  const auto start = std::chrono::steady_clock::now();
  const int64_t target = d.Results + perRound;
  posters.StartRound();
  while (d.Results < target || !posters.RoundDone()) {
    if (!CheckSynchronize()) WaitForQueuedWork(1);
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The bare server's round: it has counted each array before its answer.
double BarePostRound(TPosters& posters) {
  const auto start = std::chrono::steady_clock::now();
  posters.StartRound();
  posters.WaitRoundDone();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The listener's rounds (timed) against a bare libmicrohttpd server's on the
// same load, one round of each per iteration, in turns.
void BM_PostResults(benchmark::State& state) {
  auto& bare = gSetup->Bare;
  TPosters posters(gSetup->Listener->Port(), kClients, kPostsPerClient, PostBody, kMaxBacklog);
  TPosters barePosters(bare.Port(), kClients, kPostsPerClient, PostBody, kMaxBacklog);
  const int64_t perRound = int64_t(kClients) * kPostsPerClient * kResultsPerPost;
  double ours = 0, theirs = 0;
  bool bareFirst = false;
  for (auto _ : state) {
    if (bareFirst) theirs += BarePostRound(barePosters);
    const double round = PostRound(posters, perRound);
    if (!bareFirst) theirs += BarePostRound(barePosters);
    bareFirst = !bareFirst;
    ours += round;
    state.SetIterationTime(round);
  }
  const double results = double(perRound) * double(state.iterations());
  state.SetItemsProcessed(int64_t(results));
  state.counters["bare_results/s"] = results / theirs;
  state.counters["ratio"] = theirs / ours;
  if (posters.Failures || barePosters.Failures) state.SkipWithError("a post failed");
}
BENCHMARK(BM_PostResults)->Unit(benchmark::kMillisecond)->UseManualTime();

// GET "options" round trips (the listener's main thread answers them) while
// 32 clients post results without pause; the bare server for comparison.
// Each iteration is one round trip; the counters give its 50th and 99th
// percentile as the client saw it.
void BM_GetOptionsUnderLoad(benchmark::State& state, bool bareServer) {
  auto& d = gSetup->Delegate;
  auto& bare = gSetup->Bare;
  const uint16_t port = bareServer ? bare.Port() : gSetup->Listener->Port();
  auto delivered = [&] { return bareServer ? bare.Results.load() : d.Results; };
  std::optional<TPosters> posters(std::in_place, port, kClients, 0, PostBody, kMaxBacklog);
  posters->StartRound();
  const int64_t before = delivered();
  std::vector<double> times;
  {
    TOptionsGetter getter(port, false);
    for (auto _ : state) times.push_back(getter.Ask());
    if (getter.Failed) state.SkipWithError("a request failed");
  }
  state.counters["results/s"] = benchmark::Counter(double(delivered() - before), benchmark::Counter::kIsRate);
  std::sort(times.begin(), times.end());
  auto at = [&](double q) { return times.empty() ? 0.0 : times[size_t(q * double(times.size() - 1))]; };
  state.counters["p50_ms"] = at(0.5);
  state.counters["p99_ms"] = at(0.99);
  if (posters->Failures) state.SkipWithError("a request failed");
  // Let the posters stop, then drain what they left queued.
  posters.reset();
  while (CheckSynchronize()) {
  }
}
BENCHMARK_CAPTURE(BM_GetOptionsUnderLoad, listener, false)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_GetOptionsUnderLoad, bare, true)->Unit(benchmark::kMicrosecond)->UseRealTime();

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

// One POST of a single result on a kept-alive connection from a client that
// leaves Nagle's algorithm on, as some test frameworks' HTTP clients do: the
// request in one write (0), or its header and body apart (1), where the body
// waits until the server has acknowledged the header.
void BM_SplitWritePost(benchmark::State& state) {
  const bool split = state.range(0) != 0;
  const uint16_t port = gSetup->Listener->Port();
  const std::string body = ResultBody(0, 1);
  const std::string head = "POST /tests/results HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                           "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
                           "\r\n\r\n";
  THttpTestClient client("127.0.0.1", port, 30000);
  client.Nagle = true;
  bool failed = false;
  for (auto _ : state) {
    try {
      if (split) client.SendOnly(head);
      if (client.SendRaw(split ? body : head + body).Status != 200) failed = true;
    } catch (const EHttpClientError&) {
      failed = true;
    }
    while (CheckSynchronize()) {
    }
  }
  if (failed) state.SkipWithError("a post failed");
}
BENCHMARK(BM_SplitWritePost)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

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
