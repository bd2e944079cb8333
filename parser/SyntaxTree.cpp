#include "SyntaxTree.h"

static_assert(AttributeValues[atClassOf] == u"classof" && AttributeValues[atExternal] == u"external");
