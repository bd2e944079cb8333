#include "Bramblecast.Builds.h"
#include "Bramblecast.Utils.h"
#include "HelpersFixture.h"
#include "System.SysUtils.h"
#include "Winapi.Windows.h"

namespace {

// Variables of the process environment set for one test and removed after it.
class Paths : public HelpersTest {
 protected:
  void SetUp() override {
    HelpersTest::SetUp();
    project = ide->AddProject("/work/Tests/Tests.dproj");
    project->SetPlatform("Linux64");
    Set("BC_ROOT", "/opt/root");
    Set("BC_SUB", "sub");
    Set("BC_NESTED", "$(BC_ROOT)/$(BC_SUB)");
    // Each round adds a letter and never ends: x$(BC_PONG), then xy$(BC_PING), then xyx$(BC_PONG).
    Set("BC_PING", "x$(BC_PONG)");
    Set("BC_PONG", "y$(BC_PING)");
    Set("BC_SELF", "a$(bc_self)");
    // These two grow much faster: one BC_TWICE becomes two BC_HALF, then four BC_TWICE, then eight
    // BC_HALF.
    Set("BC_TWICE", "$(BC_HALF)$(BC_HALF)");
    Set("BC_HALF", "$(BC_TWICE)$(BC_TWICE)");
  }
  void TearDown() override {
    for (const auto& name : set_) SetEnvironmentVariable(name, nullptr);
    HelpersTest::TearDown();
  }
  void Set(const std::string& name, const std::string& value) {
    SetEnvironmentVariable(name, value);
    // Remembered so that TearDown can remove it; a variable set past this method would leak into
    // later tests.
    set_.push_back(name);
  }
  // Gives the exception's message, or a fixed text when nothing was raised, so a missing failure
  // shows up as an ordinary mismatch.
  static std::string Failure(const std::string& text, const Ref<IOTAProject>& p) {
    try {
      ExpandVariables(text, p);
      return "(expanded)";
    } catch (const Exception& e) {
      return e.Message();
    }
  }

  Ref<TStandInProject> project;

 private:
  std::vector<std::string> set_;
};

}  // namespace

// Whether a result is joined to the project folder is decided after expansion, and only for a text
// that held a variable: out/$(config) is joined, relative/folder is not. The cases need BC_UNSET,
// Platform and Config to be absent from the environment.
TEST_F(Paths, VariablesExpandFromTheProjectAndTheEnvironment) {
  struct {
    const char* Text;
    bool WithProject;
    const char* Expected;
  } cases[] = {
      {"$(BC_ROOT)/lib", true, "/opt/root/lib"},                 // an absolute folder stays absolute
      {"$(bc_root)/lib", false, "/opt/root/lib"},                // names ignore case
      {"$(BC_NESTED)/lib", true, "/opt/root/sub/lib"},           // values hold variables in turn
      {"$(BC_UNSET)/lib", true, "/lib"},                         // unset: the separator stays, absolute
      {"$(BC_UNSET)lib", true, "/work/Tests/lib"},               // a bare name joins the project folder
      {"$(BC_UNSET)lib", false, "lib"},                          // without a project it stays relative
      {"$(BC_SUB)/$(Platform)/$(CONFIG)", true, "/work/Tests/sub/Linux64/Debug"},
      {"out/$(config)/$(PLATFORM)", true, "/work/Tests/out/Debug/Linux64"},
      {"$(BC_UNSET)$(BC_ROOT)/x", true, "/opt/root/x"},          // made absolute by a later variable
      {"$(Platform)", false, ""},                                // no project: from the environment
      {"relative/folder", true, "relative/folder"},              // no variable: unchanged
      {"", true, ""},
      {"$(BC_ROOT)$(BC_ROOT)", false, "/opt/root/opt/root"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ExpandVariables(c.Text, c.WithProject ? Ref<IOTAProject>(project) : nullptr), c.Expected) << c.Text;
}

TEST_F(Paths, UnexpandableVariablesFailWithTheirName) {
  struct {
    const char* Text;
    const char* Message;
  } cases[] = {
      {"$(BC_ROOT/lib", "Could not expand variable $()"},         // no closing parenthesis
      {"lib/$(", "Could not expand variable $()"},
      {"$(BC_SELF)", "Could not expand variable $(BC_SELF)"},     // refers to itself
      {"$(BC_PING)", "Could not expand variable $(BC_PING)"},     // two that refer to each other
  };
  // A project makes no difference to these failures, so each text runs with and without one.
  for (const auto& c : cases) {
    EXPECT_EQ(Failure(c.Text, project), c.Message) << c.Text;
    EXPECT_EQ(Failure(c.Text, nullptr), c.Message) << c.Text;
  }
  // Two that double each other: the text outgrows the limit at one of them.
  EXPECT_TRUE(Failure("$(BC_TWICE)", nullptr).starts_with("Could not expand variable $(BC_"));
  // A very long value that would push the text past the limit; up to it the text expands.
  Set("BC_HUGE", std::string(MaxExpandedLength, 'h'));
  // The slash makes the text one character longer than the limit; the next line, at exactly the
  // limit, still expands.
  EXPECT_EQ(Failure("/$(BC_HUGE)", nullptr), "Could not expand variable $(BC_HUGE)");
  EXPECT_EQ(ExpandVariables("$(BC_HUGE)", nullptr).size(), MaxExpandedLength);
}

TEST_F(Paths, TheOldestIDENamesItsOnlyPlatformAndTheActiveConfiguration) {
  const TBuildInfo* oldest = FindBuild(150);
  // The build is dereferenced below, so a null must end the test here.
  ASSERT_TRUE(oldest);
  project->Options()->AddConfiguration("Test");
  project->Options()->Activate("Test");
  // The project is set to Linux64, yet this build answers Win32; the configuration still comes
  // from the project.
  EXPECT_EQ(ExpandVariables("$(Platform)/$(Config)", project, *oldest), "/work/Tests/Win32/Test");
  EXPECT_EQ(ExpandVariables("$(Platform)/$(Config)", project, ThisBuild()), "/work/Tests/Linux64/Test");
}

// Entries are joined to the project folder even without a variable, unlike in ExpandVariables:
// ../src becomes /work/Tests/../src. The empty entry between the two semicolons is kept and
// becomes the folder itself, /work/Tests/.
TEST_F(Paths, SearchPathsSplitAndExpandTheirEntries) {
  project->Options()->Active()->SetValue("DCC_UnitSearchPath", "../src;$(BC_ROOT)/lib;;$(Config)");
  // Only the active configuration counts: this value is missing from the result below, and an
  // empty active value does not fall back to it.
  project->Options()->Base()->SetValue("DCC_UnitSearchPath", "/inherited/not/read");
  EXPECT_EQ(GetUnitSearchPath(project), (TStringDynArray{"/work/Tests/../src", "/opt/root/lib", "/work/Tests/",
                                                           "/work/Tests/Debug"}));
  project->Options()->Active()->SetValue("DCC_UnitSearchPath", "");
  EXPECT_TRUE(GetUnitSearchPath(project).empty());
  EXPECT_TRUE(GetUnitSearchPath(nullptr).empty());
  project->Options()->Active()->SetValue("DCC_UnitSearchPath", "$(BC_SELF)");
  EXPECT_THROW(GetUnitSearchPath(project), Exception);

  // The library path expands for the current test project (none: the
  // environment's, unset, and a relative entry stays relative).
  ide->EnvironmentOptions().SetOptionValue("LibraryPath", "$(BC_ROOT)/$(Platform);lib/$(Config)");
  EXPECT_EQ(GetLibraryPath(), (TStringDynArray{"/opt/root/", "lib/"}));
  // This define is what makes the project the current test project, so the same library path now
  // gets its platform, configuration and folder.
  project->Options()->Active()->SetValue("DCC_Define", "BRAMBLECAST");
  EXPECT_EQ(GetLibraryPath(), (TStringDynArray{"/opt/root/Linux64", "/work/Tests/lib/Debug"}));

  // The browsing path expands without a project.
  ide->EnvironmentOptions().SetOptionValue("BrowsingPath", "$(BC_ROOT)/source;$(Config)");
  // $(Config) has no value here, and its entry stays in the list as an empty string.
  EXPECT_EQ(GetBrowsingPath(IDEService<IOTAServices>()->GetEnvironmentOptions()),
            (TStringDynArray{"/opt/root/source", ""}));
  EXPECT_TRUE(GetBrowsingPath(nullptr).empty());
  EXPECT_EQ(ConcatArrays({{"a"}, {}, {"b", "c"}}), (TStringDynArray{"a", "b", "c"}));
}

TEST_F(Paths, AFreshIDEExportsItsVariablesAndSeedsItsEnvironmentOptions) {
  // SetUp has already installed the IDE; it is taken out first so that the BDS value from before
  // the installation can be read.
  TStandInIDE::Uninstall();
  const std::string before = GetEnvironmentVariable("BDS");
  ide->Install();
  auto env = IDEService<IOTAServices>()->GetEnvironmentOptions();
  EXPECT_FALSE(OptionValueToBool(env->GetOptionValue("BackgroundCompilation")));
  EXPECT_TRUE(OptionValueToBool(env->GetOptionValue("ShowCompilerProgress")));
  EXPECT_TRUE(ide->EnvironmentOptions().Writes.empty()) << "seeding is no write";

  const std::string bds = ide->Variables().at("BDS");
  EXPECT_EQ(bds, "/opt/embarcadero/studio/22.0") << "the version of the base registry key";
  EXPECT_EQ(GetEnvironmentVariable("bdslib"), bds + "/lib");
  // Without a current test project the platform in the seeded library path would expand to
  // nothing.
  project->Options()->Active()->SetValue("DCC_Define", "BRAMBLECAST");
  EXPECT_EQ(GetLibraryPath(), (TStringDynArray{bds + "/lib/Linux64/release", bds + "/include"}));
  EXPECT_EQ(GetBrowsingPath(env), (TStringDynArray{bds + "/source/rtl/common", bds + "/source/rtl/sys"}));

  // A change made while the IDE is installed reaches the environment at once. It also outlasts an
  // uninstall: the next Install exports /elsewhere again.
  ide->SetVariable("BDS", "/elsewhere");
  EXPECT_EQ(ExpandVariables("$(BDS)/bin", nullptr), "/elsewhere/bin");
  TStandInIDE::Uninstall();
  EXPECT_EQ(GetEnvironmentVariable("BDS"), before) << "the environment is given back";
  // Also leaves the IDE installed for TearDown, which uninstalls it.
  ide->Install();
  EXPECT_EQ(GetEnvironmentVariable("BDS"), "/elsewhere");
}

TEST_F(Paths, TheEnvironmentHoldsOneVariablePerNameInAnyCase) {
  Set("Bc_Mixed", "one");
  EXPECT_EQ(GetEnvironmentVariable("BC_MIXED"), "one");
  Set("BC_MIXED", "two");
  EXPECT_EQ(GetEnvironmentVariable("bc_mixed"), "two");
  // getenv compares names exactly, so it can tell a replaced variable from a second one beside it.
  EXPECT_EQ(std::getenv("Bc_Mixed"), nullptr) << "the write replaced the other spelling";
  EXPECT_TRUE(SetEnvironmentVariable("BC_MIXED", nullptr));
  // Starts non-empty to show that a failed read clears the value.
  std::string value = "kept";
  EXPECT_FALSE(GetEnvironmentVariable("BC_MIXED", value));
  EXPECT_EQ(value, "");
  // An empty name and a name with an equals sign are refused, since the environment stores its
  // entries as NAME=value.
  EXPECT_FALSE(SetEnvironmentVariable("", "x"));
  EXPECT_FALSE(SetEnvironmentVariable("A=B", "x"));
  EXPECT_EQ(GetEnvironmentVariable(""), "");
}
