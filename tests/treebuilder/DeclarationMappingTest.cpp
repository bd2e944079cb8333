// Declarations, types, classes, routines and properties as the tree builder
// maps them: one table per place in a unit, each case a small source and
// the tree it must give (positions are checked apart).
#include <gtest/gtest.h>

#include "TreeBuilderTestSupport.h"

using namespace TreeBuilderTest;

namespace {

// Holds no state of its own; gtest hands each instance one row of the table through GetParam().
// The sources are fragments of an interface section, such as "type TFoo = class;", without a unit
// heading, and the expected trees begin at the declarations themselves, so neither ntUnit nor
// ntInterface appears. A new construct is covered by adding a row; the fixture and the test body
// stay as they are.
class InterfaceDeclarations : public testing::TestWithParam<TTreeCase> {};

// Runs once per row, each as a test of its own, so one wrong tree does not hide the others. A tree
// may have several roots: types, constants and variables are gathered under one section node per
// keyword, while routine headings have no such node, so the two headings of RoutineHeadings give
// two ntMethod nodes side by side.
TEST_P(InterfaceDeclarations, GiveTheirTree) {
  // Compares the whole dump as one string, so indentation, the order of nodes, the order of
  // attributes and the final line break all count. Each raw string ends with a line break because
  // its closing mark stands on a line of its own. Method attributes follow the directives as
  // written: "overload; virtual; abstract; stdcall" gives anOverload, anMethodBinding, anAbstract
  // and anCallingConvention in that order.
  EXPECT_EQ(DumpInterface(GetParam().Source), GetParam().Expected);
}

// A child stands two spaces deeper than its parent. A declaration of several names is split, and
// each name gets its own copy of what follows: "a, b: Integer" gives two ntField nodes, "x, y:
// Integer absolute z" repeats ntAbsolute, "A, B: Integer = 0" repeats the default, and "A, B:
// class" repeats the constraint. Keywords keep their spelling, so "Record" and "Override" appear
// as written. On ntType, anType holds a structure such as class, array or set, while anName holds
// a type's name, but also "enum", "subrange", "procedure" and "function".
const TTreeCase InterfaceDeclarationsCases[] = {
    {"ForwardClass", "type TFoo = class;",
     R"(ntTypeSection
  ntTypeDecl anName="TFoo" anForwarded="true"
)"},
    {"EmptyClass", "type TFoo = class end;",
     R"(ntTypeSection
  ntTypeDecl anName="TFoo"
    ntType anType="class"
)"},
    {"ClassAncestors", "type TFoo = class(TBase, IFoo) end;",
     R"(ntTypeSection
  ntTypeDecl anName="TFoo"
    ntType anType="class"
      ntType anName="TBase"
      ntType anName="IFoo"
)"},
    {"ClassVisibilityGroups", "type TFoo = class procedure A; private F: Integer; public procedure B; end;",
     R"(ntTypeSection
  ntTypeDecl anName="TFoo"
    ntType anType="class"
      ntMethod anKind="procedure" anName="A"
      ntPrivate anVisibility="true"
        ntField
          ntName "F"
          ntType anName="Integer"
      ntPublic anVisibility="true"
        ntMethod anKind="procedure" anName="B"
)"},
    {"ClassStrictSections", "type TFoo = class strict private A: Integer; strict protected B: Integer; protected C: Integer; published D: Integer; end;",
     R"(ntTypeSection
  ntTypeDecl anName="TFoo"
    ntType anType="class"
      ntStrictPrivate anVisibility="true"
        ntField
          ntName "A"
          ntType anName="Integer"
      ntStrictProtected anVisibility="true"
        ntField
          ntName "B"
          ntType anName="Integer"
      ntProtected anVisibility="true"
        ntField
          ntName "C"
          ntType anName="Integer"
      ntPublished anVisibility="true"
        ntField
          ntName "D"
          ntType anName="Integer"
)"},
    {"FieldsOnePerName", "type TFoo = class a, b: Integer; end;",
     R"(ntTypeSection
  ntTypeDecl anName="TFoo"
    ntType anType="class"
      ntField
        ntName "a"
        ntType anName="Integer"
      ntField
        ntName "b"
        ntType anName="Integer"
)"},
    {"ClassVarAndConst", "type TFoo = class class var X: Integer; const C = 1; end;",
     R"(ntTypeSection
  ntTypeDecl anName="TFoo"
    ntType anType="class" anClass="true"
      ntField
        ntName "X"
        ntType anName="Integer"
      ntConstant
        ntName "C"
        ntValue
          ntExpression
            ntLiteral "1" anType="numeric"
)"},
    {"ClassHelper", "type TH = class helper for TFoo end;",
     R"(ntTypeSection
  ntTypeDecl anName="TH"
    ntType anType="class"
      ntHelper
        ntType anName="TFoo"
)"},
    {"ClassHelperWithAncestor", "type TH = class helper (TBaseHelper) for TFoo end;",
     R"(ntTypeSection
  ntTypeDecl anName="TH"
    ntType anType="class"
      ntHelper
        ntType anName="TBaseHelper"
        ntType anName="TFoo"
)"},
    {"RecordHelper", "type TH = record helper for Integer end;",
     R"(ntTypeSection
  ntTypeDecl anName="TH"
    ntType anType="record"
      ntHelper
        ntType anName="Integer"
)"},
    {"RecordAsWritten", "type TR = Record X: Integer; end;",
     R"(ntTypeSection
  ntTypeDecl anName="TR"
    ntType anType="Record"
      ntField
        ntName "X"
        ntType anName="Integer"
)"},
    {"PackedRecordAlign", "type TR = packed record X: Integer; end align 8;",
     R"(ntTypeSection
  ntTypeDecl anName="TR"
    ntType anType="record" anAlign="8"
      ntField
        ntName "X"
        ntType anName="Integer"
)"},
    {"RecordVariantPart", "type TR = record case K: Integer of 0: (A: Byte); end;",
     R"(ntTypeSection
  ntTypeDecl anName="TR"
    ntType anType="record"
      ntType anName="Integer"
      ntExpression
        ntLiteral "0" anType="numeric"
      ntName "A"
      ntType anName="Byte"
)"},
    {"InterfaceWithGuid", "type IFoo = interface(IUnknown) ['{0}'] function F: Integer; property P: Integer read F; end;",
     R"(ntTypeSection
  ntTypeDecl anName="IFoo"
    ntType anType="interface"
      ntType anName="IUnknown"
      ntGuid
        ntLiteral "{0}" anType="string"
      ntMethod anKind="function" anName="F"
        ntReturnType
          ntType anName="Integer"
      ntProperty anName="P"
        ntType anName="Integer"
        ntRead
          ntIdentifier anName="F"
)"},
    {"DispInterface", "type IFoo = dispinterface end;",
     R"(ntTypeSection
  ntTypeDecl anName="IFoo"
    ntType anType="dispinterface"
)"},
    {"ForwardInterface", "type IFoo = interface;",
     R"(ntTypeSection
  ntTypeDecl anName="IFoo" anForwarded="true"
)"},
    {"MethodDirectives", "type TFoo = class procedure X; overload; virtual; abstract; stdcall; procedure Y; Override; procedure Z; reintroduce; dynamic; inline; end;",
     R"(ntTypeSection
  ntTypeDecl anName="TFoo"
    ntType anType="class"
      ntMethod anKind="procedure" anName="X" anOverload="true" anMethodBinding="virtual" anAbstract="true" anCallingConvention="stdcall"
      ntMethod anKind="procedure" anName="Y" anMethodBinding="Override"
      ntMethod anKind="procedure" anName="Z" anReintroduce="true" anMethodBinding="dynamic" anInline="true"
)"},
    {"MessageDirective", "type TFoo = class procedure M(var Msg); message 12; end;",
     R"(ntTypeSection
  ntTypeDecl anName="TFoo"
    ntType anType="class"
      ntMethod anKind="procedure" anName="M"
        ntParameters
          ntParameter anKind="var"
            ntName "Msg"
        ntMessage
          ntExpression
            ntLiteral "12" anType="numeric"
)"},
    {"ConstructorDestructor", "type TFoo = class constructor Create(A: Integer); destructor Destroy; override; class function Make: TFoo; end;",
     R"(ntTypeSection
  ntTypeDecl anName="TFoo"
    ntType anType="class"
      ntMethod anKind="constructor" anName="Create"
        ntParameters
          ntParameter
            ntName "A"
            ntType anName="Integer"
      ntMethod anKind="destructor" anName="Destroy" anMethodBinding="override"
      ntMethod anClass="true" anKind="function" anName="Make"
        ntReturnType
          ntType anName="TFoo"
)"},
    {"MethodResolution", "type TFoo = class(TObject, IFoo) function IFoo.Bar = Baz; end;",
     R"(ntTypeSection
  ntTypeDecl anName="TFoo"
    ntType anType="class"
      ntType anName="TObject"
      ntType anName="IFoo"
      ntMethod
        ntResolutionClause anName="IFoo.Bar"
          ntName "Baz"
)"},
    {"ClassOperator", "type TFoo = record class operator Add(const A, B: TFoo): TFoo; end;",
     R"(ntTypeSection
  ntTypeDecl anName="TFoo"
    ntType anType="record"
      ntMethod anClass="true" anName="Add"
        ntParameters
          ntParameter anKind="const"
            ntName "A"
            ntType anName="TFoo"
          ntParameter anKind="const"
            ntName "B"
            ntType anName="TFoo"
        ntReturnType
          ntType anName="TFoo"
)"},
    {"ArrayProperty", "type TFoo = class property Items[I: Integer]: string read GetItem write SetItem; default; end;",
     R"(ntTypeSection
  ntTypeDecl anName="TFoo"
    ntType anType="class"
      ntProperty anName="Items"
        ntParameters
          ntParameter
            ntName "I"
            ntType anName="Integer"
        ntType anName="string"
        ntRead
          ntIdentifier anName="GetItem"
        ntWrite
          ntIdentifier anName="SetItem"
        ntDefault
)"},
    {"PropertySpecifiers", "type TFoo = class property P: Integer index 2 read F write F default 5; property Q: Integer read F stored False; property R: IFoo read F implements IFoo; class property S: Integer read F; end;",
     R"(ntTypeSection
  ntTypeDecl anName="TFoo"
    ntType anType="class"
      ntProperty anName="P"
        ntType anName="Integer"
        ntIndex
          ntExpression
            ntLiteral "2" anType="numeric"
        ntRead
          ntIdentifier anName="F"
        ntWrite
          ntIdentifier anName="F"
        ntDefault
          ntExpression
            ntLiteral "5" anType="numeric"
      ntProperty anName="Q"
        ntType anName="Integer"
        ntRead
          ntIdentifier anName="F"
      ntProperty anName="R"
        ntType anName="IFoo"
        ntRead
          ntIdentifier anName="F"
        ntImplements
          ntType anName="IFoo"
      ntProperty anClass="true" anName="S"
        ntType anName="Integer"
        ntRead
          ntIdentifier anName="F"
)"},
    {"ReadOnlyDispId", "type IFoo = dispinterface property P: Integer readonly dispid 3; end;",
     R"(ntTypeSection
  ntTypeDecl anName="IFoo"
    ntType anType="dispinterface"
      ntProperty anName="P"
        ntType anName="Integer"
        ntUnknown
        ntExpression
          ntLiteral "3" anType="numeric"
)"},
    {"Enumeration", "type TE = (a, b = 2);",
     R"(ntTypeSection
  ntTypeDecl anName="TE"
    ntType anName="enum"
      ntIdentifier anName="a"
      ntIdentifier anName="b"
      ntExpression
        ntLiteral "2" anType="numeric"
)"},
    {"Subranges", "type TR = Low..High; TR2 = 1..10;",
     R"(ntTypeSection
  ntTypeDecl anName="TR"
    ntType anName="subrange"
      ntExpression
        ntIdentifier anName="Low"
      ntExpression
        ntIdentifier anName="High"
  ntTypeDecl anName="TR2"
    ntType anName="1"
      ntExpression
        ntLiteral "1" anType="numeric"
      ntExpression
        ntLiteral "10" anType="numeric"
)"},
    {"PointerAndClassOf", "type TP = ^TR; TC = class of TFoo;",
     R"(ntTypeSection
  ntTypeDecl anName="TP"
    ntType anType="pointer"
      ntType anName="TR"
  ntTypeDecl anName="TC"
    ntType anType="classof"
      ntType anName="TFoo"
)"},
    {"ArrayAndSet", "type TA = array[0..9, Byte] of string; TS = set of Byte; TD = array of Integer;",
     R"(ntTypeSection
  ntTypeDecl anName="TA"
    ntType anType="array"
      ntBounds
        ntDimension
          ntExpression
            ntLiteral "0" anType="numeric"
          ntExpression
            ntLiteral "9" anType="numeric"
        ntDimension
          ntType anName="Byte"
      ntType anName="string"
  ntTypeDecl anName="TS"
    ntType anType="set"
      ntType anName="Byte"
  ntTypeDecl anName="TD"
    ntType anType="array"
      ntBounds
      ntType anName="Integer"
)"},
    {"GenericReferences", "type TL = TList<Integer>; TL2 = Generics.Collections.TList<Integer>; TS = System.TObject;",
     R"(ntTypeSection
  ntTypeDecl anName="TL"
    ntType anName="TList"
      ntTypeArgs
        ntType anName="Integer"
  ntTypeDecl anName="TL2"
    ntType anName="Generics.Collections.TList"
  ntTypeDecl anName="TS"
    ntType anName="System.TObject"
)"},
    {"GenericParameters", "type TGen<A, B: class; C> = class end; TR<T: record, constructor> = record end;",
     R"(ntTypeSection
  ntTypeDecl anName="TGen"
    ntTypeParams
      ntTypeParam
        ntType anName="A"
        ntConstraints
          ntClassConstraint
      ntTypeParam
        ntType anName="B"
        ntConstraints
          ntClassConstraint
      ntTypeParam
        ntType anName="C"
    ntType anType="class"
  ntTypeDecl anName="TR"
    ntTypeParams
      ntTypeParam
        ntType anName="T"
        ntConstraints
          ntRecordConstraint
          ntConstructorConstraint
    ntType anType="record"
)"},
    {"ProceduralTypes", "type TProc = procedure(A: Integer) of object; TFunc = function: Integer stdcall; TRef = reference to function(X: Integer): Integer;",
     R"(ntTypeSection
  ntTypeDecl anName="TProc"
    ntType anName="procedure"
      ntParameters
        ntParameter
          ntName "A"
          ntType anName="Integer"
  ntTypeDecl anName="TFunc"
    ntType anName="function" anCallingConvention="stdcall"
      ntReturnType
        ntType anName="Integer"
  ntTypeDecl anName="TRef"
    ntParameters
      ntParameter
        ntName "X"
        ntType anName="Integer"
    ntReturnType
      ntType anName="Integer"
)"},
    {"ObjectType", "type TObj = object X: Integer; procedure P; function F: Integer; end;",
     R"(ntTypeSection
  ntTypeDecl anName="TObj"
    ntIdentifier anName="X"
    ntType anName="Integer"
    ntName "F"
    ntReturnType
      ntType anName="Integer"
)"},
    {"FileAndString", "type TF = file of Integer; TS = string[20];",
     R"(ntTypeSection
  ntTypeDecl anName="TF"
    ntType anType="file"
      ntType anName="Integer"
  ntTypeDecl anName="TS"
    ntType anName="string"
      ntExpression
        ntLiteral "20" anType="numeric"
)"},
    {"Constants", "const A = 1; B: Integer = 2; [Attr] C = 'x';",
     R"(ntConstants
  ntConstant
    ntName "A"
    ntValue
      ntExpression
        ntLiteral "1" anType="numeric"
  ntConstant
    ntName "B"
    ntType anName="Integer"
    ntValue
      ntExpression
        ntLiteral "2" anType="numeric"
  ntConstant
    ntName "C"
    ntValue
      ntExpression
        ntLiteral "x" anType="string"
)"},
    {"ArrayAndRecordConstants", "const A: array[0..1] of Integer = (1, 2); R: TPoint = (X: 1; Y: 2);",
     R"(ntConstants
  ntConstant
    ntName "A"
    ntType anType="array"
      ntBounds
        ntDimension
          ntExpression
            ntLiteral "0" anType="numeric"
          ntExpression
            ntLiteral "1" anType="numeric"
      ntType anName="Integer"
    ntValue
      ntExpressions
        ntExpression
          ntLiteral "1" anType="numeric"
        ntExpression
          ntLiteral "2" anType="numeric"
  ntConstant
    ntName "R"
    ntType anName="TPoint"
    ntValue
      ntField "X" anType="name"
        ntExpression
          ntLiteral "1" anType="numeric"
      ntField "Y" anType="name"
        ntExpression
          ntLiteral "2" anType="numeric"
)"},
    {"ResourceStrings", "resourcestring R = 'r'; S = 'a' + 'b';",
     R"(ntConstants
  ntResourceString
    ntName "R"
    ntValue
      ntLiteral "r" anType="string"
  ntResourceString
    ntName "S"
    ntValue
      ntLiteral "a" anType="string"
      ntLiteral "b" anType="string"
)"},
    {"Variables", "var x, y: Integer absolute z; w: Integer = 5;",
     R"(ntVariables
  ntVariable
    ntName "x"
    ntType anName="Integer"
    ntAbsolute
      ntIdentifier anName="z"
  ntVariable
    ntName "y"
    ntType anName="Integer"
    ntAbsolute
      ntIdentifier anName="z"
  ntVariable
    ntName "w"
    ntType anName="Integer"
    ntValue
      ntExpression
        ntLiteral "5" anType="numeric"
)"},
    {"ThreadVar", "threadvar T: Integer;",
     R"(ntVariables
  ntVariable
    ntName "T"
    ntType anName="Integer"
)"},
    {"RoutineHeadings", "function F: Integer; procedure P(A, B: Integer = 0; var C; out D: TFoo; const E: array of Integer);",
     R"(ntMethod anKind="function" anName="F"
  ntReturnType
    ntType anName="Integer"
ntMethod anKind="procedure" anName="P"
  ntParameters
    ntParameter
      ntName "A"
      ntType anName="Integer"
      ntExpression
        ntLiteral "0" anType="numeric"
    ntParameter
      ntName "B"
      ntType anName="Integer"
      ntExpression
        ntLiteral "0" anType="numeric"
    ntParameter anKind="var"
      ntName "C"
    ntParameter anKind="out"
      ntName "D"
      ntType anName="TFoo"
    ntParameter anKind="const"
      ntName "E"
      ntType anType="array"
        ntBounds
        ntType anName="Integer"
)"},
    {"InParameterDropped", "procedure P(in A: Integer; B: Byte);",
     R"(ntMethod anKind="procedure" anName="P"
  ntParameters
    ntParameter
      ntName "B"
      ntType anName="Byte"
)"},
    {"ExternalRoutines", "function F: Integer; cdecl; external 'lib.so' name 'f'; procedure V; cdecl; varargs; external 'c';",
     R"(ntMethod anKind="function" anName="F" anCallingConvention="cdecl"
  ntReturnType
    ntType anName="Integer"
  ntExternal anType="external"
    ntLiteral "lib.so" anType="string"
    ntLiteral "f" anType="string"
ntMethod anKind="procedure" anName="V" anCallingConvention="cdecl"
  ntExternal anType="varargs"
  ntExternal anType="external"
    ntLiteral "c" anType="string"
)"},
    {"CustomAttributes", "type [Test, Named(1, 'a'), Opt(Name = 2)] TFoo = class [Weak] F: TObject; end;",
     R"(ntTypeSection
  ntAttributes
    ntAttribute
      ntName "Test"
    ntAttribute
      ntName "Named"
      ntArguments
        ntPositionalArgument
          ntValue
            ntExpression
              ntLiteral "1" anType="numeric"
        ntPositionalArgument
          ntValue
            ntExpression
              ntLiteral "a" anType="string"
    ntAttribute
      ntName "Opt"
      ntArguments
        ntNamedArgument
          ntName "Name"
          ntValue
            ntExpression
              ntLiteral "2" anType="numeric"
  ntTypeDecl anName="TFoo"
    ntType anType="class"
      ntAttributes
        ntAttribute
          ntName "Weak"
      ntField
        ntName "F"
        ntType anName="TObject"
)"},
    {"UsesInUnit", "uses X.Y, Z;",
     R"(ntUses
  ntUnit anName="X.Y"
  ntUnit anName="Z"
)"}
};

// Without this line no row above would run. The rows also fix what the tree leaves out, and code
// that reads the tree cannot get it back: "packed", "of object" and "stored False" give no node or
// attribute, an "in" parameter is dropped whole, an attribute before a constant vanishes, and
// threadvar looks like var. A forward class has anForwarded but no ntType child, which sets it
// apart from an empty class. The parts of a concatenated resource string stay separate literals.
INSTANTIATE_TEST_SUITE_P(TreeMapping, InterfaceDeclarations, testing::ValuesIn(InterfaceDeclarationsCases), CaseName);

// The counterpart for the implementation section, where routines have bodies and exports may
// stand. It takes the same kind of row, a fragment without a unit heading, and its expected trees
// again start at the declarations, with no ntImplementation node around them. It is a suite of its
// own because the test body has to place the fragment in the other section, and one TEST_P body
// serves all rows of its suite.
class ImplementationDeclarations : public testing::TestWithParam<TTreeCase> {};

// A body, even an empty one, gives an ntStatements node, and that is how a routine here differs
// from a heading in the interface table: "begin end" gives the node without children, whereas a
// heading has none at all.
TEST_P(ImplementationDeclarations, GiveTheirTree) {
  // Attribute order counts here as well and is not the same in both sections. A plain routine with
  // a body has anName before anKind, as in the rows for P and Q, while a heading in the interface
  // has anKind first. The row with "class function" has anClass, anKind and then anName, like a
  // class method inside its class. Moving the place where the builder sets a name or kind
  // therefore shows up in these rows.
  EXPECT_EQ(DumpImplementation(GetParam().Source), GetParam().Expected);
}

// Local declarations become children of their ntMethod in source order, ahead of ntStatements, and
// a nested routine is an ntMethod inside the outer one. Names of generic methods keep their type
// parameters as text in anName, with the blank after the comma gone: "TPair<K, V>.Create" becomes
// "TPair<K,V>.Create". An exported name is an ntElement whose "name" clause becomes a literal
// below it, while "index 3" leaves nothing. An assembler body is marked with anType="asm", and its
// instructions are not in the tree.
const TTreeCase ImplementationDeclarationsCases[] = {
    {"Exports", "exports A, B.C index 3 name 'x';",
     R"(ntExports
  ntElement anName="A"
  ntElement anName="B.C"
    ntLiteral "x" anType="string"
)"},
    {"ClassMethodImpl", "class function TFoo.Make(const S: string): TFoo; begin end;",
     R"(ntMethod anClass="true" anKind="function" anName="TFoo.Make"
  ntParameters
    ntParameter anKind="const"
      ntName "S"
      ntType anName="string"
  ntReturnType
    ntType anName="TFoo"
  ntStatements
)"},
    {"GenericMethodImpl", "procedure TFoo<T>.Bar<U>; begin end; constructor TPair<K, V>.Create; begin end;",
     R"(ntMethod anName="TFoo<T>.Bar<U>" anKind="procedure"
  ntStatements
ntMethod anName="TPair<K,V>.Create" anKind="constructor"
  ntStatements
)"},
    {"NestedRoutineAndLocals", "procedure P; label L; const C = 1; type T = Integer; var V: T; procedure Q; begin end; begin end;",
     R"(ntMethod anName="P" anKind="procedure"
  ntLabel "L"
  ntConstants
    ntConstant
      ntName "C"
      ntValue
        ntExpression
          ntLiteral "1" anType="numeric"
  ntTypeSection
    ntTypeDecl anName="T"
      ntType anName="Integer"
  ntVariables
    ntVariable
      ntName "V"
      ntType anName="T"
  ntMethod anName="Q" anKind="procedure"
    ntStatements
  ntStatements
)"},
    {"AsmBody", "procedure P; asm nop end;",
     R"(ntMethod anName="P" anKind="procedure"
  ntStatements anType="asm"
)"}
};

INSTANTIATE_TEST_SUITE_P(TreeMapping, ImplementationDeclarations, testing::ValuesIn(ImplementationDeclarationsCases), CaseName);

// For what a fragment cannot show: the kinds of source file, their headings and the clauses that
// belong to a whole file. The rows therefore hold complete sources with line breaks, from the
// heading to the final "end.", and the expected trees start at the root node.
class SourceFiles : public testing::TestWithParam<TTreeCase> {};

// Parses the source as it stands, with nothing put around it, and dumps from the root. The result
// of Parse is dereferenced at once, so a row needs a source that gives a tree; this table is not
// the place for sources that are meant to fail. Positions do not appear in the dump, so line
// breaks in a source can be changed without touching its expected tree.
TEST_P(SourceFiles, GiveTheirTree) { EXPECT_EQ(DumpTree(*Parse(GetParam().Source), {false}), GetParam().Expected); }

// The root is ntUnit for a program, library, package and unit alike, so its name does not tell
// which kind was parsed. A path after "in" becomes anPath only when it is a single literal:
// 'a.pas' is kept, 'x' + 'y' is not. The main block is an ntStatements node directly under the
// root, next to ntImplementation and not inside it, and sections without content still get their
// node. SCOPEDENUMS acts by position: TE, declared after ON, is marked scoped, while TF, declared
// after OFF, is not.
const TTreeCase SourceFilesCases[] = {
    {"ProgramUsesWithPaths", "program P(input, output);\nuses A in 'a.pas', B.C, D in 'x' + 'y';\nbegin\nend.\n",
     R"(ntUnit anName="P"
  ntIdentifier anName="input"
  ntIdentifier anName="output"
  ntUses
    ntUnit anName="A" anPath="a.pas"
    ntUnit anName="B.C"
    ntUnit anName="D"
  ntStatements
)"},
    {"Library", "library L;\nuses A;\nexports F;\nbegin\nend.\n",
     R"(ntUnit anName="L"
  ntUses
    ntUnit anName="A"
  ntExports
    ntElement anName="F"
  ntStatements
)"},
    {"Package", "package K;\nrequires rtl, vcl.x;\ncontains U1 in 'u1.pas', U2;\nend.\n",
     R"(ntUnit anName="K"
  ntRequires
    ntPackage anName="rtl"
    ntPackage anName="vcl.x"
  ntContains
    ntUnit anName="U1" anPath="u1.pas"
    ntUnit anName="U2"
)"},
    {"UnitWithMainBlock", "unit U;\ninterface\nimplementation\nbegin\nend.\n",
     R"(ntUnit anName="U"
  ntInterface
  ntImplementation
  ntStatements
)"},
    {"ScopedEnums", "unit U;\ninterface\n{$SCOPEDENUMS ON}\ntype TE = (a, b);\n{$SCOPEDENUMS OFF}\ntype TF = (c);\nimplementation\nend.\n",
     R"(ntUnit anName="U"
  ntInterface
    ntTypeSection
      ntTypeDecl anName="TE"
        ntType anName="enum" anVisibility="scoped"
          ntIdentifier anName="a"
          ntIdentifier anName="b"
    ntTypeSection
      ntTypeDecl anName="TF"
        ntType anName="enum"
          ntIdentifier anName="c"
  ntImplementation
)"}
};

// CaseName serves all three suites, which it can because they share TTreeCase as their parameter
// type. A new suite in this style needs the same three parts: a fixture over TTreeCase, a table
// and an instantiation after the table.
INSTANTIATE_TEST_SUITE_P(TreeMapping, SourceFiles, testing::ValuesIn(SourceFilesCases), CaseName);

}  // namespace
