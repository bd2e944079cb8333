/*
 * Links controls into a parent tree and derives layout, visibility, screen positions and focus
 * from it. A size change runs down the tree: SetBounds calls Resized, which realigns the children,
 * and each child whose size changed does the same. The links carry no ownership, so destroying a
 * control only detaches it from its parent and children.
 */
#include "Vcl.Controls.h"

TMouse Mouse;
TWinControl* TWinControl::FocusedControl = nullptr;

#include <algorithm>

TControl::~TControl() { SetParent(nullptr); }

void TControl::SetParent(TWinControl* p) {
  if (p == parent_) return;
  // The parent's list and parent_ change together; a control is in one list at most, and a new
  // parent puts it last.
  if (parent_) std::erase(parent_->controls_, this);
  parent_ = p;
  if (parent_) parent_->controls_.push_back(this);
}

intptr_t TControl::Perform(uint32_t msg, intptr_t wParam, intptr_t lParam) {
  SentMessages.push_back({msg, wParam, lParam});
  return 0;
}

TControl* TWinControl::FindChildControl(std::string_view name) const {
  for (TControl* c : controls_)
    if (c->Name == name) return c;
  // Descends only after all direct children were compared, so a direct child wins over a deeper
  // control of the same name.
  for (TControl* c : controls_)
    if (auto* w = dynamic_cast<TWinControl*>(c))
      if (TControl* found = w->FindChildControl(name)) return found;
  return nullptr;
}

void TControl::SetVisible(bool v) {
  if (v == visible_) return;
  visible_ = v;
  // Realign skips hidden controls, so the space of a hidden one goes to its siblings, and a shown
  // one gets its place back.
  if (Align != TAlign::alNone && parent_) parent_->Realign();
}

void TControl::SetBounds(int32_t left, int32_t top, int32_t width, int32_t height) {
  const bool resized = width != Width || height != Height;
  Left = left;
  Top = top;
  Width = width;
  Height = height;
  if (resized) Resized();
}

void TControl::Resized() {
  if (OnResize) OnResize(this);
}

void TWinControl::Resized() {
  Realign();
  TControl::Resized();
}

void TWinControl::Realign() {
  // The rectangle still free, cut down by each placed control. In a 100x80 parent, a top child of
  // height 20 gets (0, 0, 100, 20), a left child of width 30 then gets (0, 20, 30, 60), and a
  // client child the remaining (30, 20, 70, 60).
  int32_t left = 0, top = 0, right = Width, bottom = Height;
  auto place = [](TControl* c, int32_t l, int32_t t, int32_t w, int32_t h) {
    c->SetBounds(l, t, std::max(w, 0), std::max(h, 0));
  };
  for (TAlign pass : {TAlign::alTop, TAlign::alBottom, TAlign::alLeft, TAlign::alRight, TAlign::alClient}) {
    for (TControl* c : controls_) {
      if (c->Align != pass || !c->Visible()) continue;
      // A size below 0 counts as 0.
      const int32_t w = std::max(c->Width, 0), h = std::max(c->Height, 0);
      switch (pass) {
        case TAlign::alTop:
          place(c, left, top, right - left, h);
          top += h;
          break;
        case TAlign::alBottom:
          place(c, left, bottom - h, right - left, h);
          bottom -= h;
          break;
        case TAlign::alLeft:
          place(c, left, top, w, bottom - top);
          left += w;
          break;
        case TAlign::alRight:
          place(c, right - w, top, w, bottom - top);
          right -= w;
          break;
        case TAlign::alClient:
          // The free rectangle isn't reduced here, so several client children share the same area.
          place(c, left, top, right - left, bottom - top);
          break;
        case TAlign::alNone:
          break;
      }
    }
  }
}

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
  // Clears the static pointer so that it doesn't outlive the control. The loop below walks a copy
  // because SetParent erases from controls_.
  if (FocusedControl == this) FocusedControl = nullptr;
  // The children outlive this control only as orphans.
  for (TControl* c : std::vector<TControl*>(controls_)) c->SetParent(nullptr);
}

void TWinControl::SetFocus() {
  if (!CanFocus()) throw EInvalidOperation("Cannot focus a disabled or invisible window");
  FocusedControl = this;
}
