/*
 * Turns one line of session input into a checked command. ParseScriptLine splits the text into
 * words, lowercases the first and looks it up in the table that ScriptCommands returns; the same
 * table gives the allowed argument counts and the usage text for the error. Failures leave through
 * Fail as an Exception, so a caller gets a command, nothing for a blank or comment line, or an
 * exception that carries the line number.
 */
#include "Host.Script.h"

#include "System.SysUtils.h"

namespace {

constexpr size_t kMaxLine = 64 * 1024;
// The command's name counts as a word too, so 63 are left for its arguments.
constexpr size_t kMaxWords = 64;

[[noreturn]] void Fail(int line, const std::string& what) {
  throw Exception("line " + std::to_string(line) + ": " + what);
}

}  // namespace

const std::vector<TScriptCommandInfo>& ScriptCommands() {
  // Built on the first call and kept until the program ends, so callers may hold the reference.
  static const std::vector<TScriptCommandInfo> kCommands = {
      {"open", 1, 1, "open <project.dproj>", "opens a project in a new project group"},
      {"run", 1, 1, "run all|selected", "runs all tests, or the checked ones"},
      {"check", 1, 1, "check <test key>", "checks a test's box in the results view"},
      {"uncheck", 1, 1, "uncheck <test key>", "clears a test's box"},
      {"cursor", 2, 2, "cursor <file> <line>", "opens a file in the editor with the cursor on a line"},
      {"press", 1, 1, "press <keys>", "presses keys in the editor, e.g. Alt+F9 or Shift+Alt+F9"},
      {"edit", 3, 3, "edit <file> <old text> <new text>", "replaces text in an open file's editor"},
      {"save", 1, 1, "save <file>", "saves a file, or the open project's .dproj with the IDE's values"},
      {"terminate", 0, 0, "terminate", "presses \"Terminate running test\" in the explorer window"},
      {"answer", 1, 1, "answer Yes|No|OK|Cancel|...", "answers the next dialog with that button (else its default)"},
      {"options", 0, 3, "options [show|set <field> <value>|ok|cancel]",
       "shows the options page \"Bramblecast\" (its fields), sets a field, closes the dialog with OK or Cancel"},
      {"project-menu", 0, 1, "project-menu [<item>]",
       "lists the project's context menu in the project manager, or chooses an item, e.g. \"Bramblecast Project\""},
      {"open-result", 1, 1, "open-result <test key>", "double-clicks a result in the results view"},
      {"toggle", 2, 2, "toggle <action caption> on|off", "sets a toggle of the explorer window"},
      {"action", 1, 1, "action <IDE action>", "executes an action of the IDE's main form, e.g. RunRunNoDebugCommand"},
      {"wait", 1, 2, "wait idle|run|running [seconds], or wait <seconds>",
       "waits until no test program runs, until the run ends, until a test program runs, or a time (e.g. 0.5)"},
      {"show", 0, 0, "show", "shows the explorer window as text"},
      {"echo", 0, 64, "echo <words>", "writes its words"},
      {"help", 0, 0, "help", "lists the commands"},
      {"quit", 0, 0, "quit", "ends the session"},
  };
  return kCommands;
}

std::optional<TScriptCommand> ParseScriptLine(const std::string& text, int line) {
  if (text.size() > kMaxLine) Fail(line, "the line is too long");
  std::vector<std::string> words;
  size_t i = 0, n = text.size();
  while (i < n) {
    char c = text[i];
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      ++i;
      continue;
    }
    // A '#' counts only where a word would begin: a#b stays one word, while "a #b" ends after a.
    if (c == '#') break;
    std::string word;
    // Likewise a quote opens only at the start of a word. The closing quote ends the word even
    // when no blank follows, and "" gives an empty word.
    if (c == '"') {
      ++i;
      bool closed = false;
      while (i < n) {
        char d = text[i++];
        if (d == '"') {
          closed = true;
          break;
        }
        if (d == '\\' && i < n && (text[i] == '"' || text[i] == '\\')) d = text[i++];
        word += d;
      }
      if (!closed) Fail(line, "a quote is not closed");
    } else {
      while (i < n && text[i] != ' ' && text[i] != '\t' && text[i] != '\r' && text[i] != '\n') word += text[i++];
    }
    if (words.size() == kMaxWords) Fail(line, "too many words");
    words.push_back(std::move(word));
  }
  if (words.empty()) return std::nullopt;
  TScriptCommand command;
  command.Line = line;
  command.Name = LowerCase(words.front());
  command.Args.assign(words.begin() + 1, words.end());
  for (const TScriptCommandInfo& info : ScriptCommands()) {
    if (command.Name != info.Name) continue;
    // The name is not counted: "cursor a.pas 12" has two arguments, which fits the 2 to 2 of its
    // entry.
    int count = static_cast<int>(command.Args.size());
    if (count < info.MinArgs || count > info.MaxArgs) Fail(line, std::string("usage: ") + info.Usage);
    return command;
  }
  Fail(line, "unknown command \"" + words.front() + "\" (help lists the commands)");
}
