// Stand-in for the VCL's fonts and drawing surface: a canvas records no
// pixels, only the font that the drawing code chose.
#pragma once

#include <cstdint>
#include <string>

using TColor = int32_t;
inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clRed = 0x0000FF;  // colours are BGR, as the VCL stores them
inline constexpr TColor clWindowText = -16777208;
inline constexpr TColor clGrayText = -16777199;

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
  // Height of one line of text in pixels.
  int LineHeight() const { return Size + 6; }
  friend bool operator==(const TFont&, const TFont&) = default;
};

class TCanvas {
 public:
  TFont Font;
};
