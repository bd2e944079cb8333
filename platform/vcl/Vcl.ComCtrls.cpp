/*
 * Keeps the positions of progress bars, up-downs and track bars within their ranges, and turns
 * toolbar clicks into actions and menus. When a range changes, the maximum is first held at or
 * above the minimum and the position is clamped afterwards. The up-down also exchanges its
 * position with an edit's text in both directions.
 */
#include "Vcl.ComCtrls.h"

#include <algorithm>
#include <string>

#include "Vcl.StdCtrls.h"

namespace Vcl::ComCtrls {

void TProgressBar::SetMin(int32_t v) {
  min_ = v;
  // std::clamp requires min_ <= max_, so the maximum is raised first: on 0..100, SetMin(150) gives
  // 150..150 and moves the position to 150.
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
  // Dropping 2048 entries at once means the vector is shifted once per 2048 further writes, not on
  // each one.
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
  // The button's bottom-left corner in its own coordinates, converted because Popup takes a screen
  // point.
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
  // The index counts down only on tool buttons, so other controls in the bar use up no index.
  for (TControl* c : Controls())
    if (auto* b = dynamic_cast<TToolButton*>(c); b && index-- == 0) return b;
  return nullptr;
}

void TUpDown::SetRange(int32_t min, int32_t max) {
  min_ = min;
  max_ = std::max(min, max);
  position_ = std::clamp(position_, min_, max_);
  ShowPosition();
}

int32_t TUpDown::Position() {
  // What the user typed into the edit counts when it is a number in range.
  if (associate_) {
    std::string digits;
    for (char c : associate_->Text())
      if (c != ',' && c != '.') digits += c;
    // At most ten digits reach stoll, which long long can hold; the range check then runs before
    // narrowing to int32_t.
    if (!digits.empty() && digits.size() <= 10 &&
        std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      const long long v = std::stoll(digits);
      if (v >= min_ && v <= max_) position_ = static_cast<int32_t>(v);
    }
  }
  return position_;
}

void TUpDown::SetPosition(int32_t v) {
  position_ = std::clamp(v, min_, max_);
  ShowPosition();
}

void TUpDown::SetAssociate(TEdit* edit) {
  associate_ = edit;
  ShowPosition();
}

void TUpDown::ShowPosition() {
  if (!associate_) return;
  std::string text = std::to_string(position_);
  // Working from the right keeps the remaining offsets valid: 1234567 gets commas at 4 and then 1,
  // giving 1,234,567. For a negative number the loop stops at 1, so -123 stays as it is.
  if (Thousands)
    for (int i = static_cast<int>(text.size()) - 3; i > (text[0] == '-' ? 1 : 0); i -= 3)
      text.insert(static_cast<size_t>(i), ",");
  associate_->SetText(text);
}

void TTrackBar::SetRange(int32_t min, int32_t max) {
  min_ = min;
  max_ = std::max(min, max);
  position_ = std::clamp(position_, min_, max_);
}

void TTrackBar::SetPosition(int32_t v) { position_ = std::clamp(v, min_, max_); }
