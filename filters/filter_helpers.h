// Helpers every filter shares: the area a filter may touch (the layer's
// block narrowed to the mask's content), index wrapping and bounds tests,
// bilinear sampling of tiled and flat 32-bit images at 16.16 positions, and
// the 3 × 3 kernels in double precision of the older kernels.
#pragma once

#include <array>
#include <cstdint>

#include "raster/blockvmtc.h"
#include "raster/dib.h"
#include "raster/geometry.h"

namespace kp {

class CLayerData;
class CMaskData;

// The rectangle (left, top, right, bottom; block coordinates) a filter may
// change: the layer's whole block when the mask has no content, else the
// bounds of the mask's non-zero values moved into the block and cut to it.
// False when the layer has no pixels, the mask is all 0 or its content
// misses the block.
bool GetAffectedRect(const CLayerData& layer, const CMaskData* mask, TRectLTRB& rect);
// The same rectangle in canvas coordinates.
bool GetAffectedCanvasRect(const CLayerData& layer, const CMaskData* mask, TRectLTRB& rect);

// A modulo n in 0 .. n − 1, also for negative a; 0 when n ≤ 0.
int32_t WrapIndex(int32_t a, int32_t n);

inline bool InBounds(int32_t width, int32_t height, int32_t x, int32_t y) {
  return 0 <= x && x < width && 0 <= y && y < height;
}
inline bool InBlockBounds(const CBlockVMTC& image, int32_t x, int32_t y) {
  return InBounds(image.Width(), image.Height(), x, y);
}
inline bool InRasterBounds(const TRasterSize& raster, int32_t x, int32_t y) {
  return InBounds(raster.Width, raster.Height, x, y);
}

// Adds weight × each byte of the pixel (x, y) to the sums; false, nothing
// added, outside the image. Reading never allocates a tile.
bool AccumulateBlockPixel(const CBlockVMTC& image, int32_t x, int32_t y, uint32_t weight, uint32_t& b,
                          uint32_t& g, uint32_t& r, uint32_t& a);
bool AccumulateRasterPixel(const TMTC& raster, int32_t x, int32_t y, uint32_t weight, uint32_t& b,
                           uint32_t& g, uint32_t& r, uint32_t& a);

// The bilinear sample at the 16.16 point (x, y). The integer parts truncate
// toward zero (−1 < x < 0 reads columns 0 and 1); the weights use the top 8
// bits of the fractions. Without wrap, neighbours outside drop out and the
// rest are renormalised; with wrap, the columns and rows wrap around. 0
// when no neighbour lies inside.
uint32_t SampleBlockBilinear(const CBlockVMTC& image, int32_t x, int32_t y, bool wrap);
uint32_t SampleRasterBilinear(const TMTC& raster, int32_t x, int32_t y, bool wrap);
// Destination pixel (dx, dy) := the wrapped sample of the source at (x, y);
// false when the destination pixel lies outside or its tile cannot be had.
bool SampleBlockBilinearInto(const CBlockVMTC& source, CBlockVMTC& destination, int32_t dx, int32_t dy,
                             int32_t x, int32_t y);

// Nine doubles, row by row.
using TKernel3x3 = std::array<double, 9>;
// Three rows of three pixels, row by row.
using TNeighbourhood3x3 = std::array<uint32_t, 9>;

void ClearKernel3x3(TKernel3x3& kernel);
// out := in divided by its sum; a kernel summing to 0 is copied unscaled.
void NormalizeKernel3x3(TKernel3x3& out, const TKernel3x3& in);
// Per channel the weighted sum in double precision, clamped to 0..255 and
// truncated.
uint32_t ApplyKernel3x3(const TKernel3x3& kernel, const TNeighbourhood3x3& pixels);

}  // namespace kp
