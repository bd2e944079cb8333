/*
 * Runs short texts through the extended parser and checks how its name lists rebuild names from
 * the tokens that pass. Each test assigns Script, which RunText calls with the first token already
 * current, and the script then moves on by hand with AdvanceToken. BeginName opens a name at the
 * current token, later advances add the tokens they pass, and EndName closes it. The lists sit on
 * NameListStack, whose bottom list is there without a push.
 */
#include <gtest/gtest.h>

#include "ParserProbe.h"
#include "SyntaxTree.PasParserEx.h"

namespace {

using TExProbe = TScriptedParser<TpxSimplePasParEx>;
using TNameList = TpxSimplePasParEx::TNameList;

TEST(NameListTest, WithoutNamesTheParserOnlyAdvances) {
  TExProbe parser;
  std::vector<std::string> tokens;
  parser.Script = [&tokens](TExProbe& p) { tokens = p.Rest(); };
  parser.RunText(u"uses a, b;");
  EXPECT_EQ(tokens, (std::vector<std::string>{"uses", "a", ",", "b", ";"}));
  ASSERT_EQ(parser.NameListStack().Count(), 1);
  TNameList* list = parser.NameListStack().PeekNames();
  EXPECT_TRUE(list->AutoCreated());
  EXPECT_EQ(list->Count(), 0);
  // An empty list gives null here, so LastItem needs a check before it is followed.
  EXPECT_EQ(list->LastItem(), nullptr);
  EXPECT_TRUE(parser.LowerCaseNames());
}

TEST(NameListTest, ADottedNameIsRebuiltFromItsTokens) {
  TExProbe parser;
  std::u16string original, lower, after;
  size_t tokenCount = 0;
  parser.Script = [&](TExProbe& p) {
    p.AdvanceToken();  // on "System"
    TNameList* names = p.NameListStack().PeekNames();
    names->BeginName();
    for (int i = 0; i < 3; ++i) p.AdvanceToken();  // System, ".", Classes
    EXPECT_EQ(p.TokenID(), ptSemiColon);
    names->EndName();
    original = names->LastOriginalName();
    lower = names->LastName();
    tokenCount = names->LastItem()->TokenList().size();
    // The parser moves on to x and then y, which shows that a closed name takes no more tokens.
    p.AdvanceToken();
    p.AdvanceToken();
    after = names->LastOriginalName();
  };
  parser.RunText(u"uses System {c}\n . Classes; x y");
  EXPECT_EQ(original, u"System.Classes");
  EXPECT_EQ(lower, u"system.classes");
  EXPECT_EQ(after, u"System.Classes");
  // The opening token, offered again by the first advance, is recorded once.
  EXPECT_EQ(tokenCount, 3u);
}

TEST(NameListTest, TokensKeepTheirPlaces) {
  TExProbe parser;
  parser.Script = [](TExProbe& p) {
    TNameList* names = p.NameListStack().PeekNames();
    names->BeginName();
    p.AdvanceToken();
    p.AdvanceToken();
    names->EndName();
    const auto& tokens = names->Items(0)->TokenList();
    ASSERT_EQ(tokens.size(), 2u);
    EXPECT_EQ(tokens[1].TokenPoint(), (TTokenPoint{3, 2}));
    EXPECT_EQ(tokens[1].TokenPos(), 6);
    EXPECT_EQ(tokens[1].TokenLen(), 1);
    EXPECT_EQ(names->LastItem()->LastNameItemToken(), &tokens[1]);
    EXPECT_TRUE(names->LastItem()->EndNameCalled());
  };
  parser.RunText(u"Ab\r\n  .Cd");
}

TEST(NameListTest, StringHookSeesEveryText) {
  TExProbe parser;
  int calls = 0;
  parser.SetOnHandleString([&calls](std::u16string& s) {
    ++calls;
    s += u"!";
  });
  std::u16string token, original, name;
  parser.Script = [&](TExProbe& p) {
    token = p.Lexer()->Token();
    TNameList* names = p.NameListStack().PeekNames();
    names->BeginName();
    p.AdvanceToken();
    names->EndName();
    original = names->LastOriginalName();
    name = names->LastName();  // once for the original, once lower-cased
  };
  parser.RunText(u"\u00C9T\u00C9");
  EXPECT_EQ(token, u"\u00C9T\u00C9!");
  EXPECT_EQ(original, u"\u00C9T\u00C9!");
  EXPECT_EQ(name, u"\u00E9t\u00E9!!");
  // The token and the original name cost one call each and the lower-cased name two, as the count
  // of exclamation marks shows: 1 + 1 + 2 = 4.
  EXPECT_EQ(calls, 4);

  TExProbe plain;
  plain.SetLowerCaseNames(false);
  plain.Script = [&](TExProbe& p) {
    token = p.Lexer()->Token();
    TNameList* names = p.NameListStack().PeekNames();
    names->BeginName();
    // No advance lies between BeginName and EndName, so the whole name is the token that was
    // current when it was opened.
    names->EndName();
    name = names->LastName();
  };
  plain.RunText(u"Foo");
  EXPECT_EQ(token, u"Foo");
  EXPECT_EQ(name, u"Foo");
}

TEST(NameListTest, EveryOpenNameOnTheStackTakesTheToken) {
  TExProbe parser;
  parser.Script = [](TExProbe& p) {
    auto& stack = p.NameListStack();
    stack.PeekNames()->BeginName();  // "a" in the bottom list
    stack.PushNames(false);
    stack.PeekNames()->BeginName();  // "a" again in the top list
    p.AdvanceToken();
    stack.PeekNames()->EndName();
    p.AdvanceToken();  // "." joins the bottom name only
    p.AdvanceToken();  // and so does "b"
    // ToArray lists the stack from the bottom up, so the auto-created list comes first.
    std::vector<TNameList*> lists = stack.ToArray();
    ASSERT_EQ(lists.size(), 2u);
    EXPECT_TRUE(lists[0]->AutoCreated());
    EXPECT_FALSE(lists[1]->AutoCreated());
    // The bottom name is still open, yet its text can be read. It holds a, the dot and b, but not
    // c, which is current and has not been passed.
    EXPECT_EQ(lists[0]->LastOriginalName(), u"a.b");
    EXPECT_EQ(lists[1]->LastOriginalName(), u"a");
    // ExtractNames takes the top list off the stack and hands its ownership to the caller, so
    // lists[1] stays valid as long as taken does.
    std::unique_ptr<TNameList> taken = stack.ExtractNames();
    EXPECT_EQ(taken.get(), lists[1]);
    EXPECT_EQ(stack.Count(), 1);
    stack.PushNames(false);
    stack.PopNames();
    EXPECT_EQ(stack.PeekNames(), lists[0]);
  };
  parser.RunText(u"a . b c");
}

TEST(NameListTest, LexerWrapperGivesFileAndPosition) {
  TExProbe parser;
  parser.Script = [](TExProbe& p) {
    p.AdvanceToken();
    EXPECT_EQ(p.Lexer()->PosXY(), (TTokenPoint{4, 1}));
    EXPECT_TRUE(p.Lexer()->FileName().empty());
    // The extended parser's Lexer gives a wrapper, so the qualified call is needed to reach the
    // plain lexer and compare it with the wrapped one.
    EXPECT_EQ(p.Lexer()->Lexer(), p.TpxSimplePasPar::Lexer());
  };
  parser.RunText(u"ab cd");
}

}  // namespace
