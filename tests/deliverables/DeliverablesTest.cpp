// The built deliverables, loaded with dlopen into this one test host: each
// shows its own build through the host's IDE, several share the host's one
// platform, and each is linked as a plug-in of the IDE must be.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <set>
#include <sstream>
#include <tuple>

#include "Bramblecast.Builds.h"
#include "DeliverableHost.h"
#include "ElfSymbols.h"
#include "Bramblecast.Settings.h"
#include "StandIn.IDE.h"
#include "System.Win.Registry.h"
#include "TestSupport.h"

namespace fs = std::filesystem;

// A build shows by its name in the test output.
void PrintTo(const TBuildInfo& build, std::ostream* os) { *os << build.Name; }

namespace {

// The compiler symbols that tell the builds apart, as a build defines them.
std::set<std::string> ExpectedBuildSymbols(const TBuildInfo& b) {
  std::set<std::string> s{std::string(b.VerSymbol)};
  if (b.Cpu32Bits) s.insert("CPU32BITS");
  if (b.ManagedRecord) s.insert("MANAGED_RECORD");
  if (b.UnderscoreImportName) s.insert("UNDERSCOREIMPORTNAME");
  if (b.WeakRef) s.insert("WEAKREF");
  return s;
}

// A host IDE playing one build, installed for the test.
class HostedTest : public testing::Test {
 protected:
  void Play(const TBuildInfo& build) {
    TStandInIDE::Uninstall();
    ide = MakeRef<TStandInIDE>(build);
    ide->Install();
  }
  void TearDown() override { TStandInIDE::Uninstall(); }

  Ref<TStandInIDE> ide;
};

class EachDeliverableTest : public HostedTest, public testing::WithParamInterface<TBuildInfo> {};

std::string BuildName(const testing::TestParamInfo<TBuildInfo>& info) { return std::string(info.param.Name); }

}  // namespace

// The compiler symbols the deliverable's parser defines, as the user meets
// them: Alt+F9 runs the test at the cursor only where the method under it
// is compiled in.
std::set<std::string> SymbolsSeenThroughTestAtCursor(TStandInIDE& ide, const TTempDir& dir) {
  auto project = ide.AddProject(dir.File("Tests.dproj"));
  project->Options()->Base()->SetValue("DCC_Define", "BRAMBLECAST");
  ide.FileNotification(ofnActiveProjectChanged, project->GetFileName());
  std::set<std::string> candidates{"CPU32BITS", "MANAGED_RECORD", "UNDERSCOREIMPORTNAME", "WEAKREF"};
  for (const auto& b : AllBuilds()) candidates.insert(std::string(b.VerSymbol));
  std::set<std::string> seen;
  int n = 0;
  for (const std::string& symbol : candidates) {
    auto module = ide.OpenModule(dir.File("Unit" + std::to_string(n++) + ".pas"),
                                 "unit U;\ninterface\nimplementation\n{$IFDEF " + symbol +
                                     "}\nprocedure TX.Test;\nbegin\nend;\n{$ENDIF}\nend.\n");
    module->SourceEditor()->View(0)->SetCursorPos({1, 5});
    ide.MainWindow().ExecutedActions.clear();
    ide.Keyboard().PressKey(32888);  // Alt+F9
    if (!ide.MainWindow().ExecutedActions.empty()) seen.insert(symbol);
  }
  return seen;
}

TEST_P(EachDeliverableTest, ShowsItsOwnBuildThroughTheHostsIDE) {
  const TBuildInfo& build = GetParam();
  Play(build);
  TTempDir dir;
  {
    TLoadedDeliverable lib(DeliverablePath(build));
    ASSERT_TRUE(lib.Start());

    ASSERT_EQ(ide->SplashScreen().Entries.size(), 1u);
    EXPECT_EQ(ide->SplashScreen().Entries[0].Caption, BRAMBLECAST_VERSION_TEXT);
    ASSERT_EQ(ide->AboutBox().Entries().size(), 1u);
    EXPECT_EQ(ide->AboutBox().Entries().begin()->second.Title, BRAMBLECAST_VERSION_TEXT);
    EXPECT_EQ(ide->Theming().Notifiers().Count(), build.Theming ? 1 : 0);
    // The register procedure is not used.
    EXPECT_TRUE(lib.Wizards().empty());
    EXPECT_EQ(SymbolsSeenThroughTestAtCursor(*ide, dir), ExpectedBuildSymbols(build));

    lib.Terminate();
    EXPECT_TRUE(ide->AboutBox().Entries().empty());
    EXPECT_EQ(ide->Theming().Notifiers().Count(), 0);
  }
  // Splash entries are never withdrawn, and the IDE outlives the library.
  EXPECT_EQ(ide->SplashScreen().Entries.size(), 1u);
}

TEST_P(EachDeliverableTest, ExportsOnlyTheEntryPointAndHoldsNoPlatform) {
  const TElfSymbols lib = ReadElfSymbols(DeliverablePath(GetParam()));
  EXPECT_EQ(lib.Exported, std::set<std::string>{"INITWIZARD0001"});
  // What must be one per process lives in the platform library alone.
  const TElfSymbols platform = ReadElfSymbols(DeliverableDir() + "/libbramblecast_platform.so");
  for (const char* name : {"BorlandIDEServices", "SplashScreenServices", "Application", "SetRegistryFileName",
                           "RegistryFileName", "InstallDesktopHost", "InstalledDesktopHost", "TThread::Queue",
                           "TThread::SetMainThread", "TDialogHost::Instance"}) {
    EXPECT_TRUE(HasName(platform.Exported, name)) << name;
    EXPECT_FALSE(HasName(lib.Defined, name)) << name;
  }
}

INSTANTIATE_TEST_SUITE_P(AllBuilds, EachDeliverableTest, testing::ValuesIn(AllBuilds().begin(), AllBuilds().end()),
                         BuildName);

TEST_F(HostedTest, ThemingBuildsRegisterNoThemingNotifierWhenTheIDEHasThemingOff) {
  for (const TBuildInfo& build : AllBuilds()) {
    if (!build.Theming) continue;
    SCOPED_TRACE(std::string(build.Name));
    Play(build);
    ide->Theming().SetThemingEnabled(false);
    TLoadedDeliverable lib(DeliverablePath(build));
    ASSERT_TRUE(lib.Start());
    EXPECT_EQ(ide->Theming().Notifiers().Count(), 0);
  }
}

TEST_F(HostedTest, TwoDeliverablesKeepTheirOwnRowsAndShareTheHostsIDE) {
  Play(NewestBuild());
  const TBuildInfo& oldest = AllBuilds().front();
  const TBuildInfo& newest = AllBuilds().back();
  TLoadedDeliverable a(DeliverablePath(oldest)), b(DeliverablePath(newest));
  ASSERT_TRUE(a.Start());
  ASSERT_TRUE(b.Start());

  // Both reached the one IDE of this host.
  EXPECT_EQ(ide->SplashScreen().Entries.size(), 2u);
  EXPECT_EQ(ide->AboutBox().Entries().size(), 2u);
  EXPECT_EQ(ide->Theming().Notifiers().Count(), 1);

  a.Terminate();
  EXPECT_EQ(ide->AboutBox().Entries().size(), 1u);
  EXPECT_EQ(ide->Theming().Notifiers().Count(), 1);
  b.Terminate();
  EXPECT_TRUE(ide->AboutBox().Entries().empty());
  EXPECT_EQ(ide->Theming().Notifiers().Count(), 0);
}

TEST_F(HostedTest, EachVersionKeepsItsSettingsUnderItsOwnKey) {
  const TBuildInfo& oldest = AllBuilds().front();
  const TBuildInfo& newest = AllBuilds().back();
  EXPECT_EQ(MakeRef<TStandInIDE>()->GetBaseRegistryKey(), "Software\\Embarcadero\\BDS\\22.0");
  EXPECT_EQ(MakeRef<TStandInIDE>(oldest)->GetBaseRegistryKey(), "Software\\Embarcadero\\BDS\\8.0");

  TTempDir dir;
  SetRegistryFileName(dir.File("registry.json"));
  struct Restore {
    ~Restore() { SetRegistryFileName((TestProgramDir() / "registry.json").string()); }
  } restore;
  Play(oldest);
  TBramblecastSettings stored;
  stored.PortMin = 9100;
  stored.PortMax = 9110;
  stored.SaveToRegistry();

  // Each deliverable loads its settings at start and saves them when it terminates.
  for (const TBuildInfo* build : {&oldest, &newest}) {
    Play(*build);
    TLoadedDeliverable lib(DeliverablePath(*build));
    ASSERT_TRUE(lib.Start());
  }

  TRegistry reg;
  ASSERT_TRUE(reg.OpenKeyReadOnly("Software\\Embarcadero\\BDS\\8.0\\Bramblecast"));
  EXPECT_EQ(reg.ReadInteger("PortMin"), 9100);
  reg.CloseKey();
  ASSERT_TRUE(reg.OpenKeyReadOnly("Software\\Embarcadero\\BDS\\22.0\\Bramblecast"));
  EXPECT_EQ(reg.ReadInteger("PortMin"), TBramblecastSettings{}.PortMin);
}

namespace {

// Runs the listing program on a folder of deliverables: its exit code and output.
std::pair<int, std::string> ListBuilds(const fs::path& dir) {
  const std::string command = std::string(BRAMBLECAST_LIST_BUILDS) + " '" + dir.string() + "' 2>&1";
  FILE* p = popen(command.c_str(), "r");
  std::string out;
  char buf[4096];
  for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  const int status = pclose(p);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

}  // namespace

TEST(DeliverableFolderTest, ADeliverableFindsThePlatformLibraryBesideIt) {
  TTempDir dir;
  for (const auto& entry : fs::directory_iterator(DeliverableDir())) {
    if (entry.path().extension() != ".so") continue;
    // A link is a file of the other folder as the loader sees it; a copy where links cannot be made.
    std::error_code linkFailed;
    fs::create_hard_link(entry.path(), dir.Path() / entry.path().filename(), linkFailed);
    if (linkFailed) fs::copy_file(entry.path(), dir.Path() / entry.path().filename());
  }

  auto [code, out] = ListBuilds(dir.Path());
  EXPECT_EQ(code, 0) << out;
  EXPECT_EQ(out.find("cannot load"), std::string::npos) << out;

  // Nothing else provides it: without the copy beside them none loads.
  fs::remove(dir.Path() / "libbramblecast_platform.so");
  std::tie(code, out) = ListBuilds(dir.Path());
  EXPECT_EQ(code, 1);
  EXPECT_NE(out.find("libbramblecast_platform.so"), std::string::npos) << out;
}

TEST_F(HostedTest, AStartThatFailsReturnsFalseAndLeavesNothingRegistered) {
  struct Case {
    const char* name;
    std::function<void(TStandInIDE&)> prepare;
  };
  const Case cases[] = {
      {"no IDE installed", [](TStandInIDE&) { TStandInIDE::Uninstall(); }},
      {"theming service missing after the About entry",
       [](TStandInIDE& ide) { ide.WithdrawService(IOTAIDEThemingServices::IID); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Play(NewestBuild());
    c.prepare(*ide);
    TLoadedDeliverable lib(DeliverablePath(NewestBuild()));
    EXPECT_FALSE(lib.Start());
    EXPECT_TRUE(ide->AboutBox().Entries().empty());
    EXPECT_EQ(ide->Theming().Notifiers().Count(), 0);
    // A later start of the same load works.
    Play(NewestBuild());
    EXPECT_TRUE(lib.Start());
  }
}
