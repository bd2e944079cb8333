/*
 * Registers one shortcut with the keyboard services and withdraws it by the index that the
 * registration returned.
 */
#include "ToolsAPI.KeyBinding.h"

#include <utility>

namespace {

// Implicit shift, implicit modifier and implicit keypad.
constexpr int kKeyBindingFlags = kfImplicitShift | kfImplicitModifier | kfImplicitKeypad;

}  // namespace

void TKeyBinding::RegisterBinding(const Ref<IOTAKeyboardServices>& services) {
  FServices = services;
  // FShortCut and FKeyProc must be set by now, because BindKeyboard can run inside this call.
  FIndex = FServices->AddKeyboardBinding(Ref<IOTAKeyboardBinding>(this));
}

TBindingType TKeyBinding::GetBindingType() { return FBindingType; }

std::string TKeyBinding::GetDisplayName() { return FDisplayName; }

std::string TKeyBinding::GetName() { return FName; }

void TKeyBinding::BindKeyboard(const Ref<IOTAKeyBindingServices>& bindingServices) {
  bindingServices->AddKeyBinding({FShortCut}, FKeyProc, nullptr, kKeyBindingFlags, "", "");
}

void TKeyBinding::Destroyed() {
  Ref<IOTANotifier> self(this);  // the services may hold the last reference
  // The exchange empties FServices before the removal, so a repeated Destroyed finds null and
  // removes nothing.
  if (Ref<IOTAKeyboardServices> services = std::exchange(FServices, nullptr)) services->RemoveKeyboardBinding(FIndex);
}
