/*
 * Pins down how a JSON body of test results becomes TTestResult records, and how strings go back
 * out as a JSON array. A body is decoded to UTF-8 first, with stray bytes and half surrogate pairs
 * replaced, then parsed and converted key by key. Conversion is lenient towards scalars of another
 * type but fails the whole body on null, on nested values and on text that is no number. Most
 * tests go through One for a single object or Fails for a rejected body.
 */
#include <gtest/gtest.h>

#include "Bramblecast.JsonUtils.h"
#include "Bramblecast.TestResult.Helper.h"

#include <nlohmann/json.hpp>

namespace {

// Wraps one object in an array and returns its result. The empty fallback keeps a wrong count a
// plain test failure, where r[0] on an empty vector would be undefined behaviour.
TTestResult One(const std::string& object) {
  TTestResults r = ParseTestResults("[" + object + "]");
  EXPECT_EQ(r.size(), 1u);
  return r.empty() ? TTestResult{} : r[0];
}

// True just for an EJsonResultError, which must also carry a message. An exception of another type
// passes through and fails the calling test.
bool Fails(const std::string& body) {
  try {
    ParseTestResults(body);
  } catch (const EJsonResultError& e) {
    EXPECT_FALSE(e.Message().empty());
    return true;
  }
  return false;
}

}  // namespace

TEST(ResultJson, FullObjectMapsEveryKey) {
  TTestResult r = One(R"({"resulttype":"Failed","testname":"TestAdd","fixturename":"TCalcTests",
    "duration":12,"exceptionmessage":"Expected 2 but was 3","unitname":"CalcTests","classname":"TCalcTests",
    "methodname":"TestAdd","path":"CalcTests.TCalcTests","linenumber":42,"status":"done","extra":[1]})");
  EXPECT_EQ(r.ResultType, TResultType::Failed);
  EXPECT_EQ(r.TestName, "TestAdd");
  EXPECT_EQ(r.FixtureName, "TCalcTests");
  EXPECT_EQ(r.Duration, 12u);
  EXPECT_EQ(r.ExceptionMessage, "Expected 2 but was 3");
  EXPECT_EQ(r.UnitName, "CalcTests");
  EXPECT_EQ(r.ClassName, "TCalcTests");
  EXPECT_EQ(r.MethodName, "TestAdd");
  EXPECT_EQ(r.Path, "CalcTests.TCalcTests");
  EXPECT_EQ(r.LineNumber, 42);
  EXPECT_EQ(r.Status, "done");
  EXPECT_TRUE(r.HasResult);
  // The key is path, dot, test name. The dot stays even when a part is missing, so an empty object
  // has the key "." alone.
  EXPECT_EQ(r.TestKey, "CalcTests.TCalcTests.TestAdd");
}

TEST(ResultJson, EmptyObjectTakesDefaults) {
  TTestResult r = One("{}");
  // 255 lies outside the known result types, so a missing type is not mistaken for Error, which is
  // 0.
  EXPECT_EQ(static_cast<int>(r.ResultType), 255);
  EXPECT_FALSE(IsResultType(r.ResultType));
  EXPECT_EQ(r.Duration, 0u);
  EXPECT_EQ(r.LineNumber, 0);
  EXPECT_EQ(r.TestKey, ".");
  EXPECT_TRUE(r.HasResult);
}

TEST(ResultJson, ResultTypeTexts) {
  struct Case { const char* json; int expected; };
  // Names match in any case, but a number does not count: 3 gives 255 although Passed has the
  // value 3.
  const Case cases[] = {
      {R"("Error")", 0},   {R"("failed")", 1},  {R"("WARNING")", 2}, {R"("passed")", 3}, {R"("PASSED")", 3},
      {R"("Passed")", 3},  {R"("Skipped")", 4}, {R"("running")", 5}, {R"("Ignored")", 255}, {R"("")", 255},
      {"3", 255},          {"true", 255},
  };
  for (const auto& c : cases)
    EXPECT_EQ(static_cast<int>(One(std::string(R"({"resulttype":)") + c.json + "}").ResultType), c.expected)
        << c.json;
  EXPECT_EQ(ResultTypeFromString("skipped"), 4);
  // An unknown text gives -1 here, while a parsed result holds 255.
  EXPECT_EQ(ResultTypeFromString("Pass"), -1);
}

TEST(ResultJson, NumberConversions) {
  struct Case { const char* key; const char* json; int64_t expected; };
  // Fractions are cut towards zero, so -12.9 gives -12. Whole numbers keep their low 32 bits:
  // 4294967338 minus 4294967296 is 42, and -1 becomes 4294967295 as an unsigned duration. 1e19
  // leaves 2313682944, which as a signed line number is -1981284352.
  const Case cases[] = {
      {"duration", "1500", 1500},
      {"duration", R"("1500")", 1500},
      {"duration", "-1", 4294967295},
      {"duration", "4294967297", 1},
      {"duration", "1e300", 0},  // a huge whole number: its low 32 bits, no overflow
      {"duration", "12.9", 12},
      {"linenumber", R"("42")", 42},
      {"linenumber", "12.9", 12},
      {"linenumber", "-12.9", -12},
      {"linenumber", R"("7.5")", 7},
      {"linenumber", "true", 1},
      {"linenumber", "false", 0},
      {"linenumber", "4294967338", 42},
      {"linenumber", "-1", -1},
      {"linenumber", "1e19", static_cast<int32_t>(static_cast<uint32_t>(10000000000000000000ull % 4294967296ull))},
  };
  for (const auto& c : cases) {
    TTestResult r = One(std::string("{\"") + c.key + "\":" + c.json + "}");
    // Widened to 64 bits so that an unsigned 4294967295 and a negative line number fit the same
    // comparison.
    int64_t got = std::string(c.key) == "duration" ? static_cast<int64_t>(r.Duration) : r.LineNumber;
    EXPECT_EQ(got, c.expected) << c.key << "=" << c.json;
  }
}

TEST(ResultJson, StringConversions) {
  EXPECT_EQ(One(R"({"testname":7})").TestName, "7");
  EXPECT_EQ(One(R"({"testname":1.5})").TestName, "1.5");
  EXPECT_EQ(One(R"({"testname":true})").TestName, "true");
  EXPECT_EQ(One(R"({"status":false})").Status, "false");
  EXPECT_EQ(One(R"({"path":"A.B"})").TestKey, "A.B.");
  EXPECT_EQ(One(R"({"testname":"T1"})").TestKey, ".T1");
  // Keys are matched with their case, unlike the names of result types, so this one is ignored as
  // unknown.
  EXPECT_EQ(One(R"({"TestName":"ignored by case"})").TestName, "");
}

TEST(ResultJson, BodiesWithoutResults) {
  // Blank bodies count as no results, not as bad JSON, and a UTF-8 byte order mark before the
  // array is skipped.
  const char* bodies[] = {"", "   ", "\r\n\t \n", "[]", " [ ] ", "\xEF\xBB\xBF[]"};
  for (const char* b : bodies) EXPECT_TRUE(ParseTestResults(b).empty()) << '"' << b << '"';
}

TEST(ResultJson, BadBodiesFailWhole) {
  // A null fails for a known key although a missing key takes its default. One bad element
  // discards the good ones before it too.
  const char* bodies[] = {
      "{}",                                   // an object, not an array
      "[null]",                               // element is null
      "[1]",                                  // element is a number
      R"([{"testname":"ok"}, 2])",            // a good element before a bad one: nothing counts
      R"([{"testname":null}])",
      R"([{"resulttype":null}])",
      R"([{"resulttype":["Passed"]}])",
      R"([{"linenumber":"x"}])",
      R"([{"linenumber":{}}])",
      R"([{"duration":"abc"}])",
      R"([{"duration":null}])",
      "[",                                     // no valid JSON
      "not json",
  };
  for (const char* b : bodies) EXPECT_TRUE(Fails(b)) << b;
  // These are the UTF-32 byte order marks. The length is given because the text holds zero bytes:
  // without it the first body would end at once and pass as an empty one. The second begins with
  // the same two bytes as the UTF-16 little-endian mark and must not be taken for it.
  EXPECT_TRUE(Fails(std::string("\x00\x00\xFE\xFF[]", 6)));
  EXPECT_TRUE(Fails(std::string("\xFF\xFE\x00\x00[]", 6)));
}

TEST(ResultJson, Utf16Bodies) {
  std::u16string text = u"[{\"testname\":\"T\u00e9st\"}]";
  std::string le = "\xFF\xFE", be = "\xFE\xFF";
  // Splits each unit into two bytes, low byte first for le and high byte first for be: U+00E9
  // becomes E9 00 and 00 E9. Both have to come out as the UTF-8 bytes C3 A9.
  for (char16_t c : text) {
    le += static_cast<char>(c & 0xFF);
    le += static_cast<char>(c >> 8);
    be += static_cast<char>(c >> 8);
    be += static_cast<char>(c & 0xFF);
  }
  EXPECT_EQ(ParseTestResults(le).at(0).TestName, "T\xC3\xA9st");
  EXPECT_EQ(ParseTestResults(be).at(0).TestName, "T\xC3\xA9st");
}

TEST(ResultJson, BytesThatAreNoUtf8BecomeReplacementCharacters) {
  // A message in some code page: the body still reads, each stray byte as U+FFFD.
  const std::string body = "[{\"exceptionmessage\":\"caf\xE9 \xC3\xA9t\xE9\",\"testname\":\"T\xF0\x9F\x98\x80\xED\xA0\x80\"}]";
  TTestResults r = ParseTestResults(body);
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].ExceptionMessage, "caf\xEF\xBF\xBD \xC3\xA9t\xEF\xBF\xBD");
  // ED A0 80 would encode a surrogate, which UTF-8 forbids, so each of its three bytes is
  // replaced. The four-byte character before it is valid and stays.
  EXPECT_EQ(r[0].TestName, "T\xF0\x9F\x98\x80\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
  // Outside a string a stray byte is still no JSON.
  EXPECT_TRUE(Fails("[\xE9]"));
}

TEST(ResultJson, SurrogateEscapesWithoutTheirOtherHalfBecomeReplacementCharacters) {
  // A writer that cut a message inside an emoji leaves half of its escape pair.
  const std::string fffd = "\xEF\xBF\xBD", grin = "\xF0\x9F\x98\x80";
  struct Case {
    const char* message;  // the JSON string's content as sent
    std::string read;
  };
  const Case cases[] = {
      {R"(cut \ud83d)", "cut " + fffd},
      {R"(\udE00 first)", fffd + " first"},              // a low half alone, in either case
      {R"(\ud83d\ude00)", grin},                         // a whole pair stays
      {R"(\ud83d\ud83d\ude00)", fffd + grin},            // a high half before a pair
      {R"(\ud83d\u0041)", fffd + "A"},                   // a high half before another escape
      {R"(\ud83dx\ude00)", fffd + "x" + fffd},
      {R"(\\ud83d)", "\\ud83d"},                         // an escaped backslash: no escape at all
      {R"(\\\ud83d)", "\\" + fffd},
      {R"(end \ud83d)", "end " + fffd},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    // The second object shows that replacing an escape does not upset the parsing of what follows.
    TTestResults r = ParseTestResults(std::string(R"([{"testname":"a","exceptionmessage":")") + c.message +
                                      R"("},{"testname":"b"}])");
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].ExceptionMessage, c.read);
    EXPECT_EQ(r[1].TestName, "b");
  }
  // In a UTF-16 body as well, and the escape still needs its string.
  std::string le = "\xFF\xFE";
  // An ASCII character is one UTF-16 unit with a zero high byte, so in little-endian order the
  // zero comes second.
  for (char c : std::string(R"([{"testname":"\udc00"}])")) le += {c, '\0'};
  EXPECT_EQ(ParseTestResults(le).at(0).TestName, fffd);
  EXPECT_TRUE(Fails(R"([{"testname":"a"} \ud83d])"));
}

TEST(ResultJson, ResultsKeepArrayOrder) {
  TTestResults r = ParseTestResults(R"([{"testname":"a"},{"testname":"b"},{"testname":"c"}])");
  ASSERT_EQ(r.size(), 3u);
  EXPECT_EQ(r[0].TestName + r[1].TestName + r[2].TestName, "abc");
}

TEST(ResultJson, StringsToJsonArray) {
  EXPECT_EQ(StringsToJsonArray({}), "[]");
  EXPECT_EQ(StringsToJsonArray({"a", "b"}), R"(["a","b"])");
  EXPECT_EQ(StringsToJsonArray({"say \"hi\"", "back\\slash", "line\nbreak\x01"}),
            R"(["say \"hi\"","back\\slash","line\nbreak\u0001"])");
}

TEST(ResultDisplay, MessageCutAt2000Units) {
  TTestResult r;
  r.ExceptionMessage = std::string(2000, 'x');
  EXPECT_EQ(r.DisplayMessage(), r.ExceptionMessage);
  r.ExceptionMessage = std::string(2001, 'x');
  // The mark comes on top of the 2000 units and is not counted among them.
  EXPECT_EQ(r.DisplayMessage(), std::string(2000, 'x') + " ...");
  // Counting is in UTF-16 units: 2000 two-byte characters fit whole.
  r.ExceptionMessage.clear();
  // Each of these takes two bytes in UTF-8 but one UTF-16 unit, so a limit counted in bytes would
  // cut this text in half.
  for (int i = 0; i < 2000; ++i) r.ExceptionMessage += "\xC3\xA9";
  EXPECT_EQ(r.DisplayMessage(), r.ExceptionMessage);
  // A surrogate pair across the cut is left out whole, not split.
  r.ExceptionMessage = std::string(1999, 'x') + "\xF0\x9F\x98\x80" + "tail";
  // The pair would take units 2000 and 2001, so the cut moves back to 1999.
  EXPECT_EQ(r.DisplayMessage(), std::string(1999, 'x') + " ...");
  r.ExceptionMessage = std::string(1998, 'x') + "\xF0\x9F\x98\x80" + "tail";
  // Here the pair takes units 1999 and 2000 and just fits, so the tail alone is dropped.
  EXPECT_EQ(r.DisplayMessage(), std::string(1998, 'x') + "\xF0\x9F\x98\x80" + " ...");
}

TEST(ResultJson, ParsedArrayReadsAsTheText) {
  const std::string text = R"([{"resulttype":"Passed","testname":7,"duration":"15","linenumber":3.7,"path":"P",
    "status":true,"extra":{"a":[1,{"b":2}]}},{"fixturename":"F","duration":-2}])";
  nlohmann::json doc = nlohmann::json::parse(text);
  // A document parsed elsewhere must go through the same conversions as a text, including the
  // number given as a string and the negative duration.
  EXPECT_EQ(ParseTestResultArray(&doc), ParseTestResults(text));
  // A null pointer means no results and is not an error, unlike a null inside the array.
  EXPECT_TRUE(ParseTestResultArray(nullptr).empty());
  nlohmann::json bad = nlohmann::json::parse(R"([{"path":null}])");
  EXPECT_THROW(ParseTestResultArray(&bad), EJsonResultError);
}
