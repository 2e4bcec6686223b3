// The walk of the pixel routines over the context's work rectangle: rows
// top to bottom, each left to right, the coverage read a row at a time,
// tiles touched only where some pixel of a tile row piece is covered, the
// progress stepped once per row (a cancel ends the walk with false), and a
// tile that cannot be had warned about once (false at the end).
//
// Only for the filter routines and drivers; callers have checked the
// context.
#pragma once

#include <emmintrin.h>

#include <algorithm>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "filters/context.h"
#include "raster/pixelops.h"
#include "raster/thread_pool.h"

namespace kp::filter_walk {

// The coverage of n pixels of block row y from x0 (0..255 each).
void CoverageRow(const SFltContext& c, int32_t y, int32_t x0, int32_t n, uint8_t* out);

// Without early exits, so that the loops run in vector steps.
inline bool AllZero(const uint8_t* p, int32_t n) {
  uint8_t any = 0;
  for (int32_t i = 0; i < n; ++i) any |= p[i];
  return any == 0;
}

inline bool AllFull(const uint8_t* p, int32_t n) {
  uint8_t all = 255;
  for (int32_t i = 0; i < n; ++i) all &= p[i];
  return all == 255;
}

// The tiles of a layer row lie a page apart, beyond what the processor
// foresees: a routine writing rows asks for the tile rows of row y (columns
// x0 .. x1 - 1) a couple of rows (kWriteAhead) ahead of the one it writes.
constexpr int32_t kWriteAhead = 2;
inline void PrefetchLayerRow(const CBlockImage& image, int32_t x0, int32_t x1, int32_t y) {
  if (y < 0 || y >= image.Height()) return;
  const int32_t size = image.TileSize(), rowBytes = size * 4;
  const int32_t offset = (y & image.TileMask()) * rowBytes;
  for (int32_t x = x0 & ~image.TileMask(); x < x1; x += size)
    if (const TBlockTile* tile = image.TileAtPixel(x, y))
      if (const uint8_t* data = tile->Data())
        for (int32_t b = 0; b < rowBytes; b += 64) __builtin_prefetch(data + offset + b, 0, 3);
}

// Writes new colours at full coverage: BlendPixel takes the colour bytes,
// BlendPixelLerpAlpha the whole colour (only the alpha when that is 0).
// Vectors of colours without alpha 0 are stored without reading the old
// pixels.
void WriteCovered(uint32_t* p, const uint32_t* colours, int32_t n, bool keepAlpha);

// Writes new colours by coverage, whatever it is, in vectors: BlendPixel's
// bytes when the alpha is kept, else BlendPixelLerpAlpha's. Coverage 0
// leaves a pixel.
void BlendByCoverage(uint32_t* p, const uint32_t* colours, const uint8_t* cov, int32_t n, bool keepAlpha);
// The same in vectors of the given bytes, 16 or 32 (only where the
// processor has AVX2); for the tests.
void BlendByCoverageIn(int32_t vectorBytes, uint32_t* p, const uint32_t* colours, const uint8_t* cov, int32_t n,
                       bool keepAlpha);

// Writes new colours by coverage: BlendPixel when the alpha is kept, else
// BlendPixelLerpAlpha. Coverage 0 leaves a pixel.
inline void WriteByCoverage(uint32_t* p, const uint32_t* colours, const uint8_t* cov, int32_t n, bool keepAlpha) {
  if (AllFull(cov, n)) {
    WriteCovered(p, colours, n, keepAlpha);
    return;
  }
  BlendByCoverage(p, colours, cov, n, keepAlpha);
}

// fn(y, coverage) for every row of the work rectangle, with the coverage
// of the row's pixels from the work rectangle's left (a buffer the function
// may change). The function writes the row itself, through WriteRow.
template <class Fn>
bool WalkRows(SFltContext& c, Fn&& fn) {
  const TRectLTRB w = c.WorkRect;
  std::vector<uint8_t> coverage(static_cast<size_t>(w.r - w.l));
  CBlockImage::TOperation operation(*c.Pixels);
  for (int32_t y = w.t; y < w.b; ++y) {
    CoverageRow(c, y, w.l, w.r - w.l, coverage.data());
    fn(y, coverage.data());
    if (!StepFltRow(c)) return false;
  }
  return !operation.Failed();
}

// fn(pixels, x, count, coverage) for every tile piece of row y (from the
// work rectangle's left, coverage as WalkRows gives it) with some coverage.
template <class Fn>
void ForCoveredPieces(SFltContext& c, int32_t y, const uint8_t* coverage, Fn&& fn) {
  const TRectLTRB& w = c.WorkRect;
  for (int32_t x = w.l; x < w.r;) {
    const int32_t run = std::min(kLayerTileSize - (x & (kLayerTileSize - 1)), w.r - x);
    const uint8_t* cov = coverage + (x - w.l);
    if (!AllZero(cov, run)) {
      if (uint32_t* p = c.Pixels->PixelPtr(x, y)) fn(p, x, run, cov);
    }
    x += run;
  }
}

// Writes a row of new colours (from the work rectangle's left) by coverage.
inline void WriteRow(SFltContext& c, int32_t y, const uint32_t* colours, const uint8_t* coverage, bool keepAlpha) {
  const TRectLTRB& w = c.WorkRect;
  if (AllFull(coverage, w.r - w.l)) {
    // Every pixel covered: each tile's piece written whole, the tiles that
    // have memory reached without the allocating look-up.
    CBlockVMTC& pixels = *c.Pixels;
    constexpr int32_t kMask = kLayerTileSize - 1;
    const int32_t rowStart = (y & kMask) * kLayerTileSize;
    for (int32_t x = w.l; x < w.r;) {
      const int32_t run = std::min(kLayerTileSize - (x & kMask), w.r - x);
      const TBlockTile* tile = pixels.TileAtPixel(x, y, false);
      uint32_t* p = tile && tile->Allocated() ? reinterpret_cast<uint32_t*>(tile->Data()) + rowStart + (x & kMask)
                                              : pixels.PixelPtr(x, y);
      if (p) WriteCovered(p, colours + (x - w.l), run, keepAlpha);
      x += run;
    }
    return;
  }
  ForCoveredPieces(c, y, coverage, [&](uint32_t* p, int32_t x, int32_t n, const uint8_t* cov) {
    WriteByCoverage(p, colours + (x - c.WorkRect.l), cov, n, keepAlpha);
  });
}

// fn(pixels, x, y, count, coverage) for every tile row piece of the work
// rectangle (at most a tile wide) with some coverage: the addresses of its
// count pixels from (x, y) and their coverage bytes, which fn may clear to
// leave pixels. Pieces without any coverage leave their tile alone.
template <class Fn>
bool WalkPieces(SFltContext& c, Fn&& fn) {
  return WalkRows(c, [&](int32_t y, uint8_t* coverage) {
    ForCoveredPieces(c, y, coverage, [&](uint32_t* p, int32_t x, int32_t n, const uint8_t* cov) {
      fn(p, x, y, n, const_cast<uint8_t*>(cov));
    });
  });
}

// fn(pixel address, x, y, coverage) for every covered pixel.
template <class Fn>
bool WalkCovered(SFltContext& c, Fn&& fn) {
  return WalkPieces(c, [&](uint32_t* p, int32_t x, int32_t y, int32_t n, uint8_t* cov) {
    for (int32_t k = 0; k < n; ++k)
      if (cov[k]) fn(p + k, x + k, y, cov[k]);
  });
}

// produce(x, y, count, colours, coverage) gives the new colours of a piece
// at once (it may clear coverage bytes to leave pixels); they are written
// by coverage.
template <class Produce>
bool WalkProducing(SFltContext& c, bool keepAlpha, Produce produce) {
  uint32_t colours[kLayerTileSize];
  return WalkPieces(c, [&](uint32_t* p, int32_t x, int32_t y, int32_t n, uint8_t* cov) {
    produce(x, y, n, colours, cov);
    WriteByCoverage(p, colours, cov, n, keepAlpha);
  });
}

// The rows a band of the threaded walks holds at least.
inline constexpr int32_t kWalkBandRows = 8;

// fn(a, b) over the rows [first, last) in bands on the thread pool, for a
// routine's work before its walk (into temporaries of its own, each band
// its own rows). fn asks FltCancelAsked(c) (or steps with StepFltRow) once
// per row and returns at once when told to stop; then the work ends with
// false, otherwise true.
template <class Fn>
bool RowBandsCancellable(const SFltContext& c, int32_t first, int32_t last, int32_t minRows, Fn&& fn) {
  ParallelBands(first, last, minRows, fn);
  return !FltCancelAsked(c);
}

// Gives memory, on the calling thread, to every tile of the layer that a
// walk over the work rectangle writes (each with some covered pixel), so
// that bands on the thread pool only read the tile table. Under a mask the
// tiles with a covered pixel are found first by rows of tiles on the thread
// pool (reading the coverage only). Failures show in the caller's
// CBlockImage::TOperation.
inline void AllocCoveredTiles(SFltContext& c) {
  const TRectLTRB w = c.WorkRect;
  const int32_t n = w.r - w.l;
  if (n <= 0 || w.t >= w.b) return;
  const int32_t tileTop = w.t >> kLayerTileShift, tileRows = ((w.b - 1) >> kLayerTileShift) - tileTop + 1;
  const int32_t tileLeft = w.l >> kLayerTileShift, tileColumns = ((w.r - 1) >> kLayerTileShift) - tileLeft + 1;
  // Full coverage covers every tile alike.
  const bool full = c.Coverage == FullCoverage;
  std::vector<uint8_t> covered(size_t(tileRows) * size_t(tileColumns), full ? 1 : 0);
  if (!full)
    ParallelBands(0, tileRows, 1, [&](int32_t a, int32_t b) {
      std::vector<uint8_t> coverage(static_cast<size_t>(n));
      for (int32_t row = a; row < b; ++row) {
        uint8_t* flags = covered.data() + size_t(row) * size_t(tileColumns);
        const int32_t top = std::max(w.t, (tileTop + row) << kLayerTileShift);
        const int32_t bottom = std::min(w.b, (tileTop + row + 1) << kLayerTileShift);
        for (int32_t y = top; y < bottom; ++y) {
          CoverageRow(c, y, w.l, n, coverage.data());
          for (int32_t x = w.l; x < w.r;) {
            const int32_t run = std::min(kLayerTileSize - (x & (kLayerTileSize - 1)), w.r - x);
            if (!AllZero(coverage.data() + (x - w.l), run)) flags[(x >> kLayerTileShift) - tileLeft] = 1;
            x += run;
          }
        }
      }
    });
  for (int32_t row = 0; row < tileRows; ++row)
    for (int32_t column = 0; column < tileColumns; ++column)
      if (covered[size_t(row) * size_t(tileColumns) + size_t(column)])
        c.Pixels->PixelPtr(std::max(w.l, (tileLeft + column) << kLayerTileShift),
                           std::max(w.t, (tileTop + row) << kLayerTileShift));
}

// WalkRows on the thread pool, in bands of rows, for routines whose new
// colours depend only on what does not change during the walk (the work
// image, tables and temporaries made before it) and never on the order of
// the rows: the bytes are those of WalkRows whatever the number of threads.
// makeRow() gives each band its own row function fn(y, coverage), with its
// own scratch; it writes its row through WriteRow. The tiles the walk
// writes get their memory first, on the calling thread, so that the bands
// only read the tile table; when one cannot be had, the walk runs as
// WalkRows does on the calling thread. Every band steps the progress after
// each of its rows and stops when a cancel was asked; the walk then ends
// with false. A makeRow(bandTop, bandBottom) is told the rows of
// the band it serves (the row function is then called for them in order);
// minRows is the least a band holds. Shrinking bands (ParallelShrinkingBands)
// suit routines whose rows cost alike.
enum class TBands { kEven, kShrinking };
template <class MakeRow>
bool WalkRowsInBands(SFltContext& c, MakeRow&& makeRow, int32_t minRows = kWalkBandRows,
                     TBands bands = TBands::kEven) {
  auto make = [&makeRow](int32_t a, int32_t b) {
    if constexpr (std::is_invocable_v<MakeRow&, int32_t, int32_t>)
      return makeRow(a, b);
    else
      return makeRow();
  };
  const TRectLTRB w = c.WorkRect;
  const int32_t n = w.r - w.l;
  CBlockImage::TOperation operation(*c.Pixels);
  AllocCoveredTiles(c);
  if (operation.Failed()) {
    WalkRows(c, make(w.t, w.b));
    return false;
  }
  const auto band = [&](int32_t a, int32_t b) {
    if (FltCancelled(c)) return;
    auto row = make(a, b);
    std::vector<uint8_t> coverage(static_cast<size_t>(n));
    for (int32_t y = a; y < b; ++y) {
      CoverageRow(c, y, w.l, n, coverage.data());
      row(y, coverage.data());
      if (!StepFltRow(c)) return;
    }
  };
  if (bands == TBands::kShrinking)
    ParallelShrinkingBands(w.t, w.b, minRows, band);
  else
    ParallelBands(w.t, w.b, minRows, band);
  return !FltCancelAsked(c) && !operation.Failed();
}

// The walk of WalkRowsInBands a row of tiles at a time, for routines that
// write each tile's rows together (a tile's memory is one block, the tiles
// of a row a page apart): fn(top, bottom, coverage) for the rows [top,
// bottom) of the work rectangle inside one row of tiles, in order within a
// band; coverage holds their coverage, row after row, each w.r − w.l bytes
// from the work rectangle's left (fn only reads it). fn writes the pixels
// itself (only pieces with some coverage: their tiles have memory).
// makeRows() gives each band its own fn. The same rules as WalkRowsInBands:
// tiles get memory first on the calling thread, and when one cannot be had
// every row of tiles runs on the calling thread and the walk gives false;
// the progress steps once per row after each row of tiles, and a cancel
// ends the walk with false.
template <class MakeRows>
bool WalkTileRowsInBands(SFltContext& c, MakeRows&& makeRows) {
  const TRectLTRB w = c.WorkRect;
  if (w.l >= w.r || w.t >= w.b) return true;
  const int32_t n = w.r - w.l;
  CBlockImage::TOperation operation(*c.Pixels);
  AllocCoveredTiles(c);
  const bool failed = operation.Failed();
  const int32_t first = w.t >> kLayerTileShift, last = ((w.b - 1) >> kLayerTileShift) + 1;
  // Without a mask every byte is 255: made once.
  const bool full = c.Coverage == FullCoverage;
  auto run = [&](int32_t a, int32_t b) {
    if (FltCancelled(c)) return;
    auto fn = makeRows();
    std::vector<uint8_t> coverage(static_cast<size_t>(n) * kLayerTileSize, full ? 255 : 0);
    for (int32_t row = a; row < b; ++row) {
      const int32_t top = std::max(w.t, row << kLayerTileShift);
      const int32_t bottom = std::min(w.b, (row + 1) << kLayerTileShift);
      if (!full)
        for (int32_t y = top; y < bottom; ++y) CoverageRow(c, y, w.l, n, coverage.data() + size_t(y - top) * n);
      fn(top, bottom, coverage.data());
      if (c.Progress) {
        c.Progress->StepBy(bottom - top);
        if (c.Progress->CancelRequested()) return;
      }
    }
  };
  if (failed)
    run(first, last);
  else
    ParallelBands(first, last, 1, run);
  return !FltCancelAsked(c) && !failed && !operation.Failed();
}

// Writes rows top .. bottom − 1 of one row of tiles a tile at a time (a
// tile's rows lie together, the layer's rows a page apart from tile to
// tile): for each piece of a row inside one tile that want(x, y, run)
// asks for, write(p, x, y, run) with p the piece's place in the layer. A
// tile is looked up at its first wanted row (the walk gave it memory);
// write returns whether it streamed past the caches (StreamTileRow), and
// then the writes end with a fence.
template <class Want, class Write>
void WriteTileRows(SFltContext& c, int32_t top, int32_t bottom, Want&& want, Write&& write) {
  const TRectLTRB& w = c.WorkRect;
  const int32_t stride = c.Pixels->TileWidth();
  bool streamed = false;
  for (int32_t x = w.l; x < w.r;) {
    const int32_t run = std::min(kLayerTileSize - (x & (kLayerTileSize - 1)), w.r - x);
    uint32_t* tile = nullptr;
    int32_t tileTop = top;
    for (int32_t y = top; y < bottom; ++y) {
      if (!want(x, y, run)) continue;
      if (!tile) {
        tile = c.Pixels->PixelPtr(x, y);
        tileTop = y;
        if (!tile) break;
      }
      streamed |= write(tile + (y - tileTop) * stride, x, y, run);
    }
    x += run;
  }
  if (streamed) _mm_sfence();
}

// A whole tile row of colours put past the caches (nothing reads it soon);
// the writer ends with _mm_sfence.
inline void StreamTileRow(uint32_t* p, const uint32_t* from) {
  for (int32_t k = 0; k < kLayerTileSize; k += 4)
    _mm_stream_si128(reinterpret_cast<__m128i*>(p + k), _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + k)));
}

// Writes the rows top .. bottom − 1 of one row of tiles, held with their
// coverage (rows colourStride and w.r − w.l apart, from the work
// rectangle's left), a tile at a time: its rows lie together, where the
// rows of the layer lie a page apart from tile to tile; written by the
// keep-alpha rule keep. A covered tile row that takes the colours whole
// (full coverage, no keep-alpha rule, no transparent colour) goes past the
// caches.
void WriteHeldRows(SFltContext& c, int32_t top, int32_t bottom, const uint32_t* colours, size_t colourStride,
                   const uint8_t* coverage, bool keep);

// Writes the rows of a row of tiles one at a time, by the rules of
// WriteHeldRows, each tile looked up once (at its first covered piece of
// the row of tiles): for routines that make one row at a time, where a
// held block of a whole row of tiles would outgrow the caches and be read
// back from memory. Finish ends a row of tiles' writes.
class TTileRowWriter {
 public:
  explicit TTileRowWriter(const SFltContext& c)
      : tiles_(c.WorkRect.r > c.WorkRect.l
                   ? size_t(((c.WorkRect.r - 1) >> kLayerTileShift) - (c.WorkRect.l >> kLayerTileShift) + 1)
                   : 0),
        full_(c.Coverage == FullCoverage) {}
  // Row y: colours and coverage from the work rectangle's left (as the
  // walk gave it: without a mask every byte is 255).
  void Row(SFltContext& c, int32_t y, const uint32_t* colours, const uint8_t* coverage, bool keep) {
    Rows(c, y, 1, colours, coverage, keep);
  }
  // The count rows from y (inside one row of tiles), their colours and
  // coverage rows w.r − w.l apart: each tile's pieces of them written
  // together.
  void Rows(SFltContext& c, int32_t y, int32_t count, const uint32_t* colours, const uint8_t* coverage, bool keep) {
    Rows(c, y, count, colours, coverage, keep, c.WorkRect.l, c.WorkRect.r);
  }
  // The same of the columns [x0, x1) only (layer columns; x0 on a tile's
  // edge or at the work rectangle's left).
  void Rows(SFltContext& c, int32_t y, int32_t count, const uint32_t* colours, const uint8_t* coverage, bool keep,
            int32_t x0, int32_t x1);
  void Finish() {
    if (streamed_) _mm_sfence();
    streamed_ = false;
  }

 private:
  std::vector<uint32_t*> tiles_;  // per tile column: its piece's place in the tile's first row
  int32_t tileRow_ = INT32_MIN;
  bool full_;  // every pixel covered: the coverage need not be read
  bool streamed_ = false;
};

// WalkProducing in bands (WalkRowsInBands): makeProduce() gives each band
// its own produce function.
template <class MakeProduce>
bool WalkProducingInBands(SFltContext& c, bool keepAlpha, MakeProduce&& makeProduce) {
  return WalkRowsInBands(c, [&] {
    return [&c, keepAlpha, produce = makeProduce()](int32_t y, uint8_t* coverage) mutable {
      uint32_t colours[kLayerTileSize];
      ForCoveredPieces(c, y, coverage, [&](uint32_t* p, int32_t x, int32_t count, const uint8_t* cov) {
        produce(x, y, count, colours, const_cast<uint8_t*>(cov));
        WriteByCoverage(p, colours, cov, count, keepAlpha);
      });
    };
  });
}

// WalkWriting in bands (WalkRowsInBands), for a newColor that reads
// neither the old pixel's neighbours nor anything the walk writes;
// makeNewColor() gives each band its own.
template <class MakeNewColor>
bool WalkWritingInBands(SFltContext& c, bool keepAlpha, MakeNewColor&& makeNewColor) {
  return WalkRowsInBands(c, [&] {
    return [&c, keepAlpha, newColor = makeNewColor()](int32_t y, uint8_t* coverage) mutable {
      ForCoveredPieces(c, y, coverage, [&](uint32_t* p, int32_t x, int32_t n, const uint8_t* cov) {
        for (int32_t k = 0; k < n; ++k) {
          if (!cov[k]) continue;
          if (keepAlpha)
            BlendPixel(p + k, newColor(p[k], x + k, y), cov[k]);
          else
            BlendPixelLerpAlpha(p + k, newColor(p[k], x + k, y), cov[k]);
        }
      });
    };
  });
}

// newColor(old pixel, x, y) for every covered pixel, written by the keep-
// alpha rule; one walk per write kind, so the choice is made once.
template <class NewColor>
bool WalkWriting(SFltContext& c, bool keepAlpha, NewColor newColor) {
  if (keepAlpha)
    return WalkCovered(c, [&](uint32_t* p, int32_t x, int32_t y, int32_t cov) {
      BlendPixel(p, newColor(*p, x, y), cov);
    });
  return WalkCovered(c, [&](uint32_t* p, int32_t x, int32_t y, int32_t cov) {
    BlendPixelLerpAlpha(p, newColor(*p, x, y), cov);
  });
}

}  // namespace kp::filter_walk
