// Registry storage of the user settings, below the IDE's base registry key.
#pragma once

#include <string>

#include "Bramblecast.Settings.h"

// The settings' key path: the IDE's base registry key + "\Bramblecast".
std::string SettingsRegistryKey();
