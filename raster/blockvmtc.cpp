/*
 * Stores 32-bit colour pixels in tiles, where a tile without memory stands for one colour in its
 * Uniform, and fills, copies, turns, scales and exchanges channels of such images. Beside the
 * pixels it keeps a list of rects, usedArea_, over the tiles that have memory or a Uniform with
 * alpha; it grows as AllocTile gives memory and is rebuilt by UpdateUsedArea. Flips pass through a
 * flat raster, while turns into another image go tile by tile. Writers that may need new tiles
 * open a TOperation on the target and read Failed() before it closes; several then compact the
 * tiles, so that single-coloured ones need no memory of their own.
 */
#include "raster/blockvmtc.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "raster/blocksampling.h"
#include "raster/color.h"
#include "raster/work_progress.h"
#include "raster/sparse_raster.h"

namespace kp {

namespace {

// Sums of the four channels of 32-bit samples.
struct TChannelSums {
  // 64-bit sums, since 32 bits would overflow after about 16.8 million samples of 255.
  uint64_t b = 0, g = 0, r = 0, a = 0;
  void Add(uint32_t p) {
    b += ChannelB(p);
    g += ChannelG(p);
    r += ChannelR(p);
    a += ChannelA(p);
  }
  // The count must not be 0. Each channel is averaged by itself and rounded down (767 over 4 gives
  // 191), so the colour of a transparent sample weighs as much as that of an opaque one.
  uint32_t Average(uint64_t count) const {
    return MakeBGRA(static_cast<uint32_t>(b / count), static_cast<uint32_t>(g / count),
                    static_cast<uint32_t>(r / count), static_cast<uint32_t>(a / count));
  }
};

// Reads 32 bytes, eight pixels, per step, so the byte count must be a multiple of 32 or the last
// step would read past the data.
bool AnyAlpha(const uint8_t* data, int32_t bytes) {
  for (int32_t i = 0; i < bytes; i += 32) {
    uint64_t w[4];
    std::memcpy(w, data + i, sizeof w);
    constexpr uint64_t kAlpha = 0xFF000000FF000000ull;
    // The OR of the four words holds an alpha bit if one of the eight pixels does, so a single
    // test serves them all.
    if (((w[0] | w[1] | w[2] | w[3]) & kAlpha) != 0) return true;
  }
  return false;
}

// Whether every pixel of rect (inside the raster) is value.
bool FlatRectHolds(const TMTC& flat, const TRectXYWH& rect, uint32_t value) {
  for (int32_t j = 0; j < rect.h; ++j) {
    const uint32_t* row = PixelAddress32(flat, rect.x, rect.y + j);
    uint32_t differ = 0;
    // XOR leaves 0 only for an equal pixel and the OR keeps every difference, so the row runs
    // without a branch and is judged once at its end. An empty rect counts as holding the value.
    for (int32_t i = 0; i < rect.w; ++i) differ |= row[i] ^ value;
    if (differ != 0) return false;
  }
  return true;
}

}  // namespace

// ---- construction ----------------------------------------------------------------------

CBlockVMTC::CBlockVMTC(int32_t width, int32_t height) : CBlockImageOf(width, height, DefaultColor) {
  ResetUsedArea();
  SetValid(BuildTiles());
}

std::unique_ptr<CBlockVMTC> CBlockVMTC::CreateCopy(const CBlockVMTC& other) {
  auto copy = std::make_unique<CBlockVMTC>(other.Width(), other.Height());
  // A copy that lacks tiles is dropped whole; the caller gets null rather than a partial image.
  if (!copy->IsValid() || !copy->CopyTilesFrom(other)) return nullptr;
  return copy;
}

// Hides the base method so that a tile entering memory also enters the used area, even while its
// pixels are still transparent. An allocated tile returns before the area is touched.
bool CBlockVMTC::AllocTile(TBlockTile& tile) {
  if (tile.Allocated()) return true;
  if (!CBlockImageOf::AllocTile(tile)) return false;
  AddTileToUsedArea(tile);
  return true;
}

bool CBlockVMTC::AllocTileForOverwrite(TBlockTile& tile) {
  if (tile.Allocated()) return true;
  const TRectXYWH visible = TileVisibleRect(tile);
  // An edge tile has pixels beyond the image that a caller filling the visible part never writes,
  // so it takes the ordinary path. Only a tile that lies wholly inside the image may skip the
  // preparation of its pixels.
  if (visible.w != TileWidth() || visible.h != TileHeight()) return AllocTile(tile);
  if (!CBlockImage::AllocTileForOverwrite(tile)) return false;
  AddTileToUsedArea(tile, visible);
  return true;
}

// ---- used area -------------------------------------------------------------------------

void CBlockVMTC::ResetUsedArea() { UpdateRegionSetArea(usedArea_, SizeRef()); }

bool CBlockVMTC::AddTileToUsedArea(const TBlockTile& tile, const TRectXYWH& visible) {
  // A tile counts as used when it has memory, whatever its pixels, or when its one colour has
  // alpha.
  if (!tile.Allocated() && ChannelA(tile.Uniform) == 0) return false;
  const TRectLTRB r{visible.x, visible.y, visible.x + visible.w, visible.y + visible.h};
  // Most tiles of a rebuild lie inside a rect already there, which they
  // would not change (UpdateRegionAdd); seen here, they cost no call.
  for (int32_t i = 0; i < usedArea_.Count; ++i) {
    const TRectLTRB& u = usedArea_.Rects[i];
    if (u.l <= r.l && u.t <= r.t && r.r <= u.r && r.b <= u.b) return true;
  }
  return UpdateRegionAdd(usedArea_, r);
}

int32_t CBlockVMTC::UpdateUsedArea() {
  ResetUsedArea();
  if (SharesTileTable()) {
    // One value everywhere: the used area is the whole image or nothing,
    // as the walk would find.
    if (ChannelA(SharedUniform()) != 0) UpdateRegionAdd(usedArea_, {0, 0, Width(), Height()});
    return usedArea_.Count;
  }
  // The tiles in table order, as AddTileToUsedArea would take them, but a
  // tile that lies inside a rect already there, and every tile after it in
  // its row up to that rect's right edge, are passed over at once: none of
  // them could change the area. What is left to look at is the used tiles
  // outside the rects and one record per unused tile, so that a large layer
  // with little on it is rebuilt in a quick pass over its table.
  // A table that was never built (a layer without pixels) has no tiles.
  if (TileCount() == 0) return usedArea_.Count;
  const int32_t across = TilesAcross(), down = TilesDown(), shift = TileShift();
  const int32_t width = Width(), height = Height();
  const int32_t tileW = TileWidth(), tileH = TileHeight();
  for (int32_t r = 0; r < down; ++r) {
    const TBlockTile* row = &std::as_const(*this).TileAt(r * across);
    // The last row of tiles is cut at the image's edge, as its rects must not reach past it.
    const int32_t y = r << shift, bottom = y + std::min(height - y, tileH);
    for (int32_t c = 0; c < across;) {
      const TBlockTile& tile = row[c];
      if (!tile.Allocated() && ChannelA(tile.Uniform) == 0) {
        // Runs of unused records, four at a time.
        ++c;
        // The four Blocks and the alpha of the four Uniforms are ORed, so the result is 0 only
        // when all four records are unused. Fewer than four left at the end of the row are taken
        // one by one by the outer loop.
        while (c + 4 <= across &&
               ((row[c].Block | row[c + 1].Block | row[c + 2].Block | row[c + 3].Block) |
                ChannelA(row[c].Uniform | row[c + 1].Uniform | row[c + 2].Uniform |
                         row[c + 3].Uniform)) == 0)
          c += 4;
        continue;
      }
      const int32_t x = c << shift;
      const TRectLTRB visible{x, y, x + std::min(width - x, tileW), bottom};
      int32_t inside = -1;
      // The list may change with each UpdateRegionAdd, so the search starts afresh for every used
      // tile. A rect that holds this tile also spans the full height of the row, which is what
      // allows the jump to the right below.
      for (int32_t i = 0; i < usedArea_.Count && inside < 0; ++i) {
        const TRectLTRB& u = usedArea_.Rects[i];
        if (u.l <= visible.l && u.t <= visible.t && visible.r <= u.r && visible.b <= u.b) inside = i;
      }
      if (inside < 0) {
        UpdateRegionAdd(usedArea_, visible);
        ++c;
        continue;
      }
      // The tiles of this row whose right edge stays within the rect's.
      const int32_t right = usedArea_.Rects[inside].r;
      // With tiles of 64 pixels, say, a rect ending at 200 leads to column 3, the first tile (192
      // to 256) that is not wholly inside. A rect that reaches the image's edge finishes the row,
      // since the last tile is cut there too. The max ensures that the loop moves on.
      c = right >= width ? across : std::max(c + 1, right >> shift);
    }
  }
  return usedArea_.Count;
}

bool CBlockVMTC::ClipToUsedRect(int32_t index, TPoint& point, TRectXYWH& rect) const {
  if (index < 0 || index >= usedArea_.Count) return false;
  TRectLTRB r;
  XYWHToLTRB(rect, r);
  // IntersectLTRB overwrites r, so the old corner is kept to move the point by what was cut off. A
  // rect from x = 10, 50 wide, against a used rect starting at 30 becomes 30 wide from x = 30, and
  // point.x grows by 20. Without an overlap neither argument changes.
  const TRectLTRB before = r;
  if (!IntersectLTRB(r, usedArea_.Rects[index])) return false;
  point.x += r.l - before.l;
  point.y += r.t - before.t;
  LTRBToXYWH(r, rect);
  return true;
}

// ---- pixels ----------------------------------------------------------------------------

uint32_t CBlockVMTC::GetPixelOrDefault(int32_t x, int32_t y) const {
  return PointInSize(x, y, Width(), Height()) ? GetPixel(x, y) : DefaultColor;
}

// Unlike GetPixelOrDefault, this has no bounds check of its own.
int32_t CBlockVMTC::GetGray(int32_t x, int32_t y) const { return GrayOfValue(GetPixel(x, y)); }

// ---- rectangles ------------------------------------------------------------------------

bool CBlockVMTC::Fill(uint32_t value) {
  if (AllocatedTileCount() == 0) {
    // No tile has memory (a new layer): every tile takes the value, through
    // the shared table of that value.
    const bool ok = SetAllUniform(value);
    UpdateUsedArea();
    return ok;
  }
  // Allocated tiles keep their memory although they now hold one colour.
  for (int32_t i = 0; i < TileCount(); ++i) {
    TBlockTile& tile = TileAt(i);
    if (tile.Allocated())
      ViewOf(tile).Fill(value);
    else
      tile.Uniform = value;
  }
  // The Uniforms were set directly, so the area has to be rebuilt: filling with alpha 0 drops the
  // tiles without memory from it, while the allocated ones stay.
  UpdateUsedArea();
  return true;
}

bool CBlockVMTC::SetBitsRect(const TRectXYWH& rect, uint32_t mask, uint32_t value) {
  // Bits set in mask come from value and the others stay: mask 0xFF000000 with value 0x80000000
  // turns 0xFF112233 into 0x80112233.
  return ForEachPieceOrUniform(
      rect, [&](TBlockTile& tile) { tile.Uniform = (value & mask) | (tile.Uniform & ~mask); },
      [&](TBlockTile& tile, const TRectXYWH& local) { ViewOf(tile).SetBitsRect(local, mask, value); });
}

bool CBlockVMTC::XorRect(const TRectXYWH& rect, uint32_t value) {
  // A value of 0x00FFFFFF inverts the colour and keeps the alpha: 0xFF102030 becomes 0xFFEFDFCF.
  return ForEachPieceOrUniform(
      rect, [&](TBlockTile& tile) { tile.Uniform ^= value; },
      [&](TBlockTile& tile, const TRectXYWH& local) { ViewOf(tile).XorRect(local, value); });
}

// ---- transfers -------------------------------------------------------------------------

bool CBlockVMTC::DrawRectTo(TMTC& flat, TPoint point, const TRectXYWH& rect, int32_t opacity,
                            bool skipTransparent) const {
  if (!flat.IsValid()) return false;
  // Every pixel is set unless transparent ones are skipped.
  if (opacity == 255 && !skipTransparent)
    flat.TouchToOverwrite({point.x, point.y, rect.w, rect.h});
  else
    flat.Touch({point.x, point.y, rect.w, rect.h});
  return ForEachPieceToFlat(flat, point, rect,
                            [&](const TBlockTile& tile, const TRectXYWH& piece, TPoint at) {
    // skipTransparent is not asked for an allocated tile: its piece goes through BlendRectOnto,
    // where opacity applies.
    if (tile.Allocated()) {
      ViewOf(tile).BlendRectOnto(flat, at, Local(piece), opacity);
      return;
    }
    // A uniform piece is copied whatever the opacity; the callers draw at
    // full opacity.
    assert(opacity == 255);
    if (skipTransparent && ChannelA(tile.Uniform) == 0) return;
    flat.FillRectUnclipped({at.x, at.y, piece.w, piece.h}, tile.Uniform);
  });
}

bool CBlockVMTC::CopyFromTMTCRect(const TMTC& flat, TPoint point, const TRectXYWH& rect,
                                  int32_t opacity) {
  if (!flat.IsValid()) return false;
  flat.Touch(rect);
  return ForEachPieceFromFlat(flat, rect, point,
                              [&](TBlockTile& tile, TPoint at, const TRectXYWH& piece) {
    // Each touched tile gets memory, even where the flat pixels equal its Uniform; the compacting
    // copies below avoid that.
    if (!AllocTile(tile)) return;
    TVMTC view = ViewOf(tile);
    flat.BlendRectOnto(view, Local(at), piece, opacity);
  });
}

bool CBlockVMTC::CopyFromTMTCRectCompact(const TMTC& flat, TPoint point, const TRectXYWH& rect) {
  if (!flat.IsValid()) return false;
  flat.Touch(rect);
  return CopyFromFlatCompact(flat, point, rect, [](const TRectXYWH&) { return true; });
}

bool CBlockVMTC::CopyHeldFromSparseCompact(const TSparseMTC& flat, TPoint point, const TRectXYWH& rect) {
  if (!flat.IsValid()) return false;
  // A piece the sparse raster does not hold is passed over, so the image keeps its former pixels
  // there instead of being cleared.
  return CopyFromFlatCompact(flat, point, rect, [&](const TRectXYWH& piece) { return flat.Holds(piece); });
}

template <class Held>
bool CBlockVMTC::CopyFromFlatCompact(const TMTC& flat, TPoint point, const TRectXYWH& rect, Held held) {
  // The tiles' rect in this image, as the walk clips it.
  TRectXYWH written = rect;
  // The clip runs on copies because the walk below takes the unclipped arguments and clips them
  // itself.
  TPoint place = point;
  if (!ClipBlitRects(SizeRef(), flat, place, written)) return false;
  // After the clip the rect still lies in the flat raster; it takes the place in this image, as
  // CompactTilesIn works on this image's tiles.
  written.x = place.x;
  written.y = place.y;
  const bool ok = ForEachPieceFromFlat(flat, rect, point,
                                       [&](TBlockTile& tile, TPoint at, const TRectXYWH& piece) {
    if (!held(piece)) return;
    // A tile whose one colour already equals the piece needs no memory. AllocTilesForFlat relies
    // on this same test, so the two have to stay alike.
    if (!tile.Allocated() && FlatRectHolds(flat, piece, tile.Uniform)) return;
    if (!AllocTile(tile)) return;
    ViewOf(tile).CopyRectUnclipped(flat, Local(at), piece);
  });
  CompactTilesIn(written);
  return ok;
}

bool CBlockVMTC::CopyRectFrom(const CBlockVMTC& other, TPoint point, const TRectXYWH& rect) {
  // Where neither tile has memory and the whole tile is covered, the colour alone passes over and
  // no memory is taken. A source tile without memory otherwise fills its piece with its Uniform.
  return ForEachPiecePairOrUniform(
      other, point, rect, SkipNoTile,
      [](TBlockTile& dst, const TBlockTile& src, TPoint at, const TRectXYWH& piece) {
        ViewOf(dst).CopyRectUnclipped(ViewOf(src), at, piece);
      },
      [](TBlockTile& dst, const TBlockTile& src) { dst.Uniform = src.Uniform; },
      [](TBlockTile& dst, const TBlockTile& src, const TRectXYWH& piece) {
        ViewOf(dst).FillRectUnclipped(piece, src.Uniform);
      });
}

// ---- geometry --------------------------------------------------------------------------

template <class Op>
bool CBlockVMTC::FlipThroughFlat(TRectXYWH rect, Op op) {
  // Only the rect changes, so only the rect goes through the flat raster.
  if (!IsValid() || !ClipXYWH(rect)) return false;
  // A wholly uniform image is its own mirror.
  if (SharesTileTable()) return true;
  TOperation operation(*this);
  TMTC flat(rect.w, rect.h);
  if (!flat.IsValid()) return false;
  const TRectXYWH whole{0, 0, rect.w, rect.h};
  // Full opacity without skipping sets each flat pixel, transparent ones included, so op never
  // moves leftover contents.
  DrawRectTo(flat, {0, 0}, rect, 255, false);
  op(flat, whole);
  // Every tile the result needs is had before any is written: a tile that
  // cannot be had leaves the image as it was (an undo of a transform turns
  // layer after layer and must be able to stop whole).
  if (!AllocTilesForFlat(flat, rect)) return false;
  // The memory is already there, so this copy meets no tile that it would still have to allocate.
  const bool ok = CopyFromTMTCRectCompact(flat, {rect.x, rect.y}, whole);
  CompactTiles();
  return ok && !operation.Failed();
}

bool CBlockVMTC::AllocTilesForFlat(const TMTC& flat, const TRectXYWH& rect) {
  const int32_t s = TileShift();
  // The tile range is inclusive, hence the - 1: with 64-pixel tiles, a rect from 0 that is 64 wide
  // ends in column 63 >> 6 = 0 and not in 1. The rect must be non-empty and inside the image, as
  // FlipThroughFlat has clipped it.
  const int32_t left = rect.x >> s, right = (rect.x + rect.w - 1) >> s;
  const int32_t top = rect.y >> s, bottom = (rect.y + rect.h - 1) >> s;
  std::vector<TBlockTile*> given;
  bool ok = true;
  try {
    for (int32_t row = top; ok && row <= bottom; ++row)
      for (int32_t column = left; ok && column <= right; ++column) {
        TBlockTile* tile = GetTile(column, row, false);
        if (!tile) {
          ok = false;
          break;
        }
        if (tile->Allocated()) continue;
        TRectXYWH piece = TileVisibleRect(*tile);
        if (!IntersectXYWHRects(piece, rect)) continue;
        // The piece moves from image coordinates into those of the flat raster, whose origin is
        // the rect's corner.
        piece.x -= rect.x;
        piece.y -= rect.y;
        if (FlatRectHolds(flat, piece, tile->Uniform)) continue;
        // Room in the list is made before the tile gets memory. Were push_back to throw
        // afterwards, the tile would be missing from the list and the rollback would not free it.
        given.reserve(given.size() + 1);
        ok = AllocTile(*tile);
        if (ok) given.push_back(tile);
      }
  } catch (const std::bad_alloc&) {
    ok = false;
  }
  // Only tiles given memory by this call are freed; those that had it before may hold pixels.
  if (!ok)
    for (TBlockTile* tile : given) FreeTile(*tile);
  return ok;
}

bool CBlockVMTC::FlipHorizontalRect(const TRectXYWH& rect) {
  return FlipThroughFlat(rect, [](TMTC& f, const TRectXYWH& r) { f.FlipHorizontalRect(r); });
}

bool CBlockVMTC::FlipVerticalRect(const TRectXYWH& rect) {
  return FlipThroughFlat(rect, [](TMTC& f, const TRectXYWH& r) { f.FlipVerticalRect(r); });
}

bool CBlockVMTC::Rotate180Rect(const TRectXYWH& rect) {
  return FlipThroughFlat(rect, [](TMTC& f, const TRectXYWH& r) { f.Rotate180Rect(r); });
}

bool CBlockVMTC::RotateToFlat(TMTC& flat, bool clockwise) const {
  // The flat raster must be at least Height wide and Width high; what lies beyond stays untouched.
  // From an image 3 wide and 2 high, pixel (0, 0) goes to (1, 0) clockwise and to (0, 2)
  // counter-clockwise.
  if (!IsValid() || !flat.IsValid() || flat.Width < Height() || flat.Height < Width()) return false;
  for (int32_t sy = 0; sy < Height(); ++sy)
    for (int32_t sx = 0; sx < Width(); ++sx) {
      const uint32_t p = GetPixel(sx, sy);
      if (clockwise)
        *PixelAddress32(flat, Height() - 1 - sy, sx) = p;
      else
        *PixelAddress32(flat, sy, Width() - 1 - sx) = p;
    }
  return true;
}

bool CBlockVMTC::RotateToTiledClamped(TPoint point, CBlockVMTC& other, bool clockwise) const {
  TOperation operation(other);
  for (int32_t sy = 0; sy < Height(); ++sy)
    for (int32_t sx = 0; sx < Width(); ++sx) {
      const TPoint to = clockwise ? TPoint{Height() - 1 - sy, sx} : TPoint{sy, Width() - 1 - sx};
      // A target outside other lands on its nearest edge pixel, where later source pixels replace
      // earlier ones. AddWrap takes the sum because a plain signed addition could overflow with an
      // extreme point.
      uint32_t* p = other.PixelPtrClamped(AddWrap(point.x, to.x), AddWrap(point.y, to.y));
      if (p) *p = GetPixel(sx, sy);
    }
  return !operation.Failed();
}

bool CBlockVMTC::RotateToTiled(TPoint point, CBlockVMTC& other, bool clockwise) const {
  if (!IsValid() || !other.IsValid()) return false;
  const int32_t w = Width(), h = Height();
  // The turned image covers [point.x, right) × [point.y, bottom) of other.
  const int64_t right = int64_t{point.x} + h, bottom = int64_t{point.y} + w;
  // The tile walk below needs the turned image wholly inside other, which also keeps point
  // non-negative for the masks and shifts.
  if (point.x < 0 || point.y < 0 || right > other.Width() || bottom > other.Height())
    return RotateToTiledClamped(point, other, clockwise);
  TOperation operation(other);
  constexpr int32_t T = kLayerTileSize;
  // Whether every source tile over the rect (l, t, r, b) is unallocated with
  // one Uniform.
  auto uniformOver = [this](const TRectLTRB& r, uint32_t& value) {
    bool first = true;
    for (int32_t row = r.t >> kLayerTileShift; row <= (r.b - 1) >> kLayerTileShift; ++row)
      for (int32_t col = r.l >> kLayerTileShift; col <= (r.r - 1) >> kLayerTileShift; ++col) {
        const TBlockTile* tile = GetTile(col, row);
        // The first tile sets the value that the rest must match. Returning !first below makes a
        // rect without tiles count as not uniform.
        if (!tile || tile->Allocated() || (!first && tile->Uniform != value)) return false;
        value = tile->Uniform;
        first = false;
      }
    return !first;
  };
  for (int32_t ty = point.y & ~(T - 1); ty < bottom; ty += T) {
    for (int32_t tx = point.x & ~(T - 1); tx < right; tx += T) {
      TBlockTile* tile = other.GetTile(tx >> kLayerTileShift, ty >> kLayerTileShift, false);
      if (!tile) continue;
      // The piece is the part of this target tile that the turned image covers.
      const int32_t x0 = std::max(tx, point.x), y0 = std::max(ty, point.y);
      const int32_t x1 = static_cast<int32_t>(std::min<int64_t>(tx + T, right));
      const int32_t y1 = static_cast<int32_t>(std::min<int64_t>(ty + T, bottom));
      // The source rect that lands on the piece: clockwise (sx, sy) goes to
      // (h − 1 − sy, sx), counter-clockwise to (sy, w − 1 − sx).
      const int32_t px = x0 - point.x, px1 = x1 - point.x;
      const int32_t py = y0 - point.y, py1 = y1 - point.y;
      // For a source 300 wide and 200 high turned clockwise, target columns 0 to 56 and rows 0 to
      // 64 come from the source rect (0, 144, 64, 200): the left columns of the result are the
      // bottom rows of the source.
      const TRectLTRB source =
          clockwise ? TRectLTRB{py, h - px1, py1, h - px} : TRectLTRB{w - py1, px, w - py, px1};
      uint32_t value = 0;
      const bool uniform = uniformOver(source, value);
      // The colour alone may be set only if the piece covers the tile; otherwise the tile's
      // remaining pixels would change with it.
      if (uniform && !tile->Allocated() && other.RectCoversTile({x0, y0, x1 - x0, y1 - y0})) {
        tile->Uniform = value;
        continue;
      }
      const bool whole = other.RectCoversTile({x0, y0, x1 - x0, y1 - y0});
      // A partly covered tile takes the ordinary allocation because its pixels outside the piece
      // must survive.
      if (!(whole ? other.AllocTileForOverwrite(*tile) : other.AllocTile(*tile))) continue;
      const int32_t n = x1 - x0;
      for (int32_t dy = y0; dy < y1; ++dy) {
        uint32_t* d = TileRowPixels(*tile, dy) + (x0 & (T - 1));
        if (uniform) {
          std::fill(d, d + n, value);
          continue;
        }
        // Along a destination row the source walks one column: up for a
        // clockwise turn, down for a counter-clockwise one.
        const int32_t sx = clockwise ? dy - point.y : w - 1 - (dy - point.y);
        int32_t sy = clockwise ? h - 1 - px : px;
        for (int32_t k = 0; k < n;) {
          const TBlockTile* s = GetTile(sx >> kLayerTileShift, sy >> kLayerTileShift);
          const int32_t inTile = sy & (T - 1);
          // A run ends where the source column leaves its tile. With 64-pixel tiles and sy = 70,
          // the row inside the tile is 6, so 7 pixels remain going up and 58 going down.
          const int32_t run = std::min(n - k, clockwise ? inTile + 1 : T - inTile);
          if (s->Allocated()) {
            const uint32_t* p = TileRowPixels(*s, sy) + (sx & (T - 1));
            // Neighbours in a column lie one tile row, T pixels, apart in memory.
            const ptrdiff_t step = clockwise ? -T : T;
            for (int32_t r = 0; r < run; ++r) d[k + r] = p[step * r];
          } else {
            std::fill(d + k, d + k + run, static_cast<uint32_t>(s->Uniform));
          }
          k += run;
          // After the last run sy may stand at -1 or h, but k has then reached n and no tile is
          // looked up with it.
          sy += clockwise ? -run : run;
        }
      }
    }
  }
  // Uniforms set directly above did not pass through AllocTile, so the used area is rebuilt from
  // the table.
  other.UpdateUsedArea();
  return !operation.Failed();
}

bool CBlockVMTC::RenderBoxTo(TMTC& flat, const TRectXYWH& dstRect, const TRectXYWH& source) const {
  if (!IsValid() || !flat.IsValid()) return false;
  // The samples of RenderBoxSamples, taken a window row at a time: the
  // clamped positions of one row are the edge pixel repeated, then the
  // pixels inside read tile by tile (a uniform tile counts its value once
  // per pixel). The sums, and so the averages, are the same.
  TRectLTRB area;
  XYWHToLTRB(dstRect, area);
  if (!ClipLTRBToSize(area, flat) || source.w <= 0 || source.h <= 0) return false;
  // A region 1000 wide on a raster 300 wide gives stepX 3413 and windowX 3, so each pixel takes 4
  // columns. Pixel 1 starts at column 3, and pixel 299 at 996, which ends exactly on column 999.
  const int64_t stepX = int64_t{source.w} * 1024 / flat.Width;
  const int64_t stepY = int64_t{source.h} * 1024 / flat.Height;
  const int32_t windowX = source.w / flat.Width, windowY = source.h / flat.Height;
  const uint64_t count = uint64_t(windowX + 1) * uint64_t(windowY + 1);
  const int64_t width = Width(), height = Height();
  // Adds one colour n times by multiplying, so a uniform stretch costs the same at every length.
  auto addRun = [](TChannelSums& sums, uint32_t p, int64_t n) {
    sums.b += ChannelB(p) * uint64_t(n);
    sums.g += ChannelG(p) * uint64_t(n);
    sums.r += ChannelR(p) * uint64_t(n);
    sums.a += ChannelA(p) * uint64_t(n);
  };
  for (int32_t j = area.t; j < area.b; ++j) {
    const int64_t baseY = source.y + ((stepY * j) >> 10);
    for (int32_t i = area.l; i < area.r; ++i) {
      const int64_t baseX = source.x + ((stepX * i) >> 10);
      TChannelSums sums;
      for (int32_t v = 0; v <= windowY; ++v) {
        const int32_t y = static_cast<int32_t>(std::clamp<int64_t>(baseY + v, 0, height - 1));
        const int64_t end = baseX + windowX + 1;
        int64_t x = baseX;
        if (x < 0) {
          // The box may lie wholly left of the image, hence the min with 0. From baseX = -2 with 5
          // columns, the edge pixel counts twice and columns 0 to 2 are read.
          const int64_t n = std::min<int64_t>(end, 0) - x;
          addRun(sums, GetPixel(0, y), n);
          x += n;
        }
        const int64_t inside = std::min(end, width);
        while (x < inside) {
          const int32_t px = static_cast<int32_t>(x);
          const TBlockTile& tile = *TileAtPixel(px, y);
          const int64_t tileEnd = (px & ~(kTileSize - 1)) + kTileSize;
          // The row pointer is good only up to the tile's right edge, so a piece stops there or at
          // the end of the box.
          const int64_t piece = std::min<int64_t>(inside, tileEnd) - x;
          if (tile.Allocated()) {
            const uint32_t* row = TilePixel(tile, px, y);
            for (int64_t k = 0; k < piece; ++k) sums.Add(row[k]);
          } else {
            addRun(sums, tile.Uniform, piece);
          }
          x += piece;
        }
        // What is left lies beyond the right edge and repeats the last pixel, which keeps the
        // number of samples equal to count.
        if (x < end) addRun(sums, GetPixel(static_cast<int32_t>(width - 1), y), end - x);
      }
      *PixelAddress32(flat, i, j) = sums.Average(count);
    }
  }
  return true;
}

bool CBlockVMTC::ResampleTo(CBlockVMTC& other, TWorkProgress* progress) const {
  if (!IsValid() || !other.IsValid()) return false;
  bool ok = true;
  {
    TOperation operation(other);
    TChannelSums sums;
    bool started = false;
    ok = ResampleQuarterSteps(
        SizeRef(), other.SizeRef(), [&] { sums = {}; },
        [&](int32_t sx, int32_t sy) { sums.Add(GetPixelClamped(sx, sy)); },
        [&](int32_t x, int32_t y) { other.SetPixel(x, y, sums.Average(16)); },
        [&] {
          if (!progress) return true;
          // This is asked before each row, so a step stands for the row just finished; the last
          // row gets its step after the walk. A finished walk thus makes one step per target row,
          // and a cancelled one none for rows not drawn.
          if (started) progress->StepBy(1);  // the row before
          started = true;
          return !progress->CancelRequested();
        });
    if (ok && started) progress->StepBy(1);
    ok = ok && !operation.Failed();
  }
  // Runs after a cancel or failure as well, when other may hold only part of the result.
  other.CompactTiles();
  return ok;
}

bool CBlockVMTC::GetVisibleBounds(TRectLTRB& rect) const {
  // The bounds are those of whole tiles: one pixel with alpha makes its entire tile count.
  return WholeTileBounds(*this, rect, [](const TBlockTile& tile) {
    return tile.Allocated() ? AnyAlpha(tile.Data(), kTilePixels * 4) : ChannelA(tile.Uniform) != 0;
  });
}

// ---- channel rows ----------------------------------------------------------------------

int32_t CBlockVMTC::WriteChannelRow(int32_t x, int32_t y, int32_t count, const uint8_t* source,
                                    int32_t channel) {
  if (channel < 0 || channel > 3) return 0;
  return RowWalk(x, y, count, [&](TBlockTile* tile, int32_t px, int32_t at, int32_t piece) {
    if (!tile || !tile->Allocated()) return false;
    // The channel is the byte offset within a pixel, 3 being alpha. Stepping by 4 leaves the other
    // three bytes alone.
    uint8_t* p = reinterpret_cast<uint8_t*>(TilePixel(*tile, px, y)) + channel;
    for (int32_t k = 0; k < piece; ++k) p[4 * k] = source[at + k];
    return true;
  });
}

int32_t CBlockVMTC::ReadChannelRow(int32_t x, int32_t y, int32_t count, uint8_t* destination,
                                   int32_t channel) {
  if (channel < 0 || channel > 3) return 0;
  return RowWalk(x, y, count, [&](TBlockTile* tile, int32_t px, int32_t at, int32_t piece) {
    if (!tile) return false;
    if (!tile->Allocated()) {
      // No memory for the tile: its pixels are still known.
      const uint8_t v = static_cast<uint8_t>(tile->Uniform >> (8 * channel));
      // The shift picks the same channel from the colour: a Uniform of 0x80FF0000 gives 0x80 for
      // channel 3 and 0xFF for channel 2.
      for (int32_t k = 0; k < piece; ++k) destination[at + k] = v;
      return true;
    }
    const uint8_t* p = reinterpret_cast<const uint8_t*>(TilePixel(*tile, px, y)) + channel;
    for (int32_t k = 0; k < piece; ++k) destination[at + k] = p[4 * k];
    return true;
  });
}

int32_t CBlockVMTC::WriteBitRow(int32_t x, int32_t y, int32_t byteCount, const uint8_t* bits) {
  if (!IsValid() || y < 0 || y >= Height() || x < 0 || x >= Width() || byteCount <= 0) return 0;
  TOperation operation(*this);
  // A byte stands for eight pixels from a multiple of 8, so x is rounded down: a start at 13
  // writes from 8.
  x &= ~7;
  // A last partial byte counts: a width of 20 has 3 bytes per row, and from x = 8 there are 2
  // left.
  const int32_t n = std::min(byteCount, (Width() + 7) / 8 - x / 8);
  for (int32_t i = 0; i < n; ++i) {
    const int32_t px = x + 8 * i;
    TBlockTile* tile = TileAtPixel(px, y, true);
    if (!tile || !tile->Allocated()) continue;
    uint32_t* p = TilePixel(*tile, px, y);
    // The highest bit is the leftmost pixel. A set bit makes it black and a clear one white, with
    // the alpha kept: 0xA0 blackens pixels 0 and 2 of the eight.
    for (int32_t k = 0; k < 8; ++k)
      p[k] = (bits[i] & (0x80 >> k)) ? (p[k] & 0xFF000000u) : (p[k] | 0x00FFFFFFu);
  }
  return n;
}

// ---- alpha exchange --------------------------------------------------------------------

bool GrayBufFromAlpha(TGrayBuf& buffer, const CBlockVMTC& image, TRectXYWH& rect) {
  // The rect is clipped in place before the buffer is sized, so the caller learns which part the
  // buffer holds; it may be changed even if the allocation then fails.
  if (!image.IsValid() || !image.ClipXYWH(rect) || !GrayBufAlloc(buffer, rect.w, rect.h))
    return false;
  for (int32_t j = 0; j < rect.h; ++j)
    for (int32_t i = 0; i < rect.w; ++i)
      *GrayBufPixel(buffer, i, j) = static_cast<uint8_t>(ChannelA(image.GetPixel(rect.x + i, rect.y + j)));
  return true;
}

bool AlphaFromGrayBuf(const TGrayBuf& buffer, CBlockVMTC& image, const TRectXYWH& rect) {
  if (!GrayBufAssigned(buffer) || !image.IsValid()) return false;
  // Only the position is taken from rect; the size is the buffer's.
  TRectXYWH area{rect.x, rect.y, buffer.Width, buffer.Height};
  if (!image.ClipXYWH(area)) return false;
  bool ok = true;
  {
    CBlockImage::TOperation operation(image);
    // Buffer positions count from the unclipped rect, so the bytes stay aligned after a cut: with
    // rect.x = -5, image column 0 reads buffer column 5.
    for (int32_t y = area.y; y < area.y + area.h; ++y)
      for (int32_t x = area.x; x < area.x + area.w; ++x) {
        // A pixel that keeps its alpha is not written: a tile the bytes do
        // not change needs no memory.
        const uint32_t a = *GrayBufPixel(buffer, x - rect.x, y - rect.y);
        const uint32_t pixel = image.GetPixel(x, y);
        const uint32_t value = (pixel & 0x00FFFFFFu) | (a << 24);
        if (value != pixel) image.SetPixel(x, y, value);
      }
    ok = !operation.Failed();
  }
  image.CompactTiles();
  return ok;
}

bool SwapAlphaWithGrayBuf(TGrayBuf& buffer, CBlockVMTC& image) {
  if (!GrayBufAssigned(buffer) || !image.IsValid() || buffer.Width != image.Width() ||
      buffer.Height != image.Height())
    return false;
  bool ok = true;
  {
    CBlockImage::TOperation operation(image);
    for (int32_t y = 0; y < image.Height(); ++y)
      for (int32_t x = 0; x < image.Width(); ++x) {
        uint32_t* p = image.PixelPtr(x, y);
        // Without memory the pixel and its byte both stay as they are, and Failed() tells the
        // caller.
        if (!p) continue;
        uint8_t* b = GrayBufPixel(buffer, x, y);
        // The old alpha is saved before it is overwritten; a second swap restores both sides.
        const uint32_t a = *p >> 24;
        *p = (*p & 0x00FFFFFFu) | (uint32_t{*b} << 24);
        *b = static_cast<uint8_t>(a);
      }
    ok = !operation.Failed();
  }
  // PixelPtr asked for memory for each tile, even those of one colour, so the image is compacted
  // again once the operation has ended.
  image.CompactTiles();
  return ok;
}

}  // namespace kp
