// CBlockVCH: the tiled store of masks and selections, one byte per pixel
// (coverage 0..255, 0 = not selected) in tiles of 64 × 64 pixels, with a
// TVChannel view per tile so that the channel routines run per tile. It
// keeps no used area; its bounds are computed on demand.
//
// Writers leave compaction to their callers (masks, selection commands,
// file readers), except ResampleTo.
#pragma once

#include <cstdint>

#include "raster/blockimage.h"
#include "raster/blockkind.h"
#include "raster/dib.h"

namespace kp {

class CBlockVMTC;

// A TChannel laid over one tile's memory: 64 × 64 bytes, rows top-down
// (unlike a plain TChannel).
using TVChannel = TTileView<TChannel>;

inline constexpr int32_t kMaskTileShift = 6;  // 64-pixel tiles
inline constexpr int32_t kMaskTileSize = 1 << kMaskTileShift;

class CBlockVCH : public CBlockImageOf<TVChannel, uint8_t, kMaskTileShift> {
 public:
  // The uniform value of every tile of a new channel.
  static constexpr uint32_t DefaultValue = 0;

  // A channel with no area (or a refused size) builds no table and stays
  // invalid.
  CBlockVCH(int32_t width, int32_t height);

  // ---- pixels (GetPixel, GetPixelClamped, SetPixel, PixelPtr and
  // PixelPtrClamped as CBlockImageOf) ----
  // 0 outside the channel.
  uint8_t GetPixelSafe(int32_t x, int32_t y) const {
    return PointInSize(x, y, Width(), Height()) ? GetPixel(x, y) : 0;
  }

  // ---- rectangles (clipped; false when nothing is left or a tile could
  // not be had). A piece that covers a whole unallocated tile changes only
  // its Uniform; allocated tiles stay allocated. ----
  bool FillRect(const TRectXYWH& rect, uint8_t value);
  bool XorRect(const TRectXYWH& rect, uint8_t value);
  // XorAll(255) inverts a mask.
  bool XorAll(uint8_t value) { return XorRect(WholeRect(), value); }
  // Fills the bands outside rect (l, t, r, b): above and below across the
  // whole width, left and right over the whole height. True when any band
  // was filled.
  bool FillOutsideRect(const TRectLTRB& rect, uint8_t value);
  bool FillOutsideXYWH(const TRectXYWH& rect, uint8_t value);

  // ---- transfers ----
  // A flat channel into the tiles (each touched tile allocated).
  bool CopyFromChannel(const TChannel& flat, const TRectXYWH& rect, TPoint point);
  // Tiles to a flat channel: an unallocated tile's piece fills the flat
  // rect with its Uniform, except that skipZero leaves the flat bytes under
  // a Uniform of 0.
  bool CopyToChannel(TChannel& flat, TPoint point, bool skipZero, const TRectXYWH& rect) const;
  bool CopyAllToChannel(TChannel& flat, int32_t x, int32_t y, bool skipZero) const {
    return CopyToChannel(flat, {x, y}, skipZero, WholeRect());
  }
  // routine(this byte, other byte) over rect of other placed at point.
  bool CombineFrom(const CBlockVCH& other, TPoint point, ByteRoutine routine,
                   const TRectXYWH& rect);
  bool CopyRectFrom(const CBlockVCH& other, TPoint point, const TRectXYWH& rect) {
    return CombineFrom(other, point, SetByteOp, rect);
  }
  bool CopyFrom(const CBlockVCH& other, int32_t x, int32_t y) {
    return CopyRectFrom(other, {x, y}, other.WholeRect());
  }
  // count bytes into or out of row y from x, stopping at the right edge;
  // every piece allocates its tile (reading too). 0 for a bad row, start or
  // count. Returns the bytes moved. A reader brackets the whole image with
  // a TOperation so that it warns once.
  int32_t WriteRow(int32_t x, int32_t y, int32_t count, const uint8_t* bytes);
  int32_t ReadRow(int32_t x, int32_t y, int32_t count, uint8_t* destination);

  // ---- bounds ----
  // The exact bounding box of the non-zero pixels; false when there is none.
  bool GetContentBounds(TRectLTRB& rect) const;

  // ---- conversions ----
  // As CBlockVMTC::RenderBoxTo, samples read with GetPixelSafe, each pixel
  // the gray v × 0x010101 with alpha 0.
  bool RenderGrayTo(TMTC& flat, const TRectXYWH& dstRect, const TRectXYWH& source) const;
  // Resizes into other (4 × 4 samples per pixel); compacts other.
  bool ResampleTo(CBlockVCH& other) const;
  // Over the area common to both: value := gray × alpha / 255 (255 − gray
  // with invert). The layer is read through PixelPtr, which allocates.
  bool FromLayerLuma(CBlockVMTC& layer, bool invert);
  bool FromLayerAlpha(CBlockVMTC& layer);

  // ---- morphology (grow and shrink by one pixel) ----
  // Over the area (clipped to this channel), this value := the maximum of
  // other's 3 × 3 neighbourhood (edges repeat). False, writing nothing, when
  // the row buffers cannot be had or the area is empty.
  bool DilateFrom(const CBlockVCH& other, const TRectLTRB& area);
  // Over BlockImageUsedBounds(other), as it is or grown by 1.
  bool DilateUsedFrom(const CBlockVCH& other);
  bool DilateGrownFrom(const CBlockVCH& other);
  // The minimum of the 3 × 3 neighbourhood over other's used bounds.
  bool ErodeFrom(const CBlockVCH& other);


 private:
  template <class Pick>
  bool Morph(const CBlockVCH& other, TRectLTRB area, Pick pick);
  template <class Value>
  bool FromLayer(CBlockVMTC& layer, Value value);
};

}  // namespace kp
