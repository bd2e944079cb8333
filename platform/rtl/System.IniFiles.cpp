/*
 * Reads and writes name=value settings in a text file without keeping its content between calls:
 * each operation loads all lines and lets FindKey locate the key, and a change rewrites the whole
 * file. Lines are edited in place, so comments and unrelated entries survive, though line ends
 * become CR LF. The integer and existence functions rest on the virtual ReadString and
 * WriteString, so they follow whatever storage a derived class uses.
 */
#include "System.IniFiles.h"

#include <charconv>
#include <climits>
#include <fstream>
#include <sstream>
#include <vector>

namespace {

std::string Trim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
  return std::string(s.substr(b, e - b));
}

std::vector<std::string> ReadLines(const std::string& file) {
  std::vector<std::string> lines;
  // A file that cannot be opened yields no lines, so a missing file reads as empty and the first
  // write can create it.
  std::ifstream in(file, std::ios::binary);
  for (std::string l; std::getline(in, l);) {
    if (!l.empty() && l.back() == '\r') l.pop_back();
    lines.push_back(l);
  }
  return lines;
}

void WriteLines(const std::string& file, const std::vector<std::string>& lines) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  if (!out) throw EIniFileException("Unable to write to " + file);
  for (const auto& l : lines) out << l << "\r\n";
  if (!out) throw EIniFileException("Unable to write to " + file);
}

bool IsSection(const std::string& line, std::string* name) {
  std::string t = Trim(line);
  if (t.size() < 2 || t.front() != '[' || t.back() != ']') return false;
  if (name) *name = Trim(std::string_view(t).substr(1, t.size() - 2));
  return true;
}

// Index of the key's line inside the section, or -1; SectionEnd receives the
// index after the section's last line (-1 when the section is missing).
int FindKey(const std::vector<std::string>& lines, std::string_view section, std::string_view key, int* sectionEnd,
            std::string* value) {
  // For the lines "[A]", "x=1", an empty line and "[B]", searching A sets sectionEnd to 2, so a
  // new key goes right after x=1 and before the blank line. The first of duplicate keys wins; the
  // scan goes on after it only to finish sectionEnd. The next header ends the scan, so a second
  // section of the same name is not searched.
  int found = -1;
  bool inSection = false;
  if (sectionEnd) *sectionEnd = -1;
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string name;
    if (IsSection(lines[i], &name)) {
      if (inSection) break;
      inSection = SameText(name, section);
      if (inSection && sectionEnd) *sectionEnd = static_cast<int>(i) + 1;
      continue;
    }
    if (!inSection) continue;
    if (sectionEnd && !Trim(lines[i]).empty()) *sectionEnd = static_cast<int>(i) + 1;
    auto eq = lines[i].find('=');
    if (eq == std::string::npos) continue;
    if (found < 0 && SameText(Trim(std::string_view(lines[i]).substr(0, eq)), key)) {
      found = static_cast<int>(i);
      if (value) *value = Trim(std::string_view(lines[i]).substr(eq + 1));
    }
  }
  return found;
}

}  // namespace

bool TCustomIniFile::ValueExists(std::string_view section, std::string_view key) {
  const std::string probe = "\x01";
  // A key with an empty value counts as existing. TIniFile cannot return the probe as a stored
  // value, since Trim strips characters up to and including the space.
  return ReadString(section, key, probe) != probe;
}

int32_t TCustomIniFile::ReadInteger(std::string_view section, std::string_view key, int32_t def) {
  std::string text = ReadString(section, key, "");
  std::string_view v = text;
  bool negative = false;
  if (!v.empty() && (v[0] == '-' || v[0] == '+')) {
    negative = v[0] == '-';
    v.remove_prefix(1);
  }
  int base = 10;
  // Both "0x1F" and "$1F" give 31, and "-0x10" gives -16. A bare "0x" stays decimal, stops at the
  // x and gives def.
  if (v.size() > 2 && v[0] == '0' && (v[1] == 'x' || v[1] == 'X')) {
    base = 16;
    v.remove_prefix(2);
  } else if (v.size() > 1 && v[0] == '$') {
    base = 16;
    v.remove_prefix(1);
  }
  int64_t value = 0;
  auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), value, base);
  if (v.empty() || ec != std::errc() || end != v.data() + v.size()) return def;
  if (negative) value = -value;
  // The range is checked after the sign is applied in 64 bits, so "-2147483648" is accepted while
  // "2147483648" gives def.
  if (value < INT32_MIN || value > INT32_MAX) return def;
  return static_cast<int32_t>(value);
}

void TCustomIniFile::WriteInteger(std::string_view section, std::string_view key, int32_t value) {
  WriteString(section, key, std::to_string(value));
}

std::string TIniFile::ReadString(std::string_view section, std::string_view key, std::string_view def) {
  std::string value;
  if (FindKey(ReadLines(FileName()), section, key, nullptr, &value) < 0) return std::string(def);
  return value;
}

void TIniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
  auto lines = ReadLines(FileName());
  int sectionEnd;
  int at = FindKey(lines, section, key, &sectionEnd, nullptr);
  std::string line = std::string(key) + "=" + std::string(value);
  if (at >= 0) {
    lines[at] = line;
  } else if (sectionEnd >= 0) {
    lines.insert(lines.begin() + sectionEnd, line);
  } else {
    // A new section is set off by a blank line unless the file is empty or already ends with one.
    if (!lines.empty() && !Trim(lines.back()).empty()) lines.push_back("");
    lines.push_back("[" + std::string(section) + "]");
    lines.push_back(line);
  }
  WriteLines(FileName(), lines);
}

void TIniFile::DeleteKey(std::string_view section, std::string_view key) {
  auto lines = ReadLines(FileName());
  int at = FindKey(lines, section, key, nullptr, nullptr);
  if (at < 0) return;
  lines.erase(lines.begin() + at);
  WriteLines(FileName(), lines);
}
