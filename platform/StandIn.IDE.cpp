/*
 * Keeps notifiers by index and environment options by name, and publishes the object through the
 * global BorlandIDEServices.
 */
#include "StandIn.IDE.h"

TStandInIDE::TStandInIDE(std::string baseRegistryKey) : baseRegistryKey_(std::move(baseRegistryKey)) {}

void TStandInIDE::Install() { BorlandIDEServices = Ref<IBorlandIDEServices>(this); }

void TStandInIDE::Uninstall() { BorlandIDEServices.reset(); }

int TStandInIDE::AddNotifier(const Ref<IOTAIDENotifier>& notifier) { return ideNotifiers_.Add(notifier); }

void TStandInIDE::RemoveNotifier(int index) { ideNotifiers_.Remove(index); }

std::string TStandInIDE::GetEnvironmentOption(const std::string& name) {
  auto it = envOptions_.find(LowerCase(name));
  // An option that was never set and one set to an empty text look the same to the caller.
  return it == envOptions_.end() ? std::string() : it->second;
}

void TStandInIDE::SetEnvironmentOption(const std::string& name, const std::string& value) {
  envOptions_[LowerCase(name)] = value;
}
