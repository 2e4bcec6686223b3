/*
 * Computes a padded bounding box, a view pixel composited over its backdrop, and the place of an
 * old canvas within a resized one, each returned through a reference parameter.
 */
#include "document/canvas_math.h"

#include <algorithm>

#include "raster/rasterops.h"

namespace kp {

void PointsBounds(const TPoint* points, int32_t count, TRectXYWH& bounds) {
  if (!points || count <= 0) {
    bounds = {};
    return;
  }
  int32_t minX = points[0].x, maxX = points[0].x, minY = points[0].y, maxY = points[0].y;
  for (int32_t i = 1; i < count; ++i) {
    minX = std::min(minX, points[i].x);
    maxX = std::max(maxX, points[i].x);
    minY = std::min(minY, points[i].y);
    maxY = std::max(maxY, points[i].y);
  }
  // For x from 5 to 9 this gives x = 3 and w = 8, so the right edge is 11; a single point gives a
  // 4 × 4 box.
  bounds = {minX - 2, minY - 2, maxX - minX + 4, maxY - minY + 4};
}

void BackdropPixel(uint32_t& pixel, int32_t x, int32_t y, bool checker) {
  const uint32_t alpha = pixel >> 24;
  if (alpha == 255) return;
  uint32_t out = 0xFF000000u;
  if (!checker)
    out |= 0xFFFFFF;
  else
    out |= ((x / kCheckerCell + y / kCheckerCell) & 1) ? kCheckerOdd : kCheckerEven;
  BlendPixel(&out, pixel, static_cast<int32_t>(alpha));
  pixel = out;
}

void AnchorOffset(const TRasterSize& newSize, const TRasterSize& oldSize, TPoint& offset,
                  uint8_t anchor) {
  const int32_t dw = newSize.Width - oldSize.Width, dh = newSize.Height - oldSize.Height;
  offset = {0, 0};
  if (anchor > 8) return;
  // Column by column: 0..2 left, 3..5 centre, 6..8 right; top, middle,
  // bottom within a column.
  const int32_t column = anchor / 3, row = anchor % 3;
  // Growing from 100 × 50 to 161 × 80 with anchor 7 (column 2, row 1) gives (61, 15). A smaller
  // canvas gives negative offsets: a dw of −5 centres at −2.
  offset.x = column == 0 ? 0 : column == 1 ? dw / 2 : dw;
  offset.y = row == 0 ? 0 : row == 1 ? dh / 2 : dh;
}

}  // namespace kp
