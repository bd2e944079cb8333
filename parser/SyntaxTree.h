// Unit SyntaxTree: the tree builder, a parser that turns one parse into a
// tree of syntax nodes, and the fixed attribute value texts of that tree.
//
// The builder's rule overrides share one pattern: push a node for the
// construct onto a stack of current parents, run the base parser's rule,
// pop; nodes made meanwhile become children of the node on top. The
// overrides are spread over files by concern:
//   SyntaxTree.cpp               the node stack, Run, messages, comments and
//                                the helpers the overrides share
//   SyntaxTree.Declarations.cpp  files, sections, declarations, routines
//   SyntaxTree.Types.cpp         types, classes, records, properties,
//                                generics and custom attributes
//   SyntaxTree.Statements.cpp    statements, expressions and literals
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <iterator>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Bramblecast.Builds.h"
#include "SyntaxTree.Classes.h"
#include "SyntaxTree.PasParserEx.h"

#define ATTRIBUTE_VALUE_LIST(X)                                                                  \
  X(atAsm) X(atTrue) X(atFunction) X(atProcedure) X(atClassOf) X(atClass) X(atConst)            \
  X(atConstructor) X(atDestructor) X(atEnum) X(atInterface) X(atNil) X(atNumeric) X(atOut)      \
  X(atPointer) X(atName) X(atString) X(atSubRange) X(atVar) X(atDispInterface) X(atVarargs)     \
  X(atExternal)

#define ATTRIBUTE_VALUE_ENUMERATOR(name) name,
#define ATTRIBUTE_VALUE_ENUM_NAME(name) #name,

enum TAttributeValue : uint8_t { ATTRIBUTE_VALUE_LIST(ATTRIBUTE_VALUE_ENUMERATOR) };

inline constexpr std::string_view AttributeValueNames[] = {ATTRIBUTE_VALUE_LIST(ATTRIBUTE_VALUE_ENUM_NAME)};
static_assert(std::size(AttributeValueNames) == 22, "22 attribute values");
inline constexpr int AttributeValueCount = static_cast<int>(std::size(AttributeValueNames));

constexpr std::string_view AttributeValueName(TAttributeValue v) { return AttributeValueNames[v]; }

namespace SyntaxTreeDetail {
// Storage of the attribute texts, filled at compile time.
struct TAttributeValueTextData {
  char16_t Text[AttributeValueCount][24];
  size_t Length[AttributeValueCount];
};
inline constexpr TAttributeValueTextData AttributeValueTexts = [] {
  TAttributeValueTextData data{};
  for (int i = 0; i < AttributeValueCount; ++i) {
    std::string_view name = AttributeValueNames[i].substr(2);
    for (size_t k = 0; k < name.size(); ++k) {
      char c = name[k];
      data.Text[i][k] = static_cast<char16_t>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    data.Length[i] = name.size();
  }
  return data;
}();
}  // namespace SyntaxTreeDetail

// The attribute texts: each value's name lower-cased without its leading "at"
// ("classof", "subrange"), indexed by TAttributeValue. Built at compile time,
// so it is ready before any code of the library runs.
inline constexpr std::array<std::u16string_view, AttributeValueCount> AttributeValues = [] {
  std::array<std::u16string_view, AttributeValueCount> texts{};
  for (int i = 0; i < AttributeValueCount; ++i)
    texts[i] = std::u16string_view(SyntaxTreeDetail::AttributeValueTexts.Text[i],
                                   SyntaxTreeDetail::AttributeValueTexts.Length[i]);
  return texts;
}();

// ---- The tree builder ---------------------------------------------------------

// A parse that failed: the message and position of the first error, with
// the tree built up to it. The tree is shared, so copies of the exception
// share it and it goes with the last of them; a caller that keeps the tree
// copies the pointer.
class ESyntaxTreeException : public EParserException {
 public:
  ESyntaxTreeException(int32_t Line, int32_t Col, std::u16string FileName, std::u16string_view Msg,
                       TSyntaxNodeSharedPtr SyntaxTree)
      : EParserException(Line, Col, std::move(FileName), Msg), FSyntaxTree(std::move(SyntaxTree)) {}
  const TSyntaxNodeSharedPtr& SyntaxTree() const { return FSyntaxTree; }
  void SetSyntaxTree(TSyntaxNodeSharedPtr Value) { FSyntaxTree = std::move(Value); }

 private:
  TSyntaxNodeSharedPtr FSyntaxTree;
};

// Gives Node the lexer's current token position and the current buffer's
// file name.
void AssignLexerPositionToNode(const TPasLexer& Lexer, TSyntaxNode& Node);

// The builder's stack of current parents. It owns none of the nodes: those
// in the tree belong to their parents, scratch nodes to the rule that made
// them, raw nodes (see TCollect) to the stack. Every node it makes or
// pushes takes the lexer's current position.
class TNodeStack {
 public:
  explicit TNodeStack(const TPasLexer* Lexer);
  ~TNodeStack() { FreeRawNodes(0); }

  // An expression or a statement collecting its raw nodes while its rule
  // runs: the nodes made while its node is the top go to one flat list of
  // raw nodes that the stack keeps for all open ones, not to the node's
  // children, so that they are not added there only to be taken out again.
  // A raw node in that list is no node's child; its ParentNode is none of
  // the tree's. With FirstInNode the first raw node goes to the node's
  // children, where a lone operand, the most common expression, stays; a
  // second one moves it to the list. The collection ends with End, or with
  // this object, which frees the raw nodes that are left (those of a rule
  // that raised).
  class TCollect {
   public:
    TCollect(TNodeStack& Stack, TSyntaxNode* Node, bool FirstInNode)
        : FStack(Stack),
          FNode(Node),
          FOuter(std::exchange(Stack.FCollecting, Node)),
          FOuterFirstInNode(std::exchange(Stack.FFirstInNode, FirstInNode)),
          FFirst(Stack.RawNodes().size()) {}
    // Most collections end having left nothing: nothing to free then.
    [[gnu::always_inline]] ~TCollect() {
      if (FStack.FCollecting == FNode || FStack.RawNodes().size() > FFirst) Free();
    }
    TCollect(const TCollect&) = delete;
    TCollect& operator=(const TCollect&) = delete;

    // The nodes made from now on go where they would without this one.
    void End() {
      if (FStack.FCollecting != FNode) return;  // ended before
      FInNode = FStack.FFirstInNode && FNode->HasChildren();
      FStack.FCollecting = FOuter;
      FStack.FFirstInNode = FOuterFirstInNode;
    }
    // End, and the raw nodes left go.
    [[gnu::noinline]] void Free() {
      End();
      FStack.FreeRawNodes(FFirst);
    }
    // After End: whether the one raw node there is stands as the node's
    // child.
    bool InNode() const { return FInNode; }
    // After End: the node's raw nodes in order (one that stood as the
    // node's child taken back); a conversion takes them out.
    std::span<TSyntaxNodePtr> Nodes() {
      if (FInNode) {
        FStack.TakeFirstRawNode(*FNode);
        FInNode = false;
      }
      TChildList& raw = FStack.RawNodes();
      return {raw.begin() + FFirst, raw.end()};
    }

   private:
    TNodeStack& FStack;
    TSyntaxNode* FNode;
    TSyntaxNode* FOuter;
    bool FOuterFirstInNode;
    bool FInNode = false;
    size_t FFirst;
  };
  // Node, the last node made with Parent on top (whose raw nodes, if it
  // collected any, are gone), goes with its subtree.
  void DeleteLastChild(TSyntaxNode& Parent, const TSyntaxNode* Node);
  // A closing bracket as the top's last child. Among raw nodes one node of
  // the stack's own stands for every closing bracket: the conversion only
  // matches it with its opening bracket, and no tree ever holds one.
  void AddClosingBracket();

  int Count() const { return static_cast<int>(FCount); }
  // Pushes an existing node (a root or a scratch node), adding it nowhere.
  TSyntaxNode* Push(TSyntaxNode* Node);
  // The same, the node's position left as it is.
  void PushAsIs(TSyntaxNode* Node) {
    if (FCount == FNodes.size()) Grow();
    FNodes[FCount++] = Node;
  }
  // Node, a plain node that collected the parts of a construct, becomes the
  // construct's node of kind Typ.
  static void Retype(TSyntaxNode& Node, TSyntaxNodeType Typ) { Node.FTyp = Typ; }
  // A new node of kind Typ as the top's last child, pushed.
  TSyntaxNode* Push(TSyntaxNodeType Typ) { return PushNew<TSyntaxNode>(Typ); }
  TSyntaxNode* PushCompoundSyntaxNode(TSyntaxNodeType Typ) { return PushNew<TCompoundSyntaxNode>(Typ); }
  TSyntaxNode* PushValuedNode(TSyntaxNodeType Typ, std::u16string_view Value) {
    return PushNew<TValuedSyntaxNode>(Typ, Value);
  }
  // A new node of kind Typ as the top's last child, not pushed. These are
  // in line: the rules make every node through them.
  TSyntaxNode* AddChild(TSyntaxNodeType Typ) {
    const auto make = [this, Typ] { return Target()->AddNewChild<TSyntaxNode>(Typ, CurrentPlace()); };
    if (!NameIsCurrent()) [[unlikely]]
      return Renamed(make);
    return make();
  }
  // Adds Node as the top's last child; its position stays.
  TSyntaxNode* AddChild(TSyntaxNodePtr Node);
  TSyntaxNode* AddValuedChild(TSyntaxNodeType Typ, std::u16string_view Value) {
    const auto make = [this, Typ, Value] { return Target()->AddNewChild<TValuedSyntaxNode>(Typ, Value, CurrentPlace()); };
    if (!NameIsCurrent()) [[unlikely]]
      return Renamed(make);
    return make();
  }
  // The same with attribute Key set to Text, as SetAttribute would.
  TSyntaxNode* AddNamedChild(TSyntaxNodeType Typ, TAttributeName Key, std::u16string_view Text) {
    const auto make = [this, Typ, Key, Text] { return Target()->AddNewNamedChild(Typ, Key, Text, CurrentPlace()); };
    if (!NameIsCurrent()) [[unlikely]]
      return Renamed(make);
    return make();
  }
  // The top node, removed or not; an empty stack is an assertion failure.
  TSyntaxNode* Pop() {
    TSyntaxNode* node = Peek();
    --FCount;
    return node;
  }
  TSyntaxNode* Peek() const {
    if (FCount == 0) RaiseEmpty();
    return FNodes[FCount - 1];
  }
  void Clear() {
    FCount = 0;
    FNameKey = NoNameKey();
    FPlace.ArenaName = nullptr;
    FPlace.Arena = nullptr;
    FFileName = nullptr;
    FCollecting = nullptr;
    FFirstInNode = false;
    FreeRawNodes(0);
  }

  // Gives Node the lexer's current position and file name, as
  // AssignLexerPositionToNode does; nodes from one file share its name.
  void AssignPosition(TSyntaxNode& Node) {
    const TSyntaxNode::TNewNodePlace& place = Place();
    Node.SetCol(place.Col);
    Node.SetLine(place.Line);
    Node.SetFileName(place.ArenaName, *place.Name);
  }
  // The lexer's current file name, held in common (null for none).
  const TSharedFileName& CurrentFileName() const { return FLexer->Buffer()->Name; }

 private:
  [[noreturn]] static void RaiseEmpty();
  // Whether FPlace names the lexer's current file and has its arena.
  bool NameIsCurrent() const { return CurrentFileName().get() == FNameKey; }
  void RenewName() {
    FFileName = CurrentFileName();
    FPlace.ArenaName = TSyntaxNode::ArenaFileNameFor(FFileName);
    FPlace.Arena = FPlace.ArenaName || !FFileName ? TSyntaxNode::ArenaOfThisThread() : nullptr;
    FNameKey = FPlace.Arena ? FFileName.get() : NoNameKey();
  }
  // A key no file name has (not even none): the name is to be found again.
  static const std::u16string* NoNameKey() { return reinterpret_cast<const std::u16string*>(uintptr_t(1)); }
  // Where a node made now stands, in FPlace: a member, not a local, so
  // that the calls that make a node from it can be tail calls. Only when
  // NameIsCurrent.
  const TSyntaxNode::TNewNodePlace& CurrentPlace() {
    const TTokenPoint p = FLexer->PosXY();
    FPlace.Line = p.Y;
    FPlace.Col = p.X;
    return FPlace;
  }
  const TSyntaxNode::TNewNodePlace& Place() {
    if (!NameIsCurrent()) RenewName();
    return CurrentPlace();
  }
  // Make() after RenewName: kept out of the callers, so that their common
  // path makes no call but the last and needs no frame. The name may stay
  // not current (no arena, or no room in it for more names): Make does not
  // ask again.
  template <typename TMake>
  [[gnu::noinline]] TSyntaxNode* Renamed(TMake Make) {
    RenewName();
    return Make();
  }
  // The node a node made now joins: the top, or the holder of the raw
  // nodes while the top collects them.
  TSyntaxNode* Target() {
    TSyntaxNode* top = Peek();
    if (top != FCollecting) return top;
    if (FFirstInNode) return FirstInNodeTarget(*top);
    return &FRaw;
  }
  // Target while the top collects its first raw node in its children: the
  // top for that node, else the list, to which the first then moves.
  TSyntaxNode* FirstInNodeTarget(TSyntaxNode& Top);
  // Moves Node's only child, its first raw node, to the end of the list.
  void TakeFirstRawNode(TSyntaxNode& Node);
  TChildList& RawNodes() { return FRaw.FChildNodes; }
  // Frees the raw nodes from the First on; the node that stands for the
  // closing brackets among them is only let go.
  void FreeRawNodes(size_t First) {
    TChildList& raw = RawNodes();
    for (; !FClosingBrackets.empty() && FClosingBrackets.back() >= First; FClosingBrackets.pop_back())
      (void)(raw.begin() + FClosingBrackets.back())->release();
    raw.truncate(First);
  }
  // A new node of class T (with its value, for a valued one) as the top's
  // last child, pushed.
  template <typename T, typename... TValue>
  TSyntaxNode* PushNew(TSyntaxNodeType Typ, TValue... Value) {
    if (!NameIsCurrent() || FCount == FNodes.size()) [[unlikely]]
      return PushNewReady<T>(Typ, Value...);
    return MakeAndPush<T>(Typ, Value...);
  }
  // PushNew with the name renewed and room made first, kept out of it so
  // that its common path saves few registers.
  template <typename T, typename... TValue>
  [[gnu::noinline]] TSyntaxNode* PushNewReady(TSyntaxNodeType Typ, TValue... Value) {
    if (!NameIsCurrent()) RenewName();
    if (FCount == FNodes.size()) Grow();
    return MakeAndPush<T>(Typ, Value...);
  }
  // Makes the node and pushes it, the name current or renewed and room made.
  template <typename T, typename... TValue>
  [[gnu::always_inline]] TSyntaxNode* MakeAndPush(TSyntaxNodeType Typ, TValue... Value) {
    TSyntaxNode* node = Target()->AddNewChild<T>(Typ, Value..., CurrentPlace());
    FNodes[FCount++] = node;
    return node;
  }
  // More room for nodes.
  void Grow() { FNodes.resize(FNodes.empty() ? 64 : FNodes.size() * 2); }

  // The wrapper's lexer, held directly: every node asks it for its place.
  const TpxPasLex* FLexer;  // not owned
  // The stack: the first FCount of FNodes, the rest room for more.
  std::vector<TSyntaxNode*> FNodes;
  size_t FCount = 0;
  // The file named last, held, and its key (NoNameKey until it is found).
  const std::u16string* FNameKey = NoNameKey();
  TSharedFileName FFileName;
  // What Place gave last: the arena's name for that file and that arena,
  // which the run's nodes come from, valid until Clear, which each run
  // calls first (so that the arena's scope, the run's, is alive); only the
  // position changes until the name is found again.
  TSyntaxNode::TNewNodePlace FPlace{0, 0, nullptr, &FFileName, nullptr};
  // The node collecting raw nodes (see TCollect), the innermost one, and
  // whether its first one is still to go to or stands in its children.
  TSyntaxNode* FCollecting = nullptr;
  bool FFirstInNode = false;
  // Holds the raw nodes of the open collections in one list, each
  // collection's after those of the one it lies in. It is in no tree and
  // no arena, so that a node joining it counts as no tree's child.
  TSyntaxNode FRaw{ntUnknown};
  // Stands for each closing bracket among the raw nodes (see
  // AddClosingBracket), where they stand in their list, in order; no raw
  // node owns it.
  TSyntaxNode FClosingBracket{ntRoundClose};
  std::vector<size_t> FClosingBrackets;
};

// The rules the builder overrides.
#define SYNTAXTREE_BUILDER_RULES(X)                                                                     \
  /* files, sections, uses, requires, contains, exports */                                          \
  X(UnitFile) X(ModuleName) X(ModuleNamePart) X(InterfaceSection) X(ImplementationSection)          \
  X(InitializationSection) X(FinalizationSection) X(UsesClause) X(ProgramUsesClause) X(UsedUnitName) \
  X(UsedUnitWithPath) X(ContainsClause) X(RequiresClause) X(RequiredPackageName)                    \
  X(RequiredPackageNamePart) X(ExportsClause) X(ExportsEntry) X(ExportedRoutineName)                \
  X(ExportedRoutineNamePart)                                                                        \
  /* constants, variables, type sections */                                                         \
  X(ConstantSection) X(ConstantDeclaration) X(ConstantName) X(ConstantInitializer)                  \
  X(TypedConstantInitializer) X(ArrayConstant) X(RecordFieldConstant) X(ResourceStringDeclaration)  \
  X(ResourceStringValue) X(VariableSection) X(VariableDeclaration) X(VariableName) X(AbsoluteClause) \
  X(TypeSection) X(TypeDeclaration) X(ForwardClassDeclaration) X(ForwardInterfaceDeclaration)       \
  X(ForwardDispInterfaceDeclaration)                                                                \
  /* routines, parameters, directives */                                                            \
  X(RoutineDeclaration) X(ClassMethodDeclaration) X(InterfaceRoutineHeading) X(ClassMethodMarker)   \
  X(ClassScopeKeyword) X(RoutineKindKeyword) X(ProcedureDeclaration) X(FunctionHeading)             \
  X(ProcedureHeading) X(MethodFunctionHeading) X(MethodProcedureHeading) X(ConstructorName)         \
  X(DestructorName) X(RoutineName) X(RoutineNameSegment) X(MethodIdentifier)                        \
  X(MethodResolutionClause) X(FormalParameterList) X(PropertyParameterList) X(ConstParameter)       \
  X(VarParameter) X(OutParameter) X(ValueParameter) X(ParameterName) X(ReturnType)                  \
  X(BindingDirective) X(MessageDirective) X(CallingConvention) X(InlineDirective)                   \
  X(VarArgsDirective) X(ExternalDirective) X(IndexSpecifier)                                        \
  /* types and generics */                                                                          \
  X(TypeReference) X(TypeNamePart) X(TypeArgumentList) X(TypeParameters) X(TypeParameterGroup)      \
  X(ConstraintList) X(ClassConstraint) X(ConstructorConstraint) X(RecordConstraint)                 \
  X(StructuredType) X(ArrayIndexBounds) X(ArrayIndexRange) X(SubrangeType) X(EnumeratedType)        \
  X(PointerType) X(ProceduralType) X(ConstantStartType) X(ClassReferenceType) X(ClassType)          \
  X(RecordType) X(InterfaceType) X(InterfaceGuid) X(HelperClause) X(AlignmentValue)                 \
  X(ClassFieldDeclaration) X(FieldName) X(StrictPrivateSection) X(PrivateSection)                   \
  X(StrictProtectedSection) X(ProtectedSection) X(PublicSection) X(PublishedSection)                \
  /* properties and custom attributes */                                                            \
  X(PropertyDeclaration) X(PropertyName) X(PropertyAccessSpecifier) X(DefaultSpecifier)             \
  X(ImplementsSpecifier) X(AttributeSections) X(Attribute) X(AttributeName) X(AttributeArguments)   \
  X(PositionalArgument) X(NamedArgument) X(ArgumentName) X(ArgumentValue)                           \
  /* statements */                                                                                  \
  X(CompoundStatement) X(StatementSequence) X(AsmBlock) X(SimpleStatement) X(AssignmentOperator)    \
  X(GotoStatement) X(LabelIdentifier) X(EmptyStatement) X(InheritedStatement) X(RaiseStatement)     \
  X(RaiseAtClause) X(IfStatement) X(IfThenPart) X(IfElsePart) X(CaseStatement) X(CaseBranch)        \
  X(CaseLabelList) X(CaseLabel) X(CaseElsePart) X(ForStatement) X(ForInitialValue) X(ForToPart)     \
  X(ForDownToPart) X(ForInPart) X(InlineVariableDeclaration) X(InlineVarStatement) X(WhileStatement) \
  X(RepeatStatement) X(WithStatement) X(WithTargetList) X(TryStatement) X(ExceptBlock)              \
  X(ExceptionHandler) X(NamedExceptionVariable) X(ExceptElsePart) X(FinallyBlock)                   \
  /* expressions, operators, operands */                                                            \
  X(Expression) X(ConstantExpression) X(ExpressionList) X(AdditiveOperator)                         \
  X(MultiplicativeOperator) X(RelationalOperator) X(AsOperator) X(UnaryMinusOperator) X(NotOperator) \
  X(AddressOperator) X(DereferenceOperator) X(DotOperator) X(IndexOperator) X(OpenParenthesis)      \
  X(CloseParenthesis) X(FieldWidthParameter) X(IdentifierName) X(NumberLiteral) X(NilLiteral)       \
  X(StringLiteralSequence) X(StringLiteralPiece) X(StringKeyword) X(SetConstructor) X(SetElement)   \
  X(AnonymousMethodExpression) X(InheritedExpression)

class TPasSyntaxTreeBuilder : public TpxSimplePasParEx {
 public:
  TPasSyntaxTreeBuilder();
  ~TPasSyntaxTreeBuilder() override;

  // Parses the stream and returns the tree's ntUnit root, which the caller
  // owns. A syntax error raises ESyntaxTreeException with the tree built so
  // far; any other failure passes on and the partial tree is freed.
  virtual TSyntaxNodePtr Run(TStream& SourceStream);
  // Parses a file with a builder of its own: the file's bytes decoded by
  // their byte-order mark (else the default code page), the compiler
  // symbols of Build and the include handler given. Raises as the other Run
  // does, and EFOpenError when the file cannot be read.
  static TSyntaxNodePtr Run(const std::u16string& FileName, bool InterfaceOnly = false,
                            Ref<IIncludeHandler> IncludeHandler = nullptr, TStringEvent OnHandleString = nullptr,
                            const TBuildInfo& Build = ThisBuild());

  // The comments of every run of this builder, in source order; they are
  // not part of any tree.
  const std::vector<std::unique_ptr<TCommentNode>>& Comments() const { return FComments; }

  // The lexer's comment handler: one comment node per comment.
  void DoOnComment(TObject* Sender, std::u16string_view Text);
  // The message handler during Run: an error raises EParserException at its
  // line and column; not-supported messages are dropped.
  void ParserMessage(TObject* Sender, TMessageEventType Typ, const std::u16string& Msg, int32_t X, int32_t Y);

#define SYNTAXTREE_DECLARE_OVERRIDE(name) void name() override;
  SYNTAXTREE_BUILDER_RULES(SYNTAXTREE_DECLARE_OVERRIDE)
#undef SYNTAXTREE_DECLARE_OVERRIDE

  // ---- Helpers of the overrides -------------------------------------------
  // A rule of the base parser, never the builder's own override.
  using TBaseRule = void (*)(TPasSyntaxTreeBuilder&);

  // Runs Rule under a scratch node and adds the operator tree of what it
  // collected below a new ntExpression, positioned at the expression's
  // first token; nothing when it collected nothing.
  void BuildExpressionTree(TBaseRule Rule);
  // Runs Rule under a new ntParameters and turns the groups it collected
  // there into one ntParameter per name.
  void BuildParametersList(TBaseRule Rule);
  // One ntVariable per name of each declaration below Node, added below the
  // node stack's top.
  void BuildVariablesList(TSyntaxNode& Node);
  // The same for one declaration.
  void SplitVariables(TSyntaxNode& Declaration);
  // Moves each member after a visibility node into the nearest one before it.
  static void MoveMembersToVisibilityNodes(TSyntaxNode& Node);
  // The top node (a compound node) ends at the lexer's current token.
  void SetCurrentCompoundNodesEndPosition();
  // Node ends at the lexer's current token.
  void SetEndPosition(TCompoundSyntaxNode& Node) const;
  // A new compound node of kind Typ as the top's last child, pushed.
  TCompoundSyntaxNode* PushCompound(TSyntaxNodeType Typ) {
    return static_cast<TCompoundSyntaxNode*>(FStack->PushCompoundSyntaxNode(Typ));
  }
  // The children's anName texts joined with ".", through the string hook.
  std::u16string BuildDottedName(const TSyntaxNode& Node) const;

  TNodeStack& NodeStack() { return *FStack; }

 private:
  // Runs Rule under Scratch (pushed, and popped also when Rule raises).
  void RunUnder(TSyntaxNode& Scratch, TBaseRule Rule);
  // Runs Rule with Container, a new node, on top of the stack; when Rule
  // raises, Container loses what it got meanwhile, as a scratch node would.
  void RunOrEmpty(TSyntaxNode& Container, TBaseRule Rule);
  // Runs Rule under a scratch node of kind ScratchKind and returns the
  // dotted name of the parts it left there.
  std::u16string RunDottedName(TBaseRule Rule, TSyntaxNodeType ScratchKind = ntUnknown);
  // The current token's text (through the lexer wrapper's hook).
  std::u16string TokenText() const { return Lexer()->Token(); }
  // The same as a view, valid until the next call or the next token.
  std::u16string_view TokenView() {
    if (!OnHandleString()) return Lexer()->Lexer()->TokenView();
    FTokenText = Lexer()->Token();
    return FTokenText;
  }
  // Text through the builder's string hook.
  std::u16string Hooked(std::u16string Text) const {
    DoHandleString(Text);
    return Text;
  }

  // The type reference being read: its node, the parts read so far, and
  // how many children the first part gave it.
  struct TTypeReference {
    TSyntaxNode* Node;
    size_t Parts = 0;
    size_t FirstPartChildren = 0;
    bool InFirstPart = false;
  };

  // The routine name being read: the texts of its segments so far, joined
  // with "." and each followed by its type parameters as "<A,B>", are the
  // builder's FRoutineNameText from Begin on; what else the rule makes (the
  // type parameters) collects below Scratch, of whose children the first
  // Composed are in the text.
  struct TRoutineNameRead {
    explicit TRoutineNameRead(std::u16string& AText) : Text(AText), Begin(AText.size()) {}
    ~TRoutineNameRead() { Text.resize(Begin); }
    TRoutineNameRead(const TRoutineNameRead&) = delete;
    TRoutineNameRead& operator=(const TRoutineNameRead&) = delete;
    // Adds to the text the children of Scratch not in it yet (most names
    // have none: the check stays in line).
    void AppendChildren() {
      if (Composed < Scratch.ChildNodes().size()) AppendNewChildren();
    }
    void AppendNewChildren();
    // Adds a segment's text, after a "." unless the name is still empty.
    void AppendSegment(std::u16string_view Segment);
    std::u16string_view Name() const { return std::u16string_view(Text).substr(Begin); }

    TSyntaxNode Scratch{ntName};
    std::u16string& Text;
    const size_t Begin;
    size_t Composed = 0;
  };

  std::unique_ptr<TNodeStack> FStack;
  TTypeReference* FTypeReference = nullptr;  // the innermost, null outside one
  TRoutineNameRead* FRoutineName = nullptr;  // the innermost, null outside one
  // The comment nodes' arena, and its name for the file named last (null
  // when it holds none: the node then counts a name of its own).
  TSyntaxNodeArenaHolder FCommentArena;
  const std::u16string* FCommentNameKey = nullptr;
  const TArenaFileName* FCommentName = nullptr;
  std::vector<std::unique_ptr<TCommentNode>> FComments;
  std::u16string FTokenText;     // the hooked text TokenView last gave
  std::u16string FUnquotedText;  // the last string piece whose quotes were made one
  std::u16string FStringText;    // the pieces of the string literal being read, once it has two
  std::u16string_view FStringFirstPiece;  // the text of its first piece
  size_t FStringPieces = 0;               // how many pieces it has so far
  std::u16string FRoutineNameText;  // the routine names being read (TRoutineNameRead)
  bool FCollectingString = false;  // pieces go to FStringText, not into nodes
};
