// Look aheads take the main lexer's defines at every use: a change of the
// main lexer's set shows in the next look ahead, and a define that a look
// ahead met stays its own.
#include <gtest/gtest.h>

#include "PasParser.Lexer.h"
#include "System.SysUtils.h"

namespace {

std::string AheadToken(TpxPasLex& lex) {
  lex.InitAhead();
  return Utf16ToUtf8(lex.AheadToken());
}

TEST(LookaheadDefines, FollowTheMainLexer) {
  TpxPasLex lex;
  lex.AddDefine(u"A");
  lex.SetOrigin(u"x {$IFDEF A} a {$ELSE} b {$ENDIF} {$DEFINE A}");
  EXPECT_EQ(AheadToken(lex), "a");
  lex.RemoveDefine(u"A");
  EXPECT_EQ(AheadToken(lex), "b");
  lex.AddDefine(u"A");
  EXPECT_EQ(AheadToken(lex), "a");
  lex.ClearDefines();
  EXPECT_EQ(AheadToken(lex), "b");
  // The look ahead runs into {$DEFINE A}: its own set has A, the main one not.
  lex.AheadNext();
  lex.AheadNext();
  EXPECT_EQ(lex.AheadTokenID(), ptNull);
  EXPECT_FALSE(lex.IsDefined(u"A"));
  EXPECT_EQ(AheadToken(lex), "b");
}

TEST(LookaheadDefines, InitFromTakesTheCurrentSet) {
  TpxPasLex main;
  main.SetOrigin(u"x {$IFDEF A} a {$ELSE} b {$ENDIF}");
  TpxPasLex copy;
  copy.InitFrom(main);
  copy.NextNoJunk();
  EXPECT_EQ(Utf16ToUtf8(copy.Token()), "b");
  main.AddDefine(u"A");
  copy.InitFrom(main);
  copy.NextNoJunk();
  EXPECT_EQ(Utf16ToUtf8(copy.Token()), "a");
  copy.AddDefine(u"B");
  copy.InitFrom(main);
  EXPECT_FALSE(copy.IsDefined(u"B"));
  EXPECT_TRUE(copy.IsDefined(u"A"));
}

}  // namespace
