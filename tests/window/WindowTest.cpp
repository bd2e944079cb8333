// The window as the listener's delegate, its settings and desktop state, and
// its destruction, against the stand-in IDE and a real listener on 127.0.0.1.
#include <cstdlib>
#include <fstream>
#include <thread>

#include "Bramblecast.Listener.Rest.h"
#include "DeskUtil.h"
#include "System.SyncObjs.h"
#include "System.Win.Registry.h"
#include "Vcl.Forms.h"
#include "WindowFixture.h"
#include "nlohmann/json.hpp"

namespace {

// A body that is not JSON makes parse throw, which fails the calling test.
nlohmann::json Json(const THttpAnswer& a) { return nlohmann::json::parse(a.Body); }

TEST_F(WindowTest, ARunReportedOverHttpReachesBothTreesTheProgressAndTheStatusLine) {
  CreateWindow();
  window->SetVisible(false);
  ASSERT_TRUE(Listener().Listening());

  // This program carries no running animation: the image stays empty and
  // the run goes as ever.
  TImage& animation = window->ResultsFrame.ProgressImage;
  ASSERT_NE(animation.Picture.Graphic(), nullptr);
  EXPECT_TRUE(animation.Picture.Graphic()->Empty());

  EXPECT_EQ(Request("POST", "/tests/started?totalcount=3").Status, 200);
  EXPECT_EQ(window->ResultsFrame.StatusLabel.Caption, "Running ...");
  EXPECT_TRUE(animation.Visible() && animation.Animate());
  const std::string body = ResultsJson({{"Passed", "Tests.Calc.TCalcTests", "TestAdd"},
                                        {"Failed", "Tests.Calc.TCalcTests", "TestSub"},
                                        {"Skipped", "Tests.Other.TOtherTests", "TestSkip"}});
  EXPECT_EQ(Request("POST", "/tests/results", body).Status, 200);

  EXPECT_TRUE(window->Visible()) << "results show the hidden window";
  for (const char* key : {"Tests.Calc.TCalcTests.TestAdd", "Tests.Calc.TCalcTests.TestSub",
                          "Tests.Other.TOtherTests.TestSkip"}) {
    EXPECT_TRUE(window->ResultsFrame.FindInNodeMap(key).Node) << key;
    EXPECT_TRUE(window->ResultsFrame.FindFixtureTest(key)) << key;
  }
  EXPECT_EQ(window->ResultsFrame.TestProgress.Position(), window->ResultsFrame.TestProgress.Max());

  EXPECT_EQ(Request("POST", "/tests/finished").Status, 200);
  EXPECT_FALSE(window->ResultsFrame.Running());
  EXPECT_FALSE(animation.Visible() || animation.Animate());
  EXPECT_FALSE(window->ResultsFrame.Summary().empty());
  EXPECT_EQ(window->ResultsFrame.StatusLabel.Caption.rfind(window->ResultsFrame.Summary(), 0), 0u);

  EXPECT_EQ(Request("DELETE", "/tests").Status, 200);
  EXPECT_EQ(window->ResultsFrame.NodeMapCount(), 0u);
}

TEST_F(WindowTest, OptionsAndSelectedTestsAreAnsweredFromTheWindow) {
  CreateWindow();
  // The posted results create the nodes that the test checks further down; without them there
  // would be nothing to select.
  Request("POST", "/tests/results",
          ResultsJson({{"Passed", "Tests.Calc.TCalcTests", "TestAdd"}, {"Passed", "Tests.Calc.TCalcTests", "TestSub"}}));

  // Nothing checked: all tests, and ExecuteTests as set.
  EXPECT_EQ(Json(Request("GET", "/tests"))["SelectedTests"], nlohmann::json::array());
  EXPECT_EQ(Json(Request("GET", "/options")), (nlohmann::json{{"ExecuteTests", true}, {"ShowProgress", false}}));
  window->actShowProgress.Execute();  // checks it
  EXPECT_EQ(Json(Request("GET", "/options")), (nlohmann::json{{"ExecuteTests", true}, {"ShowProgress", true}}));

  TTestResultsFrame& frame = window->ResultsFrame;
  frame.ResultsTree.SetCheckState(frame.FindInNodeMap("Tests.Calc.TCalcTests.TestSub").Node,
                                  TCheckState::csCheckedNormal);
  // Braces around a single string build an array of one element, the shape the listener answers
  // with. One checked node turns the empty list into just that test's full key.
  EXPECT_EQ(Json(Request("GET", "/tests"))["SelectedTests"], (nlohmann::json{"Tests.Calc.TCalcTests.TestSub"}));
}

TEST_F(WindowTest, SettingsApplyToTheListenerTheEngineTheFrameAndTheActions) {
  settings.IdleTime = 5;
  settings.RunSilent = true;
  settings.Configuration = "CI";
  settings.HidePassed = true;
  settings.HideWarnings = true;
  settings.RunTriggers = RunTriggerAfterSave;
  settings.ShowFilter = true;
  settings.ShowProgress = true;
  settings.DurationWidth = 120;
  settings.SaveToRegistry();
  CreateWindow();

  // The stored idle time of 5 reaches the engine as 5000, since the engine counts in milliseconds.
  EXPECT_EQ(Engine().IdleTime, 5000u);
  EXPECT_TRUE(Engine().RunSilent);
  EXPECT_EQ(Engine().Configuration, "CI");
  EXPECT_EQ(Engine().Triggers, RunTriggerAfterSave);
  EXPECT_TRUE(window->ResultsFrame.HidePassed());
  EXPECT_FALSE(window->ResultsFrame.HideSkipped());
  EXPECT_TRUE(window->ResultsFrame.HideWarnings());
  // The settings say what to hide and the actions what to show, so the two are opposites:
  // HidePassed true leaves actShowPassed unchecked, while HideSkipped, which was not set, leaves
  // actShowSkipped checked.
  EXPECT_FALSE(window->actShowPassed.Checked);
  EXPECT_TRUE(window->actShowSkipped.Checked);
  EXPECT_FALSE(window->actShowWarnings.Checked);
  EXPECT_FALSE(window->actRunModified.Checked);
  EXPECT_TRUE(window->actRunAfterSave.Checked);
  EXPECT_TRUE(window->ResultsFrame.ShowFilter());
  EXPECT_TRUE(window->actShowFilter.Checked);
  EXPECT_TRUE(window->actShowProgress.Checked);
  EXPECT_TRUE(window->ShowProgress());
  EXPECT_EQ(window->ResultsFrame.ResultsTree.Header.Columns[1].Width, 120);

  // The options page hands new settings over: the listener moves to the new range.
  TBramblecastSettings moved = settings;
  // The new range shares no port with the one from SetUp. With a base of 10000 the listener leaves
  // 10000-10049 for 10050-10099, so a port inside the new range proves that it really moved.
  moved.PortMin = static_cast<uint16_t>(PortBase() + 50);
  moved.PortMax = static_cast<uint16_t>(PortBase() + 99);
  window->ApplySettings(moved);
  EXPECT_GE(Port(), moved.PortMin);
  EXPECT_LE(Port(), moved.PortMax);
}

TEST_F(WindowTest, TheTimerIntervalComesFromTheSettingsAndFallsBackWhenNotPositive) {
  struct TCase {
    int32_t Stored;
    int Expected;
  };
  for (TCase c : {TCase{250, 250}, TCase{0, 1000}, TCase{-5, 1000}}) {
    // The value goes straight into the registry before the window is created, because the window
    // takes its interval from there while it is set up. 250 is used as it stands; 0 and -5 both
    // give 1000.
    TRegistry registry;
    ASSERT_TRUE(registry.OpenKey(ide->GetBaseRegistryKey() + "\\Bramblecast", true));
    registry.WriteInteger("TestRunningTimerInterval", c.Stored);
    registry.CloseKey();
    CreateWindow();
    EXPECT_EQ(window->TestRunningTimer.Interval(), c.Expected) << c.Stored;
    // Each round needs a new window, as the interval under test is the one a window starts with.
    FreeWindow();
  }
}

TEST_F(WindowTest, TogglesAndTheDurationWidthAreSavedWhenTheWindowGoesAndNothingElse) {
  settings.PortMin = PortBase();
  settings.Configuration = "Kept";
  settings.SaveToRegistry();
  CreateWindow();
  // Each action is executed once and so flips its starting state: passed and skipped tests were
  // shown and become hidden, the filter and the progress were off and come on. The warnings action
  // is left alone, so HideWarnings must still be false at the end.
  window->actShowPassed.Execute();
  window->actShowSkipped.Execute();
  window->actShowFilter.Execute();
  window->actShowProgress.Execute();
  window->actRunModified.Execute();
  window->ResultsFrame.ResultsTree.Header.SetColumnWidth(1, 140);
  // Another writer changed a field the window does not own meanwhile.
  TBramblecastSettings other;
  // Loads the stored settings before changing one field, so that this second writer leaves the
  // others as they are.
  other.LoadFromRegistry();
  other.Configuration = "Changed elsewhere";
  other.SaveToRegistry();
  FreeWindow();

  TBramblecastSettings saved;
  saved.LoadFromRegistry();
  EXPECT_TRUE(saved.HidePassed);
  EXPECT_TRUE(saved.HideSkipped);
  EXPECT_FALSE(saved.HideWarnings);
  EXPECT_TRUE(saved.ShowFilter);
  EXPECT_TRUE(saved.ShowProgress);
  EXPECT_EQ(saved.RunTriggers, RunTriggerIdle);
  EXPECT_EQ(saved.DurationWidth, 140);
  // Holds only if the window, on its way out, puts its own fields on top of what is stored at that
  // moment. Writing back the copy it loaded at the start would bring "Kept" back.
  EXPECT_EQ(saved.Configuration, "Changed elsewhere");
  EXPECT_EQ(saved.PortMin, PortBase());

  // And they come back with the next window.
  CreateWindow();
  EXPECT_FALSE(window->actShowPassed.Checked);
  EXPECT_TRUE(window->actRunModified.Checked);
  EXPECT_EQ(window->ResultsFrame.ResultsTree.Header.Columns[1].Width, 140);
}

TEST_F(WindowTest, TheGroupingIsKeptInTheDesktopUnderTheWindowsName) {
  struct TCase {
    const char* Stored;  // nullptr: no key
    int32_t GroupBy;
  };
  // Only a stored "1" selects grouping 1. A missing key, a number outside 0 and 1 and a text that
  // is no number all end at 0.
  for (TCase c : {TCase{nullptr, 0}, TCase{"1", 1}, TCase{"0", 0}, TCase{"2", 0}, TCase{"-1", 0}, TCase{"x", 0}}) {
    TTempDir desk;
    TIniFile ini(desk.File("Project.dsk"));
    if (c.Stored) ini.WriteString("BramblecastForm", "TabIndex", c.Stored);
    CreateWindow();
    // Starts from the opposite of the expected grouping, 1 - 0 = 1 or 1 - 1 = 0, so the case fails
    // if loading leaves the grouping untouched.
    window->ResultsFrame.SetGroupBy(1 - c.GroupBy);
    window->LoadWindowState(ini);
    EXPECT_EQ(window->ResultsFrame.GroupBy(), c.GroupBy) << (c.Stored ? c.Stored : "none");
    EXPECT_EQ(window->ResultsFrame.ActiveTree().Name, c.GroupBy ? "FixturesTree" : "ResultsTree");
    FreeWindow();
  }

  TTempDir desk;
  TIniFile ini(desk.File("Project.dsk"));
  CreateWindow();
  window->actGroupBy.Execute();
  window->SaveWindowState(ini, false);
  // The window was created with grouping 0, so a single execution of the action makes it 1, and
  // that is the value stored.
  EXPECT_EQ(ini.ReadString("BramblecastForm", "TabIndex", ""), "1");
  EXPECT_EQ(ini.ReadString("BramblecastForm", "Visible", ""), "1") << "the base keeps its state too";
  EXPECT_EQ(window->DeskSection, "BramblecastForm");
}

TEST_F(WindowTest, DestructionDetachesTheEngineFreesThePortAndItsClaimAndSavesTheSettings) {
  CreateWindow();
  // Read now, because Port() goes through the window and cannot be asked once it is freed.
  const uint16_t port = Port();
  ASSERT_TRUE(Engine().OnRunStarting);
  // The probing mutex is a temporary that ends with this statement, so it does not keep the name
  // taken for the second probe after the window has gone.
  EXPECT_TRUE(TMutex(PortMutexName(port)).AlreadyExists()) << "the listener holds the port's claim";
  window->actRunModified.Execute();
  FreeWindow();

  // Exactly one detach is expected. It also clears OnRunStarting, which would otherwise still lead
  // to a window that no longer exists.
  EXPECT_EQ(Engine().DetachCount, 1);
  EXPECT_FALSE(Engine().OnRunStarting) << "the engine no longer calls into the window";
  // With the listener gone nobody answers on the port, so the request has to end in the client's
  // own error.
  EXPECT_THROW(THttpTestClient("127.0.0.1", port, 500).Request("GET", "/options"), EHttpClientError);
  EXPECT_FALSE(TMutex(PortMutexName(port)).AlreadyExists()) << "the port's claim is free";
  TBramblecastSettings saved;
  saved.LoadFromRegistry();
  EXPECT_EQ(saved.RunTriggers, RunTriggerIdle);

  // A window made again listens once more.
  CreateWindow();
  EXPECT_TRUE(Listener().Listening());
}

TEST_F(WindowTest, SavingSettingsThatFailsLeavesTheDestructorQuietly) {
  CreateWindow();
  // The registry file cannot be written: its folder is a file.
  std::ofstream(dir.File("blocked")) << "a file";
  // Changed only after the window has loaded its settings, so that the failure strikes the save
  // made during destruction.
  SetRegistryFileName(dir.File("blocked/registry.json"));
  EXPECT_NO_THROW(FreeWindow());
  // The file name is a global setting that outlives this test, so it goes back to the test
  // program's own file.
  SetRegistryFileName((TestProgramDir() / "registry.json").string());
}

TEST_F(WindowTest, TheWindowsPartsAreFoundByName) {
  CreateWindow();
  EXPECT_EQ(window->Name, "BramblecastForm");
  EXPECT_EQ(window->Caption, "Bramblecast");
  EXPECT_TRUE(window->KeyPreview);
  EXPECT_EQ(window->FindChildControl("ToolBar1"), &window->ToolBar1);
  EXPECT_EQ(window->FindChildControl("ResultsFrame"), &window->ResultsFrame);
  // The trees, the label and the edit belong to the results frame, yet the search from the window
  // must reach them, one level below its direct children.
  EXPECT_EQ(window->FindChildControl("ResultsTree"), &window->ResultsFrame.ResultsTree);
  EXPECT_EQ(window->FindChildControl("FixturesTree"), &window->ResultsFrame.FixturesTree);
  EXPECT_EQ(window->FindChildControl("StatusLabel"), &window->ResultsFrame.StatusLabel);
  EXPECT_EQ(window->FindChildControl("FilterEdit"), &window->ResultsFrame.FilterEdit);
  EXPECT_EQ(window->ResultsFrame.FilterEdit.TextHint, "Filter test results");
  EXPECT_EQ(window->ActionList.Find("actRunAllTests"), &window->actRunAllTests);
  EXPECT_EQ(window->ActionList.Images, &window->ImageList);
  EXPECT_EQ(window->ImageList.Count(), 17);
  EXPECT_EQ(window->Font, ide->MainWindow().GetMainForm()->Font);

  // The frame sits below the toolbar and fills the rest.
  window->SetBounds(0, 0, 400, 300);
  EXPECT_EQ(window->ResultsFrame.Top, window->ToolBar1.Height);
  EXPECT_EQ(window->ResultsFrame.Height, 300 - window->ToolBar1.Height);
}

TEST_F(WindowTest, ShowFormShowsAHiddenWindowAndFocusesItOnlyWhenItFloats) {
  CreateWindow();
  window->SetVisible(false);
  window->ShowForm();
  EXPECT_TRUE(window->Visible());
  // The desktop's list only grows during the test, so a size that stays at 1 further down means
  // that no later ShowForm call focused anything.
  ASSERT_EQ(ide->Desktop().FocusedWindows.size(), 1u);
  EXPECT_EQ(ide->Desktop().FocusedWindows[0], window);

  window->SetVisible(false);
  window->SetFloating(false);
  window->ShowForm();
  EXPECT_TRUE(window->Visible());
  EXPECT_EQ(ide->Desktop().FocusedWindows.size(), 1u) << "a docked window is shown, not focused";
  window->ShowForm();  // visible: nothing
  EXPECT_EQ(ide->Desktop().FocusedWindows.size(), 1u);
}

}  // namespace
