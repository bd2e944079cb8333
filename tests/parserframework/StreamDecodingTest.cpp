/*
 * Checks how the bytes of a stream become the text the lexer works on. The decoding tests run a
 * parser over a file or string stream and read the lexer's Origin back, so they cover the whole
 * way from stream to lexer. A file stream, or a string stream without an encoding of its own, is
 * decoded by its byte order mark; a string stream with an encoding uses that one and keeps the
 * mark as U+FEFF. The other tests cover a second run of one parser, a complete unit and a missing
 * file.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "ParserProbe.h"
#include "TestSupport.h"

namespace {

// The text the lexer received when the parser ran over `stream`.
std::u16string Decoded(TStream& stream) {
  // The probe gets no script, so its SourceFile returns at once and the bytes need not be valid
  // Pascal.
  TProbeParser parser;
  parser.Run(u"Unit1", stream);
  return parser.Lexer()->Origin();
}

std::u16string DecodedFile(const std::string& bytes) {
  TTempDir dir;
  std::string path = dir.File("Unit1.pas");
  // The temporary ofstream closes the file at the end of this statement, before the TFileStream
  // below opens it.
  std::ofstream(path, std::ios::binary) << bytes;
  TFileStream stream(path);
  return Decoded(stream);
}

struct TDecodingCase {
  const char* Name;
  std::string Bytes;
  std::u16string Text;
};

TEST(StreamDecodingTest, FileStreamsAreDecodedByTheirByteOrderMark) {
  // The UTF-16 rows pass a length of 8 because their bytes contain zeros, which would end a plain
  // literal early. The split literals stop a hex escape from taking the following a or b as
  // another digit.
  const TDecodingCase cases[] = {
      {"UTF-8 with mark", "\xEF\xBB\xBFunit \xC3\xA9t\xC3\xA9;", u"unit \u00E9t\u00E9;"},
      {"UTF-8 with mark, invalid bytes", "\xEF\xBB\xBF" "a\xFF" "b\xC3", u"a\uFFFDb\uFFFD"},
      {"UTF-16 LE", std::string("\xFF\xFEu\0n\0\xAC\x20", 8), u"un\u20AC"},
      {"UTF-16 BE", std::string("\xFE\xFF\0u\0n\x20\xAC", 8), u"un\u20AC"},
      // Without a mark: the default code page, Windows-1252.
      {"no mark, UTF-8 bytes", "unit \xC3\xA9;", u"unit \u00C3\u00A9;"},
      {"no mark, Windows-1252", "\x80\x81\x8A\x9F\xA0\xE9\xFF", u"\u20AC\u0081\u0160\u0178\u00A0\u00E9\u00FF"},
      {"empty", "", u""},
      {"only a mark", "\xEF\xBB\xBF", u""},
  };
  for (const TDecodingCase& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(DecodedFile(c.Bytes), c.Text);
  }
}

TEST(StreamDecodingTest, StringStreamWithDefaultEncodingLooksForTheMark) {
  TStringStream stream = TStringStream::FromBytes("\xEF\xBB\xBFx := '\xE2\x82\xAC';");
  EXPECT_EQ(Decoded(stream), u"x := '\u20AC';");
}

TEST(StreamDecodingTest, StringStreamWithItsOwnEncodingDecodesEveryByte) {
  // The editor text arrives as UTF-16 and is taken unchanged, a leading
  // U+FEFF included.
  TStringStream utf16(u"\uFEFFunit \u00E9;", TEncoding::Unicode());
  EXPECT_EQ(Decoded(utf16), u"\uFEFFunit \u00E9;");
  TStringStream utf8 = TStringStream::FromBytes("\xEF\xBB\xBFz", TEncoding::UTF8());
  EXPECT_EQ(Decoded(utf8), u"\uFEFFz");
}

TEST(StreamDecodingTest, AParserRunsAgainOnANewSource) {
  TProbeParser parser;
  std::vector<std::string> tokens;
  // Both runs append to the same list, so a token left over from the first source would show up
  // before "c".
  parser.Script = [&tokens](TProbeParser& p) {
    auto rest = p.Rest();
    tokens.insert(tokens.end(), rest.begin(), rest.end());
  };
  parser.RunText(u"a b");
  TStringStream second = TStringStream::FromBytes("c");
  parser.Run(u"", second);
  EXPECT_EQ(tokens, (std::vector<std::string>{"a", "b", "c"}));
}

TEST(StreamDecodingTest, AUnitFileWithAMarkParsesWithoutMessages) {
  TTempDir dir;
  std::string path = dir.File("Caf\xC3\xA9.pas");
  std::ofstream(path, std::ios::binary) << "\xEF\xBB\xBFunit Caf\xC3\xA9;\r\ninterface\r\nconst S = '\xE2\x82\xAC';\r\n"
                                           "implementation\r\nend.\r\n";
  TpxSimplePasPar parser;
  std::vector<std::u16string> messages;
  parser.OnMessage = [&messages](TObject*, TMessageEventType, const std::u16string& msg, int32_t, int32_t) {
    messages.push_back(msg);
  };
  TFileStream stream(path);
  parser.Run(u"", stream);
  // The streamed text is evaluated only when the check fails, so front() is never called on an
  // empty list.
  EXPECT_TRUE(messages.empty()) << Utf16ToUtf8(messages.front());
  EXPECT_EQ(parser.TokenID(), ptNull);
  EXPECT_NE(parser.Lexer()->Origin().find(u"Caf\u00E9"), std::u16string::npos);
}

TEST(StreamDecodingTest, MissingFileCannotBeOpened) {
  TTempDir dir;
  EXPECT_THROW(TFileStream(dir.File("missing.pas")), EFOpenError);
}

}  // namespace
