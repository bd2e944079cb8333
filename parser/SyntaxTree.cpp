#include "SyntaxTree.h"

namespace {

std::array<std::u16string, AttributeValueCount> MakeAttributeValues() {
  std::array<std::u16string, AttributeValueCount> texts;
  for (int i = 0; i < AttributeValueCount; ++i) {
    std::string_view name = AttributeValueNames[i].substr(2);
    std::u16string text;
    for (char c : name) text += static_cast<char16_t>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    texts[i] = std::move(text);
  }
  return texts;
}

}  // namespace

const std::array<std::u16string, AttributeValueCount> AttributeValues = MakeAttributeValues();
