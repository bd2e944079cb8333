/*
 * Turns a kind's name into its enum value through its table position.
 */
#include "Bramblecast.TestResult.h"

#include "System.SysUtils.h"

int ResultTypeFromString(std::string_view text) {
  for (size_t i = 0; i < ResultTypeNames.size(); ++i)
    if (SameText(text, ResultTypeNames[i])) return static_cast<int>(i);
  return -1;
}
