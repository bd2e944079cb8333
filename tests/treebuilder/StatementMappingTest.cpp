// Statements, expressions and literals as the tree builder maps them: each
// case a few statements of a program's main block and the tree they give.
#include <gtest/gtest.h>

#include "TreeBuilderTestSupport.h"

using namespace TreeBuilderTest;

namespace {

// The fixture holds no state of its own. Its name ties the test body to the table, because TEST_P
// and INSTANTIATE_TEST_SUITE_P must both name the same fixture. A case therefore runs as a
// separate test with a freshly built fixture, and a failing case does not stop the ones after it.
// To cover another construct, add an entry to the table; neither the fixture nor the test body has
// to change.
class Statements : public testing::TestWithParam<TTreeCase> {};

// The two texts are compared whole, so indentation, the order of siblings, the order of attributes
// and the line break after the last node all count. The dump starts below the main block's own
// statement list. That is why "begin end;" shows a single ntStatements, the nested one, and why
// two statements, as in SetConstructor, give two nodes at the left margin. Positions are not part
// of these dumps; the positions tests cover them. The check is an EXPECT, and googletest prints
// both texts when they differ.
TEST_P(Statements, GiveTheirTree) { EXPECT_EQ(DumpStatements(GetParam().Source), GetParam().Expected); }

// Several entries make sense only beside a neighbour. "Foo;" becomes an ntCall, but the same name
// directly before "end" or "until" stays a bare ntExpression. A call with arguments shows two
// ntCall levels, the outer for the statement and the inner for the call itself. Some source leaves
// no node: the label in "L: X := 1;", the widths in "X:8:2", the assembler text, and both signs in
// "@@Foo". Parentheses do leave a trace, an ntExpressions around the inner expression. For an
// indexed name the index comes before the name, so "B[1]" lists 1 and then B.
const TTreeCase StatementsCases[] = {
    {"EmptyCompound", "begin end;",
     R"(ntStatements
)"},
    {"Assignment", "X := 1;",
     R"(ntAssign
  ntLHS
    ntIdentifier anName="X"
  ntRHS
    ntExpression
      ntLiteral "1" anType="numeric"
)"},
    {"CallWithSemicolon", "Foo;",
     R"(ntCall
  ntIdentifier anName="Foo"
)"},
    {"CallBeforeEnd", "begin Foo end;",
     R"(ntStatements
  ntExpression
    ntIdentifier anName="Foo"
)"},
    {"RepeatWithoutSemicolon", "repeat Foo until X;",
     R"(ntRepeat
  ntStatements
    ntExpression
      ntIdentifier anName="Foo"
  ntExpression
    ntIdentifier anName="X"
)"},
    {"RepeatWithSemicolon", "repeat Foo; until X;",
     R"(ntRepeat
  ntStatements
    ntCall
      ntIdentifier anName="Foo"
  ntExpression
    ntIdentifier anName="X"
)"},
    {"CallWithArguments", "Foo(1, X);",
     R"(ntCall
  ntCall
    ntIdentifier anName="Foo"
    ntExpressions
      ntExpression
        ntLiteral "1" anType="numeric"
      ntExpression
        ntIdentifier anName="X"
)"},
    {"IfThenElse", "if A then B else C;",
     R"(ntIf
  ntExpression
    ntIdentifier anName="A"
  ntThen
    ntCall
      ntIdentifier anName="B"
  ntElse
    ntCall
      ntIdentifier anName="C"
)"},
    {"Case", "case X of 1, 2: A; 3..5: ; else B; end;",
     R"(ntCase
  ntExpression
    ntIdentifier anName="X"
  ntCaseSelector
    ntCaseLabels
      ntCaseLabel
        ntExpression
          ntLiteral "1" anType="numeric"
      ntCaseLabel
        ntExpression
          ntLiteral "2" anType="numeric"
    ntCall
      ntIdentifier anName="A"
  ntCaseSelector
    ntCaseLabels
      ntCaseLabel
        ntExpression
          ntLiteral "3" anType="numeric"
        ntExpression
          ntLiteral "5" anType="numeric"
    ntEmptyStatement
  ntCaseElse
    ntStatements
      ntCall
        ntIdentifier anName="B"
)"},
    {"ForTo", "for I := 0 to 9 do ;",
     R"(ntFor
  ntIdentifier anName="I"
  ntFrom
    ntExpression
      ntLiteral "0" anType="numeric"
  ntTo
    ntExpression
      ntLiteral "9" anType="numeric"
  ntEmptyStatement
)"},
    {"ForDownTo", "for A.I := 9 downto 0 do ;",
     R"(ntFor
  ntIdentifier anName="A"
  ntDot
  ntIdentifier anName="I"
  ntFrom
    ntExpression
      ntLiteral "9" anType="numeric"
  ntDownTo
    ntExpression
      ntLiteral "0" anType="numeric"
  ntEmptyStatement
)"},
    {"ForVarIn", "for var S in List do ;",
     R"(ntFor
  ntVariables
    ntName "S"
  ntIn
    ntExpression
      ntIdentifier anName="List"
  ntEmptyStatement
)"},
    {"ForVarTyped", "for var I: Integer := 0 to 9 do ;",
     R"(ntFor
  ntVariables
    ntName "I"
    ntType anName="Integer"
  ntFrom
    ntExpression
      ntLiteral "0" anType="numeric"
  ntTo
    ntExpression
      ntLiteral "9" anType="numeric"
  ntEmptyStatement
)"},
    {"While", "while X do Y;",
     R"(ntWhile
  ntExpression
    ntIdentifier anName="X"
  ntCall
    ntIdentifier anName="Y"
)"},
    {"With", "with A, B do Y;",
     R"(ntWith
  ntExpressions
    ntExpression
      ntIdentifier anName="A"
    ntExpression
      ntIdentifier anName="B"
  ntCall
    ntIdentifier anName="Y"
)"},
    {"TryExceptNamed", "try A; except on E: Exception do B; end;",
     R"(ntTry
  ntStatements
    ntCall
      ntIdentifier anName="A"
  ntExcept
    ntExceptionHandler
      ntVariable
        ntName "E"
        ntType anName="Exception"
      ntCall
        ntIdentifier anName="B"
)"},
    {"TryExceptElse", "try A; except on Exception do B; else C; end;",
     R"(ntTry
  ntStatements
    ntCall
      ntIdentifier anName="A"
  ntExcept
    ntExceptionHandler
      ntType anName="Exception"
      ntCall
        ntIdentifier anName="B"
    ntElse
      ntStatements
        ntCall
          ntIdentifier anName="C"
)"},
    {"TryExceptPlain", "try A; except B; end;",
     R"(ntTry
  ntStatements
    ntCall
      ntIdentifier anName="A"
  ntExcept
    ntStatements
      ntCall
        ntIdentifier anName="B"
)"},
    {"TryFinally", "try A; finally B; end;",
     R"(ntTry
  ntStatements
    ntCall
      ntIdentifier anName="A"
  ntFinally
    ntStatements
      ntCall
        ntIdentifier anName="B"
)"},
    {"InlineVar", "var A, B: Integer := 5;",
     R"(ntVariables
  ntVariable
    ntName "A"
    ntType anName="Integer"
  ntVariable
    ntName "B"
    ntType anName="Integer"
  ntAssign
    ntExpression
      ntLiteral "5" anType="numeric"
)"},
    {"InlineVarUntyped", "var S := 'x';",
     R"(ntVariables
  ntVariable
    ntName "S"
  ntAssign
    ntExpression
      ntLiteral "x" anType="string"
)"},
    {"InlineConst", "const C = 1;",
     R"(ntConstant
  ntName "C"
  ntValue
    ntExpression
      ntLiteral "1" anType="numeric"
)"},
    {"Goto", "goto L;",
     R"(ntCall
  ntGoto
    ntLabel "L"
)"},
    {"RaiseAt", "raise E at Addr;",
     R"(ntRaise
  ntExpression
    ntIdentifier anName="E"
  ntAt
    ntExpression
      ntIdentifier anName="Addr"
)"},
    {"RaiseBare", "raise;",
     R"(ntRaise
)"},
    {"InheritedBare", "inherited;",
     R"(ntInherited
)"},
    {"InheritedCall", "inherited Create(1);",
     R"(ntInherited
  ntCall
    ntCall
      ntIdentifier anName="Create"
      ntExpressions
        ntExpression
          ntLiteral "1" anType="numeric"
)"},
    {"Labeled", "L: X := 1;",
     R"(ntAssign
  ntLHS
    ntIdentifier anName="X"
  ntRHS
    ntExpression
      ntLiteral "1" anType="numeric"
)"},
    {"Asm", "asm mov eax, 1 end;",
     R"(ntStatements anType="asm"
)"},
    {"NestedBlock", "begin X := 1; begin end; end;",
     R"(ntStatements
  ntAssign
    ntLHS
      ntIdentifier anName="X"
    ntRHS
      ntExpression
        ntLiteral "1" anType="numeric"
  ntStatements
)"},
    {"StringConcat", "S := 'a' + #65;",
     R"(ntAssign
  ntLHS
    ntIdentifier anName="S"
  ntRHS
    ntExpression
      ntAdd
        ntLiteral "a" anType="string"
        ntLiteral "#65" anType="string"
)"},
    {"StringSequence", "S := 'It''s'#13'x';",
     R"(ntAssign
  ntLHS
    ntIdentifier anName="S"
  ntRHS
    ntExpression
      ntLiteral "It's#13x" anType="string"
)"},
    {"OnePieceWithAQuote", "S := 'It''s';",
     R"(ntAssign
  ntLHS
    ntIdentifier anName="S"
  ntRHS
    ntExpression
      ntLiteral "It's" anType="string"
)"},
    {"EmptyString", "S := '';",
     R"(ntAssign
  ntLHS
    ntIdentifier anName="S"
  ntRHS
    ntExpression
      ntLiteral "" anType="string"
)"},
    {"AddressOf", "P := @Foo;",
     R"(ntAssign
  ntLHS
    ntIdentifier anName="P"
  ntRHS
    ntExpression
      ntAddr
        ntIdentifier anName="Foo"
)"},
    {"DoubleAddressOf", "P := @@Foo;",
     R"(ntAssign
  ntLHS
    ntIdentifier anName="P"
  ntRHS
    ntExpression
      ntIdentifier anName="Foo"
)"},
    {"FieldWidth", "Write(X:8:2);",
     R"(ntCall
  ntCall
    ntIdentifier anName="Write"
    ntExpressions
      ntExpression
        ntIdentifier anName="X"
)"},
    {"InheritedExpression", "X := inherited Foo(1);",
     R"(ntAssign
  ntLHS
    ntIdentifier anName="X"
  ntRHS
    ntExpression
      ntInherited
        ntIdentifier anName="Foo"
        ntRoundOpen
        ntExpressions
          ntExpression
            ntLiteral "1" anType="numeric"
        ntRoundClose
)"},
    {"NumberAsWritten", "X := $0FF + 1.5E3;",
     R"(ntAssign
  ntLHS
    ntIdentifier anName="X"
  ntRHS
    ntExpression
      ntAdd
        ntLiteral "$0FF" anType="numeric"
        ntLiteral "1.5E3" anType="numeric"
)"},
    {"NilLiteral", "X := nil;",
     R"(ntAssign
  ntLHS
    ntIdentifier anName="X"
  ntRHS
    ntExpression
      ntLiteral anType="nil"
)"},
    {"SetConstructor", "X := [1, 2..3]; Y := [];",
     R"(ntAssign
  ntLHS
    ntIdentifier anName="X"
  ntRHS
    ntExpression
      ntSet
        ntElement
          ntExpression
            ntLiteral "1" anType="numeric"
        ntElement
          ntExpression
            ntLiteral "2" anType="numeric"
          ntExpression
            ntLiteral "3" anType="numeric"
ntAssign
  ntLHS
    ntIdentifier anName="Y"
  ntRHS
    ntExpression
      ntSet
)"},
    {"PriorityMulOverAdd", "X := A + B * C;",
     R"(ntAssign
  ntLHS
    ntIdentifier anName="X"
  ntRHS
    ntExpression
      ntAdd
        ntIdentifier anName="A"
        ntMul
          ntIdentifier anName="B"
          ntIdentifier anName="C"
)"},
    {"PriorityParentheses", "X := (A + B) * C;",
     R"(ntAssign
  ntLHS
    ntIdentifier anName="X"
  ntRHS
    ntExpression
      ntMul
        ntExpressions
          ntExpression
            ntAdd
              ntIdentifier anName="A"
              ntIdentifier anName="B"
        ntIdentifier anName="C"
)"},
    {"PriorityRelational", "X := A < B + 1;",
     R"(ntAssign
  ntLHS
    ntIdentifier anName="X"
  ntRHS
    ntExpression
      ntLower
        ntIdentifier anName="A"
        ntAdd
          ntIdentifier anName="B"
          ntLiteral "1" anType="numeric"
)"},
    {"PriorityUnary", "X := -A * not B;",
     R"(ntAssign
  ntLHS
    ntIdentifier anName="X"
  ntRHS
    ntExpression
      ntMul
        ntUnaryMinus
          ntIdentifier anName="A"
        ntNot
          ntIdentifier anName="B"
)"},
    {"LeftSideDesignator", "A.B[1]^ := C;",
     R"(ntAssign
  ntLHS
    ntDot
      ntIdentifier anName="A"
      ntDeref
        ntIndexed
          ntExpression
            ntLiteral "1" anType="numeric"
          ntIdentifier anName="B"
  ntRHS
    ntExpression
      ntIdentifier anName="C"
)"},
    {"DottedCall", "X := A.B(1, X) + 2;",
     R"(ntAssign
  ntLHS
    ntIdentifier anName="X"
  ntRHS
    ntExpression
      ntAdd
        ntCall
          ntDot
            ntIdentifier anName="A"
            ntIdentifier anName="B"
          ntExpressions
            ntExpression
              ntLiteral "1" anType="numeric"
            ntExpression
              ntIdentifier anName="X"
        ntLiteral "2" anType="numeric"
)"},
    {"GenericCall", "L := TList<Integer>.Create;",
     R"(ntAssign
  ntLHS
    ntIdentifier anName="L"
  ntRHS
    ntExpression
      ntDot
        ntGeneric
          ntIdentifier anName="TList"
          ntTypeArgs
            ntType anName="Integer"
        ntIdentifier anName="Create"
)"},
    {"IsAs", "X := (A is TFoo) and (B as TBar).Ok;",
     R"(ntAssign
  ntLHS
    ntIdentifier anName="X"
  ntRHS
    ntExpression
      ntAnd
        ntExpressions
          ntExpression
            ntIs
              ntIdentifier anName="A"
              ntIdentifier anName="TFoo"
        ntDot
          ntExpressions
            ntExpression
              ntAs
                ntIdentifier anName="B"
                ntIdentifier anName="TBar"
          ntIdentifier anName="Ok"
)"},
    {"AnonymousMethod", "F := function(A: Integer): Integer begin Result := A; end;",
     R"(ntAssign
  ntLHS
    ntIdentifier anName="F"
  ntRHS
    ntExpression
      ntAnonymousMethod
        ntParameters
          ntParameter
            ntName "A"
            ntType anName="Integer"
        ntReturnType
          ntType anName="Integer"
        ntStatements
          ntAssign
            ntLHS
              ntIdentifier anName="Result"
            ntRHS
              ntExpression
                ntIdentifier anName="A"
)"},
    {"StringKeywordCast", "S := string(P);",
     R"(ntAssign
  ntLHS
    ntIdentifier anName="S"
  ntRHS
    ntExpression
      ntCall
        ntType anName="string"
        ntExpressions
          ntExpression
            ntIdentifier anName="P"
)"},
    {"NamedArgumentsInCall", "Foo(A := 1);",
     R"(ntCall
  ntCall
    ntIdentifier anName="Foo"
    ntExpressions
      ntExpression
        ntIdentifier anName="A"
      ntExpression
        ntLiteral "1" anType="numeric"
)"},
    {"EmptyArgumentList", "Foo();",
     R"(ntCall
  ntCall
    ntIdentifier anName="Foo"
    ntExpressions
)"},
    {"CaseWithRangesAndElse", "case C of 'a'..'z', '_': Ident; else Other; end;",
     R"(ntCase
  ntExpression
    ntIdentifier anName="C"
  ntCaseSelector
    ntCaseLabels
      ntCaseLabel
        ntExpression
          ntLiteral "a" anType="string"
        ntExpression
          ntLiteral "z" anType="string"
      ntCaseLabel
        ntExpression
          ntLiteral "_" anType="string"
    ntCall
      ntIdentifier anName="Ident"
  ntCaseElse
    ntStatements
      ntCall
        ntIdentifier anName="Other"
)"}
};

// ValuesIn takes the whole array, so a new entry is picked up without a count to adjust. CaseName
// supplies the last part of the test's name, which then reads
// TreeMapping/Statements.GiveTheirTree/ followed by that part. Googletest requires these parts to
// be unique within the suite and to consist of ASCII letters, digits and underscores; a duplicate
// or a space stops the test program when it registers its tests.
INSTANTIATE_TEST_SUITE_P(TreeMapping, Statements, testing::ValuesIn(StatementsCases), CaseName);

}  // namespace
