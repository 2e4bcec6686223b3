/*
 * Fills, copies, converts and morphs a byte-per-pixel image kept in tiles, where a tile without
 * memory stands for one value in the low byte of its Uniform. The rectangle and transfer methods
 * hand lambdas to the tile walks of the base class: some work on a tile's memory through its view,
 * others read or change the Uniform alone. The methods that write pixel by pixel open a TOperation
 * on each image that may gain tiles, go on past memory that cannot be had, and turn Failed() into
 * their result while the operation is still open.
 */
#include "raster/blockvch.h"

#include <cstring>

#include "raster/blocksampling.h"
#include "raster/blockvmtc.h"
#include "raster/color.h"
#include "raster/memory.h"

namespace kp {

namespace {

uint8_t UniformByte(const TBlockTile& tile) { return static_cast<uint8_t>(tile.Uniform & 0xFF); }

void SetUniformByte(TBlockTile& tile, uint8_t value) { tile.Uniform = value; }

}  // namespace

// ---- construction ----------------------------------------------------------------------

CBlockVCH::CBlockVCH(int32_t width, int32_t height) : CBlockImageOf(width, height, DefaultValue) {
  // The product is taken in 64 bits: 65536 × 65536 would overflow 32.
  if (int64_t{Width()} * Height() > 0) SetValid(BuildTiles());
}

// ---- rectangles ------------------------------------------------------------------------

bool CBlockVCH::FillRect(const TRectXYWH& rect, uint8_t value) {
  return ForEachPieceOrUniform(
      rect, [&](TBlockTile& tile) { SetUniformByte(tile, value); },
      [&](TBlockTile& tile, const TRectXYWH& local) { ViewOf(tile).FillRect(local, value); });
}

bool CBlockVCH::XorRect(const TRectXYWH& rect, uint8_t value) {
  // On a uniform tile the XOR is done once for all its pixels: 0x0F with 0xFF becomes 0xF0, and a
  // second call brings 0x0F back.
  return ForEachPieceOrUniform(
      rect, [&](TBlockTile& tile) { SetUniformByte(tile, UniformByte(tile) ^ value); },
      [&](TBlockTile& tile, const TRectXYWH& local) { ViewOf(tile).XorRect(local, value); });
}

// The side bands run the full height, so the corners are filled twice, which does no harm for a
// fill but would cancel out for an XOR. In a 100 × 80 channel the rect (10, 20, 90, 60) gives
// bands of 100 × 20 above and below and 10 × 80 at each side.
bool CBlockVCH::FillOutsideRect(const TRectLTRB& rect, uint8_t value) {
  const int32_t w = Width(), h = Height();
  bool any = false;
  if (rect.t > 0) any |= FillRect({0, 0, w, rect.t}, value);
  if (rect.b < h) any |= FillRect({0, rect.b, w, h - rect.b}, value);
  if (rect.l > 0) any |= FillRect({0, 0, rect.l, h}, value);
  if (rect.r < w) any |= FillRect({rect.r, 0, w - rect.r, h}, value);
  return any;
}

bool CBlockVCH::FillOutsideXYWH(const TRectXYWH& rect, uint8_t value) {
  TRectLTRB r;
  XYWHToLTRB(rect, r);
  return FillOutsideRect(r, value);
}

// ---- transfers -------------------------------------------------------------------------

bool CBlockVCH::CopyFromChannel(const TChannel& flat, const TRectXYWH& rect, TPoint point) {
  if (!flat.IsValid()) return false;
  return ForEachPieceFromFlat(flat, rect, point,
                              [&](TBlockTile& tile, TPoint at, const TRectXYWH& piece) {
    // A blank tile stays blank where the channel holds nothing (a sparse
    // channel answers that without reading the pages it never wrote).
    if (!tile.Allocated() && UniformByte(tile) == 0 && !flat.AnyNonZero(piece)) return;
    // The piece is in the flat channel's coordinates and at in this image's, so Local applies to
    // at alone. A tile that cannot be had leaves its piece uncopied.
    if (!AllocTile(tile)) return;
    TVChannel view = ViewOf(tile);
    flat.CopyRectTo(view, Local(at), piece);
  });
}

bool CBlockVCH::CopyToChannel(TChannel& flat, TPoint point, bool skipZero,
                              const TRectXYWH& rect) const {
  if (!flat.IsValid()) return false;
  return ForEachPieceToFlat(flat, point, rect,
                            [&](const TBlockTile& tile, const TRectXYWH& piece, TPoint at) {
    // skipZero is not asked for an allocated tile: its piece goes through CopyRectTo either way.
    if (tile.Allocated())
      ViewOf(tile).CopyRectTo(flat, at, Local(piece));
    else if (!skipZero || UniformByte(tile) != 0)
      flat.FillRect({at.x, at.y, piece.w, piece.h}, UniformByte(tile));
  });
}

bool CBlockVCH::CombineFrom(const CBlockVCH& other, TPoint point, ByteRoutine routine,
                            const TRectXYWH& rect) {
  return ForEachPiecePairOrUniform(
      other, point, rect, SkipNoTile,
      [&](TBlockTile& dst, const TBlockTile& src, TPoint at, const TRectXYWH& piece) {
        ViewOf(dst).CombineRectFrom(ViewOf(src), at, piece, routine);
      },
      [&](TBlockTile& dst, const TBlockTile& src) {
        // The routine works on a byte in memory, so the Uniform is lifted into a local, combined
        // once for the whole tile and put back.
        uint8_t v = UniformByte(dst);
        routine(&v, UniformByte(src));
        SetUniformByte(dst, v);
      },
      [&](TBlockTile& dst, const TBlockTile& src, const TRectXYWH& piece) {
        ViewOf(dst).ApplyRect(piece, UniformByte(src), routine);
      });
}

int32_t CBlockVCH::WriteRow(int32_t x, int32_t y, int32_t count, const uint8_t* bytes) {
  // A piece ends at its tile's edge, so one memcpy covers it: 10 bytes from x = 60 go as 4 bytes
  // at offset 0 and 6 at offset 4.
  return RowWalk(x, y, count, [&](TBlockTile* tile, int32_t px, int32_t at, int32_t piece) {
    if (!tile || !tile->Allocated()) return false;
    std::memcpy(TilePixel(*tile, px, y), bytes + at, static_cast<size_t>(piece));
    return true;
  });
}

int32_t CBlockVCH::ReadRow(int32_t x, int32_t y, int32_t count, uint8_t* destination) {
  return RowWalk(x, y, count, [&](TBlockTile* tile, int32_t px, int32_t at, int32_t piece) {
    if (!tile) return false;
    // A tile that got no memory still has a known value, so the read yields correct bytes from its
    // Uniform.
    if (tile->Allocated())
      std::memcpy(destination + at, TilePixel(*tile, px, y), static_cast<size_t>(piece));
    else
      std::memset(destination + at, UniformByte(*tile), static_cast<size_t>(piece));
    return true;
  });
}

// ---- bounds ----------------------------------------------------------------------------

bool CBlockVCH::GetContentBounds(TRectLTRB& rect) const {
  // Tile by tile: a uniform tile with a value gives its visible rect, an
  // allocated one the box of its non-zero bytes.
  TRectLTRB bounds{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
  ForEachTile([&](const TBlockTile& tile, const TRectXYWH& visible) {
    TRectLTRB r{0, 0, visible.w, visible.h};
    if (!tile.Allocated()) {
      if (UniformByte(tile) == 0) return;
    } else {
      // The box starts inverted, with b = -1 meaning that no non-zero byte was seen. The scan
      // keeps to the visible part, so bytes beyond the image edge do not count.
      int32_t l = visible.w, t = visible.h, rr = -1, b = -1;
      for (int32_t j = 0; j < visible.h; ++j) {
        const uint8_t* row = TilePixel(tile, 0, j);
        for (int32_t i = 0; i < visible.w; ++i) {
          if (row[i] == 0) continue;
          l = std::min(l, i);
          rr = std::max(rr, i);
          t = std::min(t, j);
          // Rows are visited top-down, so the latest hit is the greatest and needs no max.
          b = j;
        }
      }
      if (b < 0) return;
      // Right and bottom are exclusive: a single byte at (5, 7) gives (5, 7, 6, 8), and in the
      // tile that starts at x = 64 the offset makes it (69, 7, 70, 8).
      r = {l, t, rr + 1, b + 1};
    }
    OffsetLTRB(r, visible.x, visible.y);
    UnionLTRB(bounds, r);
  });
  // Still inverted when no tile added a rect; the caller's rect is then left as it was.
  if (bounds.l >= bounds.r) return false;
  rect = bounds;
  return true;
}

// ---- conversions -----------------------------------------------------------------------

bool CBlockVCH::RenderGrayTo(TMTC& flat, const TRectXYWH& dstRect, const TRectXYWH& source) const {
  if (!flat.IsValid()) return false;
  uint64_t sum = 0;
  // Samples outside the channel add 0 but still count in the divisor, so a region that overhangs
  // the edge darkens there. Nine samples with the sum 1200 give 133, stored as 0x858585.
  return RenderBoxSamples(
      flat, dstRect, source, [&] { sum = 0; },
      [&](int32_t sx, int32_t sy) { sum += GetPixelSafe(sx, sy); },
      [&](int32_t i, int32_t j, int64_t count) {
        *PixelAddress32(flat, i, j) = static_cast<uint32_t>(sum / static_cast<uint64_t>(count)) * 0x010101u;
      });
}

bool CBlockVCH::ResampleTo(CBlockVCH& other) const {
  if (!IsValid() || !other.IsValid()) return false;
  bool ok = true;
  {
    TOperation operation(other);
    uint32_t sum = 0;
    // Going from 100 to 50 pixels wide, stepX is 2048 and subX 512, so column 1 reads source
    // columns 2, 2, 3, 3. The walk's result is dropped because its goOn never stops it.
    ResampleQuarterSteps(
        SizeRef(), other.SizeRef(), [&] { sum = 0; },
        [&](int32_t sx, int32_t sy) { sum += GetPixelSafe(sx, sy); },
        [&](int32_t x, int32_t y) { other.SetPixel(x, y, static_cast<uint8_t>(sum / 16)); }, [] { return true; });
    ok = !operation.Failed();
  }
  other.CompactTiles();
  return ok;
}

template <class Value>
bool CBlockVCH::FromLayer(CBlockVMTC& layer, Value value) {
  if (!IsValid() || !layer.IsValid()) return false;
  TOperation operation(*this);
  CBlockImage::TOperation layerOperation(layer);
  const int32_t w = std::min(Width(), layer.Width()), h = std::min(Height(), layer.Height());
  for (int32_t y = 0; y < h; ++y) {
    // Runs that stay inside one tile of either image.
    for (int32_t x = 0; x < w;) {
      // The masks need tile sizes that are powers of two. At x = 60 the mask tile allows 64 - 60 =
      // 4 pixels; within a run both pointers can be stepped without another lookup.
      const int32_t n = std::min({kLayerTileSize - (x & (kLayerTileSize - 1)),
                                  kMaskTileSize - (x & (kMaskTileSize - 1)), w - x});
      const uint32_t* source = layer.PixelPtr(x, y);
      uint8_t* target = PixelPtr(x, y);
      // A run without memory on either side is passed over; the two Failed() calls report it at
      // the end.
      if (source && target)
        for (int32_t k = 0; k < n; ++k) target[k] = value(source[k]);
      x += n;
    }
  }
  return !operation.Failed() && !layerOperation.Failed();
}

bool CBlockVCH::FromLayerLuma(CBlockVMTC& layer, bool invert) {
  // Inversion comes before the alpha, so a fully transparent pixel gives 0 in both modes. Gray 200
  // at alpha 128 gives 100.
  return FromLayer(layer, [invert](uint32_t p) {
    const uint32_t g = GrayOfValue(p);
    return MulTab(invert ? 255 - g : g, ChannelA(p));
  });
}

bool CBlockVCH::FromLayerAlpha(CBlockVMTC& layer) {
  return FromLayer(layer, [](uint32_t p) { return static_cast<uint8_t>(ChannelA(p)); });
}

// ---- morphology ------------------------------------------------------------------------

template <class Pick>
bool CBlockVCH::Morph(const CBlockVCH& other, TRectLTRB area, Pick pick) {
  // The area is clipped to this image, not to other, whose reads are clamped instead.
  if (!IsValid() || !other.IsValid() || !ClipLTRB(area)) return false;
  const int32_t w = area.r - area.l;
  // Three rows of horizontal 3-neighbourhood results roll down the area, so
  // each source row is read once.
  GuardedPtr<uint8_t> rows[3] = {GuardedAllocArray<uint8_t>(w), GuardedAllocArray<uint8_t>(w),
                                 GuardedAllocArray<uint8_t>(w)};
  if (!rows[0] || !rows[1] || !rows[2]) return false;
  auto load = [&](uint8_t* row, int32_t sy) {
    for (int32_t i = 0; i < w; ++i) {
      const int32_t x = area.l + i;
      row[i] = pick(pick(other.GetPixelClamped(x - 1, sy), other.GetPixelClamped(x, sy)),
                    other.GetPixelClamped(x + 1, sy));
    }
  };
  uint8_t* above = rows[0].get();
  uint8_t* here = rows[1].get();
  uint8_t* below = rows[2].get();
  load(above, area.t - 1);
  load(here, area.t);
  TOperation operation(*this);
  for (int32_t y = area.t; y < area.b; ++y) {
    // The row below is read before row y is written, so the picks see the old values even when
    // other is this same image.
    load(below, y + 1);
    for (int32_t i = 0; i < w; ++i) {
      uint8_t* p = PixelPtr(area.l + i, y);
      if (p) *p = pick(pick(above[i], here[i]), below[i]);
    }
    // The buffers rotate by pointer: the oldest row becomes the one that the next load overwrites.
    uint8_t* spare = above;
    above = here;
    here = below;
    below = spare;
  }
  return !operation.Failed();
}

namespace {
// Morph picks across each row first and then down three row results, which equals one pick over
// all nine pixels because the order of max or min does not matter. Another pick would need the
// same property.
uint8_t MaxOf(uint8_t a, uint8_t b) { return a > b ? a : b; }
uint8_t MinOf(uint8_t a, uint8_t b) { return a < b ? a : b; }
}  // namespace

bool CBlockVCH::DilateFrom(const CBlockVCH& other, const TRectLTRB& area) {
  return Morph(other, area, MaxOf);
}

// Pixels of this image outside other's used bounds keep what they held, so nothing grows past
// those bounds here.
bool CBlockVCH::DilateUsedFrom(const CBlockVCH& other) {
  TRectLTRB area;
  return BlockImageUsedBounds(other, area) && DilateFrom(other, area);
}

bool CBlockVCH::DilateGrownFrom(const CBlockVCH& other) {
  TRectLTRB area;
  if (!BlockImageUsedBounds(other, area)) return false;
  // Dilation reaches one pixel beyond the content, so the bounds are widened to take it in; Morph
  // cuts off what leaves the channel.
  InflateLTRB(area, 1);
  return DilateFrom(other, area);
}

bool CBlockVCH::ErodeFrom(const CBlockVCH& other) {
  TRectLTRB area;
  return BlockImageUsedBounds(other, area) && Morph(other, area, MinOf);
}

}  // namespace kp
