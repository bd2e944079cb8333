// Tree builder overrides: type references, generics, type definitions,
// classes, records, interfaces, fields, visibility sections, properties and
// custom attributes.
#include <algorithm>
#include <utility>

#include "SyntaxTree.Builder.h"

using namespace SyntaxTreeBuilder;

// ---- Type references and generics ----------------------------------------------------

namespace {

// The reference after a rule that raised, as it stood before its first part
// joined it: the first part's node holds that part's name and children.
void RestoreFirstPart(TSyntaxNode& Type, size_t FirstPartChildren) {
  // All children are detached first so that they can be dealt out again: the first ones go into
  // the new part, the rest back below Type behind it. With one first-part child and children
  // [args, B], Type ends as [part[args], B].
  TOwnedNodeList children = Type.ExtractChildren();
  auto part = std::make_unique<TSyntaxNode>(ntType);
  part->AssignPositionFrom(Type);
  // The name has to be copied before ClearAttributes, which leaves Type an unnamed holder of its
  // parts.
  part->SetAttribute(anName, Type.GetAttribute(anName));
  Type.ClearAttributes();
  // The clamp keeps both loops in range when fewer children are there than the count says.
  const size_t first = std::min(FirstPartChildren, children.size());
  for (size_t i = 0; i < first; ++i) part->AddChild(std::move(children[i]));
  Type.AddChild(std::move(part));
  for (size_t i = first; i < children.size(); ++i) Type.AddChild(std::move(children[i]));
}

// The reference's children after its parts: the later parts go, giving
// their names; so do type nodes after them, and the first part's children
// come last. Kept out of TypeReference, whose frame stays small while type
// arguments nest.
[[gnu::noinline]] void FinishTypeReferenceParts(TSyntaxNode& Type, size_t FirstPartChildren, std::u16string& Name) {
  TOwnedNodeList children = Type.ExtractChildren();
  // Starting behind the first part's children keeps a type node among those out of the name. With
  // Name "A", a count of 1 and children [args, type B, x], Name becomes "A.B" and the children end
  // as [x, args].
  for (size_t i = FirstPartChildren; i < children.size(); ++i) {
    if (children[i]->Typ() == ntType) {
      Name += u'.';
      Name += children[i]->GetAttribute(anName);
      children[i].reset();
    } else {
      Type.AddChild(std::move(children[i]));
    }
  }
  for (size_t i = 0; i < FirstPartChildren; ++i) Type.AddChild(std::move(children[i]));
}

}  // namespace

// The state of the reference lives in this frame, and TypeNamePart finds it through
// FTypeReference. That method stores the name and counts the parts; this one joins them once the
// base rule is done, or undoes the merge when it raised.
void TPasSyntaxTreeBuilder::TypeReference() {
  // The first part names the reference and adds its children (type
  // arguments) to it; a later part adds its name.
  TTypeReference reference{FStack->Push(ntType)};
  // Type arguments can hold references of their own, so the outer one is kept here and put back on
  // both ways out. Otherwise FTypeReference would point into a frame that has ended.
  TTypeReference* const outer = std::exchange(FTypeReference, &reference);
  TPopOnExit pop(*FStack);
  try {
    TpxSimplePasParEx::TypeReference();
  } catch (...) {
    FTypeReference = outer;
    // With no part read there is nothing to undo. If the rule raised inside the first part,
    // FirstPartChildren has not been set yet, so all children present count as that part's.
    if (reference.Parts > 0)
      RestoreFirstPart(*reference.Node, reference.InFirstPart ? reference.Node->ChildNodes().size()
                                                              : reference.FirstPartChildren);
    throw;
  }
  FTypeReference = outer;
  TSyntaxNode& type = *reference.Node;
  // A single part with nothing after it needs no rebuilding: its name and children already stand
  // in the node. Two parts "A" and "B" give the one name "A.B".
  if (reference.Parts > 1 || type.ChildNodes().size() > reference.FirstPartChildren) {
    std::u16string name(type.GetAttribute(anName));
    FinishTypeReferenceParts(type, reference.FirstPartChildren, name);
    type.SetAttribute(anName, Hooked(std::move(name)));
  } else if (OnHandleString()) {
    type.SetAttribute(anName, Hooked(std::u16string(type.GetAttribute(anName))));
  }
}

void TPasSyntaxTreeBuilder::TypeNamePart() {
  TTypeReference* const reference = FTypeReference;
  // The first part of a reference is merged into the reference's node. The check of the top node
  // keeps out parts read below some nested node, and InFirstPart those read while the same node is
  // on the stack a second time.
  if (reference && !reference->InFirstPart && reference->Parts == 0 && FStack->Peek() == reference->Node) {
    // The token's text has to be stored before the base rule runs, since the view ends with the
    // next token.
    reference->Node->SetAttribute(anName, TokenView());
    reference->Parts = 1;
    reference->InFirstPart = true;
    // The reference's node goes on the stack again, its position unchanged, so that what the part
    // makes becomes its children. The guard pops this second entry only; TypeReference pops its
    // own.
    FStack->PushAsIs(reference->Node);
    TPopOnExit pop(*FStack);
    TpxSimplePasParEx::TypeNamePart();
    // These two lines are skipped when the rule raises, and InFirstPart, still true, then tells
    // TypeReference where it stopped.
    reference->InFirstPart = false;
    reference->FirstPartChildren = reference->Node->ChildNodes().size();
    return;
  }
  // Only parts directly below the reference count; in any other place the part just becomes a type
  // node of its own.
  if (reference && !reference->InFirstPart && FStack->Peek() == reference->Node) ++reference->Parts;
  FStack->Push(ntType)->SetAttribute(anName, TokenView());
  TPopOnExit pop(*FStack);
  TpxSimplePasParEx::TypeNamePart();
}

SYNTAXTREE_WRAP(TypeArgumentList, ntTypeArgs)
SYNTAXTREE_WRAP(TypeParameters, ntTypeParams)

void TPasSyntaxTreeBuilder::TypeParameterGroup() {
  TSyntaxNode* group = FStack->Push(ntTypeParam);
  {
    // The group is popped before the loop below, so the parameters made there become its siblings,
    // not its children.
    TPopOnExit pop(*FStack);
    TpxSimplePasParEx::TypeParameterGroup();
  }
  // One ntTypeParam per name, each with its own copy of the constraints.
  const TSyntaxNode* constraints = group->FindNode(ntConstraints);
  // The names are deleted only after the loop, because deleting one inside it would change the
  // list being walked.
  std::vector<const TSyntaxNode*> moved;
  bool first = true;
  for (const auto& child : group->ChildNodes()) {
    if (child->Typ() != ntType) continue;
    // The first name stays in the group with the original constraints. For "A, B: class" the group
    // keeps A, and B gets a new node with a clone of the constraints.
    if (first) {
      first = false;
      continue;
    }
    TSyntaxNode* param = FStack->Push(ntTypeParam);
    TPopOnExit pop(*FStack);
    param->AddChild(child->Clone());
    if (constraints) param->AddChild(constraints->Clone());
    moved.push_back(child.get());
  }
  for (const TSyntaxNode* node : moved) group->DeleteChild(node);
}

SYNTAXTREE_WRAP(ConstraintList, ntConstraints)
SYNTAXTREE_WRAP(ClassConstraint, ntClassConstraint)
SYNTAXTREE_WRAP(ConstructorConstraint, ntConstructorConstraint)
SYNTAXTREE_WRAP(RecordConstraint, ntRecordConstraint)

// ---- Type definitions ------------------------------------------------------------------

SYNTAXTREE_WRAP_ATTRIBUTE(StructuredType, ntType, anType, TokenView())
SYNTAXTREE_WRAP(ArrayIndexBounds, ntBounds)
SYNTAXTREE_WRAP(ArrayIndexRange, ntDimension)
SYNTAXTREE_WRAP_ATTRIBUTE(SubrangeType, ntType, anName, Text(atSubRange))

void TPasSyntaxTreeBuilder::EnumeratedType() {
  TSyntaxNode* type = FStack->Push(ntType);
  TPopOnExit pop(*FStack);
  type->SetAttribute(anName, Text(atEnum));
  // The setting is read before the rule runs, so the mark shows its state at the start of the
  // type.
  if (ScopedEnums()) type->SetAttribute(anVisibility, u"scoped");
  TpxSimplePasParEx::EnumeratedType();
}

SYNTAXTREE_WRAP_ATTRIBUTE(PointerType, ntType, anType, Text(atPointer))
SYNTAXTREE_WRAP_ATTRIBUTE(ProceduralType, ntType, anName, TokenView())
SYNTAXTREE_WRAP_ATTRIBUTE(ConstantStartType, ntType, anName, TokenView())
SYNTAXTREE_WRAP_ATTRIBUTE(ClassReferenceType, ntType, anType, Text(atClassOf))

void TPasSyntaxTreeBuilder::ClassType() {
  TSyntaxNode* type = FStack->Push(ntType);
  TPopOnExit pop(*FStack);
  type->SetAttribute(anType, Text(atClass));
  // The members are grouped also when the rule raised.
  try {
    TpxSimplePasParEx::ClassType();
  } catch (...) {
    // The partial tree handed out with a syntax error thus has the same shape as a complete one.
    // Children [a, private, b, public, c] become [a, private[b], public[c]].
    MoveMembersToVisibilityNodes(*type);
    throw;
  }
  MoveMembersToVisibilityNodes(*type);
}

void TPasSyntaxTreeBuilder::RecordType() {
  TpxSimplePasParEx::RecordType();
  // This rule pushes no node, so the members lie below the caller's top node, and that one is
  // regrouped.
  MoveMembersToVisibilityNodes(*FStack->Peek());
}

void TPasSyntaxTreeBuilder::InterfaceType() {
  TSyntaxNode* type = FStack->Push(ntType);
  TPopOnExit pop(*FStack);
  // The keyword has to be looked at before the base rule moves past it.
  if (TokenID() == ptDispinterface)
    type->SetAttribute(anType, Text(atDispInterface));
  else if (TokenID() == ptInterface)
    type->SetAttribute(anType, Text(atInterface));
  TpxSimplePasParEx::InterfaceType();
}

SYNTAXTREE_WRAP(InterfaceGuid, ntGuid)
SYNTAXTREE_WRAP(HelperClause, ntHelper)
SYNTAXTREE_ATTRIBUTE(AlignmentValue, anAlign, TokenView())

// ---- Fields and visibility sections -----------------------------------------------------

void TPasSyntaxTreeBuilder::ClassFieldDeclaration() {
  // The declaration collects below the owner; a field of one name becomes
  // it, fields of several names are made from it.
  TSyntaxNode& owner = *FStack->Peek();
  TSyntaxNode* fields = FStack->Push(ntFields);
  try {
    // The guard ends with the try block, so the owner is on top again when the fields are made
    // below.
    TPopOnExit pop(*FStack);
    TpxSimplePasParEx::ClassFieldDeclaration();
  } catch (...) {
    // A declaration that raised leaves no half-read group among the owner's members.
    owner.DeleteChild(fields);
    throw;
  }
  if (TakeAsOneName(*fields, ntField, ntUnknown)) return;
  // The group leaves the owner but stays alive to the end of the method, since the type and the
  // names still point into it.
  const TSyntaxNodePtr scratch = owner.ExtractChild(fields);
  const TSyntaxNode* type = scratch->FindNode(ntType);
  // For "A, B: Integer", A gets a copy of the type and B, the last, takes the original; taking it
  // earlier would leave none for the names that follow.
  ForEachName(*scratch, [&](const TSyntaxNode* name, bool last) {
    TSyntaxNode* field = FStack->Push(ntField);
    TPopOnExit pop(*FStack);
    // The lexer already stands behind the declaration, so the position Push gave is replaced by
    // the name's.
    field->AssignPositionFrom(*name);
    field->AddChild(CopyOrTake(*scratch, name, last));
    if (type) field->AddChild(CopyOrTake(*scratch, type, last));
  });
}

SYNTAXTREE_NAMED_LEAF(FieldName, ntName)
SYNTAXTREE_WRAP_ATTRIBUTE(StrictPrivateSection, ntStrictPrivate, anVisibility, Text(atTrue))
SYNTAXTREE_WRAP_ATTRIBUTE(PrivateSection, ntPrivate, anVisibility, Text(atTrue))
SYNTAXTREE_WRAP_ATTRIBUTE(StrictProtectedSection, ntStrictProtected, anVisibility, Text(atTrue))
SYNTAXTREE_WRAP_ATTRIBUTE(ProtectedSection, ntProtected, anVisibility, Text(atTrue))
SYNTAXTREE_WRAP_ATTRIBUTE(PublicSection, ntPublic, anVisibility, Text(atTrue))
SYNTAXTREE_WRAP_ATTRIBUTE(PublishedSection, ntPublished, anVisibility, Text(atTrue))

// ---- Properties ---------------------------------------------------------------------------

SYNTAXTREE_WRAP(PropertyDeclaration, ntProperty)
SYNTAXTREE_ATTRIBUTE(PropertyName, anName, TokenView())

void TPasSyntaxTreeBuilder::PropertyAccessSpecifier() {
  // The word is read before the base rule consumes it. Specifiers other than read and write still
  // get a node, of kind ntUnknown, to hold their parts.
  const TptTokenKind word = ExID();
  FStack->Push(word == ptRead ? ntRead : word == ptWrite ? ntWrite : ntUnknown);
  TPopOnExit pop(*FStack);
  TpxSimplePasParEx::PropertyAccessSpecifier();
}

SYNTAXTREE_WRAP(DefaultSpecifier, ntDefault)
SYNTAXTREE_WRAP(ImplementsSpecifier, ntImplements)

// ---- Custom attributes ----------------------------------------------------------------------

SYNTAXTREE_WRAP(AttributeSections, ntAttributes)
SYNTAXTREE_WRAP(Attribute, ntAttribute)
SYNTAXTREE_NAMED_LEAF(AttributeName, ntName)
SYNTAXTREE_WRAP(AttributeArguments, ntArguments)
SYNTAXTREE_WRAP(PositionalArgument, ntPositionalArgument)
SYNTAXTREE_WRAP(NamedArgument, ntNamedArgument)
SYNTAXTREE_NAMED_LEAF(ArgumentName, ntName)
SYNTAXTREE_WRAP(ArgumentValue, ntValue)
