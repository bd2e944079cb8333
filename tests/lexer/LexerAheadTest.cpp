// Looking ahead with TpxPasLex, and one lexer taking over another.
#include <gtest/gtest.h>

#include "LexerTestSupport.h"

TEST(Lookahead, SeesTheNextSignificantToken) {
  TpxPasLex lex;
  lex.SetOrigin(u"procedure {c} Foo;");
  lex.InitAhead();
  EXPECT_EQ(lex.AheadTokenID(), ptIdentifier);
  EXPECT_EQ(lex.AheadToken(), u"Foo");
  EXPECT_EQ(lex.TokenID(), ptProcedure);
  lex.InitAhead();
  EXPECT_EQ(lex.AheadToken(), u"Foo");
  lex.AheadNext();
  EXPECT_EQ(lex.AheadTokenID(), ptSemiColon);
  EXPECT_EQ(lex.TokenID(), ptProcedure);
  EXPECT_EQ(lex.RunPos(), 9);
  lex.AheadNext();
  EXPECT_EQ(lex.AheadTokenID(), ptNull);
}

TEST(Lookahead, FollowsConditionalRegionsInItsOwnCopy) {
  TpxPasLex lex;
  lex.AddDefine(u"Y");
  lex.SetOrigin(u"x {$IFDEF X} a {$ELSE} b {$ENDIF} c");
  lex.InitAhead();
  EXPECT_EQ(lex.AheadToken(), u"b");
  lex.AheadNext();
  EXPECT_EQ(lex.AheadToken(), u"c");
  EXPECT_EQ(lex.DefineStack(), 0);
  EXPECT_EQ(lex.AheadLex()->DefineStack(), 0);
  // Inside an inactive region the lookahead starts with the same state.
  lex.SetOrigin(u"{$IFDEF X} a {$ELSE} b {$ENDIF} c");
  lex.NextNoJunk();
  EXPECT_EQ(lex.Token(), u"b");
  lex.InitAhead();
  EXPECT_EQ(lex.AheadToken(), u"c");
  EXPECT_EQ(lex.AheadGenID(), ptIdentifier);
  lex.SetOrigin(u"x read");
  lex.InitAhead();
  EXPECT_EQ(lex.AheadExID(), ptRead);
  EXPECT_EQ(lex.AheadGenID(), ptRead);
}

TEST(Lookahead, EndsWithTheTextOrTheIncludedBuffer) {
  TpxPasLex lex;
  lex.SetOrigin(u"last");
  lex.InitAhead();
  EXPECT_EQ(lex.AheadTokenID(), ptNull);

  struct TOne : TImplements<IIncludeHandler> {
    bool LoadIncludeFile(const std::u16string&, const std::u16string&, std::u16string& Content,
                         std::u16string& FileName) override {
      Content = u"inner";
      FileName = u"one.inc";
      return true;
    }
  };
  lex.SetIncludeHandler(MakeRef<TOne>());
  lex.SetOrigin(u"{$I one.inc} outer");
  EXPECT_EQ(lex.Token(), u"inner");
  lex.InitAhead();
  EXPECT_EQ(lex.AheadTokenID(), ptNull);  // the lookahead sees only the shared buffer
  // The main lexer leaves and frees the included buffer: the lookahead's
  // shared text stays readable.
  lex.NextNoJunk();
  EXPECT_EQ(lex.Token(), u"outer");
  EXPECT_EQ(lex.AheadLex()->Origin(), u"inner\r\n");
  EXPECT_EQ(lex.AheadLex()->TokenPos(), 7);
}

TEST(Lookahead, ReattachesToANewText) {
  TpxPasLex lex;
  lex.SetOrigin(u"a b");
  lex.InitAhead();
  lex.SetOrigin(u"c d");
  EXPECT_EQ(lex.AheadLex()->Origin(), u"c d");
  lex.InitAhead();
  EXPECT_EQ(lex.AheadToken(), u"d");
}

TEST(TakeOver, InitFromContinuesWhereTheOtherStands) {
  TpxPasLex main;
  main.AddDefine(u"D");
  main.SetOrigin(u"first\n{ two\n lines } second {$IFDEF D}{$IFDEF X}\nthird");
  main.NextNoJunk();
  ASSERT_EQ(main.Token(), u"second");
  main.Next();  // the blank
  main.Next();  // {$IFDEF D}
  main.Next();  // {$IFDEF X}: a region opens
  ASSERT_EQ(main.DefineStack(), 1);

  TpxPasLex other;
  other.InitFrom(main);
  EXPECT_EQ(other.TokenID(), main.TokenID());
  EXPECT_EQ(other.RunPos(), main.RunPos());
  EXPECT_EQ(other.Token(), u"");
  EXPECT_EQ(other.DefineStack(), 1);
  EXPECT_TRUE(other.IsDefined(u"D"));
  main.Next();
  other.Next();
  EXPECT_EQ(other.TokenID(), main.TokenID());
  EXPECT_EQ(other.PosXY(), main.PosXY());
  main.Next();
  other.Next();
  EXPECT_EQ(other.Token(), u"third");
  EXPECT_EQ(other.PosXY(), main.PosXY());
  EXPECT_EQ(other.PosXY(), (TTokenPoint{1, 4}));
  EXPECT_TRUE(other.IsJunk());

  // The other lexer's new text leaves the copy's text in place.
  main.SetOrigin(u"new");
  other.SetRunPos(0);
  EXPECT_EQ(other.Token(), u"first");
}

TEST(TakeOver, AtTheEndOfTheText) {
  TpxBasePasLex main;
  main.SetOrigin(u"a");
  TpxBasePasLex other;
  other.InitFrom(main);
  EXPECT_EQ(other.TokenID(), ptIdentifier);
  other.Next();
  EXPECT_EQ(other.TokenID(), ptNull);
}

TEST(TakeOver, AnIncludeMetByTheFirstScanIsLeftBehind) {
  // The taking-over lexer has an include handler of its own and its first
  // scan meets an include directive: the position it takes over still
  // belongs to the other lexer's text.
  struct TOne : TImplements<IIncludeHandler> {
    bool LoadIncludeFile(const std::u16string&, const std::u16string&, std::u16string& Content,
                         std::u16string& FileName) override {
      Content = u"q";
      FileName = u"one.inc";
      return true;
    }
  };
  TpxBasePasLex main;
  main.SetOrigin(u"a_rather_long_first_identifier {$I one.inc} b");
  main.Next();  // the blank before the directive
  TpxBasePasLex other;
  other.SetIncludeHandler(MakeRef<TOne>());
  other.InitFrom(main);
  EXPECT_EQ(other.Buffer()->Next, nullptr);
  EXPECT_EQ(other.TokenID(), ptSpace);
  EXPECT_EQ(other.RunPos(), main.RunPos());
  EXPECT_EQ(other.Token(), u"");
  std::vector<std::string> tokens;
  for (other.NextNoJunk(); other.TokenID() != ptNull && tokens.size() < 5; other.NextNoJunk())
    tokens.push_back(S(other.Token()));
  EXPECT_EQ(tokens, (std::vector<std::string>{"q", "b"}));
}

TEST(TakeOver, AHandlerThatStepsOnDuringTheFirstScan) {
  // The first scan meets a directive whose handler moves on past the
  // position taken over afterwards: the token text is then empty.
  TpxBasePasLex main;
  main.SetOrigin(u"a {$IFDEF X} b c");
  main.Next();  // the blank before the directive
  TpxBasePasLex other;
  int fired = 0;
  other.OnIfDefDirect = [&fired](TpxBasePasLex* sender) {
    ++fired;
    sender->NextNoJunk();
  };
  other.InitFrom(main);
  EXPECT_EQ(fired, 1);
  EXPECT_EQ(other.TokenID(), ptSpace);
  EXPECT_EQ(other.RunPos(), main.RunPos());
  EXPECT_GT(other.TokenPos(), other.RunPos());
  EXPECT_EQ(other.Token(), u"");
  EXPECT_EQ(other.StringContent(), u"");
  EXPECT_EQ(other.DefineStack(), 0);
  other.Next();
  EXPECT_EQ(other.TokenID(), ptNull);  // its handler stepped over the inactive region
  EXPECT_EQ(fired, 2);
}
