#pragma once
// FNV-1a over an image's pixels, row by row: a golden of an image in one
// number, shared by the tests that compare pictures.

#include <cstdint>

#include "raster/dib.h"

namespace kp::test {

inline uint64_t ImageHash(const CDibCore& image) {
  uint64_t h = 1469598103934665603ull;
  const int32_t bytes = image.Width * image.BytesPerPixel();
  for (int32_t y = 0; y < image.Height; ++y) {
    const uint8_t* row = static_cast<const uint8_t*>(image.PixelAddress(0, y));
    for (int32_t i = 0; i < bytes; ++i) h = (h ^ row[i]) * 1099511628211ull;
  }
  return h;
}

}  // namespace kp::test
