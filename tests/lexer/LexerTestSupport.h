// Helpers of the lexer tests: scanning a text into a list of tokens.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "PasParser.Lexer.h"

struct TScanned {
  TptTokenKind Kind;
  std::string Text;  // UTF-8 for readable failures
  TTokenPoint Pos;
  friend bool operator==(const TScanned&, const TScanned&) = default;
};

struct TMessageRecord {
  TMessageEventType Typ;
  std::string Msg;
  TTokenPoint Pos;
  friend bool operator==(const TMessageRecord&, const TMessageRecord&) = default;
};

std::u16string U(std::string_view utf8);
std::string S(std::u16string_view utf16);
std::string KindName(TptTokenKind k);

// Every token up to (not including) the first ptNull, bounded by the text length.
std::vector<TScanned> ScanAll(TpxBasePasLex& lex, std::string_view source, bool noJunk = false);
std::vector<TScanned> ScanAll(std::string_view source);
// Kinds and texts only, "Kind:text" joined by blanks and without the white
// space tokens, for compact tables.
std::string Summary(const std::vector<TScanned>& tokens);
// Records the lexer's messages.
void RecordMessages(TpxBasePasLex& lex, std::vector<TMessageRecord>& into);

void PrintTo(const TScanned& t, std::ostream* os);
void PrintTo(const TMessageRecord& m, std::ostream* os);
