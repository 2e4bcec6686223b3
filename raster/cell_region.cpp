/*
 * Records which square cells of a pixel area have been touched, one bit per cell, and finds runs
 * of marked cells in a row. Add marks the cells under a rectangle and widens the range of rows
 * that the next Reset clears; after a failed Reset it does nothing. Alternating NextMarked and
 * NextClear walks the runs of one row.
 */
#include "raster/cell_region.h"

#include <algorithm>
#include <cstring>

namespace kp {

TCellRegion::~TCellRegion() { DynBufFree(bits_); }

bool TCellRegion::Reset(int32_t width, int32_t height, int32_t cellShift) {
  // Only the rows marked since the last reset hold bits.
  if (usable_ && firstRow_ <= lastRow_)
    std::memset(Row(firstRow_), 0, static_cast<size_t>(lastRow_ - firstRow_ + 1) * words_ * sizeof(uint64_t));
  firstRow_ = 0;
  lastRow_ = -1;
  if (usable_ && width == width_ && height == height_ && cellShift == cellShift_) return true;
  usable_ = false;
  if (width <= 0 || height <= 0 || cellShift < 0 || cellShift > 16) return false;
  const int32_t cell = 1 << cellShift;
  // Rounds up to whole cells: width 100 with cellShift 5 gives 4 cells of 32 pixels.
  const int32_t across = static_cast<int32_t>((int64_t{width} + cell - 1) >> cellShift);
  const int32_t down = static_cast<int32_t>((int64_t{height} + cell - 1) >> cellShift);
  const int32_t words = (across + 63) / 64;
  if (int64_t{words} * down > INT32_MAX) return false;
  if (!DynBufAlloc(bits_, static_cast<int32_t>(sizeof(uint64_t)), words * down) || !DynBufFill(bits_, 0))
    return false;
  width_ = width;
  height_ = height;
  cellShift_ = cellShift;
  across_ = across;
  down_ = down;
  words_ = words;
  usable_ = true;
  return true;
}

void TCellRegion::Add(const TRectLTRB& rect) {
  if (!usable_) return;
  TRectLTRB r = rect;
  if (!ClipLTRBToSize(r, {width_, height_})) return;
  // r.b and r.r are exclusive: with cellShift 4, l = 10 and r = 32 mark cells 0 and 1, not 2.
  const int32_t top = r.t >> cellShift_, bottom = (r.b - 1) >> cellShift_;
  const int32_t left = r.l >> cellShift_, right = (r.r - 1) >> cellShift_;
  // Rects in a row (a stroke's segments) mostly fall in the cells of the
  // one before.
  if (firstRow_ <= lastRow_ && top >= last_.t && bottom <= last_.b && left >= last_.l && right <= last_.r)
    return;
  // Kept in cells, with right and bottom inclusive. Reset leaves last_ as it is; the empty row
  // range makes the test above ignore it.
  last_ = {left, top, right, bottom};
  for (int32_t row = top; row <= bottom; ++row) {
    uint64_t* bits = Row(row);
    for (int32_t column = left; column <= right; ++column) bits[column >> 6] |= uint64_t{1} << (column & 63);
  }
  if (firstRow_ > lastRow_) {
    firstRow_ = top;
    lastRow_ = bottom;
  } else {
    firstRow_ = std::min(firstRow_, top);
    lastRow_ = std::max(lastRow_, bottom);
  }
}

int32_t TCellRegion::NextMarked(int32_t row, int32_t column) const {
  const uint64_t* bits = Row(row);
  while (column < across_) {
    // Bits before column are shifted out, so from column 3 a mark at 10 is found as 3 + 7.
    const uint64_t word = bits[column >> 6] >> (column & 63);
    if (word != 0) return std::min(across_, column + __builtin_ctzll(word));
    column = (column | 63) + 1;
  }
  return across_;
}

int32_t TCellRegion::NextClear(int32_t row, int32_t column) const {
  const uint64_t* bits = Row(row);
  while (column < across_) {
    // Inverting comes before shifting: the zeros shifted in must not read as clear cells, or a run
    // that goes on into the next word would end early.
    const uint64_t word = ~bits[column >> 6] >> (column & 63);
    if (word != 0) return std::min(across_, column + __builtin_ctzll(word));
    column = (column | 63) + 1;
  }
  return across_;
}

}  // namespace kp
