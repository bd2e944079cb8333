// The stand-in IDE's projects: a project group holds projects; a project has
// options with build configurations (a base configuration and its children)
// whose values are read by name, its current platform and its file list.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "StandIn.Modules.h"
#include "ToolsAPI.h"

// One build configuration: values by name (without regard to case), where
// "Defines" is another name of the compiler's defines, "DCC_Define".
class TStandInBuildConfiguration : public TImplements<IOTABuildConfiguration> {
 public:
  TStandInBuildConfiguration(std::string name, Ref<TStandInBuildConfiguration> parent)
      : name_(std::move(name)), parent_(std::move(parent)) {}

  std::string GetName() override { return name_; }
  std::string GetValue(const std::string& name, bool includeInherited = false) override;
  void SetValue(const std::string& name, const std::string& value) override;
  Ref<IOTABuildConfiguration> GetParent() override { return parent_; }

  bool HasValue(const std::string& name);
  void RemoveValue(const std::string& name);
  // The value as the IDE resolves it: the inherited value, in which every
  // reference to the option itself, $(Name), stands for the parent's resolved
  // value (empty at the base).
  std::string ResolvedValue(const std::string& name);

 private:
  std::string name_;
  Ref<TStandInBuildConfiguration> parent_;
  std::map<std::string, std::string> values_;  // by lower-case name; "Defines" is "DCC_Define"
};

// A project's options: the build configurations with one active, and the
// target file name. An option read through the options is the active
// configuration's resolved value.
class TStandInProjectOptions : public TImplements<IOTAProjectOptions, IOTAProjectOptionsConfigurations> {
 public:
  // The options of the project file ProjectFile: the configurations "Base",
  // "Debug" and "Release" (both below Base), "Debug" active, platform "Win32".
  explicit TStandInProjectOptions(const std::string& projectFile);

  // IOTAProjectOptions
  std::string GetOptionValue(const std::string& name) override;
  void SetOptionValue(const std::string& name, const std::string& value) override;
  std::string GetTargetName() override;
  // IOTAProjectOptionsConfigurations
  int GetConfigurationCount() override { return static_cast<int>(configs_.size()); }
  Ref<IOTABuildConfiguration> GetConfiguration(int index) override;
  Ref<IOTABuildConfiguration> GetActiveConfiguration() override { return configs_[active_]; }
  void SetActiveConfiguration(const Ref<IOTABuildConfiguration>& config) override;
  Ref<IOTABuildConfiguration> GetBaseConfiguration() override { return configs_.front(); }

  // Host side. A new configuration goes below the named parent (the base when
  // it is not found).
  Ref<TStandInBuildConfiguration> AddConfiguration(const std::string& name, const std::string& parent = "Base");
  // By name without regard to case; none when there is no such configuration.
  Ref<TStandInBuildConfiguration> Configuration(const std::string& name) const;
  Ref<TStandInBuildConfiguration> Base() const { return configs_.front(); }
  Ref<TStandInBuildConfiguration> Active() const { return configs_[active_]; }
  void Activate(const std::string& name);
  // Empty: the default target, <project folder>/<platform>/<configuration>/<name>.exe.
  void SetTargetName(std::string target) { target_ = std::move(target); }
  // A host's rule for the target of the active configuration, used when no
  // target name is set (a host that reads the project's output folder).
  std::function<std::string()> TargetNameRule;
  // The current platform.
  std::string Platform = "Win32";
  // Options of a kind of project without build configurations do not offer them.
  void SetOffersConfigurations(bool offers) { offersConfigurations_ = offers; }
  // Every activation of a configuration, by name, in order.
  std::vector<std::string> Activations;

 private:
  std::vector<Ref<TStandInBuildConfiguration>> configs_;
  size_t active_ = 1;
  std::string target_;
  std::string folder_, name_;
  bool offersConfigurations_ = true;

 protected:
  void* GetInterface(const TGUID& iid) override {
    if (!offersConfigurations_ && iid == IOTAProjectOptionsConfigurations::IID) return nullptr;
    return TImplements::GetInterface(iid);
  }
};

class TStandInProject : public TStandInModuleBase<IOTAProject> {
 public:
  // A program (or, with IsPackage, a package: "GenPackage" true in the base
  // configuration) whose file list holds its own file.
  TStandInProject(TStandInIDE* ide, std::string fileName, bool isPackage = false);

  Ref<IOTAProjectOptions> GetProjectOptions() override;
  std::string GetPlatform() override { return options_->Platform; }
  std::string GetConfiguration() override { return options_->Active()->GetName(); }
  std::vector<std::string> GetCompleteFileList() override { return files_; }

  // Host side.
  Ref<TStandInProjectOptions> Options() const { return options_; }
  // A project without options answers none for them.
  void SetHasOptions(bool has) { hasOptions_ = has; }
  void SetPlatform(std::string platform) { options_->Platform = std::move(platform); }
  // Adds a file to the project; project notifiers hear of it.
  void AddFile(const std::string& fileName);
  void RemoveFile(const std::string& fileName);
  void RenameFile(const std::string& oldName, const std::string& newName);

 private:
  Ref<TStandInProjectOptions> options_;
  bool hasOptions_ = true;
  std::vector<std::string> files_;
};

class TStandInProjectGroup : public TStandInModuleBase<IOTAProjectGroup> {
 public:
  using TStandInModuleBase::TStandInModuleBase;

  int GetProjectCount() override { return static_cast<int>(projects_.size()); }
  Ref<IOTAProject> GetProject(int index) override;
  Ref<IOTAProject> GetActiveProject() override { return active_; }
  // A change of the active project is broadcast as ofnActiveProjectChanged
  // with the project's file name.
  void SetActiveProject(const Ref<IOTAProject>& project) override;

  // Host side: adds a project; the first project of a group becomes active.
  Ref<TStandInProject> AddProject(const std::string& fileName, bool isPackage = false);
  // Takes a project out of the group (its file closes first, its notifiers are
  // told it is destroyed); the first remaining project becomes active.
  void RemoveProject(const Ref<IOTAProject>& project);
  Ref<TStandInProject> Project(int index) const { return projects_.at(static_cast<size_t>(index)); }
  const std::vector<Ref<TStandInProject>>& Projects() const { return projects_; }
  void CloseProjects();

 private:
  std::vector<Ref<TStandInProject>> projects_;
  Ref<IOTAProject> active_;
};
