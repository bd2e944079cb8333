// One keyboard shortcut bound to a key procedure. The creator fills the
// fields, then registers the binding with the keyboard services; the IDE
// asks it to bind its key at once. Registered until the first Destroyed.
#pragma once

#include <cstdint>
#include <string>

#include "ToolsAPI.h"

class TKeyBinding : public TImplements<IOTANotifier, IOTAKeyboardBinding>, public TNotifierObject {
 public:
  // Set by the creator before RegisterBinding.
  TBindingType FBindingType = btComplete;
  std::string FDisplayName;
  std::string FName;

 private:
  Ref<IOTAKeyboardServices> FServices;
  int32_t FIndex = -1;

 public:
  TKeyBindingProc FKeyProc;
  TShortCut FShortCut = 0;

  // Keeps the services and adds itself as a keyboard binding.
  void RegisterBinding(const Ref<IOTAKeyboardServices>& services);

  TBindingType GetBindingType() override;
  std::string GetDisplayName() override;
  std::string GetName() override;
  // Adds the one key binding: FShortCut alone runs FKeyProc.
  void BindKeyboard(const Ref<IOTAKeyBindingServices>& bindingServices) override;
  // Removes the keyboard binding (once); raises no event.
  void Destroyed() override;

 protected:
  ~TKeyBinding() override = default;
};
