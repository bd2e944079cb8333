// Stand-in for the VCL's fonts, pens, brushes, bitmaps and drawing surface:
// a canvas draws no pixels, it records what was drawn on it, in order, with
// the pen and brush that were current.
#pragma once

#include <cstdint>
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
  enum TKind : uint8_t { coFillRect, coPolyline } Kind;
  TRect Rect;                  // FillRect
  std::vector<TPoint> Points;  // Polyline
  TPen Pen;
  TBrush Brush;
  friend bool operator==(const TCanvasOp&, const TCanvasOp&) = default;
};

class TCanvas {
 public:
  TFont Font;
  TPen Pen;
  TBrush Brush;
  // Fills the rectangle with the current brush.
  void FillRect(const TRect& rect) { Ops.push_back({TCanvasOp::coFillRect, rect, {}, Pen, Brush}); }
  // Draws lines from each point to the next with the current pen.
  void Polyline(const std::vector<TPoint>& points) { Ops.push_back({TCanvasOp::coPolyline, {}, points, Pen, Brush}); }
  // What was drawn, in order.
  std::vector<TCanvasOp> Ops;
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
