// Compositing of a tiled layer onto a flat raster or into another tiled
// image, and the merge of one layer into another. An unallocated tile costs
// one routine call on its Uniform (over a whole unallocated destination
// tile) or one rectangle fill.
//
// The loops of a routine (raster/pixelspans.h) are chosen once per
// operation and run once per piece.
#include "raster/blockvmtc.h"

#include <algorithm>

#include "raster/host.h"
#include "raster/pixelspans.h"
#include "raster/thread_pool.h"

namespace kp {

namespace {

bool IsTransparent(const TBlockTile& tile) { return !tile.Allocated() && ChannelA(tile.Uniform) == 0; }

// The two merge forms differ only in how a rect, a colour fill and a single
// pixel are combined; MergeToFlat and MergePieces walk the pieces for both.
struct TRoutineMerge {
  PixelRoutine routine;
  bool Rect(TMTC& d, const TMTC& s, TPoint p, int32_t o, int32_t a, const TRectXYWH& r) const {
    return TMTC::CombineRectScaled(d, s, p, routine, o, a, r);
  }
  bool Fill(TMTC& d, const TRectXYWH& r, uint32_t c, int32_t o, int32_t a) const {
    return TMTC::FillRectScaled(d, r, c, routine, o, a);
  }
  void Pixel(uint32_t* p, uint32_t c, int32_t o) const { routine(p, c, o); }
};

struct TRecordMerge {
  const TBlendOpRecord& record;
  bool Rect(TMTC& d, const TMTC& s, TPoint p, int32_t o, int32_t a, const TRectXYWH& r) const {
    return TMTC::CombineRectByRecord(d, s, p, record, o, a, r);
  }
  bool Fill(TMTC& d, const TRectXYWH& r, uint32_t c, int32_t o, int32_t a) const {
    return TMTC::FillRectByRecord(d, r, c, record, o, a);
  }
  void Pixel(uint32_t* p, uint32_t c, int32_t o) const { BlendRecordPixel(p, c, o, record); }
};

// Every pixel is drawn by a routine that reads only its own two pixels, so
// the order of the walk does not show in the result. The walk goes tile by
// tile along each row of tiles: a tile's memory is read front to back in
// one rectangle call (its 4 KiB follow one another, and the tiles of a row
// were mostly allocated one after another), and the flat raster is written
// in 32 short row pieces. Each row of a tile asks for the same row's piece
// of the next tile, destination and source, before it is drawn: the
// processor cannot see those short pieces coming, and without the asking
// each one waited on memory in turn (the walk ran at a third to half the
// speed of a flat one). Read the other way, a whole flat row at a time,
// every tile would be visited once per row for two cache lines, and a copy
// of the tiles into a flat buffer first costs a second pass over the data;
// both measured slower than this. A tile without memory is one fill (none
// when it is transparent). Large rects go to the thread pool in bands of
// tile rows (no two bands share a flat row). The rect lies inside the
// layer and the flat raster (at to).
void CompositeRowsToFlat(const CBlockVMTC& layer, TMTC& flat, const TPixelSpans& spans, int32_t density, TPoint to,
                         const TRectXYWH& rect) {
  const int32_t firstRow = rect.y >> kLayerTileShift;
  const int32_t lastRow = ((rect.y + rect.h - 1) >> kLayerTileShift) + 1;
  const int32_t firstColumn = rect.x >> kLayerTileShift;
  const int32_t columns = ((rect.x + rect.w - 1) >> kLayerTileShift) + 1 - firstColumn;
  const int32_t right = rect.x + rect.w;
  constexpr int32_t kLocalMask = kLayerTileSize - 1;
  auto bands = [&](int32_t bandFirst, int32_t bandLast) {
    for (int32_t tileRow = bandFirst; tileRow < bandLast; ++tileRow) {
      const int32_t top = std::max(rect.y, tileRow << kLayerTileShift);
      const int32_t rows = std::min(rect.y + rect.h, (tileRow + 1) << kLayerTileShift) - top;
      const int32_t atY = to.y + (top - rect.y);
      const TBlockTile* tiles = &layer.TileAt(firstColumn + tileRow * layer.TilesAcross());
      for (int32_t c = 0; c < columns; ++c) {
        const TBlockTile& tile = tiles[c];
        const int32_t x = std::max(rect.x, (firstColumn + c) << kLayerTileShift);
        const int32_t w = std::min(right, (firstColumn + c + 1) << kLayerTileShift) - x;
        const int32_t atX = to.x + (x - rect.x);
        if (tile.Allocated()) {
          // The next tile's memory is asked for while this one is drawn.
          TRasterAddr nextAddr;
          const bool ahead = c + 1 < columns && tiles[c + 1].Allocated();
          if (ahead) nextAddr = CBlockVMTC::AddrOf(tiles[c + 1]);
          spans.Rect(flat, {atX, atY}, CBlockVMTC::AddrOf(tile), {x & kLocalMask, top & kLocalMask}, w, rows, density,
                     ahead ? &nextAddr : nullptr);
        } else if (ChannelA(tile.Uniform) != 0)
          spans.FillRect(flat, {atX, atY, w, rows}, tile.Uniform, density);
      }
    }
  };
  constexpr int64_t kThreadedPixels = 512 * 512;
  if (static_cast<int64_t>(rect.w) * rect.h < kThreadedPixels)
    bands(firstRow, lastRow);
  else
    ParallelBands(firstRow, lastRow, 4, bands);
}

}  // namespace

template <class Fn>
bool CBlockVMTC::ForEachUsedPieceToFlat(const TMTC& flat, TPoint point, const TRectXYWH& rect,
                                        Fn&& fn) const {
  bool any = false;
  if (!TileCount()) return true;
  for (int32_t i = 0; i < usedArea_.Count; ++i) {
    TPoint at = point;
    TRectXYWH r = rect;
    if (ClipToUsedRect(i, at, r)) any |= ForEachPieceToFlat(flat, at, r, fn);
  }
  return any;
}

template <class Merge>
bool CBlockVMTC::MergeToFlat(TMTC& flat, TPoint point, const Merge& merge, int32_t opacity,
                             int32_t alphaScale, const TRectXYWH& rect, bool usedAreaOnly) const {
  if (!flat.IsValid()) return false;
  auto piece = [&](const TBlockTile& tile, const TRectXYWH& p, TPoint to) {
    if (tile.Allocated())
      merge.Rect(flat, ViewOf(tile), to, opacity, alphaScale, Local(p));
    else
      merge.Fill(flat, {to.x, to.y, p.w, p.h}, tile.Uniform, opacity, alphaScale);
  };
  return usedAreaOnly ? ForEachUsedPieceToFlat(flat, point, rect, piece)
                      : ForEachPieceToFlat(flat, point, rect, piece);
}

// ---- onto a flat raster ----------------------------------------------------------------

bool CBlockVMTC::CompositeLayerTo(TMTC& flat, const TLayerBlendParams& layer, TPoint point,
                                  const TRectXYWH& rect, bool freshDither) const {
  if (layer.Density == 0) return false;
  if (!flat.IsValid()) return true;
  const PixelRoutine routine = BlendModeInfo(layer.BlendRow).LayerOp;
  if (layer.Dither) {
    // The draw's own copy of the layer's generator.
    TRandomOp dither{routine, layer.Random, static_cast<uint8_t>(layer.DitherDensity)};
    if (freshDither) InitRandom(dither.Generator, Clock().Milliseconds(), 0, 255);
    // The thresholds are drawn in call order: the walk stays piece by piece.
    // The used rectangles never touch, so no flat pixel is drawn twice.
    ForEachUsedPieceToFlat(flat, point, rect,
                           [&](const TBlockTile& tile, const TRectXYWH& piece, TPoint to) {
      if (IsTransparent(tile)) return;
      if (tile.Allocated())
        RandomOpRect(dither, flat, to, AddrOf(tile), LocalPoint(piece), piece.w, piece.h, layer.Density);
      else
        RandomOpFillRect(dither, flat, {to.x, to.y, piece.w, piece.h}, tile.Uniform, layer.Density);
    });
    return true;
  }
  const TPixelSpans spans = PixelSpansOf(routine);
  if (!TileCount()) return true;
  for (int32_t i = 0; i < usedArea_.Count; ++i) {
    TPoint at = point;
    TRectXYWH r = rect;
    if (ClipToUsedRect(i, at, r) && ClipBlitRects(flat, SizeRef(), at, r))
      CompositeRowsToFlat(*this, flat, spans, layer.Density, at, r);
  }
  return true;
}

bool CBlockVMTC::CombineLayerTo(TMTC& flat, const TLayerBlendParams& layer, const TRectXYWH& rect,
                                TPoint point) const {
  if (!flat.IsValid()) return false;
  const TBlendRowProcs procs = BlendRowProcs(layer.BlendRow);
  const TPixelSpans pieceSpans = PixelSpansOf(procs.PieceOp), uniformSpans = PixelSpansOf(procs.UniformOp);
  return ForEachPieceToFlat(flat, point, rect,
                            [&](const TBlockTile& tile, const TRectXYWH& piece, TPoint to) {
    if (IsTransparent(tile)) return;
    if (tile.Allocated()) {
      if (layer.Density != 0)
        pieceSpans.Rect(flat, to, AddrOf(tile), LocalPoint(piece), piece.w, piece.h, layer.Density);
    } else {
      uniformSpans.FillRect(flat, {to.x, to.y, piece.w, piece.h}, tile.Uniform, layer.Density);
    }
  });
}

bool CBlockVMTC::MergeRectToFlat(TMTC& flat, TPoint point, PixelRoutine routine, int32_t opacity,
                                 int32_t alphaScale, const TRectXYWH& rect) const {
  return MergeToFlat(flat, point, TRoutineMerge{routine}, opacity, alphaScale, rect, false);
}

bool CBlockVMTC::MergeRectToFlatByRecord(TMTC& flat, TPoint point, const TBlendOpRecord& record,
                                         int32_t opacity, int32_t alphaScale,
                                         const TRectXYWH& rect) const {
  return MergeToFlat(flat, point, TRecordMerge{record}, opacity, alphaScale, rect, true);
}

// ---- into a tiled image ----------------------------------------------------------------

bool CBlockVMTC::CompositeRectFrom(const CBlockVMTC& other, const TLayerBlendParams& layer,
                                   const TRectXYWH& rect, TPoint point) {
  const PixelRoutine routine = BlendModeInfo(layer.BlendRow).LayerOp;
  const int32_t density = layer.Density;
  const TPixelSpans spans = PixelSpansOf(routine);
  return ForEachPiecePairOrUniform(
      other, point, rect, IsTransparent,
      [&](TBlockTile& dst, const TBlockTile& src, TPoint at, const TRectXYWH& piece) {
        if (density != 0) spans.Rect(AddrOf(dst), at, AddrOf(src), LocalPoint(piece), piece.w, piece.h, density);
      },
      [&](TBlockTile& dst, const TBlockTile& src) { routine(&dst.Uniform, src.Uniform, density); },
      [&](TBlockTile& dst, const TBlockTile& src, const TRectXYWH& piece) {
        spans.FillRect(AddrOf(dst), piece, src.Uniform, density);
      });
}


template <class Merge>
bool CBlockVMTC::MergePieces(const CBlockVMTC& other, TPoint point, const Merge& merge,
                             int32_t opacity, int32_t alphaScale, const TRectXYWH& rect) {
  return ForEachPiecePairOrUniform(
      other, point, rect, SkipNoTile,
      [&](TBlockTile& dst, const TBlockTile& src, TPoint at, const TRectXYWH& piece) {
        TVMTC target = ViewOf(dst);
        merge.Rect(target, ViewOf(src), at, opacity, alphaScale, piece);
      },
      [&](TBlockTile& dst, const TBlockTile& src) {
        // As the rect forms, an opacity of 0 leaves the tile alone (its
        // alpha is not scaled either), so the result does not depend on
        // whether the destination tile has memory.
        if (opacity == 0) return;
        dst.Uniform = (dst.Uniform & 0x00FFFFFFu) |
                      (static_cast<uint32_t>(MulTab(ChannelA(dst.Uniform), alphaScale & 0xFF)) << 24);
        merge.Pixel(&dst.Uniform, src.Uniform, opacity);
      },
      [&](TBlockTile& dst, const TBlockTile& src, const TRectXYWH& piece) {
        TVMTC target = ViewOf(dst);
        merge.Fill(target, piece, src.Uniform, opacity, alphaScale);
      });
}

bool CBlockVMTC::MergeRectFrom(const CBlockVMTC& other, TPoint point, PixelRoutine routine,
                               int32_t opacity, int32_t alphaScale, const TRectXYWH& rect) {
  return MergePieces(other, point, TRoutineMerge{routine}, opacity, alphaScale, rect);
}

bool CBlockVMTC::MergeRectFromByRecord(const CBlockVMTC& other, TPoint point,
                                       const TBlendOpRecord& record, int32_t opacity,
                                       int32_t alphaScale, const TRectXYWH& rect) {
  return MergePieces(other, point, TRecordMerge{record}, opacity, alphaScale, rect);
}

bool CBlockVMTC::CombineLayerInto(CBlockVMTC& destination, const TLayerBlendParams& layer,
                                  const TRectXYWH& rect, TPoint point) const {
  const TBlendRowProcs procs = BlendRowProcs(layer.BlendRow);
  const int32_t density = layer.Density;
  const TPixelSpans pieceSpans = PixelSpansOf(procs.PieceOp), uniformSpans = PixelSpansOf(procs.UniformOp);
  // Everything drawn becomes opaque.
  return destination.ForEachPiecePairOrUniform(
      *this, point, rect, IsTransparent,
      [&](TBlockTile& dst, const TBlockTile& src, TPoint at, const TRectXYWH& piece) {
        if (density != 0)
          pieceSpans.Rect(AddrOf(dst), at, AddrOf(src), LocalPoint(piece), piece.w, piece.h, density);
        ViewOf(dst).SetAlphaRect({at.x, at.y, piece.w, piece.h}, 255);
      },
      [&](TBlockTile& dst, const TBlockTile& src) {
        procs.UniformOp(&dst.Uniform, src.Uniform, density);
        dst.Uniform |= 0xFF000000u;
      },
      [&](TBlockTile& dst, const TBlockTile& src, const TRectXYWH& piece) {
        uniformSpans.FillRect(AddrOf(dst), piece, src.Uniform, density);
        ViewOf(dst).SetAlphaRect(piece, 255);
      });
}

}  // namespace kp
