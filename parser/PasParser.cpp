// The parser framework: construction, messages, expectations, directive
// handlers, junk handling, stream decoding and the lookahead parser. The
// grammar rules live in PasParser.Grammar*.cpp.
#include "PasParser.h"

#include <unordered_set>
#include <vector>

#include "PasParser.Grammar.h"
#include "System.Classes.h"

using namespace PasGrammar;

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
  int32_t& count = FMessageCount[Typ == meError ? 0 : 1];
  if (!OnMessage || count >= MaxMessages) return;
  ++count;
  TTokenPoint pos = FLexer->PosXY();
  // A text that yields a flood of messages (a long run of unclosed
  // brackets) is not reported to its end: the last message of the kind
  // says so. Errors and notes of unsupported directives count apart, so
  // that many notes never turn into an error.
  if (count == MaxMessages)
    OnMessage(this, Typ, std::u16string(STooManyMessages), pos.X, pos.Y);
  else
    OnMessage(this, Typ, Msg, pos.X, pos.Y);
}

void TpxSimplePasPar::ExpectMatch(bool Matches, TptTokenKind Token, std::u16string_view ExpectedName) {
  if (Matches) {
    AdvanceToken();
  } else if (TokenID() == ptNull) {
    ExpectTokenFatal(Token);
  } else if (OnMessage && FMessageCount[0] < MaxMessages) {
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
  // A lookahead that stops for a part of it stands at the end on purpose.
  if (FLookahead && AheadStopping) return;
  std::u16string found = FLexer->TokenID() == ptNull ? std::u16string(SEndOfFile) : FLexer->Token();
  throw ESyntaxError::CreatePos(FormatText(SExpected, {TokenKindText(Token), found}), FLexer->PosXY());
}

void TpxSimplePasPar::SynError(TpxParseError Error) {
  if (OnMessage && FMessageCount[0] < MaxMessages)
    ReportMessage(meError, std::u16string(ParseErrorName(Error)) + std::u16string(SFound) + FLexer->Token());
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

TLookaheadMemo& TpxSimplePasPar::Memo() {
  if (!FMemo) FMemo = std::make_shared<TLookaheadMemo>();
  return *FMemo;
}

void TpxSimplePasPar::InitAheadParse() {
  // Always the plain parser: no tree, no messages.
  if (!AheadParse) {
    AheadParse = std::make_unique<TpxSimplePasPar>();
    AheadParse->FLookahead = true;
    AheadParse->FAheadOwner = this;
  }
  Memo();
  if (AheadParse->FMemo != FMemo) AheadParse->FMemo = FMemo;
  AheadParse->FLexer->InitFrom(*FLexer);
  // The lookahead goes on from here, inside the brackets open here; a
  // lookahead that stopped inside its own brackets leaves nothing behind.
  AheadParse->FInRound = FInRound;
}

TptTokenKind TpxSimplePasPar::RunAhead(void (*Body)(TpxSimplePasPar&)) {
  // A lookahead inside a lookahead, or one that starts so deep that its
  // parts would have little room: run as it is (too deep a rule in it reads
  // nothing).
  if (FLookahead || AheadPart || Nesting > MaxNesting / 2) {
    InitAheadParse();
    Body(*AheadParse);
    return AheadParse->TokenID();
  }
  // A lookahead from this parser's own depth. A rule in it (in the lookahead
  // parser or a lookahead of that one) that would pass the budget stops the
  // run; that rule is run from where it started, at this depth, and its end
  // kept (first the innermost such rule when a part stops again); then the
  // lookahead starts afresh and steps over every rule whose end is known. So
  // a lookahead over text of any depth finds what it would find with an
  // unbounded stack, at a cost linear in that text.
  TDeepLookahead stopped;
  struct TParts {
    explicit TParts(TDeepLookahead& Slot) { AheadPart = &Slot; }
    ~TParts() {
      AheadPart = nullptr;
      AheadStopping = false;
    }
  } partsScope(stopped);
  TLookaheadMemo& memo = Memo();
  std::vector<TDeepLookahead> parts;
  std::unordered_set<TMemoKey, TMemoKeyHash> asked;
  std::unique_ptr<TpxSimplePasPar> partParser;
  auto takeStopped = [&] {
    AheadStopping = false;
    if (asked.insert(stopped.Key).second) {
      parts.push_back(std::move(stopped));
    } else {
      // The same part asked for twice would never end: from here on, too
      // deep a rule reads nothing.
      AheadPart = nullptr;
      parts.clear();
    }
    stopped = {};
  };
  for (;;) {
    if (parts.empty()) {
      InitAheadParse();
      Body(*AheadParse);
      if (!AheadStopping) return AheadParse->TokenID();
      takeStopped();
      continue;
    }
    TDeepLookahead& part = parts.back();
    if (!partParser) {
      partParser = std::make_unique<TpxSimplePasPar>();
      partParser->FLookahead = true;
      partParser->FAheadOwner = this;  // which reports, should a part end the parse
      partParser->FMemo = FMemo;
    }
    partParser->FLexer->InitFrom(*part.Start);
    partParser->FInRound = part.InRound;
    (partParser.get()->*part.Rule)();
    if (AheadStopping) {
      takeStopped();
      continue;
    }
    TMemoEnd end{std::make_unique<TpxBasePasLex>(), partParser->FInRound - part.InRound};
    end.Lexer->InitFrom(*partParser->FLexer);
    memo.Ends.emplace(part.Key, std::move(end));
    parts.pop_back();
  }
}

TptTokenKind TpxSimplePasPar::Decide(uint16_t Decision, void (*Body)(TpxSimplePasPar&)) {
  TLookaheadMemo& memo = Memo();
  const TMemoKey key = memo.KeyOf(*FLexer, FInRound, Decision);
  if (key.Text) {
    if (const TptTokenKind* known = memo.Decisions.Find(key)) return *known;
  }
  const TptTokenKind found = RunAhead(Body);
  // Only a lookahead parser keeps what it found: the parser it runs for
  // meets the same token later and asks again. This parser itself passes
  // the token once.
  if (FLookahead && key.Text && !AheadStopping) memo.Decisions.Insert(key, found);
  return found;
}

void TpxSimplePasPar::RunRemembered(uint16_t Decision, void (*Body)(TpxSimplePasPar&)) {
  if (!FLookahead) {
    Body(*this);
    return;
  }
  TLookaheadMemo& memo = Memo();
  const TMemoKey key = memo.KeyOf(*FLexer, FInRound, Decision);
  Body(*this);
  if (key.Text && !AheadStopping) memo.Decisions.Insert(key, TokenID());
}

// ---- Nesting -------------------------------------------------------------------------

void TNestingLevel::Enter(TpxSimplePasPar& Parser, TGrammarRule Rule, uint16_t Slot) {
  if (Parser.FLookahead) {
    if (AheadStopping) {
      FSkip = true;
      return;
    }
    TLookaheadMemo& memo = Parser.Memo();
    if (!memo.Ends.empty()) {
      auto end = memo.Ends.find(memo.KeyOf(*Parser.FLexer, Parser.FInRound, Slot));
      if (end != memo.Ends.end()) {
        // Where this rule ends is known: step over it. A rule that read
        // nothing leaves the lexer as it is. (The last token of a text
        // ends where the end of the text stands: the token tells them apart.)
        const TpxBasePasLex& endLexer = *end->second.Lexer;
        const TpxBasePasLex& lexer = *Parser.FLexer;
        if (endLexer.RunPos() != lexer.RunPos() || endLexer.TokenPos() != lexer.TokenPos() ||
            endLexer.TokenID() != lexer.TokenID() || endLexer.Buffer()->Text != lexer.Buffer()->Text)
          Parser.FLexer->InitFrom(endLexer);
        Parser.FInRound += end->second.InRoundChange;
        FSkip = true;
        return;
      }
    }
  }
  if (Nesting <= MaxNesting) return;
  FSkip = true;
  // No destructor runs for a constructor that throws.
  struct TLeaveLevel {
    ~TLeaveLevel() { --Nesting; }
  };
  if (!Parser.FLookahead) {
    TLeaveLevel leave;
    Parser.StopAtNestingLimit();
  }
  if (AheadPart) {
    TDeepLookahead& part = *AheadPart;
    part.Key = Parser.Memo().KeyOf(*Parser.FLexer, Parser.FInRound, Slot);
    if (part.Key.Text) {
      part.Rule = Rule;
      part.Start = std::make_unique<TpxBasePasLex>();
      part.Start->InitFrom(*Parser.FLexer);
      part.InRound = Parser.FInRound;
      // The lookahead stops: this parser and each lookahead parser it runs
      // for stand at the end of their texts, where every rule returns.
      AheadStopping = true;
      for (TpxSimplePasPar* p = &Parser; p && p->FLookahead; p = p->FAheadOwner)
        p->FLexer->SetRunPos(p->FLexer->Buffer()->Length);
      return;
    }
  }
  // A lookahead that cannot be completed in parts (it started deep, or a
  // part would come again) ends the parse as the parser it runs for ends
  // at the budget: a rule that read nothing could be called again and
  // again from the same token.
  TLeaveLevel leave;
  TpxSimplePasPar* owner = &Parser;
  while (owner->FLookahead && owner->FAheadOwner) owner = owner->FAheadOwner;
  owner->StopAtNestingLimit();
}

void TpxSimplePasPar::StopAtNestingLimit() {
  const std::u16string text = std::u16string(ParseErrorName(InvalidParseFile)) + std::u16string(SFound) + FLexer->Token();
  const TTokenPoint pos = FLexer->PosXY();
  if (!FLookahead) SynError(InvalidParseFile);
  throw ESyntaxError::CreatePos(text, pos);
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
  // Each text starts in active text, whatever conditionals the text before
  // left open (a new Origin keeps them for the lexer's own callers); the
  // defines stay.
  FLexer->ResetConditionals();
  FLexer->SetOrigin(DecodeStream(*stringStream));
  FInRound = 0;  // a run that raised inside brackets leaves no depth behind
  FMessageCount[0] = FMessageCount[1] = 0;
  // What the lookaheads found holds for this text only.
  struct TForgetLookaheads {
    TpxSimplePasPar& Parser;
    ~TForgetLookaheads() {
      if (Parser.FMemo) Parser.FMemo->Clear();
    }
  } forget{*this};
  if (FMemo) FMemo->Clear();
  SourceFile();
}
