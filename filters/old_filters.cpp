/*
 * Replays the older filters on a layer: kernels write the layer's pixels, and players turn the
 * words or record of a packet into such a kernel plus the data to record again. The players hand
 * both to RunOldFilter, which supplies the backup copy, the mask, recording, undo and the way back
 * after a failure. The backup has to exist before the kernel writes, since it serves as the
 * kernel's unfiltered source, as the undo data and as what a failed run is restored from. Most
 * kernels get their rectangle from OldArea and their pixel walk, with mask coverage, from
 * ForEachCovered. ContextKernel adapts kernels that want a filter context instead of a source, a
 * layer and a mask.
 */
#include "filters/old_filters.h"
#include "document/document_texts.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <new>
#include <vector>

#include "document/document_history.h"
#include "document/document_session.h"
#include "document/document_work.h"
#include "document/flow_image.h"
#include "document/layer.h"
#include "document/mask.h"
#include "document/paper_state.h"
#include "document/paper_types.h"
#include "events/event_mngr.h"
#include "filters/adjust.h"
#include "filters/blur.h"
#include "filters/context.h"
#include "filters/filter_commands.h"
#include "filters/filter_helpers.h"
#include "filters/floor.h"
#include "filters/flt4core.h"
#include "filters/old_render.h"
#include "filters/render_params.h"
#include "filters/params.h"
#include "filters/vecmath.h"
#include "raster/blockvmtc.h"
#include "raster/color.h"
#include "raster/desktop.h"
#include "raster/dib.h"
#include "raster/out_of_memory.h"
#include "raster/pixelops.h"

namespace kp {

namespace {

bool Finite(float v) { return std::isfinite(v); }

uint8_t ClampByte(int64_t v) { return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); }

// The parts are not masked, so each must already lie in 0 to 255; a larger one would spill into
// the next channel.
uint32_t Pack(uint32_t b, uint32_t g, uint32_t r, uint32_t a) { return b | (g << 8) | (r << 16) | (a << 24); }
uint32_t ByteAt(uint32_t p, int i) { return (p >> (8 * i)) & 0xFF; }

// The coverage of the older kernels: the mask at the pixel, 255 without one.
struct TOldCoverage {
  const CMaskData* mask;
  TPoint origin;
  bool masked;
  TOldCoverage(const CLayerData& layer, const CMaskData* m)
      : mask(m), origin{layer.WindowX, layer.WindowY}, masked(CMaskData::HasMask(m)) {}
  // The origin is the layer's window position, which MaskCoverage needs to relate layer
  // coordinates to the mask. Whether there is a mask at all is settled once in the constructor,
  // not per pixel.
  int32_t At(int32_t x, int32_t y) const { return masked ? MaskCoverage(mask, origin, x, y) : 255; }
};

// The kernel's area: the affected rectangle, cut to the clip when given
// (which receives the intersection). False when empty.
bool OldArea(const CLayerData& layer, const CMaskData* mask, TRectLTRB* clip, TRectLTRB& area) {
  if (!GetAffectedRect(layer, mask, area)) return false;
  if (clip) {
    if (!IntersectLTRB(area, *clip)) return false;
    *clip = area;
  }
  return true;
}

// fn(x, y, coverage) for the covered pixels of the area, writing through
// the pixel's address; false when a tile could not be had.
template <class Fn>
bool ForEachCovered(CLayerData& layer, const CMaskData* mask, const TRectLTRB& area, Fn&& fn) {
  // Walks row by row from the top left, an order the noise filter depends on for its random
  // sequence. A pixel with coverage 0 never reaches fn. The operation object spans all writes and
  // its Failed decides the result, so after false some pixels may already be changed and the
  // caller has to put them back, as RunOldFilter does.
  CBlockVMTC& pixels = *layer.Pixels;
  const TOldCoverage coverage(layer, mask);
  CBlockImage::TOperation operation(pixels);
  for (int32_t y = area.t; y < area.b; ++y)
    for (int32_t x = area.l; x < area.r; ++x) {
      const int32_t c = coverage.At(x, y);
      if (c == 0) continue;
      fn(x, y, c);
    }
  pixels.UpdateUsedArea();
  return !operation.Failed();
}

// With keepAlpha the pixel goes through BlendPixel, otherwise through BlendPixelLerpAlpha, which
// also takes the new alpha into account. A pixel without an address is skipped; the failure shows
// up in the operation that ForEachCovered holds.
void WritePixel(CBlockVMTC& pixels, int32_t x, int32_t y, uint32_t colour, int32_t coverage, bool keepAlpha) {
  uint32_t* p = pixels.PixelPtr(x, y);
  if (!p) return;
  if (keepAlpha)
    BlendPixel(p, colour, coverage);
  else
    BlendPixelLerpAlpha(p, colour, coverage);
}

// The table applied to red, green and blue of the covered, non-transparent
// pixels of the area.
bool ApplyGlobalLut(CLayerData& layer, const CMaskData* mask, const TRectLTRB& area, const uint8_t table[256]) {
  // Can work in place, without a source copy, because each result depends on its own pixel alone.
  // The old alpha is packed into the new colour, so the table never touches it.
  CBlockVMTC& pixels = *layer.Pixels;
  return ForEachCovered(layer, mask, area, [&](int32_t x, int32_t y, int32_t c) {
    const uint32_t old = pixels.GetPixel(x, y);
    if ((old >> 24) == 0) return;
    const uint32_t colour = Pack(table[ByteAt(old, 0)], table[ByteAt(old, 1)], table[ByteAt(old, 2)], old >> 24);
    if (uint32_t* p = pixels.PixelPtr(x, y)) BlendPixel(p, colour, c);
  });
}

// The alpha-weighted mean of the taps (x + (sx + k·mx) / 65536, y + (sy +
// k·my) / 65536), k = 0 .. n − 1, read clamped from the source; false when
// no tap has alpha.
bool LineTaps(const CBlockVMTC& source, int32_t x, int32_t y, int64_t sx, int64_t sy, int64_t mx, int64_t my,
              int64_t n, uint32_t& out) {
  // Positions are in 1/65536 pixel and the division cuts towards 0, so offsets of −0.5 and 0.5
  // both read the pixel itself. Weighting by alpha keeps the colour of transparent pixels out: an
  // opaque red of 200 and a transparent tap give red 200 with alpha 255 / 2 = 127.
  uint64_t sa = 0, sb = 0, sg = 0, sr = 0;
  for (int64_t k = 0; k < n; ++k) {
    const int64_t px = x + (sx + k * mx) / 65536, py = y + (sy + k * my) / 65536;
    const uint32_t p = source.GetPixelClamped(static_cast<int32_t>(std::clamp<int64_t>(px, INT32_MIN, INT32_MAX)),
                                              static_cast<int32_t>(std::clamp<int64_t>(py, INT32_MIN, INT32_MAX)));
    const uint32_t a = p >> 24;
    sa += a;
    sb += a * ByteAt(p, 0);
    sg += a * ByteAt(p, 1);
    sr += a * ByteAt(p, 2);
  }
  // Must come before the divisions: with no tap, or only transparent ones, sa is 0. The callers
  // then leave the pixel as it is.
  if (sa == 0 || n <= 0) return false;
  out = Pack(uint32_t(sb / sa), uint32_t(sg / sa), uint32_t(sr / sa), uint32_t(sa / uint64_t(n)));
  return true;
}

// Converting a NaN or a double beyond the integer's range is undefined in C++, so those cases are
// answered here: NaN gives 0, values too large or too small a quarter of the limit.
int64_t Trunc64(double v) {
  if (!(v == v)) return 0;
  if (v >= 9.2e18) return INT64_MAX / 4;
  if (v <= -9.2e18) return INT64_MIN / 4;
  return static_cast<int64_t>(v);
}

}  // namespace

// ---- the pixel matrix ----------------------------------------------------------------------

void TPixelMatrix::SetWeights(const float weights[9]) { std::copy(weights, weights + 9, W); }
void TPixelMatrix::SetPixels(const uint32_t pixels[9]) { std::copy(pixels, pixels + 9, P); }

// Weights 3 to 5 go to the pixels above, at and below the centre, and the alpha byte is filtered
// like the colours. With −1, 9, −1 the sum is 7, so a flat 100 stays (900 − 200) / 7 = 100.
uint32_t TPixelMatrix::Evaluate() const {
  float s = W[3] + W[4] + W[5];
  // Weights that cancel out are used unscaled instead of dividing by 0.
  if (s == 0) s = 1;
  uint32_t out = 0;
  for (int i = 0; i < 4; ++i) {
    const float v = (W[3] * float(ByteAt(P[1], i)) + W[4] * float(ByteAt(P[4], i)) + W[5] * float(ByteAt(P[7], i))) / s;
    out |= uint32_t(ClampByte(SaturateToInt32(v))) << (8 * i);
  }
  return out;
}

// The source has to be a separate copy of the pixels: reading neighbours from the layer itself
// would pick up those already filtered. At the border GetPixelClamped repeats the edge pixels, so
// all nine entries are filled.
bool MatrixFilter3x3(const CBlockVMTC& source, CLayerData& layer, const CMaskData* mask, const float weights[9]) {
  TRectLTRB area;
  if (!layer.Pixels || !OldArea(layer, mask, nullptr, area)) return false;
  TPixelMatrix matrix;
  matrix.SetWeights(weights);
  CBlockVMTC& pixels = *layer.Pixels;
  return ForEachCovered(layer, mask, area, [&](int32_t x, int32_t y, int32_t c) {
    uint32_t n[9];
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) n[(dy + 1) * 3 + dx + 1] = source.GetPixelClamped(x + dx, y + dy);
    matrix.SetPixels(n);
    if (uint32_t* p = pixels.PixelPtr(x, y)) BlendPixel(p, matrix.Evaluate(), c);
  });
}

// A pixel of 110 between 100 above and 100 below becomes (990 − 200) / 7, about 113.
bool Flt4SharpOld(const CBlockVMTC& source, CLayerData& layer, const CMaskData* mask) {
  const float w[9] = {-1, -1, -1, -1, 9, -1, -1, -1, -1};
  return MatrixFilter3x3(source, layer, mask, w);
}

// Here the weights used add up to 1, so the same 110 between two 100s becomes 330 − 200 = 130, a
// far stronger step than in Flt4SharpOld.
bool Flt4SharpStrongOld(const CBlockVMTC& source, CLayerData& layer, const CMaskData* mask) {
  const float w[9] = {-1, -1, -1, -1, 3, -1, -1, -1, -1};
  return MatrixFilter3x3(source, layer, mask, w);
}

// ---- blurs along lines ------------------------------------------------------------------------

bool Flt4BlurMoveOld(const CBlockVMTC& source, CLayerData& layer, const CMaskData* mask, bool keepAlpha,
                     float angle, float distance) {
  TRectLTRB area;
  if (!Finite(angle) || !Finite(distance) || !layer.Pixels || !OldArea(layer, mask, nullptr, area)) return false;
  // The taps run along the angle, taken in radians, from +distance to −distance around the pixel.
  // For angle 0 and distance 3 the first lies at +3, the step is −2/3 and there are 3 × 3 + 1 = 10
  // taps, so the last one lands at 3 − 9 × 2/3 = −3.
  const float e = static_cast<float>(std::cos(double(angle)) * distance);
  const float f = static_cast<float>(std::sin(double(angle)) * distance);
  int64_t sx = Trunc64(double(e) * 65536), sy = Trunc64(double(f) * 65536), mx = 0, my = 0;
  // The step divides by the distance: at 0 the one tap lies at the pixel.
  if (distance != 0) {
    mx = Trunc64((double(-e) - e) / distance / 3 * 65536);
    my = Trunc64((double(-f) - f) / distance / 3 * 65536);
  }
  const int64_t t = Trunc64(3.0 * distance);
  // A count below 0 becomes no taps at all, which leaves the pixels unchanged; the upper cap
  // bounds the work per pixel. Tap count and step belong together: changing one alone shifts the
  // far end of the line.
  const int64_t n = t < 0 ? 0 : std::min<int64_t>(t, 1 << 20) + 1;
  CBlockVMTC& pixels = *layer.Pixels;
  return ForEachCovered(layer, mask, area, [&](int32_t x, int32_t y, int32_t c) {
    uint32_t colour;
    if (LineTaps(source, x, y, sx, sy, mx, my, n, colour)) WritePixel(pixels, x, y, colour, c, keepAlpha);
  });
}

bool Flt4BlurZoomOld(const CBlockVMTC& source, CLayerData& layer, const CMaskData* mask, bool keepAlpha,
                     int32_t centreY, int32_t centreX, float amount) {
  TRectLTRB area;
  if (!Finite(amount) || !layer.Pixels || !OldArea(layer, mask, nullptr, area)) return false;
  // The amount is measured against half the block's diagonal, so the blur grows with the distance
  // from the centre and scales with the layer's size.
  const int32_t hw = layer.Pixels->Width() / 2, hh = layer.Pixels->Height() / 2;
  // Both divisions of the walk: an amount of 0 or a one-pixel layer has
  // no line to spread along.
  if (amount == 0 || (hw == 0 && hh == 0)) return true;
  // For a block of 600 × 800 the half diagonal is 500, so amount 50 gives h = 0.1. A pixel 200 to
  // the right of the centre then gets s = 200 × 0.1 / 2 = 10: its taps run from −10 to +10 pixels
  // in 2 × 50 = 100 steps of 0.2.
  const float h = static_cast<float>(amount / static_cast<float>(std::sqrt(double(hw) * hw + double(hh) * hh)));
  const int64_t t = Trunc64(2.0 * amount);
  const int64_t n = t < 0 ? 0 : std::min<int64_t>(t, 1 << 20) + 1;
  CBlockVMTC& pixels = *layer.Pixels;
  return ForEachCovered(layer, mask, area, [&](int32_t x, int32_t y, int32_t c) {
    // The subtraction is done in 64 bits because the centre comes straight from the packet and may
    // lie far outside the layer. At the centre itself start and step are 0 and all taps read the
    // same pixel.
    const float l = static_cast<float>(h * static_cast<float>(int64_t{y} - centreY) / 2);
    const int64_t sy = Trunc64(double(-l) * 65536), my = Trunc64(double(l) * 2 / amount / 2 * 65536);
    const float s = static_cast<float>(static_cast<float>(int64_t{x} - centreX) * h / 2);
    const int64_t sx = Trunc64(double(-s) * 65536), mx = Trunc64(double(s) * 2 / amount / 2 * 65536);
    uint32_t colour;
    if (LineTaps(source, x, y, sx, sy, mx, my, n, colour)) WritePixel(pixels, x, y, colour, c, keepAlpha);
  });
}

// ---- noise and mosaic ----------------------------------------------------------------------------

bool Flt4NoiseOld(const CBlockVMTC& source, CLayerData& layer, const CMaskData* mask, TRectLTRB* clip,
                  uint32_t seed, bool gray, int32_t amount) {
  TRectLTRB area;
  if (!layer.Pixels || !OldArea(layer, mask, clip, area)) return false;
  // The generator is seeded once per run and drawn from inside the walk, so a pixel's noise
  // depends on how many drawn and covered pixels came before it. The same seed, area, mask and
  // layer are needed to get the same picture again.
  TSharedRandom random;
  random.Seed(seed);
  const int32_t half = amount / 2;
  CBlockVMTC& pixels = *layer.Pixels;
  const uint32_t n = static_cast<uint32_t>(amount);
  return ForEachCovered(layer, mask, area, [&](int32_t x, int32_t y, int32_t c) {
    if ((pixels.GetPixel(x, y) >> 24) == 0) return;  // skipped undrawn
    // Red is drawn first, then green, then blue; another order would give other colours for the
    // same seed. Subtracting half the amount centres the noise around 0, and a gray run uses one
    // draw for all three channels.
    const int32_t dr = int32_t(random.NextRandomBelow(n)) - half;
    int32_t dg = dr, db = dr;
    if (!gray) {
      dg = int32_t(random.NextRandomBelow(n)) - half;
      db = int32_t(random.NextRandomBelow(n)) - half;
    }
    const uint32_t s = source.GetPixel(x, y);
    // The noise is added to the source pixel, while the test for transparency above looks at the
    // layer. Alpha is taken over unchanged.
    const uint32_t colour = Pack(ClampByte(int64_t(ByteAt(s, 0)) + db), ClampByte(int64_t(ByteAt(s, 1)) + dg),
                                 ClampByte(int64_t(ByteAt(s, 2)) + dr), s >> 24);
    if (uint32_t* p = pixels.PixelPtr(x, y)) BlendPixel(p, colour, c);
  });
}

bool Flt4MosaicOld(const CBlockVMTC& source, CLayerData& layer, const CMaskData* mask, TRectLTRB* clip,
                   bool keepAlpha, int32_t cell) {
  // A cell of 1 would change nothing and 0 would divide by 0 below, so both count as failure.
  if (cell <= 1 || !layer.Pixels) return false;
  TRectLTRB area;
  if (!GetAffectedRect(layer, mask, area)) return false;
  if (clip && !IntersectLTRB(area, *clip)) return false;
  // The grid starts at the block's corner, not at the area's, so cells line up whatever the area
  // is. The right and bottom edges are exclusive, hence the − 1: an area from 10 to 25 with cell 8
  // covers columns 10 / 8 = 1 to 24 / 8 = 3.
  const int32_t c0 = area.l / cell, c1 = (area.r - 1) / cell, r0 = area.t / cell, r1 = (area.b - 1) / cell;
  if (clip) *clip = {cell * c0, cell * r0, cell * (c1 + 1) - 1, cell * (r1 + 1) - 1};
  CBlockVMTC& pixels = *layer.Pixels;
  const TOldCoverage coverage(layer, mask);
  CBlockImage::TOperation operation(pixels);
  const uint64_t cellArea = uint64_t(cell) * uint64_t(cell);
  for (int32_t row = r0; row <= r1; ++row)
    for (int32_t col = c0; col <= c1; ++col) {
      // A cell is averaged as a whole even where it sticks out of the area or the block; beyond
      // the block the clamped read repeats the edge pixels. The 64-bit coordinates keep the last
      // cell's end from overflowing.
      const int64_t x0 = int64_t{col} * cell, y0 = int64_t{row} * cell;
      uint64_t sa = 0, sb = 0, sg = 0, sr = 0;
      for (int64_t y = y0; y < y0 + cell; ++y)
        for (int64_t x = x0; x < x0 + cell; ++x) {
          const uint32_t p = source.GetPixelClamped(int32_t(std::min<int64_t>(x, INT32_MAX)),
                                                    int32_t(std::min<int64_t>(y, INT32_MAX)));
          const uint32_t a = p >> 24;
          sa += a;
          sb += a * ByteAt(p, 0);
          sg += a * ByteAt(p, 1);
          sr += a * ByteAt(p, 2);
        }
      // A wholly transparent cell has no colour to spread, and sa is the divisor below; its pixels
      // stay as they are.
      if (sa == 0) continue;
      // The colour is weighted by alpha, but the alpha is the plain mean over the cell: one opaque
      // pixel in a 2 × 2 cell keeps its colour and gives alpha 255 / 4 = 63.
      const uint32_t colour = Pack(uint32_t(sb / sa), uint32_t(sg / sa), uint32_t(sr / sa), uint32_t(sa / cellArea));
      for (int64_t y = y0; y < y0 + cell; ++y)
        for (int64_t x = x0; x < x0 + cell; ++x) {
          const int32_t xi = int32_t(std::min<int64_t>(x, INT32_MAX)), yi = int32_t(std::min<int64_t>(y, INT32_MAX));
          // The whole cell is written, including parts outside the affected rectangle, so the
          // mask's coverage is what holds the effect back here.
          const int32_t cv = coverage.At(xi, yi);
          if (cv == 0) continue;
          // Addresses beyond the block are clamped into it, as the older
          // walk did.
          uint32_t* p = pixels.PixelPtrClamped(xi, yi);
          if (!p) continue;
          if (keepAlpha)
            BlendPixel(p, colour, cv);
          else
            BlendPixelLerpAlpha(p, colour, cv);
        }
    }
  pixels.UpdateUsedArea();
  return !operation.Failed();
}

// ---- the table filters ----------------------------------------------------------------------------

void LevelsOldTable(int32_t low, int32_t outHigh, int32_t outLow, int32_t high, int32_t mid, uint8_t table[256]) {
  // The midpoint is sent to 0.5, with a straight line on each side, and the result is stretched
  // over the output range. With low 0, mid 50, high 200 and output 0 to 200, input 25 gives 0.25
  // and so 50, input 125 gives 0.75 and so 150.
  for (int32_t i = 0; i < 256; ++i) {
    const int32_t g = std::min(std::max(i, low), high);
    float f;
    // A segment without length (mid = low, high = mid) gives its end
    // instead of dividing by 0.
    if (g < mid)
      f = mid == low ? 0.5f : static_cast<float>(float(g - low) / float(mid - low) * 0.5f);
    else
      f = high == mid ? 1.0f : static_cast<float>(float(g - mid) / float(high - mid) * 0.5f + 0.5f);
    // An output high below the output low gives a negative span and so a falling table. The sum is
    // formed in 64 bits because both ends come from the packet unchecked; ClampByte then brings it
    // into range.
    const int64_t v = int64_t{SaturateToInt32(float(outHigh - outLow) * f)} + outLow;
    table[i] = ClampByte(v);
  }
}

void PosterOldTable(int32_t levels, uint8_t table[256]) {
  // v is the output of the current band and b the input where the band began. With 4 levels a band
  // is 63.75 wide and the output rises by 85: entries 0 to 64 give 0, 65 to 128 give 85, 129 to
  // 192 give 170 and the rest 255.
  float v = 0, b = 0;
  // The rise divides by levels − 1, so levels must be at least 2, which Flt4PosterOld checks
  // before calling.
  const float step = static_cast<float>(255.0 / levels), rise = static_cast<float>(255.0 / (levels - 1));
  for (int32_t i = 0; i < 256; ++i) {
    // Stored before the band test, so a new band takes effect one entry after its limit is
    // reached. The cap matters for rounding and for a rise past the last level.
    table[i] = static_cast<uint8_t>(std::min(SaturateToInt32(v), 255));
    if (float(i) >= static_cast<float>(step + b)) {
      v = static_cast<float>(v + rise);
      b = static_cast<float>(step + b);
    }
  }
}

bool Flt4LevelsOld(CLayerData& layer, const CMaskData* mask, TRectLTRB* clip, int32_t low, int32_t outHigh,
                   int32_t outLow, int32_t high, int32_t mid) {
  TRectLTRB area;
  if (!layer.Pixels || !OldArea(layer, mask, clip, area)) return false;
  uint8_t table[256];
  LevelsOldTable(low, outHigh, outLow, high, mid, table);
  return ApplyGlobalLut(layer, mask, area, table);
}

bool Flt4ContrastOld(CLayerData& layer, const CMaskData* mask, TRectLTRB* clip, int32_t contrast,
                     int32_t brightness) {
  TRectLTRB area;
  if (!layer.Pixels || !OldArea(layer, mask, clip, area)) return false;
  float d[256];
  // ContrastOffsets fills one offset per input level, on a scale where 1 is full brightness; it is
  // added to the level and the sum is clamped before going back to 0 to 255.
  ContrastOffsets(brightness, contrast, d);
  uint8_t table[256];
  for (int32_t l = 0; l < 256; ++l) {
    const float v = std::clamp(static_cast<float>(float(l) / 255.0f + d[l]), 0.0f, 1.0f);
    table[l] = ClampByte(SaturateToInt32(v * 255.0f));
  }
  return ApplyGlobalLut(layer, mask, area, table);
}

bool Flt4PosterOld(CLayerData& layer, const CMaskData* mask, TRectLTRB* clip, int32_t levels) {
  // Checked before anything is touched: one level would make the table's rise divide by 0.
  if (levels < 2 || levels > 254) return false;
  TRectLTRB area;
  if (!layer.Pixels || !OldArea(layer, mask, clip, area)) return false;
  uint8_t table[256];
  PosterOldTable(levels, table);
  return ApplyGlobalLut(layer, mask, area, table);
}

bool Flt4HLSOld(CLayerData& layer, const CMaskData* mask, TRectLTRB* clip, int32_t hue, int32_t lightness,
                int32_t saturation) {
  TRectLTRB area;
  if (!layer.Pixels || !OldArea(layer, mask, clip, area)) return false;
  // Both tables are indexed by a whole value from 0 to 255 and hold the replacement in 1/65536
  // units, the scale in which hue, saturation and lightness are carried in THSLColor here.
  int32_t sat[256], light[256];
  const int32_t s = SaturateToInt32(saturation * 2.55);
  if (s < 0) {
    // Lowering saturation scales all entries alike: s = −128 turns the full entry 255 into 128.
    for (int32_t i = 0; i < 256; ++i) sat[i] = SaturateToInt32(double(s + 256) * i / 255 * 65536);
  } else {
    // Raising it stretches the entries up to b over the full range and pins the rest at the
    // maximum: s = 56 gives b = 200, so entry 100 becomes 127.5 and entries above 200 become 255.
    // If s reaches 256, b is no longer positive and everything is pinned, which avoids the
    // division.
    const int32_t b = 256 - s;
    for (int32_t i = 0; i < 256; ++i)
      sat[i] = i <= std::min(b, 255) && b > 0 ? SaturateToInt32(double(i) * 255 / b * 65536) : 255 * 65536;
  }
  // Starts as the identity; LightnessTableCurve then works the lightness into it.
  for (int32_t i = 0; i < 256; ++i) light[i] = i << 16;
  LightnessTableCurve(lightness, light);
  // The hue turn, folded here (the conversion back folds any hue alike).
  const int64_t turn = (int64_t{hue} * 65536) % kHue360;
  CBlockVMTC& pixels = *layer.Pixels;
  return ForEachCovered(layer, mask, area, [&](int32_t x, int32_t y, int32_t c) {
    const uint32_t old = pixels.GetPixel(x, y);
    if ((old >> 24) == 0) return;
    // RGBToHSL wants red in the lowest byte, while the pixel has blue there, so the two are
    // swapped. HSLToRGB likewise returns red first, which is why out is packed in reverse below.
    const uint32_t rgb = ByteAt(old, 2) | (ByteAt(old, 1) << 8) | (ByteAt(old, 0) << 16);
    THSLColor hsl = RGBToHSL(rgb);
    // The remainder of a negative turn is negative in C++, so a full circle is added before
    // folding to keep the hue from going below 0.
    hsl.H = static_cast<int32_t>((int64_t{hsl.H} + turn + kHue360) % kHue360);
    hsl.S = sat[std::clamp(hsl.S >> 16, 0, 255)];
    hsl.L = light[std::clamp(hsl.L >> 16, 0, 255)];
    uint8_t out[3];
    HSLToRGB(hsl, out);
    if (uint32_t* p = pixels.PixelPtr(x, y)) BlendPixel(p, Pack(out[2], out[1], out[0], old >> 24), c);
  });
}

bool Flt4GrayOld(CLayerData& layer, const CMaskData* mask) {
  TRectLTRB area;
  if (!layer.Pixels || !OldArea(layer, mask, nullptr, area)) return false;
  CBlockVMTC& pixels = *layer.Pixels;
  return ForEachCovered(layer, mask, area, [&](int32_t x, int32_t y, int32_t c) {
    const uint32_t old = pixels.GetPixel(x, y);
    if ((old >> 24) == 0) return;
    // One gray value goes into all three channels and the old alpha is kept, so only the colour is
    // lost.
    const uint32_t g = GrayOfPixel(&old);
    if (uint32_t* p = pixels.PixelPtr(x, y)) BlendPixel(p, Pack(g, g, g, old >> 24), c);
  });
}

// ---- the first Gaussian, twirl, emboss, wave, custom sharpen ---------------------------

bool OldGaussKernel(const CBlockVMTC& source, CLayerData& layer, const CMaskData* mask, float sigma) {
  if (!Finite(sigma) || !layer.Pixels) return false;
  TRectLTRB area;
  if (!OldArea(layer, mask, nullptr, area)) return false;
  CBlockVMTC& pixels = *layer.Pixels;
  // No radius means no blur: the layer simply gets the source's pixels, without regard to area or
  // mask.
  if (sigma <= 0) return pixels.CopyFrom(source);
  const int32_t W = pixels.Width(), H = pixels.Height();
  std::vector<float> horizontal(static_cast<size_t>(W)), vertical(static_cast<size_t>(H));
  int32_t rx = 0, ry = 0;
  // The two kernels are as long as the block is wide and high, with their centres at W / 2 and H /
  // 2, and rx and ry receive how far each one reaches. The blur then runs as a vertical pass into
  // inter and a horizontal pass from there into the layer.
  GaussKernelFloat(horizontal.data(), vertical.data(), W, sigma, H, rx, ry);
  // The intermediate covers (0, area top) .. (area right, area bottom);
  // what the vertical pass leaves unwritten reads as transparent white.
  TMTC inter;
  const int32_t iw = area.r, ih = area.b - area.t;
  // Thrown rather than returned, so that running out of memory is told apart from a refusal;
  // RunOldFilter catches it, restores the layer and throws it on.
  if (!inter.Resize(iw, ih)) throw std::bad_alloc();
  inter.Fill(0x00FFFFFFu);
  // Collects one weighted mean. Colour is weighted by kernel and alpha and divided by t, while the
  // resulting alpha is the plain average s / n without kernel weights. Two taps of equal weight,
  // one opaque and one transparent, thus give the opaque colour with alpha 127.
  struct Sums {
    double m = 0, t = 0, b = 0, g = 0, r = 0, s = 0;
    int32_t n = 0;
    void Add(double w, uint32_t p) {
      const double a = p >> 24;
      m += w;
      t += w * a;
      b += a * w * ByteAt(p, 0);
      g += a * w * ByteAt(p, 1);
      r += a * w * ByteAt(p, 2);
      s += a;
      ++n;
    }
    bool Result(uint32_t& out) const {
      // Without weight, alpha or taps there is no mean. If the opaque taps all have weight 0, t is
      // 0 as well and the 0 / 0 comes out as 0 through Trunc64.
      if (m == 0 || s == 0 || n == 0) return false;
      out = Pack(ClampByte(Trunc64(b / t)), ClampByte(Trunc64(g / t)), ClampByte(Trunc64(r / t)),
                 ClampByte(Trunc64(s / n)));
      return true;
    }
  };
  for (int32_t y = area.t; y < area.b; ++y)
    for (int32_t x = area.l; x < area.r; ++x) {
      Sums sums;
      for (int32_t k = -ry; k <= ry; ++k) {
        const int32_t pos = H / 2 + k, row = y + k;
        // Taps beyond the kernel or the block are left out, not counted as transparent, so the
        // mean is formed from what remains and the picture does not fade at the border.
        if (pos < 0 || pos >= H || row < 0 || row >= H) continue;
        sums.Add(vertical[size_t(pos)], source.GetPixel(x, row));
      }
      uint32_t out;
      if (sums.Result(out)) *PixelAddress32(inter, x, y - area.t) = out;
    }
  const bool keep = layer.ProtectAlpha != 0;
  return ForEachCovered(layer, mask, area, [&](int32_t x, int32_t y, int32_t c) {
    Sums sums;
    for (int32_t j = -rx; j <= rx; ++j) {
      const int32_t pos = W / 2 + j, col = x + j;
      // The intermediate ends at the area's right edge, so columns past it are skipped. Columns
      // left of the area do exist in it but hold only the transparent fill: they add no colour,
      // yet they count in n and lower the alpha.
      if (pos < 0 || pos >= W || col < 0 || col >= W || col >= iw) continue;
      sums.Add(horizontal[size_t(pos)], inter.GetPixel(col, y - area.t));
    }
    uint32_t out;
    if (sums.Result(out)) WritePixel(pixels, x, y, out, c, keep);
  });
}

namespace {
// Step 4 of the twirl and the wave: the sample blended by the coverage when
// the layer protects its alpha, else put in place of the pixel.
void PutSample(const CBlockVMTC& source, CBlockVMTC& pixels, bool keep, int32_t x, int32_t y, int64_t sx, int64_t sy,
               int32_t c) {
  // The callers work in 64 bits; clamping instead of cutting off bits keeps a far position on its
  // own side of the picture.
  const int32_t X = static_cast<int32_t>(std::clamp<int64_t>(sx, INT32_MIN, INT32_MAX));
  const int32_t Y = static_cast<int32_t>(std::clamp<int64_t>(sy, INT32_MIN, INT32_MAX));
  if (keep) {
    if (uint32_t* p = pixels.PixelPtr(x, y)) BlendPixel(p, SampleBlockBilinear(source, X, Y, true), c);
  } else {
    SampleBlockBilinearInto(source, pixels, x, y, X, Y);
  }
}
}  // namespace

bool OldTwirlKernel(const CBlockVMTC& source, CLayerData& layer, const CMaskData* mask, float centreY,
                    float centreX, bool circle, float turns) {
  if (!Finite(centreY) || !Finite(centreX) || !Finite(turns) || !layer.Pixels) return false;
  TRectLTRB area;
  if (!OldArea(layer, mask, nullptr, area)) return false;
  CBlockVMTC& pixels = *layer.Pixels;
  // The layer starts as the source, because pixels outside the twirl's radius are never written
  // below.
  if (!pixels.CopyFrom(source)) return false;
  if (turns == 0) return true;
  const int32_t W = pixels.Width(), H = pixels.Height();
  const int32_t cx = SaturateToInt32(double(W) * centreX), cy = SaturateToInt32(double(H) * centreY);
  // u and v are the distances from the centre to the farther vertical and horizontal edge: for a
  // width of 400 and cx = 100, u = 200 + 100 = 300. A circular twirl ends at the smaller of the
  // two, the other kind at the farthest corner.
  const int64_t u = W / 2 + std::llabs(int64_t{cx} - W / 2), v = H / 2 + std::llabs(int64_t{cy} - H / 2);
  const int64_t w = std::min(2 * u, 2 * v) / 2;
  const float D = circle ? static_cast<float>(w) : static_cast<float>(std::sqrt(double(u) * u + double(v) * v));
  const float turn = static_cast<float>(turns * 6.28318f);
  const bool keep = layer.ProtectAlpha != 0;
  return ForEachCovered(layer, mask, area, [&](int32_t x, int32_t y, int32_t c) {
    // Cheap test against the circle's bounding square, ahead of the square root that Length needs.
    if (circle && (std::llabs(int64_t{cx} - x) >= w || std::llabs(int64_t{cy} - y) >= w)) return;
    TVector2 vec{static_cast<float>(int64_t{x} - cx), static_cast<float>(int64_t{y} - cy)};
    const float L = vec.Length();
    // Also guards the division by D: with D = 0 no length is smaller, so nothing is written.
    if (!(L < D)) return;
    // The turn is full at the centre and fades to nothing at D. With half a turn asked for, a
    // pixel at L = D / 2 is rotated by a quarter of a circle. The rotated point is where the
    // colour is read from, so each target pixel gets exactly one sample and no holes appear.
    vec.Rotate(static_cast<float>(turn * static_cast<float>(1 - static_cast<float>(L / D))));
    const double px = double(vec.X) + cx, py = double(vec.Y) + cy;
    PutSample(source, pixels, keep, x, y, Trunc64(px * 65536), Trunc64(py * 65536), c);
  });
}

bool OldWaveKernel(const CBlockVMTC& source, CLayerData& layer, const CMaskData* mask, float phase,
                   float verticalFrequency, float horizontalFrequency, float verticalAmplitude,
                   float horizontalAmplitude) {
  for (float f : {phase, verticalFrequency, horizontalFrequency, verticalAmplitude, horizontalAmplitude})
    if (!Finite(f)) return false;
  if (!layer.Pixels) return false;
  TRectLTRB area;
  if (!OldArea(layer, mask, nullptr, area)) return false;
  CBlockVMTC& pixels = *layer.Pixels;
  // A direction counts as still when its frequency or its amplitude is 0. If both are still, the
  // source is copied and the tables are not needed.
  if (horizontalFrequency * horizontalAmplitude == 0 && verticalFrequency * verticalAmplitude == 0)
    return pixels.CopyFrom(source);
  const int32_t W = pixels.Width(), H = pixels.Height();
  const size_t w = static_cast<size_t>(W), h = static_cast<size_t>(H);
  // Each offset depends on the column alone or on the row alone, so both are worked out
  // beforehand: cxo and cyo are the x and y shift for a column, rxo and ryo for a row. That takes
  // W + H sines and cosines instead of one set per pixel.
  std::vector<int32_t> cxo(w), cyo(w), rxo(h), ryo(h);
  for (int32_t x = 0; x < W; ++x) {
    // The block's width makes one full circle, and the phase is added before the multiplication,
    // so the frequency scales it too.
    const float theta = horizontalFrequency * (phase + static_cast<float>(double(x) / W * 2 * 3.14159));
    cxo[size_t(x)] = SaturateToInt32(horizontalAmplitude * std::cos(double(theta)) * 65536);
    cyo[size_t(x)] = SaturateToInt32(horizontalAmplitude * std::sin(double(theta)) * 65536);
  }
  for (int32_t y = 0; y < H; ++y) {
    const float theta = verticalFrequency * (phase + static_cast<float>(double(y) / H * 2 * 3.14159));
    rxo[size_t(y)] = SaturateToInt32(verticalAmplitude * std::cos(double(theta)) * 65536);
    ryo[size_t(y)] = SaturateToInt32(verticalAmplitude * std::sin(double(theta)) * 65536);
  }
  const bool keep = layer.ProtectAlpha != 0;
  return ForEachCovered(layer, mask, area, [&](int32_t x, int32_t y, int32_t c) {
    // A pixel's shift is the sum of its column's and its row's. The 64-bit product matters because
    // x × 65536 no longer fits 32 bits from x = 32768 on.
    const int64_t X = int64_t{x} * 65536 + cxo[size_t(x)] + rxo[size_t(y)];
    const int64_t Y = int64_t{y} * 65536 + cyo[size_t(x)] + ryo[size_t(y)];
    PutSample(source, pixels, keep, x, y, X, Y, c);
  });
}

bool OldEmbossKernel(const CBlockVMTC& source, CLayerData& layer, const CMaskData* mask, float distance,
                     float angle) {
  if (!Finite(distance) || !Finite(angle) || !layer.Pixels) return false;
  TRectLTRB area;
  if (!OldArea(layer, mask, nullptr, area)) return false;
  CBlockVMTC& pixels = *layer.Pixels;
  if (distance <= 0) return pixels.CopyFrom(source);
  // Half of the sampling line: a step of the given distance, turned by the angle. One sample is
  // taken on each side of the pixel.
  TVector2 v{0, 1};
  v.Rotate(angle);
  v.Scale(distance);
  return ForEachCovered(layer, mask, area, [&](int32_t x, int32_t y, int32_t c) {
    const auto at = [](double p) { return SaturateToInt32(p * 65536); };
    const uint32_t a = SampleBlockBilinear(source, at(double(x) - v.X), at(double(y) - v.Y), true);
    const uint32_t b = SampleBlockBilinear(source, at(double(x) + v.X), at(double(y) + v.Y), true);
    // Alpha is the mean of both samples; each colour is 128 plus half their difference. A flat
    // area therefore becomes 128, and samples of 200 and 100 give 128 + 50 = 178.
    uint32_t out = ((ByteAt(a, 3) + ByteAt(b, 3)) >> 1) << 24;
    for (int i = 0; i < 3; ++i)
      out |= uint32_t(ClampByte(128 + (int32_t(ByteAt(a, i)) - int32_t(ByteAt(b, i))) / 2)) << (8 * i);
    if (uint32_t* p = pixels.PixelPtr(x, y)) BlendPixel(p, out, c);
  });
}

// Falls from 20 at amount 0 to 4.1 at amount 1. Against four neighbours of −1 the weights then add
// up to 16 or to 0.1, and the smaller that sum, the more the neighbours count after normalizing.
double SharpCustomCentre(double amount) { return (1 - amount) * (1 - amount) * (1 - amount) * 15.9 + 4.1; }

bool OldSharpCustomKernel(const CBlockVMTC& source, CLayerData& layer, const CMaskData* mask, float amount) {
  if (!Finite(amount) || !layer.Pixels) return false;
  TRectLTRB area;
  if (!OldArea(layer, mask, nullptr, area)) return false;
  // Nothing to sharpen counts as success and leaves the layer untouched.
  if (amount <= 0) return true;
  TKernel3x3 kernel = {0, -1, 0, -1, SharpCustomCentre(amount), -1, 0, -1, 0}, normal;
  NormalizeKernel3x3(normal, kernel);
  CBlockVMTC& pixels = *layer.Pixels;
  return ForEachCovered(layer, mask, area, [&](int32_t x, int32_t y, int32_t c) {
    TNeighbourhood3x3 n;
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) n[size_t((dy + 1) * 3 + dx + 1)] = source.GetPixelClamped(x + dx, y + dy);
    if (uint32_t* p = pixels.PixelPtr(x, y)) BlendPixel(p, ApplyKernel3x3(normal, n), c);
  });
}

// ---- the older filter functions -----------------------------------------------------------------

bool RunOldFilter(TPaper& paper, const TCommandContext& context, int32_t layerIndex,
                  std::unique_ptr<CBlockVMTC>& backupSlot, const TOldFilterRun& run) {
  const TPaperState& state = TPaperState::Of(paper);
  IDocumentWork& work = IDocumentWork::Of(paper);
  IDocumentHistory& history = IDocumentHistory::Of(paper);
  TFlowImage& flow = *context.Flow;
  const bool record = context.Record;
  // A packet may name a layer the document does not have.
  CLayerData* layer = state.LayerAt(layerIndex);
  if (!layer || !layer->Pixels || !run.Kernel) return false;
  // An empty slot means the run makes its own backup. Only that one is released at the end, by
  // FreeOwn's destructor, which also runs when an exception leaves the function; a backup the
  // caller passed in stays with the caller.
  const bool ownBackup = !backupSlot;
  if (ownBackup && !BackupLayerImage(backupSlot, *layer)) return false;
  struct FreeOwn {
    bool own;
    std::unique_ptr<CBlockVMTC>& slot;
    ~FreeOwn() {
      if (own) slot.reset();
    }
  } freeOwn{ownBackup, backupSlot};
  ScopedWaitCursor wait;
  const CMaskData* mask = state.CurrentMask();
  // Apply is called from inside RunRecorded, so an exception is kept here and thrown on only after
  // RunRecorded has returned and the history has finished its own steps.
  std::exception_ptr failure;
  // Puts the unfiltered pixels back and brings the flow image in line with them. It serves a
  // failed kernel as well as the command's Revert.
  auto restore = [&] {
    if (backupSlot) layer->Pixels->CopyFrom(*backupSlot);
    work.SyncFlowImage(flow, layerIndex, false);
  };
  TRecordedCommand command;
  // Its undo and redo refresh by what a filter changes.
  command.Changes = kFilterChanges;
  command.Record = [&](CEventMngr& events) {
    const int32_t m = state.CurrentMaskIndex();
    // A filter records either a whole parameter block or a list of words; the block wins when it
    // is set. Of word lists only the lengths 0, 2, 4 and 6 have an event, so any other count makes
    // the recording fail.
    if (run.RecordParams) return RecordFilterEvent(events, layerIndex, m, run.Kind, run.RecordParams, run.RecordSize);
    const auto w = run.RecordWords;
    switch (w.size()) {
      case 0: return events.RecordFilter0(layerIndex, m, run.Kind);
      case 2: return events.RecordFilter8(layerIndex, m, run.Kind, w[0], w[1]);
      case 4: return events.RecordFilter16(layerIndex, m, run.Kind, w[0], w[1], w[2], w[3]);
      case 6: return events.RecordFilter24(layerIndex, m, run.Kind, w[0], w[1], w[2], w[3], w[4], w[5]);
      default: return false;
    }
  };
  command.Apply = [&] {
    bool ok = false;
    try {
      // The kernel reads the backup and writes the layer, so the two must be different blocks.
      // Tiles are compacted only after success, since a failed run is overwritten by restore
      // anyway.
      ok = backupSlot && run.Kernel(*backupSlot, *layer, mask);
      if (ok && run.Compact) layer->Pixels->CompactTiles();
    } catch (...) {
      failure = std::current_exception();
      ok = false;
    }
    if (!ok) restore();
    return ok;
  };
  // The undo is registered once the kernel has succeeded. That is possible because it is made from
  // the backup, which still holds the old pixels.
  command.RegisterAfterApply = true;
  command.RegisterUndo = [&] {
    // The whole block, not just the affected rectangle: some kernels write beyond that rectangle,
    // such as the mosaic and those that copy the source first.
    const TRectXYWH whole{0, 0, backupSlot->Width(), backupSlot->Height()};
    return RegisterBackupUndo(paper, layerIndex, kFilterUndoKind, whole, backupSlot);
  };
  command.Revert = restore;
  const bool ok = history.RunRecorded(record, command);
  // Comes before the check of ok, or a thrown error would look like a plain refusal.
  if (failure) std::rethrow_exception(failure);
  if (!ok) return false;
  RefreshAfterLayerChange(flow, paper, layerIndex);
  return true;
}

namespace {
// The largest distance, zoom amount and mosaic cell the dialogs offered;
// a packet beyond it is refused as damaged.
constexpr int32_t kOldDialogLimit = 255;

// Copies the bits instead of converting the number: the word 0x3F800000 gives 1.0. memcpy is the
// way to do this without breaking C++'s aliasing rules.
float AsFloat(uint32_t w) {
  float f;
  std::memcpy(&f, &w, sizeof f);
  return f;
}
}  // namespace

bool PlayOldFilter(uint8_t kind, TPaper& paper, const TCommandContext& context, int32_t layerIndex,
                   std::unique_ptr<CBlockVMTC>& backupSlot, std::span<const uint32_t> words, uint8_t playerKeep) {
  const TPaperState& state = TPaperState::Of(paper);
  // A packet shorter than expected reads as if filled up with zeros.
  const auto word = [&](size_t i) { return i < words.size() ? words[i] : 0u; };
  // It refers to word, and through it to the packet, even when a kernel below copies it. Those
  // kernels must therefore run before this function returns, as they do inside RunOldFilter.
  const auto sword = [&](size_t i) { return static_cast<int32_t>(word(i)); };
  const bool keep = playerKeep != 0;
  TOldFilterRun run;
  run.Kind = kind;
  uint32_t recorded[6] = {};
  size_t count = 0;
  // Old records cannot confirm which word holds which value; the order
  // here is the one the older functions were called with.
  switch (static_cast<FilterKind>(kind)) {
    case FilterKind::kMotionBlur: {  // angle = word 0 as an integer, distance = word 1 as a float
      const float angle = static_cast<float>(sword(0)), distance = AsFloat(word(1));
      // Three taps per pixel of distance: a record beyond the dialog's
      // range would run for hours.
      if (!(distance <= kOldDialogLimit)) return false;
      run.Kernel = [=](const CBlockVMTC& b, CLayerData& l, const CMaskData* m) {
        return Flt4BlurMoveOld(b, l, m, keep, angle, distance);
      };
      run.Compact = true;
      count = 2;
      break;
    }
    case FilterKind::kZoomBlur: {  // amount = word 0 as an integer, centre x, y = words 1, 2
      const float amount = static_cast<float>(sword(0));
      // The packet holds x before y, while the kernel takes y first.
      const int32_t cx = sword(1), cy = sword(2);
      if (sword(0) > kOldDialogLimit) return false;  // two taps per unit of amount
      run.Kernel = [=](const CBlockVMTC& b, CLayerData& l, const CMaskData* m) {
        return Flt4BlurZoomOld(b, l, m, keep, cy, cx, amount);
      };
      run.Compact = true;
      count = 4;
      break;
    }
    // Neither sharpening has parameters, so count stays 0 and the event is recorded without words.
    case FilterKind::kSharpen:
    case FilterKind::kSharpenMore:
      run.Kernel = [kind](const CBlockVMTC& b, CLayerData& l, const CMaskData* m) {
        return kind == CodeByte(FilterKind::kSharpen) ? Flt4SharpOld(b, l, m) : Flt4SharpStrongOld(b, l, m);
      };
      break;
    case FilterKind::kLevels:  // input low, output high, output low, input high, midpoint
      run.Kernel = [=](const CBlockVMTC&, CLayerData& l, const CMaskData* m) {
        return Flt4LevelsOld(l, m, nullptr, sword(0), sword(1), sword(2), sword(3), sword(4));
      };
      count = 6;
      break;
    case FilterKind::kContrast:  // contrast, brightness
      run.Kernel = [=](const CBlockVMTC&, CLayerData& l, const CMaskData* m) {
        return Flt4ContrastOld(l, m, nullptr, sword(0), sword(1));
      };
      count = 2;
      break;
    case FilterKind::kHueSaturation:  // hue, lightness, saturation
      run.Kernel = [=](const CBlockVMTC&, CLayerData& l, const CMaskData* m) {
        return Flt4HLSOld(l, m, nullptr, sword(0), sword(1), sword(2));
      };
      count = 4;
      break;
    case FilterKind::kGrayscale:
      run.Kernel = [](const CBlockVMTC&, CLayerData& l, const CMaskData* m) { return Flt4GrayOld(l, m); };
      break;
    case FilterKind::kPosterize:
      run.Kernel = [=](const CBlockVMTC&, CLayerData& l, const CMaskData* m) {
        return Flt4PosterOld(l, m, nullptr, sword(0));
      };
      run.Compact = true;
      count = 2;
      break;
    case FilterKind::kNoise: {  // monochrome = the low byte of word 0, amount = word 1, seed 0
      const bool gray = (word(0) & 0xFF) != 0;
      const int32_t amount = sword(1);
      run.Kernel = [=](const CBlockVMTC& b, CLayerData& l, const CMaskData* m) {
        return Flt4NoiseOld(b, l, m, nullptr, 0, gray, amount);
      };
      count = 2;
      break;
    }
    case FilterKind::kMosaic:
      // Each cell reads its square: a cell beyond the dialog's range costs
      // its square on every pixel of the layer.
      if (sword(0) > kOldDialogLimit) return false;
      run.Kernel = [=](const CBlockVMTC& b, CLayerData& l, const CMaskData* m) {
        return Flt4MosaicOld(b, l, m, nullptr, keep, sword(0));
      };
      run.Compact = true;
      count = 2;
      break;
    default: return false;
  }
  // The recorded words: the same in the same order; posterize, levels and
  // hue pad with a zero word, the zoom blur adds the layer's flag, the
  // mosaic records its flag.
  for (size_t i = 0; i < count && i < words.size(); ++i) recorded[i] = words[i];
  // The last word of these three is padding: count − 1 is 1 for posterize, 5 for levels and 3 for
  // hue, one past their final value. A stray value in the packet is not carried on.
  if (kind == CodeByte(FilterKind::kPosterize) || kind == CodeByte(FilterKind::kLevels) ||
      kind == CodeByte(FilterKind::kHueSaturation))
    recorded[count - 1] = 0;
  if (kind == CodeByte(FilterKind::kZoomBlur)) {
    const CLayerData* layer = state.LayerAt(layerIndex);
    // A missing layer is only tolerated here; RunOldFilter refuses it afterwards.
    recorded[3] = layer ? layer->ProtectAlpha : 0;
  }
  if (kind == CodeByte(FilterKind::kMosaic)) recorded[1] = playerKeep;
  // The span points at the local array, which is enough because recording happens before
  // RunOldFilter returns.
  run.RecordWords = std::span<const uint32_t>(recorded, count);
  return RunOldFilter(paper, context, layerIndex, backupSlot, run);
}

// Has to match the kinds in PlayOldFilter whose kernels take the keep flag; a new one must be
// added in both places.
bool OldFilterKeepsAlpha(uint8_t kind) {
  switch (static_cast<FilterKind>(kind)) {
    case FilterKind::kMotionBlur:
    case FilterKind::kZoomBlur:
    case FilterKind::kMosaic: return true;
    default: return false;
  }
}

bool PlayFilterMono(TPaper& paper, const TCommandContext& context, int32_t layerIndex,
                    std::unique_ptr<CBlockVMTC>& backupSlot) {
  return PlayOldFilter(20, paper, context, layerIndex, backupSlot, {}, 0);
}

bool ExecFilterMono(TPaper& paper, TFlowImage& flow, int32_t layerIndex) {
  const TPaperState& state = TPaperState::Of(paper);
  IDocumentSession& session = IDocumentSession::Of(paper);
  // Asked before the layer is copied, so a refused edit costs nothing and changes nothing.
  if (!session.MayEdit(true, false, true)) return false;
  CLayerData* layer = state.LayerAt(layerIndex);
  if (!layer || !layer->Pixels) return false;
  std::unique_ptr<CBlockVMTC> backup;
  try {
    bool done = false;
    // The backup is made here, not in RunOldFilter, so that a failed copy can be turned into
    // bad_alloc and end in the out-of-memory message. done carries the filter's own result out of
    // the lambda, since TryAllocate's result only tells whether memory sufficed.
    if (TryAllocate([&] {
          backup = CBlockVMTC::CreateCopy(*layer->Pixels);
          if (!backup) throw std::bad_alloc();
          done = PlayFilterMono(paper, TCommandContext::Interactive(flow), layerIndex, backup);
        }))
      return done;
    ReportOutOfMemory(&paper);
  } catch (...) {
    ReportExecException(&paper);
  }
  return false;
}

bool PlayOldFilterWrapper(uint8_t kind, TPaper& paper, const TCommandContext& context, int32_t layerIndex,
                          std::span<const uint32_t> words, std::unique_ptr<CBlockVMTC>& backupSlot) {
  TFlowImage& flow = *context.Flow;
  const auto word = [&](size_t i) { return i < words.size() ? words[i] : 0u; };
  TOldFilterRun run;
  run.Kind = kind;
  // Starts out as zeros, so words a filter does not fill, such as the second one of the Gaussian
  // blur and the sixth of the wave, are recorded as 0.
  uint32_t recorded[6] = {};
  size_t count = 0;
  switch (static_cast<FilterKind>(kind)) {
    case FilterKind::kGaussianBlur: {  // σ, 0
      const float sigma = AsFloat(word(0));
      run.Kernel = [=](const CBlockVMTC& b, CLayerData& l, const CMaskData* m) {
        return OldGaussKernel(b, l, m, sigma);
      };
      run.Compact = true;
      recorded[0] = word(0);
      count = 2;
      break;
    }
    case FilterKind::kTwirl: {  // angle, circle flag byte, centre x fraction, centre y fraction
      // The words give the centre as x, then y, while the kernel's parameters are y, then x; fx
      // and fy keep them apart.
      const float turns = AsFloat(word(0)), fx = AsFloat(word(2)), fy = AsFloat(word(3));
      const bool circle = (word(1) & 0xFF) != 0;
      run.Kernel = [=](const CBlockVMTC& b, CLayerData& l, const CMaskData* m) {
        return OldTwirlKernel(b, l, m, fy, fx, circle, turns);
      };
      recorded[0] = word(0);
      // Only the low byte decides about the circle, so only that byte is recorded and the rest of
      // the word is dropped.
      recorded[1] = word(1) & 0xFF;
      recorded[2] = word(2);
      recorded[3] = word(3);
      count = 4;
      break;
    }
    case FilterKind::kEmboss: {  // angle, distance
      const float angle = AsFloat(word(0)), distance = AsFloat(word(1));
      run.Kernel = [=](const CBlockVMTC& b, CLayerData& l, const CMaskData* m) {
        return OldEmbossKernel(b, l, m, distance, angle);
      };
      run.Compact = true;
      recorded[0] = word(0);
      recorded[1] = word(1);
      count = 2;
      break;
    }
    case FilterKind::kWave: {  // horizontal amplitude, vertical amplitude, horizontal and vertical frequency, phase, 0
      const float ah = AsFloat(word(0)), av = AsFloat(word(1)), fh = AsFloat(word(2)), fv = AsFloat(word(3)),
                  phase = AsFloat(word(4));
      run.Kernel = [=](const CBlockVMTC& b, CLayerData& l, const CMaskData* m) {
        // The kernel takes the vertical values before the horizontal ones, the reverse of the
        // packet.
        return OldWaveKernel(b, l, m, phase, fv, fh, av, ah);
      };
      for (size_t i = 0; i < 5; ++i) recorded[i] = word(i);
      count = 6;
      break;
    }
    case FilterKind::kSharpenCustom: {  // amount, 0
      const float amount = AsFloat(word(0));
      run.Kernel = [=](const CBlockVMTC& b, CLayerData& l, const CMaskData* m) {
        return OldSharpCustomKernel(b, l, m, amount);
      };
      recorded[0] = word(0);
      count = 2;
      break;
    }
    case FilterKind::kTiles: {  // count, shape, size (16 bits), the three colours
      uint8_t bytes[16];
      // TilesOldFromPacket reads bytes, so the words are laid out again in little-endian order,
      // whatever the machine's own byte order is.
      for (size_t i = 0; i < 4; ++i) PutLE<uint32_t>(bytes + 4 * i, word(i));
      const SFltTilesOld tiles = TilesOldFromPacket(bytes);
      run.Kernel = ContextKernel(paper, flow, layerIndex, [=](SFltContext& c) { return OldTilesKernel(c, tiles); });
      for (size_t i = 0; i < 4; ++i) recorded[i] = word(i);
      count = 4;
      break;
    }
    case FilterKind::kClouds:
    case FilterKind::kRock: {  // the cloud record as stored: colours, seed, tile size, roughness, ridge width
      // The loop below writes six words, so kSize must be at least 24.
      uint8_t bytes[SFltCloudsOld::kSize];
      for (size_t i = 0; i < 6; ++i) PutLE<uint32_t>(bytes + 4 * i, word(i));
      SFltCloudsOld clouds;
      clouds.FromBytes(bytes);
      run.Kernel = ContextKernel(paper, flow, layerIndex, [=](SFltContext& c) {
        // Clouds and rock share one record layout and differ only in the kernel that reads it.
        return kind == CodeByte(FilterKind::kClouds) ? OldCloudsKernel(c, clouds) : OldRockKernel(c, clouds);
      });
      for (size_t i = 0; i < 6; ++i) recorded[i] = word(i);
      count = 6;
      break;
    }
    default: return false;
  }
  run.RecordWords = std::span<const uint32_t>(recorded, count);
  return RunOldFilter(paper, context, layerIndex, backupSlot, run);
}

TOldFilterKernel ContextKernel(TPaper& paper, TFlowImage& flow, int32_t layerIndex,
                               TFixedFunction<bool(SFltContext&)> kernel) {
  IDocumentWork& work = IDocumentWork::Of(paper);
  // work and flow are held by reference and must outlive the returned kernel; the inner kernel and
  // the index are copied.
  return [&work, &flow, layerIndex, kernel](const CBlockVMTC& backup, CLayerData& layer,
                                             const CMaskData* mask) {
    // The layer is still unfiltered here, so loading the work image now
    // gives it the pixels before the run.
    if (work.LoadFlowImage(flow, layerIndex, false) == TFlowLoad::kFailed) return false;
    // Stands in when there is no mask, so that the context is built with a mask object in either
    // case. It lives until the inner kernel has returned.
    const CMaskData noMask(0);
    const CMaskData* m = mask ? mask : &noMask;
    TRectLTRB affected;
    if (!GetAffectedRect(layer, m, affected)) return false;
    SFltContext context;
    // The backup goes in as the unfiltered source, so an inner kernel can write the layer and
    // still read the old pixels.
    if (!BuildFltContext(context, layer, m, flow, &backup, affected, nullptr)) return false;
    return kernel(context);
  };
}

bool PlayOldLightingWrapper(TPaper& paper, const TCommandContext& context, int32_t layerIndex,
                            const SFltParamArray& record50, std::unique_ptr<CBlockVMTC>& backupSlot) {
  TFlowImage& flow = *context.Flow;
  TOldFilterRun run;
  run.Kind = CodeByte(FilterKind::kLighting);
  // The record is captured by reference, and RecordParams points at it too, so it has to stay
  // alive until RunOldFilter returns.
  run.Kernel = ContextKernel(paper, flow, layerIndex,
                             [&record50](SFltContext& c) { return OldLightingKernel(c, record50); });
  run.RecordParams = &record50;
  run.RecordSize = kExtRecordSize;
  return RunOldFilter(paper, context, layerIndex, backupSlot, run);
}

bool PlayOldFloorWrapper(TPaper& paper, const TCommandContext& context, int32_t layerIndex, const SFltFloor& floor,
                         std::unique_ptr<CBlockVMTC>& backupSlot) {
  TFlowImage& flow = *context.Flow;
  constexpr size_t kCurrentFloorByte = 45;
  // Byte 45 of the stored record decides which floor filter draws it. When it is set,
  // PlayFilterFloor takes over and the context and the backup slot are not passed on.
  if (floor.ToBytes()[kCurrentFloorByte] != 0) return PlayFilterFloor(paper, flow, layerIndex, floor);
  TOldFilterRun run;
  run.Kind = CodeByte(FilterKind::kFloor);
  run.Kernel = ContextKernel(paper, flow, layerIndex, [&floor](SFltContext& c) { return OldFloorKernel(c, floor); });
  run.RecordParams = &floor;
  run.RecordSize = kFloorRecordSize;
  return RunOldFilter(paper, context, layerIndex, backupSlot, run);
}

bool PlayFloorRecord(TPaper& paper, TFlowImage& flow, int32_t layerIndex, SFltFloor& floor,
                     TFloorPicture& ceiling, TFloorPicture& floorPicture) {
  const TPaperState& state = TPaperState::Of(paper);
  IDocumentWork& work = IDocumentWork::Of(paper);
  TFloorPicture* pictures[2] = {&ceiling, &floorPicture};
  SFltTexture* slots[2] = {&floor.Ceiling, &floor.Floor};
  // Bit 0 of Planes stands for the ceiling and bit 1 for the floor, the same order as in the
  // arrays above, so one index serves them all.
  const bool used[2] = {(floor.Planes & 1) != 0, (floor.Planes & 2) != 0};
  const bool fromFile[2] = {FloorFlagsBit0Set(floor), FloorFlagsBit1Set(floor)};
  const CLayerData& layer = *state.LayerAt(layerIndex);
  for (int i = 0; i < 2; ++i) {
    // A picture that was supplied wins, even for a plane that is not in use. Its image is moved,
    // so the caller's object no longer holds it afterwards.
    if (pictures[i]->image) {
      slots[i]->Image = std::move(pictures[i]->image);
      slots[i]->Name = pictures[i]->name;
    } else if (used[i]) {
      // The layer's own pixels stand in for a picture the record lacks: the
      // whole block, or for the layer's picture its 256 × 256 scaled copy.
      const TRasterSize size = layer.BlockSize();
      // The nothrow form makes a failed allocation end in false like the other failures of this
      // step, not in an exception.
      auto copy = std::unique_ptr<TMTC>(new (std::nothrow) TMTC(size.Width, size.Height));
      if (!copy || !copy->IsValid() || !work.ReadFromLayer(*copy, layer, 0, 0, 255, false))
        return false;
      if (fromFile[i]) {
        slots[i]->Image = std::move(copy);
      } else {
        uint16_t& width = i == 0 ? floor.CeilingSourceWidth : floor.FloorSourceWidth;
        uint16_t& height = i == 0 ? floor.CeilingSourceHeight : floor.FloorSourceHeight;
        uint16_t madeWidth = 0, madeHeight = 0;
        if (!MakeLayerTexture(*copy, {0, 0, size.Width, size.Height}, state.Resolution, *slots[i],
                              madeWidth, madeHeight))
          return false;
        // The recorded source size keeps the texture's scale.
        if (width == 0 || height == 0) {
          width = madeWidth;
          height = madeHeight;
        }
      }
    }
  }
  // Both are emptied before the filter runs: their images now belong to the record, and nothing of
  // them carries over to a later record.
  ceiling = {};
  floorPicture = {};
  // Left empty on purpose of the call below: RunOldFilter then makes a backup of its own and frees
  // it when done.
  std::unique_ptr<CBlockVMTC> backup;
  return PlayOldFloorWrapper(paper, TCommandContext::Replay(flow), layerIndex, floor, backup);
}

}  // namespace kp
