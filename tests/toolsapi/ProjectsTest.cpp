#include <gtest/gtest.h>

#include "Recorders.h"

namespace {

using StandInProjects = StandInTest;

// Asks the project's options for their configurations interface. The result is null when the
// options exist but offer no configurations, which the package test below relies on.
Ref<IOTAProjectOptionsConfigurations> Configurations(const Ref<IOTAProject>& project) {
  return Supports<IOTAProjectOptionsConfigurations>(project->GetProjectOptions());
}

}  // namespace

TEST_F(StandInProjects, TheGroupBroadcastsEachChangeOfItsActiveProject) {
  ide->AddNotifier(Recorder<TIDERecorder>("ide"));
  auto first = ide->AddProject("/p/First.dproj");
  auto second = ide->AddProject("/p/Second.dproj");
  Ref<IOTAProjectGroup> group = IDEService<IOTAModuleServices>()->MainProjectGroup();
  EXPECT_EQ(group->GetProjectCount(), 2);
  EXPECT_EQ(group->GetActiveProject(), Ref<IOTAProject>(first)) << "the first project of a group is active";

  group->SetActiveProject(second);
  group->SetActiveProject(second);  // no change: no broadcast
  // Three steps could have broadcast besides the repeated one, but two did: adding First made it
  // active, adding Second changed nothing, and the first SetActiveProject call switched to Second.
  EXPECT_EQ(TakeLog(), (TLog{"ide.File9:/p/First.dproj", "ide.File9:/p/Second.dproj"}));

  // Taking the active project out: its file closes, its notifiers hear it is
  // destroyed, and another project becomes active.
  second->AddNotifier(Recorder<TProjectRecorder>("second"));
  ide->Group()->RemoveProject(second);
  EXPECT_EQ(TakeLog(), (TLog{"ide.File2:/p/Second.dproj", "second.Destroyed", "ide.File9:/p/First.dproj"}));
  // The lookup ignores case: the module was added as "/p/First.dproj".
  EXPECT_EQ(IDEService<IOTAModuleServices>()->FindModule("/P/FIRST.DPROJ"), Ref<IOTAModule>(first));

  ide->CloseProjectGroup();
  EXPECT_FALSE(IDEService<IOTAModuleServices>()->MainProjectGroup());
  EXPECT_FALSE(IDEService<IOTAModuleServices>()->GetActiveProject());
  // Only First is closed here, as Second has already left the group. The empty name after File9
  // tells that no project is active any longer.
  EXPECT_EQ(TakeLog(), (TLog{"ide.File2:/p/First.dproj", "ide.File9:"}));
}

TEST_F(StandInProjects, ConfigurationValuesInheritFromTheParentAndResolveReferencesToThemselves) {
  auto project = ide->AddProject("/p/Tests.dproj");
  auto options = project->Options();
  // Builds the chain Test, Debug, Base, so a value missing in Test is sought in Debug and then in
  // Base.
  auto test = options->AddConfiguration("Test", "Debug");
  options->Base()->SetValue("DCC_Define", "BASE");
  options->Configuration("Debug")->SetValue("DCC_Define", "DEBUG;$(DCC_Define)");
  options->Base()->SetValue("DCC_UnitSearchPath", "..\\src");

  struct {
    const char* Name;
    bool Inherited;
    const char* Value;
  } cases[] = {
      {"DCC_Define", false, ""},                      // Test has no value of its own
      {"DCC_Define", true, "DEBUG;$(DCC_Define)"},    // the nearest value as written
      {"dcc_define", true, "DEBUG;$(DCC_Define)"},    // names ignore case
      {"DCC_UnitSearchPath", true, "..\\src"},        // from the base, two levels up
      {"TMSWebProject", true, ""},                    // nowhere
      {"Defines", true, "DEBUG;$(DCC_Define)"},       // another name of the same option
  };
  for (const auto& c : cases) EXPECT_EQ(test->GetValue(c.Name, c.Inherited), c.Value) << c.Name << c.Inherited;
  EXPECT_EQ(test->GetParent(), Ref<IOTABuildConfiguration>(options->Configuration("Debug")));
  EXPECT_FALSE(options->Base()->GetParent());

  // Read through the options: the active configuration's value with the
  // self-references resolved where they were written; "Defines" is the same option.
  options->Activate("test");
  // Test has no value yet, so Debug's applies: in "DEBUG;$(DCC_Define)" the reference stands for
  // the value inherited at that level, BASE.
  EXPECT_EQ(project->GetProjectOptions()->GetOptionValue("DCC_Define"), "DEBUG;BASE");
  test->SetValue("DCC_Define", "$(DCC_Define);TEST");
  // One level more: Test's reference becomes "DEBUG;BASE", and ";TEST" follows it.
  EXPECT_EQ(project->GetProjectOptions()->GetOptionValue("Defines"), "DEBUG;BASE;TEST");
  options->Base()->RemoveValue("DCC_Define");
  // With Base's value gone, the reference in Debug becomes empty but its semicolon stays: "DEBUG;"
  // plus ";TEST".
  EXPECT_EQ(project->GetProjectOptions()->GetOptionValue("Defines"), "DEBUG;;TEST");
}

TEST_F(StandInProjects, TheActiveConfigurationIsChosenAmongTheProjectsOwnAndNamesTheTarget) {
  auto project = ide->AddProject("/work/Tests/Tests.dproj");
  auto other = ide->AddProject("/work/Other/Other.dproj");
  Ref<IOTAProjectOptionsConfigurations> configs = Configurations(project);
  ASSERT_TRUE(configs);
  // Asserted, not just expected, because index 2 is used further down.
  ASSERT_EQ(configs->GetConfigurationCount(), 3);
  EXPECT_EQ(configs->GetConfiguration(0)->GetName(), "Base");
  EXPECT_EQ(configs->GetBaseConfiguration(), configs->GetConfiguration(0));
  // An index one past the end gives null.
  EXPECT_FALSE(configs->GetConfiguration(3));
  EXPECT_EQ(project->GetConfiguration(), "Debug");
  EXPECT_EQ(project->GetPlatform(), "Win32");
  // Built from the project's folder, platform, configuration and base name.
  EXPECT_EQ(project->GetProjectOptions()->GetTargetName(), "/work/Tests/Win32/Debug/Tests.exe");

  configs->SetActiveConfiguration(configs->GetConfiguration(2));
  configs->SetActiveConfiguration(Configurations(other)->GetConfiguration(1));  // not this project's: ignored
  project->SetPlatform("Win64");
  EXPECT_EQ(configs->GetActiveConfiguration()->GetName(), "Release");
  EXPECT_EQ(project->GetProjectOptions()->GetTargetName(), "/work/Tests/Win64/Release/Tests.exe");
  // One entry: neither the initial Debug nor the ignored foreign configuration counts as an
  // activation.
  EXPECT_EQ(project->Options()->Activations, std::vector<std::string>{"Release"});

  project->Options()->SetTargetName("/out/Tests.exe");
  EXPECT_EQ(project->GetProjectOptions()->GetTargetName(), "/out/Tests.exe");
}

TEST_F(StandInProjects, APackageSaysSoAndAProjectMayHaveNoOptionsOrNoConfigurations) {
  auto program = ide->AddProject("/p/Tests.dproj");
  auto package = ide->AddProject("/p/Pkg.dproj", true);
  EXPECT_FALSE(OptionValueToBool(program->GetProjectOptions()->GetOptionValue("GenPackage")));
  EXPECT_TRUE(OptionValueToBool(package->GetProjectOptions()->GetOptionValue("GenPackage")));
  package->Options()->SetOffersConfigurations(false);
  EXPECT_TRUE(package->GetProjectOptions());
  // The options object is still there; it just no longer offers this interface.
  EXPECT_FALSE(Configurations(package));
  program->SetHasOptions(false);
  EXPECT_FALSE(program->GetProjectOptions());
}

TEST_F(StandInProjects, ProjectNotifiersHearSavesModificationsAndChangesOfTheFileList) {
  auto project = ide->AddProject("/p/Tests.dproj");
  // Kept in a variable so that its answer can be changed after it was added.
  auto notifier = Recorder<TProjectRecorder>("p");
  project->AddNotifier(notifier);
  project->AddFile("/p/Unit1.pas");
  project->RenameFile("/p/Unit1.pas", "/p/Main.pas");
  project->MarkModified();
  EXPECT_TRUE(project->Modified());
  EXPECT_TRUE(project->Save());
  EXPECT_FALSE(project->Modified());
  EXPECT_EQ(project->GetCompleteFileList(), (std::vector<std::string>{"/p/Tests.dproj", "/p/Main.pas"}));
  project->RemoveFile("/p/Main.pas");
  // A save asks CheckOverwrite first, then announces BeforeSave and AfterSave.
  EXPECT_EQ(TakeLog(), (TLog{"p.Added:/p/Unit1.pas", "p.Renamed:/p/Unit1.pas>/p/Main.pas", "p.Modified",
                             "p.CheckOverwrite", "p.BeforeSave", "p.AfterSave", "p.Removed:/p/Main.pas"}));

  notifier->AllowOverwrite = false;
  EXPECT_FALSE(project->Save());
  // A refused overwrite ends the save before BeforeSave.
  EXPECT_EQ(TakeLog(), (TLog{"p.CheckOverwrite"}));
}
