// Test lookup in source: the include handler, the test method at a line, the
// line where a test method is implemented.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <set>
#include <vector>

#include "Bramblecast.Utils.h"
#include "SyntaxTree.h"
#include "System.Classes.h"
#include "System.SysUtils.h"

namespace {

// ---- Include files -------------------------------------------------------------

// Characters that no path of the IDE's file system may hold.
bool HasInvalidPathChars(std::string_view path) {
  return std::any_of(path.begin(), path.end(), [](char c) {
    return static_cast<unsigned char>(c) < 0x20 || std::strchr("\"<>|?*", c) != nullptr;
  });
}

// The folder and the name joined, "\" read as "/"; an absolute name stands
// for itself. Raises for characters no path may hold.
std::string JoinIncludePath(const std::string& folder, const std::string& name) {
  for (const std::string* part : {&folder, &name})
    if (HasInvalidPathChars(*part)) throw Exception("Illegal characters in path: " + *part);
  std::string joined = name;
  std::replace(joined.begin(), joined.end(), '\\', '/');
  if (IsRelativePath(joined) && !folder.empty()) joined = IncludeTrailingPathDelimiter(folder) + joined;
  std::replace(joined.begin(), joined.end(), '\\', '/');
  return joined;
}

// Closes the descriptor when it goes out of scope.
struct TFileDescriptor {
  int Fd;
  ~TFileDescriptor() {
    if (Fd >= 0) close(Fd);
  }
};

// The bytes of the regular file at Path (symbolic links followed); empty
// when there is no regular file there. Opening does not wait on a pipe or
// device: what is opened is checked before anything is read. Raises for a
// file larger than Limit.
std::optional<std::string> ReadRegularFile(const std::string& path, int64_t limit) {
  TFileDescriptor file{open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY)};
  if (file.Fd < 0) return std::nullopt;
  struct stat info {};
  if (fstat(file.Fd, &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  if (info.st_size > limit) throw Exception("The include file " + path + " is too large to be read");
  std::string bytes;
  bytes.resize(static_cast<size_t>(info.st_size));
  size_t got = 0;
  // A file that grows while it is read is cut at its size when opened.
  while (got < bytes.size()) {
    ssize_t n = read(file.Fd, bytes.data() + got, bytes.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  bytes.resize(got);
  return bytes;
}

// How many entries of one folder are looked at for a name that differs only
// in case.
constexpr size_t MaxFolderEntries = 100000;

// The one regular file in the folder of Path whose name equals Path's name
// without regard to case, for source written where names have no case;
// empty when none does. Raises when two or more do.
std::optional<std::string> FindWithoutCase(const std::string& path) {
  namespace fs = std::filesystem;
  const fs::path wanted(path);
  const std::string name = wanted.filename().string();
  if (name.empty()) return std::nullopt;
  std::error_code error;
  fs::directory_iterator entries(wanted.has_parent_path() ? wanted.parent_path() : fs::path("."), error);
  std::vector<std::string> matches;
  size_t seen = 0;
  for (; !error && entries != fs::directory_iterator() && seen < MaxFolderEntries; entries.increment(error), ++seen) {
    const fs::directory_entry& entry = *entries;
    std::error_code kind;
    if (SameText(entry.path().filename().string(), name) && entry.is_regular_file(kind))
      matches.push_back(entry.path().string());
  }
  if (matches.size() > 1) {
    std::sort(matches.begin(), matches.end());
    std::string list;
    for (const std::string& match : matches) list += (list.empty() ? "" : ", ") + match;
    throw Exception("The include file " + path + " is missing, and more than one file differs from its name only in case: " + list);
  }
  if (matches.empty()) return std::nullopt;
  return matches.front();
}

// The file's text decoded by its byte-order mark (else the ANSI code page),
// every line ended by CR LF, the last one too.
std::u16string DecodeLines(const std::string& bytes) {
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
  const TEncoding* encoding = nullptr;
  size_t mark = TEncoding::GetBufferEncoding(data, bytes.size(), encoding, TEncoding::ANSI());
  std::u16string text = encoding->GetString(data + mark, bytes.size() - mark);
  std::u16string lines;
  lines.reserve(text.size() + text.size() / 16 + 2);
  for (size_t i = 0; i < text.size(); ++i) {
    char16_t c = text[i];
    if (c == u'\r' || c == u'\n') {
      if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
      lines += u"\r\n";
    } else {
      lines += c;
    }
  }
  if (!lines.empty() && lines.back() != u'\n') lines += u"\r\n";
  return lines;
}

// ---- The syntax tree -----------------------------------------------------------

// The UTF-16 little-endian bytes of a UTF-8 text; plain ASCII is widened
// directly, as most source is.
std::string Utf16LittleEndianBytes(const std::string& text) {
  if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    std::string bytes(text.size() * 2, '\0');
    for (size_t i = 0; i < text.size(); ++i) bytes[2 * i] = text[i];
    return bytes;
  }
  return TEncoding::Unicode().GetBytes(Utf8ToUtf16(text));
}

// The text parsed into its tree, with the build's compiler symbols and a new
// include handler. Parse errors pass on.
TSyntaxNodePtr ParseText(const std::string& text) {
  TStringStream stream = TStringStream::FromBytes(Utf16LittleEndianBytes(text), TEncoding::Unicode());
  TPasSyntaxTreeBuilder builder;
  builder.InitDefinesDefinedByCompiler();
  builder.SetIncludeHandler(MakeRef<TIncludeHandler>());
  return builder.Run(stream);
}

std::string NameOf(const TSyntaxNode& node) { return Utf16ToUtf8(node.GetAttribute(anName)); }

bool IsNamed(const TSyntaxNode& node, std::string_view name) { return SameText(NameOf(node), name); }

// A dotted name without the type parameters of its parts:
// "TOuter<T>.TInner<A, B>.Test" gives "TOuter.TInner.Test".
std::string WithoutTypeParameters(std::string_view name) {
  std::string plain;
  int depth = 0;
  for (char c : name) {
    if (c == '<') ++depth;
    if (depth == 0) plain += c;
    if (c == '>' && depth > 0) --depth;
  }
  return plain;
}

// Whether Name, a method implementation's dotted name, names MethodName of
// a class whose last part, without type parameters, is ClassName:
// "TOuter.TInner.TestIn" for TInner, "TGen<T>.TestG" for TGen.
bool IsMethodOfInnerClass(std::string_view name, const std::string& className, const std::string& methodName) {
  const std::string plain = WithoutTypeParameters(name);
  const size_t method = plain.rfind('.');
  if (method == std::string::npos || !SameText(std::string_view(plain).substr(method + 1), methodName)) return false;
  const std::string_view owner = std::string_view(plain).substr(0, method);
  const size_t last = owner.rfind('.');
  return SameText(last == std::string_view::npos ? owner : owner.substr(last + 1), WithoutTypeParameters(className));
}

// The method and its statement block come from File. (The first node of an
// include file's text may still carry the including file's name; its block
// does not.)
bool MethodIsIn(const TSyntaxNode& method, const std::u16string& file) {
  if (method.FileName() != file) return false;
  const TSyntaxNode* block = method.FindNode(ntStatements);
  return !block || block->FileName() == file;
}

// The method covers Line: its header is on it, or it lies between the header
// and the end of one of its statement blocks.
bool MethodSpans(const TSyntaxNode& method, int32_t line) {
  if (method.Line() == line) return true;
  if (method.Line() > line) return false;
  for (const auto& child : method.ChildNodes())
    if (child->Typ() == ntStatements)
      if (const auto* block = dynamic_cast<const TCompoundSyntaxNode*>(child.get()); block && block->EndLine() >= line)
        return true;
  return false;
}

// Up to three levels above the method: the type it is declared in.
const TSyntaxNode* DeclaringType(const TSyntaxNode& method) {
  const TSyntaxNode* node = method.ParentNode();
  for (int level = 0; level < 3 && node; ++level, node = node->ParentNode())
    if (node->Typ() == ntTypeDecl) return node;
  return nullptr;
}

}  // namespace

// ---- TIncludeHandler -----------------------------------------------------------

TIncludeHandler::TIncludeHandler() {
  Ref<IOTAProject> project = GetActiveTestProject();
  TStringDynArray projectFolder, unitSearchPath;
  if (project) {
    projectFolder.push_back(ExtractFileDir(project->GetFileName()));
    unitSearchPath = GetUnitSearchPath(project);
  }
  FSearchPaths = ConcatArrays({projectFolder, unitSearchPath, GetLibraryPath()});
}

bool TIncludeHandler::LoadIncludeFile(const std::u16string& /*ParentFileName*/, const std::u16string& IncludeName,
                                      std::u16string& Content, std::u16string& FileName) {
  Content.clear();
  FileName.clear();
  const std::string name = Utf16ToUtf8(IncludeName);
  if (name.empty()) return false;
  auto tryPath = [&](std::string path) {
    std::optional<std::string> bytes = ReadRegularFile(path, MaxIncludeFileSize);
    if (!bytes) {
      // Source written for Windows names its files in any case.
      std::optional<std::string> other = FindWithoutCase(path);
      if (!other) return false;
      path = std::move(*other);
      bytes = ReadRegularFile(path, MaxIncludeFileSize);
      if (!bytes) return false;
    }
    FBytesRead += static_cast<int64_t>(bytes->size());
    if (FBytesRead > MaxIncludeTotalSize) throw Exception("The include files are too large to be read: " + path);
    Content = DecodeLines(*bytes);
    FileName = Utf8ToUtf16(path);
    return true;
  };
  // An absolute name names one file, whichever folder is searched.
  if (std::string path = JoinIncludePath({}, name); !IsRelativePath(path)) return tryPath(path);
  for (const auto& folder : FSearchPaths)
    if (!folder.empty() && tryPath(JoinIncludePath(folder, name))) return true;
  return false;
}

// ---- The tree walks ------------------------------------------------------------

bool FindMethodNodeAtLine(const TSyntaxNode& node, int32_t line, const TSyntaxNode*& methodNode) {
  // Lines count in Node's own text: a method read from an include file is
  // on a line of that file, which says nothing about Line.
  const std::u16string& file = node.FileName();
  // Pre-order without recursion (trees may be deep). A method that does not
  // span the line is not entered: what it holds lies within its span.
  std::vector<const TSyntaxNode*> pending{&node};
  while (!pending.empty()) {
    const TSyntaxNode* current = pending.back();
    pending.pop_back();
    if (current->Typ() == ntMethod) {
      if (MethodIsIn(*current, file) && MethodSpans(*current, line)) {
        methodNode = current;
        return true;
      }
      continue;
    }
    const auto& children = current->ChildNodes();
    for (auto it = children.rbegin(); it != children.rend(); ++it) pending.push_back(it->get());
  }
  return false;
}

std::string GetMethodNameAtLine(const std::string& text, int32_t line) {
  TSyntaxNodePtr root = ParseText(text);
  return root ? GetMethodNameAtLine(*root, line) : std::string();
}

std::string GetMethodNameAtLine(const TSyntaxNode& root, int32_t line) {
  const TSyntaxNode* method = nullptr;
  if (!FindMethodNodeAtLine(root, line, method)) return {};
  if (const TSyntaxNode* type = DeclaringType(*method)) return NameOf(*type) + "." + NameOf(*method);
  return NameOf(*method);
}

bool FindMethodInSection(const TSyntaxNode& section, const std::string& className, const std::string& methodName,
                         int32_t& line) {
  const std::string wanted = className + "." + methodName;
  // The exact name first; then, as a test framework names a nested or
  // generic class by its own name, a method of a class whose last name
  // (without type parameters) is ClassName.
  for (bool exact : {true, false}) {
    for (const auto& child : section.ChildNodes()) {
      // A method read from an include file has its line in that file, not here.
      if (child->Typ() != ntMethod || !MethodIsIn(*child, section.FileName())) continue;
      if (exact ? !IsNamed(*child, wanted) : !IsMethodOfInnerClass(NameOf(*child), className, methodName)) continue;
      if (const TSyntaxNode* block = child->FindNode(ntStatements)) {
        line = block->Line();
        return true;
      }
    }
  }
  return false;
}

bool FindAncestorInSection(const TSyntaxNode& section, const std::string& className, std::string& result) {
  for (const auto& types : section.ChildNodes()) {
    if (types->Typ() != ntTypeSection) continue;
    for (const auto& decl : types->ChildNodes()) {
      if (decl->Typ() != ntTypeDecl || !IsNamed(*decl, className)) continue;
      const TSyntaxNode* type = decl->FindNode(ntType);
      const TSyntaxNode* ancestor = type ? type->FindNode(ntType) : nullptr;
      if (ancestor) {
        result = NameOf(*ancestor);
        return true;
      }
    }
  }
  return false;
}

std::string FindAncestorName(const TSyntaxNode& root, const std::string& className) {
  std::string result = "TObject";
  if (const TSyntaxNode* intf = root.FindNode(ntInterface))
    FindAncestorInSection(*intf, className, result);
  else if (!root.FindNode(ntImplementation))
    FindAncestorInSection(root, className, result);
  return result;
}

int32_t FindMethodLine(const std::string& text, const std::string& className, const std::string& methodName) {
  TSyntaxNodePtr root = ParseText(text);
  return root ? FindMethodLine(*root, className, methodName) : 0;
}

int32_t FindMethodLine(const TSyntaxNode& root, const std::string& className, const std::string& methodName) {
  std::string current = className;
  // Classes that name each other as ancestors end the walk when one comes again.
  std::set<std::string> seen;
  while (seen.insert(LowerCase(current)).second) {
    int32_t line = 0;
    bool anyImplementation = false;
    for (const auto& child : root.ChildNodes()) {
      if (child->Typ() != ntImplementation) continue;
      anyImplementation = true;
      if (FindMethodInSection(*child, current, methodName, line)) return line;
    }
    if (!anyImplementation && FindMethodInSection(root, current, methodName, line)) return line;
    current = FindAncestorName(root, current);
    if (current == "TObject") return 0;
  }
  return 0;
}

// ---- The test at the cursor ----------------------------------------------------

std::string GetTestAtCursor() {
  Ref<IOTAModule> module = IDEService<IOTAModuleServices>()->CurrentModule();
  if (!module) return {};
  Ref<IOTASourceEditor> source = Supports<IOTASourceEditor>(module->GetCurrentEditor());
  Ref<IOTAEditView> view = IDEService<IOTAEditorServices>()->TopView();
  if (!source || !view) return {};
  std::string unitName = ExtractFileName(module->GetFileName());
  if (size_t dot = unitName.rfind('.'); dot != std::string::npos) unitName.erase(dot);
  std::string name = GetMethodNameAtLine(GetEditorText(source), view->GetCursorPos().Line);
  return name.empty() ? std::string() : unitName + "." + name;
}
