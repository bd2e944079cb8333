/*
 * Checks how one script line is parsed into a command with its name, arguments and line number,
 * and which errors bad lines raise. Names come out in lower case, quotes hold an argument
 * together, and a backslash inside them escapes a quote or another backslash. In these cases #
 * opens a comment at the start or after a blank, while "a#b" stays whole.
 */
#include <gtest/gtest.h>

#include "Host.Script.h"
#include "System.SysUtils.h"

TEST(Script, LinesBecomeCommands) {
  struct Case {
    const char* text;
    const char* name;
    std::vector<std::string> args;
  } cases[] = {
      {"open samples/SampleTests/SampleTests.dproj", "open", {"samples/SampleTests/SampleTests.dproj"}},
      {"  RUN   all  # the whole project", "run", {"all"}},
      {"edit tests/A.pas \"AssertEquals(2,\" \"say \\\"x\\\" \\\\\"", "edit",
       {"tests/A.pas", "AssertEquals(2,", "say \"x\" \\"}},
      {"check \"\"", "check", {""}},
      {"wait run 30", "wait", {"run", "30"}},
      {"echo a#b", "echo", {"a#b"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto command = ParseScriptLine(c.text, 7);
    ASSERT_TRUE(command);
    EXPECT_EQ(command->Line, 7);
    EXPECT_EQ(command->Name, c.name);
    EXPECT_EQ(command->Args, c.args);
  }
  // A line without a command yields an empty result, not an error.
  EXPECT_FALSE(ParseScriptLine("   # only a comment", 1));
  EXPECT_FALSE(ParseScriptLine("", 1));
}

TEST(Script, BadLinesSayTheirLineAndWhy) {
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {"launch rockets", "line 3: unknown command \"launch\""},
      {"open", "line 3: usage: open <project.dproj>"},
      {"run all now", "line 3: usage: run all|selected"},
      {"check \"open quote", "line 3: a quote is not closed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      ParseScriptLine(c.text, 3);
      ADD_FAILURE() << "parsed";
    } catch (const Exception& e) {
      // rfind from position 0 tests for a beginning, so the message may go on after the expected
      // text.
      EXPECT_EQ(e.Message().rfind(c.message, 0), 0u) << e.Message();
    }
  }
}
