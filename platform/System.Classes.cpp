/*
 * Hands closures from any thread to the main thread through one process-wide queue, and looks up
 * entries in name=value lists. QueueWaiting appends an item, CheckSynchronize takes items off the
 * front and runs them, and Wait blocks until its item has run or was dropped. One mutex guards the
 * items, the main thread id and the flags of every WaitState.
 */
#include "System.Classes.h"

#include <condition_variable>
#include <deque>
#include <mutex>

#include "System.SysUtils.h"

// Shared by the waiting thread and the queued item. At most one flag gets set: done after the work
// returned, cancelled when it was removed or threw.
struct TThread::WaitState {
  bool done = false;
  bool cancelled = false;
};

namespace {

struct Item {
  const void* owner;
  TThreadProcedure work;
  std::shared_ptr<TThread::WaitState> wait;
};

struct MainQueue {
  std::mutex m;
  std::condition_variable queued;   // the main thread waits for work
  std::condition_variable finished; // Call waits for its work
  std::deque<Item> items;
  std::thread::id mainThread = std::this_thread::get_id();
};

MainQueue& Q() {
  static MainQueue q;
  return q;
}

}  // namespace

void TThread::SetMainThread(std::thread::id id) {
  auto& q = Q();
  std::lock_guard lock(q.m);
  q.mainThread = id;
}

bool TThread::IsMainThread() {
  auto& q = Q();
  std::lock_guard lock(q.m);
  return q.mainThread == std::this_thread::get_id();
}

void TThread::Queue(const void* owner, TThreadProcedure work) { QueueWaiting(owner, std::move(work), nullptr); }

void TThread::QueueWaiting(const void* owner, TThreadProcedure work, const std::shared_ptr<WaitState>& wait) {
  auto& q = Q();
  {
    std::lock_guard lock(q.m);
    q.items.push_back(Item{owner, std::move(work), wait});
  }
  q.queued.notify_all();
}

std::shared_ptr<TThread::WaitState> TThread::NewWait() { return std::make_shared<WaitState>(); }

bool TThread::Wait(const std::shared_ptr<WaitState>& wait) {
  auto& q = Q();
  std::unique_lock lock(q.m);
  // All waiters share this condition variable, so each wakes on any notification and must look at
  // its own flags again.
  q.finished.wait(lock, [&] { return wait->done || wait->cancelled; });
  return wait->done;
}

void TThread::RemoveQueuedEvents(const void* owner) {
  auto& q = Q();
  // Destroying a closure can run destructors of what it captured; if one of them used the queue
  // under the lock, it would deadlock.
  std::deque<Item> dropped;  // destroyed outside the lock
  {
    std::lock_guard lock(q.m);
    for (auto it = q.items.begin(); it != q.items.end();) {
      if (it->owner == owner) {
        if (it->wait) it->wait->cancelled = true;
        dropped.push_back(std::move(*it));
        it = q.items.erase(it);
      } else {
        ++it;
      }
    }
  }
  q.finished.notify_all();
}

bool CheckSynchronize() {
  auto& q = Q();
  size_t n;
  {
    std::lock_guard lock(q.m);
    n = q.items.size();
  }
  bool ran = false;
  // Runs at most the items queued before the call; an item may remove others.
  for (; n > 0; --n) {
    // The item is moved out and the lock released before the work runs, so the work may itself
    // queue or remove items.
    Item item;
    {
      std::lock_guard lock(q.m);
      if (q.items.empty()) break;
      item = std::move(q.items.front());
      q.items.pop_front();
    }
    ran = true;
    try {
      item.work();
    } catch (...) {
      if (item.wait) {
        std::lock_guard lock(q.m);
        // A closure that throws ends its Call with an empty result, while the exception goes on to
        // the caller of CheckSynchronize. Items behind it stay queued.
        item.wait->cancelled = true;
      }
      q.finished.notify_all();
      throw;
    }
    if (item.wait) {
      {
        std::lock_guard lock(q.m);
        item.wait->done = true;
      }
      q.finished.notify_all();
    }
  }
  return ran;
}

bool WaitForQueuedWork(int timeoutMs) {
  auto& q = Q();
  std::unique_lock lock(q.m);
  return q.queued.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return !q.items.empty(); });
}

size_t QueuedWorkCount() {
  auto& q = Q();
  std::lock_guard lock(q.m);
  return q.items.size();
}

std::string TStringList::Values(std::string_view name) const {
  for (const auto& s : items_) {
    auto eq = s.find('=');
    // Only the first '=' splits an entry: for "a=b=c" the name is "a" and the value "b=c".
    if (eq != std::string::npos && SameText(std::string_view(s).substr(0, eq), name)) return s.substr(eq + 1);
  }
  return {};
}

bool TStringList::HasName(std::string_view name) const {
  for (const auto& s : items_) {
    auto eq = s.find('=');
    if (eq != std::string::npos && SameText(std::string_view(s).substr(0, eq), name)) return true;
  }
  return false;
}
