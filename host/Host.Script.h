// The stand-in host's command language: one command a line, words separated
// by blanks, double quotes around a word that holds blanks (\" and \\ inside
// them), '#' starting a comment outside quotes.
#pragma once

#include <optional>
#include <string>
#include <vector>

struct TScriptCommand {
  int Line = 0;
  std::string Name;  // lower case
  std::vector<std::string> Args;
};

// One command of the language: its name, how many words follow it, and how
// it is written.
struct TScriptCommandInfo {
  const char* Name;
  int MinArgs, MaxArgs;
  const char* Usage;
  const char* Help;
};
const std::vector<TScriptCommandInfo>& ScriptCommands();

// The command of one line; none for a blank or comment line. A line that is
// no command raises an Exception whose message starts with "line N: ".
std::optional<TScriptCommand> ParseScriptLine(const std::string& text, int line);
