// Helpers of the undo tests: patterned pixels and whole-image snapshots.
#pragma once

#include <cstdint>
#include <vector>

#include "raster/blockvmtc.h"

namespace kp::undotest {

// A pixel value that differs with the position and the seed, alpha included.
inline uint32_t PatternPixel(int32_t x, int32_t y, uint32_t seed) {
  uint32_t v = static_cast<uint32_t>(x) * 0x9E3779B1u ^ static_cast<uint32_t>(y) * 0x85EBCA77u;
  v ^= seed * 0xC2B2AE3Du;
  return v ^ (v >> 15);
}

// Writes the pattern into the rect (clipped to the image).
inline void PaintPattern(CBlockVMTC& image, TRectXYWH rect, uint32_t seed) {
  if (!image.ClipXYWH(rect)) return;
  for (int32_t y = rect.y; y < rect.y + rect.h; ++y)
    for (int32_t x = rect.x; x < rect.x + rect.w; ++x) image.SetPixel(x, y, PatternPixel(x, y, seed));
}

// Every pixel, row by row.
inline std::vector<uint32_t> Snapshot(const CBlockVMTC& image) {
  std::vector<uint32_t> pixels;
  pixels.reserve(static_cast<size_t>(image.Width()) * image.Height());
  for (int32_t y = 0; y < image.Height(); ++y)
    for (int32_t x = 0; x < image.Width(); ++x) pixels.push_back(image.GetPixel(x, y));
  return pixels;
}

}  // namespace kp::undotest
