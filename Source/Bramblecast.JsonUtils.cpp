#include "Bramblecast.JsonUtils.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>
#include <variant>

using json = nlohmann::json;

namespace {

[[noreturn]] void Fail(const std::string& message) { throw EJsonResultError(message); }

std::string DecodeBody(std::string_view b) {
  auto starts = [&](std::initializer_list<unsigned char> bom) {
    if (b.size() < bom.size()) return false;
    size_t i = 0;
    for (unsigned char c : bom)
      if (static_cast<unsigned char>(b[i++]) != c) return false;
    return true;
  };
  if (starts({0x00, 0x00, 0xFE, 0xFF}) || starts({0xFF, 0xFE, 0x00, 0x00}))
    Fail("Unsupported encoding: UTF-32 byte-order mark");
  if (starts({0xEF, 0xBB, 0xBF})) return std::string(b.substr(3));
  bool le = starts({0xFF, 0xFE}), be = starts({0xFE, 0xFF});
  if (le || be) {
    std::u16string text;
    text.reserve((b.size() - 2) / 2);
    for (size_t i = 2; i + 1 < b.size(); i += 2) {
      auto lo = static_cast<unsigned char>(b[i + (le ? 0 : 1)]);
      auto hi = static_cast<unsigned char>(b[i + (le ? 1 : 0)]);
      text += static_cast<char16_t>(lo | (hi << 8));
    }
    return Utf16ToUtf8(text);
  }
  return std::string(b);
}

// One key's value as read from an element: absent, a scalar, or something
// that no field takes (null, an array, an object).
struct Absent {};
struct Structured { const char* what; };
using Value = std::variant<Absent, std::string, int64_t, uint64_t, double, bool, Structured>;

// The keys in the order their values are read.
enum Key { kResultType, kTestName, kFixtureName, kDuration, kExceptionMessage, kUnitName, kClassName,
           kMethodName, kPath, kLineNumber, kStatus, kKeyCount };
constexpr std::array<std::string_view, kKeyCount> kKeys = {
    "resulttype", "testname", "fixturename", "duration", "exceptionmessage", "unitname",
    "classname",  "methodname", "path", "linenumber", "status"};

int KeyIndex(std::string_view k) {
  for (int i = 0; i < kKeyCount; ++i)
    if (kKeys[i] == k) return i;
  return -1;
}

using Element = std::array<Value, kKeyCount>;

[[noreturn]] void BadValue(size_t index, Key key, const std::string& what) {
  Fail("Result " + std::to_string(index) + ": \"" + std::string(kKeys[key]) + "\" " + what);
}
[[noreturn]] void CannotBe(size_t index, Key key, const Structured& s) {
  BadValue(index, key, std::string("cannot be ") + s.what);
}

// The low 32 bits of the whole part of X (truncated toward zero), for any finite X.
uint32_t Low32OfDouble(double x) {
  double m = std::fmod(std::trunc(x), 4294967296.0);  // exact, sign of x
  if (m < 0) m += 4294967296.0;
  return static_cast<uint32_t>(m);
}

// A whole decimal number with optional sign; TooLarge when it does not fit 64 bits.
bool WholeNumber(std::string_view s, int64_t& out, bool& tooLarge) {
  tooLarge = false;
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return false;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  if (p != s.data() + s.size()) return false;
  if (ec == std::errc::result_out_of_range) {
    tooLarge = true;
    return true;
  }
  return ec == std::errc();
}

// A decimal number (fraction or exponent allowed).
bool DecimalNumber(std::string_view s, double& out) {
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return false;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out, std::chars_format::general);
  return ec == std::errc() && p == s.data() + s.size() && std::isfinite(out);
}

std::string ToText(const Value& v, size_t index, Key key) {
  struct V {
    size_t index;
    Key key;
    std::string operator()(Absent) const { return {}; }
    std::string operator()(const std::string& s) const { return s; }
    std::string operator()(int64_t n) const { return std::to_string(n); }
    std::string operator()(uint64_t n) const { return std::to_string(n); }
    std::string operator()(double d) const { return json(d).dump(); }
    std::string operator()(bool b) const { return b ? "true" : "false"; }
    std::string operator()(const Structured& s) const { CannotBe(index, key, s); }
  };
  return std::visit(V{index, key}, v);
}

TResultType ToResultType(const Value& v, size_t index) {
  if (auto* s = std::get_if<Structured>(&v)) CannotBe(index, kResultType, *s);
  auto* text = std::get_if<std::string>(&v);
  if (!text) return UnknownResultType;  // absent, numbers and Booleans name no kind
  return static_cast<TResultType>(static_cast<uint8_t>(ResultTypeFromString(*text)));
}

// Numbers for the line and the duration: whole numbers keep their low 32 bits,
// fractions are truncated toward zero, Booleans count 1 and 0. A text must
// hold a number (for the duration a whole one).
uint32_t ToLow32(const Value& v, size_t index, Key key, bool textMayBeFraction) {
  struct V {
    size_t index;
    Key key;
    bool textMayBeFraction;
    uint32_t operator()(Absent) const { return 0; }
    uint32_t operator()(int64_t n) const { return static_cast<uint32_t>(n); }
    uint32_t operator()(uint64_t n) const { return static_cast<uint32_t>(n); }
    uint32_t operator()(double d) const { return Low32OfDouble(d); }
    uint32_t operator()(bool b) const { return b ? 1 : 0; }
    uint32_t operator()(const Structured& s) const { CannotBe(index, key, s); }
    uint32_t operator()(const std::string& s) const {
      int64_t n;
      bool tooLarge;
      double d;
      bool whole = WholeNumber(s, n, tooLarge);
      if (whole && !tooLarge) return static_cast<uint32_t>(n);
      if ((whole || textMayBeFraction) && DecimalNumber(s, d)) return Low32OfDouble(d);
      BadValue(index, key, (textMayBeFraction ? "is no number: " : "is no whole number: ") + s);
    }
  };
  return std::visit(V{index, key, textMayBeFraction}, v);
}

TTestResult ToResult(const Element& e, size_t index) {
  TTestResult r;
  r.ResultType = ToResultType(e[kResultType], index);
  r.TestName = ToText(e[kTestName], index, kTestName);
  r.FixtureName = ToText(e[kFixtureName], index, kFixtureName);
  r.Duration = ToLow32(e[kDuration], index, kDuration, false);
  r.ExceptionMessage = ToText(e[kExceptionMessage], index, kExceptionMessage);
  r.UnitName = ToText(e[kUnitName], index, kUnitName);
  r.ClassName = ToText(e[kClassName], index, kClassName);
  r.MethodName = ToText(e[kMethodName], index, kMethodName);
  r.Path = ToText(e[kPath], index, kPath);
  r.LineNumber = static_cast<int32_t>(ToLow32(e[kLineNumber], index, kLineNumber, true));
  r.Status = ToText(e[kStatus], index, kStatus);
  r.HasResult = true;
  r.TestKey = r.Path + "." + r.TestName;
  return r;
}

Value FromJson(const json& v) {
  switch (v.type()) {
    case json::value_t::string: return v.get<std::string>();
    case json::value_t::number_integer: return v.get<int64_t>();
    case json::value_t::number_unsigned: return v.get<uint64_t>();
    case json::value_t::number_float: return v.get<double>();
    case json::value_t::boolean: return v.get<bool>();
    case json::value_t::array: return Structured{"an array"};
    case json::value_t::object: return Structured{"an object"};
    default: return Structured{"null"};
  }
}

[[noreturn]] void NotAnObject(size_t index) { Fail("Result " + std::to_string(index) + " is no JSON object"); }
[[noreturn]] void NotAnArray() { Fail("The result text is no JSON array"); }

// Reads the result array straight from the text, element by element, without
// building a document first.
class TResultReader : public nlohmann::json_sax<json> {
 public:
  TTestResults Results;

  bool null() override { return Scalar(Structured{"null"}); }
  bool boolean(bool b) override { return Scalar(b); }
  bool number_integer(number_integer_t n) override { return Scalar(static_cast<int64_t>(n)); }
  bool number_unsigned(number_unsigned_t n) override { return Scalar(static_cast<uint64_t>(n)); }
  bool number_float(number_float_t d, const string_t&) override { return Scalar(static_cast<double>(d)); }
  bool string(string_t& s) override { return Scalar(std::move(s)); }
  bool binary(binary_t&) override { return Scalar(Structured{"binary"}); }

  bool start_object(std::size_t) override { return Open(Structured{"an object"}, true); }
  bool start_array(std::size_t) override { return Open(Structured{"an array"}, false); }
  bool end_object() override { return Close(); }
  bool end_array() override { return Close(); }

  bool key(string_t& k) override {
    if (depth_ == 2) key_ = KeyIndex(k);
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) override {
    Fail(std::string("Invalid JSON: ") + ex.what());
  }

 private:
  bool Scalar(Value v) {
    if (depth_ == 0) NotAnArray();
    if (depth_ == 1) NotAnObject(Results.size());
    if (depth_ == 2 && key_ >= 0) element_[key_] = std::move(v);
    return true;
  }

  bool Open(Structured what, bool isObject) {
    if (depth_ == 0 && isObject) NotAnArray();
    if (depth_ == 1) {
      if (!isObject) NotAnObject(Results.size());
      element_.fill(Absent{});
      key_ = -1;
    }
    if (depth_ == 2 && key_ >= 0) element_[key_] = what;
    ++depth_;
    return true;
  }

  bool Close() {
    --depth_;
    if (depth_ == 1) Results.push_back(ToResult(element_, Results.size()));
    return true;
  }

  int depth_ = 0;
  int key_ = -1;
  Element element_;
};

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The UTF-16 unit of a "\uXXXX" escape at Pos, or -1 when there is none.
int EscapedUnit(std::string_view text, size_t pos) {
  if (pos + 6 > text.size() || text[pos] != '\\' || text[pos + 1] != 'u') return -1;
  int unit = 0;
  for (size_t i = pos + 2; i < pos + 6; ++i) {
    int h = HexValue(text[i]);
    if (h < 0) return -1;
    unit = unit * 16 + h;
  }
  return unit;
}

// A surrogate escape without its other half ("\ud83d" where a writer cut a
// message inside an emoji) is valid JSON text that the reader refuses: each
// becomes "\ufffd", as bytes that are no UTF-8 become U+FFFD. Returns false
// when the text holds none (Out is then untouched).
bool ReplaceLoneSurrogateEscapes(std::string_view text, std::string& out) {
  bool changed = false;
  size_t copied = 0;
  for (size_t pos = text.find('\\'); pos != std::string_view::npos; pos = text.find('\\', pos)) {
    const int unit = EscapedUnit(text, pos);
    if (unit < 0xD800 || unit > 0xDFFF) {
      pos += 2;  // any other escape, "\\" included, is stepped over whole
      continue;
    }
    if (unit <= 0xDBFF) {
      const int low = EscapedUnit(text, pos + 6);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        pos += 12;  // a whole pair
        continue;
      }
    }
    if (!changed) out.reserve(text.size());
    changed = true;
    out.append(text.substr(copied, pos - copied)).append("\\ufffd");
    pos += 6;
    copied = pos;
  }
  if (changed) out.append(text.substr(copied));
  return changed;
}

}  // namespace

TTestResults ParseTestResultArray(const json* array) {
  TTestResults results;
  if (!array) return results;
  if (!array->is_array()) NotAnArray();
  results.reserve(array->size());
  for (const json& obj : *array) {
    if (!obj.is_object()) NotAnObject(results.size());
    Element e;
    for (int k = 0; k < kKeyCount; ++k)
      if (auto it = obj.find(kKeys[k]); it != obj.end()) e[k] = FromJson(*it);
    results.push_back(ToResult(e, results.size()));
  }
  return results;
}

TTestResults ParseTestResults(std::string_view body) {
  std::string decoded;
  std::string_view text = body;
  if (!body.empty() && static_cast<unsigned char>(body[0]) >= 0xEF) {  // a byte-order mark may lead
    decoded = DecodeBody(body);
    text = decoded;
  } else if (body.size() >= 4 && body[0] == 0 && body[1] == 0) {
    decoded = DecodeBody(body);
    text = decoded;
  }
  // Bytes that are no UTF-8 decode as U+FFFD, as the decoder does for any
  // text; only a text with bytes above 127 can hold such.
  if (std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; })) {
    std::string valid = Utf16ToUtf8(Utf8ToUtf16(text));
    if (valid != text) {
      decoded = std::move(valid);
      text = decoded;
    }
  }
  if (std::string repaired; ReplaceLoneSurrogateEscapes(text, repaired)) {
    decoded = std::move(repaired);
    text = decoded;
  }
  size_t start = 0;
  while (start < text.size() && static_cast<unsigned char>(text[start]) < 33) ++start;
  if (start == text.size()) return {};
  TResultReader reader;
  json::sax_parse(text.substr(start), &reader);
  return std::move(reader.Results);
}

std::string StringsToJsonArray(const std::vector<std::string>& strings) {
  json a = json::array();
  a.get_ref<json::array_t&>().reserve(strings.size());
  for (const auto& s : strings) a.push_back(s);
  return a.dump(-1, ' ', false, json::error_handler_t::replace);
}
