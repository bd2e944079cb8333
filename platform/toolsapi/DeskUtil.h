// Stand-in for the IDE's desktop framework: windows that the IDE's desktop
// saves, restores and may free on its own. Calls reach the desktop of the
// IDE that is installed; without one they do nothing.
#pragma once

#include <functional>
#include <string>
#include <type_traits>
#include <utility>

#include "DockForm.h"

// The registration behind RegisterFieldAddress: Free frees the window and
// sets the reference to none; Window gives the window while there is one
// (none for windows that are no desktop forms).
void RegisterFieldAddressWith(const std::string& name, const void* address, std::function<void()> free,
                              std::function<TDesktopForm*()> window);

// The desktop of the host IDE, which the functions below reach. The host
// installs it at start and withdraws it (none) before it goes.
class TDesktopHost {
 public:
  virtual ~TDesktopHost() = default;
  virtual void RegisterField(const std::string& name, const void* address, std::function<void()> free,
                             std::function<TDesktopForm*()> window) = 0;
  virtual void UnregisterField(const void* address) = 0;
  virtual void RegisterFormClass(const std::string& formClassName, const std::string& name,
                                 const std::string& instanceName) = 0;
  virtual void FocusWindow(TWinControl* window) = 0;
};
void InstallDesktopHost(TDesktopHost* host);
TDesktopHost* InstalledDesktopHost();

// Registers the address of a window reference under Name: when the desktop
// frees that window on its own, it first sets the reference to none.
template <class T>
void RegisterFieldAddress(const std::string& name, T** address) {
  std::function<TDesktopForm*()> window;
  if constexpr (std::is_base_of_v<TDesktopForm, T>) window = [address]() -> TDesktopForm* { return *address; };
  RegisterFieldAddressWith(name, address, [address] { delete std::exchange(*address, nullptr); }, window);
}
// Withdraws the registration of that reference's address; an unknown address does nothing.
void UnregisterFieldAddress(const void* address);

// Registers a form class (by name) for desktop restoration, with the
// window's name and the name of its instance.
void RegisterDesktopFormClass(const std::string& formClassName, const std::string& name,
                              const std::string& instanceName);

// Brings a window to the front and gives it the input focus.
void FocusWindow(TWinControl* window);
