#include "PasParser.Lexer.Types.h"
