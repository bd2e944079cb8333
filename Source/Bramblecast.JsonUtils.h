// The result JSON: reading a posted result array, writing an array of strings.
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "Bramblecast.TestResult.h"
#include "System.SysUtils.h"

class EJsonResultError : public Exception {
 public:
  using Exception::Exception;
};

// Reads the whole body as one JSON text (UTF-8, or UTF-8/UTF-16 by its
// byte-order mark) and returns its results; an empty body or one of blanks
// gives none. Raises EJsonResultError when the text is no JSON array of result
// objects or a value cannot be converted; then no result of the body counts.
TTestResults ParseTestResults(std::string_view body);

// The results of an already parsed array, in array order; none for nullptr.
TTestResults ParseTestResultArray(const nlohmann::json* array);

// The compact JSON array of the strings: ["a","b"], [] for none.
std::string StringsToJsonArray(const std::vector<std::string>& strings);
