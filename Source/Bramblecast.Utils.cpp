// Projects, options and paths.
#include "Bramblecast.Utils.h"

#include <algorithm>

#include "Bramblecast.Builds.h"
#include "System.SysUtils.h"

namespace {

// Build configurations inherit from their parents; a chain deeper than this
// is cut (it can only be a broken one).
constexpr int MaxConfigDepth = 64;

// Strips spaces, tabs, CR and LF only. For a blank text both searches give npos, so b is tested
// before the length is worked out from it.
std::string Trim(std::string_view s) {
  size_t b = s.find_first_not_of(" \t\r\n"), e = s.find_last_not_of(" \t\r\n");
  return b == std::string_view::npos ? std::string() : std::string(s.substr(b, e - b + 1));
}

// The pieces between the ";" (empty ones too); an empty text has none.
TStringDynArray SplitList(std::string_view text) {
  TStringDynArray pieces;
  if (text.empty()) return pieces;
  // The text after the last ";" is a piece too: "a;;b" gives "a", "" and "b", and "a;" gives "a"
  // and "".
  for (size_t start = 0;;) {
    size_t semi = text.find(';', start);
    pieces.emplace_back(text.substr(start, semi == std::string_view::npos ? std::string_view::npos : semi - start));
    if (semi == std::string_view::npos) return pieces;
    start = semi + 1;
  }
}

// The pieces are trimmed before they are compared, Item is not, so Item must come without
// surrounding blanks.
bool ListHolds(std::string_view list, std::string_view item) {
  TStringDynArray pieces = SplitList(list);
  return std::any_of(pieces.begin(), pieces.end(), [&](const std::string& p) { return SameText(Trim(p), item); });
}

// Position of What in Text from Start, compared with or without case.
size_t Find(std::string_view text, std::string_view what, size_t start, bool ignoreCase) {
  if (!ignoreCase) return text.find(what, start);
  if (what.size() > text.size()) return std::string_view::npos;
  // Compares a window of What's length at each position. The bound is written as a sum because
  // text.size() - what.size() would wrap for a longer What.
  for (size_t i = start; i + what.size() <= text.size(); ++i)
    if (SameText(text.substr(i, what.size()), what)) return i;
  return std::string_view::npos;
}

// Replaces every occurrence of What; the replacements are not searched again.
void ReplaceAll(std::string& text, std::string_view what, std::string_view with, bool ignoreCase) {
  // What must not be empty, or the loop would match without end. The search goes on behind the
  // inserted text, so a With that itself holds What is inserted once per occurrence and not
  // expanded further.
  for (size_t at = Find(text, what, 0, ignoreCase); at != std::string::npos;
       at = Find(text, what, at + with.size(), ignoreCase))
    text.replace(at, what.size(), with);
}

// Resolves self references upwards: with "A;$(Name)" here and "B" in the parent the result is
// "A;B". The parent is asked only when the value refers to itself, and its text arrives already
// completed by the same recursion.
std::string ConfigValue(const Ref<IOTABuildConfiguration>& config, const std::string& name, int depth) {
  if (!config) return {};
  std::string value = config->GetValue(name, true);
  const std::string self = "$(" + name + ")";
  if (value.find(self) == std::string::npos) return value;
  // At MaxConfigDepth the reference is replaced by nothing, which ends the recursion even if the
  // parents form a ring.
  std::string parent = depth < MaxConfigDepth ? ConfigValue(config->GetParent(), name, depth + 1) : std::string();
  ReplaceAll(value, self, parent, false);
  return value;
}

Ref<IOTAProjectOptionsConfigurations> Configurations(const Ref<IOTAProject>& project) {
  if (!project) return nullptr;
  return Supports<IOTAProjectOptionsConfigurations>(project->GetProjectOptions());
}

Ref<IOTABuildConfiguration> ActiveConfiguration(const Ref<IOTAProject>& project) {
  Ref<IOTAProjectOptionsConfigurations> configs = Configurations(project);
  return configs ? configs->GetActiveConfiguration() : nullptr;
}

// Checked before GetProjectOptions() is dereferenced; a null project answers false.
bool HasOptions(const Ref<IOTAProject>& project) { return project && project->GetProjectOptions(); }

// A relative path joined with the folder of the project file; anything else unchanged.
std::string InProjectFolder(const std::string& path, const Ref<IOTAProject>& project) {
  if (!project || !IsRelativePath(path)) return path;
  std::string folder = ExtractFileDir(project->GetFileName());
  // A project file name without a folder gives nothing to join with, so the path stays relative.
  return folder.empty() ? path : IncludeTrailingPathDelimiter(folder) + path;
}

std::string VariableValue(const std::string& name, const Ref<IOTAProject>& project, const TBuildInfo& build) {
  const bool oldIDE = build.PackageVersion == 150;
  // Both names are special only with a project; without one, "config" and "platform" are read from
  // the environment like any other name.
  if (project && SameText(name, "config")) {
    if (!oldIDE) return project->GetConfiguration();
    Ref<IOTABuildConfiguration> active = ActiveConfiguration(project);
    return active ? active->GetName() : std::string();
  }
  if (project && SameText(name, "platform")) return oldIDE ? std::string("Win32") : project->GetPlatform();
  return GetEnvironmentVariable(name);
}

[[noreturn]] void CannotExpand(const std::string& name) {
  throw Exception("Could not expand variable $(" + name + ")");
}

Ref<IOTAEnvironmentOptions> EnvironmentOptions() { return IDEService<IOTAServices>()->GetEnvironmentOptions(); }

}  // namespace

// ---- Projects and options ------------------------------------------------------

Ref<IOTAProjectGroup> GetProjectGroup() {
  // Tested first, so that no service is requested while the IDE's services are absent.
  if (!BorlandIDEServices) return nullptr;
  return IDEService<IOTAModuleServices>()->MainProjectGroup();
}

Ref<IOTAProject> GetActiveTestProject() {
  Ref<IOTAProjectGroup> group = GetProjectGroup();
  if (!group) return nullptr;
  // IsTestProject answers false for a null project, so a group without an active project simply
  // falls through to the search below.
  if (Ref<IOTAProject> active = group->GetActiveProject(); IsTestProject(active)) return active;
  for (int i = 0; i < group->GetProjectCount(); ++i)
    if (Ref<IOTAProject> project = group->GetProject(i); IsTestProject(project)) return project;
  return nullptr;
}

std::string GetConfigValue(const Ref<IOTABuildConfiguration>& config, const std::string& name) {
  return ConfigValue(config, name, 0);
}

std::string GetProjectOption(const Ref<IOTAProject>& project, const std::string& name) {
  return GetConfigValue(ActiveConfiguration(project), name);
}

TStringDynArray GetDefines(const Ref<IOTAProject>& project) {
  if (!HasOptions(project)) return {};
  TStringDynArray defines = SplitList(project->GetProjectOptions()->GetOptionValue("Defines"));
  // Blank pieces stay in the list as empty strings, so the entries keep their number and order.
  for (auto& d : defines) d = Trim(d);
  return defines;
}

bool HasDefine(const Ref<IOTAProject>& project, const std::string& define) {
  TStringDynArray defines = GetDefines(project);
  return std::any_of(defines.begin(), defines.end(), [&](const std::string& d) { return SameText(d, define); });
}

bool HasTmsWebDefine(const Ref<IOTAProject>& project, const std::string& define) {
  // Read through GetConfigValue, so defines a configuration takes over from its parent by
  // "$(TMSWebDefines)" count as well.
  return ListHolds(GetConfigValue(ActiveConfiguration(project), "TMSWebDefines"), define);
}

bool IsPackage(const Ref<IOTAProject>& project) {
  if (!HasOptions(project)) return false;
  std::string value = Trim(project->GetProjectOptions()->GetOptionValue("GenPackage"));
  // An option that was never set reads empty: no package.
  return !value.empty() && OptionValueToBool(value);
}

bool IsTestProject(const Ref<IOTAProject>& project) {
  // The catch covers the option reads too: a project whose options raise counts as no test
  // project, and the search in GetActiveTestProject goes on to the next one.
  try {
    if (!HasOptions(project) || IsPackage(project)) return false;
    return IsTmsWebProject(project) ? HasTmsWebDefine(project, TestProjectDefine)
                                    : HasDefine(project, TestProjectDefine);
  } catch (const std::exception&) {
    return false;
  }
}

bool IsTmsWebProject(const Ref<IOTAProject>& project) {
  try {
    if (!HasOptions(project) || IsPackage(project)) return false;
    Ref<IOTAProjectOptionsConfigurations> configs = Configurations(project);
    Ref<IOTABuildConfiguration> base = configs ? configs->GetBaseConfiguration() : nullptr;
    // Without a base configuration the answer is false, and IsTestProject then looks at the
    // ordinary defines.
    return base && base->GetValue("TMSWebProject") == "2";
  } catch (const std::exception&) {
    return false;
  }
}

// ---- Paths ---------------------------------------------------------------------

std::string ExpandVariables(const std::string& text, const Ref<IOTAProject>& project) {
  return ExpandVariables(text, project, ThisBuild());
}

std::string ExpandVariables(const std::string& text, const Ref<IOTAProject>& project, const TBuildInfo& build) {
  // This return also skips the join with the project folder: "lib" stays "lib", while a "$(X)"
  // that expands to "lib" is joined.
  if (text.find("$(") == std::string::npos) return text;
  std::string result = text;
  // Each round replaces every occurrence of the leftmost reference. With A = "$(B)" and B =
  // "C:\lib", "$(A)\x" becomes "$(B)\x", then "C:\lib\x", and the third round finds nothing and
  // leaves the loop.
  for (int round = 0;; ++round) {
    size_t start = result.find("$(");
    if (start == std::string::npos) break;
    size_t close = result.find(')', start + 2);
    if (close == std::string::npos) CannotExpand({});
    const std::string name = result.substr(start + 2, close - start - 2);
    // Values that refer to each other never settle; nor does a text that keeps growing.
    if (round >= MaxExpandRounds) CannotExpand(name);
    const std::string reference = "$(" + name + ")";
    const std::string value = VariableValue(name, project, build);
    // Counted with the same steps ReplaceAll takes, so the new size is known before any memory is
    // spent on it.
    size_t count = 0;
    for (size_t at = Find(result, reference, 0, true); at != std::string::npos;
         at = Find(result, reference, at + reference.size(), true))
      ++count;
    // The first test keeps the unsigned subtraction from wrapping when the value is shorter. A
    // 4-character reference, a 10-character value and 3 occurrences add 18 characters.
    if (value.size() > reference.size() &&
        result.size() + count * (value.size() - reference.size()) > MaxExpandedLength)
      CannotExpand(name);
    ReplaceAll(result, reference, value, true);
    // Catches a value that holds its own reference, in any case, at once; a ring over several
    // variables is ended by the round limit instead.
    if (Find(result, reference, 0, true) != std::string::npos) CannotExpand(name);
  }
  // Joined once the whole text is known: a later variable may make it absolute.
  return InProjectFolder(result, project);
}

TStringDynArray GetUnitSearchPath(const Ref<IOTAProject>& project) {
  Ref<IOTABuildConfiguration> active = ActiveConfiguration(project);
  if (!active) return {};
  TStringDynArray entries = SplitList(active->GetValue("DCC_UnitSearchPath"));
  // Joined again here because ExpandVariables returns an entry without "$(" as it stands, still
  // relative.
  for (auto& e : entries) e = InProjectFolder(ExpandVariables(e, project), project);
  return entries;
}

TStringDynArray GetLibraryPath() {
  TStringDynArray entries = SplitList(EnvironmentOptions()->GetOptionValue("LibraryPath"));
  if (entries.empty()) return entries;
  // May be null; the entries are then expanded from the environment alone, and relative ones stay
  // relative.
  Ref<IOTAProject> project = GetActiveTestProject();
  for (auto& e : entries) e = ExpandVariables(e, project);
  return entries;
}

TStringDynArray GetBrowsingPath(const Ref<IOTAEnvironmentOptions>& options) {
  if (!options) return {};
  TStringDynArray entries = SplitList(options->GetOptionValue("BrowsingPath"));
  // With no project, "$(Config)" and "$(Platform)" come from the environment and nothing is joined
  // with a folder.
  for (auto& e : entries) e = ExpandVariables(e, nullptr);
  return entries;
}

// Keeps order and duplicates. TIncludeHandler relies on the order: its search takes the first
// folder that holds the file.
TStringDynArray ConcatArrays(std::initializer_list<TStringDynArray> arrays) {
  TStringDynArray all;
  for (const auto& a : arrays) all.insert(all.end(), a.begin(), a.end());
  return all;
}
