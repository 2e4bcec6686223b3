// CPenTC: a sampling window. A small square copy of the canvas around a
// point, with the canvas edges repeated where the square reaches past them.
// The smudging brushes (stretch and finger) paint such a window back onto the
// canvas at the next dab; every stroke owns two of them (paint/stroke.h).
#pragma once

#include <cstdint>

#include "raster/dib.h"
#include "raster/geometry.h"

namespace kp {

class CPenTC : public TMTC {
 public:
  // An empty raster, no placement; Reset.
  CPenTC();

  // Centre, half sizes, radii and fractions 0.
  void Reset();
  // Fills the window around (x, y) for a dab of the radius: half size
  // ceil(radius) + 3 on both axes, left and top at trunc(x) − half and
  // trunc(y) − half, then CopyFrom. False when the window raster cannot be
  // sized (or the position is not representable); the window then holds
  // nothing usable.
  bool Fill(const TMTC& image, float x, float y, float radius);
  // Resizes the window to its width × height and copies the image's pixels
  // at (Left + i, Top + j), each coordinate clamped into the image.
  bool CopyFrom(const TMTC& image);
  // Where the upper-left pixel of a dab of the radius centred at the fill
  // point lies in the window; false (offset untouched) when the dab would
  // not fit.
  bool WindowOffset(TPoint& offset, float radius) const;
  // The same for 16.16 radii.
  bool WindowOffset16(TPoint& offset, int32_t rx, int32_t ry) const;

  int32_t Left = 0, Top = 0;
  int32_t WindowWidth = 0, WindowHeight = 0;
  float CentreX = 0, CentreY = 0;
  int32_t HalfWidth = 0, HalfHeight = 0;
  float RadiusX = 0, RadiusY = 0;
  float FractionX = 0, FractionY = 0;
};

}  // namespace kp
