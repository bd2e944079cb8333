// The include files of a fuzz input: the part after its first NUL byte is
// the text that every include directive gets (a name starting with "-"
// stands for a missing file), so include stacks, and constructs that run
// across files, are reached. As the expert's include handler bounds the
// bytes one parse reads, this one gives at most MaxLoads texts per input
// (a text that includes itself twice would otherwise double at each level).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "PasParser.Lexer.Types.h"
#include "System.SysUtils.h"

class TFuzzIncludes : public TImplements<IIncludeHandler> {
 public:
  explicit TFuzzIncludes(std::u16string content) : content_(std::move(content)) {}
  bool LoadIncludeFile(const std::u16string&, const std::u16string& IncludeName, std::u16string& Content,
                       std::u16string& FileName) override {
    if (IncludeName.empty() || IncludeName[0] == u'-') return false;  // a missing file
    if (++loads_ > MaxLoads) return false;
    Content = content_;
    FileName = IncludeName;
    return true;
  }

  static constexpr int MaxLoads = 64;

 private:
  std::u16string content_;
  int loads_ = 0;
};

// The input's own text (up to its first NUL byte) and what its include
// directives get (after it).
inline std::pair<std::string_view, std::u16string> SplitFuzzInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const size_t nul = input.find('\0');
  return {input.substr(0, nul), nul == std::string_view::npos ? u"" : Utf8ToUtf16(input.substr(nul + 1))};
}
