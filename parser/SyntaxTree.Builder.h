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

// Whether Declaration holds one name and else only what the node of that
// name takes from it, in that node's order: the name, then at most a type
// (ntType) and a value (of kind ValueKind; ntUnknown for none), and no
// attribute but anKind where KindKept. Such a declaration can become the
// node of its name itself.
inline bool HasOneNameShape(const TSyntaxNode& Declaration, TSyntaxNodeType ValueKind, bool KindKept = false) {
  const auto& children = Declaration.ChildNodes();
  if (children.empty() || children[0]->Typ() != ntName) return false;
  size_t i = 1;
  if (i < children.size() && children[i]->Typ() == ntType) ++i;
  if (ValueKind != ntUnknown && i < children.size() && children[i]->Typ() == ValueKind) ++i;
  if (i != children.size()) return false;
  const auto& attributes = Declaration.Attributes();
  return attributes.empty() || (KindKept && attributes.size() == 1 && attributes.front().first == anKind);
}

// Declaration, when it has the shape HasOneNameShape asks for, becomes the
// node of kind Typ of its name, placed where the name stands; says whether
// it did.
inline bool TakeAsOneName(TSyntaxNode& Declaration, TSyntaxNodeType Typ, TSyntaxNodeType ValueKind) {
  if (!HasOneNameShape(Declaration, ValueKind)) return false;
  TNodeStack::Retype(Declaration, Typ);
  Declaration.AssignPositionFrom(*Declaration.ChildNodes()[0]);
  return true;
}

// Container's children, the declarations a rule left there, become the
// nodes of their names in order: TakeOne(Declaration) makes a declaration
// of one name into the node of that name where it can (saying whether it
// did); Split(Declaration) adds the nodes of the names of any other below
// Container, the node stack's top, and the declaration goes.
template <typename TTakeOne, typename TSplit>
void SplitDeclarations(TSyntaxNode& Container, TTakeOne TakeOne, TSplit Split) {
  const auto& children = Container.ChildNodes();
  size_t taken = 0;
  while (taken < children.size() && TakeOne(*children[taken])) ++taken;
  if (taken == children.size()) return;
  // From the first that stays as it is, the declarations come out and the
  // nodes of their names go back in order.
  TOwnedNodeList declarations = Container.ExtractChildren();
  for (size_t i = 0; i < declarations.size(); ++i) {
    if (i < taken || (i > taken && TakeOne(*declarations[i])))
      Container.AddChild(std::move(declarations[i]));
    else
      Split(*declarations[i]);
  }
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
    TCompoundSyntaxNode* node = PushCompound(kind);   \
    SyntaxTreeBuilder::TPopOnExit pop(NodeStack());   \
    TpxSimplePasParEx::rule();                        \
    SetEndPosition(*node);                            \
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
