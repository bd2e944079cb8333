/*
 * Passes a project's module changes on as events, from registration in the constructor until
 * withdrawal in Destroyed.
 */
#include "ToolsAPI.ProjectNotifier.h"

TProjectNotifier::TProjectNotifier(const Ref<IOTAProject>& project) : FProject(project) {
  // Destroyed later hands this index to RemoveNotifier, so it must stay paired with the project
  // kept in FProject.
  FIndex = FProject->AddNotifier(Ref<IOTAModuleNotifier>(this));
}

void TProjectNotifier::Destroyed() { DestroyedWithdrawing(FProject, FIndex, &IOTAModule::RemoveNotifier); }

bool TProjectNotifier::CheckOverwrite() { return true; }

void TProjectNotifier::ModuleRenamed(const std::string&) {}

void TProjectNotifier::ModuleAdded(const std::string& fileName) { RaiseEvent(OnModuleAdded, fileName); }

void TProjectNotifier::ModuleRemoved(const std::string& fileName) { RaiseEvent(OnModuleRemoved, fileName); }

void TProjectNotifier::ModuleRenamed(const std::string& oldFileName, const std::string& newFileName) {
  RaiseEvent(OnModuleRenamed, oldFileName, newFileName);
}
