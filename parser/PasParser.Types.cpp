/*
 * Checks at compile time that a parse-error kind maps to its own spelling.
 */
#include "PasParser.Types.h"

static_assert(ParseErrorName(InvalidRelativeOperator) == u"InvalidRelativeOperator");
