// Grammar rules of TpxSimplePasPar: routine declarations, headings and
// bodies, formal parameters, routine directives and hints, and custom
// attributes. (Notation of the grammar lines: see PasParser.Grammar.Units.cpp.)
#include "PasParser.Grammar.h"
#include "PasParser.h"

using namespace PasGrammar;

// ---------------------------------------------------------------------------
// Routine declarations and headings

// RoutineDeclaration = [ ClassMethodMarker ] ( ProcedureDeclaration | FunctionDeclaration )
void TpxSimplePasPar::RoutineDeclaration() {
  PASGRAMMAR_NESTED_RULE(RoutineDeclaration);
  if (TokenID() == ptClass) ClassMethodMarker();
  switch (TokenID()) {
    case ptConstructor:
    case ptDestructor:
    case ptProcedure: ProcedureDeclaration(); break;
    case ptFunction: FunctionDeclaration(); break;
    default:
      if (TokenID() == ptIdentifier && ExID() == ptOperator)
        FunctionDeclaration();
      else
        SynError(InvalidProcedureDeclarationSection);
      break;
  }
}

// ClassMethodMarker = ptClass
void TpxSimplePasPar::ClassMethodMarker() { ExpectToken(ptClass); }

// ProcedureDeclaration = RoutineKindKeyword RoutineName [ FormalParameterList ] RoutineBody
void TpxSimplePasPar::ProcedureDeclaration() {
  RoutineKindKeyword();
  RoutineName();
  if (TokenID() == ptRoundOpen) FormalParameterList();
  RoutineBody();
}

// FunctionDeclaration = ( w:ptOperator | RoutineKindKeyword ) RoutineName [ FormalParameterList ]
//                       [ ptColon ReturnType ] RoutineBody
void TpxSimplePasPar::FunctionDeclaration() {
  if (TokenID() == ptIdentifier && ExID() == ptOperator)
    AdvanceToken();
  else
    RoutineKindKeyword();
  RoutineName();
  if (TokenID() == ptRoundOpen) FormalParameterList();
  // An implementation may repeat only the name: function F;
  if (TokenID() != ptSemiColon) {
    ExpectToken(ptColon);
    ReturnType();
  }
  RoutineBody();
}

// RoutineKindKeyword = ptConstructor | ptDestructor | ptFunction | ptProcedure
void TpxSimplePasPar::RoutineKindKeyword() {
  switch (TokenID()) {
    case ptConstructor:
    case ptDestructor:
    case ptFunction:
    case ptProcedure: AdvanceToken(); break;
    default: SynError(InvalidProcedureMethodDeclaration); break;
  }
}

// RoutineName = RoutineNameSegment
void TpxSimplePasPar::RoutineName() { RoutineNameSegment(); }

// RoutineNameSegment = ( ptIn | ptIdentifier ) [ TypeParameters ] [ ptPoint RoutineNameSegment ]
void TpxSimplePasPar::RoutineNameSegment() {
  PASGRAMMAR_NESTED_RULE(RoutineNameSegment);
  if (TokenID() == ptIn)
    AdvanceToken();
  else
    ExpectToken(ptIdentifier);
  if (TokenID() == ptLower) TypeParameters();
  if (TokenID() == ptPoint) {
    ExpectToken(ptPoint);
    RoutineNameSegment();
  }
}

// RoutineBody = [ ;? ] { RoutineDirective-or-forward ;? } [ ( AsmBlock | Block ) ;? ]
void TpxSimplePasPar::RoutineBody() {
  if (TokenID() == ptSemiColon) OptionalSemicolon();
  bool bodyExpected = true;
  while (RoutineDirectivesImpl.Contains(ExID())) {
    if (ExID() == ptExternal) {
      RoutineDirective();
      bodyExpected = false;
    } else if (ExID() == ptForward) {
      ForwardDirective();
      bodyExpected = false;
    } else {
      RoutineDirective();
    }
    if (TokenID() == ptSemiColon) OptionalSemicolon();
  }
  if (!bodyExpected) return;
  if (TokenID() == ptAsm)
    AsmBlock();
  else
    Block();
  OptionalSemicolon();
}

// ForwardDirective = any ;?
void TpxSimplePasPar::ForwardDirective() {
  AdvanceToken();
  OptionalSemicolon();
}

// InterfaceRoutineHeading = ( FunctionHeading | ProcedureHeading ) [ ;? ] { directive [ ;? ] }
void TpxSimplePasPar::InterfaceRoutineHeading() {
  switch (TokenID()) {
    case ptFunction: FunctionHeading(); break;
    case ptProcedure: ProcedureHeading(); break;
    default: SynError(InvalidExportedHeading); break;
  }
  if (TokenID() == ptSemiColon) OptionalSemicolon();
  while (RoutineDirectivesIntf.Contains(ExID())) {
    if (ExID() == ptAssembler)
      AdvanceToken();
    else if (ExID() == ptForward)
      ForwardDirective();
    else
      RoutineDirective();
    if (TokenID() == ptSemiColon) OptionalSemicolon();
  }
}

// FunctionHeading = ptFunction RoutineName [ FormalParameterList ] [ ptColon ReturnType ]
void TpxSimplePasPar::FunctionHeading() {
  ExpectToken(ptFunction);
  RoutineName();
  if (TokenID() == ptRoundOpen) FormalParameterList();
  if (TokenID() == ptColon) {
    AdvanceToken();
    ReturnType();
  }
}

// ProcedureHeading = ptProcedure RoutineName [ FormalParameterList ]
void TpxSimplePasPar::ProcedureHeading() {
  ExpectToken(ptProcedure);
  RoutineName();
  if (TokenID() == ptRoundOpen) FormalParameterList();
}

// ---------------------------------------------------------------------------
// Parameters

// FormalParameterList = ptRoundOpen FormalParameter { ;? FormalParameter } ptRoundClose
void TpxSimplePasPar::FormalParameterList() {
  ExpectToken(ptRoundOpen);
  FormalParameter();
  while (TokenID() == ptSemiColon) {
    OptionalSemicolon();
    FormalParameter();
  }
  ExpectToken(ptRoundClose);
}

// FormalParameter = { OptionalAttributes }
//                   ( ConstParameter | OutParameter | ValueParameter | InParameter | VarParameter | nothing )
void TpxSimplePasPar::FormalParameter() {
  while (TokenID() == ptSquareOpen) OptionalAttributes();
  switch (TokenID()) {
    case ptConst: ConstParameter(); break;
    case ptIdentifier:
      if (ExID() == ptOut)
        OutParameter();
      else
        ValueParameter();
      break;
    case ptIn: InParameter(); break;
    case ptVar: VarParameter(); break;
    default: break;
  }
}

// The parameter forms that begin with their keyword (already consumed by
// the caller): the names, then the type when a colon follows and, where the
// form allows one, a default value after it.
static void KeywordParameterRest(TpxSimplePasPar& Parser, bool WithDefault) {
  Parser.ParameterNameList();
  if (Parser.TokenID() != ptColon) return;
  Parser.AdvanceToken();
  Parser.ParameterType();
  if (WithDefault && Parser.TokenID() == ptEqual) {
    Parser.AdvanceToken();
    Parser.TypedConstant();
  }
}

// ConstParameter = ptConst ParameterNameList [ ptColon ParameterType [ ptEqual TypedConstant ] ]
void TpxSimplePasPar::ConstParameter() {
  ExpectToken(ptConst);
  KeywordParameterRest(*this, true);
}

// InParameter = ptIn ParameterNameList [ ptColon ParameterType [ ptEqual TypedConstant ] ]
void TpxSimplePasPar::InParameter() {
  ExpectToken(ptIn);
  KeywordParameterRest(*this, true);
}

// OutParameter = ex:ptOut ParameterNameList [ ptColon ParameterType ]
void TpxSimplePasPar::OutParameter() {
  ExpectDirectiveWord(ptOut);
  KeywordParameterRest(*this, false);
}

// VarParameter = ptVar ParameterNameList [ ptColon ParameterType ]
void TpxSimplePasPar::VarParameter() {
  ExpectToken(ptVar);
  KeywordParameterRest(*this, false);
}

// ValueParameter = ParameterNameList ptColon ParameterType [ ptEqual TypedConstant ]
void TpxSimplePasPar::ValueParameter() {
  if (TokenID() != ptIdentifier) {
    SynError(InvalidParameter);
    return;
  }
  ParameterNameList();
  ExpectToken(ptColon);
  ParameterType();
  if (TokenID() == ptEqual) {
    AdvanceToken();
    TypedConstant();
  }
}

// ParameterNameList = { OptionalAttributes } ParameterName { ptComma { OptionalAttributes } ParameterName }
void TpxSimplePasPar::ParameterNameList() {
  while (TokenID() == ptSquareOpen) OptionalAttributes();
  ParameterName();
  while (TokenID() == ptComma) {
    AdvanceToken();
    while (TokenID() == ptSquareOpen) OptionalAttributes();
    ParameterName();
  }
}

// ParameterName = ptIdentifier
void TpxSimplePasPar::ParameterName() { ExpectToken(ptIdentifier); }

// ParameterType = StructuredType | TypeReference
void TpxSimplePasPar::ParameterType() {
  if (TokenID() == ptArray)
    StructuredType();
  else
    TypeReference();
}

// ReturnType = { OptionalAttributes } TypeReference
void TpxSimplePasPar::ReturnType() {
  while (TokenID() == ptSquareOpen) OptionalAttributes();
  TypeReference();
}

// ---------------------------------------------------------------------------
// Directives

// RoutineDirective = one directive
void TpxSimplePasPar::RoutineDirective() {
  switch (GenID()) {
    case ptAbstract:
    case ptDynamic:
    case ptMessage:
    case ptOverload:
    case ptOverride:
    case ptReintroduce:
    case ptVirtual: BindingDirective(); break;
    case ptAssembler:
    case ptFinal:
    case ptExperimental:
    case ptDelayed:
    case ptStatic:
    case ptUnsafe: AdvanceToken(); break;
    case ptCdecl:
    case ptPascal:
    case ptRegister:
    case ptSafeCall:
    case ptStdcall: CallingConvention(); break;
    case ptDeprecated: DeprecatedHint(); break;
    case ptExport:
    case ptFar:
    case ptNear: SegmentDirective(); break;
    case ptExternal: ExternalDirective(); break;
    case ptInline: InlineDirective(); break;
    case ptLibrary: LibraryHint(); break;
    case ptLocal: LocalDirective(); break;
    case ptPlatform: PlatformHint(); break;
    case ptVarargs: VarArgsDirective(); break;
    default: SynError(InvalidProceduralDirective); break;
  }
}

// BindingDirective = one binding word
void TpxSimplePasPar::BindingDirective() {
  switch (ExID()) {
    case ptAbstract:
    case ptDynamic:
    case ptOverload:
    case ptOverride:
    case ptReintroduce:
    case ptVirtual: AdvanceToken(); break;
    case ptMessage: MessageDirective(); break;
    default: SynError(InvalidDirectiveBinding); break;
  }
}

// MessageDirective = any ConstantExpression
void TpxSimplePasPar::MessageDirective() {
  AdvanceToken();
  ConstantExpression();
}

// CallingConvention = one calling-convention word
void TpxSimplePasPar::CallingConvention() {
  switch (ExID()) {
    case ptCdecl:
    case ptPascal:
    case ptRegister:
    case ptSafeCall:
    case ptStdcall: AdvanceToken(); break;
    default: SynError(InvalidDirectiveCalling); break;
  }
}

// SegmentDirective = one of export, far, near
void TpxSimplePasPar::SegmentDirective() {
  switch (ExID()) {
    case ptExport:
    case ptFar:
    case ptNear: AdvanceToken(); break;
    default: SynError(InvalidDirective16Bit); break;
  }
}

// DeprecatedHint = ex:ptDeprecated [ ptStringConst ]
void TpxSimplePasPar::DeprecatedHint() {
  ExpectDirectiveWord(ptDeprecated);
  if (TokenID() == ptStringConst) AdvanceToken();
}

// InlineDirective = ptInline
void TpxSimplePasPar::InlineDirective() { ExpectToken(ptInline); }

// LibraryHint = ptLibrary
void TpxSimplePasPar::LibraryHint() { ExpectToken(ptLibrary); }

// LocalDirective = ex:ptLocal
void TpxSimplePasPar::LocalDirective() { ExpectDirectiveWord(ptLocal); }

// PlatformHint = ex:ptPlatform
void TpxSimplePasPar::PlatformHint() { ExpectDirectiveWord(ptPlatform); }

// VarArgsDirective = ex:ptVarargs
void TpxSimplePasPar::VarArgsDirective() { ExpectDirectiveWord(ptVarargs); }

// ExternalDirective = ex:ptExternal ( ;? | [ SimpleExpression ] [ w:ptDelayed ] ExternalSpecifier )
void TpxSimplePasPar::ExternalDirective() {
  ExpectDirectiveWord(ptExternal);
  if (TokenID() == ptSemiColon) {
    OptionalSemicolon();
    return;
  }
  if (ExID() != ptName) SimpleExpression();
  if (ExID() == ptDelayed) AdvanceToken();
  ExternalSpecifier();
}

// ExternalSpecifier = [ IndexSpecifier | w:ptName SimpleExpression ]
void TpxSimplePasPar::ExternalSpecifier() {
  switch (Lexer()->ExID()) {
    case ptIndex: IndexSpecifier(); break;
    case ptName:
      AdvanceToken();
      SimpleExpression();
      break;
    default: break;
  }
}

// IndexSpecifier = ex:ptIndex ConstantExpression
void TpxSimplePasPar::IndexSpecifier() {
  ExpectDirectiveWord(ptIndex);
  ConstantExpression();
}

// HintDirectives = { DeprecatedHint | any | LibraryHint | PlatformHint }
void TpxSimplePasPar::HintDirectives() {
  for (;;) {
    switch (GenID()) {
      case ptDeprecated: DeprecatedHint(); break;
      case ptExperimental: AdvanceToken(); break;
      case ptLibrary: LibraryHint(); break;
      case ptPlatform: PlatformHint(); break;
      default: return;
    }
  }
}

// ExternalOrdinal = [ ptMinus ] [ ptIdentifier | ptIntegerConst ]
void TpxSimplePasPar::ExternalOrdinal() {
  if (TokenID() == ptMinus) AdvanceToken();
  if (TokenID() == ptIdentifier || TokenID() == ptIntegerConst) AdvanceToken();
}

// SpareIdentifierRule = ptIdentifier
void TpxSimplePasPar::SpareIdentifierRule() { ExpectToken(ptIdentifier); }

// SpareEmptyRule = nothing
void TpxSimplePasPar::SpareEmptyRule() {}

// ---------------------------------------------------------------------------
// Attributes

// OptionalAttributes = AttributeSections
void TpxSimplePasPar::OptionalAttributes() { AttributeSections(); }

// AttributeSections = { AttributeSection }
void TpxSimplePasPar::AttributeSections() {
  while (TokenID() == ptSquareOpen) AttributeSection();
}

// AttributeSection = ptSquareOpen [ AttributeTarget ] AttributeList ptSquareClose
void TpxSimplePasPar::AttributeSection() {
  ExpectToken(ptSquareOpen);
  Lexer()->InitAhead();
  if (Lexer()->AheadTokenID() == ptColon) AttributeTarget();
  AttributeList();
  ExpectToken(ptSquareClose);
}

// AttributeTarget = AttributeTargetWord ptColon
void TpxSimplePasPar::AttributeTarget() {
  AttributeTargetWord();
  ExpectToken(ptColon);
}

// AttributeTargetWord = ptProperty | ptType | ptIdentifier
void TpxSimplePasPar::AttributeTargetWord() {
  if (TokenID() == ptProperty || TokenID() == ptType)
    ExpectToken(TokenID());
  else
    ExpectToken(ptIdentifier);
}

// AttributeList = Attribute { ptComma AttributeList }
void TpxSimplePasPar::AttributeList() {
  SeparatedList(*this, &TpxSimplePasPar::Attribute);
}

// Attribute = AttributeName [ AttributeArguments ]
void TpxSimplePasPar::Attribute() {
  AttributeName();
  if (TokenID() == ptRoundOpen) AttributeArguments();
}

// AttributeName = any | ptIdentifier { ptPoint ptIdentifier }
void TpxSimplePasPar::AttributeName() {
  switch (TokenID()) {
    case ptConst:
    case ptIn:
    case ptOut:
    case ptUnsafe:
    case ptVar: AdvanceToken(); break;
    default:
      ExpectToken(ptIdentifier);
      while (TokenID() == ptPoint) {
        AdvanceToken();
        ExpectToken(ptIdentifier);
      }
      break;
  }
}

// AttributeArguments = ptRoundOpen [ NamedArgumentList | PositionalArgumentList ] ptRoundClose
void TpxSimplePasPar::AttributeArguments() {
  ExpectToken(ptRoundOpen);
  if (TokenID() != ptRoundClose) {
    Lexer()->InitAhead();
    if (Lexer()->AheadTokenID() == ptEqual)
      NamedArgumentList();
    else
      PositionalArgumentList();
  }
  ExpectToken(ptRoundClose);
}

// PositionalArgumentList = PositionalArgument { ptComma PositionalArgument }
void TpxSimplePasPar::PositionalArgumentList() {
  SeparatedList(*this, &TpxSimplePasPar::PositionalArgument);
}

// NamedArgumentList = NamedArgument { ptComma NamedArgument }
void TpxSimplePasPar::NamedArgumentList() {
  SeparatedList(*this, &TpxSimplePasPar::NamedArgument);
}

// PositionalArgument = ArgumentValue
void TpxSimplePasPar::PositionalArgument() { ArgumentValue(); }

// NamedArgument = ArgumentName ptEqual ArgumentValue
void TpxSimplePasPar::NamedArgument() {
  ArgumentName();
  ExpectToken(ptEqual);
  ArgumentValue();
}

// ArgumentName = ptIdentifier
void TpxSimplePasPar::ArgumentName() { ExpectToken(ptIdentifier); }

// ArgumentValue = Expression
void TpxSimplePasPar::ArgumentValue() { Expression(); }
