// Canvas arithmetic shared by the document's commands and views.
#pragma once

#include <cstdint>

#include "raster/geometry.h"

namespace kp {

// A whole-pixel point as a float point (a shape's corner as its filler takes it).
inline TFloatPoint ToFloat(const TPoint& p) {
  return {static_cast<float>(p.x), static_cast<float>(p.y)};
}

// The bounds of a list of points grown by 2 on every side (x, y, w, h).
void PointsBounds(const TPoint* points, int32_t count, TRectXYWH& bounds);

// Checker backdrop: 8 × 8 cells; a cell whose column + row is even is
// kCheckerEven.
inline constexpr uint32_t kCheckerEven = 0xC8C8C8, kCheckerOdd = 0xE0E0E0;
inline constexpr int32_t kCheckerCell = 8;

// A view pixel of a canvas that is not opaque, shown over the backdrop at
// (x, y) (white, or the checker cell there): the pixel blended over it by its
// alpha, opaque.
void BackdropPixel(uint32_t& pixel, int32_t x, int32_t y, bool checker);

// Where the old canvas lies inside a canvas of a new size for an anchor of
// the 3 × 3 position control, numbered column by column (0 top left, 1
// middle left, 2 bottom left, 3 top centre, 4 centre, …, 8 bottom right;
// any other value top left); the halves are divided toward zero.
void AnchorOffset(const TRasterSize& newSize, const TRasterSize& oldSize, TPoint& offset,
                  uint8_t anchor);

}  // namespace kp
