// The base parser over a whole unit, program or library: every grammar rule
// with its lookaheads. The input is UTF-8 source text. Reaching the end of
// the text where a token is due raises ESyntaxError, which is the parser's
// stated way out; anything else escaping is a finding.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "Bramblecast.Builds.h"
#include "PasParser.h"
#include "System.Classes.h"
#include "System.SysUtils.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  TpxSimplePasPar parser;
  parser.InitDefinesDefinedByCompiler(*FindBuild(280));
  size_t messages = 0;
  parser.OnMessage = [&](TObject*, TMessageEventType, const std::u16string&, int32_t, int32_t) { ++messages; };
  TStringStream stream(Utf8ToUtf16(input), TEncoding::Unicode());
  try {
    parser.Run(u"Fuzz.pas", stream);
  } catch (const ESyntaxError&) {
  }
  return 0;
}
