// The two sampling walks the tiled images share: a box-averaged render of a
// source region onto a flat raster (thumbnails) and the 4 × 4 resample of
// one tiled image into another of another size. The kinds supply how a
// sample is read and summed and how a result is stored.
#pragma once

#include <cstdint>

#include "raster/geometry.h"

namespace kp {

// The source region (x, y, w, h) is mapped onto the whole flat raster of
// flatSize with 10-bit steps; only the pixels of dstRect (clipped to the
// raster) are computed. Each takes the (sw div W + 1) × (sh div H + 1)
// samples from its mapped position: begin(), then add(sx, sy) per sample,
// then store(i, j, sample count). False when the clipped rect is empty or
// the region has no area.
template <class Begin, class Add, class Store>
bool RenderBoxSamples(const TRasterSize& flatSize, const TRectXYWH& dstRect,
                      const TRectXYWH& source, Begin begin, Add add, Store store) {
  TRectLTRB area;
  XYWHToLTRB(dstRect, area);
  if (!ClipLTRBToSize(area, flatSize) || source.w <= 0 || source.h <= 0) return false;
  const int64_t stepX = int64_t{source.w} * 1024 / flatSize.Width;
  const int64_t stepY = int64_t{source.h} * 1024 / flatSize.Height;
  const int32_t windowX = source.w / flatSize.Width, windowY = source.h / flatSize.Height;
  const int64_t count = int64_t{windowX + 1} * (windowY + 1);
  for (int32_t j = area.t; j < area.b; ++j) {
    const int64_t baseY = source.y + ((stepY * j) >> 10);
    for (int32_t i = area.l; i < area.r; ++i) {
      const int64_t baseX = source.x + ((stepX * i) >> 10);
      begin();
      for (int32_t v = 0; v <= windowY; ++v)
        for (int32_t u = 0; u <= windowX; ++u)
          add(SaturateToInt32(static_cast<double>(baseX + u)),
              SaturateToInt32(static_cast<double>(baseY + v)));
      store(i, j, count);
    }
  }
  return true;
}

// Every destination pixel of a destination of dstSize averages the 16
// samples ((stepX·x + subX·u) >> 10, (stepY·y + subY·v) >> 10), u, v in
// 0..3, with stepX = (source width << 10) div destination width and subX =
// stepX's quarter likewise: begin(), add(sx, sy) per sample, store(x, y).
// goOn() is asked before each destination row; false stops the walk (and
// its result).
template <class Begin, class Add, class Store, class GoOn>
bool ResampleQuarterSteps(const TRasterSize& sourceSize, const TRasterSize& dstSize, Begin begin,
                          Add add, Store store, GoOn goOn) {
  if (dstSize.Width <= 0 || dstSize.Height <= 0) return true;
  const int64_t stepX = (int64_t{sourceSize.Width} << 10) / dstSize.Width;
  const int64_t stepY = (int64_t{sourceSize.Height} << 10) / dstSize.Height;
  const int64_t subX = ((int64_t{sourceSize.Width} << 10) / 4) / dstSize.Width;
  const int64_t subY = ((int64_t{sourceSize.Height} << 10) / 4) / dstSize.Height;
  for (int32_t y = 0; y < dstSize.Height; ++y) {
    if (!goOn()) return false;
    for (int32_t x = 0; x < dstSize.Width; ++x) {
      begin();
      for (int32_t v = 0; v < 4; ++v)
        for (int32_t u = 0; u < 4; ++u)
          add(static_cast<int32_t>((stepX * x + subX * u) >> 10),
              static_cast<int32_t>((stepY * y + subY * v) >> 10));
      store(x, y);
    }
  }
  return true;
}

}  // namespace kp
