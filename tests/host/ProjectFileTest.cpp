/*
 * Reads the sample project file and several broken ones, and writes a changed one back. The
 * reading tests check the parsed configurations, files and error messages. The writing test
 * changes a copy, reads it again and also looks at the raw text, since layout and removed elements
 * do not show in the parsed values alone.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "Host.ProjectFile.h"
#include "System.SysUtils.h"
#include "TestSupport.h"

namespace {

// The sample in the source tree, which is only read; the test that writes works on a copy.
const std::string kSample = std::string(BRAMBLECAST_SOURCE_DIR) + "/samples/SampleTests/SampleTests.dproj";

std::string ValueOf(const TProjectFileConfig& c, const std::string& name) {
  for (const auto& [n, v] : c.Values)
    if (n == name) return v;
  return "<none>";
}

}  // namespace

TEST(ProjectFile, ReadsTheSampleAsTheIdeWroteIt) {
  TProjectFile p = ReadProjectFile(kSample);
  EXPECT_EQ(p.MainSource, std::string(BRAMBLECAST_SOURCE_DIR) + "/samples/SampleTests/SampleTests.dpr");
  EXPECT_EQ(p.DefaultConfig, "Debug");
  EXPECT_EQ(p.Platform, "Linux64");
  EXPECT_EQ(p.ProjectType, "Application");
  ASSERT_EQ(p.Configs.size(), 4u);
  // Reduced to name and parent so that one comparison covers the tree and its order. Base has no
  // parent, and Test hangs below Debug rather than directly below Base.
  std::vector<std::pair<std::string, std::string>> tree;
  for (const auto& c : p.Configs) tree.emplace_back(c.Name, c.Parent);
  EXPECT_EQ(tree, (std::vector<std::pair<std::string, std::string>>{
                      {"Base", ""}, {"Debug", "Base"}, {"Release", "Base"}, {"Test", "Debug"}}));
  // Values come back as written: macros such as $(DCC_Define) are not expanded and backslashes are
  // kept.
  EXPECT_EQ(ValueOf(p.Configs[0], "DCC_Define"), "BRAMBLECAST;$(DCC_Define)");
  EXPECT_EQ(ValueOf(p.Configs[0], "DCC_ExeOutput"), ".\\bin\\$(Platform)\\$(Config)");
  EXPECT_EQ(ValueOf(p.Configs[0], "Base"), "<none>");  // the tree's own keys are no values
  EXPECT_EQ(ValueOf(p.Configs[3], "DCC_Define"), "TEST;$(DCC_Define)");
  ASSERT_EQ(p.Files.size(), 4u);
  EXPECT_EQ(p.Files[0], std::string(BRAMBLECAST_SOURCE_DIR) + "/samples/SampleTests/runner/BramblecastRunner.pas");
}

TEST(ProjectFile, BadFilesAreReportedWithWhatIsWrong) {
  TTempDir dir;
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {"<Project><PropertyGroup>", "not well-formed XML"},
      {"<Other/>", "no <Project> element"},
      {"<Project><PropertyGroup><Config>Debug</Config></PropertyGroup></Project>", "no main source"},
      {"<Project><ItemGroup><BuildConfiguration Include=\"Base\"><Key>Base</Key></BuildConfiguration>"
       "<BuildConfiguration Include=\"A\"><Key>Cfg_1</Key><CfgParent>Cfg_9</CfgParent></BuildConfiguration>"
       "</ItemGroup></Project>",
       "unknown parent Cfg_9"},
      {"<Project><ItemGroup><BuildConfiguration Include=\"A\"><Key>Cfg_1</Key><CfgParent>Cfg_2</CfgParent>"
       "</BuildConfiguration><BuildConfiguration Include=\"B\"><Key>Cfg_2</Key><CfgParent>Cfg_1</CfgParent>"
       "</BuildConfiguration></ItemGroup></Project>",
       "form a cycle"},
  };
  // The last two cases have no main source either, yet their message must name the fault in the
  // configuration tree.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string file = dir.File("P.dproj");
    std::ofstream(file) << c.text;
    try {
      ReadProjectFile(file);
      // Reached only when no exception came. It records a failure without throwing, so the catch
      // below does not see it.
      ADD_FAILURE() << "read without an error";
    } catch (const Exception& e) {
      EXPECT_NE(e.Message().find(file), std::string::npos) << e.Message();
      EXPECT_NE(e.Message().find(c.message), std::string::npos) << e.Message();
    }
  }
  EXPECT_THROW(ReadProjectFile(dir.File("missing.dproj")), Exception);
}

TEST(ProjectFile, WritingChangesOnlyTheConfigurationsValues) {
  TTempDir dir;
  const std::string file = dir.File("SampleTests.dproj");
  std::filesystem::copy_file(kSample, file);
  TProjectFile p = ReadProjectFile(file);
  // Changes a value in place or appends it at the end. The position counts, because the lists are
  // compared in order after reading the file again.
  auto set = [](TProjectFileConfig& c, const std::string& name, const std::string& value) {
    for (auto& [n, v] : c.Values)
      if (n == name) {
        v = value;
        return;
      }
    c.Values.emplace_back(name, value);
  };
  set(p.Configs[0], "DCC_Define", ";$(DCC_Define)");
  set(p.Configs[1], "DCC_Hints", "false");
  // Removing a value from the list has to remove its element from the file.
  std::erase_if(p.Configs[2].Values, [](const auto& v) { return v.first == "DCC_DebugInformation"; });
  WriteProjectFile(file, p.Configs);

  TProjectFile again = ReadProjectFile(file);
  ASSERT_EQ(again.Configs.size(), 4u);
  // Compares names, values and order for each configuration, the unchanged ones included.
  for (size_t i = 0; i < again.Configs.size(); ++i) EXPECT_EQ(again.Configs[i].Values, p.Configs[i].Values) << i;
  EXPECT_EQ(again.Files.size(), 4u);
  EXPECT_EQ(again.MainSource, p.MainSource);
  std::ifstream in(file);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // DCC_Hints was new in Debug, so it must follow the last existing value, with the same
  // indentation, before the group closes.
  EXPECT_NE(text.find("        <DCC_Optimize>false</DCC_Optimize>\n        <DCC_Hints>false</DCC_Hints>\n    </PropertyGroup>"),
            std::string::npos)
      << text;
  // The element removed from Release held a value starting with 0; entries with other values may
  // remain.
  EXPECT_EQ(text.find("<DCC_DebugInformation>0"), std::string::npos) << text;
}
