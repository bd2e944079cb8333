#include "Bramblecast.Utils.h"
#include "HelpersFixture.h"

namespace {

using Projects = HelpersTest;

// A TMS WEB Core project: its base configuration says so.
void MakeWebProject(const Ref<TStandInProject>& project) { project->Options()->Base()->SetValue("TMSWebProject", "2"); }

}  // namespace

TEST_F(Projects, TestProjectsAreRecognisedByTheirDefine) {
  struct {
    const char* Name;
    const char* Defines;       // the active configuration's own defines
    const char* BaseDefines;   // the base configuration's
    bool IsPackage;
    bool Expected;
  } cases[] = {
      {"lower case with blanks, between others", "DEBUG; bramblecast ;TRACE", "", false, true},
      {"alone", "BRAMBLECAST", "", false, true},
      {"absent", "DEBUG;TRACE", "", false, false},
      {"no defines", "", "", false, false},
      {"a define that only begins with it", "BRAMBLECAST_X;DEBUG", "", false, false},
      {"a define that only contains it", "NOBRAMBLECAST", "", false, false},
      {"a package never is one", "BRAMBLECAST", "", true, false},
      {"inherited from the base", "DEBUG;$(DCC_Define)", "BRAMBLECAST", false, true},
      {"inherited, absent at the base", "DEBUG;$(DCC_Define)", "RELEASE", false, false},
  };
  for (const auto& c : cases) {
    auto project = ide->AddProject(std::string("/p/") + c.Name + ".dproj", c.IsPackage);
    // An empty entry in the table leaves the value unset instead of writing an empty one. With
    // both set, "DEBUG;$(DCC_Define)" over a base of "BRAMBLECAST" gives DEBUG and BRAMBLECAST.
    if (*c.Defines) project->Options()->Active()->SetValue("DCC_Define", c.Defines);
    if (*c.BaseDefines) project->Options()->Base()->SetValue("DCC_Define", c.BaseDefines);
    EXPECT_EQ(IsTestProject(project), c.Expected) << c.Name;
    // HasDefine looks at the defines alone, so it also finds the one in the package row, where
    // IsTestProject says no. The spelling "Bramblecast" shows that case does not count.
    EXPECT_EQ(HasDefine(project, "Bramblecast"), c.Expected || c.IsPackage) << c.Name;
    EXPECT_FALSE(IsTmsWebProject(project)) << c.Name;
  }
}

TEST_F(Projects, NoProjectNoOptionsAndUnreadableOptionsAreNoTestProjects) {
  EXPECT_FALSE(IsTestProject(nullptr));
  EXPECT_FALSE(IsTmsWebProject(nullptr));
  EXPECT_TRUE(GetDefines(nullptr).empty());
  EXPECT_EQ(GetProjectOption(nullptr, "Defines"), "");

  auto bare = ide->AddProject("/p/Bare.dproj");
  bare->Options()->Active()->SetValue("DCC_Define", "BRAMBLECAST");
  // The define is written first, so the answers below show that it is not reached once the project
  // offers no options.
  bare->SetHasOptions(false);
  EXPECT_FALSE(IsTestProject(bare));
  EXPECT_FALSE(IsPackage(bare));
  EXPECT_TRUE(GetDefines(bare).empty());

  // An option that was never written reads empty, which is no package (and
  // raises nothing); a value that is no Boolean raises, which the test-project
  // check swallows.
  auto unset = ide->AddProject("/p/Unset.dproj");
  unset->Options()->Base()->RemoveValue("GenPackage");
  unset->Options()->Active()->SetValue("DCC_Define", "BRAMBLECAST");
  EXPECT_NO_THROW(EXPECT_FALSE(IsPackage(unset)));
  EXPECT_TRUE(IsTestProject(unset));
  unset->Options()->Base()->SetValue("GenPackage", "maybe");
  EXPECT_THROW(IsPackage(unset), EVariantTypeCastError);
  // The define is still set; the unreadable GenPackage alone turns the answer from true to false.
  EXPECT_FALSE(IsTestProject(unset));
  EXPECT_FALSE(IsTmsWebProject(unset));

  // Options without build configurations: defines still count, configuration values are empty.
  auto flat = ide->AddProject("/p/Flat.dproj");
  flat->Options()->Active()->SetValue("DCC_Define", "BRAMBLECAST");
  flat->Options()->Base()->SetValue("TMSWebProject", "2");
  flat->Options()->SetOffersConfigurations(false);
  // GetProjectOption reads through the configurations and so finds nothing here, while the define
  // still reaches IsTestProject.
  EXPECT_EQ(GetProjectOption(flat, "DCC_Define"), "");
  EXPECT_FALSE(IsTmsWebProject(flat));
  EXPECT_TRUE(IsTestProject(flat));
}

TEST_F(Projects, WebProjectsAreTestProjectsOnlyByTheirWebDefines) {
  auto web = ide->AddProject("/p/Web.dproj");
  MakeWebProject(web);
  web->Options()->Active()->SetValue("DCC_Define", "BRAMBLECAST");
  EXPECT_TRUE(IsTmsWebProject(web));
  EXPECT_FALSE(IsTestProject(web)) << "its Defines are not consulted";

  web->Options()->Active()->SetValue("TMSWebDefines", "DEBUG; Bramblecast");
  EXPECT_TRUE(IsTestProject(web));
  EXPECT_TRUE(HasTmsWebDefine(web, "BRAMBLECAST"));

  // Only the base configuration's own value, exactly "2", makes a web project.
  auto other = ide->AddProject("/p/Other.dproj");
  other->Options()->Active()->SetValue("TMSWebProject", "2");
  EXPECT_FALSE(IsTmsWebProject(other));
  // The value now stands at the base, but it is compared untrimmed, so the trailing blank rules it
  // out.
  other->Options()->Base()->SetValue("TMSWebProject", "2 ");
  EXPECT_FALSE(IsTmsWebProject(other));

  auto package = ide->AddProject("/p/WebPackage.dproj", true);
  MakeWebProject(package);
  package->Options()->Active()->SetValue("TMSWebDefines", "BRAMBLECAST");
  // Being a package outweighs the web setting, although both the base value and the web define are
  // present.
  EXPECT_FALSE(IsTmsWebProject(package));
  EXPECT_FALSE(IsTestProject(package));
}

TEST_F(Projects, AValueThatRefersToItselfIsCompletedFromTheParentChain) {
  auto project = ide->AddProject("/p/Web.dproj");
  auto options = project->Options();
  auto test = options->AddConfiguration("Test", "Debug");
  options->Activate("Test");
  options->Base()->SetValue("TMSWebDefines", "BASE;$(TMSWebDefines)");
  options->Configuration("Debug")->SetValue("TMSWebDefines", "DEBUG;$(TMSWebDefines)");
  // Both references are replaced by Debug's completed value "DEBUG;BASE;", which gives
  // "DEBUG;BASE;" + ";TEST;" + "DEBUG;BASE;". The doubled semicolon is kept, so whoever splits
  // such a list must expect empty entries.
  test->SetValue("TMSWebDefines", "$(TMSWebDefines);TEST;$(TMSWebDefines)");

  EXPECT_EQ(GetConfigValue(options->Base(), "TMSWebDefines"), "BASE;") << "at the base the reference is empty";
  EXPECT_EQ(GetConfigValue(options->Configuration("Debug"), "TMSWebDefines"), "DEBUG;BASE;");
  EXPECT_EQ(GetConfigValue(test, "TMSWebDefines"), "DEBUG;BASE;;TEST;DEBUG;BASE;");
  // The project's option is the active configuration's value, and Test was activated above.
  EXPECT_EQ(GetProjectOption(project, "TMSWebDefines"), "DEBUG;BASE;;TEST;DEBUG;BASE;");
  // The reference is compared with case: another spelling stays as written.
  test->SetValue("TMSWebDefines", "$(tmswebdefines)");
  EXPECT_EQ(GetConfigValue(test, "TMSWebDefines"), "$(tmswebdefines)");
  // A value of its own that does not refer to itself hides the parent's.
  test->SetValue("TMSWebDefines", "OWN");
  EXPECT_EQ(GetProjectOption(project, "TMSWebDefines"), "OWN");
  EXPECT_EQ(GetConfigValue(nullptr, "TMSWebDefines"), "");
}

TEST_F(Projects, TheActiveTestProjectIsTheActiveOneOrTheFirstTestProjectOfTheGroup) {
  EXPECT_FALSE(GetProjectGroup());
  EXPECT_FALSE(GetActiveTestProject());

  auto first = ide->AddProject("/p/App.dproj");
  auto second = ide->AddProject("/p/Lib.dproj", true);
  auto third = ide->AddProject("/p/Tests.dproj");
  auto fourth = ide->AddProject("/p/MoreTests.dproj");
  // The package gets the define too, so that only its kind can be the reason it is passed over.
  for (const auto& p : {second, third, fourth}) p->Options()->Active()->SetValue("DCC_Define", "BRAMBLECAST");
  EXPECT_EQ(GetProjectGroup(), Ref<IOTAProjectGroup>(ide->Group()));
  ASSERT_EQ(ide->Group()->GetActiveProject(), Ref<IOTAProject>(first));
  // The active project, App, is no test project, so the group is searched in order: App, Lib, then
  // Tests.
  EXPECT_EQ(GetActiveTestProject(), Ref<IOTAProject>(third)) << "the package is skipped";

  ide->Group()->SetActiveProject(fourth);
  // An active test project wins over Tests, which comes earlier in the group.
  EXPECT_EQ(GetActiveTestProject(), Ref<IOTAProject>(fourth));

  for (const auto& p : {third, fourth}) p->Options()->Active()->SetValue("DCC_Define", "");
  // Lib still carries the define, but a package is not taken even as the last choice.
  EXPECT_FALSE(GetActiveTestProject());
}

TEST_F(Projects, WithoutTheIDEsServicesThereIsNoGroup) {
  TStandInIDE::Uninstall();
  // Without the services the answer is an empty reference, not an exception.
  EXPECT_FALSE(GetProjectGroup());
  EXPECT_FALSE(GetActiveTestProject());
}
