#include "Vcl.ComCtrls.h"

#include <algorithm>

namespace Vcl::ComCtrls {

void TProgressBar::SetMin(int32_t v) {
  min_ = v;
  if (max_ < min_) max_ = min_;
  position_ = std::clamp(position_, min_, max_);
}

void TProgressBar::SetMax(int32_t v) {
  max_ = std::max(v, min_);
  position_ = std::clamp(position_, min_, max_);
  Log(TProgressWrite::pwMax, max_);
}

void TProgressBar::SetPosition(int32_t v) {
  position_ = std::clamp(v, min_, max_);
  ++PositionWrites;
  Log(TProgressWrite::pwPosition, position_);
}

// A bar that lives long keeps only its latest writes: the older half goes
// when the log is full.
void TProgressBar::Log(TProgressWrite::TKind kind, int32_t value) {
  if (Writes.size() >= MaxLoggedWrites) Writes.erase(Writes.begin(), Writes.begin() + MaxLoggedWrites / 2);
  Writes.push_back({kind, value});
}

}  // namespace Vcl::ComCtrls

void TToolButton::Click() {
  if (Style == TToolButtonStyle::tbsSeparator || Style == TToolButtonStyle::tbsDivider) return;
  if (Action) Action->Execute();
}

void TToolButton::DropDown() {
  if (Style != TToolButtonStyle::tbsDropDown || !DropdownMenu) return;
  TPoint p = ClientToScreen({0, Height});
  DropdownMenu->Popup(p.X, p.Y);
}

int TToolBar::ButtonCount() const {
  int n = 0;
  for (TControl* c : Controls())
    if (dynamic_cast<TToolButton*>(c)) ++n;
  return n;
}

TToolButton* TToolBar::Buttons(int index) const {
  for (TControl* c : Controls())
    if (auto* b = dynamic_cast<TToolButton*>(c); b && index-- == 0) return b;
  return nullptr;
}
