// A project's notifications as events: the basic calls (save, modification)
// and its files being added, removed or renamed. Registered with the project
// from construction until the first Destroyed.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "ToolsAPI.NotifierBase.h"

using TModuleEvent = std::function<void(const std::string& fileName)>;
using TModuleRenamedEvent = std::function<void(const std::string& oldFileName, const std::string& newFileName)>;

class TProjectNotifier : public TExtends<TNotifierBase, IOTAModuleNotifier, IOTAProjectNotifier> {
 public:
  // Keeps the project and adds itself as its notifier.
  explicit TProjectNotifier(const Ref<IOTAProject>& project);

  // Raises OnDestroyed, then removes the project's notifier (once).
  void Destroyed() override;

  // The project may always overwrite its file.
  bool CheckOverwrite() override;
  // The project's own new name: nothing.
  void ModuleRenamed(const std::string& newName) override;
  void ModuleAdded(const std::string& fileName) override;
  void ModuleRemoved(const std::string& fileName) override;
  void ModuleRenamed(const std::string& oldFileName, const std::string& newFileName) override;

 private:
  Ref<IOTAProject> FProject;
  int32_t FIndex = -1;

 public:
  TModuleEvent OnModuleAdded;
  TModuleEvent OnModuleRemoved;
  TModuleRenamedEvent OnModuleRenamed;

 protected:
  ~TProjectNotifier() override = default;
};
