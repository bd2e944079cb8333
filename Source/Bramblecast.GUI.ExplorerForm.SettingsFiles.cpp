// The per-run settings files beside the test program.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "Bramblecast.Builds.h"
#include "Bramblecast.GUI.ExplorerForm.h"
#include "Bramblecast.Utils.h"
#include "System.Win.Registry.h"
#include "nlohmann/json.hpp"

namespace fs = std::filesystem;

namespace {

// The leading backslash makes the path absolute from the registry's root key, so it does not
// depend on a key opened earlier.
constexpr const char* TmsWebRegistryKey = "\\Software\\TMSSoftware\\TMS WEB Core";

// An already existing folder is no error for create_directories. The second test also refuses a
// path that is there but is no folder.
void CreateFolder(const std::string& folder) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec || !fs::is_directory(folder, ec)) throw Exception("Unable to create the folder " + folder);
}

// Every occurrence of What in Text, compared without regard to case, by With.
std::string ReplaceAllText(const std::string& text, std::string_view what, std::string_view with) {
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    // The length test keeps a clipped tail from being compared. The scan goes on behind the
    // inserted text, so a replacement is never searched again. What must not be empty, since i
    // would then stand still on a match.
    if (text.size() - i >= what.size() && SameText(std::string_view(text).substr(i, what.size()), what)) {
      out += with;
      i += what.size();
    } else {
      out += text[i++];
    }
  }
  return out;
}

// Gives an empty name when the options offer no configurations or none is active.
std::string ActiveConfigurationName(const Ref<IOTAProject>& project) {
  Ref<IOTAProjectOptions> options = project ? project->GetProjectOptions() : nullptr;
  if (Ref<IOTAProjectOptionsConfigurations> configs = Supports<IOTAProjectOptionsConfigurations>(options))
    if (Ref<IOTABuildConfiguration> active = configs->GetActiveConfiguration()) return active->GetName();
  return {};
}

}  // namespace

// An ini value fills one line, so line breaks are dropped first: "a\r\nb" is stored as "ab". A
// value equal to the stored one is not written and leaves FModified alone, which is how
// WriteSettingsFile learns whether a run changed anything. A missing key reads as empty, so
// writing an empty value to it adds no key.
void TCachedIniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
  std::string clean;
  clean.reserve(value.size());
  for (char c : value)
    if (c != '\r' && c != '\n') clean += c;
  if (ReadString(section, key, "") == clean) return;
  TIniFile::WriteString(section, key, clean);
  FModified = true;
}

// Makes the key that WriteSettingsFile compares between runs, "Win32\Debug" for example. The
// second form needs a project.
std::string GetPlatformConfig(const Ref<IOTAProject>& project) {
  if (ThisBuild().PackageVersion == 150) return ActiveConfigurationName(project);
  return project->GetPlatform() + "\\" + project->GetConfiguration();
}

// Reached through the handler that SetEngine gives the engine. An exception from WriteSettingsFile
// passes on to the engine.
void TBramblecastForm::TestRunStarting(const Ref<IOTAProject>& project) {
  ResultsFrame.ResetResults();
  WriteSettingsFile(project);
}

void TBramblecastForm::WriteSettingsFile(const Ref<IOTAProject>& project) {
  if (!project) return;
  Ref<IOTAProjectOptions> options = project->GetProjectOptions();
  const std::string target = options ? options->GetTargetName() : std::string();
  // Without a full target path the folder is unknown: writing into the
  // IDE's current folder would tell no test program anything.
  if (target.empty() || IsRelativePath(target))
    throw Exception("The target of the project " + project->GetFileName() + " is no full path: \"" + target + "\"");
  const std::string folder = ExtractFileDir(target);
  CreateFolder(folder);
  const std::string fileName = IncludeTrailingPathDelimiter(folder) + SettingsIniFileName;
  bool changed;
  {
    TCachedIniFile ini(fileName);
    // The listeners write first, because the web settings below read BaseUrl back from the same
    // ini object. The block ends that object's life before the listeners are told of the file.
    for (const auto& listener : FListeners) listener->WriteSettings(project, ini);
    changed = ini.Modified();
    if (IsTmsWebProject(project)) WriteTmsWebSettings(project, ini.ReadString("Config", "BaseUrl", ""));
  }
  const std::string key = GetPlatformConfig(project);
  // The listeners hear of the file when its content changed or when the platform and configuration
  // differ from the last ones announced.
  if (!changed && key == FLastPlatformConfig) return;
  for (const auto& listener : FListeners) listener->SettingsWritten(project, fileName);
  FLastPlatformConfig = key;
}

// The project's own option wins over the user's registry setting; with neither, no file is
// written.
void TBramblecastForm::WriteTmsWebSettings(const Ref<IOTAProject>& project, const std::string& baseUrl) {
  std::string out = GetProjectOption(project, "TMSWebOutputPath");
  if (out.empty()) {
    TRegistry registry;
    registry.RootKey = HKEY_CURRENT_USER;
    if (registry.OpenKeyReadOnly(TmsWebRegistryKey) && registry.ValueExists("OutputPath"))
      out = registry.ReadString("OutputPath");
  }
  if (out.empty()) return;
  // With the active configuration Debug, "out\$(Platform)\$(Config)" becomes "out\TMSWeb\Debug".
  out = ReplaceAllText(out, "$(PlatformTMSWeb)", "TMSWeb");
  out = ReplaceAllText(out, "$(Platform)", "TMSWeb");
  out = ReplaceAllText(out, "$(Config)", ActiveConfigurationName(project));
  // A variable left over names no folder the browser loads from.
  if (out.find("$(") != std::string::npos) return;
  // The option is written the Windows way.
  if constexpr (PathDelim == '/') std::replace(out.begin(), out.end(), '\\', '/');
  // A relative output path counts from the project file's folder, not from the IDE's current
  // folder.
  if (IsRelativePath(out)) out = ExtractFilePath(project->GetFileName()) + out;
  CreateFolder(out);
  const std::string file = IncludeTrailingPathDelimiter(out) + SettingsJsonFileName;
  // The value is a JSON string: its quotes and backslashes are escaped.
  const std::string text = "{ \"baseUrl\": " + nlohmann::json(baseUrl).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + " }";
  std::ofstream stream(file, std::ios::binary | std::ios::trunc);
  stream << text;
  // Closing flushes the buffer, so the test after it also catches a write that fails only at that
  // point.
  stream.close();
  if (!stream) throw Exception("Unable to write to " + file);
}
