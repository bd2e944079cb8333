// The display form of a result's message (TTestResult::DisplayMessage).
#pragma once

#include "Bramblecast.TestResult.h"

// Longest message shown whole, in UTF-16 code units.
inline constexpr size_t MaxDisplayMessageLength = 2000;
