// The display form of a result's message (TTestResult::DisplayMessage).
#pragma once

#include <string>
#include <string_view>

#include "Bramblecast.TestResult.h"

// Longest message shown whole, in UTF-16 code units.
inline constexpr size_t MaxDisplayMessageLength = 2000;

// A message as shown: cut after MaxDisplayMessageLength UTF-16 code units,
// then " ...".
std::string DisplayMessage(std::string_view message);
