/*
 * Registers timers with the application for their whole lifetime and hands an image control's
 * animation setting to whatever picture it holds.
 */
#include "Vcl.ExtCtrls.h"

#include "Vcl.Forms.h"

TTimer::TTimer() { Application.AddTimer(this); }
TTimer::~TTimer() { Application.RemoveTimer(this); }

void TTimer::SetInterval(int ms) {
  interval_ = ms;
  if (enabled_) due_ = Application.Now() + interval_;
}

void TTimer::SetEnabled(bool on) {
  enabled_ = on;
  if (on) due_ = Application.Now() + interval_;
}

void TTimer::Tick(int64_t now) {
  if (!enabled_ || interval_ <= 0 || now < due_) return;
  // Set before the event, so an interval the handler sets wins. Due at 100, ticked at 350 with
  // interval 100: fires once, next at 450.
  due_ = now + interval_;
  if (OnTimer) OnTimer();
}

TImage::TImage() {
  Picture.OnChange = [this] {
    if (TGraphic* g = Picture.Graphic()) g->SetAnimate(animate_);
    Repaint();
  };
}

void TImage::SetAnimate(bool on) {
  animate_ = on;
  if (TGraphic* g = Picture.Graphic()) g->SetAnimate(on);
}
