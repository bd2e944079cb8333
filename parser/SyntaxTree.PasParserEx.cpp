/*
 * Records dotted names as token positions while the parser runs, and cuts their text from the
 * lexer's buffer only when asked. BeginName opens a name at the current token, AdvanceToken offers
 * each token to the open names of all stacked lists before leaving it, and EndName closes the
 * name. Texts handed out pass through the string hook, which the lexer wrapper shares with the
 * name lists. Because only positions are stored, a name's text must be read while the buffer it
 * came from is still the lexer's current one.
 */
#include "SyntaxTree.PasParserEx.h"

#include <algorithm>

namespace {

// Lower case of one UTF-16 code unit for the scripts Pascal names are
// written in: ASCII, Latin-1, Latin Extended-A, Greek and Cyrillic.
char16_t LowerChar(char16_t c) {
  if (c < 0x80) return c >= u'A' && c <= u'Z' ? c + 32 : c;
  if ((c >= 0xC0 && c <= 0xDE && c != 0xD7) || (c >= 0x391 && c <= 0x3AB && c != 0x3A2) ||
      (c >= 0x410 && c <= 0x42F))
    return c + 32;
  // These capitals lie 80 below their small letters: U+0401 becomes U+0451.
  if (c >= 0x400 && c <= 0x40F) return c + 80;
  if (c >= 0x100 && c <= 0x17F && c != 0x130 && c != 0x138 && c != 0x149 && c != 0x17F) {
    // Upper and lower case alternate; the pairs shift by one after U+0138 and U+0178.
    bool upperEven = (c < 0x139) || (c >= 0x14A && c < 0x178);
    if (c == 0x178) return 0xFF;
    // U+0100 is even and becomes U+0101; from U+0139 on capitals are odd, so U+0141 becomes
    // U+0142.
    if ((c % 2 == 0) == upperEven) return c + 1;
  }
  return c;
}

std::u16string LowerCase16(std::u16string s) {
  std::transform(s.begin(), s.end(), s.begin(), LowerChar);
  return s;
}

}  // namespace

// ---- TPasLexer -----------------------------------------------------------------

std::u16string TPasLexer::Token() const {
  std::u16string s = FLexer->Token();
  if (FOnHandleString) FOnHandleString(s);
  return s;
}

// ---- Name items ------------------------------------------------------------------

using TNameList = TpxSimplePasParEx::TNameList;
using TNameItem = TNameList::TNameItem;

TNameItem::TNameItem(const TSharedFileName& ATokenFileName, TTokenPoint ATokenPoint, TptTokenKind ATokenID,
                     int32_t ATokenPos, int32_t ATokenLen) {
  AddToken(ATokenFileName, ATokenPoint, ATokenID, ATokenPos, ATokenLen);
}

void TNameItem::AddToken(const TSharedFileName& ATokenFileName, TTokenPoint ATokenPoint, TptTokenKind ATokenID,
                         int32_t ATokenPos, int32_t ATokenLen) {
  if (IsJunkKind(ATokenID)) return;
  // BeginName records the current token, and AdvanceToken offers the same one again on leaving it.
  // The position test drops that repeat.
  if (!FTokenList.empty() && ATokenPos <= FTokenList.back().TokenPos()) return;
  FTokenList.emplace_back(ATokenFileName, ATokenPoint, ATokenPos, ATokenLen);
}

// ---- Name lists ------------------------------------------------------------------

void TNameList::BeginName() {
  // Must be set before the parser moves on, since AdvanceToken offers no token until then. It is
  // never cleared.
  FParser->FNamesBegun = true;
  const TpxPasLex& lex = *FParser->Lexer()->Lexer();
  FNameItems.push_back(std::make_unique<TNameItem>(lex.Buffer()->Name, lex.PosXY(), lex.TokenID(), lex.TokenPos(),
                                                   lex.TokenLen()));
}

void TNameList::EndName() {
  if (TNameItem* item = LastItem()) item->SetEndNameCalled(true);
}

void TNameList::AddToken() {
  TNameItem* item = LastItem();
  if (!item) return;
  const TpxPasLex& lex = *FParser->Lexer()->Lexer();
  item->AddToken(lex.Buffer()->Name, lex.PosXY(), lex.TokenID(), lex.TokenPos(), lex.TokenLen());
}

std::u16string TNameList::OriginalNames(int Index) const {
  // The texts are cut from the lexer's current buffer; a token that lies
  // outside it (recorded in another buffer) gives what of it lies inside.
  const TBufferRec& buffer = *FParser->Lexer()->Lexer()->Buffer();
  std::u16string text;
  for (const auto& token : Items(Index)->TokenList()) {
    // With a buffer of 100 characters, a token at 95 of length 10 gives 95 to 100, and one at 120
    // gives nothing.
    int32_t from = std::clamp(token.TokenPos(), 0, buffer.Length);
    int32_t to = std::clamp(token.TokenPos() + token.TokenLen(), from, buffer.Length);
    if (buffer.Buf) text.append(buffer.Buf + from, buffer.Buf + to);
  }
  FParser->DoHandleString(text);
  return text;
}

std::u16string TNameList::Names(int Index) const {
  std::u16string text = OriginalNames(Index);
  if (FParser->LowerCaseNames()) {
    text = LowerCase16(std::move(text));
    // The hook has already seen the original spelling in OriginalNames; it runs again because
    // lower-casing changed the text.
    FParser->DoHandleString(text);
  }
  return text;
}

// ---- Name-list stack ---------------------------------------------------------------

void TpxSimplePasParEx::TNameListStack::PushNames(bool AAutoCreated) {
  FNameListStack.push_back(std::make_unique<TNameList>(FParser, AAutoCreated));
}

void TpxSimplePasParEx::TNameListStack::PopNames() { ExtractNames().reset(); }

std::unique_ptr<TNameList> TpxSimplePasParEx::TNameListStack::ExtractNames() {
  // An empty stack gives null, which makes PopNames harmless there.
  if (FNameListStack.empty()) return nullptr;
  std::unique_ptr<TNameList> top = std::move(FNameListStack.back());
  FNameListStack.pop_back();
  return top;
}

std::vector<TNameList*> TpxSimplePasParEx::TNameListStack::ToArray() const {
  std::vector<TNameList*> lists;
  lists.reserve(FNameListStack.size());
  for (const auto& list : FNameListStack) lists.push_back(list.get());
  return lists;
}

// ---- TpxSimplePasParEx ---------------------------------------------------------------

TpxSimplePasParEx::TpxSimplePasParEx()
    : FNameListStack(std::make_unique<TNameListStack>(this)),
      FPreviousNames(std::make_unique<TNameList>(this, false)),
      FLexer(std::make_unique<TPasLexer>(TpxSimplePasPar::Lexer(), [this](std::u16string& s) { DoHandleString(s); })) {
  // A first list exists from the start, so names can be begun before any rule pushes a list.
  FNameListStack->PushNames(true);
}

TpxSimplePasParEx::~TpxSimplePasParEx() {
  FLexer.reset();
  FPreviousNames.reset();
  FNameListStack->PopNames();
  FNameListStack.reset();
}

void TpxSimplePasParEx::AdvanceToken() {
  // The offer has to come before the base call, after which the current token is already the next
  // one.
  if (FNamesBegun) [[unlikely]]
    OfferTokenToNames();
  TpxSimplePasPar::AdvanceToken();
}

void TpxSimplePasParEx::OfferTokenToNames() {
  FNameListStack->ForEach([](TNameList& list) {
    // Only the last name of a list can still be open. The count is tested first because LastItem
    // is null for an empty list.
    if (list.Count() > 0 && !list.LastItem()->EndNameCalled()) list.AddToken();
  });
}

void TpxSimplePasParEx::DoHandleString(std::u16string& s) const {
  // Calling an empty std::function would throw, so without a hook the string stays as it is.
  if (FOnHandleString) FOnHandleString(s);
}
