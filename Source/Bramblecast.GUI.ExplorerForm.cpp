/*
 * Shows test results in a dockable window and turns its toolbar actions into test runs. An action
 * first decides what to run, through the one-shot list FTestsToRun and the flag FExecuteTests, and
 * then calls the engine; the delegate methods hand both out, and results come back through
 * TestsStarted, AddResults and TestsFinished. When the one-shot list is empty, the tests checked
 * in the results frame count instead. A timer compares the window with the real state of the test
 * program, so a run that never reports its end is noticed too. Settings come from the registry in
 * LoadSettings and go back when the window is destroyed, while the grouping is kept with the
 * desktop layout.
 */
#include "Bramblecast.GUI.ExplorerForm.h"

#include <initializer_list>
#include <mutex>

#include "Bramblecast.Builds.h"
#include "Bramblecast.Listener.Rest.h"
#include "Bramblecast.Utils.h"
#include "DeskUtil.h"
#include "ToolsAPI.ModuleCreator.h"
#include "Vcl.Dialogs.h"

namespace {

constexpr uint16_t VK_F9 = 0x78;

// The pictures of ImageList, by index.
constexpr const char* WindowImageNames[] = {
    "explorer", "error",   "failed",     "warning",  "passed", "skipped",     "clear",    "run-all",         "run-selected",
    "debug",    "stop",    "filter",     "continuous", "after-save", "progress", "running", "group-by"};

std::mutex testAtCursorLock;
TTestAtCursorFunc testAtCursorFunc;

// Returns a copy made under the lock, so the search itself runs with the lock released. A function
// that calls SetTestAtCursorFunc from within would otherwise block on this non-recursive mutex.
TTestAtCursorFunc TestAtCursorFunc() {
  std::lock_guard lock(testAtCursorLock);
  return testAtCursorFunc;
}

}  // namespace

// An empty function is allowed: the debug-at-cursor action then finds no name and starts nothing.
void SetTestAtCursorFunc(TTestAtCursorFunc func) {
  std::lock_guard lock(testAtCursorLock);
  testAtCursorFunc = std::move(func);
}

// ---- Creation and destruction ----------------------------------------------------

TBramblecastForm::TBramblecastForm(TComponent* owner) : TDockableForm(owner) {
  // The name doubles as the desktop section and as the section under which the grouping is stored,
  // so a renamed window no longer finds its saved state.
  Name = "BramblecastForm";
  TControl::Name = Name;
  Caption = "Bramblecast";
  KeyPreview = true;
  // The desktop saves the window, in the section named after it, and its
  // state must be saved.
  AutoSave = true;
  DeskSection = Name;
  SaveStateNecessary = true;

  ImageList.Name = "ImageList";
  // Icons are added in array order, so an action's ImageIndex is a position in WindowImageNames:
  // "explorer" is 0 and "debug" is 9. A name inserted in the middle shifts every picture after it.
  for (const char* image : WindowImageNames) ImageList.AddIcon(image);
  ActionList.Name = "ActionList";
  ActionList.Images = &ImageList;
  // Actions come before the tool bar, which derives each button's name from the action's name;
  // with the names still empty, the substr(3) there would throw.
  SetupActions();
  SetupToolBar();

  ResultsFrame.SetParent(this);
  ResultsFrame.Align = TAlign::alClient;
  ResultsFrame.FilterEdit.TextHint = "Filter test results";
  // The frame's own run action is handled here because the one-shot list and the engine belong to
  // the window.
  ResultsFrame.actRunSelectedTest.OnExecute = [this](TObject* s) { actRunSelectedTestExecute(s); };

  // A starting value only: LoadSettings puts the configured interval in its place, and
  // UpdateActions switches the timer off for a project without tests.
  TestRunningTimer.SetInterval(1000);
  TestRunningTimer.SetEnabled(true);
  TestRunningTimer.OnTimer = [this] { TestRunningTimerTimer(); };

  // The listener gets the window as a plain pointer, so it has to be released before the window's
  // members go; the destructor does that through ReleaseListeners.
  FListeners.push_back(MakeRef<TBramblecastRestListener>(this));

  // Takes over the font of the IDE's main window; without the service or a main form the default
  // font stays.
  if (Ref<INTAServices> services = Supports<INTAServices>(BorlandIDEServices))
    if (TCustomForm* mainForm = services->GetMainForm()) Font = mainForm->Font;

  FExecuteTests = true;
  ResultsFrame.SetOnShowInEditor([this](const std::string& text) { ResultsFrameShowInEditor(text); });
  ResultsFrame.SetOnOpenFile([this](const std::string& unitOrFile, int32_t line, int32_t column,
                                    const std::string& className, const std::string& methodName) {
    ResultsFrameOpenFile(unitOrFile, line, column, className, methodName);
  });
  // Only builds with theming supply their own expand and collapse pictures; elsewhere the trees
  // keep their standard ones.
  if (ThisBuild().Theming)
    for (TVirtualStringTree* tree : {&ResultsFrame.ResultsTree, &ResultsFrame.FixturesTree})
      tree->OnPrepareButtonBitmaps = [this](TBaseVirtualTree* sender, TBitmap& plus, TBitmap& hotPlus,
                                            TBitmap& selectedHotPlus, TBitmap& minus, TBitmap& hotMinus,
                                            TBitmap& selectedHotMinus, TSize& size) {
        TreePrepareButtonBitmaps(sender, plus, hotPlus, selectedHotPlus, minus, hotMinus, selectedHotMinus, size);
      };
}

TBramblecastForm::~TBramblecastForm() {
  // Nothing may call into the window from here on: the engine lets go of it
  // first, and the timer stops.
  if (FEngine) {
    // An exception that left a destructor would end the whole IDE, so each step that may raise is
    // caught and the next one still runs.
    try {
      FEngine->Detach();
    } catch (...) {
    }
  }
  TestRunningTimer.SetEnabled(false);
  ReleaseListeners();
  try {
    SaveSettings();
  } catch (...) {
    // The settings could not be saved; the window goes all the same.
  }
  SaveStateNecessary = true;
  // The engine reference is kept until now because SaveSettings reads the run triggers from it.
  FEngine = nullptr;
  FProject = nullptr;
}

// Releases the listeners last made first. Each one leaves the list before its reference is
// dropped, so the loop gets shorter and ends even when a release raises.
void TBramblecastForm::ReleaseListeners() {
  while (!FListeners.empty()) {
    Ref<IBramblecastListener> listener = std::move(FListeners.back());
    FListeners.pop_back();
    try {
      listener = nullptr;
    } catch (...) {
      // The next listener is released all the same.
    }
  }
}

void TBramblecastForm::SetupActions() {
  // One row of the table that sets up the actions. AutoCheck actions flip Checked before Execute
  // runs, so their handlers read the new state; the two run-trigger actions have it off and flip
  // Checked themselves. The run and terminate actions start disabled until UpdateActions sees a
  // test project.
  struct TActionDef {
    TAction* Action;
    const char* Name;
    const char* Caption;
    const char* Hint;
    int Image;
    TShortCut ShortCut;
    bool Enabled, AutoCheck, Checked;
    void (TBramblecastForm::*Execute)(TObject*);
  };
  const TActionDef defs[] = {
      {&actClearResults, "actClearResults", "Clear", "Clear results", imgClear, 0, true, false, false,
       &TBramblecastForm::actClearResultsExecute},
      {&actRunAllTests, "actRunAllTests", "Run all", "Run all tests", imgRunAll, 0, false, false, false,
       &TBramblecastForm::actRunAllTestsExecute},
      {&actRunSelectedTests, "actRunSelectedTests", "Run selected", "Run selected tests", imgRunSelected,
       ShortCut(VK_F9, scShift | scAlt), false, false, false, &TBramblecastForm::actRunSelectedTestsExecute},
      {&actDebugTestAtCursor, "actDebugTestAtCursor", "Debug test at cursor",
       "Debug test at the position of the cursor in the code editor", imgDebugAtCursor, ShortCut(VK_F9, scAlt), false,
       false, false, &TBramblecastForm::actDebugTestAtCursorExecute},
      {&actTerminateProcess, "actTerminateProcess", "Terminate running test",
       "Terminate the currently running test process", imgTerminate, 0, false, false, false,
       &TBramblecastForm::actTerminateProcessExecute},
      {&actShowWarnings, "actShowWarnings", "Show warnings",
       "Show tests that reported a warning in the previous test run", imgShowWarnings, 0, true, true, true,
       &TBramblecastForm::actShowWarningsExecute},
      {&actShowPassed, "actShowPassed", "Show passed", "Show tests that passed in the previous test run",
       imgShowPassed, 0, true, true, true, &TBramblecastForm::actShowPassedExecute},
      {&actShowSkipped, "actShowSkipped", "Show skipped", "Show tests that were skipped in the previous test runs",
       imgShowSkipped, 0, true, true, true, &TBramblecastForm::actShowSkippedExecute},
      {&actShowProgress, "actShowProgress", "Show progress",
       "Show the progress of a running test project by sending each test result immediately", imgShowProgress, 0,
       true, true, true, &TBramblecastForm::actShowProgressExecute},
      {&actShowFilter, "actShowFilter", "Filter test results", "Filter test results", imgFilter, 0, true, true,
       false, &TBramblecastForm::actShowFilterExecute},
      {&actRunModified, "actRunModified", "Run tests continuously", "Run tests continuously when idle",
       imgRunModified, 0, true, false, false, &TBramblecastForm::actRunModifiedExecute},
      {&actRunAfterSave, "actRunAfterSave", "Run test after saving", "Run tests when the project is saved",
       imgRunAfterSave, 0, true, false, false, &TBramblecastForm::actRunAfterSaveExecute},
      {&actGroupBy, "actGroupBy", "Group by", "Group by type", imgGroupBy, 0, true, false, false,
       &TBramblecastForm::actGroupByExecute},
  };
  for (const TActionDef& d : defs) {
    TAction& a = *d.Action;
    a.Name = d.Name;
    a.Caption = d.Caption;
    a.Hint = d.Hint;
    a.ImageIndex = d.Image;
    a.ShortCut = d.ShortCut;
    a.Enabled = d.Enabled;
    a.AutoCheck = d.AutoCheck;
    a.Checked = d.Checked;
    // The method pointer is copied into the handler because the table is local to this method and
    // is gone by the time an action fires.
    a.OnExecute = [this, execute = d.Execute](TObject* s) { (this->*execute)(s); };
    a.SetActionList(&ActionList);
  }
  // These two hints depend on the state of the results frame, so they are worked out at update
  // time rather than fixed in the table.
  actRunSelectedTests.OnUpdate = [this](TObject* s) { actRunSelectedTestsUpdate(s); };
  actGroupBy.OnUpdate = [this](TObject* s) { actGroupByUpdate(s); };

  pmGroupBy.Name = "pmGroupBy";
  // Each item carries its grouping number in Tag, 0 for type and 1 for fixture, and
  // mniGroupByClick passes that number on unchanged. The popup menu is the owner of both items.
  mniType = new TMenuItem(&pmGroupBy);
  mniType->Name = "mniType";
  mniType->Caption = "Type";
  mniType->Tag = 0;
  mniFixture = new TMenuItem(&pmGroupBy);
  mniFixture->Name = "mniFixture";
  mniFixture->Caption = "Fixture";
  mniFixture->Tag = 1;
  for (TMenuItem* item : {mniType, mniFixture}) {
    item->OnClick = [this](TObject* s) { mniGroupByClick(s); };
    pmGroupBy.Items()->Add(item);
  }
  pmGroupBy.OnPopup = [this](TObject* s) { pmGroupByPopup(s); };
}

void TBramblecastForm::SetupToolBar() {
  ToolBar1.Name = "ToolBar1";
  ToolBar1.AutoSize = true;
  ToolBar1.Images = &ImageList;
  ToolBar1.Align = TAlign::alTop;
  ToolBar1.Height = 22;
  ToolBar1.SetParent(this);
  // Nullptr stands for a separator.
  const std::initializer_list<TAction*> layout = {
      &actRunAllTests, &actRunSelectedTests, &actDebugTestAtCursor, &actTerminateProcess, nullptr,
      &actClearResults, nullptr, &actShowWarnings, &actShowPassed, &actShowSkipped, nullptr,
      &actGroupBy, nullptr, &actShowProgress, nullptr, &actShowFilter, nullptr,
      &actRunModified, &actRunAfterSave};
  // Numbers the separators so that each gets a name of its own, from "Separator1" on.
  int separators = 0;
  for (TAction* action : layout) {
    auto button = std::make_unique<TToolButton>();
    if (action) {
      // Replaces the "act" prefix: "actRunAllTests" gives "btnRunAllTests". An action in the
      // layout therefore needs a name with a three-letter prefix.
      button->Name = "btn" + action->Name.substr(3);
      button->Action = action;
      if (action == &actGroupBy) {
        // The button itself runs the action, which switches to the other grouping, while its arrow
        // opens the menu to pick one directly.
        button->Style = TToolButtonStyle::tbsDropDown;
        button->DropdownMenu = &pmGroupBy;
      }
    } else {
      button->Name = "Separator" + std::to_string(++separators);
      button->Style = TToolButtonStyle::tbsSeparator;
    }
    button->SetParent(&ToolBar1);
    // ToolButtons owns the buttons and the tool bar only refers to them. Moving the pointer into
    // the list leaves the button at its address, so the parent link made above stays valid.
    ToolButtons.push_back(std::move(button));
  }
}

// ---- Delegate ----------------------------------------------------------------------

void TBramblecastForm::AddResults(const TTestResults& results) {
  ResultsFrame.AddResults(results);
  // Arriving results open a hidden window. ShowForm returns at once for a visible one, so later
  // results of the same run do not take the focus away from the editor.
  ShowForm();
}

void TBramblecastForm::ClearResults() { ResultsFrame.ClearResults(); }

void TBramblecastForm::SetProject(const Ref<IOTAProject>& project) {
  FProject = project;
  // A one-shot list belongs to the project it was made for.
  FTestsToRun.clear();
  // Only the change to no project empties the results; a change from one project to another leaves
  // them in place.
  if (!project) actClearResults.Execute();
  for (const auto& listener : FListeners) listener->ProjectChanged(project);
  FLastPlatformConfig.clear();
  UpdateActions(IsTestProject(project));
  // The engine needs the same project as the window, since its automatic runs use its own copy
  // while the actions pass FProject.
  if (FEngine) FEngine->SetProject(project);
}

void TBramblecastForm::ApplySettings(const TBramblecastSettings& settings) {
  for (const auto& listener : FListeners) listener->ApplySettings(settings);
  if (!FEngine) return;
  // The setting is in seconds and the engine counts milliseconds: 3 becomes 3000. The run triggers
  // are left out here on purpose of scope: only LoadSettings and the two toggle actions set them,
  // so applying the options page does not undo a toggle.
  FEngine->SetIdleTime(static_cast<uint32_t>(settings.IdleTime) * 1000u);
  FEngine->SetRunSilent(settings.RunSilent);
  FEngine->SetConfiguration(settings.Configuration);
}

void TBramblecastForm::TestsStarted(int32_t totalCount) { ResultsFrame.StartRun(totalCount); }

void TBramblecastForm::TestsFinished() {
  // The one-shot list serves a single run; once it is empty, the next run goes by the checked
  // tests again.
  FTestsToRun.clear();
  ResultsFrame.ClearProgress();
  ResultsFrame.FinishRun();
}

TRunnerOptions TBramblecastForm::GetOptions() {
  TRunnerOptions options{FExecuteTests, FShowProgress};
  // Reading the options uses the flag up. After a discovery run was requested the first call
  // returns false for it and the next call returns true, so a second reader of the same run would
  // get a different answer.
  FExecuteTests = true;
  return options;
}

// A one-shot list wins over the check marks. An empty result means that neither exists, which
// actRunSelectedTestsExecute takes as a request to discover tests.
std::vector<std::string> TBramblecastForm::GetSelectedTests() {
  return FTestsToRun.empty() ? ResultsFrame.GetCheckedTests() : FTestsToRun;
}

// ---- Engine, settings and state ----------------------------------------------------

void TBramblecastForm::SetEngine(const Ref<IBramblecastEngine>& engine) {
  // The old engine may live on through other references, and its event points at this window, so
  // the event is cleared before the engine is let go. Only the event is connected here; project
  // and settings reach a new engine through SetProject and LoadSettings.
  if (FEngine) FEngine->SetOnRunStarting(nullptr);
  FEngine = engine;
  if (FEngine) FEngine->SetOnRunStarting([this](const Ref<IOTAProject>& project) { TestRunStarting(project); });
}

void TBramblecastForm::LoadSettings() {
  TBramblecastSettings settings;
  settings.LoadFromRegistry();
  ApplySettings(settings);
  ResultsFrame.ClearResults();
  ResultsFrame.SetHidePassed(settings.HidePassed);
  ResultsFrame.SetHideSkipped(settings.HideSkipped);
  ResultsFrame.SetHideWarnings(settings.HideWarnings);
  // Settings and frame store what is hidden while the buttons show what is visible, hence the
  // negation here and in the action handlers.
  actShowPassed.Checked = !settings.HidePassed;
  actShowSkipped.Checked = !settings.HideSkipped;
  actShowWarnings.Checked = !settings.HideWarnings;
  if (FEngine) FEngine->SetRunTriggers(settings.RunTriggers);
  actRunModified.Checked = (settings.RunTriggers & RunTriggerIdle) != 0;
  actRunAfterSave.Checked = (settings.RunTriggers & RunTriggerAfterSave) != 0;
  ResultsFrame.SetShowFilter(settings.ShowFilter);
  actShowFilter.Checked = settings.ShowFilter;
  actShowProgress.Checked = settings.ShowProgress;
  FShowProgress = settings.ShowProgress;
  ResultsFrame.SetDurationWidth(settings.DurationWidth);
  // An interval of 0 or less would never (or always) fire: the default applies.
  TestRunningTimer.SetInterval(settings.TestRunningTimerInterval > 0 ? settings.TestRunningTimerInterval
                                                                     : TBramblecastSettings().TestRunningTimerInterval);
}

void TBramblecastForm::SaveSettings() {
  TBramblecastSettings settings;
  // Starts from the stored values so that those this window does not keep, such as the port range,
  // are written back unchanged. Without an engine the stored run triggers survive in the same way.
  settings.LoadFromRegistry();
  settings.HidePassed = ResultsFrame.HidePassed();
  settings.HideSkipped = ResultsFrame.HideSkipped();
  settings.HideWarnings = ResultsFrame.HideWarnings();
  if (FEngine) settings.RunTriggers = FEngine->GetRunTriggers();
  settings.ShowFilter = ResultsFrame.ShowFilter();
  settings.ShowProgress = actShowProgress.Checked;
  const auto& columns = ResultsFrame.ResultsTree.Header.Columns;
  // The duration is the second column; if the tree has fewer columns, the stored width stays.
  if (columns.size() > 1) settings.DurationWidth = columns[1].Width;
  settings.SaveToRegistry();
}

void TBramblecastForm::UpdateActions(bool isTest) {
  // Terminate is enabled here along with the run actions, but only until the next timer tick,
  // which sets it by whether the program really runs.
  for (TAction* a : {&actRunAllTests, &actRunSelectedTests, &actDebugTestAtCursor, &actTerminateProcess})
    a->Enabled = isTest;
  // Without an engine no trigger counts as set, so both buttons come up unchecked.
  const TRunTriggers triggers = FEngine ? FEngine->GetRunTriggers() : 0;
  actRunModified.Checked = (triggers & RunTriggerIdle) != 0;
  actRunAfterSave.Checked = (triggers & RunTriggerAfterSave) != 0;
  TestRunningTimer.SetEnabled(isTest);
}

void TBramblecastForm::TestRunningTimerTimer() {
  // A program that crashed or was ended from outside never gets to report its end; this check
  // finds it gone and stops the progress animation within one interval.
  actTerminateProcess.Enabled = FEngine && FEngine->IsRunning(FProject);
  if (!actTerminateProcess.Enabled) ResultsFrame.StopProgressAnimation();
}

void TBramblecastForm::ShowForm() {
  if (Visible()) return;
  // A floating window is forced up and given the focus; a docked one is merely shown.
  if (Floating()) {
    ForceShow();
    FocusWindow(this);
  } else {
    Show();
  }
}

void TBramblecastForm::LoadWindowState(TCustomIniFile& desktop) {
  TDockableForm::LoadWindowState(desktop);
  // "TabIndex" holds the grouping number and has to match the key in SaveWindowState. A desktop
  // without it gives 0, grouping by type.
  const int32_t groupBy = desktop.ReadInteger(Name, "TabIndex", 0);
  // Only the two groupings exist; anything else is read as the first.
  ResultsFrame.SetGroupBy(groupBy == 0 || groupBy == 1 ? groupBy : 0);
}

void TBramblecastForm::SaveWindowState(TCustomIniFile& desktop, bool isProject) {
  TDockableForm::SaveWindowState(desktop, isProject);
  desktop.WriteInteger(Name, "TabIndex", ResultsFrame.GroupBy());
}

// Every command is reported as available whatever has the focus; HandleEditCommand decides what it
// applies to.
TEditState TBramblecastForm::GetEditCommands() {
  return esCanCut | esCanCopy | esCanPaste | esCanDelete | esCanSelectAll;
}

// With the focus in the filter box, commands edit its text. Otherwise copy and select all work on
// the results, delete clears all of them and not just the selected ones, and cut and paste do
// nothing but still count as handled.
bool TBramblecastForm::HandleEditCommand(TEditAction command) {
  TEdit& edit = ResultsFrame.FilterEdit;
  const bool inEdit = edit.Focused();
  switch (command) {
    case eaCut:
      if (inEdit) edit.CutToClipboard();
      return true;
    case eaCopy:
      if (inEdit)
        edit.CopyToClipboard();
      else
        ResultsFrame.CopyToClipboard();
      return true;
    case eaPaste:
      if (inEdit) edit.PasteFromClipboard();
      return true;
    case eaDelete:
      if (inEdit)
        edit.ClearSelection();
      else
        ResultsFrame.ClearResults();
      return true;
    case eaSelectAll:
      if (inEdit)
        edit.SelectAll();
      else
        ResultsFrame.SelectAll();
      return true;
    default:
      return false;
  }
}

// ---- Actions -----------------------------------------------------------------------

void TBramblecastForm::StartRun(bool debug) {
  if (!FEngine) return;
  try {
    // Callers set FTestsToRun and FExecuteTests beforehand, because the delegate methods may be
    // asked for them as soon as the run is under way. The engine may also decline without an
    // error, for instance when the program already runs.
    FEngine->RunTests(FProject, debug);
  } catch (const std::exception& e) {
    // The settings files could not be written, for example: the run did not start.
    MessageDlg(e.what(), TMsgDlgType::mtError, mbOK);
  }
}

void TBramblecastForm::actRunAllTestsExecute(TObject*) {
  // Checked before anything is cleared, so that a click during a run does not wipe the results
  // still coming in.
  if (!FEngine || FEngine->IsRunning(FProject)) return;
  ResultsFrame.ClearResults();
  FTestsToRun.clear();
  FExecuteTests = true;
  StartRun(false);
}

void TBramblecastForm::actRunSelectedTestsExecute(TObject*) {
  // The one-shot list goes first, so that only the checked tests decide.
  FTestsToRun.clear();
  // With nothing checked the run only discovers tests, which is what the action's hint announces
  // in that case.
  FExecuteTests = !GetSelectedTests().empty();
  StartRun(false);
}

void TBramblecastForm::actRunSelectedTestsUpdate(TObject*) {
  actRunSelectedTests.Hint = ResultsFrame.HasCheckedTests() ? "Run selected tests" : "Discover tests";
}

void TBramblecastForm::actRunSelectedTestExecute(TObject*) {
  FTestsToRun = ResultsFrame.GetFocusedTests();
  // An empty one-shot list would make GetSelectedTests fall back to the checked tests, so without
  // a focused test no run is started.
  if (FTestsToRun.empty()) return;
  FExecuteTests = true;
  StartRun(false);
}

void TBramblecastForm::actDebugTestAtCursorExecute(TObject*) {
  std::string name;
  try {
    // No function, no test at the cursor and a failed parse all leave the name empty, and then
    // nothing runs; only the failure shows a message.
    if (TTestAtCursorFunc find = TestAtCursorFunc()) name = find();
  } catch (const std::exception& e) {
    MessageDlg(std::string("An error occured while parsing: \r\n") + e.what(), TMsgDlgType::mtError, mbOK);
    name.clear();
  }
  if (name.empty()) return;
  // The single name overrides the check marks without changing them, so they are still there for
  // the next ordinary run.
  FTestsToRun = {name};
  FExecuteTests = true;
  StartRun(true);
}

void TBramblecastForm::actTerminateProcessExecute(TObject*) {
  // The engine knows the program of the run it started, which a run
  // configuration other than the active one builds elsewhere.
  if (FEngine) {
    // Waits on the main thread until the programs are gone, a few seconds at most.
    FEngine->TerminateTests(FProject);
  } else if (FProject && FProject->GetProjectOptions()) {
    const std::string target = FProject->GetProjectOptions()->GetTargetName();
    if (!target.empty()) KillProcess(target);
  }
  // A terminated program may never send its end, so the clean-up of TestsFinished is done here as
  // well.
  FTestsToRun.clear();
  ResultsFrame.ClearProgress();
  ResultsFrame.FinishRun();
}

void TBramblecastForm::actClearResultsExecute(TObject*) { ResultsFrame.ClearResults(); }
void TBramblecastForm::actShowWarningsExecute(TObject*) { ResultsFrame.SetHideWarnings(!actShowWarnings.Checked); }
void TBramblecastForm::actShowPassedExecute(TObject*) { ResultsFrame.SetHidePassed(!actShowPassed.Checked); }
void TBramblecastForm::actShowSkippedExecute(TObject*) { ResultsFrame.SetHideSkipped(!actShowSkipped.Checked); }
// Takes effect when GetOptions is next called; options already handed out for a run do not change.
void TBramblecastForm::actShowProgressExecute(TObject*) { FShowProgress = actShowProgress.Checked; }
void TBramblecastForm::actShowFilterExecute(TObject*) { ResultsFrame.SetShowFilter(actShowFilter.Checked); }

void TBramblecastForm::SetRunTrigger(TRunTriggers trigger, bool on) {
  if (!FEngine) return;
  // Changes one bit and keeps the other: with both triggers set, switching idle runs off leaves
  // RunTriggerAfterSave in place.
  const TRunTriggers triggers = FEngine->GetRunTriggers();
  FEngine->SetRunTriggers(on ? static_cast<TRunTriggers>(triggers | trigger)
                             : static_cast<TRunTriggers>(triggers & ~trigger));
}

void TBramblecastForm::actRunModifiedExecute(TObject*) {
  actRunModified.Checked = !actRunModified.Checked;
  SetRunTrigger(RunTriggerIdle, actRunModified.Checked);
}

void TBramblecastForm::actRunAfterSaveExecute(TObject*) {
  actRunAfterSave.Checked = !actRunAfterSave.Checked;
  SetRunTrigger(RunTriggerAfterSave, actRunAfterSave.Checked);
}

void TBramblecastForm::actGroupByExecute(TObject*) {
  const int32_t groupBy = ResultsFrame.GroupBy();
  // Alternates between the two groupings: 0 goes to 1, and 1 goes back to 0.
  ResultsFrame.SetGroupBy(groupBy < 1 ? groupBy + 1 : 0);
}

void TBramblecastForm::actGroupByUpdate(TObject*) {
  // The hint names the grouping in use, not the one a click would switch to.
  actGroupBy.Hint = ResultsFrame.GroupBy() == 1 ? "Group by fixture" : "Group by type";
}

void TBramblecastForm::mniGroupByClick(TObject* sender) {
  if (auto* item = dynamic_cast<TMenuItem*>(sender)) ResultsFrame.SetGroupBy(static_cast<int32_t>(item->Tag));
}

void TBramblecastForm::pmGroupByPopup(TObject*) {
  // The marks are set each time the menu opens because the toolbar button and a loaded desktop
  // change the grouping too.
  mniType->Checked = ResultsFrame.GroupBy() == 0;
  mniFixture->Checked = ResultsFrame.GroupBy() == 1;
}

// ---- Frame events ------------------------------------------------------------------

void TBramblecastForm::ResultsFrameOpenFile(const std::string& unitOrFile, int32_t line, int32_t column,
                                            const std::string& className, const std::string& methodName) {
  OpenFile(unitOrFile, line, column, className, methodName);
}

void TBramblecastForm::ResultsFrameShowInEditor(const std::string& text) {
  Ref<IOTAModuleServices> modules = IDEService<IOTAModuleServices>();
  // Opens the text as a new module in the editor; when the IDE creates none, nothing is shown.
  Ref<IOTAModule> module = modules->CreateModule(MakeRef<TTextModuleCreator>(text));
  if (module) module->ShowFilename(module->GetFileName());
}
