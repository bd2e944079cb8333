/*
 * Runs the real compiler on a two-file Pascal program written into a temporary folder, and checks
 * both what the result reports and what lands on disk. Each test starts from the request that
 * Program builds and changes only the fields under test. The last test needs a successful compile
 * first, because it observes which compiled units are then deleted.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "Host.Compiler.h"
#include "TestSupport.h"

namespace fs = std::filesystem;

namespace {

// Hello returns 'HELLO' only when LOUD is defined. The main source and search path are relative to
// WorkingFolder, while the two outputs are built from the temporary folder's path.
TCompileRequest Program(const TTempDir& dir, const std::string& source) {
  fs::create_directories(dir.Path() / "src");
  std::ofstream(dir.File("src/Greeting.pas")) << "unit Greeting;\ninterface\nfunction Hello: string;\n"
                                                 "implementation\nfunction Hello: string;\nbegin\n"
                                                 "  {$IFDEF LOUD}Result := 'HELLO'{$ELSE}Result := 'hello'{$ENDIF};\n"
                                                 "end;\nend.\n";
  std::ofstream(dir.File("Hello.dpr")) << source;
  TCompileRequest r;
  r.WorkingFolder = dir.Path().string();
  r.MainSource = "Hello.dpr";
  r.TargetFile = dir.File("bin/Linux64/Test/Hello");
  r.UnitOutputFolder = dir.File("dcu");
  r.SearchPaths = {"src"};
  return r;
}

}  // namespace

TEST(Compiler, CompilesAProgramWithItsDefinesAndSearchPaths) {
  TTempDir dir;
  TCompileRequest r = Program(dir, "program Greet;\nuses Greeting;\nbegin\n  WriteLn(Hello);\nend.\n");
  r.Defines = {"LOUD", "BRAMBLECAST"};
  TCompileResult c = RunCompiler(r);
  ASSERT_TRUE(c.Succeeded) << c.Output;
  EXPECT_EQ(c.ExitCode, 0);
  EXPECT_TRUE(fs::exists(r.TargetFile));
  EXPECT_TRUE(fs::exists(dir.File("dcu/Greeting.ppu")));
  EXPECT_NE(std::find(c.Arguments.begin(), c.Arguments.end(), "-dLOUD"), c.Arguments.end());
}

TEST(Compiler, FailuresKeepTheCompilersMessages) {
  TTempDir dir;
  TCompileResult c = RunCompiler(Program(dir, "program Greet;\nbegin\n  Undeclared := 1;\nend.\n"));
  EXPECT_FALSE(c.Succeeded);
  EXPECT_NE(c.ExitCode, 0);
  EXPECT_NE(c.Output.find("Identifier not found \"Undeclared\""), std::string::npos) << c.Output;

  TCompileRequest missing = Program(dir, "program Greet;\nbegin\nend.\n");
  missing.Compiler = "no-such-compiler-here";
  c = RunCompiler(missing);
  EXPECT_FALSE(c.Succeeded);
  EXPECT_NE(c.Output.find("cannot start the compiler no-such-compiler-here"), std::string::npos) << c.Output;
}

TEST(Compiler, ASavedUnitLosesItsCompiledUnitAnyOtherSavedFileBuildsAll) {
  TTempDir dir;
  TCompileRequest r = Program(dir, "program Greet;\nuses Greeting;\nbegin\n  WriteLn(Hello);\nend.\n");
  ASSERT_TRUE(RunCompiler(r).Succeeded);
  ASSERT_TRUE(fs::exists(dir.File("dcu/Greeting.ppu")));
  struct Case {
    std::string saved;
    bool unitKept, buildAll;
  };
  // Saving Greeting.pas deletes its .ppu and .o, so a plain compile rebuilds it; Other.pas has no
  // compiled unit to lose. For the .inc and .dproj nothing is deleted, and -B rebuilds everything
  // instead.
  for (const Case& c : {Case{"src/Other.pas", true, false}, Case{"src/Greeting.pas", false, false},
                        Case{"src/Greeting.inc", true, true}, Case{"Hello.dproj", true, true}}) {
    // An earlier case may have deleted the compiled unit, so it is built again for each.
    ASSERT_TRUE(RunCompiler(r).Succeeded);
    // A copy, so that BuildAll set by one case does not reach the next.
    TCompileRequest next = r;
    ForgetCompiledUnits(next, {dir.File(c.saved)});
    EXPECT_EQ(fs::exists(dir.File("dcu/Greeting.ppu")), c.unitKept) << c.saved;
    EXPECT_EQ(fs::exists(dir.File("dcu/Greeting.o")), c.unitKept) << c.saved;
    EXPECT_EQ(next.BuildAll, c.buildAll) << c.saved;
    const auto args = CompilerArguments(next);
    EXPECT_EQ(std::find(args.begin(), args.end(), "-B") != args.end(), c.buildAll) << c.saved;
  }
}
