// Grammar rules of TpxSimplePasPar: expressions on their four operator
// levels, factors and literals, set constructors, anonymous methods and
// designators with their postfix parts. (Notation of the grammar lines: see
// PasParser.Grammar.Units.cpp.)
#include "PasParser.Grammar.h"
#include "PasParser.h"

using namespace PasGrammar;

// ---------------------------------------------------------------------------
// Expressions

// Expression = SimpleExpression ( { ptColon FieldWidthParameter } | { RelationalOperator SimpleExpression } )
void TpxSimplePasPar::Expression() {
  SimpleExpression();
  TptTokenKind t = TokenID();
  if (t == ptColon) {
    // Width and precision of Write-style arguments; outside parentheses
    // the colon ends the expression.
    if (InRound()) {
      while (TokenID() == ptColon) {
        AdvanceToken();
        FieldWidthParameter();
      }
    }
    return;
  }
  while (RelationalOperators.Contains(t)) {
    RelationalOperator();
    SimpleExpression();
    t = TokenID();
  }
}

// FieldWidthParameter = SimpleExpression
void TpxSimplePasPar::FieldWidthParameter() { SimpleExpression(); }

// RelationalOperator = one relational token
void TpxSimplePasPar::RelationalOperator() {
  if (RelationalOperators.Contains(TokenID()) || TokenID() == ptAs)
    AdvanceToken();
  else
    SynError(InvalidRelativeOperator);
}

// SimpleExpression = Term { AdditiveOperator Term } [ AsOperator TypeReference ]
void TpxSimplePasPar::SimpleExpression() {
  Term();
  TptTokenKind t = TokenID();
  while (AdditiveOperators.Contains(t)) {
    AdditiveOperator();
    Term();
    t = TokenID();
  }
  if (t == ptAs) {
    AsOperator();
    TypeReference();
  }
}

// AdditiveOperator = one additive token
void TpxSimplePasPar::AdditiveOperator() {
  if (AdditiveOperators.Contains(TokenID()))
    AdvanceToken();
  else
    SynError(InvalidAdditiveOperator);
}

// AsOperator = ptAs
void TpxSimplePasPar::AsOperator() { ExpectToken(ptAs); }

// Term = Factor { MultiplicativeOperator Factor }
void TpxSimplePasPar::Term() {
  Factor();
  while (MultiplicativeOperators.Contains(TokenID())) {
    MultiplicativeOperator();
    Factor();
  }
}

// MultiplicativeOperator = one multiplicative token
void TpxSimplePasPar::MultiplicativeOperator() {
  if (MultiplicativeOperators.Contains(TokenID()))
    AdvanceToken();
  else
    SynError(InvalidMultiplicativeOperator);
}

// Factor = ( Designator | CharacterString | NumberLiteral | AnonymousMethodExpression
//          | UnaryMinusOperator Factor | NilLiteral | NotOperator Factor | ptPlus Factor
//          | OpenParenthesis ExpressionList CloseParenthesis | SetConstructor | StringKeyword | nothing )
//          { IndexOperator } { DereferenceOperator } [ Factor ] { DotOperator Factor }
void TpxSimplePasPar::Factor() {
  PASGRAMMAR_NESTED_RULE(Factor);
  switch (TokenID()) {
    case ptAddressOp:
    case ptDoubleAddressOp:
    case ptIdentifier:
    case ptInherited:
    case ptPointerSymbol: Designator(); break;
    case ptAsciiChar:
    case ptStringConst: CharacterString(); break;
    case ptFloat:
    case ptIntegerConst: NumberLiteral(); break;
    case ptFunction:
    case ptProcedure: AnonymousMethodExpression(); break;
    case ptMinus:
      UnaryMinusOperator();
      Factor();
      break;
    case ptNil: NilLiteral(); break;
    case ptNot:
      NotOperator();
      Factor();
      break;
    case ptPlus:
      AdvanceToken();
      Factor();
      break;
    case ptRoundOpen:
      OpenParenthesis();
      ExpressionList();
      CloseParenthesis();
      break;
    case ptSquareOpen: SetConstructor(); break;
    case ptString: StringKeyword(); break;
    default: break;
  }
  TptTokenKind t = TokenID();
  while (t == ptSquareOpen) {
    IndexOperator();
    t = TokenID();
  }
  while (t == ptPointerSymbol) {
    DereferenceOperator();
    t = TokenID();
  }
  if (t == ptRoundOpen) {
    Factor();
    t = TokenID();
  }
  while (t == ptPoint) {
    DotOperator();
    Factor();
    t = TokenID();
  }
}

// UnaryMinusOperator = ptMinus
void TpxSimplePasPar::UnaryMinusOperator() { ExpectToken(ptMinus); }

// NotOperator = ptNot
void TpxSimplePasPar::NotOperator() { ExpectToken(ptNot); }

// ExpressionList = Expression [ ptAssign Expression ] { ptComma Expression [ ptAssign Expression ] }
void TpxSimplePasPar::ExpressionList() {
  Expression();
  if (TokenID() == ptAssign) {
    AdvanceToken();
    Expression();
  }
  while (TokenID() == ptComma) {
    AdvanceToken();
    Expression();
    if (TokenID() == ptAssign) {
      AdvanceToken();
      Expression();
    }
  }
}

// OpenParenthesis = ptRoundOpen
void TpxSimplePasPar::OpenParenthesis() {
  ExpectToken(ptRoundOpen);
  ++FInRound;
}

// CloseParenthesis = ptRoundClose
void TpxSimplePasPar::CloseParenthesis() {
  ExpectToken(ptRoundClose);
  --FInRound;
}

// ---------------------------------------------------------------------------
// Literals, sets and anonymous methods

// NumberLiteral = ptFloat | ptIdentifier | ptIntegerConst
void TpxSimplePasPar::NumberLiteral() {
  switch (TokenID()) {
    case ptFloat:
    case ptIdentifier:
    case ptIntegerConst: AdvanceToken(); break;
    default: SynError(InvalidNumber); break;
  }
}

// NilLiteral = ptNil
void TpxSimplePasPar::NilLiteral() { ExpectToken(ptNil); }

// StringKeyword = ptString
void TpxSimplePasPar::StringKeyword() { ExpectToken(ptString); }

// CharacterString = { StringLiteralSequence | VariableReference | StringKeyword Statement }
void TpxSimplePasPar::CharacterString() {
  static constexpr TptTokenKindSet Starts = {ptAsciiChar, ptIdentifier, ptRoundOpen, ptStringConst};
  static constexpr TptTokenKindSet Parts = {ptAsciiChar, ptIdentifier, ptRoundOpen, ptString, ptStringConst};
  if (!Starts.Contains(GenID())) {
    SynError(InvalidCharString);
    return;
  }
  while (Parts.Contains(GenID())) {
    switch (TokenID()) {
      case ptIdentifier:
      case ptRoundOpen: VariableReference(); break;
      case ptString:
        StringKeyword();
        Statement();
        break;
      default: StringLiteralSequence(); break;
    }
  }
}

// StringLiteralSequence = StringLiteralPiece { StringLiteralPiece }
void TpxSimplePasPar::StringLiteralSequence() {
  StringLiteralPiece();
  while (TokenID() == ptAsciiChar || TokenID() == ptStringConst) StringLiteralPiece();
}

// StringLiteralPiece = any
void TpxSimplePasPar::StringLiteralPiece() { AdvanceToken(); }

// SetConstructor = ptSquareOpen [ SetElement { ptComma SetElement } ] ptSquareClose
void TpxSimplePasPar::SetConstructor() {
  ExpectToken(ptSquareOpen);
  if (TokenID() != ptSquareClose) {
    SeparatedList(*this, &TpxSimplePasPar::SetElement);
  }
  ExpectToken(ptSquareClose);
}

// SetElement = Expression [ ptDotDot Expression ]
void TpxSimplePasPar::SetElement() {
  Expression();
  if (TokenID() == ptDotDot) {
    AdvanceToken();
    Expression();
  }
}

// IndexOperator = ptSquareOpen Expression { ptComma Expression } ptSquareClose
void TpxSimplePasPar::IndexOperator() {
  ExpectToken(ptSquareOpen);
  SeparatedList(*this, &TpxSimplePasPar::Expression);
  ExpectToken(ptSquareClose);
}

// DereferenceOperator = ptPointerSymbol
void TpxSimplePasPar::DereferenceOperator() { ExpectToken(ptPointerSymbol); }

// DotOperator = ptPoint
void TpxSimplePasPar::DotOperator() { ExpectToken(ptPoint); }

// AddressOperator = ptAddressOp
void TpxSimplePasPar::AddressOperator() { ExpectToken(ptAddressOp); }

// AnonymousMethodExpression = ( ptFunction [ FormalParameterList ] ptColon ReturnType
//                             | ptProcedure [ FormalParameterList ] ) Block
void TpxSimplePasPar::AnonymousMethodExpression() {
  RoutineSignature(*this);
  Block();
}

// ---------------------------------------------------------------------------
// Designators

// Designator = VariableReference
void TpxSimplePasPar::Designator() { VariableReference(); }

// VariableReference = AddressOperator VariableReference | any VariableReference | InheritedExpression
//                   | OpenParenthesis Expression CloseParenthesis DesignatorSuffix | SetConstructor
//                   | VariableAccess
void TpxSimplePasPar::VariableReference() {
  PASGRAMMAR_NESTED_RULE(VariableReference);
  switch (TokenID()) {
    case ptAddressOp:
      AddressOperator();
      VariableReference();
      break;
    case ptDoubleAddressOp:
      AdvanceToken();
      VariableReference();
      break;
    case ptInherited: InheritedExpression(); break;
    case ptRoundOpen:
      OpenParenthesis();
      Expression();
      CloseParenthesis();
      DesignatorSuffix();
      break;
    case ptSquareOpen: SetConstructor(); break;
    default: VariableAccess(); break;
  }
}

// VariableAccess = QualifiedIdentifier DesignatorSuffix
void TpxSimplePasPar::VariableAccess() {
  QualifiedIdentifier();
  DesignatorSuffix();
}

// InheritedExpression = ptInherited [ VariableReference ]
void TpxSimplePasPar::InheritedExpression() {
  ExpectToken(ptInherited);
  if (TokenID() == ptIdentifier) VariableReference();
}

// QualifiedIdentifier = IdentifierName { DotOperator IdentifierName }
void TpxSimplePasPar::QualifiedIdentifier() {
  IdentifierName();
  while (TokenID() == ptPoint) {
    DotOperator();
    IdentifierName();
  }
}

// IdentifierName = any
void TpxSimplePasPar::IdentifierName() { AdvanceToken(); }

// IdentifierNameList = IdentifierName { ptComma IdentifierName }
void TpxSimplePasPar::IdentifierNameList() {
  SeparatedList(*this, &TpxSimplePasPar::IdentifierName);
}

// DesignatorSuffix = the postfix parts of a designator: type arguments, ^, call arguments, index,
//                    "as" and further dotted parts
void TpxSimplePasPar::DesignatorSuffix() {
  PASGRAMMAR_NESTED_RULE(DesignatorSuffix);
  switch (TokenID()) {
    case ptLower: {
      // Type arguments only when a lookahead parse finds the closing >;
      // otherwise the < stays for Expression to read as a comparison.
      if (Decide(msAheadTypeArguments, TypeArgumentsAhead) != ptGreater) break;
      AdvanceToken();
      TypeArgumentList();
      ExpectToken(ptGreater);
      switch (TokenID()) {
        case ptAddressOp:
        case ptDoubleAddressOp:
        case ptIdentifier: VariableReference(); break;
        case ptPoint:
        case ptPointerSymbol:
        case ptRoundOpen:
        case ptSquareOpen: DesignatorSuffix(); break;
        default: break;
      }
      break;
    }
    case ptPointerSymbol: DereferenceOperator(); break;
    case ptRoundOpen:
      OpenParenthesis();
      ExpressionList();
      CloseParenthesis();
      break;
    case ptSquareOpen: IndexOperator(); break;
    default: break;
  }
  switch (TokenID()) {
    case ptPointerSymbol:
    case ptRoundOpen:
    case ptSquareOpen: DesignatorSuffix(); break;
    case ptAs:
      AsOperator();
      SimpleExpression();
      break;
    case ptPoint:
      DotOperator();
      VariableAccess();
      break;
    default: break;
  }
}
