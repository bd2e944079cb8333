// Expression conversion and tree copying at the sizes a long unit produces.
#include <benchmark/benchmark.h>

#include "SyntaxTree.Classes.h"

namespace {

// a0 + f(a1) * a2 - (a3 . a4) + ... as the tree builder's raw list.
void BuildRawList(TSyntaxNode& scratch, int operands) {
  // Picked by the index of the operand that follows, so ntMul comes first: a0 ntMul call(a1) ntSub
  // a2 ntDot a3 ntAdd a4.
  const TSyntaxNodeType ops[] = {ntAdd, ntMul, ntSub, ntDot};
  for (int i = 0; i < operands; ++i) {
    if (i) scratch.AddChild(ops[i % 4]);
    // Operands 1, 6, 11 and so on are wrapped as calls, each adding a name node and two bracket
    // nodes.
    bool call = i % 5 == 1;
    if (call) {
      scratch.AddChild(std::make_unique<TValuedSyntaxNode>(ntIdentifier));
      scratch.AddChild(ntRoundOpen);
    }
    auto operand = std::make_unique<TValuedSyntaxNode>(ntIdentifier);
    operand->SetValue(u"a" + std::u16string(1, static_cast<char16_t>(u'0' + i % 10)));
    scratch.AddChild(std::move(operand));
    if (call) scratch.AddChild(ntRoundClose);
  }
}

void BM_RawNodeListToTree(benchmark::State& state) {
  TSyntaxNode scratch(ntExpression);
  BuildRawList(scratch, static_cast<int>(state.range(0)));
  // These pointers are borrowed: scratch owns the nodes and must outlive raw.
  TSyntaxNodeList raw;
  for (const auto& child : scratch.ChildNodes()) raw.push_back(child.get());
  for (auto _ : state) {
    TSyntaxNode root(ntExpression);
    TExpressionTools::RawNodeListToTree(&scratch, raw, &root);
    benchmark::DoNotOptimize(root.ChildNodes().data());
  }
  // Counts raw nodes, not operands: 8 operands, 7 operators and 2 calls with 3 extra nodes each
  // make 21.
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(raw.size()));
}
BENCHMARK(BM_RawNodeListToTree)->Arg(8)->Arg(1000);

void BM_CloneAndDestroyTree(benchmark::State& state) {
  // A statement list of 2,000 statements of five nodes each.
  TSyntaxNode root(ntStatements);
  for (int i = 0; i < 2000; ++i) {
    TSyntaxNode* assign = root.AddChild(ntAssign);
    // AddChild returns the new child, so the chain descends and the attribute lands on the leaf.
    assign->AddChild(ntLHS)->AddChild(ntIdentifier)->SetAttribute(anName, u"x");
    assign->AddChild(ntRHS)->AddChild(ntLiteral)->SetAttribute(anType, u"numeric");
  }
  for (auto _ : state) {
    // The copy is destroyed at the end of each pass, inside the timing.
    TSyntaxNodePtr copy = root.Clone();
    benchmark::DoNotOptimize(copy.get());
  }
  state.SetItemsProcessed(state.iterations() * 2000 * 5);
}
BENCHMARK(BM_CloneAndDestroyTree);

}  // namespace

BENCHMARK_MAIN();
