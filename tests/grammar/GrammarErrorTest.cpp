// Inputs that must report: the first message's exact text, column and line;
// the end of the text raises; and no loop of the grammar runs for ever.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "GrammarTestSupport.h"
#include "System.Classes.h"
#include "System.SysUtils.h"

namespace {

struct TErrorCase {
  std::string Source;
  std::string FirstError;  // "text @ column:line"
};

TEST(GrammarError, FirstMessageAndPosition) {
  const std::vector<TErrorCase> cases = {
      {"program P; begin X := 1 Y := 2 end.", "'SemiColon' expected found 'Y' @ 25:1"},
      {"program P; begin ^; end.", "'SemiColon' expected found '^' @ 18:1"},
      {"program P; begin 10 X := 1; end.", "InvalidLabeledStatement found 10 @ 18:1"},
      {"program P; begin for I := 0 do; end.", "InvalidForStatement found do @ 29:1"},
      {"program P; label ; begin end.", "InvalidLabelId found ; @ 18:1"},
      {"program P; begin goto 'x'; end.", "InvalidLabelId found 'x' @ 23:1"},
      {"program P; begin try X; end.", "InvalidTryStatement found end @ 25:1"},
      {"unit U; interface var X: ; implementation end.", "InvalidTypeKind found ; @ 26:1"},
      {"unit U; interface const A; implementation end.", "InvalidConstantDeclaration found ; @ 26:1"},
      {"unit U; interface procedure P(1: Integer); implementation end.", "'RoundClose' expected found '1' @ 31:1"},
      {"unit U; interface implementation class var X: Integer; end.",
       "InvalidProcedureDeclarationSection found var @ 40:1"},
      {"unit U; interface type TFoo = class class end; implementation end.",
       "InvalidClassMethodHeading found end @ 43:1"},
      {"unit U; interface type TFoo = class class Foo; end; implementation end.",
       "InvalidProcedureMethodDeclaration found Foo @ 43:1"},
      // A visibility word is always a section keyword: the colon ends the members.
      {"unit U; interface type TFoo = class Public: Integer; end; implementation end.",
       "'End' expected found ':' @ 43:1"},
      {"unit U; interface type IFoo = interface [1] end; implementation end.", "InvalidCharString found 1 @ 42:1"},
      {"unit U; interface type T = packed Integer; implementation end.", "InvalidStructuredType found Integer @ 35:1"},
      // A stray comma in a constraint list is reported and stepped over.
      {"unit U; interface type TFoo<T: class,,> = class end; implementation end.",
       "'Identifier' expected found ',' @ 38:1"},
      {"unit U;\ninterface\n  procedure P;\n  begin end;\nimplementation end.",
       "'Implementation' expected found 'begin' @ 3:4"},
  };
  for (const TErrorCase& c : cases) {
    SCOPED_TRACE(c.Source);
    TParseOutcome r = ParseText(c.Source);
    EXPECT_FALSE(r.Raised) << r.RaisedText;
    EXPECT_EQ(r.FirstError(), c.FirstError);
  }
}

// An error met first by a lookahead parse is reported once, by the main parser.
TEST(GrammarError, LookaheadParsesReportNothing) {
  TParseOutcome r = ParseText("program P; begin Foo(1 2); end.");
  ASSERT_FALSE(r.Messages.empty());
  EXPECT_EQ(r.Messages[0].Text, "'RoundClose' expected found '2'");
  int seen = 0;
  for (const TParsedMessage& m : r.Messages) seen += m.Text == r.Messages[0].Text;
  EXPECT_EQ(seen, 1);
}

TEST(GrammarError, EndOfTextRaises) {
  struct TCase {
    std::string Source;
    std::string Text;
  };
  const std::vector<TCase> cases = {
      {"unit U; interface", "'Implementation' expected found 'end of file'"},
      // An asm block that runs to the end of the text.
      {"program P; begin asm mov eax, 1", "'End' expected found 'end of file'"},
      {"program P; begin X := 1;", "'End' expected found 'end of file'"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Source);
    TParseOutcome r = ParseText(c.Source);
    EXPECT_TRUE(r.Raised);
    EXPECT_EQ(r.RaisedText, c.Text);
  }
}

// Inputs on which a loop of the grammar could make no progress: each parse
// must end, in the base parser and in the lookahead parses it runs.
TEST(GrammarError, NoLoopRunsForEver) {
  const std::vector<std::string> sources = {
      "begin ^; end.",
      "program P; begin ^; end.",
      "program P; begin Foo(procedure begin ^; end); end.",
      "program P; begin X := function: Integer begin ^ ^ end; end.",
      "unit U; interface type T = class ^ end; R = record case Integer of ^ end; O = object ^ end;"
      "I = interface procedure P; ^ end; implementation procedure P; begin repeat ^ until X; end; end.",
      "unit U; interface type TFoo<T: class,,,> = class end; implementation end.",
      "procedure P; begin case X of ^: ; end; try ^ except ^ end; end;",
  };
  for (const std::string& s : sources) {
    SCOPED_TRACE(s);
    ParseText(s);
  }
  // The same without a message receiver, as a lookahead parser runs.
  for (const std::string& s : sources) ParseQuietly(s);
}

// A text that yields a flood of messages is reported up to a bound: the
// first message is the one it always was, the last one says the rest goes
// unreported. Notes of unsupported directives count apart from errors.
TEST(GrammarError, AFloodOfMessagesEndsInOneThatSaysSo) {
  auto variables = [](int count) {
    std::string text = "program P; var ";
    for (int i = 0; i < count; ++i) text += "X: ; ";
    return text + "begin end.";
  };
  TParseOutcome r = ParseText(variables(100000));
  ASSERT_EQ(r.Messages.size(), size_t(TpxSimplePasPar::MaxMessages));
  EXPECT_EQ(r.FirstError(), ParseText(variables(2000)).FirstError());
  EXPECT_EQ(r.Messages.back().Typ, meError);
  EXPECT_EQ(r.Messages.back().Text, Utf16ToUtf8(STooManyMessages));
  std::string notes = "program P; begin ";
  for (int i = 0; i < 1500; ++i) notes += "{$R x} ";
  TParseOutcome n = ParseText(notes + "end.");
  EXPECT_EQ(n.FirstError(), "");
  ASSERT_EQ(n.Messages.size(), size_t(TpxSimplePasPar::MaxMessages));
  EXPECT_EQ(n.Messages.front().Text, "Currently not supported {$R x}");
  EXPECT_EQ(n.Messages.back().Text, Utf16ToUtf8(STooManyMessages));
  // Each parse has the whole bound again.
  TParseOutcome again = ParseText("program P; var X: ; begin end.");
  EXPECT_NE(again.FirstError(), "");
}

// A parser run again after a text that left a conditional open reads the
// next text as active text; the defines the first text made stay.
TEST(GrammarError, AConditionalLeftOpenEndsWithItsText) {
  TRuleLogParser parser;
  std::vector<std::string> errors;
  parser.OnMessage = [&errors](TObject*, TMessageEventType typ, const std::u16string& msg, int32_t, int32_t) {
    if (typ == meError) errors.push_back(Utf16ToUtf8(msg));
  };
  auto run = [&parser](const std::string& text) {
    parser.Calls.clear();
    TStringStream stream(Utf8ToUtf16(text), TEncoding::Unicode());
    parser.Run(u"", stream);
  };
  // The end of this text comes where the implementation is expected.
  EXPECT_THROW(run("unit A; {$DEFINE FROM_A} interface {$IFDEF NEVER} implementation end."), ESyntaxError);
  errors.clear();
  run("unit B; interface {$IFDEF FROM_A} var X: Integer; {$ENDIF} implementation end.");
  EXPECT_TRUE(std::any_of(parser.Calls.begin(), parser.Calls.end(),
                          [](const TRuleCall& c) { return c.Rule == "VariableName" && c.Token == "X"; }));
  EXPECT_TRUE(errors.empty());
  run("unit C; interface {$IFNDEF FROM_A} var X: ; {$ELSE} var Y: ; {$ENDIF} implementation end.");
  EXPECT_EQ(errors, (std::vector<std::string>{"InvalidTypeKind found ;"}));
}

// Nesting beyond any real code is reported once it passes the limit, and
// the parse ends without running out of stack.
TEST(GrammarError, DeepNestingIsReported) {
  const std::string parens = "program P; begin X := " + std::string(100000, '(') + "1" + std::string(100000, ')') +
                             "; end.";
  TParseOutcome r = ParseText(parens);
  EXPECT_EQ(r.FirstError().substr(0, 27), "InvalidParseFile found ( @ ");
  std::string ifs = "program P; begin ";
  for (int i = 0; i < 50000; ++i) ifs += "if A then ";
  TParseOutcome s = ParseText(ifs + "X := 1 end.");
  // One budget counts statements and the expressions in them together: the
  // level that passes it is the condition of an if.
  EXPECT_EQ(s.FirstError().substr(0, 23), "InvalidParseFile found ");
  // Real nesting stays well inside the limit.
  EXPECT_EQ(ParseText("program P; begin X := " + std::string(200, '(') + "1" + std::string(200, ')') + " end.")
                .FirstError(),
            "");
}

}  // namespace
