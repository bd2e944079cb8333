#include "Bramblecast.h"

#include <memory>

#include "Bramblecast.Builds.h"
#include "Bramblecast.Expert.h"
#include "System.Classes.h"
#include "Winapi.Windows.h"

namespace {

std::unique_ptr<TBramblecastExpert> gExpert;

}  // namespace

std::string ExceptionDiagPackageName() {
  return "exceptiondiag" + std::to_string(ThisBuild().PackageVersion) + ".bpl";
}

void TerminateWizard() {
  try {
    gExpert.reset();
  } catch (...) {
    // Nothing leaves the terminate procedure.
  }
}

extern "C" bool INITWIZARD0001(IBorlandIDEServices*, TWizardRegisterProc, TWizardTerminateProc* terminate) {
  // The IDE calls the entry on the thread that runs its loop: that is the
  // main thread the expert's queued work goes to.
  TThread::SetMainThread();
  if (gExpert) return false;
  try {
    // The package stays loaded for as long as the process runs.
    const std::string diag = ExceptionDiagPackageName();
    if (GetModuleHandle(diag)) LoadLibrary(diag);
    gExpert = std::make_unique<TBramblecastExpert>();
  } catch (...) {
    return false;
  }
  if (terminate) *terminate = TerminateWizard;
  return true;
}
