// Unit PasParser.Types: the kinds of syntax error the grammar rules report.
#pragma once

#include <cstdint>
#include <iterator>
#include <string_view>

// The parse-error kinds; SynError prints the kind's name.
#define PASPARSER_PARSE_ERRORS(X)                                                                    \
  X(InvalidAdditiveOperator) X(InvalidAccessSpecifier) X(InvalidCharString)                          \
  X(InvalidClassMethodHeading) X(InvalidConstantDeclaration) X(InvalidConstSection)                  \
  X(InvalidDeclarationSection) X(InvalidDirective16Bit) X(InvalidDirectiveBinding)                   \
  X(InvalidDirectiveCalling) X(InvalidExportedHeading) X(InvalidForStatement)                        \
  X(InvalidInitializationSection) X(InvalidInterfaceDeclaration) X(InvalidInterfaceType)             \
  X(InvalidLabelId) X(InvalidLabeledStatement) X(InvalidMethodHeading)                               \
  X(InvalidMultiplicativeOperator) X(InvalidNumber) X(InvalidOrdinalIdentifier) X(InvalidParameter)  \
  X(InvalidParseFile) X(InvalidProceduralDirective) X(InvalidProceduralType)                         \
  X(InvalidProcedureDeclarationSection) X(InvalidProcedureMethodDeclaration)                         \
  X(InvalidRealIdentifier) X(InvalidRelativeOperator) X(InvalidStorageSpecifier)                     \
  X(InvalidStringIdentifier) X(InvalidStructuredType) X(InvalidTryStatement) X(InvalidTypeKind)      \
  X(InvalidVariantIdentifier) X(InvalidVarSection) X(vchInvalidClass) X(vchInvalidMethod)            \
  X(vchInvalidProcedure) X(vchInvalidCircuit) X(vchInvalidIncludeFile)

// Values count up from 0 in list order, so InvalidAdditiveOperator is 0. The enum is unscoped,
// which lets ParseErrorName use a kind directly as an array index.
enum TpxParseError : uint8_t {
#define PASPARSER_ENUM_ITEM(n) n,
  PASPARSER_PARSE_ERRORS(PASPARSER_ENUM_ITEM)
#undef PASPARSER_ENUM_ITEM
};

// Built from the same list as the enum, so entry n names the kind with value n; an entry added to
// the list extends both together. The empty u"" makes the stringized name a UTF-16 literal by
// concatenation, and the views stay valid because literals live for the whole program.
inline constexpr std::u16string_view ParseErrorNames[] = {
#define PASPARSER_NAME_ITEM(n) std::u16string_view(u"" #n),
    PASPARSER_PARSE_ERRORS(PASPARSER_NAME_ITEM)
#undef PASPARSER_NAME_ITEM
};
// Adding or removing a kind stops the build here until the count is updated.
static_assert(std::size(ParseErrorNames) == 41, "41 parse-error kinds");
// Pins positions within the list, which the count alone would not catch: moving a kind from before
// InvalidVarSection to after it keeps 41 entries but shifts that value to 34.
static_assert(InvalidVarSection == 35 && vchInvalidIncludeFile == 40);

// The enumerator's name ("InvalidRelativeOperator").
constexpr std::u16string_view ParseErrorName(TpxParseError e) { return ParseErrorNames[e]; }
