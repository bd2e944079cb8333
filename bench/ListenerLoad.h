// Load on a listener for the benchmarks: keep-alive clients that post
// result arrays, and a client that asks GET "options" while the main thread
// runs its queue.
#pragma once

#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "../tests/support/HttpTestClient.h"
#include "System.Classes.h"
#include "System.Win.Registry.h"

// The process of a benchmark program: the main thread, and a temporary folder
// for the registry file and the ports' claims, removed when it goes.
class TBenchProcess {
 public:
  TBenchProcess() {
    char dir[] = "/tmp/bramblecast-bench-XXXXXX";
    if (!mkdtemp(dir)) throw std::runtime_error("no temporary folder");
    dir_ = dir;
    SetRegistryFileName(dir_ + "/registry.json");
    setenv("BRAMBLECAST_MUTEX_DIR", (dir_ + "/claims").c_str(), 1);
    TThread::SetMainThread();
  }
  ~TBenchProcess() { std::filesystem::remove_all(dir_); }
  TBenchProcess(const TBenchProcess&) = delete;
  TBenchProcess& operator=(const TBenchProcess&) = delete;

 private:
  std::string dir_;
};

// The body a client posts, by the client's index and the number of its post;
// it must stay valid while the posters run.
using TPostBody = std::function<const std::string&(int client, uint64_t post)>;

// One posted array of Count results as a test framework's runner sends it:
// tests Test0, Test1, ... of one fixture per client, every 17th failed.
inline std::string ResultBody(int client, int count, const std::string& test = "TestAdd") {
  std::string s = "[";
  for (int i = 0; i < count; ++i) {
    const std::string n = std::to_string(i), fixture = "TCalculatorTests" + std::to_string(client);
    if (i) s += ',';
    s += R"({"resulttype":")" + std::string(i % 17 == 5 ? "Failed" : "Passed") + R"(","testname":")" + test + n +
         R"(","fixturename":")" + fixture + R"(","duration":)" + std::to_string(i % 40) +
         R"(,"exceptionmessage":")" + (i % 17 == 5 ? "Expected: <3> but was: <4>" : "") +
         R"(","unitname":"Calculator.Tests","classname":")" + fixture + R"(","methodname":")" + test + n +
         R"(","path":"Calculator.Tests.)" + fixture + R"(","linenumber":)" + std::to_string(20 + i) +
         R"(,"status":""})";
  }
  return s + "]";
}

// Clients that post result arrays on their own keep-alive connections: a
// fixed number of posts per round, or without end until stopped.
class TPosters {
 public:
  // Clients posters post Body's arrays; without end (PostsPerRound 0) they
  // wait while more than MaxBacklog posts are queued to the main thread.
  TPosters(uint16_t port, int clients, int postsPerRound, TPostBody body, size_t maxBacklog)
      : clients_(clients), postsPerRound_(postsPerRound), maxBacklog_(maxBacklog), body_(std::move(body)) {
    for (int i = 0; i < clients; ++i) threads_.emplace_back([this, port, i] { Run(port, i); });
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
    return done_ == clients_;
  }
  // Waits until every client has had the round's answers.
  void WaitRoundDone() {
    std::unique_lock lock(m_);
    doneCv_.wait(lock, [&] { return done_ == clients_; });
  }
  std::atomic<int64_t> Failures{0};

 private:
  void Run(uint16_t port, int index) {
    THttpTestClient client("127.0.0.1", port, 30000);
    uint64_t seen = 0, posted = 0;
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
          while (QueuedWorkCount() > maxBacklog_ && !quit_.load()) std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
        try {
          if (client.Request("POST", "/tests/results", body_(index, posted++)).Status != 200) ++Failures;
        } catch (const EHttpClientError&) {
          ++Failures;
        }
      }
      {
        std::lock_guard lock(m_);
        ++done_;
      }
      doneCv_.notify_all();
    }
  }

  const int clients_;
  const int postsPerRound_;
  const size_t maxBacklog_;
  const TPostBody body_;
  std::mutex m_;
  std::condition_variable cv_, doneCv_;
  uint64_t round_ = 0;
  int done_ = 0;
  std::atomic<bool> quit_{false};
  std::vector<std::thread> threads_;
};

// Asks GET "options" on a thread of its own, once per Ask, while the calling
// (main) thread runs its queue until the answer has come; on one keep-alive
// connection, or on a new connection each time. Ask returns the round trip
// as the client saw it, in milliseconds.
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
  double Ask() {
    uint64_t ask;
    {
      std::lock_guard lock(m_);
      ask = ++asked_;
    }
    cv_.notify_all();
    for (;;) {
      {
        std::lock_guard lock(m_);
        if (answered_ == ask) return milliseconds_;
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
      const auto start = std::chrono::steady_clock::now();
      try {
        if (fresh_ || !client) client.emplace("127.0.0.1", port_, 30000);
        if (client->Request("GET", "/options").Status != 200) Failed = true;
      } catch (const EHttpClientError&) {
        Failed = true;
      }
      const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
      {
        std::lock_guard lock(m_);
        answered_ = seen;
        milliseconds_ = ms;
      }
      TThread::Queue(this, [] {});  // wakes the main thread at once
    }
  }

  const uint16_t port_;
  const bool fresh_;
  std::mutex m_;
  std::condition_variable cv_;
  uint64_t asked_ = 0, answered_ = 0;
  double milliseconds_ = 0;
  std::thread thread_;
};

