// Tree builder overrides: source files, sections, uses, requires, contains
// and exports clauses, constants, variables, type sections, routines,
// parameters and directives.
#include <utility>

#include "SyntaxTree.Builder.h"

using namespace SyntaxTreeBuilder;

// ---- Files, sections, uses, requires, contains, exports ----------------------------

void TPasSyntaxTreeBuilder::UnitFile() {
  // The file gets no node of its own here: the node already on top of the stack is given its
  // position before the rule reads on.
  FStack->AssignPosition(*FStack->Peek());
  TpxSimplePasParEx::UnitFile();
}

void TPasSyntaxTreeBuilder::ModuleName() {
  // The rule runs first, and its name becomes an attribute of the node on top of the stack, not a
  // child node.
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
  // Position and file name are taken before the rule runs. Afterwards the lexer stands behind the
  // name, and a dotted name would be placed at the token that follows it.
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
  // This outer ntUnit collects what the rule adds, and the parts are then folded into attributes.
  // For Foo in 'Foo.pas' the result is one ntUnit with anName Foo and anPath Foo.pas, without
  // children for either.
  TSyntaxNode* unit = FStack->Push(ntUnit);
  TPopOnExit pop(*FStack);
  TpxSimplePasParEx::UsedUnitWithPath();
  if (const TSyntaxNode* inner = unit->FindNode(ntUnit)) {
    // The name has to be copied before DeleteChild, since it belongs to the inner node that
    // UsedUnitName added.
    unit->SetAttribute(anName, inner->GetAttribute(anName));
    unit->DeleteChild(inner);
  }
  // The path expression leaves the tree whether or not it holds a literal, and is freed at the end
  // of this block. Without a direct ntLiteral child, anPath stays unset.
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
  // Within ExportsEntry the node on top is that entry's ntElement, so each exported name lands on
  // its own entry.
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
  // A declaration can name several constants, and each needs a node with a type and value subtree
  // of its own. Earlier names must therefore leave the originals in place for later ones; last
  // tells CopyOrTake when no further name needs them.
  SplitDeclarations(*constants, takeOne, [this](TSyntaxNode& declaration) {
    const TSyntaxNode* type = declaration.FindNode(ntType);
    const TSyntaxNode* value = declaration.FindNode(ntValue);
    ForEachName(declaration, [&](const TSyntaxNode* name, bool last) {
      TSyntaxNode* constant = FStack->Push(declaration.Typ());
      TPopOnExit popConstant(*FStack);
      // The whole section has been read by now, so the lexer's position is behind it. The position
      // has to come from the name node.
      constant->AssignPositionFrom(*name);
      constant->AddChild(CopyOrTake(declaration, name, last));
      if (type) constant->AddChild(CopyOrTake(declaration, type, last));
      if (value) constant->AddChild(CopyOrTake(declaration, value, last));
    });
  });
}

// These nodes are the input of the split in ConstantSection, which looks up ntName, ntType and
// ntValue. Typed and untyped initializers both give ntValue, so the split need not tell them
// apart.
SYNTAXTREE_WRAP(ConstantDeclaration, ntConstant)
SYNTAXTREE_NAMED_LEAF(ConstantName, ntName)
SYNTAXTREE_WRAP(ConstantInitializer, ntValue)
SYNTAXTREE_WRAP(TypedConstantInitializer, ntValue)
SYNTAXTREE_WRAP(ArrayConstant, ntExpressions)

void TPasSyntaxTreeBuilder::RecordFieldConstant() {
  // The current token is the field's name. It is stored as the node's value before the rule reads
  // past it, and the field's content then collects below the node.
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

// Within VariableSection this inner ntVariables is only a step on the way: a declaration with one
// name is retyped to ntVariable, and the others go through SplitVariables.
SYNTAXTREE_WRAP(VariableDeclaration, ntVariables)
SYNTAXTREE_NAMED_LEAF(VariableName, ntName)
SYNTAXTREE_WRAP(AbsoluteClause, ntAbsolute)
SYNTAXTREE_WRAP(TypeSection, ntTypeSection)

void TPasSyntaxTreeBuilder::TypeDeclaration() {
  TCompoundSyntaxNode* node = PushCompound(ntTypeDecl);
  // The current token is the type's name, so it must be read before the rule moves on. The end
  // position can only be set once the rule has returned.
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
void TPasSyntaxTreeBuilder::RoutineKindKeyword() {
  // A keyword is ASCII: its text in lower case is the fixed text of its kind.
  TSyntaxNode* node = FStack->Peek();
  const TptTokenKind word = TokenID();
  // With a hook assigned, even the four known keywords go through it, because the hook may replace
  // the text. Without one, they use fixed texts: FUNCTION gives the same "function" as
  // lower-casing would. Any other word is always lower-cased from the token.
  if (OnHandleString() || (word != ptConstructor && word != ptDestructor && word != ptFunction && word != ptProcedure))
    node->SetAttribute(anKind, Hooked(AsciiLower(TokenText())));
  else
    node->SetAttribute(anKind, Text(word == ptConstructor  ? atConstructor
                                    : word == ptDestructor ? atDestructor
                                    : word == ptFunction   ? atFunction
                                                           : atProcedure));
  TpxSimplePasParEx::RoutineKindKeyword();
}
SYNTAXTREE_ATTRIBUTE(ProcedureDeclaration, anName, TokenView())
SYNTAXTREE_ATTRIBUTE(FunctionHeading, anKind, Text(atFunction))
SYNTAXTREE_ATTRIBUTE(ProcedureHeading, anKind, Text(atProcedure))
SYNTAXTREE_ATTRIBUTE(MethodFunctionHeading, anKind, Text(atFunction))
SYNTAXTREE_ATTRIBUTE(MethodProcedureHeading, anKind, Text(atProcedure))

void TPasSyntaxTreeBuilder::ConstructorName() {
  TSyntaxNode* node = FStack->Peek();
  node->SetAttribute(anKind, Text(atConstructor));
  // One token supplies both kind and name of the enclosing node, and it is read before the rule
  // leaves it.
  node->SetAttribute(anName, TokenView());
  TpxSimplePasParEx::ConstructorName();
}

void TPasSyntaxTreeBuilder::DestructorName() {
  TSyntaxNode* node = FStack->Peek();
  node->SetAttribute(anKind, Text(atDestructor));
  node->SetAttribute(anName, TokenView());
  TpxSimplePasParEx::DestructorName();
}

// Turns the scratch node's children into text. Composed counts those already done, so repeated
// calls add each child once and in source order.
void TPasSyntaxTreeBuilder::TRoutineNameRead::AppendNewChildren() {
  const auto& children = Scratch.ChildNodes();
  for (; Composed < children.size(); ++Composed) {
    const TSyntaxNode& child = *children[Composed];
    if (child.Typ() == ntTypeParams) {
      std::u16string params;
      bool first = true;
      for (const auto& param : child.ChildNodes()) {
        const TSyntaxNode* type = param->FindNode(ntType);
        // A parameter without a type is left out along with its comma; first stays set until a
        // parameter is really written. Types K and V give <K,V>.
        if (!type) continue;
        if (!first) params += u',';
        params += type->GetAttribute(anName);
        first = false;
      }
      Text += u'<';
      Text += params;
      Text += u'>';
      continue;
    }
    auto* valued = dynamic_cast<const TValuedSyntaxNode*>(&child);
    AppendSegment(valued ? valued->Value() : std::u16string_view());
  }
}

void TPasSyntaxTreeBuilder::TRoutineNameRead::AppendSegment(std::u16string_view Segment) {
  // The dot depends on text behind Begin, not on Text being empty, so the first segment of this
  // name gets none: TFoo followed by Bar gives TFoo.Bar.
  if (Text.size() > Begin) Text += u'.';
  Text += Segment;
}

void TPasSyntaxTreeBuilder::RoutineName() {
  TRoutineNameRead read(FRoutineNameText);
  // A routine name can be read while another is under way, so the outer one is kept and put back
  // by finish. FRoutineName and the stack both point into this frame, which is why finish has to
  // run on every way out.
  TRoutineNameRead* const outer = std::exchange(FRoutineName, &read);
  FStack->Push(&read.Scratch);
  // The name is set and the scratch node goes also when the rule raised.
  auto finish = [this, &read, outer] {
    FRoutineName = outer;
    // Adds children that no later segment has picked up, such as the type parameters that end
    // Foo<T>.
    read.AppendChildren();
    // The scratch node must be off the stack before Peek, or the name would be set on the scratch
    // node instead of the owner.
    FStack->Pop();
    TSyntaxNode* owner = FStack->Peek();
    if (OnHandleString())
      owner->SetAttribute(anName, Hooked(std::u16string(read.Name())));
    else
      owner->SetAttribute(anName, read.Name());
  };
  try {
    TpxSimplePasParEx::RoutineName();
  } catch (...) {
    finish();
    throw;
  }
  finish();
}

void TPasSyntaxTreeBuilder::RoutineNameSegment() {
  // Read as part of a routine name, the segment adds its text after what
  // came before it; on its own it is a leaf.
  TRoutineNameRead* const read = FRoutineName;
  // Both tests are needed: a segment read below some other node, while a routine name is open, is
  // no part of that name and becomes an ntName leaf.
  if (read && FStack->Peek() == &read->Scratch) {
    // Type parameters waiting in the scratch node belong before this segment. For TFoo<T>.Bar the
    // text grows from TFoo to TFoo<T> here, and then to TFoo<T>.Bar.
    read->AppendChildren();
    read->AppendSegment(TokenView());
  } else {
    FStack->AddValuedChild(ntName, TokenView());
  }
  TpxSimplePasParEx::RoutineNameSegment();
}

SYNTAXTREE_NAMED_LEAF(MethodIdentifier, ntName)
SYNTAXTREE_WRAP(MethodResolutionClause, ntResolutionClause)

void TPasSyntaxTreeBuilder::FormalParameterList() { BuildParametersList(SYNTAXTREE_BASE_RULE(FormalParameterList)); }
void TPasSyntaxTreeBuilder::PropertyParameterList() {
  BuildParametersList(SYNTAXTREE_BASE_RULE(PropertyParameterList));
}

// The modifier is recorded in anKind. A parameter read by ValueParameter gets no such attribute,
// so its absence marks a plain value parameter.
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
  // Words are compared in lower case, but the binding is stored as written: Virtual matches and
  // stays Virtual. The other directives become flags, and a word not listed leaves the node
  // unchanged.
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

// Directives with content become child nodes, while the calling convention and inline only set an
// attribute. Both varargs and external give an ntExternal, told apart by its anType.
SYNTAXTREE_WRAP(MessageDirective, ntMessage)
SYNTAXTREE_ATTRIBUTE(CallingConvention, anCallingConvention, TokenView())
SYNTAXTREE_ATTRIBUTE(InlineDirective, anInline, Text(atTrue))
SYNTAXTREE_WRAP_ATTRIBUTE(VarArgsDirective, ntExternal, anType, Text(atVarargs))
SYNTAXTREE_WRAP_ATTRIBUTE(ExternalDirective, ntExternal, anType, Text(atExternal))
SYNTAXTREE_WRAP(IndexSpecifier, ntIndex)
