// Stand-in for the RTL's regular expressions, on PCRE2 (the engine the IDE's
// own expressions use). Texts are UTF-8.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "System.SysUtils.h"

enum class TRegExOption : uint8_t {
  roIgnoreCase = 1,  // letters match without regard to case (Unicode case folding)
  roMultiLine = 2,   // ^ and $ also match at line breaks
  roSingleLine = 4,  // . also matches a line break
  roCompiled = 8,    // compile to machine code where the platform can
  roNotEmpty = 16,   // an empty match does not count
};
using TRegExOptions = uint8_t;
constexpr TRegExOptions operator|(TRegExOption a, TRegExOption b) {
  return static_cast<TRegExOptions>(static_cast<uint8_t>(a) | static_cast<uint8_t>(b));
}
constexpr TRegExOptions operator|(TRegExOptions a, TRegExOption b) {
  return static_cast<TRegExOptions>(a | static_cast<uint8_t>(b));
}

// The expression could not be compiled.
class ERegularExpressionError : public Exception {
 public:
  using Exception::Exception;
};

// A compiled expression. Copies share the compiled form; use it from one
// thread at a time.
//
// Matching is bounded: one match gives up after MatchLimit backtracking
// steps (or when it would need more than HeapLimitKiB of memory), and counts
// as no match. An expression that gives up MaxLimitHits times is taken as
// hostile: from then on it matches nothing at once, so that no pass over many
// texts can stall the caller.
class TRegEx {
 public:
  static constexpr uint32_t MatchLimit = 1'000'000;
  static constexpr uint32_t HeapLimitKiB = 16 * 1024;
  static constexpr uint32_t MaxLimitHits = 3;

  TRegEx() = default;  // no expression: matches nothing
  // Raises ERegularExpressionError when Pattern is no valid expression.
  explicit TRegEx(std::string_view pattern, TRegExOptions options = 0);
  TRegEx(std::string_view pattern, TRegExOption option) : TRegEx(pattern, static_cast<TRegExOptions>(option)) {}

  bool IsMatch(std::string_view input) const;
  bool Compiled() const;  // machine code is in use
  bool GaveUp() const;    // taken as hostile (see above)

 private:
  struct TImpl;
  std::shared_ptr<TImpl> impl_;
};
