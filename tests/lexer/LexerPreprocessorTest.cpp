// The preprocessor: directive words and parameters, defines, conditional
// regions, the $IF evaluator, the compiler's symbols, directive events and
// include files.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>

#include "LexerTestSupport.h"
#include "System.SysUtils.h"
#include "TestSupport.h"

namespace {

// The identifiers of the active text, blank-separated.
std::string Active(TpxBasePasLex& lex, std::string_view source) {
  std::string s;
  for (const TScanned& t : ScanAll(lex, source, true)) {
    if (!s.empty()) s += ' ';
    s += t.Text;
  }
  return s;
}

// Builds a new lexer for each call, so no define or open region leaks from one case into the next.
// The names are added as passed, which lets a test check that case is ignored.
std::string Active(std::string_view source, std::initializer_list<const char16_t*> defines = {}) {
  TpxBasePasLex lex;
  for (const char16_t* d : defines) lex.AddDefine(d);
  return Active(lex, source);
}

// One row: the whole text, the kind of its first token and the parameter expected. DirectiveParam
// returns upper case, so "{$IFDEF Debug}" expects DEBUG.
struct TDirectiveCase {
  const char* Source;
  TptTokenKind Kind;
  const char* Param;
};

}  // namespace

TEST(Directives, WordsAndParameters) {
  const TDirectiveCase cases[] = {
      {"{$I+}", ptCompDirect, ""},
      {"{$R-}", ptCompDirect, ""},
      {"{$R *.res}", ptResourceDirect, "*.RES"},
      {"{$RESOURCE x}", ptResourceDirect, "X"},
      {"(*$i inc.pas*)", ptIncludeDirect, "INC.PAS"},
      {"(*$INCLUDE x*)", ptIncludeDirect, "X"},
      {"{$IFDEF Debug}", ptIfDefDirect, "DEBUG"},
      {"{$ifndef  x  }", ptIfNDefDirect, "X"},
      {"{$IF Defined(A) and not Defined(B)}", ptIfDirect, "DEFINED(A) AND NOT DEFINED(B)"},
      {"{$ELSEIF X}", ptElseIfDirect, "X"},
      {"{$ELSE}", ptElseDirect, ""},
      {"{$ENDIF}", ptEndIfDirect, ""},
      {"{$IfEnd}", ptIfEndDirect, ""},
      {"{$IFOPT R+}", ptIfOptDirect, "R+"},
      {"{$DEFINE\tName }", ptDefineDirect, "NAME"},
      {"{$UNDEF x}", ptUndefDirect, "X"},
      {"{$SCOPEDENUMS on}", ptScopedEnumsDirect, "ON"},
      {"{$FOO bar}", ptCompDirect, "BAR"},
      {"{$H+,J- x}", ptCompDirect, "X"},
      {"{$}", ptCompDirect, ""},
      {"{$IFDEF }", ptIfDefDirect, ""},
      {"{$IFDEF}", ptIfDefDirect, ""},
      {"{$IFDEF", ptIfDefDirect, ""},
      {"{$IFDEF A", ptIfDefDirect, "A"},
      {"(*$IFDEF y*)", ptIfDefDirect, "Y"},
      {"(*$IFDEF", ptIfDefDirect, ""},
      {"{$", ptCompDirect, ""},
      {"(*$", ptCompDirect, ""},
      {"(", ptRoundOpen, ""},
      {"x", ptIdentifier, ""},
  };
  // One lexer serves all the rows, and SetOrigin does not close regions. A row may therefore start
  // inside a region that an earlier $IFDEF row left open, and its first token must still be
  // recognised.
  TpxBasePasLex lex;
  for (const TDirectiveCase& c : cases) {
    // SetOrigin scans the first token itself, so the directive can be checked without a call to
    // Next.
    lex.SetOrigin(U(c.Source));
    EXPECT_EQ(lex.TokenID(), c.Kind) << c.Source;
    EXPECT_EQ(S(lex.DirectiveParam()), c.Param) << c.Source;
    EXPECT_EQ(S(lex.Token()), c.Source) << "the directive is one token";
    // The last two rows are ordinary tokens. For a directive at the start of the text, the
    // parameter's origin is the start of the buffer.
    if (c.Kind != ptRoundOpen && c.Kind != ptIdentifier) {
      EXPECT_EQ(lex.DirectiveParamOrigin(), lex.Buffer()->Buf);
    }
  }
}

// The text keeps its $ and is upper-cased, without the comment delimiters, even when the closing
// one is absent: "{$x" gives $X. A directive with a kind of its own, such as $DEFINE, gives an
// empty text, as does an ordinary token.
TEST(Directives, CompilerDirectiveText) {
  const std::pair<const char*, const char*> cases[] = {
      {"{$R+}", "$R+"}, {"(*$foo Bar*)", "$FOO BAR"}, {"{$x", "$X"}, {"{$DEFINE A}", ""}, {"x", ""}};
  TpxBasePasLex lex;
  for (auto [source, text] : cases) {
    lex.SetOrigin(U(source));
    EXPECT_EQ(S(lex.CompilerDirective()), text) << source;
  }
}

TEST(Directives, LineBreaksInsideCount) {
  TpxBasePasLex lex;
  lex.SetOrigin(u"{$DEFINE\r\nA\n}x");
  EXPECT_EQ(lex.TokenID(), ptDefineDirect);
  lex.NextNoJunk();
  EXPECT_EQ(lex.PosXY(), (TTokenPoint{2, 3}));
}

TEST(Defines, OperationsKeepOrderAndIgnoreCase) {
  TpxBasePasLex lex;
  lex.AddDefine(u"Debug");
  lex.AddDefine(u"X");
  lex.AddDefine(u"DEBUG");
  lex.AddDefine(u"Y");
  EXPECT_TRUE(lex.IsDefined(u"debug"));
  // One call removes each spelling of the name, here both Debug and DEBUG, and leaves the others
  // in the order they were added.
  lex.RemoveDefine(u"dEbUg");
  EXPECT_EQ(lex.Defines(), (std::vector<std::u16string>{u"X", u"Y"}));
  EXPECT_FALSE(lex.IsDefined(u"Debug"));
  // Directives add upper-cased names; callers' names stay as passed.
  Active(lex, "{$IFDEF NOPE}{$DEFINE Lost}{$IFDEF NOPE}");
  // The second $IFDEF stands inside the inactive region of the first and still adds a level.
  // Without that, the first $ENDIF would close the wrong region.
  EXPECT_EQ(lex.DefineStack(), 2);
  Active(lex, "{$DEFINE Later}");  // a new text keeps defines and the open regions
  // The two regions of the previous text are still open and inactive, so this $DEFINE had no
  // effect.
  EXPECT_FALSE(lex.IsDefined(u"LATER"));
  // Clearing the defines also closes the open regions, which is why the same $DEFINE works in the
  // text scanned next.
  lex.ClearDefines();
  EXPECT_EQ(lex.DefineStack(), 0);
  EXPECT_TRUE(lex.Defines().empty());
  Active(lex, "{$DEFINE Later}");
  EXPECT_EQ(lex.Defines(), (std::vector<std::u16string>{u"LATER"}));
}

TEST(Conditionals, RegionsAndNesting) {
  // Each row gives a text and the identifiers left active when only Debug is defined. Once a
  // branch is taken, later $ELSEIF and $ELSE branches stay off even if their condition holds: "a
  // d", not "a b d". Inside an inactive region, nested branches stay off whatever their condition.
  // The $IFOPT R+ row takes its $ELSE branch, an $ENDIF without a region is ignored, and a region
  // left open hides the rest of the text. Conditionals written with (* *) do not switch text off,
  // so both branches remain.
  const std::pair<const char*, const char*> cases[] = {
      {"{$IFDEF debug}a{$ENDIF}b", "a b"},
      {"{$IFNDEF DEBUG}a{$ELSE}c{$ENDIF}b", "c b"},
      {"{$IFDEF X}a{$ELSE}b{$ENDIF}", "b"},
      {"{$DEFINE Y}{$IFDEF y}a{$ENDIF}", "a"},
      {"{$IFDEF X}{$DEFINE Z}{$ENDIF}{$IFDEF Z}a{$ENDIF}b", "b"},
      {"{$IFDEF X}{$UNDEF DEBUG}{$ENDIF}{$IFDEF DEBUG}a{$ENDIF}", "a"},
      {"{$UNDEF debug}{$IFDEF DEBUG}a{$ENDIF}b", "b"},
      {"{$IFDEF X}{$IFDEF DEBUG}a{$ELSE}b{$ENDIF}c{$ELSE}d{$ENDIF}e", "d e"},
      {"{$IFDEF X}{$IFNDEF DEBUG}a{$ELSE}b{$ENDIF}c{$ENDIF}e", "e"},
      {"{$IFDEF DEBUG}{$IFDEF X}a{$ELSE}b{$ENDIF}c{$ENDIF}d", "b c d"},
      {"{$IFOPT R+}a{$ELSE}b{$ENDIF}", "b"},
      {"{$IF False}a{$ELSEIF Defined(DEBUG)}b{$ELSE}c{$ENDIF}", "b"},
      {"{$IF False}a{$ELSEIF Defined(X)}b{$ELSE}c{$ENDIF}", "c"},
      {"{$IF Defined(DEBUG)}a{$ELSEIF Defined(DEBUG)}b{$ELSE}c{$IFEND}d", "a d"},
      {"{$IFDEF X}{$IF True}a{$ELSEIF Defined(DEBUG)}b{$ELSE}c{$IFEND}{$ENDIF}d", "d"},
      {"{$ENDIF}{$IFEND}a", "a"},
      {"(*$IFDEF X*)a(*$ELSE*)b(*$ENDIF*)", "a b"},
      {"(*$IF False*)a(*$IFEND*)", "a"},
      {"{$IFDEF X}a", ""},
      {"{$IFDEF X}a(*b*)//c\n'd' {$ENDIF}e", "e"},
      {"{$IFDEF X}\n{$I nothing.inc}(*$I nothing.inc*)\n{$ENDIF}e", "e"},
  };
  for (auto [source, active] : cases) EXPECT_EQ(Active(source, {u"Debug"}), active) << source;

  // With defines switched off, both branches are reported and $DEFINE stores nothing.
  TpxBasePasLex off;
  off.SetUseDefines(false);
  EXPECT_EQ(Active(off, "{$IFDEF X}a{$ELSE}b{$ENDIF}{$DEFINE Y}"), "a b");
  EXPECT_FALSE(off.IsDefined(u"Y"));
}

TEST(Conditionals, CommentsOfInactiveRegionsAreNotReported) {
  TpxBasePasLex lex;
  std::vector<std::string> texts;
  // The handler gets the comment's text without its delimiters.
  lex.OnComment = [&](TObject*, std::u16string_view t) { texts.push_back(S(t)); };
  Active(lex, "{a}{$IFDEF X}{b}(*c*)//d\n{$ENDIF}{e}");
  EXPECT_EQ(texts, (std::vector<std::string>{"a", "e"}));
}

// A version test must be the whole condition: adding "and Defined(A)" makes it false. Numbers may
// be hexadecimal or have a fraction, but need digits on both sides of the point. Defined terms are
// combined from left to right without precedence: "Defined(A) or Defined(B) and Defined(C)" is
// (true or false) and false, so false. A term that is not understood after a valid one leaves the
// value reached so far, as in "Defined(A) and Declared(B)", while at the start it makes the
// condition false; a plain True is such a term.
TEST(Conditionals, IfConditions) {
  // Build 280 (version constant 35), with A defined.
  const std::pair<const char*, bool> cases[] = {
      {"CompilerVersion >= 24", true},
      {"CompilerVersion >= 24.0", true},
      {"CompilerVersion>=24", true},
      {"CompilerVersion >= 22.0", true},
      {"CompilerVersion >= 35.0", true},
      {"CompilerVersion >= 35.5", false},
      {"CompilerVersion < 35.01", true},
      {"CompilerVersion = 35.000", true},
      {"CompilerVersion > 34.999999999", true},
      {"CompilerVersion>= 24", true},
      {"CompilerVersion >=24", true},
      {"RTLVersion<>35.0", false},
      {"CompilerVersion>=24.0and Defined(A)", false},
      {"CompilerVersion >= 24. ", false},
      {"CompilerVersion >= .5", false},
      {"CompilerVersion >= 24.0.1", false},
      {"CompilerVersion >= 2e1", false},
      {"CompilerVersion >= -1.5", false},
      {"CompilerVersion=>24", false},
      {"CompilerVersion 24", false},
      {"CompilerVersion>=", false},
      {"RTLVersion = 35", true},
      {"RTLVersion <> 35", false},
      {"CompilerVersion < 36", true},
      {"CompilerVersion <= 35", true},
      {"CompilerVersion > 35", false},
      {"CompilerVersion == 35", false},
      {"CompilerVersion >= $10", true},
      {"CompilerVersion   >=   24", true},
      {"CompilerVersion >= 24 and Defined(A)", false},
      {"CompilerVersion >=", false},
      {"Defined(A)", true},
      {"defined(a)", true},
      {"not Defined(A)", false},
      {"not Defined(B) and not Defined(C)", true},
      {"Defined(A) or Defined(B) and Defined(C)", false},
      {"Defined(B) or Defined(A)", true},
      {"Defined(A) and Defined(A) or Defined(B)", true},
      {"Defined(A) and Declared(B)", true},
      {"Defined(B) and Declared(B)", false},
      {"Defined(A) or", true},
      {"(Defined(A))", false},
      {"Defined (A)", false},
      {"Declared(A)", false},
      {"Defined(A", false},
      {"True", false},
      {"", false},
  };
  for (auto [condition, value] : cases) {
    // The surviving branch shows the result, so a condition that cannot be read counts as false.
    // No build is set here: a new lexer already compares against 35.
    std::string source = std::string("{$IF ") + condition + "}yes{$ELSE}no{$IFEND}";
    EXPECT_EQ(Active(source, {u"A"}), value ? "yes" : "no") << condition;
  }
}

TEST(Conditionals, CompilerSymbolsAndVersionOfEveryBuild) {
  for (const TBuildInfo& b : AllBuilds()) {
    SCOPED_TRACE(b.PackageVersion);
    TpxBasePasLex lex;
    lex.InitDefinesDefinedByCompiler(b);
    // The order matters, because the whole list is compared. The version symbol is the package
    // version plus 70, so 280 gives VER350.
    std::vector<std::u16string> expected = {U("VER" + std::to_string(b.PackageVersion + 70)), u"WIN32", u"CPU386",
                                            u"CPUX86"};
    // The thresholds are package versions, and each symbol must be inserted at this place in the
    // list.
    if (b.PackageVersion >= 220) expected.push_back(u"CPU32BITS");
    for (auto s : {u"MSWINDOWS", u"NATIVECODE", u"CONDITIONALEXPRESSIONS", u"UNICODE", u"ASSEMBLER"})
      expected.push_back(s);
    if (b.PackageVersion >= 270) expected.push_back(u"MANAGED_RECORD");
    if (b.PackageVersion >= 170) expected.push_back(u"UNDERSCOREIMPORTNAME");
    if (b.PackageVersion >= 240) {
      expected.push_back(u"WEAKREF");
      expected.push_back(u"WEAKINTFREF");
    }
    EXPECT_EQ(lex.Defines(), expected);
    const std::string v = std::to_string((b.PackageVersion + 70) / 10);
    // The version constant is the same sum divided by 10: (280 + 70) / 10 = 35. The second
    // condition asks for more than that, so b must not appear.
    EXPECT_EQ(Active(lex, "{$IF CompilerVersion = " + v + "}a{$IFEND}{$IF RTLVersion > " + v + "}b{$IFEND}"), "a");
    // The set is not cleared first.
    lex.InitDefinesDefinedByCompiler(b);
    EXPECT_EQ(lex.Defines().size(), 2 * expected.size());
  }
}

TEST(Conditionals, ScopedEnumsFollowsTheLastDirective) {
  TpxBasePasLex lex;
  EXPECT_FALSE(lex.ScopedEnums());
  Active(lex, "{$SCOPEDENUMS ON}");
  EXPECT_TRUE(lex.ScopedEnums());
  Active(lex, "{$SCOPEDENUMS off}");
  EXPECT_FALSE(lex.ScopedEnums());
  // X is not defined, yet the directive takes effect: this switch is followed even in an inactive
  // region.
  Active(lex, "{$IFDEF X}{$SCOPEDENUMS On}{$ENDIF}");
  EXPECT_TRUE(lex.ScopedEnums());
  // The parenthesis form sets the switch too, unlike the (* *) conditionals, which leave the
  // active text alone.
  Active(lex, "(*$SCOPEDENUMS OFF*)");
  EXPECT_FALSE(lex.ScopedEnums());
}

namespace {

// Binds every directive event of a lexer to a recorder; each handler steps
// over its directive the way the parser's handlers do.
struct TEventRecorder {
  // What a handler does before it returns: leave the lexer on the directive, or move it on by one
  // token or to the next significant one.
  enum TStep { stNone, stNext, stNextNoJunk };
  std::vector<std::string> Fired;
  std::vector<std::string> Texts;
  // Depth counts the handlers running at this moment. MaxDepth above 1 would mean that a handler's
  // own step had called another handler.
  int Depth = 0, MaxDepth = 0;

  // The handlers keep a pointer to this recorder, so it must stay at its address and outlive the
  // scanning. It must also be bound before SetOrigin, whose first scan can already fire events.
  TEventRecorder(TpxBasePasLex& lex, TStep step) {
    auto bind = [&, step](TDirectiveEvent& event, const char* name) {
      event = [this, name, step](TpxBasePasLex* sender) {
        Fired.push_back(name);
        // The text is read before the step, because afterwards the lexer stands on a later token.
        Texts.push_back(S(sender->Token()));
        ++Depth;
        MaxDepth = std::max(MaxDepth, Depth);
        if (step == stNext) sender->Next();
        if (step == stNextNoJunk) sender->NextNoJunk();
        --Depth;
      };
    };
    bind(lex.OnCompDirect, "Comp");
    bind(lex.OnElseDirect, "Else");
    bind(lex.OnEndIfDirect, "EndIf");
    bind(lex.OnIfDefDirect, "IfDef");
    bind(lex.OnIfNDefDirect, "IfNDef");
    bind(lex.OnResourceDirect, "Resource");
    bind(lex.OnIncludeDirect, "Include");
    bind(lex.OnDefineDirect, "Define");
    bind(lex.OnIfOptDirect, "IfOpt");
    bind(lex.OnIfDirect, "If");
    bind(lex.OnIfEndDirect, "IfEnd");
    bind(lex.OnElseIfDirect, "ElseIf");
    bind(lex.OnUnDefDirect, "UnDef");
  }
};

}  // namespace

TEST(DirectiveEvents, WhichDirectiveFiresWhat) {
  TpxBasePasLex lex;
  TEventRecorder events(lex, TEventRecorder::stNone);
  ScanAll(lex,
          "{$IF X}{$ELSEIF Y}{$ELSE}{$IFEND}{$IFDEF X}{$ENDIF}{$IFNDEF X}{$ENDIF}{$IFOPT R+}{$ENDIF}"
          "{$DEFINE A}{$UNDEF A}{$R+}{$R x.res}{$SCOPEDENUMS ON}{$I x.inc}"
          "(*$IF X*)(*$ELSEIF Y*)(*$IFEND*)(*$IFDEF X*)(*$ELSE*)(*$ENDIF*)(*$DEFINE B*)(*$I x*)");
  EXPECT_EQ(events.Fired, (std::vector<std::string>{"If", "ElseIf", "Else", "IfEnd", "IfDef", "EndIf", "IfNDef",
                                                    "EndIf", "IfOpt", "EndIf", "Define", "UnDef", "Comp", "Resource",
                                                    "IfDef", "Else", "EndIf", "Define"}));
  EXPECT_FALSE(lex.IsDefined(u"B"));  // the parenthesis form keeps no state
}

TEST(DirectiveEvents, HandlersThatStepOnSeeTheirOwnDirective) {
  for (auto step : {TEventRecorder::stNext, TEventRecorder::stNextNoJunk}) {
    TpxBasePasLex lex;
    TEventRecorder events(lex, step);
    lex.SetOrigin(u"{$R+}{$IFDEF X}{$R-}{$ELSE}{$DEFINE A}{$ENDIF} x");
    // The first scan and the handlers' steps may already have reached x. A further NextNoJunk
    // without this check would then step past it.
    if (lex.IsJunk()) lex.NextNoJunk();
    EXPECT_EQ(lex.Token(), u"x");
    // Events are fired in inactive regions too: {$R-} is listed although X is not defined.
    EXPECT_EQ(events.Texts,
              (std::vector<std::string>{"{$R+}", "{$IFDEF X}", "{$R-}", "{$ELSE}", "{$DEFINE A}", "{$ENDIF}"}));
    EXPECT_TRUE(lex.IsDefined(u"A"));
  }
}

// If each handler's step called the next handler from inside, the call stack would grow with every
// directive. With 10000 in a row the depth must stay at one, whether they are adjacent, on
// separate lines or in an inactive region.
TEST(DirectiveEvents, LongRunsOfDirectivesDoNotNest) {
  const int n = 10000;
  std::string adjacent, conditionals, inactive = "{$IFDEF NOPE}\n", includes = "{$IFDEF NOPE}";
  for (int i = 0; i < n; ++i) {
    adjacent += "{$DEFINE D" + std::to_string(i) + "}";
    conditionals += "{$IFDEF D}{$ENDIF}\n";
    inactive += "{$DEFINE Z}\n";
    includes += "{$I x.inc}";
  }
  inactive += "{$ENDIF}";
  includes += "{$ENDIF}";
  struct TCase {
    std::string Source;
    TEventRecorder::TStep Step;
    // The expected number of events. The conditionals fire two per line, so 20000. The inactive
    // text adds its $IFDEF and $ENDIF to the 10000 defines, which fire but define nothing. The
    // includes fire none, leaving only the two around them.
    size_t Events;
  } cases[] = {
      {adjacent, TEventRecorder::stNext, size_t(n)},
      {conditionals, TEventRecorder::stNextNoJunk, size_t(2 * n)},
      {inactive, TEventRecorder::stNextNoJunk, size_t(n + 2)},
      {includes, TEventRecorder::stNextNoJunk, 2},
  };
  // A handler that fails the test as soon as it is asked for a file, since brace includes in an
  // inactive region must not reach it.
  struct TNoFile : TImplements<IIncludeHandler> {
    bool LoadIncludeFile(const std::u16string&, const std::u16string&, std::u16string&, std::u16string&) override {
      ADD_FAILURE() << "an include of an inactive region was loaded";
      return false;
    }
  };
  for (const TCase& c : cases) {
    TpxBasePasLex lex;
    lex.SetIncludeHandler(MakeRef<TNoFile>());
    TEventRecorder events(lex, c.Step);
    lex.SetOrigin(U(c.Source + " last"));
    if (lex.IsJunk()) lex.NextNoJunk();
    EXPECT_EQ(lex.Token(), u"last");
    EXPECT_EQ(events.Fired.size(), c.Events);
    EXPECT_LE(events.MaxDepth, 1);
  }
  // The same run without handlers: the lexer applies each $DEFINE by itself and none is lost.
  TpxBasePasLex lex;
  lex.SetOrigin(U(adjacent));
  while (lex.TokenID() != ptNull) lex.Next();
  EXPECT_EQ(lex.Defines().size(), size_t(n));
}

namespace {

// Serves include files from a folder on disk, relative to the including
// file's folder (the base text stands in the root folder).
class TFolderIncludes : public TImplements<IIncludeHandler> {
 public:
  explicit TFolderIncludes(std::filesystem::path root) : root_(std::move(root)) {}
  bool LoadIncludeFile(const std::u16string& ParentFileName, const std::u16string& IncludeName,
                       std::u16string& Content, std::u16string& FileName) override {
    // Recorded before the file is looked up, so missing files and the throwing name appear in
    // Calls too.
    Calls.push_back(S(ParentFileName) + " <- " + S(IncludeName));
    // An empty parent name means the base text. Otherwise the parent's own folder counts: "c.inc"
    // included from sub/b.inc is sought in sub.
    std::filesystem::path dir = ParentFileName.empty() ? root_ : std::filesystem::path(S(ParentFileName)).parent_path();
    std::filesystem::path file = dir / S(IncludeName);
    // This name throws whether or not such a file exists, to test an error raised inside a scan.
    if (S(IncludeName) == "boom.inc") throw std::runtime_error("cannot read boom.inc");
    std::ifstream in(file, std::ios::binary);
    // False tells the lexer that there is no such file, and it skips the directive.
    if (!in) return false;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Content = U(bytes);
    // The full path must be returned, because the lexer hands it back as ParentFileName for
    // includes nested in this file.
    FileName = U(file.string());
    return true;
  }
  std::vector<std::string> Calls;

 private:
  std::filesystem::path root_;
};

void WriteFile(const TTempDir& dir, const std::string& name, const std::string& text) {
  // Creates the folder part first, so that names such as "sub/b.inc" work. The stream below is a
  // temporary, closed at the end of its statement, so the text is on disk before a lexer reads it.
  std::filesystem::create_directories(std::filesystem::path(dir.File(name)).parent_path());
  std::ofstream(dir.File(name), std::ios::binary) << text;
}

}  // namespace

class IncludeFiles : public ::testing::Test {
 protected:
  // The order of the members matters: dir must exist before the handler takes its path, and
  // handlerRef before the plain pointer is taken from it. handlerRef also keeps the handler alive
  // when a test gives the lexer another one.
  IncludeFiles() : handlerRef(MakeRef<TFolderIncludes>(dir.Path())), handler(handlerRef.get()) {
    lex.SetIncludeHandler(handlerRef);
    RecordMessages(lex, messages);
  }
  // Every non-junk token as "text@line:column[file name without folder]".
  std::string Walk(std::string_view source) {
    std::string s;
    lex.SetOrigin(U(source));
    if (lex.IsJunk()) lex.NextNoJunk();
    // The guard ends the walk after 1000 tokens, so a lexer that never reaches the end fails the
    // comparison instead of hanging the test.
    for (int guard = 0; lex.TokenID() != ptNull && guard < 1000; ++guard, lex.NextNoJunk()) {
      if (!s.empty()) s += ' ';
      s += S(lex.TokenView()) + "@" + std::to_string(lex.PosXY().Y) + ":" + std::to_string(lex.PosXY().X);
      // The base text has no file name, so only tokens from included files get the bracketed part.
      if (!lex.FileName().empty()) s += "[" + std::filesystem::path(S(lex.FileName())).filename().string() + "]";
    }
    return s;
  }
  TTempDir dir;
  Ref<TFolderIncludes> handlerRef;
  TFolderIncludes* handler;
  TpxBasePasLex lex;
  std::vector<TMessageRecord> messages;
};

TEST_F(IncludeFiles, FoundFileIsSplicedIn) {
  WriteFile(dir, "inc.inc", "x\n  y");
  EXPECT_EQ(Walk("a\n{$I inc.inc} b\nc"), "a@1:1 x@1:1[inc.inc] y@2:3[inc.inc] b@2:14 c@3:1");
  EXPECT_EQ(handler->Calls, std::vector<std::string>{" <- inc.inc"});
  // The included buffer is released once its text has been read, leaving only the base buffer.
  EXPECT_EQ(lex.Buffer()->Next, nullptr);
}

TEST_F(IncludeFiles, NamesAsWritten) {
  WriteFile(dir, "my file.inc", "q");
  WriteFile(dir, "Inc.Pas", "p");
  // The handler must get the name in its written case, not upper-cased like DirectiveParam, or a
  // case-sensitive file system would not find it. Quotes and the blanks around the name are
  // removed.
  EXPECT_EQ(Walk("{$I 'my file.inc'}(*$I Inc.Pas*){$INCLUDE Inc.Pas }{$i  'my file.inc' }"),
            "q@1:1[my file.inc] p@1:1[Inc.Pas] p@1:1[Inc.Pas] q@1:1[my file.inc]");
  EXPECT_EQ(handler->Calls[1], " <- Inc.Pas");
}

TEST_F(IncludeFiles, MissingFileIsSkipped) {
  EXPECT_EQ(Walk("{$I missing.inc} b (*$I gone.inc*) c"), "b@1:18 c@1:36");
  EXPECT_EQ(handler->Calls, (std::vector<std::string>{" <- missing.inc", " <- gone.inc"}));
}

TEST_F(IncludeFiles, NestedFilesKnowTheirParent) {
  WriteFile(dir, "a.inc", "a1 {$I sub/b.inc} a2");
  WriteFile(dir, "sub/b.inc", "b1\n{$I c.inc}");
  WriteFile(dir, "sub/c.inc", "c1");
  // After each nested file, its parent goes on right behind the directive: a2 is at column 19 of
  // a.inc.
  EXPECT_EQ(Walk("m {$I a.inc} n"), "m@1:1 a1@1:1[a.inc] b1@1:1[b.inc] c1@1:1[c.inc] a2@1:19[a.inc] n@1:14");
  ASSERT_EQ(handler->Calls.size(), 3u);
  EXPECT_EQ(handler->Calls[1], dir.File("a.inc") + " <- sub/b.inc");
  EXPECT_EQ(handler->Calls[2], dir.File("sub/b.inc") + " <- c.inc");
}

TEST_F(IncludeFiles, CyclesAreRefused) {
  WriteFile(dir, "self.inc", "s {$I self.inc} t");
  WriteFile(dir, "a.inc", "a {$I b.inc} a");
  WriteFile(dir, "b.inc", "b {$I a.inc} b");
  // An include of a file that is still being read is skipped, directly in self.inc and by way of
  // b.inc in a.inc, and the text behind it goes on. A file that has been read to its end does not
  // block later includes.
  EXPECT_EQ(Walk("{$I self.inc}{$I a.inc} end"),
            "s@1:1[self.inc] t@1:17[self.inc] a@1:1[a.inc] b@1:1[b.inc] b@1:14[b.inc] a@1:14[a.inc] end@1:25");
}

TEST_F(IncludeFiles, NestingIsCapped) {
  struct TEndless : TImplements<IIncludeHandler> {
    int Calls = 0;
    bool LoadIncludeFile(const std::u16string&, const std::u16string&, std::u16string& Content,
                         std::u16string& FileName) override {
      Content = u"{$I deeper.inc} d";
      // Each level gets a new file name, so the refusal of cycles cannot end the nesting and only
      // the depth limit can.
      FileName = U("level" + std::to_string(++Calls));
      return true;
    }
  };
  auto endless = MakeRef<TEndless>();
  lex.SetIncludeHandler(endless);
  lex.SetOrigin(u"{$I deeper.inc} end");
  int ds = 0;
  for (int guard = 0; lex.TokenID() != ptNull && guard < 1000; ++guard, lex.NextNoJunk()) ds += lex.Token() == u"d";
  // At the limit the handler is no longer asked. Every loaded level has one d behind its
  // directive, so an equal count of d shows that each of them was resumed.
  EXPECT_EQ(endless->Calls, TpxBasePasLex::MaxIncludeDepth);
  EXPECT_EQ(ds, TpxBasePasLex::MaxIncludeDepth);
}

TEST_F(IncludeFiles, OnlyActiveBraceIncludesAreLoaded) {
  WriteFile(dir, "x.inc", "x");
  EXPECT_EQ(Walk("{$IFDEF NOPE}{$I x.inc}(*$I x.inc*){$ENDIF} e"), "e@1:45");
  // The one call comes from the (* *) form, which asks the handler even in an inactive region,
  // though its x yields no token. The brace form there is not loaded.
  EXPECT_EQ(handler->Calls, std::vector<std::string>{" <- x.inc"});
  // Without a handler the brace form is dropped and the other form stays.
  TpxBasePasLex plain;
  EXPECT_EQ(Summary(ScanAll(plain, "{$I x.inc}(*$I x.inc*)")), "IncludeDirect:(*$I x.inc*)");
}

TEST_F(IncludeFiles, CommentOpenAtTheEndOfAnIncludeGoesOn) {
  WriteFile(dir, "open.inc", "x {open");
  std::vector<std::string> texts;
  lex.OnComment = [&](TObject*, std::u16string_view t) { texts.push_back(S(t)); };
  lex.SetOrigin(u"a {$I open.inc} rest } b");
  std::vector<std::string> kinds;
  for (int guard = 0; lex.TokenID() != ptNull && guard < 100; ++guard, lex.NextNoJunk())
    kinds.push_back(KindName(lex.TokenID()) + ":" + S(lex.Token()));
  EXPECT_EQ(kinds, (std::vector<std::string>{"Identifier:a", "Identifier:x", "Identifier:b"}));
  // The comment is reported in two pieces, one for each buffer. The line break in the first is
  // added by the lexer at the end of an included text; the file has none.
  EXPECT_EQ(texts, (std::vector<std::string>{"open\r\n", " rest "}));
  // Reported where the comment resumes, right after the directive.
  EXPECT_EQ(messages, (std::vector<TMessageRecord>{{meError, "Unexpected file end", {16, 1}}}));
}

TEST_F(IncludeFiles, CommentOpenAtTheEndOfTheWholeTextReportsEachBufferEnd) {
  // The include is the last thing of the text: the resumed comment meets the
  // end of the included buffer and then at once the end of the base text.
  WriteFile(dir, "open.inc", "x {open");
  lex.SetOrigin(u"a {$I open.inc}");
  lex.NextNoJunk();
  EXPECT_EQ(lex.Token(), u"x");
  // The first step reaches the blank behind x, the second the open comment. Reading it up to the
  // end of the included buffer gives no message yet.
  lex.Next();
  lex.Next();
  EXPECT_EQ(lex.TokenID(), ptBorComment);
  EXPECT_TRUE(messages.empty());
  lex.Next();
  EXPECT_EQ(lex.TokenID(), ptNull);
  const TMessageRecord fileEnd = {meError, "Unexpected file end", {16, 1}};
  EXPECT_EQ(messages, (std::vector<TMessageRecord>{fileEnd, fileEnd}));
  // Another step at the end of the text reports the open comment once more.
  lex.Next();
  EXPECT_EQ(messages.size(), 3u);
}

TEST_F(IncludeFiles, HandlerErrorsPassOutAndANewTextStartsClean) {
  WriteFile(dir, "e.inc", "x {$I boom.inc} y");
  lex.SetOrigin(u"a {$I e.inc} b");
  lex.NextNoJunk();
  EXPECT_EQ(lex.Token(), u"x");
  EXPECT_THROW(lex.NextNoJunk(), std::runtime_error);
  // The exception leaves the buffer of e.inc open, so the lexer is still inside the include. The
  // new text in Walk must drop that buffer: z is then reported without a file name.
  EXPECT_NE(lex.Buffer()->Next, nullptr);
  EXPECT_EQ(Walk("z"), "z@1:1");
  EXPECT_EQ(lex.Buffer()->Next, nullptr);
}
