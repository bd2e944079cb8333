/*
 * Closures from any thread pass through one process-wide queue, guarded by a single mutex, to the
 * thread registered as main, which runs them in CheckSynchronize. A blocking Call attaches a
 * shared WaitState to its item; whoever runs or removes that item sets a flag under the mutex and
 * wakes the caller through a second condition variable. SetMainThread has to come first, because
 * queueing and running raise EThread until then. The remaining code covers string list lookups,
 * component ownership and byte streams, whose base class builds sizes, exact transfers and copies
 * on the virtual Read, Write and Seek.
 */
#include "System.Classes.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>

#include "System.SysUtils.h"
#include "Winapi.Windows.h"

// Both flags are touched only under the queue's mutex. At most one turns true, since an item
// either leaves the queue to run or is dropped.
struct TThread::WaitState {
  bool done = false;
  bool cancelled = false;
};

namespace {

struct Item {
  // Compared as an address and never dereferenced.
  const void* owner;
  TThreadProcedure work;
  // Null for work from Queue, which nobody waits for.
  std::shared_ptr<TThread::WaitState> wait;
};

struct MainQueue {
  std::mutex m;
  std::condition_variable queued;   // the main thread waits for work
  std::condition_variable finished; // Call waits for its work
  std::deque<Item> items;
  std::optional<std::thread::id> mainThread;  // none until the loop's owner sets it
  std::vector<const void*> barred;
};

bool IsBarred(const MainQueue& q, const void* owner) {
  return std::find(q.barred.begin(), q.barred.end(), owner) != q.barred.end();
}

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
  // An empty optional equals no thread id, so this is false until a main thread is set.
  return q.mainThread == std::this_thread::get_id();
}

namespace {
const char* const kNoMainThread =
    "The main thread is not set: whoever runs the main loop calls TThread::SetMainThread before any work is queued";
}

bool TThread::RequireMainThreadSet() {
  auto& q = Q();
  std::lock_guard lock(q.m);
  if (!q.mainThread) throw EThread(kNoMainThread);
  // Call relies on this answer: waiting on the main thread would block the one thread that can run
  // the item.
  return *q.mainThread == std::this_thread::get_id();
}

void TThread::Queue(const void* owner, TThreadProcedure work) {
  RequireMainThreadSet();
  QueueWaiting(owner, std::move(work), nullptr);
}

void TThread::QueueWaiting(const void* owner, TThreadProcedure work, const std::shared_ptr<WaitState>& wait) {
  auto& q = Q();
  {
    std::lock_guard lock(q.m);
    // Checked under the same lock as the push, so a Call either lands before the bar, where
    // RemoveQueuedEvents finds it, or is refused. Work from Queue has no wait state and is
    // accepted even while barred.
    if (wait && IsBarred(q, owner)) {
      wait->cancelled = true;
      return;
    }
    q.items.push_back(Item{owner, std::move(work), wait});
  }
  q.queued.notify_all();
}

std::shared_ptr<TThread::WaitState> TThread::NewWait() { return std::make_shared<WaitState>(); }

bool TThread::Wait(const std::shared_ptr<WaitState>& wait) {
  auto& q = Q();
  std::unique_lock lock(q.m);
  // All waiting Calls share this condition variable, so each one rechecks its own flags after a
  // wake-up. An item cancelled before the wait begins returns without sleeping.
  q.finished.wait(lock, [&] { return wait->done || wait->cancelled; });
  return wait->done;
}

void TThread::BarCalls(const void* owner, bool barred) {
  auto& q = Q();
  std::lock_guard lock(q.m);
  auto it = std::find(q.barred.begin(), q.barred.end(), owner);
  // An owner is listed at most once, so a single unbar lifts repeated bars.
  if (barred && it == q.barred.end()) q.barred.push_back(owner);
  if (!barred && it != q.barred.end()) q.barred.erase(it);
}

void TThread::RemoveQueuedEvents(const void* owner) {
  auto& q = Q();
  // Destroying a closure may run destructors that queue or remove work themselves, and locking
  // this non-recursive mutex twice would deadlock.
  std::deque<Item> dropped;  // destroyed outside the lock
  {
    std::lock_guard lock(q.m);
    // Finds only items still queued; one that CheckSynchronize has already taken runs to its end.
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
    if (!q.mainThread) throw EThread(kNoMainThread);
    if (*q.mainThread != std::this_thread::get_id())
      throw EThread("The main thread's queue is run on another thread than the main thread");
    // With three items queued, a fourth added by the first leaves n at 3 and stays for the next
    // call.
    n = q.items.size();
  }
  bool ran = false;
  // Runs at most the items queued before the call; an item may remove others.
  for (; n > 0; --n) {
    Item item;
    {
      std::lock_guard lock(q.m);
      if (q.items.empty()) break;
      item = std::move(q.items.front());
      q.items.pop_front();
    }
    ran = true;
    try {
      // Runs without the lock, so the work may itself call Queue or RemoveQueuedEvents.
      item.work();
    } catch (...) {
      // The waiting Call must be released before the error leaves, or it would sleep forever. It
      // returns empty, the error goes to the caller of CheckSynchronize, and later items stay
      // queued.
      if (item.wait) {
        std::lock_guard lock(q.m);
        item.wait->cancelled = true;
      }
      q.finished.notify_all();
      throw;
    }
    if (item.wait) {
      {
        std::lock_guard lock(q.m);
        // Set after the work has returned, so the waiting thread finds its result complete.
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
    // Splits at the first equals sign: "a=b=c" yields "b=c" for "a". An entry "a=" and a missing
    // one both yield an empty string; HasName tells them apart.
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

// ---- Streams -------------------------------------------------------------------

int TStringList::IndexOf(std::string_view s) const {
  for (size_t i = 0; i < items_.size(); ++i)
    if (SameText(items_[i], s)) return static_cast<int>(i);
  return -1;
}

TComponent::TComponent(TComponent* owner) : owner_(owner) {
  if (owner_) owner_->components_.push_back(this);
}

TComponent::~TComponent() {
  // Owned components leave the list before they are freed, so that none of
  // them removes itself from a list being walked.
  while (!components_.empty()) {
    // Frees the newest first and rereads the list each round, as a destructor may free siblings.
    // Owned components must come from new.
    TComponent* c = components_.back();
    components_.pop_back();
    c->owner_ = nullptr;
    delete c;
  }
  if (owner_) std::erase(owner_->components_, this);
}

TComponent* TComponent::FindComponent(std::string_view name) const {
  // Otherwise an empty name would match the first unnamed component.
  if (name.empty()) return nullptr;
  for (TComponent* c : components_)
    if (SameText(c->Name, name)) return c;
  return nullptr;
}

bool TBasicAction::Execute() {
  if (!Enabled || !OnExecute) return false;
  OnExecute(this);
  return true;
}

int64_t TStream::Size() {
  int64_t position = Position();
  int64_t size = Seek(0, TSeekOrigin::soEnd);
  SetPosition(position);
  return size;
}

void TStream::ReadBuffer(void* buffer, int64_t count) {
  if (count > 0 && Read(buffer, count) != count) throw EReadError("Stream read error");
}

void TStream::WriteBuffer(const void* buffer, int64_t count) {
  if (count > 0 && Write(buffer, count) != count) throw EStreamError("Stream write error");
}

int64_t TStream::CopyFrom(TStream& source, int64_t count) {
  if (count == 0) {
    // Size restores the position it finds, so without this rewind the copy would start midway and
    // run short.
    source.SetPosition(0);
    count = source.Size();
  }
  char chunk[65536];
  for (int64_t left = count; left > 0;) {
    // Copying 150000 bytes takes chunks of 65536, 65536 and 18928.
    int64_t n = std::min<int64_t>(left, sizeof chunk);
    source.ReadBuffer(chunk, n);
    WriteBuffer(chunk, n);
    left -= n;
  }
  return count;
}

int64_t TBytesStream::Read(void* buffer, int64_t count) {
  // With 10 bytes and position 8, asking for 5 gives 2; a position past the end gives 0.
  int64_t n = std::clamp<int64_t>(static_cast<int64_t>(bytes_.size()) - position_, 0, std::max<int64_t>(count, 0));
  if (n > 0) std::memcpy(buffer, bytes_.data() + position_, static_cast<size_t>(n));
  position_ += n;
  return n;
}

int64_t TBytesStream::Write(const void* buffer, int64_t count) {
  if (count <= 0) return 0;
  size_t end = static_cast<size_t>(position_ + count);
  // Writing 2 bytes at position 5 of a 3-byte stream grows it to 7, with zeros in the gap.
  if (end > bytes_.size()) bytes_.resize(end);
  std::memcpy(bytes_.data() + position_, buffer, static_cast<size_t>(count));
  position_ += count;
  return count;
}

int64_t TBytesStream::Seek(int64_t offset, TSeekOrigin origin) {
  int64_t base = origin == TSeekOrigin::soBeginning ? 0
                 : origin == TSeekOrigin::soCurrent ? position_
                                                    : static_cast<int64_t>(bytes_.size());
  position_ = std::max<int64_t>(base + offset, 0);
  return position_;
}

namespace {

// Runs before the base class is built, so a missing resource raises before any stream exists.
std::string ResourceData(HINSTANCE instance, const std::string& resName, uint32_t resType) {
  std::optional<std::string> data = FindResourceData(instance, resType, resName);
  if (!data) throw EResNotFound("Resource " + resName + " not found");
  return std::move(*data);
}

}  // namespace

TResourceStream::TResourceStream(HINSTANCE instance, const std::string& resName, uint32_t resType)
    : TBytesStream(ResourceData(instance, resName, resType)) {}

int64_t TResourceStream::Write(const void*, int64_t) {
  throw EStreamError("Can't write to a read-only resource stream");
}

std::u16string TStringStream::DataString() const {
  return Encoding().GetString(reinterpret_cast<const uint8_t*>(Bytes().data()), Bytes().size());
}

// fmCreate empties an existing file and also allows reading back.
TFileStream::TFileStream(const std::string& fileName, TFileMode mode)
    : file_(std::fopen(fileName.c_str(), mode == TFileMode::fmCreate ? "w+b" : "rb")) {
  if (!file_) throw EFOpenError("Cannot open file \"" + fileName + "\". " + std::strerror(errno));
}

TFileStream::~TFileStream() {
  if (file_) std::fclose(file_);
}

int64_t TFileStream::Read(void* buffer, int64_t count) {
  // End of file and a read error both show as a short count, which ReadBuffer turns into
  // EReadError.
  return count > 0 ? static_cast<int64_t>(std::fread(buffer, 1, static_cast<size_t>(count), file_)) : 0;
}

int64_t TFileStream::Write(const void* buffer, int64_t count) {
  return count > 0 ? static_cast<int64_t>(std::fwrite(buffer, 1, static_cast<size_t>(count), file_)) : 0;
}

int64_t TFileStream::Seek(int64_t offset, TSeekOrigin origin) {
  int whence = origin == TSeekOrigin::soBeginning ? SEEK_SET : origin == TSeekOrigin::soCurrent ? SEEK_CUR : SEEK_END;
  std::fseek(file_, static_cast<long>(offset), whence);
  return std::ftell(file_);
}
