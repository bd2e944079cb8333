// Scanning: token kinds and texts, keywords, positions, messages, comments.
#include <gtest/gtest.h>

#include "LexerTestSupport.h"

TEST(TokenKinds, NamesComeFromTheOneList) {
  EXPECT_EQ(TokenKindText(ptBegin), u"Begin");
  EXPECT_EQ(TokenKindText(ptSemiColon), u"SemiColon");
  EXPECT_EQ(TokenKindName(ptXor), u"ptXor");
  // The names that stand out of alphabetical order keep their ordinals.
  EXPECT_EQ(int(ptFinal), 73);
  EXPECT_EQ(int(ptExperimental), 74);
  EXPECT_EQ(int(ptDelayed), 75);
  EXPECT_EQ(int(ptIfEndDirect), 90);
  EXPECT_EQ(int(ptElseIfDirect), 91);
  EXPECT_EQ(TokenKindText(ptElseIfDirect), u"ElseIfDirect");
  EXPECT_TRUE(IsJunkKind(ptScopedEnumsDirect));
  EXPECT_TRUE(IsJunkKind(ptCRLFCo));
  // Not every directive kind is junk: these three have to stay visible to a caller that steps with
  // NextNoJunk.
  EXPECT_FALSE(IsJunkKind(ptCompDirect));
  EXPECT_FALSE(IsJunkKind(ptIncludeDirect));
  EXPECT_FALSE(IsJunkKind(ptResourceDirect));
}

// Tokens is written in the form Summary returns, so blanks between tokens leave no trace in it,
// while line breaks appear as CRLF entries.
struct TTokenCase {
  const char* Source;
  const char* Tokens;
};

TEST(Scanner, TokenKindsAndExtents) {
  // A point makes a number a Float, an exponent alone does not, and a sign ends the number: 1.5e-3
  // gives 1.5e, - and 3. A quoted text is an AsciiChar only with exactly one plain character
  // inside; '''' stays a StringConst although it stands for one quote. The star of (* cannot also
  // close the comment, so (*)*) is a single token. ^M before a semicolon is a character, but
  // ^Integer is a pointer sign and a name. \r\n is one line break, \n\r is two.
  const TTokenCase cases[] = {
      {"1..10", "IntegerConst:1 DotDot:.. IntegerConst:10"},
      {"3.14 2E10 1E5", "Float:3.14 IntegerConst:2E10 IntegerConst:1E5"},
      {"1.5e-3", "Float:1.5e Minus:- IntegerConst:3"},
      {"1_000 4.", "IntegerConst:1_000 Float:4."},
      {"$FF_00 $ %1010_1 %", "IntegerConst:$FF_00 IntegerConst:$ IntegerConst:%1010_1 IntegerConst:%"},
      {"'it''s'", "StringConst:'it''s'"},
      {"'x' '' '''' ''''''", "AsciiChar:'x' StringConst:'' StringConst:'''' StringConst:''''''"},
      {"'a'#13#10'b'", "AsciiChar:'a' AsciiChar:#13 AsciiChar:#10 AsciiChar:'b'"},
      {"#$0D #$ #", "AsciiChar:#$0D AsciiChar:#$ AsciiChar:#"},
      {"#\u0661\u0662x #\uFF11", "AsciiChar:#\u0661\u0662 Identifier:x AsciiChar:#\uFF11"},
      {"(. .) (*)*)x", "SquareOpen:(. SquareClose:.) AnsiComment:(*)*) Identifier:x"},
      {"(a)", "RoundOpen:( Identifier:a RoundClose:)"},
      {"&begin & &&x1 &_", "Identifier:&begin Identifier:& Identifier:&&x1 Identifier:&_"},
      {"^M; ^Integer ^A ^^", "AsciiChar:^M SemiColon:; PointerSymbol:^ Identifier:Integer AsciiChar:^A "
                             "PointerSymbol:^ PointerSymbol:^"},
      {"p^.x", "Identifier:p PointerSymbol:^ Point:. Identifier:x"},
      {":= : <= <> < >= > @@ @", "Assign::= Colon:: LowerEqual:<= NotEqual:<> Lower:< GreaterEqual:>= "
                                 "Greater:> DoubleAddressOp:@@ AddressOp:@"},
      {". ; = , + - * / [ ]", "Point:. SemiColon:; Equal:= Comma:, Plus:+ Minus:- Star:* Slash:/ "
                              "SquareOpen:[ SquareClose:]"},
      {"! ? \\ ~ ` \"", "Symbol:! Symbol:? Symbol:\\ Symbol:~ Symbol:` Symbol:\""},
      {"} | \x7f", "Error:} Unknown:| Unknown:\x7f"},
      {"// c\nx", "SlashesComment:// c CRLF:\n Identifier:x"},
      {"{a\nb}x{}", "BorComment:{a\nb} Identifier:x BorComment:{}"},
      {"a\r\n\n\rb\n\r", "Identifier:a CRLF:\r\n CRLF:\n CRLF:\r Identifier:b CRLF:\n CRLF:\r"},
      {"caf\u00e9 x\u00a0y \u4e2d\u6587", "Identifier:caf\u00e9 Identifier:x\u00a0y Identifier:\u4e2d\u6587"},
      {"\U0001F600x", "Unknown:\U0001F600 Identifier:x"},
      {"a\x01\x1f b", "Identifier:a Identifier:b"},
  };
  for (const TTokenCase& c : cases) EXPECT_EQ(Summary(ScanAll(c.Source)), c.Tokens) << "source: " << c.Source;
}

TEST(Scanner, WhiteSpaceRunIsOneToken) {
  auto t = ScanAll("a \t\x0b\x0c b");
  // ASSERT stops the test here on a wrong count, as the lines below index into the list.
  ASSERT_EQ(t.size(), 3u);
  EXPECT_EQ(t[1].Kind, ptSpace);
  EXPECT_EQ(t[1].Text, " \t\x0b\x0c ");
}

TEST(Scanner, LoneSurrogatesAdvanceOneUnitEach) {
  TpxBasePasLex lex;
  // A low surrogate, a high one before x and a high one at the end: no two of them form a pair.
  lex.SetOrigin(std::u16string(u"\xDC00\xD800x\xD800"));
  std::vector<int32_t> lengths;
  // Lengths are collected instead of texts because a lone surrogate has no valid UTF-8 form to
  // compare. The guard ends the loop if a unit is not consumed.
  for (int guard = 0; lex.TokenID() != ptNull && guard < 10; ++guard, lex.Next()) lengths.push_back(lex.TokenLen());
  EXPECT_EQ(lengths, (std::vector<int32_t>{1, 1, 1, 1}));
}

// The three kinds expected for one word. In each row GenID equals ExID, unless ExID is ptUnknown;
// then it equals TokenID. So read, an identifier with ExID ptRead, has GenID ptRead, while Foo
// falls back to ptIdentifier.
struct TKeywordCase {
  const char* Word;
  TptTokenKind TokenID, ExID, GenID;
};

TEST(Scanner, KeywordsAndDirectiveWords) {
  // The rows cover letter case, digits and near misses. Resourcestring and Stringresource have the
  // same letters in another order, yet only the first is a keyword by TokenID. A leading & takes
  // the keyword meaning away, so &begin is a plain identifier in all three columns.
  const TKeywordCase cases[] = {
      {"begin", ptBegin, ptUnknown, ptBegin},
      {"BEGIN", ptBegin, ptUnknown, ptBegin},
      {"bEgIn", ptBegin, ptUnknown, ptBegin},
      {"read", ptIdentifier, ptRead, ptRead},
      {"Int64", ptIdentifier, ptInt64, ptInt64},
      {"Int32", ptIdentifier, ptInt64, ptInt64},  // any digit matches any digit
      {"Int16", ptIdentifier, ptInt64, ptInt64},
      {"Real12", ptIdentifier, ptReal48, ptReal48},
      {"inline", ptInline, ptInline, ptInline},
      {"Resourcestring", ptResourcestring, ptUnknown, ptResourcestring},
      {"Stringresource", ptIdentifier, ptStringresource, ptStringresource},
      {"Experimental", ptIdentifier, ptExperimental, ptExperimental},
      {"dispinterface", ptDispinterface, ptUnknown, ptDispinterface},
      {"Helper", ptIdentifier, ptHelper, ptHelper},
      {"Add", ptIdentifier, ptAdd, ptAdd},
      {"implementation", ptImplementation, ptUnknown, ptImplementation},
      {"Foo", ptIdentifier, ptUnknown, ptIdentifier},
      {"Ends", ptIdentifier, ptUnknown, ptIdentifier},
      {"Beg1n", ptIdentifier, ptUnknown, ptIdentifier},  // a digit matches no letter
      {"_", ptIdentifier, ptUnknown, ptIdentifier},
      {"Int\u00e94", ptIdentifier, ptUnknown, ptIdentifier},
      {"&begin", ptIdentifier, ptUnknown, ptIdentifier},
  };
  TpxBasePasLex lex;
  for (const TKeywordCase& c : cases) {
    // SetOrigin scans the first token itself, so the checks follow without a call of Next.
    lex.SetOrigin(U(c.Word));
    EXPECT_EQ(S(lex.TokenView()), c.Word);
    EXPECT_EQ(lex.TokenID(), c.TokenID) << c.Word;
    EXPECT_EQ(lex.ExID(), c.ExID) << c.Word;
    EXPECT_EQ(lex.GenID(), c.GenID) << c.Word;
  }
}

TEST(Scanner, VeryLongIdentifierIsOneToken) {
  TpxBasePasLex lex;
  // U+FFEE takes one UTF-16 unit, so the token length must equal the repeat count exactly.
  std::u16string text(200000, u'\uFFEE');
  text += u" x";
  lex.SetOrigin(text);
  EXPECT_EQ(lex.TokenID(), ptIdentifier);
  EXPECT_EQ(lex.TokenLen(), 200000);
  lex.NextNoJunk();
  EXPECT_EQ(lex.Token(), u"x");
}

TEST(Scanner, EmptyAndUnsetTextGiveNullForever) {
  TpxBasePasLex unset;
  // Stepping, reading and moving must all work on a lexer that never got a text, and leave it at
  // ptNull.
  unset.Next();
  EXPECT_EQ(unset.TokenID(), ptNull);
  EXPECT_EQ(unset.Origin(), u"");
  EXPECT_EQ(unset.DirectiveParam(), u"");
  unset.SetRunPos(5);
  EXPECT_EQ(unset.TokenID(), ptNull);

  TpxBasePasLex lex;
  lex.SetOrigin(u"");
  // Next at the end of the text stays there, however often it is called.
  for (int i = 0; i < 3; ++i, lex.Next()) EXPECT_EQ(lex.TokenID(), ptNull);
  // A #0 inside the text ends it.
  lex.SetOrigin(std::u16string(u"a\0b", 3));
  // The length 3 passed above keeps the #0 and the b in the string handed over, so it is the lexer
  // that cuts the text to one unit.
  EXPECT_EQ(lex.Origin(), u"a");
  lex.Next();
  EXPECT_EQ(lex.TokenID(), ptNull);
}

TEST(Scanner, PositionsOfTokensAndLineBreaks) {
  // A token that holds line breaks reports the line after its last break and
  // a column counted from the start of that line (zero or negative).
  auto t = ScanAll("ab\r\n  {x\ny}c\n\n'q'");
  std::vector<TScanned> expected = {
      {ptIdentifier, "ab", {1, 1}},    {ptCRLF, "\r\n", {-1, 2}}, {ptSpace, "  ", {1, 2}},
      {ptBorComment, "{x\ny}", {-2, 3}}, {ptIdentifier, "c", {3, 3}}, {ptCRLF, "\n", {0, 4}},
      {ptCRLF, "\n", {0, 5}},          {ptAsciiChar, "'q'", {1, 5}},
  };
  EXPECT_EQ(t, expected);
}

TEST(Scanner, ClassPropertiesOfTheCurrentToken) {
  TpxBasePasLex lex;
  lex.SetOrigin(u"Int32");
  EXPECT_TRUE(lex.IsOrdIdent());
  EXPECT_TRUE(lex.IsOrdinalType());
  lex.SetOrigin(u"Currency");
  EXPECT_TRUE(lex.IsRealType());
  lex.SetOrigin(u"'s'");
  // One character in quotes scans as ptAsciiChar, which counts as an ordinal value and not as a
  // string.
  EXPECT_TRUE(lex.IsOrdinalType());
  EXPECT_FALSE(lex.IsStringType());
  lex.SetOrigin(u"string");
  EXPECT_TRUE(lex.IsStringType());
  lex.SetOrigin(u"as");
  // The classes overlap: as belongs to both operator groups, so code that tests one first must not
  // take the other as ruled out.
  EXPECT_TRUE(lex.IsMulOperator());
  EXPECT_TRUE(lex.IsRelativeOperator());
  lex.SetOrigin(u"xor");
  EXPECT_TRUE(lex.IsAddOperator());
  lex.SetOrigin(u"OleVariant");
  EXPECT_TRUE(lex.IsVariantType());
  lex.SetOrigin(u"{$R+}");
  EXPECT_TRUE(lex.IsCompilerDirective());
  // A conditional directive does not count as a compiler directive here, unlike the switch {$R+}
  // above.
  lex.SetOrigin(u"{$IF X}");
  EXPECT_FALSE(lex.IsCompilerDirective());
}

TEST(Scanner, FirstInLineAndCharAhead) {
  TpxBasePasLex lex;
  lex.SetOrigin(u" \t x y\r\n  z");
  lex.NextNoJunk();
  EXPECT_EQ(lex.Token(), u"x");
  EXPECT_TRUE(lex.FirstInLine());
  EXPECT_EQ(lex.CharAhead(), u'y');
  // RunPos is the offset just behind the current token: a blank, a tab and a blank take 0 to 2, x
  // is at 3. CharAhead looked past the next blank to y from there.
  EXPECT_EQ(lex.RunPos(), 4);  // CharAhead does not move
  lex.NextNoJunk();
  EXPECT_FALSE(lex.FirstInLine());
  lex.NextNoJunk();
  EXPECT_EQ(lex.Token(), u"z");
  // Only white space lies between the line break and z, so the indent does not matter. NextNoJunk
  // passed over the line break itself.
  EXPECT_TRUE(lex.FirstInLine());
  // With nothing left in the text, #0 stands for the character ahead.
  EXPECT_EQ(lex.CharAhead(), u'\0');
  lex.SetOrigin(u"a");
  EXPECT_TRUE(lex.FirstInLine());
}

TEST(Scanner, StringContent) {
  // The outer quotes go, but a doubled quote inside stays doubled. An unterminated string gives
  // what follows its opening quote. 'x' gives an empty result because it is a character token, as
  // does abc, which is no literal at all.
  const std::pair<const char*, const char*> cases[] = {
      {"'it''s'", "it''s"}, {"''", ""}, {"'abc\n", "abc"}, {"'", ""}, {"'x'", ""}, {"abc", ""},
  };
  TpxBasePasLex lex;
  for (auto [source, content] : cases) {
    lex.SetOrigin(U(source));
    EXPECT_EQ(S(lex.StringContent()), content) << source;
  }
}

TEST(Scanner, RunPosRewindsAndIsClamped) {
  TpxBasePasLex lex;
  lex.SetOrigin(u"alpha beta");
  lex.NextNoJunk();
  EXPECT_EQ(lex.Token(), u"beta");
  // Setting the position scans the token found there at once, so no Next is needed before reading
  // it.
  lex.SetRunPos(0);
  EXPECT_EQ(lex.Token(), u"alpha");
  lex.SetRunPos(-7);
  EXPECT_EQ(lex.Token(), u"alpha");
  // A position beyond the end is cut to the text length, 10 for "alpha beta"; a negative one above
  // became 0.
  lex.SetRunPos(1 << 30);
  EXPECT_EQ(lex.TokenID(), ptNull);
  EXPECT_EQ(lex.RunPos(), 10);
}

TEST(Scanner, DoubleQuotedStringsInAssembler) {
  TpxBasePasLex lex;
  // Set once, the flag has to survive the SetOrigin inside both ScanAll calls below.
  lex.SetAsmCode(true);
  // In the first string the backslash keeps the quote behind it from closing. In the second, the
  // first backslash uses up the other one, so the quote after them does close.
  EXPECT_EQ(Summary(ScanAll(lex, "\"a\\\"b\" \"c\\\\\" x")), "StringDQConst:\"a\\\"b\" StringDQConst:\"c\\\\\" Identifier:x");
  // After an escape the next unit is only tested for the line end and the
  // closing quote: a backslash right after an escape is taken literally.
  EXPECT_EQ(Summary(ScanAll(lex, "\"\\n\\\" y")), "StringDQConst:\"\\n\\\" Identifier:y");
}

// Asm is the lexer's assembler flag for the case. Messages lists the expected reports in order,
// and an empty list means that none may come.
struct TMessageCase {
  const char* Source;
  bool Asm;
  std::vector<TMessageRecord> Messages;
  const char* Tokens;
};

TEST(Scanner, MessagesAndTheirPositions) {
  // An unterminated string is reported where it starts, not where it breaks off: 'abc on the
  // second line gives {3, 2}. In 'a'' the last two quotes are a doubled quote, so nothing closes
  // the string. A backslash before a line break does not carry a string over to the next line.
  // Without the assembler flag a double quote is just a Symbol and raises no message.
  const TMessageCase cases[] = {
      {"x }", false, {{meError, "Illegal character", {3, 1}}}, "Identifier:x Error:}"},
      {"a|\x7f", false, {{meError, "Unknown Character", {2, 1}}, {meError, "Unknown Character", {3, 1}}},
       "Identifier:a Unknown:| Unknown:\x7f"},
      {"a\n  'abc\nb", false, {{meError, "Unterminated string", {3, 2}}},
       "Identifier:a CRLF:\n StringConst:'abc CRLF:\n Identifier:b"},
      {"'a''\r\n", false, {{meError, "Unterminated string", {1, 1}}}, "StringConst:'a'' CRLF:\r\n"},
      {"'", false, {{meError, "Unterminated string", {1, 1}}}, "StringConst:'"},
      {"\"ab", true, {{meError, "Unterminated string", {1, 1}}}, "StringDQConst:\"ab"},
      {"\"a\\\n", true, {{meError, "Unterminated string", {1, 1}}}, "StringDQConst:\"a\\ CRLF:\n"},
      {"'ok' \"q\"", false, {}, "StringConst:'ok' Symbol:\" Identifier:q Symbol:\""},
  };
  for (const TMessageCase& c : cases) {
    // A new lexer for each case keeps the flag and the message handler of one case out of the
    // next.
    TpxBasePasLex lex;
    lex.SetAsmCode(c.Asm);
    std::vector<TMessageRecord> messages;
    // The handler must be in place before ScanAll, since SetOrigin already scans the first token
    // and may report an error in it.
    RecordMessages(lex, messages);
    EXPECT_EQ(Summary(ScanAll(lex, c.Source)), c.Tokens) << c.Source;
    EXPECT_EQ(messages, c.Messages) << c.Source;
  }
}

TEST(Comments, TextsReachTheCommentEvent) {
  TpxBasePasLex lex;
  std::vector<std::string> texts;
  lex.OnComment = [&](TObject* sender, std::u16string_view text) {
    EXPECT_EQ(sender, &lex);
    texts.push_back(S(text));
  };
  EXPECT_EQ(Summary(ScanAll(lex, "{a}(*b\n*)//c\r\n{$DEFINE X}(*$R+*)x")),
            "BorComment:{a} AnsiComment:(*b\n*) SlashesComment://c CRLF:\r\n DefineDirect:{$DEFINE X} "
            "CompDirect:(*$R+*) Identifier:x");
  EXPECT_EQ(texts, (std::vector<std::string>{"a", "b\n", "c"}));
}

TEST(Comments, CutOffByTheEndOfTheText) {
  const std::pair<const char*, const char*> cases[] = {{"x{comment", "comment"}, {"x(*more\n", "more\n"}};
  for (auto [source, text] : cases) {
    TpxBasePasLex lex;
    std::vector<TMessageRecord> messages;
    std::vector<std::string> texts;
    RecordMessages(lex, messages);
    lex.OnComment = [&](TObject*, std::u16string_view t) { texts.push_back(S(t)); };
    lex.SetOrigin(U(source));
    EXPECT_EQ(lex.TokenID(), ptIdentifier);
    lex.Next();
    EXPECT_TRUE(lex.TokenID() == ptBorComment || lex.TokenID() == ptAnsiComment);
    EXPECT_EQ(texts, std::vector<std::string>{text});
    EXPECT_TRUE(messages.empty());
    lex.Next();
    EXPECT_EQ(lex.TokenID(), ptNull);
    lex.Next();
    EXPECT_EQ(lex.TokenID(), ptNull);
    ASSERT_EQ(messages.size(), 2u) << source;
    EXPECT_EQ(messages[0].Msg, "Unexpected file end");
    EXPECT_NE(lex.CommentState(), csNo);
    // A new text starts outside any comment.
    lex.SetOrigin(u"y");
    EXPECT_EQ(lex.TokenID(), ptIdentifier);
  }
}
