#include "Vcl.Controls.h"

TMouse Mouse;
TWinControl* TWinControl::FocusedControl = nullptr;

TControl::~TControl() = default;

bool TControl::Showing() const {
  for (const TControl* c = this; c; c = c->parent_)
    if (!c->visible_) return false;
  return true;
}

TPoint TControl::ClientToScreen(TPoint p) const {
  for (const TControl* c = this; c; c = c->parent_) {
    p.X += c->Left;
    p.Y += c->Top;
  }
  return p;
}

TPoint TControl::ScreenToClient(TPoint p) const {
  TPoint origin = ClientToScreen({0, 0});
  return {p.X - origin.X, p.Y - origin.Y};
}

TWinControl::~TWinControl() {
  if (FocusedControl == this) FocusedControl = nullptr;
}

void TWinControl::SetFocus() {
  if (!CanFocus()) throw EInvalidOperation("Cannot focus a disabled or invisible window");
  FocusedControl = this;
}
