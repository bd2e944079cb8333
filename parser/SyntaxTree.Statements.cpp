// Tree builder overrides: statements, expressions, operators, literals,
// set constructors and anonymous methods. Expression rules add flat lists
// of raw nodes; BuildExpressionTree and SimpleStatement turn them into
// operator trees.
#include <algorithm>
#include <cstring>
#include <utility>

#include "SyntaxTree.Builder.h"

using namespace SyntaxTreeBuilder;

namespace {
constexpr std::u16string_view SIllegalExpression = u"Illegal expression";
}  // namespace

// ---- Statements ------------------------------------------------------------------------

SYNTAXTREE_COMPOUND(CompoundStatement, ntStatements)
SYNTAXTREE_COMPOUND(StatementSequence, ntStatements)

void TPasSyntaxTreeBuilder::AsmBlock() {
  // The block goes into a compound node because it needs an end position as well as a start. The
  // anType text "asm" is what tells it apart from an ordinary statement list, which has the same
  // ntStatements type.
  FStack->PushCompoundSyntaxNode(ntStatements)->SetAttribute(anType, Text(atAsm));
  TPopOnExit pop(*FStack);
  TpxSimplePasParEx::AsmBlock();
  // This has to run while the asm node is still on top of the stack, after the base rule has read
  // the block and before pop goes out of scope, because the end position is written to the top
  // node.
  SetCurrentCompoundNodesEndPosition();
}

namespace {

// Node, which collected the raw nodes of a statement and stands where the
// statement starts, becomes its ntAssign or ntCall. Kept out of
// SimpleStatement, whose frame stays small while statements nest.
[[gnu::noinline]] void FinishSimpleStatement(TNodeStack& Stack, const TPasLexer& Lexer, TSyntaxNode& Node,
                                             std::span<TSyntaxNodePtr> Raw) {
  // Node gives implicit operators their position.
  auto assign = std::find_if(Raw.begin(), Raw.end(), [](const TSyntaxNodePtr& n) { return n->Typ() == ntAssign; });
  if (assign == Raw.end()) {
    TNodeStack::Retype(Node, ntCall);
    TExpressionTools::RawNodeListToTree(Node, Raw, &Node);
    return;
  }
  TNodeStack::Retype(Node, ntAssign);
  // Each side stands where its first raw node does.
  auto side = [&](std::span<TSyntaxNodePtr>::iterator from, std::span<TSyntaxNodePtr>::iterator to,
                  auto makeRoot) {
    if (from == to) throw EParserException(Node.Line(), Node.Col(), Lexer.FileName(), SIllegalExpression);
    TSyntaxNode* root = makeRoot();
    root->AssignPositionFrom(**from);
    TExpressionTools::RawNodeListToTree(Node, std::span<TSyntaxNodePtr>(from, to), root);
  };
  // The assignment operator's raw node, a plain leaf of AssignmentOperator,
  // becomes the ntLHS rather than going with the raw nodes.
  side(Raw.begin(), assign, [&] {
    TNodeStack::Retype(**assign, ntLHS);
    return Node.AddChild(std::move(*assign));
  });
  side(assign + 1, Raw.end(), [&] {
    Stack.PushAsIs(&Node);
    TPopOnExit pop(Stack);
    return Stack.AddChild(ntRHS);
  });
}

}  // namespace

void TPasSyntaxTreeBuilder::SimpleStatement() {
  // The node takes the position and file of the statement's first token;
  // the raw nodes collect while the rule runs.
  TSyntaxNode& parent = *FStack->Peek();
  TSyntaxNode* node = FStack->Push(ntStatement);
  TNodeStack::TCollect raw(*FStack, node, false);
  try {
    TPopOnExit pop(*FStack);
    TpxSimplePasParEx::SimpleStatement();
  } catch (...) {
    // A failed statement leaves nothing behind.
    raw.Free();
    FStack->DeleteLastChild(parent, node);
    throw;
  }
  raw.End();
  const std::span<TSyntaxNodePtr> nodes = raw.Nodes();
  if (nodes.empty()) {
    FStack->DeleteLastChild(parent, node);
    return;
  }
  FinishSimpleStatement(*FStack, *Lexer(), *node, nodes);
}

// This leaf is the marker that FinishSimpleStatement looks for. It only splits the list; the
// ntAssign that ends up in the tree is a separate node made there.
SYNTAXTREE_LEAF(AssignmentOperator, ntAssign)
SYNTAXTREE_WRAP(GotoStatement, ntGoto)
SYNTAXTREE_NAMED_LEAF(LabelIdentifier, ntLabel)
SYNTAXTREE_WRAP(EmptyStatement, ntEmptyStatement)
SYNTAXTREE_WRAP(InheritedStatement, ntInherited)
SYNTAXTREE_WRAP(RaiseStatement, ntRaise)
SYNTAXTREE_WRAP(RaiseAtClause, ntAt)
SYNTAXTREE_WRAP(IfStatement, ntIf)
SYNTAXTREE_WRAP(IfThenPart, ntThen)
SYNTAXTREE_WRAP(IfElsePart, ntElse)
SYNTAXTREE_WRAP(CaseStatement, ntCase)
SYNTAXTREE_WRAP(CaseBranch, ntCaseSelector)
SYNTAXTREE_WRAP(CaseLabelList, ntCaseLabels)
SYNTAXTREE_WRAP(CaseLabel, ntCaseLabel)
SYNTAXTREE_WRAP(CaseElsePart, ntCaseElse)
SYNTAXTREE_WRAP(ForStatement, ntFor)
SYNTAXTREE_WRAP(ForInitialValue, ntFrom)
SYNTAXTREE_WRAP(ForToPart, ntTo)
SYNTAXTREE_WRAP(ForDownToPart, ntDownTo)
SYNTAXTREE_WRAP(ForInPart, ntIn)
SYNTAXTREE_WRAP(InlineVariableDeclaration, ntVariables)

void TPasSyntaxTreeBuilder::InlineVarStatement() {
  // Two parents are in play: the rule collects into scratch, which lies above variables on the
  // stack, and once RunUnder has popped it, BuildVariablesList adds its ntVariable nodes to
  // variables.
  TSyntaxNode scratch(ntUnknown);
  TSyntaxNode* variables = FStack->Push(ntVariables);
  TPopOnExit pop(*FStack);
  RunUnder(scratch, SYNTAXTREE_BASE_RULE(InlineVarStatement));
  BuildVariablesList(scratch);
  // The initial value becomes one ntAssign beside the ntVariable nodes, not inside them. It is
  // cloned because scratch owns the original and frees it on return.
  if (const TSyntaxNode* value = scratch.FindNode(ntExpression)) variables->AddChild(ntAssign)->AddChild(value->Clone());
}

SYNTAXTREE_WRAP(WhileStatement, ntWhile)
SYNTAXTREE_WRAP(RepeatStatement, ntRepeat)
SYNTAXTREE_WRAP(WithStatement, ntWith)
SYNTAXTREE_WRAP(WithTargetList, ntExpressions)
SYNTAXTREE_WRAP(TryStatement, ntTry)
SYNTAXTREE_WRAP(ExceptBlock, ntExcept)
SYNTAXTREE_WRAP(ExceptionHandler, ntExceptionHandler)

void TPasSyntaxTreeBuilder::NamedExceptionVariable() {
  FStack->Push(ntVariable);
  TPopOnExit pop(*FStack);
  // The name is taken before the base rule runs, while its token is still current. What the rule
  // adds afterwards follows it under the same ntVariable.
  FStack->AddValuedChild(ntName, TokenView());
  TpxSimplePasParEx::NamedExceptionVariable();
}

SYNTAXTREE_WRAP(ExceptElsePart, ntElse)
SYNTAXTREE_WRAP(FinallyBlock, ntFinally)

// ---- Expressions -------------------------------------------------------------------------

void TPasSyntaxTreeBuilder::Expression() { BuildExpressionTree(SYNTAXTREE_BASE_RULE(Expression)); }
// Both expression rules end in the same ntExpression shape, so helpers that look for that type,
// such as BuildParametersList, need not know which rule produced it.
void TPasSyntaxTreeBuilder::ConstantExpression() { BuildExpressionTree(SYNTAXTREE_BASE_RULE(ConstantExpression)); }
SYNTAXTREE_WRAP(ExpressionList, ntExpressions)

void TPasSyntaxTreeBuilder::AdditiveOperator() {
  // The operator is added as a flat sibling of its operands; precedence is settled later, when the
  // raw list becomes a tree. The token must be examined before the base rule moves past it, and an
  // unlisted token adds no node.
  switch (TokenID()) {
    case ptPlus: FStack->AddChild(ntAdd); break;
    case ptMinus: FStack->AddChild(ntSub); break;
    case ptOr: FStack->AddChild(ntOr); break;
    case ptXor: FStack->AddChild(ntXor); break;
    default: break;
  }
  TpxSimplePasParEx::AdditiveOperator();
}

void TPasSyntaxTreeBuilder::MultiplicativeOperator() {
  switch (TokenID()) {
    case ptStar: FStack->AddChild(ntMul); break;
    // Pascal has two divisions, so they get different types: 7 / 2 is 3.5 and 7 div 2 is 3.
    case ptSlash: FStack->AddChild(ntFDiv); break;
    case ptDiv: FStack->AddChild(ntDiv); break;
    case ptMod: FStack->AddChild(ntMod); break;
    case ptAnd: FStack->AddChild(ntAnd); break;
    case ptShl: FStack->AddChild(ntShl); break;
    case ptShr: FStack->AddChild(ntShr); break;
    default: break;
  }
  TpxSimplePasParEx::MultiplicativeOperator();
}

void TPasSyntaxTreeBuilder::RelationalOperator() {
  switch (TokenID()) {
    case ptEqual: FStack->AddChild(ntEqual); break;
    case ptNotEqual: FStack->AddChild(ntNotEqual); break;
    case ptLower: FStack->AddChild(ntLower); break;
    case ptLowerEqual: FStack->AddChild(ntLowerEqual); break;
    case ptGreater: FStack->AddChild(ntGreater); break;
    case ptGreaterEqual: FStack->AddChild(ntGreaterEqual); break;
    // A for-in part uses the ntIn type too; here it is an operator without children in the raw
    // list.
    case ptIn: FStack->AddChild(ntIn); break;
    case ptIs: FStack->AddChild(ntIs); break;
    case ptAs: FStack->AddChild(ntAs); break;
    default: break;
  }
  TpxSimplePasParEx::RelationalOperator();
}

SYNTAXTREE_LEAF(AsOperator, ntAs)
SYNTAXTREE_LEAF(UnaryMinusOperator, ntUnaryMinus)
SYNTAXTREE_LEAF(NotOperator, ntNot)
SYNTAXTREE_WRAP(AddressOperator, ntAddr)
SYNTAXTREE_LEAF(DereferenceOperator, ntDeref)
SYNTAXTREE_LEAF(DotOperator, ntDot)
SYNTAXTREE_WRAP(IndexOperator, ntIndexed)
SYNTAXTREE_LEAF(OpenParenthesis, ntRoundOpen)

void TPasSyntaxTreeBuilder::CloseParenthesis() {
  FStack->AddClosingBracket();
  TpxSimplePasParEx::CloseParenthesis();
}

SYNTAXTREE_WRAP(FieldWidthParameter, ntAlignmentParam)

SYNTAXTREE_NAME_LEAF(IdentifierName, ntIdentifier)

// ---- Literals -------------------------------------------------------------------------------

void TPasSyntaxTreeBuilder::NumberLiteral() {
  FStack->AddValuedChild(ntLiteral, TokenView())->SetAttribute(anType, Text(atNumeric));
  TpxSimplePasParEx::NumberLiteral();
}

void TPasSyntaxTreeBuilder::NilLiteral() {
  // Nil carries no value text; the anType attribute alone identifies it.
  FStack->AddChild(ntLiteral)->SetAttribute(anType, Text(atNil));
  TpxSimplePasParEx::NilLiteral();
}

void TPasSyntaxTreeBuilder::StringLiteralSequence() {
  // The pieces add their texts to one literal, made when the last is read.
  struct TCollect {
    TPasSyntaxTreeBuilder& Builder;
    bool Outer;
    ~TCollect() { Builder.FCollectingString = Outer; }
  } collect{*this, std::exchange(FCollectingString, true)};
  FStringPieces = 0;
  TpxSimplePasParEx::StringLiteralSequence();
  FCollectingString = collect.Outer;
  std::u16string hooked;
  std::u16string_view text = FStringPieces == 1 ? FStringFirstPiece : FStringText;
  if (OnHandleString()) text = hooked = Hooked(std::u16string(text));
  FStack->AddValuedChild(ntLiteral, text)->SetAttribute(anType, Text(atString));
}

namespace {

// Whether Text holds a quote. memchr looks for the quote's byte many
// characters at a time; a byte found is a quote only where its character is.
bool HasQuote(std::u16string_view text) {
  const char* const begin = reinterpret_cast<const char*>(text.data());
  const char* const end = begin + text.size() * sizeof(char16_t);
  for (const char* p = begin; (p = static_cast<const char*>(std::memchr(p, '\'', size_t(end - p)))); ++p)
    if (text[size_t(p - begin) / sizeof(char16_t)] == u'\'') return true;
  return false;
}

// A quoted piece without its outer quotes and with each doubled quote made
// one; any other text (a character code such as #13) as written. The
// result lies in Text, or in Buffer when quotes were made one.
std::u16string_view Unquoted(std::u16string_view text, std::u16string& buffer) {
  if (text.size() < 2 || text.front() != u'\'' || text.back() != u'\'') return text;
  const std::u16string_view inner = text.substr(1, text.size() - 2);
  if (!HasQuote(inner)) return inner;
  buffer.clear();
  for (size_t i = 1; i + 1 < text.size(); ++i) {
    buffer += text[i];
    if (text[i] == u'\'' && i + 2 < text.size() && text[i + 1] == u'\'') ++i;
  }
  return buffer;
}

}  // namespace

void TPasSyntaxTreeBuilder::StringLiteralPiece() {
  if (!FCollectingString) {
    FStack->AddValuedChild(ntLiteral, Unquoted(TokenView(), FUnquotedText));
    TpxSimplePasParEx::StringLiteralPiece();
    return;
  }
  // Most literals are one piece: its text is kept as a view and copied only
  // when a second piece follows, before reading that piece can overwrite it.
  if (++FStringPieces == 2) FStringText.assign(FStringFirstPiece);
  const std::u16string_view text = Unquoted(TokenView(), FUnquotedText);
  if (FStringPieces > 1)
    FStringText += text;
  else if (Lexer()->Lexer()->Buffer()->Next) {
    // An included file's text goes when its end is read, which may happen
    // when the token after this piece is read.
    FStringText.assign(text);
    FStringFirstPiece = FStringText;
  } else
    FStringFirstPiece = text;
  TpxSimplePasParEx::StringLiteralPiece();
}

SYNTAXTREE_NAME_LEAF(StringKeyword, ntType)

SYNTAXTREE_WRAP(SetConstructor, ntSet)
SYNTAXTREE_WRAP(SetElement, ntElement)
SYNTAXTREE_WRAP(AnonymousMethodExpression, ntAnonymousMethod)
SYNTAXTREE_WRAP(InheritedExpression, ntInherited)
