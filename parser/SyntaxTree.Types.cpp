// Tree builder overrides: type references, generics, type definitions,
// classes, records, interfaces, fields, visibility sections, properties and
// custom attributes.
#include "SyntaxTree.Builder.h"

using namespace SyntaxTreeBuilder;

// ---- Type references and generics ----------------------------------------------------

namespace {

// The name of a type reference from its parts: the first part's children
// move up to the reference; every part then gives only its name. Kept out
// of TypeReference, whose frame stays small while type arguments nest.
[[gnu::noinline]] std::u16string TakeTypeReferenceName(TSyntaxNode& Type) {
  std::u16string base;
  if (const TSyntaxNode* first = Type.FindNode(ntType)) {
    base = first->GetAttribute(anName);
    for (const auto& child : first->ChildNodes()) Type.AddChild(child->Clone());
    Type.DeleteChild(first);
  }
  std::u16string rest;
  std::vector<const TSyntaxNode*> parts;
  const auto& children = Type.ChildNodes();
  for (auto it = children.rbegin(); it != children.rend(); ++it) {
    if ((*it)->Typ() != ntType) continue;
    rest = rest.empty() ? std::u16string((*it)->GetAttribute(anName))
                        : std::u16string((*it)->GetAttribute(anName)) + u'.' + rest;
    parts.push_back(it->get());
  }
  for (const TSyntaxNode* part : parts) Type.DeleteChild(part);
  return rest.empty() ? base : base + u'.' + rest;
}

}  // namespace

void TPasSyntaxTreeBuilder::TypeReference() {
  TSyntaxNode* type = FStack->Push(ntType);
  TPopOnExit pop(*FStack);
  TpxSimplePasParEx::TypeReference();
  // Most references are one name without type arguments, whose part gives
  // the name as it is.
  const auto& parts = type->ChildNodes();
  if (parts.size() == 1 && parts.front()->Typ() == ntType && !parts.front()->HasChildren() && !OnHandleString()) {
    type->SetAttribute(anName, parts.front()->GetAttribute(anName));
    type->DeleteChild(parts.front().get());
    return;
  }
  type->SetAttribute(anName, Hooked(TakeTypeReferenceName(*type)));
}

void TPasSyntaxTreeBuilder::TypeNamePart() {
  FStack->Push(ntType)->SetAttribute(anName, TokenView());
  TPopOnExit pop(*FStack);
  TpxSimplePasParEx::TypeNamePart();
}

SYNTAXTREE_WRAP(TypeArgumentList, ntTypeArgs)
SYNTAXTREE_WRAP(TypeParameters, ntTypeParams)

void TPasSyntaxTreeBuilder::TypeParameterGroup() {
  TSyntaxNode* group = FStack->Push(ntTypeParam);
  {
    TPopOnExit pop(*FStack);
    TpxSimplePasParEx::TypeParameterGroup();
  }
  // One ntTypeParam per name, each with its own copy of the constraints.
  const TSyntaxNode* constraints = group->FindNode(ntConstraints);
  std::vector<const TSyntaxNode*> moved;
  bool first = true;
  for (const auto& child : group->ChildNodes()) {
    if (child->Typ() != ntType) continue;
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
    MoveMembersToVisibilityNodes(*type);
    throw;
  }
  MoveMembersToVisibilityNodes(*type);
}

void TPasSyntaxTreeBuilder::RecordType() {
  TpxSimplePasParEx::RecordType();
  MoveMembersToVisibilityNodes(*FStack->Peek());
}

void TPasSyntaxTreeBuilder::InterfaceType() {
  TSyntaxNode* type = FStack->Push(ntType);
  TPopOnExit pop(*FStack);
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
  TSyntaxNode scratch(ntFields);
  RunUnder(scratch, SYNTAXTREE_BASE_RULE(ClassFieldDeclaration));
  const TSyntaxNode* type = scratch.FindNode(ntType);
  const TSyntaxNodeList names = NamesOf(scratch);
  for (size_t i = 0; i < names.size(); ++i) {
    const bool last = i + 1 == names.size();
    TSyntaxNode* field = FStack->Push(ntField);
    TPopOnExit pop(*FStack);
    field->AssignPositionFrom(*names[i]);
    field->AddChild(CopyOrTake(scratch, names[i], last));
    if (type) field->AddChild(CopyOrTake(scratch, type, last));
  }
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
