// Notifiers that write every call they get into one shared log, and a fixture
// with an installed stand-in IDE.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "StandIn.IDE.h"
#include "ToolsAPI.h"

using TLog = std::vector<std::string>;

// The four basic calls, logged as "<name>.<call>".
class TLoggingNotifier : public virtual IOTANotifier {
 public:
  // The log is shared, so the calls of several recorders stand in one list in the order they came;
  // the name tells them apart.
  TLoggingNotifier(std::shared_ptr<TLog> log, std::string name) : Log(std::move(log)), Name(std::move(name)) {}
  void AfterSave() override { Note("AfterSave"); }
  void BeforeSave() override { Note("BeforeSave"); }
  void Destroyed() override { Note("Destroyed"); }
  void Modified() override { Note("Modified"); }
  // For the name "ide" and the call "Modified" this appends "ide.Modified".
  void Note(const std::string& what) { Log->push_back(Name + "." + what); }

  std::shared_ptr<TLog> Log;
  std::string Name;
};

// A notifier of the first IDE notifier version only.
class TIDERecorder : public TImplements<IOTANotifier, IOTAIDENotifier>, public TLoggingNotifier {
 public:
  using TLoggingNotifier::TLoggingNotifier;
  // The call is logged before the answer is given, so a cancelled action still shows. A cancel
  // that is already true on entry stays true; this recorder can only add its own refusal.
  void FileNotification(int code, const std::string& fileName, bool& cancel) override {
    Note("File" + std::to_string(code) + ":" + fileName);
    cancel = cancel || CancelFiles;
  }
  void BeforeCompile(const Ref<IOTAProject>&, bool& cancel) override {
    Note("BeforeCompile");
    cancel = cancel || CancelCompiles;
  }
  void AfterCompile(bool succeeded) override { Note(std::string("AfterCompile:") + (succeeded ? "ok" : "failed")); }
  // Set by a test to make this recorder refuse; both default to letting the action go on.
  bool CancelFiles = false;
  bool CancelCompiles = false;
};

// A notifier of all three versions; it logs only the newer calls.
class TIDERecorder80
    : public TImplements<IOTANotifier, IOTAIDENotifier, IOTAIDENotifier50, IOTAIDENotifier80>,
      public TLoggingNotifier {
 public:
  using TLoggingNotifier::TLoggingNotifier;
  void FileNotification(int code, const std::string& fileName, bool&) override {
    Note("File" + std::to_string(code) + ":" + fileName);
  }
  // Logged without a number, while the overload with isCodeInsight adds 50, so the log shows which
  // version of the call arrived. The cancel flag is left as it came.
  void BeforeCompile(const Ref<IOTAProject>&, bool&) override { Note("BeforeCompile"); }
  void BeforeCompile(const Ref<IOTAProject>&, bool isCodeInsight, bool& cancel) override {
    Note(std::string("BeforeCompile50:") + (isCodeInsight ? "insight" : "build"));
    cancel = cancel || CancelCompiles;
  }
  void AfterCompile(bool) override { Note("AfterCompile"); }
  void AfterCompile(bool, bool) override { Note("AfterCompile50"); }
  // A failed code insight compile of /p/A.dproj gives "AfterCompile80:/p/A.dproj:failed:insight";
  // a null project is written as "none".
  void AfterCompile(const Ref<IOTAProject>& project, bool succeeded, bool isCodeInsight) override {
    Note("AfterCompile80:" + (project ? project->GetFileName() : std::string("none")) + ":" +
         (succeeded ? "ok" : "failed") + (isCodeInsight ? ":insight" : ""));
  }
  // Read by the BeforeCompile overload with isCodeInsight alone.
  bool CancelCompiles = false;
};

class TDebuggerRecorder : public TImplements<IOTANotifier, IOTADebuggerNotifier>, public TLoggingNotifier {
 public:
  using TLoggingNotifier::TLoggingNotifier;
  void ProcessCreated(const Ref<IOTAProcess>& p) override { Note("Created:" + p->GetExeName()); }
  // The colon and program name keep this apart from the notifier's own "Destroyed".
  void ProcessDestroyed(const Ref<IOTAProcess>& p) override { Note("Destroyed:" + p->GetExeName()); }
  // Breakpoints are told apart by line number alone, not by file.
  void BreakpointAdded(const Ref<IOTABreakpoint>& b) override { Note("BpAdded:" + std::to_string(b->GetLineNumber())); }
  void BreakpointDeleted(const Ref<IOTABreakpoint>& b) override {
    Note("BpDeleted:" + std::to_string(b->GetLineNumber()));
  }
};

class TEditorRecorder : public TImplements<IOTANotifier, IOTAEditorNotifier>, public TLoggingNotifier {
 public:
  using TLoggingNotifier::TLoggingNotifier;
  // Every operation other than opInsert is logged as a removal.
  void ViewNotification(const Ref<IOTAEditView>&, TOperation op) override {
    Note(op == opInsert ? "ViewInserted" : "ViewRemoved");
  }
  void ViewActivated(const Ref<IOTAEditView>&) override { Note("ViewActivated"); }
};

class TProjectRecorder : public TImplements<IOTANotifier, IOTAModuleNotifier, IOTAProjectNotifier>,
                         public TLoggingNotifier {
 public:
  using TLoggingNotifier::TLoggingNotifier;
  bool CheckOverwrite() override {
    Note("CheckOverwrite");
    return AllowOverwrite;
  }
  void ModuleRenamed(const std::string& newName) override { Note("Renamed:" + newName); }
  void ModuleAdded(const std::string& f) override { Note("Added:" + f); }
  void ModuleRemoved(const std::string& f) override { Note("Removed:" + f); }
  // Logs "Renamed:old>new"; the overload with one argument logs the new name alone, so the two can
  // be told apart.
  void ModuleRenamed(const std::string& o, const std::string& n) override { Note("Renamed:" + o + ">" + n); }
  bool AllowOverwrite = true;
};

class TThemeRecorder : public TImplements<IOTANotifier, INTAIDEThemingServicesNotifier>, public TLoggingNotifier {
 public:
  using TLoggingNotifier::TLoggingNotifier;
  void ChangingTheme() override { Note("Changing"); }
  void ChangedTheme() override { Note("Changed"); }
};

// An installed stand-in IDE and a log for the recorders.
class StandInTest : public testing::Test {
 protected:
  void SetUp() override { ide->Install(); }
  // gtest also runs this after a failed ASSERT in the test body, so the next test does not start
  // with this IDE installed.
  void TearDown() override { TStandInIDE::Uninstall(); }
  // T needs a constructor taking the log and a name, which the recorders inherit from
  // TLoggingNotifier.
  template <class T>
  Ref<T> Recorder(const std::string& name) {
    return MakeRef<T>(log, name);
  }
  // Swaps an empty list into the same shared object, so recorders already registered go on writing
  // to the log the fixture reads.
  TLog TakeLog() { return std::exchange(*log, {}); }

  Ref<TStandInIDE> ide = MakeRef<TStandInIDE>();
  // Members are destroyed in reverse order, so this pointer goes before ide; recorders that ide
  // still holds keep the log alive through their own share.
  std::shared_ptr<TLog> log = std::make_shared<TLog>();
};
