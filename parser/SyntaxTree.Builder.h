// What the files of the tree builder share: the guard that pops the node
// stack when a rule ends, however it ends, and the shapes of the overrides.
#pragma once

#include "SyntaxTree.h"

namespace SyntaxTreeBuilder {

// Pops the node stack when it goes out of scope, also when a rule raised.
class TPopOnExit {
 public:
  explicit TPopOnExit(TNodeStack& Stack) : FStack(Stack) {}
  ~TPopOnExit() {
    if (FStack.Count() > 0) FStack.Pop();
  }
  TPopOnExit(const TPopOnExit&) = delete;
  TPopOnExit& operator=(const TPopOnExit&) = delete;

 private:
  TNodeStack& FStack;
};

// The children of Node as a list that does not own them.
inline TSyntaxNodeList Children(const TSyntaxNode& Node) {
  TSyntaxNodeList list;
  list.reserve(Node.ChildNodes().size());
  for (const auto& child : Node.ChildNodes()) list.push_back(child.get());
  return list;
}

// Calls Visit(Name, Last) for each ntName child of Node in order, Last
// telling the last of them. Visit may take children out of Node when Last
// is true: no child is read after that.
template <typename TVisit>
void ForEachName(const TSyntaxNode& Node, TVisit Visit) {
  const auto& children = Node.ChildNodes();
  size_t last = children.size();
  while (last > 0 && children[last - 1]->Typ() != ntName) --last;
  if (last == 0) return;
  --last;
  for (size_t i = 0; i <= last; ++i)
    if (children[i]->Typ() == ntName) Visit(children[i].get(), i == last);
}

// Node, a child of Parent, for one of several names: a copy, or for the
// last name the node itself, taken out of Parent (which is a scratch node
// about to go). Null for no node.
inline TSyntaxNodePtr CopyOrTake(TSyntaxNode& Parent, const TSyntaxNode* Node, bool Take) {
  if (!Node) return nullptr;
  return Take ? Parent.ExtractChild(Node) : Node->Clone();
}

// Lower case of an ASCII text (keywords and directive words).
inline std::u16string AsciiLower(std::u16string s) {
  for (char16_t& c : s)
    if (c >= u'A' && c <= u'Z') c = char16_t(c + 32);
  return s;
}

inline TFixedText Text(TAttributeValue Value) { return {AttributeValues[Value]}; }

}  // namespace SyntaxTreeBuilder

// The base parser's rule of that name, as a TBaseRule.
#define SYNTAXTREE_BASE_RULE(rule) [](TPasSyntaxTreeBuilder& b) { b.TpxSimplePasParEx::rule(); }

// wrap K: a new K under the current node is the current node while the
// base rule runs.
#define SYNTAXTREE_WRAP(rule, kind)                   \
  void TPasSyntaxTreeBuilder::rule() {                \
    NodeStack().Push(kind);                           \
    SyntaxTreeBuilder::TPopOnExit pop(NodeStack());   \
    TpxSimplePasParEx::rule();                        \
  }

// wrap K with an attribute set right after the push.
#define SYNTAXTREE_WRAP_ATTRIBUTE(rule, kind, name, value) \
  void TPasSyntaxTreeBuilder::rule() {                     \
    NodeStack().Push(kind)->SetAttribute(name, value);     \
    SyntaxTreeBuilder::TPopOnExit pop(NodeStack());        \
    TpxSimplePasParEx::rule();                             \
  }

// compound K: as wrap, with the end position set when the rule succeeded.
#define SYNTAXTREE_COMPOUND(rule, kind)               \
  void TPasSyntaxTreeBuilder::rule() {                \
    NodeStack().PushCompoundSyntaxNode(kind);         \
    SyntaxTreeBuilder::TPopOnExit pop(NodeStack());   \
    TpxSimplePasParEx::rule();                        \
    SetCurrentCompoundNodesEndPosition();             \
  }

// leaf K: a new K under the current node, then the base rule.
#define SYNTAXTREE_LEAF(rule, kind)    \
  void TPasSyntaxTreeBuilder::rule() { \
    NodeStack().AddChild(kind);        \
    TpxSimplePasParEx::rule();         \
  }

// leaf K named by the current token: a new K whose anName is the token's
// text, then the base rule.
#define SYNTAXTREE_NAME_LEAF(rule, kind)                             \
  void TPasSyntaxTreeBuilder::rule() {                                \
    NodeStack().AddNamedChild(kind, anName, TokenView());             \
    TpxSimplePasParEx::rule();                                        \
  }

// named leaf K: a new K whose value is the current token's text.
#define SYNTAXTREE_NAMED_LEAF(rule, kind)             \
  void TPasSyntaxTreeBuilder::rule() {                \
    NodeStack().AddValuedChild(kind, TokenView());      \
    TpxSimplePasParEx::rule();                        \
  }

// attribute A = V on the current node, then the base rule.
#define SYNTAXTREE_ATTRIBUTE(rule, name, value)       \
  void TPasSyntaxTreeBuilder::rule() {                \
    NodeStack().Peek()->SetAttribute(name, value);    \
    TpxSimplePasParEx::rule();                        \
  }
