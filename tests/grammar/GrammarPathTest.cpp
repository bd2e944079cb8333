// The order in which the rules call each other, read from the rule-call log:
// a subclass that wraps a rule sees exactly the construct it names.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GrammarTestSupport.h"
#include "System.Classes.h"
#include "System.SysUtils.h"

namespace {

std::string Types(const std::string& s) { return "unit U; interface type " + s + " implementation end."; }
std::string Body(const std::string& s) { return "program P; begin " + s + " end."; }

TEST(GrammarPath, UnitSkeleton) {
  TParseOutcome r = ParseText("unit U; interface implementation end.");
  EXPECT_EQ(r.FirstError(), "");
  EXPECT_EQ(r.FullTrace(),
            "SourceFile@unit UnitFile@unit ModuleName@U ModuleNamePart@U HintDirectives@; "
            "InterfaceSection@interface ImplementationSection@implementation");
}

TEST(GrammarPath, ClassBody) {
  TParseOutcome r = ParseText(Types(
      "TFoo = class(TBase) private FX: Integer; public procedure P; virtual; property X: Integer read FX; end;"));
  EXPECT_EQ(r.FirstError(), "");
  EXPECT_EQ(r.Trace({"TypeDeclaration", "TypeDeclarationName", "ClassType", "AncestorClause", "AncestorList",
                     "AncestorType", "ClassMemberList", "ClassVisibility", "PrivateSection", "PublicSection",
                     "ClassFieldDeclaration", "FieldNameList", "ClassMember", "ClassMethodDeclaration",
                     "MethodProcedureHeading", "MethodDirectiveList", "RoutineDirective", "BindingDirective",
                     "PropertyDeclaration", "PropertyName", "PropertySignature", "PropertySpecifiers",
                     "PropertyAccessSpecifier", "ReadAccessor", "TypeEndHint"}),
            "TypeDeclaration@TFoo TypeDeclarationName@TFoo ClassType@class AncestorClause@( AncestorList@TBase "
            "AncestorType@TBase ClassMemberList@private ClassVisibility@private PrivateSection@private "
            "ClassFieldDeclaration@FX FieldNameList@FX ClassVisibility@public PublicSection@public "
            "ClassMember@procedure ClassMethodDeclaration@procedure MethodProcedureHeading@procedure "
            "MethodDirectiveList@virtual RoutineDirective@virtual BindingDirective@virtual "
            "ClassVisibility@property ClassMember@property PropertyDeclaration@property PropertyName@X "
            "PropertySignature@: PropertySpecifiers@read PropertyAccessSpecifier@read ReadAccessor@FX "
            "TypeEndHint@;");
}

TEST(GrammarPath, StatementsAndTheirExpressions) {
  TParseOutcome r = ParseText(Body("if A then X := 1 else Foo(2); while B do begin end"));
  EXPECT_EQ(r.FirstError(), "");
  EXPECT_EQ(r.Trace({"Statement", "IfStatement", "IfThenPart", "IfElsePart", "DesignatorStatement",
                     "SimpleStatement", "Expression", "WhileStatement", "CompoundStatement", "StatementList"}),
            "CompoundStatement@begin StatementList@if Statement@if IfStatement@if Expression@A IfThenPart@then "
            "Statement@X DesignatorStatement@X SimpleStatement@X Expression@1 IfElsePart@else Statement@Foo "
            "DesignatorStatement@Foo SimpleStatement@Foo Expression@2 Statement@while WhileStatement@while "
            "Expression@B Statement@begin CompoundStatement@begin StatementList@end");
}

// Decisions taken by looking ahead: which rule reads the construct.
struct TDecisionCase {
  std::string Source;
  std::vector<std::string> Rules;  // the rules to trace
  std::string Trace;               // expected trace of those rules
};

TEST(GrammarPath, LookaheadDecisions) {
  const std::vector<TDecisionCase> cases = {
      // A call that ends a block without a semicolon is read as an expression.
      {Body("Foo"), {"SimpleStatement", "Expression"}, "Expression@Foo"},
      {Body("Foo;"), {"SimpleStatement", "Expression"}, "SimpleStatement@Foo"},
      // Generic call against comparison.
      {Body("X := A < B"), {"TypeArgumentList", "RelationalOperator"}, "RelationalOperator@<"},
      {Body("X := A<B>.Create"), {"TypeArgumentList", "RelationalOperator"}, "TypeArgumentList@B"},
      {Body("if A < B then if C > D then"), {"TypeArgumentList", "RelationalOperator"},
       "RelationalOperator@< RelationalOperator@>"},
      // Subrange against type name.
      {Types("T = A.B..C; U = A.B;"), {"SubrangeType", "TypeReference"}, "SubrangeType@A TypeReference@A"},
      {Types("T = Low(E)..High(E);"), {"SubrangeType", "TypeReference"}, "SubrangeType@Low"},
      // The type section ends at a name not followed by =.
      {"type T = Integer; X := 1;", {"TypeDeclaration", "StatementList"}, "TypeDeclaration@T StatementList@X"},
      // Typed constant values.
      {"unit U; interface const A: T = (1, 2); B: T = (X: 1); C: T = (1 + 2) * 3; D: T = (((1))); "
       "implementation end.",
       {"ArrayConstant", "RecordConstant", "ConstantExpression"},
       "ArrayConstant@( ConstantExpression@1 ConstantExpression@2 RecordConstant@( ConstantExpression@1 "
       "ConstantExpression@( ArrayConstant@( ArrayConstant@( ArrayConstant@( ConstantExpression@1"},
      // Rows of a table are scanned up to the tail an earlier scan covered.
      {"unit U; interface const M: T = ((1, 2), (3, 4), (5, 6)); R: T = (A: (1, 2); B: (X: 1)); "
       "implementation end.",
       {"ArrayConstant", "RecordConstant"},
       "ArrayConstant@( ArrayConstant@( ArrayConstant@( ArrayConstant@( RecordConstant@( ArrayConstant@( "
       "RecordConstant@("},
      // Exception handlers with and without a variable.
      {Body("try except on E: Exception do; on EAbort do; end"),
       {"NamedExceptionVariable", "ExceptionTypeReference"},
       "NamedExceptionVariable@E ExceptionTypeReference@Exception ExceptionTypeReference@EAbort"},
      // A method resolution clause is told apart before any heading rule runs.
      {Types("T = class procedure IFoo.P = Q; procedure R; end;"),
       {"MethodResolutionClause", "MethodProcedureHeading"}, "MethodResolutionClause@procedure MethodProcedureHeading@procedure"},
      // Class members: field, constant, class var.
      {Types("T = class A: Integer; B = 1; class var C: Byte; end;"),
       {"ClassFieldDeclaration", "ConstantDeclaration", "ClassScopeKeyword"},
       "ClassFieldDeclaration@A ConstantDeclaration@B ClassScopeKeyword@class ClassFieldDeclaration@C"},
      // A class var section stops at a name that is a directive word.
      {Types("T = class var A: Integer; Name: string; end;"), {"ClassFieldDeclaration", "ClassMember"},
       "ClassMember@var ClassFieldDeclaration@A ClassFieldDeclaration@Name"},
      // Attributes with a target.
      {Types("[Target: A, B] T = class end;"), {"Attribute"}, "Attribute@A Attribute@B"},
      // Visibility words of one call share the strict.
      {Types("T = class strict private protected end;"),
       {"StrictPrivateSection", "StrictProtectedSection", "ProtectedSection"},
       "StrictPrivateSection@private StrictProtectedSection@protected"},
      // Both constraints in one Constraint call; a hint after a procedural type
      // belongs to the declaration.
      {Types("T<X: class, constructor> = class end;"), {"Constraint"}, "Constraint@class"},
      {Types("TP = procedure deprecated;"), {"ProceduralType", "HintDirectives", "DeprecatedHint"},
       "HintDirectives@; ProceduralType@procedure HintDirectives@deprecated DeprecatedHint@deprecated"},
      // Directives after the semicolon of a procedural type belong to the type.
      {Types("TP = procedure; stdcall; TQ = Integer;"), {"ProceduralType", "CallingConvention", "TypeDeclaration"},
       "TypeDeclaration@TP ProceduralType@procedure CallingConvention@stdcall TypeDeclaration@TQ"},
  };
  for (const TDecisionCase& c : cases) {
    SCOPED_TRACE(c.Source);
    TParseOutcome r = ParseText(c.Source);
    EXPECT_EQ(r.FirstError(), "");
    EXPECT_EQ(r.Trace(c.Rules), c.Trace);
  }
}

// With InterfaceOnly a unit ends after its interface section and a program
// after its heading: what follows is never read.
TEST(GrammarPath, InterfaceOnlyStopsEarly) {
  for (const std::string source : {"unit U; interface var X: Integer; implementation ^ ^ ^",
                                    "program P(Input); ^ ^ ^"}) {
    SCOPED_TRACE(source);
    TRuleLogParser parser;
    parser.SetInterfaceOnly(true);
    int errors = 0;
    parser.OnMessage = [&errors](TObject*, TMessageEventType, const std::u16string&, int32_t, int32_t) { ++errors; };
    TStringStream stream(Utf8ToUtf16(source), TEncoding::Unicode());
    parser.Run(u"", stream);
    EXPECT_EQ(errors, 0);
    for (const TRuleCall& c : parser.Calls) {
      EXPECT_NE(c.Token, "^") << c.Rule;
      EXPECT_NE(c.Rule, "ImplementationSection");
      EXPECT_NE(c.Rule, "ProgramBlock");
    }
  }
}

// What one text's typed-constant scans found never decides for another text
// that has other tokens at the same positions.
TEST(GrammarPath, TypedConstantScansBelongToTheirText) {
  const std::vector<std::string> rules = {"ArrayConstant", "ConstantExpression"};
  TParseOutcome first = ParseText("unit U; interface const A: T = ((1), (2)); implementation end.");
  EXPECT_EQ(first.Trace(rules), "ArrayConstant@( ArrayConstant@( ConstantExpression@1 ArrayConstant@( "
                                "ConstantExpression@2");
  TParseOutcome second = ParseText("unit U; interface const A: T = ((1)* 2); implementation end.");
  EXPECT_EQ(second.FirstError(), "");
  EXPECT_EQ(second.Trace(rules), "ConstantExpression@(");
}

}  // namespace
