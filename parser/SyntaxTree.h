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

namespace SyntaxTreeDetail {
// Storage of the attribute texts, filled at compile time.
struct TAttributeValueTextData {
  char16_t Text[AttributeValueCount][24];
  size_t Length[AttributeValueCount];
};
inline constexpr TAttributeValueTextData AttributeValueTexts = [] {
  TAttributeValueTextData data{};
  for (int i = 0; i < AttributeValueCount; ++i) {
    std::string_view name = AttributeValueNames[i].substr(2);
    for (size_t k = 0; k < name.size(); ++k) {
      char c = name[k];
      data.Text[i][k] = static_cast<char16_t>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    data.Length[i] = name.size();
  }
  return data;
}();
}  // namespace SyntaxTreeDetail

// The attribute texts: each value's name lower-cased without its leading "at"
// ("classof", "subrange"), indexed by TAttributeValue. Built at compile time,
// so it is ready before any code of the library runs.
inline constexpr std::array<std::u16string_view, AttributeValueCount> AttributeValues = [] {
  std::array<std::u16string_view, AttributeValueCount> texts{};
  for (int i = 0; i < AttributeValueCount; ++i)
    texts[i] = std::u16string_view(SyntaxTreeDetail::AttributeValueTexts.Text[i],
                                   SyntaxTreeDetail::AttributeValueTexts.Length[i]);
  return texts;
}();
