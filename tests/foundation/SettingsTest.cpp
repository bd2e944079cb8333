#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "Bramblecast.Settings.Helper.h"
#include "StandIn.IDE.h"
#include "System.Win.Registry.h"
#include "TestSupport.h"

namespace {

class SettingsTest : public testing::Test {
 protected:
  void SetUp() override {
    SetRegistryFileName(dir.File("registry.json"));
    ide = MakeRef<TStandInIDE>("Software\\Embarcadero\\BDS\\23.0");
    ide->Install();
  }
  void TearDown() override {
    // Both the installed IDE and the registry file name are global and outlive the fixture, so
    // they are reset here, before dir and ide are destroyed.
    TStandInIDE::Uninstall();
    SetRegistryFileName((TestProgramDir() / "registry.json").string());
  }
  // Opens the settings key afresh and returns the one shared reg, closed first so that the full
  // path never depends on an earlier call. The true creates a missing key, so even a mere
  // ValueExists check through Key() leaves the key behind. The path must match the base key given
  // to the IDE in SetUp.
  TRegistry& Key() {
    reg.CloseKey();
    EXPECT_TRUE(reg.OpenKey("Software\\Embarcadero\\BDS\\23.0\\Bramblecast", true));
    return reg;
  }

  TTempDir dir;
  Ref<TStandInIDE> ide;
  TRegistry reg;
};

}  // namespace

TEST_F(SettingsTest, NoKeyGivesDefaults) {
  TBramblecastSettings s;
  // The fields start away from their defaults, so the test fails if a load merely skips absent
  // values instead of resetting them.
  s.PortMin = 1;
  s.HostName = "x";
  s.HidePassed = true;
  s.LoadFromRegistry();
  EXPECT_EQ(s, TBramblecastSettings{});
  EXPECT_EQ(s.PortMin, 8102);
  EXPECT_EQ(s.PortMax, 8112);
  EXPECT_EQ(s.HostName, "");
  EXPECT_EQ(s.IdleTime, 2);
  EXPECT_EQ(s.Configuration, "Test");
  EXPECT_EQ(s.TestRunningTimerInterval, 1000);
  EXPECT_EQ(s.RunTriggers, 0);
  EXPECT_EQ(s.DurationWidth, 0);
  EXPECT_FALSE(s.RunSilent || s.HidePassed || s.HideSkipped || s.HideWarnings || s.ShowFilter || s.ShowProgress);
}

TEST_F(SettingsTest, RoundTripThroughTheRegistryFile) {
  TBramblecastSettings s;
  s.PortMin = 9000;
  s.PortMax = 9010;
  s.HostName = "buildbox";
  s.IdleTime = 5;
  s.RunSilent = true;
  s.HidePassed = true;
  s.HideSkipped = true;
  s.HideWarnings = true;
  s.RunTriggers = RunTriggerIdle | RunTriggerAfterSave;
  s.ShowFilter = true;
  s.ShowProgress = true;
  s.Configuration = "Debug";
  s.DurationWidth = 120;
  s.TestRunningTimerInterval = 42;  // never saved
  s.SaveToRegistry();

  TBramblecastSettings loaded;
  loaded.LoadFromRegistry();
  TBramblecastSettings expected = s;
  // The one field that differs: 42 was not written, so a fresh object loads the default 1000.
  expected.TestRunningTimerInterval = 1000;
  EXPECT_EQ(loaded, expected);
  EXPECT_FALSE(Key().ValueExists("TestRunningTimerInterval"));
  // A Boolean is stored as an integer, 1 for true.
  EXPECT_EQ(Key().GetDataType("RunSilent"), TRegDataType::rdInteger);
  EXPECT_EQ(Key().ReadInteger("RunSilent"), 1);
  EXPECT_EQ(Key().GetDataType("HostName"), TRegDataType::rdString);
}

TEST_F(SettingsTest, EmptyHostNameRemovesTheValue) {
  TBramblecastSettings s;
  s.HostName = "host";
  s.SaveToRegistry();
  EXPECT_TRUE(Key().ValueExists("HostName"));
  s.HostName.clear();
  // The second save has to delete what the first one wrote; if it only skipped an empty name,
  // "host" would come back at the next load.
  s.SaveToRegistry();
  EXPECT_FALSE(Key().ValueExists("HostName"));
  TBramblecastSettings loaded;
  loaded.LoadFromRegistry();
  EXPECT_EQ(loaded.HostName, "");
}

TEST_F(SettingsTest, StoredValuesLoad) {
  struct Case {
    const char* name;
    int32_t value;
    // Widened to int64_t so that fields of different types, Booleans included, compare with one
    // signed expected value.
    std::function<int64_t(const TBramblecastSettings&)> field;
    int64_t expected;
  };
  // The out-of-range values are picked so that cut bits would look plausible: 70000 cut to 16 bits
  // is 4464, 300 cut to 8 bits is 44, and 259 cut to 8 bits is 3, which is itself a value that
  // loads.
  const Case cases[] = {
      // Out of the field's range: the default, never some of the bits.
      {"PortMin", 70000, [](auto& s) { return s.PortMin; }, 8102},
      {"PortMax", -1, [](auto& s) { return s.PortMax; }, 8112},
      {"IdleTime", 300, [](auto& s) { return s.IdleTime; }, 2},
      {"IdleTime", -1, [](auto& s) { return s.IdleTime; }, 2},
      {"RunTriggers", 259, [](auto& s) { return s.RunTriggers; }, 0},
      // The ends of each range still load.
      {"PortMin", 65535, [](auto& s) { return s.PortMin; }, 65535},
      {"PortMax", 0, [](auto& s) { return s.PortMax; }, 0},
      {"IdleTime", 255, [](auto& s) { return s.IdleTime; }, 255},
      {"RunTriggers", 3, [](auto& s) { return s.RunTriggers; }, 3},
      {"TestRunningTimerInterval", 250, [](auto& s) { return s.TestRunningTimerInterval; }, 250},
      {"HidePassed", 7, [](auto& s) { return s.HidePassed; }, 1},  // not 0 is true
      {"DurationWidth", -5, [](auto& s) { return s.DurationWidth; }, -5},
  };
  for (const auto& c : cases) {
    // The rounds share one registry file, so values of earlier cases are still there; each round
    // therefore checks only the field it has just written.
    Key().WriteInteger(c.name, c.value);
    TBramblecastSettings s;
    s.LoadFromRegistry();
    EXPECT_EQ(c.field(s), c.expected) << c.name << " = " << c.value;
  }
}

TEST_F(SettingsTest, LegacyRunTriggerIsMigrated) {
  Key().WriteInteger("RunTrigger", 3);
  TBramblecastSettings s;
  // Loading also writes here: the old value moves to RunTriggers and the old name is deleted.
  s.LoadFromRegistry();
  EXPECT_EQ(s.RunTriggers, 3);
  EXPECT_FALSE(Key().ValueExists("RunTrigger"));
  EXPECT_EQ(Key().ReadInteger("RunTriggers"), 3);

  Key().WriteInteger("RunTrigger", 1);
  Key().WriteInteger("RunTriggers", 2);
  // With both names present the old one wins: 1 replaces the stored 2.
  s.LoadFromRegistry();
  EXPECT_EQ(s.RunTriggers, 1);
  EXPECT_EQ(Key().ReadInteger("RunTriggers"), 1);
  EXPECT_FALSE(Key().ValueExists("RunTrigger"));
}

TEST_F(SettingsTest, EachIdeVersionHasItsOwnKey) {
  TBramblecastSettings s;
  s.PortMin = 9100;
  s.SaveToRegistry();
  auto other = MakeRef<TStandInIDE>("Software\\Embarcadero\\BDS\\22.0");
  // Takes the place of the first IDE, so the load looks below 22.0, finds nothing and gives 8102.
  // Installing ide again brings back the 9100 saved below 23.0.
  other->Install();
  TBramblecastSettings t;
  t.LoadFromRegistry();
  EXPECT_EQ(t.PortMin, 8102);
  ide->Install();
  t.LoadFromRegistry();
  EXPECT_EQ(t.PortMin, 9100);
}

TEST_F(SettingsTest, SavingWhereNoKeyCanBeCreatedRaisesARegistryError) {
  // The registry's folder would have to lie below a plain file.
  { std::ofstream(dir.File("plain")) << "x"; }
  SetRegistryFileName(dir.File("plain") + "/sub/registry.json");
  TBramblecastSettings s;
  EXPECT_THROW(s.SaveToRegistry(), ERegistryException);
  TBramblecastSettings loaded;
  loaded.HostName = "x";
  // Unlike a save, a load needs no key: it falls back to the defaults, which also clears the "x".
  EXPECT_NO_THROW(loaded.LoadFromRegistry());
  EXPECT_EQ(loaded, TBramblecastSettings{});
}

namespace {

std::string FileText(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The files beside the registry file whose names say they were set aside.
std::vector<std::filesystem::path> AsideFiles(const TTempDir& dir) {
  std::vector<std::filesystem::path> r;
  // The search with position 0 tests for a prefix only. Folder order is unspecified, so callers
  // first check that there is exactly one entry.
  for (const auto& e : std::filesystem::directory_iterator(dir.Path()))
    if (e.path().filename().string().rfind("registry.json.corrupt-", 0) == 0) r.push_back(e.path());
  return r;
}

// Settings whose registry problems are collected.
class ReportingSettingsTest : public SettingsTest {
 protected:
  void SetUp() override {
    SettingsTest::SetUp();
    // The handler holds this, so TearDown has to remove it before the fixture goes away.
    SetRegistryProblemHandler([this](const std::string& m) { reports.push_back(m); });
  }
  void TearDown() override {
    SetRegistryProblemHandler(nullptr);
    SettingsTest::TearDown();
  }
  std::vector<std::string> reports;
};

using BadRegistryFileTest = ReportingSettingsTest;

}  // namespace

TEST_F(ReportingSettingsTest, ValueOfWrongTypeKeepsItsDefaultAndIsReportedOnceByName) {
  Key().WriteString("PortMin", "eighty");
  Key().WriteInteger("HostName", 5);
  Key().WriteString("RunSilent", "yes");
  Key().WriteInteger("PortMax", 9999);
  Key().WriteString("Configuration", "Release");
  const std::string key = "HKEY_CURRENT_USER\\Software\\Embarcadero\\BDS\\23.0\\Bramblecast";
  const std::vector<std::string> expected = {
      "The setting \"PortMin\" in " + key + " is stored as a string where an integer is expected; its default is used.",
      "The setting \"HostName\" in " + key + " is stored as an integer where a string is expected; its default is used.",
      "The setting \"RunSilent\" in " + key + " is stored as a string where a Boolean is expected; its default is used.",
  };
  // The second pass shows the difference between the two channels: problems is filled again with
  // all three messages, while reports still holds just the three from the first pass.
  for (int load = 0; load < 2; ++load) {
    SCOPED_TRACE(load);
    TBramblecastSettings s;
    std::string problems;
    s.LoadFromRegistry(problems);
    EXPECT_EQ(s.PortMin, 8102);
    EXPECT_EQ(s.HostName, "");
    EXPECT_FALSE(s.RunSilent);
    EXPECT_EQ(s.PortMax, 9999);
    EXPECT_EQ(s.Configuration, "Release");
    // Every load tells its caller; the handler hears of each value once.
    EXPECT_EQ(problems, expected[0] + "\n" + expected[1] + "\n" + expected[2]);
    EXPECT_EQ(reports, expected);
  }
  // Mended, then broken again: reported again.
  Key().WriteBool("RunSilent", true);
  TBramblecastSettings s;
  // A load that finds the right type ends the earlier report for that value, so the next wrong
  // type counts as new. PortMin and HostName are still wrong but stay silent, hence 3 and then 4.
  s.LoadFromRegistry();
  EXPECT_TRUE(s.RunSilent);
  EXPECT_EQ(reports.size(), 3u);
  Key().WriteString("RunSilent", "no");
  s.LoadFromRegistry();
  EXPECT_EQ(reports.size(), 4u);
  EXPECT_EQ(reports.back(), expected[2]);
  // Saving writes each value with its own type: nothing is left to report.
  s.SaveToRegistry();
  // Starts non-empty to show that a load replaces the text even when it has nothing to tell.
  std::string problems = "stale";
  s.LoadFromRegistry(problems);
  EXPECT_EQ(problems, "");
  EXPECT_EQ(reports.size(), 4u);
}

TEST_F(BadRegistryFileTest, IsKeptAsideReportedOnceAndNeverOverwritten) {
  // Besides broken JSON, the list has valid JSON of the wrong shape and a good object followed by
  // extra text; each must be refused as a whole.
  const char* contents[] = {
      R"({"keys": {"software\\embarcadero\\bds\\23.0\\bramblecast": {"portmin": )",  // cut short
      "\x01\x02 not a registry",
      R"([1, 2])",
      R"({"keys": []})",
      R"({"keys": {"software": 5}})",
      R"({"keys": {}} and more)",
  };
  for (const char* text : contents) {
    SCOPED_TRACE(text);
    // Empties the folder so that the count of one below covers this round's file only.
    std::filesystem::remove_all(dir.Path());
    std::filesystem::create_directories(dir.Path());
    reports.clear();
    { std::ofstream(dir.File("registry.json"), std::ios::binary) << text; }

    TBramblecastSettings s;
    s.PortMin = 1;
    s.LoadFromRegistry();
    EXPECT_EQ(s, TBramblecastSettings{});
    auto aside = AsideFiles(dir);
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(FileText(aside[0]), text);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find(aside[0].string()), std::string::npos) << reports[0];

    // Work goes on in a fresh file; the kept one stays as it was.
    s.PortMin = 9200;
    // The bad file has already been moved away by the load, so this save creates a new
    // registry.json and cannot touch the kept bytes.
    s.SaveToRegistry();
    TBramblecastSettings loaded;
    loaded.LoadFromRegistry();
    EXPECT_EQ(loaded.PortMin, 9200);
    EXPECT_EQ(reports.size(), 1u);
    ASSERT_EQ(AsideFiles(dir).size(), 1u);
    EXPECT_EQ(FileText(aside[0]), text);
  }
}

TEST_F(BadRegistryFileTest, AFolderInPlaceOfTheFileIsMovedAside) {
  std::filesystem::create_directories(dir.Path() / "registry.json");
  { std::ofstream(dir.Path() / "registry.json" / "inside") << "kept"; }
  TBramblecastSettings s;
  s.LoadFromRegistry();
  EXPECT_EQ(s, TBramblecastSettings{});
  auto aside = AsideFiles(dir);
  ASSERT_EQ(aside.size(), 1u);
  // The folder is moved with its contents, which frees the name for the regular file that the save
  // then writes.
  EXPECT_EQ(FileText(aside[0] / "inside"), "kept");
  EXPECT_EQ(reports.size(), 1u);
  s.SaveToRegistry();
  EXPECT_TRUE(std::filesystem::is_regular_file(dir.Path() / "registry.json"));
}

TEST_F(BadRegistryFileTest, OneThatCannotBeMovedIsLeftAloneAndWritesFail) {
  // Readable, no registry, and the file system refuses to rename it.
  SetRegistryFileName("/proc/self/status");
  TBramblecastSettings s;
  s.PortMin = 1;
  s.LoadFromRegistry();
  EXPECT_EQ(s, TBramblecastSettings{});
  // Neither this second load nor the failing save adds a report; the count below is still one.
  s.LoadFromRegistry();
  EXPECT_THROW(s.SaveToRegistry(), ERegistryException);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_NE(reports[0].find("could not be moved aside"), std::string::npos) << reports[0];
}
