/*
 * Checks the read-only page that shows a failure text in the editor, and the file system object
 * that keeps such a page off the disk. The page names its file system, so the object must be
 * registered with the module services for a save to be refused. Each test runs with a temporary
 * folder as its current directory, where a page saved by its relative name would show up.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "TestSupport.h"
#include "ToolsAPI.ModuleCreator.h"
#include "WrapperTestSupport.h"

namespace fs = std::filesystem;

namespace {

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Runs the test inside a temporary folder, where a page's relative file name lands.
class FailurePage : public WrapperTest {
 protected:
  void SetUp() override {
    previous = fs::current_path();
    fs::current_path(dir.Path());
  }
  // Leaves the folder before dir is destroyed after the test, since a current directory may not be
  // removable, and later tests expect the old one.
  void TearDown() override { fs::current_path(previous); }
  // The folder's entries.
  std::vector<std::string> Files() const {
    // A directory iterator promises no order, so comparing the whole list is reliable only while
    // the folder holds at most one entry.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.Path())) names.push_back(entry.path().filename().string());
    return names;
  }

  TTempDir dir;
  fs::path previous;
  Ref<IOTAModuleServices> modules = IDEService<IOTAModuleServices>();
};

// Contains CR LF line ends, so the comparison with the editor's text also shows that line breaks
// arrive unchanged.
const char* const kFailure = "Expected: <1>\r\nbut was: <2>\r\nat Tests.Calc.TestAdd";

}  // namespace

TEST_F(FailurePage, AFailureTextOpensAsAReadOnlyPageThatIsNeverWrittenToDisk) {
  // The index is kept because the registration is taken back by it later in the test.
  int index = modules->AddFileSystem(MakeRef<TTextFileSystem>());
  Ref<IOTAModule> page = modules->CreateModule(MakeRef<TTextModuleCreator>(kFailure));
  ASSERT_TRUE(page);
  EXPECT_EQ(page->GetFileName(), "Bramblecast.Failure");
  EXPECT_EQ(modules->CurrentModule(), page) << "the source is shown";
  EXPECT_EQ(ide->Module("Bramblecast.Failure")->SourceEditor()->Text(), kFailure);

  ASSERT_EQ(ide->CreatedModules.size(), 1u);
  const TCreatedModule& created = ide->CreatedModules[0];
  EXPECT_EQ(created.CreatorType, "Text");
  EXPECT_TRUE(created.Existing);
  EXPECT_EQ(created.FileSystem, "Bramblecast.FileSystem");
  EXPECT_FALSE(created.HasOwner);
  EXPECT_FALSE(created.Unnamed);
  EXPECT_EQ(created.AncestorName, "");
  EXPECT_EQ(created.IntfFileName, "");
  EXPECT_EQ(created.FormName, "");
  EXPECT_FALSE(created.MainForm);
  EXPECT_FALSE(created.ShowForm);
  EXPECT_TRUE(created.ShowSource);
  EXPECT_FALSE(created.HasFormFile);
  EXPECT_FALSE(created.HasIntfSource);
  EXPECT_TRUE(created.FileSystemFound) << "the page names the registered file system";
  EXPECT_TRUE(created.ReadOnly);
  EXPECT_FALSE(created.FileBased);

  // The user edits the page and saves: the read-only file is not written.
  ide->Module("Bramblecast.Failure")->SourceEditor()->Edit("changed");
  EXPECT_FALSE(ide->SaveModule("Bramblecast.Failure"));
  EXPECT_TRUE(Files().empty());

  // Without the file system the same page would be a file on disk.
  modules->RemoveFileSystem(index);
  // Counterpart to the refused save: once the file system is removed, the same save succeeds and
  // leaves a file. This shows that the empty folder above was owed to the file system.
  EXPECT_TRUE(ide->SaveModule("Bramblecast.Failure"));
  EXPECT_EQ(Files(), std::vector<std::string>{"Bramblecast.Failure"});
}

TEST_F(FailurePage, EachCreatorHandsOutItsOwnText) {
  modules->AddFileSystem(MakeRef<TTextFileSystem>());
  modules->CreateModule(MakeRef<TTextModuleCreator>("first failure"));
  modules->CreateModule(MakeRef<TTextModuleCreator>("second failure"));
  ASSERT_EQ(ide->CreatedModules.size(), 2u);
  // Both pages carry the same file name, so only the source can tell them apart; a text shared
  // between creators would show up here.
  EXPECT_EQ(ide->CreatedModules[0].Source, "first failure");
  EXPECT_EQ(ide->CreatedModules[1].Source, "second failure");
  EXPECT_EQ(ide->CreatedModules[1].FileName, "Bramblecast.Failure");
}

TEST_F(FailurePage, TheFileSystemAnswersEveryQuestionAsAnAbsentReadOnlyFileAndChangesNothing) {
  const std::string file = dir.File("Unit1.pas");
  // The temporary stream closes at the end of the statement, so the content is on disk before the
  // calls below.
  std::ofstream(file) << "unit Unit1;";
  auto fileSystem = MakeRef<TTextFileSystem>();

  EXPECT_EQ(fileSystem->GetIDString(), "Bramblecast.FileSystem");
  EXPECT_FALSE(fileSystem->IsFileBased());
  // One name has no file behind it and the other does. Equal answers for both show that the disk
  // is not consulted.
  for (const std::string& name : {std::string("Bramblecast.Failure"), file}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(fileSystem->GetFileStream(name, static_cast<int>(TFileMode::fmCreate)), nullptr);
    EXPECT_EQ(fileSystem->GetFileStream(name, static_cast<int>(TFileMode::fmOpenRead)), nullptr);
    EXPECT_EQ(fileSystem->FileAge(name), -1);
    EXPECT_TRUE(fileSystem->IsReadonly(name));
    EXPECT_FALSE(fileSystem->FileExists(name));
    EXPECT_EQ(fileSystem->GetTempFileName(name), name);
    EXPECT_EQ(fileSystem->GetBackupFileName(name), name);
    // Renaming and deleting report success without doing anything; the checks after the loop find
    // Unit1.pas still there under its name, with its content.
    EXPECT_TRUE(fileSystem->RenameFile(name, dir.File("Renamed.pas")));
    EXPECT_TRUE(fileSystem->DeleteFile(name));
  }
  EXPECT_EQ(Files(), std::vector<std::string>{"Unit1.pas"});
  EXPECT_EQ(ReadFile(file), "unit Unit1;");
}
