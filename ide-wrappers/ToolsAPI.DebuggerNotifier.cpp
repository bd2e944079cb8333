/*
 * Passes each debugger callback through RaiseEvent to the matching event field, and keeps the
 * index that AddNotifier returned so that Destroyed can withdraw this registration.
 */
#include "ToolsAPI.DebuggerNotifier.h"

TDebuggerNotifier::TDebuggerNotifier(const Ref<IOTADebuggerServices>& services) : FServices(services) {
  FIndex = FServices->AddNotifier(Ref<IOTADebuggerNotifier>(this));
}

void TDebuggerNotifier::Destroyed() {
  // The index must be the one these same services gave out in the constructor.
  DestroyedWithdrawing(FServices, FIndex, &IOTADebuggerServices::RemoveNotifier);
}

void TDebuggerNotifier::ProcessCreated(const Ref<IOTAProcess>& process) { RaiseEvent(OnProcessCreated, process); }

void TDebuggerNotifier::ProcessDestroyed(const Ref<IOTAProcess>& process) { RaiseEvent(OnProcessDestroyed, process); }

void TDebuggerNotifier::BreakpointAdded(const Ref<IOTABreakpoint>& breakpoint) {
  RaiseEvent(OnBreakpointAdded, breakpoint);
}

void TDebuggerNotifier::BreakpointDeleted(const Ref<IOTABreakpoint>& breakpoint) {
  RaiseEvent(OnBreakpointDeleted, breakpoint);
}
