#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "SyntaxTree.Classes.h"
#include "SyntaxTreeDump.h"

namespace {

int LiveOperands = 0;

// An operand that counts its live instances (clones included), so that a
// failed conversion can be seen to free every copy it made.
struct TOperandNode : TValuedSyntaxNode {
  explicit TOperandNode(std::u16string name) : TValuedSyntaxNode(ntIdentifier) {
    SetValue(std::move(name));
    ++LiveOperands;
  }
  ~TOperandNode() override { --LiveOperands; }

 protected:
  TSyntaxNodePtr CloneNode() const override {
    // The copy is built through the counting constructor, so its later destruction balances the
    // count. An inherited clone would not be a TOperandNode and would escape the leak check.
    auto copy = std::make_unique<TOperandNode>(std::u16string(Value()));
    CopyNodeTo(*copy);
    return copy;
  }
};

// The raw list as the tree builder leaves it: children of a scratch node that
// carries the position where the expression began. Tokens are separated by
// blanks: operator signs, kind names, "[i]" (an ntIndexed holding i),
// "<T>" (an ntTypeArgs holding T), anything else an operand.
struct TRawExpression {
  // Scratch owns the raw nodes; Nodes only points at them in token order, so those pointers are
  // good just as long as Scratch keeps its children.
  TSyntaxNode Scratch{ntExpression};
  TSyntaxNodeList Nodes;

  explicit TRawExpression(const std::string& tokens) {
    static const std::map<std::string, TSyntaxNodeType> signs = {
        {"+", ntAdd},   {"-", ntSub},        {"*", ntMul},      {"/", ntFDiv},       {"(", ntRoundOpen},
        {")", ntRoundClose}, {"^", ntDeref}, {".", ntDot},      {"@", ntAddr},       {"=", ntEqual},
        {"<", ntLower}, {"neg", ntUnaryMinus}, {"not", ntNot}, {"and", ntAnd},      {"call", ntCall},
        {"align", ntAlignmentParam}};
    Scratch.SetLine(3);
    Scratch.SetCol(7);
    std::istringstream in(tokens);
    for (std::string token; in >> token;) {
      TSyntaxNode* node;
      // Whole tokens are looked up first, so a lone "<" becomes ntLower, while "<T>" is not in the
      // map and reaches the bracket branch below.
      if (auto it = signs.find(token); it != signs.end()) {
        node = Scratch.AddChild(it->second);
        if (it->second == ntAlignmentParam) node->AddChild(std::make_unique<TOperandNode>(u"16"));
      } else if (token.front() == '[' || token.front() == '<') {
        node = Scratch.AddChild(token.front() == '[' ? ntIndexed : ntTypeArgs);
        // Drops the first and last character: "[i]" has size 3, so substr(1, 1) leaves "i".
        node->AddChild(std::make_unique<TOperandNode>(Utf8ToUtf16(token.substr(1, token.size() - 2))));
      } else {
        node = Scratch.AddChild(std::make_unique<TOperandNode>(Utf8ToUtf16(token)));
      }
      // Only the line is set. The column stays 0, which keeps a raw node's position (3:0) distinct
      // from that of Scratch (3:7).
      node->SetLine(3);
      Nodes.push_back(node);
    }
  }
};

// The tree below a new ntExpression node, without positions.
std::string Convert(const std::string& tokens) {
  TRawExpression raw(tokens);
  TSyntaxNode root(ntExpression);
  TExpressionTools::RawNodeListToTree(&raw.Scratch, raw.Nodes, &root);
  EXPECT_EQ(raw.Scratch.ChildNodes().size(), raw.Nodes.size()) << "the raw nodes stay with their owner";
  std::string dump;
  // Each child is dumped as a tree of its own, so the expected texts start at depth 0 and do not
  // mention the ntExpression root.
  for (const auto& child : root.ChildNodes()) dump += DumpTree(*child, {.Positions = false});
  return dump;
}

struct TExpressionCase {
  const char* Tokens;
  const char* Tree;
  // GoogleTest finds this through the argument's type and shows the tokens as the parameter,
  // instead of the bytes of two pointers.
  friend void PrintTo(const TExpressionCase& c, std::ostream* os) { *os << '"' << c.Tokens << '"'; }
};

class ExpressionTreeTest : public testing::TestWithParam<TExpressionCase> {};

TEST_P(ExpressionTreeTest, BuildsTheOperatorTree) {
  EXPECT_EQ(Convert(GetParam().Tokens), GetParam().Tree) << GetParam().Tokens;
  // Convert has returned by now, and its raw list and root are destroyed, so any operand still
  // counted was leaked by the conversion.
  EXPECT_EQ(LiveOperands, 0);
}

// ntMul lands below ntAdd whichever sign comes first. In "a < b and c" the ntAnd lands below
// ntLower, so "and" binds tighter than the comparison.
const TExpressionCase PriorityCases[] = {
    {"a + b * c",
     "ntAdd\n  ntIdentifier \"a\"\n  ntMul\n    ntIdentifier \"b\"\n    ntIdentifier \"c\"\n"},
    {"a * b + c",
     "ntAdd\n  ntMul\n    ntIdentifier \"a\"\n    ntIdentifier \"b\"\n  ntIdentifier \"c\"\n"},
    // Equal priorities group to the right.
    {"a - b - c",
     "ntSub\n  ntIdentifier \"a\"\n  ntSub\n    ntIdentifier \"b\"\n    ntIdentifier \"c\"\n"},
    {"a . b . c",
     "ntDot\n  ntIdentifier \"a\"\n  ntDot\n    ntIdentifier \"b\"\n    ntIdentifier \"c\"\n"},
    {"a < b and c",
     "ntLower\n  ntIdentifier \"a\"\n  ntAnd\n    ntIdentifier \"b\"\n    ntIdentifier \"c\"\n"},
    {"a", "ntIdentifier \"a\"\n"},
};
INSTANTIATE_TEST_SUITE_P(Priority, ExpressionTreeTest, testing::ValuesIn(PriorityCases));

// A unary sign takes just the operand next to it: "neg a * b" is (neg a) * b. In "a align" the
// alignment node vanishes together with the "16" operand it holds.
const TExpressionCase UnaryAndPostfixCases[] = {
    {"neg a * b",
     "ntMul\n  ntUnaryMinus\n    ntIdentifier \"a\"\n  ntIdentifier \"b\"\n"},
    {"a * neg b",
     "ntMul\n  ntIdentifier \"a\"\n  ntUnaryMinus\n    ntIdentifier \"b\"\n"},
    {"not a = b",
     "ntEqual\n  ntNot\n    ntIdentifier \"a\"\n  ntIdentifier \"b\"\n"},
    {"a ^ . b",
     "ntDot\n  ntDeref\n    ntIdentifier \"a\"\n  ntIdentifier \"b\"\n"},
    {"@ a", "ntAddr\n  ntIdentifier \"a\"\n"},
    // The indexed value goes after the index expressions the node holds.
    {"a [i] + b",
     "ntAdd\n  ntIndexed\n    ntIdentifier \"i\"\n    ntIdentifier \"a\"\n  ntIdentifier \"b\"\n"},
    {"a align", "ntIdentifier \"a\"\n"},
};
INSTANTIATE_TEST_SUITE_P(UnaryAndPostfix, ExpressionTreeTest, testing::ValuesIn(UnaryAndPostfixCases));

// Grouping brackets leave no node behind. An opening bracket after an operand or a closing bracket
// means a call, so "f ( x ) ( y )" yields two nested calls, but "f ( ( x ) )" only one, its inner
// pair being mere grouping.
const TExpressionCase BracketAndCallCases[] = {
    {"( a + b ) * c",
     "ntMul\n  ntAdd\n    ntIdentifier \"a\"\n    ntIdentifier \"b\"\n  ntIdentifier \"c\"\n"},
    // A bracketed operand leaves the operator in front of it its priority.
    {"a + ( b ) * c",
     "ntAdd\n  ntIdentifier \"a\"\n  ntMul\n    ntIdentifier \"b\"\n    ntIdentifier \"c\"\n"},
    {"neg ( a ) * b",
     "ntMul\n  ntUnaryMinus\n    ntIdentifier \"a\"\n  ntIdentifier \"b\"\n"},
    {"( ( x ) )", "ntIdentifier \"x\"\n"},
    {"f ( x )", "ntCall\n  ntIdentifier \"f\"\n  ntIdentifier \"x\"\n"},
    // A call binds before what follows its closing bracket; a call entry in
    // the raw list is replaced by the implicit one.
    {"f ( x ) . y",
     "ntDot\n  ntCall\n    ntIdentifier \"f\"\n    ntIdentifier \"x\"\n  ntIdentifier \"y\"\n"},
    {"f call ( x ) . y",
     "ntDot\n  ntCall\n    ntIdentifier \"f\"\n    ntIdentifier \"x\"\n  ntIdentifier \"y\"\n"},
    {"a . f ( x )",
     "ntCall\n  ntDot\n    ntIdentifier \"a\"\n    ntIdentifier \"f\"\n  ntIdentifier \"x\"\n"},
    {"f ( g ( x ) )",
     "ntCall\n  ntIdentifier \"f\"\n  ntCall\n    ntIdentifier \"g\"\n    ntIdentifier \"x\"\n"},
    {"f ( x ) ( y )",
     "ntCall\n  ntCall\n    ntIdentifier \"f\"\n    ntIdentifier \"x\"\n  ntIdentifier \"y\"\n"},
    {"f ( ( x ) )", "ntCall\n  ntIdentifier \"f\"\n  ntIdentifier \"x\"\n"},
    {"p ^ ( x )",
     "ntCall\n  ntDeref\n    ntIdentifier \"p\"\n  ntIdentifier \"x\"\n"},
    {"f ( a ) + g ( b ) * c",
     "ntAdd\n  ntCall\n    ntIdentifier \"f\"\n    ntIdentifier \"a\"\n"
     "  ntMul\n    ntCall\n      ntIdentifier \"g\"\n      ntIdentifier \"b\"\n    ntIdentifier \"c\"\n"},
    {"f <T> ( x )",
     "ntCall\n  ntGeneric\n    ntIdentifier \"f\"\n    ntTypeArgs\n      ntIdentifier \"T\"\n"
     "  ntIdentifier \"x\"\n"},
};
INSTANTIATE_TEST_SUITE_P(BracketsAndCalls, ExpressionTreeTest, testing::ValuesIn(BracketAndCallCases));

// The tree (with positions) and the failure, if any, of the raw nodes:
// clones of them as the public conversion makes, or the nodes themselves
// taken out of the scratch node as the tree builder hands them over.
std::string ConvertWithPositions(const std::string& tokens, bool taken) {
  TRawExpression raw(tokens);
  TSyntaxNode root(ntExpression);
  std::string out;
  try {
    if (taken) {
      TOwnedNodeList nodes = raw.Scratch.ExtractChildren();
      TExpressionTools::RawNodeListToTree(raw.Scratch, nodes, &root);
    } else {
      TExpressionTools::RawNodeListToTree(&raw.Scratch, raw.Nodes, &root);
    }
  } catch (const EParserException& e) {
    out = "failed: " + e.Message() + "\n";
  }
  for (const auto& child : root.ChildNodes()) out += DumpTree(*child);
  return out;
}

TEST(ExpressionTreeTakenTest, TheNodesThemselvesGiveTheTreeTheirClonesGive) {
  // Short lists the tree builder's conversion makes directly, on either
  // side of each priority it weighs, and some it folds step by step.
  for (const char* tokens :
       {"a", "neg a", "a ^", "a [i]", "^ a", "a + b", "a + +", "( a )", "( + )", "f ( a )", "f ( + )", "a ^ . b",
        "a [i] . b", "a . b ^", "a + b [i]", "a * b + c", "a + b * c", "a - b - c", "a . b . c", "a . f ( b )",
        "a and f ( b )", "a = f ( b )", "f ( a ) . b", "f ( a ) = b", "f ( a ) ( b )", "( a ) * b", "a b", "( a",
        "a )", "f <T> ( x )", "a align"}) {
    EXPECT_EQ(ConvertWithPositions(tokens, true), ConvertWithPositions(tokens, false)) << tokens;
  }
}

TEST(ExpressionTreeFailureTest, ImplicitOperatorsTakeTheScratchPosition) {
  TRawExpression raw("f ( x )");
  raw.Scratch.SetFileName(u"expr.pas");
  TSyntaxNode root(ntExpression);
  TExpressionTools::RawNodeListToTree(&raw.Scratch, raw.Nodes, &root);
  // The ntCall node has no token of its own here. Since the raw nodes stand at 3:0, the 3:7 and
  // the file name can only come from Scratch.
  EXPECT_EQ(DumpNode(*root.ChildNodes()[0]), "ntCall 3:7 file=\"expr.pas\"");
}

TEST(ExpressionTreeFailureTest, UnbalancedListsRaiseAtTheExpressionAndFreeTheirCopies) {
  // In turn: operands without an operator, an unclosed bracket, a stray closing one, binary signs
  // lacking a left or right operand, a unary sign without its operand, and an empty list.
  for (const char* tokens : {"a b", "( a", "a )", "+ a", "a +", "neg", ""}) {
    SCOPED_TRACE(tokens);
    {
      TRawExpression raw(tokens);
      // Taken after the raw list is built, so it covers exactly the raw operands, for instance 2
      // for "a b".
      int rawOperands = LiveOperands;
      TSyntaxNode root(ntExpression);
      // This position differs from the 3:7 of Scratch, so the checks below prove that the
      // exception reports where the root stands.
      root.SetLine(12);
      root.SetCol(4);
      root.SetFileName(u"unit2.pas");
      try {
        TExpressionTools::RawNodeListToTree(&raw.Scratch, raw.Nodes, &root);
        // ADD_FAILURE lets the loop go on to the remaining token lists, where FAIL would leave the
        // test.
        ADD_FAILURE() << "no exception";
      } catch (const EParserException& e) {
        EXPECT_EQ(e.Line(), 12);
        EXPECT_EQ(e.Col(), 4);
        EXPECT_EQ(e.FileName(), u"unit2.pas");
        EXPECT_FALSE(e.Message().empty());
      }
      // Besides the raw nodes, only what was attached to the root lives on.
      int attached = 0;
      std::string dump = DumpTree(root);
      // Each operand prints its kind name once, so the number of matches equals the number of
      // operands below the root.
      for (size_t at = dump.find("ntIdentifier"); at != std::string::npos; at = dump.find("ntIdentifier", at + 1))
        ++attached;
      EXPECT_EQ(LiveOperands, rawOperands + attached);
    }
    // The inner block has ended, taking both raw list and root with it, so operands left attached
    // after a failure must be gone too.
    EXPECT_EQ(LiveOperands, 0);
  }
}

TEST(ExpressionTreeFailureTest, LeftOverOperandsAreAnAssertion) {
  TRawExpression raw("a b");
  TSyntaxNode root(ntExpression);
  try {
    TExpressionTools::RawNodeListToTree(&raw.Scratch, raw.Nodes, &root);
    FAIL() << "no exception";
  } catch (const EParserException& e) {
    EXPECT_EQ(e.Message(), "Assertion failure");
  }

  // Folding on its own raises the assertion itself, naming the unit.
  TSyntaxNode other(ntExpression);
  try {
    // Without RawNodeListToTree around it, the same leftover operand surfaces as EAssertionFailed;
    // the call above delivers it as an EParserException with the same message.
    TExpressionTools::NodeListToTree(TExpressionTools::PrepareExpr(raw.Nodes), &other);
    FAIL() << "no exception";
  } catch (const EAssertionFailed& e) {
    EXPECT_STREQ(e.what(), "Assertion failure");
    EXPECT_EQ(e.UnitName(), "SyntaxTree.Classes");
  }
}

TEST(ExpressionTreeFailureTest, OperatorTable) {
  EXPECT_FALSE(TOperators::IsOpName(ntIdentifier));
  EXPECT_FALSE(TOperators::IsOpName(ntRoundOpen));
  EXPECT_TRUE(TOperators::IsOpName(ntIs));
  const TOperatorInfo& call = TOperators::GetItem(ntCall);
  EXPECT_EQ(call.Priority, 3);
  EXPECT_EQ(call.Kind, okBinary);
  EXPECT_EQ(TOperators::GetItem(ntIndexed).AssocType, atLeft);
  EXPECT_EQ(TOperators::GetItem(ntNot).Priority, 6);
}

TEST(ExpressionTreeFailureTest, OnlyOperandsThatAreNoOperatorOrMarkerStandAlone) {
  for (TSyntaxNodeType typ : {ntIdentifier, ntLiteral, ntSet, ntInherited, ntAnonymousMethod, ntExpression})
    EXPECT_TRUE(TExpressionTools::IsPlainOperand(TSyntaxNode(typ))) << SyntaxNodeTypeNames[typ];
  for (TSyntaxNodeType typ : {ntAdd, ntIs, ntDot, ntIndexed, ntDeref, ntAddr, ntNot, ntGeneric, ntCall, ntRoundOpen,
                              ntRoundClose, ntTypeArgs, ntAlignmentParam})
    EXPECT_FALSE(TExpressionTools::IsPlainOperand(TSyntaxNode(typ))) << SyntaxNodeTypeNames[typ];
}

}  // namespace
