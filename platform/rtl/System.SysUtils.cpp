/*
 * Converts text between UTF-8, UTF-16 and Windows-1252, parses integers and takes file names
 * apart. One decoder of single code points serves the conversion to UTF-16, the lengths and the
 * prefixes, so these agree with each other even on malformed input. The encoding objects build on
 * the same conversions; GetBufferEncoding picks one of them and tells how many bytes of mark to
 * skip, since GetString does not drop a mark itself.
 */
#include "System.SysUtils.h"

#include <cctype>
#include <charconv>
#include <limits>

#include "Winapi.Windows.h"

namespace {

// Decodes one code point from UTF-8; advances i; returns U+FFFD on bad input.
char32_t DecodeUtf8(std::string_view s, size_t& i) {
  // The caller must make sure that i < s.size(). Bad input advances i by one byte only, so
  // decoding resumes at the very next byte: a truncated E2 82 gives two U+FFFD, and a valid
  // character after a broken one is not swallowed.
  unsigned char c = static_cast<unsigned char>(s[i]);
  if (c < 0x80) { ++i; return c; }
  int len;
  char32_t cp;
  if ((c & 0xE0) == 0xC0) { len = 2; cp = c & 0x1F; }
  else if ((c & 0xF0) == 0xE0) { len = 3; cp = c & 0x0F; }
  else if ((c & 0xF8) == 0xF0) { len = 4; cp = c & 0x07; }
  else { ++i; return 0xFFFD; }
  if (i + len > s.size()) { ++i; return 0xFFFD; }
  for (int k = 1; k < len; ++k) {
    unsigned char cc = static_cast<unsigned char>(s[i + k]);
    if ((cc & 0xC0) != 0x80) { ++i; return 0xFFFD; }
    cp = (cp << 6) | (cc & 0x3F);
  }
  // Smallest code point for each sequence length, indexed by len. It rejects overlong forms such
  // as C0 80, which would give 0 although two bytes start at 0x80.
  static constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) { ++i; return 0xFFFD; }
  i += len;
  return cp;
}

// Does not check cp: surrogates and values above 0x10FFFF must be gone before the call. U+20AC
// takes the three-byte branch and gives E2 82 AC.
void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) out += static_cast<char>(cp);
  else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace

std::u16string Utf8ToUtf16(std::string_view s) {
  std::u16string out;
  // Enough for any input: four bytes give two units at most, and a rejected byte gives one.
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    char32_t cp = DecodeUtf8(s, i);
    if (cp >= 0x10000) {
      // The 20 bits left after the subtraction are split into two halves of ten: U+1F600 leaves
      // 0xF600, which gives D83D and DE00.
      cp -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (cp >> 10));
      out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);
    }
  }
  return out;
}

std::string Utf16ToUtf8(std::u16string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    char32_t c = s[i];
    // The bound on i + 1 is tested before the low half is read, so a high surrogate at the very
    // end counts as lone. D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    AppendUtf8(out, c);
  }
  return out;
}

// Equals Utf8ToUtf16(utf8).size() without building the text.
size_t Utf16Length(std::string_view utf8) {
  size_t n = 0;
  for (size_t i = 0; i < utf8.size();) n += DecodeUtf8(utf8, i) >= 0x10000 ? 2 : 1;
  return n;
}

std::string Utf16Prefix(std::string_view utf8, size_t units) {
  size_t n = 0, i = 0;
  while (i < utf8.size()) {
    // Start of the current character, so that a cut drops it whole: "a" followed by U+1F600, cut
    // at 2 units, gives "a" because 1 + 2 exceeds 2. The bytes are copied unchanged, malformed
    // ones included.
    size_t at = i;
    size_t w = DecodeUtf8(utf8, i) >= 0x10000 ? 2 : 1;
    if (n + w > units) return std::string(utf8.substr(0, at));
    n += w;
  }
  return std::string(utf8);
}

// Works byte by byte, so texts of different byte length are never equal. The casts matter: tolower
// is undefined for negative values other than EOF, and bytes from 0x80 up are negative where char
// is signed.
bool SameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

std::string LowerCase(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return r;
}

std::string UpperCase(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return r;
}

std::optional<int32_t> TryStrToInt(std::string_view s) {
  bool neg = false;
  size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
  int base = 10;
  if (i < s.size() && s[i] == '$') { base = 16; ++i; }
  else if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) { base = 16; i += 2; }
  // A sign or a hex prefix with nothing after it is no number.
  if (i >= s.size()) return std::nullopt;
  uint64_t v = 0;
  // Parsed as unsigned 64 bits, so a second sign as in "+-5" is refused and the range checks below
  // see the value before it is narrowed. Parsing must also reach the end of the text: "12a" and
  // "12 " are refused.
  auto [p, ec] = std::from_chars(s.data() + i, s.data() + s.size(), v, base);
  if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
  if (base == 16) {
    // Hex digits stand for a 32-bit pattern, so $FFFFFFFF is -1 and not too large. A minus sign
    // negates modulo 2^32, which makes -$1 equal to -1 as well.
    if (v > 0xFFFFFFFFull) return std::nullopt;
    auto u = static_cast<uint32_t>(v);
    return static_cast<int32_t>(neg ? 0u - u : u);
  }
  if (neg) {
    // The negative side reaches one further, to -2147483648. The negation is done in 64 bits
    // because 2147483648 does not fit into int32_t.
    if (v > 2147483648ull) return std::nullopt;
    return static_cast<int32_t>(-static_cast<int64_t>(v));
  }
  if (v > 2147483647ull) return std::nullopt;
  return static_cast<int32_t>(v);
}

int32_t StrToIntDef(std::string_view s, int32_t def) { return TryStrToInt(s).value_or(def); }

// ---- Text encodings ----------------------------------------------------------

namespace {

// Windows-1252 from 0x80 to 0x9F; the five unassigned bytes map to the C1
// control of the same value, as Windows does.
constexpr char16_t Cp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// One byte is one UTF-16 unit in both directions, so the length stays the same and decoding cannot
// fail.
class TWindows1252Encoding final : public TEncoding {
 public:
  std::u16string GetString(const uint8_t* bytes, size_t count) const override {
    std::u16string out(count, u'\0');
    for (size_t i = 0; i < count; ++i) {
      uint8_t b = bytes[i];
      out[i] = b >= 0x80 && b <= 0x9F ? Cp1252High[b - 0x80] : static_cast<char16_t>(b);
    }
    return out;
  }
  std::string GetBytes(std::u16string_view s) const override {
    std::string out;
    out.reserve(s.size());
    for (char16_t c : s) {
      char byte = '?';
      if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
        byte = static_cast<char>(c);
      } else {
        for (int i = 0; i < 32; ++i)
          if (Cp1252High[i] == c) byte = static_cast<char>(0x80 + i);
      }
      out += byte;
    }
    return out;
  }
  std::string_view GetPreamble() const override { return {}; }
  std::string_view EncodingName() const override { return "Windows-1252"; }
};

class TUtf8Encoding final : public TEncoding {
 public:
  // A mark at the start is decoded to U+FEFF like any other character, so pass the bytes after it.
  std::u16string GetString(const uint8_t* bytes, size_t count) const override {
    return Utf8ToUtf16(std::string_view(reinterpret_cast<const char*>(bytes), count));
  }
  std::string GetBytes(std::u16string_view s) const override { return Utf16ToUtf8(s); }
  std::string_view GetPreamble() const override { return "\xEF\xBB\xBF"; }
  std::string_view EncodingName() const override { return "UTF-8"; }
};

// Code units pass through without a check of surrogate pairs, so lone surrogates survive both
// ways.
class TUtf16Encoding final : public TEncoding {
 public:
  explicit TUtf16Encoding(bool bigEndian) : bigEndian_(bigEndian) {}
  std::u16string GetString(const uint8_t* bytes, size_t count) const override {
    std::u16string out;
    // The extra unit leaves room for the U+FFFD of an odd last byte.
    out.reserve(count / 2 + 1);
    for (size_t i = 0; i + 1 < count; i += 2) {
      unsigned hi = bytes[i + (bigEndian_ ? 0 : 1)], lo = bytes[i + (bigEndian_ ? 1 : 0)];
      out += static_cast<char16_t>(hi << 8 | lo);
    }
    if (count % 2) out += u'\xFFFD';  // a trailing half code unit
    return out;
  }
  std::string GetBytes(std::u16string_view s) const override {
    std::string out;
    out.reserve(s.size() * 2);
    for (char16_t c : s) {
      char hi = static_cast<char>(c >> 8), lo = static_cast<char>(c & 0xFF);
      out += bigEndian_ ? hi : lo;
      out += bigEndian_ ? lo : hi;
    }
    return out;
  }
  std::string_view GetPreamble() const override { return bigEndian_ ? "\xFE\xFF" : "\xFF\xFE"; }
  std::string_view EncodingName() const override { return bigEndian_ ? "UTF-16BE" : "UTF-16LE"; }

 private:
  bool bigEndian_;
};

// The size is tested before the comparison, so no byte past count is read. An encoding with an
// empty mark never matches.
bool StartsWithPreamble(const uint8_t* bytes, size_t count, const TEncoding& encoding) {
  std::string_view mark = encoding.GetPreamble();
  return !mark.empty() && count >= mark.size() && std::string_view(reinterpret_cast<const char*>(bytes), mark.size()) == mark;
}

}  // namespace

// Built at the first call and shared from then on, which is what makes comparing encodings by
// address valid. The same holds for the three functions below.
const TEncoding& TEncoding::Default() {
  static const TWindows1252Encoding encoding;
  return encoding;
}

const TEncoding& TEncoding::UTF8() {
  static const TUtf8Encoding encoding;
  return encoding;
}

const TEncoding& TEncoding::Unicode() {
  static const TUtf16Encoding encoding(false);
  return encoding;
}

const TEncoding& TEncoding::BigEndianUnicode() {
  static const TUtf16Encoding encoding(true);
  return encoding;
}

// An encoding passed in is kept, and only its own mark is looked for. With null and the bytes FF
// FE 41 00, encoding becomes Unicode() and the result is 2.
size_t TEncoding::GetBufferEncoding(const uint8_t* bytes, size_t count, const TEncoding*& encoding,
                                    const TEncoding& defaultEncoding) {
  if (!encoding) {
    encoding = &defaultEncoding;
    for (const TEncoding* candidate : {&UTF8(), &Unicode(), &BigEndianUnicode()}) {
      if (StartsWithPreamble(bytes, count, *candidate)) {
        encoding = candidate;
        break;
      }
    }
  }
  return StartsWithPreamble(bytes, count, *encoding) ? encoding->GetPreamble().size() : 0;
}

// ---- Environment and file names ----------------------------------------------

std::string GetEnvironmentVariable(const std::string& name) {
  // The call with two arguments selects another overload, so this function does not call itself.
  std::string value;
  ::GetEnvironmentVariable(name, value);
  return value;
}

std::string ExtractFileName(std::string_view fileName) {
  size_t delim = fileName.rfind(PathDelim);
  return std::string(delim == std::string_view::npos ? fileName : fileName.substr(delim + 1));
}

std::string ExtractFilePath(std::string_view fileName) {
  size_t delim = fileName.rfind(PathDelim);
  return delim == std::string_view::npos ? std::string() : std::string(fileName.substr(0, delim + 1));
}

// "/a/b" gives "/a". For "/b" the separator is at 0 and is kept, since cutting it would turn the
// root into an empty path.
std::string ExtractFileDir(std::string_view fileName) {
  size_t delim = fileName.rfind(PathDelim);
  if (delim == std::string_view::npos) return {};
  return std::string(fileName.substr(0, delim == 0 ? 1 : delim));
}

// An empty path becomes "/", which is the root and not the current folder.
std::string IncludeTrailingPathDelimiter(std::string_view path) {
  std::string s(path);
  if (s.empty() || s.back() != PathDelim) s += PathDelim;
  return s;
}

bool IsRelativePath(std::string_view path) { return path.empty() || path.front() != PathDelim; }
