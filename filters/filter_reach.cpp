/*
 * Turns a distance or a pair of reaches into one reach, and a reach into the part of the block the
 * work image must hold.
 */
#include "filters/filter_reach.h"

#include <algorithm>
#include <cmath>

namespace kp {

TFltReach TFltReach::AroundDistance(double pixels) {
  // No block is wider than this: a larger margin is the whole block.
  constexpr double kWidest = 1 << 20;
  // Written as a negated test so that NaN, which fails the comparison, also ends here and never
  // gets to the integer cast; 2.3 gives a margin of 3, a negative distance 0.
  if (!(pixels < kWidest)) return Everywhere();
  return Around(static_cast<int32_t>(std::ceil(std::max(pixels, 0.0))));
}

TFltReach TFltReach::Wider(const TFltReach& a, const TFltReach& b) {
  if (a.Kind == TKind::kEverywhere || b.Kind == TKind::kEverywhere) return Everywhere();
  if (a.Kind == TKind::kNothing) return b;
  if (b.Kind == TKind::kNothing) return a;
  return Around(std::max(a.Margin, b.Margin));
}

TRectLTRB FltReachRect(const TFltReach& reach, const TRectLTRB& affected, const TRasterSize& block) {
  const TRectLTRB whole{0, 0, block.Width, block.Height};
  switch (reach.Kind) {
    case TFltReach::TKind::kNothing: return {};
    case TFltReach::TKind::kEverywhere: return whole;
    case TFltReach::TKind::kAround: break;
  }
  // In 64 bits an edge plus a large margin cannot overflow before the cut to the block.
  const int64_t m = reach.Margin;
  TRectLTRB grown{static_cast<int32_t>(std::max<int64_t>(affected.l - m, 0)),
                  static_cast<int32_t>(std::max<int64_t>(affected.t - m, 0)),
                  static_cast<int32_t>(std::min<int64_t>(affected.r + m, block.Width)),
                  static_cast<int32_t>(std::min<int64_t>(affected.b + m, block.Height))};
  // A rectangle farther outside the block than the margin comes out of the cut with crossed edges.
  if (grown.r <= grown.l || grown.b <= grown.t) return {};
  return grown;
}

}  // namespace kp
