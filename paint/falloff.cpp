/*
 * Fills two caller-owned tables by sampling a curve at i / 2047, so the first entry is the curve
 * at 0 and the last is the curve at exactly 1. The two builders share no state, and both write
 * kFalloffEntries values, so the array must have room for that many.
 */
#include "paint/falloff.h"

#include <cmath>

#include "raster/geometry.h"

namespace kp {

namespace {

// The curves take x as a 32-bit float and are evaluated in doubles.
int32_t CurveEntry(double f) { return SaturateToInt32(f * 16711680.0); }

}  // namespace

void BuildFalloffTable(uint8_t kind, int32_t* table) {
  for (int32_t i = 0; i < kFalloffEntries; ++i) {
    const float x = static_cast<float>(i) / 2047.0f;
    int32_t v;
    switch (kind) {
      case kFalloffHardEdge:
        // Entry 1844 is still full, and the 203 steps after it bring entry 2047 to exactly 0.
        v = i < 1844 ? kFalloffFull : kFalloffFull - MulDiv(kFalloffFull, i - 1844, 203);
        break;
      case kFalloffCircle:
        v = CurveEntry(std::sqrt(1.0 - double{x} * x));
        break;
      case kFalloffSmooth:
        v = CurveEntry(2.0 * x * x * x - 3.0 * x * x + 1.0);
        break;
      case kFalloffLinear:
        v = MulDiv(kFalloffFull, 2047 - i, 2047);
        break;
      case kFalloffInverseCircle: {
        const double y = 1.0 - x;
        v = CurveEntry(1.0 - std::sqrt(1.0 - y * y));
        break;
      }
      default:
        // No builder: the full, constant table (a preset's "none").
        v = kFalloffFull;
        break;
    }
    table[i] = v;
  }
}

void BuildPowerTable(int32_t* table, double exponent) {
  if (!std::isfinite(exponent) || exponent < 0) exponent = 1.0;
  for (int32_t i = 0; i < kFalloffEntries; ++i)
    table[i] = RoundToInt(std::pow(i / 2047.0, exponent) * 65536.0);
}

}  // namespace kp
