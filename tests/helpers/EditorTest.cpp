#include <fstream>

#include "Bramblecast.Listener.Rest.h"
#include "Bramblecast.Settings.h"
#include "Bramblecast.Utils.h"
#include "HelpersFixture.h"
#include "HttpTestClient.h"
#include "RecordingDelegate.h"
#include "TestSupport.h"
#include "Winapi.Windows.h"

namespace fs = std::filesystem;

namespace {

using Editor = HelpersTest;

// A unit that parses: a line of 0 has it searched for a method.
void WriteFile(const fs::path& path, const std::string& text = "unit X;\ninterface\nimplementation\nend.\n") {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << text;
}

TOTAEditPos Cursor(const Ref<IOTAEditView>& view) { return view ? view->GetCursorPos() : TOTAEditPos{-1, -1}; }

}  // namespace

TEST_F(Editor, TheBufferIsReadInChunksUntilAShortRead) {
  struct {
    size_t Size;
    int Reads;
  } cases[] = {{0, 1}, {1023, 1}, {1024, 2}, {1025, 2}, {3072, 4}, {5000, 5}};
  for (const auto& c : cases) {
    std::string text;
    for (size_t i = 0; i < c.Size; ++i) text += static_cast<char>('a' + i % 26);
    auto module = ide->OpenModule("/p/Unit" + std::to_string(c.Size) + ".pas", text);
    auto source = module->SourceEditor();
    EXPECT_EQ(GetEditorText(source), text) << c.Size;
    EXPECT_EQ(source->ReadCount, c.Reads) << c.Size;
  }
  // Bytes that are no UTF-8 read as replacement characters; UTF-8 stays as it is.
  struct {
    const char* Bytes;
    const char* Expected;
  } texts[] = {
      {"caf\xC3\xA9 \xFF!", "caf\xC3\xA9 \xEF\xBF\xBD!"},
      {"\xF0\x9F\x98\x80 \xE2\x82\xAC", "\xF0\x9F\x98\x80 \xE2\x82\xAC"},     // four and three bytes
      {"a\xC0\xAF", "a\xEF\xBF\xBD\xEF\xBF\xBD"},                         // an overlong form
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},           // an encoded surrogate
      {"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"}, // past U+10FFFF
      {"x\xE2\x82", "x\xEF\xBF\xBD\xEF\xBF\xBD"},                         // cut short
  };
  int n = 0;
  for (const auto& t : texts) {
    auto module = ide->OpenModule("/p/Mixed" + std::to_string(++n) + ".pas", t.Bytes);
    EXPECT_EQ(GetEditorText(module->SourceEditor()), t.Expected) << n;
  }
  EXPECT_EQ(GetEditorText(nullptr), "");
}

TEST_F(Editor, GotoPositionPutsTheCursorWithinTheEditorsRange) {
  EXPECT_NO_THROW(GotoPosition(ide, 5, 5)) << "no edit view: nothing happens";
  auto module = ide->OpenModule("/p/Unit1.pas", "unit Unit1;\n");
  auto view = module->SourceEditor()->View(0);
  struct {
    int32_t Line, Column;
    TOTAEditPos Expected;
  } cases[] = {
      {5, 7, {7, 5}},
      {0, 3, {3, 1}},
      {-4, 0, {1, 1}},
      {10, 70000, {32767, 10}},
      {10, -5, {1, 10}},
      {2000000, 32767, {32767, 2000000}},
  };
  for (const auto& c : cases) {
    GotoPosition(ide, c.Line, c.Column);
    EXPECT_EQ(view->GetCursorPos(), c.Expected) << c.Line << "," << c.Column;
  }
  EXPECT_EQ(view->MoveViewToCursorCount, 12) << "scrolled twice each time";
  EXPECT_EQ(view->PaintCount, 6);
  EXPECT_TRUE(view->Window()->Editor()->Focused());

  // An editor that cannot take the focus keeps the cursor move and raises nothing.
  TWinControl::FocusedControl = nullptr;
  view->Window()->Editor()->SetVisible(false);
  EXPECT_NO_THROW(GotoPosition(ide, 3, 4));
  EXPECT_EQ(view->GetCursorPos(), (TOTAEditPos{4, 3}));
  EXPECT_FALSE(view->Window()->Editor()->Focused());
}

namespace {

// Projects and folders on disk:
//   proj/Tests.dproj with proj/TestUnit.pas, proj/Tests.dpr; other/Other.dproj with other/Shared.pas
//   browse/: Common.pas, Star.pas, Wild[1].pas, Dir.pas/ (a folder)
//   search/: Common.pas, Search.pas, mixed.pas, Unitless.pas
//   secret/Secret.pas, outside every search folder
class FindUnit : public HelpersTest {
 protected:
  void SetUp() override {
    HelpersTest::SetUp();
    root = dir.Path().string();
    for (const char* f : {"proj/TestUnit.pas", "proj/Tests.dpr", "other/Shared.pas", "browse/Common.pas",
                          "browse/Star.pas", "browse/Wild[1].pas", "search/Common.pas", "search/Search.pas",
                          "search/mixed.pas", "search/Unitless.pas", "secret/Secret.pas"})
      WriteFile(dir.Path() / f);
    fs::create_directories(dir.Path() / "browse/Dir.pas");
    auto tests = ide->AddProject(root + "/proj/Tests.dproj");
    tests->AddFile(root + "/proj/TestUnit.pas");
    tests->AddFile(root + "/proj/Tests.dpr");
    ide->AddProject(root + "/other/Other.dproj")->AddFile(root + "/other/Shared.pas");
    folders = {root + "/missing", root + "/browse", root + "/search"};
  }
  TTempDir dir;
  std::string root;
  TStringDynArray folders;
};

}  // namespace

TEST_F(FindUnit, ProjectFilesComeFirstThenTheFoldersInOrder) {
  struct {
    std::string Name;
    std::string Expected;  // below the root; empty: not found
  } cases[] = {
      {"TestUnit", "/proj/TestUnit.pas"},      // a unit of the project
      {"testunit", "/proj/TestUnit.pas"},      // in any case
      {"Tests", "/proj/Tests.dpr"},            // the program file
      {"TestUnit.pas", "/proj/TestUnit.pas"},  // by its file name
      {"Shared", "/other/Shared.pas"},         // the group's second project
      {"Common.pas", "/browse/Common.pas"},    // the first folder that holds it
      {"Search.pas", "/search/Search.pas"},
      {"MIXED.PAS", "/search/mixed.pas"},      // a folder's file in another case
      {"Unitless", "/search/Unitless.pas"},    // a unit name in a folder
      {"Dir.pas", ""},                         // a folder is no file
      {"Missing", ""},
      {"", ""},
      // Names are taken as they stand: no wildcards, no way out of the folders.
      {"*.pas", ""},
      {"Sta?.pas", ""},
      {"Wild[1].pas", "/browse/Wild[1].pas"},
      {"Wild?1?.pas", ""},
      {"../secret/Secret.pas", ""},
      {"Secret.pas", ""},
      {"..", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FindUnitFile(ide->Group(), c.Name, folders), c.Expected.empty() ? "" : root + c.Expected) << c.Name;
}

TEST_F(FindUnit, AFullPathIsFoundInTheProjectOrDirectlyInASearchFolder) {
  struct {
    std::string Path;  // below the root
    bool Found;
  } cases[] = {
      {"/proj/TestUnit.pas", true},
      {"/PROJ/TESTUNIT.PAS", true},  // as the project lists it, in any case
      {"/search/Search.pas", true},
      {"/secret/Secret.pas", false},
      {"/search/../secret/Secret.pas", false},
      {"/search/./Search.pas", false},
      {"/search/Nothing.pas", false},
  };
  for (const auto& c : cases) {
    std::string found = FindUnitFile(ide->Group(), root + c.Path, folders);
    EXPECT_EQ(!found.empty(), c.Found) << c.Path << " -> " << found;
  }
  EXPECT_EQ(FindUnitFile(ide->Group(), root + "/PROJ/TESTUNIT.PAS", folders), root + "/proj/TestUnit.pas");
  EXPECT_EQ(FindUnitFile(nullptr, "TestUnit", folders), "") << "without a group only the folders count";
  EXPECT_EQ(FindUnitFile(nullptr, "Search.pas", folders), root + "/search/Search.pas");
}

namespace {

// OpenFile as the results view and the listener call it: the browsing path
// and the active project's unit search path are the folders.
class OpenFiles : public FindUnit {
 protected:
  void SetUp() override {
    FindUnit::SetUp();
    ide->EnvironmentOptions().SetOptionValue("BrowsingPath", root + "/browse");
    ide->Group()->Project(0)->Options()->Active()->SetValue("DCC_UnitSearchPath", "../search");
  }
  Ref<IOTAEditView> TopView() { return IDEService<IOTAEditorServices>()->TopView(); }
  std::string Current() {
    Ref<IOTAModule> m = IDEService<IOTAModuleServices>()->CurrentModule();
    return m ? m->GetFileName() : "(none)";
  }
};

}  // namespace

TEST_F(OpenFiles, AFileIsOpenedShownAndPositioned) {
  OpenFile("Search.pas", 12, 4, "", "");
  EXPECT_EQ(Current(), root + "/proj/../search/Search.pas") << "found through the unit search path";
  EXPECT_EQ(Cursor(TopView()), (TOTAEditPos{4, 12}));
  ASSERT_EQ(ide->OpenFileRequests.size(), 1u);
  EXPECT_TRUE(ide->OpenFileRequests[0].second);

  // An open module is shown without opening it again.
  OpenFile("TestUnit", 1, 1, "", "");
  OpenFile("Search.pas", 3, 0, "", "");
  EXPECT_EQ(Current(), root + "/proj/../search/Search.pas");
  EXPECT_EQ(Cursor(TopView()), (TOTAEditPos{1, 3}));
  EXPECT_EQ(ide->OpenFileRequests.size(), 2u);
  EXPECT_EQ(ide->Module(root + "/proj/../search/Search.pas")->ShowCount, 2);
}

TEST_F(OpenFiles, LinesBelowOneAndUnknownMethodsGoToLineOne) {
  struct {
    int32_t Line;
    std::string Class, Method;
  } cases[] = {{0, "TTests", "TestNothing"}, {0, "", ""}, {-3, "TTests", "Test"}};
  for (const auto& c : cases) {
    GotoPosition(ide, 1, 1);
    OpenFile("Common.pas", c.Line, 2, c.Class, c.Method);
    EXPECT_EQ(Current(), root + "/browse/Common.pas");
    EXPECT_EQ(Cursor(TopView()), (TOTAEditPos{2, 1})) << c.Line;
  }
  // A current module without a source editor (a project) gives line 1, no failure.
  EXPECT_NO_THROW(OpenFile("Tests.dproj", 0, 1, "TTests", "Test"));
  EXPECT_EQ(Current(), root + "/proj/Tests.dproj");
}

TEST_F(OpenFiles, NothingHappensForAFileThatIsNotFound) {
  OpenFile("TestUnit", 7, 1, "", "");
  const std::string before = Current();
  for (const char* name : {"Missing.pas", "Secret.pas", "*.pas", "../secret/Secret.pas"}) {
    OpenFile(name, 3, 3, "", "");
    EXPECT_EQ(Current(), before) << name;
    EXPECT_EQ(Cursor(TopView()), (TOTAEditPos{1, 7})) << name;
  }
  EXPECT_EQ(ide->OpenFileRequests.size(), 1u);

  // A browsing path that cannot be expanded is reported to the caller.
  ide->EnvironmentOptions().SetOptionValue("BrowsingPath", "$(BC_UNCLOSED");
  EXPECT_THROW(OpenFile("Common.pas", 1, 1, "", ""), Exception);
}

TEST_F(OpenFiles, TheListenersOpenFileRequestsReachTheEditor) {
  setenv("BRAMBLECAST_MUTEX_DIR", (TestProgramDir() / "claims").c_str(), 1);
  TBramblecastSettings settings;
  settings.PortMin = 18300;
  settings.PortMax = 18309;
  settings.HostName = "127.0.0.1";
  settings.SaveToRegistry();
  TRecordingDelegate delegate;
  auto listener = MakeRef<TBramblecastRestListener>(&delegate);
  listener->ApplySettings(settings);
  ASSERT_TRUE(listener->Listening());

  THttpTestClient client("127.0.0.1", listener->Port());
  EXPECT_EQ(client.Request("POST", "/openfile?filename=Search.pas&linenumber=21&column=5").Status, 200);
  EXPECT_EQ(Current(), "(none)") << "opened on the main thread";
  PumpMainThread();
  EXPECT_EQ(Current(), root + "/proj/../search/Search.pas");
  EXPECT_EQ(Cursor(TopView()), (TOTAEditPos{5, 21}));

  client.Request("POST", "/openfile?filename=TestUnit&linenumber=0&column=99999");
  client.Request("POST", "/openfile?filename=..%2Fsecret%2FSecret.pas&linenumber=2");
  PumpMainThread();
  EXPECT_EQ(Current(), root + "/proj/TestUnit.pas");
  EXPECT_EQ(Cursor(TopView()), (TOTAEditPos{32767, 1}));
  listener = nullptr;
  PumpMainThread();
}
