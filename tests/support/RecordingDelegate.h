// A listener delegate that records what reaches it, for listener tests.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "Bramblecast.Listener.Intf.h"

// Logs the listener's callbacks as short strings in one ordered list and keeps a copy of each
// result batch, so a test can check both order and content. The two getters answer from fields the
// test fills beforehand and add nothing to the list.
class TRecordingDelegate : public TNoRefCount<IBramblecastListenerDelegate> {
 public:
  // What arrived, in order: "results:N", "clear", "started:N", "finished", ...
  std::vector<std::string> Calls;
  std::vector<TTestResults> Results;
  TRunnerOptions Options;
  std::vector<std::string> SelectedTests;

  void AddResults(const TTestResults& results) override {
    Calls.push_back("results:" + std::to_string(results.size()));
    Results.push_back(results);
  }
  void ClearResults() override { Calls.push_back("clear"); }
  void SetProject(const Ref<IOTAProject>&) override { Calls.push_back("project"); }
  void ApplySettings(const TBramblecastSettings&) override { Calls.push_back("settings"); }
  void TestsStarted(int32_t totalCount) override { Calls.push_back("started:" + std::to_string(totalCount)); }
  void TestsFinished() override { Calls.push_back("finished"); }
  // Returns the options as they stood before the call, then switches ExecuteTests on, so the
  // second call reports true even if the test had set false.
  TRunnerOptions GetOptions() override {
    TRunnerOptions r = Options;
    Options.ExecuteTests = true;
    return r;
  }
  std::vector<std::string> GetSelectedTests() override { return SelectedTests; }
};
