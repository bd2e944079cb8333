// The stand-in IDE host as a user runs it: the real bramblecast-ide program
// loads the real deliverable, compiles the sample test project with Free
// Pascal, runs its program, which reports over HTTP on 127.0.0.1, and shows
// the explorer window as text.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <poll.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <regex>
#include <thread>

#include "Host.Compiler.h"
#include "HttpTestClient.h"
#include "TestSupport.h"

// Handed to posix_spawn, so a started host inherits the environment of the test program.
extern char** environ;

namespace fs = std::filesystem;

namespace {

// Every host started here gets this same range, so hosts that run at the same time must settle on
// different ports within it. Checks on printed addresses rely on the common prefix 187.
const char* const kPorts = "18702-18799";

// Returns the whole file, or an empty string when it cannot be opened. Polling loops rely on that
// to wait for a file the host has yet to write.
std::string ReadFile(const fs::path& file) {
  std::ifstream in(file);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A fresh copy of the sample project and a work folder for one host.
struct HostRun {
  // Holds the project copy, the script, the work folder and out.txt, so two HostRun objects in one
  // test share no files.
  TTempDir dir;
  HostRun() {
    fs::copy(fs::path(BRAMBLECAST_SOURCE_DIR) / "samples/SampleTests", dir.Path() / "SampleTests",
             fs::copy_options::recursive);
  }
  // The temporary stream is closed at the end of its statement, so the script is complete on disk
  // before a host can be started with the returned arguments. A second call overwrites the first
  // script.
  std::vector<std::string> Command(const std::string& script) {
    std::ofstream(dir.File("script.txt")) << script;
    return {BRAMBLECAST_IDE, "--work", dir.File("work"), "--ports", kPorts, dir.File("script.txt")};
  }
  // Runs the host to its end, with the temporary folder as its working directory: paths in scripts
  // such as SampleTests/tests/TextTests.pas are relative to it.
  TProgramOutput Run(const std::string& script) { return RunAndCapture(Command(script), dir.Path().string()); }
  // Starts the host on Script with its output going to out.txt; its id.
  pid_t Start(const std::string& script) {
    std::vector<std::string> command = Command(script);
    std::vector<char*> argv;
    // The pointers lead into the strings of command, which must stay alive and unchanged until
    // posix_spawn has returned.
    for (auto& a : command) argv.push_back(a.data());
    // posix_spawn finds the end of the argument list by this null pointer.
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Only standard output goes to the file; standard error stays that of the test program.
    posix_spawn_file_actions_addopen(&actions, 1, dir.File("out.txt").c_str(), O_WRONLY | O_CREAT, 0644);
    posix_spawn_file_actions_addchdir_np(&actions, dir.Path().c_str());
    pid_t pid = -1;
    // posix_spawn returns an error number instead of -1, so a failure is turned into -1 here for
    // callers to check. After a success the caller has to reap the process with waitpid.
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
  }
  // The full text of the settings file in the program's output folder, not just the address. It is
  // empty until that file exists with content, which shows that the host has got as far as writing
  // it.
  std::string BaseUrl() {
    return ReadFile(dir.Path() / "SampleTests/bin/Linux64/Test/BramblecastSettings.ini");
  }
};

const std::string kOpen = "open SampleTests/SampleTests.dproj\n";

// Adds a test to the copy's TextTests that runs two minutes: for ever, as
// far as one case is concerned.
void AddTestThatLoops(const fs::path& project) {
  const fs::path unit = project / "tests/TextTests.pas";
  std::string text = ReadFile(unit);
  // Replaces the first occurrence only. ASSERT_NE leaves just this lambda, so after a missing text
  // the test is marked as failed while the function goes on with its next step.
  auto replace = [&](const std::string& old, const std::string& with) {
    size_t at = text.find(old);
    ASSERT_NE(at, std::string::npos) << old;
    text.replace(at, old.size(), with);
  };
  // The declaration goes right after that of TestLowerCase, in the same class section, so the new
  // method is found as a test in the same way.
  replace("    procedure TestLowerCase;\n", "    procedure TestLowerCase;\n    procedure TestForever;\n");
  // The body goes in front of the initialization section, where the unit's methods end. A
  // TDateTime counts days, so 120 / SecsPerDay is 120 seconds; one test later edits this 120 to 0
  // to make the loop end at once.
  replace("initialization",
          "procedure TTextTests.TestForever;\nvar\n  Deadline: TDateTime;\nbegin\n"
          "  Deadline := Now + 120 / SecsPerDay;\n  while Now < Deadline do\n    Sleep(10);\nend;\n\n"
          "initialization");
  std::ofstream(unit) << text;
}

// The processes that run Program now.
std::vector<pid_t> ProcessesRunning(const fs::path& program) {
  std::vector<pid_t> pids;
  std::error_code ec;
  // With an error code passed in, a /proc that cannot be opened gives an empty loop instead of an
  // exception.
  for (const auto& e : fs::directory_iterator("/proc", ec)) {
    const std::string name = e.path().filename().string();
    // Process folders are named by their number alone; other entries, such as "self" or "meminfo",
    // are passed over, which also keeps stoi from throwing.
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::error_code linkError;
    // A process may end during the scan, or its link may not be readable. read_symlink then
    // returns an empty path, which does not equal the program, so the entry is skipped.
    if (fs::read_symlink(e.path() / "exe", linkError) == program) pids.push_back(std::stoi(name));
  }
  return pids;
}

// The host run as a user at a terminal runs it: commands written to its
// standard input one after the other, its output read as it comes.
class TInteractiveHost {
 public:
  TInteractiveHost(const fs::path& folder, const std::string& work) {
    int in[2], out[2];
    // Close-on-exec keeps the host from inheriting the pipe ends themselves. With a copy of the
    // write end of its own input it would never see end of file after CloseInput. If a pipe cannot
    // be made, pid_ stays -1 and Started returns false.
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The copies made by dup2 do not carry close-on-exec, so descriptors 0, 1 and 2 stay open in
    // the host. Standard output and standard error share one pipe, and so one text.
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, out[1], 2);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    std::vector<std::string> args = {BRAMBLECAST_IDE, "--work", work, "--ports", kPorts};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    // The host's ends must be closed here too: while this process held the write end out[1], the
    // reader would never reach end of file and the join in the destructor would hang.
    close(in[0]);
    close(out[1]);
    input_ = in[1];
    // Reads all the time, even when no test is looking, so the host cannot block on a full pipe.
    // The thread owns out[0] and closes it once read returns 0 at end of file or a negative value
    // on an error.
    reader_ = std::thread([this, fd = out[0]] {
      char chunk[4096];
      for (ssize_t n; (n = read(fd, chunk, sizeof chunk)) > 0;) {
        std::lock_guard lock(m_);
        output_.append(chunk, static_cast<size_t>(n));
      }
      close(fd);
    });
  }
  ~TInteractiveHost() {
    // The order matters: the reader ends only when the write end of the output pipe is closed, so
    // a host that is still running is killed and reaped before the join.
    CloseInput();
    // After Wait the process number is free for reuse, and a kill could then hit an unrelated
    // process.
    if (pid_ > 0 && !exited_) {
      kill(pid_, SIGKILL);
      Wait();
    }
    if (reader_.joinable()) reader_.join();
  }
  bool Started() const { return pid_ > 0; }
  void Write(const std::string& commands) {
    // write may take only part of the data, so the loop goes on from the first byte not yet
    // written. An error ends it without a report; the test notices by the output that does not
    // come.
    for (size_t done = 0; done < commands.size();) {
      ssize_t n = write(input_, commands.data() + done, commands.size() - done);
      if (n <= 0) return;
      done += static_cast<size_t>(n);
    }
  }
  // Waits (a generous while, for a loaded machine) until the output holds Text.
  bool WaitFor(const std::string& text, int seconds = 120) {
    // The steady clock is not affected by changes to the system time.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    // Searches everything printed since the start, so a text already printed by an earlier command
    // matches at once. The output is looked at before the deadline, and text that is already there
    // is found even with a limit of 0 seconds.
    while (Output().find(text) == std::string::npos) {
      if (std::chrono::steady_clock::now() >= until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
  }
  std::string Output() {
    // Returns a copy made under the lock, because the reader may append at any moment and move the
    // string's memory.
    std::lock_guard lock(m_);
    return output_;
  }
  void CloseInput() {
    // Setting -1 makes a second call harmless, as when the destructor follows an explicit call.
    if (input_ >= 0) close(input_);
    input_ = -1;
  }
  // Blocks without a time limit until the host ends. Returns its exit code, or -1 if a signal
  // ended it. The reader may still be fetching the last output at that moment, so a check on the
  // final text should go through WaitFor.
  int Wait() {
    int status = 0;
    // A signal that interrupts the wait is no result; the call is simply repeated.
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    exited_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_ = -1;
  int input_ = -1;
  bool exited_ = false;
  std::thread reader_;
  // Guards output_, the one member the reader thread touches. The others are used only by the
  // thread that owns the object.
  std::mutex m_;
  std::string output_;
};

}  // namespace

TEST(EndToEnd, RunAllShowsEveryResultOfTheSample) {
  HostRun host;
  TProgramOutput run = host.Run(kOpen + "run all\nwait run 120\nshow\nquit\n");
  const std::string& out = run.Output;
  // Failing tests do not make the host itself fail: the exit code is 0 although the run has three
  // failures. A refused command does change it, as the test of the project menu shows.
  EXPECT_EQ(run.ExitCode, 0) << out;
  EXPECT_NE(out.find("compile SampleTests.dproj (Test): succeeded"), std::string::npos) << out;
  // The three counts add up to 5 + 3 + 1 = 9. There is no separate count for errors:
  // TestDivideByZero, shown as an error, is among the 3 failed.
  EXPECT_NE(out.find("status: 9 tests (5 passed, 3 failed, 1 skipped)"), std::string::npos) << out;
  EXPECT_NE(out.find("<failed> TestSubtract"), std::string::npos) << out;
  EXPECT_NE(out.find("\"5 - 3\" expected: <2> but was: <-2>"), std::string::npos) << out;
  EXPECT_NE(out.find("<error> TestDivideByZero"), std::string::npos) << out;
  EXPECT_NE(out.find("EDivByZero with message 'Division by zero'"), std::string::npos) << out;
  EXPECT_NE(out.find("<skipped> TestPadding"), std::string::npos) << out;
  EXPECT_NE(out.find("<passed> TestLowerCase"), std::string::npos) << out;
  // Ports from 18702 to 18799 all begin with 187, so this holds for whichever port of the range
  // was free.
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
  // No other test of the same class may show up, not even as a result left without a run.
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
  // The script has no "run all"; the save alone starts the run. The edit changes the expected
  // value from 2 to -2, which is what the sample computes, so one failure turns into a pass: 5 + 1
  // = 6 and 3 - 1 = 2.
  EXPECT_NE(out.find("status: 9 tests (6 passed, 2 failed, 1 skipped)"), std::string::npos) << out;
  // The edit is made in the editor; this checks that the save also brought it to the file.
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
  // The script neither saves nor asks for a run. Swapping one letter in the text leaves the
  // sample's usual counts as they are.
  EXPECT_NE(out.find("status: 9 tests (5 passed, 3 failed, 1 skipped)"), std::string::npos) << out;
}

TEST(EndToEnd, ASecondHostAtTheSameTimeTakesAnotherPort) {
  HostRun first, second;
  // The first host holds its port while the second one runs.
  pid_t pid = first.Start(kOpen + "run all\nwait run 120\nwait 20\n");
  ASSERT_GT(pid, 0);
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  // The settings file appears once the first host has its address, so the second host is not
  // started before the port is taken. The time limit turns a host that never gets there into a
  // failed assertion below.
  while (first.BaseUrl().empty() && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_FALSE(first.BaseUrl().empty()) << ReadFile(first.dir.File("out.txt"));

  TProgramOutput run = second.Run(kOpen + "run all\nwait run 120\nshow\n");
  EXPECT_NE(run.Output.find("status: 9 tests"), std::string::npos) << run.Output;
  // Compares the complete settings files, which hold the address with the port.
  EXPECT_NE(first.BaseUrl(), second.BaseUrl());
  // The first host may still be in its "wait 20"; the signal cuts that short. waitpid then reaps
  // it, and its status is not checked because it did not end by itself.
  kill(pid, SIGTERM);
  int status;
  waitpid(pid, &status, 0);
}

TEST(EndToEnd, TerminateEndsATestThatLoopsForEverAndTheNextRunStarts) {
  HostRun host;
  AddTestThatLoops(host.dir.Path() / "SampleTests");
  // The run uses the configuration "Test" while "Debug" is active: each has
  // its own output folder.
  TProgramOutput run = host.Run(kOpen +
                                "run all\nwait running 120\nwait 1\n"
                                "terminate\nwait run 10\necho terminated\nshow\n"
                                "edit SampleTests/tests/TextTests.pas \"Now + 120\" \"Now + 0\"\n"
                                "save SampleTests/tests/TextTests.pas\n"
                                "run all\nwait run 120\nshow\nquit\n");
  const std::string& out = run.Output;
  EXPECT_EQ(run.ExitCode, 0) << out;
  // Printed by "echo terminated", this marks the point after the stopped run. Searches that start
  // here cannot match output of the first run.
  const size_t terminated = out.find("terminated\n");
  ASSERT_NE(terminated, std::string::npos) << out;
  // The run is over: the status line counts results instead of running.
  const size_t status = out.find("status: ", terminated);
  ASSERT_NE(status, std::string::npos) << out;
  // 8 is the length of "status: ", so this is the first character after it: a digit as in "10
  // tests" once results are counted.
  EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(out[status + 8]))) << out;
  // The second run compiled the edit and ran every test to its end.
  const size_t second = out.find("compile SampleTests.dproj (Test): succeeded", terminated);
  ASSERT_NE(second, std::string::npos) << out;
  // With the edit the deadline is Now + 0 / SecsPerDay, already reached when the loop begins, so
  // the test that had to be terminated now passes.
  EXPECT_NE(out.find("<passed> TTextTests.TestForever", second), std::string::npos) << out;
  // The sample's 9 tests and the added one make 10, and the added one passes: 5 + 1 = 6.
  EXPECT_NE(out.find("status: 10 tests (6 passed, 3 failed, 1 skipped)", second), std::string::npos) << out;
}

TEST(EndToEnd, AGetIsAnsweredWhileTheHostWaitsAtItsPrompt) {
  HostRun host;
  TInteractiveHost ide(host.dir.Path(), host.dir.File("work"));
  ASSERT_TRUE(ide.Started());
  // No "quit" follows and the input stays open, so the host sits at its prompt while the test
  // program runs.
  ide.Write(kOpen + "run all\n");
  // The test program's GETs are answered with nothing more typed: it runs
  // to its end.
  ASSERT_TRUE(ide.WaitFor("started SampleTests\n")) << ide.Output();
  const fs::path program = host.dir.Path() / "SampleTests/bin/Linux64/Test/SampleTests";
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  // Waiting for the start message first matters: before the program runs, the list is empty as
  // well and the loop would end too early.
  while (!ProcessesRunning(program).empty() && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_TRUE(ProcessesRunning(program).empty()) << ide.Output();

  // A client of its own at the address the host printed.
  std::smatch port;
  // The match results point into this string, so it has to be a named copy that outlives them.
  const std::string out = ide.Output();
  ASSERT_TRUE(std::regex_search(out, port, std::regex("listening on port (\\d+): http://127\\.0\\.0\\.1:\\1\n")))
      << out;
  THttpTestClient client("127.0.0.1", static_cast<uint16_t>(std::stoi(port[1])), 10000);
  THttpAnswer answer = client.Request("GET", "/options");
  EXPECT_EQ(answer.Status, 200);
  EXPECT_NE(answer.Body.find("\"ExecuteTests\":true"), std::string::npos) << answer.Body;

  ide.Write("show\nquit\n");
  EXPECT_EQ(ide.Wait(), 0);
  // The host has ended by now, but the reader may not have fetched its last lines yet, so the text
  // is waited for instead of searched once.
  EXPECT_TRUE(ide.WaitFor("status: 9 tests (5 passed, 3 failed, 1 skipped)", 10)) << ide.Output();
}

TEST(EndToEnd, AContinuousRunWaitsForTheIdleTimeSetOnTheOptionsPage) {
  HostRun host;
  TProgramOutput run = host.Run(kOpen +
                                "options\noptions set IdleTime 4\noptions set PortMax 1\noptions ok\n"
                                "options set PortMax 18799\noptions ok\n"
                                "toggle \"Run tests continuously\" on\n"
                                "cursor SampleTests/tests/TextTests.pas 1\n"
                                "edit SampleTests/tests/TextTests.pas \"'x'\" \"'y'\"\n"
                                "wait 1.5\necho waited\nwait run 120\nshow\n"
                                "options\noptions cancel\n");
  const std::string& out = run.Output;
  EXPECT_EQ(run.ExitCode, 0) << out;
  // The page shows its fields; a port range the wrong way round is refused
  // with a dialog and the dialog stays open.
  EXPECT_NE(out.find("options page \"Bramblecast\":\n  PortMin = 187"), std::string::npos) << out;
  // The page as first opened shows 2, before the script sets another value.
  EXPECT_NE(out.find("  IdleTime = 2   (Idle time in seconds before automatic test starts:)\n"), std::string::npos)
      << out;
  // The 4 was typed before the refused OK. The dialog stayed open and kept it, so the script sets
  // only PortMax again before the second OK.
  EXPECT_NE(out.find("  IdleTime = 4   (Idle time in seconds before automatic test starts:)\n"), std::string::npos)
      << out;
  // PortMax 1 is below a PortMin that starts with 187, hence the refusal. No answer was given in
  // the script, so the default button is taken.
  EXPECT_NE(out.find("dialog \"Error\": Please enter a valid port range.\n  [OK]\n  answered OK (the default)\n"
                     "options: the page refused the values; the dialog stays open\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("options: accepted\n"), std::string::npos) << out;
  // The page opened last is only looked at and then cancelled.
  EXPECT_NE(out.find("options: cancelled\n"), std::string::npos) << out;
  // No compile within the idle time after the edit; then the run.
  const size_t waited = out.find("waited\n");
  ASSERT_NE(waited, std::string::npos) << out;
  // rfind with a position looks backwards from it, so this covers the output before "waited". That
  // line is printed 1.5 seconds after the edit, within the 4 seconds set on the page.
  EXPECT_EQ(out.rfind("compile SampleTests.dproj", waited), std::string::npos) << out;
  EXPECT_NE(out.find("compile SampleTests.dproj (Test): succeeded", waited), std::string::npos) << out;
  EXPECT_NE(out.find("status: 9 tests (5 passed, 3 failed, 1 skipped)", waited), std::string::npos) << out;
  // The accepted page was stored: the next time it shows 4 again.
  EXPECT_NE(out.rfind("  IdleTime = 4"), out.find("  IdleTime = 4")) << out;
}

TEST(EndToEnd, QuittingDuringAContinuousRunLeavesNoProgramRunning) {
  HostRun host;
  AddTestThatLoops(host.dir.Path() / "SampleTests");
  // Standard output is a file: the host's exit is what the test waits for.
  pid_t pid = host.Start(kOpen +
                         "toggle \"Run tests continuously\" on\n"
                         "cursor SampleTests/tests/TextTests.pas 1\n"
                         "edit SampleTests/tests/TextTests.pas \"'x'\" \"'y'\"\n"
                         "wait running 120\nquit\n");
  ASSERT_GT(pid, 0);
  int status = 0;
  // Blocks until the host has ended; a host that waited for its looping test would hold this up
  // for as long as that test runs.
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  const std::string out = ReadFile(host.dir.File("out.txt"));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out;
  // The expert started the program itself after the compile in the background.
  EXPECT_EQ(out.find("started SampleTests"), std::string::npos) << out;
  // The added test loops for two minutes, so the program is still running when "quit" comes and
  // the host has to end it.
  EXPECT_NE(out.find("ended 1 test program still running"), std::string::npos) << out;
  const fs::path program = host.dir.Path() / "SampleTests/bin/Linux64/Test/SampleTests";
  // One scan serves both the check and the clean-up below, so both see the same processes.
  std::vector<pid_t> left = ProcessesRunning(program);
  EXPECT_TRUE(left.empty()) << out;
  // On a failure the programs left over are ended here instead of looping on into the following
  // tests.
  for (pid_t p : left) kill(p, SIGKILL);
}

TEST(EndToEnd, ADialogIsPrintedAndAnsweredByTheScriptElseByItsDefaultButton) {
  HostRun host;
  AddTestThatLoops(host.dir.Path() / "SampleTests");
  // A compile while the test program runs asks whether to stop it.
  TProgramOutput run = host.Run(kOpen +
                                "run all\nwait running 120\n"
                                "answer cancel\naction RunRunNoDebugCommand\necho cancelled\n"
                                "action RunRunNoDebugCommand\nquit\n");
  const std::string& out = run.Output;
  EXPECT_EQ(run.ExitCode, 0) << out;
  const std::string question =
      "dialog \"Confirm\": Test is still running! Do you want to stop it?\n  [Yes] [No] [Cancel]\n";
  // "answer cancel" comes before the action that opens the dialog and is kept for it. The echo
  // follows the answer directly, with no compile line between them, so Cancel stopped the action.
  EXPECT_NE(out.find(question + "  answered Cancel\ncancelled\n"), std::string::npos) << out;
  // The search for the second dialog starts here, so that the first one, with the same question,
  // cannot satisfy it.
  const size_t cancelled = out.find("cancelled\n");
  ASSERT_NE(cancelled, std::string::npos) << out;
  // Without an answer: Yes, the default; the program is stopped and the compile goes on.
  EXPECT_NE(out.find(question + "  answered Yes (the default)\ncompile SampleTests.dproj (Debug): succeeded", cancelled),
            std::string::npos)
      << out;
}

TEST(EndToEnd, TheProjectItemTogglesTheDefineAndSavingTheProjectWritesIt) {
  HostRun host;
  const fs::path dproj = host.dir.Path() / "SampleTests/SampleTests.dproj";
  TProgramOutput run = host.Run(kOpen +
                                "project-menu\nproject-menu \"Bramblecast Project\"\n"
                                "run all\nsave SampleTests/SampleTests.dproj\n"
                                "project-menu \"Bramblecast Project\"\nsave SampleTests/SampleTests.dproj\n"
                                "open SampleTests/SampleTests.dproj\nproject-menu\nrun all\nwait run 120\nshow\n");
  const std::string& out = run.Output;
  EXPECT_EQ(run.ExitCode, 1) << out;  // the one run that was refused
  EXPECT_NE(out.find("project menu of SampleTests.dproj:\n  [x] Bramblecast Project\n"
                     "project menu: Bramblecast Project unchecked\n"
                     "line 4: \"Run all\" is disabled\nsaved SampleTests.dproj\n"
                     "project menu: Bramblecast Project checked\nsaved SampleTests.dproj\n"),
            std::string::npos)
      << out;
  // Opened again from the file, the project is a test project.
  EXPECT_NE(out.find("opened SampleTests.dproj (4 configurations, Debug active)\n"
                     "project menu of SampleTests.dproj:\n  [x] Bramblecast Project\n"),
            std::string::npos)
      << out;
  // Comes from the second "run all", after the project was opened again; the first one ran
  // nothing.
  EXPECT_NE(out.find("status: 9 tests (5 passed, 3 failed, 1 skipped)"), std::string::npos) << out;
  const std::string text = ReadFile(dproj);
  // The sample has BRAMBLECAST in front of $(DCC_Define). Unchecking removed it and checking
  // appended it, so this order shows that the file holds the toggled value and not the original
  // text.
  EXPECT_NE(text.find("<DCC_Define>$(DCC_Define);BRAMBLECAST</DCC_Define>"), std::string::npos) << text;
  // The file still begins with its root element: saving puts no XML declaration in front.
  EXPECT_TRUE(text.starts_with("<Project xmlns=")) << text;
  // A value the menu does not touch keeps its indentation and its text.
  EXPECT_NE(text.find("        <DCC_UnitSearchPath>runner;src;tests;"), std::string::npos) << text;
}
