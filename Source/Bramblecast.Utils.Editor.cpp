// Editor text, and opening a unit or file at a line.
#include <algorithm>
#include <filesystem>
#include <system_error>

#include "Bramblecast.Utils.h"
#include "System.SysUtils.h"
#include "Vcl.Controls.h"
#include "Winapi.Windows.h"

namespace fs = std::filesystem;

namespace {

constexpr int ReadChunk = 1024;
// How many entries of one search folder are looked at for a name in another case.
constexpr size_t MaxFolderEntries = 100000;

bool IsRegularFile(const fs::path& p) {
  std::error_code ec;
  return fs::is_regular_file(p, ec);
}

// A name of a folder's entry: no separator, not "." or "..".
bool IsPlainName(const std::string& name) {
  return !name.empty() && name.find(PathDelim) == std::string::npos && name != "." && name != "..";
}

// The file Name in Folder: the entry of exactly that name, else the first
// (in name order) that equals it without regard to case.
std::string FileInFolder(const std::string& folder, const std::string& name) {
  std::error_code ec;
  if (folder.empty() || !fs::is_directory(folder, ec)) return {};
  if (IsRegularFile(fs::path(folder) / name)) return (fs::path(folder) / name).string();
  std::string found;
  size_t seen = 0;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end && seen < MaxFolderEntries; it.increment(ec), ++seen) {
    std::string entry = it->path().filename().string();
    if (SameText(entry, name) && IsRegularFile(it->path()) && (found.empty() || entry < ExtractFileName(found)))
      found = it->path().string();
  }
  return found;
}

// A full path that names a file directly inside one of the folders.
std::string FullPathInFolders(const std::string& name, const TStringDynArray& folders) {
  fs::path path(name);
  if (IsRelativePath(name) || !IsRegularFile(path)) return {};
  for (const auto& part : path)
    if (part == "." || part == "..") return {};
  std::error_code ec;
  for (const auto& folder : folders)
    if (!folder.empty() && fs::equivalent(path.parent_path(), folder, ec)) return name;
  return {};
}

// Bytes that are UTF-8 as it stands (no overlong forms, no surrogates,
// nothing past U+10FFFF): decoding and encoding them again changes nothing.
bool IsValidUtf8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    const size_t len = (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
    if (len == 0 || i + len > s.size()) return false;
    char32_t cp = c & (0x7F >> len);
    for (size_t k = 1; k < len; ++k) {
      const auto cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xC0) != 0x80) return false;
      cp = cp << 6 | (cc & 0x3F);
    }
    constexpr char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < least[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += len;
  }
  return true;
}

}  // namespace

std::string GetEditorText(const Ref<IOTASourceEditor>& sourceEditor) {
  if (!sourceEditor) return {};
  std::string bytes;
  {
    Ref<IOTAEditReader> reader = sourceEditor->CreateReader();
    if (!reader) return {};
    char chunk[ReadChunk];
    for (;;) {
      int n = std::clamp(reader->GetText(static_cast<int>(bytes.size()), chunk, ReadChunk), 0, ReadChunk);
      bytes.append(chunk, static_cast<size_t>(n));
      if (n < ReadChunk) break;
      if (bytes.size() > MaxEditorTextSize) throw Exception("The editor text is too large to be read");
    }
  }
  return IsValidUtf8(bytes) ? bytes : Utf16ToUtf8(Utf8ToUtf16(bytes));
}

bool ShowModule(const Ref<IOTAModuleServices>& moduleServices, const std::string& fileName) {
  Ref<IOTAModule> module = moduleServices->FindModule(fileName);
  if (!module) return false;
  module->ShowFilename(fileName);
  return true;
}

void GotoPosition(const Ref<IOTAEditorServices>& editorServices, int32_t line, int32_t column) {
  Ref<IOTAEditView> view = editorServices->TopView();
  if (!view) return;
  TOTAEditPos pos;
  pos.Line = std::max(line, 1);
  pos.Col = static_cast<int16_t>(std::clamp(column, 1, 32767));
  view->SetCursorPos(pos);
  view->MoveViewToCursor();
  view->MoveViewToCursor();
  Sleep(1);
  view->Paint();
  Ref<INTAEditWindow> window = view->GetEditWindow();
  TComponent* form = window ? window->GetForm() : nullptr;
  if (auto* editor = form ? dynamic_cast<TWinControl*>(form->FindComponent("Editor")) : nullptr;
      editor && editor->CanFocus())
    editor->SetFocus();
}

std::string FindUnitFile(const Ref<IOTAProjectGroup>& group, const std::string& name,
                         const TStringDynArray& folders) {
  if (name.empty()) return {};
  if (group) {
    for (int i = 0; i < group->GetProjectCount(); ++i) {
      Ref<IOTAProject> project = group->GetProject(i);
      if (!project) continue;
      for (const auto& file : project->GetCompleteFileList()) {
        std::string fileName = ExtractFileName(file);
        if (SameText(fileName, name + ".pas") || SameText(fileName, name + ".dpr") || SameText(fileName, name) ||
            (!IsRelativePath(name) && SameText(file, name)))
          return file;
      }
    }
  }
  // The name is matched as it stands against the folders' own entries; a full
  // path counts only when it lies directly in one of the folders.
  if (!IsPlainName(name)) return FullPathInFolders(name, folders);
  // A unit name (without extension) names its ".pas" file there too.
  const bool unitName = ExtractFileName(name).find('.') == std::string::npos;
  for (const auto& folder : folders) {
    if (std::string file = FileInFolder(folder, name); !file.empty()) return file;
    if (std::string file = unitName ? FileInFolder(folder, name + ".pas") : std::string(); !file.empty()) return file;
  }
  return {};
}

void OpenFile(const std::string& unitOrFile, int32_t line, int32_t column, const std::string& className,
              const std::string& methodName) {
  auto moduleServices = IDEService<IOTAModuleServices>();
  TStringDynArray folders = ConcatArrays({GetBrowsingPath(IDEService<IOTAServices>()->GetEnvironmentOptions()),
                                          GetUnitSearchPath(moduleServices->GetActiveProject())});
  std::string file = FindUnitFile(moduleServices->MainProjectGroup(), unitOrFile, folders);
  if (file.empty()) return;
  if (!ShowModule(moduleServices, file) && IDEService<IOTAActionServices>()->OpenFile(file))
    ShowModule(moduleServices, file);
  if (line == 0) {
    Ref<IOTAModule> module = moduleServices->CurrentModule();
    if (Ref<IOTASourceEditor> source = module ? Supports<IOTASourceEditor>(module->GetCurrentEditor()) : nullptr)
      line = FindMethodLine(GetEditorText(source), className, methodName);
  }
  GotoPosition(IDEService<IOTAEditorServices>(), std::max(line, 1), column);
}
