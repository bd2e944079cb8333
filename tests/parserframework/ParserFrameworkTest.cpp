/*
 * Checks what the grammar rules rest on: expecting tokens, reporting errors, following conditional
 * directives, stepping over junk and looking ahead. The tests that parse assign Script, which
 * RunText calls at the start of the text, so the parser's methods can be driven one at a time
 * without a grammar. RecordMessages installs the receiver that fills Messages; without it a
 * mismatch passes silently. The end of the text is different: where a token is expected there,
 * ESyntaxError is thrown instead of a message being sent.
 */
#include <gtest/gtest.h>

#include <typeinfo>

#include "ParserProbe.h"

namespace {

TEST(ParserFrameworkTest, ExpectTokenReportsAMissingTokenAndStays) {
  TProbeParser parser;
  parser.RecordMessages();
  parser.Script = [](TProbeParser& p) {
    // This one matches and moves on to end; the next does not match, so it reports and leaves end
    // current.
    p.ExpectToken(ptBegin);
    p.ExpectToken(ptSemiColon);
  };
  parser.RunText(u"begin\n  end.");
  ASSERT_EQ(parser.Messages.size(), 1u);
  EXPECT_EQ(parser.Messages[0], (TRecordedMessage{meError, "'SemiColon' expected found 'end'", 3, 2}));
  EXPECT_EQ(parser.Senders[0], &parser);
  EXPECT_EQ(parser.TokenID(), ptEnd);
}

TEST(ParserFrameworkTest, ExpectDirectiveWordComparesTheDirectiveKind) {
  TProbeParser parser;
  parser.RecordMessages();
  parser.Script = [](TProbeParser& p) {
    p.ExpectDirectiveWord(ptRead);   // read
    p.ExpectDirectiveWord(ptWrite);  // x
  };
  parser.RunText(u"read x");
  ASSERT_EQ(parser.Messages.size(), 1u);
  // At a wrong token the directive's name carries the EX: prefix; at the end of the text the same
  // method throws with the bare name.
  EXPECT_EQ(parser.Messages[0], (TRecordedMessage{meError, "'EX:Write' expected found 'x'", 6, 1}));
  EXPECT_EQ(parser.Current(), "x");
}

TEST(ParserFrameworkTest, EndOfTextWhereATokenIsExpectedRaises) {
  struct TCase {
    const char* Name;
    std::function<void(TProbeParser&)> Expect;
    const char* Message;
  };
  const TCase cases[] = {
      {"ExpectToken", [](TProbeParser& p) { p.ExpectToken(ptSemiColon); }, "'SemiColon' expected found 'end of file'"},
      {"ExpectDirectiveWord", [](TProbeParser& p) { p.ExpectDirectiveWord(ptRead); },
       "'Read' expected found 'end of file'"},
      {"ExpectTokenFatal", [](TProbeParser& p) { p.ExpectTokenFatal(ptEnd); }, "'End' expected found 'end of file'"},
      {"OptionalSemicolon", [](TProbeParser& p) { p.OptionalSemicolon(); }, "'SemiColon' expected found 'end of file'"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TProbeParser parser;
    parser.RecordMessages();
    parser.Script = [&c](TProbeParser& p) {
      p.AdvanceToken();  // past "x"
      c.Expect(p);
    };
    try {
      parser.RunText(u"x\n  ");
      ADD_FAILURE() << "no exception";
    } catch (const ESyntaxError& e) {
      EXPECT_EQ(e.Message(), c.Message);
      EXPECT_EQ(e.PosXY(), (TTokenPoint{3, 2}));  // where the text ends
    }
    // The error leaves only as an exception; the installed receiver does not get it as well.
    EXPECT_TRUE(parser.Messages.empty());
  }
}

TEST(ParserFrameworkTest, ExpectTokenFatalRaisesAtAnUnexpectedToken) {
  TProbeParser parser;
  parser.Script = [](TProbeParser& p) {
    p.ExpectTokenFatal(ptUnit);
    // Where ExpectToken would report and stay, the fatal form throws at any mismatch, not just at
    // the end of the text. Foo starts at column 7, behind four letters and two spaces.
    p.ExpectTokenFatal(ptSemiColon);
  };
  try {
    parser.RunText(u"unit  Foo;");
    FAIL() << "no exception";
  } catch (const ESyntaxError& e) {
    EXPECT_EQ(e.Message(), "'SemiColon' expected found 'Foo'");
    EXPECT_EQ(e.PosXY(), (TTokenPoint{7, 1}));
  }
}

TEST(ParserFrameworkTest, SynErrorNamesTheKindAndTheTokenWithoutAdvancing) {
  TProbeParser parser;
  parser.RecordMessages();
  parser.Script = [](TProbeParser& p) {
    p.AdvanceToken();
    p.SynError(InvalidRelativeOperator);
    p.SynError(vchInvalidIncludeFile);
  };
  parser.RunText(u"a ;");
  // Both messages carry the same place, column 3, because SynError leaves the semicolon current.
  // The text is the name of the error kind followed by the token found.
  EXPECT_EQ(parser.Messages, (std::vector<TRecordedMessage>{{meError, "InvalidRelativeOperator found ;", 3, 1},
                                                            {meError, "vchInvalidIncludeFile found ;", 3, 1}}));
  EXPECT_EQ(parser.TokenID(), ptSemiColon);
}

TEST(ParserFrameworkTest, OptionalSemicolonBeforeClosingWords) {
  for (const char16_t* text : {u"end", u"else", u"until", u")", u"except", u"finally", u"finalization"}) {
    SCOPED_TRACE(Utf16ToUtf8(text));
    TProbeParser parser;
    parser.RecordMessages();
    TptTokenKind before = ptNone;
    parser.Script = [&before](TProbeParser& p) {
      before = p.TokenID();
      // Before these words the semicolon may be left out: nothing is reported, and the word stays
      // current for the rule that has to read it.
      p.OptionalSemicolon();
    };
    parser.RunText(text);
    EXPECT_TRUE(parser.Messages.empty());
    EXPECT_EQ(parser.TokenID(), before);
  }

  TProbeParser parser;
  parser.RecordMessages();
  parser.Script = [](TProbeParser& p) {
    p.OptionalSemicolon();  // ";" consumed
    p.OptionalSemicolon();  // "x" reported
  };
  parser.RunText(u"; x");
  EXPECT_EQ(parser.Messages, (std::vector<TRecordedMessage>{{meError, "'SemiColon' expected found 'x'", 3, 1}}));
}

TEST(ParserFrameworkTest, WithoutReceiverMismatchesPassQuietly) {
  TProbeParser parser;
  parser.Script = [](TProbeParser& p) {
    p.ExpectToken(ptSemiColon);
    p.ExpectDirectiveWord(ptRead);
    p.SynError(InvalidNumber);
    p.OptionalSemicolon();
    p.AdvanceToken();
  };
  EXPECT_NO_THROW(parser.RunText(u"x"));
  // None of the four mismatches moved the parser, so the single advance from x is what reaches the
  // end of the text.
  EXPECT_EQ(parser.TokenID(), ptNull);
}

TEST(ParserFrameworkTest, UnsupportedDirectivesAreReportedAndSkipped) {
  TProbeParser parser;
  parser.RecordMessages();
  std::vector<std::string> tokens;
  parser.Script = [&tokens](TProbeParser& p) { tokens = p.Rest(); };
  // $IFOPT opens a region that counts as false.
  parser.RunText(u"a {$IFOPT R+} b {$ELSE} c {$ENDIF}\n{$R *.res} d {$WARNINGS OFF} e");
  EXPECT_EQ(tokens, (std::vector<std::string>{"a", "c", "d", "e"}));
  // The $ELSE and $ENDIF that belong to the $IFOPT bring no message of their own. Since the region
  // counts as false, b is skipped and c is read.
  EXPECT_EQ(parser.Messages, (std::vector<TRecordedMessage>{
                                 {meNotSupported, "Currently not supported {$IFOPT R+}", 3, 1},
                                 {meNotSupported, "Currently not supported {$R *.res}", 1, 2},
                                 {meNotSupported, "Currently not supported {$WARNINGS OFF}", 14, 2},
                             }));
}

// Records the directive events and the advances a subclass sees.
class TDirectiveProbe : public TProbeParser {
 public:
  std::vector<std::string> Events;
  int Advances = 0;
  // Virtual, so it also counts the advances the base class makes from within its directive
  // handlers, not just those of the script.
  void AdvanceToken() override {
    ++Advances;
    TProbeParser::AdvanceToken();
  }
  void HandleIfDefDirective(TpxBasePasLex* Sender) override {
    // Logged before the base call, because the base handler may advance onto the next directive,
    // whose handler would then log ahead of this one.
    Events.push_back("ifdef");
    TProbeParser::HandleIfDefDirective(Sender);
  }
  void HandleDefineDirective(TpxBasePasLex* Sender) override {
    Events.push_back("define");
    // The base handler does the actual defining; without this call X would stay undefined and the
    // $IFDEF X after it would skip b.
    TProbeParser::HandleDefineDirective(Sender);
  }
  void HandleEndIfDirective(TpxBasePasLex* Sender) override {
    Events.push_back("endif");
    TProbeParser::HandleEndIfDirective(Sender);
  }
};

TEST(ParserFrameworkTest, ConditionalDirectivesReachOverridesAndSkipInactiveText) {
  TDirectiveProbe parser;
  parser.RecordMessages();
  std::vector<std::string> tokens;
  parser.Script = [&tokens](TProbeParser& p) { tokens = p.Rest(); };
  parser.RunText(u"a {$DEFINE X} {$IFDEF X} b {$ELSE} c {$ENDIF} {$IFNDEF X} d {$ENDIF} e");
  EXPECT_EQ(tokens, (std::vector<std::string>{"a", "b", "e"}));
  // $ELSE and $IFNDEF are missing because the probe does not override their handlers. Both $ENDIF
  // close a skipped region, around c and around d, and still reach the handler.
  EXPECT_EQ(parser.Events, (std::vector<std::string>{"define", "ifdef", "endif", "endif"}));
  EXPECT_TRUE(parser.Messages.empty());
  // The conditional handlers move on through AdvanceToken: more advances
  // than the three the script made for a, b and e.
  EXPECT_GT(parser.Advances, 3);
  EXPECT_TRUE(parser.IsDefined(u"X"));
}

// Records which junk rule HandleJunkToken chose; each steps over its token.
class TJunkProbe : public TProbeParser {
 public:
  // Holds the last rule recorded and stays empty when HandleJunkToken chose none.
  std::string Rule;
  void Record(const char* rule) {
    Rule = rule;
    // Steps with the lexer and not with AdvanceToken, so exactly one token is passed and the cases
    // can check what follows it.
    Lexer()->Next();
  }
  void AnsiCommentRun() override { Record("AnsiCommentRun"); }
  void BorCommentRun() override { Record("BorCommentRun"); }
  void SlashesCommentToken() override { Record("SlashesCommentToken"); }
  void SpaceRun() override { Record("SpaceRun"); }
  void LineBreakRun() override { Record("LineBreakRun"); }
  void CommentLineBreakRun() override { Record("CommentLineBreakRun"); }
  void OptionalAttributes() override { Record("OptionalAttributes"); }
};

TEST(ParserFrameworkTest, HandleJunkTokenDispatchesLeadingJunk) {
  struct TCase {
    const char16_t* Text;
    const char* Rule;
    int32_t Pos, Len;  // the token current afterwards
  };
  // One call deals with one piece of junk. After the // comment the line break at offset 4 is
  // current, though it is junk too, while \r\n counts as a single token and leads straight to
  // offset 2. Text that starts with unit calls no rule and does not move.
  const TCase cases[] = {
      {u"unit", "", 0, 4},
      {u"(* c *)unit", "AnsiCommentRun", 7, 4},
      {u"{ c }unit", "BorCommentRun", 5, 4},
      {u"// c\nunit", "SlashesCommentToken", 4, 1},
      {u"   unit", "SpaceRun", 3, 4},
      {u"\r\nunit", "LineBreakRun", 2, 4},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(Utf16ToUtf8(c.Text));
    TJunkProbe parser;
    parser.Script = [](TProbeParser& p) { p.HandleJunkToken(); };
    parser.RunText(c.Text);
    EXPECT_EQ(parser.Rule, c.Rule);
    EXPECT_EQ(parser.LastNoJunkPos(), c.Pos);
    EXPECT_EQ(parser.LastNoJunkLen(), c.Len);
  }
}

TEST(ParserFrameworkTest, HandleJunkTokenInsideAnInactiveRegion) {
  // The lexer is made to stop inside the region (the parser's own handler
  // would skip it): a bracket there goes to OptionalAttributes, any other
  // junk is stepped over with the lexer.
  struct TCase {
    const char16_t* Text;
    const char* Rule;
    int32_t Pos;
  };
  // The directive takes offsets 0 to 11, so the bracket or the first x stands at 12. One step from
  // there gives 13 in both cases: the x behind the bracket, or the blank behind x.
  const TCase cases[] = {
      {u"{$IFNDEF ON}[x]{$ENDIF}", "OptionalAttributes", 13},
      {u"{$IFNDEF ON}x y{$ENDIF}", "", 13},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(Utf16ToUtf8(c.Text));
    TJunkProbe parser;
    // With ON defined, $IFNDEF ON is false and the text behind it is inactive.
    parser.AddDefine(u"ON");
    parser.Lexer()->OnIfNDefDirect = [](TpxBasePasLex* sender) { sender->Next(); };
    parser.Script = [](TProbeParser& p) { p.HandleJunkToken(); };
    parser.RunText(c.Text);
    EXPECT_EQ(parser.Rule, c.Rule);
    EXPECT_EQ(parser.LastNoJunkPos(), c.Pos);
    EXPECT_EQ(parser.LastNoJunkLen(), 1);
  }
}

class TLookaheadProbe : public TProbeParser {
 public:
  // The pointer is only lent: AheadParse keeps ownership, and the parser uses the same object
  // again for later lookaheads.
  TpxSimplePasPar* Ahead() const { return AheadParse.get(); }
};

TEST(ParserFrameworkTest, LookaheadParserIsAPlainParserOverTheSameState) {
  TLookaheadProbe parser;
  parser.RecordMessages();
  parser.AddDefine(u"LIVE");
  std::vector<std::string> seen;
  parser.Script = [&seen](TProbeParser& base) {
    // Script is declared for the base class. The cast holds because the parser that runs the
    // script is the TLookaheadProbe it was assigned to.
    auto& p = static_cast<TLookaheadProbe&>(base);
    p.AdvanceToken();  // on "("
    p.InitAheadParse();
    TpxSimplePasPar* ahead = p.Ahead();
    ASSERT_NE(ahead, nullptr);
    // The lookahead has the plain type even though the main parser is a subclass, so overrides
    // made in a subclass do not run while looking ahead.
    EXPECT_EQ(typeid(*ahead), typeid(TpxSimplePasPar));
    EXPECT_FALSE(ahead->OnMessage);
    EXPECT_EQ(ahead->TokenID(), ptRoundOpen);
    for (int i = 0; i < 2; ++i) {
      ahead->AdvanceToken();  // the inactive region is skipped with the copied defines
      seen.push_back(Utf16ToUtf8(ahead->Lexer()->Token()));
    }
    ahead->ExpectToken(ptComma);  // a mismatch reported nowhere
    // The lookahead has gone on to the semicolon, but the main parser still stands on its bracket.
    EXPECT_EQ(p.TokenID(), ptRoundOpen);

    p.InitAheadParse();  // the same parser, set afresh
    EXPECT_EQ(p.Ahead(), ahead);
    EXPECT_EQ(ahead->TokenID(), ptRoundOpen);
    // The three advances pass x and the semicolon and arrive at the end of the text.
    for (int i = 0; i < 3; ++i) ahead->AdvanceToken();
    // Having no receiver silences mismatches only; at the end of the text a lookahead still
    // throws, and the exception reaches the code that drives it.
    EXPECT_THROW(ahead->ExpectToken(ptSemiColon), ESyntaxError);
    EXPECT_EQ(p.TokenID(), ptRoundOpen);
  };
  parser.RunText(u"a ( {$IFNDEF LIVE} y {$ENDIF} x ;");
  EXPECT_EQ(seen, (std::vector<std::string>{"x", ";"}));
  EXPECT_TRUE(parser.Messages.empty());
}

TEST(ParserFrameworkTest, SyntaxErrorConstructors) {
  ESyntaxError plain = ESyntaxError::Create(u"oops");
  // A column and line of -1 mean that no position was given.
  EXPECT_EQ(plain.PosXY(), (TTokenPoint{-1, -1}));
  ESyntaxError formatted = ESyntaxError::CreateFmt(SExpected, {u"End", u"x"});
  EXPECT_EQ(formatted.Message(), "'End' expected found 'x'");
  EXPECT_EQ(formatted.PosXY(), (TTokenPoint{-1, -1}));
  ESyntaxError placed = ESyntaxError::CreatePos(u"here", {4, 9});
  EXPECT_EQ(placed.PosXY(), (TTokenPoint{4, 9}));
  placed.SetPosXY({1, 2});
  EXPECT_EQ(placed.PosXY(), (TTokenPoint{1, 2}));
  // Each %s takes the next argument in order, and a doubled percent sign comes out as one.
  EXPECT_EQ(FormatText(u"100%% of %s", {u"it"}), u"100% of it");
}

TEST(ParserFrameworkTest, RuleSlotsFollowTheirList) {
  // Fixed slots near the start, in the middle and at the end catch a rule that is added, removed
  // or moved ahead of them, since that would shift the names behind it.
  EXPECT_EQ(GrammarRuleNames[0], u"PropertyAccessSpecifier");
  EXPECT_EQ(GrammarRuleNames[182], u"SourceFile");
  EXPECT_EQ(GrammarRuleNames[310], u"ArgumentValue");
  EXPECT_EQ(ParseErrorName(InvalidAdditiveOperator), u"InvalidAdditiveOperator");
  EXPECT_EQ(ParseErrorName(vchInvalidCircuit), u"vchInvalidCircuit");
}

}  // namespace

TEST(ParserFrameworkTest, BracketDepthFollowsTheParseNotEarlierOnes) {
  TLookaheadProbe parser;
  std::vector<bool> inRound;
  parser.Script = [&inRound](TProbeParser& base) {
    auto& p = static_cast<TLookaheadProbe&>(base);
    p.InitAheadParse();
    // The bracket is never closed here, so the lookahead parser is left with a depth that the next
    // InitAheadParse has to replace.
    p.Ahead()->OpenParenthesis();  // a lookahead that stops inside its brackets
    inRound.push_back(p.Ahead()->InRound());
    p.InitAheadParse();  // the next lookahead starts where the main parser is
    inRound.push_back(p.Ahead()->InRound());
    // Now the main parser itself is inside a bracket, and a fresh lookahead must take over that
    // depth instead of starting at zero.
    p.OpenParenthesis();
    p.InitAheadParse();
    inRound.push_back(p.Ahead()->InRound());
  };
  parser.RunText(u"( ( x");
  EXPECT_EQ(inRound, (std::vector<bool>{true, false, true}));
  EXPECT_TRUE(parser.InRound());
  parser.Script = [&inRound](TProbeParser& p) { inRound.push_back(p.InRound()); };
  // The first run ended with its bracket still open, so a depth carried over would show up as true
  // in this one.
  parser.RunText(u"x");  // a new run starts outside any bracket
  EXPECT_FALSE(inRound.back());
}
