// Stand-in for the RTL's thread hand-over to the main thread and its string lists.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

using TThreadProcedure = std::function<void()>;

// The main thread's first-in, first-out queue of closures. Work is tagged by
// its owner so that an owner that goes away can drop what it still has queued.
class TThread {
 public:
  // Queues Work to run on the main thread; returns at once. Called from the
  // main thread it is queued as well (it never runs inside the call).
  static void Queue(const void* owner, TThreadProcedure work);

  // Drops every piece of the owner's work that has not run yet, and cancels
  // every Call of that owner that still waits.
  static void RemoveQueuedEvents(const void* owner);

  // Runs Fn on the main thread and waits for its result. Empty when the
  // owner's queued work was removed before Fn ran (the owner is stopping).
  // Called on the main thread, Fn runs at once.
  template <class R>
  static std::optional<R> Call(const void* owner, std::function<R()> fn);

  // The main thread is the thread that first touched the queue, or the one
  // set explicitly (a host or a test program sets it at start).
  static void SetMainThread(std::thread::id id = std::this_thread::get_id());
  static bool IsMainThread();

 // The state of one waiting Call.
  struct WaitState;

 private:
  static void QueueWaiting(const void* owner, TThreadProcedure work, const std::shared_ptr<WaitState>& wait);
  static bool Wait(const std::shared_ptr<WaitState>& wait);
  static std::shared_ptr<WaitState> NewWait();
};

// Runs the work queued so far, in queue order; work queued meanwhile waits
// for the next call. Returns true when anything ran. Main thread only.
bool CheckSynchronize();

// Waits up to TimeoutMs for work to be queued (returns at once when some is).
// Returns true when work is waiting.
bool WaitForQueuedWork(int timeoutMs);

// Number of closures waiting in the queue.
size_t QueuedWorkCount();

template <class R>
std::optional<R> TThread::Call(const void* owner, std::function<R()> fn) {
  if (IsMainThread()) return fn();
  auto result = std::make_shared<std::optional<R>>();
  auto wait = NewWait();
  QueueWaiting(owner, [result, fn = std::move(fn)] { *result = fn(); }, wait);
  if (!Wait(wait)) return std::nullopt;
  return std::move(*result);
}

// A list of strings, also used as a name=value list (request parameters).
class TStringList {
 public:
  TStringList() = default;
  TStringList(std::initializer_list<std::string> items) : items_(items) {}

  void Add(std::string s) { items_.push_back(std::move(s)); }
  void Clear() { items_.clear(); }
  size_t Count() const { return items_.size(); }
  const std::string& operator[](size_t i) const { return items_[i]; }
  const std::vector<std::string>& Items() const { return items_; }
  auto begin() const { return items_.begin(); }
  auto end() const { return items_.end(); }

  // The value of the first entry Name=..., name compared without regard to case;
  // empty when there is none.
  std::string Values(std::string_view name) const;
  // Whether an entry of that name exists.
  bool HasName(std::string_view name) const;

 private:
  std::vector<std::string> items_;
};
