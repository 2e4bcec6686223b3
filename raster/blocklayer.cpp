// Compositing of a tiled layer onto a flat raster or into another tiled
// image, and the merge of one layer into another. An unallocated tile costs
// one routine call on its Uniform (over a whole unallocated destination
// tile) or one rectangle fill.
//
// The loops of a routine (raster/pixelspans.h) are chosen once per
// operation and run once per piece.
#include "raster/blockvmtc.h"

#include <algorithm>
#include <cstring>
#include <vector>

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
// the order of the walk does not show in the result. A tile row is only two
// cache lines, each tile in a block of its own: read row by row across a
// band of tiles, every one of them would wait on memory. So a band is taken
// in pieces of at most kPieceColumns tiles across. The rows of a piece's
// tiles with memory are copied tile by tile into a flat buffer (each tile
// read front to back, a later tile fetched meanwhile), and the flat raster
// is walked a whole piece row at a time: the loops run once over each run
// of tiles with memory, from the buffer, which stays in the cache, and once
// over each tile without. The copy of the next piece is spread over the
// rows of this one, so that the tiles are read while the flat raster is.
// Large rects go to the thread pool in bands of tile rows (no two bands
// share a flat row). The rect lies inside the layer and the flat raster (at
// to).
constexpr int32_t kPieceColumns = 128;  // a buffer of 32 rows of 4096 pixels: 512 KiB
constexpr int32_t kFetchTilesAhead = 2;

// One piece of a band: a tile row, its columns first .. last − 1, what their
// tiles hold and the buffer of their rows.
struct TCompositePiece {
  int32_t top = 0, bottom = 0, first = 0, last = 0;
  std::vector<const uint32_t*> data;  // the tile's memory, or null
  std::vector<uint32_t> uniform;
  std::vector<uint32_t> buffer;
};

void CompositeRowsToFlat(const CBlockVMTC& layer, TMTC& flat, const TPixelSpans& spans, int32_t density, TPoint to,
                         const TRectXYWH& rect) {
  const int32_t firstRow = rect.y >> kLayerTileShift;
  const int32_t lastRow = ((rect.y + rect.h - 1) >> kLayerTileShift) + 1;
  const int32_t firstColumn = rect.x >> kLayerTileShift;
  const int32_t columns = ((rect.x + rect.w - 1) >> kLayerTileShift) + 1 - firstColumn;
  const int32_t right = rect.x + rect.w;
  const int32_t pieceColumns = std::min(columns, kPieceColumns);
  const int32_t pieces = (columns + pieceColumns - 1) / pieceColumns;
  // Buffer rows a cache line longer than the piece: rows a power of two
  // apart would share their cache sets.
  const int32_t stride = pieceColumns * kLayerTileSize + 16;
  // The left and right end of column c within the rect.
  auto left = [&](int32_t c) { return std::max(rect.x, (firstColumn + c) << kLayerTileShift); };
  auto end = [&](int32_t c) { return std::min(right, (firstColumn + c + 1) << kLayerTileShift); };

  auto bands = [&](int32_t bandFirst, int32_t bandLast) {
    TCompositePiece twin[2];
    for (TCompositePiece& piece : twin) {
      piece.data.resize(static_cast<size_t>(pieceColumns));
      piece.uniform.resize(static_cast<size_t>(pieceColumns));
      piece.buffer.resize(static_cast<size_t>(stride) * kLayerTileSize);
    }
    auto take = [&](int64_t index, TCompositePiece& piece) {
      const int32_t tileRow = bandFirst + static_cast<int32_t>(index / pieces);
      piece.top = std::max(rect.y, tileRow << kLayerTileShift);
      piece.bottom = std::min(rect.y + rect.h, (tileRow + 1) << kLayerTileShift);
      piece.first = static_cast<int32_t>(index % pieces) * pieceColumns;
      piece.last = std::min(columns, piece.first + pieceColumns);
      for (int32_t c = piece.first; c < piece.last; ++c) {
        const TBlockTile& tile = layer.TileAt(firstColumn + c + tileRow * layer.TilesAcross());
        piece.data[c - piece.first] = tile.Allocated() ? reinterpret_cast<const uint32_t*>(tile.Data()) : nullptr;
        piece.uniform[c - piece.first] = tile.Uniform;
      }
    };
    // The rows of the piece's tiles with memory in columns from .. to − 1.
    auto copy = [&](TCompositePiece& piece, int32_t from, int32_t to) {
      const int32_t pieceLeft = left(piece.first);
      for (int32_t c = from; c < to; ++c) {
        const uint32_t* tile = piece.data[c - piece.first];
        if (!tile) continue;
        const int32_t x = left(c), w = end(c) - x;
        uint32_t* into = piece.buffer.data() + (x - pieceLeft);
        const int32_t later = c + kFetchTilesAhead;
        const uint32_t* ahead = later < piece.last ? piece.data[later - piece.first] : nullptr;
        for (int32_t y = piece.top; y < piece.bottom; ++y, into += stride) {
          const int32_t local = (y & (kLayerTileSize - 1)) * kLayerTileSize;
          if (ahead) {
            __builtin_prefetch(ahead + local, 0, 2);
            __builtin_prefetch(ahead + local + 16, 0, 2);
          }
          const uint32_t* source = tile + local + (x & (kLayerTileSize - 1));
          if (w == kLayerTileSize)
            std::memcpy(into, source, kLayerTileSize * sizeof(uint32_t));
          else
            std::memcpy(into, source, static_cast<size_t>(w) * sizeof(uint32_t));
        }
      }
    };
    const int64_t count = static_cast<int64_t>(bandLast - bandFirst) * pieces;
    take(0, twin[0]);
    copy(twin[0], twin[0].first, twin[0].last);
    for (int64_t index = 0; index < count; ++index) {
      TCompositePiece& piece = twin[index & 1];
      TCompositePiece& next = twin[(index + 1) & 1];
      const bool more = index + 1 < count;
      if (more) take(index + 1, next);
      const int32_t pieceLeft = left(piece.first);
      const int32_t rows = piece.bottom - piece.top;
      int32_t copied = next.first;
      for (int32_t i = 0; i < rows; ++i) {
        uint32_t* row = PixelAddress32(flat, to.x + (pieceLeft - rect.x), to.y + (piece.top + i - rect.y));
        const uint32_t* buffered = piece.buffer.data() + static_cast<size_t>(i) * stride;
        for (int32_t c = piece.first; c < piece.last;) {
          const int32_t x = left(c);
          if (!piece.data[c - piece.first]) {
            const uint32_t uniform = piece.uniform[c - piece.first];
            if (ChannelA(uniform) != 0) spans.Fill(row + (x - pieceLeft), uniform, end(c) - x, density);
            ++c;
            continue;
          }
          int32_t runEnd = c + 1;
          while (runEnd < piece.last && piece.data[runEnd - piece.first]) ++runEnd;
          spans.Span(row + (x - pieceLeft), buffered + (x - pieceLeft), end(runEnd - 1) - x, density);
          c = runEnd;
        }
        if (more) {
          const int32_t target = next.first + (next.last - next.first) * (i + 1) / rows;
          copy(next, copied, target);
          copied = target;
        }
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
  PixelRoutine routine = BlendModeInfo(layer.BlendRow).LayerOp;
  if (layer.Dither) {
    TRandomGen generator = layer.Random;
    if (freshDither) InitRandom(generator, Clock().Milliseconds(), 0, 255);
    SetRandomOp(routine, generator, static_cast<uint8_t>(layer.DitherDensity));
    routine = RandomThresholdOp;
  }
  const TPixelSpans spans = PixelSpansOf(routine);
  if (layer.Dither) {
    // The thresholds are drawn in call order: the walk stays piece by piece.
    // The used rectangles never touch, so no flat pixel is drawn twice.
    ForEachUsedPieceToFlat(flat, point, rect,
                           [&](const TBlockTile& tile, const TRectXYWH& piece, TPoint to) {
      if (IsTransparent(tile)) return;
      if (tile.Allocated())
        spans.Rect(flat, to, AddrOf(tile), LocalPoint(piece), piece.w, piece.h, layer.Density);
      else
        spans.FillRect(flat, {to.x, to.y, piece.w, piece.h}, tile.Uniform, layer.Density);
    });
    return true;
  }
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
