#include "Bramblecast.Listener.Base.h"

#include "Bramblecast.JsonUtils.h"

namespace {
TOpenFileProc& Handler() {
  static TOpenFileProc h;
  return h;
}

// A decimal integer parameter; 1 when missing or no integer.
int IntParam(const TStringList& params, std::string_view name) {
  return params.HasName(name) ? StrToIntDef(params.Values(name), 1) : 1;
}
}  // namespace

void SetOpenFileHandler(TOpenFileProc handler) { Handler() = std::move(handler); }
const TOpenFileProc& OpenFileHandler() { return Handler(); }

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
  int line = IntParam(params, "linenumber");
  int column = IntParam(params, "column");
  TThread::Queue(this, [fileName, line, column] {
    if (const auto& open = OpenFileHandler()) open(fileName, line, column, std::string(), std::string());
  });
}

void TBramblecastListenerBase::PostResult(std::string_view body) {
  TTestResults results = ParseTestResults(body);
  QueueWork([results = std::move(results)](IBramblecastListenerDelegate& d) { d.AddResults(results); });
}

void TBramblecastListenerBase::PostTestsFinished() {
  QueueWork([](IBramblecastListenerDelegate& d) { d.TestsFinished(); });
}

void TBramblecastListenerBase::PostTestsStarted(int32_t totalCount) {
  QueueWork([totalCount](IBramblecastListenerDelegate& d) { d.TestsStarted(totalCount); });
}
