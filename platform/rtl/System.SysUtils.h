// Stand-in for the RTL's exception base and the string helpers the system uses.
#pragma once

#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <string_view>

// Base of every error the system raises: an exception carrying a message.
class Exception : public std::exception {
 public:
  explicit Exception(std::string message) : message_(std::move(message)) {}
  const std::string& Message() const noexcept { return message_; }
  void SetMessage(std::string m) { message_ = std::move(m); }
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  std::string message_;
};

// An internal consistency check failed in the unit named by UnitName.
class EAssertionFailed : public Exception {
 public:
  explicit EAssertionFailed(std::string unitName = {})
      : Exception("Assertion failure"), unitName_(std::move(unitName)) {}
  const std::string& UnitName() const noexcept { return unitName_; }

 private:
  std::string unitName_;
};

// Text conversions. Subsystem 1 keeps text as UTF-8; the IDE counts
// characters as UTF-16 code units, so lengths and cuts are made in those.
std::u16string Utf8ToUtf16(std::string_view s);   // invalid bytes become U+FFFD
std::string Utf16ToUtf8(std::u16string_view s);    // lone surrogates become U+FFFD

// Number of UTF-16 code units of a UTF-8 text.
size_t Utf16Length(std::string_view utf8);

// The first `units` UTF-16 code units of a UTF-8 text, never splitting a
// surrogate pair (a pair that would straddle the cut is left out whole).
std::string Utf16Prefix(std::string_view utf8, size_t units);

// Comparison without regard to ASCII case.
bool SameText(std::string_view a, std::string_view b);
std::string LowerCase(std::string_view s);
std::string UpperCase(std::string_view s);

// The RTL's whole-text decimal conversion to a 32-bit integer: optional
// blanks are not allowed, an optional sign, decimal digits (or $hex); empty
// when the text is no such number or the number does not fit.
std::optional<int32_t> TryStrToInt(std::string_view s);
int32_t StrToIntDef(std::string_view s, int32_t def);

// ---- Text encodings ----------------------------------------------------------
// The RTL's encoding objects: byte <-> UTF-16 conversion and the byte-order
// mark (preamble). The four standard encodings are singletons compared by address.
class TEncoding {
 public:
  virtual ~TEncoding() = default;
  // Decodes bytes; what cannot be decoded becomes U+FFFD.
  virtual std::u16string GetString(const uint8_t* bytes, size_t count) const = 0;
  virtual std::string GetBytes(std::u16string_view s) const = 0;
  virtual std::string_view GetPreamble() const = 0;
  virtual std::string_view EncodingName() const = 0;

  // The system's default code page: Windows-1252, as for the IDE's Western sources.
  static const TEncoding& Default();
  static const TEncoding& ANSI() { return Default(); }
  static const TEncoding& UTF8();
  static const TEncoding& Unicode();           // UTF-16 little-endian
  static const TEncoding& BigEndianUnicode();  // UTF-16 big-endian

  // When `encoding` is null, detects a byte-order mark (UTF-8, UTF-16 LE,
  // UTF-16 BE) and sets `encoding` to what it found, or to `defaultEncoding`
  // when there is none. Returns the length of the mark of `encoding` found at
  // the start of the bytes (0 when there is none).
  static size_t GetBufferEncoding(const uint8_t* bytes, size_t count, const TEncoding*& encoding,
                                  const TEncoding& defaultEncoding);
};

// ---- Environment and file names ----------------------------------------------

// The value of a variable of the process environment (its name compared
// without regard to case); empty when it is not set.
std::string GetEnvironmentVariable(const std::string& name);

// File names of the machine's file system (POSIX: "/" separates, no drives).
inline constexpr char PathDelim = '/';
// The part after the last separator.
std::string ExtractFileName(std::string_view fileName);
// The part up to and including the last separator (empty without one).
std::string ExtractFilePath(std::string_view fileName);
// The folder: the path without its trailing separator (the root keeps it).
std::string ExtractFileDir(std::string_view fileName);
std::string IncludeTrailingPathDelimiter(std::string_view path);
// A path that does not start at the root.
bool IsRelativePath(std::string_view path);
