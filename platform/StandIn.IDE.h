// An in-memory IDE that implements the Tools API stand-in: the services
// reached through BorlandIDEServices, registrations that return an index and
// are withdrawn by it, and broadcasts to registered notifiers.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "ToolsAPI.h"

// Registrations by index: Add returns a new index; Remove of an unknown index
// does nothing; a broadcast goes over a copy, so a notifier may withdraw
// itself (or another) while it is being told.
template <class T>
class TIndexedList {
 public:
  int Add(const Ref<T>& item) {
    int index = next_++;
    items_.emplace(index, item);
    return index;
  }
  void Remove(int index) { items_.erase(index); }
  size_t Count() const { return items_.size(); }
  bool Contains(int index) const { return items_.count(index) != 0; }
  Ref<T> Get(int index) const {
    auto it = items_.find(index);
    return it == items_.end() ? nullptr : it->second;
  }
  void ForEach(const std::function<void(const Ref<T>&)>& fn) const {
    auto copy = items_;
    for (auto& [i, item] : copy) fn(item);
  }

 private:
  std::map<int, Ref<T>> items_;
  int next_ = 1;
};

class TStandInIDE : public TImplements<IBorlandIDEServices, IOTAServices> {
 public:
  // BaseRegistryKey: e.g. "Software\\Embarcadero\\BDS\\23.0".
  explicit TStandInIDE(std::string baseRegistryKey = "Software\\Embarcadero\\BDS\\23.0");

  // Makes this IDE the global BorlandIDEServices; Uninstall clears it.
  void Install();
  static void Uninstall();

  // IOTAServices
  int AddNotifier(const Ref<IOTAIDENotifier>& notifier) override;
  void RemoveNotifier(int index) override;
  std::string GetBaseRegistryKey() override { return baseRegistryKey_; }
  std::string GetEnvironmentOption(const std::string& name) override;
  void SetEnvironmentOption(const std::string& name, const std::string& value) override;

  TIndexedList<IOTAIDENotifier>& IDENotifiers() { return ideNotifiers_; }

 private:
  std::string baseRegistryKey_;
  std::map<std::string, std::string> envOptions_;
  TIndexedList<IOTAIDENotifier> ideNotifiers_;
};
