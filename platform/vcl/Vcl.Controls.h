// Stand-in for the VCL's control base: visibility, parent chain, focus and
// the mouse cursor's position. Nothing is drawn.
#pragma once

#include <cstdint>
#include <string>

#include "System.SysUtils.h"

struct TPoint {
  int32_t X = 0;
  int32_t Y = 0;
  friend bool operator==(const TPoint&, const TPoint&) = default;
};

enum class TMouseButton : uint8_t { mbLeft, mbRight, mbMiddle };

// Shift, Alt, Ctrl and mouse buttons held during an input event.
using TShiftState = uint8_t;

// A control asked for something it cannot do (focus while it is hidden).
class EInvalidOperation : public Exception {
 public:
  using Exception::Exception;
};

class TWinControl;

class TControl {
 public:
  TControl() = default;
  TControl(const TControl&) = delete;
  TControl& operator=(const TControl&) = delete;
  virtual ~TControl();

  bool Visible() const { return visible_; }
  virtual void SetVisible(bool v) { visible_ = v; }
  // Visible itself and every parent visible.
  bool Showing() const;

  TWinControl* Parent() const { return parent_; }
  void SetParent(TWinControl* p) { parent_ = p; }

  int32_t Left = 0, Top = 0, Width = 0, Height = 0;

  // Screen position of the control's client origin (top-left corner).
  TPoint ClientToScreen(TPoint p) const;
  TPoint ScreenToClient(TPoint p) const;

 private:
  bool visible_ = true;
  TWinControl* parent_ = nullptr;
};

// A control that can take the input focus.
class TWinControl : public TControl {
 public:
  ~TWinControl() override;
  bool CanFocus() const { return Showing(); }
  // Raises EInvalidOperation when the control cannot take the focus.
  virtual void SetFocus();
  bool Focused() const { return FocusedControl == this; }
  static TWinControl* FocusedControl;
};

// A frame: a container of controls that a form embeds.
class TFrame : public TWinControl {};

// The mouse: its cursor position in screen coordinates. A host (or a test)
// moves it.
struct TMouse {
  TPoint CursorPos;
};
extern TMouse Mouse;
