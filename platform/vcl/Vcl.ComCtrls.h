// Stand-in for the VCL's common controls: the progress bar.
#pragma once

#include <cstdint>
#include <vector>

#include "Vcl.Controls.h"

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
