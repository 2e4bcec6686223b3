/*
 * Builds rotated, scaled, trimmed, cropped and masked versions of layers and of whole layer lists.
 * The builders work out block size and window origin in 64 bits, create a neutral block, fill it
 * tile by tile, and finish with window, attributes, compaction and thumbnail. Most of the care
 * goes into three coordinate systems: canvas, block and 16.16 fixed point, where canvas x equals
 * block x minus WindowX. Tiles that hold one colour are kept as a single value where possible. A
 * builder that fails returns null and drops its partial result, while the masked operations at the
 * end change the layer in place.
 */
#include "document/layer_geometry.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "document/layer.h"
#include "document/layermngr.h"
#include "document/mask.h"
#include "raster/blockvmtc.h"
#include "raster/host.h"
#include "raster/out_of_memory.h"
#include "raster/texts.h"
#include "raster/work_progress.h"

namespace kp {

TRectXYWH LayerBlockRect(const CLayerData& layer) {
  const TRasterSize size = layer.BlockSize();
  return {0, 0, size.Width, size.Height};
}

namespace {

constexpr int32_t kTile = kLayerTileSize;
constexpr int32_t kManagerCapacity = 24;
constexpr uint32_t kOutside = CBlockVMTC::DefaultColor;  // what lies outside a block

// Sizes are tested in 64 bits before they are narrowed to int32_t, so an overflowing sum is
// refused and does not wrap.
bool SideFits(int64_t v) { return v >= 1 && v <= kMaxTiledImageSide; }

// The old block's bounds in canvas coordinates, in 64 bits.
struct TBounds64 {
  // The right and bottom edges are exclusive, so r − l is the width.
  int64_t l = 0, t = 0, r = 0, b = 0;
};
TBounds64 BlockBounds64(const CLayerData& layer) {
  const TRasterSize size = layer.BlockSize();
  return {-int64_t{layer.WindowX}, -int64_t{layer.WindowY}, int64_t{size.Width} - layer.WindowX,
          int64_t{size.Height} - layer.WindowY};
}

// A new layer at the old one's list position (no own undo) of w × h in the
// row's neutral colour, boxed by the old one's thumbnail edge.
std::unique_ptr<CLayerData> NewLayerLike(const CLayerData& layer, int64_t w, int64_t h) {
  if (!SideFits(w) || !SideFits(h)) return nullptr;
  return TryAllocateOr(nullptr, [&]() -> std::unique_ptr<CLayerData> {
    auto result = std::make_unique<CLayerData>(layer.Index());
    result->ThumbEdge = layer.ThumbEdge;
    if (!result->Init(static_cast<int32_t>(w), static_cast<int32_t>(h),
                      static_cast<uint32_t>(RowIndex(layer.BlendRow()))))
      return nullptr;
    return result;
  });
}

// The window, the attributes when asked, the compacted block and a rendered
// thumbnail of a built layer.
void FinishLayer(CLayerData& result, const CLayerData& from, const TPoint& origin,
                 const TRasterSize& window, bool attributes) {
  // The window must be set before the thumbnail is resized, because its aspect decides the
  // thumbnail's shape. Rendering comes last, since resizing fills the thumbnail with a blank
  // colour. AssignAttributes leaves the window alone, so its place here is free.
  result.WindowX = origin.x;
  result.WindowY = origin.y;
  result.WindowWidth = window.Width;
  result.WindowHeight = window.Height;
  if (attributes) result.AssignAttributes(from);
  result.Pixels->CompactTiles();
  result.ResizeThumbnail();
  result.UpdateThumbnail();
}

// Copies the rect of source into destination at point; false when a tile
// could not be had (nothing to copy is not a failure). The point is in 64
// bits: beyond the largest block nothing can land.
bool CopyBlockAt(CBlockVMTC& destination, const CBlockVMTC& source, int64_t x, int64_t y,
                 const TRectXYWH& rect) {
  // The limit lets x and y be narrowed to int32_t safely for the cast below. A point this far out
  // cannot overlap the destination, so it counts as success.
  constexpr int64_t kFar = int64_t{4} * kMaxTiledImageSide;
  if (x < -kFar || x > kFar || y < -kFar || y > kFar) return true;
  CBlockImage::TOperation operation(destination);
  // The return value is not used; the operation object tells whether a tile could not be had.
  destination.CopyRectFrom(source, {static_cast<int32_t>(x), static_cast<int32_t>(y)}, rect);
  return !operation.Failed();
}

// Both round 16.16 values to whole pixels: 1.5 (0x18000) goes up to 0x20000 and down to 0x10000.
// The masks also round negative values in the stated direction.
int64_t Ceil16(int64_t v) { return (v + 0xFFFF) & ~int64_t{0xFFFF}; }
int64_t Floor16(int64_t v) { return v & ~int64_t{0xFFFF}; }
float Weight(int64_t v) { return static_cast<float>(v) / 65536.0f; }

// ---- four channels of the area walk ----------------------------------------------------
// Lanes B, G, R, A (the bytes of a pixel in memory); every operation is the
// single-precision operation of CScaleImage on each channel, in its order.
#if defined(__SSE2__)
struct TQuad {
  __m128 v;
};
inline TQuad QuadZero() { return {_mm_setzero_ps()}; }
inline TQuad QuadOf(uint32_t p) {
  // Interleaving with zero twice widens the four bytes to four 32-bit integers, which then convert
  // exactly to floats.
  const __m128i zero = _mm_setzero_si128();
  __m128i x = _mm_cvtsi32_si128(static_cast<int>(p));
  x = _mm_unpacklo_epi16(_mm_unpacklo_epi8(x, zero), zero);
  return {_mm_cvtepi32_ps(x)};
}
inline void QuadAdd(TQuad& acc, const TQuad& q) { acc.v = _mm_add_ps(acc.v, q.v); }
inline void QuadAddScaled(TQuad& acc, const TQuad& q, float w) {
  acc.v = _mm_add_ps(acc.v, _mm_mul_ps(q.v, _mm_set1_ps(w)));
}
// clamp(trunc((sum + 0.01) / weight), 0, 255) per channel (NaN gives 0).
inline uint32_t QuadStore(const TQuad& acc, float weight, bool margin) {
  // The conversion below truncates, so an average that rounding left at 99.9999 would be stored as
  // 99. The margin, added to the sum before the division, lifts it back to 100.
  __m128 v = margin ? _mm_add_ps(acc.v, _mm_set1_ps(0.01f)) : acc.v;
  v = _mm_div_ps(v, _mm_set1_ps(weight));
  // The order of operands matters: _mm_max_ps returns its second operand when the first is NaN,
  // which makes the result 0.
  v = _mm_min_ps(_mm_max_ps(v, _mm_setzero_ps()), _mm_set1_ps(255.0f));
  __m128i x = _mm_cvttps_epi32(v);
  x = _mm_packs_epi32(x, x);
  x = _mm_packus_epi16(x, x);
  return static_cast<uint32_t>(_mm_cvtsi128_si32(x));
}
// Four pixels' clamp(trunc((sum + 0.01) / weight), 0, 255): every sum is
// a weighted average of bytes (0 .. 255.01 after the division), so the
// saturating packs clamp exactly as the scaler does.
inline void QuadStore4(const TQuad* acc, const float* weight, uint32_t* out) {
  const __m128 margin = _mm_set1_ps(0.01f);
  __m128i a[4];
  for (int k = 0; k < 4; ++k)
    a[k] = _mm_cvttps_epi32(_mm_div_ps(_mm_add_ps(acc[k].v, margin), _mm_set1_ps(weight[k])));
  const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(a[0], a[1]), _mm_packs_epi32(a[2], a[3]));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), bytes);
}
#else
struct TQuad {
  float v[4];
};
inline TQuad QuadZero() { return {{0, 0, 0, 0}}; }
inline TQuad QuadOf(uint32_t p) {
  return {{static_cast<float>(p & 0xFF), static_cast<float>((p >> 8) & 0xFF),
           static_cast<float>((p >> 16) & 0xFF), static_cast<float>(p >> 24)}};
}
inline void QuadAdd(TQuad& acc, const TQuad& q) {
  for (int k = 0; k < 4; ++k) acc.v[k] += q.v[k];
}
inline void QuadAddScaled(TQuad& acc, const TQuad& q, float w) {
  for (int k = 0; k < 4; ++k) acc.v[k] += q.v[k] * w;
}
inline uint32_t QuadStore(const TQuad& acc, float weight, bool margin) {
  uint32_t out = 0;
  for (int k = 0; k < 4; ++k) {
    const float v = (margin ? acc.v[k] + 0.01f : acc.v[k]) / weight;
    // The negated comparison is true for NaN as well as for zero and negative values, so none of
    // them reaches the cast, which would be undefined for them.
    const uint32_t b = !(v > 0) ? 0u : v >= 255 ? 255u : static_cast<uint32_t>(v);
    out |= b << (8 * k);
  }
  return out;
}
inline void QuadStore4(const TQuad* acc, const float* weight, uint32_t* out) {
  for (int k = 0; k < 4; ++k) out[k] = QuadStore(acc[k], weight[k], true);
}
#endif

// A row of sums stored by their weights, four at a time.
void StoreRow(const TQuad* acc, const float* weight, size_t width, uint32_t* out) {
  // Groups of four go through the fast path and the last one to three pixels singly, with the same
  // margin and weights.
  size_t i = 0;
  for (; i + 4 <= width; i += 4) QuadStore4(acc + i, weight + i, out + i);
  for (; i < width; ++i) out[i] = QuadStore(acc[i], weight[i], true);
}

// One destination column (or row) of the area walk: the first source pixel
// (clamped), the whole pixels after the partly covered first one (−1: the
// area lies inside one pixel), the weights of the partly covered ends and the
// extent, as CScaleImage::AreaSample computes them.
struct TAreaSpan {
  int32_t first = 0;
  int32_t whole = 0;
  float lead = 0, trail = 0, extent = 0;
};

void AreaSpans(int32_t start, int32_t step, int32_t count, int32_t side,
               std::vector<TAreaSpan>& spans) {
  // Positions are 16.16. Shrinking 3 pixels to 2 uses step 0x18000: the first area, 0 to 1.5, has
  // first 0, lead 0, whole 1 and trail 0.5; the second, 1.5 to 3, has first 1, lead 0.5, whole 1
  // and trail 0. Both have extent 1.5.
  spans.resize(static_cast<size_t>(count));
  const int64_t limit = int64_t{side} << 16;
  int64_t p0 = int64_t{start} << 16;
  for (int32_t i = 0; i < count; ++i, p0 += step) {
    // The end is cut at the image's edge, so a step that was rounded up cannot read past the last
    // pixel with any weight.
    int64_t p1 = p0 + step;
    if (p1 > limit) p1 = limit;
    TAreaSpan& s = spans[static_cast<size_t>(i)];
    s.lead = Weight(Ceil16(p0) - p0);
    s.trail = Weight(p1 & 0xFFFF);
    // An area inside one pixel gives −1 by itself: from 0.25 to 0.5 the floor of the end is 0 and
    // the ceiling of the start is 1. An area emptied by the cut at the edge is forced to −1 too,
    // so it takes a single pixel and its extent is not used as a divisor.
    int64_t whole = (Floor16(p1) - Ceil16(p0)) >> 16;
    if (p1 <= p0) whole = -1;
    s.whole = static_cast<int32_t>(whole);
    s.extent = Weight(p1 - p0);
    s.first = static_cast<int32_t>(std::min<int64_t>(p0 >> 16, side - 1));
  }
}

// A source row read flat: the pixels of image row y (clamped into the image),
// then two spare pixels repeating the last one.
void FetchRow(const CBlockVMTC& image, int32_t y, uint32_t* row) {
  // row needs room for the image width plus two entries, because of the spare pixels written at
  // the end.
  y = ClampInt(y, 0, image.Height() - 1);
  const int32_t across = image.TilesAcross();
  for (int32_t c = 0; c < across; ++c) {
    const TBlockTile* tile = image.GetTile(c, y >> kLayerTileShift);
    // The last tile may reach past the image, so only its visible part is copied.
    const int32_t x = c << kLayerTileShift, n = std::min(image.Width() - x, kTile);
    if (tile->Allocated())
      std::memcpy(row + x, CBlockVMTC::TileRowPixels(*tile, y), static_cast<size_t>(n) * 4);
    else
      std::fill(row + x, row + x + n, static_cast<uint32_t>(tile->Uniform));
  }
  row[image.Width()] = row[image.Width() + 1] = row[image.Width() - 1];
}

// The row sums of one source row for every destination column: AccumulateRow
// from zero, or the pixel itself for a column inside one pixel.
void RowSums(const uint32_t* row, const std::vector<TAreaSpan>& columns, TQuad* sums) {
  for (size_t i = 0; i < columns.size(); ++i) {
    const TAreaSpan& s = columns[i];
    int32_t x = s.first;
    TQuad acc = QuadZero();
    // A column inside one pixel takes that pixel at weight 1. Its lead and trail must be ignored,
    // since they do not describe a part of that pixel.
    if (s.whole < 0) {
      QuadAdd(acc, QuadOf(row[x]));
    } else {
      // x moves on only when a pixel has been used. With first 1, lead 0.5, whole 1 and trail 0
      // the sum is half of pixel 1 plus all of pixel 2.
      if (s.lead > 0) QuadAddScaled(acc, QuadOf(row[x++]), s.lead);
      for (int32_t k = 0; k < s.whole; ++k) QuadAdd(acc, QuadOf(row[x++]));
      if (s.trail > 0) QuadAddScaled(acc, QuadOf(row[x]), s.trail);
    }
    sums[i] = acc;
  }
}

// The columns of an enlargement (no column reaches past two pixels): each
// sum is p[first] × w0 + p[second] × w1 with a zero weight for a missing
// end and weight 1 for a column inside one pixel. Adding 0 × p, or adding to
// 0, changes no bit of a sum of non-negative terms, so these are the
// scaler's sums.
struct TNarrowColumns {
  std::vector<int32_t> first, second;
  std::vector<float> w0, w1;
};
bool MakeNarrowColumns(const std::vector<TAreaSpan>& columns, TNarrowColumns& narrow) {
  // One column with a whole pixel in the middle needs three or more reads, so the entire row then
  // falls back to RowSums.
  for (const TAreaSpan& s : columns)
    if (s.whole > 0) return false;
  const size_t n = columns.size();
  narrow.first.resize(n);
  narrow.second.resize(n);
  narrow.w0.resize(n);
  narrow.w1.resize(n);
  for (size_t i = 0; i < n; ++i) {
    const TAreaSpan& s = columns[i];
    narrow.first[i] = s.first;
    if (s.whole < 0) {
      narrow.second[i] = s.first;
      narrow.w0[i] = 1.0f;
      narrow.w1[i] = 0.0f;
    } else {
      // With a lead but no trail this index can lie one past the last pixel. The weight is then 0,
      // but the read still happens, which is why FetchRow adds spare pixels.
      narrow.second[i] = s.first + (s.lead > 0 ? 1 : 0);
      narrow.w0[i] = s.lead > 0 ? s.lead : 0.0f;
      narrow.w1[i] = s.trail > 0 ? s.trail : 0.0f;
    }
  }
  return true;
}
void RowSumsNarrow(const uint32_t* row, const TNarrowColumns& c, TQuad* sums) {
  const size_t n = c.first.size();
  for (size_t i = 0; i < n; ++i) {
    TQuad acc = QuadZero();
    QuadAddScaled(acc, QuadOf(row[c.first[i]]), c.w0[i]);
    QuadAddScaled(acc, QuadOf(row[c.second[i]]), c.w1[i]);
    sums[i] = acc;
  }
}

// The whole of a middle row added pixel by pixel into each column's sum.
void AddMiddleRow(const uint32_t* row, const std::vector<TAreaSpan>& columns, TQuad* acc) {
  // Pixels go straight into the running sum and are not added up per row first. Float addition
  // depends on its order, so a separate row sum could change the last bits and with them a
  // truncated byte.
  for (size_t i = 0; i < columns.size(); ++i) {
    const TAreaSpan& s = columns[i];
    int32_t x = s.first;
    if (s.whole < 0) {
      QuadAdd(acc[i], QuadOf(row[x]));
      continue;
    }
    if (s.lead > 0) QuadAddScaled(acc[i], QuadOf(row[x++]), s.lead);
    for (int32_t k = 0; k < s.whole; ++k) QuadAdd(acc[i], QuadOf(row[x++]));
    if (s.trail > 0) QuadAddScaled(acc[i], QuadOf(row[x]), s.trail);
  }
}

// Rows of a flat band (rows [y0, y1) of the destination rect's columns)
// written into the destination's tiles; a whole unallocated tile whose band
// pixels are all one value only takes that value.
void FlushBand(CBlockVMTC& destination, const TRectXYWH& rect, int32_t y0, int32_t y1,
               const uint32_t* band) {
  // The band must lie within one row of tiles, because the tile row is taken from y0 alone.
  // ScaleBlockRectArea ensures this by flushing at each tile border.
  const int32_t right = rect.x + rect.w;
  for (int32_t tx = rect.x & ~(kTile - 1); tx < right; tx += kTile) {
    TBlockTile* tile = destination.GetTile(tx >> kLayerTileShift, y0 >> kLayerTileShift, false);
    if (!tile) continue;
    // The first and last tile may be covered only in part. With 32-pixel tiles and rect.x 40, tx
    // starts at 32 and x0 is 40, which is column 8 of the tile.
    const int32_t x0 = std::max(tx, rect.x), x1 = std::min(tx + kTile, right);
    const int32_t n = x1 - x0;
    const uint32_t* first = band + (x0 - rect.x);
    // The short cut holds only if the band covers the tile; otherwise the new value would also
    // replace pixels outside the rect.
    if (!tile->Allocated() && destination.RectCoversTile({x0, y0, n, y1 - y0})) {
      const uint32_t v = first[0];
      bool same = true;
      for (int32_t y = 0; y < y1 - y0 && same; ++y) {
        const uint32_t* p = first + static_cast<size_t>(y) * rect.w;
        for (int32_t k = 0; k < n; ++k)
          if (p[k] != v) {
            same = false;
            break;
          }
      }
      if (same) {
        tile->Uniform = v;
        continue;
      }
    }
    // A whole tile is written whole: no need to fill it first.
    const bool whole = destination.RectCoversTile({x0, y0, n, y1 - y0});
    // A tile that cannot be allocated is skipped, and the rest of the band is still written. The
    // caller's TOperation is what reports the failure.
    if (!(whole ? destination.AllocTileForOverwrite(*tile) : destination.AllocTile(*tile))) continue;
    for (int32_t y = y0; y < y1; ++y)
      std::memcpy(CBlockVMTC::TileRowPixels(*tile, y) + (x0 & (kTile - 1)),
                  first + static_cast<size_t>(y - y0) * rect.w, static_cast<size_t>(n) * 4);
  }
}

// The layer-name counter, thumbnail edge and limits of the old manager in a
// new one for a canvas of size.
std::unique_ptr<CLayerMngr> NewManagerLike(const CLayerMngr& layers, const TRasterSize& size) {
  // The thumbnail edge goes in through the constructor and the canvas size is set before any layer
  // is added.
  auto result = std::make_unique<CLayerMngr>(kManagerCapacity, layers.ThumbWidth);
  result->SetCanvasSize(size.Width, size.Height);
  result->NameCounter = layers.NameCounter;
  result->MaxLayers = layers.MaxLayers;
  return result;
}

// Layer i of a new manager, made through NewLayer with the old layer's row,
// density and visibility; null when it cannot be made or lands elsewhere.
CLayerData* AddBuiltLayer(CLayerMngr& result, int32_t i, int64_t w, int64_t h,
                          const CLayerData& from) {
  if (!SideFits(w) || !SideFits(h)) return nullptr;
  const int32_t at = result.NewLayer(i, static_cast<int32_t>(w), static_cast<int32_t>(h),
                                     static_cast<uint32_t>(RowIndex(from.BlendRow())), false,
                                     from.Density, from.Visible);
  // Layer i of the new list has to match layer i of the old one, since BuildManager later copies
  // Current as an index.
  if (at != i) return nullptr;
  return result.Layer(i);
}

// The last steps of a built manager's layer: window, attributes (all with
// keep, else the name), compaction and thumbnail.
void FinishManagerLayer(CLayerData& layer, const CLayerData& from, const TPoint& origin,
                        const TRasterSize& window, bool keepAttributes) {
  // Name is set for both cases. Without keepAttributes the row, density and visibility given to
  // NewLayer remain as well, while link level, alpha protection and dissolve settings are not
  // carried over.
  layer.Name = from.Name;
  if (keepAttributes) layer.AssignAttributes(from);
  layer.WindowX = origin.x;
  layer.WindowY = origin.y;
  layer.WindowWidth = window.Width;
  layer.WindowHeight = window.Height;
  layer.Pixels->CompactTiles();
  layer.ResizeThumbnail();
  layer.UpdateThumbnail();
}

// Builds a manager layer by layer; build(result, i, layer) makes layer i.
template <class Build>
std::unique_ptr<CLayerMngr> BuildManager(const CLayerMngr& layers, const TRasterSize& size,
                                         const char* failure, Build build) {
  // The pointer lives outside the lambda so that it can be cleared after an allocation failure as
  // well as after a failed build. The caller gets a complete manager or null.
  std::unique_ptr<CLayerMngr> result;
  if (!TryAllocate([&] {
        result = NewManagerLike(layers, size);
        for (int32_t i = 0; i < layers.Count(); ++i)
          if (!build(*result, i, *layers.Layer(i))) {
            result.reset();
            break;
          }
        // Current is copied once all layers exist, so it refers to an entry that has been built.
        if (result) result->Current = layers.Current;
      }))
    result.reset();
  // A caller that passes a null message does its own reporting.
  if (!result && failure) DebugLog().Write(failure);
  return result;
}

}  // namespace

// ---- CScaleLayerImage ----------------------------------------------------------------

CScaleLayerImage::CScaleLayerImage(const CBlockVMTC& source, CBlockVMTC& destination)
    : source_(source), destination_(destination) {
  TakeSizes(&source.SizeRef(), &destination.SizeRef());
}

const uint8_t* CScaleLayerImage::SourcePixel(int32_t x, int32_t y) const {
  // The pointer leads to one shared member, so the next call overwrites the pixel. Its bytes have
  // to be used before another sample is asked for.
  sample_ = source_.GetPixelClamped(x, y);
  return reinterpret_cast<const uint8_t*>(&sample_);
}

uint8_t* CScaleLayerImage::DestPixel(int32_t x, int32_t y) const {
  // If no pixel can be had, the write goes to spare_ and is lost, so the scaler needs no null
  // test.
  uint32_t* p = destination_.PixelPtrClamped(x, y);
  return reinterpret_cast<uint8_t*>(p ? p : &spare_);
}

// ---- block operations ---------------------------------------------------------------

void RotatePoint16(TPoint64& point, int32_t sine, int32_t cosine) {
  // Each 16.16 factor drops 8 fraction bits first, so the products are 16.16 again. The point
  // (65536, 0) with sine 65536 and cosine 0 becomes 256 × 256 = 65536 in y and 0 in x, a quarter
  // turn.
  const int64_t s = int64_t{sine} >> 8, c = int64_t{cosine} >> 8;
  const int64_t x = point.x >> 8, y = point.y >> 8;
  point = {c * x - s * y, s * x + c * y};
}

bool RotationFactors(double degrees, int32_t& sine, int32_t& cosine) {
  // NaN and infinity are refused here because casting their products to an integer would be
  // undefined. The outputs are not written in that case.
  if (!std::isfinite(degrees)) return false;
  const double radians = degrees * (3.14159265358979323846 / 180.0);
  // Rounding to nearest makes quarter turns exact: at 90 degrees the cosine, a tiny nonzero
  // double, becomes 0 and the sine 65536.
  sine = static_cast<int32_t>(std::nearbyint(std::sin(radians) * 65536.0));
  cosine = static_cast<int32_t>(std::nearbyint(std::cos(radians) * 65536.0));
  return true;
}

bool RotateBlockBilinear(CBlockVMTC& destination, const CBlockVMTC& source,
                         const TPoint64& destinationCentre, const TPoint64& sourceCentre,
                         int32_t sine, int32_t cosine) {
  if (!destination.IsValid() || !source.IsValid()) return false;
  // RotatePoint16 (v, −sine, cosine) with v = (x·65536 − dcx + 0x8000, …):
  // v ≫ 8 = x·256 + ((0x8000 − dcx) ≫ 8), so the source point is affine in
  // (x, y) with whole-number steps.
  const int64_t c = int64_t{cosine} >> 8, ns = (-int64_t{sine}) >> 8;
  // These are the constant parts of the affine map; the 0x8000 moves from a pixel's corner to its
  // centre. ns was negated before its shift, which matters because the shift rounds down: sine
  // 46341 gives −182, not −181.
  const int64_t ax = (0x8000 - destinationCentre.x) >> 8;
  const int64_t ay = (0x8000 - destinationCentre.y) >> 8;
  auto pointAt = [&](int64_t x, int64_t y, int64_t& fx, int64_t& fy) {
    const int64_t vx = x * 256 + ax, vy = y * 256 + ay;
    fx = sourceCentre.x + c * vx - ns * vy;
    fy = sourceCentre.y + ns * vx + c * vy;
  };
  // The column (row) of the left (top) sample: floor(f − ½), or for a point
  // left of 0 the ceiling (a quirk of the classic walk, kept).
  auto cellOf = [](int64_t f) {
    // o is the position relative to pixel centres. The centre of pixel 1, f = 0x18000, gives cell
    // 1 with no fraction. For f = 0, o is negative and the ceiling gives cell 0, where a floor
    // would give −1.
    const int64_t o = f - 0x8000;
    return (o >= 0 ? o : f + 0x7FFF) >> 16;
  };
  const int64_t sw = source.Width(), sh = source.Height();
  std::vector<uint32_t> footprint;
  CBlockImage::TOperation operation(destination);
  // The tiles are written through their records: a table of its own first.
  if (!destination.OwnTileTable()) return false;
  for (int32_t row = 0; row < destination.TilesDown(); ++row) {
    for (int32_t col = 0; col < destination.TilesAcross(); ++col) {
      TBlockTile* tile = destination.GetTile(col, row, false);
      // Tiles at the right and bottom edge may reach past the image, so the loops run over the
      // visible part.
      const TRectXYWH visible = destination.TileVisibleRect(*tile);
      const int32_t x0 = visible.x, y0 = visible.y;
      const int32_t x1 = x0 + visible.w, y1 = y0 + visible.h;
      // The footprint: the cells of the corners bound those of every pixel
      // (the map is affine and cellOf does not decrease).
      int64_t i0 = INT64_MAX, i1 = INT64_MIN, j0 = INT64_MAX, j1 = INT64_MIN;
      // The corners are those of the last pixels, hence the − 1; the exclusive edges would make
      // the footprint larger than needed.
      for (int64_t y : {int64_t{y0}, int64_t{y1} - 1})
        for (int64_t x : {int64_t{x0}, int64_t{x1} - 1}) {
          int64_t fx, fy;
          pointAt(x, y, fx, fy);
          i0 = std::min(i0, cellOf(fx));
          i1 = std::max(i1, cellOf(fx));
          j0 = std::min(j0, cellOf(fy));
          j1 = std::max(j1, cellOf(fy));
        }
      // Bilinear sampling also reads the next cell to the right and below, so the footprint grows
      // by one column and one row.
      ++i1;
      ++j1;
      // The footprint read flat; whether it holds one value only.
      const int64_t bw = i1 - i0 + 1, bh = j1 - j0 + 1;
      // Inside means that no read leaves the source. Outside means that no read hits it, so the
      // tile gets the outside colour without the source being looked at.
      bool inside = i0 >= 0 && j0 >= 0 && i1 < sw && j1 < sh;
      const bool outside = i1 < 0 || j1 < 0 || i0 >= sw || j0 >= sh;
      bool one = true;
      uint32_t value = kOutside;
      if (!outside) {
        const int64_t ci0 = std::max<int64_t>(i0, 0), ci1 = std::min(i1, sw - 1);
        const int64_t cj0 = std::max<int64_t>(j0, 0), cj1 = std::min(j1, sh - 1);
        // If the footprint hangs over the edge, the outside colour is already part of it, so the
        // first source tile is compared with that colour as well and does not set a new value.
        bool first = inside;
        for (int64_t r = cj0 >> kLayerTileShift; r <= cj1 >> kLayerTileShift && one; ++r)
          for (int64_t q = ci0 >> kLayerTileShift; q <= ci1 >> kLayerTileShift; ++q) {
            // An allocated tile ends the search even if all its pixels are equal, as its pixels
            // are not compared here.
            const TBlockTile* s = source.GetTile(static_cast<int32_t>(q), static_cast<int32_t>(r));
            if (s->Allocated() || (!first && s->Uniform != value)) {
              one = false;
              break;
            }
            value = s->Uniform;
            first = false;
          }
        if (one && !inside && value != kOutside) one = false;
        if (!one) {
          // Everything starts as the outside colour, and only the part within the source is
          // overwritten below. The sampling loop therefore needs no bounds tests.
          footprint.assign(static_cast<size_t>(bw * bh), kOutside);
          for (int64_t r = cj0; r <= cj1; ++r) {
            uint32_t* out = footprint.data() + (r - j0) * bw;
            for (int64_t q = ci0; q <= ci1;) {
              const TBlockTile* s = source.GetTile(static_cast<int32_t>(q >> kLayerTileShift),
                                                   static_cast<int32_t>(r >> kLayerTileShift));
              const int64_t tileX = q & ~int64_t{kTile - 1};
              // Each run stops at the end of the tile, of the footprint or of the source,
              // whichever comes first, so one memcpy or fill handles it.
              const int64_t end = std::min<int64_t>({ci1 + 1, tileX + kTile, sw});
              if (s->Allocated())
                std::memcpy(out + (q - i0),
                            CBlockVMTC::TileRowPixels(*s, static_cast<int32_t>(r)) + (q - tileX),
                            static_cast<size_t>(end - q) * 4);
              else
                std::fill(out + (q - i0), out + (end - i0), static_cast<uint32_t>(s->Uniform));
              q = end;
            }
          }
        }
      }
      // A tile without storage only records the colour, so plain areas cost no pixel memory. One
      // that already has storage is filled further down.
      if (one && !tile->Allocated()) {
        tile->Uniform = value;
        continue;
      }
      // Every visible pixel of the tile is written below.
      if (!destination.AllocTileForOverwrite(*tile)) continue;
      if (one) {
        for (int32_t y = y0; y < y1; ++y) {
          uint32_t* d = CBlockVMTC::TileRowPixels(*tile, y);
          std::fill(d, d + (x1 - x0), value);
        }
        continue;
      }
      for (int32_t y = y0; y < y1; ++y) {
        uint32_t* d = CBlockVMTC::TileRowPixels(*tile, y);
        int64_t fx, fy;
        pointAt(x0, y, fx, fy);
        // One pixel to the right adds a fixed amount to both source coordinates, so the row needs
        // pointAt only for its first pixel. The values are integers, so no error builds up.
        const int64_t stepX = c * 256, stepY = ns * 256;
        for (int32_t x = x0; x < x1; ++x, fx += stepX, fy += stepY) {
          const int64_t ox = fx - 0x8000, oy = fy - 0x8000;
          // The near sample weighs 65536 − the fraction, the far one the
          // fraction (65536 and 0 on a whole position).
          const int64_t fracX = ox & 0xFFFF, fracY = oy & 0xFFFF;
          const int64_t wl = 65536 - fracX, wr = fracX, wt = 65536 - fracY, wb = fracY;
          // The cell is made relative to the footprint, whose rows are bw entries long.
          const int64_t i = cellOf(fx) - i0, j = cellOf(fy) - j0;
          const uint32_t* p = footprint.data() + j * bw + i;
          const int64_t w1 = (wl * wt) >> 16, w2 = (wr * wt) >> 16, w3 = (wl * wb) >> 16;
          // The last weight is the remainder, so the four add up to exactly 65536. With both
          // fractions at 0x5555 the first three are 29127, 14563 and 14563, leaving 7283;
          // computing it like the others gives 7281, and a flat area of 255 would drop to 254.
          const int64_t w4 = 65536 - w1 - w2 - w3;
          // Two channels per 64-bit lane pair, 32 bits apart.
          auto spread = [](uint32_t v, int shift) {
            return uint64_t{(v >> shift) & 0xFF} | (uint64_t{(v >> (shift + 8)) & 0xFF} << 32);
          };
          // The samples are left, right, lower left and lower right. Per channel the weighted sum
          // is at most 255 × 65536 = 0xFF0000, so the low half of each 64-bit word cannot carry
          // into the high half.
          const uint32_t a = p[0], b = p[1], e = p[bw], f = p[bw + 1];
          const uint64_t lo = spread(a, 0) * uint64_t(w1) + spread(b, 0) * uint64_t(w2) +
                              spread(e, 0) * uint64_t(w3) + spread(f, 0) * uint64_t(w4);
          const uint64_t hi = spread(a, 16) * uint64_t(w1) + spread(b, 16) * uint64_t(w2) +
                              spread(e, 16) * uint64_t(w3) + spread(f, 16) * uint64_t(w4);
          auto channel = [](uint64_t v) {
            return static_cast<uint32_t>(std::min<uint64_t>(v & 0xFFFFFFFFu, 0xFF0000) >> 16);
          };
          d[x - x0] = channel(lo) | (channel(lo >> 32) << 8) | (channel(hi) << 16) |
                      (channel(hi >> 32) << 24);
        }
      }
    }
  }
  // The tiles were written directly through their records, so the block's used area has to be
  // brought up to date here.
  destination.UpdateUsedArea();
  return !operation.Failed();
}

bool ScaleBlockRectArea(const CBlockVMTC& source, TRectXYWH sourceRect, CBlockVMTC& destination,
                        TRectXYWH destinationRect, TWorkProgress* progress) {
  constexpr int32_t kMaxSourceSide = 32767;  // 16.16 positions in 32 bits, as CScaleImage
  if (!source.IsValid() || !destination.IsValid()) return false;
  if (source.Width() > kMaxSourceSide || source.Height() > kMaxSourceSide) return false;
  // The rects are passed by value, so clipping does not reach the caller. The steps below come
  // from the clipped sizes, so cutting only one rect changes the scale.
  if (!ClipXYWHToSize(sourceRect, source.SizeRef()) ||
      !ClipXYWHToSize(destinationRect, destination.SizeRef()))
    return false;
  // The step is the source length per destination pixel in 16.16: 3 pixels onto 2 give 0x18000, or
  // 1.5.
  const int32_t stepX = FixedDiv(sourceRect.w, destinationRect.w);
  const int32_t stepY = FixedDiv(sourceRect.h, destinationRect.h);
  return TryAllocateOr(false, [&] {
    std::vector<TAreaSpan> columns, rows;
    AreaSpans(sourceRect.x, stepX, destinationRect.w, source.Width(), columns);
    AreaSpans(sourceRect.y, stepY, destinationRect.h, source.Height(), rows);
    const size_t width = static_cast<size_t>(destinationRect.w);
    // Two spare pixels past the row's end repeat its last one (reads there
    // are clamped into the image).
    std::vector<uint32_t> row(static_cast<size_t>(source.Width()) + 2);
    // Row sums of the last two source rows asked for (an enlargement reads
    // each source row for one or two destination rows).
    struct TSums {
      // Source rows are clamped to 0 or more, so −1 matches no request and marks an empty slot.
      int32_t sourceRow = -1;
      std::vector<TQuad> sums;
    } cache[2];
    TNarrowColumns narrow;
    const bool enlarging = MakeNarrowColumns(columns, narrow);
    int32_t older = 0;
    // On a hit the other slot becomes the next to be replaced, and on a miss the slots swap roles.
    // A top pointer therefore stays valid while the bottom row is fetched; with one slot the
    // second call would overwrite the first.
    auto sumsOf = [&](int32_t y) -> const TQuad* {
      for (int32_t k = 0; k < 2; ++k)
        if (cache[k].sourceRow == y) {
          older = 1 - k;
          return cache[k].sums.data();
        }
      TSums& c = cache[older];
      older ^= 1;
      c.sums.resize(width);
      FetchRow(source, y, row.data());
      if (enlarging)
        RowSumsNarrow(row.data(), narrow, c.sums.data());
      else
        RowSums(row.data(), columns, c.sums.data());
      c.sourceRow = y;
      return c.sums.data();
    };
    // The weights of a row inside one source row: 1 for a column inside one
    // pixel, else the column's extent.
    std::vector<float> single(width), weights(width);
    for (size_t i = 0; i < width; ++i)
      single[i] = columns[i].whole < 0 ? 1.0f : columns[i].extent;
    std::vector<TQuad> acc(width);
    // The band holds up to one tile row of output, so FlushBand sees the rows of a tile together
    // and can spot a single colour.
    std::vector<uint32_t> band(width * kTile);
    CBlockImage::TOperation operation(destination);
    // The first band may be short. With 32-pixel tiles and a rect starting at y 40, rows 40 to 63
    // are flushed first and the next band starts at 64.
    int32_t bandTop = destinationRect.y;
    for (int32_t j = 0; j < destinationRect.h; ++j) {
      if (progress) {
        // A row is counted when the next one starts, and the last one after the loop, which makes
        // destinationRect.h steps in all. On cancel the bands already flushed stay in the
        // destination.
        if (j > 0) progress->StepBy(1);  // the row before
        if (progress->CancelRequested()) return false;
      }
      const int32_t y = destinationRect.y + j;
      const TAreaSpan& r = rows[static_cast<size_t>(j)];
      uint32_t* out = band.data() + static_cast<size_t>(y - bandTop) * width;
      // The area lies inside one source row, so that row's sums are divided by the column weights
      // alone.
      if (r.whole < 0) {
        StoreRow(sumsOf(r.first), single.data(), width, out);
      } else {
        // The top row's sums, the middle rows pixel by pixel, the bottom
        // row's sums: the order of the scaler's additions.
        const TQuad* top = r.lead > 0 ? sumsOf(r.first) : nullptr;
        // Rows from 0.5 to 3.25 have first 0, lead 0.5, whole 2 and trail 0.25. The bottom row is
        // 0 + 1 + 2 = 3, and the middle rows start at 3 − 2 = 1.
        const int32_t bottomRow = r.first + (r.lead > 0 ? 1 : 0) + r.whole;
        if (r.whole == 0) {
          // top × lead + bottom × trail, a missing end weighing 0 (see
          // TNarrowColumns), four pixels at a time.
          const TQuad* bottom = r.trail > 0 ? sumsOf(bottomRow) : nullptr;
          // At least one of the two exists: an area with no whole row, no lead and no trail would
          // be empty, and AreaSpans marks that with −1. The missing one borrows a valid pointer
          // and weighs 0.
          if (!top) top = bottom;
          if (!bottom) bottom = top;
          const float lead = r.lead > 0 ? r.lead : 0.0f, trail = r.trail > 0 ? r.trail : 0.0f;
          size_t i = 0;
          for (; i + 4 <= width; i += 4) {
            TQuad q[4];
            float w[4];
            for (size_t k = 0; k < 4; ++k) {
              q[k] = QuadZero();
              QuadAddScaled(q[k], top[i + k], lead);
              QuadAddScaled(q[k], bottom[i + k], trail);
              // The divisor is the covered area. At 1.5 by 1.5 source pixels it is 2.25, so equal
              // pixels come out unchanged.
              w[k] = single[i + k] * r.extent;
            }
            QuadStore4(q, w, out + i);
          }
          for (; i < width; ++i) {
            TQuad q = QuadZero();
            QuadAddScaled(q, top[i], lead);
            QuadAddScaled(q, bottom[i], trail);
            out[i] = QuadStore(q, single[i] * r.extent, true);
          }
        } else {
          for (size_t i = 0; i < width; ++i) {
            acc[i] = QuadZero();
            if (top) QuadAddScaled(acc[i], top[i], r.lead);
          }
          for (int32_t k = 0, sy = bottomRow - r.whole; k < r.whole; ++k) {
            // Reusing row is fine here, since the cached sums are kept in buffers of their own.
            FetchRow(source, sy++, row.data());
            AddMiddleRow(row.data(), columns, acc.data());
          }
          const TQuad* bottom = r.trail > 0 ? sumsOf(bottomRow) : nullptr;
          for (size_t i = 0; i < width; ++i) {
            if (bottom) QuadAddScaled(acc[i], bottom[i], r.trail);
            weights[i] = single[i] * r.extent;
          }
          StoreRow(acc.data(), weights.data(), width, out);
        }
      }
      // A band ends at a tile border or with the rect.
      if (((y + 1) & (kTile - 1)) == 0 || j + 1 == destinationRect.h) {
        // The band has to be written before bandTop moves, because the output rows are addressed
        // relative to it and the buffer is then reused.
        FlushBand(destination, destinationRect, bandTop, y + 1, band.data());
        bandTop = y + 1;
      }
    }
    if (progress && destinationRect.h > 0) progress->StepBy(1);
    destination.UpdateUsedArea();
    return !operation.Failed();
  });
}

bool ScaleBlockArea(const CBlockVMTC& source, CBlockVMTC& destination, TWorkProgress* progress) {
  // The whole source is mapped onto the whole destination, so the two axes may be scaled by
  // different factors.
  const bool ok = ScaleBlockRectArea(source, source.WholeRect(), destination,
                                     destination.WholeRect(), progress);
  if (ok) destination.CompactTiles();
  return ok;
}

// ---- layer builders -----------------------------------------------------------------

bool TrimmedLayerCopy(const TRasterSize& canvas, CLayerData& layer,
                      std::unique_ptr<CLayerData>& copy) {
  // True with an empty copy means there was nothing to gain, and false means the copy could not be
  // made. Callers have to look at both.
  copy.reset();
  if (!layer.Pixels) return true;
  CBlockVMTC& block = *layer.Pixels;
  // The layer's own block is compacted even if no copy follows, which is why the layer is not
  // const.
  block.CompactTiles();
  // The bounds start as the canvas and only grow. With a canvas 100 wide, WindowX 150 and visible
  // pixels at 120 to 200, the block keeps −30 to 100: 130 columns with the window at 30.
  int64_t l = 0, t = 0, r = canvas.Width, b = canvas.Height;
  TRectLTRB visible;
  if (block.GetVisibleBounds(visible)) {
    l = std::min<int64_t>(int64_t{visible.l} - layer.WindowX, 0);
    t = std::min<int64_t>(int64_t{visible.t} - layer.WindowY, 0);
    r = std::max<int64_t>(int64_t{visible.r} - layer.WindowX, canvas.Width);
    b = std::max<int64_t>(int64_t{visible.b} - layer.WindowY, canvas.Height);
  }
  const int64_t w = r - l, h = b - t;
  // Only a lost row or column of tiles is worth a new block.
  if ((w + kTile - 1) / kTile == block.TilesAcross() && (h + kTile - 1) / kTile == block.TilesDown())
    return true;
  std::unique_ptr<CLayerData> result = NewLayerLike(layer, w, h);
  if (!result) return false;
  // The source rect is in block coordinates: WindowX 150 and l −30 start it at column 120, which
  // lands at 0.
  if (!CopyBlockAt(*result->Pixels, block, 0, 0,
                   {static_cast<int32_t>(layer.WindowX + l), static_cast<int32_t>(layer.WindowY + t),
                    static_cast<int32_t>(w), static_cast<int32_t>(h)}))
    return false;
  FinishLayer(*result, layer, {static_cast<int32_t>(-l), static_cast<int32_t>(-t)}, canvas, true);
  copy = std::move(result);
  return true;
}

bool TrimLayer(const TRasterSize& canvas, std::unique_ptr<CLayerData>& layer) {
  if (!layer) return false;
  std::unique_ptr<CLayerData> copy;
  // False covers a failure as well as nothing to trim; either way the caller's layer stays in
  // place and usable.
  if (!TrimmedLayerCopy(canvas, *layer, copy) || !copy) return false;
  layer = std::move(copy);
  return true;
}

std::unique_ptr<CLayerData> CreateLayerCopyAt(const CLayerData& layer, const TRasterSize& blockSize,
                                              int32_t thumbnailEdge, const TRasterSize& canvas,
                                              const TPoint& origin, const TPoint& destination,
                                              int32_t copyAttributes) {
  if (!layer.Pixels) return nullptr;
  std::unique_ptr<CLayerData> result = NewLayerLike(layer, blockSize.Width, blockSize.Height);
  if (!result ||
      !CopyBlockAt(*result->Pixels, *layer.Pixels, destination.x, destination.y,
                   layer.Pixels->WholeRect()))
    return nullptr;
  // The edge has to be set before FinishLayer, which sizes the thumbnail by it.
  result->ThumbEdge = thumbnailEdge > 0 ? thumbnailEdge : layer.ThumbEdge;
  // With 0 only density, visibility and name are taken over. Any other value copies all
  // attributes, and a positive one also trims the result, so −1 gives full attributes in a block
  // of the requested size.
  if (copyAttributes == 0) {
    result->Density = layer.Density;
    result->Visible = layer.Visible;
    result->Name = layer.Name;
  }
  FinishLayer(*result, layer, origin, {layer.WindowWidth, layer.WindowHeight}, copyAttributes != 0);
  // The result is not tested, since an untrimmed layer is just as valid.
  if (copyAttributes > 0) TrimLayer(canvas, result);
  return result;
}

std::unique_ptr<CLayerData> QuarterTurnLayer(const TRasterSize& canvas, const CLayerData& layer,
                                             bool clockwise) {
  if (!layer.Pixels) return nullptr;
  const int64_t W = canvas.Width, H = canvas.Height;
  const int64_t w = layer.Pixels->Width(), h = layer.Pixels->Height();
  const TBounds64 B = BlockBounds64(layer);
  // c and b become the window origin. In a clockwise turn what hangs below the canvas goes to the
  // left and what hangs to the left goes to the top; the other way round, top goes to the left and
  // right goes to the top.
  int64_t c = clockwise ? B.b - H : layer.WindowY;
  int64_t b = clockwise ? layer.WindowX : B.r - W;
  // The layer turns about the canvas centre while the canvas keeps its shape. For a 200 × 100
  // canvas and a block of the same size, c becomes −50 and b becomes 50.
  c += H / 2 - W / 2;
  b += W / 2 - H / 2;
  // A negative origin would put the window outside the block, so the turned pixels are moved in by
  // that amount and the origin is raised to 0. In the example sx is 50 and the window ends up at
  // (0, 50).
  const int64_t sx = std::max<int64_t>(-c, 0), sy = std::max<int64_t>(-b, 0);
  c = std::max<int64_t>(c, 0);
  b = std::max<int64_t>(b, 0);
  // The block has to hold both the turned pixels at their offset and the window at its origin. In
  // the example that gives 200 × 200, with the pixels in columns 50 to 149.
  int64_t f = std::max({W, h, h + sx});
  int64_t g = std::max({H, w, w + sy});
  f += std::max<int64_t>(W + c - f, 0);
  g += std::max<int64_t>(H + b - g, 0);
  std::unique_ptr<CLayerData> result = NewLayerLike(layer, f, g);
  if (!result ||
      !layer.Pixels->RotateToTiled({static_cast<int32_t>(sx), static_cast<int32_t>(sy)},
                                   *result->Pixels, clockwise))
    return nullptr;
  FinishLayer(*result, layer, {static_cast<int32_t>(c), static_cast<int32_t>(b)}, canvas, true);
  return result;
}

std::unique_ptr<CLayerData> RotateLayerBilinear(const TRasterSize& canvas, const CLayerData& layer,
                                                double degrees) {
  int32_t s, c;
  if (!layer.Pixels || !RotationFactors(degrees, s, c)) return nullptr;
  const int64_t W = canvas.Width, H = canvas.Height;
  // W × 32768 is half the width in 16.16, which keeps the half pixel of an odd width.
  const int64_t cx = W * 32768, cy = H * 32768;
  const TBounds64 B = BlockBounds64(layer);
  int64_t x0 = INT64_MAX, x1 = INT64_MIN, y0 = INT64_MAX, y1 = INT64_MIN;
  // The farthest corners of the turned block bound its content, so the four corners, measured from
  // the canvas centre, are enough.
  for (int64_t y : {B.t, B.b})
    for (int64_t x : {B.l, B.r}) {
      TPoint64 p{x * 65536 - cx, y * 65536 - cy};
      RotatePoint16(p, s, c);
      x0 = std::min(x0, p.x);
      x1 = std::max(x1, p.x);
      y0 = std::min(y0, p.y);
      y1 = std::max(y1, p.y);
    }
  // If the left end stays within the half canvas, the origin is 0. Otherwise it is the overhang: a
  // 100 × 100 layer turned by 45 degrees reaches about 70.7 from the centre, so the origin is 20
  // and the extent 141, both cut to whole pixels.
  auto extent = [](int64_t half, int64_t side, int64_t lo, int64_t hi, int64_t& origin) {
    if (half - (lo < 0 ? -lo : lo) > 0) {
      origin = 0;
      return std::max((half + hi) / 65536, side);
    }
    origin = (-lo - half) / 65536;
    return std::max((hi - lo) / 65536, side);
  };
  int64_t ox = 0, oy = 0;
  int64_t width = extent(cx, W, x0, x1, ox);
  int64_t height = extent(cy, H, y0, y1, oy);
  // The window starts at ox and must still fit, so the block is at least the canvas plus the
  // origin.
  width = std::max(W + ox, width);
  height = std::max(H + oy, height);
  std::unique_ptr<CLayerData> result = NewLayerLike(layer, width, height);
  if (!result) return nullptr;
  // Both centres name the same canvas point, each in the coordinates of its own block, so the
  // picture turns about the middle of the canvas.
  const TPoint64 destinationCentre{cx + ox * 65536, cy + oy * 65536};
  const TPoint64 sourceCentre{cx + int64_t{layer.WindowX} * 65536,
                              cy + int64_t{layer.WindowY} * 65536};
  if (!RotateBlockBilinear(*result->Pixels, *layer.Pixels, destinationCentre, sourceCentre, s, c))
    return nullptr;
  FinishLayer(*result, layer, {static_cast<int32_t>(ox), static_cast<int32_t>(oy)}, canvas, true);
  return result;
}

std::unique_ptr<CLayerData> ScaleLayerTo(const TRasterSize& canvas, const CLayerData& layer,
                                         int32_t width, int32_t height) {
  if (!layer.Pixels || !SideFits(width) || !SideFits(height)) return nullptr;
  const int64_t w = layer.Pixels->Width(), h = layer.Pixels->Height();
  // The window origin is scaled with the content, but the window keeps the canvas size. A block
  // 400 wide scaled to 200 moves WindowX from 100 to 50.
  const int64_t d = int64_t{width} * layer.WindowX / w;
  const int64_t c = int64_t{height} * layer.WindowY / h;
  // There must be room for the window as well as for all scaled pixels. With the canvas 200 wide,
  // the example needs 50 + max(200, 150) = 250 columns, and the last 50 stay neutral.
  const int64_t bw = d + std::max<int64_t>(canvas.Width, width - d);
  const int64_t bh = c + std::max<int64_t>(canvas.Height, height - c);
  std::unique_ptr<CLayerData> result = NewLayerLike(layer, bw, bh);
  if (!result || !ScaleBlockRectArea(*layer.Pixels, layer.Pixels->WholeRect(), *result->Pixels,
                                     {0, 0, width, height}))
    return nullptr;
  FinishLayer(*result, layer, {static_cast<int32_t>(d), static_cast<int32_t>(c)}, canvas, true);
  return result;
}

std::unique_ptr<CLayerData> MaskedLayerCopy(const CLayerData& layer, const CMaskData& mask) {
  return TryAllocateOr(nullptr, [&]() -> std::unique_ptr<CLayerData> {
    auto result = std::make_unique<CLayerData>(layer.Index());
    result->ThumbEdge = layer.ThumbEdge;
    if (!result->InitCopyOf(layer)) return nullptr;
    // The result is ignored because it is also false when the mask misses the block, which leaves
    // a valid, fully transparent copy. Without a mask the copy keeps all its pixels.
    KeepMaskedPart(*result, mask);
    result->Pixels->CompactTiles();
    return result;
  });
}

// ---- layer manager builders -----------------------------------------------------------

std::unique_ptr<CLayerMngr> MakeCroppedLayers(const CLayerMngr& layers, const TRectXYWH& rect) {
  if (!SideFits(rect.w) || !SideFits(rect.h)) return nullptr;
  const TRasterSize size{rect.w, rect.h};
  return BuildManager(layers, size, "makeResizeLayer: Exception!",
                      [&](CLayerMngr& result, int32_t i, const CLayerData& from) {
    CLayerData* layer = AddBuiltLayer(result, i, rect.w, rect.h, from);
    if (!layer || !from.Pixels) return false;
    // Block column 0 lies at canvas −WindowX, and the rect's corner becomes the new origin. With
    // rect.x 30 and WindowX 10 the old block lands at −40, so its column 40 becomes column 0.
    // Pixels outside the rect are cut off.
    if (!CopyBlockAt(*layer->Pixels, *from.Pixels, -int64_t{rect.x} - from.WindowX,
                     -int64_t{rect.y} - from.WindowY, from.Pixels->WholeRect()))
      return false;
    FinishManagerLayer(*layer, from, {0, 0}, size, false);
    return true;
  });
}

std::unique_ptr<CLayerMngr> MakeCanvasSizedLayers(const CLayerMngr& layers, const TPoint& offset,
                                                  const TRasterSize& newSize,
                                                  bool keepAttributes) {
  if (!SideFits(newSize.Width) || !SideFits(newSize.Height)) return nullptr;
  return BuildManager(layers, newSize, "makeResizeLayerEx: Exception!",
                      [&](CLayerMngr& result, int32_t i, const CLayerData& from) {
    if (!from.Pixels) return false;
    const TBounds64 B = BlockBounds64(from);
    // C is the new canvas seen from the old one. An offset of 20 and a new width of 300 span −20
    // to 280.
    const TBounds64 C{-int64_t{offset.x}, -int64_t{offset.y}, int64_t{newSize.Width} - offset.x,
                      int64_t{newSize.Height} - offset.y};
    // The union of old block and new canvas loses no pixels. An old block at 0 to 200 needs a new
    // one at −20 to 280, with its pixels starting at column 20.
    const TBounds64 U{std::min(B.l, C.l), std::min(B.t, C.t), std::max(B.r, C.r),
                      std::max(B.b, C.b)};
    CLayerData* layer = AddBuiltLayer(result, i, U.r - U.l, U.b - U.t, from);
    if (!layer ||
        !CopyBlockAt(*layer->Pixels, *from.Pixels, B.l - U.l, B.t - U.t, from.Pixels->WholeRect()))
      return false;
    // The window origin is the distance from the union's corner to the new canvas, so it is not
    // negative.
    FinishManagerLayer(*layer, from,
                       {static_cast<int32_t>(C.l - U.l), static_cast<int32_t>(C.t - U.t)},
                       newSize, keepAttributes);
    return true;
  });
}

bool ResampledGeometry(const CLayerData& layer, const TRasterSize& newSize,
                       TResampledGeometry& geometry) {
  if (!layer.Pixels || layer.WindowWidth <= 0 || layer.WindowHeight <= 0) return false;
  // The factors come from the canvas window, not from the block, so that the visible part gets
  // exactly the new size and what lies outside it scales along.
  const float fx = static_cast<float>(newSize.Width) / static_cast<float>(layer.WindowWidth);
  const float fy = static_cast<float>(newSize.Height) / static_cast<float>(layer.WindowHeight);
  auto scaled = [](int64_t v, float f) {
    // Adding a half and taking the floor rounds to nearest, with halves going up.
    return static_cast<int64_t>(std::floor(static_cast<double>(v) * f + 0.5));
  };
  // The block holds the new window at least (a rounding cannot make it
  // smaller than the canvas it must show).
  const int64_t bw = std::max<int64_t>(scaled(layer.Pixels->Width(), fx), newSize.Width);
  const int64_t bh = std::max<int64_t>(scaled(layer.Pixels->Height(), fy), newSize.Height);
  if (!SideFits(bw) || !SideFits(bh) || !SideFits(newSize.Width) || !SideFits(newSize.Height))
    return false;
  int64_t ox = scaled(layer.WindowX, fx), oy = scaled(layer.WindowY, fy);
  // An origin that would push the window over the far edge is pulled back: 7 with a window of 10
  // in a block of 16 becomes 6. The outer max keeps it from going below 0.
  ox = std::max<int64_t>(ox - std::max<int64_t>(ox + newSize.Width - bw, 0), 0);
  oy = std::max<int64_t>(oy - std::max<int64_t>(oy + newSize.Height - bh, 0), 0);
  // geometry is written only on success.
  geometry.block = {static_cast<int32_t>(bw), static_cast<int32_t>(bh)};
  geometry.origin = {static_cast<int32_t>(ox), static_cast<int32_t>(oy)};
  return true;
}

std::unique_ptr<CBlockVMTC> ResampleLayerBlock(const CLayerData& layer,
                                               const TResampledGeometry& geometry, int32_t method) {
  if (!layer.Pixels || (method != kResampleSampled && method != kResampleArea)) return nullptr;
  return TryAllocateOr(nullptr, [&]() -> std::unique_ptr<CBlockVMTC> {
    auto block = std::make_unique<CBlockVMTC>(geometry.block.Width, geometry.block.Height);
    if (!block->IsValid() || !block->Fill(BlendRowNeutralColor(layer.BlendRow()) & 0x00FFFFFFu))
      return nullptr;
    // Both methods stretch the whole block onto the new one. The window origin in geometry is not
    // used here and is left for the caller to apply.
    const bool ok = method == kResampleSampled ? layer.Pixels->ResampleTo(*block)
                                               : ScaleBlockArea(*layer.Pixels, *block);
    if (!ok) return nullptr;
    return block;
  });
}

void DropExtraAttributes(CLayerData& layer) {
  // These are the values a newly constructed layer has. Name, density, visibility and blend row
  // are kept.
  layer.SetLinkLevel(0);
  layer.ProtectAlpha = 0;
  layer.Dither = 0;
  layer.DitherDensity = 255;
}

std::unique_ptr<CLayerMngr> MakeResampledLayers(const CLayerMngr& layers, const TRasterSize& newSize,
                                                int32_t method, bool keepAttributes, bool* cancelled) {
  if (method != kResampleSampled && method != kResampleArea) return nullptr;
  // A step for each row of each layer made: the bar moves within a layer.
  int64_t rows = 0;
  // The total comes from the same geometry as the blocks built below, so the steps and the bar's
  // length agree. Layers without usable geometry add nothing.
  for (int32_t i = 0; i < layers.Count(); ++i) {
    TResampledGeometry geometry;
    if (const CLayerData* layer = layers.Layer(i); layer && ResampledGeometry(*layer, newSize, geometry))
      rows += geometry.block.Height;
  }
  // The total is kept at 1 or more, so an empty list does not produce a bar of zero length.
  TWorkProgress progress(static_cast<int>(std::clamp<int64_t>(rows, 1, INT32_MAX)), Text(TextId::ResamplingTitle), "");
  std::unique_ptr<CLayerMngr> made =
      BuildManager(layers, newSize, nullptr, [&](CLayerMngr& result, int32_t i, const CLayerData& from) {
        // Returning false makes BuildManager drop the layers built so far. It has no message to
        // log, because a cancel must be told apart from a failure, which happens below.
        if (progress.CancelRequested()) return false;
        progress.SetDetail(FormatText(TextId::ProcessingDetail, {from.Name}));
        TResampledGeometry geometry;
        if (!ResampledGeometry(from, newSize, geometry)) return false;
        CLayerData* layer = AddBuiltLayer(result, i, geometry.block.Width, geometry.block.Height, from);
        if (!layer) return false;
        const bool ok = method == kResampleSampled ? from.Pixels->ResampleTo(*layer->Pixels, &progress)
                                                   : ScaleBlockArea(*from.Pixels, *layer->Pixels, &progress);
        if (!ok) return false;
        FinishManagerLayer(*layer, from, geometry.origin, newSize, keepAttributes);
        return true;
      });
  // A Cancel that came with the last rows cancels too: the window went at
  // the click.
  if (made && progress.CancelRequested()) made.reset();
  // cancelled is only ever set to true, so the caller has to start it at false. A cancel is not
  // logged as a failure.
  if (progress.Cancelled()) {
    if (cancelled) *cancelled = true;
  } else if (!made) {
    DebugLog().Write("makeZoomLayer: Exception!");
  }
  return made;
}

std::unique_ptr<CLayerMngr> MakeResampledLayersSampled(const CLayerMngr& layers,
                                                       const TRasterSize& newSize,
                                                       bool keepAttributes) {
  // No cancel flag is passed on, so a null result here can mean a cancel or a failure.
  return MakeResampledLayers(layers, newSize, kResampleSampled, keepAttributes);
}

std::unique_ptr<CLayerMngr> MakeResampledLayersArea(const CLayerMngr& layers,
                                                    const TRasterSize& newSize,
                                                    bool keepAttributes) {
  return MakeResampledLayers(layers, newSize, kResampleArea, keepAttributes);
}

// ---- masked pixel operations ----------------------------------------------------------

namespace {

// The canvas rect where the mask's channel and the layer's block meet.
bool MaskMeetsBlock(const CLayerData& layer, const CMaskData& mask, TRectLTRB& meet) {
  // Both rects are in canvas coordinates. meet may have been overwritten even if the result is
  // false.
  if (!layer.Pixels || !mask.HasMask()) return false;
  TRectLTRB block;
  layer.BlockBounds(block);
  mask.MaskBounds(meet);
  return IntersectLTRB(meet, block);
}

}  // namespace

bool ApplyMaskToLayerAlpha(CLayerData& layer, const CMaskData& mask, int32_t mode) {
  TRectLTRB meet;
  TRectLTRB content;
  if (!mask.ContentBounds(content) || !MaskMeetsBlock(layer, mask, meet)) return false;
  if (mode != 0 && mode != 1) return false;
  // Only the pixels under content can change.
  if (!IntersectLTRB(meet, content)) {
    // Content that misses the block is a success with no pixels changed.
    layer.UpdateThumbnail();
    return true;
  }
  CBlockVMTC& block = *layer.Pixels;
  CBlockImage::TOperation operation(block);
  for (int32_t y = meet.t; y < meet.b; ++y)
    for (int32_t x = meet.l; x < meet.r; ++x) {
      const int32_t m = mask.ValueAtCanvas(x, y);
      // Zero and negative mask values leave the pixel as it is.
      if (m <= 0) continue;
      const int32_t bx = x + layer.WindowX, by = y + layer.WindowY;
      const uint32_t p = block.GetPixel(bx, by);
      const uint32_t a = ChannelA(p);
      uint32_t alpha;
      if (m >= 255) {
        alpha = 0;
      } else if (mode == 0) {
        // With alpha 128 and mask 128, mode 0 gives 128 × 127 × 255 / 48641 = 85, while mode 1
        // gives 63. Opaque pixels need their own case, since the general formula would return 255
        // for any mask value. Below 255 the divisor stays positive.
        alpha = a == 255 ? 255u - m
                         : a * (255u - m) * 255u / (65025u - a * static_cast<uint32_t>(m));
      } else {
        alpha = a * (255u - m) / 255u;
      }
      // Unchanged pixels are not written, so tiles the mask does not affect are left alone. The
      // colour survives even at alpha 0.
      if (alpha != a) block.SetPixel(bx, by, (p & 0x00FFFFFFu) | (alpha << 24));
    }
  block.CompactTiles();
  layer.UpdateThumbnail();
  return !operation.Failed();
}

bool KeepMaskedPart(CLayerData& layer, const CMaskData& mask) {
  if (!layer.Pixels || !mask.HasMask()) return false;
  CBlockVMTC& block = *layer.Pixels;
  TRectLTRB used, bounds;
  layer.BlockBounds(bounds);
  // If the mask covers no part of the block, nothing is kept. The layer has then been changed
  // although the result is false.
  if (!mask.UsedBounds(used) || !IntersectLTRB(used, bounds)) {
    block.SetAlpha(0);
    block.CompactTiles();
    layer.UpdateThumbnail();
    return false;
  }
  // Block coordinates from here.
  OffsetLTRB(used, layer.WindowX, layer.WindowY);
  TRectLTRB outside[4];
  // The block minus the used rect splits into at most four rects, which are cleared in bulk. The
  // slow loop then visits only pixels the mask can keep.
  const int32_t n = SubtractLTRB(used, {0, 0, block.Width(), block.Height()}, outside);
  CBlockImage::TOperation operation(block);
  for (int32_t k = 0; k < n; ++k) {
    TRectXYWH r;
    LTRBToXYWH(outside[k], r);
    block.SetAlphaRect(r, 0);
  }
  for (int32_t y = used.t; y < used.b; ++y)
    for (int32_t x = used.l; x < used.r; ++x) {
      // The loop runs in block coordinates, so the window origin is taken off again for the mask.
      // A negative value is treated as 0 and clears the alpha.
      const int32_t v = mask.ValueAtCanvas(x - layer.WindowX, y - layer.WindowY);
      const uint32_t m = v < 0 ? 0u : static_cast<uint32_t>(v);
      const uint32_t p = block.GetPixel(x, y);
      const uint32_t a = MulTab(ChannelA(p), m);
      if (a != ChannelA(p)) block.SetPixel(x, y, (p & 0x00FFFFFFu) | (a << 24));
    }
  block.CompactTiles();
  layer.UpdateThumbnail();
  return !operation.Failed();
}

bool MaskedWrite(CLayerData& layer, const TMTC& image, const TPoint& position,
                 const TRectXYWH& rect, const CMaskData& mask, PixelRoutine routine) {
  if (!layer.Pixels || !image.IsValid() || !routine) return false;
  // The clip moves both the target point and the source rect, so it works on copies. position is
  // in block coordinates, since it is clipped against the block's size.
  TPoint at = position;
  TRectXYWH r = rect;
  if (!ClipBlitRects(layer.Pixels->SizeRef(), {image.Width, image.Height}, at, r)) return false;
  image.Touch(r);
  CBlockVMTC& block = *layer.Pixels;
  CBlockImage::TOperation operation(block);
  for (int32_t y = 0; y < r.h; ++y)
    for (int32_t x = 0; x < r.w; ++x) {
      const int32_t bx = at.x + x, by = at.y + y;
      const int32_t m = mask.ValueAtCanvas(bx - layer.WindowX, by - layer.WindowY);
      if (m <= 0) continue;
      // The mask is tested before the pixel is asked for, so masked-out areas do not touch the
      // tiles. A null pointer skips the pixel, and the operation object supplies the result at the
      // end.
      uint32_t* p = block.PixelPtr(bx, by);
      if (p) routine(p, *PixelAddress32(image, r.x + x, r.y + y), m);
    }
  // The thumbnail is not rendered here, unlike in the two functions above, so the caller has to
  // update it.
  block.CompactTiles();
  return !operation.Failed();
}

bool MaskedBlendWrite(CLayerData& layer, const TMTC& image, const TPoint& position,
                      const TRectXYWH& rect, const CMaskData& mask) {
  return MaskedWrite(layer, image, position, rect, mask, BlendPixel);
}

bool MaskedBlendWriteAlpha(CLayerData& layer, const TMTC& image, const TPoint& position,
                           const TRectXYWH& rect, const CMaskData& mask) {
  return MaskedWrite(layer, image, position, rect, mask,
                     [](uint32_t* pixel, uint32_t colour, int32_t m) {
    BlendPixel(pixel, colour, m);
    // The alpha is replaced by mask times the colour's alpha over 255; the old alpha does not
    // count. Multiplying by 32897 and shifting by 23 divides by 255 without a division: 128 × 200
    // = 25600 gives 100. The largest product, 65025 × 32897, still fits in 32 bits.
    const uint32_t a = (static_cast<uint32_t>(m) * ChannelA(colour) * 32897u) >> 23;
    *pixel = (*pixel & 0x00FFFFFFu) | (a << 24);
  });
}

}  // namespace kp
