// Stand-in for the VCL's common controls: the progress bar, the toolbar and
// its buttons.
#pragma once

#include <cstdint>
#include <vector>

#include "Vcl.ActnList.h"
#include "Vcl.Controls.h"
#include "Vcl.Menus.h"

namespace Vcl::ComCtrls {

// One write of a progress bar's maximum or position, with the value the bar
// took (after clamping).
struct TProgressWrite {
  enum TKind : uint8_t { pwMax, pwPosition };
  TKind Kind;
  int32_t Value;
  friend bool operator==(const TProgressWrite&, const TProgressWrite&) = default;
};

// A progress bar: a position between Min and Max. Writes of the position are
// counted, and every write of Max and Position is logged in order, so that
// what a user saw the bar do can be checked.
class TProgressBar : public TWinControl {
 public:
  int32_t Min() const { return min_; }
  int32_t Max() const { return max_; }
  int32_t Position() const { return position_; }
  void SetMin(int32_t v);
  void SetMax(int32_t v);
  void SetPosition(int32_t v);  // clamped to Min..Max
  int32_t PositionWrites = 0;
  // The latest writes, oldest first; at most MaxLoggedWrites of them.
  std::vector<TProgressWrite> Writes;
  static constexpr size_t MaxLoggedWrites = 4096;

 private:
  void Log(TProgressWrite::TKind kind, int32_t value);
  int32_t min_ = 0, max_ = 100, position_ = 0;
};

}  // namespace Vcl::ComCtrls

class TCustomImageList;

enum class TToolButtonStyle : uint8_t { tbsButton, tbsCheck, tbsDropDown, tbsSeparator, tbsDivider };

// A button of a toolbar. A button linked to an action shows the action's
// caption, hint, image, enabled and checked state; clicking it executes the
// action. A drop-down button also opens its menu from its arrow.
class TToolButton : public TControl {
 public:
  TToolButtonStyle Style = TToolButtonStyle::tbsButton;
  TAction* Action = nullptr;
  TPopupMenu* DropdownMenu = nullptr;

  std::string Caption() const { return Action ? Action->Caption : std::string(); }
  std::string Hint() const { return Action ? Action->Hint : std::string(); }
  int ImageIndex() const { return Action ? Action->ImageIndex : -1; }
  bool Enabled() const { return !Action || Action->Enabled; }
  bool Down() const { return Action && Action->Checked; }
  // The user clicks the button: its action executes (a separator does nothing).
  void Click();
  // The user clicks the drop-down arrow: the menu opens below the button.
  void DropDown();
};

// A toolbar: its buttons are the controls whose parent it is, in order.
class TToolBar : public TWinControl {
 public:
  bool AutoSize = false;
  TCustomImageList* Images = nullptr;
  int ButtonCount() const;
  TToolButton* Buttons(int index) const;
};

class TEdit;

// An up-down control bound to an edit (its Associate): its position lies in
// Min..Max and shows in the edit's text, with or without thousands
// separators. Reading the position takes what the edit holds: a number in
// range becomes the position, anything else leaves it.
class TUpDown : public TWinControl {
 public:
  int32_t Min() const { return min_; }
  int32_t Max() const { return max_; }
  void SetRange(int32_t min, int32_t max);
  int32_t Position();
  void SetPosition(int32_t v);  // clamped to Min..Max
  // The user clicks the up or down arrow.
  void ClickUp() { SetPosition(Position() + 1); }
  void ClickDown() { SetPosition(Position() - 1); }
  TEdit* Associate() const { return associate_; }
  void SetAssociate(TEdit* edit);
  bool Thousands = true;

 private:
  void ShowPosition();
  int32_t min_ = 0, max_ = 100, position_ = 0;
  TEdit* associate_ = nullptr;
};

enum class TTickMark : uint8_t { tmBottomRight, tmTopLeft, tmBoth };
enum class TPositionToolTip : uint8_t { ptNone, ptTop, ptLeft, ptBottom, ptRight };

// A track bar: a thumb at a position between Min and Max.
class TTrackBar : public TWinControl {
 public:
  int32_t Min() const { return min_; }
  int32_t Max() const { return max_; }
  void SetRange(int32_t min, int32_t max);
  int32_t Position() const { return position_; }
  void SetPosition(int32_t v);  // clamped to Min..Max
  TPositionToolTip PositionToolTip = TPositionToolTip::ptNone;
  bool ShowSelRange = true;
  int32_t ThumbLength = 20;

 private:
  int32_t min_ = 0, max_ = 10, position_ = 0;
};
