/*
 * Turns a compile request into a Free Pascal command line, runs it as a child process and judges
 * the outcome. RunCompiler gets its arguments from CompilerArguments and hands them to
 * RunAndCapture, which knows nothing of compilers and runs whatever program it is given.
 * ForgetCompiledUnits has to come before RunCompiler with the same request: it deletes compiled
 * units and may set BuildAll, which CompilerArguments turns into -B. Nothing is kept between
 * calls.
 */
#include "Host.Compiler.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <filesystem>

extern char** environ;

namespace fs = std::filesystem;

namespace {
constexpr size_t kMaxOutput = 1u << 20;
}

std::vector<std::string> CompilerArguments(const TCompileRequest& r) {
  std::vector<std::string> args = {"-Mdelphi", "-vew"};
  if (r.DebugInfo) args.push_back("-gl");
  if (r.Assertions) args.push_back("-Sa");
  if (r.BuildAll) args.push_back("-B");
  for (const std::string& d : r.Defines)
    if (!d.empty()) args.push_back("-d" + d);
  for (const std::string& p : r.SearchPaths) {
    if (p.empty()) continue;
    args.push_back("-Fu" + p);
    args.push_back("-Fi" + p);
  }
  fs::path target(r.TargetFile);
  // The target is split in two: "out/bin/App" gives "-FEout/bin" and "-oApp", while a bare "App"
  // gives only "-oApp".
  if (!target.parent_path().empty()) args.push_back("-FE" + target.parent_path().string());
  if (!r.UnitOutputFolder.empty()) args.push_back("-FU" + r.UnitOutputFolder);
  args.push_back("-o" + target.filename().string());
  args.push_back(r.MainSource);
  return args;
}

TProgramOutput RunAndCapture(const std::vector<std::string>& args, const std::string& folder) {
  TProgramOutput result;
  int pipeFds[2];
  if (args.empty() || pipe2(pipeFds, O_CLOEXEC) != 0) {
    result.StartError = args.empty() ? "no program" : std::strerror(errno);
    result.Output = "cannot start the program: " + result.StartError;
    return result;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Both pipe ends close by themselves when the child starts its program; the copies made here as
  // descriptors 1 and 2 do not carry that flag, so they stay open.
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  std::vector<char*> argv;
  // The pointers lead into the strings of args, which must stay unchanged until the spawn returns.
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  int rc = posix_spawnp(&pid, args[0].c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent must drop its write end before reading, or the read below would never see the end
  // of the output.
  close(pipeFds[1]);
  if (rc != 0) {
    close(pipeFds[0]);
    // posix_spawnp returns its error number, so rc is read here and not errno.
    result.StartError = std::strerror(rc);
    result.Output = "cannot start " + args[0] + ": " + result.StartError;
    return result;
  }
  char buf[8192];
  for (;;) {
    ssize_t n = read(pipeFds[0], buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    // Reading goes on past the limit, since a child facing a full pipe would block and never exit.
    // With 1,048,000 bytes held, a read of 8192 adds only the 576 that still fit.
    if (result.Output.size() < kMaxOutput)
      result.Output.append(buf, std::min(static_cast<size_t>(n), kMaxOutput - result.Output.size()));
  }
  close(pipeFds[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  result.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

void ForgetCompiledUnits(TCompileRequest& r, const std::vector<std::string>& savedFiles) {
  auto inFolder = [&](const std::string& folder) {
    fs::path p(folder);
    return p.is_absolute() || r.WorkingFolder.empty() ? p : fs::path(r.WorkingFolder) / p;
  };
  const fs::path target = inFolder(r.TargetFile);
  const fs::path output = r.UnitOutputFolder.empty() ? target.parent_path() : inFolder(r.UnitOutputFolder);
  for (const std::string& file : savedFiles) {
    const fs::path source(file);
    std::string extension = source.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(), ::tolower);
    if (extension != ".pas" && extension != ".pp" && extension != ".p") {
      r.BuildAll = true;
      continue;
    }
    // The compiler names a unit's files by the unit's name in lower case.
    std::string stem = source.stem().string(), lower = stem;
    std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
    // For "MyUnit.pas" this tries MyUnit.ppu, MyUnit.o, myunit.ppu and myunit.o in both folders.
    for (const fs::path& folder : {output, source.parent_path()})
      for (const std::string& name : {stem, lower})
        for (const char* compiled : {".ppu", ".o"}) {
          // A file that is not there is the usual case; the error code keeps remove from throwing.
          std::error_code ec;
          fs::remove(folder / (name + compiled), ec);
        }
  }
}

TCompileResult RunCompiler(const TCompileRequest& r) {
  TCompileResult result;
  result.Arguments = CompilerArguments(r);
  std::error_code ec;
  fs::path target(r.TargetFile);
  if (!target.parent_path().empty()) fs::create_directories(target.parent_path(), ec);
  if (!r.UnitOutputFolder.empty()) fs::create_directories(r.UnitOutputFolder, ec);
  std::vector<std::string> argv = {r.Compiler};
  argv.insert(argv.end(), result.Arguments.begin(), result.Arguments.end());
  TProgramOutput run = RunAndCapture(argv, r.WorkingFolder);
  result.ExitCode = run.ExitCode;
  result.Output = run.Output;
  if (!run.StartError.empty()) result.Output = "cannot start the compiler " + r.Compiler + ": " + run.StartError;
  result.Succeeded = result.ExitCode == 0 && fs::exists(r.TargetFile, ec);
  return result;
}
