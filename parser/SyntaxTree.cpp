#include "SyntaxTree.h"

#include <algorithm>
#include <memory>

#include "SyntaxTree.Builder.h"
#include "System.Classes.h"

// Spot checks of the compile-time table: the first covers removing "at" and lower-casing an inner
// capital, the second the last entry of the list.
static_assert(AttributeValues[atClassOf] == u"classof" && AttributeValues[atExternal] == u"external");

namespace {
// The unit named by this unit's failed consistency checks.
constexpr const char* SyntaxTreeUnit = "SyntaxTree";
}  // namespace

void AssignLexerPositionToNode(const TPasLexer& Lexer, TSyntaxNode& Node) {
  const TTokenPoint p = Lexer.PosXY();
  Node.SetCol(p.X);
  Node.SetLine(p.Y);
  // Comparing first avoids building a new string when the node already carries this file name.
  if (Node.FileName() != Lexer.FileName()) Node.SetFileName(std::u16string(Lexer.FileName()));
}

// ---- TNodeStack -----------------------------------------------------------------

TNodeStack::TNodeStack(const TPasLexer* Lexer) : FLexer(Lexer->Lexer()) {
  // Room for the raw nodes of a few nested expressions, kept from then on.
  RawNodes().reserve(64, [] { return nullptr; });
}

TSyntaxNode* TNodeStack::FirstInNodeTarget(TSyntaxNode& Top) {
  if (!Top.HasChildren()) return &Top;
  TakeFirstRawNode(Top);
  FFirstInNode = false;
  return &FRaw;
}

void TNodeStack::TakeFirstRawNode(TSyntaxNode& Node) {
  TSyntaxNodePtr first = Node.ExtractChild(Node.ChildNodes().front().get());
  first->FParentNode = &FRaw;
  RawNodes().push_back(std::move(first), [] { return nullptr; });
}

void TNodeStack::AddClosingBracket() {
  TSyntaxNode* target = Target();
  if (target != &FRaw) {
    target->AddNewChild<TSyntaxNode>(ntRoundClose, Place());
    return;
  }
  TChildList& raw = RawNodes();
  raw.push_back(TSyntaxNodePtr(&FClosingBracket), [] { return nullptr; });
  FClosingBrackets.push_back(raw.size() - 1);
}

void TNodeStack::DeleteLastChild(TSyntaxNode& Parent, const TSyntaxNode* Node) {
  TChildList& raw = RawNodes();
  if (Node->ParentNode() == &FRaw && !raw.empty() && raw.back().get() == Node)
    raw.take(raw.end() - 1);
  else
    Parent.DeleteChild(Node);
}

TSyntaxNode* TNodeStack::Push(TSyntaxNode* Node) {
  AssignPosition(*Node);
  PushAsIs(Node);
  return Node;
}

TSyntaxNode* TNodeStack::AddChild(TSyntaxNodePtr Node) { return Target()->AddChild(std::move(Node)); }

void TNodeStack::RaiseEmpty() { throw EAssertionFailed(SyntaxTreeUnit); }

// ---- Creation ---------------------------------------------------------------------

TPasSyntaxTreeBuilder::TPasSyntaxTreeBuilder() : FStack(std::make_unique<TNodeStack>(Lexer())) {
  SetOnComment([this](TObject* Sender, std::u16string_view Text) { DoOnComment(Sender, Text); });
}

TPasSyntaxTreeBuilder::~TPasSyntaxTreeBuilder() {
  // The lexer outlives this destructor; its handler must not reach a
  // builder that is half gone.
  SetOnComment(nullptr);
  OnMessage = nullptr;
  // Freed where their arena is the current one, they count nothing atomically.
  TSyntaxNodeArenaHolder::TUse use(FCommentArena);
  FComments.clear();
}

// ---- Run --------------------------------------------------------------------------

TSyntaxNodePtr TPasSyntaxTreeBuilder::Run(TStream& SourceStream) {
  // The tree's nodes share one arena: cheap to make, and freed in blocks.
  TSyntaxNodeArenaScope arena;
  auto root = std::make_unique<TSyntaxNode>(ntUnit);
  FStack->Clear();
  FStack->Push(root.get());
  OnMessage = [this](TObject* Sender, TMessageEventType Typ, const std::u16string& Msg, int32_t X, int32_t Y) {
    ParserMessage(Sender, Typ, Msg, X, Y);
  };
  try {
    SyntaxTreeBuilder::TPopOnExit popRoot(*FStack);
    TpxSimplePasParEx::Run(u"", SourceStream);
  } catch (const EParserException& e) {
    FStack->Clear();
    throw ESyntaxTreeException(e.Line(), e.Col(), Lexer()->FileName(), Utf8ToUtf16(e.Message()),
                               TSyntaxNodeSharedPtr(std::move(root)));
  } catch (const ESyntaxError& e) {
    FStack->Clear();
    throw ESyntaxTreeException(e.PosXY().Y, e.PosXY().X, Lexer()->FileName(), Utf8ToUtf16(e.Message()),
                               TSyntaxNodeSharedPtr(std::move(root)));
  } catch (...) {
    FStack->Clear();  // the root goes with `root`
    throw;
  }
  if (FStack->Count() != 0) {
    FStack->Clear();
    throw EAssertionFailed(SyntaxTreeUnit);  // the root goes with `root`
  }
  FStack->Clear();  // its place names the run's arena, whose scope ends here
  return root;
}

TSyntaxNodePtr TPasSyntaxTreeBuilder::Run(const std::u16string& FileName, bool InterfaceOnly,
                                          Ref<IIncludeHandler> IncludeHandler, TStringEvent OnHandleString,
                                          const TBuildInfo& Build) {
  TStringStream stream;
  {
    // The inner block closes the file as soon as its bytes are in memory, before parsing starts.
    TFileStream file(Utf16ToUtf8(FileName));
    stream.CopyFrom(file, 0);
  }
  // The builder is local, so the comments it collects are gone when this returns; a caller that
  // needs them must use a builder of its own. The settings below have to be made before Run.
  TPasSyntaxTreeBuilder builder;
  builder.SetInterfaceOnly(InterfaceOnly);
  builder.SetOnHandleString(std::move(OnHandleString));
  builder.InitDefinesDefinedByCompiler(Build);
  builder.SetIncludeHandler(std::move(IncludeHandler));
  return builder.Run(stream);
}

// ---- Messages and comments ----------------------------------------------------------

void TPasSyntaxTreeBuilder::ParserMessage(TObject* /*Sender*/, TMessageEventType Typ, const std::u16string& Msg,
                                          int32_t X, int32_t Y) {
  if (Typ == meError) throw EParserException(Y, X, Lexer()->FileName(), Msg);
}

void TPasSyntaxTreeBuilder::DoOnComment(TObject* /*Sender*/, std::u16string_view Text) {
  TSyntaxNodeType typ;
  switch (Lexer()->Lexer()->TokenID()) {
    case ptAnsiComment: typ = ntAnsiComment; break;
    case ptBorComment: typ = ntBorComment; break;
    case ptSlashesComment: typ = ntSlashesComment; break;
    default: {
      const TTokenPoint p = Lexer()->PosXY();
      throw EParserException(p.Y, p.X, Lexer()->FileName(), u"Invalid comment type");
    }
  }
  // The comments outlive the tree, whose arena they would keep alive: they
  // have one of their own, which holds their texts and the names of their
  // files.
  const TTokenPoint p = Lexer()->PosXY();
  const TSharedFileName& name = FStack->CurrentFileName();
  TSyntaxNodeArenaHolder::TUse use(FCommentArena);
  auto node = std::make_unique<TCommentNode>(typ);
  node->SetCol(p.X);
  node->SetLine(p.Y);
  // The arena's name keeps the file's name alive, so that the same address
  // is the same name while it is held.
  if (name.get() != FCommentNameKey) {
    FCommentNameKey = name.get();
    FCommentName = TSyntaxNode::ArenaFileNameFor(name);
  }
  node->SetFileName(FCommentName, name);
  node->SetText(Text);  // into the comments' arena, which is being cut
  FComments.push_back(std::move(node));
}

// ---- Helpers --------------------------------------------------------------------------

void TPasSyntaxTreeBuilder::RunUnder(TSyntaxNode& Scratch, TBaseRule Rule) {
  // Once the pop has run, the previous parent is on top again, so callers can add the finished
  // nodes straight to it.
  FStack->Push(&Scratch);
  SyntaxTreeBuilder::TPopOnExit pop(*FStack);
  Rule(*this);
}

std::u16string TPasSyntaxTreeBuilder::RunDottedName(TBaseRule Rule, TSyntaxNodeType ScratchKind) {
  TSyntaxNode scratch(ScratchKind);
  RunUnder(scratch, Rule);
  // Only the text leaves this method; the nodes of the name's parts are freed with scratch.
  return BuildDottedName(scratch);
}

namespace {

// The operator tree of Node's raw nodes below Node. Kept out of
// BuildExpressionTree, whose frame stays small while expressions nest.
[[gnu::noinline]] void FinishExpressionTree(TNodeStack& Stack, TSyntaxNode& Parent, TSyntaxNode* Node,
                                            std::span<TSyntaxNodePtr> Raw) {
  if (Raw.empty())
    Stack.DeleteLastChild(Parent, Node);
  else
    TExpressionTools::RawNodeListToTree(*Node, Raw, Node);
}

}  // namespace

void TPasSyntaxTreeBuilder::BuildExpressionTree(TBaseRule Rule) {
  // The node takes the position and file of the expression's first token;
  // the raw nodes collect while the rule runs.
  TSyntaxNode& parent = *FStack->Peek();
  TSyntaxNode* node = FStack->Push(ntExpression);
  TNodeStack::TCollect raw(*FStack, node, true);
  try {
    SyntaxTreeBuilder::TPopOnExit pop(*FStack);
    Rule(*this);
  } catch (...) {
    // A failed expression leaves nothing behind.
    raw.Free();
    FStack->DeleteLastChild(parent, node);
    throw;
  }
  raw.End();
  // A lone operand is its own tree.
  if (raw.InNode() && TExpressionTools::IsPlainOperand(*node->ChildNodes().front())) return;
  FinishExpressionTree(*FStack, parent, node, raw.Nodes());
}

void TPasSyntaxTreeBuilder::RunOrEmpty(TSyntaxNode& Container, TBaseRule Rule) {
  try {
    Rule(*this);
  } catch (...) {
    Container.ExtractChildren();
    throw;
  }
}

void TPasSyntaxTreeBuilder::BuildParametersList(TBaseRule Rule) {
  TSyntaxNode* parameters = FStack->Push(ntParameters);
  SyntaxTreeBuilder::TPopOnExit popParameters(*FStack);
  RunOrEmpty(*parameters, Rule);
  // A parameter stands where its name does, in the file where the list ends.
  auto takeOne = [this](TSyntaxNode& group) {
    if (!SyntaxTreeBuilder::HasOneNameShape(group, ntExpression, true)) return false;
    const TSyntaxNode& name = *group.ChildNodes()[0];
    TNodeStack::Retype(group, ntParameter);
    FStack->AssignPosition(group);
    group.SetCol(name.Col());
    group.SetLine(name.Line());
    return true;
  };
  SyntaxTreeBuilder::SplitDeclarations(*parameters, takeOne, [this](TSyntaxNode& group) {
    const TSyntaxNode* type = group.FindNode(ntType);
    const std::u16string_view kind = group.GetAttribute(anKind);
    const TSyntaxNode* defaultValue = group.FindNode(ntExpression);
    SyntaxTreeBuilder::ForEachName(group, [&](const TSyntaxNode* name, bool last) {
      TSyntaxNode* parameter = FStack->Push(ntParameter);
      SyntaxTreeBuilder::TPopOnExit pop(*FStack);
      if (!kind.empty()) parameter->SetAttribute(anKind, kind);
      parameter->SetCol(name->Col());
      parameter->SetLine(name->Line());
      parameter->AddChild(SyntaxTreeBuilder::CopyOrTake(group, name, last));
      if (type) parameter->AddChild(SyntaxTreeBuilder::CopyOrTake(group, type, last));
      if (defaultValue) parameter->AddChild(SyntaxTreeBuilder::CopyOrTake(group, defaultValue, last));
    });
  });
}

void TPasSyntaxTreeBuilder::BuildVariablesList(TSyntaxNode& Node) {
  for (const auto& declaration : Node.ChildNodes()) SplitVariables(*declaration);
}

void TPasSyntaxTreeBuilder::SplitVariables(TSyntaxNode& Declaration) {
  static constexpr TSyntaxNodeType AbsolutePath[] = {ntAbsolute, ntValue, ntExpression, ntIdentifier};
  const TSyntaxNode* type = Declaration.FindNode(ntType);
  const TSyntaxNode* value = Declaration.FindNode(ntValue);
  const TSyntaxNode* absolute = value ? nullptr : Declaration.FindNode(AbsolutePath);
  SyntaxTreeBuilder::ForEachName(Declaration, [&](const TSyntaxNode* name, bool last) {
    TSyntaxNode* variable = FStack->Push(ntVariable);
    SyntaxTreeBuilder::TPopOnExit pop(*FStack);
    variable->AssignPositionFrom(*name);
    variable->AddChild(SyntaxTreeBuilder::CopyOrTake(Declaration, name, last));
    if (type) variable->AddChild(SyntaxTreeBuilder::CopyOrTake(Declaration, type, last));
    if (value) {
      variable->AddChild(SyntaxTreeBuilder::CopyOrTake(Declaration, value, last));
    } else if (absolute) {
      FStack->AddChild(ntAbsolute)->AddChild(absolute->Clone());
    }
  });
}

void TPasSyntaxTreeBuilder::MoveMembersToVisibilityNodes(TSyntaxNode& Node) {
  // Most often nothing moves: after the first visibility node come only
  // visibility nodes.
  const auto isVisibility = [](const TSyntaxNodePtr& child) { return child->HasAttribute(anVisibility); };
  const auto& children = Node.ChildNodes();
  const auto first = std::find_if(children.begin(), children.end(), isVisibility);
  if (std::all_of(first, children.end(), isVisibility)) return;
  TSyntaxNode* last = nullptr;
  for (TSyntaxNodePtr& child : Node.ExtractChildren()) {
    if (child->HasAttribute(anVisibility))
      last = Node.AddChild(std::move(child));
    else if (last)
      last->AddChild(std::move(child));
    else
      Node.AddChild(std::move(child));
  }
}

void TPasSyntaxTreeBuilder::SetCurrentCompoundNodesEndPosition() {
  auto* node = dynamic_cast<TCompoundSyntaxNode*>(FStack->Peek());
  if (!node) throw EAssertionFailed(SyntaxTreeUnit);
  SetEndPosition(*node);
}

void TPasSyntaxTreeBuilder::SetEndPosition(TCompoundSyntaxNode& Node) const {
  // The node stays in the file where it starts; the token after it, which
  // gives the end, may be the first of an included text.
  const TTokenPoint p = Lexer()->PosXY();
  Node.SetEndCol(p.X);
  Node.SetEndLine(p.Y);
}

std::u16string TPasSyntaxTreeBuilder::BuildDottedName(const TSyntaxNode& Node) const {
  std::u16string name;
  for (const auto& child : Node.ChildNodes()) {
    // The dot depends on the text gathered so far, so leading empty names produce none. The hook
    // sees the joined name once, not each part.
    if (!name.empty()) name += u'.';
    name += child->GetAttribute(anName);
  }
  DoHandleString(name);
  return name;
}
