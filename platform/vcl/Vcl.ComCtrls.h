// Stand-in for the VCL's common controls: the progress bar.
#pragma once

#include <cstdint>

#include "Vcl.Controls.h"

namespace Vcl::ComCtrls {

// A progress bar: a position between Min and Max. Writes of the position are
// counted, so that the steps a caller takes can be seen.
class TProgressBar : public TWinControl {
 public:
  int32_t Min() const { return min_; }
  int32_t Max() const { return max_; }
  int32_t Position() const { return position_; }
  void SetMin(int32_t v);
  void SetMax(int32_t v);
  void SetPosition(int32_t v);  // clamped to Min..Max
  int32_t PositionWrites = 0;

 private:
  int32_t min_ = 0, max_ = 100, position_ = 0;
};

}  // namespace Vcl::ComCtrls
