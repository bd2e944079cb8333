#include <gtest/gtest.h>

#include <memory>

#include "ToolsAPI.DebuggerNotifier.h"
#include "ToolsAPI.EditorNotifier.h"
#include "ToolsAPI.IDENotifier.h"
#include "ToolsAPI.ProjectNotifier.h"
#include "WrapperTestSupport.h"

namespace {

// The notifiers registered with a subject, in registration order.
template <class T>
std::vector<IOTANotifier*> Registered(const TIndexedList<T>& list) {
  // The pointers hold no reference, so taking this snapshot changes no lifetime. They are good for
  // comparing with notifiers that the test itself keeps.
  std::vector<IOTANotifier*> r;
  list.ForEach([&](const Ref<T>& n) { r.push_back(n.get()); });
  return r;
}

// One notifier class with the subject it registers with.
struct DebuggerCase {
  static constexpr const char* Name = "Debugger";
  using Wrapper = TDebuggerNotifier;
  // Nothing to open, but the fixture calls SetUp on whichever case it holds, so the method has to
  // exist.
  void SetUp(TStandInIDE&) {}
  Ref<Wrapper> Make() { return MakeRef<Wrapper>(IDEService<IOTADebuggerServices>()); }
  std::vector<IOTANotifier*> Registrations(TStandInIDE& ide) { return Registered(ide.Debugger().Notifiers()); }
  // Compare this count only with an earlier one. It includes references that have nothing to do
  // with notifiers, such as the fixture's own hold on the IDE or a case's hold on its editor or
  // project.
  int32_t SubjectRefs(TStandInIDE& ide) { return ide.Debugger().RefCount(); }
};

struct EditorCase {
  static constexpr const char* Name = "Editor";
  using Wrapper = TEditorNotifier;
  // Must run before Make, which hands this editor to the wrapper.
  void SetUp(TStandInIDE& ide) { editor = ide.OpenModule("/p/Unit1.pas", "unit Unit1;")->SourceEditor(); }
  Ref<Wrapper> Make() { return MakeRef<Wrapper>(editor); }
  std::vector<IOTANotifier*> Registrations(TStandInIDE&) { return Registered(editor->Notifiers()); }
  int32_t SubjectRefs(TStandInIDE&) { return editor->RefCount(); }
  Ref<TStandInSourceEditor> editor;
};

struct IDECase {
  static constexpr const char* Name = "IDE";
  using Wrapper = TIDENotifier;
  void SetUp(TStandInIDE&) {}
  Ref<Wrapper> Make() { return MakeRef<Wrapper>(IDEService<IOTAServices>()); }
  std::vector<IOTANotifier*> Registrations(TStandInIDE& ide) { return Registered(ide.IDENotifiers()); }
  int32_t SubjectRefs(TStandInIDE& ide) { return ide.RefCount(); }
};

struct ProjectCase {
  static constexpr const char* Name = "Project";
  using Wrapper = TProjectNotifier;
  void SetUp(TStandInIDE& ide) { project = ide.AddProject("/p/Tests.dproj"); }
  Ref<Wrapper> Make() { return MakeRef<Wrapper>(project); }
  std::vector<IOTANotifier*> Registrations(TStandInIDE&) { return Registered(project->Notifiers()); }
  int32_t SubjectRefs(TStandInIDE&) { return project->RefCount(); }
  Ref<TStandInProject> project;
};

// The subject member is destroyed before the base class destructor runs, so a case lets go of its
// editor or project before the IDE shuts down.
template <class Case>
class EveryNotifier : public WrapperTest {
 protected:
  void SetUp() override { subject.SetUp(*ide); }
  // Converts to the interface pointer the subject's list stores, so both sides of a comparison
  // have the same type and point to the same base part of the object.
  static IOTANotifier* AsNotifier(const Ref<typename Case::Wrapper>& n) { return n.get(); }
  Case subject;
};

using NotifierCases = testing::Types<DebuggerCase, EditorCase, IDECase, ProjectCase>;
// Puts the case's Name into the test name in place of the type's index, as in
// EveryNotifier/Debugger.
class CaseNames {
 public:
  template <class T>
  static std::string GetName(int) {
    return T::Name;
  }
};
TYPED_TEST_SUITE(EveryNotifier, NotifierCases, CaseNames);

}  // namespace

TYPED_TEST(EveryNotifier, EachBasicCallRaisesItsOwnEventAndNothingWhenUnassigned) {
  auto notifier = this->subject.Make();
  // Calls go through the interface, the way a host reaches the notifier.
  Ref<IOTANotifier> host(notifier.get());

  // Nothing assigned: the calls return without effect.
  host->AfterSave();
  host->BeforeSave();
  host->Modified();
  EXPECT_TRUE(this->log.empty());

  notifier->OnAfterSave = this->Logs("AfterSave");
  notifier->OnBeforeSave = this->Logs("BeforeSave");
  notifier->OnDestroyed = this->Logs("Destroyed");
  notifier->OnModified = this->Logs("Modified");
  // The call order differs from the assignment order above, and each event logs its own name, so a
  // call wired to the wrong event changes the log.
  host->Modified();
  host->BeforeSave();
  host->AfterSave();
  host->Destroyed();
  EXPECT_EQ(this->TakeLog(), (TLog{"Modified", "BeforeSave", "AfterSave", "Destroyed"}));
}

TYPED_TEST(EveryNotifier, RegistersWhenMadeAndWithdrawsItsOwnIndexOnlyOnce) {
  auto first = this->subject.Make();
  // The middle one of three is withdrawn, so removing the first or the last entry by mistake would
  // show in the remaining list.
  auto notifier = this->subject.Make();
  auto last = this->subject.Make();
  IOTANotifier* a = this->AsNotifier(first);
  IOTANotifier* n = this->AsNotifier(notifier);
  IOTANotifier* z = this->AsNotifier(last);
  ASSERT_EQ(this->subject.Registrations(*this->ide), (std::vector{a, n, z}));
  // Taken with all three registered. Withdrawing one must lower it by exactly one, even though the
  // test still holds the withdrawn wrapper.
  const int32_t subjectRefs = this->subject.SubjectRefs(*this->ide);

  notifier->OnDestroyed = this->Logs("Destroyed");
  notifier->Destroyed();
  EXPECT_EQ(this->subject.Registrations(*this->ide), (std::vector{a, z}));
  EXPECT_EQ(this->subject.SubjectRefs(*this->ide), subjectRefs - 1) << "the subject is let go";
  // A second Destroyed raises the event again but withdraws nothing more.
  notifier->Destroyed();
  // A repeated withdrawal that hit another entry would show here as a missing a or z.
  EXPECT_EQ(this->subject.Registrations(*this->ide), (std::vector{a, z}));
  EXPECT_EQ(this->TakeLog(), (TLog{"Destroyed", "Destroyed"}));
}

TYPED_TEST(EveryNotifier, AHandlerMayClearItsOwnEventWhileItRuns) {
  auto notifier = this->subject.Make();
  const std::string text(100, 'x');  // captured on the heap
  std::string seen;
  // text is captured by copy and so lives inside the handler, while notifier and seen are
  // references.
  notifier->OnDestroyed = [&, text] {
    notifier->OnDestroyed = nullptr;
    // Reads the capture after the event was cleared. This works only if the wrapper keeps the
    // running handler alive until it returns, apart from the event member.
    seen = text;
  };
  notifier->Destroyed();
  EXPECT_EQ(seen, text);
  EXPECT_FALSE(notifier->OnDestroyed);
}

TYPED_TEST(EveryNotifier, AWithdrawnNotifierIsFreedWhenNobodyElseKeepsIt) {
  // Serves as a lifetime probe: the count is 2 while the notifier's handler holds its copy and
  // falls to 1 when the notifier is freed with it.
  auto handlers = std::make_shared<int>();
  {
    auto notifier = this->subject.Make();
    notifier->OnModified = [handlers] {};
    // Keeps the notifier alive through its own Destroyed call, which ends the registration. The
    // end of the block then drops this last reference.
    Ref<IOTANotifier> host(notifier.get());
    notifier.reset();
    EXPECT_EQ(handlers.use_count(), 2) << "the subject keeps the notifier";
    host->Destroyed();
  }
  EXPECT_EQ(handlers.use_count(), 1) << "nothing keeps the withdrawn notifier";
}

// ---- Debugger ----------------------------------------------------------------------

TEST_F(WrapperTest, DebuggerProcessesAndBreakpointsArriveAsEventsWithTheHostsObjects) {
  auto notifier = MakeRef<TDebuggerNotifier>(IDEService<IOTADebuggerServices>());
  TStandInDebugger& debugger = ide->Debugger();

  // Unassigned: the host's calls have no effect.
  debugger.StartProcess("Tests.exe");
  debugger.EndProcess();
  debugger.DeleteBreakpoint(debugger.AddBreakpoint("Unit1.pas", 3));

  // These hold references, so the objects can still be compared after the breakpoint is deleted
  // and the process has ended.
  std::vector<Ref<IOTAProcess>> processes;
  std::vector<Ref<IOTABreakpoint>> breakpoints;
  notifier->OnProcessCreated = [&](const Ref<IOTAProcess>& p) { processes.push_back(p), log.push_back("created"); };
  notifier->OnProcessDestroyed = [&](const Ref<IOTAProcess>& p) { processes.push_back(p), log.push_back("ended"); };
  notifier->OnBreakpointAdded = [&](const Ref<IOTABreakpoint>& b) { breakpoints.push_back(b), log.push_back("added"); };
  notifier->OnBreakpointDeleted = [&](const Ref<IOTABreakpoint>& b) {
    breakpoints.push_back(b), log.push_back("deleted");
  };
  Ref<IOTAProcess> process = debugger.StartProcess("Tests.exe");
  Ref<IOTABreakpoint> breakpoint = debugger.AddBreakpoint("Unit1.pas", 12);
  debugger.DeleteBreakpoint(breakpoint);
  debugger.EndProcess();

  EXPECT_EQ(TakeLog(), (TLog{"created", "added", "deleted", "ended"}));
  // Twice the same object: once from the created event and once from the ended one. The process
  // started before the handlers were assigned does not appear.
  EXPECT_EQ(processes, (std::vector{process, process}));
  EXPECT_EQ(breakpoints, (std::vector{breakpoint, breakpoint}));
}

// ---- Editor ------------------------------------------------------------------------

TEST_F(WrapperTest, EditorSavesEditsAndViewsArriveAsEventsUntilTheEditorGoes) {
  Ref<TStandInModule> unit = ide->OpenModule("/p/Unit1.pas", "unit Unit1;");
  Ref<TStandInSourceEditor> editor = unit->SourceEditor();
  auto notifier = MakeRef<TEditorNotifier>(editor);
  notifier->OnAfterSave = Logs("AfterSave");
  notifier->OnModified = Logs("Modified");
  notifier->OnDestroyed = Logs("Destroyed");
  std::vector<std::pair<Ref<IOTAEditView>, IOTAEditorNotifier::TOperation>> views;
  notifier->OnViewNotification = [&](const Ref<IOTAEditView>& view, IOTAEditorNotifier::TOperation op) {
    views.emplace_back(view, op);
  };
  Ref<IOTAEditView> activated;
  notifier->OnViewActivated = [&](const Ref<IOTAEditView>& view) { activated = view; };

  editor->Edit("unit Unit1; interface");
  unit->Save();
  Ref<IOTAEditView> second = editor->AddView();
  // View 1 is the one just added. Activating it reaches OnViewActivated alone, so views still has
  // a single entry below.
  editor->ActivateView(1);
  EXPECT_EQ(TakeLog(), (TLog{"Modified", "AfterSave"}));
  ASSERT_EQ(views.size(), 1u);
  EXPECT_EQ(views[0].first, second);
  EXPECT_EQ(views[0].second, IOTAEditorNotifier::opInsert);
  EXPECT_EQ(activated, second);

  ide->CloseModule("/p/Unit1.pas");
  EXPECT_EQ(TakeLog(), TLog{"Destroyed"});
  // The test still holds both editor and notifier, so the empty list comes from the withdrawal on
  // closing, not from either object's end.
  EXPECT_EQ(editor->Notifiers().Count(), 0u);
}

TEST_F(WrapperTest, AnEditorNotifierNobodyKeepsLivesAsLongAsItsEditor) {
  Ref<TStandInModule> unit = ide->OpenModule("/p/Unit1.pas", "unit Unit1;");
  auto saves = std::make_shared<int>(0);
  // The temporary reference ends with this statement, leaving the editor's registration as what
  // keeps the notifier and its handler.
  MakeRef<TEditorNotifier>(unit->SourceEditor())->OnAfterSave = [saves] { ++*saves; };

  unit->Save();
  unit->Save();
  EXPECT_EQ(*saves, 2);
  ide->CloseModule("/p/Unit1.pas");
  // unit is still held here, so the handler's copy went when the module closed, not when the
  // module object was freed.
  EXPECT_EQ(saves.use_count(), 1) << "the notifier went with its editor";
}

// ---- IDE ---------------------------------------------------------------------------

TEST_F(WrapperTest, IDEFileNotificationsArriveWithTheirCodeAndNameAndMayCancel) {
  auto notifier = MakeRef<TIDENotifier>(IDEService<IOTAServices>());
  notifier->OnFileNotification = [&](int code, const std::string& fileName, bool& cancel) {
    log.push_back(std::to_string(code) + ":" + fileName);
    // Written on every notification, so cancel is true for the refused file alone.
    cancel = fileName == "/p/Refused.pas";
  };

  EXPECT_TRUE(ide->OpenModule("/p/Unit1.pas", "unit Unit1;"));
  EXPECT_FALSE(ide->OpenModule("/p/Refused.pas", "unit Refused;"));
  ide->AddProject("/p/Tests.dproj");
  // A file that opens is reported with 0 and then 1. The cancelled one stops after 0, and
  // OpenModule returns an empty reference.
  EXPECT_EQ(TakeLog(), (TLog{"0:/p/Unit1.pas", "1:/p/Unit1.pas", "0:/p/Refused.pas", "9:/p/Tests.dproj"}));
}

TEST_F(WrapperTest, IDECompilesArriveOnlyThroughTheNewestCalls) {
  // Added before the notifier exists, because adding a project raises a file notification that
  // would otherwise be open to logging.
  auto project = ide->AddProject("/p/Tests.dproj");
  auto notifier = MakeRef<TIDENotifier>(IDEService<IOTAServices>());

  // Only the file event assigned: every compile call is ignored.
  notifier->OnFileNotification = Logs("file");
  EXPECT_TRUE(ide->Compile(project));
  EXPECT_TRUE(log.empty());

  notifier->OnBeforeCompile = [&](const Ref<IOTAProject>& p, bool isCodeInsight, bool& cancel) {
    log.push_back("before:" + p->GetFileName() + (isCodeInsight ? ":insight" : ""));
    cancel = isCodeInsight;
  };
  notifier->OnAfterCompile = [&](const Ref<IOTAProject>& p, bool succeeded, bool isCodeInsight) {
    log.push_back("after:" + p->GetFileName() + (succeeded ? ":ok" : ":failed") + (isCodeInsight ? ":insight" : ""));
  };
  EXPECT_TRUE(ide->Compile(project));
  // Asked to succeed as a code insight compile, but the handler cancels it: Compile returns false,
  // and the after event still arrives, as failed with insight.
  EXPECT_FALSE(ide->Compile(project, true, true));
  // Fails without being cancelled, so the two ways to fail can be told apart by the insight
  // suffix.
  EXPECT_TRUE(ide->Compile(project, false));
  EXPECT_EQ(TakeLog(), (TLog{"before:/p/Tests.dproj", "after:/p/Tests.dproj:ok", "before:/p/Tests.dproj:insight",
                             "after:/p/Tests.dproj:failed:insight", "before:/p/Tests.dproj",
                             "after:/p/Tests.dproj:failed"}));

  // The older versions of the calls do nothing, with the events assigned.
  bool cancel = false;
  // Each older call is made through the interface that declares it. If these raised the events as
  // well, a host calling several versions for one compile would have it reported more than once.
  Ref<IOTAIDENotifier> first(notifier.get());
  first->BeforeCompile(Ref<IOTAProject>(project), cancel);
  first->AfterCompile(true);
  Ref<IOTAIDENotifier50>(notifier.get())->AfterCompile(true, false);
  EXPECT_FALSE(cancel);
  EXPECT_TRUE(log.empty());
}

// ---- Project -----------------------------------------------------------------------

TEST_F(WrapperTest, ProjectFilesAddedRemovedAndRenamedArriveWithTheirNames) {
  auto project = ide->AddProject("/p/Tests.dproj");
  auto notifier = MakeRef<TProjectNotifier>(project);
  project->AddFile("/p/Unused.pas");  // unassigned: no effect

  notifier->OnModuleAdded = [&](const std::string& f) { log.push_back("added:" + f); };
  notifier->OnModuleRemoved = [&](const std::string& f) { log.push_back("removed:" + f); };
  // Old name first, then new: renaming Unit1.pas to Main.pas logs "/p/Unit1.pas>/p/Main.pas".
  notifier->OnModuleRenamed = [&](const std::string& o, const std::string& n) { log.push_back(o + ">" + n); };
  project->AddFile("/p/Unit1.pas");
  project->RenameFile("/p/Unit1.pas", "/p/Main.pas");
  project->RemoveFile("/p/Main.pas");
  // The project's own new name is no file of it being renamed.
  project->Rename("/p/Renamed.dproj");
  // The exact match also shows that renaming the project itself logged nothing.
  EXPECT_EQ(TakeLog(), (TLog{"added:/p/Unit1.pas", "/p/Unit1.pas>/p/Main.pas", "removed:/p/Main.pas"}));
}

TEST_F(WrapperTest, AProjectNotifierAlwaysLetsTheProjectOverwriteItsFile) {
  auto project = ide->AddProject("/p/Tests.dproj");
  auto notifier = MakeRef<TProjectNotifier>(project);
  notifier->OnBeforeSave = Logs("BeforeSave");
  notifier->OnAfterSave = Logs("AfterSave");
  notifier->OnModified = Logs("Modified");
  notifier->OnDestroyed = Logs("Destroyed");

  // Asked directly, as the answer raises no event: the log below has no entry for it.
  EXPECT_TRUE(Ref<IOTAModuleNotifier>(notifier.get())->CheckOverwrite());
  project->MarkModified();
  EXPECT_TRUE(project->Save());
  ide->CloseProjectGroup();
  EXPECT_EQ(TakeLog(), (TLog{"Modified", "BeforeSave", "AfterSave", "Destroyed"}));
  // project is kept by the test, so its list can still be read after the group has closed.
  EXPECT_EQ(project->Notifiers().Count(), 0u);
}
