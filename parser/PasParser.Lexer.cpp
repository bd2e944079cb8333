/*
 * Turns Pascal source text into tokens, one for each call of Next, and applies the compiler
 * directives met on the way. Next loops over Scan, which picks a scanner by the first character.
 * That scanner moves the buffer's Run past the token and sets its kind, and a rescan result means
 * the piece just read yields no token. Included files are stacked as buffers linked through Next,
 * while open conditionals form a second list whose depth count tells whether the text is active.
 * An unclosed comment leaves its state set, so the following scan goes on inside it. The lookahead
 * lexer at the end shares the text and copies the defines, so it can run ahead without moving the
 * main lexer.
 */
#include "PasParser.Lexer.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <optional>
#include <string>

#include "System.SysUtils.h"

namespace {

// Stands in for missing text. The scanners read Buf without a null check, so Buf must point at
// least at a terminating zero.
const char16_t kEmptyText[1] = {0};

// Keyword weights with -1 for the ASCII codes that end an identifier.
constexpr std::array<int8_t, 128> kIdentWeight = [] {
  std::array<int8_t, 128> w{};
  for (int c = 0; c < 128; ++c) w[c] = IsWordChar(char16_t(c)) ? int8_t(CharWeights[c]) : int8_t(-1);
  return w;
}();

constexpr int32_t Weight(char16_t c) { return c < 128 ? CharWeights[c] : int32_t(c); }

// The sum ignores the order of the letters, so different words can share a hash. A hit is
// therefore only a candidate until TokenEquals has compared the word position by position.
constexpr int32_t WordHashOf(std::u16string_view word) {
  int32_t h = 0;
  for (char16_t c : word) h += Weight(c);
  return h;
}

// ---- Keywords -------------------------------------------------------------

enum TKeywordRole : uint8_t { kwReserved, kwDirective, kwBoth };

struct TKeyword {
  std::u16string_view Word;
  TptTokenKind Kind;
  // Decides what ScanIdentifier sets. "Begin" (kwReserved) gives token kind ptBegin, "Read"
  // (kwDirective) stays ptIdentifier with ptRead as the extended kind, and "Inline" (kwBoth) gets
  // ptInline in both.
  TKeywordRole Role;
};

constexpr TKeyword kKeywords[] = {
    {u"Add", ptAdd, kwDirective},
    {u"If", ptIf, kwReserved},
    {u"Do", ptDo, kwReserved},
    {u"And", ptAnd, kwReserved},
    {u"As", ptAs, kwReserved},
    {u"Of", ptOf, kwReserved},
    {u"At", ptAt, kwDirective},
    {u"End", ptEnd, kwReserved},
    {u"In", ptIn, kwReserved},
    {u"Far", ptFar, kwDirective},
    {u"Cdecl", ptCdecl, kwDirective},
    {u"Case", ptCase, kwReserved},
    {u"Is", ptIs, kwReserved},
    {u"Read", ptRead, kwDirective},
    {u"On", ptOn, kwDirective},
    {u"Char", ptChar, kwDirective},
    {u"File", ptFile, kwReserved},
    {u"Label", ptLabel, kwReserved},
    {u"Mod", ptMod, kwReserved},
    {u"Or", ptOr, kwReserved},
    {u"Asm", ptAsm, kwReserved},
    {u"Name", ptName, kwDirective},
    {u"Nil", ptNil, kwReserved},
    {u"To", ptTo, kwReserved},
    {u"Div", ptDiv, kwReserved},
    {u"Real", ptReal, kwDirective},
    {u"Real48", ptReal48, kwDirective},
    {u"Begin", ptBegin, kwReserved},
    {u"Break", ptBreak, kwDirective},
    {u"Near", ptNear, kwDirective},
    {u"For", ptFor, kwReserved},
    {u"Shl", ptShl, kwReserved},
    {u"Packed", ptPacked, kwReserved},
    {u"Var", ptVar, kwReserved},
    {u"Else", ptElse, kwReserved},
    {u"Halt", ptHalt, kwDirective},
    {u"Final", ptFinal, kwDirective},
    {u"Int64", ptInt64, kwDirective},
    {u"Local", ptLocal, kwDirective},
    {u"Align", ptAlign, kwDirective},
    {u"Set", ptSet, kwReserved},
    {u"Package", ptPackage, kwDirective},
    {u"Shr", ptShr, kwReserved},
    {u"Sealed", ptSealed, kwDirective},
    {u"PChar", ptPChar, kwDirective},
    {u"Then", ptThen, kwReserved},
    {u"Comp", ptComp, kwDirective},
    {u"Not", ptNot, kwReserved},
    {u"Raise", ptRaise, kwReserved},
    {u"Byte", ptByte, kwDirective},
    {u"Pascal", ptPascal, kwDirective},
    {u"Class", ptClass, kwReserved},
    {u"Object", ptObject, kwReserved},
    {u"Index", ptIndex, kwDirective},
    {u"Out", ptOut, kwDirective},
    {u"Abort", ptAbort, kwDirective},
    {u"Delayed", ptDelayed, kwDirective},
    {u"While", ptWhile, kwReserved},
    {u"Xor", ptXor, kwReserved},
    {u"Goto", ptGoto, kwReserved},
    {u"Exit", ptExit, kwDirective},
    {u"SafeCall", ptSafeCall, kwDirective},
    {u"Double", ptDouble, kwDirective},
    {u"With", ptWith, kwReserved},
    {u"Word", ptWord, kwDirective},
    {u"Dispid", ptDispid, kwDirective},
    {u"Cardinal", ptCardinal, kwDirective},
    {u"Array", ptArray, kwReserved},
    {u"Try", ptTry, kwReserved},
    {u"Record", ptRecord, kwReserved},
    {u"Inline", ptInline, kwBoth},
    {u"Public", ptPublic, kwDirective},
    {u"Uses", ptUses, kwReserved},
    {u"Unit", ptUnit, kwReserved},
    {u"Boolean", ptBoolean, kwDirective},
    {u"DWORD", ptDWORD, kwDirective},
    {u"Helper", ptHelper, kwDirective},
    {u"Repeat", ptRepeat, kwReserved},
    {u"Type", ptType, kwReserved},
    {u"Single", ptSingle, kwDirective},
    {u"Unsafe", ptUnsafe, kwDirective},
    {u"Default", ptDefault, kwDirective},
    {u"Dynamic", ptDynamic, kwDirective},
    {u"Message", ptMessage, kwDirective},
    {u"Const", ptConst, kwReserved},
    {u"WideChar", ptWideChar, kwDirective},
    {u"Stdcall", ptStdcall, kwDirective},
    {u"Static", ptStatic, kwDirective},
    {u"Except", ptExcept, kwReserved},
    {u"Write", ptWrite, kwDirective},
    {u"Until", ptUntil, kwReserved},
    {u"Integer", ptInteger, kwDirective},
    {u"Remove", ptRemove, kwDirective},
    {u"Finally", ptFinally, kwReserved},
    {u"Reference", ptReference, kwDirective},
    {u"Interface", ptInterface, kwReserved},
    {u"Extended", ptExtended, kwDirective},
    {u"Stored", ptStored, kwDirective},
    {u"Deprecated", ptDeprecated, kwDirective},
    {u"Abstract", ptAbstract, kwDirective},
    {u"Library", ptLibrary, kwReserved},
    {u"Forward", ptForward, kwDirective},
    {u"Variant", ptVariant, kwDirective},
    {u"Varargs", ptVarargs, kwDirective},
    {u"String", ptString, kwReserved},
    {u"Program", ptProgram, kwReserved},
    {u"Strict", ptStrict, kwDirective},
    {u"Downto", ptDownto, kwReserved},
    {u"Private", ptPrivate, kwDirective},
    {u"Longint", ptLongint, kwDirective},
    {u"Inherited", ptInherited, kwReserved},
    {u"LongBool", ptLongBool, kwDirective},
    {u"Overload", ptOverload, kwDirective},
    {u"Resident", ptResident, kwDirective},
    {u"Readonly", ptReadonly, kwDirective},
    {u"Assembler", ptAssembler, kwDirective},
    {u"Contains", ptContains, kwDirective},
    {u"Absolute", ptAbsolute, kwDirective},
    {u"ByteBool", ptByteBool, kwDirective},
    {u"Override", ptOverride, kwDirective},
    {u"Published", ptPublished, kwDirective},
    {u"Threadvar", ptThreadvar, kwReserved},
    {u"Export", ptExport, kwDirective},
    {u"Nodefault", ptNodefault, kwDirective},
    {u"External", ptExternal, kwDirective},
    {u"Automated", ptAutomated, kwDirective},
    {u"Smallint", ptSmallint, kwDirective},
    {u"Register", ptRegister, kwDirective},
    {u"Platform", ptPlatform, kwDirective},
    {u"Continue", ptContinue, kwDirective},
    {u"Function", ptFunction, kwReserved},
    {u"Virtual", ptVirtual, kwDirective},
    {u"WordBool", ptWordBool, kwDirective},
    {u"Procedure", ptProcedure, kwReserved},
    {u"Protected", ptProtected, kwDirective},
    {u"Currency", ptCurrency, kwDirective},
    {u"Longword", ptLongword, kwDirective},
    {u"Operator", ptOperator, kwDirective},
    {u"Requires", ptRequires, kwDirective},
    {u"Exports", ptExports, kwReserved},
    {u"OleVariant", ptOleVariant, kwDirective},
    {u"Shortint", ptShortint, kwDirective},
    {u"Implements", ptImplements, kwDirective},
    {u"RunError", ptRunError, kwDirective},
    {u"WideString", ptWideString, kwDirective},
    {u"Dispinterface", ptDispinterface, kwReserved},
    {u"AnsiString", ptAnsiString, kwDirective},
    {u"Reintroduce", ptReintroduce, kwDirective},
    {u"Property", ptProperty, kwReserved},
    {u"Finalization", ptFinalization, kwReserved},
    {u"Writeonly", ptWriteonly, kwDirective},
    {u"Experimental", ptExperimental, kwDirective},
    {u"Destructor", ptDestructor, kwReserved},
    {u"Constructor", ptConstructor, kwReserved},
    {u"Implementation", ptImplementation, kwReserved},
    {u"ShortString", ptShortString, kwDirective},
    {u"Initialization", ptInitialization, kwReserved},
    {u"Resourcestring", ptResourcestring, kwReserved},
    {u"Stringresource", ptStringresource, kwDirective},
};
// The index below stores positions in this table as uint8_t, so the table must not grow past 255
// words.
static_assert(std::size(kKeywords) == 159);

// Exclusive upper bound of the keyword hashes. ScanIdentifier skips the lookup for a sum that
// reaches it, so a new keyword with a larger sum needs a larger bound.
constexpr int kHashCount = 192;

// The keywords ordered by hash, and where each hash value's words start.
struct TKeywordIndex {
  std::array<TKeyword, std::size(kKeywords)> Words{};
  // The words with hash h are Words[Start[h]] up to, but not including, Words[Start[h + 1]]. The
  // extra last entry holds the total, so the highest hash value has an end too.
  std::array<uint8_t, kHashCount + 1> Start{};
};

// A counting sort that hashes each keyword once, so the table's constant
// evaluation stays within every compiler's step limit.
constexpr TKeywordIndex kKeywordIndex = [] {
  TKeywordIndex ix{};
  std::array<int32_t, std::size(kKeywords)> hash{};
  std::array<uint8_t, kHashCount + 1> count{};
  for (size_t i = 0; i < std::size(kKeywords); ++i) {
    hash[i] = WordHashOf(kKeywords[i].Word);
    // A hash outside the range is not counted and its word is not stored. The total then falls
    // short of the table size and the assertion below stops the build.
    if (hash[i] >= 0 && hash[i] < kHashCount) ++count[size_t(hash[i])];
  }
  size_t n = 0;
  for (int h = 0; h < kHashCount; ++h) {
    // Running total: each hash value starts where the words of the smaller ones end. With n at 10
    // and the next counts 2, 0 and 3, the starts are 10, 12 and 12, and the one after them is 15.
    ix.Start[size_t(h)] = uint8_t(n);
    n += count[size_t(h)];
  }
  ix.Start[kHashCount] = uint8_t(n);
  // Placing a word advances the cursor of its hash value, so this works on a copy and leaves Start
  // intact for the lookups.
  std::array<uint8_t, kHashCount + 1> next = ix.Start;
  for (size_t i = 0; i < std::size(kKeywords); ++i)
    if (hash[i] >= 0 && hash[i] < kHashCount) ix.Words[next[size_t(hash[i])]++] = kKeywords[i];
  return ix;
}();
static_assert(kKeywordIndex.Start[kHashCount] == std::size(kKeywords), "every keyword hashes below 192");
// Bounds the word comparisons that ScanIdentifier makes for one identifier.
static_assert([] {
  for (int h = 0; h < kHashCount; ++h)
    if (kKeywordIndex.Start[h + 1] - kKeywordIndex.Start[h] > 5) return false;
  return true;
}(), "at most five words share a hash value");

// Equal length and equal weight at every position: letters match without
// regard to case, any digit matches any digit, and nothing above 127 matches.
bool TokenEquals(const char16_t* token, int32_t len, std::u16string_view word) {
  // The lengths must agree before the loop, which indexes both texts with the same i.
  if (size_t(len) != word.size()) return false;
  for (int32_t i = 0; i < len; ++i)
    if (Weight(token[i]) != CharWeights[word[size_t(i)]]) return false;
  return true;
}

// ---- Directive words ------------------------------------------------------

struct TDirectiveWord {
  std::u16string_view Word;
  TptTokenKind Kind;
};

// Searched from top to bottom by ClassifyDirective. Include and resource each have a short and a
// long spelling, and only the one-letter forms can also be switches such as {$I+}.
constexpr TDirectiveWord kDirectiveWords[] = {
    {u"I", ptIncludeDirect},        {u"IF", ptIfDirect},         {u"R", ptResourceDirect},
    {u"IFDEF", ptIfDefDirect},      {u"ENDIF", ptEndIfDirect},   {u"IFEND", ptIfEndDirect},
    {u"ELSE", ptElseDirect},        {u"DEFINE", ptDefineDirect}, {u"IFNDEF", ptIfNDefDirect},
    {u"UNDEF", ptUndefDirect},      {u"ELSEIF", ptElseIfDirect}, {u"IFOPT", ptIfOptDirect},
    {u"INCLUDE", ptIncludeDirect},  {u"RESOURCE", ptResourceDirect},
    {u"SCOPEDENUMS", ptScopedEnumsDirect},
};

// ---- Character helpers ----------------------------------------------------

constexpr bool IsHexDigit(char16_t c) {
  return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F') || (c >= u'a' && c <= u'f');
}
// Leaves out 0, 10 and 13, so a run of blanks stops at a line break or at the end of the buffer
// and line breaks stay tokens of their own.
constexpr bool IsSpaceChar(char16_t c) { return c >= 1 && c <= 32 && c != 10 && c != 13; }
// The terminating zero counts as a line end, which keeps loops that look for the end of a line
// inside the buffer.
constexpr bool IsLineEnd(char16_t c) { return c == 0 || c == 10 || c == 13; }
constexpr bool IsSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDFFF; }

// Decimal digits of the basic multilingual plane (Unicode category Nd).
constexpr char16_t kDecimalDigitRanges[][2] = {
    {0x0030, 0x0039}, {0x0660, 0x0669}, {0x06F0, 0x06F9}, {0x07C0, 0x07C9}, {0x0966, 0x096F},
    {0x09E6, 0x09EF}, {0x0A66, 0x0A6F}, {0x0AE6, 0x0AEF}, {0x0B66, 0x0B6F}, {0x0BE6, 0x0BEF},
    {0x0C66, 0x0C6F}, {0x0CE6, 0x0CEF}, {0x0D66, 0x0D6F}, {0x0DE6, 0x0DEF}, {0x0E50, 0x0E59},
    {0x0ED0, 0x0ED9}, {0x0F20, 0x0F29}, {0x1040, 0x1049}, {0x1090, 0x1099}, {0x17E0, 0x17E9},
    {0x1810, 0x1819}, {0x1946, 0x194F}, {0x19D0, 0x19D9}, {0x1A80, 0x1A89}, {0x1A90, 0x1A99},
    {0x1B50, 0x1B59}, {0x1BB0, 0x1BB9}, {0x1C40, 0x1C49}, {0x1C50, 0x1C59}, {0xA620, 0xA629},
    {0xA8D0, 0xA8D9}, {0xA900, 0xA909}, {0xA9D0, 0xA9D9}, {0xA9F0, 0xA9F9}, {0xAA50, 0xAA59},
    {0xABF0, 0xABF9}, {0xFF10, 0xFF19},
};

bool IsDecimalDigit(char16_t c) {
  if (c < 128) return c >= u'0' && c <= u'9';
  for (const auto& r : kDecimalDigitRanges)
    if (c >= r[0] && c <= r[1]) return true;
  return false;
}

// Folds ASCII letters only. UpperCase16 and SameText16 build on it, so other letters must match
// exactly in define names and in file names.
constexpr char16_t UpCase(char16_t c) { return c >= u'a' && c <= u'z' ? char16_t(c - 32) : c; }

std::u16string UpperCase16(std::u16string_view s) {
  std::u16string r(s);
  for (char16_t& c : r) c = UpCase(c);
  return r;
}

bool SameText16(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (UpCase(a[i]) != UpCase(b[i])) return false;
  return true;
}

// substr clamps to the length of s, so a text shorter than the prefix simply compares unequal.
bool StartsWith(std::u16string_view s, std::u16string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// Drops blanks, tabs, line breaks and other control characters, whereas TrimLeftSpaces below drops
// only the space character.
std::u16string_view TrimLeftControls(std::u16string_view s) {
  size_t i = 0;
  while (i < s.size() && s[i] <= 32) ++i;
  return s.substr(i);
}

std::u16string_view TrimLeftSpaces(std::u16string_view s) {
  size_t i = 0;
  while (i < s.size() && s[i] == u' ') ++i;
  return s.substr(i);
}

// The name an include directive asks for (its raw text given).
std::u16string ExtractIncludeName(std::u16string_view text, bool paren) {
  size_t b = 0, e = text.size();
  while (b < e && text[b] <= 32) ++b;
  while (e > b && text[e - 1] <= 32) --e;
  text = text.substr(b, e - b);
  size_t i = 0;
  while (i < text.size() && text[i] > 32) ++i;  // the directive word
  while (i < text.size() && text[i] <= 32) ++i;
  bool quoted = i < text.size() && text[i] == u'\'';
  if (quoted) ++i;
  size_t start = i;
  while (i < text.size()) {
    char16_t c = text[i];
    // A blank ends only an unquoted name, so quoted names may contain blanks. A brace or a quote
    // ends both kinds.
    if (c == u'}' || c == u'\'' || (!quoted && c <= 32)) break;
    if (paren && c == u'*' && i + 1 < text.size() && text[i + 1] == u')') break;
    ++i;
  }
  return std::u16string(text.substr(start, i - start));
}

}  // namespace

// ---- Life cycle -------------------------------------------------------------

TpxBasePasLex::TpxBasePasLex() : FBuffer(new TBufferRec), FCompilerBuild(&ThisBuild()) {
  // Lets a scan that runs before SetOrigin find the end of the text at once and give ptNull.
  FBuffer->Buf = kEmptyText;
}

// ReleaseIncludes stops at the base buffer, which is why that one is deleted separately at the
// end.
TpxBasePasLex::~TpxBasePasLex() {
  ReleaseIncludes();
  ReleaseConditionals();
  delete FBuffer;
}

// Fills in the text of the current buffer but leaves Run and the line counters alone; each caller
// sets them or starts from a fresh record. A null text becomes the empty text with length 0.
void TpxBasePasLex::SetText(std::shared_ptr<const char16_t[]> text, int32_t length, bool shared) {
  FBuffer->Buf = text ? text.get() : kEmptyText;
  // Buf is read from the pointer before this move empties it, and the length test below looks at
  // the stored copy for the same reason.
  FBuffer->Text = std::move(text);
  FBuffer->Length = FBuffer->Text ? length : 0;
  FBuffer->SharedBuffer = shared;
}

// Gives the text of the buffer now being scanned, which is the included file's while an include is
// open.
std::u16string TpxBasePasLex::Origin() const { return std::u16string(FBuffer->Buf); }

// On return the first token is already the current one. The defines and the open conditionals are
// not reset here; ClearDefines does that.
void TpxBasePasLex::SetOrigin(std::u16string_view Value) {
  ReleaseIncludes();
  // The scanner takes a zero for the end of the buffer, so the text is cut at the first one.
  // Without a zero, find returns npos and the minimum is the full size.
  size_t n = std::min(Value.find(u'\0'), Value.size());
  std::shared_ptr<char16_t[]> text(new char16_t[n + 1]);
  std::memcpy(text.get(), Value.data(), n * sizeof(char16_t));
  text[n] = 0;
  SetText(std::move(text), int32_t(n), false);
  Init();
  Next();
}

void TpxBasePasLex::Init() {
  FCommentState = csNo;
  FBuffer->Run = 0;
  FBuffer->LineNumber = 0;
  FBuffer->LinePos = 0;
  FPendingEvent = nullptr;
}

// Needs a buffer below the current one. That buffer's Run already stands behind the include
// directive, so scanning goes on right after it.
void TpxBasePasLex::PopBuffer() {
  TBufferRec* done = FBuffer;
  FBuffer = done->Next;
  delete done;
  --FIncludeDepth;
}

void TpxBasePasLex::ReleaseIncludes() {
  while (FBuffer->Next) PopBuffer();
  // The waiting event is tied to a buffer and a token position that may be gone now.
  FPendingEvent = nullptr;
}

// Frees the records only. The inactivity depth stays, so callers set FDefineStack themselves.
void TpxBasePasLex::ReleaseConditionals() {
  while (TDefineRec* top = FTopDefineRec) {
    FTopDefineRec = top->Next;
    delete top;
  }
}

// ---- Token stream -----------------------------------------------------------

void TpxBasePasLex::Next() {
  if (const TDirectiveEvent* pending = FPendingEvent) {
    // Cleared before the event runs, because its handler may call Next again and would otherwise
    // meet the same event a second time.
    FPendingEvent = nullptr;
    // The handler that met this directive steps over it: its event runs now.
    if (FPendingBuffer == FBuffer && FPendingPos == FTokenPos) {
      FireEvent(*pending);
      return;
    }
  }
  FEventToFire = nullptr;
  FFileEndsMet = 0;
  // A rescan follows an include directive that yields no token and the end of an included text.
  // Looping here keeps long chains of includes from nesting calls.
  while (Scan() == srRescan) {
  }
  // One report for every buffer end that a resumed comment met.
  for (int32_t n = FFileEndsMet; n > 0; --n) Report(u"Unexpected file end");
  const TDirectiveEvent* event = FEventToFire;
  if (!event) return;
  if (FEventDepth > 0) {
    // Called from a directive handler: its event runs once that handler
    // returns, so a run of directives does not nest on the stack.
    FPendingEvent = event;
    FPendingBuffer = FBuffer;
    FPendingPos = FTokenPos;
    return;
  }
  FireEvent(*event);
  // Runs what the handler left waiting. If the handler of directive A called Next and stopped on
  // directive B, B fires here at depth 0, and B's handler may leave a further one for the next
  // round.
  while (const TDirectiveEvent* pending = FPendingEvent) {
    FPendingEvent = nullptr;
    if (FPendingBuffer != FBuffer || FPendingPos != FTokenPos) break;
    FireEvent(*pending);
  }
}

// The local object raises the depth while the handler runs and lowers it in its destructor, so the
// count is right even when the handler throws.
void TpxBasePasLex::FireEvent(const TDirectiveEvent& event) {
  struct TDepth {
    int32_t& d;
    explicit TDepth(int32_t& v) : d(v) { ++d; }
    ~TDepth() { --d; }
  } depth(FEventDepth);
  event(this);
}

// Advances at least once, so it leaves the current token even if that one is not junk.
void TpxBasePasLex::NextNoJunk() {
  do Next();
  while (IsJunk());
}

void TpxBasePasLex::NextNoSpace() {
  do Next();
  while (IsSpace());
}


// Moves the current buffer to a position and scans there at once. The value is clamped to
// 0..Length, so the furthest jump lands on the terminating zero.
void TpxBasePasLex::SetRunPos(int32_t Value) {
  FPendingEvent = nullptr;
  FBuffer->Run = std::clamp(Value, int32_t(0), FBuffer->Length);
  Next();
}

// Walks back over blanks from the token's start. The answer is yes if it meets a line break or the
// start of the buffer, and no if anything else, a comment included, stands before the token.
bool TpxBasePasLex::FirstInLine() const {
  const char16_t* b = FBuffer->Buf;
  int32_t i = FTokenPos - 1;
  while (i >= 0 && IsSpaceChar(b[i])) --i;
  return i < 0 || b[i] == 10 || b[i] == 13;
}

// Peeks behind the current token without moving it. Line breaks are skipped along with blanks,
// comments are not, and the end of the buffer gives 0. RunAhead keeps the position found.
char16_t TpxBasePasLex::CharAhead() {
  const char16_t* b = FBuffer->Buf;
  RunAhead = FBuffer->Run;
  while (b[RunAhead] >= 1 && b[RunAhead] <= 32) ++RunAhead;
  return b[RunAhead];
}

// Removes the outer quotes only; 'it''s' gives it''s with the doubled quote kept. An unterminated
// string loses just its opening quote. One-character strings are ptAsciiChar, so they give an
// empty result here.
std::u16string TpxBasePasLex::StringContent() const {
  if (FTokenID != ptStringConst) return {};
  std::u16string_view t = TokenView();
  if (t.size() < 2) return {};
  t.remove_prefix(1);
  if (t.back() == u'\'') t.remove_suffix(1);
  return std::u16string(t);
}

void TpxBasePasLex::Report(const char16_t* message) {
  if (!OnMessage) return;
  TTokenPoint p = PosXY();
  OnMessage(this, meError, message, p.X, p.Y);
}

// Comments in text switched off by a conditional are not reported while the lexer applies defines.
void TpxBasePasLex::ReportComment(int32_t textStart, int32_t textEnd) {
  if (!OnComment || (FUseDefines && FDefineStack > 0)) return;
  OnComment(this, std::u16string_view(FBuffer->Buf + textStart, size_t(std::max(textEnd - textStart, 0))));
}

// ---- Scanning ---------------------------------------------------------------

TpxBasePasLex::TScanResult TpxBasePasLex::Scan() {
  // Reset for each token, so that only a word found in the keyword table carries an extended kind.
  FExID = ptUnknown;
  FTokenPos = FBuffer->Run;
  // Comes before any look at the character, because inside an open comment the text must not be
  // read as code.
  if (FCommentState != csNo) return ResumeComment();
  const char16_t* b = FBuffer->Buf;
  const int32_t r = FBuffer->Run;
  const char16_t c = b[r];
  if (c >= 128) {
    if (!IsSurrogate(c)) {
      ScanIdentifier();
    } else {
      // No identifier character: a pair is one token, a lone half one unit.
      FBuffer->Run = r + (c <= 0xDBFF && b[r + 1] >= 0xDC00 && b[r + 1] <= 0xDFFF ? 2 : 1);
      FTokenID = ptUnknown;
      Report(u"Unknown Character");
    }
    return srDone;
  }
  auto one = [&](TptTokenKind k) {
    FBuffer->Run = r + 1;
    FTokenID = k;
  };
  // Reading one unit ahead stays inside the buffer, since the current unit is not the terminating
  // zero.
  auto two = [&](char16_t second, TptTokenKind pair, TptTokenKind single) {
    if (b[r + 1] == second) {
      FBuffer->Run = r + 2;
      FTokenID = pair;
    } else {
      one(single);
    }
  };
  switch (c) {
    case 0:
      return HandleBufferEnd();
    case 10:
    case 13:
      ScanLineBreak();
      break;
    case u'!': case u'?': case u'\\': case u'~': case u'`':
      one(ptSymbol);
      break;
    case u'"':
      // Double quotes delimit strings only in assembler code; elsewhere the character is a token
      // by itself.
      if (FAsmCode)
        ScanQuoted(u'"');
      else
        one(ptSymbol);
      break;
    case u'#':
      ScanCharCode();
      break;
    case u'$':
      ScanHex();
      break;
    case u'%':
      ScanBinary();
      break;
    case u'&':
      ScanAmpersand();
      break;
    case u'\'':
      ScanQuoted(u'\'');
      break;
    case u'(':
      return ScanRoundOpen();
    case u')': one(ptRoundClose); break;
    case u'*': one(ptStar); break;
    case u'+': one(ptPlus); break;
    case u',': one(ptComma); break;
    case u'-': one(ptMinus); break;
    case u'.':
      // The pair .) is another spelling of ] and is tested before the range operator.
      if (b[r + 1] == u')')
        two(u')', ptSquareClose, ptPoint);
      else
        two(u'.', ptDotDot, ptPoint);
      break;
    case u'/':
      ScanSlash();
      break;
    case u'0': case u'1': case u'2': case u'3': case u'4':
    case u'5': case u'6': case u'7': case u'8': case u'9':
      ScanNumber();
      break;
    case u':': two(u'=', ptAssign, ptColon); break;
    case u';': one(ptSemiColon); break;
    case u'=': one(ptEqual); break;
    case u'<':
      if (b[r + 1] == u'>')
        two(u'>', ptNotEqual, ptLower);
      else
        two(u'=', ptLowerEqual, ptLower);
      break;
    case u'>': two(u'=', ptGreaterEqual, ptGreater); break;
    case u'@': two(u'@', ptDoubleAddressOp, ptAddressOp); break;
    case u'[': one(ptSquareOpen); break;
    case u']': one(ptSquareClose); break;
    case u'^':
      ScanPointer();
      break;
    case u'{':
      return ScanBrace();
    case u'}':
      one(ptError);
      Report(u"Illegal character");
      break;
    case u'|': case 127:
      one(ptUnknown);
      Report(u"Unknown Character");
      break;
    case 1: case 2: case 3: case 4: case 5: case 6: case 7: case 8:
    case 9: case 11: case 12: case 14: case 15: case 16: case 17: case 18:
    case 19: case 20: case 21: case 22: case 23: case 24: case 25: case 26:
    case 27: case 28: case 29: case 30: case 31: case 32:
      ScanSpace();
      break;
    case u'A': case u'B': case u'C': case u'D': case u'E': case u'F': case u'G': case u'H': case u'I':
    case u'J': case u'K': case u'L': case u'M': case u'N': case u'O': case u'P': case u'Q': case u'R':
    case u'S': case u'T': case u'U': case u'V': case u'W': case u'X': case u'Y': case u'Z': case u'a':
    case u'b': case u'c': case u'd': case u'e': case u'f': case u'g': case u'h': case u'i': case u'j':
    case u'k': case u'l': case u'm': case u'n': case u'o': case u'p': case u'q': case u'r': case u's':
    case u't': case u'u': case u'v': case u'w': case u'x': case u'y': case u'z': case u'_':
      ScanIdentifier();
      break;
    default:
      one(ptUnknown);  // not reached: every code below 128 has its case
  }
  return srDone;
}

// Adds up the keyword hash while it looks for the end of the word, so the text is read once before
// any comparison.
void TpxBasePasLex::ScanIdentifier() {
  const char16_t* b = FBuffer->Buf;
  int32_t r = FBuffer->Run;
  int64_t sum = 0;  // wide enough for any text length
  for (;;) {
    const char16_t c = b[r];
    if (c < 128) {
      const int8_t w = kIdentWeight[c];
      if (w < 0) break;
      sum += w;
    } else {
      if (IsSurrogate(c)) break;
      sum += c;
    }
    ++r;
  }
  FBuffer->Run = r;
  FTokenID = ptIdentifier;
  // No keyword has such a sum. The word stays a plain ptIdentifier, with the extended kind
  // ptUnknown set by Scan.
  if (sum >= kHashCount) return;
  const int32_t len = r - FTokenPos;
  const char16_t* token = b + FTokenPos;
  for (int i = kKeywordIndex.Start[sum], e = kKeywordIndex.Start[sum + 1]; i < e; ++i) {
    const TKeyword& k = kKeywordIndex.Words[size_t(i)];
    if (!TokenEquals(token, len, k.Word)) continue;
    if (k.Role != kwReserved) FExID = k.Kind;
    if (k.Role != kwDirective) FTokenID = k.Kind;
    return;
  }
}

// The ampersand makes a name of any word: &begin is one ptIdentifier token that includes the sign.
// There is no keyword lookup, so the extended kind stays ptUnknown. Further ampersands are
// accepted too, and a character above 127 ends the token.
void TpxBasePasLex::ScanAmpersand() {
  const char16_t* b = FBuffer->Buf;
  int32_t r = FBuffer->Run + 1;
  for (char16_t c = b[r]; c < 128 && (c == u'&' || (IsWordChar(c))); c = b[++r]) {
  }
  FBuffer->Run = r;
  FTokenID = ptIdentifier;
}

void TpxBasePasLex::ScanNumber() {
  const char16_t* b = FBuffer->Buf;
  int32_t r = FBuffer->Run + 1;
  FTokenID = ptIntegerConst;
  for (;;) {
    const char16_t c = b[r];
    if (c == u'.') {
      // Two points are the range operator, so 1..5 gives the integer 1 and leaves both points for
      // the next scan. A single point, as in 1.5, makes the number a ptFloat.
      if (b[r + 1] == u'.') break;
      FTokenID = ptFloat;
    } else if (!((c >= u'0' && c <= u'9') || c == u'_' || c == u'E' || c == u'e')) {
      break;
    }
    ++r;
  }
  FBuffer->Run = r;
}

void TpxBasePasLex::ScanHex() {
  const char16_t* b = FBuffer->Buf;
  int32_t r = FBuffer->Run + 1;
  while (IsHexDigit(b[r]) || b[r] == u'_') ++r;
  FBuffer->Run = r;
  FTokenID = ptIntegerConst;
}

void TpxBasePasLex::ScanBinary() {
  const char16_t* b = FBuffer->Buf;
  int32_t r = FBuffer->Run + 1;
  while (b[r] == u'0' || b[r] == u'1' || b[r] == u'_') ++r;
  FBuffer->Run = r;
  FTokenID = ptIntegerConst;
}

// Takes one character code, decimal as in #65 or hexadecimal as in #$41. The next # starts a new
// token, so #13#10 gives two.
void TpxBasePasLex::ScanCharCode() {
  const char16_t* b = FBuffer->Buf;
  int32_t r = FBuffer->Run + 1;
  if (b[r] == u'$') {
    ++r;
    while (IsHexDigit(b[r])) ++r;
  } else {
    while (IsDecimalDigit(b[r])) ++r;
  }
  FBuffer->Run = r;
  FTokenID = ptAsciiChar;
}

// A '...' string, or with AsmCode a "..." string; both end at a line end.
void TpxBasePasLex::ScanQuoted(char16_t quote) {
  const char16_t* b = FBuffer->Buf;
  int32_t r = FBuffer->Run;
  const bool single = quote == u'\'';
  FTokenID = single ? ptStringConst : ptStringDQConst;
  bool unterminated = false;
  for (;;) {
    // Steps over the opening quote in the first round and over one ordinary character in each
    // later round.
    ++r;
    if (IsLineEnd(b[r])) {
      unterminated = true;
      break;
    }
    if (b[r] == (single ? u'\'' : u'\\')) {
      if (single) {
        while (b[r] == u'\'' && b[r + 1] == u'\'') r += 2;  // doubled quotes
      } else if (b[++r] >= 32 && b[r] <= 127) {
        ++r;  // the escaped character
      }
      // The skips above may have landed on a line break or on the terminating zero. Without this
      // test the next round would step past it and out of the buffer.
      if (IsLineEnd(b[r])) {
        unterminated = true;
        break;
      }
    }
    if (b[r] == quote) break;
  }
  if (b[r] == quote) {
    ++r;
    // Three units are two quotes around one character, so 'a' is a character constant. An empty
    // string has two and remains a string.
    if (single && r - FTokenPos == 3) FTokenID = ptAsciiChar;
  }
  // For an unterminated string this is the line end itself, so the line break is still scanned and
  // counted as the next token.
  FBuffer->Run = r;
  if (unterminated) Report(u"Unterminated string");
}

// Tells a control character from a pointer sign by the unit after the next: ^M followed by a
// semicolon is ptAsciiChar, whereas ^Integer is ptPointerSymbol because a word character follows
// the I.
void TpxBasePasLex::ScanPointer() {
  const char16_t* b = FBuffer->Buf;
  int32_t r = FBuffer->Run + 1;
  FTokenID = ptPointerSymbol;
  const char16_t c = b[r];
  const bool control = (c >= 33 && c <= 39) || (c >= 63 && c <= 90) || c == 92 || (c >= 95 && c <= 122) ||
                       (c >= 124 && c <= 126);
  if (control && !IsWordChar(b[r + 1])) {
    ++r;
    FTokenID = ptAsciiChar;
  }
  FBuffer->Run = r;
}

void TpxBasePasLex::ScanSpace() {
  const char16_t* b = FBuffer->Buf;
  int32_t r = FBuffer->Run + 1;
  while (IsSpaceChar(b[r])) ++r;
  FBuffer->Run = r;
  FTokenID = ptSpace;
}

// Run must already stand behind the line break, because it becomes the start of the new line.
void TpxBasePasLex::LineBreakAt() {
  ++FBuffer->LineNumber;
  FBuffer->LinePos = FBuffer->Run;
}

void TpxBasePasLex::ScanLineBreak() {
  const char16_t* b = FBuffer->Buf;
  int32_t r = FBuffer->Run;
  // CR LF counts as one break; a lone CR or a lone LF counts as one as well.
  if (b[r] == 13 && b[r + 1] == 10) ++r;
  FBuffer->Run = r + 1;
  FTokenID = FCommentState == csNo ? ptCRLF : ptCRLFCo;
  LineBreakAt();
}

// Starts at Run, behind the opening delimiter, and leaves Run behind the closing one, or on the
// terminating zero if the comment is not closed. Line breaks inside are counted here, so a comment
// over many lines is a single token.
bool TpxBasePasLex::ScanCommentBody(bool ansi) {
  const char16_t* b = FBuffer->Buf;
  int32_t r = FBuffer->Run;
  bool closed = false;
  for (;;) {
    const char16_t c = b[r];
    // Each character that matters here, the closing brace included, has a code no higher than the
    // brace's, so higher ones are passed with a single test.
    if (c > u'}') {
      ++r;
      continue;
    }
    if (c == 0) break;
    ++r;
    if (c == 10 || c == 13) {
      if (c == 13 && b[r] == 10) ++r;
      ++FBuffer->LineNumber;
      FBuffer->LinePos = r;
    } else if (ansi ? (c == u'*' && b[r] == u')') : c == u'}') {
      if (ansi) ++r;
      closed = true;
      break;
    }
  }
  FBuffer->Run = r;
  return closed;
}

// Splits on the character after the brace: a dollar sign makes a directive, anything else a
// comment. An unclosed directive does not set the comment state, so the next scan does not resume
// it.
TpxBasePasLex::TScanResult TpxBasePasLex::ScanBrace() {
  if (FBuffer->Buf[FBuffer->Run + 1] == u'$') {
    FTokenID = ClassifyDirective();
    ScanCommentBody(false);
    return ProcessDirective(true);
  }
  FTokenID = ptBorComment;
  // Set before the body is scanned and cleared only when the closing brace is found. If the text
  // ends first, the state stays and the next scan enters ResumeComment.
  FCommentState = csBor;
  FBuffer->Run += 1;
  const bool closed = ScanCommentBody(false);
  if (closed) FCommentState = csNo;
  // Passes the text without its braces. For {ab} at position 10 Run ends at 14, so the range is 11
  // to 13.
  ReportComment(FTokenPos + 1, FBuffer->Run - (closed ? 1 : 0));
  return srDone;
}

TpxBasePasLex::TScanResult TpxBasePasLex::ScanRoundOpen() {
  const char16_t* b = FBuffer->Buf;
  const int32_t r = FBuffer->Run;
  // The pair (. is another spelling of [, the counterpart of .) in Scan.
  if (b[r + 1] == u'.') {
    FBuffer->Run = r + 2;
    FTokenID = ptSquareOpen;
    return srDone;
  }
  if (b[r + 1] != u'*') {
    FBuffer->Run = r + 1;
    FTokenID = ptRoundOpen;
    return srDone;
  }
  if (b[r + 2] == u'$') {
    FTokenID = ClassifyDirective();
    ScanCommentBody(true);
    return ProcessDirective(false);
  }
  FTokenID = ptAnsiComment;
  FCommentState = csAnsi;
  // Both opening characters are skipped, so the star in (*) cannot also serve as the start of the
  // closing pair.
  FBuffer->Run = r + 2;
  const bool closed = ScanCommentBody(true);
  if (closed) FCommentState = csNo;
  ReportComment(FTokenPos + 2, FBuffer->Run - (closed ? 2 : 0));
  return srDone;
}

void TpxBasePasLex::ScanSlash() {
  const char16_t* b = FBuffer->Buf;
  int32_t r = FBuffer->Run;
  if (b[r + 1] != u'/') {
    FBuffer->Run = r + 1;
    FTokenID = ptSlash;
    return;
  }
  r += 2;
  while (!IsLineEnd(b[r])) ++r;
  // The comment ends before the line break, which becomes a token of its own and advances the line
  // count.
  FBuffer->Run = r;
  FTokenID = ptSlashesComment;
  ReportComment(FTokenPos + 2, r);
}

// Continues a comment that the previous text left open. If an included file ends inside one, its
// buffer is popped while the comment state stays, and the comment runs on in the including text up
// to the first closing delimiter there.
TpxBasePasLex::TScanResult TpxBasePasLex::ResumeComment() {
  const bool ansi = FCommentState == csAnsi;
  FTokenID = ansi ? ptAnsiComment : ptBorComment;
  if (FBuffer->Buf[FBuffer->Run] == 0) {
    // Only counted here. Next reports after its scan loop, when the token it will deliver is
    // known.
    ++FFileEndsMet;
    return HandleBufferEnd();
  }
  const int32_t start = FBuffer->Run;
  const bool closed = ScanCommentBody(ansi);
  if (closed) FCommentState = csNo;
  ReportComment(start, FBuffer->Run - (closed ? (ansi ? 2 : 1) : 0));
  return srDone;
}

// At the end of the base text Run does not move, so further calls keep giving ptNull.
TpxBasePasLex::TScanResult TpxBasePasLex::HandleBufferEnd() {
  if (FBuffer->Next) {
    PopBuffer();
    return srRescan;
  }
  FTokenID = ptNull;
  return srDone;
}

// ---- Directives -------------------------------------------------------------

TptTokenKind TpxBasePasLex::ClassifyDirective() {
  const char16_t* b = FBuffer->Buf;
  FDirectiveParamOrigin = b + FTokenPos;
  // Skips {$ (two units) or (*$ (three units) to reach the directive word.
  int32_t r = FTokenPos + (b[FTokenPos] == u'{' ? 2 : 3);
  const int32_t wordStart = r;
  int64_t sum = 0;
  while (IsWordChar(b[r])) sum += Weight(b[r++]);
  FBuffer->Run = r;
  for (const TDirectiveWord& d : kDirectiveWords) {
    // The hash rules out most table words cheaply, and TokenEquals settles the rest without regard
    // to case.
    if (WordHashOf(d.Word) != sum || !TokenEquals(b + wordStart, r - wordStart, d.Word)) continue;
    if ((d.Kind == ptIncludeDirect || d.Kind == ptResourceDirect) && d.Word.size() == 1 &&
        (b[r] == u'+' || b[r] == u'-'))
      return ptCompDirect;
    return d.Kind;
  }
  return ptCompDirect;
}

// Returns a pointer to the lexer's own handler member, or null if none is assigned. The IF, IFEND
// and ELSEIF events exist for the brace form only.
const TDirectiveEvent* TpxBasePasLex::EventOf(TptTokenKind kind, bool brace) const {
  const TDirectiveEvent* e = nullptr;
  switch (kind) {
    case ptCompDirect: e = &OnCompDirect; break;
    case ptDefineDirect: e = &OnDefineDirect; break;
    case ptUndefDirect: e = &OnUnDefDirect; break;
    case ptIfDefDirect: e = &OnIfDefDirect; break;
    case ptIfNDefDirect: e = &OnIfNDefDirect; break;
    case ptIfOptDirect: e = &OnIfOptDirect; break;
    case ptElseDirect: e = &OnElseDirect; break;
    case ptEndIfDirect: e = &OnEndIfDirect; break;
    case ptResourceDirect: e = &OnResourceDirect; break;
    case ptIfDirect: if (brace) e = &OnIfDirect; break;
    case ptIfEndDirect: if (brace) e = &OnIfEndDirect; break;
    case ptElseIfDirect: if (brace) e = &OnElseIfDirect; break;
    default: break;
  }
  return e && *e ? e : nullptr;
}

// Runs when the whole directive has been scanned. Order matters: defines and conditionals are
// brought up to date first, so the handler that Next calls afterwards sees the new state.
TpxBasePasLex::TScanResult TpxBasePasLex::ProcessDirective(bool brace) {
  const TptTokenKind kind = FTokenID;
  if (kind == ptScopedEnumsDirect) {
    FScopedEnums = SameText16(DirectiveParam(), u"ON");
    return srDone;
  }
  if (kind == ptIncludeDirect) {
    if (FIncludeHandler && (!brace || FDefineStack == 0)) return ProcessIncludeDirective();
    // An include in braces that is not carried out vanishes from the token stream, while one in
    // the (* form is delivered as a token.
    return brace ? srRescan : srDone;
  }
  if (brace && FUseDefines) {
    // Defines change only in active text. Conditionals are opened and closed in inactive text too,
    // since otherwise an inner ENDIF would close the outer conditional.
    const bool active = FDefineStack == 0;
    switch (kind) {
      case ptDefineDirect:
        if (active) AddDefine(DirectiveParam());
        break;
      case ptUndefDirect:
        if (active) RemoveDefine(DirectiveParam());
        break;
      case ptIfDefDirect: OpenConditional(IsDefined(DirectiveParam())); break;
      case ptIfNDefDirect: OpenConditional(!IsDefined(DirectiveParam())); break;
      case ptIfDirect: OpenConditional(EvaluateIfCondition(DirectiveParam())); break;
      // Compiler options are not tracked, so the test counts as false and an ELSE branch is the
      // active one.
      case ptIfOptDirect: OpenConditional(false); break;
      case ptElseDirect: ElseBranch(); break;
      case ptElseIfDirect: ElseIfBranch(); break;
      case ptEndIfDirect:
      case ptIfEndDirect: CloseConditional(); break;
      default: break;
    }
  }
  FEventToFire = EventOf(kind, brace);
  return srDone;
}

TpxBasePasLex::TScanResult TpxBasePasLex::ProcessIncludeDirective() {
  std::u16string content, fileName;
  const bool paren = FBuffer->Buf[FTokenPos] == u'(';
  // The depth is tested first, so at the limit the handler is not asked at all. The name is taken
  // from the token while the including buffer is still the current one.
  bool loaded = FIncludeDepth < MaxIncludeDepth &&
                FIncludeHandler->LoadIncludeFile(FBuffer->FileName(), ExtractIncludeName(TokenView(), paren), content,
                                                 fileName);
  // A file already open on the include stack would include itself forever.
  if (loaded && !fileName.empty())
    for (const TBufferRec* open = FBuffer; open; open = open->Next)
      if (SameText16(open->FileName(), fileName)) loaded = false;
  // The directive is dropped and scanning goes on behind it, without a message from here.
  if (!loaded) return srRescan;
  const size_t n = content.size();
  // Room for the content, a CR LF and the terminating zero. The added break ends the last line:
  // content of one character gives four units and a length of 3.
  std::shared_ptr<char16_t[]> text(new char16_t[n + 3]);
  std::memcpy(text.get(), content.data(), n * sizeof(char16_t));
  text[n] = 13;
  text[n + 1] = 10;
  text[n + 2] = 0;
  auto* pushed = new TBufferRec;
  if (!fileName.empty()) pushed->Name = std::make_shared<const std::u16string>(std::move(fileName));
  pushed->Next = FBuffer;
  FBuffer = pushed;
  ++FIncludeDepth;
  SetText(std::move(text), int32_t(n + 2), false);
  return srRescan;
}

// Returns what follows the directive word, in upper case and without outer blanks: {$IfDef Debug }
// gives DEBUG. An unclosed directive is read up to Run.
std::u16string TpxBasePasLex::DirectiveParam() const {
  const char16_t* b = FBuffer->Buf;
  const int32_t run = FBuffer->Run;
  if (run - FTokenPos < 2) return {};
  int32_t p, end = run;
  if (b[FTokenPos] == u'{') {
    p = FTokenPos + 2;
    if (b[run - 1] == u'}') end = run - 1;
  } else if (b[FTokenPos] == u'(') {
    p = FTokenPos + 3;
    if (run - FTokenPos >= 4 && b[run - 2] == u'*' && b[run - 1] == u')') end = run - 2;
  } else {
    return {};
  }
  if (p >= end) return {};
  while (p < end && IsWordChar(b[p])) ++p;
  // Skips a list of switches in front of the parameter. In {$Q+,R- foo} the first word is Q, this
  // loop passes +,R- and the blank, and FOO remains.
  while (p < end && (b[p] == u'+' || b[p] == u',' || b[p] == u'-')) {
    const int32_t q = ++p;
    while (p < end && IsWordChar(b[p])) ++p;
    if (p == q && p < end && b[p] == u' ') ++p;
  }
  while (p < end && (b[p] == u' ' || b[p] == u'\t')) ++p;
  while (end > p && (b[end - 1] == u' ' || b[end - 1] == u'\t')) --end;
  return UpperCase16(std::u16string_view(b + p, size_t(end - p)));
}

// Keeps the dollar sign and the directive word, unlike DirectiveParam: {$AppType Console} gives
// $APPTYPE CONSOLE. Tokens of another kind give an empty string.
std::u16string TpxBasePasLex::CompilerDirective() const {
  if (FTokenID != ptCompDirect) return {};
  const char16_t* b = FBuffer->Buf;
  const int32_t run = FBuffer->Run;
  int32_t p, end = run;
  if (b[FTokenPos] == u'{') {
    p = FTokenPos + 1;
    if (run - FTokenPos >= 2 && b[run - 1] == u'}') end = run - 1;
  } else {
    p = FTokenPos + 2;
    if (run - FTokenPos >= 4 && b[run - 2] == u'*' && b[run - 1] == u')') end = run - 2;
  }
  if (p >= end) return {};
  return UpperCase16(std::u16string_view(b + p, size_t(end - p)));
}

void TpxBasePasLex::OpenConditional(bool Value) {
  // Stores the depth from before this conditional, so the increment must come after. At depth 0 a
  // false test stores 0 and raises the depth to 1; a true test leaves it at 0.
  FTopDefineRec = new TDefineRec{Value, FDefineStack, FTopDefineRec};
  if (!Value) ++FDefineStack;
}

// Restores the stored depth instead of counting down, so it is right whichever branch was active
// last. Without an open conditional the directive is ignored.
void TpxBasePasLex::CloseConditional() {
  if (TDefineRec* top = FTopDefineRec) {
    FDefineStack = top->StartCount;
    FTopDefineRec = top->Next;
    delete top;
  }
}

void TpxBasePasLex::ElseBranch() {
  if (!FTopDefineRec) return;
  // After a taken branch the depth rises and the text goes inactive; otherwise it drops by one.
  // Inside an outer inactive block with depth 1, a false inner test gives 2 and its ELSE gives 1,
  // so the text stays inactive.
  if (FTopDefineRec->Defined)
    ++FDefineStack;
  else if (FDefineStack > 0)
    --FDefineStack;
}

void TpxBasePasLex::ElseIfBranch() {
  TDefineRec* top = FTopDefineRec;
  if (!top) return;
  // Once a branch has been taken, later ones are inactive and their conditions are not evaluated.
  if (top->Defined) {
    FDefineStack = top->StartCount + 1;
    return;
  }
  // Returns to the depth outside the conditional, which is the right one for a branch that is
  // taken. After a false IF at depth 0, a true ELSEIF brings the depth from 1 back to 0.
  FDefineStack = top->StartCount;
  if (EvaluateIfCondition(DirectiveParam()))
    top->Defined = true;
  else
    FDefineStack = top->StartCount + 1;
}

namespace {

// The number of a version test: a 32-bit integer as the standard
// conversion reads it, or decimal digits with a fractional part (22.0,
// 24.5). None for anything else.
std::optional<double> VersionNumber(std::u16string_view text) {
  const size_t point = text.find(u'.');
  if (point == text.npos) {
    const std::optional<int32_t> n = TryStrToInt(Utf16ToUtf8(text));
    return n ? std::optional<double>(*n) : std::nullopt;
  }
  const std::u16string_view whole = text.substr(0, point), fraction = text.substr(point + 1);
  auto digits = [](std::u16string_view part) {
    return !part.empty() && std::all_of(part.begin(), part.end(), [](char16_t c) { return c >= u'0' && c <= u'9'; });
  };
  // Both sides of the point need digits, so "22." and "-1.5" are no version numbers.
  if (!digits(whole) || !digits(fraction)) return std::nullopt;
  const std::optional<int32_t> n = TryStrToInt(Utf16ToUtf8(whole));
  if (!n) return std::nullopt;
  // Digits past the ninth of the fraction cannot change a comparison with
  // a version constant, which has one.
  double value = 0, scale = 1;
  // The scale shrinks tenfold before each use: for 24.5 the only digit adds 5 * 0.1, and the
  // result is 24 + 0.5.
  for (char16_t c : fraction.substr(0, 9)) value += (c - u'0') * (scale /= 10);
  return *n + value;
}

}  // namespace

// Expects upper-case text, as DirectiveParam delivers it. It understands one version comparison or
// a chain of DEFINED and NOT DEFINED terms; other text gives false.
bool TpxBasePasLex::EvaluateIfCondition(std::u16string_view P) const {
  std::u16string_view s = TrimLeftControls(P);
  for (std::u16string_view word : {std::u16string_view(u"COMPILERVERSION"), std::u16string_view(u"RTLVERSION")}) {
    if (!StartsWith(s, word)) continue;
    s = TrimLeftSpaces(s.substr(word.size()));
    // The operator, with blanks around it or without.
    const size_t opLength = std::min(s.find_first_not_of(u"<>="), s.size());
    // An operator and something behind it are both required. For COMPILERVERSION >= 24.5 the
    // operator is >= and the number text is 24.5.
    if (opLength == 0 || opLength == s.size()) return false;
    const std::u16string_view op = s.substr(0, opLength);
    s = TrimLeftSpaces(s.substr(opLength));
    size_t space = s.find(u' ');
    const std::u16string_view num = s.substr(0, space);
    s = space == s.npos ? std::u16string_view() : TrimLeftSpaces(s.substr(space + 1));
    // A version test has to stand alone; text behind the number makes the condition false.
    if (!s.empty()) return false;
    const std::optional<double> n = VersionNumber(num);
    if (!n) return false;
    // Both version words are compared with the same constant of the chosen compiler build.
    const double v = FCompilerBuild->VersionConstant, x = *n;
    if (op == u"=") return v == x;
    if (op == u"<>") return v != x;
    if (op == u"<") return v < x;
    if (op == u"<=") return v <= x;
    if (op == u">") return v > x;
    if (op == u">=") return v >= x;
    return false;
  }
  constexpr std::u16string_view kDefined = u"DEFINED(", kNotDefined = u"NOT DEFINED(";
  if (!StartsWith(s, kDefined) && !StartsWith(s, kNotDefined)) return false;
  enum { mNone, mAnd, mOr } mode = mNone;
  bool result = true;
  for (;;) {
    const bool negated = StartsWith(s, kNotDefined);
    // Ends the chain at the end of the text or at anything that is not a term. Each earlier round
    // has cut a term off, so the loop terminates.
    if (!negated && !StartsWith(s, kDefined)) break;
    const size_t prefix = negated ? kNotDefined.size() : kDefined.size();
    std::u16string_view name;
    const size_t close = s.find(u')');
    if (close == s.npos) {
      s = s.substr(std::min(prefix + 1, s.size()));
    } else {
      name = s.substr(prefix, close - prefix);
      s = TrimLeftControls(s.substr(close + 1));
    }
    // Evaluates strictly from left to right, without precedence. With A and C defined and B not,
    // DEFINED(A) AND DEFINED(B) OR DEFINED(C) goes true, false, true. A term is skipped once the
    // result cannot change by it.
    if (mode == mNone || (mode == mAnd && result) || (mode == mOr && !result)) result = IsDefined(name) != negated;
    if (StartsWith(s, u"AND ")) {
      mode = mAnd;
      s = TrimLeftControls(s.substr(3));
    } else if (StartsWith(s, u"OR ")) {
      mode = mOr;
      s = TrimLeftControls(s.substr(2));
    }
  }
  return result;
}

// ---- Defines ------------------------------------------------------------------

// The stamps of define sets; shared by all lexers so that two stamps are
// equal only when one set was copied from the other.
static std::atomic<uint64_t> LastDefinesStamp{0};

// Incremented before use, so a changed set never gets the 0 that ClearDefines gives to an emptied
// one.
void TpxBasePasLex::DefinesChanged() { FDefinesStamp = ++LastDefinesStamp; }

// A name may be stored more than once; RemoveDefine takes out every entry that matches, so one
// UNDEF is enough.
void TpxBasePasLex::AddDefine(std::u16string_view Name) {
  FDefines.emplace_back(Name);
  DefinesChanged();
}

void TpxBasePasLex::RemoveDefine(std::u16string_view Name) {
  // Runs from the end, so erasing an entry does not shift those still to be visited.
  for (size_t i = FDefines.size(); i-- > 0;)
    if (SameText16(FDefines[i], Name)) {
      FDefines.erase(FDefines.begin() + std::ptrdiff_t(i));
      DefinesChanged();
    }
}

bool TpxBasePasLex::IsDefined(std::u16string_view Name) const {
  return std::any_of(FDefines.begin(), FDefines.end(), [&](const std::u16string& d) { return SameText16(d, Name); });
}

// The records and the depth must go together: a depth left above 0 with no open conditional would
// keep the following text inactive.
void TpxBasePasLex::ClearDefines() {
  FDefines.clear();
  FDefinesStamp = 0;
  ReleaseConditionals();
  FDefineStack = 0;
}

void TpxBasePasLex::InitDefinesDefinedByCompiler(const TBuildInfo& Build) {
  // Only the address is kept, so the build info must outlive the lexer's use of it. The names are
  // added to the present set, which is not cleared first.
  FCompilerBuild = &Build;
  auto add = [this](std::string_view s) { AddDefine(Utf8ToUtf16(s)); };
  add(Build.VerSymbol);
  for (std::string_view s : {"WIN32", "CPU386", "CPUX86"}) add(s);
  if (Build.Cpu32Bits) add("CPU32BITS");
  for (std::string_view s : {"MSWINDOWS", "NATIVECODE", "CONDITIONALEXPRESSIONS", "UNICODE", "ASSEMBLER"}) add(s);
  if (Build.ManagedRecord) add("MANAGED_RECORD");
  if (Build.UnderscoreImportName) add("UNDERSCOREIMPORTNAME");
  if (Build.WeakRef) {
    add("WEAKREF");
    add("WEAKINTFREF");
  }
}

// ---- Token classes ----------------------------------------------------------------

bool TpxBasePasLex::IsOrdIdent() const {
  // These type names are not reserved words. They arrive as ptIdentifier with the type in the
  // extended kind, so both are tested, and an escaped name such as &Integer does not match.
  static constexpr TptTokenKindSet kinds = {ptBoolean, ptByte,     ptChar,     ptDWORD, ptInt64,
                                             ptInteger, ptLongint, ptLongword, ptPChar, ptShortint,
                                             ptSmallint, ptWideChar, ptWord};
  return FTokenID == ptIdentifier && kinds.Contains(FExID);
}

bool TpxBasePasLex::IsOrdinalType() const {
  // Character and integer constants count as well, since a subrange type can begin with one.
  return IsOrdIdent() || FTokenID == ptAsciiChar || FTokenID == ptIntegerConst;
}

bool TpxBasePasLex::IsRealType() const {
  static constexpr TptTokenKindSet kinds = {ptComp, ptCurrency, ptDouble, ptExtended, ptReal, ptReal48, ptSingle};
  return FTokenID == ptIdentifier && kinds.Contains(FExID);
}

bool TpxBasePasLex::IsStringType() const {
  // String is reserved and shows in the token kind, while AnsiString and WideString show only in
  // the extended kind.
  return (FTokenID == ptIdentifier && (FExID == ptAnsiString || FExID == ptWideString)) || FTokenID == ptString ||
         FTokenID == ptStringConst;
}

bool TpxBasePasLex::IsVariantType() const {
  return FTokenID == ptIdentifier && (FExID == ptOleVariant || FExID == ptVariant);
}

bool TpxBasePasLex::IsAddOperator() const {
  static constexpr TptTokenKindSet kinds = {ptMinus, ptOr, ptPlus, ptXor};
  return kinds.Contains(FTokenID);
}

bool TpxBasePasLex::IsMulOperator() const {
  // ptAs is in this set and in the one of IsRelativeOperator, so the two tests do not exclude each
  // other.
  static constexpr TptTokenKindSet kinds = {ptAnd, ptAs, ptDiv, ptMod, ptShl, ptShr, ptSlash, ptStar};
  return kinds.Contains(FTokenID);
}

bool TpxBasePasLex::IsRelativeOperator() const {
  static constexpr TptTokenKindSet kinds = {ptAs,    ptEqual,      ptGreater, ptGreaterEqual, ptIn,
                                             ptIs,    ptLower,      ptLowerEqual, ptNotEqual};
  return kinds.Contains(FTokenID);
}

bool TpxBasePasLex::IsCompilerDirective() const {
  static constexpr TptTokenKindSet kinds = {ptCompDirect,  ptDefineDirect,   ptElseDirect,     ptEndIfDirect,
                                             ptIfDefDirect, ptIfNDefDirect,   ptIfOptDirect,    ptIncludeDirect,
                                             ptResourceDirect, ptScopedEnumsDirect, ptUndefDirect};
  return kinds.Contains(FTokenID);
}

// ---- Taking over another lexer ------------------------------------------------------

void TpxBasePasLex::AttachBuffer(const TBufferRec& Buffer) {
  ReleaseIncludes();
  // Shares the text through its reference count instead of copying the characters. Only this one
  // buffer is taken over, not those below it, so its end gives ptNull.
  SetText(Buffer.Text, Buffer.Length, true);
  // A buffer without owned text, such as one that still has the empty text, is shared by its bare
  // pointer.
  if (!Buffer.Text) FBuffer->Buf = Buffer.Buf ? Buffer.Buf : kEmptyText;
  FBuffer->Run = Buffer.Run;
  FBuffer->LineNumber = Buffer.LineNumber;
  FBuffer->LinePos = Buffer.LinePos;
  // Scanning starts at the other lexer's Run, so this yields the token after that lexer's current
  // one.
  Next();
}

void TpxBasePasLex::CopyDefinesFrom(const TpxBasePasLex& Lexer) {
  // Copying from itself would free the very list of conditionals that is about to be read.
  if (&Lexer == this) return;
  // The lookahead lexers take a copy at every look ahead: the set itself
  // only when it differs from the one held.
  ReleaseConditionals();
  if (FDefinesStamp != Lexer.FDefinesStamp) {
    FDefines = Lexer.FDefines;
    FDefinesStamp = Lexer.FDefinesStamp;
  }
  FDefineStack = Lexer.FDefineStack;
  FCompilerBuild = Lexer.FCompilerBuild;
  // Appending through a pointer to the last link keeps the innermost conditional first. The
  // records are new, because each lexer deletes its own.
  TDefineRec** tail = &FTopDefineRec;
  for (const TDefineRec* d = Lexer.FTopDefineRec; d; d = d->Next) {
    *tail = new TDefineRec{d->Defined, d->StartCount, nullptr};
    tail = &(*tail)->Next;
  }
}

// Attaching scans one token and so disturbs the state; the assignments below put back what the
// other lexer has. The defines come last, which also undoes a DEFINE or a conditional met by that
// first scan.
void TpxBasePasLex::InitFrom(const TpxBasePasLex& Lexer) {
  AttachBuffer(*Lexer.FBuffer);
  // That first scan may have opened an include of this lexer's own: the
  // position taken over belongs to the attached buffer, where the scan began.
  if (FBuffer->Next) {
    ReleaseIncludes();
    FTokenPos = Lexer.FBuffer->Run;
  }
  FCommentState = Lexer.FCommentState;
  FScopedEnums = Lexer.FScopedEnums;
  FBuffer->Run = Lexer.FBuffer->Run;
  FBuffer->LineNumber = Lexer.FBuffer->LineNumber;
  FBuffer->LinePos = Lexer.FBuffer->LinePos;
  FTokenID = Lexer.FTokenID;
  FExID = Lexer.FExID;
  CopyDefinesFrom(Lexer);
}

// ---- Lookahead lexer -------------------------------------------------------------

TpxPasLex::TpxPasLex() : FAheadLex(new TpxBasePasLex) {}

TpxPasLex::~TpxPasLex() { delete FAheadLex; }

// The base call has already read the first token, so the lookahead lexer starts behind it.
void TpxPasLex::SetOrigin(std::u16string_view Value) {
  TpxBasePasLex::SetOrigin(Value);
  FAheadLex->AttachBuffer(*Buffer());
}

// The comment state and the defines must be in place before AttachBuffer, which scans at once and
// may meet a conditional. With the main lexer on a in "a {x} := 1", the lookahead lexer ends up on
// the assignment sign.
void TpxPasLex::InitAhead() {
  FAheadLex->FCommentState = CommentState();
  FAheadLex->CopyDefinesFrom(*this);
  FAheadLex->AttachBuffer(*Buffer());
  while (FAheadLex->IsJunk()) FAheadLex->Next();
}

// Moves only the lookahead lexer. InitAhead has to come first whenever the main lexer has moved,
// as it sets the starting point.
void TpxPasLex::AheadNext() { FAheadLex->NextNoJunk(); }
