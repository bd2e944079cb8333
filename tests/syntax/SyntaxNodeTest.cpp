/*
 * Checks the syntax tree's node classes: names and attributes, text storage, cloning, child
 * ownership, path search and destruction. Most tests build a small tree with AddChild, which takes
 * ownership and returns the new child, and then inspect it directly or through its text dump. The
 * storage test moves nodes across nested arena scopes to show that their texts do not depend on
 * where or when they were allocated. TCountingNode reports destructions to a counter in the test,
 * which must therefore outlive the nodes.
 */
#include <gtest/gtest.h>

#include "SyntaxTree.Classes.h"
#include "SyntaxTree.h"
#include "SyntaxTreeDump.h"

namespace {

// A node that counts how often it is destroyed, to see every node go once.
struct TCountingNode : TSyntaxNode {
  explicit TCountingNode(TSyntaxNodeType typ, int& destroyed) : TSyntaxNode(typ), Destroyed(destroyed) {}
  ~TCountingNode() override { ++Destroyed; }
  int& Destroyed;
};

std::unique_ptr<TSyntaxNode> Valued(TSyntaxNodeType typ, std::u16string value) {
  auto node = std::make_unique<TValuedSyntaxNode>(typ);
  node->SetValue(std::move(value));
  return node;
}

}  // namespace

TEST(SyntaxNodeTest, VocabularyNamesAndAttributeTexts) {
  EXPECT_EQ(SyntaxNodeTypeName(ntUnknown), "ntUnknown");
  EXPECT_EQ(SyntaxNodeTypeName(ntStrictProtected), "ntStrictProtected");
  // Pins the numeric value as well as the name: adding or removing a kind ahead of this one would
  // shift it.
  EXPECT_EQ(static_cast<int>(ntStrictProtected), 108);
  EXPECT_EQ(SyntaxNodeTypeName(ntSlashesComment), "ntSlashesComment");
  EXPECT_EQ(AttributeNameName(anCallingConvention), "anCallingConvention");
  EXPECT_EQ(AttributeValues[atAsm], u"asm");
  EXPECT_EQ(AttributeValues[atClassOf], u"classof");
  EXPECT_EQ(AttributeValues[atSubRange], u"subrange");
  EXPECT_EQ(AttributeValues[atDispInterface], u"dispinterface");
  EXPECT_EQ(AttributeValues[atExternal], u"external");
}

TEST(SyntaxNodeTest, NewNodeIsEmpty) {
  // A compound node is used because it also has the end position, which has to start at zero as
  // well.
  TCompoundSyntaxNode node(ntStatements);
  EXPECT_EQ(node.Typ(), ntStatements);
  EXPECT_FALSE(node.HasAttributes());
  EXPECT_FALSE(node.HasChildren());
  EXPECT_EQ(node.GetAttribute(anName), u"");
  EXPECT_EQ(node.ParentNode(), nullptr);
  EXPECT_EQ(node.Line(), 0);
  EXPECT_EQ(node.Col(), 0);
  EXPECT_EQ(node.EndLine(), 0);
  EXPECT_EQ(node.EndCol(), 0);
  EXPECT_TRUE(node.FileName().empty());
}

TEST(SyntaxNodeTest, AttributesKeepTheirPlaceWhenOverwritten) {
  TSyntaxNode node(ntMethod);
  node.SetAttribute(anName, u"A");
  node.SetAttribute(anKind, u"x");
  node.SetAttribute(anName, u"B");
  // The overwritten anName keeps slot 0 and only its value turns from A to B. ASSERT stops the
  // test here if the size is wrong, as the lines below index the list.
  ASSERT_EQ(node.Attributes().size(), 2u);
  EXPECT_EQ(node.Attributes()[0].first, anName);
  EXPECT_EQ(node.Attributes()[0].second.View(), u"B");
  EXPECT_EQ(node.Attributes()[1].first, anKind);
  EXPECT_EQ(node.Attributes()[1].second.View(), u"x");

  // An empty value reads like a missing one; HasAttribute tells them apart.
  node.SetAttribute(anType, u"");
  // anClass was never set, so this compares a stored empty value with a missing one.
  EXPECT_EQ(node.GetAttribute(anType), node.GetAttribute(anClass));
  EXPECT_TRUE(node.HasAttribute(anType));
  EXPECT_FALSE(node.HasAttribute(anClass));

  node.ClearAttributes();
  EXPECT_FALSE(node.HasAttributes());
  EXPECT_EQ(node.GetAttribute(anName), u"");
}

// Texts of nodes wherever the node lies: on the stack, on the heap, in the
// arena of a live scope, in an arena whose scope ended, or in an older block
// of the current arena. Each text set twice from itself, cloned, and read
// after the clone's source and later arena memory are gone.
TEST(SyntaxNodeTest, TextsStayWholeWhereverTheNodeLies) {
  // 24 characters plus 40 make 64, a long text beside the five characters of "short", so both
  // sizes are exercised.
  const std::u16string longName = u"TAVeryLongIdentifierName" + std::u16string(40, u'x');
  auto exercise = [&](TValuedSyntaxNode& node, const char* where) {
    node.SetValue(longName);
    // The argument comes from the very text being replaced, so the setter must finish copying
    // before it lets go of the old storage.
    node.SetValue(node.Value());  // from its own text
    node.SetAttribute(anName, u"short");
    node.SetAttribute(anName, node.GetAttribute(anName));
    node.SetAttribute(anType, longName);
    // Here the source begins one character into the old text, so the 64 characters become 63 and a
    // copy in place would overlap itself.
    node.SetAttribute(anType, node.GetAttribute(anType).substr(1));
    node.SetAttribute(anKind, TFixedText{AttributeValues[atConst]});
    EXPECT_EQ(node.Value(), longName) << where;
    EXPECT_EQ(node.GetAttribute(anName), u"short") << where;
    EXPECT_EQ(node.GetAttribute(anType), longName.substr(1)) << where;
    EXPECT_EQ(node.GetAttribute(anKind), u"const") << where;
    EXPECT_EQ(node.GetAttribute(anVisibility), u"") << where;
  };
  auto fillArena = [] {
    // Nodes enough to start new blocks of the current arena.
    std::vector<TSyntaxNodePtr> filler;
    // The filler nodes die when the lambda returns, so each call both claims a lot of memory and
    // gives it up again.
    for (int i = 0; i < 40000; ++i) filler.push_back(Valued(ntIdentifier, u"filler text that is long"));
  };
  std::vector<TSyntaxNodePtr> clones;
  std::vector<std::string> dumps;
  auto keepClone = [&](const TSyntaxNode& node) {
    clones.push_back(node.Clone());
    // The dump is taken as a plain string at cloning time, so the final comparison does not need
    // the source node, which may be gone by then.
    dumps.push_back(DumpNode(node));
  };

  TValuedSyntaxNode onStack(ntIdentifier);
  exercise(onStack, "stack");
  keepClone(onStack);
  auto onHeap = std::make_unique<TValuedSyntaxNode>(ntIdentifier);
  exercise(*onHeap, "heap");
  keepClone(*onHeap);
  // Declared outside the block so that both nodes outlive the scope in which they are allocated.
  TSyntaxNodePtr afterScope, olderBlock;
  {
    TSyntaxNodeArenaScope scope;
    auto inArena = std::make_unique<TValuedSyntaxNode>(ntIdentifier);
    exercise(*inArena, "arena");
    keepClone(*inArena);
    // Only allocated here. Its texts are first set further down, when this scope has ended and
    // another one is active.
    afterScope = std::make_unique<TValuedSyntaxNode>(ntIdentifier);
    auto older = std::make_unique<TValuedSyntaxNode>(ntIdentifier);
    fillArena();
    // This node was allocated before the filler, so its texts are written after the arena has
    // moved on to newer blocks.
    exercise(*older, "older block");
    keepClone(*older);
    olderBlock = std::move(older);
    TSyntaxNodeArenaScope inner;  // clones made in another arena
    keepClone(*inArena);
  }
  std::string afterScopeDump;
  {
    TSyntaxNodeArenaScope other;  // an arena the node does not come from
    Valued(ntIdentifier, u"a node of that arena").reset();
    exercise(static_cast<TValuedSyntaxNode&>(*afterScope), "under another scope");
    afterScopeDump = DumpNode(*afterScope);
    fillArena();
  }
  // Its clone stays in the list and must still read correctly once the source is freed and the
  // filler below has run.
  olderBlock.reset();
  {
    TSyntaxNodeArenaScope scope;
    fillArena();  // memory freed above is used again
  }
  EXPECT_EQ(DumpNode(*afterScope), afterScopeDump);
  ASSERT_EQ(clones.size(), dumps.size());
  // Five clones are compared: stack, heap, arena, older block, and the arena node again from
  // within the inner scope.
  for (size_t i = 0; i < clones.size(); ++i) EXPECT_EQ(DumpNode(*clones[i]), dumps[i]) << i;
}

TEST(SyntaxNodeTest, CloneCopiesClassPayloadAndSubtree) {
  TCompoundSyntaxNode source(ntType);
  source.SetLine(3);
  source.SetCol(5);
  source.SetEndLine(9);
  source.SetEndCol(2);
  source.SetFileName(u"a.pas");
  source.SetAttribute(anName, u"TFoo");
  // The second AddChild is called on the child the first one returned, so ntName ends up below x
  // and not beside it.
  source.AddChild(Valued(ntIdentifier, u"x"))->AddChild(ntName);
  auto comment = std::make_unique<TCommentNode>(ntBorComment);
  comment->SetText(u"note");
  source.AddChild(std::move(comment));

  TSyntaxNodePtr copy = source.Clone();
  auto* compound = dynamic_cast<TCompoundSyntaxNode*>(copy.get());
  ASSERT_NE(compound, nullptr);
  EXPECT_EQ(copy->ParentNode(), nullptr);
  EXPECT_EQ(DumpTree(*copy), DumpTree(source));
  // Comparing the two dumps alone would miss a value that is absent from both, so the full text is
  // spelled out too.
  EXPECT_EQ(DumpTree(*copy),
            "ntType 3:5 end 9:2 anName=\"TFoo\" file=\"a.pas\"\n"
            "  ntIdentifier 0:0 \"x\"\n"
            "    ntName 0:0\n"
            "  ntBorComment 0:0 text=\"note\"\n");
  // The dump does not show parent links, so they are checked separately, at both levels.
  for (const auto& child : copy->ChildNodes()) EXPECT_EQ(child->ParentNode(), copy.get());
  EXPECT_EQ(copy->ChildNodes()[0]->ChildNodes()[0]->ParentNode(), copy->ChildNodes()[0].get());
  EXPECT_NE(copy->ChildNodes()[0].get(), source.ChildNodes()[0].get());

  // Changes to the copy, at its root and in a child, must not show in the source; shared attribute
  // storage would fail here.
  copy->SetAttribute(anName, u"Other");
  copy->ChildNodes()[0]->SetAttribute(anKind, u"k");
  EXPECT_EQ(source.GetAttribute(anName), u"TFoo");
  EXPECT_FALSE(source.ChildNodes()[0]->HasAttributes());
}

TEST(SyntaxNodeTest, AddChildOfNullFailsAndLeavesTheTree) {
  TSyntaxNode node(ntUnit);
  node.AddChild(ntUses);
  try {
    // An empty owning pointer must be refused before the child list changes, which is why the size
    // is still 1 afterwards.
    node.AddChild(TSyntaxNodePtr());
    FAIL() << "no exception";
  } catch (const EAssertionFailed& e) {
    EXPECT_STREQ(e.what(), "Assertion failure");
    EXPECT_EQ(e.UnitName(), "SyntaxTree.Classes");
  }
  EXPECT_EQ(node.ChildNodes().size(), 1u);
}

TEST(SyntaxNodeTest, ExtractAndDeleteChildren) {
  TSyntaxNode parent(ntStatements);
  TSyntaxNode* a = parent.AddChild(ntStatement);
  TSyntaxNode* b = parent.AddChild(ntAssign);
  TSyntaxNode* c = parent.AddChild(ntCall);

  TSyntaxNodePtr extracted = parent.ExtractChild(b);
  ASSERT_EQ(extracted.get(), b);
  // Extraction takes the node out of the list but leaves its parent link pointing at the old
  // parent. The link changes only when AddChild hands the node to a new one, so it does not prove
  // membership.
  EXPECT_EQ(extracted->ParentNode(), &parent);
  ASSERT_EQ(parent.ChildNodes().size(), 2u);
  EXPECT_EQ(parent.ChildNodes()[0].get(), a);
  EXPECT_EQ(parent.ChildNodes()[1].get(), c);

  TSyntaxNode stranger(ntIf);
  // A node that is not a child yields null and leaves the list as it was.
  EXPECT_EQ(parent.ExtractChild(&stranger), nullptr);
  EXPECT_EQ(parent.ChildNodes().size(), 2u);

  // Moved to another parent, the node follows the parent link there.
  TSyntaxNode other(ntStatements);
  other.AddChild(std::move(extracted));
  EXPECT_EQ(b->ParentNode(), &other);

  int destroyed = 0;
  TSyntaxNode* counted = parent.AddChild(std::make_unique<TCountingNode>(ntLabel, destroyed));
  parent.DeleteChild(counted);
  EXPECT_EQ(destroyed, 1);
  // Two children were left after the extraction; the counted one made three, and deleting it
  // brings the list back to two.
  EXPECT_EQ(parent.ChildNodes().size(), 2u);
}

TEST(SyntaxNodeTest, FindNodeSearchesDirectChildrenOrAPath) {
  // ntUnit
  //   ntType (no ntType below)
  //     ntName
  //   ntType
  //     ntValue
  //     ntType  <- the path [ntType, ntType] ends here
  TSyntaxNode root(ntUnit);
  TSyntaxNode* first = root.AddChild(ntType);
  first->AddChild(ntName);
  TSyntaxNode* second = root.AddChild(ntType);
  second->AddChild(ntValue);
  TSyntaxNode* nested = second->AddChild(ntType);

  EXPECT_EQ(root.FindNode(ntType), first);
  EXPECT_EQ(root.FindNode(ntName), nullptr);  // a grandchild
  // The first ntType has no ntType child, so the search must back out of it and try its sibling.
  EXPECT_EQ(root.FindNode({ntType, ntType}), nested);
  EXPECT_EQ(root.FindNode({ntType, ntName}), first->ChildNodes()[0].get());
  // ntUnknown in front matches a child of whatever kind, so the second branch is reached. As the
  // last step, in the next line, it finds nothing.
  EXPECT_EQ(root.FindNode({ntUnknown, ntType}), nested);
  EXPECT_EQ(root.FindNode({ntType, ntUnknown}), nullptr);
  EXPECT_EQ(root.FindNode({ntType, ntType, ntType}), nullptr);
  EXPECT_EQ(root.FindNode(std::span<const TSyntaxNodeType>()), nullptr);

  // The path through absolute, value, expression to an identifier.
  TSyntaxNode decl(ntVariable);
  // Because this branch comes first and stops at ntValue, a search that settled on the first match
  // per level would miss the identifier.
  decl.AddChild(ntAbsolute)->AddChild(ntValue);  // a branch that ends early
  TSyntaxNode* id = decl.AddChild(ntAbsolute)->AddChild(ntValue)->AddChild(ntExpression)->AddChild(ntIdentifier);
  EXPECT_EQ(decl.FindNode({ntAbsolute, ntValue, ntExpression, ntIdentifier}), id);
}

TEST(SyntaxNodeTest, DestroyingARootDestroysEveryNodeOnce) {
  int destroyed = 0;
  {
    auto root = std::make_unique<TCountingNode>(ntUnit, destroyed);
    for (int i = 0; i < 3; ++i) {
      TSyntaxNode* child = root->AddChild(std::make_unique<TCountingNode>(ntStatement, destroyed));
      child->AddChild(std::make_unique<TCountingNode>(ntIdentifier, destroyed));
      child->AddChild(std::make_unique<TCountingNode>(ntLiteral, destroyed));
    }
  }
  // One root, three children and two grandchildren under each: 1 + 3 + 6 = 10. A higher count
  // would mean a node destroyed twice, a lower one a leak.
  EXPECT_EQ(destroyed, 10);
}

TEST(SyntaxNodeTest, DeepTreesCloneAndDestroyWithoutRecursion) {
  // A chain far deeper than any stack would take recursively.
  constexpr int Depth = 1'000'000;
  auto root = std::make_unique<TSyntaxNode>(ntExpression);
  TSyntaxNode* tip = root.get();
  for (int i = 0; i < Depth; ++i) tip = tip->AddChild(i % 2 ? ntAdd : ntSub);
  tip->AddChild(Valued(ntIdentifier, u"z"));

  TSyntaxNodePtr copy = root->Clone();
  const TSyntaxNode* walk = copy.get();
  int depth = 0;
  while (walk->HasChildren()) {
    walk = walk->ChildNodes()[0].get();
    ++depth;
  }
  // The loop adds 1,000,000 links below the root and the identifier one more, so the walk counts
  // 1,000,001 steps.
  EXPECT_EQ(depth, Depth + 1);
  EXPECT_EQ(dynamic_cast<const TValuedSyntaxNode&>(*walk).Value(), u"z");
  // The original goes first, so the copy is then torn down on its own, and both long chains are
  // released inside the test.
  root.reset();
  copy.reset();
}

TEST(SyntaxNodeTest, ParserExceptionCarriesPosition) {
  EParserException e(4, 7, u"unit1.pas", u"Invalid comment type");
  EXPECT_EQ(e.Line(), 4);
  EXPECT_EQ(e.Col(), 7);
  EXPECT_EQ(e.FileName(), u"unit1.pas");
  EXPECT_STREQ(e.what(), "Invalid comment type");
  // Read through the base class, the message given as UTF-16 comes back as a narrow string, the
  // same text that what() returns.
  const Exception& base = e;
  EXPECT_EQ(base.Message(), "Invalid comment type");
}

TEST(SyntaxNodeTest, DumpCanLeaveOutPositions) {
  TCompoundSyntaxNode node(ntStatements);
  // A line other than 0 and a compound node make sure there are positions to leave out, both start
  // and end.
  node.SetLine(2);
  node.AddChild(Valued(ntLiteral, u"'é'"))->SetAttribute(anType, u"string");
  EXPECT_EQ(DumpTree(node, {.Positions = false}),
            "ntStatements\n"
            "  ntLiteral \"'é'\" anType=\"string\"\n");
}
