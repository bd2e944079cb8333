// The reader of a posted result body: any bytes, read as the listener reads
// them. A body that is no result array raises EJsonResultError; anything
// else escaping is a finding, and so is a text field that is no UTF-8 (bytes
// that are none read as replacement characters).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "Bramblecast.JsonUtils.h"

namespace {

bool IsUtf8(std::string_view s) {
  static constexpr uint32_t kMin[] = {0, 0x80, 0x800, 0x10000};
  for (size_t i = 0; i < s.size();) {
    auto c = static_cast<unsigned char>(s[i]);
    size_t n;
    uint32_t cp;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      n = 1, cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      n = 2, cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      n = 3, cp = c & 0x07;
    } else {
      return false;
    }
    if (s.size() - i <= n) return false;
    for (size_t k = 1; k <= n; ++k) {
      auto d = static_cast<unsigned char>(s[i + k]);
      if ((d & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (d & 0x3F);
    }
    if (cp < kMin[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += n + 1;
  }
  return true;
}

void RequireUtf8(const std::string& s) {
  if (!IsUtf8(s)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view body(reinterpret_cast<const char*>(data), size);
  try {
    for (const TTestResult& r : ParseTestResults(body)) {
      for (const std::string* s : {&r.TestName, &r.FixtureName, &r.TestKey, &r.UnitName, &r.ClassName,
                                   &r.MethodName, &r.Path, &r.ExceptionMessage, &r.Status})
        RequireUtf8(*s);
      RequireUtf8(r.DisplayMessage());
    }
  } catch (const EJsonResultError&) {
  }
  return 0;
}
