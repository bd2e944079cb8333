#include "Host.Projects.h"

#include <cstdlib>
#include <filesystem>

#include "System.SysUtils.h"

namespace fs = std::filesystem;

namespace {

constexpr size_t kMaxExpanded = 32 * 1024;

std::vector<std::string> SplitList(const std::string& list) {
  std::vector<std::string> items;
  size_t start = 0;
  // The bound includes size() so that an empty tail ends the loop normally: after the last item
  // start becomes size() + 1. Empty items are dropped, so "a;;b;" gives a and b.
  while (start <= list.size()) {
    size_t end = list.find(';', start);
    if (end == std::string::npos) end = list.size();
    std::string item = list.substr(start, end - start);
    if (!item.empty()) items.push_back(item);
    start = end + 1;
  }
  return items;
}

std::map<std::string, std::string> VarsOf(TStandInProject& project) {
  auto options = project.Options();
  return {{"Platform", options->Platform},
          {"Config", options->Active()->GetName()},
          {"PROJECTDIR", fs::path(project.GetFileName()).parent_path().string()}};
}

std::string Resolved(TStandInProject& project, const std::string& name) {
  return project.Options()->Active()->ResolvedValue(name);
}

std::string InProjectFolder(TStandInProject& project, const std::string& path) {
  fs::path p(path);
  if (p.is_absolute()) return p.lexically_normal().string();
  return (fs::path(project.GetFileName()).parent_path() / p).lexically_normal().string();
}

}  // namespace

// Works in one pass from left to right, so macros inside a substituted value stay as they are.
// With Platform Win32 and Config Debug, .\$(Platform)\$(Config) becomes ./Win32/Debug. A "$("
// without a closing bracket is copied as written.
std::string ExpandHostPath(const std::string& text, const std::map<std::string, std::string>& vars) {
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    size_t open = text.find("$(", i);
    size_t close = open == std::string::npos ? open : text.find(')', open + 2);
    if (close == std::string::npos) {
      out += text.substr(i);
      break;
    }
    out += text.substr(i, open - i);
    std::string name = text.substr(open + 2, close - open - 2);
    if (auto it = vars.find(name); it != vars.end()) {
      out += it->second;
    } else if (const char* env = std::getenv(name.c_str())) {
      out += env;
    }
    // Checked after each substitution, so a text with many long values stops early instead of
    // growing further.
    if (out.size() > kMaxExpanded) throw Exception("The path is too long once expanded: " + text);
    i = close + 1;
  }
  return ProjectPath(out);
}

Ref<TStandInProject> OpenProjectFile(TStandInIDE& ide, const TProjectFile& file) {
  ide.NewProjectGroup(fs::path(file.FileName).replace_extension(".groupproj").string());
  bool isPackage = SameText(file.ProjectType, "Package");
  Ref<TStandInProject> project = ide.AddProject(file.FileName, isPackage);
  Ref<TStandInProjectOptions> options = project->Options();
  for (const TProjectFileConfig& c : file.Configs) {
    Ref<TStandInBuildConfiguration> config = options->Configuration(c.Name);
    // ReadProjectFile puts parents first, so a parent from the file has been dealt with before its
    // child is added here.
    if (!config) config = options->AddConfiguration(c.Name, c.Parent.empty() ? "Base" : c.Parent);
    for (const auto& [name, value] : c.Values) config->SetValue(name, value);
  }
  if (!file.Platform.empty()) options->Platform = file.Platform;
  if (options->Configuration(file.DefaultConfig)) options->Activate(file.DefaultConfig);
  for (const std::string& unit : file.Files) project->AddFile(unit);

  // The rule below holds a plain pointer, which does not keep the project alive, so it must not be
  // called once the project is gone.
  TStandInProject* p = project.get();
  std::string name = fs::path(file.MainSource).stem().string();
  options->TargetNameRule = [p, name] {
    // Resolved at each call, so a change of the active configuration changes the target. In the
    // folder /p, the output ./Win32/Debug and the source App.dpr give /p/Win32/Debug/App; an empty
    // output gives /p/App.
    std::string output = ExpandHostPath(Resolved(*p, "DCC_ExeOutput"), VarsOf(*p));
    return (fs::path(InProjectFolder(*p, output)) / name).lexically_normal().string();
  };
  // The project became active as it was added, before its options were
  // read: the IDE announces it once it is loaded.
  ide.FileNotification(ofnActiveProjectChanged, project->GetFileName());
  return project;
}

TCompileRequest CompileRequestFor(TStandInProject& project, const std::string& mainSource) {
  auto vars = VarsOf(project);
  TCompileRequest r;
  r.WorkingFolder = fs::path(project.GetFileName()).parent_path().string();
  r.MainSource = mainSource;
  r.TargetFile = project.Options()->GetTargetName();
  // Items that still hold a macro are left out: DEBUG;$(DCC_Define) defines DEBUG alone.
  for (const std::string& d : SplitList(Resolved(project, "DCC_Define")))
    if (d.find("$(") == std::string::npos) r.Defines.push_back(d);
  for (const std::string& s : SplitList(Resolved(project, "DCC_UnitSearchPath"))) {
    std::string path = ExpandHostPath(s, vars);
    if (!path.empty()) r.SearchPaths.push_back(InProjectFolder(project, path));
  }
  for (const std::string& unit : project.GetCompleteFileList()) {
    std::string folder = fs::path(unit).parent_path().string();
    // Folders of units come after the listed search paths, so those keep precedence, and a folder
    // already in the list is not added twice.
    if (std::find(r.SearchPaths.begin(), r.SearchPaths.end(), folder) == r.SearchPaths.end())
      r.SearchPaths.push_back(folder);
  }
  if (std::string dcu = ExpandHostPath(Resolved(project, "DCC_DcuOutput"), vars); !dcu.empty())
    r.UnitOutputFolder = InProjectFolder(project, dcu);
  r.Assertions = SameText(Resolved(project, "DCC_AssertionsAtRuntime"), "true");
  return r;
}
