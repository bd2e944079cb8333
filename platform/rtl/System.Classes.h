// Stand-in for the RTL's thread hand-over to the main thread and its string lists.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "System.SysUtils.h"
#include "System.h"
#include "Winapi.Windows.h"

using TThreadProcedure = std::function<void()>;

// Misuse of the main thread's queue.
class EThread : public Exception {
 public:
  using Exception::Exception;
};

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

  // While barred, the owner's Calls return empty at once instead of waiting:
  // an owner that stops bars its calls, removes its queued events and only
  // then waits for its threads, so no thread can start waiting meanwhile.
  static void BarCalls(const void* owner, bool barred);

  // Runs Fn on the main thread and waits for its result. Empty when the
  // owner's queued work was removed before Fn ran, or while the owner bars
  // its calls (it is stopping). Called on the main thread, Fn runs at once.
  template <class R>
  static std::optional<R> Call(const void* owner, std::function<R()> fn);

  // The main thread is set explicitly by whoever runs the loop (the library
  // entry, a host, a test program), before anything is queued. Until then
  // Queue, Call and CheckSynchronize raise EThread, and no thread is the
  // main thread.
  static void SetMainThread(std::thread::id id = std::this_thread::get_id());
  static bool IsMainThread();

 // The state of one waiting Call.
  struct WaitState;

 private:
  static void QueueWaiting(const void* owner, TThreadProcedure work, const std::shared_ptr<WaitState>& wait);
  static bool Wait(const std::shared_ptr<WaitState>& wait);
  static std::shared_ptr<WaitState> NewWait();
  // Raises EThread while no main thread is set; else whether this is it.
  static bool RequireMainThreadSet();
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
  if (RequireMainThreadSet()) return fn();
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
  // The index of the first entry equal to S without regard to case; -1 when
  // there is none.
  int IndexOf(std::string_view s) const;

 private:
  std::vector<std::string> items_;
};

// ---- Components ------------------------------------------------------------

// A named object that may own others: an owner frees what it owns when it goes,
// and a component that goes first leaves its owner's list.
class TComponent : public TObject {
 public:
  explicit TComponent(TComponent* owner = nullptr);
  ~TComponent() override;
  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;

  std::string Name;
  intptr_t Tag = 0;

  TComponent* Owner() const { return owner_; }
  int ComponentCount() const { return static_cast<int>(components_.size()); }
  TComponent* Components(int index) const { return components_.at(static_cast<size_t>(index)); }
  // The owned component of that name (compared without regard to case), or none.
  TComponent* FindComponent(std::string_view name) const;

 private:
  TComponent* owner_;
  std::vector<TComponent*> components_;
};

using TNotifyEvent = std::function<void(TObject* sender)>;

// A command object: executing it runs its OnExecute handler.
class TBasicAction : public TComponent {
 public:
  using TComponent::TComponent;
  TNotifyEvent OnExecute;
  // A disabled action does nothing when executed.
  bool Enabled = true;
  // Runs OnExecute; false when the action is disabled or no handler is assigned.
  virtual bool Execute();
};

// ---- Streams -------------------------------------------------------------------

class EStreamError : public Exception {
 public:
  using Exception::Exception;
};
class EFOpenError : public EStreamError {
 public:
  using EStreamError::EStreamError;
};
class EReadError : public EStreamError {
 public:
  using EStreamError::EStreamError;
};

enum class TSeekOrigin { soBeginning, soCurrent, soEnd };

// A sequence of bytes with a position.
class TStream : public TObject {
 public:
  // Reads up to `count` bytes; returns how many were read.
  virtual int64_t Read(void* buffer, int64_t count) = 0;
  virtual int64_t Write(const void* buffer, int64_t count) = 0;
  // Returns the new position.
  virtual int64_t Seek(int64_t offset, TSeekOrigin origin) = 0;

  int64_t Position() { return Seek(0, TSeekOrigin::soCurrent); }
  void SetPosition(int64_t position) { Seek(position, TSeekOrigin::soBeginning); }
  int64_t Size();
  // Reads exactly `count` bytes or raises EReadError.
  void ReadBuffer(void* buffer, int64_t count);
  void WriteBuffer(const void* buffer, int64_t count);
  // Copies `count` bytes from `source`; 0 copies all of it from its start.
  int64_t CopyFrom(TStream& source, int64_t count);
};

// A stream over bytes held in memory.
class TBytesStream : public TStream {
 public:
  TBytesStream() = default;
  explicit TBytesStream(std::string bytes) : bytes_(std::move(bytes)) {}
  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  const std::string& Bytes() const { return bytes_; }

 private:
  std::string bytes_;
  int64_t position_ = 0;
};

// An in-memory byte stream that carries a text encoding.
class TStringStream : public TBytesStream {
 public:
  // Empty, with the default encoding.
  TStringStream() : encoding_(&TEncoding::Default()) {}
  // The text's bytes in `encoding`, without a byte-order mark.
  explicit TStringStream(std::u16string_view text, const TEncoding& encoding = TEncoding::Default())
      : TBytesStream(encoding.GetBytes(text)), encoding_(&encoding) {}
  // The bytes as they are, with the default encoding.
  static TStringStream FromBytes(std::string bytes, const TEncoding& encoding = TEncoding::Default()) {
    return TStringStream(std::move(bytes), encoding);
  }
  const TEncoding& Encoding() const { return *encoding_; }
  // All bytes decoded with the stream's encoding.
  std::u16string DataString() const;

 private:
  TStringStream(std::string bytes, const TEncoding& encoding) : TBytesStream(std::move(bytes)), encoding_(&encoding) {}
  const TEncoding* encoding_;
};

// A module has no resource of the name and type asked for.
class EResNotFound : public Exception {
 public:
  using Exception::Exception;
};

// A read-only stream over the data of a module's resource (Winapi.Windows.h).
class TResourceStream : public TBytesStream {
 public:
  // Raises EResNotFound when the module has no resource of that name (compared
  // without regard to case) and type.
  TResourceStream(HINSTANCE instance, const std::string& resName, uint32_t resType);
  // Raises EStreamError: a resource cannot be written.
  int64_t Write(const void* buffer, int64_t count) override;
};

enum class TFileMode { fmOpenRead, fmCreate };

// A stream over a file on disk.
class TFileStream : public TStream {
 public:
  // Raises EFOpenError when the file cannot be opened.
  TFileStream(const std::string& fileName, TFileMode mode = TFileMode::fmOpenRead);
  ~TFileStream() override;
  TFileStream(const TFileStream&) = delete;
  TFileStream& operator=(const TFileStream&) = delete;
  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;

 private:
  std::FILE* file_ = nullptr;
};
