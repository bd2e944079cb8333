/*
 * Compiles a UTF-8 pattern with PCRE2 and tests texts against it under match and heap limits. The
 * constructor throws on a bad pattern, whereas IsMatch reports trouble only as false. Matches that
 * run into a limit are counted, and once MaxLimitHits is reached IsMatch stops trying and GaveUp
 * returns true.
 */
#include "System.RegularExpressions.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

struct TRegEx::TImpl {
  pcre2_code* Code = nullptr;
  pcre2_match_data* MatchData = nullptr;
  pcre2_match_context* MatchContext = nullptr;
  pcre2_jit_stack* JitStack = nullptr;
  uint32_t MatchOptions = 0;
  bool Jit = false;
  uint32_t LimitHits = 0;

  // The PCRE2 free functions accept null, so a TImpl that is only partly filled can be destroyed
  // as well.
  ~TImpl() {
    pcre2_jit_stack_free(JitStack);
    pcre2_match_context_free(MatchContext);
    pcre2_match_data_free(MatchData);
    pcre2_code_free(Code);
  }
};

namespace {
bool Has(TRegExOptions set, TRegExOption o) { return (set & static_cast<uint8_t>(o)) != 0; }
}  // namespace

TRegEx::TRegEx(std::string_view pattern, TRegExOptions options) {
  uint32_t flags = PCRE2_UTF;
  if (Has(options, TRegExOption::roIgnoreCase)) flags |= PCRE2_CASELESS;
  if (Has(options, TRegExOption::roMultiLine)) flags |= PCRE2_MULTILINE;
  if (Has(options, TRegExOption::roSingleLine)) flags |= PCRE2_DOTALL;

  int errorCode = 0;
  PCRE2_SIZE errorOffset = 0;
  pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), flags, &errorCode,
                                   &errorOffset, nullptr);
  if (!code) {
    PCRE2_UCHAR buffer[256];
    pcre2_get_error_message(errorCode, buffer, sizeof buffer);
    throw ERegularExpressionError(std::string(reinterpret_cast<const char*>(buffer)) + " at offset " +
                                  std::to_string(errorOffset));
  }
  auto impl = std::make_shared<TImpl>();
  // From here on impl owns the code, so the throw below releases it.
  impl->Code = code;
  impl->MatchData = pcre2_match_data_create_from_pattern(code, nullptr);
  impl->MatchContext = pcre2_match_context_create(nullptr);
  if (!impl->MatchData || !impl->MatchContext) throw ERegularExpressionError("Out of memory");
  pcre2_set_match_limit(impl->MatchContext, MatchLimit);
  pcre2_set_heap_limit(impl->MatchContext, HeapLimitKiB);
  // A failed JIT compilation is no error: pcre2_match then interprets the pattern, and Compiled
  // returns false.
  if (Has(options, TRegExOption::roCompiled) && pcre2_jit_compile(code, PCRE2_JIT_COMPLETE) == 0) {
    impl->Jit = true;
    // The stack starts at 32 KiB and may grow to 1 MiB. Without it, JIT code falls back to PCRE2's
    // small default stack.
    impl->JitStack = pcre2_jit_stack_create(32 * 1024, 1024 * 1024, nullptr);
    if (impl->JitStack) pcre2_jit_stack_assign(impl->MatchContext, nullptr, impl->JitStack);
  }
  // PCRE2 takes this option when matching, not when compiling, so it is kept for IsMatch.
  if (Has(options, TRegExOption::roNotEmpty)) impl->MatchOptions |= PCRE2_NOTEMPTY;
  impl_ = std::move(impl);
}

bool TRegEx::IsMatch(std::string_view input) const {
  if (!impl_ || impl_->LimitHits >= MaxLimitHits) return false;
  int rc = pcre2_match(impl_->Code, reinterpret_cast<PCRE2_SPTR>(input.data()), input.size(), 0,
                       impl_->MatchOptions, impl_->MatchData, impl_->MatchContext);
  if (rc >= 0) return true;
  // Only exhausted limits or memory count towards giving up; a plain mismatch or invalid UTF-8
  // does not. A later success does not reset the count.
  if (rc == PCRE2_ERROR_MATCHLIMIT || rc == PCRE2_ERROR_HEAPLIMIT || rc == PCRE2_ERROR_DEPTHLIMIT ||
      rc == PCRE2_ERROR_JIT_STACKLIMIT || rc == PCRE2_ERROR_NOMEMORY)
    ++impl_->LimitHits;
  return false;  // no match, a text that is no valid UTF-8, or a limit reached
}

bool TRegEx::Compiled() const { return impl_ && impl_->Jit; }
bool TRegEx::GaveUp() const { return impl_ && impl_->LimitHits >= MaxLimitHits; }
