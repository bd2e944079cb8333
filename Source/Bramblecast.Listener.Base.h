// Common base of listeners: keeps the delegate, gives every listener
// operation an empty default and hands work from server threads to the main
// thread, in arrival order.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <string_view>

#include "Bramblecast.Listener.Intf.h"
#include "System.Classes.h"

// Opens a unit or file in the editor at a line and column; class and method
// name narrow the search for the line when Line is 0. The project and editor
// helpers' OpenFile unless another handler is set; with none, open-file
// requests do nothing.
using TOpenFileProc = std::function<void(const std::string& fileName, int line, int column,
                                         const std::string& className, const std::string& methodName)>;
void SetOpenFileHandler(TOpenFileProc handler);
const TOpenFileProc& OpenFileHandler();

// The value of a request parameter as a decimal integer (an optional sign and
// decimal digits, nothing else); Default when the parameter is missing or its
// value is no such number or does not fit.
int32_t DecimalParam(const TStringList& params, std::string_view name, int32_t def);

class TBramblecastListenerBase : public TImplements<IBramblecastListener> {
 public:
  explicit TBramblecastListenerBase(IBramblecastListenerDelegate* delegate) : FDelegate(delegate) {}

  void Start(const TLogProc& log) override {}
  void ApplySettings(const TBramblecastSettings& settings) override {}
  void WriteSettings(const Ref<IOTAProject>& project, TCustomIniFile& ini) override {}
  void SettingsWritten(const Ref<IOTAProject>& project, const std::string& fileName) override {}
  void ProjectChanged(const Ref<IOTAProject>& project) override {}

  IBramblecastListenerDelegate* Delegate() const { return FDelegate; }

 protected:
  // Work queued here and not run yet is dropped when the listener goes.
  ~TBramblecastListenerBase() override;

  // Hand-over operations: each queues its work to the main thread and returns.
  void PostClear();
  void PostOpenFile(const TStringList& params);
  // Parses the body here (raising on a bad body, with nothing queued).
  void PostResult(std::string_view body);
  void PostTestsFinished();
  void PostTestsStarted(int32_t totalCount);


 private:
  void QueueWork(std::function<void(IBramblecastListenerDelegate&)> work);
  // Records the main thread is done with are freed by the next server
  // thread that posts results: the main thread is spared freeing their
  // thousands of strings. At most kMaxSpent records wait; beyond that the
  // main thread frees them itself.
  static constexpr size_t kMaxSpent = 16384;
  void HandBack(TTestResults&& results);
  void FreeSpent();

  IBramblecastListenerDelegate* const FDelegate;
  std::mutex FSpentLock;
  std::vector<TTestResults> FSpent;
  size_t FSpentCount = 0;
};
