// The stand-in host's reader of project files as the IDE writes them: an
// MSBuild project (.dproj) with its build configurations, their parents and
// values, the main source and the project's files. Backslashes in the paths
// it names are read as folder separators.
#pragma once

#include <string>
#include <utility>
#include <vector>

struct TProjectFileConfig {
  std::string Name;    // "Debug"
  std::string Key;     // "Cfg_1": what the property groups' conditions name
  std::string Parent;  // the parent configuration's name; empty for the base
  // The values the file gives this configuration, as written, in file order.
  std::vector<std::pair<std::string, std::string>> Values;
};

struct TProjectFile {
  std::string FileName;       // the project file, absolute
  std::string MainSource;     // the program's source (.dpr), absolute
  std::string DefaultConfig;  // the configuration the file selects when none is given
  std::string Platform;       // the platform the file selects when none is given
  std::string ProjectType;    // "Application", "Package", ...
  // Base first; every configuration after its parent.
  std::vector<TProjectFileConfig> Configs;
  std::vector<std::string> Files;  // the project's units, absolute
};

// Reads a project file; an unreadable, oversized or malformed file raises an
// Exception whose message names the file and what is wrong.
TProjectFile ReadProjectFile(const std::string& fileName);

// Writes the configurations' own values into the project file they were
// read from, which otherwise stays as it is: a value is set in the first
// property group of its configuration (one is made when there is none), and
// a value the file gives a configuration that Configs no longer has is
// removed. An unreadable file or one that cannot be written raises an
// Exception whose message names the file.
void WriteProjectFile(const std::string& fileName, const std::vector<TProjectFileConfig>& configs);

// A path as the project file writes it ("..\src\a.pas"), with '/' separators.
std::string ProjectPath(std::string path);
