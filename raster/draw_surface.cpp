/*
 * Turns an elliptic radius into a brush density between 0 and 1.
 */
#include "raster/draw_surface.h"

#include <algorithm>

namespace kp {

float ApplyFalloff(float rho, const TFalloff& falloff) {
  if (rho == 0 || falloff.Core >= 1 || falloff.Floor >= 1) return 1;
  double t = rho;
  // With Core 0.5, rho 0.75 gives t = 0.5 and rho 0.25 clamps to 0.
  if (falloff.Core != 0) t = std::clamp((rho - falloff.Core) / (1.0 - falloff.Core), 0.0, 1.0);
  const double y = falloff.Curve ? falloff.Curve(static_cast<float>(t)) : 1.0;
  const double v = falloff.Floor != 0 ? falloff.Floor + (1.0 - falloff.Floor) * y : y;
  return static_cast<float>(ClampFloat(static_cast<float>(v), 0, 1));
}

}  // namespace kp
