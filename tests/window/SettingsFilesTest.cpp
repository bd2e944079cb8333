// The per-run settings files: what the window writes beside the test program
// before a run, when it rewrites them and whom it tells.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>

#include "Bramblecast.Listener.Base.h"
#include "Bramblecast.Engine.Impl.h"
#include "System.Win.Registry.h"
#include "Vcl.Dialogs.h"
#include "WindowFixture.h"

namespace {

// A listener that writes a value of its own and records each notification.
class TNotedListener : public TBramblecastListenerBase {
 public:
  TNotedListener() : TBramblecastListenerBase(nullptr) {}
  // Writes nothing while Value is empty, so the tests that compare the whole ini see only what the
  // window's own listener wrote.
  void WriteSettings(const Ref<IOTAProject>&, TCustomIniFile& ini) override {
    if (!Value.empty()) ini.WriteString("Other", "Value", Value);
  }
  // Keeps each file name in order, so the size of Written tells how often the window gave notice.
  void SettingsWritten(const Ref<IOTAProject>&, const std::string& fileName) override { Written.push_back(fileName); }
  std::string Value;
  std::vector<std::string> Written;
};

class SettingsFilesTest : public WindowTest {
 protected:
  // The window has to exist before a listener can be added to it, and this one therefore comes
  // after those the window already has.
  void SetUp() override {
    WindowTest::SetUp();
    CreateWindow();
    noted = MakeRef<TNotedListener>();
    window->AddListener(noted);
  }
  // Asks for the port at each call, since it is known only once the listener runs.
  std::string BaseUrl() const { return "http://127.0.0.1:" + std::to_string(Port()); }
  void MakeWebProject(const std::string& outputPath) {
    project->Options()->Base()->SetValue("TMSWebProject", "2");
    project->Options()->Base()->SetValue("TMSWebDefines", "BRAMBLECAST");
    project->Options()->Base()->SetValue("TMSWebOutputPath", outputPath);
  }
  Ref<TNotedListener> noted;
};

TEST_F(SettingsFilesTest, TheIniNamesTheListenerAndKeepsWhatItDoesNotOwn) {
  // Opening a stream creates no folders, so the ini's folder is made first.
  fs::create_directories(fs::path(IniFile()).parent_path());
  std::ofstream(IniFile(), std::ios::binary) << "; the test program's own\r\n[Runner]\r\nLevel=3\r\n";
  window->WriteSettingsFile(project);
  // The whole text is compared: the comment and the foreign section stay as they were, and the new
  // section follows after a blank line.
  EXPECT_EQ(ReadFile(IniFile()),
            "; the test program's own\r\n[Runner]\r\nLevel=3\r\n\r\n[Config]\r\nBaseUrl=" + BaseUrl() + "\r\n");
  EXPECT_EQ(noted->Written, std::vector<std::string>{IniFile()});
}

TEST_F(SettingsFilesTest, ARunWritesTheFileIntoAFolderItCreates) {
  // Makes sure the folder is missing, or the test would not show that the run creates it.
  ASSERT_FALSE(fs::exists(fs::path(IniFile()).parent_path()));
  window->actRunAllTests.Execute();
  ASSERT_EQ(Engine().Runs.size(), 1u);
  EXPECT_EQ(ReadFile(IniFile()), "[Config]\r\nBaseUrl=" + BaseUrl() + "\r\n");
}

// Notice goes out when a value changed or when the pair of platform and configuration differs from
// the last one told. Each step below adds one notice or none.
TEST_F(SettingsFilesTest, AnUnchangedFileIsNotRewrittenAndTellsNoOneUntilThePlatformOrConfigurationChanges) {
  window->WriteSettingsFile(project);
  const auto written = fs::last_write_time(IniFile());
  // Moves the file's time back an hour, so a rewrite would show even where file times are coarse.
  fs::last_write_time(IniFile(), written - std::chrono::hours(1));
  window->WriteSettingsFile(project);
  EXPECT_EQ(fs::last_write_time(IniFile()), written - std::chrono::hours(1)) << "nothing was written";
  EXPECT_EQ(noted->Written.size(), 1u);

  project->SetPlatform("Win64");
  window->WriteSettingsFile(project);
  // The second call finds platform and file unchanged, so two calls raise the count by only one,
  // from 1 to 2.
  window->WriteSettingsFile(project);
  EXPECT_EQ(noted->Written.size(), 2u) << "a new platform is told once";

  project->Options()->SetActiveConfiguration(project->Options()->Configuration("Release"));
  window->WriteSettingsFile(project);
  EXPECT_EQ(noted->Written.size(), 3u);

  // A project change forgets the last key.
  window->SetProject(project);
  // Platform and configuration are those of the third notice, yet a fourth is due because
  // SetProject was called, even with the same project.
  window->WriteSettingsFile(project);
  EXPECT_EQ(noted->Written.size(), 4u);
}

TEST_F(SettingsFilesTest, AChangedValueIsWrittenAndTellsEveryListener) {
  window->WriteSettingsFile(project);
  noted->Value = "changed";
  // The platform and configuration are the same as before, so the second notice is due to the
  // changed value alone.
  window->WriteSettingsFile(project);
  EXPECT_EQ(noted->Written.size(), 2u);
  EXPECT_EQ(TIniFile(IniFile()).ReadString("Other", "Value", ""), "changed");
}

TEST_F(SettingsFilesTest, AListenerThatDoesNotListenRemovesTheUrlWhichAloneCountsAsNoChange) {
  window->WriteSettingsFile(project);
  ASSERT_EQ(noted->Written.size(), 1u);
  // Another program's server holds the only port of the new range.
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  // The port stays 0, so the system picks a free one, which getsockname reads back below.
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_ANY);
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(listen(fd, 1), 0);
  socklen_t len = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  TBramblecastSettings blocked = settings;
  // Narrows the range to the one port that is taken, so the listener has nowhere to go. ntohs is
  // needed because the socket address holds the port in network byte order.
  blocked.PortMin = blocked.PortMax = ntohs(a.sin_port);
  window->ApplySettings(blocked);
  ASSERT_FALSE(Listener().Listening());

  window->WriteSettingsFile(project);
  // Only the entry goes; the emptied section keeps its header.
  EXPECT_EQ(ReadFile(IniFile()), "[Config]\r\n");
  // Still the one notice from the start: a removed value does not count as a change.
  EXPECT_EQ(noted->Written.size(), 1u);
  // The socket is closed last, because the port has to stay taken while the window writes.
  close(fd);
}

// Written as it is, the value would put a second [Config] section with its own BaseUrl into the
// file. The line breaks are dropped and the rest is joined into one line, so the real entry keeps
// its value.
TEST_F(SettingsFilesTest, CrOrLfInAValueNeverStartsAnotherEntry) {
  noted->Value = "a\r\n[Config]\r\nBaseUrl=http://evil:1";
  window->WriteSettingsFile(project);
  TIniFile ini(IniFile());
  EXPECT_EQ(ini.ReadString("Other", "Value", ""), "a[Config]BaseUrl=http://evil:1");
  EXPECT_EQ(ini.ReadString("Config", "BaseUrl", ""), BaseUrl());
}

TEST_F(SettingsFilesTest, ATargetThatIsNoFullPathWritesNothingAndTheRunDoesNotStart) {
  // A bare name and a relative path. Both would end up relative to the current folder, which is
  // why the end of the test looks for leftovers there.
  for (const char* target : {"Tests.exe", "bin/Tests.exe"}) {
    project->Options()->SetTargetName(target);
    EXPECT_THROW(window->WriteSettingsFile(project), Exception) << target;
    // Forgets the dialogs of the pass before, so the one counted below belongs to this target.
    TDialogHost::Instance().Clear();
    // The direct call above throws, while the action turns the same error into a dialog and starts
    // no run.
    window->actRunAllTests.Execute();
    EXPECT_TRUE(Engine().Runs.empty()) << target;
    ASSERT_EQ(TDialogHost::Instance().Shown().size(), 1u);
    EXPECT_EQ(TDialogHost::Instance().Shown()[0].DlgType, TMsgDlgType::mtError);
  }
  EXPECT_FALSE(fs::exists("BramblecastSettings.ini"));
  EXPECT_FALSE(fs::exists("bin"));
  EXPECT_TRUE(noted->Written.empty());
}

TEST_F(SettingsFilesTest, AFolderThatCannotBeMadeRaisesAndKeepsTheRunFromStarting) {
  // A plain file takes the name that the folder needs, so creating the folder must fail.
  std::ofstream(dir.File("bin")) << "a file where the folder should be";
  EXPECT_THROW(window->WriteSettingsFile(project), Exception);
  window->actRunAllTests.Execute();
  EXPECT_TRUE(Engine().Runs.empty());
}

TEST_F(SettingsFilesTest, AWebProjectGetsTheJsonFileInItsResolvedOutputFolder) {
  struct TCase {
    std::string Option;
    std::string Folder;  // relative to the project's folder, or absolute
  };
  // The rows mix both kinds of slash and different spellings of the variables. A relative path
  // starts at the project's folder src, an absolute one is used as it is.
  const TCase cases[] = {
      {"$(Platform)\\$(Config)", "src/TMSWeb/Debug"},
      {"$(platformtmsweb)/$(CONFIG)/www", "src/TMSWeb/Debug/www"},
      {dir.File("web/$(Config)"), dir.File("web/Debug")},
  };
  for (const TCase& c : cases) {
    MakeWebProject(c.Option);
    window->WriteSettingsFile(project);
    const fs::path folder = fs::path(c.Folder).is_absolute() ? fs::path(c.Folder) : dir.Path() / c.Folder;
    EXPECT_EQ(ReadFile((folder / "BramblecastSettings.json").string()), "{ \"baseUrl\": \"" + BaseUrl() + "\" }")
        << c.Option;
  }
}

TEST_F(SettingsFilesTest, TheJsonValueIsEscapedAndEmptyWhenTheListenerDoesNotListen) {
  MakeWebProject(dir.File("web"));
  fs::create_directories(fs::path(IniFile()).parent_path());
  // An old value already sits in the ini, and the JSON must show the listener's text instead.
  TIniFile(IniFile()).WriteString("Config", "BaseUrl", "stale");
  // A listener after the HTTP one overwrites the URL with a text that needs escaping.
  class TQuoting : public TBramblecastListenerBase {
   public:
    TQuoting() : TBramblecastListenerBase(nullptr) {}
    // Called after the HTTP listener because it was added later, so its value replaces the real
    // URL.
    void WriteSettings(const Ref<IOTAProject>&, TCustomIniFile& ini) override {
      ini.WriteString("Config", "BaseUrl", Url);
    }
    std::string Url;
  };
  auto quoting = MakeRef<TQuoting>();
  // The text holds one quote and one backslash; each needs a backslash before it in the JSON.
  quoting->Url = R"(http://h"o\st:1)";
  window->AddListener(quoting);
  window->WriteSettingsFile(project);
  EXPECT_EQ(ReadFile(dir.File("web/BramblecastSettings.json")), R"({ "baseUrl": "http://h\"o\\st:1" })");

  quoting->Url.clear();
  std::ofstream(IniFile(), std::ios::trunc) << "";
  // An empty value is removed by nobody: write none at all.
  class TRemoving : public TBramblecastListenerBase {
   public:
    TRemoving() : TBramblecastListenerBase(nullptr) {}
    // Runs last of all, so the key is gone by the time the JSON is made; the file must still name
    // baseUrl, with an empty value.
    void WriteSettings(const Ref<IOTAProject>&, TCustomIniFile& ini) override { ini.DeleteKey("Config", "BaseUrl"); }
  };
  window->AddListener(MakeRef<TRemoving>());
  window->WriteSettingsFile(project);
  EXPECT_EQ(ReadFile(dir.File("web/BramblecastSettings.json")), R"({ "baseUrl": "" })");
}

TEST_F(SettingsFilesTest, AWebOutputPathFromTheRegistryOrNoneAtAll) {
  // With neither an option nor a registry value there is no output folder, so no JSON is written.
  MakeWebProject("");
  window->WriteSettingsFile(project);
  EXPECT_FALSE(fs::exists(dir.File("src/BramblecastSettings.json")));
  EXPECT_EQ(ReadFile(IniFile()), "[Config]\r\nBaseUrl=" + BaseUrl() + "\r\n") << "the ini is written all the same";

  TRegistry registry;
  ASSERT_TRUE(registry.OpenKey("\\Software\\TMSSoftware\\TMS WEB Core", true));
  // A relative path with a variable, resolved like the project option: out\$(Config) becomes
  // src/out/Debug.
  registry.WriteString("OutputPath", "out\\$(Config)");
  registry.CloseKey();
  window->WriteSettingsFile(project);
  EXPECT_TRUE(fs::exists(dir.File("src/out/Debug/BramblecastSettings.json")));

  // A variable nobody resolves names no real folder: no file.
  MakeWebProject("$(ProjectDir)\\www");
  window->WriteSettingsFile(project);
  // Looks for two names because a backslash is an ordinary character on POSIX systems: a folder
  // $(ProjectDir), or one folder with the whole text as its name.
  EXPECT_FALSE(fs::exists(dir.File("src/$(ProjectDir)")));
  EXPECT_FALSE(fs::exists(dir.File("src/$(ProjectDir)\\www")));
  ASSERT_TRUE(registry.OpenKey("\\Software\\TMSSoftware\\TMS WEB Core", false));
  // Removes the value again so that a later test does not find an output path it never set.
  registry.DeleteValue("OutputPath");
}

TEST(CachedIniFile, WritesOnlyChangedValuesAndRemembersIt) {
  TTempDir dir;
  const std::string file = dir.File("s.ini");
  // Written through another object first, so the cached one has to compare with what is already in
  // the file.
  TIniFile(file).WriteString("Config", "BaseUrl", "http://a:1");
  TCachedIniFile ini(file);
  ini.WriteString("Config", "BaseUrl", "http://a:1");
  EXPECT_FALSE(ini.Modified());
  ini.DeleteKey("Config", "Missing");
  ini.DeleteKey("Config", "BaseUrl");
  EXPECT_FALSE(ini.Modified()) << "removing is no change";
  ini.WriteString("Config", "BaseUrl", "");
  EXPECT_FALSE(ini.Modified()) << "an absent key reads as empty";
  ini.WriteString("Config", "BaseUrl", "http://A:1");
  EXPECT_TRUE(ini.Modified()) << "values compare with case";
  // Reads through a new object while the first is still alive, so the change must already have
  // reached the file.
  EXPECT_EQ(TIniFile(file).ReadString("Config", "BaseUrl", ""), "http://A:1");
}

TEST(PlatformConfig, IsThePlatformAndTheConfiguration) {
  Ref<TStandInIDE> ide = MakeRef<TStandInIDE>();
  // There is no fixture here, so the test installs the IDE itself and has to uninstall it at the
  // end.
  ide->Install();
  Ref<TStandInProject> p = ide->AddProject("/p/Tests.dproj");
  p->SetPlatform("Win64");
  EXPECT_EQ(GetPlatformConfig(p), "Win64\\Debug");
  TStandInIDE::Uninstall();
}

}  // namespace

namespace {

TEST_F(WindowTest, WithTheRealEngineARunWritesTheFileInTheRunsConfigurationAndTheWindowLetsGoOfIt) {
  Ref<TBramblecastEngine> real = MakeRef<TBramblecastEngine>();
  // The run is made under this configuration, although Debug is the active one before and after.
  project->Options()->AddConfiguration("Test");
  project->Options()->SetTargetName("");  // the target follows the active configuration
  std::vector<std::string> seen;
  // Notes the configuration at the very moment the IDE is asked to run, as it is switched back by
  // the time Execute returns.
  ide->MainWindow().OnAction = [&](const std::string& action) {
    seen.push_back(action + " " + ide->GetActiveProject()->GetConfiguration());
  };
  // Built by hand because the real engine has to be in place before the project is set.
  window = new TBramblecastForm();
  window->SetEngine(real);
  window->LoadSettings();
  window->SetProject(project);
  window->actRunAllTests.Execute();

  EXPECT_EQ(seen, std::vector<std::string>{"RunRunNoDebugCommand Test"});
  // The path contains Test, so the file must be written after the engine has switched the
  // configuration and not before.
  const std::string ini = dir.File("src/Win32/Test/BramblecastSettings.ini");
  EXPECT_EQ(TIniFile(ini).ReadString("Config", "BaseUrl", ""), "http://127.0.0.1:" + std::to_string(Port()));
  EXPECT_EQ(project->GetConfiguration(), "Debug") << "the configuration is restored";

  // The test still holds its own reference to the engine, so it can ask afterwards whether the
  // window has taken back its handler and project.
  FreeWindow();
  EXPECT_FALSE(real->GetOnRunStarting()) << "the engine no longer calls into the window";
  EXPECT_FALSE(real->GetProject());
}

}  // namespace
