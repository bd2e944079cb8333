// Stand-in for the application object's message loop: it runs the work queued
// to the main thread and fires the timers. A test program pumps it by hand and
// may drive its clock itself.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

class TTimer;

class TApplication {
 public:
  // Runs queued work and due timers once. Returns true when anything ran.
  bool ProcessMessages();
  // Waits up to TimeoutMs for queued work or the next due timer, then
  // processes messages.
  void HandleMessage(int timeoutMs);

  // Milliseconds of the loop's clock: the steady clock, or a manual clock.
  int64_t Now() const;
  void UseManualClock(int64_t start = 0);
  void UseSteadyClock();
  void AdvanceClock(int64_t ms);  // manual clock only; timers fire on the next ProcessMessages

  void AddTimer(TTimer* t);
  void RemoveTimer(TTimer* t);

 private:
  mutable std::mutex m_;
  std::vector<TTimer*> timers_;
  bool manual_ = false;
  int64_t manualNow_ = 0;
};

extern TApplication Application;
