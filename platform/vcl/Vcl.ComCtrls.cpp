#include "Vcl.ComCtrls.h"

#include <algorithm>

namespace Vcl::ComCtrls {

void TProgressBar::SetMin(int32_t v) {
  min_ = v;
  if (max_ < min_) max_ = min_;
  position_ = std::clamp(position_, min_, max_);
}

void TProgressBar::SetMax(int32_t v) {
  max_ = std::max(v, min_);
  position_ = std::clamp(position_, min_, max_);
  Writes.push_back({TProgressWrite::pwMax, max_});
}

void TProgressBar::SetPosition(int32_t v) {
  position_ = std::clamp(v, min_, max_);
  ++PositionWrites;
  Writes.push_back({TProgressWrite::pwPosition, position_});
}

}  // namespace Vcl::ComCtrls
