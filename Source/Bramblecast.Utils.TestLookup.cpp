// Test lookup in source: where a test method is implemented.
#include "Bramblecast.Utils.h"

// The source parser's tree is not read here yet: no method is ever found, so
// a result without a line opens its unit at line 1.
int32_t FindMethodLine(const std::string&, const std::string&, const std::string&) { return 0; }
