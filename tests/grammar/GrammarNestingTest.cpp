// Nesting: every construct that nests in itself is held by one budget.
// Each shape parses without a message at a depth real code may reach, and
// far past the budget it is reported as InvalidParseFile, not a stack
// overflow, on a thread with a 1 MiB stack (the main thread's stack of the
// IDE's platform) and with a parser whose every rule is an override that
// calls the base rule, as the tree builder's are. Lookaheads over deep text
// (which the budget would cut short) still find what they find over
// shallow text, and each lookahead's result is taken over where the same
// lookahead comes again, so crafted texts cost no more than their length.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "GrammarTestSupport.h"
#include "SyntaxTree.h"
#include "TestSupport.h"
#include "System.Classes.h"
#include "System.SysUtils.h"

namespace {

// Runs Work on a new thread whose stack is 1 MiB, and waits for it.
void OnSmallStack(const std::function<void()>& Work) { RunOnStack(1 << 20, Work); }

std::string Repeat(const std::string& s, int n) {
  std::string out;
  out.reserve(s.size() * size_t(n));
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// Wraps Inner in Before ... After Depth times.
std::string Nest(const std::string& Before, const std::string& Inner, const std::string& After, int Depth) {
  return Repeat(Before, Depth) + Inner + Repeat(After, Depth);
}

struct TShape {
  std::string Name;
  std::function<std::string(int)> Text;
};

const std::vector<TShape>& Shapes() {
  static const std::vector<TShape> shapes = {
      {"typed-constant brackets",
       [](int n) {
         return "unit U; interface const C: Integer = " + Nest("(", "1", ")", n) + "; implementation end.";
       }},
      {"class in class",
       [](int n) {
         return "unit U; interface type " + Nest("T = class type ", "T = class end;", " end;", n) +
                " implementation end.";
       }},
      {"record in record",
       [](int n) {
         return "unit U; interface type R = record " + Nest("a: record ", "a: Integer;", " end;", n) +
                " end; implementation end.";
       }},
      {"variant part in variant part",
       [](int n) {
         return "unit U; interface type R = record " + Nest("case Integer of 0: (", "a: Integer", ")", n) +
                " end; implementation end.";
       }},
      {"routine in routine",
       [](int n) {
         return "program P; " + Nest("procedure Q; ", "procedure Q; begin end;", " begin end;", n) + " begin end.";
       }},
      {"anonymous method in call",
       [](int n) { return "program P; begin " + Nest("F(procedure begin ", "G", " end);", n) + " end."; }},
      {"array of in a type",
       [](int n) { return "unit U; interface var A: " + Repeat("array of ", n) + "Integer; implementation end."; }},
      {"array of in a parameter",
       [](int n) {
         return "unit U; interface procedure P(A: " + Repeat("array of ", n) + "Integer); implementation end.";
       }},
      {"type argument in type argument",
       [](int n) { return "unit U; interface var X: " + Nest("TA<", "Integer", "> ", n) + "; implementation end."; }},
      {"type argument in a statement",
       [](int n) { return "program P; begin X := " + Nest("TA<", "Integer", "> ", n) + ".Create; end."; }},
      {"dotted routine name",
       [](int n) { return "program P; procedure " + Repeat("A.", n) + "B; begin end; begin end."; }},
      {"call chain", [](int n) { return "program P; begin X := A" + Repeat(".B(1)", n) + "; end."; }},
      {"dereference chain", [](int n) { return "program P; begin X := P" + Repeat("^", n) + "; end."; }},
      {"address chain", [](int n) { return "program P; begin X := " + Repeat("@ ", n) + "Y; end."; }},
      {"as in a cast", [](int n) { return "program P; begin X := " + Nest("A as T(", "A", ")", n) + "; end."; }},
      {"brackets", [](int n) { return "program P; begin X := " + Nest("(", "1", ")", n) + "; end."; }},
      {"sets", [](int n) { return "program P; begin X := " + Nest("[", "1", "]", n) + "; end."; }},
      {"compound statements",
       [](int n) { return "program P; begin " + Nest("begin ", "X := 1", " end", n) + " end."; }},
      {"if statements", [](int n) { return "program P; begin " + Repeat("if A then ", n) + "X := 1 end."; }},
      {"string and reference in brackets",
       [](int n) { return "program P; begin X := " + Nest("(", "''A", ")", n) + "; end."; }},
      {"string and reference in sets",
       [](int n) { return "program P; begin X := " + Nest("[", "''A", "]", n) + "; end."; }},
  };
  return shapes;
}

TEST(GrammarNesting, EachShapeParsesAtRealDepth) {
  for (const TShape& shape : Shapes()) {
    SCOPED_TRACE(shape.Name);
    TParseOutcome r = ParseText(shape.Text(40));
    EXPECT_FALSE(r.Raised) << r.RaisedText;
    EXPECT_EQ(r.FirstError(), "");
  }
}

TEST(GrammarNesting, EachShapeTooDeepIsReportedOnASmallStack) {
  for (const TShape& shape : Shapes()) {
    SCOPED_TRACE(shape.Name);
    const std::string text = shape.Text(20000);
    TParseOutcome r;
    OnSmallStack([&] { r = ParseText(text); });
    EXPECT_EQ(r.FirstError().substr(0, 23), "InvalidParseFile found ");
    // The plain parser, as the lookaheads and the test lookup run it.
    OnSmallStack([&] { ParseQuietly(text); });
  }
}

// The tree builder's parse of Text: empty when it built the tree, else the
// message it raised.
std::string BuildTreeError(const std::string& text) {
  TPasSyntaxTreeBuilder builder;
  builder.InitDefinesDefinedByCompiler();
  TStringStream stream(Utf8ToUtf16(text), TEncoding::Unicode());
  try {
    builder.Run(stream);
  } catch (const ESyntaxTreeException& e) {
    return e.Message();
  }
  return "";
}

// The deepest nesting of Shape that parses without a message.
int DeepestThatParses(const TShape& shape) {
  auto parses = [&](int n) {
    TParseOutcome r = ParseText(shape.Text(n));
    return !r.Raised && r.Messages.empty();
  };
  int fits = 1, fails = 4000;  // past the budget for every shape
  while (fails - fits > 1) {
    const int middle = fits + (fails - fits) / 2;
    (parses(middle) ? fits : fails) = middle;
  }
  return fits;
}

// Reaching the budget ends the parse: one message, and Run raises at once,
// with a receiver set and without one; no rule is called again and again
// where the budget left the token as it was.
TEST(GrammarNesting, OneLevelPastTheBudgetEndsTheParse) {
  for (const TShape& shape : Shapes()) {
    SCOPED_TRACE(shape.Name);
    const int fits = DeepestThatParses(shape);
    ASSERT_GT(fits, 100);
    EXPECT_FALSE(ParseQuietly(shape.Text(fits)));
    const std::string past = shape.Text(fits + 1);
    TParseOutcome r = ParseText(past);
    ASSERT_EQ(r.Messages.size(), 1u) << r.FirstError();
    EXPECT_EQ(r.FirstError().substr(0, 23), "InvalidParseFile found ");
    EXPECT_TRUE(r.Raised);
    EXPECT_EQ(r.RaisedText, r.Messages[0].Text);
    EXPECT_EQ(r.RaisedPos.X, r.Messages[0].X);
    EXPECT_EQ(r.RaisedPos.Y, r.Messages[0].Y);
    EXPECT_TRUE(ParseQuietly(past));
    // The tree builder, whose receiver raises at the first error (a string
    // followed by a reference is no tree it builds, at any depth).
    if (BuildTreeError(shape.Text(2)).empty()) {
      EXPECT_EQ(BuildTreeError(shape.Text(fits)), "");
      EXPECT_EQ(BuildTreeError(past), r.Messages[0].Text);
    }
  }
}

// Texts that ran without end end, with a message receiver and without: a
// string and a reference after brackets that never close (the last token
// ends the text, where a lookahead over the brackets stops in parts), and
// local routines one level too deep.
TEST(GrammarNesting, UnclosedDeepTextEnds) {
  std::vector<std::string> texts = {"program p; " + Repeat("procedure P; ", 501) + Repeat("begin end; ", 501) +
                                    "begin end."};
  for (int n = 980; n <= 1010; ++n)
    for (const char* start : {"program p; begin ", "program p; begin x := "})
      for (char open : {'(', '['}) texts.push_back(start + std::string(size_t(n), open) + "''A");
  for (const std::string& text : texts) {
    SCOPED_TRACE(text.substr(0, 40) + "... " + std::to_string(text.size()));
    EXPECT_LE(ParseText(text).Messages.size(), 2u);
    ParseQuietly(text);
  }
}

// The budget holds one thread's levels: a parse on another thread, and the
// next parse on this one, start from nothing.
TEST(GrammarNesting, TheBudgetIsGivenBackAfterEachParse) {
  const std::string deep = Shapes()[0].Text(5000);
  const std::string shallow = Shapes()[0].Text(900);
  EXPECT_NE(ParseText(deep).FirstError(), "");
  EXPECT_EQ(ParseText(shallow).FirstError(), "");
  // A parse that raises deep inside leaves no levels behind either.
  TParseOutcome cut = ParseText("program P; begin X := " + std::string(5000, '('));
  EXPECT_TRUE(cut.Raised);
  EXPECT_EQ(ParseText(shallow).FirstError(), "");
}

// a0 < a1 < ... < aN: each < looks ahead for type arguments, and that
// lookahead reads the rest of the chain as type arguments nested ever
// deeper, far past the budget. It still fails as it does over a short
// chain, so every < is a comparison, and nothing is reported.
TEST(GrammarNesting, ADeepLookaheadFindsWhatAShallowOneFinds) {
  for (int names : {5, 12000}) {
    SCOPED_TRACE(names);
    std::string text = "program P; begin X := a0";
    for (int i = 1; i < names; ++i) text += " < a" + std::to_string(i);
    TParseOutcome r;
    OnSmallStack([&] { r = ParseText(text + "; end."); });
    EXPECT_FALSE(r.Raised) << r.RaisedText;
    EXPECT_EQ(r.FirstError(), "");
    size_t comparisons = 0;
    for (const TRuleCall& c : r.Calls) comparisons += c.Rule == "RelationalOperator";
    EXPECT_EQ(comparisons, size_t(names - 1));
    EXPECT_FALSE(r.Called("TypeArgumentList", "a1"));
  }
  // The last < of a chain that ends in > opens type arguments, also after
  // thousands of names.
  for (int names : {5, 3000}) {
    SCOPED_TRACE(names);
    std::string text = "program P; begin X := a0";
    for (int i = 1; i < names; ++i) text += " < a" + std::to_string(i);
    const std::string last = "a" + std::to_string(names - 1);
    TParseOutcome r = ParseText(text + ">.Create; end.");
    EXPECT_TRUE(r.Called("TypeArgumentList", last));
    EXPECT_FALSE(r.Called("TypeArgumentList", "a" + std::to_string(names - 2)));
  }
}

// Nested values of typed constants: each ( is told apart as before, also
// where the scan of an outer value has decided an inner one.
TEST(GrammarNesting, NestedTypedConstantsAreToldApart) {
  TParseOutcome r = ParseText(
      "unit U; interface const C: T = ((1, 2), (X: 1; Y: (3 + 4) * 2), ((1) + 2, 3), ((A: (1)), (2)));"
      " implementation end.");
  EXPECT_EQ(r.FirstError(), "");
  EXPECT_EQ(r.Trace({"ArrayConstant", "RecordConstant", "ConstantExpression"}),
            "ArrayConstant@( ArrayConstant@( ConstantExpression@1 ConstantExpression@2 RecordConstant@( "
            "ConstantExpression@1 ConstantExpression@( ConstantExpression@( ArrayConstant@( RecordConstant@( "
            "ArrayConstant@( ConstantExpression@1 ArrayConstant@( ConstantExpression@2");
}

}  // namespace
