// The arithmetic of the progress window: a position in the caller's units
// over a maximum of at least 1, shown as a whole percentage.
#pragma once

#include <cstdint>

namespace kp {

// position × 100 div maximum, computed in 64 bits (the product passes 32 bits
// from 21 million on) and held to 0..100; a maximum below 1 counts as 1.
inline int32_t ProgressPercent(int32_t position, int32_t maximum) {
  const int64_t m = maximum < 1 ? 1 : maximum;
  const int64_t p = int64_t{position} * 100 / m;
  return static_cast<int32_t>(p < 0 ? 0 : (p > 100 ? 100 : p));
}

}  // namespace kp
