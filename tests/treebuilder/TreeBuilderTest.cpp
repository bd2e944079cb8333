// The tree builder's framework: positions and end positions, comments,
// errors with their partial trees, runs from a stream and from a file, the
// build's symbols, include files, string hooks and deep nesting.
#include <gtest/gtest.h>


#include <filesystem>
#include <functional>
#include <fstream>
#include <optional>
#include <stdexcept>

#include "Bramblecast.Builds.h"
#include "TestSupport.h"
#include "TreeBuilderTestSupport.h"

using namespace TreeBuilderTest;
namespace fs = std::filesystem;

namespace {

// The exception a source raises; fails the test when it parses.
ESyntaxTreeException ParseError(std::string_view source) {
  // The catch below covers ESyntaxTreeException and what derives from it. Another kind of
  // exception leaves this helper and fails the calling test by itself.
  try {
    Parse(source);
  } catch (const ESyntaxTreeException& e) {
    // This returns a copy, and copies share the partial tree, so the tree is still alive for the
    // caller after the caught exception has been destroyed.
    return e;
  }
  // ADD_FAILURE records the failure and carries on. FAIL and the ASSERT macros contain a plain
  // return, so they do not compile in a function that returns a value.
  ADD_FAILURE() << "parsed without error:\n" << source;
  return ESyntaxTreeException(0, 0, u"", u"", nullptr);
}

// The nodes of that kind in the tree, depth first.
std::vector<const TSyntaxNode*> NodesOfKind(const TSyntaxNode& root, TSyntaxNodeType kind) {
  std::vector<const TSyntaxNode*> found;
  // An explicit stack replaces recursion. The pointers do not own their nodes, so the result is
  // valid only while the caller keeps the tree alive.
  std::vector<const TSyntaxNode*> pending{&root};
  while (!pending.empty()) {
    const TSyntaxNode* node = pending.back();
    pending.pop_back();
    if (node->Typ() == kind) found.push_back(node);
    // Children are pushed last to first so that the first is popped next. For a root with children
    // A and B the stack holds B, A; A and everything below it are visited before B. The result is
    // therefore in source order with a parent ahead of its descendants, and front() is the
    // outermost, earliest match.
    for (auto it = node->ChildNodes().rbegin(); it != node->ChildNodes().rend(); ++it) pending.push_back(it->get());
  }
  return found;
}

// ---- Positions ---------------------------------------------------------------

TEST(TreeBuilderPositions, SectionsMethodsAndBodiesCarryWhereTheyStartAndEnd) {
  // The numbers at the right are the source's own line numbers, the ones the expected positions
  // refer to. Inserting or removing a line here shifts every expectation below it.
  const char* source =
      "unit U;\n"                       // 1
      "\n"                              // 2
      "interface\n"                     // 3
      "\n"                              // 4
      "uses A.B, C;\n"                  // 5
      "\n"                              // 6
      "type\n"                          // 7
      "  TFoo = class(TBase)\n"         // 8
      "    class procedure Run;\n"      // 9
      "  end;\n"                        // 10
      "\n"                              // 11
      "implementation\n"                // 12
      "\n"                              // 13
      "class procedure TFoo.Run;\n"     // 14
      "begin\n"                         // 15
      "  try X; except Y; end;\n"       // 16
      "end;\n"                          // 17
      "\n"                              // 18
      "initialization\n"                // 19
      "  Z;\n"                          // 20
      "finalization\n"                  // 21
      "end.\n";                         // 22
  EXPECT_EQ(DumpTree(*Parse(source)),
            R"(ntUnit 1:1 anName="U"
  ntInterface 3:1 end 12:1
    ntUses 5:1 end 7:1
      ntUnit 5:6 anName="A.B"
      ntUnit 5:11 anName="C"
    ntTypeSection 7:1
      ntTypeDecl 8:3 end 10:6 anName="TFoo"
        ntType 8:10 anType="class"
          ntType 8:16 anName="TBase"
          ntMethod 9:5 end 10:3 anClass="true" anKind="procedure" anName="Run"
  ntImplementation 12:1 end 19:1
    ntMethod 14:1 end 19:1 anClass="true" anName="TFoo.Run" anKind="procedure"
      ntStatements 15:1 end 17:4
        ntTry 16:3
          ntStatements 16:7 end 16:10
            ntCall 16:7
              ntIdentifier 16:7 anName="X"
          ntExcept 16:17
            ntStatements 16:17 end 16:20
              ntCall 16:17
                ntIdentifier 16:17 anName="Y"
  ntInitialization 19:1 end 21:1
    ntStatements 20:3 end 21:1
      ntCall 20:3
        ntIdentifier 20:3 anName="Z"
  ntFinalization 21:1 end 22:1
    ntStatements 22:1 end 22:1
)");
}

// In "requires rtl, vcl.x;" the name rtl covers columns 10 to 12, yet its node says 13, the comma;
// vcl.x starts at 15 and its node says 20, the semicolon. Code that maps such a node back to the
// source must not take its column as the start of the text.
TEST(TreeBuilderPositions, NodesMadeAfterTheirRuleStandAtTheFollowingToken) {
  // A package's required names and a string literal are made once their
  // tokens are read; a used unit keeps its first token.
  EXPECT_EQ(DumpTree(*Parse("package P;\nrequires rtl, vcl.x;\nend.\n")),
            R"(ntUnit 1:1 anName="P"
  ntRequires 2:1
    ntPackage 2:13 anName="rtl"
    ntPackage 2:20 anName="vcl.x"
)");
  const auto root = Parse("program P;\nbegin\n  S := 'ab' ;\nend.\n");
  // The blank before the semicolon tells two candidates apart: the literal ends at column 11, and
  // its node stands at 13, where the next token starts, not at 12. The ntExpression around it
  // keeps column 8, the opening quote.
  EXPECT_EQ(DumpChildren(*root->FindNode(ntStatements), true),
            R"(ntAssign 3:3
  ntLHS 3:3
    ntIdentifier 3:3 anName="S"
  ntRHS 3:8
    ntExpression 3:8
      ntLiteral 3:13 "ab" anType="string"
)");
}

TEST(TreeBuilderPositions, AnInlineVariablesValueHasNoPosition) {
  const auto root = Parse("program P;\nbegin\n  var A, B: Integer := 5;\nend.\n");
  // The type is repeated below each name, both times with the position 3:13, while the value
  // appears once, as a sibling of the variables. A reader of the tree has to apply that one
  // ntAssign to A as well as B, and must cope with 0:0 as its position; the expression inside it
  // has a real one.
  EXPECT_EQ(DumpChildren(*root->FindNode(ntStatements), true),
            R"(ntVariables 3:3
  ntVariable 3:7
    ntName 3:7 "A"
    ntType 3:13 anName="Integer"
  ntVariable 3:10
    ntName 3:10 "B"
    ntType 3:13 anName="Integer"
  ntAssign 0:0
    ntExpression 3:24
      ntLiteral 3:24 "5" anType="numeric"
)");
}

TEST(TreeBuilderPositions, EachNameOfADeclarationGivesANodeWhereTheNameStands) {
  // Alone or one of several, with attributes before it or not.
  const auto root = Parse(
      "unit U;\ninterface\nconst\n  A = 1;\nvar\n  B: Byte;\n  C, D: Byte;\n"
      "type T = class\n  E: Byte;\n  [X] F: Byte;\n  G, H: Byte;\n  end;\n"
      "procedure P(I: Byte;\n  const J, K: Byte = 1);\nimplementation\nend.\n");
  std::string lines;
  // Nodes are gathered kind by kind, so the expected text is grouped in the order of this list and
  // not in source order across kinds. Within a kind it follows the source.
  for (const TSyntaxNodeType kind : {ntConstant, ntVariable, ntField, ntParameter})
    for (const TSyntaxNode* node : NodesOfKind(*root, kind)) lines += DumpTree(*node);
  // Names that share a type get their own copies of what follows them: J and K both carry the type
  // at 14:15 and the default value at 14:22, and both are marked const. F starts at 10:7, at its
  // name, not at the attribute's bracket in column 3.
  EXPECT_EQ(lines, R"(ntConstant 4:3
  ntName 4:3 "A"
  ntValue 4:7
    ntExpression 4:7
      ntLiteral 4:7 "1" anType="numeric"
ntVariable 6:3
  ntName 6:3 "B"
  ntType 6:6 anName="Byte"
ntVariable 7:3
  ntName 7:3 "C"
  ntType 7:9 anName="Byte"
ntVariable 7:6
  ntName 7:6 "D"
  ntType 7:9 anName="Byte"
ntField 9:3
  ntName 9:3 "E"
  ntType 9:6 anName="Byte"
ntField 10:7
  ntName 10:7 "F"
  ntType 10:10 anName="Byte"
ntField 11:3
  ntName 11:3 "G"
  ntType 11:9 anName="Byte"
ntField 11:6
  ntName 11:6 "H"
  ntType 11:9 anName="Byte"
ntParameter 13:13
  ntName 13:13 "I"
  ntType 13:16 anName="Byte"
ntParameter 14:9 anKind="const"
  ntName 14:9 "J"
  ntType 14:15 anName="Byte"
  ntExpression 14:22
    ntLiteral 14:22 "1" anType="numeric"
ntParameter 14:12 anKind="const"
  ntName 14:12 "K"
  ntType 14:15 anName="Byte"
  ntExpression 14:22
    ntLiteral 14:22 "1" anType="numeric"
)");
}

TEST(TreeBuilderPositions, ColumnsCountUtf16Units) {
  // "ä" is one unit, the emoji two: X stands at column 16. The literal is
  // made once it is read, at the "+" after it; the additions group to the
  // right.
  const std::string source =
      "\xEF\xBB\xBF"
      "program P;\nbegin\n  S := '\xC3\xA4\xF0\x9F\x98\x80' + X + 1;\nend.\n";
  // The units matter for everything right of the literal. Counted in UTF-8 bytes X would stand at
  // column 19, in code points at 15, and in UTF-16 units at 16. The three leading bytes are a
  // UTF-8 byte order mark, which must be consumed before the first token is read.
  const auto root = Parse(source);
  EXPECT_EQ(DumpChildren(*root->FindNode(ntStatements), true),
            "ntAssign 3:3\n"
            "  ntLHS 3:3\n"
            "    ntIdentifier 3:3 anName=\"S\"\n"
            "  ntRHS 3:8\n"
            "    ntExpression 3:8\n"
            "      ntAdd 3:14\n"
            "        ntLiteral 3:14 \"\xC3\xA4\xF0\x9F\x98\x80\" anType=\"string\"\n"
            "        ntAdd 3:18\n"
            "          ntIdentifier 3:16 anName=\"X\"\n"
            "          ntLiteral 3:20 \"1\" anType=\"numeric\"\n");
}

// ---- Comments ----------------------------------------------------------------

TEST(TreeBuilderComments, EachKindIsListedInSourceOrderOutsideTheTree) {
  TPasSyntaxTreeBuilder builder;
  TStringStream stream(u"program P;\n{ brace }\n(* paren *)\n// slashes\nbegin\nend.\n");
  const auto root = builder.Run(stream);
  ASSERT_EQ(builder.Comments().size(), 3u);
  std::string comments;
  for (const auto& comment : builder.Comments()) comments += DumpNode(*comment) + "\n";
  // The texts keep the blanks next to the delimiters but not the delimiters, and the slashes
  // comment stops short of its line break. Positions are those of the opening delimiter.
  EXPECT_EQ(comments,
            "ntBorComment 2:1 text=\" brace \"\n"
            "ntAnsiComment 3:1 text=\" paren \"\n"
            "ntSlashesComment 4:1 text=\" slashes\"\n");
  EXPECT_EQ(DumpTree(*root, {false}), "ntUnit anName=\"P\"\n  ntStatements\n");
}

TEST(TreeBuilderComments, KeepTheirTextsWhateverTheirNumberAndLength) {
  // Many comments of many lengths, some far longer than the rest, and an
  // empty one; each keeps its text also once the tree is gone.
  std::string source = "program P;\n";
  std::vector<std::u16string> texts;
  for (int i = 0; i < 3000; ++i) {
    // Lengths run from 0 to 49, except that i = 7, 507, 1007 and so on up to 2507 give 5007 to
    // 7507 characters. Multiples of 50 give empty comments between the others.
    const size_t length = i % 500 == 7 ? 5000 + i : i % 50;
    std::u16string text(length, char16_t(u'a' + i % 26));
    // The closing mark makes a text that is cut short or runs on visible, which a run of equal
    // letters would show less clearly. The test for empty is needed because back() on an empty
    // string is undefined.
    if (!text.empty()) text.back() = u'!';
    source += "{" + Utf16ToUtf8(text) + "}\n";
    // The text is moved away here, so it has to be written into the source first.
    texts.push_back(std::move(text));
  }
  source += "{}\nbegin\nend.\n";
  // This matches the "{}" appended above and brings the expected count to 3001.
  texts.emplace_back();
  TPasSyntaxTreeBuilder builder;
  builder.InitDefinesDefinedByCompiler();
  TStringStream stream = TStringStream::FromBytes(source);
  // Resetting the returned tree at once destroys it before a comment is looked at, so the checks
  // below would notice comments that borrow the tree's memory.
  builder.Run(stream).reset();
  // The sizes are asserted first, since the loop below indexes both lists with the same counter.
  ASSERT_EQ(builder.Comments().size(), texts.size());
  for (size_t i = 0; i < texts.size(); ++i) ASSERT_EQ(builder.Comments()[i]->Text(), texts[i]) << i;
  // Number 7 is the first long one, 5007 characters, so the clone is checked on a text well beyond
  // the usual length.
  const TSyntaxNodePtr copy = builder.Comments()[7]->Clone();
  EXPECT_EQ(static_cast<const TCommentNode&>(*copy).Text(), texts[7]);
}

TEST(TreeBuilderComments, AHandlerCalledOffACommentTokenRaises) {
  TPasSyntaxTreeBuilder builder;
  try {
    // The handler is called directly, before a run has made a comment token current, so it has no
    // kind of comment to choose a node type by.
    builder.DoOnComment(nullptr, u"x");
    FAIL() << "no exception";
  } catch (const EParserException& e) {
    EXPECT_EQ(e.Message(), "Invalid comment type");
  }
  // The failed call must not leave a half-made entry in the list.
  EXPECT_TRUE(builder.Comments().empty());
}

// ---- Errors --------------------------------------------------------------------

struct TErrorCase {
  const char* Name;
  const char* Source;
  // Message and position are compared exactly, so a reworded message has to be changed here too.
  const char* Message;
  int32_t Line;
  int32_t Col;
};

class TreeBuilderErrors : public testing::TestWithParam<TErrorCase> {};

TEST_P(TreeBuilderErrors, RaiseAtTheirPositionWithThePartialTree) {
  const TErrorCase& c = GetParam();
  const ESyntaxTreeException e = ParseError(c.Source);
  EXPECT_EQ(e.Message(), c.Message);
  EXPECT_EQ(e.Line(), c.Line);
  EXPECT_EQ(e.Col(), c.Col);
  // An assertion, because the next line dereferences the tree.
  ASSERT_NE(e.SyntaxTree(), nullptr);
  // The root is an ntUnit for a program as well; four of the five sources differ in kind or in how
  // far they get, yet they share this root type.
  EXPECT_EQ(e.SyntaxTree()->Typ(), ntUnit);
}

INSTANTIATE_TEST_SUITE_P(
    TreeBuilder, TreeBuilderErrors,
    testing::Values(
        TErrorCase{"UnexpectedToken", "unit U;\ninterface\nimplementation\nprocedure B; begin X := 1 Y; end;\nend.\n",
                   "'SemiColon' expected found 'Y'", 4, 27},
        TErrorCase{"CutOffInAStatement", "unit U;\ninterface\nimplementation\nprocedure B;\nbegin\n  X := Foo",
                   "'SemiColon' expected found 'end of file'", 6, 11},
        TErrorCase{"EmptyRightSide", "program P;\nbegin\n  X := ;\nend.\n", "Illegal expression", 3, 3},
        TErrorCase{"OperandsInARow", "program P;\nbegin\n  X := 1 + ;\nend.\n",
                   "Unbalanced expression: an operand is missing", 3, 8},
        TErrorCase{"InAnActiveRegion", "program P;\n{$IFDEF VER350}\nbegin X := 1 Y end.\n{$ENDIF}\n",
                   "'SemiColon' expected found 'Y'", 3, 14}),
    [](const testing::TestParamInfo<TErrorCase>& info) { return std::string(info.param.Name); });

TEST(TreeBuilderErrors, ThePartialTreeHoldsEverythingBeforeTheError) {
  const ESyntaxTreeException e = ParseError(
      "unit U;\ninterface\ntype TFoo = class procedure A; end;\nimplementation\n"
      "procedure TFoo.A; begin end;\nprocedure B; begin X := 1 Y; end;\nend.\n");
  // Nodes open at the error stay in the state they had: the statement list
  // of B has no end position and its assignment is complete.
  EXPECT_EQ(DumpTree(*e.SyntaxTree(), {false}),
            R"(ntUnit anName="U"
  ntInterface
    ntTypeSection
      ntTypeDecl anName="TFoo"
        ntType anType="class"
          ntMethod anKind="procedure" anName="A"
  ntImplementation
    ntMethod anName="TFoo.A" anKind="procedure"
      ntStatements
    ntMethod anName="B" anKind="procedure"
      ntStatements
        ntAssign
          ntLHS
            ntIdentifier anName="X"
          ntRHS
            ntExpression
              ntLiteral "1" anType="numeric"
)");
  // The path leads to the first ntMethod, TFoo.A, not to B, where the error occurred. End
  // positions are read through TCompoundSyntaxNode; the cast gives null for a missing node or
  // another type, which the assertion catches.
  const auto* body = dynamic_cast<const TCompoundSyntaxNode*>(
      e.SyntaxTree()->FindNode({ntImplementation, ntMethod, ntStatements}));
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(body->EndLine(), 5);  // TFoo.A's body, finished
}

TEST(TreeBuilderErrors, AnIllegalAssignmentLeavesItsAssignInThePartialTree) {
  const ESyntaxTreeException e = ParseError("program P;\nbegin\n  A := 1;\n  X := ;\nend.\n");
  // The second ntAssign has its left side and no ntRHS. Anyone walking a partial tree must expect
  // assignments with a single child.
  EXPECT_EQ(DumpSection(*e.SyntaxTree(), ntStatements),
            "ntAssign\n  ntLHS\n    ntIdentifier anName=\"A\"\n  ntRHS\n    ntExpression\n"
            "      ntLiteral \"1\" anType=\"numeric\"\n"
            "ntAssign\n  ntLHS\n    ntIdentifier anName=\"X\"\n");
}

TEST(TreeBuilderErrors, AConversionFailingInsideBracketsLeavesNothingOfItsStatement) {
  // The inner expression fails when it is converted, inside the call's
  // arguments: the call, its statement and their raw nodes go; the
  // statement before, brackets and all, stays.
  const ESyntaxTreeException e = ParseError("program P;\nbegin\n  A := (1);\n  X := F((B + ), C);\nend.\n");
  EXPECT_EQ(e.Message(), "Unbalanced expression: an operand is missing");
  EXPECT_EQ(e.Line(), 4);
  // Column 11 is B, the first token of the innermost expression, and not the start of the
  // statement at column 3 or of the call at column 8.
  EXPECT_EQ(e.Col(), 11);
  EXPECT_EQ(DumpSection(*e.SyntaxTree(), ntStatements),
            "ntAssign\n  ntLHS\n    ntIdentifier anName=\"A\"\n  ntRHS\n    ntExpression\n"
            "      ntExpressions\n        ntExpression\n          ntLiteral \"1\" anType=\"numeric\"\n");
}

TEST(TreeBuilderErrors, ATypeReferenceCutOffInItsPartsLeavesThemInThePartialTree) {
  // The reference keeps one node per part read, the one cut off with what
  // it had read.
  const struct {
    const char* Type;
    const char* Tree;
  } cases[] = {
      {"TList<Integer;",
       "ntTypeDecl anName=\"T\"\n  ntType\n    ntType anName=\"TList\"\n      ntTypeArgs\n"
       "        ntType anName=\"Integer\"\n"},
      {"Generics.TList<Integer;",
       "ntTypeDecl anName=\"T\"\n  ntType\n    ntType anName=\"Generics\"\n    ntType anName=\"TList\"\n"
       "      ntTypeArgs\n        ntType anName=\"Integer\"\n"},
  };
  // In both sources the semicolon comes where a comma or ">" would have to follow Integer. The
  // dotted case shows Generics and TList as separate children of a nameless ntType: the parts have
  // not yet been joined into one name when the error strikes.
  for (const auto& c : cases) {
    const ESyntaxTreeException e =
        ParseError("unit U;\ninterface\ntype\n  T = " + std::string(c.Type) + "\nimplementation\nend.\n");
    const TSyntaxNode* section = e.SyntaxTree()->FindNode({ntInterface, ntTypeSection});
    ASSERT_NE(section, nullptr) << c.Type;
    EXPECT_EQ(DumpChildren(*section), c.Tree) << c.Type;
  }
}

TEST(TreeBuilderErrors, ADeclarationListCutOffLeavesItsNodeEmpty) {
  // The declarations read before the error are not in the partial tree;
  // the node of the list is, empty.
  const struct {
    const char* Declarations;
    TSyntaxNodeType List;
    const char* Tree;
  } cases[] = {
      {"const A = 1; B: Integer = 2; C = 1 + ;", ntConstants, "ntConstants\n"},
      {"var A: Integer; B, C: Byte; D: ;", ntVariables, "ntVariables\n"},
      {"procedure P(A: Integer; var B, C: Byte; D: );", ntParameters, "ntParameters\n"},
      {"type T = class A: Integer; B, C: Byte; D: ; end;", ntType,
       "ntType anType=\"class\"\n  ntField\n    ntName \"A\"\n    ntType anName=\"Integer\"\n"
       "  ntField\n    ntName \"B\"\n    ntType anName=\"Byte\"\n"
       "  ntField\n    ntName \"C\"\n    ntType anName=\"Byte\"\n"},
  };
  for (const auto& c : cases) {
    const ESyntaxTreeException e =
        ParseError("unit U;\ninterface\n" + std::string(c.Declarations) + "\nimplementation\nend.\n");
    // The lists sit at different depths, parameters below a method and constants directly below
    // the interface, so they are searched by kind instead of by path. For ntType the first match
    // is the class itself, ahead of the types of its fields.
    const auto lists = NodesOfKind(*e.SyntaxTree(), c.List);
    ASSERT_FALSE(lists.empty()) << c.Declarations;
    EXPECT_EQ(DumpTree(*lists.front(), {false}), c.Tree) << c.Declarations;
  }
}

TEST(TreeBuilderErrors, ARoutineNameCutOffNamesItsMethodWithWhatWasRead) {
  const struct {
    const char* Heading;
    // The name is put together from the parts read so far. A dot already read stays at the end, as
    // in "TC<T>."; type parameters are joined without the blank and closed with ">" even though
    // the source stops before it.
    const char* Name;
  } cases[] = {{"procedure TC<T>.", "TC<T>."}, {"procedure TC<T>.D<X, Y", "TC<T>.D<X,Y>"}};
  for (const auto& c : cases) {
    const ESyntaxTreeException e = ParseError("unit U;\ninterface\nimplementation\n" + std::string(c.Heading));
    const TSyntaxNode* method = e.SyntaxTree()->FindNode({ntImplementation, ntMethod});
    ASSERT_NE(method, nullptr) << c.Heading;
    EXPECT_EQ(DumpTree(*method, {false}), "ntMethod anName=\"" + std::string(c.Name) + "\" anKind=\"procedure\"\n")
        << c.Heading;
  }
}

TEST(TreeBuilderErrors, CopiesOfTheExceptionShareOneTree) {
  // Declared outside the inner block so that the copy outlives the exception it was made from.
  std::optional<ESyntaxTreeException> copy;
  {
    const ESyntaxTreeException original = ParseError("program P;\nbegin\n  X := ;\nend.\n");
    copy = original;
    EXPECT_EQ(copy->SyntaxTree().get(), original.SyntaxTree().get());
  }
  // The original is gone; the copy's tree is whole.
  ASSERT_NE(copy->SyntaxTree(), nullptr);
  // The copy is now the sole owner. A count of 1 also requires the accessor to return a reference,
  // as a shared pointer returned by value would itself be counted.
  EXPECT_EQ(copy->SyntaxTree().use_count(), 1);
  EXPECT_EQ(copy->SyntaxTree()->Typ(), ntUnit);
  EXPECT_EQ(copy->SyntaxTree()->GetAttribute(anName), u"P");
  // A caller keeps the tree by taking it out.
  TSyntaxNodeSharedPtr kept = copy->SyntaxTree();
  // Clearing the exception's pointer and then destroying the exception leaves the caller's pointer
  // as the owner, and the children must still be there.
  copy->SetSyntaxTree(nullptr);
  copy.reset();
  EXPECT_TRUE(kept->HasChildren());
}

// Both directives are accepted without an error and leave no node, so the tree equals that of the
// program without them.
TEST(TreeBuilderErrors, NotSupportedDirectivesAreDropped) {
  EXPECT_EQ(DumpTree(*Parse("program P;\n{$R *.res}\n{$APPTYPE CONSOLE}\nbegin\nend.\n"), {false}),
            "ntUnit anName=\"P\"\n  ntStatements\n");
}

// An include handler whose failure is no parse error.
class TFailingIncludes : public TImplements<IIncludeHandler> {
 public:
  bool LoadIncludeFile(const std::u16string&, const std::u16string&, std::u16string&, std::u16string&) override {
    // A standard exception is thrown on purpose: it does not derive from the builder's own
    // exception types, so wrapping it would be noticed.
    throw std::runtime_error("disk gone");
  }
};

TEST(TreeBuilderErrors, OtherFailuresPassOnUnchanged) {
  TPasSyntaxTreeBuilder builder;
  builder.SetIncludeHandler(MakeRef<TFailingIncludes>());
  TStringStream stream(u"program P;\nbegin\n{$I x.inc}\nend.\n");
  // The include is reached inside an open block, so nodes are still on the builder's stack when
  // the exception passes through the run.
  EXPECT_THROW(builder.Run(stream), std::runtime_error);
  // The builder is fit for the next run.
  TStringStream next(u"program Q;\nbegin\nend.\n");
  // The handler that throws is still set, but this source includes nothing. The run succeeds only
  // if nothing of the aborted one is in the way.
  EXPECT_EQ(builder.Run(next)->GetAttribute(anName), u"Q");
}

// A builder whose override leaves a node on the stack.
class TUnbalancedBuilder : public TPasSyntaxTreeBuilder {
 public:
  void TypeSection() override {
    // There is deliberately no matching Pop. The inherited method balances its own nodes, so
    // exactly this one is left over for each type section.
    NodeStack().Push(ntUnknown);
    TPasSyntaxTreeBuilder::TypeSection();
  }
};

TEST(TreeBuilderErrors, NodesLeftOnTheStackAreAnAssertionFailure) {
  TUnbalancedBuilder builder;
  TStringStream stream(u"unit U;\ninterface\ntype T = Integer;\nimplementation\nend.\n");
  try {
    builder.Run(stream);
    // FAIL returns from the test when the run ends without an exception; it does not throw, so the
    // catch below is not involved.
    FAIL() << "no exception";
  } catch (const EAssertionFailed& e) {
    EXPECT_EQ(e.Message(), "Assertion failure");
    EXPECT_EQ(e.UnitName(), "SyntaxTree");
  }
  // This unit has no type section, so the override is not entered. A node left over from the
  // failed run would unbalance this one too.
  TStringStream next(u"unit V;\ninterface\nimplementation\nend.\n");
  EXPECT_EQ(builder.Run(next)->GetAttribute(anName), u"V");
}

// Far deeper than the parser's nesting budget.
struct TDeepCase {
  const char* Name;
  // The text is put together at run time, so the case owns it as a string instead of pointing to a
  // literal.
  std::string Source;
};

class TreeBuilderDeepNesting : public testing::TestWithParam<TDeepCase> {};

TEST_P(TreeBuilderDeepNesting, IsReportedNotOverflowed) {
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
// The two conditions above are nested, not joined with &&, because a preprocessor without
// __has_feature cannot parse the call even when the first half is false.
#define TREE_BUILDER_TEST_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(TREE_BUILDER_TEST_SANITIZED) || !defined(__OPTIMIZE__)
  // Sanitized and unoptimised frames are several times larger: the main
  // thread's stack only.
  const size_t stack = 8u << 20;
#else
  // One mebibyte for optimised builds, against eight in the branch above. A parser whose nesting
  // budget lets it go deeper than this stack allows crashes here instead of reporting.
  const size_t stack = 1u << 20;
#endif
  std::string message;
  bool hasTree = false;
  // The results are carried out through the captured variables. The exception stays a local of the
  // lambda, so releasing its partial tree also happens on the limited stack and must not need deep
  // recursion either.
  RunOnStack(stack, [&] {
    const ESyntaxTreeException e = ParseError(GetParam().Source);
    message = e.Message();
    hasTree = e.SyntaxTree() != nullptr;
  });
  // Only this part of the message is pinned, so its remaining wording may change.
  EXPECT_NE(message.find("InvalidParseFile"), std::string::npos) << message;
  EXPECT_TRUE(hasTree);
}

// A count of zero or less gives an empty string. Repeat("F(", 100000) is 200000 characters long.
std::string Repeat(std::string_view text, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += text;
  return out;
}

// Openers and closers match in number, so depth is what ends the parse and not a syntax error. In
// Routines, for example, 100001 headings meet 100001 bodies before the main block. The entries
// nest through different constructs, so a construct that recurses without counting its depth fails
// under its own name. ElseIf and UnaryMinus need no closers.
INSTANTIATE_TEST_SUITE_P(
    TreeBuilder, TreeBuilderDeepNesting,
    testing::Values(
        TDeepCase{"Brackets", "program P; begin X := " + Repeat("(", 100000) + "1" + Repeat(")", 100000) + "; end."},
        TDeepCase{"Blocks", "program P; begin " + Repeat("begin ", 100000) + Repeat("end; ", 100000) + "end."},
        TDeepCase{"Calls", "program P; begin X := " + Repeat("F(", 100000) + "1" + Repeat(")", 100000) + "; end."},
        TDeepCase{"Indexes", "program P; begin X := " + Repeat("A[", 100000) + "1" + Repeat("]", 100000) + "; end."},
        TDeepCase{"ElseIf", "program P; begin " + Repeat("if A then B else ", 100000) + "C; end."},
        TDeepCase{"Records", "program P; type T = " + Repeat("record a: ", 100000) + "Integer" + Repeat("; end", 100000) +
                                 "; begin end."},
        TDeepCase{"Classes", "program P; type T = " + Repeat("class type U = ", 100000) + "Integer;" +
                                 Repeat(" end;", 100000) + " begin end."},
        TDeepCase{"TypeArguments", "program P; begin X := " + Repeat("A<", 100000) + "B" + Repeat(">", 100000) + "; end."},
        TDeepCase{"Routines", "program P; procedure P; " + Repeat("procedure Q; ", 100000) + Repeat("begin end; ", 100000) +
                                  "begin end; begin end."},
        TDeepCase{"UnaryMinus", "program P; begin X := " + Repeat("-", 100000) + "1; end."}),
    [](const testing::TestParamInfo<TDeepCase>& info) { return std::string(info.param.Name); });

// ---- Runs ------------------------------------------------------------------------

TEST(TreeBuilderRuns, OneBuilderRunTwiceGivesTwoTreesAndKeepsAllComments) {
  TPasSyntaxTreeBuilder builder;
  TStringStream first(u"unit A; { one }\ninterface\nimplementation\nend.\n");
  TStringStream second(u"unit B; // two\ninterface\nuses X;\nimplementation\nend.\n");
  const auto a = builder.Run(first);
  const auto b = builder.Run(second);
  ASSERT_NE(a.get(), b.get());
  EXPECT_EQ(DumpTree(*a, {false}), "ntUnit anName=\"A\"\n  ntInterface\n  ntImplementation\n");
  EXPECT_EQ(DumpTree(*b, {false}),
            "ntUnit anName=\"B\"\n  ntInterface\n    ntUses\n      ntUnit anName=\"X\"\n  ntImplementation\n");
  // A run appends to the list and does not clear it: one comment from each unit, in the order of
  // the runs. A caller who wants them per run has to note the size beforehand.
  ASSERT_EQ(builder.Comments().size(), 2u);
  EXPECT_EQ(builder.Comments()[0]->Text(), u" one ");
  EXPECT_EQ(builder.Comments()[1]->Text(), u" two");
  // Both runs have taken their nodes off again, the root included.
  EXPECT_EQ(builder.NodeStack().Count(), 0);
}

// Each run's nodes come from that run's memory: a tree stays whole when the
// one built before it goes and another run reuses what it held.
TEST(TreeBuilderRuns, ATreeOutlivesTheTreeBuiltBeforeIt) {
  TPasSyntaxTreeBuilder builder;
  // The stream is gone when the lambda returns, so a tree must not refer to its text.
  const auto build = [&builder](const char16_t* text) {
    TStringStream stream(text);
    return builder.Run(stream);
  };
  const char16_t* unitB = u"unit B;\ninterface\nuses X, Y;\nimplementation\nconst C = 1 + 2;\nend.\n";
  auto a = build(u"unit A;\ninterface\nimplementation\nend.\n");
  const auto b = build(unitB);
  // The dump is taken while the first tree still exists, as the reference for what follows.
  const std::string dumpB = DumpTree(*b, {false});
  // The order is the point of the test: the older tree goes while the newer one lives, and the
  // next build may then use the memory just freed. If b held anything in it, its dump would
  // change.
  a.reset();
  const auto c = build(u"unit C;\ninterface\nuses Z;\nimplementation\nvar V: Integer;\nend.\n");
  EXPECT_EQ(DumpTree(*b, {false}), dumpB);
  EXPECT_EQ(DumpTree(*b, {false}), DumpTree(*build(unitB), {false}));
  EXPECT_EQ(c->GetAttribute(anName), u"C");
}

// After a run, whose memory may be gone with its tree, the stack makes
// nodes from memory of their own.
TEST(TreeBuilderRuns, TheNodeStackMakesNodesAfterARun) {
  TPasSyntaxTreeBuilder builder;
  TStringStream stream(u"unit A;\ninterface\nimplementation\nend.\n");
  builder.Run(stream).reset();
  TSyntaxNode parent(ntUnknown);
  // The parent is a local variable that the stack is given by address, so Pop must not destroy it.
  // AddNamedChild attaches its node without leaving it on the stack, which is why a single Pop is
  // enough.
  builder.NodeStack().Push(&parent);
  builder.NodeStack().AddNamedChild(ntType, anName, u"T");
  builder.NodeStack().Pop();
  ASSERT_EQ(parent.ChildNodes().size(), 1u);
  EXPECT_EQ(parent.ChildNodes()[0]->GetAttribute(anName), u"T");
}

TEST(TreeBuilderRuns, TheStringHookSeesComposedNames) {
  TPasSyntaxTreeBuilder builder;
  std::vector<std::u16string> seen;
  builder.SetOnHandleString([&seen](std::u16string& s) {
    seen.push_back(s);
    // The hook changes the string in place, and what it leaves there becomes the attribute. It
    // sees the dotted name as one string, so a replacement can match the whole name.
    if (s == u"System.Classes") s = u"SYSTEM.CLASSES";
  });
  TStringStream stream(u"unit U;\ninterface\nuses System.Classes;\nimplementation\nend.\n");
  const auto root = builder.Run(stream);
  EXPECT_EQ(root->FindNode({ntInterface, ntUses, ntUnit})->GetAttribute(anName), u"SYSTEM.CLASSES");
  EXPECT_NE(std::find(seen.begin(), seen.end(), u"System.Classes"), seen.end());
}

TEST(TreeBuilderRuns, RoutineKindsAreTheirKeywordsInLowerCaseThroughTheHook) {
  const char* source =
      "unit U;\ninterface\nimplementation\nPROCEDURE A; begin end;\nFunction B: Byte; begin end;\n"
      "CONSTRUCTOR T.C; begin end;\ndestructor T.D; begin end;\nend.\n";
  for (const bool hooked : {false, true}) {
    TPasSyntaxTreeBuilder builder;
    if (hooked)
      builder.SetOnHandleString([](std::u16string& s) {
        // The comparison with the lower-case word succeeds although the source says "Function", so
        // the keyword is lowered before the hook runs. "FUNC" comes through in capitals, so
        // nothing is lowered afterwards.
        if (s == u"function") s = u"FUNC";
      });
    TStringStream stream = TStringStream::FromBytes(source);
    const auto root = builder.Run(stream);
    std::string kinds;
    for (const auto& method : root->FindNode(ntImplementation)->ChildNodes())
      kinds += Utf16ToUtf8(method->GetAttribute(anKind)) + " ";
    // The kinds follow the order of the four routines in the source; the other three must be the
    // same with and without the hook.
    EXPECT_EQ(kinds, hooked ? "procedure FUNC constructor destructor " : "procedure function constructor destructor ");
  }
}

// Files on disk in a folder of the test's own.
class TreeBuilderFiles : public testing::Test {
 protected:
  fs::path Write(const std::string& name, const std::string& bytes) { return Scratch.Write(name, bytes); }
  TScratchFolder Scratch;
  // This reference is bound while the fixture is constructed, so Scratch must stay declared before
  // it: members are initialised in the order of their declaration.
  const fs::path& Folder = Scratch.Path();
};

// Include files from one folder.
class TFolderIncludes : public TImplements<IIncludeHandler> {
 public:
  explicit TFolderIncludes(fs::path folder) : FFolder(std::move(folder)) {}
  // The first parameter is ignored, so names are looked up in the one folder whatever file
  // includes them. When the file cannot be opened the result is false and both output strings are
  // left as they were.
  bool LoadIncludeFile(const std::u16string&, const std::u16string& IncludeName, std::u16string& Content,
                       std::u16string& FileName) override {
    const fs::path path = FFolder / Utf16ToUtf8(IncludeName);
    // Binary mode hands the bytes over without translating line ends, so the text parsed is the
    // text on disk. It is then taken as UTF-8.
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    Content = Utf8ToUtf16(std::string(std::istreambuf_iterator<char>(in), {}));
    // The full path is reported, and nodes built from the include carry it as their file name.
    FileName = Utf8ToUtf16(path.string());
    return true;
  }

 private:
  fs::path FFolder;
};

TEST_F(TreeBuilderFiles, RunFromAFileWithIncludesAndTheBuildsSymbols) {
  const fs::path main = Write("main.pas",
                              "program Main;\n"
                              "{$IFDEF VER350} const Newest = 1; {$ELSE} const Older = 1; {$ENDIF}\n"
                              "{$I body.inc}\n");
  // The include supplies the whole main block, "begin" to "end.", so the statement nodes come from
  // it and the constant from the main file.
  const fs::path include = Write("body.inc", "begin\n  Run;\nend.\n");
  auto includes = MakeRef<TFolderIncludes>(Folder);
  // The build decides which branch of the conditional is parsed. 280 defines VER350 and gives
  // Newest; 150, used further down on the same file, does not and gives Older.
  const auto newest = TPasSyntaxTreeBuilder::Run(Utf8ToUtf16(main.string()), false, includes, nullptr,
                                                 *FindBuild(280));
  EXPECT_EQ(dynamic_cast<TValuedSyntaxNode*>(newest->FindNode({ntConstants, ntConstant, ntName}))->Value(),
            u"Newest");
  const TSyntaxNode* call = newest->FindNode({ntStatements, ntCall});
  ASSERT_NE(call, nullptr);
  // The include's buffer is gone; its nodes keep its name, the main file's
  // nodes have none.
  EXPECT_EQ(call->FileName(), Utf8ToUtf16(include.string()));
  EXPECT_EQ(call->Line(), 2);
  EXPECT_EQ(newest->FindNode(ntConstants)->FileName(), u"");

  const auto older = TPasSyntaxTreeBuilder::Run(Utf8ToUtf16(main.string()), false, includes, nullptr,
                                                *FindBuild(150));
  EXPECT_EQ(dynamic_cast<TValuedSyntaxNode*>(older->FindNode({ntConstants, ntConstant, ntName}))->Value(),
            u"Older");
}

TEST_F(TreeBuilderFiles, CallsStandWhereTheirExpressionStartsInTheirOwnFile) {
  // Brackets in the main file come before calls in the include: each call
  // takes the line, column and file of the statement or expression it
  // belongs to, not those of a bracket.
  const fs::path main = Write("main.pas", "program Main;\nbegin\n  X := (A);\n{$I calls.inc}\nend.\n");
  // With four blanks in front, G stands at column 5, H at 7 and the 1 at 9. The brackets at 6 and
  // 8 must not appear as the position of a call.
  const fs::path include = Write("calls.inc", "    G(H(1));\n");
  const auto root = TPasSyntaxTreeBuilder::Run(Utf8ToUtf16(main.string()), false, MakeRef<TFolderIncludes>(Folder),
                                               nullptr, *FindBuild(280));
  const TSyntaxNode* statements = root->FindNode(ntStatements);
  ASSERT_NE(statements, nullptr);
  std::string dump = DumpChildren(*statements, true);
  const std::string includeName = include.string();
  // The scratch folder's path differs between runs, so it is replaced with the bare name before
  // the comparison. Searching again from the same place ends, because the short name does not
  // contain the full path.
  for (size_t at = dump.find(includeName); at != std::string::npos; at = dump.find(includeName, at))
    dump.replace(at, includeName.size(), "calls.inc");
  EXPECT_EQ(dump, R"(ntAssign 3:3
  ntLHS 3:3
    ntIdentifier 3:3 anName="X"
  ntRHS 3:8
    ntExpression 3:8
      ntExpressions 3:9
        ntExpression 3:9
          ntIdentifier 3:9 anName="A"
ntCall 1:5 file="calls.inc"
  ntCall 1:5 file="calls.inc"
    ntIdentifier 1:5 anName="G" file="calls.inc"
    ntExpressions 1:7 file="calls.inc"
      ntExpression 1:7 file="calls.inc"
        ntCall 1:7 file="calls.inc"
          ntIdentifier 1:7 anName="H" file="calls.inc"
          ntExpressions 1:9 file="calls.inc"
            ntExpression 1:9 file="calls.inc"
              ntLiteral 1:9 "1" anType="numeric" file="calls.inc"
)");
}

TEST_F(TreeBuilderFiles, StringLiteralsEndingAnIncludeKeepTheirText) {
  // The include's text is freed when the token after its last piece is
  // read; the literal is made after that, from the pieces' texts.
  const struct {
    const char* Include;
    std::u16string_view Value, Hooked;  // the literal's value without and with the upper-casing hook
  } cases[] = {{"'tail'", u"tail", u"TAIL"},
               {"'It''s'", u"It's", u"IT'S"},
               {"'a'#13'b'", u"a#13b", u"A#13B"},
               {"#65", u"#65", u"#65"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Include);
    // No line break follows the literal, so its last character is also the last of the file. The
    // file is overwritten for each case.
    Write("text.inc", std::string("\n  ") + c.Include);
    for (const bool hooked : {false, true}) {
      TPasSyntaxTreeBuilder builder;
      builder.SetIncludeHandler(MakeRef<TFolderIncludes>(Folder));
      if (hooked)
        builder.SetOnHandleString([](std::u16string& s) {
          // Only a to z are changed, by 32, so quotes, digits and "#" stay: "a#13b" becomes
          // "A#13B" and "#65" is unaffected.
          for (char16_t& ch : s) ch = ch >= u'a' && ch <= u'z' ? char16_t(ch - 32) : ch;
        });
      // The semicolon after the directive belongs to the main program. Reading it is what closes
      // the include before the literal's node is made.
      TStringStream stream(u"program Main;\nbegin\n  S := {$I text.inc};\nend.\n");
      const auto root = builder.Run(stream);
      const auto* literal = dynamic_cast<const TValuedSyntaxNode*>(
          root->FindNode({ntStatements, ntAssign, ntRHS, ntExpression, ntLiteral}));
      ASSERT_NE(literal, nullptr);
      EXPECT_EQ(literal->Value(), hooked ? c.Hooked : c.Value);
    }
  }
}

TEST_F(TreeBuilderFiles, RunFromAFileHonoursByteOrderMarksAndInterfaceOnly) {
  // UTF-16 little-endian with its mark.
  std::string bytes = "\xFF\xFE";
  // A character below 128 is its own byte followed by a zero byte in this encoding. The braces
  // build a string of exactly two bytes, zero included; a C string would end at the zero.
  for (char c : std::string("program P;\nbegin\n  X := 1;\nend.\n")) bytes += std::string{c, '\0'};
  const fs::path file = Write("utf16.pas", bytes);
  // The tree is compared with that of the same program given directly, so the encoding must leave
  // no trace in it.
  EXPECT_EQ(DumpTree(*TPasSyntaxTreeBuilder::Run(Utf8ToUtf16(file.string())), {false}),
            DumpTree(*Parse("program P;\nbegin\n  X := 1;\nend.\n"), {false}));
  const auto headerOnly = TPasSyntaxTreeBuilder::Run(Utf8ToUtf16(file.string()), true);
  // A program has no interface section, so stopping after the interface leaves the root with its
  // name and no statements.
  EXPECT_EQ(DumpTree(*headerOnly, {false}), "ntUnit anName=\"P\"\n");
}

TEST_F(TreeBuilderFiles, AMissingFileRaisesAnOpenError) {
  // The folder exists and the file was never written, so the missing file is what fails. The error
  // comes out as EFOpenError, not as a syntax error with a partial tree.
  EXPECT_THROW(TPasSyntaxTreeBuilder::Run(Utf8ToUtf16((Folder / "missing.pas").string())), EFOpenError);
}

}  // namespace
