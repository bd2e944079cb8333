// The lexer with its preprocessor: conditionals, defines, $IF expressions and
// include files. The input is UTF-8 source text; the part after the first NUL
// byte is the text that every include directive gets, so include stacks and
// nested conditionals across files are reached.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "Bramblecast.Builds.h"
#include "FuzzIncludes.h"
#include "PasParser.Lexer.h"
#include "System.SysUtils.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto [source, included] = SplitFuzzInput(data, size);
  std::u16string text = Utf8ToUtf16(source);

  TpxPasLex lex;
  lex.InitDefinesDefinedByCompiler(*FindBuild(280));
  lex.SetIncludeHandler(MakeRef<TFuzzIncludes>(included));
  size_t messages = 0;
  lex.OnMessage = [&](TObject*, TMessageEventType, const std::u16string&, int32_t, int32_t) { ++messages; };
  lex.SetOrigin(text);
  // Every token moves on; the bound only keeps a faulty scan from spinning.
  const size_t bound = 64 * (text.size() + included.size() + 16);
  for (size_t n = 0; lex.TokenID() != ptNull && n < bound; ++n) {
    (void)lex.TokenView();
    (void)lex.PosXY();
    if (n % 7 == 3) {
      // A lookahead from here, as the parser takes one.
      lex.InitAhead();
      for (int i = 0; i < 8 && lex.AheadTokenID() != ptNull; ++i) lex.AheadNext();
    }
    if (n % 2)
      lex.NextNoJunk();
    else
      lex.Next();
  }
  return 0;
}
