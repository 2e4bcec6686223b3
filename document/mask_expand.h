// Growing and shrinking a selection by N pixels.
//
// Expanding gives every pixel the largest mask value within an octagon of
// radius N around it, shrinking the smallest (everything outside the mask's
// content counting as 0). The octagon is N wide on each side of its centre
// column; a column j away from the centre reaches h(j) rows up and down:
// with b = (N + 1) div 2, h(j) = N while |j| <= b, then N + b − |j| (so the
// outermost columns reach b). Radius 1 is the 3 × 3 square.
//
// The builders read the mask once into a flat work channel and walk it row
// by row with a ring of N + 1 rows and, per column, a history of vertical
// maxima (minima) over rows r − k..r + k for k = 0..N; a row then costs N
// history updates per column and, across the row, one comparison per
// octagon column and pixel in flat passes over chunks of the row, skipped
// where the centre column alone already gives 255 (0 when shrinking).
#pragma once

#include <cstdint>
#include <vector>

#include "raster/geometry.h"

namespace kp {

class CMaskData;
class TChannel;

// The distances the grow and shrink commands take (the dialog's range).
inline constexpr int32_t kMaskExtentMin = 1, kMaskExtentMax = 32;

// h(j) for j = −N..N at index j + N; empty for N <= 0.
std::vector<int32_t> OctagonHalfHeights(int32_t n);

// The mask's content grown by N into result: a flat channel of at least the
// mask channel's size, enlarged to the content bounds grown by N on every
// side when those do not fit. offset receives the mask offset (OffsetX,
// OffsetY) that keeps the selection in place on the canvas with result as
// its channel. False, result and offset unusable but the mask untouched,
// without content, for N <= 0, when the channel would pass the tiled-image
// limit or when memory runs short.
bool ExpandMaskChannel(TChannel& result, const CMaskData& mask, int32_t n, TPoint& offset);
// The mask's content shrunk by N into result, a flat channel of the mask
// channel's size (offset: the mask's own). Same failures.
bool ShrinkMaskChannel(TChannel& result, const CMaskData& mask, int32_t n, TPoint& offset);

}  // namespace kp
