// TCellRegion: where many small rects fell within an area, kept as the
// cells of a square grid that they touched. Along a curve this is much
// less than their bounding rect, and it is handed back as one rect per run
// of touched cells in a row of cells (clipped to the area), so that work
// over it is done in a few calls, never twice for one pixel, and never
// leaves out a pixel of an added rect that lies in the area.
#pragma once

#include <cstdint>

#include "raster/dynbuf.h"
#include "raster/geometry.h"

namespace kp {

class TCellRegion {
 public:
  TCellRegion() = default;
  ~TCellRegion();
  TCellRegion(const TCellRegion&) = delete;
  TCellRegion& operator=(const TCellRegion&) = delete;

  // Empties the region and lays it over an area of width × height pixels
  // in cells of 2^cellShift pixels a side. False when the cells cannot be
  // had (or the area is empty): the region then stays unusable.
  bool Reset(int32_t width, int32_t height, int32_t cellShift);
  bool IsUsable() const { return usable_; }
  bool IsEmpty() const { return !usable_ || firstRow_ > lastRow_; }
  // Marks the cells the rect touches (clipped to the area).
  void Add(const TRectLTRB& rect);
  // fn(rect) for every run of touched cells, rows of cells top down, runs
  // left to right: the run's pixels clipped to the area.
  template <class Fn>
  void ForEachRun(Fn&& fn) const {
    if (IsEmpty()) return;
    const int32_t cell = 1 << cellShift_;
    for (int32_t row = firstRow_; row <= lastRow_; ++row) {
      const int32_t y = row << cellShift_, h = (y + cell <= height_ ? cell : height_ - y);
      int32_t column = 0;
      while ((column = NextMarked(row, column)) < across_) {
        const int32_t end = NextClear(row, column);
        const int32_t x = column << cellShift_;
        const int32_t right = end < across_ ? end << cellShift_ : width_;
        fn(TRectXYWH{x, y, right - x, h});
        column = end;
      }
    }
  }

 private:
  // The first marked (clear) column at or after column; across_ if none.
  int32_t NextMarked(int32_t row, int32_t column) const;
  int32_t NextClear(int32_t row, int32_t column) const;
  uint64_t* Row(int32_t row) const { return static_cast<uint64_t*>(bits_.Data) + int64_t{row} * words_; }

  TDynBuf bits_;
  bool usable_ = false;
  int32_t width_ = 0, height_ = 0, cellShift_ = 0;
  int32_t across_ = 0, down_ = 0, words_ = 0;
  // The rows of cells marked since the last Reset (empty when first > last).
  int32_t firstRow_ = 0, lastRow_ = -1;
  // The cells (inclusive) of the last rect that marked any.
  TRectLTRB last_;
};

}  // namespace kp
