// The debugger's notifications as events: processes and breakpoints that
// come and go. Registered with the debugger services from construction
// until the first Destroyed.
#pragma once

#include <cstdint>
#include <functional>

#include "ToolsAPI.NotifierBase.h"

using TProcessEvent = std::function<void(const Ref<IOTAProcess>& process)>;
using TBreakpointEvent = std::function<void(const Ref<IOTABreakpoint>& breakpoint)>;

class TDebuggerNotifier : public TExtends<TNotifierBase, IOTADebuggerNotifier> {
 public:
  // Keeps the services and adds itself as their debugger notifier.
  explicit TDebuggerNotifier(const Ref<IOTADebuggerServices>& services);

  TProcessEvent OnProcessCreated;
  TProcessEvent OnProcessDestroyed;
  TBreakpointEvent OnBreakpointAdded;
  TBreakpointEvent OnBreakpointDeleted;

  // Raises OnDestroyed, then removes the debugger notifier (once).
  void Destroyed() override;

  void ProcessCreated(const Ref<IOTAProcess>& process) override;
  void ProcessDestroyed(const Ref<IOTAProcess>& process) override;
  void BreakpointAdded(const Ref<IOTABreakpoint>& breakpoint) override;
  void BreakpointDeleted(const Ref<IOTABreakpoint>& breakpoint) override;

 private:
  Ref<IOTADebuggerServices> FServices;
  int32_t FIndex = -1;

 protected:
  ~TDebuggerNotifier() override = default;
};
