// Stand-in for the VCL's fonts, pens, brushes, bitmaps, pictures and drawing
// surface: a canvas draws no pixels, it records what was drawn on it, in
// order, with the pen and brush that were current.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Vcl.Controls.h"

using TColor = int32_t;
inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clWhite = 0xFFFFFF;
inline constexpr TColor clRed = 0x0000FF;  // colours are BGR, as the VCL stores them
// System colours: the system's colour of an element, resolved by the style services.
inline constexpr TColor clWindow = -16777211;
inline constexpr TColor clWindowText = -16777208;
inline constexpr TColor clBtnFace = -16777201;
inline constexpr TColor clGrayText = -16777199;
inline constexpr TColor clHighlight = -16777203;
inline constexpr TColor clBtnText = -16777202;
inline constexpr TColor clNone = 0x1FFFFFFF;

enum class TFontStyle : uint8_t { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };
using TFontStyles = uint8_t;
constexpr TFontStyles operator|(TFontStyle a, TFontStyle b) {
  return static_cast<TFontStyles>(static_cast<uint8_t>(a) | static_cast<uint8_t>(b));
}
constexpr bool HasStyle(TFontStyles s, TFontStyle f) { return (s & static_cast<uint8_t>(f)) != 0; }

struct TFont {
  std::string Name = "Segoe UI";
  int Size = 9;
  TColor Color = clWindowText;
  TFontStyles Style = 0;
  // Height of the characters in pixels; below 0 it leaves out the internal
  // leading, as the VCL's form descriptions give it. 0: taken from Size.
  int Height = 0;
  // Height of one line of text in pixels.
  int LineHeight() const { return Size + 6; }
  friend bool operator==(const TFont&, const TFont&) = default;
};

struct TRect {
  int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
  friend bool operator==(const TRect&, const TRect&) = default;
};

struct TSize {
  int32_t cx = 0, cy = 0;
  friend bool operator==(const TSize&, const TSize&) = default;
};

struct TPen {
  TColor Color = clBlack;
  int32_t Width = 1;
  friend bool operator==(const TPen&, const TPen&) = default;
};

struct TBrush {
  TColor Color = clWhite;
  friend bool operator==(const TBrush&, const TBrush&) = default;
};

// One drawing operation as the canvas recorded it.
struct TCanvasOp {
  enum TKind : uint8_t { coFillRect, coPolyline, coPixels } Kind;
  TRect Rect;                  // FillRect, Pixels
  std::vector<TPoint> Points;  // Polyline
  TPen Pen;
  TBrush Brush;
  std::vector<TColor> Pixels;  // Pixels: row by row, clNone where nothing is drawn
  friend bool operator==(const TCanvasOp&, const TCanvasOp&) = default;
};

class TGraphic;

class TCanvas {
 public:
  TFont Font;
  TPen Pen;
  TBrush Brush;
  // Fills the rectangle with the current brush.
  void FillRect(const TRect& rect) { Ops.push_back({TCanvasOp::coFillRect, rect, {}, Pen, Brush, {}}); }
  // Draws lines from each point to the next with the current pen.
  void Polyline(const std::vector<TPoint>& points) {
    Ops.push_back({TCanvasOp::coPolyline, {}, points, Pen, Brush, {}});
  }
  // Draws the picture with its top-left corner at (X, Y), at its own size.
  inline void Draw(int32_t x, int32_t y, const TGraphic& graphic);
  // Sets the pixels of the rectangle, row by row; clNone leaves a pixel as it was.
  void DrawPixels(const TRect& rect, std::vector<TColor> pixels) {
    Ops.push_back({TCanvasOp::coPixels, rect, {}, Pen, Brush, std::move(pixels)});
  }
  // What was drawn, in order.
  std::vector<TCanvasOp> Ops;
};

// Data that is no picture of the kind that reads it.
class EInvalidGraphic : public Exception {
 public:
  using Exception::Exception;
};

// A picture: a size and what it draws. An animated one steps its frames
// while Animate is on; any other ignores it.
class TGraphic {
 public:
  TGraphic() = default;
  TGraphic(const TGraphic&) = delete;
  TGraphic& operator=(const TGraphic&) = delete;
  virtual ~TGraphic() = default;

  virtual bool Empty() const = 0;
  virtual int32_t Width() const = 0;
  virtual int32_t Height() const = 0;
  // Draws the picture (an animated one: its current frame) with its
  // top-left corner at Rect's; an empty picture draws nothing.
  virtual void Draw(TCanvas& canvas, const TRect& rect) const = 0;

  virtual bool Animate() const { return false; }
  virtual void SetAnimate(bool) {}

  // Raised when what the picture draws changes (an animation's next frame).
  std::function<void()> OnChange;
};

void TCanvas::Draw(int32_t x, int32_t y, const TGraphic& graphic) {
  graphic.Draw(*this, {x, y, x + graphic.Width(), y + graphic.Height()});
}

// What an image control shows: one picture or none, which it owns.
class TPicture {
 public:
  TPicture() = default;
  TPicture(const TPicture&) = delete;
  TPicture& operator=(const TPicture&) = delete;

  TGraphic* Graphic() const { return graphic_.get(); }
  // Shows Graphic (null: nothing) and frees the picture shown before.
  void SetGraphic(std::unique_ptr<TGraphic> graphic) {
    graphic_ = std::move(graphic);
    if (graphic_) graphic_->OnChange = [this] { Changed(); };
    Changed();
  }
  // Raised when the picture is replaced or what it draws changes.
  std::function<void()> OnChange;

 private:
  void Changed() {
    if (OnChange) OnChange();
  }
  std::unique_ptr<TGraphic> graphic_;
};

// A bitmap: a size and the canvas drawn on it.
class TBitmap {
 public:
  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }
  void SetSize(int32_t width, int32_t height) {
    width_ = width;
    height_ = height;
  }
  TCanvas Canvas;

 private:
  int32_t width_ = 0, height_ = 0;
};
