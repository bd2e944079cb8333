#include "SyntaxTree.h"

#include "SyntaxTree.Builder.h"
#include "System.Classes.h"

static_assert(AttributeValues[atClassOf] == u"classof" && AttributeValues[atExternal] == u"external");

namespace {
// The unit named by this unit's failed consistency checks.
constexpr const char* SyntaxTreeUnit = "SyntaxTree";
}  // namespace

void AssignLexerPositionToNode(const TPasLexer& Lexer, TSyntaxNode& Node) {
  const TTokenPoint p = Lexer.PosXY();
  Node.SetCol(p.X);
  Node.SetLine(p.Y);
  if (Node.FileName() != Lexer.FileName()) Node.SetFileName(std::u16string(Lexer.FileName()));
}

// ---- TNodeStack -----------------------------------------------------------------

TSyntaxNode* TNodeStack::Push(TSyntaxNode* Node) {
  AssignPosition(*Node);
  PushAsIs(Node);
  return Node;
}

TSyntaxNode* TNodeStack::AddChild(TSyntaxNodePtr Node) { return Peek()->AddChild(std::move(Node)); }

void TNodeStack::RaiseEmpty() { throw EAssertionFailed(SyntaxTreeUnit); }

// ---- Creation ---------------------------------------------------------------------

TPasSyntaxTreeBuilder::TPasSyntaxTreeBuilder() : FStack(std::make_unique<TNodeStack>(Lexer())) {
  SetOnComment([this](TObject* Sender, const std::u16string& Text) { DoOnComment(Sender, Text); });
}

TPasSyntaxTreeBuilder::~TPasSyntaxTreeBuilder() {
  // The lexer outlives this destructor; its handler must not reach a
  // builder that is half gone.
  SetOnComment(nullptr);
  OnMessage = nullptr;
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
  return root;
}

TSyntaxNodePtr TPasSyntaxTreeBuilder::Run(const std::u16string& FileName, bool InterfaceOnly,
                                          Ref<IIncludeHandler> IncludeHandler, TStringEvent OnHandleString,
                                          const TBuildInfo& Build) {
  TStringStream stream;
  {
    TFileStream file(Utf16ToUtf8(FileName));
    stream.CopyFrom(file, 0);
  }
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

void TPasSyntaxTreeBuilder::DoOnComment(TObject* /*Sender*/, const std::u16string& Text) {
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
  // The comments outlive the tree and would keep its arena alive.
  TSyntaxNodeArenaScope heap(false);
  auto node = std::make_unique<TCommentNode>(typ);
  FStack->AssignPosition(*node);
  node->SetText(Text);
  FComments.push_back(std::move(node));
}

// ---- Helpers --------------------------------------------------------------------------

void TPasSyntaxTreeBuilder::RunUnder(TSyntaxNode& Scratch, TBaseRule Rule) {
  FStack->Push(&Scratch);
  SyntaxTreeBuilder::TPopOnExit pop(*FStack);
  Rule(*this);
}

std::u16string TPasSyntaxTreeBuilder::RunDottedName(TBaseRule Rule, TSyntaxNodeType ScratchKind) {
  TSyntaxNode scratch(ScratchKind);
  RunUnder(scratch, Rule);
  return BuildDottedName(scratch);
}

namespace {

// The operator tree of the raw nodes the rule left under Node; a lone
// operand is its own tree. Kept out of BuildExpressionTree, whose frame
// stays small while expressions nest.
[[gnu::noinline]] void FinishExpressionTree(TSyntaxNode& Parent, TSyntaxNode* Node) {
  const auto& raw = Node->ChildNodes();
  if (raw.empty()) {
    Parent.DeleteChild(Node);
    return;
  }
  if (raw.size() == 1 && TExpressionTools::IsPlainOperand(*raw.front())) return;
  TExpressionTools::RawNodeListToTree(Node->ExtractChildren(), Node);
}

}  // namespace

void TPasSyntaxTreeBuilder::BuildExpressionTree(TBaseRule Rule) {
  // The node takes the position and file of the expression's first token,
  // and collects the raw nodes while the rule runs.
  TSyntaxNode& parent = *FStack->Peek();
  TSyntaxNode* node = FStack->Push(ntExpression);
  try {
    SyntaxTreeBuilder::TPopOnExit pop(*FStack);
    Rule(*this);
  } catch (...) {
    // A failed expression leaves nothing behind.
    parent.DeleteChild(node);
    throw;
  }
  FinishExpressionTree(parent, node);
}

void TPasSyntaxTreeBuilder::BuildParametersList(TBaseRule Rule) {
  TSyntaxNode scratch(ntUnknown);
  FStack->Push(ntParameters);
  SyntaxTreeBuilder::TPopOnExit popParameters(*FStack);
  RunUnder(scratch, Rule);
  for (const auto& group : scratch.ChildNodes()) {
    const TSyntaxNode* type = group->FindNode(ntType);
    const std::u16string_view kind = group->GetAttribute(anKind);
    const TSyntaxNode* defaultValue = group->FindNode(ntExpression);
    SyntaxTreeBuilder::ForEachName(*group, [&](const TSyntaxNode* name, bool last) {
      TSyntaxNode* parameter = FStack->Push(ntParameter);
      SyntaxTreeBuilder::TPopOnExit pop(*FStack);
      if (!kind.empty()) parameter->SetAttribute(anKind, kind);
      parameter->SetCol(name->Col());
      parameter->SetLine(name->Line());
      parameter->AddChild(SyntaxTreeBuilder::CopyOrTake(*group, name, last));
      if (type) parameter->AddChild(SyntaxTreeBuilder::CopyOrTake(*group, type, last));
      if (defaultValue) parameter->AddChild(SyntaxTreeBuilder::CopyOrTake(*group, defaultValue, last));
    });
  }
}

void TPasSyntaxTreeBuilder::BuildVariablesList(TSyntaxNode& Node) {
  static constexpr TSyntaxNodeType AbsolutePath[] = {ntAbsolute, ntValue, ntExpression, ntIdentifier};
  for (const auto& declaration : Node.ChildNodes()) {
    const TSyntaxNode* type = declaration->FindNode(ntType);
    const TSyntaxNode* value = declaration->FindNode(ntValue);
    const TSyntaxNode* absolute = value ? nullptr : declaration->FindNode(AbsolutePath);
    SyntaxTreeBuilder::ForEachName(*declaration, [&](const TSyntaxNode* name, bool last) {
      TSyntaxNode* variable = FStack->Push(ntVariable);
      SyntaxTreeBuilder::TPopOnExit pop(*FStack);
      variable->AssignPositionFrom(*name);
      variable->AddChild(SyntaxTreeBuilder::CopyOrTake(*declaration, name, last));
      if (type) variable->AddChild(SyntaxTreeBuilder::CopyOrTake(*declaration, type, last));
      if (value) {
        variable->AddChild(SyntaxTreeBuilder::CopyOrTake(*declaration, value, last));
      } else if (absolute) {
        FStack->AddChild(ntAbsolute)->AddChild(absolute->Clone());
      }
    });
  }
}

void TPasSyntaxTreeBuilder::MoveMembersToVisibilityNodes(TSyntaxNode& Node) {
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
  // The node stays in the file where it starts; the token after it, which
  // gives the end, may be the first of an included text.
  const TTokenPoint p = Lexer()->PosXY();
  node->SetEndCol(p.X);
  node->SetEndLine(p.Y);
}

std::u16string TPasSyntaxTreeBuilder::BuildDottedName(const TSyntaxNode& Node) const {
  std::u16string name;
  for (const auto& child : Node.ChildNodes()) {
    if (!name.empty()) name += u'.';
    name += child->GetAttribute(anName);
  }
  DoHandleString(name);
  return name;
}
