// The stand-in host's compiler: a project compiled by Free Pascal in Delphi
// mode, started without a shell, with its messages kept.
#pragma once

#include <string>
#include <vector>

struct TCompileRequest {
  std::string Compiler = "fpc";  // looked up on PATH when it has no folder
  std::string WorkingFolder;     // the project's folder: relative names start there
  std::string MainSource;
  std::string TargetFile;        // the program to make
  std::string UnitOutputFolder;  // where compiled units go (made when missing)
  std::vector<std::string> Defines;
  std::vector<std::string> SearchPaths;  // unit and include folders, in order
  bool Assertions = false;
  bool DebugInfo = true;  // line information, so failures name their lines
  bool BuildAll = false;  // every unit is compiled again (-B), not only those out of date
};

struct TCompileResult {
  bool Succeeded = false;
  int ExitCode = -1;
  std::string Output;  // what the compiler wrote (its first MiB)
  std::vector<std::string> Arguments;
};

// What a program wrote to its standard output and error (its first MiB) and
// its exit code (-1 when it could not start or did not exit by itself).
struct TProgramOutput {
  int ExitCode = -1;
  std::string Output;
  std::string StartError;  // why the program could not start; empty when it did
};
// Runs Argv (Argv[0] looked up on PATH when it has no folder) in Folder
// (empty: this one) without a shell, with no input, and waits for it. A
// program that cannot be started gives the exit code -1 and says why.
TProgramOutput RunAndCapture(const std::vector<std::string>& argv, const std::string& folder);

// The compiler's arguments for a request (without the compiler itself).
std::vector<std::string> CompilerArguments(const TCompileRequest& request);

// Free Pascal compiles a unit again only when its source is newer than its
// compiled unit, to the second: a file saved in the second of the last
// compile would be taken as compiled. So for every file saved since then the
// compiled unit of a unit source (.pas, .pp, .p) is removed from the folders
// where the request's compile writes or finds it (the unit output folder,
// else the target's folder, and the source's own folder); any other saved
// file (an include file, the project file) makes the request build all units.
void ForgetCompiledUnits(TCompileRequest& request, const std::vector<std::string>& savedFiles);

// Runs the compiler and waits for it. A compiler that cannot be started is a
// failed compile whose output says why.
TCompileResult RunCompiler(const TCompileRequest& request);
