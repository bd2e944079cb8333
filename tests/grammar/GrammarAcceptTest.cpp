// Inputs that must parse without an error message, grouped by construct
// family; where the path matters, the rule-call log must show the rules
// that read the construct, at the token where each starts.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "GrammarTestSupport.h"
#include "System.SysUtils.h"

namespace {

using TCallList = std::vector<std::pair<std::string, std::string>>;

// The cases below fill this by position, as {source, {{rule, token}, ...}}, so the two fields must
// keep their order. With an empty list a case would still check that the source parses without an
// error.
struct TAcceptCase {
  std::string Source;
  // The pairs are separate demands, not a sequence: each is looked up on its own, so their order
  // is free and the log may hold other calls as well. A pair does not say which occurrence is
  // meant when the same rule starts at the same text twice.
  TCallList MustCall;  // rule, text of the token it starts at
};

// Wrappers that give a snippet the file around it.
std::string Decl(const std::string& s) { return "unit U; interface " + s + " implementation end."; }
// Puts the snippet where routines may have bodies, while Decl puts it where headings stand alone.
// The closing " end." belongs to the unit, so a body must bring its own end: "function F; begin
// end;" becomes "unit U; interface implementation function F; begin end; end."
std::string Impl(const std::string& s) { return "unit U; interface implementation " + s + " end."; }
// The snippet's last statement needs no semicolon, because " end." follows it directly: "F(X := 1,
// Y := 2)" becomes "program P; begin F(X := 1, Y := 2) end."
std::string Body(const std::string& s) { return "program P; begin " + s + " end."; }
// The word type is already there, so a snippet starts with the declared name or with an attribute
// before it: "T1 = Integer;" becomes "unit U; interface type T1 = Integer; implementation end."
std::string Types(const std::string& s) { return Decl("type " + s); }

// Runs each case through a parse of its own. The checks are EXPECT and not ASSERT, so one failing
// case does not hide the ones after it.
void ExpectAccepted(const std::vector<TAcceptCase>& cases) {
  for (const TAcceptCase& c : cases) {
    // All cases fail at the same few lines below, so the source text in the trace is what tells
    // them apart in the test output.
    SCOPED_TRACE(c.Source);
    TParseOutcome r = ParseText(c.Source);
    // An exception and a reported message are two ways for a parse to fail and are checked apart,
    // so the output shows which of them happened.
    EXPECT_FALSE(r.Raised) << r.RaisedText;
    // Comparing with the empty string, instead of testing for emptiness, makes a failure print the
    // message itself.
    EXPECT_EQ(r.FirstError(), "");
    // Parsing without an error is not proof enough, since a construct can be read by another rule
    // that happens to accept it. The pairs pin the path through the grammar.
    for (const auto& [rule, token] : c.MustCall) EXPECT_TRUE(r.Called(rule, token)) << rule << " at " << token;
  }
}

// A dotted name is logged at its first part, so A stands for A.B.C and Y for Y.Z. Two rules may
// start at one token: for "G.H index 3" both ExportsEntry and ExportedRoutineName are expected at
// G. The case with leading comments expects UnitFile at unit, so comments must not count as the
// start of a rule. The last case has no heading at all and has to go through HeaderlessSourceFile.
TEST(GrammarAccept, UnitsAndSections) {
  ExpectAccepted({
      {"unit A.B.C; interface uses X, Y.Z; implementation uses W; end.",
       {{"ModuleName", "A"}, {"UsedUnitName", "Y"}, {"UsesClause", "uses"}}},
      {"unit U platform; interface implementation begin end.", {{"PlatformHint", "platform"}}},
      {"unit U; interface implementation initialization X := 1; finalization Y; end.",
       {{"InitializationSection", "initialization"}, {"FinalizationSection", "finalization"}}},
      {"unit U; interface implementation .", {{"ImplementationSection", "implementation"}}},
      {"program P(Input, Output); uses A in 'a.pas', B; begin end.",
       {{"ProgramUsesClause", "uses"}, {"UsedUnitPath", "'a.pas'"}, {"IdentifierNameList", "Input"}}},
      {"program P; {$R *.res} var X: Integer; begin X := 1 end.", {{"Block", "var"}}},
      {"library L; uses A; exports F, G.H index 3 name 'G' resident; begin end.",
       {{"LibraryBody", "uses"}, {"ExportsEntry", "G"}, {"ExportedRoutineName", "G"}}},
      {"library L; procedure F; begin end; exports F; end.", {{"ExportsClause", "exports"}}},
      {"package Pk; requires rtl, vcl.x; contains A in 'A.pas', B; [Attr] end.",
       {{"PackageFile", "package"}, {"RequiredPackageName", "vcl"}, {"ContainsClause", "contains"},
        {"OptionalAttributes", "["}}},
      {"{ leading comment } // more\n(* and more *) unit U; interface implementation end.",
       {{"UnitFile", "unit"}}},
      {"X := 1; Foo; procedure P; begin end;", {{"HeaderlessSourceFile", "X"}, {"RoutineDeclaration", "procedure"}}},
  });
}

// An opening parenthesis after a typed constant's "=" can begin three things, and the cases hold
// them against each other: (1, 2) is an ArrayConstant, (X: 1; Y: 2) a RecordConstant, and (1 + 2)
// * 3 a ConstantExpression. All three are logged at "(", so a change to how the parser tells them
// apart must keep all of these cases passing. The semicolon after the last record field is
// optional.
TEST(GrammarAccept, Declarations) {
  ExpectAccepted({
      {Decl("const A = 1; B: Integer = 2; C = 'x' deprecated 'use D'; [Attr] E = A + B;"),
       {{"UntypedConstantPart", "="}, {"TypedConstantPart", ":"}, {"DeprecatedHint", "deprecated"}}},
      {Decl("const X: array[0..1] of Integer = (1, 2);"), {{"ArrayConstant", "("}}},
      {Decl("const P: TPoint = (X: 1; Y: 2);"), {{"RecordConstant", "("}, {"RecordFieldConstant", "X"}}},
      {Decl("const P: TPoint = (X: 1; Y: 2;);"), {{"RecordConstant", "("}}},
      {Decl("const C: Integer = (1 + 2) * 3;"), {{"ConstantExpression", "("}}},
      {Decl("const M: array[0..1, 0..1] of Byte = ((1, 2), (3, 4));"), {{"ArrayConstant", "("}}},
      {Decl("resourcestring S = 'a' + 'b'#13#10; T = 'c';"), {{"ResourceStringDeclaration", "S"}}},
      {Decl("var A, B: Integer; C: Byte absolute A; D: Integer = 5; threadvar T: Pointer;"),
       {{"AbsoluteClause", "absolute"}, {"VariableInitializer", "="}, {"VariableSection", "threadvar"}}},
      {Decl("var [Weak] R: IInterface;"), {{"OptionalAttributes", "["}}},
      {Impl("label 10, L; procedure P; label X; begin X: ; goto X end;"), {{"LabelSection", "label"}}},
  });
}

// The Decl cases hold headings without bodies. Among the Impl cases, external and forward do the
// same inside an implementation section: the next procedure must be read as a new routine, not as
// the body of the one before.
TEST(GrammarAccept, RoutinesAndParameters) {
  // A parameter group is logged at its first name, so "D, E: Byte" gives ValueParameter at D. In
  // TFoo.In the reserved word in has to pass as a name after the dot. In the asm case the label
  // @@End contains the word end, yet the block must run on to the real end.
  ExpectAccepted({
      {Decl("function F(const A: Integer = 1; var B; out C: string; D, E: Byte; in G: Integer): Boolean; "
            "overload; stdcall;"),
       {{"ConstParameter", "const"}, {"VarParameter", "var"}, {"OutParameter", "out"},
        {"ValueParameter", "D"}, {"InParameter", "in"}, {"CallingConvention", "stdcall"}}},
      {Decl("procedure P(A: array of const; B: array of Integer);"), {{"ParameterType", "array"}}},
      {Decl("function F: Integer; forward; procedure Q; assembler;"), {{"ForwardDirective", "forward"}}},
      {Decl("procedure P; external 'lib.dll' name 'Foo'; procedure Q; external 'k' index 3;"
            "function R: Integer; cdecl; external Lib delayed;"),
       {{"ExternalDirective", "external"}, {"ExternalSpecifier", "name"}, {"IndexSpecifier", "index"}}},
      {Impl("procedure P; external 'lib.dll' name 'Foo'; procedure Q; forward; procedure Q; begin end;"),
       {{"ExternalDirective", "external"}, {"ForwardDirective", "forward"}}},
      {Impl("function F; begin end; function G: Integer; inline; begin Result := 1 end;"),
       {{"InlineDirective", "inline"}}},
      {Impl("procedure TFoo.Bar<T>(X: T); begin end; class procedure TFoo.Baz; begin end;"),
       {{"ClassMethodMarker", "class"}, {"TypeParameters", "<"}, {"RoutineNameSegment", "Bar"}}},
      {Impl("class operator TFoo.In(const A: Integer; const B: TFoo): Boolean; begin end;"),
       {{"RoutineNameSegment", "In"}}},
      {Impl("constructor TFoo.Create; begin inherited; end; destructor TFoo.Destroy; begin end;"),
       {{"ProcedureDeclaration", "constructor"}}},
      {Impl("procedure P; var X: Integer; procedure Inner; begin end; begin asm mov eax, 1 end; end;"),
       {{"AsmBlock", "asm"}}},
      {Impl("procedure P; asm @@End: jmp @@End end;"), {{"AsmBlock", "asm"}}},
      {Decl("function F([Ref] const A: Integer): [Result: Attr] Integer;"), {{"ReturnType", "["}}},
      // experimental is a hint of an interface heading, as platform and
      // deprecated are.
      {Decl("procedure A experimental; procedure B; experimental; procedure C platform; "
            "function D: Integer; deprecated 'old'; function E: Integer experimental; stdcall;"),
       {{"RoutineDirective", "experimental"}, {"PlatformHint", "platform"}, {"DeprecatedHint", "deprecated"}}},
      // sealed is a directive word, free as a name.
      {Decl("var Sealed: Integer; procedure Sealed(Sealed: Integer);"), {{"VariableName", "Sealed"}}},
      {Impl("procedure Sealed; var Sealed: Byte; begin Sealed := 1; end;"), {{"RoutineNameSegment", "Sealed"}}},
  });
}

// A subrange may start like a plain type name, so reading the first identifier does not settle the
// form: "T1 = Integer" is a type name, but "Low(E)..High(E)" and "A.B..C" must reach SubrangeType.
// In "1..10" the first dot must not be taken into the number.
TEST(GrammarAccept, TypeForms) {
  // After class, what follows decides: "class of TBase" is a class reference, "class;" a forward
  // declaration, and "packed class end" a full type. The word reference opens a type in "reference
  // to procedure" but stays usable as a variable name, as the last case shows.
  ExpectAccepted({
      {Types("T1 = Integer; T2 = type Integer; T3 = type of Integer; T4 = ^Integer; T5 = 1..10;"),
       {{"DistinctTypeKeyword", "type"}, {"TypeOfType", "type"}, {"PointerType", "^"}, {"OrdinalType", "1"}}},
      {Types("E = (A, B = 5, C); S = set of E; F = file of Byte; G = file; R = -5..5;"),
       {{"EnumeratedType", "("}, {"SetType", "set"}, {"FileType", "file"}}},
      {Types("Sub = Low(E)..High(E); Sub2 = A.B..C; Rng = 'a'..'z';"),
       {{"SubrangeType", "Low"}, {"SubrangeType", "A"}}},
      {Types("A1 = array[0..9] of Integer; A2 = array of string; A3 = packed array[Byte, E] of Char;"
             "A4 = array[E] of Integer; A5 = array of const;"),
       {{"ArrayType", "array"}, {"ArrayIndexRange", "Byte"}}},
      {Types("S1 = string; S2 = string[20]; S3 = AnsiString; S4 = ShortString; V = Variant; O = OleVariant;"),
       {{"StringType", "string"}, {"StringTypeIdentifier", "AnsiString"}, {"VariantTypeIdentifier", "Variant"}}},
      {Types("R1 = Real; R2 = Double; C1 = Cardinal; B1 = Boolean;"),
       {{"RealTypeIdentifier", "Real"}, {"OrdinalTypeIdentifier", "Boolean"}}},
      {Types("TProc = procedure; stdcall; TEvent = procedure(Sender: TObject) of object;"
             "TFunc = function(X: Integer): Integer cdecl; TOld = procedure deprecated;"),
       {{"ProceduralType", "procedure"}, {"OfObjectClause", "of"}, {"CallingConvention", "stdcall"}}},
      {Types("TRef = reference to function(X: Integer): string; TRef2 = reference to procedure;"),
       {{"MethodReferenceType", "reference"}}},
      {Types("TC = class of TBase; TF = class; TI = interface; TD = dispinterface; TOb = object;"),
       {{"ClassReferenceType", "class"}, {"ForwardClassDeclaration", "class"},
        {"ForwardInterfaceDeclaration", "interface"}, {"ForwardDispInterfaceDeclaration", "dispinterface"},
        {"ForwardObjectDeclaration", "object"}}},
      {Types("TPR = packed record A: Byte; end; TPC = packed class end;"), {{"RecordType", "record"}}},
      // Class and method references written in place of a type name.
      {Decl("var C: class of TComponent; R: reference to procedure(X: Integer); Reference: Integer;"),
       {{"ClassReferenceType", "class"}, {"MethodReferenceType", "reference"}, {"TypeReference", "Integer"}}},
  });
}

// The sign "<" opens type arguments in TList<Integer>.Create and TFoo<T>(Z) but compares in "A <
// B", and one body holds both uses, so a lookahead that leans to either side fails here.
TEST(GrammarAccept, Generics) {
  // TypeArgumentList is logged at the first argument, not at "<". In "TFoo<T>= class" there is no
  // space after ">", so the characters that otherwise form the operator ">=" must close the
  // parameter list and still leave the "=" of the declaration.
  ExpectAccepted({
      {Types("TList<T> = class end; TDict<K, V: class, constructor> = class end;"
             "TPair<K; V: record> = record end;"),
       {{"TypeParameters", "<"}, {"ClassConstraint", "class"}, {"ConstructorConstraint", "constructor"},
        {"RecordConstraint", "record"}}},
      {Types("TFoo<T>= class end;"), {{"TypeParameters", "<"}, {"ClassType", "class"}}},
      {Types("TX<T: IFoo, IBar> = class end; TY<[Attr] T> = record end;"), {{"Constraint", "IFoo"}}},
      {Decl("var D: TDictionary<string, TList<Integer>>;"), {{"TypeArgumentList", "string"}}},
      {Body("L := TList<Integer>.Create; X := A < B; if A < B then Y := TFoo<T>(Z);"),
       {{"TypeArgumentList", "Integer"}, {"RelationalOperator", "<"}}},
  });
}

// Inside a class the token after a name picks the rule: following the nested type section, "Name:
// string" must become a field and "Index = 3" a constant, although both names are also directive
// words elsewhere in the grammar.
TEST(GrammarAccept, ClassMembers) {
  // A strict section is logged at private or protected, not at strict. For "strict private
  // protected B" the pairs ask for the strict rule at both words. TypeEndHint starts at the
  // closing end, before the hint word. "class(TBase);" is complete without an end, and sealed may
  // come before an ancestor list, stand alone or name a method.
  ExpectAccepted({
      {Types("TFoo = class(TBase, IFoo) private FX: Integer; strict private FY: Byte; "
             "protected procedure P; virtual; abstract; public constructor Create(A: Integer); overload; "
             "destructor Destroy; override; function F: Integer; class function G: Byte; static; "
             "property X: Integer read FX write FX default 0; published property Y: Byte index 1 read GetY stored False; "
             "end;"),
       {{"PrivateSection", "private"}, {"StrictPrivateSection", "private"}, {"ConstructorHeading", "constructor"},
        {"DestructorHeading", "destructor"}, {"MethodFunctionHeading", "function"},
        {"ClassScopeKeyword", "class"}, {"PropertyDeclaration", "property"}, {"DefaultSpecifier", "default"},
        {"StoredSpecifier", "stored"}, {"MethodDirectiveList", "virtual"}}},
      {Types("TFoo = class const A = 1; B = 2; class var C: Integer; var D: Byte; type TIn = Integer; "
             "Name: string; Index = 3; end;"),
       {{"ClassMember", "const"}, {"ConstantDeclaration", "B"}, {"ClassFieldDeclaration", "Name"},
        {"ConstantDeclaration", "Index"}, {"TypeSection", "type"}}},
      {Types("TFoo = class(TBase, IFoo) procedure IFoo.Bar = MyBar; function IFoo.Baz = MyBaz; end;"),
       {{"MethodResolutionClause", "procedure"}}},
      {Types("TFoo = class property Items[I: Integer]: string read GetItem write SetItem; default; "
             "property E: TNotify add AddE remove RemoveE; property Z: IFoo read FZ implements IFoo; end;"),
       {{"PropertyParameterList", "["}, {"PropertyAccessSpecifier", "add"}, {"ImplementsSpecifier", "implements"}}},
      {Types("TFoo = class abstract end; TBar = class sealed(TFoo) end; TB = class(TBase); "
             "TCA = class abstract helper for TFoo end;"),
       {{"ClassType", "class"}, {"HelperClause", "helper"}}},
      {Types("TFoo = class strict private protected B: Integer; [Attr] C: Byte; "
             "class operator Add(A, B: TFoo): TFoo; end;"),
       {{"StrictPrivateSection", "private"}, {"StrictProtectedSection", "protected"}, {"OperatorHeading", "operator"}}},
      {Types("TFoo = class end deprecated; TBar = class(TObject) end experimental;"), {{"TypeEndHint", "end"}}},
      {Types("TS = class sealed end; TT = class sealed(TS) procedure Sealed; end;"),
       {{"AncestorClause", "("}, {"MethodProcedureHeading", "procedure"}}},
  });
}

// The variant part has no end of its own; the record's end closes both. "case Integer of" names
// just a type, while "case Tag: Byte of" has a selector first, so the parser must look past the
// first identifier for the colon. The semicolon before a variant's closing parenthesis is
// optional.
TEST(GrammarAccept, RecordsObjectsInterfaces) {
  // Objects are expected to go through rules of their own, such as ObjectConstructorHeading and
  // ObjectFieldDeclaration, where classes use ConstructorHeading and ClassFieldDeclaration. A
  // change to the class member rules therefore needs its counterpart checked here.
  ExpectAccepted({
      {Types("TR = record A, B: Integer; case Integer of 0: (C: Integer); 1: (D: Byte; E: Word); end;"),
       {{"RecordVariantPart", "case"}, {"RecordVariant", "0"}, {"RecordFieldDeclaration", "D"}}},
      {Types("TR = record case Tag: Byte of 0: (A: Integer); 1: (B: Byte); end;"),
       {{"VariantSelector", "Tag"}, {"VariantTagType", "Byte"}}},
      {Types("TR = record case Integer of 0: (A: Integer); 1: (B: Byte;); end;"), {{"RecordVariant", "1"}}},
      {Types("TR = record X: Integer; procedure P; class operator Implicit(A: Integer): TR; property Y: Integer read X; "
             "end align 8;"),
       {{"RecordAlignment", "align"}, {"AlignmentValue", "8"}}},
      {Types("TH = record helper for string function Len: Integer; end; TCH = class helper (TBase) for TFoo end;"),
       {{"HelperClause", "helper"}}},
      {Types("TObj = object(TBase) private X: Integer; public constructor Init; destructor Done; virtual; "
             "function F: Integer; procedure P; property Q: Integer read X; Y: Byte; end;"),
       {{"ObjectHeritage", "("}, {"ObjectConstructorHeading", "constructor"}, {"ObjectFunctionHeading", "function"},
        {"ObjectProperty", "property"}, {"ObjectFieldDeclaration", "Y"}, {"ObjectMethodDirectives", "virtual"}}},
      {Types("IFoo = interface(IBase) ['{00000000-0000-0000-0000-000000000000}'] procedure P; "
             "function F: Integer; property X: Integer read F; end; IB = interface(IBase);"),
       {{"InterfaceGuid", "["}, {"InterfaceHeritage", "("}, {"InterfaceMemberList", "procedure"}}},
      {Types("ID = dispinterface ['{00000000-0000-0000-0000-000000000000}'] procedure P; dispid 1; "
             "property X: Integer readonly dispid 2; end;"),
       {{"DispIdSpecifier", "dispid"}}},
  });
}

// An identifier followed by a colon is a label ("Lbl: X := 1"), otherwise it begins a simple
// statement. In the same way "on E: Exception" names a variable, while "on EAbort" goes straight
// to the type.
TEST(GrammarAccept, Statements) {
  // Empty statements are legal in many places and must not stall the parser: "3..5: ;", "do;",
  // "begin end" and an empty except block. The else part of a case takes a list, so in "else C; D
  // end" both C and D belong to it. Write(X:8:2) must call FieldWidthParameter twice, at 8 and at
  // 2.
  ExpectAccepted({
      {Body("X := 1; Foo; Foo(1, 2); Obj.Method[3]^.Field := Y; @P := nil; (Obj as TFoo).Bar(1)"),
       {{"SimpleStatement", "X"}, {"SimpleStatement", "Foo"}, {"SimpleStatement", "Obj"}, {"SimpleStatement", "@"},
        {"Expression", "("}}},
      {Body("if A then Foo else Bar; if B then begin end"), {{"IfThenPart", "then"}, {"IfElsePart", "else"}}},
      {Body("case X of 1, 2: A; 3..5: ; 'a': B else C; D end; case Y of 1: A; end"),
       {{"CaseLabel", "3"}, {"CaseElsePart", "else"}, {"EmptyStatement", ";"}}},
      {Body("for var I := 0 to 9 do; for I in List do Foo; for I := 9 downto 0 do; for var S: string in L do"),
       {{"ForToPart", "to"}, {"ForInPart", "in"}, {"ForDownToPart", "downto"}, {"InlineVariableDeclaration", "I"}}},
      {Body("while A do B; repeat A; B until C; with A, B do Foo"),
       {{"WhileStatement", "while"}, {"RepeatStatement", "repeat"}, {"WithTargetList", "A"}}},
      {Body("try Foo except on E: Exception do Log(E.Message); on EAbort do; else raise; end"),
       {{"NamedExceptionVariable", "E"}, {"ExceptionTypeReference", "EAbort"}, {"ExceptElsePart", "else"}}},
      {Body("try Foo finally Bar end; try except end; try A except B end"),
       {{"FinallyBlock", "Bar"}, {"ExceptBlock", "B"}}},
      {Body("raise; raise E; raise E at Addr; raise (E); raise Exception.Create('x') at @P"),
       {{"RaiseStatement", "raise"}, {"RaiseAtClause", "at"}}},
      {Body("var X := 5; var A, B: Integer; const C = 1; var D: Integer := 2"),
       {{"InlineVarStatement", "var"}, {"InlineConstStatement", "const"}}},
      {Body("Lbl: X := 1; 10: X := 2; goto Lbl; inline($90/$90); inherited Create(A); begin end"),
       {{"LabeledStatement", "Lbl"}, {"LabeledStatement", "10"}, {"GotoStatement", "goto"},
        {"InlineMachineCode", "inline"}, {"InheritedStatement", "inherited"}}},
      {Body("Write(X:8:2); Writeln('a', B:3)"), {{"FieldWidthParameter", "8"}, {"FieldWidthParameter", "2"}}},
  });
}

// String pieces and control characters with nothing between them form one literal, so
// 'abc'#13#10'def' is logged once at 'abc'. The word string is a type keyword, yet must work as a
// cast in string(P). "@@G" holds two address operators in a row, and "Foo(1)(2).Bar" calls the
// result of a call.
TEST(GrammarAccept, Expressions) {
  ExpectAccepted({
      {Body("X := -A + B * C div D mod E and F or G xor H shl 1 shr 2 / 3"),
       {{"AdditiveOperator", "+"}, {"MultiplicativeOperator", "*"}, {"UnaryMinusOperator", "-"}}},
      {Body("B := (A = B) or (A <> B) and not (A <= B) or (A >= B) or (A > B) or (X in S) or (O is TFoo)"),
       {{"NotOperator", "not"}, {"RelationalOperator", "<>"}}},
      {Body("S := 'abc'#13#10'def'; S := ['a'..'z', '0']; S := []; P := nil; X := 1.5 + $FF + %101"),
       {{"StringLiteralSequence", "'abc'"}, {"SetElement", "'a'"}, {"NilLiteral", "nil"}, {"NumberLiteral", "1.5"}}},
      {Body("X := string(P); Y := P^.Next^; Z := A[1, 2][3]; W := @F; V := @@G; U := Foo(1)(2).Bar"),
       {{"StringKeyword", "string"}, {"DereferenceOperator", "^"}, {"IndexOperator", "["}, {"AddressOperator", "@"}}},
      {Body("X := inherited Foo(1); Y := (A as TFoo).Bar; Z := Obj as TFoo"),
       {{"InheritedExpression", "inherited"}, {"AsOperator", "as"}}},
      {Body("F(X := 1, Y := 2)"), {{"ExpressionList", "X"}}},
  });
}

// The end of an anonymous method is followed by ")" or by the rest of the outer statement, not by
// the semicolon a declared routine has. Its body may hold declarations of its own, which is why
// DeclarationSections is expected at var inside an assignment.
TEST(GrammarAccept, AnonymousMethods) {
  ExpectAccepted({
      {Body("Foo(procedure begin Bar end); Foo(function(X: Integer): Integer begin Result := X end)"),
       {{"AnonymousMethodExpression", "procedure"}, {"AnonymousMethodExpression", "function"}}},
      {Body("P := procedure(const S: string) var I: Integer; begin I := 0 end;"),
       {{"AnonymousMethodExpression", "procedure"}, {"DeclarationSections", "var"}}},
      {Body("TThread.Queue(nil, procedure begin if A then B else C; end)"), {{"IfStatement", "if"}}},
  });
}

// The "=" after a name separates the argument kinds: "Name = 'x'" is a NamedArgument, a bare 'a' a
// PositionalArgument. In "[result: A, B]" the word before the colon is a target, so the attributes
// are expected at A and B.
TEST(GrammarAccept, Attributes) {
  ExpectAccepted({
      {Types("[TestFixture] TFoo = class [Test] [TestCase('a', '1')] procedure P; [Setup] procedure S; end;"),
       {{"Attribute", "TestFixture"}, {"AttributeArguments", "("}, {"PositionalArgument", "'a'"}}},
      {Types("[Sys.Attr(Name = 'x', Value = 2)] TFoo = class end;"),
       {{"NamedArgument", "Name"}, {"ArgumentName", "Value"}, {"AttributeName", "Sys"}}},
      {Decl("[result: A, B] function F: Integer;"), {{"Attribute", "A"}, {"Attribute", "B"}}},
      {Types("TFoo = class [Unsafe] FX: Pointer; [Weak] [Volatile] FY: TObject; end;"),
       {{"AttributeName", "Unsafe"}}},
      {Decl("procedure P([Ref] const A: Integer; [Unsafe] B: Pointer);"), {{"AttributeSections", "["}}},
  });
}

// A test unit as the expert meets them: fixture, attributes, generics,
// helpers, operators, anonymous methods, inline variables, every statement.
TEST(GrammarAccept, TestUnitFromDisk) {
  // The fixture is found next to this source file, as the compiler was given its path, so the test
  // needs the source tree at run time.
  const auto path = std::filesystem::path(__FILE__).parent_path() / "fixtures" / "Tests.Calculator.pas";
  // Binary mode keeps the bytes as they are, line ends included.
  std::ifstream in(path, std::ios::binary);
  // This one is an ASSERT: without the file the text would be empty, and the checks below would
  // fail for a reason that has nothing to do with the grammar.
  ASSERT_TRUE(in) << path;
  // The extra parentheses around the first iterator are needed; without them the line would
  // declare a function instead of a string.
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  TParseOutcome r = ParseText(text);
  EXPECT_FALSE(r.Raised) << r.RaisedText;
  EXPECT_EQ(r.FirstError(), "");
  // Naming TCallList gives the braced list its type, and the temporary lives until the loop ends.
  // The tokens must occur in the fixture, so editing Tests.Calculator.pas can break this list
  // without any change to the parser.
  for (const auto& [rule, token] : TCallList{{"Attribute", "TestCase"},
                                             {"ClassMethodMarker", "class"},
                                             {"TypeSection", "type"},
                                             {"RecordVariantPart", "case"},
                                             {"AnonymousMethodExpression", "function"},
                                             {"InlineVarStatement", "var"},
                                             {"LabeledStatement", "Done"},
                                             {"RaiseAtClause", "at"},
                                             {"FieldWidthParameter", "4"},
                                             {"FinalizationSection", "finalization"}})
    EXPECT_TRUE(r.Called(rule, token)) << rule << " at " << token;
}

// Include files served from memory by name.
class TMemoryIncludes : public TImplements<IIncludeHandler> {
 public:
  // Takes the map by value and moves it, so a caller's temporary is not copied.
  explicit TMemoryIncludes(std::map<std::string, std::string> files) : files_(std::move(files)) {}
  // The parent file's name has no parameter name because the lookup does not depend on it: the
  // same include name gives the same text from anywhere.
  bool LoadIncludeFile(const std::u16string&, const std::u16string& IncludeName, std::u16string& Content,
                       std::u16string& FileName) override {
    // The keys are UTF-8 while the parser asks in UTF-16. The match is exact, case included, so
    // "A.INC" would not find "a.inc".
    auto it = files_.find(Utf16ToUtf8(IncludeName));
    // An unknown name leaves Content and FileName untouched and reports failure through the
    // result.
    if (it == files_.end()) return false;
    Content = Utf8ToUtf16(it->second);
    // There is no path on disk to report, so the name as written in the directive stands for the
    // file.
    FileName = IncludeName;
    return true;
  }

 private:
  std::map<std::string, std::string> files_;
};

// Two include files that begin alike: the second one's type section stands
// at the offset where the first one's began, in a buffer that may take the
// finished one's place; it is a new section all the same.
TEST(GrammarAccept, IncludeFilesThatBeginAlike) {
  // In both texts "{ header }" and the line break take 11 characters, so type stands at offset 11
  // each time. The offset alone, or the offset with a reused buffer address, cannot tell the two
  // sections apart.
  auto includes = MakeRef<TMemoryIncludes>(std::map<std::string, std::string>{
      {"a.inc", "{ header }\ntype A = Integer;\n"}, {"b.inc", "{ header }\ntype B = Integer;\n"}});
  // The text consists of the two directives alone, so every token the parser sees comes from an
  // include file, and the second is opened once the first has run out.
  TParseOutcome r = ParseText("{$I a.inc}{$I b.inc}", includes);
  EXPECT_EQ(r.FirstError(), "");
  // The trace is limited to the two rules named and keeps their order. If the second section were
  // mistaken for the first, its "TypeSection@type" would be missing between A and B.
  EXPECT_EQ(r.Trace({"TypeSection", "TypeDeclaration"}), "TypeSection@type TypeDeclaration@A TypeSection@type TypeDeclaration@B");
}

}  // namespace
