// The tables of loops behind PixelSpansOf (raster/pixelspans.h), one per
// dispatch level. Internal to the loop files.
#pragma once

#include <cstdint>

#include "raster/pixelspans.h"

namespace kp {

struct TSpanEntry {
  PixelRoutine routine;
  PixelSpanProc span;
  PixelFillProc fill;
  PixelRectProc rect;
  PixelFillRectProc fillRect;
};

struct TSpanTable {
  const TSpanEntry* entries = nullptr;
  int32_t count = 0;
};

// Empty where the build has no such loops.
namespace spans_sse2 {
TSpanTable VectorTable();
}
namespace spans_avx2 {
TSpanTable VectorTable();
}
namespace spans_avx512 {
TSpanTable VectorTable();
}

}  // namespace kp
