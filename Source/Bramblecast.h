// The library's project unit: the wizard entry point the IDE calls once when
// it loads the library, and the terminate procedure it calls before it
// unloads it. This is the only symbol a deliverable exports.
#pragma once

#include "ToolsAPI.h"

extern "C" bool INITWIZARD0001(IBorlandIDEServices* borlandIDEServices, TWizardRegisterProc registerProc,
                               TWizardTerminateProc* terminate);

// Frees what the entry point made; a second call does nothing.
void TerminateWizard();

// "Bramblecast %d.%d.%d.%d" with the library's version.
std::string VersionText();
