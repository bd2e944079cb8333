#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "Host.Projects.h"
#include "TestSupport.h"

namespace fs = std::filesystem;

namespace {

// A copy of the sample project in a fresh folder, opened in a stand-in IDE.
struct SampleProject {
  // Declared first because folder is built from it, and destroyed last, so the files outlive the
  // IDE and the project.
  TTempDir dir;
  Ref<TStandInIDE> ide = MakeRef<TStandInIDE>();
  Ref<TStandInProject> project;
  TProjectFile file;
  fs::path folder = dir.Path() / "SampleTests";

  SampleProject() {
    fs::copy(fs::path(BRAMBLECAST_SOURCE_DIR) / "samples/SampleTests", folder, fs::copy_options::recursive);
    file = ReadProjectFile((folder / "SampleTests.dproj").string());
    project = OpenProjectFile(*ide, file);
  }
  ~SampleProject() { ide->CloseAll(); }
};

}  // namespace

TEST(HostProjects, TheProjectsConfigurationsAndTargetFollowTheFile) {
  SampleProject s;
  auto options = s.project->Options();
  EXPECT_EQ(s.ide->GetActiveProject().get(), static_cast<IOTAProject*>(s.project.get()));
  EXPECT_EQ(options->Active()->GetName(), "Debug");
  ASSERT_TRUE(options->Configuration("Test"));
  EXPECT_EQ(options->Configuration("Test")->GetParent()->GetName(), "Debug");
  EXPECT_EQ(options->GetTargetName(), (s.folder / "bin/Linux64/Debug/SampleTests").string());
  options->Activate("Test");
  // The output path contains $(Config), so the target moves from Debug to Test with the active
  // configuration.
  EXPECT_EQ(options->GetTargetName(), (s.folder / "bin/Linux64/Test/SampleTests").string());
  // Each level puts its own define before its parent's: TEST, then DEBUG, then BRAMBLECAST, where
  // the base's own reference becomes empty and leaves the last semicolon.
  EXPECT_EQ(options->GetOptionValue("DCC_Define"), "TEST;DEBUG;BRAMBLECAST;");
  EXPECT_EQ(s.project->GetCompleteFileList().size(), 5u);  // the project file and its four units
}

TEST(HostProjects, TheSampleCompilesWithFreePascalAndRuns) {
  SampleProject s;
  s.project->Options()->Activate("Test");
  // Must be set before the request is built, since the fpcunit search path expected below lies
  // under this folder.
  setenv("FPCDIR", "/usr/share/fpcsrc/3.2.2", 1);
  TCompileRequest r = CompileRequestFor(*s.project, s.file.MainSource);
  EXPECT_TRUE(r.Assertions);
  EXPECT_EQ(r.UnitOutputFolder, (s.folder / "dcu/Linux64/Test").string());
  EXPECT_NE(std::find(r.SearchPaths.begin(), r.SearchPaths.end(),
                      "/usr/share/fpcsrc/3.2.2/packages/fcl-fpcunit/src"),
            r.SearchPaths.end());
  TCompileResult c = RunCompiler(r);
  ASSERT_TRUE(c.Succeeded) << c.Output;
  // Without a settings file the program prints its results; some tests fail.
  std::string command = "'" + r.TargetFile + "' > '" + s.dir.File("out.txt") + "'";
  int status = std::system(command.c_str());
  EXPECT_EQ(WEXITSTATUS(status), 1);
  std::ifstream in(s.dir.File("out.txt"));
  std::string out((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(out.find("Failed   CalculatorTests.TCalculatorTests.TestSubtract ("), std::string::npos) << out;
  EXPECT_NE(out.find("ms, line 32)"), std::string::npos) << out;  // fpcunit with its lines
}
