#include "ui/dpi_scale.h"

#include <algorithm>
#include <cstdint>

namespace ui {

int DpiScale::Pixels(int units) const {
  if (dpi_ == kBaseDpi) return units;
  // |units * dpi| < 2^62: no overflow in 64 bits for any int32 pair.
  const std::int64_t product = std::int64_t{units} * dpi_;
  std::int64_t quotient = product / kBaseDpi;    // truncated toward zero
  const std::int64_t rest = product % kBaseDpi;  // same sign as product
  if (2 * rest >= kBaseDpi) ++quotient;
  if (2 * rest <= -kBaseDpi) --quotient;
  return static_cast<int>(std::clamp<std::int64_t>(quotient, INT32_MIN, INT32_MAX));
}

RECT DpiScale::Pixels(const RECT& units) const {
  return RECT{Pixels(static_cast<int>(units.left)), Pixels(static_cast<int>(units.top)),
              Pixels(static_cast<int>(units.right)), Pixels(static_cast<int>(units.bottom))};
}

SIZE DpiScale::Pixels(const SIZE& units) const {
  return SIZE{Pixels(static_cast<int>(units.cx)), Pixels(static_cast<int>(units.cy))};
}

}  // namespace ui
