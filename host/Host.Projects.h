// The stand-in host opens a project file in the stand-in IDE and compiles
// the project's active configuration with Free Pascal.
#pragma once

#include <map>
#include <string>

#include "Host.Compiler.h"
#include "Host.ProjectFile.h"
#include "StandIn.IDE.h"

// Opens the project in a new project group: its build configurations with
// their parents and values, the configuration the file selects active, its
// platform, its units, and a target that follows the active configuration's
// output folder ("DCC_ExeOutput").
Ref<TStandInProject> OpenProjectFile(TStandInIDE& ide, const TProjectFile& file);

// $(Name) in Text replaced by Vars' value of that name, else the process
// environment's (empty when neither has it); backslashes become '/'.
std::string ExpandHostPath(const std::string& text, const std::map<std::string, std::string>& vars);

// The compile of the project's active configuration as Free Pascal is asked
// for it: the defines ("DCC_Define"), the unit search path
// ("DCC_UnitSearchPath") and the folders of the project's units, the unit
// output folder ("DCC_DcuOutput"), assertions ("DCC_AssertionsAtRuntime"),
// and the target.
TCompileRequest CompileRequestFor(TStandInProject& project, const std::string& mainSource);
