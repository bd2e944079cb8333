#include "Bramblecast.TestResult.Helper.h"

#include "System.SysUtils.h"

std::string TTestResult::DisplayMessage() const {
  if (ExceptionMessage.size() <= MaxDisplayMessageLength || Utf16Length(ExceptionMessage) <= MaxDisplayMessageLength)
    return ExceptionMessage;
  // A surrogate pair that would straddle the cut is left out whole.
  return Utf16Prefix(ExceptionMessage, MaxDisplayMessageLength) + " ...";
}
