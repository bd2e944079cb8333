// Grammar rules of TpxSimplePasPar: the bodies of class types and helpers,
// record types with variant parts, old-style object types and interface
// types, with their visibility sections, fields, method headings, method
// resolution clauses and properties. (Notation of the grammar lines: see
// PasParser.Grammar.Units.cpp.)
#include "PasParser.Grammar.h"
#include "PasParser.h"

using namespace PasGrammar;

// ---------------------------------------------------------------------------
// Class types and helpers

// ClassType = ptClass ( [ abstract ] [ HelperClause ] | ex:ptSealed )
//             ( ptEnd | AncestorClause [ ptEnd | ClassMemberList ptEnd ] | ClassMemberList ptEnd ) TypeEndHint
void TpxSimplePasPar::ClassType() {
  PASGRAMMAR_NESTED_RULE(ClassType);
  ExpectToken(ptClass);
  // sealed is a directive word: after class it marks the class, elsewhere
  // it is a name.
  if (TokenID() == ptIdentifier && ExID() == ptSealed) {
    ExpectDirectiveWord(ptSealed);
  } else if (TokenID() == ptIdentifier) {
    // Abstract and helper may both appear, in this order. Any other identifier is left alone,
    // because it may already be the first field of the body, as in class X: Integer; end.
    if (ExID() == ptAbstract) ExpectToken(ptIdentifier);
    if (ExID() == ptHelper) HelperClause();
  }
  switch (TokenID()) {
    case ptEnd:
      TypeEndHint();
      AdvanceToken();
      return;
    case ptRoundOpen:
      AncestorClause();
      if (TokenID() == ptEnd) {
        ExpectToken(ptEnd);
      } else if (TokenID() != ptSemiColon) {
        // Reached only when a body follows the ancestors. In class(TBase); the semicolon closes
        // the declaration, so neither members nor end is expected, and the semicolon is left to
        // the caller.
        ClassMemberList();
        ExpectToken(ptEnd);
      }
      break;
    default:
      // A semicolon straight after the keyword is a forward declaration, TFoo = class; which has
      // no body and no end.
      if (TokenID() != ptSemiColon) {
        ClassMemberList();
        ExpectToken(ptEnd);
      }
      break;
  }
  TypeEndHint();
}

// ptRoundOpen AncestorList ptRoundClose: the heritage of classes, objects and
// interfaces.
static void ParenthesisedAncestors(TpxSimplePasPar& Parser) {
  Parser.ExpectToken(ptRoundOpen);
  Parser.AncestorList();
  Parser.ExpectToken(ptRoundClose);
}

// HelperClause = ex:ptHelper [ AncestorClause ] ptFor TypeReference
void TpxSimplePasPar::HelperClause() {
  ExpectDirectiveWord(ptHelper);
  // The parent helper stands before for and the extended type after it: helper(TBaseHelper) for
  // TFoo. On return the next token belongs to the body.
  if (TokenID() == ptRoundOpen) AncestorClause();
  ExpectToken(ptFor);
  TypeReference();
}

// AncestorClause = ptRoundOpen AncestorList ptRoundClose
void TpxSimplePasPar::AncestorClause() { ParenthesisedAncestors(*this); }

// AncestorList = AncestorType { ptComma AncestorType }
void TpxSimplePasPar::AncestorList() {
  SeparatedList(*this, &TpxSimplePasPar::AncestorType);
}

// AncestorType = TypeReference
void TpxSimplePasPar::AncestorType() { TypeReference(); }

// TypeEndHint = [ DeprecatedHint | any ]
void TpxSimplePasPar::TypeEndHint() {
  // At most one hint is read. Deprecated has a rule of its own, experimental is a single word to
  // step over, and any other token stays where it is.
  if (ExID() == ptDeprecated)
    DeprecatedHint();
  else if (ExID() == ptExperimental)
    AdvanceToken();
}

// ClassMemberList = { ClassVisibility [ OptionalAttributes ] [ member ] [ TypeSection ] [ RecordVariantPart ] }
// Also the body of records and record helpers.
void TpxSimplePasPar::ClassMemberList() {
  // Visibility words are identifiers too and must not pass for field names. In private strict
  // protected, ClassVisibility takes private and stops at strict, which it accepts only at its
  // start; this set then keeps strict from becoming a field, and the next turn reads strict
  // protected.
  static constexpr TptTokenKindSet NotFieldNames = {ptPrivate, ptProtected, ptPublic, ptPublished, ptStrict};
  while (ClassMemberListTokens.Contains(TokenID()) || ExID() == ptStrict) {
    // Each step of a turn is optional, so a turn may consume nothing. The mark detects that and
    // the loop ends instead of spinning on the same token; the caller's check for end then meets
    // it.
    const TParseMark mark(*Lexer());
    ClassVisibility();
    if (TokenID() == ptSquareOpen) OptionalAttributes();
    if (TokenID() == ptIdentifier && !NotFieldNames.Contains(ExID())) {
      // A field or a constant without keyword: a constant has = after its name.
      if (RunAhead([](TpxSimplePasPar& Ahead) { Ahead.AdvanceToken(); }) == ptEqual) {
        ConstantDeclaration();
      } else {
        ClassFieldDeclaration();
        // A typed constant looks like a field up to its equals sign: Max: Integer = 10 is first
        // read as the field Max: Integer, then the value 10 is read here.
        if (TokenID() == ptEqual) {
          AdvanceToken();
          TypedConstant();
        }
      }
      OptionalSemicolon();
    } else if (ClassMemberStart.Contains(TokenID())) {
      ClassMember();
    }
    if (TokenID() == ptType) TypeSection();
    // The variant part is tested after the member, in the same turn, so a case that follows the
    // last fixed field is found at once. It is here because records share this loop with classes.
    if (TokenID() == ptCase) RecordVariantPart();
    if (mark.Unmoved(*Lexer())) break;
  }
}

// ClassVisibility = [ ex:ptStrict ] { visibility section }
void TpxSimplePasPar::ClassVisibility() {
  bool strict = false;
  if (ExID() == ptStrict) {
    ExpectDirectiveWord(ptStrict);
    // Strict is consumed here, so the strict rules expect only private or protected, just as the
    // plain ones do. Which rule gets called is therefore the only trace of the word.
    strict = true;
  }
  // Sections without members may follow one another, as in private public, so the words are read
  // until one comes that opens no section. Finding none at all is fine.
  while (ClassVisibilityWords.Contains(ExID())) {
    switch (ExID()) {
      case ptAutomated: AutomatedSection(); break;
      case ptPrivate:
        if (strict)
          StrictPrivateSection();
        else
          PrivateSection();
        break;
      case ptProtected:
        if (strict)
          StrictProtectedSection();
        else
          ProtectedSection();
        break;
      case ptPublic: PublicSection(); break;
      // Published is reached by elimination. A word added to ClassVisibilityWords without its own
      // case would land here, where published is the word expected.
      default: PublishedSection(); break;
    }
  }
}

// AutomatedSection = ex:ptAutomated
void TpxSimplePasPar::AutomatedSection() { ExpectDirectiveWord(ptAutomated); }
// PrivateSection = ex:ptPrivate
void TpxSimplePasPar::PrivateSection() { ExpectDirectiveWord(ptPrivate); }
// ProtectedSection = ex:ptProtected
void TpxSimplePasPar::ProtectedSection() { ExpectDirectiveWord(ptProtected); }
// PublicSection = ex:ptPublic
void TpxSimplePasPar::PublicSection() { ExpectDirectiveWord(ptPublic); }
// PublishedSection = ex:ptPublished
void TpxSimplePasPar::PublishedSection() { ExpectDirectiveWord(ptPublished); }
// StrictPrivateSection = ex:ptPrivate (after strict)
void TpxSimplePasPar::StrictPrivateSection() { ExpectDirectiveWord(ptPrivate); }
// StrictProtectedSection = ex:ptProtected (after strict)
void TpxSimplePasPar::StrictProtectedSection() { ExpectDirectiveWord(ptProtected); }

// ---------------------------------------------------------------------------
// Class members

// ClassMember = const section | PropertyDeclaration | var section | ClassMethodDeclaration
void TpxSimplePasPar::ClassMember() {
  TptTokenKind decider = TokenID();
  // With a leading class the word behind it decides, as in class var or class property. This only
  // looks ahead: class is still the current token, and the chosen branch reads it through
  // ClassScopeKeyword.
  if (decider == ptClass) decider = RunAhead([](TpxSimplePasPar& Ahead) { Ahead.AdvanceToken(); });
  switch (decider) {
    case ptConst:
      if (TokenID() == ptClass) ClassScopeKeyword();
      AdvanceToken();
      // Only names without a directive meaning continue the section. In const A = 1; private the
      // word private has an ExID of its own, so the loop stops and ClassVisibility can take it. A
      // constant named Index stops it too and is then read by ClassMemberList.
      while (TokenID() == ptIdentifier && ExID() == ptUnknown) {
        ConstantDeclaration();
        OptionalSemicolon();
      }
      break;
    case ptProperty: PropertyDeclaration(); break;
    case ptThreadvar:
    case ptVar:
      if (TokenID() == ptClass) ClassScopeKeyword();
      AdvanceToken();
      // The same rule as for constants ends the section at a visibility word. An empty section is
      // accepted, and threadvar is read exactly like var.
      while (TokenID() == ptIdentifier && ExID() == ptUnknown) {
        ClassFieldDeclaration();
        OptionalSemicolon();
      }
      break;
    // Constructors, destructors, functions, procedures and operators arrive here, and so does any
    // token that fits no member; ClassMethodDeclaration reports the latter.
    default: ClassMethodDeclaration(); break;
  }
}

// ClassScopeKeyword = ptClass
void TpxSimplePasPar::ClassScopeKeyword() { ExpectToken(ptClass); }

// ClassFieldDeclaration = [ OptionalAttributes ] FieldNameList ptColon TypeDefinition HintDirectives
void TpxSimplePasPar::ClassFieldDeclaration() {
  if (TokenID() == ptSquareOpen) OptionalAttributes();
  FieldNameList();
  ExpectToken(ptColon);
  TypeDefinition();
  // Hints belong to the field and stand before its semicolon, as in X: Integer deprecated; so they
  // are read here, while the semicolon is left to the caller.
  HintDirectives();
}

// FieldNameList = FieldName { ptComma FieldName }
void TpxSimplePasPar::FieldNameList() {
  SeparatedList(*this, &TpxSimplePasPar::FieldName);
}

// FieldName = ptIdentifier
void TpxSimplePasPar::FieldName() { ExpectToken(ptIdentifier); }

// ClassMethodDeclaration = [ ClassScopeKeyword ] ( MethodResolutionClause | ConstructorHeading
//                        | DestructorHeading | MethodFunctionHeading | OperatorHeading | MethodProcedureHeading )
void TpxSimplePasPar::ClassMethodDeclaration() {
  if (TokenID() == ptClass) ClassScopeKeyword();
  // A resolution clause starts like a heading and differs only after the name: function IFoo.Bar =
  // DoBar shows an equals sign there, function Bar(X: Integer) a parenthesis. The class keyword
  // must be consumed first, because the look-ahead skips exactly one token before the name.
  const TptTokenKind afterName = RunAhead([](TpxSimplePasPar& Ahead) {
    Ahead.AdvanceToken();
    Ahead.RoutineName();
  });
  if (afterName == ptEqual) {
    MethodResolutionClause();
    return;
  }
  switch (TokenID()) {
    case ptConstructor: ConstructorHeading(); break;
    case ptDestructor: DestructorHeading(); break;
    case ptFunction: MethodFunctionHeading(); break;
    case ptProcedure: MethodProcedureHeading(); break;
    case ptIdentifier:
      // Operator is a directive word, so its token kind is that of a name and only ExID tells it
      // apart. An identifier that is not operator cannot start a method here.
      if (Lexer()->ExID() == ptOperator)
        OperatorHeading();
      else
        SynError(InvalidProcedureMethodDeclaration);
      break;
    default: SynError(InvalidClassMethodHeading); break;
  }
}

// MethodResolutionClause = [ any ] RoutineName ptEqual MethodIdentifier ;?
void TpxSimplePasPar::MethodResolutionClause() {
  if (TokenID() == ptFunction || TokenID() == ptProcedure ||
      (TokenID() == ptIdentifier && Lexer()->ExID() == ptOperator))
    AdvanceToken();
  // The left side may be qualified, since it names the interface method; the right side is a
  // single identifier, the method that implements it: IFoo.Bar = DoBar.
  RoutineName();
  ExpectToken(ptEqual);
  MethodIdentifier();
  OptionalSemicolon();
}

// MethodIdentifier = ptIdentifier
void TpxSimplePasPar::MethodIdentifier() { ExpectToken(ptIdentifier); }

// The headings that are their keyword, a name, optional parameters, an
// optional semicolon and a directive list.
static void PlainMethodHeading(TpxSimplePasPar& Parser, TptTokenKind Keyword, TGrammarRule Name,
                               TGrammarRule Directives) {
  // The name and directive rules come in as member pointers, so class and object headings share
  // one order of steps yet keep their own directive words. Functions cannot use it, because their
  // result type stands between the parameters and the semicolon.
  Parser.ExpectToken(Keyword);
  (Parser.*Name)();
  if (Parser.TokenID() == ptRoundOpen) Parser.FormalParameterList();
  // Directives follow the heading's semicolon, as in constructor Create; virtual; so it must be
  // taken before they are looked for.
  if (Parser.TokenID() == ptSemiColon) Parser.OptionalSemicolon();
  (Parser.*Directives)();
}

// ConstructorHeading = ptConstructor ConstructorName [ FormalParameterList ] [ ;? ] MethodDirectiveList
void TpxSimplePasPar::ConstructorHeading() {
  PlainMethodHeading(*this, ptConstructor, &TpxSimplePasPar::ConstructorName, &TpxSimplePasPar::MethodDirectiveList);
}

// ConstructorName = ptIdentifier
void TpxSimplePasPar::ConstructorName() { ExpectToken(ptIdentifier); }

// DestructorHeading = ptDestructor DestructorName [ FormalParameterList ] [ ;? ] MethodDirectiveList
void TpxSimplePasPar::DestructorHeading() {
  PlainMethodHeading(*this, ptDestructor, &TpxSimplePasPar::DestructorName, &TpxSimplePasPar::MethodDirectiveList);
}

// DestructorName = ptIdentifier
void TpxSimplePasPar::DestructorName() { ExpectToken(ptIdentifier); }

// MethodFunctionHeading = ptFunction RoutineName [ FormalParameterList ] ptColon ReturnType [ ;? ]
//                         [ MethodDirectiveList ]
void TpxSimplePasPar::MethodFunctionHeading() {
  ExpectToken(ptFunction);
  RoutineName();
  if (TokenID() == ptRoundOpen) FormalParameterList();
  // The result type is required for a method function, whereas OperatorHeading treats it as
  // optional.
  ExpectToken(ptColon);
  ReturnType();
  if (TokenID() == ptSemiColon) OptionalSemicolon();
  if (MethodDirectiveWords.Contains(ExID())) MethodDirectiveList();
}

// MethodProcedureHeading = ptProcedure RoutineName [ FormalParameterList ] [ ;? ] [ DispIdSpecifier [ ;? ] ]
//                          [ MethodDirectiveList ]
void TpxSimplePasPar::MethodProcedureHeading() {
  ExpectToken(ptProcedure);
  RoutineName();
  if (TokenID() == ptRoundOpen) FormalParameterList();
  if (TokenID() == ptSemiColon) OptionalSemicolon();
  // For procedure Foo; dispid 5; the first semicolon is already gone, so dispid, 5 and the second
  // semicolon are read here. A dispid that comes after other directives is handled by
  // MethodDirectiveList instead.
  if (ExID() == ptDispid) {
    DispIdSpecifier();
    if (TokenID() == ptSemiColon) OptionalSemicolon();
  }
  if (MethodDirectiveWords.Contains(ExID())) MethodDirectiveList();
}

// OperatorHeading = ex:ptOperator RoutineName [ FormalParameterList ] [ ptColon ReturnType ] [ ;? ]
//                   [ MethodDirectiveList ]
void TpxSimplePasPar::OperatorHeading() {
  ExpectDirectiveWord(ptOperator);
  RoutineName();
  if (TokenID() == ptRoundOpen) FormalParameterList();
  if (TokenID() == ptColon) {
    AdvanceToken();
    ReturnType();
  }
  if (TokenID() == ptSemiColon) OptionalSemicolon();
  if (MethodDirectiveWords.Contains(ExID())) MethodDirectiveList();
}

// MethodDirectiveList = { ( DispIdSpecifier | RoutineDirective ) [ ;? ] }
void TpxSimplePasPar::MethodDirectiveList() {
  // Each turn takes one directive and its semicolon if there is one, so virtual; stdcall; takes
  // two turns. The first word outside the set, such as the keyword of the next member, ends the
  // list.
  while (MethodDirectiveWords.Contains(ExID())) {
    if (ExID() == ptDispid)
      DispIdSpecifier();
    else
      RoutineDirective();
    if (TokenID() == ptSemiColon) OptionalSemicolon();
  }
}

// DispIdSpecifier = ex:ptDispid ConstantExpression
void TpxSimplePasPar::DispIdSpecifier() {
  ExpectDirectiveWord(ptDispid);
  ConstantExpression();
}

// ---------------------------------------------------------------------------
// Properties

// PropertyDeclaration = [ ClassScopeKeyword ] ptProperty PropertyName [ PropertySignature ] PropertySpecifiers
//                       [ DefaultPropertyDirective ;? ]
void TpxSimplePasPar::PropertyDeclaration() {
  if (TokenID() == ptClass) ClassScopeKeyword();
  ExpectToken(ptProperty);
  PropertyName();
  // A property that only redeclares an inherited one, such as property Visible; has neither
  // brackets nor a type, so the signature is skipped.
  if (TokenID() == ptColon || TokenID() == ptSquareOpen) PropertySignature();
  PropertySpecifiers();
  if (ExID() == ptDefault) {
    DefaultPropertyDirective();
    OptionalSemicolon();
  }
}

// PropertyName = ptIdentifier
void TpxSimplePasPar::PropertyName() { ExpectToken(ptIdentifier); }

// PropertySignature = [ PropertyParameterList ] ptColon TypeReference
void TpxSimplePasPar::PropertySignature() {
  if (TokenID() == ptSquareOpen) PropertyParameterList();
  ExpectToken(ptColon);
  TypeReference();
}

// PropertyParameterList = ptSquareOpen FormalParameter { ;? FormalParameter } ptSquareClose
void TpxSimplePasPar::PropertyParameterList() {
  ExpectToken(ptSquareOpen);
  FormalParameter();
  // Groups are separated by semicolons, as in [Col: Integer; Row: Integer], and each semicolon
  // must be followed by another group.
  while (TokenID() == ptSemiColon) {
    OptionalSemicolon();
    FormalParameter();
  }
  ExpectToken(ptSquareClose);
}

// PropertySpecifiers = [ IndexSpecifier ] { PropertyAccessSpecifier [ ptSemiColon ] } [ DispIdSpecifier ]
//                      { StorageSpecifier [ ptSemiColon ] } [ ImplementsSpecifier ] [ ptSemiColon ]
void TpxSimplePasPar::PropertySpecifiers() {
  static constexpr TptTokenKindSet AccessWords = {ptAdd, ptRead, ptReadonly, ptRemove, ptWrite, ptWriteonly};
  static constexpr TptTokenKindSet StorageWords = {ptDefault, ptNodefault, ptStored};
  if (ExID() == ptIndex) IndexSpecifier();
  // Accessors may come in any order, so read FX write SetX and the reverse both pass; nothing here
  // rejects a word given twice.
  while (AccessWords.Contains(ExID())) {
    PropertyAccessSpecifier();
    if (TokenID() == ptSemiColon) AdvanceToken();
  }
  if (ExID() == ptDispid) DispIdSpecifier();
  while (StorageWords.Contains(ExID())) {
    StorageSpecifier();
    if (TokenID() == ptSemiColon) AdvanceToken();
  }
  if (ExID() == ptImplements) ImplementsSpecifier();
  // Takes the closing semicolon when no loop above has done so. It is the only token read here for
  // property Visible; and it is absent after an accessor whose semicolon was already taken.
  if (TokenID() == ptSemiColon) AdvanceToken();
}

// PropertyAccessSpecifier = any ( QualifiedIdentifier | ReadAccessor | nothing | WriteAccessor )
void TpxSimplePasPar::PropertyAccessSpecifier() {
  switch (ExID()) {
    case ptAdd:
    case ptRemove:
      AdvanceToken();
      QualifiedIdentifier();
      break;
    case ptRead:
      AdvanceToken();
      ReadAccessor();
      break;
    // These two words stand alone; no accessor name follows them.
    case ptReadonly:
    case ptWriteonly: AdvanceToken(); break;
    case ptWrite:
      AdvanceToken();
      WriteAccessor();
      break;
    // Both callers enter only with a word that has a case here. The branch catches a word added to
    // their sets but forgotten in this switch.
    default: SynError(InvalidAccessSpecifier); break;
  }
}

// ReadAccessor = VariableAccess
void TpxSimplePasPar::ReadAccessor() { VariableAccess(); }

// WriteAccessor = VariableAccess
void TpxSimplePasPar::WriteAccessor() { VariableAccess(); }

// StorageSpecifier = DefaultSpecifier | NoDefaultSpecifier | StoredSpecifier
void TpxSimplePasPar::StorageSpecifier() {
  switch (ExID()) {
    case ptDefault: DefaultSpecifier(); break;
    case ptNodefault: NoDefaultSpecifier(); break;
    case ptStored: StoredSpecifier(); break;
    default: SynError(InvalidStorageSpecifier); break;
  }
}

// DefaultSpecifier = ex:ptDefault StorageValue
void TpxSimplePasPar::DefaultSpecifier() {
  ExpectDirectiveWord(ptDefault);
  StorageValue();
}

// NoDefaultSpecifier = ex:ptNodefault
void TpxSimplePasPar::NoDefaultSpecifier() { ExpectDirectiveWord(ptNodefault); }

// StoredSpecifier = ex:ptStored [ StoredFunctionName | StorageValue ]
void TpxSimplePasPar::StoredSpecifier() {
  ExpectDirectiveWord(ptStored);
  // An identifier is taken as a name, without asking whether it is a function or a field. Another
  // token is read as a constant expression, and a bare stored before a semicolon takes neither.
  if (TokenID() == ptIdentifier)
    StoredFunctionName();
  else if (TokenID() != ptSemiColon)
    StorageValue();
}

// StorageValue = ConstantExpression
void TpxSimplePasPar::StorageValue() { ConstantExpression(); }

// StoredFunctionName = ptIdentifier
void TpxSimplePasPar::StoredFunctionName() { ExpectToken(ptIdentifier); }

// DefaultPropertyDirective = ex:ptDefault
void TpxSimplePasPar::DefaultPropertyDirective() { ExpectDirectiveWord(ptDefault); }

// ImplementsSpecifier = ex:ptImplements TypeReference { ptComma TypeReference }
void TpxSimplePasPar::ImplementsSpecifier() {
  ExpectDirectiveWord(ptImplements);
  SeparatedList(*this, &TpxSimplePasPar::TypeReference);
}

// ---------------------------------------------------------------------------
// Record types

// RecordType = ptRecord ( nothing | [ HelperClause ] [ AncestorClause ] ClassMemberList ptEnd TypeEndHint
//              RecordAlignment )
void TpxSimplePasPar::RecordType() {
  PASGRAMMAR_NESTED_RULE(RecordType);
  ExpectToken(ptRecord);
  // A semicolon here, or after the ancestors below, ends the rule without a body, so no end, hint
  // or alignment is looked for.
  if (TokenID() == ptSemiColon) return;
  if (ExID() == ptHelper) HelperClause();
  if (TokenID() == ptRoundOpen) {
    AncestorClause();
    if (TokenID() == ptSemiColon) return;
  }
  ClassMemberList();
  ExpectToken(ptEnd);
  // The hint comes before the alignment. In end align 16 no hint is found, so the next rule reads
  // align and 16.
  TypeEndHint();
  RecordAlignment();
}

// RecordAlignment = [ w:ptAlign AlignmentValue ]
void TpxSimplePasPar::RecordAlignment() {
  if (ExID() == ptAlign) {
    AdvanceToken();
    AlignmentValue();
  }
}

// AlignmentValue = ptIntegerConst
void TpxSimplePasPar::AlignmentValue() { ExpectToken(ptIntegerConst); }

// RecordVariantPart = ptCase VariantSelector ptOf RecordVariant { ;? [ RecordVariant ] }
void TpxSimplePasPar::RecordVariantPart() {
  PASGRAMMAR_NESTED_RULE(RecordVariantPart);
  ExpectToken(ptCase);
  VariantSelector();
  ExpectToken(ptOf);
  RecordVariant();
  while (TokenID() == ptSemiColon) {
    OptionalSemicolon();
    // The semicolon after the last variant is optional. If end or a closing parenthesis follows
    // it, the part is over; without this test RecordVariant would look for labels there. The
    // parenthesis is the case of a variant part nested inside another variant.
    if (TokenID() == ptEnd || TokenID() == ptRoundClose) break;
    RecordVariant();
  }
}

// VariantSelector = VariantTagName [ ptColon VariantTagType ]
void TpxSimplePasPar::VariantSelector() {
  VariantTagName();
  // Without a colon the selector is a bare type: in case Integer of, VariantTagName has read the
  // type Integer. In case Kind: TKind of, the name is Kind and the type follows.
  if (Lexer()->TokenID() == ptColon) {
    AdvanceToken();
    VariantTagType();
  }
}

// VariantTagName = ptIdentifier
void TpxSimplePasPar::VariantTagName() { ExpectToken(ptIdentifier); }

// VariantTagType = OrdinalType
void TpxSimplePasPar::VariantTagType() { OrdinalType(); }

// RecordVariant = ConstantExpression { ptComma ConstantExpression } ptColon ptRoundOpen [ RecordFieldList ]
//                 ptRoundClose
void TpxSimplePasPar::RecordVariant() {
  // One variant can have several labels, as in 1, 2: (X: Integer).
  SeparatedList(*this, &TpxSimplePasPar::ConstantExpression);
  ExpectToken(ptColon);
  ExpectToken(ptRoundOpen);
  // An empty variant, 0: (), is allowed.
  if (TokenID() != ptRoundClose) RecordFieldList();
  ExpectToken(ptRoundClose);
}

// RecordFieldList = { RecordFieldDeclaration ;? } [ RecordVariantPart ]
void TpxSimplePasPar::RecordFieldList() {
  while (TokenID() == ptIdentifier || TokenID() == ptSquareOpen) {
    RecordFieldDeclaration();
    // The semicolon is optional because the last field may stand directly before the closing
    // parenthesis.
    OptionalSemicolon();
  }
  // A nested variant part comes after the fixed fields and recurses through RecordVariant back
  // into this rule.
  if (TokenID() == ptCase) RecordVariantPart();
}

// RecordFieldDeclaration = [ OptionalAttributes ] FieldNameList ptColon TypeDefinition HintDirectives
void TpxSimplePasPar::RecordFieldDeclaration() {
  if (TokenID() == ptSquareOpen) OptionalAttributes();
  FieldNameList();
  ExpectToken(ptColon);
  TypeDefinition();
  HintDirectives();
}

// ---------------------------------------------------------------------------
// Object types

// ObjectType = ptObject ( ptEnd | ObjectHeritage [ ptEnd | ObjectMemberList ptEnd ] | ObjectMemberList ptEnd )
//              ObjectTypeEnd
void TpxSimplePasPar::ObjectType() {
  PASGRAMMAR_NESTED_RULE(ObjectType);
  ExpectToken(ptObject);
  switch (TokenID()) {
    case ptEnd:
      ObjectTypeEnd();
      AdvanceToken();
      return;
    case ptRoundOpen:
      ObjectHeritage();
      // As with classes, a semicolon after the heritage means that there is no body. Without a
      // heritage, however, ObjectType expects a body and its end.
      if (TokenID() == ptEnd) {
        ExpectToken(ptEnd);
      } else if (TokenID() != ptSemiColon) {
        ObjectMemberList();
        ExpectToken(ptEnd);
      }
      break;
    default:
      ObjectMemberList();
      ExpectToken(ptEnd);
      break;
  }
  ObjectTypeEnd();
}

// ObjectTypeEnd = nothing
void TpxSimplePasPar::ObjectTypeEnd() {}

// ObjectHeritage = ptRoundOpen AncestorList ptRoundClose
void TpxSimplePasPar::ObjectHeritage() { ParenthesisedAncestors(*this); }

// ObjectMemberList = ObjectVisibility { { ObjectFieldDeclaration ;? ObjectVisibility }
//                    { ObjectMethodHeading | ObjectProperty } ObjectVisibility }
void TpxSimplePasPar::ObjectMemberList() {
  static constexpr TptTokenKindSet MemberTokens = {ptConstructor, ptDestructor, ptFunction,
                                                   ptIdentifier,  ptProcedure,  ptProperty};
  static constexpr TptTokenKindSet MethodTokens = {ptConstructor, ptDestructor, ptFunction, ptProcedure,
                                                   ptProperty};
  ObjectVisibility();
  while (MemberTokens.Contains(TokenID())) {
    const TParseMark mark(*Lexer());
    // Within a turn, fields come before methods and properties; a field after a method begins a
    // new turn.
    while (TokenID() == ptIdentifier) {
      ObjectFieldDeclaration();
      OptionalSemicolon();
      // Visibility words are identifiers and would pass for the next field name. In X: Integer;
      // private Y: Integer; this call removes private before the loop tests the token again.
      ObjectVisibility();
    }
    while (MethodTokens.Contains(TokenID())) {
      if (TokenID() == ptProperty)
        ObjectProperty();
      else
        ObjectMethodHeading();
    }
    // In procedure A; private B: Integer; the word private ends the method loop and is taken here,
    // so B can start the next turn as a field.
    ObjectVisibility();
    // Guards against a turn that consumed nothing, as in ClassMemberList.
    if (mark.Unmoved(*Lexer())) break;
  }
}

// ObjectVisibility = { PrivateSection | ProtectedSection | PublicSection }
void TpxSimplePasPar::ObjectVisibility() {
  for (;;) {
    switch (ExID()) {
      case ptPrivate: PrivateSection(); break;
      case ptProtected: ProtectedSection(); break;
      case ptPublic: PublicSection(); break;
      // Object types know only these three sections. Strict, published and automated are not
      // treated as section words here.
      default: return;
    }
  }
}

// ObjectFieldDeclaration = IdentifierNameList ptColon TypeDefinition HintDirectives
void TpxSimplePasPar::ObjectFieldDeclaration() {
  IdentifierNameList();
  ExpectToken(ptColon);
  TypeDefinition();
  HintDirectives();
}

// ObjectMethodHeading = ObjectConstructorHeading | ObjectDestructorHeading | ObjectFunctionHeading
//                     | ObjectProcedureHeading
void TpxSimplePasPar::ObjectMethodHeading() {
  switch (TokenID()) {
    case ptConstructor: ObjectConstructorHeading(); break;
    case ptDestructor: ObjectDestructorHeading(); break;
    case ptFunction: ObjectFunctionHeading(); break;
    case ptProcedure: ObjectProcedureHeading(); break;
    default: SynError(InvalidMethodHeading); break;
  }
}

// ObjectConstructorHeading = ptConstructor ConstructorName [ FormalParameterList ] [ ;? ] ObjectMethodDirectives
void TpxSimplePasPar::ObjectConstructorHeading() {
  PlainMethodHeading(*this, ptConstructor, &TpxSimplePasPar::ConstructorName,
                     &TpxSimplePasPar::ObjectMethodDirectives);
}

// ObjectDestructorHeading = ptDestructor DestructorName [ FormalParameterList ] [ ;? ] ObjectMethodDirectives
void TpxSimplePasPar::ObjectDestructorHeading() {
  PlainMethodHeading(*this, ptDestructor, &TpxSimplePasPar::DestructorName,
                     &TpxSimplePasPar::ObjectMethodDirectives);
}

// ObjectFunctionHeading = ptFunction MethodIdentifier [ FormalParameterList ] ptColon ReturnType [ ;? ]
//                         ObjectMethodDirectives
void TpxSimplePasPar::ObjectFunctionHeading() {
  ExpectToken(ptFunction);
  MethodIdentifier();
  if (TokenID() == ptRoundOpen) FormalParameterList();
  ExpectToken(ptColon);
  ReturnType();
  if (TokenID() == ptSemiColon) OptionalSemicolon();
  // Called without a test because the list simply reads nothing when no directive follows.
  ObjectMethodDirectives();
}

// ObjectProcedureHeading = ptProcedure ObjectProcedureName [ FormalParameterList ] [ ;? ] ObjectMethodDirectives
void TpxSimplePasPar::ObjectProcedureHeading() {
  PlainMethodHeading(*this, ptProcedure, &TpxSimplePasPar::ObjectProcedureName,
                     &TpxSimplePasPar::ObjectMethodDirectives);
}

// ObjectProcedureName = ptIdentifier
void TpxSimplePasPar::ObjectProcedureName() { ExpectToken(ptIdentifier); }

// ObjectMethodDirectives = { RoutineDirective [ ;? ] }
void TpxSimplePasPar::ObjectMethodDirectives() {
  // Object methods have their own set of words and no branch for dispid, unlike
  // MethodDirectiveList.
  while (ObjectMethodDirectiveWords.Contains(ExID())) {
    RoutineDirective();
    if (TokenID() == ptSemiColon) OptionalSemicolon();
  }
}

// ObjectProperty = ptProperty PropertyName [ PropertySignature ] ObjectPropertySpecifiers
//                  [ DefaultPropertyDirective ;? ]
void TpxSimplePasPar::ObjectProperty() {
  ExpectToken(ptProperty);
  PropertyName();
  if (TokenID() == ptColon || TokenID() == ptSquareOpen) PropertySignature();
  ObjectPropertySpecifiers();
  // Default has two meanings, told apart by the semicolon. In read FX default 0; the word comes
  // before it and was read as a storage value; in read GetItem; default; it comes after it and
  // marks the default property.
  if (ExID() == ptDefault) {
    DefaultPropertyDirective();
    OptionalSemicolon();
  }
}

// ObjectPropertySpecifiers = [ IndexSpecifier ] { PropertyAccessSpecifier } { StorageSpecifier } ;?
void TpxSimplePasPar::ObjectPropertySpecifiers() {
  static constexpr TptTokenKindSet AccessWords = {ptRead, ptReadonly, ptWrite, ptWriteonly};
  static constexpr TptTokenKindSet StorageWords = {ptDefault, ptNodefault, ptStored};
  if (ExID() == ptIndex) IndexSpecifier();
  while (AccessWords.Contains(ExID())) PropertyAccessSpecifier();
  while (StorageWords.Contains(ExID())) StorageSpecifier();
  OptionalSemicolon();
}

// ---------------------------------------------------------------------------
// Interface types

// InterfaceType = ( ptInterface | ptDispinterface ) ( ptEnd | InterfaceHeritage [ ptEnd | body ] | body )
// body = [ InterfaceGuid ] InterfaceMemberList ptEnd
void TpxSimplePasPar::InterfaceType() {
  PASGRAMMAR_NESTED_RULE(InterfaceType);
  if (TokenID() == ptInterface || TokenID() == ptDispinterface)
    AdvanceToken();
  else
    SynError(InvalidInterfaceType);
  switch (TokenID()) {
    case ptEnd: AdvanceToken(); return;
    case ptRoundOpen:
      InterfaceHeritage();
      if (TokenID() == ptEnd) {
        AdvanceToken();
        return;
      }
      // An interface with ancestors may end at the semicolon, IFoo = interface(IBar); and then has
      // no body.
      if (TokenID() == ptSemiColon) return;
      break;
    default: break;
  }
  // A bracket in this position is taken for the GUID. Brackets met later, in InterfaceMemberList,
  // are attributes.
  if (TokenID() == ptSquareOpen) InterfaceGuid();
  InterfaceMemberList();
  ExpectToken(ptEnd);
}

// InterfaceHeritage = ptRoundOpen AncestorList ptRoundClose
void TpxSimplePasPar::InterfaceHeritage() { ParenthesisedAncestors(*this); }

// InterfaceGuid = ptSquareOpen CharacterString ptSquareClose
void TpxSimplePasPar::InterfaceGuid() {
  ExpectToken(ptSquareOpen);
  // Any string is accepted; its form as a GUID is not checked here.
  CharacterString();
  ExpectToken(ptSquareClose);
}

// InterfaceMemberList = { { OptionalAttributes } ClassMember }
void TpxSimplePasPar::InterfaceMemberList() {
  // There are no identifiers in the set, so fields and visibility words end the list, and the
  // caller's check for end meets them.
  static constexpr TptTokenKindSet MemberTokens = {ptFunction, ptProcedure, ptProperty, ptSquareOpen};
  while (MemberTokens.Contains(TokenID())) {
    const TParseMark mark(*Lexer());
    while (TokenID() == ptSquareOpen) OptionalAttributes();
    // Shares the class rule, which sends property to PropertyDeclaration and function or procedure
    // to ClassMethodDeclaration.
    ClassMember();
    if (mark.Unmoved(*Lexer())) break;
  }
}
