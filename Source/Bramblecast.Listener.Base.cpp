/*
 * Turns calls made on server threads into closures queued for the main thread, where the delegate
 * or the open-file handler is called. Parameters and result bodies are read before anything is
 * queued, so the closures carry plain values. Result records also make the way back: once the
 * delegate has seen them they are parked under a lock, and the next posted result body frees them.
 */
#include "Bramblecast.Listener.Base.h"

#include "Bramblecast.JsonUtils.h"
#include "Bramblecast.Utils.h"

namespace {
TOpenFileProc& Handler() {
  static TOpenFileProc h = OpenFile;
  return h;
}
}  // namespace

// "+8" gives 8, while "", "-" and "0x1F" give def, because one sign at most is skipped before the
// digit check.
int32_t DecimalParam(const TStringList& params, std::string_view name, int32_t def) {
  if (!params.HasName(name)) return def;
  std::string value = params.Values(name);
  std::string_view digits = value;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) digits.remove_prefix(1);
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) return def;
  return StrToIntDef(value, def);  // decimal digits only: no hexadecimal reading
}

void SetOpenFileHandler(TOpenFileProc handler) { Handler() = std::move(handler); }
const TOpenFileProc& OpenFileHandler() { return Handler(); }

// Queued closures hold this as a bare pointer, so they must be gone before the members are.
TBramblecastListenerBase::~TBramblecastListenerBase() { TThread::RemoveQueuedEvents(this); }

void TBramblecastListenerBase::QueueWork(std::function<void(IBramblecastListenerDelegate&)> work) {
  // The work reads the delegate when it runs; it never outlives the listener.
  TThread::Queue(this, [this, work = std::move(work)] {
    if (FDelegate) work(*FDelegate);
  });
}

void TBramblecastListenerBase::PostClear() {
  QueueWork([](IBramblecastListenerDelegate& d) { d.ClearResults(); });
}

void TBramblecastListenerBase::PostOpenFile(const TStringList& params) {
  std::string fileName = params.Values("filename");
  if (fileName.empty()) return;
  int line = DecimalParam(params, "linenumber", 1);
  int column = DecimalParam(params, "column", 1);
  TThread::Queue(this, [fileName, line, column] {
    // The handler is looked up when the closure runs, so one set after the request was queued
    // still counts.
    if (const auto& open = OpenFileHandler()) open(fileName, line, column, std::string(), std::string());
  });
}

void TBramblecastListenerBase::PostResult(std::string_view body) {
  FreeSpent();
  TTestResults results = ParseTestResults(body);
  QueueWork([this, results = std::move(results)](IBramblecastListenerDelegate& d) mutable {
    d.AddResults(results);
    HandBack(std::move(results));
  });
}

void TBramblecastListenerBase::HandBack(TTestResults&& results) {
  std::lock_guard lock(FSpentLock);
  // With 16000 records waiting, 500 more would make 16500: they stay in the closure and die with
  // it.
  if (FSpentCount + results.size() > kMaxSpent) return;
  FSpentCount += results.size();
  FSpent.push_back(std::move(results));
}

void TBramblecastListenerBase::FreeSpent() {
  // Declared outside the locked block, so the strings are freed after the lock is released and
  // HandBack need not wait for that.
  std::vector<TTestResults> spent;
  {
    std::lock_guard lock(FSpentLock);
    spent.swap(FSpent);
    FSpentCount = 0;
  }
}

void TBramblecastListenerBase::PostTestsFinished() {
  QueueWork([](IBramblecastListenerDelegate& d) { d.TestsFinished(); });
}

void TBramblecastListenerBase::PostTestsStarted(int32_t totalCount) {
  QueueWork([totalCount](IBramblecastListenerDelegate& d) { d.TestsStarted(totalCount); });
}
