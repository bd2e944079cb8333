// The test program's process, found and ended among the machine's real
// processes: short-lived children started from copies of a small program.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "Bramblecast.Utils.h"
#include "System.SysUtils.h"
#include "TestSupport.h"
#include "Winapi.PsAPI.h"
#include "Winapi.TlHelp32.h"
#include "Winapi.Windows.h"

// Checks finding and ending processes by program path, and the Windows-style snapshot and handle
// calls. Each test starts children through TChild, which puts a copy of a sleep program under a
// chosen name in the fixture's temporary folder, so a path picks out the test's own processes. A
// test waits for Started() before it looks a child up. Ended() both asks and reaps, and the
// destructor kills whatever is left, so a failed assertion leaves no child behind.
extern char** environ;

namespace fs = std::filesystem;

namespace {

// A program that runs until it is ended.
fs::path SleepProgram() {
  for (const char* p : {"/bin/sleep", "/usr/bin/sleep"})
    if (fs::exists(p)) return p;
  // An empty path makes SetUp skip the test, so that no TChild tries to copy a missing program.
  return {};
}

// A child process running a copy of the sleep program at Path; it is ended
// and reaped when the object goes.
class TChild {
 public:
  // The copy is made only when the file is not there yet, so several children can share one path;
  // copy_file would throw on an existing file.
  explicit TChild(const fs::path& path) : path_(path) {
    fs::create_directories(path.parent_path());
    if (!fs::exists(path)) fs::copy_file(SleepProgram(), path);
    std::string file = path.string();
    // The sleep ends by itself after 60 seconds, even if the test program dies before the
    // destructor runs.
    char arg[] = "60";
    char* argv[] = {file.data(), arg, nullptr};
    // posix_spawn returns an error number and may leave the id unset on failure; 0 then stands for
    // "no child" in the other methods.
    if (posix_spawn(&pid_, file.c_str(), nullptr, nullptr, argv, environ) != 0) pid_ = 0;
  }
  ~TChild() {
    // The check matters: kill with id 0 would signal the test's whole process group.
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  pid_t Pid() const { return pid_; }
  const fs::path& Path() const { return path_; }
  // Whether the child has ended (it is reaped then); does not wait.
  bool Ended() {
    if (pid_ <= 0) return true;
    // With WNOHANG waitpid returns 0 while the child runs and its id once it has reaped it.
    // Clearing pid_ then keeps the destructor from signalling an id the system may have given to
    // another process.
    if (waitpid(pid_, nullptr, WNOHANG) != pid_) return false;
    pid_ = 0;
    return true;
  }
  // Waits until the child runs its program (the copy has been read).
  bool Started() {
    // Looks 500 times, 2 ms apart, so it gives up after about a second.
    for (int i = 0; i < 500; ++i) {
      if (GetProcessImagePath(static_cast<uint32_t>(pid_)) == path_.string()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  }

 private:
  fs::path path_;
  pid_t pid_ = 0;
};

class Processes : public testing::Test {
 protected:
  void SetUp() override {
    if (SleepProgram().empty()) GTEST_SKIP() << "no sleep program on this machine";
  }
  TTempDir dir;
};

}  // namespace

TEST_F(Processes, ARunningProgramIsFoundByItsExactNameAndItsPathInAnyCase) {
  TChild child(dir.Path() / "TestProg");
  ASSERT_TRUE(child.Started());
  const std::string path = child.Path().string();
  const std::string folder = dir.Path().string();

  struct {
    std::string Target;
    bool Running;
  } cases[] = {
      {path, true},
      {folder + "/TESTPROG", false},           // the program's own name differs in case
      {folder + "/testprog", false},
      {folder + "/Other/TestProg", false},     // another folder
      {folder + "/TestPro", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsProcessRunning(c.Target), c.Running) << c.Target;
  // The path may differ in case where the program's name does not.
  std::string upperFolder = path;
  // Only the folder part is raised: "/tmp/ab/TestProg" becomes "/TMP/AB/TestProg", with the
  // program's name left as it is.
  for (size_t i = 0; i < folder.size(); ++i) upperFolder[i] = static_cast<char>(toupper(upperFolder[i]));
  EXPECT_TRUE(IsProcessRunning(upperFolder)) << upperFolder;
}

TEST_F(Processes, AProgramWhoseFileWasReplacedOrRemovedStillRuns) {
  TChild replaced(dir.Path() / "Replaced");
  TChild removed(dir.Path() / "Removed");
  ASSERT_TRUE(replaced.Started());
  ASSERT_TRUE(removed.Started());
  // A new build is linked to a new file, which takes the name over.
  fs::copy_file(SleepProgram(), dir.Path() / "Replaced.new");
  // Renaming over a running program's file works where writing into it would be refused. Linux
  // then marks the process's program link in /proc with " (deleted)"; the paths expected below
  // must come back without that mark.
  fs::rename(dir.Path() / "Replaced.new", replaced.Path());
  fs::remove(removed.Path());

  EXPECT_EQ(GetProcessImagePath(static_cast<uint32_t>(replaced.Pid())), replaced.Path().string());
  EXPECT_EQ(GetProcessImagePath(static_cast<uint32_t>(removed.Pid())), removed.Path().string());
  EXPECT_TRUE(IsProcessRunning(replaced.Path().string()));
  EXPECT_TRUE(IsProcessRunning(removed.Path().string()));
  KillProcess(removed.Path().string());
  EXPECT_TRUE(removed.Ended());
  // Only the path decides: the other child's original file is gone as well, yet it goes on
  // running.
  EXPECT_FALSE(replaced.Ended());
}

TEST_F(Processes, KillEndsEveryProcessOfThePathInAnyCaseAndWaitsForThem) {
  TChild first(dir.Path() / "Target");
  TChild second(dir.Path() / "Target");
  TChild bystander(dir.Path() / "Bystander");
  ASSERT_TRUE(first.Started());
  ASSERT_TRUE(second.Started());
  ASSERT_TRUE(bystander.Started());

  // Here the program's own name may differ in case too, whereas IsProcessRunning wants the name
  // exact.
  KillProcess((dir.Path() / "TARGET").string());
  // Ended by the time the call returns: both can be reaped at once.
  EXPECT_TRUE(first.Ended());
  EXPECT_TRUE(second.Ended());
  EXPECT_FALSE(bystander.Ended());
  EXPECT_FALSE(IsProcessRunning((dir.Path() / "Target").string()));
  EXPECT_TRUE(IsProcessRunning(bystander.Path().string()));
}

TEST_F(Processes, AnEndedProgramNoLongerRunsAndAnEmptyPathEndsNothing) {
  TChild child(dir.Path() / "Ends");
  ASSERT_TRUE(child.Started());
  const std::string path = child.Path().string();
  // Kept aside because Ended() sets the child's id to 0, and the id is looked up again after that.
  const uint32_t pid = static_cast<uint32_t>(child.Pid());
  // GetProcessImagePath answers "" for an ended or unknown process, so an empty target must not
  // count as a match for those.
  KillProcess("");
  EXPECT_FALSE(child.Ended());

  kill(child.Pid(), SIGKILL);
  // Until it is reaped the child is a zombie, which runs no program.
  for (int i = 0; i < 500 && IsProcessRunning(path); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  EXPECT_FALSE(IsProcessRunning(path));
  EXPECT_EQ(GetProcessImagePath(pid), "");
  while (!child.Ended()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  EXPECT_EQ(GetProcessImagePath(pid), "");
  EXPECT_FALSE(IsProcessRunning(path));
}

TEST_F(Processes, ProgramPathsLongerThanTheClassicLimitAreRead) {
  // Each step adds 26 characters. The length is spread over nested folders because one name may
  // hold only 255 bytes on the usual Linux file systems.
  fs::path deep = dir.Path();
  while (deep.string().size() < 300) deep /= "a-rather-long-folder-name";
  TChild child(deep / "LongPathProgram");
  ASSERT_GT(child.Path().string().size(), MAX_PATH);
  ASSERT_TRUE(child.Started());
  EXPECT_TRUE(IsProcessRunning(child.Path().string()));
  KillProcess(child.Path().string());
  EXPECT_TRUE(child.Ended());
}

TEST_F(Processes, TheSnapshotListsTheRunningProcessesWithTheirProgramNames) {
  TChild child(dir.Path() / "Listed");
  ASSERT_TRUE(child.Started());
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  ASSERT_NE(snapshot, INVALID_HANDLE_VALUE);
  TProcessEntry32 entry;
  bool self = false, listed = false;
  for (BOOL more = Process32First(snapshot, entry); more; more = Process32Next(snapshot, entry)) {
    if (entry.th32ProcessID == GetCurrentProcessId()) self = entry.cntThreads >= 1;
    if (entry.th32ProcessID == static_cast<DWORD>(child.Pid())) {
      EXPECT_EQ(Utf16ToUtf8(entry.szExeFile), "Listed");
      EXPECT_EQ(entry.th32ParentProcessID, GetCurrentProcessId());
      listed = true;
    }
  }
  // The walk must have stopped at the end of the list, not on an error. The code is read before
  // another call can replace it.
  EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
  EXPECT_TRUE(self);
  EXPECT_TRUE(listed);
  EXPECT_TRUE(Process32First(snapshot, entry)) << "the walk can start again";

  // dwSize tells the call how large the caller's structure is; 12 bytes cannot hold an entry, so
  // the call refuses it.
  entry.dwSize = 12;
  EXPECT_FALSE(Process32Next(snapshot, entry));
  EXPECT_EQ(GetLastError(), ERROR_BAD_LENGTH);
  EXPECT_TRUE(CloseHandle(snapshot));
  EXPECT_FALSE(CloseHandle(snapshot)) << "a closed handle is no handle";
  EXPECT_FALSE(Process32First(snapshot, entry));
  EXPECT_EQ(CreateToolhelp32Snapshot(0, 0), INVALID_HANDLE_VALUE);
}

TEST_F(Processes, ProcessHandlesNeedTheAccessTheyAreUsedFor) {
  TChild child(dir.Path() / "Guarded");
  ASSERT_TRUE(child.Started());
  const DWORD pid = static_cast<DWORD>(child.Pid());

  HANDLE query = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, false, pid);
  ASSERT_TRUE(query);
  EXPECT_FALSE(TerminateProcess(query, 0));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  // A timeout means the process still runs, so the refused terminate had no effect.
  EXPECT_EQ(WaitForSingleObject(query, 0), WAIT_TIMEOUT);
  char16_t small[8];
  // Eight characters hold seven of the path and the closing null, and the result counts only the
  // seven.
  EXPECT_EQ(GetModuleFileNameEx(query, nullptr, small, 8), 7u) << "a longer path is cut";
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);

  HANDLE end = OpenProcess(PROCESS_TERMINATE, false, pid);
  char16_t name[MAX_PATH];
  EXPECT_EQ(GetModuleFileNameEx(end, nullptr, name, MAX_PATH), 0u);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_TRUE(TerminateProcess(end, 0));
  EXPECT_EQ(WaitForSingleObject(query, 0), WAIT_OBJECT_0) << "ended when terminate returns";
  EXPECT_TRUE(child.Ended());
  // The handle still holds that process, not whatever gets its id next.
  EXPECT_EQ(GetModuleFileNameEx(query, nullptr, name, MAX_PATH), 0u);
  EXPECT_TRUE(CloseHandle(query));
  EXPECT_TRUE(CloseHandle(end));

  EXPECT_FALSE(OpenProcess(PROCESS_TERMINATE, false, 0));
  // 0x7FFFFFF0 lies above the highest process id Linux gives out, so no process can have it.
  EXPECT_FALSE(OpenProcess(PROCESS_TERMINATE, false, 0x7FFFFFF0));
  EXPECT_EQ(WaitForSingleObject(nullptr, 0), WAIT_FAILED);
  EXPECT_EQ(GetProcessImagePath(0x7FFFFFF0), "");
}
