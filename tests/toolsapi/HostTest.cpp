/*
 * Plays the IDE's own part towards a plug-in: compiling, running actions, reporting processes,
 * pressing keys, showing options pages, changing the theme, building context menus and keeping the
 * desktop. A test typically registers a recorder or stub, triggers an event through ide, and
 * compares what the object was told. What a plug-in could not see itself, such as recorded
 * compiles, executed actions or themed controls, is read from ide. The frame and window stubs
 * count their live instances in statics, which shows when the host has freed them.
 */
#include <gtest/gtest.h>

#include "DeskUtil.h"
#include "System.IniFiles.h"
#include "TestSupport.h"
#include "Recorders.h"
#include "Stubs.h"

namespace {

using StandInHost = StandInTest;

}  // namespace

TEST_F(StandInHost, ACompileTellsEachNotifierTheNewestCallItSupportsAndMayBeCancelled) {
  auto project = ide->AddProject("/p/Tests.dproj");
  // One notifier knows just the first interface, the other the later ones as well. Each must hear
  // a compile once, through the newest call it has; being told through its older calls too would
  // make one compile look like several.
  auto old = Recorder<TIDERecorder>("old");
  auto recent = Recorder<TIDERecorder80>("new");
  ide->AddNotifier(old);
  ide->AddNotifier(recent);

  EXPECT_TRUE(ide->Compile(project));
  EXPECT_EQ(TakeLog(), (TLog{"old.BeforeCompile", "new.BeforeCompile50:build", "old.AfterCompile:ok",
                             "new.AfterCompile80:/p/Tests.dproj:ok"}));

  // Here the arguments set the outcome: failed, and a code insight run. Compile still returns
  // true, because it reports whether the compile was carried through and not whether it succeeded.
  EXPECT_TRUE(ide->Compile(project, false, true));
  EXPECT_EQ(TakeLog(), (TLog{"old.BeforeCompile", "new.BeforeCompile50:insight", "old.AfterCompile:failed",
                             "new.AfterCompile80:/p/Tests.dproj:failed:insight"}));

  // A cancel by the first notifier: the others still hear before and after,
  // and the compile ends without success.
  old->CancelCompiles = true;
  EXPECT_FALSE(ide->Compile(project));
  EXPECT_EQ(TakeLog(), (TLog{"old.BeforeCompile", "new.BeforeCompile50:build", "old.AfterCompile:failed",
                             "new.AfterCompile80:/p/Tests.dproj:failed"}));
  ASSERT_EQ(ide->Compiles.size(), 3u);
  EXPECT_TRUE(ide->Compiles[2].Cancelled);
  EXPECT_TRUE(ide->Compiles[1].IsCodeInsight);
}

TEST_F(StandInHost, TheCompileStepRunsBetweenBeforeAndAfterAndItsResultIsWhatAfterReports) {
  auto project = ide->AddProject("/p/Tests.dproj");
  auto notifier = Recorder<TIDERecorder80>("n");
  ide->AddNotifier(notifier);
  ide->CompileStep = [&](const Ref<IOTAProject>& compiled, bool isCodeInsight) {
    // Writes to the same log as the notifiers, so the comparison shows the step's place between
    // their messages.
    log->push_back("step:" + compiled->GetFileName() + (isCodeInsight ? ":insight" : ""));
    return true;
  };
  EXPECT_TRUE(ide->Compile(project));
  EXPECT_EQ(TakeLog(), (TLog{"n.BeforeCompile50:build", "step:/p/Tests.dproj", "n.AfterCompile80:/p/Tests.dproj:ok"}));

  // A failing step: the notifiers hear the failure.
  ide->CompileStep = [&](const Ref<IOTAProject>&, bool) {
    log->push_back("step");
    return false;
  };
  EXPECT_TRUE(ide->Compile(project));
  EXPECT_EQ(TakeLog(), (TLog{"n.BeforeCompile50:build", "step", "n.AfterCompile80:/p/Tests.dproj:failed"}));
  // The failure is kept in the record, while the call above returned true; only a cancel makes it
  // return false.
  EXPECT_FALSE(ide->Compiles.back().Succeeded);

  // A cancelled compile runs no step.
  notifier->CancelCompiles = true;
  EXPECT_FALSE(ide->Compile(project));
  EXPECT_EQ(TakeLog(), (TLog{"n.BeforeCompile50:build", "n.AfterCompile80:/p/Tests.dproj:failed"}));
  // Without this the next compile would be cancelled before it reached the step that raises.
  notifier->CancelCompiles = false;

  // A step that raises: the notifiers still hear the end, then the error passes on.
  ide->CompileStep = [&](const Ref<IOTAProject>&, bool) -> bool { throw Exception("linker failed"); };
  // The closing message goes out although the exception is under way, so a notifier that began
  // something before the compile can end it afterwards.
  EXPECT_THROW(ide->Compile(project), Exception);
  EXPECT_EQ(TakeLog(), (TLog{"n.BeforeCompile50:build", "n.AfterCompile80:/p/Tests.dproj:failed"}));
  // One record for each call: a success, a failure, a cancel and an exception.
  EXPECT_EQ(ide->Compiles.size(), 4u);
}

TEST_F(StandInHost, ADisabledIDEActionDoesNothingAndSaysSo) {
  ide->AddProject("/p/Tests.dproj");
  int played = 0;
  // Called when the host is to carry out an action; the count must stay at 0 while the action is
  // disabled.
  ide->MainWindow().OnAction = [&](const std::string&) { ++played; };
  // IDE actions are components of the main form and are found by name. The cast gives null if that
  // name belongs to something other than an action.
  auto* run = dynamic_cast<TBasicAction*>(
      IDEService<INTAServices>()->GetMainForm()->FindComponent("RunRunNoDebugCommand"));
  ASSERT_TRUE(run);
  run->Enabled = false;
  // A disabled action is stopped before it is recorded and before OnAction is called, so both
  // checks below find nothing.
  EXPECT_FALSE(run->Execute());
  EXPECT_TRUE(ide->MainWindow().ExecutedActions.empty());
  EXPECT_EQ(played, 0);
  run->Enabled = true;
  EXPECT_TRUE(run->Execute());
  EXPECT_EQ(ide->MainWindow().ExecutedActions.size(), 1u);
  EXPECT_EQ(played, 1);
}

TEST_F(StandInHost, TheDebuggerReportsItsCurrentProcessAndTellsWhenProcessesComeAndGo) {
  auto debugger = IDEService<IOTADebuggerServices>();
  debugger->AddNotifier(Recorder<TDebuggerRecorder>("dbg"));
  EXPECT_FALSE(debugger->CurrentProcess());

  Ref<IOTAProcess> p = ide->Debugger().StartProcess("Tests.exe");
  EXPECT_EQ(debugger->CurrentProcess(), p);
  auto bp = ide->Debugger().AddBreakpoint("Unit1.pas", 12);
  ide->Debugger().DeleteBreakpoint(bp);
  ide->Debugger().EndProcess();
  ide->Debugger().EndProcess();  // nothing runs: nobody is told
  EXPECT_FALSE(debugger->CurrentProcess());
  EXPECT_EQ(TakeLog(), (TLog{"dbg.Created:Tests.exe", "dbg.BpAdded:12", "dbg.BpDeleted:12", "dbg.Destroyed:Tests.exe"}));
}

TEST_F(StandInHost, AKeyboardBindingIsBoundWhenRegisteredAndItsKeysGoWithIt) {
  // The value is the key code plus one bit for each modifier: 0x78 is 120, Shift adds 8192 and Alt
  // 32768, which makes 41080. With Alt alone it is 32888.
  const TShortCut shiftAltF9 = ShortCut(0x78, scShift | scAlt);
  ASSERT_EQ(shiftAltF9, 41080);
  ASSERT_EQ(ShortCut(0x78, scAlt), 32888);
  auto binding = MakeRef<TKeyBindingStub>(shiftAltF9);
  int index = IDEService<IOTAKeyboardServices>()->AddKeyboardBinding(binding);

  ASSERT_EQ(ide->Keyboard().KeyBindings().size(), 1u);
  const TStandInKeyBinding& key = ide->Keyboard().KeyBindings()[0];
  EXPECT_EQ(key.Keys, std::vector<TShortCut>{shiftAltF9});
  EXPECT_EQ(key.Flags, kfImplicitShift | kfImplicitModifier | kfImplicitKeypad);
  // Ties the keys to the registration, so that removing the binding by its index also takes its
  // keys away.
  EXPECT_EQ(key.Binding, index);

  // Opened so that there is a top view, which the key handler receives as its context.
  auto unit = ide->OpenModule("/p/Unit1.pas", "unit Unit1;");
  EXPECT_EQ(ide->Keyboard().PressKey(shiftAltF9), krHandled);
  EXPECT_EQ(binding->Pressed, 1);
  EXPECT_EQ(binding->LastContextView, Ref<IOTAEditView>(unit->SourceEditor()->View(0)));
  // A key without a binding gives no result at all, which the caller can tell from a binding that
  // ran and returned one.
  EXPECT_EQ(ide->Keyboard().PressKey(ShortCut(0x78, scAlt)), std::nullopt);

  IDEService<IOTAKeyboardServices>()->RemoveKeyboardBinding(index);
  EXPECT_EQ(ide->Keyboard().PressKey(shiftAltF9), std::nullopt);
  EXPECT_EQ(binding->Pressed, 1);
}

TEST_F(StandInHost, TheMainFormHoldsTheNamedMenusAndTheActionsWhoseRunsAreRecorded) {
  auto nta = IDEService<INTAServices>();
  TMainMenu* menu = nta->GetMainMenu();
  ASSERT_TRUE(menu);
  TMenuItem* views = ide->MainWindow().TopMenu("ViewsMenu");
  ASSERT_TRUE(views);
  // Counted from 0, so this is the fourth top menu.
  EXPECT_EQ(menu->Items()->IndexOf(views), 3);
  EXPECT_FALSE(ide->MainWindow().TopMenu("viewsmenu")) << "item names are exact";
  EXPECT_EQ(menu->Images, nta->GetImageList());
  EXPECT_EQ(nta->GetMainForm()->Font.Name, "Segoe UI");

  // An item without owner appended to the View menu, with an icon added to
  // the menu's images; freeing the item takes it out again.
  auto* item = new TMenuItem();
  item->Caption = "Bramblecast Explorer";
  // AddIcon returns the position in the list that the main menu also uses for its images, so the
  // number can go straight into the item.
  item->ImageIndex = nta->GetImageList()->AddIcon("explorer");
  views->Add(item);
  EXPECT_EQ(views->Items(views->Count() - 1), item);
  EXPECT_EQ(nta->GetImageList()->GetIcon(item->ImageIndex), "explorer");
  delete item;
  EXPECT_EQ(views->Count(), 0);

  auto project = ide->AddProject("/p/Tests.dproj");
  // Set before the action runs, because the record notes the active project and its configuration
  // along with the name.
  project->Options()->Activate("Release");
  auto* run = dynamic_cast<TBasicAction*>(nta->GetMainForm()->FindComponent("RunRunNoDebugCommand"));
  ASSERT_TRUE(run);
  EXPECT_TRUE(run->Execute());
  ASSERT_EQ(ide->MainWindow().ExecutedActions.size(), 1u);
  const TExecutedAction& done = ide->MainWindow().ExecutedActions[0];
  EXPECT_EQ(done.Name, "RunRunNoDebugCommand");
  EXPECT_EQ(done.ActiveProject, "/p/Tests.dproj");
  EXPECT_EQ(done.Configuration, "Release");

  // The host plays the IDE's part; what it raises reaches the caller.
  ide->MainWindow().OnAction = [&](const std::string& name) {
    if (name == "RunRunCommand") throw Exception("compile failed");
  };
  auto* debugRun = dynamic_cast<TBasicAction*>(nta->GetMainForm()->FindComponent("RunRunCommand"));
  ASSERT_TRUE(debugRun);
  EXPECT_THROW(debugRun->Execute(), Exception);
  // The action that raised has been recorded as well.
  EXPECT_EQ(ide->MainWindow().ExecutedActions.size(), 2u);
}

namespace {

class TFrameStub : public TFrame {
 public:
  TFrameStub() { ++Alive; }
  ~TFrameStub() override { --Alive; }
  static int Alive;
};
int TFrameStub::Alive = 0;

}  // namespace

TEST_F(StandInHost, TheOptionsDialogCreatesAShownPagesFrameAndClosesOnlyWhenEveryPageValidates) {
  // The function makes the frame and is called only when the page is shown. The page below gets no
  // such function and is never shown.
  auto page = MakeRef<TPageStub>("Bramblecast", log, [] { return new TFrameStub(); });
  auto other = MakeRef<TPageStub>("Other", log);
  ide->OptionsPages().RegisterAddInOptions(page);
  ide->OptionsPages().RegisterAddInOptions(other);

  ide->OptionsPages().OpenDialog();
  // The dialog owns the returned frame; the page and the test merely point to it until the dialog
  // closes.
  TFrame* frame = ide->OptionsPages().ShowPage("Bramblecast");
  ASSERT_TRUE(frame);
  EXPECT_EQ(page->Frame, frame);
  EXPECT_FALSE(ide->OptionsPages().ShowPage("Missing"));

  other->Valid = false;
  // One invalid page keeps the whole dialog open: no page is told that it closed, and the frame
  // stays. The next attempt validates both pages again, which is why the log holds each Validate
  // twice.
  EXPECT_FALSE(ide->OptionsPages().CloseDialog(true));
  EXPECT_TRUE(ide->OptionsPages().DialogOpen());
  EXPECT_EQ(TFrameStub::Alive, 1);

  other->Valid = true;
  EXPECT_TRUE(ide->OptionsPages().CloseDialog(true));
  EXPECT_EQ(TFrameStub::Alive, 0) << "the frame goes with the dialog";
  EXPECT_EQ(TakeLog(), (TLog{"Bramblecast.FrameCreated:frame", "Bramblecast.Validate", "Other.Validate",
                             "Bramblecast.Validate", "Other.Validate", "Bramblecast.Closed:accepted",
                             "Other.Closed:accepted"}));

  // Cancel asks nothing and tells every page, also one whose frame never was made.
  ide->OptionsPages().OpenDialog();
  EXPECT_TRUE(ide->OptionsPages().CloseDialog(false));
  EXPECT_EQ(TakeLog(), (TLog{"Bramblecast.Closed:cancelled", "Other.Closed:cancelled"}));
}

TEST_F(StandInHost, ThemingReportsItsStateAndTellsOfAThemeChangeBeforeAndAfter) {
  auto theming = IDEService<IOTAIDEThemingServices>();
  EXPECT_TRUE(theming->IDEThemingEnabled());
  ide->Theming().SetThemingEnabled(false);
  EXPECT_FALSE(theming->IDEThemingEnabled());

  class TThemeWatcher : public TThemeRecorder {
   public:
    using TThemeRecorder::TThemeRecorder;
    // Asks the service from inside the call, so the log proves the moment: Light is still active
    // during the first message and Dark during the second.
    void ChangingTheme() override { Note("Changing:" + IDEService<IOTAIDEThemingServices>()->ActiveTheme()); }
    void ChangedTheme() override { Note("Changed:" + IDEService<IOTAIDEThemingServices>()->ActiveTheme()); }
  };
  theming->AddNotifier(MakeRef<TThemeWatcher>(log, "theme"));
  ide->Theming().ChangeTheme("Dark");
  EXPECT_EQ(TakeLog(), (TLog{"theme.Changing:Light", "theme.Changed:Dark"}));

  TWinControl window;
  theming->ApplyTheme(&window);
  theming->RegisterFormClass("TBramblecastForm");
  EXPECT_EQ(ide->Theming().ThemedControls, std::vector<const TControl*>{&window});
  EXPECT_EQ(ide->Theming().FormClasses, std::vector<std::string>{"TBramblecastForm"});
}

TEST_F(StandInHost, TheProjectManagerAsksEachCreatorForItemsAndRunsAChosenOneInItsContext) {
  auto project = ide->AddProject("/p/Tests.dproj");
  IDEService<IOTAProjectManager>()->AddMenuItemCreatorNotifier(MakeRef<TCreatorStub>(log));

  TOTAProjectManagerMenuList none = ide->ProjectManager().ContextMenu(project, {"FileContainer"});
  EXPECT_TRUE(none.empty());
  EXPECT_TRUE(ide->ProjectManager().ContextMenu(project, {"ProjectContainer"}, true).empty());
  // The idents of the selected entry are handed over as a list; one that the creator serves is
  // enough, here the second.
  TOTAProjectManagerMenuList menu = ide->ProjectManager().ContextMenu(project, {"BuildConfig", "projectcontainer"});
  ASSERT_EQ(menu.size(), 1u) << "the ident list's search ignores case";

  // The context given here reaches all three calls of the item, as its ident and project file in
  // each line show.
  ide->ProjectManager().Choose(menu[0], {TStandInProjectManager::ProjectContext(project)});
  EXPECT_EQ(TakeLog(), (TLog{"Pre:ProjectContainer=/p/Tests.dproj", "Execute:ProjectContainer=/p/Tests.dproj",
                             "Post:ProjectContainer=/p/Tests.dproj"}));

  // This item refuses in its pre-execute. The post-execute still runs, so an item can clean up
  // there in either case.
  ide->ProjectManager().Choose(MakeRef<TMenuItemStub>(log, false), {});
  EXPECT_EQ(TakeLog(), (TLog{"Pre", "Post"})) << "a refused pre-execute skips the command";
}

namespace {

class TWindowStub : public TWinControl {
 public:
  TWindowStub() { ++Alive; }
  ~TWindowStub() override {
    --Alive;
    // Without a reference the window notes its own address, which cannot be null. A null
    // afterwards therefore proves that the variable was cleared before the destructor ran.
    SawReference = Reference ? *Reference : this;
  }
  static int Alive;
  static TWindowStub** Reference;
  static TWindowStub* SawReference;
};
int TWindowStub::Alive = 0;
TWindowStub** TWindowStub::Reference = nullptr;
TWindowStub* TWindowStub::SawReference = nullptr;

}  // namespace

TEST_F(StandInHost, TheDesktopFreesARegisteredWindowOnItsOwnAfterSettingItsReferenceToNone) {
  TWindowStub* window = new TWindowStub();
  TWindowStub::Reference = &window;
  // The desktop gets the address of the variable and not the window itself. It can thus clear the
  // variable, and will find a later window put into it; the variable has to live as long as the
  // registration.
  RegisterFieldAddress("BramblecastForm", &window);
  RegisterDesktopFormClass("TBramblecastForm", "BramblecastForm", "BramblecastForm");
  FocusWindow(window);
  EXPECT_TRUE(window->Focused());
  ASSERT_EQ(ide->Desktop().FormClasses.size(), 1u);
  EXPECT_EQ(ide->Desktop().FormClasses[0].InstanceName, "BramblecastForm");

  EXPECT_TRUE(ide->Desktop().FreeWindow("BramblecastForm"));
  EXPECT_EQ(window, nullptr);
  EXPECT_EQ(TWindowStub::Alive, 0);
  EXPECT_EQ(TWindowStub::SawReference, nullptr) << "the reference was none while the window went";

  // A new window in the same reference; withdrawn, the desktop no longer frees it.
  window = new TWindowStub();
  // Withdrawn by the address of the variable, not by the name it was registered under.
  UnregisterFieldAddress(&window);
  EXPECT_FALSE(ide->Desktop().FreeWindow("BramblecastForm"));
  EXPECT_EQ(TWindowStub::Alive, 1);

  // Without an installed IDE the desktop calls do nothing.
  TStandInIDE::Uninstall();
  RegisterFieldAddress("BramblecastForm", &window);
  EXPECT_FALSE(ide->Desktop().IsRegistered("BramblecastForm"));
  // The desktop has no claim on the window any more, so the test frees it.
  delete window;
  // The static lives on after the test, but the local variable it points to does not. It is
  // cleared after the delete because the destructor still reads it.
  TWindowStub::Reference = nullptr;
}

namespace {

// A tool window that keeps one number of its own in the desktop.
class TToolWindow : public TDockableForm {
 public:
  TToolWindow() {
    Name = "ToolWindow";
    // Names the section that loading and saving use, so it must be set after Name.
    DeskSection = Name;
  }
  void LoadWindowState(TCustomIniFile& desktop) override {
    // The base class restores the common state, such as visibility; leaving this call out would
    // lose it.
    TDockableForm::LoadWindowState(desktop);
    // Falls back to 0, the value of a new window, when the desktop has no entry yet.
    TabIndex = desktop.ReadString(DeskSection, "TabIndex", "0");
  }
  void SaveWindowState(TCustomIniFile& desktop, bool isProject) override {
    TDockableForm::SaveWindowState(desktop, isProject);
    // Section and key must be the same as in LoadWindowState, or the saved value would not be
    // found again.
    desktop.WriteString(DeskSection, "TabIndex", TabIndex);
  }
  std::string TabIndex = "0";
};

}  // namespace

TEST_F(StandInHost, TheDesktopSavesAndRestoresTheStateOfItsRegisteredWindows) {
  TTempDir dir;
  TIniFile desktop(dir.File("default.dst"));
  TToolWindow* window = new TToolWindow();
  RegisterFieldAddress(window->Name, &window);
  // Differs from a new window's 0, so the check after loading cannot pass by default.
  window->TabIndex = "1";
  window->SetVisible(false);
  ide->Desktop().SaveDesktop(desktop);
  EXPECT_EQ(desktop.ReadString("ToolWindow", "Visible", ""), "0");

  // Sets the variable to null but leaves it registered, so the window created below is found
  // without registering again.
  EXPECT_TRUE(ide->Desktop().FreeWindow("ToolWindow"));
  ide->Desktop().LoadDesktop(desktop);  // no window: nothing to restore

  window = new TToolWindow();
  ide->Desktop().LoadDesktop(desktop);
  EXPECT_EQ(window->TabIndex, "1");
  EXPECT_FALSE(window->Visible());
  EXPECT_EQ(window->GetEditCommands(), 0u);
  EXPECT_FALSE(window->HandleEditCommand(eaCopy));
  // Comes before the variable goes out of scope, or the desktop would keep the address of a dead
  // local.
  UnregisterFieldAddress(&window);
  delete window;
}
