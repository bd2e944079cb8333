/*
 * Runs the lexer over a UTF-8 text and turns what it finds into plain records that tests can
 * compare and print. Text is converted to UTF-16 on the way in and back to UTF-8 on the way out.
 */
#include "LexerTestSupport.h"

#include "System.SysUtils.h"

std::u16string U(std::string_view utf8) { return Utf8ToUtf16(utf8); }
std::string S(std::u16string_view utf16) { return Utf16ToUtf8(utf16); }
std::string KindName(TptTokenKind k) { return S(TokenKindText(k)); }

std::vector<TScanned> ScanAll(TpxBasePasLex& lex, std::string_view source, bool noJunk) {
  std::vector<TScanned> out;
  lex.SetOrigin(U(source));
  if (noJunk && lex.IsJunk()) lex.NextNoJunk();
  // SetOrigin has already scanned the first token, so the loop records before it advances. The
  // guard allows size + 2 rounds, so a lexer that stops advancing ends the loop instead of hanging
  // the test.
  for (size_t guard = 0; lex.TokenID() != ptNull && guard <= source.size() + 1; ++guard) {
    out.push_back({lex.TokenID(), S(lex.TokenView()), lex.PosXY()});
    if (noJunk)
      lex.NextNoJunk();
    else
      lex.Next();
  }
  return out;
}

std::vector<TScanned> ScanAll(std::string_view source) {
  TpxBasePasLex lex;
  return ScanAll(lex, source);
}

std::string Summary(const std::vector<TScanned>& tokens) {
  std::string s;
  for (const TScanned& t : tokens) {
    if (t.Kind == ptSpace) continue;
    if (!s.empty()) s += ' ';
    s += KindName(t.Kind) + ":" + t.Text;
  }
  return s;
}

void RecordMessages(TpxBasePasLex& lex, std::vector<TMessageRecord>& into) {
  // The handler keeps a reference to into, so the vector must live as long as the lexer can
  // report.
  lex.OnMessage = [&into](TObject*, TMessageEventType typ, const std::u16string& msg, int32_t x, int32_t y) {
    into.push_back({typ, S(msg), {x, y}});
  };
}

void PrintTo(const TScanned& t, std::ostream* os) {
  *os << KindName(t.Kind) << " '" << t.Text << "' at " << t.Pos.X << "," << t.Pos.Y;
}
void PrintTo(const TMessageRecord& m, std::ostream* os) {
  *os << int(m.Typ) << " '" << m.Msg << "' at " << m.Pos.X << "," << m.Pos.Y;
}
