// Helpers of the listener tests: a second process that holds a port's claim,
// a socket that occupies a port, and waiting on client threads while the
// main thread pumps its queue.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <string>

// A claim held by another process (the claim helper program).
class TClaimProcess {
 public:
  explicit TClaimProcess(const std::string& name);
  ~TClaimProcess();  // kills the process
  TClaimProcess(const TClaimProcess&) = delete;
  TClaimProcess& operator=(const TClaimProcess&) = delete;

  // What the helper said: "held", or "taken" when it could not claim the name.
  const std::string& Answer() const { return answer_; }
  // Ends the process without letting it clean up, and waits for it.
  void Kill();

 private:
  int pid_ = -1;
  int toChild_ = -1;
  std::string answer_;
};

// Asks a fresh helper process whether Name is free for it.
bool ClaimFreeForAnotherProcess(const std::string& name);

// A plain listening socket on a port of 0.0.0.0 (another program's server).
class TPortBlocker {
 public:
  explicit TPortBlocker(uint16_t port);
  ~TPortBlocker();
  bool Ok() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// Whether a listening socket can be bound on every IPv4 address at Port.
bool CanBind(uint16_t port);
// Whether this machine can connect to [::1].
bool HasIPv6Loopback();

// Pumps the main thread until Ready() holds or the time is up.
bool PumpUntil(const std::function<bool()>& ready, std::chrono::milliseconds timeout = std::chrono::seconds(5));

// Runs Fn on a client thread and pumps the main thread until it is done.
template <class Fn>
auto RunWhilePumping(Fn fn) {
  auto f = std::async(std::launch::async, std::move(fn));
  PumpUntil([&] { return f.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
  return f.get();
}
