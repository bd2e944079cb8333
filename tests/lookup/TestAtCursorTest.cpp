#include <string>

#include "Bramblecast.Utils.h"
#include "LookupFixture.h"
#include "SyntaxTree.h"

namespace {

// Line numbers of the cases below count from 1 in this text.
constexpr const char* TestUnitText = R"(unit TestUnit;

interface

uses
  SysUtils;

type
  TBase = class(TObject)
  published
    procedure TestInherited;
  end;

  TMyTests = class(TBase)
  published
    procedure TestOne;
    procedure TestTwo;
  end;

  TBare = class
    procedure TestBare;
  end;

procedure Helper;

implementation

procedure TBase.TestInherited;
begin
end;

procedure TMyTests.TestOne;
var
  x: Integer;

  procedure Nested;
  begin
    x := 2;
  end;

begin
  Nested;
end;

procedure TMyTests.TestTwo;
begin
  // two
end;

procedure TBare.TestBare;
begin
end;

procedure Helper;
begin
end;

end.
)";

class TestAtCursor : public LookupTest {
 protected:
  // The unit open in the editor with the cursor on Line.
  Ref<TStandInModule> Open(const std::string& fileName, const std::string& text, int32_t line = 1) {
    auto module = ide->OpenModule(fileName, text);
    module->SourceEditor()->View(0)->SetCursorPos(TOTAEditPos{1, line});
    return module;
  }
};

}  // namespace

TEST_F(TestAtCursor, TheMethodAtTheLineIsNamedByUnitClassAndMethod) {
  auto module = Open("/work/Tests/TestUnit.pas", TestUnitText);
  struct {
    int32_t Line;
    const char* Expected;
  } cases[] = {
      {11, "TestUnit.TBase.TestInherited"},  // a declaration in a visibility section
      {16, "TestUnit.TMyTests.TestOne"},
      {17, "TestUnit.TMyTests.TestTwo"},
      {21, "TestUnit.TBare.TestBare"},       // a declaration outside any visibility section
      {24, "TestUnit.Helper"},               // a routine of no class
      {28, "TestUnit.TBase.TestInherited"},  // the implementation's header line
      {29, "TestUnit.TBase.TestInherited"},
      {30, "TestUnit.TBase.TestInherited"},  // its closing end
      {32, "TestUnit.TMyTests.TestOne"},
      {34, "TestUnit.TMyTests.TestOne"},     // its variables
      {36, "TestUnit.TMyTests.TestOne"},     // a nested routine gives the enclosing method
      {38, "TestUnit.TMyTests.TestOne"},
      {41, "TestUnit.TMyTests.TestOne"},
      {43, "TestUnit.TMyTests.TestOne"},
      {47, "TestUnit.TMyTests.TestTwo"},
      {55, "TestUnit.Helper"},
      {1, ""},                               // the unit's header
      {6, ""},                               // the interface's uses clause
      {9, ""},                               // a class's header
      {31, ""},                              // between two methods
      {44, ""},
      {57, ""},
      {58, ""},
      {0, ""},
      {-3, ""},
      {1000, ""},
  };
  for (const auto& c : cases) {
    module->SourceEditor()->View(0)->SetCursorPos(TOTAEditPos{5, c.Line});
    EXPECT_EQ(GetTestAtCursor(), c.Expected) << "line " << c.Line;
  }
}

TEST_F(TestAtCursor, TheNameIsTakenFromTheEditorBufferAndTheUnitsFileName) {
  // The text on disk differs from the buffer: only the buffer counts.
  Write("Disk.pas", "unit Disk;\ninterface\nimplementation\nend.\n");
  Open(Path("Disk.pas"), TestUnitText, 16);
  EXPECT_EQ(GetTestAtCursor(), "Disk.TMyTests.TestOne");
  // Only the extension goes from a dotted unit name.
  Open("/work/My.Tests.Unit.pas", std::string(TestUnitText) + "\n\n", 45);
  EXPECT_EQ(GetTestAtCursor(), "My.Tests.Unit.TMyTests.TestTwo");
  // Line breaks of any kind count as one line each.
  std::string crlf;
  for (const char* p = TestUnitText; *p; ++p) crlf += *p == '\n' ? std::string("\r\n") : std::string(1, *p);
  Open("/work/Crlf.pas", crlf, 29);
  EXPECT_EQ(GetTestAtCursor(), "Crlf.TBase.TestInherited");
}

TEST_F(TestAtCursor, AProgramsRoutinesAreFoundToo) {
  struct {
    int32_t Line;
    const char* Expected;
  } cases[] = {{5, "Prog.TBase.TestIt"}, {10, "Prog.TBase.TestIt"}, {11, "Prog.TBase.TestIt"}, {7, ""},
               {13, ""}, {14, ""}, {15, ""}};
  auto module = Open("/work/Prog.dpr", ProgramText);
  for (const auto& c : cases) {
    module->SourceEditor()->View(0)->SetCursorPos(TOTAEditPos{1, c.Line});
    EXPECT_EQ(GetTestAtCursor(), c.Expected) << "line " << c.Line;
  }
  EXPECT_EQ(GetMethodNameAtLine(ProgramText, 12), "TBase.TestIt");
}

TEST_F(TestAtCursor, NoModuleNoSourceEditorOrNoViewGiveNoTest) {
  EXPECT_EQ(GetTestAtCursor(), "") << "nothing open";

  // The form of a unit is its current editor.
  auto form = ide->OpenModule("/work/Form1.pas", TestUnitText, true);
  form->SourceEditor()->View(0)->SetCursorPos(TOTAEditPos{1, 16});
  ASSERT_EQ(GetTestAtCursor(), "Form1.TMyTests.TestOne");
  form->SetCurrentEditor(1);
  EXPECT_EQ(GetTestAtCursor(), "") << "a form editor";

  ide->SetCurrentModule(nullptr);
  EXPECT_EQ(GetTestAtCursor(), "") << "no current module";
}

TEST_F(TestAtCursor, AParseErrorLeavesWithItsPosition) {
  Open("/work/Broken.pas", "unit Broken;\n\ninterface\n\ntype\n  TX = class(\n\nimplementation\nend.\n", 3);
  try {
    GetTestAtCursor();
    FAIL() << "no error";
  } catch (const EParserException& e) {
    EXPECT_EQ(e.Line(), 8);
    EXPECT_FALSE(e.Message().empty());
  }
  // A text that is no Pascal at all fails; an empty buffer holds no method.
  EXPECT_THROW(GetMethodNameAtLine("this is not Pascal", 1), EParserException);
  EXPECT_EQ(GetMethodNameAtLine("", 1), "");
}
