// Unit PasParser: the recursive-descent parser of Delphi source. Every grammar
// rule is a virtual operation without arguments or result, so that a subclass
// hooks a construct by overriding the rule of that name.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

#include "Bramblecast.Builds.h"
#include "PasParser.Lexer.Types.h"
#include "PasParser.Lexer.h"
#include "PasParser.Types.h"
#include "System.SysUtils.h"
#include "System.h"

class TStream;
namespace PasGrammar {
struct TLookaheadMemo;
class TNestingLevel;
}  // namespace PasGrammar

// The grammar rules, in slot order.
#define PASPARSER_GRAMMAR_RULES(X) \
  X(PropertyAccessSpecifier) X(AdditiveOperator) X(AddressOperator) X(FieldWidthParameter) \
  X(AsOperator) X(AncestorList) X(AncestorType) X(AnonymousMethodExpression) \
  X(MethodReferenceType) X(ArrayConstant) X(ArrayIndexBounds) X(ArrayIndexRange) \
  X(ArrayType) X(AsmBlock) X(AssignmentOperator) X(RaiseAtClause) \
  X(Block) X(CaseElsePart) X(CaseLabel) X(CaseLabelList) \
  X(CaseBranch) X(CaseStatement) X(CharacterString) X(ClassFieldDeclaration) \
  X(ForwardClassDeclaration) X(MethodFunctionHeading) X(HelperClause) X(AncestorClause) \
  X(ClassMemberList) X(MethodDirectiveList) X(ClassMethodDeclaration) X(ClassMember) \
  X(MethodResolutionClause) X(OperatorHeading) X(MethodProcedureHeading) X(ClassScopeKeyword) \
  X(ClassConstraint) X(ClassMethodMarker) X(PropertyDeclaration) X(ClassReferenceType) \
  X(ClassType) X(TypeEndHint) X(ClassVisibility) X(CompoundStatement) \
  X(TypedConstantPart) X(ConstantDeclaration) X(UntypedConstantPart) X(ConstantExpression) \
  X(ConstantName) X(ConstantType) X(ConstantInitializer) X(TypedConstantInitializer) \
  X(ConstParameter) X(ConstructorConstraint) X(ConstructorHeading) X(ConstructorName) \
  X(ConstantSection) X(ContainsClause) X(OptionalAttributes) X(DeclarationSection) \
  X(DeclarationSections) X(Designator) X(DestructorHeading) X(DestructorName) \
  X(SegmentDirective) X(BindingDirective) X(MessageDirective) X(CallingConvention) \
  X(DeprecatedHint) X(InlineDirective) X(LibraryHint) X(LocalDirective) \
  X(PlatformHint) X(VarArgsDirective) X(ForwardDispInterfaceDeclaration) X(DispIdSpecifier) \
  X(DotOperator) X(IfElsePart) X(EmptyStatement) X(EnumeratedType) \
  X(EnumeratedValue) X(ExceptBlock) X(ExceptElsePart) X(ExceptionTypeReference) \
  X(ExceptionHandler) X(ExceptionHandlerList) X(ExceptionHandlerTarget) X(NamedExceptionVariable) \
  X(DistinctTypeKeyword) X(InterfaceRoutineHeading) X(ExportsClause) X(ExportsEntry) \
  X(ExportedRoutineName) X(ExportedRoutineNamePart) X(Expression) X(ExpressionList) \
  X(ExternalDirective) X(ExternalOrdinal) X(ExternalSpecifier) X(Factor) \
  X(RecordFieldDeclaration) X(RecordFieldList) X(FieldNameList) X(FieldName) \
  X(FileType) X(FinalizationSection) X(FinallyBlock) X(FormalParameterList) \
  X(FormalParameter) X(ForStatement) X(ForDownToPart) X(ForInitialValue) \
  X(ForInPart) X(ForToPart) X(ForwardDirective) X(FunctionHeading) \
  X(FunctionDeclaration) X(MethodIdentifier) X(RoutineBody) X(RoutineName) \
  X(GotoStatement) X(IdentifierName) X(IdentifierNameList) X(IfStatement) \
  X(ImplementationSection) X(ImplementsSpecifier) X(HeaderlessSourceFile) X(IndexSpecifier) \
  X(IndexOperator) X(InheritedStatement) X(InheritedExpression) X(InitializationSection) \
  X(InlineConstStatement) X(InlineMachineCode) X(InlineVariableDeclaration) X(InlineVarStatement) \
  X(InParameter) X(InterfaceDeclaration) X(ForwardInterfaceDeclaration) X(InterfaceGuid) \
  X(InterfaceHeritage) X(InterfaceMemberList) X(InterfaceSection) X(InterfaceType) \
  X(LabelSection) X(LabeledStatement) X(LabelIdentifier) X(LibraryFile) \
  X(LibraryBody) X(UsedUnitPath) X(UsedUnitFileName) X(UsedUnitWithPath) \
  X(ProgramUsesClause) X(RoutineKindKeyword) X(MultiplicativeOperator) X(ParameterType) \
  X(NotOperator) X(NilLiteral) X(NumberLiteral) X(ObjectConstructorHeading) \
  X(ObjectDestructorHeading) X(ObjectFieldDeclaration) X(ForwardObjectDeclaration) X(ObjectFunctionHeading) \
  X(ObjectHeritage) X(ObjectMemberList) X(ObjectMethodDirectives) X(ObjectMethodHeading) \
  X(RoutineNameSegment) X(ObjectProperty) X(ObjectPropertySpecifiers) X(ObjectProcedureHeading) \
  X(ObjectType) X(ObjectTypeEnd) X(ObjectVisibility) X(OrdinalTypeIdentifier) \
  X(OrdinalType) X(OutParameter) X(PackageFile) X(ValueParameter) \
  X(ParameterName) X(ParameterNameList) X(SourceFile) X(DereferenceOperator) \
  X(PointerType) X(RoutineDirective) X(OfObjectClause) X(ProceduralType) \
  X(RoutineDeclaration) X(ProcedureHeading) X(ProcedureDeclaration) X(ObjectProcedureName) \
  X(ProgramBlock) X(ProgramFile) X(DefaultPropertyDirective) X(PropertySignature) \
  X(PropertyName) X(PropertyParameterList) X(PropertySpecifiers) X(QualifiedIdentifier) \
  X(RaiseStatement) X(ReadAccessor) X(RealTypeIdentifier) X(RealValue) \
  X(RecordAlignment) X(AlignmentValue) X(RecordConstant) X(RecordConstraint) \
  X(RecordFieldConstant) X(RecordType) X(RecordVariant) X(RelationalOperator) \
  X(RepeatStatement) X(RequiresClause) X(RequiredPackageName) X(RequiredPackageNamePart) \
  X(SpareIdentifierRule) X(ResourceStringDeclaration) X(ResourceStringValue) X(ReturnType) \
  X(CloseParenthesis) X(OpenParenthesis) X(SetConstructor) X(SetElement) \
  X(SetType) X(SimpleExpression) X(SimpleStatement) X(ConstantStartType) \
  X(AnsiCommentRun) X(BorCommentRun) X(SlashesCommentToken) X(SpaceRun) \
  X(CommentLineBreakRun) X(LineBreakRun) X(Statement) X(DesignatorStatement) \
  X(StatementList) X(StatementSequence) X(StorageValue) X(StoredFunctionName) \
  X(DefaultSpecifier) X(NoDefaultSpecifier) X(StorageSpecifier) X(StoredSpecifier) \
  X(StringLiteralSequence) X(StringLiteralPiece) X(StringTypeIdentifier) X(StringKeyword) \
  X(StringType) X(StructuredType) X(SubrangeType) X(VariantSelector) \
  X(VariantTagName) X(VariantTagType) X(Term) X(IfThenPart) \
  X(TryStatement) X(TypedConstant) X(TypeDeclaration) X(TypeReference) \
  X(TypeDefinition) X(TypeDeclarationName) X(TypeOfType) X(TypeNamePart) \
  X(TypeArgumentList) X(HintDirectives) X(TypeParameters) X(TypeParameterGroup) \
  X(TypeParameterGroupList) X(TypeParameterNameList) X(ConstraintList) X(Constraint) \
  X(TypeSection) X(UnaryMinusOperator) X(UnitFile) X(ModuleNamePart) \
  X(ModuleName) X(UsedUnitName) X(UsedUnitList) X(UsesClause) \
  X(AbsoluteClause) X(VariableInitializer) X(VariableDeclaration) X(VariableAccess) \
  X(VariableReference) X(VariantTypeIdentifier) X(RecordVariantPart) X(VarParameter) \
  X(VariableName) X(VariableNameList) X(VariableSection) X(AutomatedSection) \
  X(PrivateSection) X(ProtectedSection) X(PublicSection) X(PublishedSection) \
  X(StrictPrivateSection) X(StrictProtectedSection) X(SpareEmptyRule) X(WhileStatement) \
  X(WithTargetList) X(WithStatement) X(WriteAccessor) X(AttributeSections) \
  X(Attribute) X(AttributeName) X(AttributeArguments) X(PositionalArgument) \
  X(NamedArgument) X(ArgumentName) X(ArgumentValue)

inline constexpr int GrammarRuleCount = 0
#define PASPARSER_COUNT_RULE(name) +1
    PASPARSER_GRAMMAR_RULES(PASPARSER_COUNT_RULE)
#undef PASPARSER_COUNT_RULE
    ;
static_assert(GrammarRuleCount == 311, "311 grammar rules");

// The rules' names, in slot order.
inline constexpr std::u16string_view GrammarRuleNames[] = {
#define PASPARSER_RULE_NAME(name) std::u16string_view(u"" #name),
    PASPARSER_GRAMMAR_RULES(PASPARSER_RULE_NAME)
#undef PASPARSER_RULE_NAME
};

// The text ends where a token is expected.
class ESyntaxError : public Exception {
 public:
  // Position (-1, -1).
  explicit ESyntaxError(std::u16string_view Msg);
  ESyntaxError(std::u16string_view Msg, TTokenPoint aPosXY);
  static ESyntaxError Create(std::u16string_view Msg) { return ESyntaxError(Msg); }
  // Msg with each "%s" replaced by the next of Args.
  static ESyntaxError CreateFmt(std::u16string_view Msg, std::initializer_list<std::u16string_view> Args);
  static ESyntaxError CreatePos(std::u16string_view Msg, TTokenPoint aPosXY) { return ESyntaxError(Msg, aPosXY); }
  TTokenPoint PosXY() const { return FPosXY; }
  void SetPosXY(TTokenPoint Value) { FPosXY = Value; }

 private:
  TTokenPoint FPosXY{-1, -1};
};

// The parser's texts.
inline constexpr std::u16string_view SExpected = u"'%s' expected found '%s'";
inline constexpr std::u16string_view SEndOfFile = u"end of file";
inline constexpr std::u16string_view SDirectiveWordPrefix = u"EX:";
inline constexpr std::u16string_view SFound = u" found ";
inline constexpr std::u16string_view SNotSupported = u"Currently not supported ";

// Fmt with each "%s" replaced by the next of Args ("%%" gives "%").
std::u16string FormatText(std::u16string_view Fmt, std::initializer_list<std::u16string_view> Args);

class TpxSimplePasPar : public TObject {
 public:
  // Creates the lexer and binds its directive events to the directive
  // handlers below (virtual calls, so overrides receive the events).
  TpxSimplePasPar();
  ~TpxSimplePasPar() override;
  TpxSimplePasPar(const TpxSimplePasPar&) = delete;
  TpxSimplePasPar& operator=(const TpxSimplePasPar&) = delete;

  // Receiver of error and not-supported messages; unassigned drops them.
  TMessageEvent OnMessage;

  TpxPasLex* Lexer() const { return FLexer.get(); }
  bool InterfaceOnly() const { return FInterfaceOnly; }
  void SetInterfaceOnly(bool Value) { FInterfaceOnly = Value; }
  int32_t LastNoJunkPos() const { return FLastNoJunkPos; }
  int32_t LastNoJunkLen() const { return FLastNoJunkLen; }

  // Passed through to the lexer.
  bool UseDefines() const { return FLexer->UseDefines(); }
  void SetUseDefines(bool Value) { FLexer->SetUseDefines(Value); }
  bool ScopedEnums() const { return FLexer->ScopedEnums(); }
  const TCommentEvent& OnComment() const { return FLexer->OnComment; }
  void SetOnComment(TCommentEvent Value) { FLexer->OnComment = std::move(Value); }
  void SetIncludeHandler(Ref<IIncludeHandler> Value) { FLexer->SetIncludeHandler(std::move(Value)); }
  void AddDefine(std::u16string_view ADefine) { FLexer->AddDefine(ADefine); }
  void RemoveDefine(std::u16string_view ADefine) { FLexer->RemoveDefine(ADefine); }
  bool IsDefined(std::u16string_view ADefine) const { return FLexer->IsDefined(ADefine); }
  void ClearDefines() { FLexer->ClearDefines(); }
  void InitDefinesDefinedByCompiler(const TBuildInfo& Build = ThisBuild()) {
    FLexer->InitDefinesDefinedByCompiler(Build);
  }

  // ---- Framework operations (virtual, in slot order) ----
  // Consumes the token of kind Token, or reports "'X' expected found 'y'"
  // and stays; at the end of the text raises ESyntaxError.
  virtual void ExpectToken(TptTokenKind Token);
  // As ExpectToken for a directive word (compares ExID; "'EX:X' expected ...").
  virtual void ExpectDirectiveWord(TptTokenKind Token);
  // Consumes the token of kind Token or raises ESyntaxError.
  virtual void ExpectTokenFatal(TptTokenKind Token);
  virtual void HandleCompilerDirective(TpxBasePasLex* Sender);
  virtual void HandleDefineDirective(TpxBasePasLex* Sender);
  virtual void HandleElseDirective(TpxBasePasLex* Sender);
  virtual void HandleEndIfDirective(TpxBasePasLex* Sender);
  virtual void HandleIfDefDirective(TpxBasePasLex* Sender);
  virtual void HandleIfNDefDirective(TpxBasePasLex* Sender);
  virtual void HandleIfOptDirective(TpxBasePasLex* Sender);
  virtual void HandleResourceDirective(TpxBasePasLex* Sender);
  virtual void HandleUnDefDirective(TpxBasePasLex* Sender);
  virtual void HandleIfDirective(TpxBasePasLex* Sender);
  virtual void HandleIfEndDirective(TpxBasePasLex* Sender);
  virtual void HandleElseIfDirective(TpxBasePasLex* Sender);
  // The lexer's next token that is not junk.
  virtual void AdvanceToken();
  // Hands leading junk to its rule and records LastNoJunkPos/Len.
  virtual void HandleJunkToken();
  // Nothing before else, end, except, finalization, finally, ")" and until;
  // otherwise ExpectToken(ptSemiColon).
  virtual void OptionalSemicolon();
  virtual TptTokenKind ExID() const;
  virtual TptTokenKind TokenID() const;
  virtual TptTokenKind GenID() const;

  // ---- Grammar rules (virtual, in slot order) ----
#define PASPARSER_DECLARE_RULE(name) virtual void name();
  PASPARSER_GRAMMAR_RULES(PASPARSER_DECLARE_RULE)
#undef PASPARSER_DECLARE_RULE

  // ---- Last slots ----
  // Reports "<kind> found <token>" as an error at the current token.
  virtual void SynError(TpxParseError Error);
  // Parses one source: decodes the stream, positions the lexer on the first
  // token and runs SourceFile. UnitName is not used.
  virtual void Run(std::u16string_view UnitName, TStream& SourceStream);

  bool InRound() const { return FInRound > 0; }
  // Gives the lookahead parser (always a plain TpxSimplePasPar) this
  // parser's lexer state.
  void InitAheadParse();
  // Runs Body on the lookahead parser, started from this parser's position,
  // and gives the kind of the token where it stopped. A lookahead that runs
  // deeper than the nesting budget allows is completed in parts, so its
  // result does not depend on how deep it started (see TNestingLevel).
  TptTokenKind RunAhead(void (*Body)(TpxSimplePasPar&));
  // RunAhead, remembered for the rest of the parse when this parser is a
  // lookahead parser: a later lookahead of the same kind (Decision) from the
  // same token of the same text, in the same bracket depth and preprocessor
  // state, takes the kind found before.
  TptTokenKind Decide(uint16_t Decision, void (*Body)(TpxSimplePasPar&));
  // Runs Body on this parser. A lookahead parser keeps the kind of the token
  // where Body stopped as what Decide(Decision, Body) finds from here.
  void RunRemembered(uint16_t Decision, void (*Body)(TpxSimplePasPar&));
  // What the lookaheads of this parse found (shared with its lookahead
  // parsers).
  PasGrammar::TLookaheadMemo& Memo();
  // Whether this parser runs ahead for another one (no messages, no tree).
  bool IsLookahead() const { return FLookahead; }

  // Grammar operations that subclasses cannot replace.
  void DesignatorSuffix();
  void AttributeSection();
  void AttributeTarget();
  void AttributeTargetWord();
  void AttributeList();
  void PositionalArgumentList();
  void NamedArgumentList();

 protected:
  // Reports a message of kind Typ at the current token, when a receiver is set.
  void ReportMessage(TMessageEventType Typ, const std::u16string& Msg);

  // The lookahead parser, created on first use and owned by this parser.
  std::unique_ptr<TpxSimplePasPar> AheadParse;
  // Depth of open round brackets.
  int32_t FInRound = 0;

 private:
  friend class PasGrammar::TNestingLevel;

  void ExpectMatch(bool Matches, TptTokenKind Token, std::u16string_view ExpectedName);
  // Ends the parse at a rule that would nest deeper than the budget: the
  // error InvalidParseFile at the current token (SynError, for a parser
  // that reports), then ESyntaxError with the same text and position.
  [[noreturn]] void StopAtNestingLimit();
  void SkipUnsupportedDirective(TpxBasePasLex* Sender);
  void SkipConditionalDirective(TpxBasePasLex* Sender);

  std::unique_ptr<TpxPasLex> FLexer;
  bool FInterfaceOnly = false;
  int32_t FLastNoJunkPos = 0;
  int32_t FLastNoJunkLen = 0;
  // What lookaheads found in this parse, shared with the lookahead parsers.
  std::shared_ptr<PasGrammar::TLookaheadMemo> FMemo;
  bool FLookahead = false;
  // The parser this one runs ahead for.
  TpxSimplePasPar* FAheadOwner = nullptr;
  // Errors and other messages reported in this parse (each bounded by
  // MaxMessages).
  int32_t FMessageCount[2] = {0, 0};

 public:
  // Messages of one kind (errors, or notes of unsupported directives) one
  // parse reports at most; the last one says that the rest of the text goes
  // unreported.
  static constexpr int32_t MaxMessages = 1000;
};

// The text of the last message of a kind that a parse reports when it has
// reached MaxMessages.
inline constexpr std::u16string_view STooManyMessages = u"Too many messages: the rest of the text is not reported";
