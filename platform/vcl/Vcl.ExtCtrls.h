// Stand-in for the VCL's timer (fires its event on the main thread's loop),
// panel and image controls.
#pragma once

#include <cstdint>
#include <functional>

#include "Vcl.Controls.h"
#include "Vcl.Graphics.h"

class TTimer {
 public:
  TTimer();
  ~TTimer();
  TTimer(const TTimer&) = delete;
  TTimer& operator=(const TTimer&) = delete;

  int Interval() const { return interval_; }
  void SetInterval(int ms);
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool on);  // (re)starts the interval when switched on
  std::function<void()> OnTimer;

  // Called by the loop: fires when the interval has passed at Now (ms).
  void Tick(int64_t now);
  int64_t DueAt() const { return due_; }

 private:
  int interval_ = 1000;
  bool enabled_ = false;
  int64_t due_ = 0;
};

// A container control.
class TPanel : public TWinControl {};

// An image control. Headless: it shows the index of an image of an image
// list (-1 for none), or its picture, an animated one running or standing
// still as Animate says; a host draws the picture on a canvas.
class TImage : public TControl {
 public:
  TImage();
  int32_t PictureIndex = -1;
  // A new picture and each new frame of an animation repaint the control.
  TPicture Picture;
  bool Animate() const { return animate_; }
  // Runs or stops the animation of the picture, also of one shown later.
  void SetAnimate(bool on);
  bool Transparent = false;
  int32_t RepaintCount = 0;
  void Repaint() { ++RepaintCount; }

 private:
  bool animate_ = false;
};
