// The user's settings of the expert.
#pragma once

#include <cstdint>
#include <string>

// The run triggers, a set in one byte.
using TRunTriggers = uint8_t;
inline constexpr TRunTriggers RunTriggerIdle = 1;       // run continuously when idle
inline constexpr TRunTriggers RunTriggerAfterSave = 2;  // run after saving

struct TBramblecastSettings {
  uint16_t PortMin = 8102;
  uint16_t PortMax = 8112;
  std::string HostName;  // empty: the computer's name
  uint8_t IdleTime = 2;  // seconds
  bool RunSilent = false;
  bool HidePassed = false;
  bool HideSkipped = false;
  bool HideWarnings = false;
  TRunTriggers RunTriggers = 0;
  bool ShowFilter = false;
  bool ShowProgress = false;
  std::string Configuration = "Test";
  int32_t DurationWidth = 0;
  int32_t TestRunningTimerInterval = 1000;  // read only: never saved

  // Loads the stored settings, overwriting every field (Bramblecast.Settings.Helper).
  // A value stored with another type than its field's leaves the field at
  // its default; the registry's problem handler hears of it once, by the
  // value's name, and Problems receives what this load found, one a line.
  void LoadFromRegistry();
  void LoadFromRegistry(std::string& problems);
  // Saves every field but TestRunningTimerInterval (Bramblecast.Settings.Helper).
  void SaveToRegistry() const;

  friend bool operator==(const TBramblecastSettings&, const TBramblecastSettings&) = default;
};
