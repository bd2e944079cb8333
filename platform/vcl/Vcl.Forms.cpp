/*
 * Runs queued work and due timers against a clock that is either the steady one or set by hand.
 * HandleMessage waits first and then makes one ProcessMessages pass, which takes queued work
 * before timers. One mutex guards the timer list and the clock settings.
 */
#include "Vcl.Forms.h"

#include <algorithm>
#include <chrono>

#include "System.Classes.h"
#include "Vcl.ExtCtrls.h"

TApplication Application;

int64_t TApplication::Now() const {
  std::lock_guard lock(m_);
  if (manual_) return manualNow_;
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void TApplication::UseManualClock(int64_t start) {
  std::lock_guard lock(m_);
  manual_ = true;
  manualNow_ = start;
}

void TApplication::UseSteadyClock() {
  std::lock_guard lock(m_);
  manual_ = false;
}

void TApplication::AdvanceClock(int64_t ms) {
  std::lock_guard lock(m_);
  manualNow_ += ms;
}

void TApplication::AddTimer(TTimer* t) {
  std::lock_guard lock(m_);
  timers_.push_back(t);
}

void TApplication::RemoveTimer(TTimer* t) {
  std::lock_guard lock(m_);
  timers_.erase(std::remove(timers_.begin(), timers_.end(), t), timers_.end());
}

bool TApplication::ProcessMessages() {
  bool ran = CheckSynchronize();
  int64_t now = Now();
  // A timer's event may free timers: tick a copy and skip the ones gone.
  std::vector<TTimer*> snapshot;
  {
    std::lock_guard lock(m_);
    snapshot = timers_;
  }
  for (TTimer* t : snapshot) {
    {
      // Released again before Tick, because a timer's event may call Now, AddTimer or RemoveTimer,
      // which take this same mutex.
      std::lock_guard lock(m_);
      if (std::find(timers_.begin(), timers_.end(), t) == timers_.end()) continue;
    }
    if (t->Enabled() && now >= t->DueAt()) {
      t->Tick(now);
      ran = true;
    }
  }
  return ran;
}

void TApplication::HandleMessage(int timeoutMs) {
  int64_t wait = timeoutMs;
  {
    std::lock_guard lock(m_);
    // Waiting doesn't move a manual clock, so its timers don't shorten the wait.
    if (!manual_) {
      using namespace std::chrono;
      // Reads the steady clock directly, since Now() would lock m_ a second time.
      int64_t now = duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
      // With a timeout of 100 and a timer due in 30 ms the wait is 30; an overdue timer makes it
      // 0.
      for (TTimer* t : timers_)
        if (t->Enabled()) wait = std::min<int64_t>(wait, std::max<int64_t>(0, t->DueAt() - now));
    }
  }
  WaitForQueuedWork(static_cast<int>(wait));
  ProcessMessages();
}
