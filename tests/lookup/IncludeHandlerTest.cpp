#include <sys/stat.h>

#include <filesystem>
#include <initializer_list>
#include <string>

#include "Bramblecast.Utils.h"
#include "LookupFixture.h"
#include "SyntaxTree.h"

namespace fs = std::filesystem;

namespace {

// The project in proj/ with the unit search path ../search, the IDE's
// library path lib/: the three folders an include file is looked for in.
class IncludeFiles : public LookupTest {
 protected:
  void SetUp() override {
    LookupTest::SetUp();
    project = AddTestProject("proj/Tests.dproj");
    project->Options()->Active()->SetValue("DCC_UnitSearchPath", "../search");
    ide->EnvironmentOptions().SetOptionValue("LibraryPath", Path("lib"));
    for (const char* folder : {"proj", "search", "lib"}) fs::create_directories(dir.Path() / folder);
  }

  struct TLoaded {
    bool Found;
    std::string Content, FileName;
  };
  static TLoaded Load(TIncludeHandler& handler, const std::string& name) {
    std::u16string content = u"stale", fileName = u"stale";
    bool found = handler.LoadIncludeFile(u"/ignored/Parent.pas", Utf8ToUtf16(name), content, fileName);
    return {found, Utf16ToUtf8(content), Utf16ToUtf8(fileName)};
  }
  TLoaded Load(const std::string& name) {
    TIncludeHandler handler;
    return Load(handler, name);
  }

  // The method GetMethodNameAtLine names at each line of Unit.
  struct TMethodAt {
    int32_t Line;
    const char* Expected;
  };
  static void ExpectMethodsAt(const char* unit, std::initializer_list<TMethodAt> cases) {
    for (const TMethodAt& c : cases) EXPECT_EQ(GetMethodNameAtLine(unit, c.Line), c.Expected) << "line " << c.Line;
  }

  Ref<TStandInProject> project;
};

// A unit whose one test method is implemented twice, each under the define
// of the folder its include file came from.
constexpr const char* IncludingUnit = R"(unit Inc;
interface
type
  TT = class
  published
    procedure TestA;
  end;
implementation
{$I defs.inc}
{$IFDEF FROM_PROJECT}
procedure TT.TestA;
begin
end;
{$ENDIF}
{$IFDEF FROM_LIBRARY}
procedure TT.TestA;
begin
end;
{$ENDIF}
end.
)";

}  // namespace

TEST_F(IncludeFiles, TheFoldersAreTheProjectsThenTheUnitSearchPathThenTheLibraryPath) {
  project->Options()->Active()->SetValue("DCC_UnitSearchPath", "../search;/abs/units;;");
  ide->EnvironmentOptions().SetOptionValue("LibraryPath", Path("lib") + ";relative/lib");
  const std::string proj = Path("proj");
  EXPECT_EQ(TIncludeHandler().SearchPaths(),
            (TStringDynArray{proj, proj + "/../search", "/abs/units", proj + "/", proj + "/", Path("lib"),
                             "relative/lib"}));

  // The group's active project is no test project: the second one is.
  auto plain = ide->AddProject(Path("plain/Plain.dproj"));
  ide->Group()->SetActiveProject(plain);
  EXPECT_EQ(TIncludeHandler().SearchPaths().front(), proj);

  // Without a test project only the library path is searched.
  project->Options()->Active()->SetValue("DCC_Define", "DEBUG");
  EXPECT_EQ(TIncludeHandler().SearchPaths(), (TStringDynArray{Path("lib"), "relative/lib"}));

  // A path that does not expand fails the handler, and with it the parse.
  ide->EnvironmentOptions().SetOptionValue("LibraryPath", "$(BDS/lib");
  try {
    TIncludeHandler handler;
    FAIL() << "no error";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Could not expand variable $()");
  }
  EXPECT_THROW(FindMethodLine(IncludingUnit, "TT", "TestA"), Exception);
}

TEST_F(IncludeFiles, TheFirstFolderThatHoldsTheFileGivesIt) {
  struct {
    const char* Name;
    std::vector<const char*> In;  // the folders that hold a file of that name
    const char* Expected;         // the folder it is taken from; empty: not found
  } cases[] = {
      {"a.inc", {"lib"}, "lib"},
      {"b.inc", {"search", "lib"}, "search"},
      {"c.inc", {"proj", "search", "lib"}, "proj"},
      {"d.inc", {"proj", "lib"}, "proj"},
      {"e.inc", {}, ""},
  };
  for (const auto& c : cases) {
    for (const char* folder : c.In) Write(std::string(folder) + "/" + c.Name, std::string("{ in ") + folder + " }");
    TLoaded loaded = Load(c.Name);
    EXPECT_EQ(loaded.Found, *c.Expected != 0) << c.Name;
    if (*c.Expected) {
      EXPECT_EQ(fs::path(loaded.FileName).lexically_normal(), fs::path(Path(c.Expected)) / c.Name) << c.Name;
      EXPECT_EQ(loaded.Content, std::string("{ in ") + c.Expected + " }\r\n") << c.Name;
    } else {
      EXPECT_EQ(loaded.FileName, "");
      EXPECT_EQ(loaded.Content, "");
    }
  }
}

TEST_F(IncludeFiles, AUnitParsesWithTheIncludeFileFoundFirst) {
  // Only the library has it; then the project's own comes first.
  Write("lib/defs.inc", "{$DEFINE FROM_LIBRARY}");
  EXPECT_EQ(FindMethodLine(IncludingUnit, "TT", "TestA"), 17);
  Write("proj/defs.inc", "{$DEFINE FROM_PROJECT}");
  EXPECT_EQ(FindMethodLine(IncludingUnit, "TT", "TestA"), 12);
  // Nowhere: the directive is skipped and the unit still parses.
  fs::remove(Path("lib/defs.inc"));
  fs::remove(Path("proj/defs.inc"));
  EXPECT_EQ(FindMethodLine(IncludingUnit, "TT", "TestA"), 0);

  // The test at the cursor parses through the same folders.
  Write("search/defs.inc", "{$DEFINE FROM_LIBRARY}");
  ide->OpenModule(Path("proj/Inc.pas"), IncludingUnit)->SourceEditor()->View(0)->SetCursorPos(TOTAEditPos{1, 18});
  EXPECT_EQ(GetTestAtCursor(), "Inc.TT.TestA");
}

TEST_F(IncludeFiles, OnlyRegularFilesAreRead) {
  Write("lib/sub/deep.inc", "deep");
  Write("lib/real.inc", "real");
  Write("lib/after.inc", "from lib");
  fs::create_symlink(Path("lib/real.inc"), Path("proj/link.inc"));
  fs::create_symlink(Path("missing.inc"), Path("proj/dangling.inc"));
  fs::create_directories(Path("proj/after.inc"));  // a folder of that name
  ASSERT_EQ(mkfifo(Path("search/after.inc").c_str(), 0600), 0);  // a pipe: opening must not wait
  struct {
    std::string Name;
    std::string Expected;  // the path read; empty: not found
  } cases[] = {
      {"sub/deep.inc", Path("lib") + "/sub/deep.inc"},
      {"sub\\deep.inc", Path("lib") + "/sub/deep.inc"},  // "\" is read as "/"
      {"..\\lib\\real.inc", Path("proj") + "/../lib/real.inc"},
      {"link.inc", Path("proj") + "/link.inc"},           // a symbolic link is followed
      {"after.inc", Path("lib") + "/after.inc"},          // the folder and the pipe are passed over
      {Path("lib/real.inc"), Path("lib/real.inc")},       // an absolute name stands for itself
      {"dangling.inc", ""},
      {"/dev/null", ""},
      {"/dev/zero", ""},
      {"", ""},
      {"missing.inc", ""},
  };
  for (const auto& c : cases) {
    TLoaded loaded = Load(c.Name);
    EXPECT_EQ(loaded.Found, !c.Expected.empty()) << c.Name;
    EXPECT_EQ(loaded.FileName, c.Expected) << c.Name;
  }
}

TEST_F(IncludeFiles, TheTextIsDecodedAndEveryLineEndsWithCrLf) {
  struct {
    std::string Bytes;
    std::u16string Expected;
  } cases[] = {
      {"", u""},
      {"a", u"a\r\n"},
      {"a\nb", u"a\r\nb\r\n"},
      {"a\r\nb\r\n", u"a\r\nb\r\n"},
      {"a\rb\r", u"a\r\nb\r\n"},
      {"a\n\n\r\n", u"a\r\n\r\n\r\n"},
      {"\n", u"\r\n"},
      {"caf\xE9 \x80", u"caf\u00E9 \u20AC\r\n"},                  // no mark: the ANSI code page
      {"\xEF\xBB\xBF" "caf\xC3\xA9\n", u"caf\u00E9\r\n"},          // UTF-8
      {std::string("\xFF\xFE" "a\0\n\0\xE9\0", 8), u"a\r\n\u00E9\r\n"},  // UTF-16 little-endian
      {std::string("\xFE\xFF\0a\0\r\0\xE9", 8), u"a\r\n\u00E9\r\n"},     // UTF-16 big-endian
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string name = "text" + std::to_string(++n) + ".inc";
    Write("proj/" + name, c.Bytes);
    TIncludeHandler handler;
    std::u16string content, fileName;
    ASSERT_TRUE(handler.LoadIncludeFile(u"", Utf8ToUtf16(name), content, fileName)) << name;
    EXPECT_EQ(Utf16ToUtf8(content), Utf16ToUtf8(c.Expected)) << name;
  }
}

TEST_F(IncludeFiles, NamesWithCharactersNoPathMayHoldEndTheParse) {
  Write("lib/plain.inc", "");
  for (const char* name : {"a|b.inc", "a<b.inc", "a>b.inc", "a\"b.inc", "a?.inc", "*.inc", "a\tb.inc", "a\x01.inc"})
    EXPECT_THROW(Load(name), Exception) << name;
  // A folder with such a character fails the same way.
  ide->EnvironmentOptions().SetOptionValue("LibraryPath", Path("lib") + "|x");
  EXPECT_THROW(Load("plain.inc"), Exception);
  ide->EnvironmentOptions().SetOptionValue("LibraryPath", Path("lib"));
  EXPECT_TRUE(Load("plain.inc").Found);

  const std::string unit = "unit U;\ninterface\n{$I bad|name.inc}\nimplementation\nend.\n";
  EXPECT_THROW(FindMethodLine(unit, "TA", "X"), Exception);
  ide->OpenModule(Path("proj/U.pas"), unit);
  EXPECT_THROW(GetTestAtCursor(), Exception);
}

TEST_F(IncludeFiles, FilesPastTheSizeBoundsAreRefused) {
  auto sized = [&](const std::string& name, int64_t size) {
    std::string path = Write("lib/" + name, "");
    fs::resize_file(path, static_cast<uintmax_t>(size));
  };
  sized("max.inc", MaxIncludeFileSize);
  sized("over.inc", MaxIncludeFileSize + 1);
  TIncludeHandler handler;
  std::u16string content, fileName;
  EXPECT_THROW(handler.LoadIncludeFile(u"", u"over.inc", content, fileName), Exception);
  // One parse reads so much together at most, a file included again counting again.
  const int64_t fits = MaxIncludeTotalSize / MaxIncludeFileSize;
  for (int64_t i = 0; i < fits; ++i) {
    ASSERT_TRUE(handler.LoadIncludeFile(u"", u"max.inc", content, fileName)) << i;
    EXPECT_EQ(content.size(), static_cast<size_t>(MaxIncludeFileSize) + 2);
  }
  EXPECT_THROW(handler.LoadIncludeFile(u"", u"max.inc", content, fileName), Exception);
  // A new handler, as each parse has, starts again.
  TIncludeHandler fresh;
  EXPECT_TRUE(fresh.LoadIncludeFile(u"", u"max.inc", content, fileName));
}

TEST_F(IncludeFiles, MethodsReadFromAnIncludeFileAreNotTakenForLinesOfTheUnit) {
  // The included method lies on lines 2 to 4 of its own file.
  Write("proj/methods.inc", "\nprocedure TT.TestInc;\nbegin\nend;\n");
  constexpr const char* unit = R"(unit IncM;
interface
type
  TT = class
  published
    procedure TestInc;
    procedure TestHere;
  end;
implementation
{$I methods.inc}
procedure TT.TestHere;
begin
end;
end.
)";
  ExpectMethodsAt(unit, {{2, ""}, {3, ""}, {4, ""}, {6, "TT.TestInc"}, {10, ""}, {11, "TT.TestHere"}, {13, "TT.TestHere"}});
  EXPECT_EQ(FindMethodLine(unit, "TT", "TestHere"), 12);
  EXPECT_EQ(FindMethodLine(unit, "TT", "TestInc"), 0) << "its line is no line of the unit";
}

// A method whose text ends right before an include directive (its end
// position is the included text's first token) is still the unit's.
TEST_F(IncludeFiles, AMethodFollowedByAnIncludeFileIsTheUnits) {
  Write("proj/members.inc", "procedure TestMore;\n");
  Write("proj/extra.inc", "procedure Helper;\nbegin\nend;\n");
  constexpr const char* unit = R"(unit IncEnd;
interface
type
  TT = class
  published
    procedure TestDecl;
    {$I members.inc}
    procedure TestBefore;
  end;
implementation
procedure TT.TestBefore;
begin
  Check;
end;
{$I extra.inc}
procedure TT.TestDecl;
begin
end;
end.
)";
  ExpectMethodsAt(unit, {{6, "TT.TestDecl"},
                         {8, "TT.TestBefore"},
                         {11, "TT.TestBefore"},
                         {12, "TT.TestBefore"},
                         {14, "TT.TestBefore"},
                         {15, ""},
                         {16, "TT.TestDecl"}});
  EXPECT_EQ(FindMethodLine(unit, "TT", "TestBefore"), 12);
  EXPECT_EQ(FindMethodLine(unit, "TT", "TestDecl"), 17);
  EXPECT_EQ(FindMethodLine(unit, "TT", "Helper"), 0);
}

// Source written for Windows names its include files in any case.
TEST_F(IncludeFiles, ANameIsMatchedWithoutCaseWhenTheExactOneIsMissing) {
  Write("proj/SynEdit.inc", "{ proj SynEdit }");
  Write("proj/Both.inc", "{ proj Both }");
  Write("proj/both.INC", "{ proj both }");
  Write("search/Later.inc", "{ search Later }");
  Write("lib/later.inc", "{ lib later }");
  Write("lib/sub/Deep.inc", "{ lib Deep }");
  struct {
    const char* Name;
    const char* Expected;  // folder and file it is taken from; empty: not found
  } cases[] = {
      {"synedit.inc", "proj/SynEdit.inc"}, {"SYNEDIT.INC", "proj/SynEdit.inc"}, {"SynEdit.inc", "proj/SynEdit.inc"},
      {"Both.inc", "proj/Both.inc"},       {"both.INC", "proj/both.INC"},       {"LATER.inc", "search/Later.inc"},
      {"later.inc", "search/Later.inc"},   {"sub/deep.inc", "lib/sub/Deep.inc"}, {"synedit.pas", ""},
      {"sub/other.inc", ""},
  };
  for (const auto& c : cases) {
    TLoaded loaded = Load(c.Name);
    EXPECT_EQ(loaded.Found, *c.Expected != 0) << c.Name;
    if (!*c.Expected) continue;
    EXPECT_EQ(fs::path(loaded.FileName).lexically_normal(), fs::path(Path(c.Expected))) << c.Name;
    const std::string file = fs::path(c.Expected).filename().string();
    EXPECT_EQ(loaded.Content, "{ " + fs::path(c.Expected).begin()->string() + " " + file.substr(0, file.find('.')) +
                                  " }\r\n")
        << c.Name;
  }
  // Two files that differ only in case, neither of them the name: which one
  // is meant cannot be told, and the parse ends with both named.
  try {
    Load("BOTH.inc");
    ADD_FAILURE() << "no error";
  } catch (const Exception& e) {
    EXPECT_NE(e.Message().find("BOTH.inc"), std::string::npos) << e.Message();
    EXPECT_NE(e.Message().find("Both.inc, "), std::string::npos) << e.Message();
    EXPECT_NE(e.Message().find("both.INC"), std::string::npos) << e.Message();
  }
  EXPECT_THROW(FindMethodLine("unit U;\ninterface\n{$I bOTH.inc}\nimplementation\nend.\n", "TA", "X"), Exception);
  // A unit that names its include in another case parses with it.
  Write("proj/Defs.Inc", "{$DEFINE FROM_PROJECT}");
  EXPECT_EQ(FindMethodLine(IncludingUnit, "TT", "TestA"), 12);
}
