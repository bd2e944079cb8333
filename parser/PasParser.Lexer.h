// The Pascal lexer: cuts a zero-terminated UTF-16 text into tokens, with
// keyword and directive-word recognition, comments and line positions, and a
// small preprocessor (defines, conditional regions, include files).
// TpxPasLex adds a second scanner that looks ahead over the same text.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Bramblecast.Builds.h"
#include "PasParser.Lexer.Types.h"
#include "System.h"

// Identifier characters: ASCII letters, digits, "_" and every code unit from
// 128 up that is no surrogate.
constexpr bool IsWordChar(char16_t c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_' ||
         (c >= 128 && (c < 0xD800 || c > 0xDFFF));
}

// The keyword weights of the ASCII codes: letters 1..26 (either case), "_" 31,
// every other code 0.
inline constexpr std::array<int32_t, 128> CharWeights = [] {
  std::array<int32_t, 128> w{};
  for (int c = 'A'; c <= 'Z'; ++c) w[c] = w[c + 32] = c - 'A' + 1;
  w['_'] = 31;
  return w;
}();

class TpxBasePasLex : public TObject {
 public:
  TpxBasePasLex();
  ~TpxBasePasLex() override;
  TpxBasePasLex(const TpxBasePasLex&) = delete;
  TpxBasePasLex& operator=(const TpxBasePasLex&) = delete;

  // The current buffer's text up to its first #0.
  std::u16string Origin() const;
  // Copies the text, starts at its beginning and scans the first token.
  virtual void SetOrigin(std::u16string_view Value);

  void Init();
  void Next();
  void NextNoJunk();
  void NextNoSpace();
  bool FirstInLine() const;
  char16_t CharAhead();

  std::u16string Token() const { return std::u16string(TokenView()); }
  // Empty when the scan stands before the token's start (a lexer that took
  // over another one whose first scan a handler carried further).
  std::u16string_view TokenView() const {
    return std::u16string_view(FBuffer->Buf + FTokenPos, size_t(std::max(FBuffer->Run - FTokenPos, 0)));
  }
  int32_t TokenLen() const { return FBuffer->Run - FTokenPos; }
  int32_t TokenPos() const { return FTokenPos; }
  TptTokenKind TokenID() const { return FTokenID; }
  TptTokenKind ExID() const { return FExID; }
  TptTokenKind GenID() const { return FTokenID == ptIdentifier && FExID != ptUnknown ? FExID : FTokenID; }
  TTokenPoint PosXY() const {
    return {FTokenPos - FBuffer->LinePos + 1, FBuffer->LineNumber + 1};
  }
  int32_t RunPos() const { return FBuffer->Run; }
  // Moves the scan to Value (clamped to the buffer) and scans the token there.
  void SetRunPos(int32_t Value);
  TBufferRec* Buffer() const { return FBuffer; }
  const std::u16string& FileName() const { return FBuffer->FileName(); }
  bool AsmCode() const { return FAsmCode; }
  void SetAsmCode(bool Value) { FAsmCode = Value; }
  TCommentState CommentState() const { return FCommentState; }

  bool IsJunk() const {
    if (FPendingEvent) return false;  // a directive whose handler has yet to run
    return IsJunkKind(FTokenID) || (FUseDefines && FDefineStack > 0 && FTokenID != ptNull);
  }
  bool IsSpace() const { return FTokenID == ptCRLF || FTokenID == ptSpace; }
  std::u16string StringContent() const;

  bool IsOrdIdent() const;
  bool IsOrdinalType() const;
  bool IsRealType() const;
  bool IsStringType() const;
  bool IsVariantType() const;
  bool IsAddOperator() const;
  bool IsMulOperator() const;
  bool IsRelativeOperator() const;
  bool IsCompilerDirective() const;

  // Preprocessor.
  bool UseDefines() const { return FUseDefines; }
  void SetUseDefines(bool Value) { FUseDefines = Value; }
  bool ScopedEnums() const { return FScopedEnums; }
  const Ref<IIncludeHandler>& IncludeHandler() const { return FIncludeHandler; }
  void SetIncludeHandler(Ref<IIncludeHandler> Value) { FIncludeHandler = std::move(Value); }
  void AddDefine(std::u16string_view Name);
  void RemoveDefine(std::u16string_view Name);
  bool IsDefined(std::u16string_view Name) const;
  void ClearDefines();
  // Adds the symbols the compiler of Build defines; its version constant is
  // then the one {$IF CompilerVersion ...} compares with.
  void InitDefinesDefinedByCompiler(const TBuildInfo& Build = ThisBuild());
  const TBuildInfo& CompilerBuild() const { return *FCompilerBuild; }
  const std::vector<std::u16string>& Defines() const { return FDefines; }
  // 0 in active text; above 0 inside a region whose condition is false.
  int32_t DefineStack() const { return FDefineStack; }
  // Names the define set: equal stamps mean equal sets.
  uint64_t DefinesStamp() const { return FDefinesStamp; }
  // Closes every open conditional, so that the text after is active; the
  // define set stays.
  void ResetConditionals() {
    ReleaseConditionals();
    FDefineStack = 0;
  }
  std::u16string DirectiveParam() const;
  std::u16string CompilerDirective() const;
  const char16_t* DirectiveParamOrigin() const { return FDirectiveParamOrigin; }

  // Taking over another lexer's text and state.
  void AttachBuffer(const TBufferRec& Buffer);
  void CopyDefinesFrom(const TpxBasePasLex& Lexer);
  void InitFrom(const TpxBasePasLex& Lexer);

  // Nesting limit of include files.
  static constexpr int MaxIncludeDepth = 32;

  // Events, called only when assigned.
  TMessageEvent OnMessage;
  TCommentEvent OnComment;
  TDirectiveEvent OnCompDirect, OnElseDirect, OnEndIfDirect, OnIfDefDirect, OnIfNDefDirect, OnResourceDirect,
      OnIncludeDirect, OnDefineDirect, OnIfOptDirect, OnIfDirect, OnIfEndDirect, OnElseIfDirect, OnUnDefDirect;

 private:
  enum TScanResult : uint8_t { srDone, srRescan };

  TScanResult Scan();
  void ScanIdentifier();
  void ScanAmpersand();
  void ScanNumber();
  void ScanHex();
  void ScanBinary();
  void ScanCharCode();
  void ScanQuoted(char16_t quote);
  void ScanPointer();
  void ScanSpace();
  void ScanLineBreak();
  TScanResult ScanBrace();
  TScanResult ScanRoundOpen();
  void ScanSlash();
  TScanResult ResumeComment();
  // Scans a comment body up to its closing delimiter (consumed) or #0; true
  // when the delimiter was found.
  bool ScanCommentBody(bool ansi);
  void LineBreakAt();
  void ReportComment(int32_t textStart, int32_t textEnd);
  void Report(const char16_t* message);

  TptTokenKind ClassifyDirective();
  TScanResult ProcessDirective(bool brace);
  TScanResult ProcessIncludeDirective();
  TScanResult HandleBufferEnd();
  bool EvaluateIfCondition(std::u16string_view P) const;
  void OpenConditional(bool Value);
  void CloseConditional();
  void ElseBranch();
  void ElseIfBranch();
  const TDirectiveEvent* EventOf(TptTokenKind kind, bool brace) const;
  void FireEvent(const TDirectiveEvent& event);
  void PopBuffer();
  void ReleaseIncludes();
  void ReleaseConditionals();
  void SetText(std::shared_ptr<const char16_t[]> text, int32_t length, bool shared);

  TCommentState FCommentState = csNo;
  TBufferRec* FBuffer = nullptr;
  int32_t RunAhead = 0;
  int32_t FTokenPos = 0;
  TptTokenKind FTokenID = ptNull;
  TptTokenKind FExID = ptUnknown;
  const char16_t* FDirectiveParamOrigin = nullptr;
  bool FAsmCode = false;
  std::vector<std::u16string> FDefines;
  // Names the content of FDefines: every change takes a new stamp, a copy
  // takes the stamp of its source, and equal stamps mean equal sets (0 is
  // the empty set), so a look ahead copies the set only after it changed.
  uint64_t FDefinesStamp = 0;
  void DefinesChanged();
  int32_t FDefineStack = 0;
  TDefineRec* FTopDefineRec = nullptr;
  bool FUseDefines = true;
  bool FScopedEnums = false;
  Ref<IIncludeHandler> FIncludeHandler;
  const TBuildInfo* FCompilerBuild = nullptr;
  int32_t FIncludeDepth = 0;
  // Directive events: depth of event handlers running on this lexer, and a
  // directive met by a handler's Next whose event waits for that handler to
  // return (so long runs of directives do not nest on the stack).
  int32_t FEventDepth = 0;
  const TDirectiveEvent* FPendingEvent = nullptr;
  int32_t FPendingPos = -1;
  const TBufferRec* FPendingBuffer = nullptr;
  // Set while scanning: the event of the directive just processed, and the
  // buffer ends that a resumed comment met.
  const TDirectiveEvent* FEventToFire = nullptr;
  int32_t FFileEndsMet = 0;

  friend class TpxPasLex;
};

class TpxPasLex : public TpxBasePasLex {
 public:
  TpxPasLex();
  ~TpxPasLex() override;

  void SetOrigin(std::u16string_view Value) override;
  TpxBasePasLex* AheadLex() const { return FAheadLex; }
  void InitAhead();
  void AheadNext();
  std::u16string AheadToken() const { return FAheadLex->Token(); }
  TptTokenKind AheadTokenID() const { return FAheadLex->TokenID(); }
  TptTokenKind AheadExID() const { return FAheadLex->ExID(); }
  TptTokenKind AheadGenID() const { return FAheadLex->GenID(); }

 private:
  TpxBasePasLex* FAheadLex;
};
