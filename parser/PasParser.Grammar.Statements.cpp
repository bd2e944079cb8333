// Grammar rules of TpxSimplePasPar: statements (compound, assignment and
// call, goto, labels, if, case, for, while, repeat, with, try, raise,
// inherited, inline declarations, inline machine code and assembler blocks).
// (Notation of the grammar lines: see PasParser.Grammar.Units.cpp.)
#include "PasParser.Grammar.h"
#include "PasParser.h"

using namespace PasGrammar;

// ---------------------------------------------------------------------------
// Statements

// Statement = one statement, chosen by its first token
void TpxSimplePasPar::Statement() {
  PASGRAMMAR_NESTED_RULE(Statement);
  switch (TokenID()) {
    case ptAsm: AsmBlock(); break;
    case ptBegin: CompoundStatement(); break;
    case ptCase: CaseStatement(); break;
    case ptConst: InlineConstStatement(); break;
    case ptFor: ForStatement(); break;
    case ptIdentifier:
      Lexer()->InitAhead();
      if (Lexer()->AheadTokenID() == ptColon)
        LabeledStatement();
      else
        DesignatorStatement();
      break;
    case ptIf: IfStatement(); break;
    case ptInherited: InheritedStatement(); break;
    case ptInline: InlineMachineCode(); break;
    case ptIntegerConst:
      Lexer()->InitAhead();
      if (Lexer()->AheadTokenID() == ptColon) {
        LabeledStatement();
      } else {
        SynError(InvalidLabeledStatement);
        AdvanceToken();
      }
      break;
    case ptRaise: RaiseStatement(); break;
    case ptRepeat: RepeatStatement(); break;
    case ptSemiColon: EmptyStatement(); break;
    case ptTry: TryStatement(); break;
    case ptVar: InlineVarStatement(); break;
    case ptWhile: WhileStatement(); break;
    case ptWith: WithStatement(); break;
    default: DesignatorStatement(); break;
  }
}

// LabeledStatement = ( ptIdentifier | ptIntegerConst ) ptColon Statement
void TpxSimplePasPar::LabeledStatement() {
  if (TokenID() != ptIdentifier && TokenID() != ptIntegerConst) {
    SynError(InvalidLabeledStatement);
    return;
  }
  AdvanceToken();
  ExpectToken(ptColon);
  Statement();
}

// DesignatorStatement = SimpleStatement | Expression
// A designator followed by :=, else or ; is a statement proper; anything
// else (an operator, or a call that ends a block without a semicolon) is
// read as an expression.
void TpxSimplePasPar::DesignatorStatement() {
  if (TokenID() == ptGoto) {
    SimpleStatement();
    return;
  }
  // Each statement nested in the designator (in an anonymous method) makes
  // a lookahead of its own: what each found is kept, so that the lookahead
  // that contains it takes it over instead of running it again.
  const TptTokenKind after = Decide(msAheadStatement, [](TpxSimplePasPar& Ahead) { Ahead.Designator(); });
  switch (after) {
    case ptAssign:
    case ptElse:
    case ptSemiColon: SimpleStatement(); break;
    default: Expression(); break;
  }
}

// SimpleStatement = Designator [ AssignmentOperator Expression ] | GotoStatement | nothing
void TpxSimplePasPar::SimpleStatement() {
  switch (TokenID()) {
    case ptAddressOp:
    case ptDoubleAddressOp:
    case ptIdentifier:
    case ptRoundOpen:
    case ptString:
      Designator();
      if (TokenID() == ptAssign) {
        AssignmentOperator();
        Expression();
      }
      break;
    case ptGoto: GotoStatement(); break;
    default: break;
  }
}

// AssignmentOperator = ptAssign
void TpxSimplePasPar::AssignmentOperator() { ExpectToken(ptAssign); }

// GotoStatement = ptGoto LabelIdentifier
void TpxSimplePasPar::GotoStatement() {
  ExpectToken(ptGoto);
  LabelIdentifier();
}

// EmptyStatement = nothing
void TpxSimplePasPar::EmptyStatement() {}

// CompoundStatement = ptBegin StatementList ptEnd
void TpxSimplePasPar::CompoundStatement() {
  ExpectToken(ptBegin);
  StatementList();
  ExpectToken(ptEnd);
}

// StatementList = { Statement ;? }
void TpxSimplePasPar::StatementList() {
  while (StatementStart.Contains(TokenID())) {
    const TParseMark mark(*Lexer());
    Statement();
    OptionalSemicolon();
    // A token that starts no statement after all (a ^ where a statement
    // starts): nothing was consumed, and the list ends here.
    if (mark.Unmoved(*Lexer())) break;
  }
}

// StatementSequence = StatementList
void TpxSimplePasPar::StatementSequence() { StatementList(); }

// IfStatement = ptIf Expression IfThenPart [ IfElsePart ]
void TpxSimplePasPar::IfStatement() {
  ExpectToken(ptIf);
  Expression();
  IfThenPart();
  if (TokenID() == ptElse) IfElsePart();
}

// IfThenPart = ptThen Statement
void TpxSimplePasPar::IfThenPart() {
  ExpectToken(ptThen);
  Statement();
}

// IfElsePart = ptElse Statement
void TpxSimplePasPar::IfElsePart() {
  ExpectToken(ptElse);
  Statement();
}

// CaseStatement = ptCase Expression ptOf CaseBranch { ;? [ CaseBranch ] } [ CaseElsePart ] ptEnd
void TpxSimplePasPar::CaseStatement() {
  ExpectToken(ptCase);
  Expression();
  ExpectToken(ptOf);
  CaseBranch();
  while (TokenID() == ptSemiColon) {
    OptionalSemicolon();
    if (TokenID() != ptElse && TokenID() != ptEnd) CaseBranch();
  }
  if (TokenID() == ptElse) CaseElsePart();
  ExpectToken(ptEnd);
}

// CaseBranch = CaseLabelList ptColon ( EmptyStatement | Statement )
void TpxSimplePasPar::CaseBranch() {
  CaseLabelList();
  ExpectToken(ptColon);
  if (TokenID() == ptSemiColon)
    EmptyStatement();
  else
    Statement();
}

// CaseLabelList = CaseLabel { ptComma CaseLabel }
void TpxSimplePasPar::CaseLabelList() {
  SeparatedList(*this, &TpxSimplePasPar::CaseLabel);
}

// CaseLabel = ConstantExpression [ ptDotDot ConstantExpression ]
void TpxSimplePasPar::CaseLabel() {
  ConstantExpression();
  if (TokenID() == ptDotDot) {
    AdvanceToken();
    ConstantExpression();
  }
}

// CaseElsePart = ptElse StatementSequence ;?
void TpxSimplePasPar::CaseElsePart() {
  ExpectToken(ptElse);
  StatementSequence();
  OptionalSemicolon();
}

// ForStatement = ptFor ( ptVar InlineVariableDeclaration | QualifiedIdentifier )
//                [ ptAssign ForInitialValue ( ForToPart | ForDownToPart ) | ForInPart ] ptDo Statement
void TpxSimplePasPar::ForStatement() {
  ExpectToken(ptFor);
  if (TokenID() == ptVar) {
    AdvanceToken();
    InlineVariableDeclaration();
  } else {
    QualifiedIdentifier();
  }
  switch (Lexer()->TokenID()) {
    case ptAssign:
      ExpectToken(ptAssign);
      ForInitialValue();
      if (TokenID() == ptTo)
        ForToPart();
      else if (TokenID() == ptDownto)
        ForDownToPart();
      else
        SynError(InvalidForStatement);
      break;
    case ptIn: ForInPart(); break;
    default: break;
  }
  ExpectToken(ptDo);
  Statement();
}

// ForInitialValue = Expression
void TpxSimplePasPar::ForInitialValue() { Expression(); }

// ForToPart = ptTo Expression
void TpxSimplePasPar::ForToPart() {
  ExpectToken(ptTo);
  Expression();
}

// ForDownToPart = ptDownto Expression
void TpxSimplePasPar::ForDownToPart() {
  ExpectToken(ptDownto);
  Expression();
}

// ForInPart = ptIn Expression
void TpxSimplePasPar::ForInPart() {
  ExpectToken(ptIn);
  Expression();
}

// WhileStatement = ptWhile Expression ptDo Statement
void TpxSimplePasPar::WhileStatement() {
  ExpectToken(ptWhile);
  Expression();
  ExpectToken(ptDo);
  Statement();
}

// RepeatStatement = ptRepeat StatementSequence ptUntil Expression
void TpxSimplePasPar::RepeatStatement() {
  ExpectToken(ptRepeat);
  StatementSequence();
  ExpectToken(ptUntil);
  Expression();
}

// WithStatement = ptWith WithTargetList ptDo Statement
void TpxSimplePasPar::WithStatement() {
  ExpectToken(ptWith);
  WithTargetList();
  ExpectToken(ptDo);
  Statement();
}

// WithTargetList = Expression { ptComma Expression }
void TpxSimplePasPar::WithTargetList() {
  SeparatedList(*this, &TpxSimplePasPar::Expression);
}

// InheritedStatement = ptInherited [ Statement ]
void TpxSimplePasPar::InheritedStatement() {
  ExpectToken(ptInherited);
  if (TokenID() == ptIdentifier) Statement();
}

// RaiseStatement = ptRaise [ Expression ] [ RaiseAtClause ]
void TpxSimplePasPar::RaiseStatement() {
  ExpectToken(ptRaise);
  switch (TokenID()) {
    case ptAddressOp:
    case ptDoubleAddressOp:
    case ptIdentifier:
    case ptRoundOpen: Expression(); break;
    default: break;
  }
  if (ExID() == ptAt) RaiseAtClause();
}

// RaiseAtClause = ex:ptAt Expression
void TpxSimplePasPar::RaiseAtClause() {
  ExpectDirectiveWord(ptAt);
  Expression();
}

// ---------------------------------------------------------------------------
// Exceptions

// TryStatement = ptTry StatementSequence ( ptExcept ExceptBlock | ptFinally FinallyBlock ) ptEnd
void TpxSimplePasPar::TryStatement() {
  ExpectToken(ptTry);
  StatementSequence();
  switch (TokenID()) {
    case ptExcept:
      AdvanceToken();
      ExceptBlock();
      break;
    case ptFinally:
      AdvanceToken();
      FinallyBlock();
      break;
    default: SynError(InvalidTryStatement); return;
  }
  ExpectToken(ptEnd);
}

// ExceptBlock = ExceptionHandlerList [ ExceptElsePart ] | ExceptElsePart | StatementSequence
void TpxSimplePasPar::ExceptBlock() {
  if (ExID() == ptOn) {
    ExceptionHandlerList();
    if (TokenID() == ptElse) ExceptElsePart();
  } else if (TokenID() == ptElse) {
    ExceptElsePart();
  } else {
    StatementSequence();
  }
}

// ExceptionHandlerList = { ExceptionHandler ;? }
void TpxSimplePasPar::ExceptionHandlerList() {
  while (Lexer()->ExID() == ptOn) {
    ExceptionHandler();
    OptionalSemicolon();
  }
}

// ExceptionHandler = ex:ptOn ExceptionHandlerTarget ptDo Statement
void TpxSimplePasPar::ExceptionHandler() {
  ExpectDirectiveWord(ptOn);
  ExceptionHandlerTarget();
  ExpectToken(ptDo);
  Statement();
}

// ExceptionHandlerTarget = NamedExceptionVariable | ExceptionTypeReference
void TpxSimplePasPar::ExceptionHandlerTarget() {
  Lexer()->InitAhead();
  if (Lexer()->AheadTokenID() == ptColon)
    NamedExceptionVariable();
  else
    ExceptionTypeReference();
}

// NamedExceptionVariable = ptIdentifier ptColon ExceptionTypeReference
void TpxSimplePasPar::NamedExceptionVariable() {
  ExpectToken(ptIdentifier);
  ExpectToken(ptColon);
  ExceptionTypeReference();
}

// ExceptionTypeReference = TypeDefinition
void TpxSimplePasPar::ExceptionTypeReference() { TypeDefinition(); }

// ExceptElsePart = any StatementSequence
void TpxSimplePasPar::ExceptElsePart() {
  AdvanceToken();
  StatementSequence();
}

// FinallyBlock = StatementSequence
void TpxSimplePasPar::FinallyBlock() { StatementSequence(); }

// ---------------------------------------------------------------------------
// Inline declarations, machine code and assembler

// InlineConstStatement = ptConst ConstantDeclaration
void TpxSimplePasPar::InlineConstStatement() {
  if (TokenID() == ptConst)
    AdvanceToken();
  else
    SynError(InvalidConstSection);
  ConstantDeclaration();
}

// InlineVarStatement = ptVar { InlineVariableDeclaration } [ ptAssign Expression ]
void TpxSimplePasPar::InlineVarStatement() {
  ExpectToken(ptVar);
  while (TokenID() == ptIdentifier) InlineVariableDeclaration();
  if (TokenID() == ptAssign) {
    AdvanceToken();
    Expression();
  }
}

// InlineVariableDeclaration = VariableNameList [ ptColon TypeDefinition ]
void TpxSimplePasPar::InlineVariableDeclaration() {
  VariableNameList();
  if (TokenID() == ptColon) {
    AdvanceToken();
    TypeDefinition();
  }
}

// InlineMachineCode = ptInline ptRoundOpen ptIntegerConst { ptSlash ptIntegerConst } ptRoundClose
void TpxSimplePasPar::InlineMachineCode() {
  ExpectToken(ptInline);
  ExpectToken(ptRoundOpen);
  ExpectToken(ptIntegerConst);
  while (TokenID() == ptSlash) {
    AdvanceToken();
    ExpectToken(ptIntegerConst);
  }
  ExpectToken(ptRoundClose);
}

// AsmBlock = ptAsm { any } ptEnd
// The token after an address operator (a local label such as @@End) is
// stepped over with it, so it never ends the block.
void TpxSimplePasPar::AsmBlock() {
  TpxPasLex& lex = *Lexer();
  // The scanning mode must not outlive the block, also when the end of the
  // text raises inside it.
  struct TAsmMode {
    TpxPasLex& Lex;
    explicit TAsmMode(TpxPasLex& l) : Lex(l) { Lex.SetAsmCode(true); }
    ~TAsmMode() { Lex.SetAsmCode(false); }
  } asmMode(lex);
  ExpectToken(ptAsm);
  while (TokenID() != ptEnd) {
    if (lex.TokenID() == ptAddressOp || lex.TokenID() == ptDoubleAddressOp) AdvanceToken();
    if (lex.TokenID() == ptNull) {
      ExpectToken(ptEnd);
      return;
    }
    AdvanceToken();
  }
  lex.SetAsmCode(false);
  ExpectToken(ptEnd);
}
