/*
 * Runs the parser over a text and turns what it did into plain lists that tests compare as
 * strings. ParseText wires a logging parser's messages to an outcome, runs it and then hands over
 * the call log, which the outcome's methods only read. ParseQuietly keeps nothing but whether a
 * syntax error got out.
 */
#include "GrammarTestSupport.h"

#include <stdexcept>

#include "Bramblecast.Builds.h"
#include "System.Classes.h"
#include "System.SysUtils.h"

void TRuleLogParser::Log(const char* rule) {
  // Checked before the push, so the log never exceeds MaxCalls entries. ParseText's handler does
  // not catch this exception type.
  if (Calls.size() >= MaxCalls) throw std::length_error(std::string("rule calls without end, at ") + rule);
  Calls.push_back({rule, Utf16ToUtf8(Lexer()->TokenView())});
}

std::string TParseOutcome::FirstError() const {
  for (const TParsedMessage& m : Messages)
    if (m.Typ == meError) return m.Text + " @ " + std::to_string(m.X) + ":" + std::to_string(m.Y);
  return "";
}

std::string TParseOutcome::Trace(const std::vector<std::string>& rules) const {
  std::string out;
  for (const TRuleCall& c : Calls) {
    for (const std::string& r : rules) {
      if (c.Rule != r) continue;
      if (!out.empty()) out += ' ';
      out += c.Rule + "@" + c.Token;
      // A rule listed twice still gives one entry per call; the output follows call order, not the
      // order of the list.
      break;
    }
  }
  return out;
}

std::string TParseOutcome::FullTrace() const {
  std::string out;
  for (const TRuleCall& c : Calls) {
    if (!out.empty()) out += ' ';
    out += c.Rule + "@" + c.Token;
  }
  return out;
}

bool TParseOutcome::Called(const std::string& rule, const std::string& token) const {
  for (const TRuleCall& c : Calls)
    if (c.Rule == rule && c.Token == token) return true;
  return false;
}

bool ParseQuietly(const std::string& text) {
  TpxSimplePasPar parser;
  TStringStream stream(Utf8ToUtf16(text), TEncoding::Unicode());
  try {
    parser.Run(u"", stream);
  } catch (const ESyntaxError&) {
    return true;
  }
  return false;
}

TParseOutcome ParseText(const std::string& text, Ref<IIncludeHandler> includes) {
  TParseOutcome outcome;
  // Declared after outcome and so destroyed first, since the message callback holds a reference to
  // outcome.
  TRuleLogParser parser;
  // Far more than any rule needs per character of text.
  parser.MaxCalls = 64 * text.size() + 10000;
  if (includes) parser.SetIncludeHandler(includes);
  parser.InitDefinesDefinedByCompiler(*FindBuild(280));
  parser.OnMessage = [&outcome](TObject*, TMessageEventType typ, const std::u16string& msg, int32_t x, int32_t y) {
    outcome.Messages.push_back({typ, Utf16ToUtf8(msg), x, y});
  };
  TStringStream stream(Utf8ToUtf16(text), TEncoding::Unicode());
  try {
    parser.Run(u"", stream);
  } catch (const ESyntaxError& e) {
    outcome.Raised = true;
    outcome.RaisedText = e.Message();
    outcome.RaisedPos = e.PosXY();
  }
  // Also reached after a caught syntax error, so the calls leading up to it are kept.
  outcome.Calls = std::move(parser.Calls);
  return outcome;
}
