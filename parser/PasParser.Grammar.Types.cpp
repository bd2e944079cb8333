// Grammar rules of TpxSimplePasPar: type sections and declarations, type
// references and predefined type names, subranges, enumerations, sets,
// arrays, files, pointers, string, procedural, method-reference and
// class-reference types, generic type parameters and their constraints.
// (Notation of the grammar lines: see PasParser.Grammar.Units.cpp.)
#include "PasParser.Grammar.h"
#include "PasParser.h"

using namespace PasGrammar;

// ---------------------------------------------------------------------------
// Type sections and declarations

// TypeSection = ptType { OptionalAttributes | TypeDeclaration [ TypedConstant ] ;? }
void TpxSimplePasPar::TypeSection() {
  ExpectToken(ptType);
  while (TokenID() == ptIdentifier || Lexer()->TokenID() == ptSquareOpen) {
    if (Lexer()->TokenID() == ptSquareOpen) {
      OptionalAttributes();
      continue;
    }
    // A name not followed by = (after its type parameters) belongs to what
    // follows the section.
    const TptTokenKind afterName = RunAhead([](TpxSimplePasPar& Ahead) {
      Ahead.AdvanceToken();
      if (Ahead.TokenID() == ptLower) Ahead.TypeParameters();
    });
    if (afterName != ptEqual) break;
    TypeDeclaration();
    if (TokenID() == ptEqual) TypedConstant();
    OptionalSemicolon();
  }
}

// TypeDeclaration = TypeDeclarationName ptEqual definition HintDirectives
// The look-ahead token is read once, after the =, and not refreshed when
// type or packed is consumed.
void TpxSimplePasPar::TypeDeclaration() {
  TypeDeclarationName();
  ExpectToken(ptEqual);
  Lexer()->InitAhead();
  const TptTokenKind ahead = Lexer()->AheadTokenID();
  if (TokenID() == ptType) {
    if (ahead == ptOf) {
      TypeOfType();
      HintDirectives();
      return;
    }
    DistinctTypeKeyword();
  }
  if (TokenID() == ptPacked && (ahead == ptClass || ahead == ptObject)) AdvanceToken();
  switch (TokenID()) {
    case ptClass:
      if (ahead == ptOf)
        ClassReferenceType();
      else if (ahead == ptSemiColon)
        ForwardClassDeclaration();
      else
        ClassType();
      break;
    case ptDispinterface:
      if (ahead == ptSemiColon)
        ForwardDispInterfaceDeclaration();
      else
        InterfaceType();
      break;
    case ptInterface:
      if (ahead == ptSemiColon)
        ForwardInterfaceDeclaration();
      else
        InterfaceType();
      break;
    case ptObject:
      if (ahead == ptSemiColon)
        ForwardObjectDeclaration();
      else
        ObjectType();
      break;
    case ptPointerSymbol: PointerType(); break;
    default:
      if (ExID() == ptReference)
        MethodReferenceType();
      else
        TypeDefinition();
      break;
  }
  HintDirectives();
}

// TypeDeclarationName = ptIdentifier [ TypeParameters ]
void TpxSimplePasPar::TypeDeclarationName() {
  ExpectToken(ptIdentifier);
  if (TokenID() == ptLower) TypeParameters();
}

// DistinctTypeKeyword = ptType
void TpxSimplePasPar::DistinctTypeKeyword() { ExpectToken(ptType); }

// TypeOfType = ptType ptOf TypeReference
void TpxSimplePasPar::TypeOfType() {
  ExpectToken(ptType);
  ExpectToken(ptOf);
  TypeReference();
}

// ---------------------------------------------------------------------------
// Types in general

// Run on the lookahead parser standing on an identifier: whether the
// expression that the identifier starts runs into "..", which makes it the
// lower bound of a subrange.
static bool StartsSubrange(TpxSimplePasPar& Parser) {
  return Parser.Decide(msAheadSubrange, [](TpxSimplePasPar& Ahead) {
           Ahead.AdvanceToken();
           Ahead.SimpleExpression();
         }) == ptDotDot;
}

// Whether the look-ahead token is of the kind given.
static bool NextTokenIs(TpxSimplePasPar& Parser, TptTokenKind Kind) {
  Parser.Lexer()->InitAhead();
  return Parser.Lexer()->AheadTokenID() == Kind;
}

// TypeDefinition = StructuredType | ConstantStartType | ProceduralType | SubrangeType | TypeReference
//                | PointerType | EnumeratedType
void TpxSimplePasPar::TypeDefinition() {
  PASGRAMMAR_NESTED_RULE(TypeDefinition);
  switch (TokenID()) {
    case ptArray:
    case ptFile:
    case ptPacked:
    case ptRecord:
    case ptSet:
      if (TokenID() == ptPacked) AdvanceToken();
      StructuredType();
      break;
    case ptAsciiChar:
    case ptConst:
    case ptFloat:
    case ptIntegerConst:
    case ptMinus:
    case ptNil:
    case ptPlus:
    case ptStringConst: ConstantStartType(); break;
    case ptFunction:
    case ptProcedure: ProceduralType(); break;
    case ptIdentifier:
      // A method reference written in place (var P: reference to procedure).
      if (ExID() == ptReference && NextTokenIs(*this, ptTo)) {
        MethodReferenceType();
        break;
      }
      if (StartsSubrange(*this))
        SubrangeType();
      else
        TypeReference();
      break;
    case ptPointerSymbol: PointerType(); break;
    case ptRoundOpen: EnumeratedType(); break;
    case ptSquareOpen: SubrangeType(); break;
    case ptString: TypeReference(); break;
    // A class reference written in place (var C: class of TComponent).
    case ptClass:
      if (NextTokenIs(*this, ptOf)) {
        ClassReferenceType();
        break;
      }
      SynError(InvalidTypeKind);
      break;
    default: SynError(InvalidTypeKind); break;
  }
}

// ConstantStartType = [ ptMinus | ptPlus ] ( OrdinalType | RealValue | SubrangeType | TypeReference
//                   | VariableReference )
void TpxSimplePasPar::ConstantStartType() {
  if (TokenID() == ptMinus || TokenID() == ptPlus) AdvanceToken();
  switch (Lexer()->TokenID()) {
    case ptAsciiChar:
    case ptIntegerConst: OrdinalType(); break;
    case ptFloat: RealValue(); break;
    case ptIdentifier:
      if (StartsSubrange(*this))
        SubrangeType();
      else
        TypeReference();
      break;
    // const of "array of const", nil and the like: the name rule takes any token.
    default: VariableReference(); break;
  }
}

// RealValue = [ ptMinus | ptPlus ] ( ptFloat | VariableReference )
void TpxSimplePasPar::RealValue() {
  if (TokenID() == ptMinus || TokenID() == ptPlus) AdvanceToken();
  if (TokenID() == ptFloat)
    AdvanceToken();
  else
    VariableReference();
}

// SubrangeType = ConstantExpression [ ptDotDot ConstantExpression ]
void TpxSimplePasPar::SubrangeType() {
  ConstantExpression();
  if (TokenID() == ptDotDot) {
    AdvanceToken();
    ConstantExpression();
  }
}

// EnumeratedType = ptRoundOpen EnumeratedValue { ptComma EnumeratedValue } ptRoundClose
void TpxSimplePasPar::EnumeratedType() {
  ExpectToken(ptRoundOpen);
  SeparatedList(*this, &TpxSimplePasPar::EnumeratedValue);
  ExpectToken(ptRoundClose);
}

// EnumeratedValue = QualifiedIdentifier [ ptEqual ConstantExpression ]
void TpxSimplePasPar::EnumeratedValue() {
  QualifiedIdentifier();
  if (TokenID() == ptEqual) {
    AdvanceToken();
    ConstantExpression();
  }
}

// PointerType = ptPointerSymbol TypeReference
void TpxSimplePasPar::PointerType() {
  ExpectToken(ptPointerSymbol);
  TypeReference();
}

// StructuredType = RecordType | SetType | ArrayType | FileType | ObjectType
void TpxSimplePasPar::StructuredType() {
  switch (TokenID()) {
    case ptRecord: RecordType(); break;
    case ptSet: SetType(); break;
    case ptArray: ArrayType(); break;
    case ptFile: FileType(); break;
    case ptObject: ObjectType(); break;
    default: SynError(InvalidStructuredType); break;
  }
}

// ---------------------------------------------------------------------------
// Type references and predefined type names

// TypeReference = TypeNamePart { ptPoint TypeNamePart } [ ptRoundOpen SimpleExpression ptRoundClose ]
void TpxSimplePasPar::TypeReference() {
  PASGRAMMAR_NESTED_RULE(TypeReference);
  SeparatedList(*this, &TpxSimplePasPar::TypeNamePart, ptPoint);
  if (TokenID() == ptRoundOpen) {
    AdvanceToken();
    SimpleExpression();
    ExpectToken(ptRoundClose);
  }
}

// TypeNamePart = ( StringTypeIdentifier | ptArray ptOf ( any | TypeReference ) | OrdinalTypeIdentifier
//              | RealTypeIdentifier | FileType | VariantTypeIdentifier | StringType | ptIdentifier )
//              [ ptLower TypeArgumentList ptGreater ]
void TpxSimplePasPar::TypeNamePart() {
  PASGRAMMAR_NESTED_RULE(TypeNamePart);
  switch (GenID()) {
    case ptAnsiString:
    case ptShortString:
    case ptWideString: StringTypeIdentifier(); break;
    case ptArray:
      AdvanceToken();
      ExpectToken(ptOf);
      if (TokenID() == ptConst)
        AdvanceToken();
      else
        TypeReference();
      break;
    case ptBoolean:
    case ptByte:
    case ptChar:
    case ptDWORD:
    case ptInt64:
    case ptInteger:
    case ptLongint:
    case ptLongword:
    case ptPChar:
    case ptShortint:
    case ptSmallint:
    case ptWideChar:
    case ptWord: OrdinalTypeIdentifier(); break;
    case ptComp:
    case ptCurrency:
    case ptDouble:
    case ptExtended:
    case ptReal:
    case ptReal48:
    case ptSingle: RealTypeIdentifier(); break;
    case ptFile: FileType(); break;
    case ptOleVariant:
    case ptVariant: VariantTypeIdentifier(); break;
    case ptString: StringType(); break;
    default: ExpectToken(ptIdentifier); break;
  }
  if (TokenID() == ptLower) {
    // What a lookahead parser finds here serves a designator's lookahead
    // from the same <: in a <b<c<d ... each < would otherwise read the whole
    // rest of the chain again.
    RunRemembered(msAheadTypeArguments, TypeArgumentsAhead);
    ExpectToken(ptGreater);
  }
}

// OrdinalTypeIdentifier = one predefined ordinal type name
void TpxSimplePasPar::OrdinalTypeIdentifier() {
  static constexpr TptTokenKindSet Names = {
      ptBoolean, ptByte,     ptByteBool, ptCardinal, ptChar,     ptDWORD,    ptInt64,   ptInteger, ptLongBool,
      ptLongint, ptLongword, ptPChar,    ptShortint, ptSmallint, ptWideChar, ptWord,    ptWordBool};
  if (Names.Contains(ExID()))
    AdvanceToken();
  else
    SynError(InvalidOrdinalIdentifier);
}

// RealTypeIdentifier = one predefined real type name
void TpxSimplePasPar::RealTypeIdentifier() {
  static constexpr TptTokenKindSet Names = {ptComp, ptCurrency, ptDouble, ptExtended, ptReal, ptReal48, ptSingle};
  if (Names.Contains(ExID()))
    AdvanceToken();
  else
    SynError(InvalidRealIdentifier);
}

// StringTypeIdentifier = one predefined string type name
void TpxSimplePasPar::StringTypeIdentifier() {
  static constexpr TptTokenKindSet Names = {ptAnsiString, ptShortString, ptWideString};
  if (Names.Contains(ExID()))
    AdvanceToken();
  else
    SynError(InvalidStringIdentifier);
}

// VariantTypeIdentifier = Variant | OleVariant
void TpxSimplePasPar::VariantTypeIdentifier() {
  if (ExID() == ptOleVariant || ExID() == ptVariant)
    AdvanceToken();
  else
    SynError(InvalidVariantIdentifier);
}

// StringType = ptString [ ptSquareOpen ConstantExpression ptSquareClose ] | VariableReference
void TpxSimplePasPar::StringType() {
  if (TokenID() != ptString) {
    VariableReference();
    return;
  }
  AdvanceToken();
  if (TokenID() == ptSquareOpen) {
    AdvanceToken();
    ConstantExpression();
    ExpectToken(ptSquareClose);
  }
}

// TypeArgumentList = TypeDefinition { ptComma TypeDefinition }
void TpxSimplePasPar::TypeArgumentList() {
  SeparatedList(*this, &TpxSimplePasPar::TypeDefinition);
}

// ---------------------------------------------------------------------------
// Arrays, sets, files

// ArrayType = ptArray ArrayIndexBounds ptOf TypeDefinition
void TpxSimplePasPar::ArrayType() {
  ExpectToken(ptArray);
  ArrayIndexBounds();
  ExpectToken(ptOf);
  TypeDefinition();
}

// ArrayIndexBounds = [ ptSquareOpen ArrayIndexRange { ptComma ArrayIndexRange } ptSquareClose ]
void TpxSimplePasPar::ArrayIndexBounds() {
  if (TokenID() != ptSquareOpen) return;
  AdvanceToken();
  SeparatedList(*this, &TpxSimplePasPar::ArrayIndexRange);
  ExpectToken(ptSquareClose);
}

// ArrayIndexRange = OrdinalType
void TpxSimplePasPar::ArrayIndexRange() { OrdinalType(); }

// OrdinalType = ( ConstantExpression | TypeReference | EnumeratedType | ptSquareOpen SubrangeType ptSquareClose )
//               [ ptDotDot ConstantExpression ]
void TpxSimplePasPar::OrdinalType() {
  switch (TokenID()) {
    case ptIdentifier: {
      Lexer()->InitAhead();
      const TptTokenKind ahead = Lexer()->AheadTokenID();
      if (ahead == ptDotDot || ahead == ptRoundOpen)
        ConstantExpression();
      else
        TypeReference();
      break;
    }
    case ptRoundOpen: EnumeratedType(); break;
    case ptSquareOpen:
      AdvanceToken();
      SubrangeType();
      ExpectToken(ptSquareClose);
      break;
    default: ConstantExpression(); break;
  }
  if (TokenID() == ptDotDot) {
    AdvanceToken();
    ConstantExpression();
  }
}

// SetType = ptSet ptOf OrdinalType
void TpxSimplePasPar::SetType() {
  ExpectToken(ptSet);
  ExpectToken(ptOf);
  OrdinalType();
}

// FileType = ptFile [ ptOf TypeReference ]
void TpxSimplePasPar::FileType() {
  ExpectToken(ptFile);
  if (TokenID() == ptOf) {
    AdvanceToken();
    TypeReference();
  }
}

// ---------------------------------------------------------------------------
// Procedural, method-reference and class-reference types; forward declarations

// ProceduralType = ( ptFunction [ FormalParameterList ] ptColon ReturnType | ptProcedure [ FormalParameterList ] )
//                  [ OfObjectClause ] { [ ;? ] RoutineDirective } [ OfObjectClause ]
void TpxSimplePasPar::ProceduralType() {
  if (!RoutineSignature(*this)) SynError(InvalidProceduralType);
  if (TokenID() == ptOf) OfObjectClause();
  // A directive may follow a semicolon: the token after it decides.
  auto nextDirective = [this] {
    Lexer()->InitAhead();
    return TokenID() == ptSemiColon ? Lexer()->AheadExID() : ExID();
  };
  while (ProceduralTypeDirectives.Contains(nextDirective())) {
    if (TokenID() == ptSemiColon) OptionalSemicolon();
    RoutineDirective();
  }
  if (TokenID() == ptOf) OfObjectClause();
}

// OfObjectClause = any ptObject
void TpxSimplePasPar::OfObjectClause() {
  AdvanceToken();
  ExpectToken(ptObject);
}

// MethodReferenceType = ex:ptReference ptTo ( ptFunction [ FormalParameterList ] ptColon ReturnType
//                     | ptProcedure [ FormalParameterList ] )
void TpxSimplePasPar::MethodReferenceType() {
  ExpectDirectiveWord(ptReference);
  ExpectToken(ptTo);
  RoutineSignature(*this);
}

// ClassReferenceType = ptClass ptOf TypeReference
void TpxSimplePasPar::ClassReferenceType() {
  ExpectToken(ptClass);
  ExpectToken(ptOf);
  TypeReference();
}

// ForwardClassDeclaration = ptClass
void TpxSimplePasPar::ForwardClassDeclaration() { ExpectToken(ptClass); }

// ForwardDispInterfaceDeclaration = ptDispinterface
void TpxSimplePasPar::ForwardDispInterfaceDeclaration() { ExpectToken(ptDispinterface); }

// ForwardInterfaceDeclaration = ptInterface
void TpxSimplePasPar::ForwardInterfaceDeclaration() { ExpectToken(ptInterface); }

// ForwardObjectDeclaration = ptObject
void TpxSimplePasPar::ForwardObjectDeclaration() { ExpectToken(ptObject); }

// ---------------------------------------------------------------------------
// Generic type parameters and constraints

// TypeParameters = ptLower TypeParameterGroupList ( ptGreater | split ptGreaterEqual )
void TpxSimplePasPar::TypeParameters() {
  ExpectToken(ptLower);
  TypeParameterGroupList();
  if (TokenID() == ptGreaterEqual) {
    // T<X>= with no blank: rescan from the =, which becomes current.
    Lexer()->SetRunPos(Lexer()->RunPos() - 1);
  } else {
    ExpectToken(ptGreater);
  }
}

// TypeParameterGroupList = TypeParameterGroup { ptSemiColon TypeParameterGroup }
void TpxSimplePasPar::TypeParameterGroupList() {
  SeparatedList(*this, &TpxSimplePasPar::TypeParameterGroup, ptSemiColon);
}

// TypeParameterGroup = TypeParameterNameList [ ptColon ConstraintList ]
void TpxSimplePasPar::TypeParameterGroup() {
  TypeParameterNameList();
  if (TokenID() == ptColon) {
    AdvanceToken();
    ConstraintList();
  }
}

// TypeParameterNameList = [ AttributeSection ] TypeNamePart { ptComma [ AttributeSection ] TypeNamePart }
void TpxSimplePasPar::TypeParameterNameList() {
  if (TokenID() == ptSquareOpen) AttributeSection();
  TypeNamePart();
  while (TokenID() == ptComma) {
    AdvanceToken();
    if (TokenID() == ptSquareOpen) AttributeSection();
    TypeNamePart();
  }
}

// ConstraintList = Constraint { Constraint }
void TpxSimplePasPar::ConstraintList() {
  Constraint();
  while (TokenID() == ptComma) {
    const TParseMark mark(*Lexer());
    Constraint();
    if (mark.Unmoved(*Lexer())) {
      // A comma that follows no constraint (<T: class,,>): report it and
      // step over it.
      ExpectToken(ptIdentifier);
      AdvanceToken();
    }
  }
}

// Constraint = { ( ClassConstraint | ConstructorConstraint | TypeReference | RecordConstraint ) [ ptComma ] }
void TpxSimplePasPar::Constraint() {
  for (;;) {
    switch (TokenID()) {
      case ptClass: ClassConstraint(); break;
      case ptConstructor: ConstructorConstraint(); break;
      case ptIdentifier: TypeReference(); break;
      case ptRecord: RecordConstraint(); break;
      default: return;
    }
    if (TokenID() == ptComma) AdvanceToken();
  }
}

// ClassConstraint = ptClass
void TpxSimplePasPar::ClassConstraint() { ExpectToken(ptClass); }

// ConstructorConstraint = ptConstructor
void TpxSimplePasPar::ConstructorConstraint() { ExpectToken(ptConstructor); }

// RecordConstraint = ptRecord
void TpxSimplePasPar::RecordConstraint() { ExpectToken(ptRecord); }
