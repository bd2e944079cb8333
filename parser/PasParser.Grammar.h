// What the grammar rules of TpxSimplePasPar share across their files: the
// token-kind sets their decisions test, the progress mark that keeps a loop
// from spinning on input it cannot consume, and the shapes several rules
// read alike (separated lists, routine signatures).
#pragma once

#include <cstdint>
#include <algorithm>
#include <memory>
#include <unordered_map>
#include <vector>

#include "PasParser.Lexer.h"
#include "PasParser.Lexer.Types.h"
#include "PasParser.h"

namespace PasGrammar {

// Routine directives after an implementation heading (read through ExID).
inline constexpr TptTokenKindSet RoutineDirectivesImpl = {
    ptAbstract, ptAssembler, ptCdecl,  ptDeprecated, ptDynamic,  ptExport,      ptExternal,
    ptFar,      ptExperimental, ptDelayed, ptForward, ptInline,  ptLibrary,     ptLocal,
    ptMessage,  ptNear,      ptOverload, ptOverride, ptPascal,   ptPlatform,    ptRegister,
    ptReintroduce, ptSafeCall, ptStatic, ptStdcall,  ptVarargs,  ptVirtual};

// Routine directives after an interface-section heading: the same, as
// experimental is a hint there as platform and deprecated are.
inline constexpr TptTokenKindSet RoutineDirectivesIntf = RoutineDirectivesImpl;

// Tokens that start a declaration of a block or implementation section.
inline constexpr TptTokenKindSet DeclarationStart = {
    ptClass, ptConst, ptConstructor, ptDestructor, ptExports, ptFunction, ptLabel,
    ptProcedure, ptResourcestring, ptSquareOpen, ptThreadvar, ptType, ptVar};

// Tokens that start a declaration of an interface section.
inline constexpr TptTokenKindSet InterfaceDeclarationStart = {
    ptConst, ptExports, ptFunction, ptProcedure, ptResourcestring, ptSquareOpen, ptThreadvar, ptType, ptVar};

// Directives that may follow a procedural type.
inline constexpr TptTokenKindSet ProceduralTypeDirectives = {
    ptAbstract, ptCdecl,    ptDynamic, ptExport,   ptExternal,    ptFar,      ptInline,
    ptMessage,  ptNear,     ptOverload, ptOverride, ptPascal,     ptRegister, ptReintroduce,
    ptSafeCall, ptStatic,   ptStdcall, ptVarargs,  ptVirtual};

// Method directives of class, record and helper bodies.
inline constexpr TptTokenKindSet MethodDirectiveWords = {
    ptAbstract, ptCdecl,   ptDeprecated, ptDispid,   ptDynamic, ptFinal,       ptExperimental,
    ptInline,   ptLibrary, ptMessage,    ptOverload, ptOverride, ptPascal,     ptPlatform,
    ptRegister, ptReintroduce, ptSafeCall, ptStatic, ptStdcall, ptUnsafe,      ptVirtual};

// Method directives of object bodies.
inline constexpr TptTokenKindSet ObjectMethodDirectiveWords = {
    ptAbstract, ptCdecl, ptDeprecated, ptDynamic, ptExport,   ptExternal, ptFar,
    ptInline,   ptLibrary, ptMessage,  ptNear,    ptOverload, ptPascal,   ptPlatform,
    ptRegister, ptSafeCall, ptStatic,  ptStdcall, ptVirtual};

// Visibility words of class bodies.
inline constexpr TptTokenKindSet ClassVisibilityWords = {ptAutomated, ptPrivate, ptProtected, ptPublic,
                                                         ptPublished};
// Visibility words of object bodies.
inline constexpr TptTokenKindSet ObjectVisibilityWords = {ptPrivate, ptProtected, ptPublic};

// Tokens that keep a class member list going (besides an identifier strict).
inline constexpr TptTokenKindSet ClassMemberListTokens = {
    ptCase, ptClass, ptConst, ptConstructor, ptDestructor, ptFunction,
    ptIdentifier, ptProcedure, ptProperty, ptSquareOpen, ptType, ptVar};

// Tokens that start a member through ClassMember.
inline constexpr TptTokenKindSet ClassMemberStart = {ptClass,    ptConst,     ptConstructor, ptDestructor,
                                                     ptFunction, ptProcedure, ptProperty,    ptVar};

// Tokens that start a statement inside a statement list.
inline constexpr TptTokenKindSet StatementStart = {
    ptAddressOp, ptAsm,      ptBegin,   ptCase,         ptConst,  ptDoubleAddressOp, ptFor,   ptGoto,
    ptIdentifier, ptIf,      ptInherited, ptInline,     ptIntegerConst, ptPointerSymbol, ptRaise,
    ptRepeat,    ptRoundOpen, ptSemiColon, ptString,    ptTry,    ptVar,             ptWhile, ptWith};

// Operator levels of expressions.
inline constexpr TptTokenKindSet RelationalOperators = {ptEqual,      ptGreater, ptGreaterEqual, ptIn,
                                                        ptIs,         ptLower,   ptLowerEqual,   ptNotEqual};
inline constexpr TptTokenKindSet AdditiveOperators = {ptMinus, ptOr, ptPlus, ptXor};
inline constexpr TptTokenKindSet MultiplicativeOperators = {ptAnd, ptDiv, ptMod, ptShl, ptShr, ptSlash, ptStar};

// Where a lexer stands: a loop whose pass leaves the lexer where it stood
// has consumed nothing and would repeat itself for ever. The text is held
// by identity, not by address: a finished include file's buffer may be
// reused for the next one, whose tokens can stand at the same offsets.
class TParseMark {
 public:
  explicit TParseMark(const TpxBasePasLex& Lexer)
      : Text(Lexer.Buffer()->Text), Buf(Lexer.Buffer()->Buf), Pos(Lexer.TokenPos()) {}
  // Whether Lexer still stands on the token of the mark.
  bool Unmoved(const TpxBasePasLex& Lexer) const {
    const TBufferRec& b = *Lexer.Buffer();
    return Lexer.TokenPos() == Pos && b.Buf == Buf && !Text.owner_before(b.Text) && !b.Text.owner_before(Text);
  }

 private:
  std::weak_ptr<const char16_t[]> Text;
  const char16_t* Buf;
  int32_t Pos;
};

// A grammar rule of the parser, called through the parser's own table of
// virtual operations.
using TGrammarRule = void (TpxSimplePasPar::*)();

// The rules that can recurse, and the lookaheads whose results are kept,
// each with its number in the lookahead memo.
enum TMemoSlot : uint16_t {
#define PASGRAMMAR_SLOT(name) ms##name,
  PASPARSER_GRAMMAR_RULES(PASGRAMMAR_SLOT)
#undef PASGRAMMAR_SLOT
  msDesignatorSuffix,
  // Lookahead decisions.
  msAheadTypeArguments,  // from a <: AdvanceToken, TypeArgumentList
  msAheadStatement,      // from a statement's first token: Designator
  msAheadSubrange,       // from a type's first name: AdvanceToken, SimpleExpression
  msAheadTypedConstant,  // from a ( of a typed constant: the scan's stop token
};

// How deep the rules that can recurse may nest on one thread, lookahead
// parses included, counted together: a class in a class, a record in a
// record, a routine in a routine, a type argument in a type argument, a
// bracket, a statement in a statement and so on each take one level. Far
// beyond real code, and low enough that a hostile text cannot overflow a
// 1 MiB stack, also in an unoptimised build with a subclass overriding each
// rule: the parser that goes deeper reports InvalidParseFile at the token
// where the rule would have started, and the parse ends there
// (TpxSimplePasPar::StopAtNestingLimit).
inline constexpr int MaxNesting = 1000;

// The levels open on this thread.
inline thread_local int Nesting = 0;

// Where a lookahead stands: the token (by the end of its text in its
// buffer, and whether it is the end of the text, which stands where the
// last token ends), the bracket depth and the preprocessor state, and what
// is looked for or which rule starts there.
struct TMemoKey {
  const char16_t* Text = nullptr;
  int32_t Run = 0;
  int32_t InRound = 0;
  uint64_t Defines = 0;
  int32_t DefineStack = 0;
  uint16_t Slot = 0;
  bool AtEnd = false;
  bool operator==(const TMemoKey&) const = default;
};
struct TMemoKeyHash {
  static uint64_t Mix(uint64_t x) {
    x ^= x >> 30;
    x *= 0xBF58476D1CE4E5B9ull;
    x ^= x >> 27;
    x *= 0x94D049BB133111EBull;
    return x ^ (x >> 31);
  }
  size_t operator()(const TMemoKey& k) const {
    const uint64_t where = reinterpret_cast<uintptr_t>(k.Text) ^ (uint64_t(uint32_t(k.Run)) << 3);
    const uint64_t what = (uint64_t(uint32_t(k.InRound)) << 32 | uint64_t(k.Slot) << 16 | uint64_t(k.AtEnd) << 15) ^
                          uint64_t(uint32_t(k.DefineStack)) ^ (k.Defines * 0x9E3779B97F4A7C15ull);
    return size_t(Mix(where ^ (what << 1 | what >> 63)));
  }
};

// The kinds that lookaheads found, by where they stood: an open-addressing
// table, as a parse may keep one for every bracket of a large constant
// table and asks it as often.
class TDecisionTable {
 public:
  // The kind kept for Key, or null.
  const TptTokenKind* Find(const TMemoKey& Key) const {
    if (FCount == 0) return nullptr;
    const size_t mask = FSlots.size() - 1;
    for (size_t i = TMemoKeyHash()(Key) & mask;; i = (i + 1) & mask) {
      const TSlot& slot = FSlots[i];
      if (!slot.Used) return nullptr;
      if (slot.Key == Key) return &slot.Value;
    }
  }
  // Keeps Value for Key, unless a kind is kept for it already.
  void Insert(const TMemoKey& Key, TptTokenKind Value) {
    if ((FCount + 1) * 4 > FSlots.size() * 3) Grow();
    const size_t mask = FSlots.size() - 1;
    for (size_t i = TMemoKeyHash()(Key) & mask;; i = (i + 1) & mask) {
      TSlot& slot = FSlots[i];
      if (slot.Used) {
        if (slot.Key == Key) return;
        continue;
      }
      slot = {Key, Value, true};
      ++FCount;
      return;
    }
  }
  void Clear() {
    if (FCount == 0) return;
    FSlots.assign(std::min(FSlots.size(), size_t(1024)), TSlot{});
    FCount = 0;
  }

 private:
  struct TSlot {
    TMemoKey Key;
    TptTokenKind Value = ptNull;
    bool Used = false;
  };
  void Grow() {
    std::vector<TSlot> old(std::max(FSlots.size() * 2, size_t(64)));
    old.swap(FSlots);
    FCount = 0;
    for (const TSlot& slot : old)
      if (slot.Used) Insert(slot.Key, slot.Value);
  }
  std::vector<TSlot> FSlots;
  size_t FCount = 0;
};

// A rule that a lookahead parser ran to its end: where the lexer stood then,
// and how the bracket depth changed.
struct TMemoEnd {
  std::unique_ptr<TpxBasePasLex> Lexer;
  int32_t InRoundChange = 0;
};

// What the last typed-constant scan decided for the ( it passed, in the
// order of the text: the values of a table are asked for in that order, so
// each is found next to the one before.
struct TScanDecisions {
  std::vector<TMemoKey> Keys;
  std::vector<TptTokenKind> Kinds;
  size_t Next = 0;

  const TptTokenKind* Find(const TMemoKey& Key) {
    if (Keys.empty() || Key.Text != Keys.front().Text) return nullptr;
    if (Next >= Keys.size() || Keys[Next].Run > Key.Run) {
      Next = size_t(std::lower_bound(Keys.begin(), Keys.end(), Key,
                                     [](const TMemoKey& a, const TMemoKey& b) { return a.Run < b.Run; }) -
                    Keys.begin());
    }
    while (Next < Keys.size() && Keys[Next].Run < Key.Run) ++Next;
    for (size_t i = Next; i < Keys.size() && Keys[i].Run == Key.Run; ++i)
      if (Keys[i] == Key) return &Kinds[i];
    return nullptr;
  }
};

// What lookaheads found, for one parse and the lookahead parsers under it.
struct TLookaheadMemo {
  TDecisionTable Decisions;
  TScanDecisions LastScan;
  std::unordered_map<TMemoKey, TMemoEnd, TMemoKeyHash> Ends;
  // Keeps every text a key names alive, so that no later text takes its
  // address while the memo lasts.
  std::vector<std::shared_ptr<const char16_t[]>> Texts;
  const char16_t* LastText = nullptr;

  // The key of Lexer's current token; Text stays null for a lexer without
  // a text of its own (nothing is kept then).
  TMemoKey KeyOf(const TpxBasePasLex& Lexer, int32_t InRound, uint16_t Slot) {
    const std::shared_ptr<const char16_t[]>& text = Lexer.Buffer()->Text;
    TMemoKey key;
    if (!text) return key;
    if (text.get() != LastText) {
      bool known = false;
      for (const auto& t : Texts) known = known || t == text;
      if (!known) Texts.push_back(text);
      LastText = text.get();
    }
    key.Text = text.get();
    key.Run = Lexer.RunPos();
    key.AtEnd = Lexer.TokenID() == ptNull;
    key.InRound = InRound;
    key.Defines = Lexer.DefinesStamp();
    key.DefineStack = Lexer.DefineStack();
    key.Slot = Slot;
    return key;
  }
  void Clear() {
    Decisions.Clear();
    LastScan = {};
    Ends.clear();
    Texts.clear();
    LastText = nullptr;
  }
};

// A rule of a lookahead that would nest deeper than the budget, while the
// lookahead can be completed in parts: the rule, where it starts, and the
// bracket depth there. The lookahead stops (every lookahead parser under
// the one that started it moves to the end of its text, so that each rule
// returns at once), the parser that started it runs that rule from there on
// a parser of its own, keeps where it ended, and runs the lookahead again,
// which then steps over the rule.
struct TDeepLookahead {
  TGrammarRule Rule = nullptr;
  TMemoKey Key;
  std::unique_ptr<TpxBasePasLex> Start;
  int32_t InRound = 0;
};
// Where such a rule is noted, while a lookahead runs that can be completed
// in parts, and whether the lookahead is stopping for it.
inline thread_local TDeepLookahead* AheadPart = nullptr;
inline thread_local bool AheadStopping = false;

// One level of a rule that can recurse, for as long as it lives. Skip()
// tells the rule to read nothing: a lookahead parser stops to be completed
// in parts, or it has stepped over the whole rule because an earlier run
// found where it ends. A level past the budget that cannot be completed in
// parts ends the parse. The
// check sits in the base rule itself, so an override that calls the base
// rule passes it at each level.
class TNestingLevel {
 public:
  TNestingLevel(TpxSimplePasPar& Parser, TGrammarRule Rule, uint16_t Slot) {
    // The common case, checked here: a parser of its own, inside the budget.
    if (++Nesting <= MaxNesting && !Parser.FLookahead) return;
    Enter(Parser, Rule, Slot);
  }
  ~TNestingLevel() { --Nesting; }
  TNestingLevel(const TNestingLevel&) = delete;
  TNestingLevel& operator=(const TNestingLevel&) = delete;
  bool Skip() const { return FSkip; }

 private:
  void Enter(TpxSimplePasPar& Parser, TGrammarRule Rule, uint16_t Slot);
  bool FSkip = false;
};

// The first statement of a rule that can recurse.
#define PASGRAMMAR_NESTED_RULE(name)                                                                 \
  const PasGrammar::TNestingLevel nestingLevel(*this, &TpxSimplePasPar::name, PasGrammar::ms##name); \
  if (nestingLevel.Skip()) return

// From a <: the type-argument list after it, as a designator looks ahead
// for it and a type name reads it.
inline void TypeArgumentsAhead(TpxSimplePasPar& Parser) {
  Parser.AdvanceToken();
  Parser.TypeArgumentList();
}

// Item { Separator Item }, each separator consumed with AdvanceToken.
inline void SeparatedList(TpxSimplePasPar& Parser, TGrammarRule Item, TptTokenKind Separator = ptComma) {
  (Parser.*Item)();
  while (Parser.TokenID() == Separator) {
    Parser.AdvanceToken();
    (Parser.*Item)();
  }
}

// ( ptFunction [ FormalParameterList ] ptColon ReturnType | ptProcedure [ FormalParameterList ] ):
// the signature of procedural types, method references and anonymous
// methods, the keyword consumed with AdvanceToken. False, with nothing read,
// for any other token.
inline bool RoutineSignature(TpxSimplePasPar& Parser) {
  const TptTokenKind keyword = Parser.TokenID();
  if (keyword != ptFunction && keyword != ptProcedure) return false;
  Parser.AdvanceToken();
  if (Parser.TokenID() == ptRoundOpen) Parser.FormalParameterList();
  if (keyword == ptFunction) {
    Parser.ExpectToken(ptColon);
    Parser.ReturnType();
  }
  return true;
}

}  // namespace PasGrammar
