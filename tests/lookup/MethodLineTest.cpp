#include <string>

#include "Bramblecast.Utils.h"
#include "LookupFixture.h"
#include "SyntaxTree.h"

namespace {

// Line numbers of the cases below count from 1 in this text. TPing and TPong
// name each other as ancestors: invalid, but the parser reads it.
constexpr const char* FixturesText = R"(unit Fixtures;

interface

uses
  TestFramework;

type
  TForward = class;

  TBase = class(TTestCase)
  published
    procedure TestShared;
    procedure TestDeclaredOnly;
  end;

  TMiddle = class(TBase)
  end;

  TForward = class(TMiddle)
  published
    procedure TestOwn;
  end;

  TLower = class(tobject)
  end;

  TPing = class(TPong)
  end;

  TPong = class(TPing)
  end;

implementation

type
  THidden = class(TBase)
  published
    procedure TestHidden;
  end;

  TBelow = class(THidden)
  end;

procedure TBase.TestShared;
begin
end;

procedure TForward.TestOwn;

begin
end;

procedure THidden.TestHidden;
begin
end;

end.
)";

using MethodLine = LookupTest;

}  // namespace

TEST_F(MethodLine, TheBlockOfTheMethodOrOfTheAncestorThatHasIt) {
  struct {
    const char* Class;
    const char* Method;
    int32_t Expected;
  } cases[] = {
      {"TBase", "TestShared", 46},
      {"tbase", "TESTSHARED", 46},         // names without regard to case
      {"TForward", "TestOwn", 51},         // the line of the block, not of the header
      {"TForward", "TestShared", 46},      // two ancestors up; the forward declaration is passed over
      {"TMiddle", "TestShared", 46},
      {"THidden", "TestHidden", 55},       // a class of the implementation finds its own method
      {"TBase", "TestDeclaredOnly", 0},    // declared, never implemented
      {"TBase", "TestMissing", 0},         // the ancestor TTestCase lies in another unit
      {"TBelow", "TestHidden", 0},         // ancestors declared in the implementation are not followed
      {"THidden", "TestShared", 0},
      {"TLower", "TestShared", 0},         // an ancestor "tobject" ends the walk too
      {"TPing", "TestShared", 0},          // ancestors that name each other end
      {"TPong", "TestOwn", 0},
      {"TUnknown", "TestShared", 0},
      {"", "", 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FindMethodLine(FixturesText, c.Class, c.Method), c.Expected) << c.Class << "." << c.Method;
}

// A test framework names a nested class, and a generic one, by its own
// name; the implementation names it with its outer classes or its type
// parameters.
TEST_F(MethodLine, NestedAndGenericClassesAreFoundByTheirOwnName) {
  constexpr const char* unit = R"(unit Nested;
interface
type
  TOuter = class
  type
    TInner = class
    published
      procedure TestIn;
      procedure TestBoth;
    end;
  end;
  TGen<T> = class
  published
    procedure TestG;
  end;
  TInner = class
  published
    procedure TestBoth;
  end;
implementation
procedure TOuter.TInner.TestIn;
begin
end;
procedure TGen<T>.TestG;
begin
end;
procedure TOuter.TInner.TestBoth;
begin
end;
procedure TInner.TestBoth;
begin
end;
procedure TPair<K, V>.TKeys<X>.TestKeys;
begin
end;
end.
)";
  struct {
    const char* Class;
    const char* Method;
    int32_t Expected;
  } cases[] = {
      {"TInner", "TestIn", 22},     {"tinner", "testin", 22},      {"TOuter.TInner", "TestIn", 22},
      {"TGen", "TestG", 25},        {"TGen<T>", "TestG", 25},      {"TInner", "TestBoth", 31},  // the exact name first
      {"TKeys", "TestKeys", 34},    {"TOuter", "TestIn", 0},       {"TInn", "TestIn", 0},
      {"TGe", "TestG", 0},          {"TInner", "TestG", 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FindMethodLine(unit, c.Class, c.Method), c.Expected) << c.Class << "." << c.Method;
}

TEST_F(MethodLine, AProgramsOwnDeclarationsAreSearched) {
  EXPECT_EQ(FindMethodLine(ProgramText, "TBase", "TestIt"), 11);
  EXPECT_EQ(FindMethodLine(ProgramText, "TDerived", "TestIt"), 11);
  EXPECT_EQ(FindMethodLine(ProgramText, "TDerived", "Other"), 0);
}

TEST_F(MethodLine, TheSectionAndAncestorWalksReadTheTreeAsBuilt) {
  TStringStream stream(Utf8ToUtf16(FixturesText), TEncoding::Unicode());
  TPasSyntaxTreeBuilder builder;
  TSyntaxNodePtr root = builder.Run(stream);
  ASSERT_TRUE(root);
  const TSyntaxNode& intf = *root->FindNode(ntInterface);
  const TSyntaxNode& impl = *root->FindNode(ntImplementation);

  int32_t line = -1;
  EXPECT_TRUE(FindMethodInSection(impl, "TForward", "TestOwn", line));
  EXPECT_EQ(line, 51);
  line = -1;
  EXPECT_FALSE(FindMethodInSection(intf, "TBase", "TestShared", line)) << "declarations have no block";
  EXPECT_FALSE(FindMethodInSection(impl, "TForward", "TestShared", line)) << "no ancestors here";
  EXPECT_EQ(line, -1);

  std::string ancestor = "kept";
  EXPECT_TRUE(FindAncestorInSection(intf, "TForward", ancestor));
  EXPECT_EQ(ancestor, "TMiddle");
  ancestor = "kept";
  EXPECT_FALSE(FindAncestorInSection(intf, "THidden", ancestor));
  EXPECT_EQ(ancestor, "kept");
  EXPECT_TRUE(FindAncestorInSection(impl, "THidden", ancestor));
  EXPECT_EQ(ancestor, "TBase");

  EXPECT_EQ(FindAncestorName(*root, "tforward"), "TMiddle");
  EXPECT_EQ(FindAncestorName(*root, "TLower"), "tobject");
  EXPECT_EQ(FindAncestorName(*root, "THidden"), "TObject") << "the implementation is not searched";

  // A dotted ancestor is taken as written.
  TStringStream dotted(u"unit D;\ninterface\ntype\n  TA = class(Vendor.Tests.TCase)\n  end;\nimplementation\nend.\n",
                       TEncoding::Unicode());
  TPasSyntaxTreeBuilder other;
  TSyntaxNodePtr dottedRoot = other.Run(dotted);
  EXPECT_EQ(FindAncestorName(*dottedRoot, "TA"), "Vendor.Tests.TCase");
}

TEST_F(MethodLine, AResultWithoutALineOpensAtItsMethod) {
  const std::string file = Write("proj/Fixtures.pas", FixturesText);
  AddTestProject("proj/Tests.dproj")->AddFile(file);
  struct {
    const char* Class;
    const char* Method;
    int32_t Line;
    int32_t ExpectedLine;
  } cases[] = {
      {"TForward", "TestShared", 0, 46},
      {"TForward", "TestOwn", 0, 51},
      {"TForward", "TestNone", 0, 1},
      {"TForward", "TestOwn", 7, 7},  // a reported line is kept
  };
  for (const auto& c : cases) {
    OpenFile("Fixtures", c.Line, 1, c.Class, c.Method);
    Ref<IOTAEditView> view = ide->TopView();
    ASSERT_TRUE(view);
    EXPECT_EQ(view->GetCursorPos().Line, c.ExpectedLine) << c.Class << "." << c.Method;
  }
}

TEST_F(MethodLine, AParseErrorPassesToTheCaller) {
  EXPECT_THROW(FindMethodLine("unit U;\ninterface\ntype TA = class(\nimplementation\nend.\n", "TA", "X"),
               EParserException);
}
