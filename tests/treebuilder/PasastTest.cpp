// The pasast tool run as a process on files in a folder of its own.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "TreeBuilderTestSupport.h"

namespace fs = std::filesystem;

namespace {

// ExitCode keeps -1 when the pipe could not be opened or the shell did not exit normally. No test
// expects that value, so such a run fails its exit code check.
struct TToolRun {
  int ExitCode = -1;
  std::string Output;
};

// Runs pasast with the arguments (each quoted for the shell) in Folder.
TToolRun RunPasast(const fs::path& folder, const std::vector<std::string>& args) {
  // Changing the folder first lets the tests pass relative paths and compare the relative paths
  // printed back. If cd fails, && keeps the tool from running. Neither the folder nor an argument
  // may contain a single quote, which would end the shell quoting.
  std::string command = "cd '" + folder.string() + "' && '" PASAST_PATH "'";
  for (const std::string& arg : args) command += " '" + arg + "'";
  // Errors join the normal output in one string, so the exact comparisons cover both streams.
  command += " 2>&1";
  TToolRun run;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return run;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) run.Output.append(buffer, n);
  // The loop has read to end of file by now, so the tool cannot be stuck writing to a full pipe
  // while pclose waits for it.
  const int status = pclose(pipe);
  run.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

class Pasast : public testing::Test {
 protected:
  void SetUp() override {
    Write("src/good.pas", "unit Good;\ninterface\n{$I shared.inc}\nimplementation\nend.\n");
    // The expression after := is missing. The tests expect the error at 3:3, where the statement's
    // X stands, not at the semicolon.
    Write("src/sub/bad.pas", "program Bad;\nbegin\n  X := ;\nend.\n");
    Write("src/notes.txt", "not Pascal");
    Write("inc/shared.inc", "const C = 1;\n");
  }
  void Write(const std::string& name, const std::string& text) { Scratch.Write(name, text); }
  TreeBuilderTest::TScratchFolder Scratch;
  // Must stay declared after Scratch: members are initialized in declaration order, and this
  // reference is taken from it.
  const fs::path& Folder = Scratch.Path();
};

TEST_F(Pasast, OneFilePrintsItsTree) {
  const TToolRun run = RunPasast(Folder, {"-I", "inc", "src/good.pas"});
  EXPECT_EQ(run.ExitCode, 0) << run.Output;
  EXPECT_EQ(run.Output,
            "ntUnit 1:1 anName=\"Good\"\n"
            "  ntInterface 2:1 end 4:1\n"
            "    ntConstants 1:1 file=\"" + std::string("inc/shared.inc") + "\"\n"
            "      ntConstant 1:7 file=\"" + std::string("inc/shared.inc") + "\"\n"
            "        ntName 1:7 \"C\" file=\"" + std::string("inc/shared.inc") + "\"\n"
            "        ntValue 1:11 file=\"" + std::string("inc/shared.inc") + "\"\n"
            "          ntExpression 1:11 file=\"" + std::string("inc/shared.inc") + "\"\n"
            "            ntLiteral 1:11 \"1\" anType=\"numeric\" file=\"" + std::string("inc/shared.inc") + "\"\n"
            "  ntImplementation 4:1 end 5:1\n");
}

// A right-grouped chain of one operator nests a level per term: the tree
// prints in size linear in the text, deep nodes with their depth.
TEST_F(Pasast, ADeepTreePrintsInLinearSize) {
  std::string sum = "program Sum;\nbegin\n  X := a0";
  for (int i = 1; i < 20000; ++i) sum += " + a" + std::to_string(i);
  Write("src/sum.pas", sum + ";\nend.\n");
  const TToolRun run = RunPasast(Folder, {"src/sum.pas"});
  EXPECT_EQ(run.ExitCode, 0) << run.Output.substr(0, 500);
  size_t lines = 0, longest = 0, numbered = 0;
  for (size_t start = 0; start < run.Output.size();) {
    const size_t end = run.Output.find('\n', start);
    const std::string line = run.Output.substr(start, end - start);
    ++lines;
    longest = std::max(longest, line.size());
    // A line indented by exactly 100 blanks, 50 levels of two, and then a bracket is one whose
    // depth is written out. The position test comes first, so line[100] is read only when it
    // exists.
    numbered += line.find_first_not_of(' ') == 100 && line[100] == '[';
    start = end == std::string::npos ? run.Output.size() : end + 1;
  }
  // 20000 operands and 19999 operators make 39999 nodes; the nodes around the expression take the
  // count past 40000.
  EXPECT_GT(lines, size_t(40000));  // a node per term and per operator
  EXPECT_LT(longest, size_t(200));
  EXPECT_LT(run.Output.size(), size_t(200) * lines);
  EXPECT_GT(numbered, size_t(20000));
  EXPECT_NE(run.Output.find("[20000] "), std::string::npos);
}

TEST_F(Pasast, OneFileWithAnErrorPrintsWhereAndFails) {
  const TToolRun run = RunPasast(Folder, {"--no-positions", "src/sub/bad.pas"});
  EXPECT_EQ(run.ExitCode, 1);
  // --no-positions leaves the position in an error message alone.
  EXPECT_EQ(run.Output, "src/sub/bad.pas:3:3: Illegal expression\n");
}

TEST_F(Pasast, AFolderGivesOneLinePerFileAndASummary) {
  const TToolRun run = RunPasast(Folder, {"-I", "inc", "src"});
  EXPECT_EQ(run.ExitCode, 1);
  // notes.txt is not counted. In a folder run the failure line gains the "error" prefix, which the
  // single-file run lacks.
  EXPECT_EQ(run.Output,
            "ok src/good.pas\n"
            "error src/sub/bad.pas:3:3: Illegal expression\n"
            "2 files, 1 parsed, 1 failed\n");
  const TToolRun quiet = RunPasast(Folder, {"--quiet", "-I", "inc", "src"});
  EXPECT_EQ(quiet.ExitCode, 1);
  // --quiet drops the ok lines and the summary but keeps failures.
  EXPECT_EQ(quiet.Output, "error src/sub/bad.pas:3:3: Illegal expression\n");
}

TEST_F(Pasast, EveryFileParsedExitsZero) {
  const TToolRun run = RunPasast(Folder, {"--quiet", "-I", "inc", "src/good.pas", "src/good.pas"});
  EXPECT_EQ(run.ExitCode, 0) << run.Output;
  EXPECT_EQ(run.Output, "");
}

TEST_F(Pasast, TheBuildFlagPicksTheCompilerSymbols) {
  // Just one of the two bodies is compiled: the valid one when VER220 is defined, the broken one
  // otherwise. The exit code alone therefore tells whether the build number defined the symbol.
  Write("src/ver.pas", "program V;\n{$IFNDEF VER220} begin X := ; end. {$ENDIF}\n{$IFDEF VER220} begin end. {$ENDIF}\n");
  EXPECT_EQ(RunPasast(Folder, {"--quiet", "--build", "150", "src/ver.pas"}).ExitCode, 0);
  EXPECT_EQ(RunPasast(Folder, {"--quiet", "--build", "280", "src/ver.pas"}).ExitCode, 1);
}

TEST_F(Pasast, WrongArgumentsExitTwo) {
  EXPECT_EQ(RunPasast(Folder, {}).ExitCode, 2);
  EXPECT_EQ(RunPasast(Folder, {"--build", "999", "src/good.pas"}).ExitCode, 2);
  EXPECT_EQ(RunPasast(Folder, {"--frobnicate", "src/good.pas"}).ExitCode, 2);
  // An unreadable file counts as a failed parse with code 1; code 2 is for a wrong command line.
  const TToolRun missing = RunPasast(Folder, {"src/none.pas"});
  EXPECT_EQ(missing.ExitCode, 1);
  EXPECT_EQ(missing.Output, "src/none.pas: cannot read the file\n");
}

}  // namespace
