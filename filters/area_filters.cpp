#include "filters/area_filters.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

#include "filters/drivers.h"
#include "filters/walk.h"
#include "raster/memory.h"
#include "raster/pixelops.h"

namespace kp {

using namespace filter_walk;

namespace {

template <class Record>
bool TakeRecord(const SFltContext& c, const void* params, int32_t size, Record& r) {
  return CheckFltContext(c) && ReadParams(params, size, r) && r.Valid();
}

// ClampInt's order of tests: below low gives low even when high < low (a
// cell's edge then passes the affected rectangle).
inline int64_t ClampLowFirst(int64_t v, int64_t low, int64_t high) { return v < low ? low : (v > high ? high : v); }

bool Intersect(TRectLTRB& r, const TRectLTRB& other) {
  r.l = std::max(r.l, other.l);
  r.t = std::max(r.t, other.t);
  r.r = std::min(r.r, other.r);
  r.b = std::min(r.b, other.b);
  return r.l < r.r && r.t < r.b;
}

}  // namespace

// ---- combine operations ---------------------------------------------------------------------------

void PixelKeep(uint32_t&, uint32_t) {}

void PixelMin(uint32_t& pixel, uint32_t other) {
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8)
    out |= std::min((pixel >> shift) & 255u, (other >> shift) & 255u) << shift;
  pixel = out;
}

void PixelMax(uint32_t& pixel, uint32_t other) {
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8)
    out |= std::max((pixel >> shift) & 255u, (other >> shift) & 255u) << shift;
  pixel = out;
}

const TCombineOp DifuseModeOps[3] = {PixelKeep, PixelMin, PixelMax};

// ---- colour halftone -----------------------------------------------------------------------------

namespace {

struct THalftone {
  const TMTC* source;
  TRectLTRB affected, work;
  int32_t dot;
  const int32_t* ink;  // dot × i
};

// Paints one dot of channel ch (0 blue, 1 green, 2 red) centred at (px,
// py) into the target: pixel(x, y) is the address of the target's pixel of
// block (x, y) inside the work rectangle.
template <class Pixel>
void PaintDot(const THalftone& h, int ch, float px, float py, Pixel pixel) {
  const double x = px, y = py, d = h.dot;
  TRectLTRB box{SaturateToInt32(x - d), SaturateToInt32(y - d), SaturateToInt32(std::ceil(x + d)),
                SaturateToInt32(std::ceil(y + d))};
  TRectLTRB inArea = box;
  if (!Intersect(inArea, h.affected)) return;
  TRectLTRB inWork = box;
  if (!Intersect(inWork, h.work)) return;
  uint32_t average;
  AverageColor(average, *h.source, inArea);
  const int32_t ink = h.ink[255 - ((average >> (8 * ch)) & 255)];
  if (ink == 0) return;  // white: no ink anywhere in the disc
  const int shift = 8 * ch;
  double tx2[2 * 255 + 4];
  for (int32_t i = inWork.l; i < inWork.r; ++i) {
    const double tx = std::fabs(i - x) - 0.5;
    tx2[i - inWork.l] = tx * tx;
  }
  for (int32_t j = inWork.t; j < inWork.b; ++j) {
    const double ty = std::fabs(j - y) - 0.5;
    const double ty2 = static_cast<float>(ty * ty);
    for (int32_t i = inWork.l; i < inWork.r; ++i) {
      const int32_t r = RoundFloat(static_cast<float>(std::sqrt(tx2[i - inWork.l] + ty2) * 255));
      const int32_t u = ClampInt(ink - r, 0, 255);
      if (u == 0) continue;
      uint32_t* p = pixel(i, j);
      if (!p) continue;
      const int32_t v = std::max(static_cast<int32_t>((*p >> shift) & 255) - u, 0);
      *p = (*p & ~(0xFFu << shift)) | (static_cast<uint32_t>(v) << shift);
    }
  }
}

// Every dot of the three screens, blue, green and red.
template <class Pixel>
void PaintScreens(const THalftone& h, const SFltHalftone& r, Pixel pixel) {
  const TRectLTRB& A = h.affected;
  const int32_t aw = A.r - A.l, ah = A.b - A.t;
  const int32_t angles[3] = {r.BlueAngle, r.GreenAngle, r.RedAngle};
  const long double spacing = h.dot * 2 / std::sqrt(2.0L);
  const int64_t legs =
      1 + static_cast<int64_t>(std::ceil(std::sqrt(static_cast<long double>(int64_t{aw} * aw + int64_t{ah} * ah)) *
                                         std::sqrt(2.0L) / h.dot));
  for (int ch = 0; ch < 3; ++ch) {
    float angle = static_cast<float>(angles[ch] % 360);
    if (angle < 0) angle += 90;
    float stepX[4], stepY[4];
    for (int k = 0; k < 4; ++k) {
      const long double phi = (90.0L * k + angle) * (std::numbers::pi_v<long double> / 180);
      stepX[k] = static_cast<float>(std::cos(phi) * spacing);
      stepY[k] = static_cast<float>(std::sin(phi) * spacing);
    }
    // A square spiral out from the centre: runs of 1, 1, 2, 2, 3, 3, …
    float px = static_cast<float>(A.l + aw / 2.0L), py = static_cast<float>(A.t + ah / 2.0L);
    for (int64_t k = 0; k <= legs; ++k) {
      const float sx = stepX[k % 4], sy = stepY[k % 4];
      for (int64_t n = k / 2 + 1; n > 0; --n) {
        PaintDot(h, ch, px, py, pixel);
        px += sx;
        py += sy;
      }
    }
  }
}

}  // namespace

void HalftoneDotRaster(TMTC& target, int32_t channel, const TRectLTRB& work, int32_t dot, float cy, float cx,
                       const TMTC& source, const int32_t ink[256], const TRectLTRB& affected) {
  if (!InRange(channel, 0, 2) || !InRange(dot, 1, 255)) return;
  const THalftone h{&source, affected, work, dot, ink};
  PaintDot(h, channel, cx, cy, [&](int32_t x, int32_t y) -> uint32_t* {
    const int32_t i = x - work.l, j = y - work.t;
    return PointInSize(i, j, target.Width, target.Height) ? PixelAddress32(target, i, j) : nullptr;
  });
}

void HalftoneDotTiled(CBlockVMTC& target, int32_t channel, const TRectLTRB& work, int32_t dot, float cy, float cx,
                      const TMTC& source, const int32_t ink[256], const TRectLTRB& affected) {
  if (!InRange(channel, 0, 2) || !InRange(dot, 1, 255)) return;
  const THalftone h{&source, affected, work, dot, ink};
  CBlockImage::TOperation operation(target);
  PaintDot(h, channel, cx, cy, [&](int32_t x, int32_t y) { return target.PixelPtr(x, y); });
}

bool Flt4Halftone(SFltContext& c, const void* params, int32_t size) {
  SFltHalftone r;
  if (!TakeRecord(c, params, size, r)) return false;
  const TRectLTRB& w = c.WorkRect;
  int32_t ink[256];
  for (int32_t i = 0; i < 256; ++i) ink[i] = r.Dot * i;
  const THalftone h{c.Source, c.AffectedRect, w, r.Dot, ink};
  // The dots go into a white raster over the work rectangle (only its
  // pixels are painted), which is then blended into the layer.
  TMTC raster(w.r - w.l, w.b - w.t);
  if (raster.IsValid()) {
    raster.Fill(0xFFFFFFFFu);
    PaintScreens(h, r, [&](int32_t x, int32_t y) { return PixelAddress32(raster, x - w.l, y - w.t); });
    return WalkWriting(c, true, [&](uint32_t, int32_t x, int32_t y) { return raster.GetPixel(x - w.l, y - w.t); });
  }
  // Without the raster: the work rectangle turns white in the layer, the
  // dots are painted there, and the old colour comes back by the part of
  // the coverage that is missing.
  CBlockVMTC& layer = *c.Pixels;
  {
    CBlockImage::TOperation operation(layer);
    for (int32_t y = w.t; y < w.b; ++y)
      for (int32_t x = w.l; x < w.r; ++x)
        if (uint32_t* p = layer.PixelPtr(x, y)) BlendPixel(p, 0x00FFFFFFu, 255);
    if (operation.Failed()) return false;
  }
  {
    CBlockImage::TOperation operation(layer);
    PaintScreens(h, r, [&](int32_t x, int32_t y) { return layer.PixelPtr(x, y); });
    if (operation.Failed()) return false;
  }
  const TMTC& source = *c.Source;
  return WalkRows(c, [&](int32_t y, const uint8_t* coverage) {
    for (int32_t x = w.l; x < w.r; ++x)
      if (uint32_t* p = layer.PixelPtr(x, y)) BlendPixel(p, source.GetPixel(x, y), 255 - coverage[x - w.l]);
  });
}

// ---- mosaic ------------------------------------------------------------------------------------------------

bool Flt4Mosaic(SFltContext& c, const void* params, int32_t size) {
  SFltMosaic r;
  if (!TakeRecord(c, params, size, r)) return false;
  const int32_t b = r.Cell;
  const TRectLTRB& A = c.AffectedRect;
  const TRectLTRB& w = c.WorkRect;
  // The cells of one cell row that meet the work rectangle, made when the
  // walk enters the row.
  const int32_t firstColumn = w.l / b, columns = (w.r - 1) / b - firstColumn + 1;
  std::vector<uint32_t> colours(static_cast<size_t>(columns));
  int32_t cellRow = -1;
  auto colourAt = [&](uint32_t, int32_t x, int32_t y) {
    if (y / b != cellRow) {
      cellRow = y / b;
      const int64_t top = int64_t{b} * cellRow;
      const int32_t bottom = static_cast<int32_t>(ClampLowFirst(top + b, b, A.b));
      for (int32_t i = 0; i < columns; ++i) {
        const int64_t left = int64_t{b} * (firstColumn + i);
        const int32_t right = static_cast<int32_t>(ClampLowFirst(left + b, b, A.r));
        AverageColor(colours[size_t(i)], *c.Source,
                     {static_cast<int32_t>(left), static_cast<int32_t>(top), right, bottom});
      }
    }
    return colours[size_t(x / b - firstColumn)];
  };
  return WalkWriting(c, r.KeepAlpha != 0 || c.KeepAlpha, colourAt);
}

// ---- median ----------------------------------------------------------------------------------------------

namespace {

// The histograms of one column of the window (or of the window): per
// channel (blue, green, red, alpha) 256 bins and 16 coarse bins of 16.
// Counts stay below 2^16: a window holds at most 201² values.
constexpr int32_t kBins = 4 * 256, kCoarse = 4 * 16, kHistSize = kBins + kCoarse;

struct THist {
  uint16_t* p;
  uint16_t* Fine(int ch) const { return p + ch * 256; }
  uint16_t* Coarse(int ch) const { return p + kBins + ch * 16; }
};

inline void Count(const THist& h, uint32_t pixel, int delta) {
  const uint32_t a = pixel >> 24;
  const uint16_t d = static_cast<uint16_t>(delta);
  h.Fine(3)[a] += d;
  h.Coarse(3)[a >> 4] += d;
  if (a == 0) return;  // colours count visible pixels only
  for (int ch = 0; ch < 3; ++ch) {
    const uint32_t v = (pixel >> (8 * ch)) & 255;
    h.Fine(ch)[v] += d;
    h.Coarse(ch)[v >> 4] += d;
  }
}

// window += add − sub over every bin (wrapping 16-bit arithmetic: the
// totals are exact).
[[gnu::target_clones("avx2", "default")]] void Slide(uint16_t* __restrict window, const uint16_t* __restrict add,
                                                     const uint16_t* __restrict sub) {
  for (int32_t i = 0; i < kHistSize; ++i) window[i] = static_cast<uint16_t>(window[i] + add[i] - sub[i]);
}

[[gnu::target_clones("avx2", "default")]] void AddHist(uint16_t* __restrict window, const uint16_t* __restrict add) {
  for (int32_t i = 0; i < kHistSize; ++i) window[i] = static_cast<uint16_t>(window[i] + add[i]);
}

// The value with k values at or below it (1 ≤ k ≤ the count), found from
// below.
inline int32_t KthFromBelow(const THist& h, int ch, uint32_t k) {
  const uint16_t* coarse = h.Coarse(ch);
  uint32_t below = 0;
  int32_t bucket = 0;
  while (below + coarse[bucket] < k) below += coarse[bucket++];
  const uint16_t* fine = h.Fine(ch) + bucket * 16;
  int32_t i = 0;
  while (below + fine[i] < k) below += fine[i++];
  return bucket * 16 + i;
}

// The value with k values at or above it, found from above.
inline int32_t KthFromAbove(const THist& h, int ch, uint32_t k) {
  const uint16_t* coarse = h.Coarse(ch);
  uint32_t above = 0;
  int32_t bucket = 15;
  while (above + coarse[bucket] < k) above += coarse[bucket--];
  const uint16_t* fine = h.Fine(ch) + bucket * 16;
  int32_t i = 15;
  while (above + fine[i] < k) above += fine[i--];
  return bucket * 16 + i;
}

// The two-ended search of one channel with the threshold: from below, step
// e adds bin e, from above bin 255 − e, the lower end first; the end that
// reaches the threshold at the earlier step gives the value. A threshold
// of 0 gives 0.
inline uint32_t MedianOf(const THist& h, int ch, uint32_t threshold) {
  if (threshold == 0) return 0;
  const int32_t low = KthFromBelow(h, ch, threshold);
  const int32_t high = KthFromAbove(h, ch, threshold);
  return static_cast<uint32_t>(low <= 255 - high ? low : high);
}

inline uint32_t MedianOfHistograms(const THist& h, uint32_t windowCount) {
  const uint32_t visible = windowCount - h.Fine(3)[0];
  const uint32_t colourThreshold = visible / 2 + visible % 2;
  return MakeBGRA(MedianOf(h, 0, colourThreshold), MedianOf(h, 1, colourThreshold), MedianOf(h, 2, colourThreshold),
                  MedianOf(h, 3, windowCount / 2 + 1));
}

}  // namespace

bool Flt4Median(SFltContext& c, const void* params, int32_t size) {
  SFltMedian rec;
  if (!TakeRecord(c, params, size, rec)) return false;
  const int32_t r = rec.Radius, n = 2 * r + 1;
  const uint32_t windowCount = uint32_t(n) * uint32_t(n);
  const int32_t W = c.Pixels->Width(), H = c.Pixels->Height();
  const TRectLTRB& w = c.WorkRect;
  const TMTC& source = *c.Source;
  const bool keep = rec.KeepAlpha != 0 || c.KeepAlpha;
  auto clampRow = [H](int32_t y) { return std::clamp(y, 0, H - 1); };

  // The work rectangle in strips of columns; per strip a histogram for each
  // source column it reads (its window rows, edge rows repeated), moved
  // down a row at a time, and the window histogram slid along each row.
  const int32_t strip = std::max<int32_t>(64, 256 - 2 * r);
  const int32_t maxColumns = std::min(W, strip + 2 * r);
  auto columns = GuardedAllocArray<uint16_t>(uint64_t(maxColumns) * kHistSize, true);
  auto windowBlock = GuardedAllocArray<uint16_t>(kHistSize, true);
  if (!columns || !windowBlock) return false;
  const THist window{windowBlock.get()};
  // The medians of the covered pixels, written row by row at the end.
  const int32_t stride = w.r - w.l;
  auto result = GuardedAllocArray<uint32_t>(uint64_t(stride) * uint64_t(w.b - w.t));
  if (!result) return false;
  std::vector<uint8_t> cov(static_cast<size_t>(stride));

  for (int32_t x0 = w.l; x0 < w.r; x0 += strip) {
    const int32_t x1 = std::min(w.r, x0 + strip);
    const int32_t cl = std::max(0, x0 - r), cr = std::min(W - 1, x1 - 1 + r);  // the source columns
    auto column = [&](int32_t x) { return THist{columns.get() + int64_t(std::clamp(x, cl, cr) - cl) * kHistSize}; };
    std::memset(columns.get(), 0, size_t(cr - cl + 1) * kHistSize * sizeof(uint16_t));
    for (int32_t x = cl; x <= cr; ++x)
      for (int32_t j = -r; j <= r; ++j) Count(column(x), source.GetPixel(x, clampRow(w.t + j)), 1);
    for (int32_t y = w.t; y < w.b; ++y) {
      if (y > w.t) {
        const int32_t leaving = clampRow(y - 1 - r), entering = clampRow(y + r);
        if (leaving != entering) {
          const uint32_t* out = PixelAddress32(source, 0, leaving);
          const uint32_t* in = PixelAddress32(source, 0, entering);
          for (int32_t x = cl; x <= cr; ++x) {
            Count(column(x), out[x], -1);
            Count(column(x), in[x], 1);
          }
        }
      }
      CoverageRow(c, y, x0, x1 - x0, cov.data());
      if (AllZero(cov.data(), x1 - x0)) continue;
      std::memset(window.p, 0, kHistSize * sizeof(uint16_t));
      for (int32_t x = x0 - r; x <= x0 + r; ++x) AddHist(window.p, column(x).p);
      uint32_t* out = result.get() + int64_t(y - w.t) * stride;
      for (int32_t x = x0; x < x1; ++x) {
        if (cov[size_t(x - x0)]) out[x - w.l] = MedianOfHistograms(window, windowCount);
        if (x + 1 < x1) Slide(window.p, column(x + 1 + r).p, column(x - r).p);
      }
    }
    if (c.Progress && c.Progress->CancelRequested()) return false;
  }
  return WalkRows(c, [&](int32_t y, const uint8_t* rowCoverage) {
    WriteRow(c, y, result.get() + int64_t(y - w.t) * stride, rowCoverage, keep);
  });
}

}  // namespace kp
