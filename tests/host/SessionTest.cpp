#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "Host.Session.h"
#include "TestSupport.h"

namespace fs = std::filesystem;

namespace {

// Returns the whole file as text. A file that cannot be opened gives an empty string, so a search
// in it fails the check instead of throwing.
std::string ReadFile(const fs::path& file) {
  std::ifstream in(file);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A fresh copy of the sample in Dir; its project file.
std::string CopySample(const TTempDir& dir) {
  fs::copy(fs::path(BRAMBLECAST_SOURCE_DIR) / "samples/SampleTests", dir.Path() / "SampleTests",
           fs::copy_options::recursive);
  return dir.File("SampleTests/SampleTests.dproj");
}

// The IDE alone, working in Dir.
THostOptions WorkingIn(const TTempDir& dir) {
  THostOptions options;
  options.WorkFolder = dir.File("work");
  return options;
}

}  // namespace

// The IDE alone (no deliverable): the run action compiles the project with
// Free Pascal and starts its program; bad commands are reported and the
// session goes on.
TEST(HostSession, TheRunActionCompilesAndStartsTheProgram) {
  TTempDir dir;
  const std::string project = CopySample(dir);
  std::ostringstream out;
  int failed;
  {
    THostSession session(WorkingIn(dir), out);
    ASSERT_TRUE(session.Start());
    std::istringstream script("open " + project +
                              "\n"
                              "launch rockets\n"
                              "action RunRunNoDebugCommand\n"
                              "wait run 60\n"
                              "action NoSuchAction\n"
                              "echo still here\n"
                              "quit\n"
                              "echo not reached\n");
    failed = session.RunScript(script);
    EXPECT_EQ(session.ProgramsStarted(), 1);
    EXPECT_FALSE(session.ProgramRunning());
  }
  EXPECT_EQ(failed, 2) << out.str();
  const std::string text = out.str();
  EXPECT_NE(text.find("opened SampleTests.dproj (4 configurations, Debug active)"), std::string::npos) << text;
  EXPECT_NE(text.find("line 2: unknown command \"launch\""), std::string::npos) << text;
  EXPECT_NE(text.find("compile SampleTests.dproj (Debug): succeeded"), std::string::npos) << text;
  EXPECT_NE(text.find("line 5: the IDE has no action NoSuchAction"), std::string::npos) << text;
  EXPECT_NE(text.find("still here"), std::string::npos) << text;
  EXPECT_EQ(text.find("not reached"), std::string::npos) << text;
  EXPECT_TRUE(fs::exists(dir.Path() / "SampleTests/bin/Linux64/Debug/SampleTests"));
  // Without a settings file beside it the program printed its results.
  EXPECT_NE(ReadFile(dir.Path() / "work/SampleTests.log").find("Failed   CalculatorTests.TCalculatorTests.TestSubtract"),
            std::string::npos);
}

TEST(HostSession, AFailedCompileShowsTheCompilersErrors) {
  TTempDir dir;
  const std::string project = CopySample(dir);
  std::ofstream(dir.Path() / "SampleTests/src/Calculator.pas") << "unit Calculator;\ninterface\nimplementation\n"
                                                                  "begin\n  Undeclared;\nend.\n";
  std::ostringstream out;
  {
    THostSession session(WorkingIn(dir), out);
    ASSERT_TRUE(session.Start());
    std::istringstream script("open " + project + "\naction RunRunNoDebugCommand\n");
    session.RunScript(script);
    EXPECT_EQ(session.ProgramsStarted(), 0);
  }
  EXPECT_NE(out.str().find("compile SampleTests.dproj (Debug): failed"), std::string::npos) << out.str();
  EXPECT_NE(out.str().find("Identifier not found \"Undeclared\""), std::string::npos) << out.str();
}

// Free Pascal takes a unit whose source is not newer than its compiled unit,
// to the second, as compiled: a save in the second of the last compile.
TEST(HostSession, AFileSavedInTheSecondOfTheLastCompileIsCompiledAgain) {
  TTempDir dir;
  const std::string project = CopySample(dir);
  const fs::path unit = dir.Path() / "SampleTests/tests/CalculatorTests.pas";
  const fs::path compiled = dir.Path() / "SampleTests/dcu/Linux64/Debug/CalculatorTests.ppu";
  std::ostringstream out;
  {
    THostSession session(WorkingIn(dir), out);
    ASSERT_TRUE(session.Start());
    std::istringstream first("open " + project +
                             "\naction RunRunNoDebugCommand\nwait run 60\n"
                             "edit " + unit.string() + " \"AssertEquals('5 - 3', 2\" \"AssertEquals('5 - 3', -2\"\n"
                             "save " + unit.string() + "\n");
    ASSERT_EQ(session.RunScript(first), 0) << out.str();
    ASSERT_TRUE(fs::exists(compiled)) << out.str();
    // Saved in the very second the unit was compiled.
    fs::last_write_time(unit, fs::last_write_time(compiled));
    std::istringstream second("action RunRunNoDebugCommand\nwait run 60\n");
    ASSERT_EQ(session.RunScript(second), 0) << out.str();
  }
  // Each run printed its results; the second one ran the edited test.
  const std::string log = ReadFile(dir.Path() / "work/SampleTests.log");
  const std::string failure = "Failed   CalculatorTests.TCalculatorTests.TestSubtract";
  const size_t first = log.find(failure);
  ASSERT_NE(first, std::string::npos) << log;
  EXPECT_EQ(log.find(failure, first + 1), std::string::npos) << log;
}
