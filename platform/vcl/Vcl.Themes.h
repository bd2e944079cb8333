// Stand-in for the VCL's style services: what a style makes of the system
// colours. The VCL's default style keeps the Windows colours; an IDE theme
// hands out its own style services.
#pragma once

#include <map>
#include <string>

#include "Vcl.Graphics.h"

class TCustomStyleServices {
 public:
  explicit TCustomStyleServices(std::string name = "Windows") : name_(std::move(name)) {}
  virtual ~TCustomStyleServices() = default;
  const std::string& Name() const { return name_; }
  // The style's colour for a system colour (clGrayText, ...); a colour that
  // is no system colour, or one the style does not change, comes back as the
  // Windows default.
  virtual TColor GetSystemColor(TColor color) const;
  // A style sets its own colour for a system colour.
  void SetSystemColor(TColor systemColor, TColor color) { colors_[systemColor] = color; }

 private:
  std::string name_;
  std::map<TColor, TColor> colors_;
};

// The VCL's default style services (the Windows colours).
TCustomStyleServices* StyleServices();
