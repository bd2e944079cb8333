/*
 * Passes window registrations and focus requests on to one installed desktop host. The host is
 * held by a plain pointer and not owned here, so it must be withdrawn before it is destroyed.
 */
#include "DeskUtil.h"

namespace {
TDesktopHost* gDesktop = nullptr;
}

void InstallDesktopHost(TDesktopHost* host) { gDesktop = host; }
TDesktopHost* InstalledDesktopHost() { return gDesktop; }

void RegisterFieldAddressWith(const std::string& name, const void* address, std::function<void()> free,
                              std::function<TDesktopForm*()> window) {
  // Without a host both callbacks are dropped uncalled, and a host installed later does not learn
  // of them.
  if (gDesktop) gDesktop->RegisterField(name, address, std::move(free), std::move(window));
}

void UnregisterFieldAddress(const void* address) {
  if (gDesktop) gDesktop->UnregisterField(address);
}

void RegisterDesktopFormClass(const std::string& formClassName, const std::string& name,
                              const std::string& instanceName) {
  if (gDesktop) gDesktop->RegisterFormClass(formClassName, name, instanceName);
}

void FocusWindow(TWinControl* window) {
  if (gDesktop && window) gDesktop->FocusWindow(window);
}
