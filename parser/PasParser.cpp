// The parser framework: construction, messages, expectations, directive
// handlers, junk handling, stream decoding and the lookahead parser. The
// grammar rules live in PasParser.Grammar*.cpp.
#include "PasParser.h"

#include "System.Classes.h"

std::u16string FormatText(std::u16string_view Fmt, std::initializer_list<std::u16string_view> Args) {
  std::u16string out;
  out.reserve(Fmt.size() + 32);
  auto arg = Args.begin();
  for (size_t i = 0; i < Fmt.size(); ++i) {
    if (Fmt[i] == u'%' && i + 1 < Fmt.size() && Fmt[i + 1] == u's') {
      if (arg != Args.end()) out += *arg++;
      ++i;
    } else if (Fmt[i] == u'%' && i + 1 < Fmt.size() && Fmt[i + 1] == u'%') {
      out += u'%';
      ++i;
    } else {
      out += Fmt[i];
    }
  }
  return out;
}

// ---- ESyntaxError ----------------------------------------------------------------

ESyntaxError::ESyntaxError(std::u16string_view Msg) : Exception(Utf16ToUtf8(Msg)) {}

ESyntaxError::ESyntaxError(std::u16string_view Msg, TTokenPoint aPosXY) : Exception(Utf16ToUtf8(Msg)), FPosXY(aPosXY) {}

ESyntaxError ESyntaxError::CreateFmt(std::u16string_view Msg, std::initializer_list<std::u16string_view> Args) {
  return ESyntaxError(FormatText(Msg, Args));
}

// ---- Construction ----------------------------------------------------------------

TpxSimplePasPar::TpxSimplePasPar() : FLexer(std::make_unique<TpxPasLex>()) {
  // Each event calls the handler through this object's virtual table, so an
  // override in a subclass receives it.
  using THandler = void (TpxSimplePasPar::*)(TpxBasePasLex*);
  auto bind = [this](TDirectiveEvent& event, THandler handler) {
    event = [this, handler](TpxBasePasLex* Sender) { (this->*handler)(Sender); };
  };
  TpxPasLex& lex = *FLexer;
  bind(lex.OnCompDirect, &TpxSimplePasPar::HandleCompilerDirective);
  bind(lex.OnDefineDirect, &TpxSimplePasPar::HandleDefineDirective);
  bind(lex.OnElseDirect, &TpxSimplePasPar::HandleElseDirective);
  bind(lex.OnEndIfDirect, &TpxSimplePasPar::HandleEndIfDirective);
  bind(lex.OnIfDefDirect, &TpxSimplePasPar::HandleIfDefDirective);
  bind(lex.OnIfNDefDirect, &TpxSimplePasPar::HandleIfNDefDirective);
  bind(lex.OnIfOptDirect, &TpxSimplePasPar::HandleIfOptDirective);
  bind(lex.OnResourceDirect, &TpxSimplePasPar::HandleResourceDirective);
  bind(lex.OnUnDefDirect, &TpxSimplePasPar::HandleUnDefDirective);
  bind(lex.OnIfDirect, &TpxSimplePasPar::HandleIfDirective);
  bind(lex.OnIfEndDirect, &TpxSimplePasPar::HandleIfEndDirective);
  bind(lex.OnElseIfDirect, &TpxSimplePasPar::HandleElseIfDirective);
}

TpxSimplePasPar::~TpxSimplePasPar() {
  AheadParse.reset();
  FLexer.reset();
}

// ---- Messages and expectations -----------------------------------------------------

void TpxSimplePasPar::ReportMessage(TMessageEventType Typ, const std::u16string& Msg) {
  if (!OnMessage) return;
  TTokenPoint pos = FLexer->PosXY();
  OnMessage(this, Typ, Msg, pos.X, pos.Y);
}

void TpxSimplePasPar::ExpectMatch(bool Matches, TptTokenKind Token, std::u16string_view ExpectedName) {
  if (Matches) {
    AdvanceToken();
  } else if (TokenID() == ptNull) {
    ExpectTokenFatal(Token);
  } else if (OnMessage) {
    ReportMessage(meError, FormatText(SExpected, {ExpectedName, FLexer->TokenView()}));
  }
}

void TpxSimplePasPar::ExpectToken(TptTokenKind Token) {
  ExpectMatch(FLexer->TokenID() == Token, Token, TokenKindText(Token));
}

void TpxSimplePasPar::ExpectDirectiveWord(TptTokenKind Token) {
  std::u16string expected = std::u16string(SDirectiveWordPrefix) + std::u16string(TokenKindText(Token));
  ExpectMatch(FLexer->ExID() == Token, Token, expected);
}

void TpxSimplePasPar::ExpectTokenFatal(TptTokenKind Token) {
  if (FLexer->TokenID() == Token) {
    AdvanceToken();
    return;
  }
  std::u16string found = FLexer->TokenID() == ptNull ? std::u16string(SEndOfFile) : FLexer->Token();
  throw ESyntaxError::CreatePos(FormatText(SExpected, {TokenKindText(Token), found}), FLexer->PosXY());
}

void TpxSimplePasPar::SynError(TpxParseError Error) {
  if (OnMessage) ReportMessage(meError, std::u16string(ParseErrorName(Error)) + std::u16string(SFound) + FLexer->Token());
}

// ---- Directive handlers ------------------------------------------------------------

void TpxSimplePasPar::SkipUnsupportedDirective(TpxBasePasLex* Sender) {
  if (OnMessage) ReportMessage(meNotSupported, std::u16string(SNotSupported) + FLexer->Token());
  Sender->Next();
}

// Conditional directives of this parser's own lexer move on through
// AdvanceToken, so that its overrides see the move.
void TpxSimplePasPar::SkipConditionalDirective(TpxBasePasLex* Sender) {
  if (Sender == FLexer.get())
    AdvanceToken();
  else
    Sender->Next();
}

void TpxSimplePasPar::HandleCompilerDirective(TpxBasePasLex* Sender) { SkipUnsupportedDirective(Sender); }
void TpxSimplePasPar::HandleIfOptDirective(TpxBasePasLex* Sender) { SkipUnsupportedDirective(Sender); }
void TpxSimplePasPar::HandleResourceDirective(TpxBasePasLex* Sender) { SkipUnsupportedDirective(Sender); }

// The lexer has applied the define already.
void TpxSimplePasPar::HandleDefineDirective(TpxBasePasLex* Sender) { Sender->Next(); }
void TpxSimplePasPar::HandleUnDefDirective(TpxBasePasLex* Sender) { Sender->Next(); }

void TpxSimplePasPar::HandleElseDirective(TpxBasePasLex* Sender) { SkipConditionalDirective(Sender); }
void TpxSimplePasPar::HandleEndIfDirective(TpxBasePasLex* Sender) { SkipConditionalDirective(Sender); }
void TpxSimplePasPar::HandleIfDefDirective(TpxBasePasLex* Sender) { SkipConditionalDirective(Sender); }
void TpxSimplePasPar::HandleIfNDefDirective(TpxBasePasLex* Sender) { SkipConditionalDirective(Sender); }
void TpxSimplePasPar::HandleIfDirective(TpxBasePasLex* Sender) { SkipConditionalDirective(Sender); }
void TpxSimplePasPar::HandleIfEndDirective(TpxBasePasLex* Sender) { SkipConditionalDirective(Sender); }
void TpxSimplePasPar::HandleElseIfDirective(TpxBasePasLex* Sender) { SkipConditionalDirective(Sender); }

// ---- Tokens -------------------------------------------------------------------------

void TpxSimplePasPar::AdvanceToken() { FLexer->NextNoJunk(); }

void TpxSimplePasPar::HandleJunkToken() {
  if (FLexer->IsJunk()) {
    switch (FLexer->TokenID()) {
      case ptAnsiComment: AnsiCommentRun(); break;
      case ptBorComment: BorCommentRun(); break;
      case ptCRLF: LineBreakRun(); break;
      case ptCRLFCo: CommentLineBreakRun(); break;
      case ptSlashesComment: SlashesCommentToken(); break;
      case ptSpace: SpaceRun(); break;
      case ptSquareOpen: OptionalAttributes(); break;
      default: FLexer->Next(); break;
    }
  }
  FLastNoJunkPos = FLexer->TokenPos();
  FLastNoJunkLen = FLexer->RunPos() - FLastNoJunkPos;
}

void TpxSimplePasPar::OptionalSemicolon() {
  switch (TokenID()) {
    case ptElse:
    case ptEnd:
    case ptExcept:
    case ptFinalization:
    case ptFinally:
    case ptRoundClose:
    case ptUntil:
      return;
    default:
      ExpectToken(ptSemiColon);
  }
}

TptTokenKind TpxSimplePasPar::ExID() const { return FLexer->ExID(); }

TptTokenKind TpxSimplePasPar::TokenID() const { return FLexer->TokenID(); }

TptTokenKind TpxSimplePasPar::GenID() const { return FLexer->GenID(); }

// ---- Lookahead ----------------------------------------------------------------------

void TpxSimplePasPar::InitAheadParse() {
  // Always the plain parser: no tree, no messages.
  if (!AheadParse) AheadParse = std::make_unique<TpxSimplePasPar>();
  AheadParse->FLexer->InitFrom(*FLexer);
  // The lookahead goes on from here, inside the brackets open here; a
  // lookahead that stopped inside its own brackets leaves nothing behind.
  AheadParse->FInRound = FInRound;
}

// ---- Run ------------------------------------------------------------------------------

namespace {

// The text of a string stream: with the default encoding a byte-order mark
// chooses the encoding and is left out; any other encoding decodes every byte.
std::u16string DecodeStream(const TStringStream& stream) {
  const std::string& bytes = stream.Bytes();
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
  if (&stream.Encoding() != &TEncoding::Default()) return stream.Encoding().GetString(data, bytes.size());
  const TEncoding* encoding = nullptr;
  size_t mark = TEncoding::GetBufferEncoding(data, bytes.size(), encoding, TEncoding::Default());
  return encoding->GetString(data + mark, bytes.size() - mark);
}

}  // namespace

void TpxSimplePasPar::Run(std::u16string_view /*UnitName*/, TStream& SourceStream) {
  std::unique_ptr<TStringStream> temporary;
  auto* stringStream = dynamic_cast<TStringStream*>(&SourceStream);
  if (!stringStream) {
    temporary = std::make_unique<TStringStream>();
    temporary->CopyFrom(SourceStream, 0);
    stringStream = temporary.get();
  }
  FLexer->SetOrigin(DecodeStream(*stringStream));
  FInRound = 0;  // a run that raised inside brackets leaves no depth behind
  SourceFile();
}
