// Starting a program and waiting for it, as the engine's launch worker does,
// and the clock of the idle detection.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "EngineFixture.h"

namespace {

// The list of shell starts is shared by the whole test program. Clearing it before each test lets
// the tests count from zero and take entry 0 as their own first start.
class Launch : public testing::Test {
 protected:
  void SetUp() override { ClearShellStarts(); }
  TTempDir dir;
};

TEST_F(Launch, AProgramStartsInItsFolderWithTheArgumentsAsGivenAndCanBeWaitedFor) {
  // Neither the bin folder nor the program exists yet; the TTestProgram constructor puts both
  // there.
  const fs::path target = dir.Path() / "bin" / "Tests.exe";
  // A file of the caller that is not closed on exec must not reach the program.
  const int stray = open(dir.File("stray").c_str(), O_CREAT | O_WRONLY, 0600);
  ASSERT_GE(stray, 0);
  // The quotes keep a and b together, so this line yields four arguments: "a b", ";echo", "$(x)"
  // and "plain".
  TTestProgram program(target, "\"a b\" ;echo $(x) plain");
  close(stray);
  ASSERT_TRUE(program.Started());
  ASSERT_EQ(ShellStarts().size(), 1u);
  EXPECT_EQ(ShellStarts()[0].File, target.string());
  EXPECT_EQ(ShellStarts()[0].Directory, target.parent_path().string());
  EXPECT_EQ(ShellStarts()[0].ShowMode, SW_SHOWNORMAL);
  // No shell saw the parameters: each argument arrives as written.
  EXPECT_EQ(program.Report(), (std::vector<std::string>{"arg a b", "arg ;echo", "arg $(x)", "arg plain"}));

  // The short wait has to run out: the program goes on until Stop writes its file.
  EXPECT_EQ(WaitForSingleObject(program.Handle(), 20), WAIT_TIMEOUT);
  program.Stop();
  EXPECT_EQ(WaitForSingleObject(program.Handle(), 10000), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(program.Handle(), 0), WAIT_OBJECT_0);  // and stays so
  // An ended child keeps its /proc entry until its parent collects it, so a missing entry shows
  // that the wait did so.
  EXPECT_FALSE(fs::exists("/proc/" + std::to_string(program.ProcessId()))) << "the ended child is reaped";
}

TEST_F(Launch, WhatCannotBeStartedIsReportedAndStartsNothing) {
  const fs::path program = dir.Path() / "Tests.exe";
  ASSERT_TRUE(InstallTestProgram(program));
  const fs::path document = dir.Path() / "notes.txt";
  std::ofstream(document) << "text";
  struct Case {
    const char* name;
    std::u16string verb, file, folder;
    DWORD error;
    intptr_t shellError;
  };
  const auto u = [](const fs::path& p) { return Utf8ToUtf16(p.string()); };
  // Each failure is reported twice, through GetLastError and through hInstApp, and the two use
  // different codes. The document exists but is no program, so it gives "access denied" and not
  // "not found".
  const Case cases[] = {
      {"no such file", u"open", u(dir.Path() / "Missing.exe"), u"", ERROR_FILE_NOT_FOUND, SE_ERR_FNF},
      {"a file that is no program", u"open", u(document), u"", ERROR_ACCESS_DENIED, SE_ERR_ACCESSDENIED},
      {"a folder", u"open", u(dir.Path()), u"", ERROR_NO_ASSOCIATION, SE_ERR_NOASSOC},
      {"another verb", u"print", u(program), u"", ERROR_NO_ASSOCIATION, SE_ERR_NOASSOC},
      {"no such working folder", u"open", u(program), u(dir.Path() / "missing"), ERROR_PATH_NOT_FOUND, SE_ERR_PNF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SHELLEXECUTEINFOW info;
    info.fMask = SEE_MASK_NOCLOSEPROCESS;
    info.lpVerb = c.verb.c_str();
    info.lpFile = c.file.c_str();
    // An empty folder in the table stands for no working folder at all and is passed as null.
    info.lpDirectory = c.folder.empty() ? nullptr : c.folder.c_str();
    EXPECT_FALSE(ShellExecuteExW(&info));
    EXPECT_EQ(GetLastError(), c.error);
    EXPECT_EQ(reinterpret_cast<intptr_t>(info.hInstApp), c.shellError);
    EXPECT_EQ(info.hProcess, nullptr);
  }
  SHELLEXECUTEINFOW bad;
  // The file is a good one, so only the size, which does not match the structure, can be the
  // reason for the refusal.
  bad.cbSize = 8;
  const std::u16string file = u(program);
  bad.lpFile = file.c_str();
  EXPECT_FALSE(ShellExecuteExW(&bad));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_FALSE(ShellExecuteExW(nullptr));
  // None of the failed calls, the null one included, may leave an entry in the list.
  EXPECT_TRUE(ShellStarts().empty());
}

TEST_F(Launch, AProgramStartedWithoutItsHandleLeavesNoEndedProcessBehind) {
  const fs::path target = dir.Path() / "Tests.exe";
  ASSERT_TRUE(InstallTestProgram(target));
  std::ofstream(dir.Path() / "stop").put('\n');  // it ends at once
  const std::u16string file = Utf8ToUtf16(target.string()), folder = Utf8ToUtf16(dir.Path().string());
  SHELLEXECUTEINFOW info;
  // fMask does not ask for the process handle, so the caller gets none and cannot wait for the
  // program itself. The pid has to come from ShellStarts.
  info.lpFile = file.c_str();
  info.lpDirectory = folder.c_str();
  info.nShow = SW_HIDE;
  ASSERT_TRUE(ShellExecuteExW(&info));
  EXPECT_EQ(info.hProcess, nullptr);
  ASSERT_EQ(ShellStarts().size(), 1u);
  EXPECT_EQ(ShellStarts()[0].ShowMode, SW_HIDE);
  const std::string proc = "/proc/" + std::to_string(ShellStarts()[0].ProcessId);
  // The report file proves that the program really ran before the test looks for its remains.
  ASSERT_TRUE(WaitUntil([&] { return StartedFiles(dir.Path()).size() == 1; }));

  // The next start reaps it.
  ASSERT_TRUE(WaitUntil([&] {
    // The first program may not have ended when the next start comes, so starts are repeated until
    // its /proc entry is gone. Every program started here finds the stop file too.
    SHELLEXECUTEINFOW again;
    again.lpFile = file.c_str();
    again.lpDirectory = folder.c_str();
    ShellExecuteExW(&again);
    return !fs::exists(proc);
  }));
  // The loop may leave programs that have not ended yet; they must be gone before their folder is.
  for (const TShellStart& start : ShellStarts()) EndProcessBelow(start.ProcessId, dir.Path());
}

TEST_F(Launch, TheTickCountAndTheLastInputAreTheHostsToSet) {
  SetTickCountSource([] { return 0xFFFFFFFFu; });
  EXPECT_EQ(GetTickCount(), 0xFFFFFFFFu);
  // Null puts the normal tick count back, which matters to later tests as the source is global.
  SetTickCountSource(nullptr);
  const DWORD a = GetTickCount();
  EXPECT_NE(a, 0xFFFFFFFFu);

  SetLastInputTime(1234);
  LASTINPUTINFO info{sizeof(LASTINPUTINFO), 0};
  EXPECT_TRUE(GetLastInputInfo(&info));
  EXPECT_EQ(info.dwTime, 1234u);
  // The structure takes 8 bytes, so a size of 4 is refused and dwTime keeps its 0.
  LASTINPUTINFO wrong{4, 0};
  EXPECT_FALSE(GetLastInputInfo(&wrong));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(wrong.dwTime, 0u);
  SetLastInputTime(0);
}

}  // namespace
