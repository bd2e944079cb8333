/*
 * Loads the user settings from the registry key below the IDE's own and saves them there. Loading
 * starts from the defaults and passes each value through a reader that turns a registry exception
 * into a message, so one bad value costs only its own field. The messages go to the caller as one
 * text, while a map shared by all loads and guarded by a mutex decides which of them are also
 * reported.
 */
#include "Bramblecast.Settings.Helper.h"

#include <map>
#include <mutex>
#include <utility>

#include "System.Win.Registry.h"
#include "ToolsAPI.h"

// The path is relative to HKEY_CURRENT_USER, which both loading and saving set as the root before
// opening it.
std::string SettingsRegistryKey() { return IDEService<IOTAServices>()->GetBaseRegistryKey() + "\\Bramblecast"; }

namespace {

enum class TKind { Integer, Boolean, String };

const char* KindText(TKind kind) {
  switch (kind) {
    case TKind::Integer:
      return "an integer";
    case TKind::Boolean:
      return "a Boolean";
    case TKind::String:
      return "a string";
  }
  return "";
}

// The values found wrongly typed and reported, by key and name, with what
// was said; a value that reads well again is forgotten, so that a new fault
// in it is reported again.
std::mutex gReportedLock;
std::map<std::string, std::string> gReported;

// Reads the stored values of one key; a value of the wrong type leaves its
// field at the default, the other fields still load.
class TValueReader {
 public:
  // The registry object is held by reference: it must outlive the reader and already have the key
  // open. The key text serves only messages and ids.
  TValueReader(TRegistry& reg, std::string key) : reg_(reg), key_(std::move(key)) {}

  // The callback reads and assigns in one expression, so an exception from the read leaves the
  // field untouched. A missing value is no problem and keeps the default. Exceptions other than
  // ERegistryException pass through to the caller.
  template <class Read>
  void Load(const char* name, TKind kind, Read read) {
    if (!reg_.ValueExists(name)) return;
    // Registry names ignore case, so the lower-case form gives one id per value.
    const std::string id = LowerCase(key_) + "\\" + LowerCase(name);
    try {
      read();
      std::lock_guard lock(gReportedLock);
      gReported.erase(id);
      return;
    } catch (const ERegistryException&) {
    }
    const TRegDataType stored = reg_.GetDataType(name);
    const TKind found = stored == TRegDataType::rdString ? TKind::String : TKind::Integer;
    std::string message = "The setting \"" + std::string(name) + "\" in HKEY_CURRENT_USER\\" + key_;
    // Only string against non-string counts as a type mismatch, since Booleans are stored as
    // integers. A port stored as text "is stored as a string where an integer is expected"; a
    // non-string value that fails to read as a Boolean gets the "cannot be read" text instead.
    if (stored == TRegDataType::rdUnknown || (found == TKind::String) != (kind == TKind::String))
      message += std::string(" is stored as ") +
                 (stored == TRegDataType::rdUnknown ? "a value of another type" : KindText(found)) + " where " +
                 KindText(kind) + " is expected; its default is used.";
    else
      message += std::string(" cannot be read as ") + KindText(kind) + "; its default is used.";
    problems_ += (problems_.empty() ? "" : "\n") + message;
    bool report;
    {
      std::lock_guard lock(gReportedLock);
      // try_emplace keeps an earlier message, so the comparison sees the old text: a first or
      // changed fault is reported, a repeated one is not.
      auto [it, added] = gReported.try_emplace(id, message);
      report = added || it->second != message;
      it->second = message;
    }
    // Called after the lock is released, so reporting does not hold up other loads.
    if (report) ReportRegistryProblem(message);
  }

  // An integer outside the field's range leaves the field at its default
  // rather than keeping some of its bits.
  template <class T>
  void LoadRanged(const char* name, T& field) {
    Load(name, TKind::Integer, [&] {
      int32_t v = reg_.ReadInteger(name);
      // For an unsigned 16-bit field, 70000 is refused where a plain cast would store 4464. The
      // read itself succeeded, so no message is made.
      if (std::in_range<T>(v)) field = static_cast<T>(v);
    });
  }

  const std::string& Problems() const { return problems_; }

 private:
  TRegistry& reg_;
  const std::string key_;
  std::string problems_;
};

}  // namespace

// Drops only the collected text; new faults are still reported while loading.
void TBramblecastSettings::LoadFromRegistry() {
  std::string problems;
  LoadFromRegistry(problems);
}

void TBramblecastSettings::LoadFromRegistry(std::string& problems) {
  *this = TBramblecastSettings{};
  problems.clear();
  TRegistry reg;
  reg.RootKey = HKEY_CURRENT_USER;
  std::string key = SettingsRegistryKey();
  // The key is not created here: without it the defaults stand and there are no problems.
  if (!reg.OpenKey(key, false)) return;
  TValueReader values(reg, key);

  // Must come before "RunTriggers" is loaded, so that the moved value takes effect in this same
  // load. Writing before deleting keeps the old value if the write raises.
  values.Load("RunTrigger", TKind::Integer, [&] {
    int32_t legacy = reg.ReadInteger("RunTrigger");
    reg.WriteInteger("RunTriggers", legacy);
    reg.DeleteValue("RunTrigger");
  });

  values.LoadRanged("PortMin", PortMin);
  values.LoadRanged("PortMax", PortMax);
  values.Load("HostName", TKind::String, [&] { HostName = reg.ReadString("HostName"); });
  values.LoadRanged("IdleTime", IdleTime);
  values.Load("RunSilent", TKind::Boolean, [&] { RunSilent = reg.ReadBool("RunSilent"); });
  values.Load("HidePassed", TKind::Boolean, [&] { HidePassed = reg.ReadBool("HidePassed"); });
  values.Load("HideSkipped", TKind::Boolean, [&] { HideSkipped = reg.ReadBool("HideSkipped"); });
  values.Load("HideWarnings", TKind::Boolean, [&] { HideWarnings = reg.ReadBool("HideWarnings"); });
  values.LoadRanged("RunTriggers", RunTriggers);
  values.Load("ShowFilter", TKind::Boolean, [&] { ShowFilter = reg.ReadBool("ShowFilter"); });
  values.Load("ShowProgress", TKind::Boolean, [&] { ShowProgress = reg.ReadBool("ShowProgress"); });
  values.Load("Configuration", TKind::String, [&] { Configuration = reg.ReadString("Configuration"); });
  values.Load("DurationWidth", TKind::Integer, [&] { DurationWidth = reg.ReadInteger("DurationWidth"); });
  values.Load("TestRunningTimerInterval", TKind::Integer,
              [&] { TestRunningTimerInterval = reg.ReadInteger("TestRunningTimerInterval"); });
  problems = values.Problems();
}

void TBramblecastSettings::SaveToRegistry() const {
  TRegistry reg;
  reg.RootKey = HKEY_CURRENT_USER;
  std::string key = SettingsRegistryKey();
  // Values are written one by one, so an exception further down leaves the earlier ones stored.
  if (!reg.OpenKey(key, true)) throw ERegistryException("Failed to create key " + key);
  reg.WriteInteger("PortMin", PortMin);
  reg.WriteInteger("PortMax", PortMax);
  // An empty name is stored as no value at all, and the next load then takes the default.
  if (HostName.empty())
    reg.DeleteValue("HostName");
  else
    reg.WriteString("HostName", HostName);
  reg.WriteInteger("IdleTime", IdleTime);
  reg.WriteBool("RunSilent", RunSilent);
  reg.WriteBool("HidePassed", HidePassed);
  reg.WriteBool("HideSkipped", HideSkipped);
  reg.WriteBool("HideWarnings", HideWarnings);
  // Goes under the plural name: a value left under the old one would replace it at the next load.
  reg.WriteInteger("RunTriggers", RunTriggers);
  reg.WriteBool("ShowFilter", ShowFilter);
  reg.WriteBool("ShowProgress", ShowProgress);
  reg.WriteString("Configuration", Configuration);
  reg.WriteInteger("DurationWidth", DurationWidth);
}
