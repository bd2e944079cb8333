// A stand-in IDE installed for each test of the test lookup, with a folder
// on disk for projects and include files.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "StandIn.IDE.h"
#include "TestSupport.h"

// A program with a class of its own and a descendant; the main block on
// lines 14 and 15.
inline constexpr const char* ProgramText = R"(program Prog;

type
  TBase = class
    procedure TestIt;
  end;
  TDerived = class(TBase)
  end;

procedure TBase.TestIt;
begin
end;

begin
end.
)";

class LookupTest : public testing::Test {
 protected:
  void SetUp() override { ide->Install(); }
  void TearDown() override { TStandInIDE::Uninstall(); }

  // Writes Bytes to the file below the temporary folder; returns its path.
  std::string Write(const std::string& name, const std::string& bytes) {
    std::filesystem::path path = dir.Path() / name;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
    return path.string();
  }
  std::string Path(const std::string& name) const { return (dir.Path() / name).string(); }

  // A test project below the temporary folder (its defines hold BRAMBLECAST).
  Ref<TStandInProject> AddTestProject(const std::string& name) {
    auto project = ide->AddProject(Path(name));
    project->Options()->Active()->SetValue("DCC_Define", "DEBUG;BRAMBLECAST");
    return project;
  }

  Ref<TStandInIDE> ide = MakeRef<TStandInIDE>();
  TTempDir dir;
};
