// bramblecast-ide: the stand-in IDE host. It loads a deliverable into the
// stand-in IDE and plays the IDE around it, driven by a script of commands
// (a file, or standard input).
//
//   bramblecast-ide [--build VERSION] [--deliverable FILE] [--work FOLDER]
//                   [--ports MIN-MAX] [--compiler FPC] [SCRIPT]
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "Host.Session.h"
#include "System.SysUtils.h"

namespace fs = std::filesystem;

namespace {

// Gives back 2, the exit status for a bad command line, so a caller can end main with "return
// Usage(...)". A null message prints the option list alone; --help takes that path and so ends
// with 2 as well.
int Usage(const char* message) {
  if (message) std::cerr << "bramblecast-ide: " << message << "\n";
  std::cerr << "usage: bramblecast-ide [--build VERSION] [--deliverable FILE] [--work FOLDER] [--ports MIN-MAX]"
               " [--compiler FPC] [SCRIPT]\n"
               "  --build VERSION      the IDE version to play: 150 ... 280 (default: the newest)\n"
               "  --deliverable FILE   the library to load (default: that version's deliverable)\n"
               "  --work FOLDER        the registry file and the programs' output (default: ./bramblecast-work)\n"
               "  --ports MIN-MAX      the listener's port range in fresh settings (default: 8102-8112)\n"
               "  --compiler FPC       the Free Pascal compiler (default: fpc)\n"
               "  SCRIPT               the commands to run (default: standard input; 'help' lists them)\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  THostOptions options;
  options.WorkFolder = "bramblecast-work";
  std::string deliverable, script;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // Takes the argument after the option and moves the loop's own index onto it, so the next
    // round starts behind the value. The throw at the end of the list is caught in the same round
    // and becomes a usage message.
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) throw Exception(arg + " needs a value");
      return argv[++i];
    };
    try {
      if (arg == "--build") {
        auto version = TryStrToInt(value());
        // A text that is no number and an unknown version both end as null here; the default
        // library name below relies on Build being set.
        options.Build = version ? FindBuild(*version) : nullptr;
        if (!options.Build) return Usage("no such build");
      } else if (arg == "--deliverable") {
        deliverable = value();
      } else if (arg == "--work") {
        options.WorkFolder = value();
      } else if (arg == "--ports") {
        std::string range = value();
        size_t dash = range.find('-');
        // Without a dash the whole text is the low bound and serves as the high one too: "8102"
        // gives 8102 to 8102.
        auto low = TryStrToInt(range.substr(0, dash));
        auto high = dash == std::string::npos ? low : TryStrToInt(range.substr(dash + 1));
        if (!low || !high || *low < 1 || *high > 65535 || *low > *high) return Usage("--ports takes MIN-MAX");
        options.PortMin = *low;
        options.PortMax = *high;
      } else if (arg == "--compiler") {
        options.Compiler = value();
      } else if (arg == "--help" || arg == "-h") {
        return Usage(nullptr);
      } else if (!arg.empty() && arg[0] == '-' && arg != "-") {
        return Usage(("unknown option " + arg).c_str());
      } else if (script.empty()) {
        script = arg;
      } else {
        return Usage("one script at most");
      }
    } catch (const Exception& e) {
      return Usage(e.what());
    }
  }
  // Waits until all options are read, since --build may come last and the default name depends on
  // it.
  if (deliverable.empty())
    deliverable = (fs::path(BRAMBLECAST_DELIVERABLE_DIR) / (std::string(options.Build->Name) + ".so")).string();
  options.Deliverable = deliverable;
  options.WorkFolder = fs::absolute(options.WorkFolder).string();

  int input = STDIN_FILENO;
  if (!script.empty() && script != "-") {
    // Close-on-exec keeps the script's descriptor out of the programs started during the session.
    input = open(script.c_str(), O_RDONLY | O_CLOEXEC);
    if (input < 0) {
      std::cerr << "bramblecast-ide: cannot read " << script << "\n";
      return 2;
    }
  }
  THostSession session(options, std::cout);
  if (!session.Start()) return 1;
  int failed = session.RunInput(input);
  session.Shutdown();
  std::cout << std::flush;
  // The count is reduced to 0 or 1 because an exit status keeps only eight bits: 256 failures
  // would read as success.
  return failed ? 1 : 0;
}
