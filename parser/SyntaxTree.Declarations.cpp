// Tree builder overrides: source files, sections, uses, requires, contains
// and exports clauses, constants, variables, type sections, routines,
// parameters and directives.
#include "SyntaxTree.Builder.h"

using namespace SyntaxTreeBuilder;

// ---- Files, sections, uses, requires, contains, exports ----------------------------

void TPasSyntaxTreeBuilder::UnitFile() {
  FStack->AssignPosition(*FStack->Peek());
  TpxSimplePasParEx::UnitFile();
}

void TPasSyntaxTreeBuilder::ModuleName() {
  std::u16string name = RunDottedName(SYNTAXTREE_BASE_RULE(ModuleName));
  FStack->Peek()->SetAttribute(anName, std::move(name));
}

SYNTAXTREE_NAME_LEAF(ModuleNamePart, ntUnknown)

SYNTAXTREE_COMPOUND(InterfaceSection, ntInterface)
SYNTAXTREE_COMPOUND(ImplementationSection, ntImplementation)
SYNTAXTREE_COMPOUND(InitializationSection, ntInitialization)
SYNTAXTREE_COMPOUND(FinalizationSection, ntFinalization)
SYNTAXTREE_COMPOUND(UsesClause, ntUses)
SYNTAXTREE_COMPOUND(ProgramUsesClause, ntUses)

void TPasSyntaxTreeBuilder::UsedUnitName() {
  const TTokenPoint start = Lexer()->PosXY();
  const TSharedFileName fileName = FStack->CurrentFileName();
  std::u16string name = RunDottedName(SYNTAXTREE_BASE_RULE(UsedUnitName), ntUnit);
  TSyntaxNode* unit = FStack->AddChild(ntUnit);
  unit->SetAttribute(anName, std::move(name));
  unit->SetCol(start.X);
  unit->SetLine(start.Y);
  unit->SetFileName(fileName);
}

void TPasSyntaxTreeBuilder::UsedUnitWithPath() {
  TSyntaxNode* unit = FStack->Push(ntUnit);
  TPopOnExit pop(*FStack);
  TpxSimplePasParEx::UsedUnitWithPath();
  if (const TSyntaxNode* inner = unit->FindNode(ntUnit)) {
    unit->SetAttribute(anName, inner->GetAttribute(anName));
    unit->DeleteChild(inner);
  }
  if (TSyntaxNodePtr path = unit->ExtractChild(unit->FindNode(ntExpression))) {
    if (auto* literal = dynamic_cast<const TValuedSyntaxNode*>(path->FindNode(ntLiteral)))
      unit->SetAttribute(anPath, literal->Value());
  }
}

SYNTAXTREE_WRAP(ContainsClause, ntContains)
SYNTAXTREE_WRAP(RequiresClause, ntRequires)

void TPasSyntaxTreeBuilder::RequiredPackageName() {
  std::u16string name = RunDottedName(SYNTAXTREE_BASE_RULE(RequiredPackageName));
  FStack->AddChild(ntPackage)->SetAttribute(anName, std::move(name));
}

SYNTAXTREE_NAME_LEAF(RequiredPackageNamePart, ntUnknown)

SYNTAXTREE_WRAP(ExportsClause, ntExports)
SYNTAXTREE_WRAP(ExportsEntry, ntElement)

void TPasSyntaxTreeBuilder::ExportedRoutineName() {
  std::u16string name = RunDottedName(SYNTAXTREE_BASE_RULE(ExportedRoutineName));
  FStack->Peek()->SetAttribute(anName, std::move(name));
}

SYNTAXTREE_NAME_LEAF(ExportedRoutineNamePart, ntUnknown)

// ---- Constants, resource strings, variables, type sections ---------------------------

void TPasSyntaxTreeBuilder::ConstantSection() {
  TSyntaxNode* constants = FStack->Push(ntConstants);
  TPopOnExit pop(*FStack);
  RunOrEmpty(*constants, SYNTAXTREE_BASE_RULE(ConstantSection));
  // A constant or resource string keeps the kind of its declaration.
  auto takeOne = [](TSyntaxNode& declaration) { return TakeAsOneName(declaration, declaration.Typ(), ntValue); };
  SplitDeclarations(*constants, takeOne, [this](TSyntaxNode& declaration) {
    const TSyntaxNode* type = declaration.FindNode(ntType);
    const TSyntaxNode* value = declaration.FindNode(ntValue);
    ForEachName(declaration, [&](const TSyntaxNode* name, bool last) {
      TSyntaxNode* constant = FStack->Push(declaration.Typ());
      TPopOnExit popConstant(*FStack);
      constant->AssignPositionFrom(*name);
      constant->AddChild(CopyOrTake(declaration, name, last));
      if (type) constant->AddChild(CopyOrTake(declaration, type, last));
      if (value) constant->AddChild(CopyOrTake(declaration, value, last));
    });
  });
}

SYNTAXTREE_WRAP(ConstantDeclaration, ntConstant)
SYNTAXTREE_NAMED_LEAF(ConstantName, ntName)
SYNTAXTREE_WRAP(ConstantInitializer, ntValue)
SYNTAXTREE_WRAP(TypedConstantInitializer, ntValue)
SYNTAXTREE_WRAP(ArrayConstant, ntExpressions)

void TPasSyntaxTreeBuilder::RecordFieldConstant() {
  FStack->PushValuedNode(ntField, TokenView())->SetAttribute(anType, Text(atName));
  TPopOnExit pop(*FStack);
  TpxSimplePasParEx::RecordFieldConstant();
}

SYNTAXTREE_WRAP(ResourceStringDeclaration, ntResourceString)
SYNTAXTREE_WRAP(ResourceStringValue, ntValue)

void TPasSyntaxTreeBuilder::VariableSection() {
  TSyntaxNode* variables = FStack->Push(ntVariables);
  TPopOnExit pop(*FStack);
  RunOrEmpty(*variables, SYNTAXTREE_BASE_RULE(VariableSection));
  SplitDeclarations(
      *variables, [](TSyntaxNode& declaration) { return TakeAsOneName(declaration, ntVariable, ntValue); },
      [this](TSyntaxNode& declaration) { SplitVariables(declaration); });
}

SYNTAXTREE_WRAP(VariableDeclaration, ntVariables)
SYNTAXTREE_NAMED_LEAF(VariableName, ntName)
SYNTAXTREE_WRAP(AbsoluteClause, ntAbsolute)
SYNTAXTREE_WRAP(TypeSection, ntTypeSection)

void TPasSyntaxTreeBuilder::TypeDeclaration() {
  TCompoundSyntaxNode* node = PushCompound(ntTypeDecl);
  node->SetAttribute(anName, TokenView());
  TPopOnExit pop(*FStack);
  TpxSimplePasParEx::TypeDeclaration();
  SetEndPosition(*node);
}

SYNTAXTREE_ATTRIBUTE(ForwardClassDeclaration, anForwarded, Text(atTrue))
SYNTAXTREE_ATTRIBUTE(ForwardInterfaceDeclaration, anForwarded, Text(atTrue))
SYNTAXTREE_ATTRIBUTE(ForwardDispInterfaceDeclaration, anForwarded, Text(atTrue))

// ---- Routines, methods, parameters, directives ----------------------------------------

SYNTAXTREE_COMPOUND(RoutineDeclaration, ntMethod)
SYNTAXTREE_COMPOUND(ClassMethodDeclaration, ntMethod)
SYNTAXTREE_COMPOUND(InterfaceRoutineHeading, ntMethod)
SYNTAXTREE_ATTRIBUTE(ClassMethodMarker, anClass, Text(atTrue))
SYNTAXTREE_ATTRIBUTE(ClassScopeKeyword, anClass, Text(atTrue))
SYNTAXTREE_ATTRIBUTE(RoutineKindKeyword, anKind, Hooked(AsciiLower(TokenText())))
SYNTAXTREE_ATTRIBUTE(ProcedureDeclaration, anName, TokenView())
SYNTAXTREE_ATTRIBUTE(FunctionHeading, anKind, Text(atFunction))
SYNTAXTREE_ATTRIBUTE(ProcedureHeading, anKind, Text(atProcedure))
SYNTAXTREE_ATTRIBUTE(MethodFunctionHeading, anKind, Text(atFunction))
SYNTAXTREE_ATTRIBUTE(MethodProcedureHeading, anKind, Text(atProcedure))

void TPasSyntaxTreeBuilder::ConstructorName() {
  TSyntaxNode* node = FStack->Peek();
  node->SetAttribute(anKind, Text(atConstructor));
  node->SetAttribute(anName, TokenView());
  TpxSimplePasParEx::ConstructorName();
}

void TPasSyntaxTreeBuilder::DestructorName() {
  TSyntaxNode* node = FStack->Peek();
  node->SetAttribute(anKind, Text(atDestructor));
  node->SetAttribute(anName, TokenView());
  TpxSimplePasParEx::DestructorName();
}

namespace {

// The routine name that the segments under Temporary spell: segments joined
// with ".", type parameters as "<A,B>" after their segment.
std::u16string ComposeRoutineName(const TSyntaxNode& Temporary) {
  std::u16string name;
  for (const auto& child : Temporary.ChildNodes()) {
    if (child->Typ() == ntTypeParams) {
      std::u16string params;
      bool first = true;
      for (const auto& param : child->ChildNodes()) {
        const TSyntaxNode* type = param->FindNode(ntType);
        if (!type) continue;
        if (!first) params += u',';
        params += type->GetAttribute(anName);
        first = false;
      }
      name += u'<' + params + u'>';
      continue;
    }
    auto* valued = dynamic_cast<const TValuedSyntaxNode*>(child.get());
    const std::u16string_view segment = valued ? valued->Value() : std::u16string_view();
    if (!name.empty()) name += u'.';
    name += segment;
  }
  return name;
}

}  // namespace

void TPasSyntaxTreeBuilder::RoutineName() {
  TSyntaxNode* temporary = FStack->Push(ntName);
  // The name is set and the temporary node goes also when the rule raised.
  auto finish = [this, temporary] {
    std::u16string name = Hooked(ComposeRoutineName(*temporary));
    FStack->Pop();
    TSyntaxNode* owner = FStack->Peek();
    owner->SetAttribute(anName, std::move(name));
    owner->DeleteChild(temporary);
  };
  try {
    TpxSimplePasParEx::RoutineName();
  } catch (...) {
    finish();
    throw;
  }
  finish();
}

SYNTAXTREE_NAMED_LEAF(RoutineNameSegment, ntName)
SYNTAXTREE_NAMED_LEAF(MethodIdentifier, ntName)
SYNTAXTREE_WRAP(MethodResolutionClause, ntResolutionClause)

void TPasSyntaxTreeBuilder::FormalParameterList() { BuildParametersList(SYNTAXTREE_BASE_RULE(FormalParameterList)); }
void TPasSyntaxTreeBuilder::PropertyParameterList() {
  BuildParametersList(SYNTAXTREE_BASE_RULE(PropertyParameterList));
}

SYNTAXTREE_WRAP_ATTRIBUTE(ConstParameter, ntParameters, anKind, Text(atConst))
SYNTAXTREE_WRAP_ATTRIBUTE(VarParameter, ntParameters, anKind, Text(atVar))
SYNTAXTREE_WRAP_ATTRIBUTE(OutParameter, ntParameters, anKind, Text(atOut))
SYNTAXTREE_WRAP(ValueParameter, ntParameters)
SYNTAXTREE_NAMED_LEAF(ParameterName, ntName)
SYNTAXTREE_WRAP(ReturnType, ntReturnType)

void TPasSyntaxTreeBuilder::BindingDirective() {
  const std::u16string word = TokenText();
  const std::u16string lower = AsciiLower(word);
  TSyntaxNode* node = FStack->Peek();
  if (lower == u"override" || lower == u"virtual" || lower == u"dynamic")
    node->SetAttribute(anMethodBinding, word);
  else if (lower == u"reintroduce")
    node->SetAttribute(anReintroduce, Text(atTrue));
  else if (lower == u"overload")
    node->SetAttribute(anOverload, Text(atTrue));
  else if (lower == u"abstract")
    node->SetAttribute(anAbstract, Text(atTrue));
  TpxSimplePasParEx::BindingDirective();
}

SYNTAXTREE_WRAP(MessageDirective, ntMessage)
SYNTAXTREE_ATTRIBUTE(CallingConvention, anCallingConvention, TokenView())
SYNTAXTREE_ATTRIBUTE(InlineDirective, anInline, Text(atTrue))
SYNTAXTREE_WRAP_ATTRIBUTE(VarArgsDirective, ntExternal, anType, Text(atVarargs))
SYNTAXTREE_WRAP_ATTRIBUTE(ExternalDirective, ntExternal, anType, Text(atExternal))
SYNTAXTREE_WRAP(IndexSpecifier, ntIndex)
