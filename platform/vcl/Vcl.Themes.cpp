/*
 * Looks a system colour up in the style's own colours first, then in a fixed Windows table that
 * returns unknown colours unchanged; StyleServices hands out one shared default style.
 */
#include "Vcl.Themes.h"

namespace {

// The Windows colours of the system colours the stand-in knows.
TColor WindowsColor(TColor color) {
  switch (color) {
    case clWindow: return 0xFFFFFF;
    case clWindowText: return 0x000000;
    case clBtnFace: return 0xF0F0F0;
    case clGrayText: return 0x6D6D6D;
    default: return color;
  }
}

}  // namespace

TColor TCustomStyleServices::GetSystemColor(TColor color) const {
  auto it = colors_.find(color);
  return it != colors_.end() ? it->second : WindowsColor(color);
}

TCustomStyleServices* StyleServices() {
  static TCustomStyleServices defaultStyle;
  return &defaultStyle;
}
