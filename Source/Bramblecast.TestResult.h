// One reported test result and the result kinds.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Result kinds; a lower value is more severe. A "resulttype" text that names
// none of them gives 255, which is no result kind: never use it as an index.
enum class TResultType : uint8_t { Error, Failed, Warning, Passed, Skipped, Running };

inline constexpr uint8_t ResultTypeCount = 6;
inline constexpr TResultType UnknownResultType = static_cast<TResultType>(255);

inline constexpr std::array<std::string_view, ResultTypeCount> ResultTypeNames = {"Error",  "Failed",  "Warning",
                                                                                    "Passed", "Skipped", "Running"};

// True for the six kinds, false for 255 (or any other byte).
constexpr bool IsResultType(TResultType t) { return static_cast<uint8_t>(t) < ResultTypeCount; }

// Index of Text among the six names, without regard to case; -1 when none.
int ResultTypeFromString(std::string_view text);

struct TTestResult {
  TResultType ResultType = UnknownResultType;
  std::string TestName;
  std::string FixtureName;
  std::string TestKey;  // Path + "." + TestName
  uint32_t Duration = 0;  // milliseconds
  std::string UnitName;
  std::string ClassName;
  std::string MethodName;
  std::string Path;
  int32_t LineNumber = 0;
  std::string ExceptionMessage;
  std::string Status;
  bool HasResult = false;

  // The message as shown: cut after 2000 UTF-16 code units, then " ...".
  std::string DisplayMessage() const;

  friend bool operator==(const TTestResult&, const TTestResult&) = default;
};

using TTestResults = std::vector<TTestResult>;
