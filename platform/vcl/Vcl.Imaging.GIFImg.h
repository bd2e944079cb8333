// Stand-in for the VCL's GIF image: a picture read from GIF data (giflib
// decodes it), its frames as they show one after the other, stepped by a
// timer of the main thread's loop while the animation runs.
#pragma once

#include <cstdint>
#include <vector>

#include "System.Classes.h"
#include "Vcl.ExtCtrls.h"
#include "Vcl.Graphics.h"

// One frame of an animation: the whole image as it shows while the frame
// stands, and for how long.
struct TGIFFrame {
  // Milliseconds before the next frame; a delay the data leaves at 0 or
  // 10 ms stands 100 ms, as browsers show it.
  int32_t Delay = 0;
  // Width x Height colours of the image, row by row; clNone where it is
  // transparent (where no frame so far drew, or a frame's disposal cleared).
  std::vector<TColor> Pixels;
  friend bool operator==(const TGIFFrame&, const TGIFFrame&) = default;
};

class TGIFImage : public TGraphic {
 public:
  // Bounds of the data read: its size, the image's sides, the number of
  // frames, and the pixels decoded and kept over all frames.
  static constexpr int64_t MaxDataSize = int64_t{16} << 20;
  static constexpr int32_t MaxSide = 4096;
  static constexpr size_t MaxFrames = 1000;
  static constexpr int64_t MaxPixels = int64_t{1} << 24;

  TGIFImage();

  // Reads the image from the rest of Stream. Data that is no GIF image, has
  // no frame, is cut short or exceeds a bound raises EInvalidGraphic and
  // leaves the image empty. The animation goes on from the first frame when
  // it runs.
  void LoadFromStream(TStream& stream);

  bool Empty() const override { return images_.empty(); }
  int32_t Width() const override { return width_; }
  int32_t Height() const override { return height_; }
  // Records the current frame's pixels at Rect's top-left corner.
  void Draw(TCanvas& canvas, const TRect& rect) const override;

  const std::vector<TGIFFrame>& Images() const { return images_; }
  // The index of the frame that shows now.
  size_t CurrentFrame() const { return current_; }

  // While on, the frames follow each other, each after its delay, from the
  // last back to the first, by a timer of the main thread's loop; off, the
  // current frame stands. An image of one frame or none stands still.
  bool Animate() const override { return animate_; }
  void SetAnimate(bool on) override;

 private:
  void Show(int32_t width, int32_t height, std::vector<TGIFFrame> frames);
  void NextFrame();
  void ScheduleFrame();

  int32_t width_ = 0, height_ = 0;
  std::vector<TGIFFrame> images_;
  size_t current_ = 0;
  bool animate_ = false;
  TTimer timer_;
};
