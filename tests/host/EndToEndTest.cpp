// The stand-in IDE host as a user runs it: the real bramblecast-ide program
// loads the real deliverable, compiles the sample test project with Free
// Pascal, runs its program, which reports over HTTP on 127.0.0.1, and shows
// the explorer window as text.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "Host.Compiler.h"
#include "TestSupport.h"

// Drives the host program with short scripts and searches the text it prints. Each HostRun owns a
// temporary folder with its own copy of the sample, its script and its work folder, so tests share
// no files. Run() returns the exit code and output once the host has ended. The last test spawns
// its first host by hand instead, because that one must keep running while a second host works.
extern char** environ;

namespace fs = std::filesystem;

namespace {

// The range must hold more than one port, or the second of two hosts would have none to take. The
// check on BaseUrl relies on the ports beginning with 187.
const char* const kPorts = "18702-18712";

// A file that is missing reads as an empty string, which the last test uses to wait for the
// settings file.
std::string ReadFile(const fs::path& file) {
  std::ifstream in(file);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A fresh copy of the sample project and a work folder for one host.
struct HostRun {
  TTempDir dir;
  // The copy lets scripts edit, save and build without touching the source folder.
  HostRun() {
    fs::copy(fs::path(BRAMBLECAST_SOURCE_DIR) / "samples/SampleTests", dir.Path() / "SampleTests",
             fs::copy_options::recursive);
  }
  // Writes the script as well as naming it, so a later call on the same HostRun replaces the
  // earlier script.
  std::vector<std::string> Command(const std::string& script) {
    std::ofstream(dir.File("script.txt")) << script;
    return {BRAMBLECAST_IDE, "--work", dir.File("work"), "--ports", kPorts, dir.File("script.txt")};
  }
  // The host starts in the temporary folder because the scripts name the project by a relative
  // path.
  TProgramOutput Run(const std::string& script) { return RunAndCapture(Command(script), dir.Path().string()); }
  // Gives the whole text of the settings file written beside the test program, not just the
  // address. It is empty until that file exists, and it looks only in the output folder of the
  // Test configuration.
  std::string BaseUrl() {
    return ReadFile(dir.Path() / "SampleTests/bin/Linux64/Test/BramblecastSettings.ini");
  }
};

const std::string kOpen = "open SampleTests/SampleTests.dproj\n";

}  // namespace

TEST(EndToEnd, RunAllShowsEveryResultOfTheSample) {
  HostRun host;
  TProgramOutput run = host.Run(kOpen + "run all\nwait run 120\nshow\nquit\n");
  const std::string& out = run.Output;
  EXPECT_EQ(run.ExitCode, 0) << out;
  EXPECT_NE(out.find("compile SampleTests.dproj (Test): succeeded"), std::string::npos) << out;
  // The counts add up to 9 only because a test that ends in an error, such as TestDivideByZero, is
  // counted among the failed.
  EXPECT_NE(out.find("status: 9 tests (5 passed, 3 failed, 1 skipped)"), std::string::npos) << out;
  EXPECT_NE(out.find("<failed> TestSubtract"), std::string::npos) << out;
  EXPECT_NE(out.find("\"5 - 3\" expected: <2> but was: <-2>"), std::string::npos) << out;
  EXPECT_NE(out.find("<error> TestDivideByZero"), std::string::npos) << out;
  EXPECT_NE(out.find("EDivByZero with message 'Division by zero'"), std::string::npos) << out;
  EXPECT_NE(out.find("<skipped> TestPadding"), std::string::npos) << out;
  EXPECT_NE(out.find("<passed> TestLowerCase"), std::string::npos) << out;
  EXPECT_NE(host.BaseUrl().find("BaseUrl=http://127.0.0.1:187"), std::string::npos) << host.BaseUrl();
}

TEST(EndToEnd, AltF9InsideATestMethodRunsThatTestUnderTheDebugger) {
  HostRun host;
  TProgramOutput run =
      host.Run(kOpen + "cursor SampleTests/tests/CalculatorTests.pas 32\npress Alt+F9\nwait run 120\nshow\n");
  const std::string& out = run.Output;
  EXPECT_EQ(run.ExitCode, 0) << out;
  EXPECT_NE(out.find("started SampleTests under the debugger"), std::string::npos) << out;
  EXPECT_NE(out.find("status: 1 tests (0 passed, 1 failed, 0 skipped)"), std::string::npos) << out;
  EXPECT_NE(out.find("<failed> TestSubtract"), std::string::npos) << out;
  // TestAdd belongs to the same class, so its absence shows that one method was run and not the
  // whole class.
  EXPECT_EQ(out.find("TestAdd"), std::string::npos) << out;
}

TEST(EndToEnd, OpeningAResultGoesToItsLine) {
  HostRun host;
  TProgramOutput run = host.Run(kOpen +
                                "run all\nwait run 120\n"
                                "open-result CalculatorTests.TCalculatorTests.TestSubtract\n"
                                "open-result CalculatorTests.TCalculatorTests.TestAdd\n");
  const std::string& out = run.Output;
  EXPECT_EQ(run.ExitCode, 0) << out;
  // The failure's reported line; a passed test's method found by the parser.
  EXPECT_NE(out.find("editor: CalculatorTests.pas line 32\neditor: CalculatorTests.pas line 21"), std::string::npos)
      << out;
}

TEST(EndToEnd, ASaveRunsTheTestsWhenRunAfterSavingIsOn) {
  HostRun host;
  TProgramOutput run = host.Run(kOpen +
                                "toggle \"Run test after saving\" on\n"
                                "edit SampleTests/tests/CalculatorTests.pas \"AssertEquals('5 - 3', 2\" "
                                "\"AssertEquals('5 - 3', -2\"\n"
                                "save SampleTests/tests/CalculatorTests.pas\n"
                                "wait run 120\nshow\n");
  const std::string& out = run.Output;
  EXPECT_EQ(run.ExitCode, 0) << out;
  // The sample's subtraction returns -2, so expecting -2 turns one failure into a pass: 5 + 1
  // passed, 3 - 1 failed.
  EXPECT_NE(out.find("status: 9 tests (6 passed, 2 failed, 1 skipped)"), std::string::npos) << out;
  // The edit must also have reached the file on disk, not just the editor.
  EXPECT_NE(ReadFile(host.dir.Path() / "SampleTests/tests/CalculatorTests.pas").find("AssertEquals('5 - 3', -2"),
            std::string::npos);
}

TEST(EndToEnd, AnEditRunsTheTestsOnceTheUserIsIdleWhenRunningContinuously) {
  HostRun host;
  TProgramOutput run = host.Run(kOpen +
                                "toggle \"Run tests continuously\" on\n"
                                "cursor SampleTests/tests/TextTests.pas 1\n"
                                "edit SampleTests/tests/TextTests.pas \"'x'\" \"'y'\"\n"
                                "wait run 120\nshow\n");
  const std::string& out = run.Output;
  EXPECT_EQ(run.ExitCode, 0) << out;
  // The expert compiled in the background and started the program itself.
  EXPECT_NE(out.find("compile SampleTests.dproj (Test): succeeded"), std::string::npos) << out;
  EXPECT_EQ(out.find("started SampleTests"), std::string::npos) << out;
  // The edit leaves the totals as they are in the unedited sample, so this line shows that a run
  // took place, not that the edit changed a result.
  EXPECT_NE(out.find("status: 9 tests (5 passed, 3 failed, 1 skipped)"), std::string::npos) << out;
}

TEST(EndToEnd, ASecondHostAtTheSameTimeTakesAnotherPort) {
  HostRun first, second;
  // The first host holds its port while the second one runs.
  std::vector<std::string> command = first.Command(kOpen + "run all\nwait run 120\nwait 20\n");
  std::vector<char*> argv;
  // The pointers lead into the strings of command, which must stay unchanged until the spawn. The
  // null after them ends the list, as posix_spawn requires.
  for (auto& a : command) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The first host's output goes to a file, so it can be shown if the host never writes its
  // settings.
  posix_spawn_file_actions_addopen(&actions, 1, first.dir.File("out.txt").c_str(), O_WRONLY | O_CREAT, 0644);
  // Does for this child what Run() does for the others: relative paths in the script start at the
  // temporary folder.
  posix_spawn_file_actions_addchdir_np(&actions, first.dir.Path().c_str());
  pid_t pid;
  ASSERT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  // The second host may start only after the first has written its settings; the wait ends after
  // 120 seconds at the latest.
  while (first.BaseUrl().empty() && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_FALSE(first.BaseUrl().empty()) << ReadFile(first.dir.File("out.txt"));

  TProgramOutput run = second.Run(kOpen + "run all\nwait run 120\nshow\n");
  EXPECT_NE(run.Output.find("status: 9 tests"), std::string::npos) << run.Output;
  EXPECT_NE(first.BaseUrl(), second.BaseUrl());
  // The first host is told to stop instead of being left to finish its script, and is then reaped.
  kill(pid, SIGTERM);
  int status;
  waitpid(pid, &status, 0);
}
