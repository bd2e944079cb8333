// The expert as the IDE meets it: each built deliverable is loaded with
// dlopen into the stand-in IDE, started through its entry point, used
// through the IDE's menus, keys, dialogs and notifications, and terminated.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <chrono>
#include <functional>
#include <future>
#include <memory>

#include "Bramblecast.Builds.h"
#include "Bramblecast.Settings.Helper.h"
#include "DeliverableHost.h"
#include "HttpTestClient.h"
#include "StandIn.IDE.h"
#include "System.Classes.h"
#include "TestSupport.h"
#include "Vcl.Forms.h"
#include "Vcl.ExtCtrls.h"
#include "Vcl.Imaging.GIFImg.h"
#include "Vcl.ComCtrls.h"
#include "Vcl.Dialogs.h"
#include "Vcl.Menus.h"
#include "System.Win.Registry.h"
#include "Vcl.StdCtrls.h"
#include "Winapi.Windows.h"

namespace fs = std::filesystem;

// gtest looks this up by the type of its argument, so it stands outside the unnamed namespace. A
// failing parameterised test then shows the build's name instead of its raw bytes.
void PrintTo(const TBuildInfo& build, std::ostream* os) { *os << build.Name; }

namespace {

// The VCL's shortcut encoding: F9 is 120, Shift adds 8192 and Alt adds 32768, so Alt+F9 is 32768 +
// 120 = 32888 and Shift+Alt+F9 is 32888 + 8192 = 41080.
constexpr TShortCut ShiftAltF9 = 41080, AltF9 = 32888;
// The name the window is registered under with the IDE's desktop, and by which FreeWindow frees
// it.
const char* const WindowName = "BramblecastForm";

// A stand-in IDE of one build with one deliverable loaded into it.
class ExpertTest : public testing::Test {
 protected:
  // Only prepares the IDE. Each test calls Start itself, so it can change the menus, services or
  // stored settings before the expert sees them.
  void SetUp() override { Play(NewestBuild()); }
  // The library goes first, because its reset terminates the expert, which still withdraws its
  // registrations from the installed IDE. Application outlives the test, so the clock is set back
  // for the next one.
  void TearDown() override {
    lib.reset();
    Application.UseSteadyClock();
    TStandInIDE::Uninstall();
    TDialogHost::Instance().Clear();
  }
  // Replaces the IDE with a fresh one and leaves no library loaded. A test may call it again
  // halfway to start over; menu items and projects taken from the earlier IDE do not belong to the
  // new one.
  void Play(const TBuildInfo& b) {
    lib.reset();
    TStandInIDE::Uninstall();
    // Only the address is kept, and Start reads the build through it later, so the argument has to
    // outlive the test.
    build = &b;
    ide = MakeRef<TStandInIDE>(b);
    ide->Install();
    TDialogHost::Instance().Clear();
    // The listener of each window takes a port of this area's own range.
    TBramblecastSettings settings;
    // Fifty ports, 18700 to 18749. The object is a new one and not loaded from the registry, so
    // what an earlier test stored is not read back in. It must be saved before Start for the
    // expert to find it.
    settings.PortMin = 18700;
    settings.PortMax = 18749;
    settings.HostName = "127.0.0.1";
    settings.SaveToRegistry();
  }
  // Gives what the entry point reports. After a false the library is still held in lib, and the
  // next Play or TearDown unloads it.
  bool Start() {
    lib = std::make_unique<TLoadedDeliverable>(DeliverablePath(*build));
    return lib->Start();
  }
  // Needs a Start before it, as lib is null until then. The library stays loaded afterwards, so a
  // test can still look at the IDE or pump the queue; lib.reset() is what unloads it.
  void Terminate() { lib->Terminate(); }

  // Searches anew on each call, so it also tells whether the expert took its item away. Gives
  // nullptr both when the item is missing and when no top menu is named "ViewsMenu".
  TMenuItem* ExplorerItem() const {
    TMenuItem* views = ide->MainWindow().TopMenu("ViewsMenu");
    for (int i = 0; views && i < views->Count(); ++i)
      if (views->Items(i)->Caption == "Bramblecast Explorer") return views->Items(i);
    return nullptr;
  }
  // Counts in every top menu, one level down, so it also finds an item that landed in the wrong
  // menu or twice, which ExplorerItem would miss.
  size_t MenuItemsNamed(const std::string& caption) const {
    size_t n = 0;
    TMenuItem* items = ide->MainWindow().GetMainMenu()->Items();
    for (int i = 0; i < items->Count(); ++i)
      for (int j = 0; j < items->Items(i)->Count(); ++j) n += items->Items(i)->Items(j)->Caption == caption;
    return n;
  }
  // A program in the group that is (or is not) marked as a test project.
  Ref<TStandInProject> AddProject(const std::string& name, bool test, bool package = false) {
    // The mark is the entry BRAMBLECAST in the DCC_Define value of the base configuration. Without
    // test that value is left untouched.
    auto p = ide->AddProject(dir.File(name), package);
    if (test) p->Options()->Base()->SetValue("DCC_Define", "DEBUG;BRAMBLECAST");
    return p;
  }
  // The project whose run the expert asked the IDE for, by the last run action.
  std::string LastRunProject() const {
    // Looks only at the last action, so a test clears or counts ExecutedActions to tell a new run
    // from an older one. Empty when nothing was run.
    return ide->MainWindow().ExecutedActions.empty() ? "" : ide->MainWindow().ExecutedActions.back().ActiveProject;
  }
  // The IDE reports the project as the active one (also when it already was).
  void Activate(const Ref<TStandInProject>& project) {
    // The group changes before the notification goes out, so whoever handles it already finds the
    // new active project there.
    ide->Group()->SetActiveProject(project);
    ide->FileNotification(ofnActiveProjectChanged, project->GetFileName());
  }
  size_t ThemingNotifiers() const { return ide->Theming().Notifiers().Count(); }

  // Not owned; set by Play.
  const TBuildInfo* build = nullptr;
  Ref<TStandInIDE> ide;
  // Null until Start. Resetting it terminates the expert and then unloads the library.
  std::unique_ptr<TLoadedDeliverable> lib;
  // Made once for a test and kept over further calls of Play.
  TTempDir dir;
};

// Runs its tests once for each build. Its SetUp replaces the one of the base class, so the newest
// build is not played first for nothing.
class EachDeliverableExpertTest : public ExpertTest, public testing::WithParamInterface<TBuildInfo> {
 protected:
  void SetUp() override { Play(GetParam()); }
};

// Becomes the last part of the test's name. gtest accepts only letters, digits and underscores
// there, and no name twice.
std::string BuildName(const testing::TestParamInfo<TBuildInfo>& info) { return std::string(info.param.Name); }

}  // namespace

TEST_P(EachDeliverableExpertTest, RegistersEverythingAtStartAndWithdrawsItAllAtShutDown) {
  ASSERT_TRUE(Start());

  TMenuItem* item = ExplorerItem();
  ASSERT_NE(item, nullptr);
  // The window's icon, added to the main menu's images.
  EXPECT_EQ(ide->MainWindow().GetImageList()->GetIcon(item->ImageIndex), "explorer");

  ASSERT_EQ(ide->Keyboard().KeyBindings().size(), 2u);
  EXPECT_EQ(ide->Keyboard().KeyBindings()[0].Keys, std::vector<TShortCut>{ShiftAltF9});
  EXPECT_EQ(ide->Keyboard().KeyBindings()[1].Keys, std::vector<TShortCut>{AltF9});
  std::vector<std::string> names;
  ide->Keyboard().Bindings().ForEach([&](const Ref<IOTAKeyboardBinding>& b) {
    names.push_back(b->GetDisplayName() + "/" + b->GetName() + "/" + std::to_string(b->GetBindingType()));
  });
  EXPECT_EQ(names, (std::vector<std::string>{"Run selected tests/RunSelectedTests/1", "Run test at cursor/RunTestAtCursor/1"}));

  EXPECT_EQ(ide->Debugger().Notifiers().Count(), 1u);
  EXPECT_EQ(ide->IDENotifiers().Count(), 1u);
  ASSERT_EQ(ide->OptionsPages().Pages().size(), 1u);
  EXPECT_EQ(ide->OptionsPages().Pages()[0]->GetCaption(), "Bramblecast");
  EXPECT_EQ(ide->ProjectManager().Creators().Count(), 1u);
  EXPECT_EQ(ThemingNotifiers(), build->Theming ? 1u : 0u);
  EXPECT_EQ(ide->FileSystems().Count(), 1u);
  EXPECT_TRUE(ide->Desktop().IsRegistered(WindowName));
  // The window's running animation, from the library's own resource.
  TDesktopForm* window = ide->Desktop().Window(WindowName);
  ASSERT_NE(window, nullptr);
  auto* animation = dynamic_cast<TImage*>(window->FindChildControl("ProgressImage"));
  ASSERT_NE(animation, nullptr);
  auto* gif = dynamic_cast<const TGIFImage*>(animation->Picture.Graphic());
  ASSERT_NE(gif, nullptr);
  EXPECT_EQ(gif->Images().size(), 12u);

  // The version text from the library's own version resource, and its logo.
  ASSERT_EQ(ide->AboutBox().Entries().size(), 1u);
  const TAboutBoxEntry& about = ide->AboutBox().Entries().begin()->second;
  EXPECT_EQ(about.Title, BRAMBLECAST_VERSION_TEXT);
  EXPECT_EQ(about.Description.substr(0, 46), "Continuous unit testing integration for Delphi");
  ASSERT_EQ(ide->SplashScreen().Entries.size(), 1u);
  EXPECT_EQ(ide->SplashScreen().Entries[0].Caption, BRAMBLECAST_VERSION_TEXT);
  BITMAP bm{};
  ASSERT_EQ(GetObject(about.Image, sizeof bm, &bm), static_cast<int>(sizeof bm));
  EXPECT_EQ(bm.bmWidth, 24);
  EXPECT_EQ(bm.bmHeight, 24);
  EXPECT_EQ(ide->SplashScreen().Entries[0].Image, about.Image);

  Terminate();
  EXPECT_EQ(ExplorerItem(), nullptr);
  EXPECT_TRUE(ide->Keyboard().KeyBindings().empty());
  EXPECT_EQ(ide->Keyboard().Bindings().Count(), 0u);
  EXPECT_EQ(ide->Debugger().Notifiers().Count(), 0u);
  EXPECT_EQ(ide->IDENotifiers().Count(), 0u);
  EXPECT_TRUE(ide->OptionsPages().Pages().empty());
  EXPECT_EQ(ide->ProjectManager().Creators().Count(), 0u);
  EXPECT_EQ(ThemingNotifiers(), 0u);
  EXPECT_EQ(ide->FileSystems().Count(), 0u);
  EXPECT_TRUE(ide->AboutBox().Entries().empty());
  EXPECT_FALSE(ide->Desktop().IsRegistered(WindowName));
  // The splash entry is never withdrawn.
  EXPECT_EQ(ide->SplashScreen().Entries.size(), 1u);
}

// Compares the whole list of withdrawals, so a missing, doubled or misplaced one fails. The
// project is activated first because the compile notifier is only registered once a test project
// has been seen.
TEST_P(EachDeliverableExpertTest, ShutDownWithdrawsTheNotifiersInOrderThenTheEntriesThenTheWindow) {
  auto project = AddProject("Tests.dproj", true);
  ASSERT_TRUE(Start());
  Activate(project);  // the compile notifier comes last
  Terminate();
  // One key binding for each of the two shortcuts. "IDE notifier" also comes twice in the full
  // list: one is registered at start, the other is the compile notifier.
  std::vector<std::string> expected{"key binding", "key binding", "debugger notifier", "IDE notifier", "options page"};
  // Theming has its place in the middle of the order, so a build with it expects eleven
  // withdrawals and one without it ten.
  if (build->Theming) expected.push_back("theming notifier");
  for (const char* rest : {"IDE notifier", "menu-item creator", "About entry", "file system", "desktop field"})
    expected.push_back(rest);
  EXPECT_EQ(ide->Withdrawals(), expected);
}

// Each test of the suite runs once per build in AllBuilds, under the name that BuildName gives.
INSTANTIATE_TEST_SUITE_P(AllBuilds, EachDeliverableExpertTest,
                         testing::ValuesIn(AllBuilds().begin(), AllBuilds().end()), BuildName);

TEST_F(ExpertTest, TheMenuItemGoesUnderTheFirstItemNamedExactlyViewsMenu) {
  TMenuItem* items = ide->MainWindow().GetMainMenu()->Items();
  // Another "ViewsMenu" after the IDE's own.
  auto* second = new TMenuItem(nullptr);
  second->Name = "ViewsMenu";
  items->Add(second);
  ASSERT_TRUE(Start());
  EXPECT_NE(ExplorerItem(), nullptr);
  EXPECT_EQ(second->Count(), 0);
  EXPECT_EQ(MenuItemsNamed("Bramblecast Explorer"), 1u);
  Terminate();
  // The item was made without an owner, so the test frees it: after Terminate, and before Play
  // drops the menu it hangs in.
  delete second;

  // Named so only in other letter case: no item, the rest starts.
  Play(NewestBuild());
  ide->MainWindow().TopMenu("ViewsMenu")->Name = "viewsmenu";
  ASSERT_TRUE(Start());
  // Counted over all menus, because ExplorerItem itself looks for "ViewsMenu" and would find
  // nothing here even if the item had been put elsewhere.
  EXPECT_EQ(MenuItemsNamed("Bramblecast Explorer"), 0u);
  EXPECT_EQ(ide->Keyboard().KeyBindings().size(), 2u);
  Terminate();
  EXPECT_EQ(ide->Keyboard().KeyBindings().size(), 0u);
}

TEST_F(ExpertTest, KeysRunThroughTheWindowAndAFreedWindowComesBackFromTheViewMenu) {
  auto project = AddProject("Tests.dproj", true);
  ASSERT_TRUE(Start());
  Activate(project);

  // Shift+Alt+F9 has to end in one IDE action, the run without debugger, with the activated test
  // project as the active one.
  EXPECT_EQ(ide->Keyboard().PressKey(ShiftAltF9), krHandled);
  ASSERT_EQ(ide->MainWindow().ExecutedActions.size(), 1u);
  EXPECT_EQ(ide->MainWindow().ExecutedActions[0].Name, "RunRunNoDebugCommand");
  EXPECT_EQ(LastRunProject(), project->GetFileName());

  // The IDE frees the window: the keys are still handled, but run nothing.
  ASSERT_TRUE(ide->Desktop().FreeWindow(WindowName));
  EXPECT_EQ(ide->Keyboard().PressKey(AltF9), krHandled);
  EXPECT_EQ(ide->Keyboard().PressKey(ShiftAltF9), krHandled);
  // Still the one action from before the window was freed. Both keys report krHandled all the
  // same, so the result of PressKey alone does not tell whether anything ran.
  EXPECT_EQ(ide->MainWindow().ExecutedActions.size(), 1u);

  // View > Bramblecast Explorer makes and shows a new one.
  ExplorerItem()->Click();
  // The new window follows the current test project again from the next change on.
  Activate(project);
  EXPECT_EQ(ide->Keyboard().PressKey(ShiftAltF9), krHandled);
  EXPECT_EQ(ide->MainWindow().ExecutedActions.size(), 2u);
  Terminate();
  EXPECT_FALSE(ide->Desktop().IsRegistered(WindowName));
}

// Both test projects are marked and "FirstTests" comes first in the group. The cases build on each
// other: the last one takes both marks away, so a case that needs a test project has to stand
// before it.
TEST_F(ExpertTest, TheCurrentTestProjectIsTheActiveOneElseTheFirstTestProjectElseNone) {
  auto plain = AddProject("App.dproj", false);
  auto first = AddProject("FirstTests.dproj", true);
  auto second = AddProject("SecondTests.dproj", true);
  ASSERT_TRUE(Start());
  struct Case {
    const char* name;
    Ref<TStandInProject> active;
    std::function<void()> prepare;
    std::string expected;  // empty: no run
  };
  const Case cases[] = {
      {"active test project", second, [] {}, second->GetFileName()},
      {"active project no test project: the first test project", plain, [] {}, first->GetFileName()},
      {"no test project in the group", plain,
       [&] {
         // Neither value has the entry BRAMBLECAST any more, so the group is left with no test
         // project, whichever is active.
         first->Options()->Base()->SetValue("DCC_Define", "DEBUG");
         second->Options()->Base()->SetValue("DCC_Define", "");
       },
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The defines change before Activate, because the notification is what makes the expert look
    // for the current test project again.
    c.prepare();
    Activate(c.active);
    // Without this, a case that runs nothing would still find the run of the case before it
    // instead of the expected empty string.
    ide->MainWindow().ExecutedActions.clear();
    ide->Keyboard().PressKey(ShiftAltF9);
    EXPECT_EQ(LastRunProject(), c.expected);
  }
}

TEST_F(ExpertTest, ClosingTheTestProjectsFileDropsItsProjectNotifier) {
  auto tests = AddProject("Tests.dproj", true);
  ASSERT_TRUE(Start());
  Activate(tests);
  // Activating registered exactly one notifier with the project; the checks below follow that
  // count from 1 to 0.
  ASSERT_EQ(tests->Notifiers().Count(), 1u);
  // Another file closing leaves it.
  ide->FileNotification(ofnFileClosing, dir.File("Other.DPROJ"));
  EXPECT_EQ(tests->Notifiers().Count(), 1u);
  // Its own file closing while it is still the active test project: the
  // window keeps it, the notifier goes.
  ide->FileNotification(ofnFileClosing, tests->GetFileName());
  EXPECT_EQ(tests->Notifiers().Count(), 0u);
  ide->Keyboard().PressKey(ShiftAltF9);
  EXPECT_EQ(LastRunProject(), tests->GetFileName());

}

// The IDE's notifier count goes from 1 at start to 2 at the first activation, and a second
// activation leaves it at 2. The table then shows which compiles get through, by a file that only
// appears when one does.
TEST_F(ExpertTest, CompilesReachTheEngineOnlyForTheCurrentTestProjectAndNotForCodeInsight) {
  auto tests = AddProject("Tests.dproj", true);
  auto package = AddProject("Lib.dproj", false, true);
  ASSERT_TRUE(Start());
  // Before any test project has been seen there is no compile notifier.
  EXPECT_EQ(ide->IDENotifiers().Count(), 1u);
  Activate(tests);
  Activate(tests);
  EXPECT_EQ(ide->IDENotifiers().Count(), 2u);
  // One project notifier however often the project becomes active.
  EXPECT_EQ(tests->Notifiers().Count(), 1u);

  // A compile that reaches the engine rewrites the settings file beside the test program.
  const fs::path settings = fs::path(tests->Options()->GetTargetName()).parent_path() / "BramblecastSettings.ini";
  struct Case {
    const char* name;
    Ref<TStandInProject> project;
    bool codeInsight;
    bool written;
  };
  const Case cases[] = {
      {"code insight of the test project", tests, true, false},
      {"another project", package, false, false},
      {"the test project", tests, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Removed before each compile, so the file's existence speaks for this case alone.
    fs::remove(settings);
    ide->Compile(c.project, true, c.codeInsight);
    // The work after a compile is queued for the main thread, so the file can only be judged once
    // the queue has run.
    PumpMainThread();
    EXPECT_EQ(fs::exists(settings), c.written);
  }

  // A queued after-compile closure does not outlive the expert.
  fs::remove(settings);
  // The closure is queued here and the expert terminated before the queue is pumped. If it still
  // ran, the settings file would come back.
  ide->Compile(tests);
  Terminate();
  PumpMainThread();
  EXPECT_FALSE(fs::exists(settings));
}

TEST_F(ExpertTest, SavesAndEditsReachTheEngineThroughTheirNotifiers) {
  TBramblecastSettings settings;
  settings.LoadFromRegistry();
  // Stored before Start, so the expert starts with both triggers on: a save and an edit can each
  // cause a run.
  settings.RunTriggers = RunTriggerAfterSave | RunTriggerIdle;
  settings.SaveToRegistry();
  auto project = AddProject("Tests.dproj", true);
  ASSERT_TRUE(Start());
  Activate(project);
  // Time now moves only through AdvanceClock, so the waits before a run need no sleeping and do
  // not depend on the machine's speed. TearDown returns to the steady clock.
  Application.UseManualClock();
  const std::string unit = dir.File("Unit1.pas");
  auto module = ide->OpenModule(unit, "unit Unit1;\ninterface\nimplementation\nend.\n", true);
  // The form editor gets no notifier; the source editor one.
  EXPECT_EQ(module->SourceEditor()->Notifiers().Count(), 1u);

  struct Case {
    const char* name;
    std::function<void()> act;
  };
  const Case cases[] = {
      {"a save of an open source file", [&] { ide->SaveModule(unit); }},
      {"a save of the test project", [&] { project->Save(); }},
      {"an edit of an open source file", [&] { module->SourceEditor()->MarkModified(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ide->MainWindow().ExecutedActions.clear();
    c.act();
    // Moves the clock past the wait, and ProcessMessages then lets the due timers fire. Exactly
    // one run must follow, so an act that triggers twice fails as well.
    Application.AdvanceClock(600);
    Application.ProcessMessages();
    ASSERT_EQ(ide->MainWindow().ExecutedActions.size(), 1u);
    EXPECT_EQ(ide->MainWindow().ExecutedActions[0].ActiveProject, project->GetFileName());
    // A second round uses up whatever the act or its run left waiting, so it cannot count as a run
    // of the next case.
    Application.AdvanceClock(600);
    Application.ProcessMessages();
  }
}

TEST_F(ExpertTest, TheOptionsPageChecksThePortRangeAndSavesItsSixFieldsOverTheStoredOnes) {
  TBramblecastSettings stored;
  // Loaded first so that the port range from Play is kept; the page is expected to show it below.
  stored.LoadFromRegistry();
  stored.HidePassed = true;
  stored.RunTriggers = 3;
  stored.ShowFilter = true;
  stored.DurationWidth = 77;
  stored.SaveToRegistry();
  ASSERT_TRUE(Start());

  ide->OptionsPages().OpenDialog();
  TFrame* frame = ide->OptionsPages().ShowPage("Bramblecast");
  ASSERT_NE(frame, nullptr);
  auto* portMin = dynamic_cast<TUpDown*>(frame->FindChildControl("udPortMin"));
  auto* portMax = dynamic_cast<TUpDown*>(frame->FindChildControl("udPortMax"));
  auto* edPortMin = dynamic_cast<TEdit*>(frame->FindChildControl("edPortMin"));
  auto* host = dynamic_cast<TEdit*>(frame->FindChildControl("edHostName"));
  auto* idle = dynamic_cast<TTrackBar*>(frame->FindChildControl("tbIdleTime"));
  auto* silent = dynamic_cast<TCheckBox*>(frame->FindChildControl("cbRunSilent"));
  auto* config = dynamic_cast<TEdit*>(frame->FindChildControl("edConfiguration"));
  // Each cast gives nullptr for a missing control or one of another class, so this stops the test
  // before any of them is used.
  ASSERT_TRUE(portMin && portMax && edPortMin && host && idle && silent && config);
  EXPECT_EQ(edPortMin->Text(), "18700");
  EXPECT_EQ(portMax->Position(), 18749);
  EXPECT_EQ(idle->Position(), 2);
  EXPECT_EQ(config->Text(), "Test");
  EXPECT_FALSE(edPortMin->TypeText("a"));

  // A range that ends below its start is refused; the dialog stays open.
  portMin->SetPosition(18712);
  portMax->SetPosition(18702);
  // True stands for OK. The refused range, 18712 to 18702, keeps the dialog open, so the controls
  // fetched above can be used again for the second try.
  EXPECT_FALSE(ide->OptionsPages().CloseDialog(true));
  ASSERT_EQ(TDialogHost::Instance().Shown().size(), 1u);
  EXPECT_EQ(TDialogHost::Instance().Shown()[0].Message, "Please enter a valid port range.");
  EXPECT_EQ(TDialogHost::Instance().Shown()[0].DlgType, TMsgDlgType::mtError);
  EXPECT_EQ(TDialogHost::Instance().Shown()[0].Buttons, static_cast<TMsgDlgButtons>(mbOK));

  // Equal ports are a valid range.
  portMax->SetPosition(18712);
  // The blanks are stored as typed; only the page trims them when it shows the name again.
  host->SetText("  127.0.0.1  ");
  idle->SetPosition(5);
  silent->SetChecked(true);
  config->SetText("CI");
  EXPECT_TRUE(ide->OptionsPages().CloseDialog(true));

  TBramblecastSettings saved;
  saved.LoadFromRegistry();
  EXPECT_EQ(saved.PortMin, 18712);
  EXPECT_EQ(saved.PortMax, 18712);
  EXPECT_EQ(saved.HostName, "  127.0.0.1  ");
  EXPECT_EQ(saved.IdleTime, 5);
  EXPECT_TRUE(saved.RunSilent);
  EXPECT_EQ(saved.Configuration, "CI");
  // What the page does not edit stays as stored.
  EXPECT_TRUE(saved.HidePassed);
  EXPECT_EQ(saved.RunTriggers, 3);
  EXPECT_TRUE(saved.ShowFilter);
  EXPECT_EQ(saved.DurationWidth, 77);

  // The window's listener follows at once: it listens on the one port of the new range.
  std::future<int> status = std::async(std::launch::async, [] {
    // The request waits for its answer, so it runs on a thread of its own while this one keeps
    // pumping the main-thread queue. A direct call here would leave nobody to pump.
    return THttpTestClient("127.0.0.1", 18712).Request("GET", "/options").Status;
  });
  while (status.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready) PumpMainThread();
  EXPECT_EQ(status.get(), 200);

  // Opened again, the host name shows without its blanks; Cancel saves nothing.
  ide->OptionsPages().OpenDialog();
  frame = ide->OptionsPages().ShowPage("Bramblecast");
  // Fetched again, since the controls found earlier belong to the dialog that was closed.
  host = dynamic_cast<TEdit*>(frame->FindChildControl("edHostName"));
  EXPECT_EQ(host->Text(), "127.0.0.1");
  host->SetText("other");
  // True here means that the dialog closed, not that anything was saved.
  EXPECT_TRUE(ide->OptionsPages().CloseDialog(false));
  saved.LoadFromRegistry();
  EXPECT_EQ(saved.HostName, "  127.0.0.1  ");
}

TEST_F(ExpertTest, EachApplyOfARangeWithoutAFreePortSaysSo) {
  // Another program listens on the one port of the range (just past the
  // range of the other cases).
  const uint16_t port = 18750;
  int blocker = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_ANY);
  a.sin_port = htons(port);
  if (bind(blocker, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(blocker, 1) != 0) {
    close(blocker);
    GTEST_SKIP() << "port " << port << " is taken";
  }
  ASSERT_TRUE(Start());
  for (size_t apply = 1; apply <= 2; ++apply) {
    SCOPED_TRACE(apply);
    ide->OptionsPages().OpenDialog();
    TFrame* frame = ide->OptionsPages().ShowPage("Bramblecast");
    ASSERT_NE(frame, nullptr);
    dynamic_cast<TUpDown*>(frame->FindChildControl("udPortMin"))->SetPosition(port);
    dynamic_cast<TUpDown*>(frame->FindChildControl("udPortMax"))->SetPosition(port);
    EXPECT_TRUE(ide->OptionsPages().CloseDialog(true));
    ASSERT_EQ(TDialogHost::Instance().Shown().size(), apply);
    EXPECT_EQ(TDialogHost::Instance().Shown().back().Message, "Bramblecast listener could not be started.");
  }
  close(blocker);
}

TEST_F(ExpertTest, TheOptionsPageShowsAStoredValueOfTheWrongTypeAsItsLoadError) {
  std::vector<std::string> reports;
  SetRegistryProblemHandler([&](const std::string& m) { reports.push_back(m); });
  {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(SettingsRegistryKey(), true));
    reg.WriteString("RunSilent", "yes");
  }
  ASSERT_TRUE(Start());  // the window and its listener load the settings all the same
  ide->OptionsPages().OpenDialog();
  TFrame* frame = ide->OptionsPages().ShowPage("Bramblecast");
  ASSERT_NE(frame, nullptr);
  ASSERT_EQ(TDialogHost::Instance().Shown().size(), 1u);
  const auto shown = TDialogHost::Instance().Shown()[0];
  EXPECT_NE(shown.Message.find("\"RunSilent\""), std::string::npos) << shown.Message;
  EXPECT_EQ(shown.DlgType, TMsgDlgType::mtError);
  EXPECT_EQ(shown.Buttons, static_cast<TMsgDlgButtons>(mbOK));
  ASSERT_EQ(reports.size(), 1u);  // however often the settings were loaded
  EXPECT_EQ(reports[0], shown.Message);
  // The page shows the default, and saving it writes the value anew.
  auto* silent = dynamic_cast<TCheckBox*>(frame->FindChildControl("cbRunSilent"));
  ASSERT_NE(silent, nullptr);
  EXPECT_FALSE(silent->Checked());
  EXPECT_TRUE(ide->OptionsPages().CloseDialog(true));
  ide->OptionsPages().OpenDialog();
  ASSERT_NE(ide->OptionsPages().ShowPage("Bramblecast"), nullptr);
  EXPECT_EQ(TDialogHost::Instance().Shown().size(), 1u);
  EXPECT_TRUE(ide->OptionsPages().CloseDialog(false));
  SetRegistryProblemHandler(nullptr);
}

// An entry counts as a whole, without regard to case or blanks around it. "A; bramblecast
// ;B;BRAMBLECAST" is checked and loses both entries, giving "A;B", while "NOBRAMBLECASTX" merely
// contains the word and gets the entry added. An empty value becomes ";BRAMBLECAST", and the next
// case turns that back into an empty one.
TEST_F(ExpertTest, TheProjectItemTogglesOnlyAnExactBramblecastEntryInTheBaseConfiguration) {
  ASSERT_TRUE(Start());
  struct Case {
    const char* before;
    bool checked;
    const char* after;
  };
  const Case cases[] = {
      {"DEBUG;BRAMBLECAST", true, "DEBUG"},
      {"DEBUG", false, "DEBUG;BRAMBLECAST"},
      {"", false, ";BRAMBLECAST"},
      {";BRAMBLECAST", true, ""},
      {"NOBRAMBLECASTX", false, "NOBRAMBLECASTX;BRAMBLECAST"},
      {"A; bramblecast ;B;BRAMBLECAST", true, "A;B"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.before);
    // Every case gets its own project, P0 to P5, so no define or modified flag carries over.
    auto project = AddProject("P" + std::to_string(n++) + ".dproj", false);
    project->Options()->Base()->SetValue("DCC_Define", c.before);
    auto menu = ide->ProjectManager().ContextMenu(project);
    ASSERT_EQ(menu.size(), 1u);
    EXPECT_EQ(menu[0]->GetCaption(), "Bramblecast Project");
    EXPECT_EQ(menu[0]->GetPosition(), 1500000);
    EXPECT_EQ(menu[0]->GetChecked(), c.checked);
    ide->ProjectManager().Choose(menu[0], {TStandInProjectManager::ProjectContext(project)});
    EXPECT_EQ(project->Options()->Base()->GetValue("DCC_Define"), c.after);
    EXPECT_TRUE(project->Modified());
    // The menu is asked for anew, as the check mark has to follow the changed define.
    EXPECT_EQ(ide->ProjectManager().ContextMenu(project)[0]->GetChecked(), !c.checked);
  }

  // A TMS WEB Core project keeps its marker in its TMS WEB defines.
  auto web = AddProject("Web.dproj", false);
  web->Options()->Base()->SetValue("TMSWebProject", "2");
  ide->ProjectManager().Choose(ide->ProjectManager().ContextMenu(web)[0], {TStandInProjectManager::ProjectContext(web)});
  EXPECT_EQ(web->Options()->Base()->GetValue("TMSWebDefines"), ";BRAMBLECAST");
  // The marker goes to one place only: the ordinary define stays empty.
  EXPECT_EQ(web->Options()->Base()->GetValue("DCC_Define"), "");

  // No item for a package, a multi-selection or a node that is no project.
  auto package = AddProject("Lib.dproj", false, true);
  EXPECT_TRUE(ide->ProjectManager().ContextMenu(package).empty());
  EXPECT_TRUE(ide->ProjectManager().ContextMenu(web, {"ProjectContainer"}, true).empty());
  EXPECT_TRUE(ide->ProjectManager().ContextMenu(web, {"FileContainer"}).empty());
}

TEST_F(ExpertTest, TheThemingNotifierFollowsTheThemeAndWithdrawsOnlyARegistrationItGot) {
  ASSERT_TRUE(NewestBuild().Theming);
  ASSERT_TRUE(Start());
  const size_t themed = ide->Theming().ThemedControls.size();
  ide->Theming().ChangeTheme("Dark");
  // The theme change must reach the expert through its notifier, seen here by further controls
  // being themed.
  EXPECT_GT(ide->Theming().ThemedControls.size(), themed);
  Terminate();
  EXPECT_EQ(ide->Theming().Removals.size(), 1u);

  Play(NewestBuild());
  // The service now answers a registration with -1, which means refused. Start still has to
  // succeed, and Terminate must not hand that index back as if it were a registration.
  ide->Theming().RefusedIndex = -1;
  ASSERT_TRUE(Start());
  Terminate();
  EXPECT_TRUE(ide->Theming().Removals.empty());
}

// Each case takes one service away, so the start stops at another point, and the list shows how
// far it had come. This undoing runs strictly backwards, unlike the order of a normal shutdown. No
// list has "file system", because none of these starts gets that far.
TEST_F(ExpertTest, AStartThatFailsHalfWayWithdrawsWhatItRegisteredLastFirst) {
  const std::vector<std::string> beforeTheProjectManager{"options page", "About entry", "IDE notifier",
                                                         "debugger notifier", "key binding", "key binding",
                                                         "desktop field"};
  std::vector<std::string> beforeTheming{"menu-item creator"};
  // The menu-item creator is registered after everything in the other list, so it is the first to
  // go when theming is missing.
  beforeTheming.insert(beforeTheming.end(), beforeTheProjectManager.begin(), beforeTheProjectManager.end());
  struct Case {
    const char* name;
    TGUID missing;
    std::vector<std::string> withdrawn;
  };
  const Case cases[] = {
      {"no project manager", IOTAProjectManager::IID, beforeTheProjectManager},
      {"no theming service", IOTAIDEThemingServices::IID, beforeTheming},
      {"no module services", IOTAModuleServices::IID, {"desktop field"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh IDE for each case, since both the missing service and the record of withdrawals
    // belong to the IDE. It has to come before WithdrawService.
    Play(NewestBuild());
    ide->WithdrawService(c.missing);
    EXPECT_FALSE(Start());
    EXPECT_EQ(ide->Withdrawals(), c.withdrawn);
    EXPECT_EQ(MenuItemsNamed("Bramblecast Explorer"), 0u);
    EXPECT_TRUE(ide->Keyboard().KeyBindings().empty());
    EXPECT_EQ(ide->Debugger().Notifiers().Count(), 0u);
    EXPECT_EQ(ide->IDENotifiers().Count(), 0u);
    EXPECT_TRUE(ide->OptionsPages().Pages().empty());
    EXPECT_EQ(ide->ProjectManager().Creators().Count(), 0u);
    EXPECT_TRUE(ide->AboutBox().Entries().empty());
    EXPECT_EQ(ide->FileSystems().Count(), 0u);
    EXPECT_FALSE(ide->Desktop().IsRegistered(WindowName));
  }
  // The same load starts once the IDE offers every service.
  Play(NewestBuild());
  EXPECT_TRUE(Start());
}

TEST_F(ExpertTest, TheIDEGoesOnSafelyAfterTheLibraryIsUnloaded) {
  auto project = AddProject("Tests.dproj", true);
  ASSERT_TRUE(Start());
  Activate(project);
  ide->OpenModule(dir.File("Unit1.pas"), "unit Unit1;\ninterface\nimplementation\nend.\n", true);
  EXPECT_EQ(ide->Module(dir.File("Unit1.pas"))->SourceEditor()->Notifiers().Count(), 1u);
  // Leaves work queued for the main thread at the moment the library goes.
  ide->Compile(project);
  lib.reset();  // terminates, then unloads

  // Nothing of the library is left with the IDE.
  EXPECT_EQ(ide->Module(dir.File("Unit1.pas"))->SourceEditor()->Notifiers().Count(), 0u);
  EXPECT_EQ(project->Notifiers().Count(), 0u);
  // Runs what the compile left in the queue. The library's code is no longer mapped, so a closure
  // or notifier left behind would jump into nothing. The compile, save and close below try the
  // notifiers in the same way.
  PumpMainThread();
  ide->Compile(project);
  ide->SaveModule(dir.File("Unit1.pas"));
  ide->CloseAll();
  PumpMainThread();
}

TEST_F(ExpertTest, TheExpertKeepsTheLoadedExceptionDiagnosticsPackageLoaded) {
  const std::string name = "exceptiondiag" + std::to_string(NewestBuild().PackageVersion) + ".bpl";
  // Copies the empty library under the package's name and loads it, as the IDE would. Each call
  // needs its own folder: copy_file throws if the target exists, and a new file is a new module to
  // the loader.
  auto loadedByTheIDE = [&](const char* folder) {
    fs::create_directories(dir.Path() / folder);
    const fs::path package = dir.Path() / folder / name;
    fs::copy_file(BRAMBLECAST_EMPTY_PACKAGE, package);
    return LoadLibrary(package.string());
  };
  // Without the expert the package goes with the IDE's own reference.
  HMODULE module = loadedByTheIDE("alone");
  ASSERT_NE(module, nullptr);
  EXPECT_EQ(GetModuleHandle(name), module);
  ASSERT_TRUE(FreeLibrary(module));
  // Shows that the package really goes with its last reference, so finding it still loaded in the
  // second half can only be due to the expert.
  EXPECT_EQ(GetModuleHandle(name), nullptr);

  module = loadedByTheIDE("with-expert");
  ASSERT_NE(module, nullptr);
  ASSERT_TRUE(Start());
  // Gives back the IDE's reference. The package stays because the expert took one of its own at
  // start.
  FreeLibrary(module);
  EXPECT_EQ(GetModuleHandle(name), module);
  Terminate();
  // The expert does not give its reference back at Terminate, so the package outlasts it.
  EXPECT_EQ(GetModuleHandle(name), module);
}
