/*
 * Keeps the project tree of the simulated IDE: a group owns projects, a project owns its options,
 * and the options own a chain of build configurations. An option read starts at the active
 * configuration and climbs through the parents until a value is found, while a write stays on the
 * active one. Changes to a file list or to the group update the stored state and also tell the
 * project's notifiers or the IDE. The order of these two steps decides what a listener sees when
 * it looks back at the project or group.
 */
#include "StandIn.Projects.h"

#include <algorithm>
#include <filesystem>

#include "StandIn.IDE.h"

namespace {

// Searching resumes behind the inserted text, so a replacement that itself contains the searched
// text is not expanded again and the loop ends. The searched text must not be empty.
void ReplaceAll(std::string& text, const std::string& what, const std::string& with) {
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
    text.replace(at, what.size(), with);
}

}  // namespace

namespace {

// "Defines" is another name of the compiler's defines, "DCC_Define".
std::string OptionName(const std::string& name) { return SameText(name, "Defines") ? "DCC_Define" : name; }
// Both spellings lead to one entry: "Defines" and "dcc_define" each give the key "dcc_define".
std::string OptionKey(const std::string& name) { return LowerCase(OptionName(name)); }

}  // namespace

// Returns the stored text with its $(Name) references unexpanded. A value that is set but empty
// still ends the search, so the parent is asked only when this configuration has no entry at all.
std::string TStandInBuildConfiguration::GetValue(const std::string& name, bool includeInherited) {
  auto it = values_.find(OptionKey(name));
  if (it != values_.end()) return it->second;
  return includeInherited && parent_ ? parent_->GetValue(name, true) : std::string();
}

bool TStandInBuildConfiguration::HasValue(const std::string& name) { return values_.count(OptionKey(name)) != 0; }

// After this, ResolvedValue falls back to the parent; setting an empty value instead would hide
// the parent's.
void TStandInBuildConfiguration::RemoveValue(const std::string& name) { values_.erase(OptionKey(name)); }

void TStandInBuildConfiguration::SetValue(const std::string& name, const std::string& value) {
  values_[OptionKey(name)] = value;
}

std::string TStandInBuildConfiguration::ResolvedValue(const std::string& name) {
  if (!HasValue(name)) return parent_ ? parent_->ResolvedValue(name) : std::string();
  std::string value = GetValue(name);
  std::string self = "$(" + OptionName(name) + ")";
  // With "A" in Base and "B;$(DCC_Define)" in Debug, Debug resolves to "B;A". The parent's text is
  // resolved first, so references further up the chain are already replaced.
  if (value.find(self) != std::string::npos) ReplaceAll(value, self, parent_ ? parent_->ResolvedValue(name) : "");
  return value;
}

TStandInProjectOptions::TStandInProjectOptions(const std::string& projectFile) {
  std::filesystem::path file(projectFile);
  folder_ = file.parent_path().string();
  name_ = file.stem().string();
  // Base has to come first: Base() takes the front entry, and AddConfiguration needs it as the
  // parent. Debug then lands at index 1, the initial value of active_.
  configs_.push_back(MakeRef<TStandInBuildConfiguration>("Base", nullptr));
  AddConfiguration("Debug");
  AddConfiguration("Release");
}

// A target that was set wins over the rule, and the rule over the default. For project App in
// folder "work", the default is work/Win32/Debug/App.exe, with the platform's own separators.
std::string TStandInProjectOptions::GetTargetName() {
  if (!target_.empty()) return target_;
  if (TargetNameRule) return TargetNameRule();
  return (std::filesystem::path(folder_) / Platform / Active()->GetName() / (name_ + ".exe")).string();
}

std::string TStandInProjectOptions::GetOptionValue(const std::string& name) { return Active()->ResolvedValue(name); }

// Writes to the active configuration alone: a value set while Debug is active is not seen from
// Release.
void TStandInProjectOptions::SetOptionValue(const std::string& name, const std::string& value) {
  Active()->SetValue(name, value);
}

Ref<IOTABuildConfiguration> TStandInProjectOptions::GetConfiguration(int index) {
  if (index < 0 || index >= GetConfigurationCount()) return nullptr;
  return configs_[static_cast<size_t>(index)];
}

void TStandInProjectOptions::SetActiveConfiguration(const Ref<IOTABuildConfiguration>& config) {
  // A configuration that is not in this list changes nothing and is not recorded. Activating the
  // one that is already active is recorded again.
  for (size_t i = 0; i < configs_.size(); ++i)
    if (Ref<IOTABuildConfiguration>(configs_[i]) == config) {
      active_ = i;
      Activations.push_back(configs_[i]->GetName());
    }
}

Ref<TStandInBuildConfiguration> TStandInProjectOptions::AddConfiguration(const std::string& name,
                                                                         const std::string& parent) {
  Ref<TStandInBuildConfiguration> p = Configuration(parent);
  // Names are not checked for duplicates; a lookup by name finds the earlier configuration.
  auto config = MakeRef<TStandInBuildConfiguration>(name, p ? p : Base());
  configs_.push_back(config);
  return config;
}

Ref<TStandInBuildConfiguration> TStandInProjectOptions::Configuration(const std::string& name) const {
  for (const auto& c : configs_)
    if (SameText(c->GetName(), name)) return c;
  return nullptr;
}

void TStandInProjectOptions::Activate(const std::string& name) {
  if (Ref<TStandInBuildConfiguration> c = Configuration(name)) SetActiveConfiguration(c);
}

TStandInProject::TStandInProject(TStandInIDE* ide, std::string fileName, bool isPackage)
    : TStandInModuleBase(ide, fileName), options_(MakeRef<TStandInProjectOptions>(fileName)), files_{fileName} {
  // Set on Base so that the configurations below it inherit the value.
  options_->Base()->SetValue("GenPackage", BoolToOptionValue(isPackage));
}

Ref<IOTAProjectOptions> TStandInProject::GetProjectOptions() {
  // Only this answer depends on the flag: the platform and the configuration name are still read
  // from options_.
  return hasOptions_ ? Ref<IOTAProjectOptions>(options_) : nullptr;
}

void TStandInProject::AddFile(const std::string& fileName) {
  // The list changes before the notifiers are told, so one that reads it back finds the new file.
  files_.push_back(fileName);
  notifiers_.ForEachOf<IOTAProjectNotifier>([&](const Ref<IOTAProjectNotifier>& n) { n->ModuleAdded(fileName); });
}

void TStandInProject::RemoveFile(const std::string& fileName) {
  // Removes each entry with exactly this spelling. The notifiers are told even when there was
  // none.
  std::erase(files_, fileName);
  notifiers_.ForEachOf<IOTAProjectNotifier>([&](const Ref<IOTAProjectNotifier>& n) { n->ModuleRemoved(fileName); });
}

void TStandInProject::RenameFile(const std::string& oldName, const std::string& newName) {
  std::replace(files_.begin(), files_.end(), oldName, newName);
  notifiers_.ForEachOf<IOTAProjectNotifier>(
      [&](const Ref<IOTAProjectNotifier>& n) { n->ModuleRenamed(oldName, newName); });
}

Ref<IOTAProject> TStandInProjectGroup::GetProject(int index) {
  if (index < 0 || index >= GetProjectCount()) return nullptr;
  return projects_[static_cast<size_t>(index)];
}

// The new project is stored before the broadcast, so a listener that asks for the active project
// gets the new one. Selecting the same project again is silent; selecting none broadcasts an empty
// file name.
void TStandInProjectGroup::SetActiveProject(const Ref<IOTAProject>& project) {
  if (project == active_) return;
  active_ = project;
  if (IDE()) IDE()->FileNotification(ofnActiveProjectChanged, project ? project->GetFileName() : std::string());
}

Ref<TStandInProject> TStandInProjectGroup::AddProject(const std::string& fileName, bool isPackage) {
  auto project = MakeRef<TStandInProject>(IDE(), fileName, isPackage);
  // The project joins the list before it can become active, so listeners to the broadcast already
  // find it in the group.
  projects_.push_back(project);
  if (!active_) SetActiveProject(project);
  return project;
}

void TStandInProjectGroup::RemoveProject(const Ref<IOTAProject>& project) {
  auto it = std::find_if(projects_.begin(), projects_.end(),
                         [&](const Ref<TStandInProject>& p) { return Ref<IOTAProject>(p) == project; });
  if (it == projects_.end()) return;
  // Keeps the project alive after the list drops its reference, as it still has to be closed.
  Ref<TStandInProject> gone = *it;
  // Announced while the project is still in the group. It then leaves the list, closes, and only
  // after that gives up its place as the active project.
  if (IDE()) IDE()->FileNotification(ofnFileClosing, gone->GetFileName());
  projects_.erase(it);
  gone->Close();
  if (active_ == project) SetActiveProject(projects_.empty() ? nullptr : Ref<IOTAProject>(projects_.front()));
}

// Works from the back, so an active first project stays active until the end. With A, B and C and
// A active, the one change broadcast is the last, with an empty name.
void TStandInProjectGroup::CloseProjects() {
  while (!projects_.empty()) RemoveProject(projects_.back());
}
