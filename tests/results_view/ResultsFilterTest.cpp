// Filtering the results by a regular expression, and the expression engine's
// bounds.
#include <gtest/gtest.h>

#include "ResultsViewSupport.h"
#include "System.RegularExpressions.h"
#include "Vcl.Dialogs.h"

using enum TResultType;

namespace {

// The keys of the tests whose visibility flag is set, in pre-order.
std::string VisibleTests(TTestResultsFrame& f, TBaseVirtualTree& tree) {
  std::string out;
  for (PVirtualNode n = tree.GetFirst(); n; n = tree.GetNext(n))
    if (TTestResultsFrame::GetNodeKind(tree, n) == TNodeKind::nkTest && tree.IsVisible(n))
      out += (out.empty() ? "" : " ") + TTestResultsFrame::GetNodeResult(n)->TestKey;
  return out;
}

class ResultsFilter : public testing::Test {
 protected:
  ResultsFilter() {
    // Dialogs that earlier tests of this program showed are theirs.
    TDialogHost::Instance().Clear();
    f.ClearResults();
    f.AddResults({Result(Passed, "Proj.Alpha", "TestOne"), Result(Passed, "Proj.Alpha", "TestTwo"),
                  Result(Failed, "Proj.Beta", "CheckX", "boom"), Result(Passed, "Proj.Gamma", "\xC3\x84rgerTest")});
  }
  void Filter(const std::string& text) { f.FilterEdit.SetText(text); }
  std::string ByType() { return VisibleTests(f, f.ResultsTree); }
  std::string ByFixture() { return VisibleTests(f, f.FixturesTree); }
  TTestResultsFrame f;
};

// Every test: by type the Failed category comes before the Passed one.
const char* const AllByType = "Proj.Beta.CheckX Proj.Alpha.TestOne Proj.Alpha.TestTwo Proj.Gamma.\xC3\x84rgerTest";
const char* const AllByFixture = "Proj.Alpha.TestOne Proj.Alpha.TestTwo Proj.Beta.CheckX Proj.Gamma.\xC3\x84rgerTest";

// Re-filtering matches FixtureName.TestName in the by-type tree and the
// TestKey (Path.TestName) in the by-fixture tree.
TEST_F(ResultsFilter, FilterTexts) {
  struct Case {
    const char* text;
    bool active;
    const char* byType;
    const char* byFixture;
  } cases[] = {
      {"one", true, "Proj.Alpha.TestOne", "Proj.Alpha.TestOne"},
      {"ONE|checkx", true, "Proj.Beta.CheckX Proj.Alpha.TestOne", "Proj.Alpha.TestOne Proj.Beta.CheckX"},
      {"alpha", true, "Proj.Alpha.TestOne Proj.Alpha.TestTwo", "Proj.Alpha.TestOne Proj.Alpha.TestTwo"},
      {"\t alpha \r\n", true, "Proj.Alpha.TestOne Proj.Alpha.TestTwo", "Proj.Alpha.TestOne Proj.Alpha.TestTwo"},
      {"\xC3\xA4rger", true, "Proj.Gamma.\xC3\x84rgerTest", "Proj.Gamma.\xC3\x84rgerTest"},  // Unicode case
      {"proj\\.beta", true, "", "Proj.Beta.CheckX"},         // the path is only in the key
      {"x*", true, "Proj.Beta.CheckX", "Proj.Beta.CheckX"},  // empty matches do not count
      {"^", true, "", ""},
      {"", false, AllByType, AllByFixture},
      {"   ", false, AllByType, AllByFixture},
      {"(", false, AllByType, AllByFixture},  // invalid: no filter, no message
      {"[z-a]", false, AllByType, AllByFixture},
  };
  for (const Case& c : cases) {
    Filter("something else");
    Filter(c.text);
    EXPECT_EQ(f.FilterActive(), c.active) << c.text;
    EXPECT_EQ(ByType(), c.byType) << c.text;
    EXPECT_EQ(ByFixture(), c.byFixture) << c.text;
  }
  EXPECT_TRUE(TDialogHost::Instance().Shown().empty());
}

TEST_F(ResultsFilter, PathNodesFollowTheirTests) {
  Filter("one");
  EXPECT_EQ(Dump(f, f.FixturesTree),
            "[Proj] Failed open\n"
            "  [Alpha] Passed\n"
            "    TestOne Passed\n"
            "    TestTwo Passed hidden\n"
            "  [Beta] Failed hidden open\n"
            "    CheckX Failed hidden open\n"
            "      msg: boom hidden\n"
            "  [Gamma] Passed hidden\n"
            "    \xC3\x84rgerTest Passed hidden\n");
  Filter("");
  EXPECT_EQ(ByFixture(), AllByFixture);
  EXPECT_TRUE(f.FixturesTree.IsVisible(f.FixturesTree.GetLast()));
}

// Nodes made after others went take their places, so a deeper path can lie
// before its parents: every path node still follows the tests below it.
TEST_F(ResultsFilter, PathNodesFollowTestsMadeInFreedPlaces) {
  PVirtualNode proj = f.FixturesTree.GetFirst();
  f.FixturesTree.DeleteNode(proj->FirstChild);  // [Alpha] and its two tests
  f.AddResults({Result(Passed, "Proj.Delta.Deep.Er", "TestThree"), Result(Passed, "Proj.Delta", "TestFour")});
  Filter("three");
  EXPECT_EQ(Dump(f, f.FixturesTree),
            "[Proj] Failed open\n"
            "  [Beta] Failed hidden open\n"
            "    CheckX Failed hidden open\n"
            "      msg: boom hidden\n"
            "  [Gamma] Passed hidden\n"
            "    \xC3\x84rgerTest Passed hidden\n"
            "  [Delta] Passed\n"
            "    [Deep] Passed\n"
            "      [Er] Passed\n"
            "        TestThree Passed\n"
            "    TestFour Passed hidden\n");
  Filter("x$");
  EXPECT_EQ(Dump(f, f.FixturesTree),
            "[Proj] Failed open\n"
            "  [Beta] Failed open\n"
            "    CheckX Failed open\n"
            "      msg: boom\n"
            "  [Gamma] Passed hidden\n"
            "    \xC3\x84rgerTest Passed hidden\n"
            "  [Delta] Passed hidden\n"
            "    [Deep] Passed hidden\n"
            "      [Er] Passed hidden\n"
            "        TestThree Passed hidden\n"
            "    TestFour Passed hidden\n");
}

// A result added while a filter is in force is matched by its test name
// alone; the next re-filter (every end of run) judges it by the full texts.
TEST_F(ResultsFilter, ResultsAddedUnderAFixtureFilterShowAfterTheNextRefilter) {
  Filter("alpha");
  f.AddResults({Result(Passed, "Proj.Alpha", "TestThree")});
  EXPECT_EQ(ByType(), "Proj.Alpha.TestOne Proj.Alpha.TestTwo");
  EXPECT_EQ(ByFixture(), "Proj.Alpha.TestOne Proj.Alpha.TestTwo");
  f.AddResults({Result(Passed, "Proj.Delta", "AlphaLike")});  // its name matches
  EXPECT_EQ(ByType(), "Proj.Alpha.TestOne Proj.Alpha.TestTwo Proj.Delta.AlphaLike");
  f.HandleSkippedTests();
  f.ApplyFilter();
  EXPECT_EQ(ByType(), "Proj.Alpha.TestOne Proj.Alpha.TestTwo Proj.Alpha.TestThree Proj.Delta.AlphaLike");
  EXPECT_EQ(ByFixture(), "Proj.Alpha.TestOne Proj.Alpha.TestTwo Proj.Alpha.TestThree Proj.Delta.AlphaLike");
}

TEST_F(ResultsFilter, FilterAndHiddenTypesTogether) {
  f.SetHidePassed(true);
  Filter("test");
  EXPECT_EQ(ByFixture(), "");  // the matches are all Passed
  EXPECT_EQ(ByType(), "Proj.Alpha.TestOne Proj.Alpha.TestTwo Proj.Gamma.\xC3\x84rgerTest");  // their root hides
  EXPECT_FALSE(f.ResultsTree.IsVisible(f.CategoryNode(Passed)));
  f.SetHidePassed(false);
  EXPECT_EQ(ByFixture(), "Proj.Alpha.TestOne Proj.Alpha.TestTwo Proj.Gamma.\xC3\x84rgerTest");
}

TEST_F(ResultsFilter, HidingTheFilterKeepsItsTextAndShowingBringsItBack) {
  f.SetShowFilter(true);
  EXPECT_TRUE(f.FilterEdit.Visible());
  EXPECT_TRUE(f.FilterEdit.Focused());
  Filter("one");
  EXPECT_EQ(ByType(), "Proj.Alpha.TestOne");
  f.SetShowFilter(false);
  EXPECT_FALSE(f.FilterEdit.Visible());
  EXPECT_FALSE(f.FilterActive());
  EXPECT_EQ(f.FilterEdit.Text(), "one");
  EXPECT_EQ(ByType(), AllByType);
  EXPECT_TRUE(f.ResultsTree.Focused());
  f.SetShowFilter(true);
  EXPECT_TRUE(f.FilterActive());
  EXPECT_EQ(ByType(), "Proj.Alpha.TestOne");
  EXPECT_EQ(f.FilterEdit.SelLength(), 3u);
}

// While the window is not shown nothing can take the focus; the filter is
// applied and dropped all the same.
TEST_F(ResultsFilter, ShowingTheFilterWhileNothingCanTakeTheFocus) {
  Filter("one");
  f.SetShowFilter(false);
  f.SetVisible(false);
  EXPECT_NO_THROW(f.SetShowFilter(true));
  EXPECT_TRUE(f.FilterActive());
  EXPECT_EQ(ByType(), "Proj.Alpha.TestOne");
  EXPECT_NO_THROW(f.SetShowFilter(false));
  EXPECT_FALSE(f.FilterActive());
  EXPECT_EQ(ByType(), AllByType);
}

TEST_F(ResultsFilter, ClearEndsTheFilter) {
  Filter("one");
  f.ClearResults();
  EXPECT_FALSE(f.FilterActive());
  f.AddResults({Result(Passed, "Proj.Alpha", "TestTwo")});
  EXPECT_EQ(ByType(), "Proj.Alpha.TestTwo");
}

TEST(RegEx, CompilesOnceAndMatchesWithTheGivenOptions) {
  TRegEx re("b+c", TRegExOption::roIgnoreCase | TRegExOption::roCompiled);
  EXPECT_TRUE(re.IsMatch("aBBCd"));
  EXPECT_FALSE(re.IsMatch("ac"));
  EXPECT_FALSE(TRegEx("B").IsMatch("b"));
  EXPECT_TRUE(TRegEx("a*").IsMatch("b"));  // an empty match counts unless told otherwise
  EXPECT_FALSE(TRegEx("a*", TRegExOption::roNotEmpty).IsMatch("b"));
  EXPECT_FALSE(TRegEx().IsMatch("anything"));
  EXPECT_THROW(TRegEx("a{2,1}"), ERegularExpressionError);
  // A text that is no well-formed UTF-8 matches nothing; one that is, does.
  struct Case {
    const char* text;
    bool valid;
  } texts[] = {
      {"plain ascii text, longer than eight bytes", true},
      {"\xC3\xA4 \xE2\x82\xAC \xF0\x9F\x98\x80", true},  // 2, 3 and 4 bytes
      {"\xFF\xFE x", false},
      {"\xC0\xAF x", false},          // overlong
      {"\xED\xA0\x80 x", false},      // a surrogate
      {"\xF4\x90\x80\x80 x", false},  // above U+10FFFF
      {"abcdefgh\xE2\x82", false},    // cut off at the end
  };
  for (const Case& c : texts) EXPECT_EQ(TRegEx("x|\\S", TRegExOption::roCompiled).IsMatch(c.text), c.valid) << c.text;
}

// Catastrophic backtracking gives up within the match limit; an expression
// that keeps giving up matches nothing from then on, at once.
TEST(RegEx, HostileExpressionIsBounded) {
  for (TRegExOptions o : {TRegExOptions{0}, static_cast<TRegExOptions>(TRegExOption::roCompiled)}) {
    TRegEx re("(a+)+$", o);
    const std::string text = std::string(40, 'a') + "!";
    for (uint32_t i = 0; i < TRegEx::MaxLimitHits; ++i) EXPECT_FALSE(re.IsMatch(text));
    EXPECT_TRUE(re.GaveUp());
    EXPECT_FALSE(re.IsMatch("aaa"));
  }
  // A huge text with an ordinary expression is simply scanned.
  const std::string huge = std::string(4 << 20, 'x') + "needle";
  EXPECT_TRUE(TRegEx("NEEDLE", TRegExOption::roIgnoreCase | TRegExOption::roCompiled).IsMatch(huge));
}

TEST_F(ResultsFilter, HostileFilterHidesAndNeverHangs) {
  f.AddResults({Result(Passed, "P", std::string(40, 'a') + "!")});
  Filter("(a+)+$");
  EXPECT_TRUE(f.FilterActive());
  EXPECT_EQ(ByFixture(), "");
}

}  // namespace
