// A parser whose whole-file rule runs a script given by the test, and a
// recorder of its messages.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "PasParser.h"
#include "System.Classes.h"
#include "System.SysUtils.h"

struct TRecordedMessage {
  TMessageEventType Typ;
  std::string Msg;
  int32_t X, Y;
  friend bool operator==(const TRecordedMessage&, const TRecordedMessage&) = default;
  friend std::ostream& operator<<(std::ostream& os, const TRecordedMessage& m) {
    return os << (m.Typ == meError ? "meError" : "meNotSupported") << " '" << m.Msg << "' at " << m.X << ":" << m.Y;
  }
};

template <class TBase>
class TScriptedParser : public TBase {
 public:
  std::function<void(TScriptedParser&)> Script;
  std::vector<TRecordedMessage> Messages;
  std::vector<const TObject*> Senders;

  void RecordMessages() {
    this->OnMessage = [this](TObject* sender, TMessageEventType typ, const std::u16string& msg, int32_t x, int32_t y) {
      Messages.push_back({typ, Utf16ToUtf8(msg), x, y});
      Senders.push_back(sender);
    };
  }
  void SourceFile() override {
    if (Script) Script(*this);
  }
  // Runs the script over a text handed over as UTF-16 (no decoding step).
  void RunText(std::u16string_view text) {
    TStringStream stream(text, TEncoding::Unicode());
    this->Run(u"", stream);
  }
  // The lexer's current token as UTF-8.
  std::string Current() const { return Utf16ToUtf8(this->TpxSimplePasPar::Lexer()->Token()); }
  // Advances to the end, collecting the texts of the tokens passed.
  std::vector<std::string> Rest() {
    std::vector<std::string> tokens;
    for (int guard = 0; this->TokenID() != ptNull && guard < 1000; ++guard) {
      tokens.push_back(Current());
      this->AdvanceToken();
    }
    return tokens;
  }
};

using TProbeParser = TScriptedParser<TpxSimplePasPar>;
