#include "SyntaxTree.Consts.h"

// The tables are constexpr in the header; spot checks of the list order.
static_assert(SyntaxNodeTypeName(ntIdentifier) == "ntIdentifier" && ntIdentifier == 56);
static_assert(AttributeNameName(anVisibility) == "anVisibility");
