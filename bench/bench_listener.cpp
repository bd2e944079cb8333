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
#include "Bramblecast.Listener.Rest.h"
#include "StandIn.IDE.h"
#include "System.Classes.h"
#include "System.Win.Registry.h"

namespace {

constexpr int kClients = 32;
constexpr int kResultsPerPost = 100;
constexpr int kPostsPerClient = 10;  // per iteration of BM_PostResults
constexpr size_t kMaxBacklog = 64;   // queued posts at most while GET "options" is measured

// One posted array of results as a test framework's runner sends it.
std::string ResultBody(int client) {
  std::string s = "[";
  for (int i = 0; i < kResultsPerPost; ++i) {
    const std::string n = std::to_string(i), fixture = "TCalculatorTests" + std::to_string(client);
    if (i) s += ',';
    s += R"({"resulttype":")" + std::string(i % 17 == 5 ? "Failed" : "Passed") + R"(","testname":"TestAdd)" + n +
         R"(","fixturename":")" + fixture + R"(","duration":)" + std::to_string(i % 40) +
         R"(,"exceptionmessage":")" + (i % 17 == 5 ? "Expected: <3> but was: <4>" : "") +
         R"(","unitname":"Calculator.Tests","classname":")" + fixture + R"(","methodname":"TestAdd)" + n +
         R"(","path":"Calculator.Tests.)" + fixture + R"(","linenumber":)" + std::to_string(20 + i) +
         R"(,"status":""})";
  }
  return s + "]";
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

// Clients that post result arrays on their own keep-alive connections: a
// fixed number of posts per round, or without end until stopped.
class TPosters {
 public:
  TPosters(uint16_t port, int postsPerRound) : postsPerRound_(postsPerRound) {
    for (int i = 0; i < kClients; ++i) threads_.emplace_back([this, port, i] { Run(port, i); });
  }
  ~TPosters() {
    {
      std::lock_guard lock(m_);
      quit_ = true;
      ++round_;
    }
    cv_.notify_all();
    for (auto& t : threads_) t.join();
  }
  void StartRound() {
    {
      std::lock_guard lock(m_);
      ++round_;
      done_ = 0;
    }
    cv_.notify_all();
  }
  bool RoundDone() {
    std::lock_guard lock(m_);
    return done_ == kClients;
  }
  std::atomic<int64_t> Failures{0};

 private:
  void Run(uint16_t port, int index) {
    THttpTestClient client("127.0.0.1", port, 30000);
    const std::string body = ResultBody(index);
    uint64_t seen = 0;
    for (;;) {
      {
        std::unique_lock lock(m_);
        cv_.wait(lock, [&] { return round_ != seen; });
        seen = round_;
        if (quit_) return;
      }
      for (int n = 0; postsPerRound_ == 0 || n < postsPerRound_; ++n) {
        if (postsPerRound_ == 0) {
          if (quit_.load()) break;
          // Posts are answered before the main thread takes them: without end,
          // they must not outrun it, or the queue (and every wait) grows.
          while (QueuedWorkCount() > kMaxBacklog && !quit_.load()) std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
        try {
          if (client.Request("POST", "/tests/results", body).Status != 200) ++Failures;
        } catch (const EHttpClientError&) {
          ++Failures;
        }
      }
      std::lock_guard lock(m_);
      ++done_;
    }
  }

  const int postsPerRound_;
  std::mutex m_;
  std::condition_variable cv_;
  uint64_t round_ = 0;
  int done_ = 0;
  std::atomic<bool> quit_{false};
  std::vector<std::thread> threads_;
};

void BM_PostResults(benchmark::State& state) {
  auto& d = gSetup->Delegate;
  TPosters posters(gSetup->Listener->Port(), kPostsPerClient);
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

// Asks GET "options" on a thread of its own, once per Ask, while the calling
// (main) thread runs its queue until the answer has come; on one keep-alive
// connection, or on a new connection each time.
class TOptionsGetter {
 public:
  TOptionsGetter(uint16_t port, bool newConnectionEachTime) : port_(port), fresh_(newConnectionEachTime) {
    thread_ = std::thread([this] { Run(); });
  }
  ~TOptionsGetter() {
    {
      std::lock_guard lock(m_);
      asked_ = UINT64_MAX;
    }
    cv_.notify_all();
    thread_.join();
    TThread::RemoveQueuedEvents(this);
  }
  void Ask() {
    uint64_t ask;
    {
      std::lock_guard lock(m_);
      ask = ++asked_;
    }
    cv_.notify_all();
    for (;;) {
      {
        std::lock_guard lock(m_);
        if (answered_ == ask) return;
      }
      if (!CheckSynchronize()) WaitForQueuedWork(1);
    }
  }
  std::atomic<bool> Failed{false};

 private:
  void Run() {
    std::optional<THttpTestClient> client;
    uint64_t seen = 0;
    for (;;) {
      {
        std::unique_lock lock(m_);
        cv_.wait(lock, [&] { return asked_ != seen; });
        seen = asked_;
      }
      if (seen == UINT64_MAX) return;
      try {
        if (fresh_ || !client) client.emplace("127.0.0.1", port_, 30000);
        if (client->Request("GET", "/options").Status != 200) Failed = true;
      } catch (const EHttpClientError&) {
        Failed = true;
      }
      {
        std::lock_guard lock(m_);
        answered_ = seen;
      }
      TThread::Queue(this, [] {});  // wakes the main thread at once
    }
  }

  const uint16_t port_;
  const bool fresh_;
  std::mutex m_;
  std::condition_variable cv_;
  uint64_t asked_ = 0, answered_ = 0;
  std::thread thread_;
};

// One GET "options" round trip (the main thread answers it) while 32 clients
// post results without pause.
void BM_GetOptionsUnderLoad(benchmark::State& state) {
  auto& d = gSetup->Delegate;
  const uint16_t port = gSetup->Listener->Port();
  std::optional<TPosters> posters(std::in_place, port, 0);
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
    flood.emplace(port, idle, slow, 100);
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
  char dir[] = "/tmp/bramblecast-bench-XXXXXX";
  if (!mkdtemp(dir)) return 1;
  SetRegistryFileName(std::string(dir) + "/registry.json");
  setenv("BRAMBLECAST_MUTEX_DIR", (std::string(dir) + "/claims").c_str(), 1);
  TThread::SetMainThread();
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
  std::filesystem::remove_all(dir);
  return 0;
}
