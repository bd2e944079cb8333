/*
 * Compiles a pattern with PCRE2 and answers whether a text contains a match, under limits on the
 * work a match may do. The constructor gathers the compiled code, the limits and an optional JIT
 * stack in a TImpl, which IsMatch uses and which frees them at the end. Matches that hit a limit
 * are counted, and from MaxLimitHits on IsMatch returns false without running the engine; GaveUp
 * tells that state from a plain mismatch.
 */
#include "System.RegularExpressions.h"

// Has to precede the include: it selects the 8-bit functions, so lengths and offsets count bytes,
// not characters.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <cstring>

struct TRegEx::TImpl {
  pcre2_code* Code = nullptr;
  pcre2_match_data* MatchData = nullptr;
  pcre2_match_context* MatchContext = nullptr;
  pcre2_jit_stack* JitStack = nullptr;
  uint32_t MatchOptions = 0;
  bool Jit = false;
  uint32_t LimitHits = 0;

  // PCRE2's free functions accept null, so a partly filled TImpl can be released when the
  // constructor throws.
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
  impl->Code = code;
  impl->MatchData = pcre2_match_data_create_from_pattern(code, nullptr);
  impl->MatchContext = pcre2_match_context_create(nullptr);
  if (!impl->MatchData || !impl->MatchContext) throw ERegularExpressionError("Out of memory");
  pcre2_set_match_limit(impl->MatchContext, MatchLimit);
  pcre2_set_heap_limit(impl->MatchContext, HeapLimitKiB);
  // If JIT compilation fails, Jit stays false and IsMatch uses the interpreter. A null JitStack is
  // tolerated too: matching then runs on PCRE2's default JIT stack.
  if (Has(options, TRegExOption::roCompiled) && pcre2_jit_compile(code, PCRE2_JIT_COMPLETE) == 0) {
    impl->Jit = true;
    impl->JitStack = pcre2_jit_stack_create(32 * 1024, 1024 * 1024, nullptr);
    if (impl->JitStack) pcre2_jit_stack_assign(impl->MatchContext, nullptr, impl->JitStack);
  }
  if (Has(options, TRegExOption::roNotEmpty)) impl->MatchOptions |= PCRE2_NOTEMPTY;
  impl_ = std::move(impl);
}

namespace {

// Whether a text is well-formed UTF-8 (no overlong forms, no surrogates,
// nothing above U+10FFFF). Plain ASCII is checked eight bytes at a time.
bool IsValidUtf8(std::string_view s) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const unsigned char* end = p + s.size();
  while (p < end) {
    if (end - p >= 8) {
      uint64_t word;
      std::memcpy(&word, p, 8);
      // Bytes of 0x80 and above have the top bit set, so a zero result means eight ASCII bytes.
      if ((word & 0x8080808080808080ull) == 0) {
        p += 8;
        continue;
      }
    }
    unsigned char c = *p;
    if (c < 0x80) {
      ++p;
      continue;
    }
    int n;
    uint32_t min;
    if ((c & 0xE0) == 0xC0)
      n = 1, min = 0x80;
    else if ((c & 0xF0) == 0xE0)
      n = 2, min = 0x800;
    else if ((c & 0xF8) == 0xF0)
      n = 3, min = 0x10000;
    else
      return false;
    if (end - p <= n) return false;
    // Keeps the lead byte's payload: 5, 4 or 3 bits for n of 1, 2 or 3. E2 82 AC gives 2, then
    // 0x82, then 0x20AC, which passes the minimum of 0x800; C0 80 gives 0, below 0x80, and is
    // rejected as overlong.
    uint32_t cp = c & (0x3F >> n);
    for (int i = 1; i <= n; ++i) {
      if ((p[i] & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (p[i] & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    p += n + 1;
  }
  return true;
}

}  // namespace

bool TRegEx::IsMatch(std::string_view input) const {
  if (!impl_ || impl_->LimitHits >= MaxLimitHits) return false;
  // The text is checked here once, so that the engine need not check it on
  // every call (its own check costs more than a short match).
  if (!IsValidUtf8(input)) return false;
  const auto* subject = reinterpret_cast<PCRE2_SPTR>(input.data());
  // Neither path checks the encoding: pcre2_jit_match omits that check and pcre2_match is told to
  // skip it. Malformed text would be undefined behaviour here, so the test above has to stay
  // first.
  int rc = impl_->Jit ? pcre2_jit_match(impl_->Code, subject, input.size(), 0, impl_->MatchOptions, impl_->MatchData,
                                        impl_->MatchContext)
                      : pcre2_match(impl_->Code, subject, input.size(), 0, impl_->MatchOptions | PCRE2_NO_UTF_CHECK,
                                    impl_->MatchData, impl_->MatchContext);
  if (rc >= 0) return true;
  // Only exhausted resources count, not ordinary mismatches. The counter is never reset, so hits
  // on different texts add up.
  if (rc == PCRE2_ERROR_MATCHLIMIT || rc == PCRE2_ERROR_HEAPLIMIT || rc == PCRE2_ERROR_DEPTHLIMIT ||
      rc == PCRE2_ERROR_JIT_STACKLIMIT || rc == PCRE2_ERROR_NOMEMORY)
    ++impl_->LimitHits;
  return false;  // no match, a text that is no valid UTF-8, or a limit reached
}

bool TRegEx::Compiled() const { return impl_ && impl_->Jit; }
bool TRegEx::GaveUp() const { return impl_ && impl_->LimitHits >= MaxLimitHits; }
