#include "PasParser.Lexer.h"

namespace {
const char16_t kEmptyText[1] = {0};
}

TpxBasePasLex::TpxBasePasLex() : FBuffer(new TBufferRec), FCompilerBuild(&ThisBuild()) {
  FBuffer->Buf = kEmptyText;
  FBuffer->SharedBuffer = true;
}
TpxBasePasLex::~TpxBasePasLex() { delete FBuffer; }
std::u16string TpxBasePasLex::Origin() const { return FBuffer->Buf; }
void TpxBasePasLex::SetOrigin(std::u16string_view) {}
void TpxBasePasLex::Init() {}
void TpxBasePasLex::Next() { FTokenID = ptNull; }
void TpxBasePasLex::NextNoJunk() { Next(); }
void TpxBasePasLex::NextNoSpace() { Next(); }
bool TpxBasePasLex::FirstInLine() const { return true; }
char16_t TpxBasePasLex::CharAhead() { return 0; }
void TpxBasePasLex::SetRunPos(int32_t) { Next(); }
bool TpxBasePasLex::IsJunk() const { return IsJunkKind(FTokenID); }
std::u16string TpxBasePasLex::StringContent() const { return {}; }
bool TpxBasePasLex::IsOrdIdent() const { return false; }
bool TpxBasePasLex::IsOrdinalType() const { return false; }
bool TpxBasePasLex::IsRealType() const { return false; }
bool TpxBasePasLex::IsStringType() const { return false; }
bool TpxBasePasLex::IsVariantType() const { return false; }
bool TpxBasePasLex::IsAddOperator() const { return false; }
bool TpxBasePasLex::IsMulOperator() const { return false; }
bool TpxBasePasLex::IsRelativeOperator() const { return false; }
bool TpxBasePasLex::IsCompilerDirective() const { return false; }
void TpxBasePasLex::AddDefine(std::u16string_view Name) { FDefines.emplace_back(Name); }
void TpxBasePasLex::RemoveDefine(std::u16string_view) {}
bool TpxBasePasLex::IsDefined(std::u16string_view) const { return false; }
void TpxBasePasLex::ClearDefines() { FDefines.clear(); }
void TpxBasePasLex::InitDefinesDefinedByCompiler(const TBuildInfo& Build) { FCompilerBuild = &Build; }
std::u16string TpxBasePasLex::DirectiveParam() const { return {}; }
std::u16string TpxBasePasLex::CompilerDirective() const { return {}; }
void TpxBasePasLex::AttachBuffer(const TBufferRec&) {}
void TpxBasePasLex::CopyDefinesFrom(const TpxBasePasLex&) {}
void TpxBasePasLex::InitFrom(const TpxBasePasLex&) {}

TpxPasLex::TpxPasLex() : FAheadLex(new TpxBasePasLex) {}
TpxPasLex::~TpxPasLex() { delete FAheadLex; }
void TpxPasLex::SetOrigin(std::u16string_view Value) { TpxBasePasLex::SetOrigin(Value); }
void TpxPasLex::InitAhead() {}
void TpxPasLex::AheadNext() { FAheadLex->NextNoJunk(); }
