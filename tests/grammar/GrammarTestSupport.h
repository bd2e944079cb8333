// Test support for the grammar: a parser that logs every rule call with the
// token it starts at, and helpers that parse a text and collect messages.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "PasParser.h"

// One message the parser reported.
struct TParsedMessage {
  TMessageEventType Typ;
  std::string Text;  // UTF-8
  int32_t X;         // column
  int32_t Y;         // line
};

// One rule call: the rule's name and the text of the token it started at.
struct TRuleCall {
  std::string Rule;
  std::string Token;
};

// Logs every rule before running the base rule.
class TRuleLogParser : public TpxSimplePasPar {
 public:
  std::vector<TRuleCall> Calls;
  // More calls than this raise std::length_error: a rule called again and
  // again without consuming a token ends the test instead of hanging it.
  size_t MaxCalls = SIZE_MAX;

#define GRAMMAR_TEST_LOG_RULE(name)                                              \
  void name() override {                                                         \
    Log(#name);                                                                  \
    TpxSimplePasPar::name();                                                     \
  }
  PASPARSER_GRAMMAR_RULES(GRAMMAR_TEST_LOG_RULE)
#undef GRAMMAR_TEST_LOG_RULE

 private:
  void Log(const char* rule);
};

// What one parse produced.
struct TParseOutcome {
  std::vector<TParsedMessage> Messages;
  std::vector<TRuleCall> Calls;
  bool Raised = false;      // an ESyntaxError left Run
  std::string RaisedText;   // its message
  TTokenPoint RaisedPos{};  // its position
  // The first error message as "text @ column:line", or "" without one.
  std::string FirstError() const;
  // The calls as "Rule@token" separated by blanks, only for the rules named.
  std::string Trace(const std::vector<std::string>& rules) const;
  // Every call as "Rule@token" separated by blanks.
  std::string FullTrace() const;
  // Whether a call of rule started at a token with this text.
  bool Called(const std::string& rule, const std::string& token) const;
};

// Parses a UTF-8 text with the plain parser and no message receiver, as a
// lookahead parser runs; an ESyntaxError is caught. Whether one was raised.
bool ParseQuietly(const std::string& text);

// Parses a UTF-8 text with the rule-logging parser and the 280 build's
// defines, collecting messages; an ESyntaxError is caught and recorded.
TParseOutcome ParseText(const std::string& text, Ref<IIncludeHandler> includes = nullptr);
