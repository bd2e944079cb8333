// Grammar rules of TpxSimplePasPar: the whole file, programs, libraries,
// packages and units with their sections, uses clauses, blocks and
// declaration sections, labels, constants, resource strings, variables and
// exports.
//
// Notation of the grammar lines: a token kind alone is expected (consumed,
// or reported and left current); ex:X is an expected directive word; w:X a
// directive word already recognised; "any" one token of any kind; ";?" an
// optional semicolon; [ ] optional, { } repeated, | alternatives.
#include <algorithm>
#include <vector>

#include "PasParser.Grammar.h"
#include "PasParser.h"

using namespace PasGrammar;


// ---------------------------------------------------------------------------
// The whole file

// SourceFile = HandleJunkToken ( LibraryFile | PackageFile | ProgramFile | UnitFile | HeaderlessSourceFile )
void TpxSimplePasPar::SourceFile() {
  HandleJunkToken();
  switch (GenID()) {
    case ptLibrary: LibraryFile(); break;
    case ptPackage: PackageFile(); break;
    case ptProgram: ProgramFile(); break;
    case ptUnit: UnitFile(); break;
    default: HeaderlessSourceFile(); break;
  }
}

// HeaderlessSourceFile = { RoutineDeclaration | ConstantSection | ExportsClause | StatementList
//                        | LabelSection | VariableSection | TypeSection | any } until ptNull
void TpxSimplePasPar::HeaderlessSourceFile() {
  while (TokenID() != ptNull) {
    const TParseMark mark(*Lexer());
    switch (TokenID()) {
      case ptClass:
      case ptConstructor:
      case ptDestructor:
      case ptFunction:
      case ptProcedure: RoutineDeclaration(); break;
      case ptConst:
      case ptResourcestring: ConstantSection(); break;
      case ptExports: ExportsClause(); break;
      case ptIdentifier: StatementList(); break;
      case ptLabel: LabelSection(); break;
      case ptThreadvar:
      case ptVar: VariableSection(); break;
      case ptType: TypeSection(); break;
      default: AdvanceToken(); continue;
    }
    // A construct that stopped at once on its first token: skip that token.
    if (mark.Unmoved(*Lexer())) AdvanceToken();
  }
}

// The runs of junk at the start of the text: the first token is expected
// (which moves to the next token that is no junk), further ones are stepped
// with the lexer's Next.
static void JunkRun(TpxSimplePasPar& Parser, TptTokenKind Kind) {
  Parser.ExpectToken(Kind);
  while (Parser.TokenID() == Kind) Parser.Lexer()->Next();
}

// AnsiCommentRun = ptAnsiComment { ptAnsiComment }
void TpxSimplePasPar::AnsiCommentRun() { JunkRun(*this, ptAnsiComment); }

// BorCommentRun = ptBorComment { ptBorComment }
void TpxSimplePasPar::BorCommentRun() { JunkRun(*this, ptBorComment); }

// SlashesCommentToken = ptSlashesComment
void TpxSimplePasPar::SlashesCommentToken() { ExpectToken(ptSlashesComment); }

// SpaceRun = ptSpace { ptSpace }
void TpxSimplePasPar::SpaceRun() { JunkRun(*this, ptSpace); }

// CommentLineBreakRun = ptCRLFCo { ptCRLFCo }
void TpxSimplePasPar::CommentLineBreakRun() { JunkRun(*this, ptCRLFCo); }

// LineBreakRun = ptCRLF { ptCRLF }
void TpxSimplePasPar::LineBreakRun() { JunkRun(*this, ptCRLF); }

// ---------------------------------------------------------------------------
// Programs, libraries and packages

// ProgramFile = ptProgram ModuleName [ any IdentifierNameList ptRoundClose ] ;? ProgramBlock ptPoint
void TpxSimplePasPar::ProgramFile() {
  ExpectToken(ptProgram);
  ModuleName();
  if (TokenID() == ptRoundOpen) {
    AdvanceToken();
    IdentifierNameList();
    ExpectToken(ptRoundClose);
  }
  if (InterfaceOnly()) return;
  OptionalSemicolon();
  ProgramBlock();
  ExpectToken(ptPoint);
}

// ProgramBlock = [ ProgramUsesClause ] Block
void TpxSimplePasPar::ProgramBlock() {
  if (TokenID() == ptUses) ProgramUsesClause();
  Block();
}

// LibraryFile = ptLibrary ModuleName ;? LibraryBody ptPoint
void TpxSimplePasPar::LibraryFile() {
  ExpectToken(ptLibrary);
  ModuleName();
  OptionalSemicolon();
  LibraryBody();
  ExpectToken(ptPoint);
}

// LibraryBody = [ ProgramUsesClause ] DeclarationSections ( CompoundStatement | ptEnd )
void TpxSimplePasPar::LibraryBody() {
  if (TokenID() == ptUses) ProgramUsesClause();
  DeclarationSections();
  if (TokenID() == ptBegin)
    CompoundStatement();
  else
    ExpectToken(ptEnd);
}

// PackageFile = ex:ptPackage ModuleName ;? [ RequiresClause ] [ ContainsClause ] { OptionalAttributes }
//               ptEnd ptPoint
void TpxSimplePasPar::PackageFile() {
  ExpectDirectiveWord(ptPackage);
  ModuleName();
  OptionalSemicolon();
  if (ExID() == ptRequires) RequiresClause();
  if (ExID() == ptContains) ContainsClause();
  while (Lexer()->TokenID() == ptSquareOpen) OptionalAttributes();
  ExpectToken(ptEnd);
  ExpectToken(ptPoint);
}

// RequiresClause = ex:ptRequires RequiredPackageName { ptComma RequiredPackageName } ;?
void TpxSimplePasPar::RequiresClause() {
  ExpectDirectiveWord(ptRequires);
  SeparatedList(*this, &TpxSimplePasPar::RequiredPackageName);
  OptionalSemicolon();
}

// RequiredPackageName = RequiredPackageNamePart { ptPoint RequiredPackageNamePart }
void TpxSimplePasPar::RequiredPackageName() {
  SeparatedList(*this, &TpxSimplePasPar::RequiredPackageNamePart, ptPoint);
}

// RequiredPackageNamePart = ptIdentifier
void TpxSimplePasPar::RequiredPackageNamePart() { ExpectToken(ptIdentifier); }

// ContainsClause = ex:ptContains UsedUnitWithPath { ptComma UsedUnitWithPath } ;?
void TpxSimplePasPar::ContainsClause() {
  ExpectDirectiveWord(ptContains);
  SeparatedList(*this, &TpxSimplePasPar::UsedUnitWithPath);
  OptionalSemicolon();
}

// ---------------------------------------------------------------------------
// Units and their sections

// UnitFile = ptUnit ModuleName HintDirectives ;? InterfaceSection ImplementationSection
//            ( CompoundStatement | ptEnd | InitializationSection [ FinalizationSection ] ptEnd | nothing ) ptPoint
void TpxSimplePasPar::UnitFile() {
  ExpectToken(ptUnit);
  ModuleName();
  HintDirectives();
  OptionalSemicolon();
  InterfaceSection();
  if (InterfaceOnly()) return;
  ImplementationSection();
  switch (TokenID()) {
    case ptBegin: CompoundStatement(); break;
    case ptEnd: AdvanceToken(); break;
    case ptInitialization:
      InitializationSection();
      if (TokenID() == ptFinalization) FinalizationSection();
      ExpectToken(ptEnd);
      break;
    default: break;
  }
  ExpectToken(ptPoint);
}

// ModuleName = ModuleNamePart { ptPoint ModuleNamePart }
void TpxSimplePasPar::ModuleName() {
  SeparatedList(*this, &TpxSimplePasPar::ModuleNamePart, ptPoint);
}

// ModuleNamePart = ptIdentifier
void TpxSimplePasPar::ModuleNamePart() { ExpectToken(ptIdentifier); }

// InterfaceSection = ptInterface [ UsesClause ] { InterfaceDeclaration }
void TpxSimplePasPar::InterfaceSection() {
  ExpectToken(ptInterface);
  if (TokenID() == ptUses) UsesClause();
  while (InterfaceDeclarationStart.Contains(TokenID())) InterfaceDeclaration();
}

// InterfaceDeclaration = ConstantSection | ExportsClause | InterfaceRoutineHeading | OptionalAttributes
//                      | VariableSection | TypeSection
void TpxSimplePasPar::InterfaceDeclaration() {
  switch (TokenID()) {
    case ptConst:
    case ptResourcestring: ConstantSection(); break;
    case ptExports: ExportsClause(); break;
    case ptFunction:
    case ptProcedure: InterfaceRoutineHeading(); break;
    case ptSquareOpen: OptionalAttributes(); break;
    case ptThreadvar:
    case ptVar: VariableSection(); break;
    case ptType: TypeSection(); break;
    default: SynError(InvalidInterfaceDeclaration); break;
  }
}

// ImplementationSection = ptImplementation [ UsesClause ] { DeclarationSection }
void TpxSimplePasPar::ImplementationSection() {
  ExpectToken(ptImplementation);
  if (TokenID() == ptUses) UsesClause();
  while (DeclarationStart.Contains(TokenID())) DeclarationSection();
}

// InitializationSection = ptInitialization StatementSequence
void TpxSimplePasPar::InitializationSection() {
  ExpectToken(ptInitialization);
  StatementSequence();
}

// FinalizationSection = ptFinalization StatementSequence
void TpxSimplePasPar::FinalizationSection() {
  ExpectToken(ptFinalization);
  StatementSequence();
}

// ---------------------------------------------------------------------------
// Uses clauses

// UsesClause = ptUses UsedUnitList ;?
void TpxSimplePasPar::UsesClause() {
  ExpectToken(ptUses);
  UsedUnitList();
  OptionalSemicolon();
}

// UsedUnitList = UsedUnitName { ptComma UsedUnitName }
void TpxSimplePasPar::UsedUnitList() {
  SeparatedList(*this, &TpxSimplePasPar::UsedUnitName);
}

// UsedUnitName = ModuleNamePart { ptPoint ModuleNamePart }
void TpxSimplePasPar::UsedUnitName() {
  SeparatedList(*this, &TpxSimplePasPar::ModuleNamePart, ptPoint);
}

// ProgramUsesClause = ptUses UsedUnitWithPath { ptComma UsedUnitWithPath } ;?
void TpxSimplePasPar::ProgramUsesClause() {
  ExpectToken(ptUses);
  SeparatedList(*this, &TpxSimplePasPar::UsedUnitWithPath);
  OptionalSemicolon();
}

// UsedUnitWithPath = UsedUnitFileName [ ptIn UsedUnitPath ]
void TpxSimplePasPar::UsedUnitWithPath() {
  UsedUnitFileName();
  if (Lexer()->TokenID() == ptIn) {
    AdvanceToken();
    UsedUnitPath();
  }
}

// UsedUnitFileName = UsedUnitName
void TpxSimplePasPar::UsedUnitFileName() { UsedUnitName(); }

// UsedUnitPath = ConstantExpression
void TpxSimplePasPar::UsedUnitPath() { ConstantExpression(); }

// ---------------------------------------------------------------------------
// Blocks and declaration sections

// Block = DeclarationSections ( AsmBlock | CompoundStatement )
void TpxSimplePasPar::Block() {
  PASGRAMMAR_NESTED_RULE(Block);
  DeclarationSections();
  if (TokenID() == ptAsm)
    AsmBlock();
  else
    CompoundStatement();
}

// DeclarationSections = { DeclarationSection }
void TpxSimplePasPar::DeclarationSections() {
  while (DeclarationStart.Contains(TokenID())) DeclarationSection();
}

// DeclarationSection = RoutineDeclaration | ConstantSection | ExportsClause | LabelSection
//                    | OptionalAttributes | VariableSection | TypeSection
void TpxSimplePasPar::DeclarationSection() {
  switch (TokenID()) {
    case ptClass:
    case ptConstructor:
    case ptDestructor:
    case ptFunction:
    case ptProcedure: RoutineDeclaration(); break;
    case ptConst:
    case ptResourcestring: ConstantSection(); break;
    case ptExports: ExportsClause(); break;
    case ptLabel: LabelSection(); break;
    case ptSquareOpen: OptionalAttributes(); break;
    case ptThreadvar:
    case ptVar: VariableSection(); break;
    case ptType: TypeSection(); break;
    default: SynError(InvalidDeclarationSection); break;
  }
}

// ---------------------------------------------------------------------------
// Labels, constants and resource strings

// LabelSection = ptLabel LabelIdentifier { ptComma LabelIdentifier } ;?
void TpxSimplePasPar::LabelSection() {
  ExpectToken(ptLabel);
  SeparatedList(*this, &TpxSimplePasPar::LabelIdentifier);
  OptionalSemicolon();
}

// LabelIdentifier = ptIdentifier | ptIntegerConst
void TpxSimplePasPar::LabelIdentifier() {
  if (TokenID() == ptIdentifier || TokenID() == ptIntegerConst)
    AdvanceToken();
  else
    SynError(InvalidLabelId);
}

// ConstantSection = ptConst { OptionalAttributes | ConstantDeclaration ;? }
//                 | ptResourcestring { ResourceStringDeclaration ;? }
void TpxSimplePasPar::ConstantSection() {
  if (TokenID() == ptConst) {
    AdvanceToken();
    while (TokenID() == ptIdentifier || TokenID() == ptSquareOpen) {
      if (TokenID() == ptSquareOpen) {
        OptionalAttributes();
      } else {
        ConstantDeclaration();
        OptionalSemicolon();
      }
    }
  } else if (TokenID() == ptResourcestring) {
    AdvanceToken();
    while (TokenID() == ptIdentifier) {
      ResourceStringDeclaration();
      OptionalSemicolon();
    }
  } else {
    SynError(InvalidConstSection);
  }
}

// ConstantDeclaration = ConstantName ( TypedConstantPart | UntypedConstantPart ) HintDirectives
void TpxSimplePasPar::ConstantDeclaration() {
  ConstantName();
  switch (TokenID()) {
    case ptColon: TypedConstantPart(); break;
    case ptEqual: UntypedConstantPart(); break;
    default: SynError(InvalidConstantDeclaration); break;
  }
  HintDirectives();
}

// ConstantName = ptIdentifier
void TpxSimplePasPar::ConstantName() { ExpectToken(ptIdentifier); }

// TypedConstantPart = ptColon ConstantType ptEqual TypedConstantInitializer
void TpxSimplePasPar::TypedConstantPart() {
  ExpectToken(ptColon);
  ConstantType();
  ExpectToken(ptEqual);
  TypedConstantInitializer();
}

// UntypedConstantPart = ptEqual ConstantInitializer
void TpxSimplePasPar::UntypedConstantPart() {
  ExpectToken(ptEqual);
  ConstantInitializer();
}

// ConstantType = TypeDefinition
void TpxSimplePasPar::ConstantType() { TypeDefinition(); }

// ConstantInitializer = Expression
void TpxSimplePasPar::ConstantInitializer() { Expression(); }

// TypedConstantInitializer = TypedConstant
void TpxSimplePasPar::TypedConstantInitializer() { TypedConstant(); }

// ConstantExpression = SimpleExpression
void TpxSimplePasPar::ConstantExpression() { SimpleExpression(); }

// ResourceStringDeclaration = ConstantName ptEqual ResourceStringValue HintDirectives
void TpxSimplePasPar::ResourceStringDeclaration() {
  ConstantName();
  ExpectToken(ptEqual);
  ResourceStringValue();
  HintDirectives();
}

// ResourceStringValue = CharacterString { ptPlus CharacterString }
void TpxSimplePasPar::ResourceStringValue() {
  SeparatedList(*this, &TpxSimplePasPar::CharacterString, ptPlus);
}


// Where the scan of TypedConstant from the ( current at Parser stops:
// 1. the scan starts at the token after the (;
// 2. it stops at any of ScanStops, except inside brackets it meets, which
//    it skips to the matching ) (stepping over that too), stopping only at
//    one of NestedStops on the way; ) on its own is stepped over;
// 3. the token where it stops decides.
// A scan passes the ( of every nested value, and a scan started at such a (
// runs along the same tokens: it stands outside brackets wherever the depth
// is the least since that (. So one pass decides every ( it meets, and the
// later TypedConstant of a nested value takes what was found; the scans of
// a whole table cost its length once.
static TptTokenKind TypedConstantStop(TpxSimplePasPar& Parser) {
  static constexpr TptTokenKindSet ScanStops = {ptAnd,  ptBegin, ptCase, ptColon, ptElse, ptEnd,  ptIf,
                                                ptMinus, ptNull, ptOr,   ptPlus,  ptShl,  ptShr,  ptSlash,
                                                ptStar, ptWhile, ptWith, ptXor,   ptSemiColon};
  static constexpr TptTokenKindSet NestedStops = {ptBegin, ptCase, ptElse, ptEnd, ptIf, ptNull, ptWhile, ptWith};
  TpxPasLex& lex = *Parser.Lexer();
  TLookaheadMemo& memo = Parser.Memo();
  const TMemoKey start = memo.KeyOf(lex, 0, msAheadTypedConstant);
  if (start.Text) {
    if (const TptTokenKind* known = memo.LastScan.Find(start)) return *known;
    if (const TptTokenKind* known = memo.Decisions.Find(start)) return *known;
  }
  lex.InitAhead();
  const TpxBasePasLex& ahead = *lex.AheadLex();
  // The ( whose scans go on, innermost last, in groups of those that stand
  // outside brackets at the same depth (Level); the first is the one of
  // this call.
  std::vector<TMemoKey> open{start};
  struct TGroup {
    int32_t Level;
    size_t First;
  };
  std::vector<TGroup> groups{{1, 0}};
  int32_t depth = 1;
  TptTokenKind stop = ptNull;
  // The ( of this call is kept only for the parser a lookahead parser runs
  // for; this parser passes it once.
  const size_t firstKept = Parser.IsLookahead() ? 0 : 1;
  // What this scan decides goes into a list of its own, in the order of
  // the text; the list of the scan before goes into the table.
  std::vector<std::pair<TMemoKey, TptTokenKind>> decided;
  auto settle = [&](size_t first, TptTokenKind k) {
    if (first == 0) stop = k;
    for (size_t i = std::max(first, firstKept); i < open.size(); ++i)
      if (open[i].Text) decided.emplace_back(open[i], k);
    open.resize(first);
  };
  // Where a value can start: a ( after one of these; any other ( (a call's,
  // an operand's) is passed without being kept.
  static constexpr TptTokenKindSet ValueStarts = {ptRoundOpen, ptComma, ptDotDot, ptColon, ptEqual};
  TptTokenKind before = ptRoundOpen;
  TptTokenKind k = lex.AheadTokenID();
  for (;;) {
    if (NestedStops.Contains(k)) {
      settle(0, k);
      break;
    }
    if (ScanStops.Contains(k)) {
      if (groups.back().Level == depth) {
        settle(groups.back().First, k);
        groups.pop_back();
        if (groups.empty()) break;
      }
    } else if (k == ptRoundOpen) {
      ++depth;
      groups.push_back({depth, open.size()});
      open.push_back(ValueStarts.Contains(before) ? memo.KeyOf(ahead, 0, msAheadTypedConstant) : TMemoKey{});
    } else if (k == ptRoundClose) {
      --depth;
      size_t first = open.size();
      while (!groups.empty() && groups.back().Level >= depth) {
        first = groups.back().First;
        groups.pop_back();
      }
      if (first < open.size()) groups.push_back({depth, first});
    }
    before = k;
    lex.AheadNext();
    k = lex.AheadTokenID();
  }
  if (!decided.empty()) {
    TScanDecisions& last = memo.LastScan;
    for (size_t i = 0; i < last.Keys.size(); ++i) memo.Decisions.Insert(last.Keys[i], last.Kinds[i]);
    std::sort(decided.begin(), decided.end(),
              [](const auto& a, const auto& b) { return a.first.Run < b.first.Run; });
    last.Keys.clear();
    last.Kinds.clear();
    last.Next = 0;
    // A scan stays in the text it started in (the lookahead lexer ends with
    // its buffer).
    for (const auto& [key, kind] : decided) {
      last.Keys.push_back(key);
      last.Kinds.push_back(kind);
    }
  }
  return stop;
}

// TypedConstant = ConstantExpression | ArrayConstant | RecordConstant | nothing
// A value in parentheses is told apart by scanning ahead without consuming:
// the token where the scan stops decides.
void TpxSimplePasPar::TypedConstant() {
  PASGRAMMAR_NESTED_RULE(TypedConstant);
  if (TokenID() != ptRoundOpen) {
    ConstantExpression();
    return;
  }
  static constexpr TptTokenKindSet ExpressionOperators = {ptPlus, ptMinus, ptAnd, ptOr, ptSlash,
                                                          ptShl,  ptShr,   ptStar, ptXor};
  const TptTokenKind k = TypedConstantStop(*this);
  if (ExpressionOperators.Contains(k))
    ConstantExpression();
  else if (k == ptColon)
    RecordConstant();
  else if (k != ptNull)
    ArrayConstant();
}

// ArrayConstant = ptRoundOpen TypedConstant [ ptDotDot TypedConstant ]
//                 { ptComma TypedConstant [ ptDotDot TypedConstant ] } ptRoundClose
void TpxSimplePasPar::ArrayConstant() {
  ExpectToken(ptRoundOpen);
  TypedConstant();
  if (TokenID() == ptDotDot) {
    AdvanceToken();
    TypedConstant();
  }
  while (TokenID() == ptComma) {
    AdvanceToken();
    TypedConstant();
    if (TokenID() == ptDotDot) {
      AdvanceToken();
      TypedConstant();
    }
  }
  ExpectToken(ptRoundClose);
}

// RecordConstant = ptRoundOpen RecordFieldConstant { ;? [ RecordFieldConstant ] } ptRoundClose
void TpxSimplePasPar::RecordConstant() {
  ExpectToken(ptRoundOpen);
  RecordFieldConstant();
  while (TokenID() == ptSemiColon) {
    OptionalSemicolon();
    if (TokenID() != ptRoundClose) RecordFieldConstant();
  }
  ExpectToken(ptRoundClose);
}

// RecordFieldConstant = ptIdentifier ptColon TypedConstant
void TpxSimplePasPar::RecordFieldConstant() {
  ExpectToken(ptIdentifier);
  ExpectToken(ptColon);
  TypedConstant();
}

// ---------------------------------------------------------------------------
// Variables

// VariableSection = ( ptVar | ptThreadvar ) { OptionalAttributes | VariableDeclaration ;? }
void TpxSimplePasPar::VariableSection() {
  if (TokenID() == ptVar || TokenID() == ptThreadvar)
    AdvanceToken();
  else
    SynError(InvalidVarSection);
  while (TokenID() == ptIdentifier || TokenID() == ptSquareOpen) {
    if (TokenID() == ptSquareOpen) {
      OptionalAttributes();
    } else {
      VariableDeclaration();
      OptionalSemicolon();
    }
  }
}

// VariableDeclaration = VariableNameList ptColon TypeDefinition HintDirectives
//                       [ AbsoluteClause | VariableInitializer ] HintDirectives
void TpxSimplePasPar::VariableDeclaration() {
  VariableNameList();
  ExpectToken(ptColon);
  TypeDefinition();
  HintDirectives();
  if (GenID() == ptAbsolute)
    AbsoluteClause();
  else if (GenID() == ptEqual)
    VariableInitializer();
  HintDirectives();
}

// VariableNameList = VariableName { ptComma VariableName }
void TpxSimplePasPar::VariableNameList() {
  SeparatedList(*this, &TpxSimplePasPar::VariableName);
}

// VariableName = ptIdentifier
void TpxSimplePasPar::VariableName() { ExpectToken(ptIdentifier); }

// AbsoluteClause = ex:ptAbsolute ConstantInitializer
void TpxSimplePasPar::AbsoluteClause() {
  ExpectDirectiveWord(ptAbsolute);
  ConstantInitializer();
}

// VariableInitializer = ptEqual TypedConstantInitializer
void TpxSimplePasPar::VariableInitializer() {
  ExpectToken(ptEqual);
  TypedConstantInitializer();
}

// ---------------------------------------------------------------------------
// Exports

// ExportsClause = ptExports ExportsEntry { ptComma ExportsEntry } ;?
void TpxSimplePasPar::ExportsClause() {
  ExpectToken(ptExports);
  SeparatedList(*this, &TpxSimplePasPar::ExportsEntry);
  OptionalSemicolon();
}

// ExportsEntry = ExportedRoutineName [ FormalParameterList ] [ w:ptIndex ptIntegerConst ]
//                [ w:ptName SimpleExpression ] [ w:ptResident ]
void TpxSimplePasPar::ExportsEntry() {
  ExportedRoutineName();
  if (TokenID() == ptRoundOpen) FormalParameterList();
  if (Lexer()->ExID() == ptIndex) {
    AdvanceToken();
    ExpectToken(ptIntegerConst);
  }
  if (Lexer()->ExID() == ptName) {
    AdvanceToken();
    SimpleExpression();
  }
  if (Lexer()->ExID() == ptResident) AdvanceToken();
}

// ExportedRoutineName = ExportedRoutineNamePart { ptPoint ExportedRoutineNamePart }
void TpxSimplePasPar::ExportedRoutineName() {
  SeparatedList(*this, &TpxSimplePasPar::ExportedRoutineNamePart, ptPoint);
}

// ExportedRoutineNamePart = ptIdentifier
void TpxSimplePasPar::ExportedRoutineNamePart() { ExpectToken(ptIdentifier); }
