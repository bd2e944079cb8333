// The open corpus of Pascal text: the Free Pascal sources that declare
// {$mode delphi}, read from disk, and an include handler that serves
// include files from the including file's folder. Shared by the corpus
// test and the parser benchmark.
#pragma once

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "PasParser.Lexer.Types.h"
#include "System.SysUtils.h"
#include "System.h"

namespace GrammarCorpus {

inline const std::filesystem::path& Root() {
  static const std::filesystem::path root = "/usr/share/fpcsrc/3.2.2";
  return root;
}

inline std::string ReadFileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return s;
}

// The .pas and .pp files under the corpus root whose text declares
// {$mode delphi} (any case), sorted by path.
inline std::vector<std::filesystem::path> DelphiModeFiles() {
  std::vector<std::filesystem::path> files;
  std::error_code ec;
  if (!std::filesystem::is_directory(Root(), ec)) return files;
  for (auto it = std::filesystem::recursive_directory_iterator(Root(), ec);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (ec) break;
    if (!it->is_regular_file(ec)) continue;
    const std::string ext = Lower(it->path().extension().string());
    if (ext != ".pas" && ext != ".pp") continue;
    if (Lower(ReadFileBytes(it->path())).find("{$mode delphi}") != std::string::npos) files.push_back(it->path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// Serves include files from the folder of the file that includes them (the
// parsed file's own folder for the base text): the name as written, matched
// without regard to case, with ".inc", ".pp" or ".pas" tried when the name
// has no extension. Texts are read once and kept.
class TFolderIncludeHandler : public TImplements<IIncludeHandler> {
 public:
  explicit TFolderIncludeHandler(std::filesystem::path baseFolder) : baseFolder_(std::move(baseFolder)) {}

  void SetBaseFolder(std::filesystem::path folder) { baseFolder_ = std::move(folder); }
  // Bytes of the include files served so far (counting each serving).
  int64_t ServedBytes() const { return servedBytes_; }

  bool LoadIncludeFile(const std::u16string& ParentFileName, const std::u16string& IncludeName,
                       std::u16string& Content, std::u16string& FileName) override {
    std::string name = Utf16ToUtf8(IncludeName);
    std::replace(name.begin(), name.end(), '\\', '/');
    if (name.empty()) return false;
    const std::filesystem::path folder =
        ParentFileName.empty() ? baseFolder_ : std::filesystem::path(Utf16ToUtf8(ParentFileName)).parent_path();
    std::filesystem::path found = Find(folder, name);
    if (found.empty() && std::filesystem::path(name).extension().empty()) {
      for (const char* ext : {".inc", ".pp", ".pas"}) {
        found = Find(folder, name + ext);
        if (!found.empty()) break;
      }
    }
    if (found.empty()) return false;
    auto [it, inserted] = texts_.try_emplace(found.string());
    if (inserted) {
      const std::string bytes = ReadFileBytes(found);
      it->second = {Utf8ToUtf16(bytes), int64_t(bytes.size())};
    }
    Content = it->second.first;
    servedBytes_ += it->second.second;
    FileName = Utf8ToUtf16(found.string());
    return true;
  }

 private:
  // The file folder/name, its last part matched without regard to case.
  std::filesystem::path Find(const std::filesystem::path& folder, const std::string& name) {
    const std::filesystem::path wanted = (folder / name).lexically_normal();
    const std::string key = wanted.string();
    auto cached = found_.find(key);
    if (cached != found_.end()) return cached->second;
    std::filesystem::path result;
    std::error_code ec;
    if (std::filesystem::is_regular_file(wanted, ec)) {
      result = wanted;
    } else {
      const std::string lowerName = Lower(wanted.filename().string());
      for (const auto& entry : std::filesystem::directory_iterator(wanted.parent_path(), ec)) {
        if (Lower(entry.path().filename().string()) == lowerName && entry.is_regular_file(ec)) {
          result = entry.path();
          break;
        }
      }
    }
    found_[key] = result;
    return result;
  }

  std::filesystem::path baseFolder_;
  std::map<std::string, std::filesystem::path> found_;
  std::map<std::string, std::pair<std::u16string, int64_t>> texts_;  // text, size in bytes
  int64_t servedBytes_ = 0;
};

}  // namespace GrammarCorpus
