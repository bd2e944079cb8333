// The library's project unit: the wizard entry point the IDE calls once when
// it loads the library, and the terminate procedure it hands back, which the
// IDE calls before it unloads the library. The entry point is the only
// symbol a deliverable exports.
#pragma once

#include <string>

#include "ToolsAPI.h"

// Adds a reference to the IDE's exception-diagnostics package when it is
// loaded, creates the expert and hands back TerminateWizard. False, with
// nothing left registered, when the expert cannot start or already stands.
// Neither the service provider argument nor the register procedure is used:
// the services come from the global BorlandIDEServices.
extern "C" bool INITWIZARD0001(IBorlandIDEServices* borlandIDEServices, TWizardRegisterProc registerProc,
                               TWizardTerminateProc* terminate);

// Frees the expert; a second call does nothing.
void TerminateWizard();

// The name of the exception-diagnostics package of this build's IDE version.
std::string ExceptionDiagPackageName();
