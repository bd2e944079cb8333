// The small types the whole Pascal parser shares: token kinds and their
// names, positions, message and comment events, source buffers, conditional
// records and the include-handler interface.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

#include "System.h"

// Every token kind, in the parser's fixed ordinal order (the order is part of
// the vocabulary: sets of kinds are built over it).
#define PASPARSER_TOKEN_KINDS(X)                                                                    \
  X(ptAbort) X(ptAbsolute) X(ptAbstract) X(ptAdd) X(ptAddressOp) X(ptAlign) X(ptAmpersand)         \
  X(ptAnd) X(ptAnsiComment) X(ptAnsiString)                                                         \
  X(ptArray) X(ptAs) X(ptAsciiChar) X(ptAsm) X(ptAssembler) X(ptAssign) X(ptAt) X(ptAutomated)     \
  X(ptBegin) X(ptBoolean)                                                                           \
  X(ptBorComment) X(ptBraceClose) X(ptBraceOpen) X(ptBreak) X(ptByte) X(ptByteBool) X(ptCardinal)  \
  X(ptCase) X(ptCdecl) X(ptChar)                                                                    \
  X(ptClass) X(ptClassForward) X(ptClassFunction) X(ptClassProcedure) X(ptColon) X(ptComma)        \
  X(ptComp) X(ptCompDirect) X(ptConst) X(ptConstructor)                                             \
  X(ptContains) X(ptContinue) X(ptCRLF) X(ptCRLFCo) X(ptCurrency) X(ptDefault) X(ptDefineDirect)   \
  X(ptDeprecated) X(ptDestructor) X(ptDispid)                                                       \
  X(ptDispinterface) X(ptDiv) X(ptDo) X(ptDotDot) X(ptDouble) X(ptDoubleAddressOp) X(ptDownto)     \
  X(ptDWORD) X(ptDynamic) X(ptElse)                                                                 \
  X(ptElseDirect) X(ptEnd) X(ptEndIfDirect) X(ptEqual) X(ptError) X(ptExcept) X(ptExit)            \
  X(ptExport) X(ptExports) X(ptExtended)                                                            \
  X(ptExternal) X(ptFar) X(ptFile) X(ptFinal) X(ptExperimental) X(ptDelayed) X(ptFinalization)     \
  X(ptFinally) X(ptFloat) X(ptFor)                                                                  \
  X(ptForward) X(ptFunction) X(ptGoto) X(ptGreater) X(ptGreaterEqual) X(ptHalt) X(ptHelper)        \
  X(ptIdentifier) X(ptIf) X(ptIfDirect)                                                             \
  X(ptIfEndDirect) X(ptElseIfDirect) X(ptIfDefDirect) X(ptIfNDefDirect) X(ptIfOptDirect)           \
  X(ptImplementation) X(ptImplements) X(ptIn) X(ptIncludeDirect) X(ptIndex)                         \
  X(ptInherited) X(ptInitialization) X(ptInline) X(ptInt64) X(ptInteger) X(ptIntegerConst)         \
  X(ptInterface) X(ptIs) X(ptLabel) X(ptLibrary)                                                    \
  X(ptLocal) X(ptLongBool) X(ptLongint) X(ptLongword) X(ptLower) X(ptLowerEqual) X(ptMessage)      \
  X(ptMinus) X(ptMod) X(ptName)                                                                     \
  X(ptNear) X(ptNil) X(ptNodefault) X(ptNone) X(ptNot) X(ptNotEqual) X(ptNull) X(ptObject) X(ptOf) \
  X(ptOleVariant)                                                                                   \
  X(ptOn) X(ptOperator) X(ptOr) X(ptOut) X(ptOverload) X(ptOverride) X(ptPackage) X(ptPacked)      \
  X(ptPascal) X(ptPChar)                                                                            \
  X(ptPlatform) X(ptPlus) X(ptPoint) X(ptPointerSymbol) X(ptPrivate) X(ptProcedure) X(ptProgram)   \
  X(ptProperty) X(ptProtected) X(ptPublic)                                                          \
  X(ptPublished) X(ptRaise) X(ptRead) X(ptReadonly) X(ptReal) X(ptReal48) X(ptRecord)              \
  X(ptReference) X(ptRegister) X(ptReintroduce)                                                     \
  X(ptRemove) X(ptRepeat) X(ptRequires) X(ptResident) X(ptResourceDirect) X(ptResourcestring)      \
  X(ptRoundClose) X(ptRoundOpen) X(ptRunError) X(ptSafeCall)                                        \
  X(ptScopedEnumsDirect) X(ptSealed) X(ptSemiColon) X(ptSet) X(ptShl) X(ptShortint)                \
  X(ptShortString) X(ptShr) X(ptSingle) X(ptSlash)                                                  \
  X(ptSlashesComment) X(ptSmallint) X(ptSpace) X(ptSquareClose) X(ptSquareOpen) X(ptStar)          \
  X(ptStatic) X(ptStdcall) X(ptStored) X(ptStrict)                                                  \
  X(ptString) X(ptStringConst) X(ptStringDQConst) X(ptStringresource) X(ptSymbol) X(ptThen)        \
  X(ptThreadvar) X(ptTo) X(ptTry) X(ptType)                                                         \
  X(ptUndefDirect) X(ptUnit) X(ptUnknown) X(ptUnsafe) X(ptUntil) X(ptUses) X(ptVar) X(ptVarargs)   \
  X(ptVariant) X(ptVirtual)                                                                         \
  X(ptWhile) X(ptWideChar) X(ptWideString) X(ptWith) X(ptWord) X(ptWordBool) X(ptWrite)            \
  X(ptWriteonly) X(ptXor)

enum TptTokenKind : uint8_t {
#define PASPARSER_ENUM_ITEM(n) n,
  PASPARSER_TOKEN_KINDS(PASPARSER_ENUM_ITEM)
#undef PASPARSER_ENUM_ITEM
};

inline constexpr int TokenKindCount = 0
#define PASPARSER_COUNT_ITEM(n) +1
    PASPARSER_TOKEN_KINDS(PASPARSER_COUNT_ITEM)
#undef PASPARSER_COUNT_ITEM
    ;
static_assert(TokenKindCount == 219, "the parser knows 219 token kinds");
static_assert(ptIdentifier == 87 && ptNull == 126 && ptUnknown == 202 && ptXor == 218);

// The enumerator's name as declared ("ptBegin").
inline constexpr std::array<std::u16string_view, TokenKindCount> TokenKindNames = {
#define PASPARSER_NAME_ITEM(n) std::u16string_view(u"" #n),
    PASPARSER_TOKEN_KINDS(PASPARSER_NAME_ITEM)
#undef PASPARSER_NAME_ITEM
};
constexpr std::u16string_view TokenKindName(TptTokenKind k) { return TokenKindNames[k]; }
// The name without its "pt" ("Begin"), as the parser's messages print it.
constexpr std::u16string_view TokenKindText(TptTokenKind k) { return TokenKindNames[k].substr(2); }

// A set of token kinds (the Pascal `set of TptTokenKind`).
class TptTokenKindSet {
 public:
  constexpr TptTokenKindSet() = default;
  constexpr TptTokenKindSet(std::initializer_list<TptTokenKind> kinds) {
    for (TptTokenKind k : kinds) Include(k);
  }
  constexpr void Include(TptTokenKind k) { bits_[k >> 6] |= uint64_t(1) << (k & 63); }
  constexpr void Exclude(TptTokenKind k) { bits_[k >> 6] &= ~(uint64_t(1) << (k & 63)); }
  constexpr bool Contains(TptTokenKind k) const { return (bits_[k >> 6] >> (k & 63)) & 1; }
  constexpr TptTokenKindSet operator+(const TptTokenKindSet& o) const {
    TptTokenKindSet r = *this;
    for (int i = 0; i < 4; ++i) r.bits_[i] |= o.bits_[i];
    return r;
  }
  constexpr bool operator==(const TptTokenKindSet&) const = default;

 private:
  std::array<uint64_t, 4> bits_{};
};

// Comments, white space, line breaks and the conditional directives: what
// the parser steps over.
inline constexpr TptTokenKindSet JunkKinds = {
    ptAnsiComment, ptBorComment,    ptCRLF,          ptCRLFCo,        ptDefineDirect,      ptElseDirect,
    ptEndIfDirect, ptIfDirect,      ptIfEndDirect,   ptElseIfDirect,  ptIfDefDirect,       ptIfNDefDirect,
    ptIfOptDirect, ptScopedEnumsDirect, ptSlashesComment, ptSpace,    ptUndefDirect};
constexpr bool IsJunkKind(TptTokenKind k) { return JunkKinds.Contains(k); }

// Whether the scanner stands inside an unfinished (* *) or { } comment.
enum TCommentState : uint8_t { csAnsi, csBor, csNo };

#define PASPARSER_MESSAGE_EVENT_TYPES(X) X(meError) X(meNotSupported)
enum TMessageEventType : uint8_t {
#define PASPARSER_ENUM_ITEM(n) n,
  PASPARSER_MESSAGE_EVENT_TYPES(PASPARSER_ENUM_ITEM)
#undef PASPARSER_ENUM_ITEM
};
inline constexpr std::array<std::u16string_view, 2> MessageEventTypeNames = {
#define PASPARSER_NAME_ITEM(n) std::u16string_view(u"" #n),
    PASPARSER_MESSAGE_EVENT_TYPES(PASPARSER_NAME_ITEM)
#undef PASPARSER_NAME_ITEM
};
static_assert(meNotSupported == 1);

// A source position: X the column, Y the line, both counted from 1.
struct TTokenPoint {
  int32_t X = 0;
  int32_t Y = 0;
  friend bool operator==(const TTokenPoint&, const TTokenPoint&) = default;
};

class TpxBasePasLex;

// The message callback of lexer and parser: sender, kind, text, column, line.
using TMessageEvent =
    std::function<void(TObject* Sender, TMessageEventType Typ, const std::u16string& Msg, int32_t X, int32_t Y)>;
// A comment's text without its delimiters, valid during the call.
using TCommentEvent = std::function<void(TObject* Sender, std::u16string_view Text)>;
// A compiler directive was scanned; the handler may call Sender->Next().
using TDirectiveEvent = std::function<void(TpxBasePasLex* Sender)>;

// A file name held in common (null for none).
using TSharedFileName = std::shared_ptr<const std::u16string>;

// The name, empty for none.
inline const std::u16string& FileNameOf(const TSharedFileName& name) {
  static const std::u16string none;
  return name ? *name : none;
}

// One source buffer: the base text or an included file.
struct TBufferRec {
  const char16_t* Buf = nullptr;  // zero-terminated text
  int32_t Run = 0;                // index of the next code unit to scan
  bool SharedBuffer = false;      // the text belongs to another lexer
  int32_t LineNumber = 0;         // line breaks passed (line 1 is 0)
  int32_t LinePos = 0;            // index of the current line's first code unit
  // The included file's name (null for none), held in common with whatever
  // keeps it after the buffer is gone, such as the nodes of a syntax tree.
  TSharedFileName Name;
  TBufferRec* Next = nullptr;     // the buffer this one was pushed on
  // Keeps the text alive while any lexer points into it; a lexer that shares
  // the text holds a reference too, so the text outlives its owner's release.
  std::shared_ptr<const char16_t[]> Text;
  int32_t Length = 0;             // code units before the terminating #0

  const std::u16string& FileName() const { return FileNameOf(Name); }
};

// One open conditional ({$IF...} to {$ENDIF}).
struct TDefineRec {
  bool Defined = false;           // one branch has been taken
  int32_t StartCount = 0;         // the inactivity depth when it was opened
  TDefineRec* Next = nullptr;     // the enclosing conditional
};

// Where included files come from.
struct IIncludeHandler : virtual IInterface {
  static constexpr TGUID IID = InterfaceID("IIncludeHandler");
  // ParentFileName: the file holding the directive; IncludeName: the name as
  // written. On true, Content is the file's text and FileName its name.
  virtual bool LoadIncludeFile(const std::u16string& ParentFileName, const std::u16string& IncludeName,
                               std::u16string& Content, std::u16string& FileName) = 0;
};
