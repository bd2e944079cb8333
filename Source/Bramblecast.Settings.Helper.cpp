/*
 * Loads and saves the user's settings as named values under one key of the current user's registry
 * hive. Loading starts from the struct's defaults and replaces a field only when its value exists,
 * can be read and fits, so one bad entry doesn't spoil the rest. Loading tolerates a key that
 * won't open, while saving throws.
 */
#include "Bramblecast.Settings.Helper.h"

#include <utility>

#include "System.Win.Registry.h"
#include "ToolsAPI.h"

std::string SettingsRegistryKey() { return IDEService<IOTAServices>()->GetBaseRegistryKey() + "\\Bramblecast"; }

namespace {

// A value of the wrong type leaves its field at the default and the other
// fields still load.
template <class Read>
void LoadValue(TRegistry& reg, const char* name, Read read) {
  if (!reg.ValueExists(name)) return;
  try {
    read();
  } catch (const ERegistryException&) {
  }
}

// An integer outside the field's range leaves the field at its default
// rather than keeping some of its bits.
template <class T>
void LoadRanged(TRegistry& reg, const char* name, T& field) {
  LoadValue(reg, name, [&] {
    int32_t v = reg.ReadInteger(name);
    // The read is signed 32-bit, so the check works on the full number before narrowing: a stored
    // IdleTime of 300 keeps the default 2 instead of becoming 44, and a PortMin of -1 keeps 8102.
    if (std::in_range<T>(v)) field = static_cast<T>(v);
  });
}

}  // namespace

void TBramblecastSettings::LoadFromRegistry() {
  *this = TBramblecastSettings{};
  TRegistry reg;
  reg.RootKey = HKEY_CURRENT_USER;
  std::string key = SettingsRegistryKey();
  if (!reg.OpenKey(key, false)) return;

  // Moves a value stored under the old name to "RunTriggers", replacing what is there. This has to
  // precede the RunTriggers load below, and the old value is deleted only after the write, so a
  // failed write loses nothing.
  if (reg.ValueExists("RunTrigger")) {
    try {
      int32_t legacy = reg.ReadInteger("RunTrigger");
      reg.WriteInteger("RunTriggers", legacy);
      reg.DeleteValue("RunTrigger");
    } catch (const ERegistryException&) {
    }
  }

  LoadRanged(reg, "PortMin", PortMin);
  LoadRanged(reg, "PortMax", PortMax);
  LoadValue(reg, "HostName", [&] { HostName = reg.ReadString("HostName"); });
  LoadRanged(reg, "IdleTime", IdleTime);
  LoadValue(reg, "RunSilent", [&] { RunSilent = reg.ReadBool("RunSilent"); });
  LoadValue(reg, "HidePassed", [&] { HidePassed = reg.ReadBool("HidePassed"); });
  LoadValue(reg, "HideSkipped", [&] { HideSkipped = reg.ReadBool("HideSkipped"); });
  LoadValue(reg, "HideWarnings", [&] { HideWarnings = reg.ReadBool("HideWarnings"); });
  LoadRanged(reg, "RunTriggers", RunTriggers);
  LoadValue(reg, "ShowFilter", [&] { ShowFilter = reg.ReadBool("ShowFilter"); });
  LoadValue(reg, "ShowProgress", [&] { ShowProgress = reg.ReadBool("ShowProgress"); });
  LoadValue(reg, "Configuration", [&] { Configuration = reg.ReadString("Configuration"); });
  LoadValue(reg, "DurationWidth", [&] { DurationWidth = reg.ReadInteger("DurationWidth"); });
  LoadValue(reg, "TestRunningTimerInterval",
            [&] { TestRunningTimerInterval = reg.ReadInteger("TestRunningTimerInterval"); });
}

void TBramblecastSettings::SaveToRegistry() const {
  TRegistry reg;
  reg.RootKey = HKEY_CURRENT_USER;
  std::string key = SettingsRegistryKey();
  if (!reg.OpenKey(key, true)) throw ERegistryException("Failed to create key " + key);
  reg.WriteInteger("PortMin", PortMin);
  reg.WriteInteger("PortMax", PortMax);
  // An empty name is stored as no value at all, which loads back as the empty default.
  if (HostName.empty())
    reg.DeleteValue("HostName");
  else
    reg.WriteString("HostName", HostName);
  reg.WriteInteger("IdleTime", IdleTime);
  reg.WriteBool("RunSilent", RunSilent);
  reg.WriteBool("HidePassed", HidePassed);
  reg.WriteBool("HideSkipped", HideSkipped);
  reg.WriteBool("HideWarnings", HideWarnings);
  reg.WriteInteger("RunTriggers", RunTriggers);
  reg.WriteBool("ShowFilter", ShowFilter);
  reg.WriteBool("ShowProgress", ShowProgress);
  reg.WriteString("Configuration", Configuration);
  reg.WriteInteger("DurationWidth", DurationWidth);
}
