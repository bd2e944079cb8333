#include "Bramblecast.TestResult.Helper.h"

#include "System.SysUtils.h"

std::string DisplayMessage(std::string_view message) {
  if (message.size() <= MaxDisplayMessageLength || Utf16Length(message) <= MaxDisplayMessageLength)
    return std::string(message);
  // A surrogate pair that would straddle the cut is left out whole.
  return Utf16Prefix(message, MaxDisplayMessageLength) + " ...";
}

std::string TTestResult::DisplayMessage() const { return ::DisplayMessage(ExceptionMessage); }
