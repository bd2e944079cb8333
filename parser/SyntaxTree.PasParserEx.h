// Unit SyntaxTree.PasParserEx: the parser extension between the parser
// framework and the tree builder: a lexer wrapper whose texts pass through a
// string hook, and a stack of name lists that records dotted names token by
// token.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "PasParser.h"

// The string hook: the receiver may replace the string.
using TStringEvent = std::function<void(std::u16string& s)>;

// The current token's text, position and file name, every text passed
// through the hook.
class TPasLexer {
 public:
  TPasLexer(TpxPasLex* ALexer, TStringEvent AOnHandleString)
      : FLexer(ALexer), FOnHandleString(std::move(AOnHandleString)) {}
  TpxPasLex* Lexer() const { return FLexer; }
  const std::u16string& FileName() const { return FLexer->FileName(); }
  TTokenPoint PosXY() const { return FLexer->PosXY(); }
  std::u16string Token() const;

 private:
  TpxPasLex* FLexer;  // not owned
  TStringEvent FOnHandleString;
};

class TpxSimplePasParEx : public TpxSimplePasPar {
 public:
  // The names of one construct: each item is one dotted name.
  class TNameList {
   public:
    // One dotted name: the tokens it was read from.
    class TNameItem {
     public:
      // One token of a name: where it stands, not its text.
      class TNameItemToken {
       public:
        TNameItemToken(TSharedFileName ATokenFileName, TTokenPoint ATokenPoint, int32_t ATokenPos, int32_t ATokenLen)
            : FTokenFileName(std::move(ATokenFileName)), FTokenPoint(ATokenPoint), FTokenPos(ATokenPos),
              FTokenLen(ATokenLen) {}
        const std::u16string& TokenFileName() const { return FileNameOf(FTokenFileName); }
        TTokenPoint TokenPoint() const { return FTokenPoint; }
        int32_t TokenPos() const { return FTokenPos; }
        int32_t TokenLen() const { return FTokenLen; }

       private:
        TSharedFileName FTokenFileName;  // the buffer's name, held in common
        TTokenPoint FTokenPoint;
        int32_t FTokenPos;
        int32_t FTokenLen;
      };

      TNameItem(const TSharedFileName& ATokenFileName, TTokenPoint ATokenPoint, TptTokenKind ATokenID,
                int32_t ATokenPos, int32_t ATokenLen);
      // Records the token unless it is junk or does not lie behind the last one.
      void AddToken(const TSharedFileName& ATokenFileName, TTokenPoint ATokenPoint, TptTokenKind ATokenID,
                    int32_t ATokenPos, int32_t ATokenLen);
      const std::vector<TNameItemToken>& TokenList() const { return FTokenList; }
      // The last token, null when there is none.
      const TNameItemToken* LastNameItemToken() const { return FTokenList.empty() ? nullptr : &FTokenList.back(); }
      bool EndNameCalled() const { return FEndNameCalled; }
      void SetEndNameCalled(bool Value) { FEndNameCalled = Value; }

     private:
      std::vector<TNameItemToken> FTokenList;
      bool FEndNameCalled = false;
    };

    TNameList(TpxSimplePasParEx* AParser, bool AAutoCreated) : FParser(AParser), FAutoCreated(AAutoCreated) {}
    // Starts a name at the current token.
    void BeginName();
    // The last name takes no further tokens.
    void EndName();
    // Offers the current token to the last name.
    void AddToken();

    TNameItem* Items(int Index) const { return FNameItems.at(Index).get(); }
    // The name's tokens as written, joined without separator.
    std::u16string OriginalNames(int Index) const;
    // OriginalNames, lower-cased when the parser's LowerCaseNames is set.
    std::u16string Names(int Index) const;
    int Count() const { return static_cast<int>(FNameItems.size()); }
    TNameItem* LastItem() const { return FNameItems.empty() ? nullptr : FNameItems.back().get(); }
    std::u16string LastOriginalName() const { return OriginalNames(Count() - 1); }
    std::u16string LastName() const { return Names(Count() - 1); }
    bool AutoCreated() const { return FAutoCreated; }

   private:
    TpxSimplePasParEx* FParser;  // not owned
    std::vector<std::unique_ptr<TNameItem>> FNameItems;
    bool FAutoCreated;
  };

  class TNameListStack {
   public:
    explicit TNameListStack(TpxSimplePasParEx* AParser) : FParser(AParser) {}
    void PushNames(bool AAutoCreated);
    // Removes the top list and frees it.
    void PopNames();
    // Removes the top list and hands it to the caller.
    std::unique_ptr<TNameList> ExtractNames();
    TNameList* PeekNames() const { return FNameListStack.empty() ? nullptr : FNameListStack.back().get(); }
    int Count() const { return static_cast<int>(FNameListStack.size()); }
    // The lists from the bottom of the stack to the top.
    std::vector<TNameList*> ToArray() const;
    // Calls Visit for each list from the bottom of the stack to the top.
    template <typename TVisit>
    void ForEach(TVisit Visit) const {
      for (const auto& list : FNameListStack) Visit(*list);
    }

   private:
    TpxSimplePasParEx* FParser;  // not owned
    std::vector<std::unique_ptr<TNameList>> FNameListStack;
  };

  TpxSimplePasParEx();
  ~TpxSimplePasParEx() override;

  // The wrapper; the base class's lexer stays reachable as Lexer()->Lexer().
  TPasLexer* Lexer() const { return FLexer.get(); }
  bool LowerCaseNames() const { return FLowerCaseNames; }
  void SetLowerCaseNames(bool Value) { FLowerCaseNames = Value; }
  const TStringEvent& OnHandleString() const { return FOnHandleString; }
  void SetOnHandleString(TStringEvent Value) { FOnHandleString = std::move(Value); }
  TNameListStack& NameListStack() const { return *FNameListStack; }

  // The token about to be left behind joins every open name; then the next
  // token that is not junk.
  void AdvanceToken() override;
  // Calls OnHandleString with s when it is assigned.
  void DoHandleString(std::u16string& s) const;

 private:
  // The current token joins every open name. Kept out of AdvanceToken,
  // which a parser that begins no name passes through at once.
  [[gnu::noinline]] void OfferTokenToNames();

  std::unique_ptr<TNameListStack> FNameListStack;
  std::unique_ptr<TNameList> FPreviousNames;
  std::unique_ptr<TPasLexer> FLexer;
  bool FLowerCaseNames = true;
  // Whether a name was ever begun: until then no token joins any name, and
  // AdvanceToken has no list to offer it to.
  bool FNamesBegun = false;
  TStringEvent FOnHandleString;
};
