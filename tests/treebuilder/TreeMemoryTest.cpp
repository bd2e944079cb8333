// The memory of built trees: nodes taken out of a tree, a tree's comments and
// an error's partial tree stay whole after the tree, its builder and later
// parses (which reuse the memory freed before them) are gone.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "TreeBuilderTestSupport.h"

using namespace TreeBuilderTest;

namespace {

// A unit with a constant table of `rows` rows, ((0, 'r0'), (1, 'r1'), ...),
// large enough that its tree takes many blocks of memory.
std::string TableUnit(const std::string& name, int rows) {
  std::string text = "unit " + name + "; interface const Table: TTable = (";
  for (int i = 0; i < rows; ++i)
    text += (i ? ", (" : "(") + std::to_string(i) + ", '" + name + std::to_string(i) + "')";
  return text + "); implementation end.";
}

// The table's ntExpressions node: the value of the first constant.
TSyntaxNode* TableOf(const TSyntaxNode& root) {
  return root.FindNode({ntInterface, ntConstants, ntConstant, ntValue, ntExpressions});
}

// Parses and drops trees of other tables, so that freed memory is used again.
void Churn() {
  for (int i = 0; i < 3; ++i) Parse(TableUnit("Other" + std::to_string(i), 20000)).reset();
}

}  // namespace

TEST(TreeMemory, ANodeTakenOutOfATreeOutlivesItAndLaterParses) {
  TSyntaxNodePtr row;
  std::string expected;
  {
    TSyntaxNodePtr root = Parse(TableUnit("Kept", 20000));
    TSyntaxNode* table = TableOf(*root);
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->ChildNodes().size(), 20000u);
    const TSyntaxNode* last = table->ChildNodes().back().get();
    expected = DumpTree(*last);
    row = table->ExtractChild(last);
  }
  Churn();
  EXPECT_EQ(DumpTree(*row), expected);
  EXPECT_NE(expected.find("Kept19999"), std::string::npos);
  // A clone made away from any parse, and the node freed on another thread.
  TSyntaxNodePtr copy = row->Clone();
  std::thread([&row] { row.reset(); }).join();
  Churn();
  EXPECT_EQ(DumpTree(*copy), expected);
}

TEST(TreeMemory, CommentsOutliveTheTreeAndAPartialTreeItsBuilder) {
  TSyntaxNodeSharedPtr partial;
  {
    TPasSyntaxTreeBuilder builder;
    builder.InitDefinesDefinedByCompiler();
    TStringStream good = TStringStream::FromBytes(TableUnit("Good", 20000) + " { kept comment }");
    builder.Run(good).reset();
    Churn();
    ASSERT_EQ(builder.Comments().size(), 1u);
    EXPECT_EQ(builder.Comments()[0]->Text(), u" kept comment ");
    TStringStream bad = TStringStream::FromBytes("unit Bad; interface const C = 1; var = ; implementation end.");
    try {
      builder.Run(bad);
      FAIL() << "the source parsed";
    } catch (const ESyntaxTreeException& e) {
      partial = e.SyntaxTree();
    }
  }
  Churn();
  ASSERT_NE(partial, nullptr);
  const TSyntaxNode* constant = partial->FindNode({ntInterface, ntConstants, ntConstant});
  ASSERT_NE(constant, nullptr);
  EXPECT_NE(DumpTree(*constant).find("ntLiteral"), std::string::npos) << DumpTree(*constant);
}

namespace {

// A node class of its own, as a user of the tree may derive one: its
// destructor must run wherever the node lies.
struct TCountingNode : TSyntaxNode {
  TCountingNode(TSyntaxNodeType typ, int& destroyed) : TSyntaxNode(typ), Destroyed(destroyed) {}
  ~TCountingNode() override { ++Destroyed; }
  int& Destroyed;
};

}  // namespace

// A parsed tree is freed with its memory in one step when nothing joined
// it; whatever did join it, or was taken out of it, is still freed once
// (leaks and double frees show under the sanitizers).
TEST(TreeMemory, WhatJoinsATreeAfterItsParseIsFreedWithIt) {
  int destroyed = 0;
  {
    // A node made away from any parse and a row of another parse's tree.
    TSyntaxNodePtr root = Parse(TableUnit("Joined", 2000));
    TSyntaxNodePtr other = Parse(TableUnit("Other", 50));
    TSyntaxNode* table = TableOf(*root);
    TSyntaxNode* otherTable = TableOf(*other);
    ASSERT_NE(table, nullptr);
    ASSERT_NE(otherTable, nullptr);
    table->AddChild(std::make_unique<TCountingNode>(ntElement, destroyed));
    table->AddChild(otherTable->ExtractChild(otherTable->ChildNodes().front().get()));
    other.reset();
    EXPECT_EQ(table->ChildNodes().size(), 2002u);
  }
  EXPECT_EQ(destroyed, 1);
  {
    // Texts and a file name given after the parse, and a row moved within
    // the tree.
    TSyntaxNodePtr root = Parse(TableUnit("Changed", 2000));
    TSyntaxNode* table = TableOf(*root);
    ASSERT_NE(table, nullptr);
    const TSyntaxNode* first = table->ChildNodes().front().get();
    TSyntaxNode* moved = table->ChildNodes()[1]->AddChild(table->ExtractChild(first));
    moved->SetAttribute(anName, u"a text given after the parse, longer than any short text");
    moved->SetFileName(u"given-later.pas");
    EXPECT_EQ(moved->GetAttribute(anName), u"a text given after the parse, longer than any short text");
    EXPECT_EQ(moved->FileName(), u"given-later.pas");
  }
  Churn();
}

namespace {

// Every include file holds the same text, under the name asked for.
class TNamedIncludes : public TImplements<IIncludeHandler> {
 public:
  explicit TNamedIncludes(std::string text) : FText(Utf8ToUtf16(text)) {}
  bool LoadIncludeFile(const std::u16string&, const std::u16string& IncludeName, std::u16string& Content,
                       std::u16string& FileName) override {
    Content = FText;
    FileName = IncludeName;
    return true;
  }

 private:
  std::u16string FText;
};

// The tree of a unit whose constant table (see TableUnit) comes from the
// include file Name.
TSyntaxNodePtr ParseIncluded(const std::string& name, int rows) {
  const std::string unit = TableUnit(name, rows);
  const size_t from = unit.find("const "), to = unit.find(" implementation");
  TPasSyntaxTreeBuilder builder;
  builder.SetIncludeHandler(MakeRef<TNamedIncludes>(unit.substr(from, to - from)));
  TStringStream stream =
      TStringStream::FromBytes(unit.substr(0, from) + "{$I " + name + "}" + unit.substr(to));
  return builder.Run(stream);
}

}  // namespace

// More included files than an arena keeps names for, and a comment first in
// each: every node still carries the name of its file.
TEST(TreeMemory, ManyIncludedFilesKeepTheirNames) {
  constexpr int Files = 300;
  std::string unit = "unit Many; interface\n";
  for (int i = 0; i < Files; ++i) unit += "{$I F" + std::to_string(i) + ".inc}\n";
  unit += "implementation end.";
  TPasSyntaxTreeBuilder builder;
  builder.SetIncludeHandler(MakeRef<TNamedIncludes>("{ first } const C = 1;"));
  TStringStream stream = TStringStream::FromBytes(unit);
  const TSyntaxNodePtr root = builder.Run(stream);
  const TSyntaxNode* section = root->FindNode(ntInterface);
  ASSERT_NE(section, nullptr);
  ASSERT_EQ(section->ChildNodes().size(), size_t(Files));
  for (int i = 0; i < Files; ++i) {
    const TSyntaxNode& constants = *section->ChildNodes()[i];
    const std::u16string name = Utf8ToUtf16("F" + std::to_string(i) + ".inc");
    EXPECT_EQ(constants.FileName(), name) << i;
    ASSERT_TRUE(constants.HasChildren()) << i;
    EXPECT_EQ(constants.ChildNodes().front()->FileName(), name) << i;
    EXPECT_EQ(builder.Comments()[i]->FileName(), name) << i;
  }
}

// The comments of one file hold its name once between them, and keep it
// when the tree, the files' buffers and the memory they had are gone.
TEST(TreeMemory, TheCommentsOfAFileShareItsName) {
  TPasSyntaxTreeBuilder builder;
  builder.SetIncludeHandler(MakeRef<TNamedIncludes>("{ one } (* two *) const C = 1;"));
  TStringStream stream = TStringStream::FromBytes("unit U; interface\n{$I A.inc}\n{$I B.inc}\nimplementation end.");
  builder.Run(stream).reset();
  TStringStream again = TStringStream::FromBytes("unit V; interface\n{$I A.inc}\nimplementation end.");
  builder.Run(again).reset();
  Churn();
  const auto& comments = builder.Comments();
  ASSERT_EQ(comments.size(), 6u);
  const char16_t* names[] = {u"A.inc", u"A.inc", u"B.inc", u"B.inc", u"A.inc", u"A.inc"};
  for (size_t i = 0; i < comments.size(); ++i) EXPECT_EQ(comments[i]->FileName(), names[i]) << i;
  EXPECT_EQ(&comments[0]->SharedFileName(), &comments[1]->SharedFileName());
  EXPECT_EQ(&comments[2]->SharedFileName(), &comments[3]->SharedFileName());
  EXPECT_NE(&comments[1]->SharedFileName(), &comments[2]->SharedFileName());
}

// A node given the position of another after the parses keeps that node's
// file name when the tree it came from is gone, whether both nodes come
// from one tree or from two.
TEST(TreeMemory, APositionTakenFromAnotherNodeKeepsItsFileName) {
  TSyntaxNodePtr sameTree, otherTree;
  {
    TSyntaxNodePtr root = ParseIncluded("First.inc", 2000);
    TSyntaxNodePtr other = ParseIncluded("Second.inc", 50);
    TSyntaxNode* table = TableOf(*root);
    TSyntaxNode* otherTable = TableOf(*other);
    ASSERT_NE(table, nullptr);
    ASSERT_NE(otherTable, nullptr);
    sameTree = table->ExtractChild(table->ChildNodes().front().get());
    otherTree = table->ExtractChild(table->ChildNodes().front().get());
    sameTree->SetFileName(u"");
    const TSyntaxNode& last = *table->ChildNodes().back();
    ASSERT_EQ(last.FileName(), u"First.inc");
    sameTree->AssignPositionFrom(last);
    otherTree->AssignPositionFrom(*otherTable->ChildNodes().back());
    EXPECT_EQ(sameTree->Line(), last.Line());
    EXPECT_EQ(sameTree->Col(), last.Col());
  }
  Churn();
  EXPECT_EQ(sameTree->FileName(), u"First.inc");
  EXPECT_EQ(otherTree->FileName(), u"Second.inc");
  otherTree->AssignPositionFrom(*sameTree);
  sameTree.reset();
  Churn();
  EXPECT_EQ(otherTree->FileName(), u"First.inc");
}

// A node of a class derived elsewhere, made while an arena is in use and
// joined to a node of the same arena, has its destructor run when the tree
// goes, and nodes given memory of their own while the arena is cut give
// it back.
TEST(TreeMemory, NodesOfOtherClassesInAnArenaAreDestroyed) {
  int destroyed = 0;
  TSyntaxNodePtr root;
  {
    TSyntaxNodeArenaScope arena;
    root = std::make_unique<TSyntaxNode>(ntUnit);
    TSyntaxNode* parent = root->AddChild(std::make_unique<TCountingNode>(ntInterface, destroyed));
    for (int i = 0; i < 3; ++i) parent->AddChild(ntConstant)->SetAttribute(anName, u"constant");
    parent->AddChild(std::make_unique<TCountingNode>(ntImplementation, destroyed));
  }
  root.reset();
  EXPECT_EQ(destroyed, 2);
}

// Texts and lists larger than a block of the arena hold do not run past it.
TEST(TreeMemory, LongTextsAndLongListsStayWhole) {
  const std::string text(300000, 'x');
  std::string source = TableUnit("Long", 30000);
  source.insert(source.find("const ") + 6, "S = '" + text + "'; N = Y" + std::string(20000, 'y') + ".Z; ");
  TSyntaxNodePtr root = Parse(source);
  const TSyntaxNode* literal = root->FindNode({ntInterface, ntConstants, ntConstant, ntValue, ntExpression, ntLiteral});
  ASSERT_NE(literal, nullptr);
  const auto* valued = dynamic_cast<const TValuedSyntaxNode*>(literal);
  ASSERT_NE(valued, nullptr);
  EXPECT_EQ(valued->Value(), std::u16string(text.begin(), text.end()));
  // A name too long for a piece of the arena, in an expression.
  const TSyntaxNode* name =
      root->FindNode({ntInterface, ntConstants, ntConstant, ntValue, ntExpression, ntDot, ntIdentifier});
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(name->GetAttribute(anName), u"Y" + std::u16string(20000, u'y'));
  Churn();
}

namespace {

// A node class of its own whose payload needs the alignment the heap gives.
struct TAlignedNode : TSyntaxNode {
  using TSyntaxNode::TSyntaxNode;
  alignas(__STDCPP_DEFAULT_NEW_ALIGNMENT__) char Payload[24] = {};
};

}  // namespace

// Nodes of such a class lie on a boundary of their alignment, made in an
// arena between nodes of every size or on the heap, and keep their payload.
TEST(TreeMemory, NodesOfOtherClassesKeepTheirAlignment) {
  TSyntaxNodePtr root;
  std::vector<const TAlignedNode*> aligned;
  const auto addAligned = [&aligned](TSyntaxNode& parent, char mark) {
    auto node = std::make_unique<TAlignedNode>(ntElement);
    std::fill(std::begin(node->Payload), std::end(node->Payload), mark);
    aligned.push_back(node.get());
    parent.AddChild(std::move(node));
  };
  {
    TSyntaxNodeArenaScope arena;
    root = std::make_unique<TSyntaxNode>(ntUnit);
    for (int i = 0; i < 8; ++i) {
      // A text of i characters puts the arena's next piece at another offset.
      root->AddChild(ntConstant)->SetAttribute(anName, std::u16string(size_t(i) + 1, u'c'));
      addAligned(*root, char('a' + i));
    }
  }
  addAligned(*root, 'z');  // no arena: from the heap
  for (size_t i = 0; i < aligned.size(); ++i) {
    EXPECT_EQ(reinterpret_cast<uintptr_t>(aligned[i]) % alignof(TAlignedNode), 0u) << i;
    EXPECT_EQ(aligned[i]->Payload[23], i + 1 < aligned.size() ? char('a' + i) : 'z') << i;
  }
  root.reset();
}

// Equal texts of one tree may share their characters; a text changed on one
// node leaves every other as it was.
TEST(TreeMemory, EqualTextsStayApartWhenOneChanges) {
  TSyntaxNodePtr root = Parse("unit Same; interface const A = Same; B = Same; C = 'Same'; implementation end.");
  const auto* constants = root->FindNode({ntInterface, ntConstants});
  ASSERT_NE(constants, nullptr);
  ASSERT_EQ(constants->ChildNodes().size(), 3u);
  std::vector<TSyntaxNode*> names;
  for (const auto& constant : constants->ChildNodes()) {
    const TSyntaxNode* expression = constant->FindNode({ntValue, ntExpression});
    ASSERT_TRUE(expression && expression->HasChildren()) << DumpTree(*constant);
    names.push_back(expression->ChildNodes().front().get());
  }
  names[0]->SetAttribute(anName, u"Some");  // of the same size: an overwrite in place would show
  dynamic_cast<TValuedSyntaxNode&>(*names[2]).SetValue(u"Else");
  EXPECT_EQ(names[0]->GetAttribute(anName), u"Some");
  EXPECT_EQ(names[1]->GetAttribute(anName), u"Same");
  EXPECT_EQ(dynamic_cast<const TValuedSyntaxNode&>(*names[2]).Value(), u"Else");
  EXPECT_EQ(root->GetAttribute(anName), u"Same");
}
