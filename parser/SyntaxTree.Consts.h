// The vocabulary of the syntax tree: node kinds and attribute names.
#pragma once

#include <cstdint>
#include <iterator>
#include <string_view>

// Node kinds; each value is its position in this list.
#define SYNTAX_NODE_TYPE_LIST(X)                                                                 \
  X(ntUnknown) X(ntAbsolute) X(ntAdd) X(ntAddr) X(ntAlignmentParam) X(ntAnd) X(ntAnonymousMethod) \
  X(ntArguments) X(ntAs) X(ntAssign) X(ntAt) X(ntAttribute) X(ntAttributes) X(ntBounds)          \
  X(ntCall) X(ntCase) X(ntCaseElse) X(ntCaseLabel) X(ntCaseLabels) X(ntCaseSelector)             \
  X(ntClassConstraint) X(ntConstant) X(ntConstants) X(ntConstraints) X(ntConstructorConstraint)  \
  X(ntContains) X(ntDefault) X(ntDeref) X(ntDimension) X(ntDiv) X(ntDot) X(ntDownTo)             \
  X(ntElement) X(ntElse) X(ntEmptyStatement) X(ntEnum) X(ntEqual) X(ntExcept)                    \
  X(ntExceptionHandler) X(ntExports) X(ntExpression) X(ntExpressions) X(ntExternal) X(ntFDiv)    \
  X(ntField) X(ntFields) X(ntFinalization) X(ntFinally) X(ntFor) X(ntFrom) X(ntGeneric)          \
  X(ntGoto) X(ntGreater) X(ntGreaterEqual) X(ntGuid) X(ntHelper) X(ntIdentifier) X(ntIf)         \
  X(ntImplementation) X(ntImplements) X(ntIn) X(ntIndex) X(ntIndexed) X(ntInherited)             \
  X(ntInitialization) X(ntInterface) X(ntIs) X(ntLabel) X(ntLHS) X(ntLiteral) X(ntLower)         \
  X(ntLowerEqual) X(ntMessage) X(ntMethod) X(ntMod) X(ntMul) X(ntName) X(ntNamedArgument)        \
  X(ntNotEqual) X(ntNot) X(ntOr) X(ntPackage) X(ntParameter) X(ntParameters) X(ntPath)           \
  X(ntPositionalArgument) X(ntProtected) X(ntPrivate) X(ntProperty) X(ntPublic) X(ntPublished)   \
  X(ntRaise) X(ntRead) X(ntRecordConstraint) X(ntRepeat) X(ntRequires) X(ntResolutionClause)     \
  X(ntResourceString) X(ntReturnType) X(ntRHS) X(ntRoundClose) X(ntRoundOpen) X(ntSet) X(ntShl)  \
  X(ntShr) X(ntStatement) X(ntStatements) X(ntStrictPrivate) X(ntStrictProtected) X(ntSub)       \
  X(ntSubrange) X(ntThen) X(ntTo) X(ntTry) X(ntType) X(ntTypeArgs) X(ntTypeDecl) X(ntTypeParam)  \
  X(ntTypeParams) X(ntTypeSection) X(ntValue) X(ntVariable) X(ntVariables) X(ntXor)              \
  X(ntUnaryMinus) X(ntUnit) X(ntUses) X(ntWhile) X(ntWith) X(ntWrite) X(ntAnsiComment)           \
  X(ntBorComment) X(ntSlashesComment)

// Attribute names.
#define ATTRIBUTE_NAME_LIST(X)                                                                   \
  X(anType) X(anClass) X(anForwarded) X(anKind) X(anName) X(anVisibility) X(anCallingConvention) \
  X(anPath) X(anMethodBinding) X(anReintroduce) X(anOverload) X(anAbstract) X(anInline) X(anAlign)

// The comma is part of each entry, so the lists need no separators; C++ accepts the one left after
// the last enumerator or initializer.
#define SYNTAX_TREE_ENUMERATOR(name) name,
#define SYNTAX_TREE_ENUM_NAME(name) #name,

// Values start at 0 and rise by one in list order, so inserting a kind renumbers all that follow
// it. The uint8_t base leaves room for 256 kinds. The enum is unscoped, so a value converts to an
// integer and can index a table directly.
enum TSyntaxNodeType : uint8_t { SYNTAX_NODE_TYPE_LIST(SYNTAX_TREE_ENUMERATOR) };
enum TAttributeName : uint8_t { ATTRIBUTE_NAME_LIST(SYNTAX_TREE_ENUMERATOR) };

// Expanded from the same list as the enum, so entry i spells enumerator i: ntAdd is 2 and entry 2
// is "ntAdd". The views point at string literals, which live as long as the program.
inline constexpr std::string_view SyntaxNodeTypeNames[] = {SYNTAX_NODE_TYPE_LIST(SYNTAX_TREE_ENUM_NAME)};
inline constexpr std::string_view AttributeNameNames[] = {ATTRIBUTE_NAME_LIST(SYNTAX_TREE_ENUM_NAME)};

// Adding or removing a kind stops the build until this number is changed too.
static_assert(std::size(SyntaxNodeTypeNames) == 133, "133 node kinds");
static_assert(std::size(AttributeNameNames) == 14, "14 attribute names");
// Fixed points at the start, near the end and at the end of the list: an insertion before one of
// them shifts its value and fails here. A swap of two kinds between them goes unnoticed.
static_assert(ntSlashesComment == 132 && ntUnaryMinus == 124 && ntAlignmentParam == 4);
static_assert(anAlign == 13);

inline constexpr int SyntaxNodeTypeCount = static_cast<int>(std::size(SyntaxNodeTypeNames));
inline constexpr int AttributeNameCount = static_cast<int>(std::size(AttributeNameNames));

// The enumeration names ("ntAdd", "anName").
constexpr std::string_view SyntaxNodeTypeName(TSyntaxNodeType t) { return SyntaxNodeTypeNames[t]; }
// There is no range check: a must be below AttributeNameCount. For example, anVisibility is 5 and
// gives entry 5, "anVisibility".
constexpr std::string_view AttributeNameName(TAttributeName a) { return AttributeNameNames[a]; }
