// What the grammar rules of TpxSimplePasPar share across their files: the
// token-kind sets their decisions test, the progress mark that keeps a loop
// from spinning on input it cannot consume, and the shapes several rules
// read alike (separated lists, routine signatures).
#pragma once

#include <cstdint>
#include <memory>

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

// Routine directives after an interface-section heading: the same without
// experimental.
inline constexpr TptTokenKindSet RoutineDirectivesIntf = [] {
  TptTokenKindSet s = RoutineDirectivesImpl;
  s.Exclude(ptExperimental);
  return s;
}();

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

// How deep factors (parentheses, calls, unary operators) and statements
// (if, else if, begin) may nest on one thread, lookahead parses included.
// Far beyond real code, and far enough below the call stack's end that a
// hostile text cannot overflow it: a rule that would go deeper reports
// InvalidParseFile at its token and reads nothing.
inline constexpr int MaxNesting = 1000;

// Counts one level of nesting for as long as it lives.
class TNesting {
 public:
  explicit TNesting(int& Depth) : Depth(Depth) { ++Depth; }
  ~TNesting() { --Depth; }
  TNesting(const TNesting&) = delete;
  TNesting& operator=(const TNesting&) = delete;
  bool TooDeep() const { return Depth > MaxNesting; }

 private:
  int& Depth;
};
inline thread_local int FactorNesting = 0;
inline thread_local int StatementNesting = 0;

// A grammar rule of the parser, called through the parser's own table of
// virtual operations.
using TGrammarRule = void (TpxSimplePasPar::*)();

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
