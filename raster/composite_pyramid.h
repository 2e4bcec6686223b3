// The reduced levels of a picture held in bands (TBandedTTC, the document's
// composite): a pyramid from which a view that shows the picture smaller
// reads, so that a reduced view costs what it shows, not what the picture
// holds.
//
// Level k (1 .. MaxLevel()) is the picture 2^k times smaller: its pixel
// (x, y) is the mean of the picture's block of 2^k × 2^k pixels from
// (x 2^k, y 2^k), cut at the picture's right and bottom edges, each channel
// the sum over the pixels there divided by their count and truncated. It is
// the exact area average of that block, as the view's area sampling takes
// it, so a view whose pixels cover whole blocks shows the same bytes from a
// level as from the picture. The box levels are the picture 3, 6 and 12
// times smaller, their pixels the means of blocks of 3 × 3, 6 × 6 and
// 12 × 12 in the same way: the views at 1/3, 1/6 and 1/12, whose squares
// are those blocks, read them where the halved levels would only give the
// means of blocks their squares cut (or of many more pixels).
//
// A halved level follows the picture's bands: each band of the picture
// (bandRows rows) is a band of bandRows >> k rows in level k. A box
// level's bands are three of the picture's (3 bandRows / factor rows of the
// level).
// Where the picture's bands under a level's band are one colour (not held),
// the level's band is that colour too and reads the picture's shared row of
// it; where they hold pixels, the level's band holds its own, a 4^k-th of
// the picture band's (a ninth of the three bands' for the box level of 3).
// The three halved levels together hold less than a third of what the
// picture holds (their row tables aside), the box levels a ninth, a 36th
// and a 144th more.
// Smaller views read level 3 (1/8), which is small enough to read whole.
//
// Made lazily, in tiles: a level gets its bookkeeping when first asked for,
// and of its held bands only the tiles (a band's rows over kTileColumns
// columns of the picture, three times as many for the box levels) a reader
// asks for are computed. A write to the picture (TBandedTTC::MakeWritable)
// marks the tiles under it out of date in every level; they are computed
// again when next asked for. Release gives everything back (the picture's
// idle trim).
//
// Threads: Invalidate may run at once on different threads for rects that
// share no band of the picture (as MakeWritable does; a box level's marks
// are bytes of their own per band of the picture's); Level computes
// its tiles on the thread pool and must not run at the same time as a write
// to the picture.
#pragma once

#include <cstdint>
#include <vector>

#include "raster/dib.h"
#include "raster/geometry.h"

namespace kp {

class TBandedTTC;

class TCompositePyramid {
 public:
  static constexpr int32_t kMaxLevel = 3;
  // The width of a tile in the picture's pixels.
  static constexpr int32_t kTileColumns = 16;

  explicit TCompositePyramid(const TBandedTTC& picture) : picture_(picture) {}
  TCompositePyramid(const TCompositePyramid&) = delete;
  TCompositePyramid& operator=(const TCompositePyramid&) = delete;

  // The levels a picture of its size and bands has: none when it is not
  // held in bands; at most kMaxLevel, and no more than its band rows halve.
  int32_t MaxLevel() const;
  // Level `level` with its pixels over rect (in the level's pixels, cut to
  // it) up to date; its other pixels are what they were (any colour). Null
  // when the picture has no such level or the memory for it cannot be had.
  const TMTC* Level(int32_t level, TRectXYWH rect);
  // The same over each of the rects (a turned view's parts, band by band).
  const TMTC* Level(int32_t level, const std::vector<TRectXYWH>& rects);
  // The box level of factor 3, 6 or 12 likewise; null for another factor,
  // when the picture's bands do not hold whole blocks of it (3 bands of the
  // picture, for 12 of bands of 4 rows and more; no halved levels means
  // none), or when the memory cannot be had.
  const TMTC* BoxLevel(int32_t factor, TRectXYWH rect);
  static constexpr int32_t kBoxFactors[] = {3, 6, 12};
  // The picture's pixels of rect (picture coordinates) change.
  void Invalidate(TRectXYWH rect);
  // Every level forgotten and its memory given back (the picture's size or
  // bands changed, or it goes idle).
  void Release();
  // The memory the levels hold: their held bands and row tables.
  int64_t HeldBytes() const;

 private:
  struct TLevel {
    // Picture pixels a level pixel stands for on a side, and picture bands
    // a band of the level covers.
    int32_t factor = 0, pictureBands = 1;
    int32_t width = 0, height = 0, bandRows = 0, tilesAcross = 0, tileWidth = 0;
    TMTC view;  // laid over the bands through rows
    std::vector<TRowOffset> rows;
    std::vector<GuardedPtr<uint32_t>> blocks;  // per held band: its pixels
    std::vector<uint32_t> colours;             // per uniform band: its colour
    std::vector<uint8_t> state;                // per band: kBand...
    // Per band of the picture and tile of the level: not written since the
    // tile was computed (a band of a box level's tile is up to date
    // where its three picture bands' marks are all set; each picture band's
    // marks are bytes of their own, which writers of other bands leave).
    std::vector<uint8_t> fresh;
    int64_t heldBytes = 0;
  };
  // The picture bands a box level's band covers.
  static constexpr int32_t kBoxBands = 3;
  // A band of a level: not looked at yet (its rows read the anchor), one
  // colour (a shared row, or a block of it), or the picture's band reduced
  // (a block, computed tile by tile).
  enum : uint8_t { kBandUnknown = 0, kBandUniform = 1, kBandHeld = 2 };
  bool MakeLevel(TLevel& level, int32_t factor, int32_t pictureBands);
  static void ClearLevel(TLevel& level);
  void PointBand(TLevel& level, int32_t band, const uint32_t* row, int32_t step);
  // The band as the picture's bands under it stand now: one colour, or held
  // with its tiles to compute. False when memory for it cannot be had.
  bool SettleBand(TLevel& level, int32_t band);
  // The level's pixels over the rects computed where they are not up to
  // date.
  const TMTC* Update(TLevel& level, const TRectXYWH* rects, size_t count);

  const TBandedTTC& picture_;
  TLevel levels_[kMaxLevel];
  TLevel boxes_[3];  // kBoxFactors
};

// out[i] for i < count: the mean of the source's block of factor × factor
// pixels from (x + i factor, y), cut at the source's right and bottom
// edges, each channel the sum divided by the pixel count, truncated. The
// blocks start inside the source (x, y ≥ 0, x + (count − 1) factor < Width,
// y < Height); factor 1 .. 16.
void ReduceBoxRow(const TMTC& source, int32_t x, int32_t y, int32_t factor, int32_t count,
                  uint32_t* out);

}  // namespace kp
