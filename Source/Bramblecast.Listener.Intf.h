// A source of test results, and what it may ask of the window.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "Bramblecast.Settings.h"
#include "Bramblecast.TestResult.h"
#include "System.IniFiles.h"
#include "System.h"
#include "ToolsAPI.h"

// The two flags handed to the test program.
struct TRunnerOptions {
  bool ExecuteTests = true;  // false: only discover the tests
  bool ShowProgress = false; // report each result at once
  friend bool operator==(const TRunnerOptions&, const TRunnerOptions&) = default;
};

using TLogProc = std::function<void(const std::string&)>;

struct IBramblecastListener : virtual IInterface {
  static constexpr TGUID IID = InterfaceID("IBramblecastListener");
  // (Re)starts listening; a listener that reports what it did calls Log.
  virtual void Start(const TLogProc& log) = 0;
  // Writes this listener's entries into the per-run settings file.
  virtual void WriteSettings(const Ref<IOTAProject>& project, TCustomIniFile& ini) = 0;
  // The per-run settings file changed and was written.
  virtual void SettingsWritten(const Ref<IOTAProject>& project, const std::string& fileName) = 0;
  // The current test project changed (may be none).
  virtual void ProjectChanged(const Ref<IOTAProject>& project) = 0;
  // New user settings apply.
  virtual void ApplySettings(const TBramblecastSettings& settings) = 0;
};

// Implemented by the window, whose lifetime the expert and the IDE manage:
// references to it are not counted.
struct IBramblecastListenerDelegate : virtual IInterface {
  static constexpr TGUID IID = InterfaceID("IBramblecastListenerDelegate");
  virtual void AddResults(const TTestResults& results) = 0;
  virtual void ClearResults() = 0;
  virtual void SetProject(const Ref<IOTAProject>& project) = 0;
  virtual void ApplySettings(const TBramblecastSettings& settings) = 0;
  virtual void TestsStarted(int32_t totalCount) = 0;
  virtual void TestsFinished() = 0;
  // Every call resets ExecuteTests to true after reading it: false is handed out once.
  virtual TRunnerOptions GetOptions() = 0;
  // The keys of the tests to run; empty stands for all tests.
  virtual std::vector<std::string> GetSelectedTests() = 0;
};
