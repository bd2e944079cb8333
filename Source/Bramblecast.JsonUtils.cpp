#include "Bramblecast.JsonUtils.h"

#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>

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

const char* TypeName(const json& v) {
  switch (v.type()) {
    case json::value_t::null: return "null";
    case json::value_t::array: return "an array";
    case json::value_t::object: return "an object";
    default: return "a value";
  }
}

[[noreturn]] void BadValue(size_t index, const char* key, const std::string& what) {
  Fail("Result " + std::to_string(index) + ": \"" + key + "\" " + what);
}

bool IsStructured(const json& v) { return v.is_null() || v.is_array() || v.is_object(); }

std::string NumberText(const json& v) {
  if (v.is_number_integer() || v.is_number_unsigned()) return v.dump();
  // Floats: shortest round-trip text with a full stop.
  return v.dump();
}

std::string ReadString(const json& obj, size_t index, const char* key) {
  auto it = obj.find(key);
  if (it == obj.end()) return {};
  const json& v = *it;
  if (v.is_string()) return v.get<std::string>();
  if (v.is_boolean()) return v.get<bool>() ? "true" : "false";
  if (v.is_number()) return NumberText(v);
  BadValue(index, key, std::string("cannot be ") + TypeName(v));
}

// The low 32 bits of the whole part of X (truncated toward zero).
uint32_t Low32OfDouble(double x) {
  double t = std::trunc(x);
  double m = std::fmod(t, 4294967296.0);  // exact; sign of t
  if (m < 0) m += 4294967296.0;
  return static_cast<uint32_t>(m);
}

// A whole decimal number with optional sign, as text; false when it is none.
bool WholeNumber(std::string_view s, int64_t& out, bool& tooLarge) {
  tooLarge = false;
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return false;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  if (p != s.data() + s.size()) return false;
  if (ec == std::errc::result_out_of_range) { tooLarge = true; return true; }
  return ec == std::errc();
}

// A decimal number (fraction or exponent allowed), as text.
bool DecimalNumber(std::string_view s, double& out) {
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return false;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out, std::chars_format::general);
  return ec == std::errc() && p == s.data() + s.size() && std::isfinite(out);
}

uint32_t NumberLow32(const json& v) {
  if (v.is_number_unsigned()) return static_cast<uint32_t>(v.get<uint64_t>());
  if (v.is_number_integer()) return static_cast<uint32_t>(v.get<int64_t>());
  return Low32OfDouble(v.get<double>());
}

int32_t ReadLineNumber(const json& obj, size_t index) {
  const char* key = "linenumber";
  auto it = obj.find(key);
  if (it == obj.end()) return 0;
  const json& v = *it;
  if (v.is_boolean()) return v.get<bool>() ? 1 : 0;
  if (v.is_number()) return static_cast<int32_t>(NumberLow32(v));
  if (v.is_string()) {
    const std::string s = v.get<std::string>();
    int64_t n;
    bool tooLarge;
    double d;
    if (WholeNumber(s, n, tooLarge) && !tooLarge) return static_cast<int32_t>(static_cast<uint32_t>(n));
    if (DecimalNumber(s, d)) return static_cast<int32_t>(Low32OfDouble(d));
    BadValue(index, key, "is no number: " + s);
  }
  BadValue(index, key, std::string("cannot be ") + TypeName(v));
}

uint32_t ReadDuration(const json& obj, size_t index) {
  const char* key = "duration";
  auto it = obj.find(key);
  if (it == obj.end()) return 0;
  const json& v = *it;
  // Fractions are truncated toward zero and Booleans count 1 / 0, as for the line.
  if (v.is_boolean()) return v.get<bool>() ? 1 : 0;
  if (v.is_number()) return NumberLow32(v);
  if (v.is_string()) {
    const std::string s = v.get<std::string>();
    int64_t n;
    bool tooLarge;
    if (WholeNumber(s, n, tooLarge)) {
      if (!tooLarge) return static_cast<uint32_t>(n);
      double d;
      if (DecimalNumber(s, d)) return Low32OfDouble(d);
    }
    BadValue(index, key, "is no whole number: " + s);
  }
  BadValue(index, key, std::string("cannot be ") + TypeName(v));
}

TResultType ReadResultType(const json& obj, size_t index) {
  const char* key = "resulttype";
  auto it = obj.find(key);
  if (it == obj.end()) return UnknownResultType;
  const json& v = *it;
  if (IsStructured(v)) BadValue(index, key, std::string("cannot be ") + TypeName(v));
  if (!v.is_string()) return UnknownResultType;  // numbers and Booleans name no kind
  int t = ResultTypeFromString(v.get_ref<const std::string&>());
  return static_cast<TResultType>(static_cast<uint8_t>(t));
}

}  // namespace

TTestResults ParseTestResultArray(const json* array) {
  TTestResults results;
  if (!array) return results;
  if (!array->is_array()) Fail("The result text is no JSON array");
  results.reserve(array->size());
  size_t index = 0;
  for (const json& obj : *array) {
    if (!obj.is_object()) Fail("Result " + std::to_string(index) + " is no JSON object");
    TTestResult r;
    r.ResultType = ReadResultType(obj, index);
    r.TestName = ReadString(obj, index, "testname");
    r.FixtureName = ReadString(obj, index, "fixturename");
    r.Duration = ReadDuration(obj, index);
    r.ExceptionMessage = ReadString(obj, index, "exceptionmessage");
    r.UnitName = ReadString(obj, index, "unitname");
    r.ClassName = ReadString(obj, index, "classname");
    r.MethodName = ReadString(obj, index, "methodname");
    r.Path = ReadString(obj, index, "path");
    r.LineNumber = ReadLineNumber(obj, index);
    r.Status = ReadString(obj, index, "status");
    r.HasResult = true;
    r.TestKey = r.Path + "." + r.TestName;
    results.push_back(std::move(r));
    ++index;
  }
  return results;
}

TTestResults ParseTestResults(std::string_view body) {
  std::string text = DecodeBody(body);
  size_t start = 0;
  while (start < text.size() && static_cast<unsigned char>(text[start]) < 33) ++start;
  if (start == text.size()) return {};
  json doc;
  try {
    doc = json::parse(text.begin() + static_cast<std::ptrdiff_t>(start), text.end());
  } catch (const json::exception& e) {
    Fail(std::string("Invalid JSON: ") + e.what());
  }
  if (!doc.is_array()) Fail("The result text is no JSON array");
  return ParseTestResultArray(&doc);
}

std::string StringsToJsonArray(const std::vector<std::string>& strings) {
  json a = json::array();
  a.get_ref<json::array_t&>().reserve(strings.size());
  for (const auto& s : strings) a.push_back(s);
  return a.dump(-1, ' ', false, json::error_handler_t::replace);
}
