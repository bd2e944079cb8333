#include "Bramblecast.Settings.Helper.h"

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

}  // namespace

void TBramblecastSettings::LoadFromRegistry() {
  *this = TBramblecastSettings{};
  TRegistry reg;
  reg.RootKey = HKEY_CURRENT_USER;
  std::string key = SettingsRegistryKey();
  if (!reg.OpenKey(key, false)) return;

  if (reg.ValueExists("RunTrigger")) {
    try {
      int32_t legacy = reg.ReadInteger("RunTrigger");
      reg.WriteInteger("RunTriggers", legacy);
      reg.DeleteValue("RunTrigger");
    } catch (const ERegistryException&) {
    }
  }

  LoadValue(reg, "PortMin", [&] { PortMin = static_cast<uint16_t>(reg.ReadInteger("PortMin")); });
  LoadValue(reg, "PortMax", [&] { PortMax = static_cast<uint16_t>(reg.ReadInteger("PortMax")); });
  LoadValue(reg, "HostName", [&] { HostName = reg.ReadString("HostName"); });
  LoadValue(reg, "IdleTime", [&] { IdleTime = static_cast<uint8_t>(reg.ReadInteger("IdleTime")); });
  LoadValue(reg, "RunSilent", [&] { RunSilent = reg.ReadBool("RunSilent"); });
  LoadValue(reg, "HidePassed", [&] { HidePassed = reg.ReadBool("HidePassed"); });
  LoadValue(reg, "HideSkipped", [&] { HideSkipped = reg.ReadBool("HideSkipped"); });
  LoadValue(reg, "HideWarnings", [&] { HideWarnings = reg.ReadBool("HideWarnings"); });
  LoadValue(reg, "RunTriggers", [&] { RunTriggers = static_cast<TRunTriggers>(reg.ReadInteger("RunTriggers")); });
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
