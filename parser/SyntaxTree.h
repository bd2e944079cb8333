// Unit SyntaxTree: the fixed attribute value texts of the syntax tree.
#pragma once

#include <array>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>

#define ATTRIBUTE_VALUE_LIST(X)                                                                  \
  X(atAsm) X(atTrue) X(atFunction) X(atProcedure) X(atClassOf) X(atClass) X(atConst)            \
  X(atConstructor) X(atDestructor) X(atEnum) X(atInterface) X(atNil) X(atNumeric) X(atOut)      \
  X(atPointer) X(atName) X(atString) X(atSubRange) X(atVar) X(atDispInterface) X(atVarargs)     \
  X(atExternal)

#define ATTRIBUTE_VALUE_ENUMERATOR(name) name,
#define ATTRIBUTE_VALUE_ENUM_NAME(name) #name,

enum TAttributeValue : uint8_t { ATTRIBUTE_VALUE_LIST(ATTRIBUTE_VALUE_ENUMERATOR) };

inline constexpr std::string_view AttributeValueNames[] = {ATTRIBUTE_VALUE_LIST(ATTRIBUTE_VALUE_ENUM_NAME)};
static_assert(std::size(AttributeValueNames) == 22, "22 attribute values");
inline constexpr int AttributeValueCount = static_cast<int>(std::size(AttributeValueNames));

constexpr std::string_view AttributeValueName(TAttributeValue v) { return AttributeValueNames[v]; }

// The attribute texts: each value's name lower-cased without its leading "at"
// ("classof", "subrange"), built once when the library loads.
extern const std::array<std::u16string, AttributeValueCount> AttributeValues;
