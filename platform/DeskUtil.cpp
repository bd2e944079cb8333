/*
 * Passes desktop registrations and focus requests on to the installed TStandInDesktop and does
 * nothing when none is installed. Callers need no check of their own, but a registration made
 * before a desktop is installed is not kept for later.
 */
#include "DeskUtil.h"

#include "StandIn.IDE.h"

void RegisterFieldAddressWith(const std::string& name, const void* address, std::function<void()> free,
                              std::function<TDesktopForm*()> window) {
  if (TStandInDesktop* desktop = TStandInDesktop::Installed())
    desktop->RegisterField(name, address, std::move(free), std::move(window));
}

void UnregisterFieldAddress(const void* address) {
  if (TStandInDesktop* desktop = TStandInDesktop::Installed()) desktop->UnregisterField(address);
}

void RegisterDesktopFormClass(const std::string& formClassName, const std::string& name,
                              const std::string& instanceName) {
  if (TStandInDesktop* desktop = TStandInDesktop::Installed())
    desktop->FormClasses.push_back({formClassName, name, instanceName});
}

void FocusWindow(TWinControl* window) {
  TStandInDesktop* desktop = TStandInDesktop::Installed();
  if (!desktop || !window) return;
  // Recorded before the CanFocus test, so the list also holds requests that moved no focus.
  desktop->FocusedWindows.push_back(window);
  if (window->CanFocus()) window->SetFocus();
}
