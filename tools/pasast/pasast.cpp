// pasast: parses Pascal files into syntax trees and prints them.
//
//   pasast [--build N] [-I DIR]... [--quiet] [--no-positions] PATH...
//
// One file prints its tree (the dump format of the tests) or its error as
// "file:line:col: message". Several files, or a folder (searched for .pas,
// .pp, .dpr, .dpk and .lpr files), print one line per file and a summary.
// --quiet prints only the errors. Include files are searched in the
// including file's folder, then in each -I folder in order. --build picks
// the compiler symbols of a deliverable by its package version (default:
// the newest). The exit status is 0 when every file parsed, 1 when one did
// not, 2 for wrong arguments. A tree is indented at most 50 levels; a node
// deeper than that shows its depth as a number ("[51] ntExpression ...").
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "../../tests/support/SyntaxTreeDump.h"
#include "Bramblecast.Builds.h"
#include "SyntaxTree.h"
#include "System.Classes.h"

namespace fs = std::filesystem;

namespace {

// Source and include files larger than this are refused.
constexpr std::uintmax_t MaxFileSize = 64u << 20;

std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return s;
}

// The file's bytes; false when it cannot be read or is too large.
bool ReadBytes(const fs::path& path, std::string& bytes) {
  std::error_code ec;
  const auto size = fs::file_size(path, ec);
  if (ec || size > MaxFileSize) return false;
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  bytes = s.str();
  return true;
}

// Text decoded by its byte-order mark, else with the default code page.
std::u16string Decode(const std::string& bytes) {
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
  const TEncoding* encoding = nullptr;
  const size_t mark = TEncoding::GetBufferEncoding(data, bytes.size(), encoding, TEncoding::Default());
  return encoding->GetString(data + mark, bytes.size() - mark);
}

// Include files: the including file's folder first (the parsed file's for
// its own text), then the search folders; the last part of the name is
// matched without regard to case, and a name without extension also
// tries ".inc", ".pas" and ".pp".
class TSearchIncludeHandler : public TImplements<IIncludeHandler> {
 public:
  explicit TSearchIncludeHandler(std::vector<fs::path> folders) : FFolders(std::move(folders)) {}
  void SetMainFile(fs::path file) { FMainFile = std::move(file); }

  bool LoadIncludeFile(const std::u16string& ParentFileName, const std::u16string& IncludeName,
                       std::u16string& Content, std::u16string& FileName) override {
    std::string name = Utf16ToUtf8(IncludeName);
    std::replace(name.begin(), name.end(), '\\', '/');
    if (name.empty()) return false;
    std::vector<fs::path> folders;
    folders.push_back(ParentFileName.empty() ? FMainFile.parent_path()
                                             : fs::path(Utf16ToUtf8(ParentFileName)).parent_path());
    folders.insert(folders.end(), FFolders.begin(), FFolders.end());
    std::vector<std::string> names{name};
    if (fs::path(name).extension().empty())
      for (const char* ext : {".inc", ".pas", ".pp"}) names.push_back(name + ext);
    for (const fs::path& folder : folders) {
      for (const std::string& candidate : names) {
        const fs::path found = Find(folder, candidate);
        std::string bytes;
        if (found.empty() || !ReadBytes(found, bytes)) continue;
        Content = Decode(bytes);
        FileName = Utf8ToUtf16(found.string());
        return true;
      }
    }
    return false;
  }

 private:
  static fs::path Find(const fs::path& folder, const std::string& name) {
    const fs::path wanted = (folder.empty() ? fs::path(".") / name : folder / name).lexically_normal();
    std::error_code ec;
    if (fs::is_regular_file(wanted, ec)) return wanted;
    const std::string lowerName = Lower(wanted.filename().string());
    for (const auto& entry : fs::directory_iterator(wanted.parent_path(), ec))
      if (Lower(entry.path().filename().string()) == lowerName && entry.is_regular_file(ec)) return entry.path();
    return {};
  }

  std::vector<fs::path> FFolders;
  fs::path FMainFile;
};

struct TOptions {
  const TBuildInfo* Build = nullptr;
  std::vector<fs::path> IncludeFolders;
  std::vector<fs::path> Paths;
  bool Quiet = false;
  bool Positions = true;
};

int Usage(const std::string& problem) {
  std::cerr << "pasast: " << problem << "\n"
            << "usage: pasast [--build N] [-I DIR]... [--quiet] [--no-positions] PATH...\n";
  return 2;
}

bool IsSourceFile(const fs::path& path) {
  const std::string ext = Lower(path.extension().string());
  return ext == ".pas" || ext == ".pp" || ext == ".dpr" || ext == ".dpk" || ext == ".lpr";
}

// The outcome of one file: the tree, or the error text.
struct TParseOutcome {
  TSyntaxNodePtr Tree;
  std::string Error;
};

TParseOutcome ParseFile(const fs::path& file, const TOptions& options, TSearchIncludeHandler& includes) {
  TParseOutcome outcome;
  const std::string shown = file.string();
  std::string bytes;
  if (!ReadBytes(file, bytes)) {
    outcome.Error = shown + ": cannot read the file";
    return outcome;
  }
  includes.SetMainFile(file);
  TPasSyntaxTreeBuilder builder;
  builder.InitDefinesDefinedByCompiler(*options.Build);
  builder.SetIncludeHandler(Ref<IIncludeHandler>(&includes));
  TStringStream stream = TStringStream::FromBytes(std::move(bytes));
  try {
    outcome.Tree = builder.Run(stream);
  } catch (const EParserException& e) {
    const std::string where = e.FileName().empty() ? shown : Utf16ToUtf8(e.FileName());
    outcome.Error = where + ":" + std::to_string(e.Line()) + ":" + std::to_string(e.Col()) + ": " + e.Message();
  } catch (const std::exception& e) {
    outcome.Error = shown + ": " + e.what();
  }
  return outcome;
}

}  // namespace

int main(int argc, char** argv) {
  TOptions options;
  options.Build = FindBuild(280);
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--quiet" || arg == "-q") {
      options.Quiet = true;
    } else if (arg == "--no-positions") {
      options.Positions = false;
    } else if (arg == "--build" || arg == "-I") {
      if (i + 1 >= argc) return Usage(arg + " needs a value");
      const std::string value = argv[++i];
      if (arg == "-I") {
        options.IncludeFolders.emplace_back(value);
        continue;
      }
      int version = 0;
      try {
        size_t used = 0;
        version = std::stoi(value, &used);
        if (used != value.size()) version = 0;
      } catch (const std::exception&) {
        version = 0;
      }
      options.Build = FindBuild(version);
      if (!options.Build) return Usage("no build has the package version " + value);
    } else if (arg == "--help" || arg == "-h") {
      Usage("parses Pascal files and prints their syntax trees");
      return 0;
    } else if (arg.size() > 1 && arg[0] == '-') {
      return Usage("unknown option " + arg);
    } else {
      options.Paths.emplace_back(arg);
    }
  }
  if (options.Paths.empty()) return Usage("no file given");

  // The files: each path as given, a folder by its source files in order.
  std::vector<fs::path> files;
  bool several = options.Paths.size() > 1;
  for (const fs::path& path : options.Paths) {
    std::error_code ec;
    if (!fs::is_directory(path, ec)) {
      files.push_back(path);
      continue;
    }
    several = true;
    std::vector<fs::path> found;
    for (auto it = fs::recursive_directory_iterator(path, fs::directory_options::skip_permission_denied, ec);
         it != fs::recursive_directory_iterator(); it.increment(ec)) {
      if (ec) break;
      if (it->is_regular_file(ec) && IsSourceFile(it->path())) found.push_back(it->path());
    }
    std::sort(found.begin(), found.end());
    files.insert(files.end(), found.begin(), found.end());
  }

  auto includes = MakeRef<TSearchIncludeHandler>(options.IncludeFolders);
  const TTreeDumpOptions dump{options.Positions, 50};
  int failed = 0;
  for (const fs::path& file : files) {
    const TParseOutcome outcome = ParseFile(file, options, *includes);
    if (!outcome.Error.empty()) {
      ++failed;
      std::cout << (several ? "error " : "") << outcome.Error << "\n";
    } else if (several) {
      if (!options.Quiet) std::cout << "ok " << file.string() << "\n";
    } else if (!options.Quiet) {
      std::cout << DumpTree(*outcome.Tree, dump);
    }
  }
  if (several && !options.Quiet)
    std::cout << files.size() << " files, " << files.size() - failed << " parsed, " << failed << " failed\n";
  return failed == 0 ? 0 : 1;
}
