// Stand-in for the VCL's control base: visibility, parent chain, focus and
// the mouse cursor's position. Nothing is drawn.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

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

// How a control is placed within its parent when the parent is sized.
enum class TAlign : uint8_t { alNone, alTop, alBottom, alLeft, alRight, alClient };

class TControl {
 public:
  TControl() = default;
  TControl(const TControl&) = delete;
  TControl& operator=(const TControl&) = delete;
  virtual ~TControl();

  // The control's name, by which a host finds it among its parent's controls.
  std::string Name;

  bool Visible() const { return visible_; }
  // Showing or hiding an aligned control places its parent's aligned
  // controls again.
  virtual void SetVisible(bool v);
  // Visible itself and every parent visible.
  bool Showing() const;

  TWinControl* Parent() const { return parent_; }
  void SetParent(TWinControl* p);

  int32_t Left = 0, Top = 0, Width = 0, Height = 0;
  TAlign Align = TAlign::alNone;
  // Moves and sizes the control; when its size changes, its aligned
  // children are placed again and then OnResize runs.
  void SetBounds(int32_t left, int32_t top, int32_t width, int32_t height);
  std::function<void(TControl* sender)> OnResize;

  // The factor by which the control is scaled for the screen's resolution
  // (1 at 96 dots per inch); the host sets it.
  double ScaleFactor = 1.0;

  // Sends the control a window message and returns the answer; the control
  // keeps every message it was sent. A control that knows none answers 0.
  struct TSentMessage {
    uint32_t Msg;
    intptr_t WParam;
    intptr_t LParam;
    friend bool operator==(const TSentMessage&, const TSentMessage&) = default;
  };
  intptr_t Perform(uint32_t msg, intptr_t wParam, intptr_t lParam);
  std::vector<TSentMessage> SentMessages;

  // Screen position of the control's client origin (top-left corner).
  TPoint ClientToScreen(TPoint p) const;
  TPoint ScreenToClient(TPoint p) const;

 protected:
  virtual void Resized();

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
  // The control's place in its parent's tab order; below 0: not set.
  int TabOrder = -1;
  static TWinControl* FocusedControl;

  // The controls whose parent this is, in the order they were given it.
  const std::vector<TControl*>& Controls() const { return controls_; }
  // The control named Name (compared exactly) among the children and, depth
  // first, their children; none when there is none.
  TControl* FindChildControl(std::string_view name) const;
  // Places the aligned visible children: top and bottom ones across the
  // whole width, then left and right ones, then client ones in what is left.
  void Realign();

 protected:
  void Resized() override;

 private:
  friend class TControl;
  std::vector<TControl*> controls_;
};

// A frame: a container of controls that a form embeds.
class TFrame : public TWinControl {};

// The mouse: its cursor position in screen coordinates. A host (or a test)
// moves it.
struct TMouse {
  TPoint CursorPos;
};
extern TMouse Mouse;
