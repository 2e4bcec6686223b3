#include "filters/area_filters.h"

#include <emmintrin.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <numbers>
#include <utility>
#include <vector>

#include "filters/drivers.h"
#include "filters/take_record.h"
#include "filters/walk.h"
#include "raster/memory.h"
#include "raster/pixelops.h"

namespace kp {

using namespace filter_walk;

namespace {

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

// Every dot of the three screens, blue, green and red; false when cancel
// was asked.
template <class Pixel>
bool PaintScreens(const SFltContext& c, const THalftone& h, const SFltHalftone& r, Pixel pixel) {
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
    int64_t stepped = 0;
    for (int64_t k = 0; k <= legs; ++k) {
      if (c.Progress) {
        // A screen counts as the rows once, by the dots painted (leg k
        // ends with about (k / 2)² of them).
        const long double part = static_cast<long double>(k + 1) / static_cast<long double>(legs + 1);
        const int64_t due = static_cast<int64_t>(part * part * static_cast<long double>(c.WorkRect.b - c.WorkRect.t));
        if (due > stepped) c.Progress->StepBy(static_cast<int>(due - stepped));
        stepped = std::max(stepped, due);
      }
      if (FltCancelAsked(c)) return false;
      const float sx = stepX[k % 4], sy = stepY[k % 4];
      for (int64_t n = k / 2 + 1; n > 0; --n) {
        PaintDot(h, ch, px, py, pixel);
        px += sx;
        py += sy;
      }
    }
  }
  return true;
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
  // The progress: the three screens, then the walk.
  SetFltPasses(c, 4);
  // The dots go into a white raster over the work rectangle (only its
  // pixels are painted), which is then blended into the layer.
  TMTC raster(w.r - w.l, w.b - w.t);
  if (raster.IsValid()) {
    raster.Fill(0xFFFFFFFFu);
    if (!PaintScreens(c, h, r, [&](int32_t x, int32_t y) { return PixelAddress32(raster, x - w.l, y - w.t); }))
      return false;
    return WalkWriting(c, true, [&](uint32_t, int32_t x, int32_t y) { return raster.GetPixel(x - w.l, y - w.t); });
  }
  // Without the raster: the work rectangle turns white in the layer, the
  // dots are painted there, and the old colour comes back by the part of
  // the coverage that is missing.
  CBlockVMTC& layer = *c.Pixels;
  {
    CBlockImage::TOperation operation(layer);
    for (int32_t y = w.t; y < w.b && !FltCancelAsked(c); ++y)
      for (int32_t x = w.l; x < w.r; ++x)
        if (uint32_t* p = layer.PixelPtr(x, y)) BlendPixel(p, 0x00FFFFFFu, 255);
    if (FltCancelled(c)) return false;
    if (operation.Failed()) return false;
  }
  {
    CBlockImage::TOperation operation(layer);
    if (!PaintScreens(c, h, r, [&](int32_t x, int32_t y) { return layer.PixelPtr(x, y); })) return false;
    if (operation.Failed()) return false;
  }
  const TMTC& source = *c.Source;
  return WalkRows(c, [&](int32_t y, const uint8_t* coverage) {
    for (int32_t x = w.l; x < w.r; ++x)
      if (uint32_t* p = layer.PixelPtr(x, y)) BlendPixel(p, source.GetPixel(x, y), 255 - coverage[x - w.l]);
  });
}

// ---- mosaic ------------------------------------------------------------------------------------------------

namespace {

using TMosaicWords = uint32_t __attribute__((vector_size(32)));    // eight pixels, one 32-bit value each
using TMosaicHalves = uint16_t __attribute__((vector_size(32)));   // the same as sixteen 16-bit halves
using TMosaicWords4 = uint32_t __attribute__((vector_size(16)));   // four cells' sums
using TMosaicInts4 = int32_t __attribute__((vector_size(16)));
using TMosaicFloats4 = float __attribute__((vector_size(16)));     // four cells' totals
using TMosaicDoubles4 = double __attribute__((vector_size(32)));
using TMosaicQuads4 = uint64_t __attribute__((vector_size(32)));

// Pairwise sums of two vectors, half by half: a's pairs, then b's (out
// parameters keep the vectors out of the calling convention).
[[gnu::always_inline]] inline void PairSums(const TMosaicWords& a, const TMosaicWords& b, TMosaicWords& out) {
  out = __builtin_shufflevector(a, b, 0, 2, 8, 10, 4, 6, 12, 14) +
        __builtin_shufflevector(a, b, 1, 3, 9, 11, 5, 7, 13, 15);
}

// The lane sums of eight vectors (v[j]'s in lane j), from their pairwise
// sums h[k] = PairSums(v[2k], v[2k + 1]).
[[gnu::always_inline]] inline void LaneSums(const TMosaicWords* h, TMosaicWords& out) {
  TMosaicWords a, b;
  PairSums(h[0], h[1], a);
  PairSums(h[2], h[3], b);
  out = __builtin_shufflevector(a, b, 0, 1, 2, 3, 8, 9, 10, 11) +
        __builtin_shufflevector(a, b, 4, 5, 6, 7, 12, 13, 14, 15);
}

// The products AverageColor sums of eight pixels, one pixel per lane:
// blue, green and red each times alpha, and alpha (16-bit products, each
// in the low half of its lane: the high halves are 0 × 0).
[[gnu::always_inline]] inline void MosaicProducts(const TMosaicWords& p, TMosaicWords& b, TMosaicWords& g,
                                                  TMosaicWords& r, TMosaicWords& a) {
  a = p >> 24;
  const TMosaicWords br = p & 0x00FF00FFu;
  const TMosaicHalves a16 = (TMosaicHalves)a;
  b = (TMosaicWords)((TMosaicHalves)(br & 255) * a16);
  g = (TMosaicWords)((TMosaicHalves)((p >> 8) & 255) * a16);
  r = (TMosaicWords)((TMosaicHalves)(br >> 16) * a16);
}

// The sums AverageColor takes of one row (width pixels), for each of count
// cells of the row [lefts[i], rights[i]) (inside the row; none when
// empty): blue, green and red each times alpha, and alpha, into four
// planes of sums (blue, green, red, alpha; stride apart). The cells lie
// side by side (rights[i] = lefts[i + 1]), each at most cell (≤ 255)
// pixels wide, which keeps each sum below 2^24. Eight cells at a time:
// cells of 2 and 4 from the pixels' products by pairwise sums; others
// each added up in eight lanes, the eight cells' lanes then summed into
// one vector per channel.
[[gnu::target_clones("avx2", "default")]] void MosaicRowSums(const uint32_t* row, int32_t width, int32_t cell,
                                                             const int32_t* lefts, const int32_t* rights,
                                                             int32_t count, uint32_t* sums, int32_t stride) {
  const TMosaicWords lane = {0, 1, 2, 3, 4, 5, 6, 7};
  // The row's cache lines asked for a little ahead of the sums (a prefetch
  // past the row's end does no harm).
  constexpr int32_t kAhead = 256;
  const uint32_t* ahead = row + (count > 0 ? lefts[0] : 0);
  for (int32_t i0 = 0; i0 < count; i0 += 8) {
    const int32_t cells = std::min(8, count - i0);
    for (const uint32_t* end = row + rights[i0 + cells - 1] + kAhead; ahead < end; ahead += 16)
      __builtin_prefetch(ahead + kAhead, 0, 3);
    if ((cell == 2 || cell == 4) && cells == 8 && rights[i0 + 7] - lefts[i0] == 8 * cell) {
      // Eight whole cells of 2 or 4 side by side: 16 or 32 pixels.
      TMosaicWords v[4][4];  // [load][channel]
      const int32_t loads = cell / 2 * 2;
      for (int32_t k = 0; k < loads; ++k) {
        TMosaicWords p;
        std::memcpy(&p, row + lefts[i0] + 8 * k, sizeof p);
        MosaicProducts(p, v[k][0], v[k][1], v[k][2], v[k][3]);
      }
      for (int32_t ch = 0; ch < 4; ++ch) {
        TMosaicWords h, out;
        if (cell == 2) {
          // Lanes: cells 0, 1, 4, 5, 2, 3, 6, 7.
          PairSums(v[0][ch], v[1][ch], h);
          out = __builtin_shufflevector(h, h, 0, 1, 4, 5, 2, 3, 6, 7);
        } else {
          // Lanes: cells 0, 2, 4, 6, 1, 3, 5, 7.
          TMosaicWords h01, h23;
          PairSums(v[0][ch], v[1][ch], h01);
          PairSums(v[2][ch], v[3][ch], h23);
          PairSums(h01, h23, h);
          out = __builtin_shufflevector(h, h, 0, 4, 1, 5, 2, 6, 3, 7);
        }
        std::memcpy(sums + ch * stride + i0, &out, sizeof out);
      }
      continue;
    }
    TMosaicWords hb[4], hg[4], hr[4], ha[4];
    TMosaicWords vb[2], vg[2], vr[2], va[2];
    for (int32_t j = 0; j < 8; ++j) {
      TMosaicWords sb{}, sg{}, sr{}, sa{};
      auto add = [&](const TMosaicWords& p) {
        TMosaicWords b, g, r, a;
        MosaicProducts(p, b, g, r, a);
        sb += b;
        sg += g;
        sr += r;
        sa += a;
      };
      if (j < cells) {
        int32_t x = lefts[i0 + j];
        const int32_t e = rights[i0 + j];
        for (; x + 8 <= e; x += 8) {
          TMosaicWords p;
          std::memcpy(&p, row + x, sizeof p);
          add(p);
        }
        if (x < e) {
          // The cell's last pixels, the lanes past it cleared (alpha 0).
          TMosaicWords p{};
          if (x + 8 <= width) {
            std::memcpy(&p, row + x, sizeof p);
            p &= (TMosaicWords)(lane < static_cast<uint32_t>(e - x));
          } else {
            for (int32_t k = 0; k < e - x; ++k) p[k] = row[x + k];
          }
          add(p);
        }
      }
      vb[j & 1] = sb;
      vg[j & 1] = sg;
      vr[j & 1] = sr;
      va[j & 1] = sa;
      if (j & 1) {
        PairSums(vb[0], vb[1], hb[j / 2]);
        PairSums(vg[0], vg[1], hg[j / 2]);
        PairSums(vr[0], vr[1], hr[j / 2]);
        PairSums(va[0], va[1], ha[j / 2]);
      }
    }
    TMosaicWords planes[4];
    LaneSums(hb, planes[0]);
    LaneSums(hg, planes[1]);
    LaneSums(hr, planes[2]);
    LaneSums(ha, planes[3]);
    for (int32_t k = 0; k < 4; ++k) {
      if (cells == 8)
        std::memcpy(sums + k * stride + i0, &planes[k], sizeof planes[k]);
      else
        for (int32_t j = 0; j < cells; ++j) sums[k * stride + i0 + j] = planes[k][j];
    }
  }
}

// A row's mean added to a cell's running total as AverageColor adds it:
// the quotient in long double, the sum rounded to float.
inline float AddMeanAsAverageColor(float total, uint32_t sum, uint32_t alpha) {
  return static_cast<float>(total + static_cast<long double>(uint64_t{sum}) / uint64_t{alpha});
}

}  // namespace

// Four cells at a time the sum is made in double precision (the quotient
// as sum × (1 / alpha)), within a few units of the double's last place of
// the exact total + sum / alpha, as AverageColor's long double sum is
// within a fraction of one: both round to the same float unless the exact
// value lies within those few units of a point halfway between two floats.
// So a double sum whose 29 bits below the float's last place lie within
// kNearTie of that halfway point is made again in long double.
[[gnu::target_clones("avx2", "default")]] void MosaicAddRowMeans(const uint32_t* sums, float* totals,
                                                                 uint64_t* alphas, int32_t count, int32_t stride) {
  constexpr uint64_t kBelowFloat = (uint64_t{1} << 29) - 1, kHalfway = uint64_t{1} << 28, kNearTie = 64;
  int32_t i = 0;
  for (; i + 4 <= count; i += 4) {
    TMosaicWords4 a;
    std::memcpy(&a, sums + 3 * stride + i, sizeof a);
    if ((a[0] | a[1] | a[2] | a[3]) == 0) continue;
    const auto visible = __builtin_convertvector(a != 0, int64_t __attribute__((vector_size(32))));
    const TMosaicDoubles4 inverse = 1.0 / __builtin_convertvector((TMosaicInts4)a, TMosaicDoubles4);
    int64_t __attribute__((vector_size(32))) near{};
    TMosaicFloats4 before[3];
    for (int32_t k = 0; k < 3; ++k) {
      TMosaicWords4 s;
      std::memcpy(&s, sums + k * stride + i, sizeof s);
      std::memcpy(&before[k], totals + k * stride + i, sizeof before[k]);
      const TMosaicDoubles4 t = __builtin_convertvector(before[k], TMosaicDoubles4) +
                                __builtin_convertvector((TMosaicInts4)s, TMosaicDoubles4) * inverse;
      const TMosaicQuads4 bits = (TMosaicQuads4)t;
      near |= ((((bits & kBelowFloat) - kHalfway + kNearTie) & ~(2 * kNearTie - 1)) == 0) & visible;
      const TMosaicFloats4 after = __builtin_convertvector(t, TMosaicFloats4);
      const auto keep = __builtin_convertvector(visible, int32_t __attribute__((vector_size(16))));
      const TMosaicInts4 merged = ((TMosaicInts4)after & keep) | ((TMosaicInts4)before[k] & ~keep);
      std::memcpy(totals + k * stride + i, &merged, sizeof merged);
    }
    TMosaicQuads4 total;
    std::memcpy(&total, alphas + i, sizeof total);
    total += __builtin_convertvector(a, TMosaicQuads4);
    std::memcpy(alphas + i, &total, sizeof total);
    if ((near[0] | near[1] | near[2] | near[3]) != 0)
      for (int32_t j = 0; j < 4; ++j)
        if (near[j])
          for (int32_t k = 0; k < 3; ++k)
            totals[k * stride + i + j] = AddMeanAsAverageColor(before[k][j], sums[k * stride + i + j], a[j]);
  }
  for (; i < count; ++i) {
    const uint32_t a = sums[3 * stride + i];
    if (a == 0) continue;
    for (int32_t k = 0; k < 3; ++k)
      totals[k * stride + i] = AddMeanAsAverageColor(totals[k * stride + i], sums[k * stride + i], a);
    alphas[i] += a;
  }
}

namespace {

// The cells of one cell row: the colours AverageColor gives each cell
// [lefts[i], rights[i]) × [top, bottom) (side by side, at most cell wide,
// already cut to the source's columns), all its rows summed at once per
// row.
class TMosaicCellRow {
 public:
  TMosaicCellRow(const TMTC& source, int32_t cell, const int32_t* lefts, const int32_t* rights, int32_t count)
      : source_(source), lefts_(lefts), rights_(rights), cell_(cell), count_(count), stride_((count + 7) & ~7),
        sums_(4 * size_t(stride_)), totals_(3 * size_t(stride_)), alphas_(size_t(stride_)) {}

  void Colours(int32_t top, int32_t bottom, uint32_t* out) {
    const int32_t t = std::max(top, 0), b = std::min(bottom, source_.Height);
    if (t >= b) {
      std::fill(out, out + count_, 0u);
      return;
    }
    std::fill(totals_.begin(), totals_.end(), 0.0f);
    std::fill(alphas_.begin(), alphas_.end(), uint64_t{0});
    for (int32_t y = t; y < b; ++y) {
      MosaicRowSums(PixelAddress32(source_, 0, y), source_.Width, cell_, lefts_, rights_, count_, sums_.data(),
                    stride_);
      MosaicAddRowMeans(sums_.data(), totals_.data(), alphas_.data(), count_, stride_);
    }
    const int32_t rows = b - t;
    auto channel = [&](float total) {
      return static_cast<uint32_t>(ClampInt(SaturateToInt32(static_cast<long double>(total) / rows), 0, 255));
    };
    for (int32_t i = 0; i < count_; ++i) {
      const uint64_t totalA = alphas_[size_t(i)];
      if (lefts_[i] >= rights_[i] || totalA == 0) {
        out[i] = 0;
        continue;
      }
      const float* total = &totals_[size_t(i)];
      const uint64_t area = static_cast<uint64_t>(rights_[i] - lefts_[i]) * static_cast<uint64_t>(rows);
      out[i] = MakeBGRA(channel(total[0]), channel(total[stride_]), channel(total[2 * size_t(stride_)]),
                        static_cast<uint32_t>(totalA / area));
    }
  }

 private:
  const TMTC& source_;
  const int32_t *lefts_, *rights_;
  int32_t cell_, count_, stride_;
  std::vector<uint32_t> sums_;
  std::vector<float> totals_;
  std::vector<uint64_t> alphas_;
};

}  // namespace

bool Flt4Mosaic(SFltContext& c, const void* params, int32_t size) {
  SFltMosaic r;
  if (!TakeRecord(c, params, size, r)) return false;
  const int32_t b = r.Cell;
  const TRectLTRB& A = c.AffectedRect;
  const TRectLTRB& w = c.WorkRect;
  const bool keep = r.KeepAlpha != 0 || c.KeepAlpha;
  // The cells that meet the work rectangle: their columns, cut to the source.
  const int32_t firstColumn = w.l / b, columns = (w.r - 1) / b - firstColumn + 1;
  std::vector<int32_t> lefts(static_cast<size_t>(columns)), rights(static_cast<size_t>(columns));
  for (int32_t i = 0; i < columns; ++i) {
    const int64_t left = int64_t{b} * (firstColumn + i);
    const int64_t right = ClampLowFirst(left + b, b, A.r);
    lefts[size_t(i)] = static_cast<int32_t>(std::clamp<int64_t>(left, 0, c.Source->Width));
    rights[size_t(i)] = static_cast<int32_t>(std::clamp<int64_t>(right, 0, c.Source->Width));
  }
  // Where rows of cells lie across rows of tiles (the cell size does not
  // divide the tile's), the cells are made first, each row of cells once, by
  // rows of cells on the thread pool. Otherwise (or without memory for that
  // table) each band makes the rows of cells that meet a row of tiles as it
  // comes to them. Each band then writes its rows of tiles a tile at a time.
  const int32_t firstRow = w.t / b, cellRows = (w.b - 1) / b - firstRow + 1;
  GuardedPtr<uint32_t> table;
  if (kLayerTileSize % b != 0) table = GuardedAllocArray<uint32_t>(uint64_t(columns) * uint64_t(cellRows));
  auto cellRowColours = [&](TMosaicCellRow& cells, int32_t row, uint32_t* out) {
    const int64_t top = int64_t{b} * row;
    cells.Colours(static_cast<int32_t>(top), static_cast<int32_t>(ClampLowFirst(top + b, b, A.b)), out);
  };
  if (table &&
      !RowBandsCancellable(c, firstRow, firstRow + cellRows, 1, [&](int32_t t, int32_t e) {
        TMosaicCellRow cells(*c.Source, b, lefts.data(), rights.data(), columns);
        for (int32_t row = t; row < e && !FltCancelAsked(c); ++row)
          cellRowColours(cells, row, table.get() + int64_t(row - firstRow) * columns);
      }))
    return false;
  const int32_t n = w.r - w.l;
  const int32_t slots = kLayerTileSize / b + 2;
  const bool plain = !keep && c.Coverage == FullCoverage;
  return WalkTileRowsInBands(c, [&] {
    return [&, cells = TMosaicCellRow(*c.Source, b, lefts.data(), rights.data(), columns),
            cellColours = std::vector<uint32_t>(static_cast<size_t>(columns)),
            colours = std::vector<uint32_t>(static_cast<size_t>(n) * slots),
            opaque = std::vector<uint8_t>(static_cast<size_t>(slots)),
            lastRow = int32_t{-1}](int32_t top, int32_t bottom, uint8_t* coverage) mutable {
      // colours: the new colours of the work rectangle's columns, a row for
      // each row of cells from top's; the first may be kept from the last
      // row of tiles.
      const int32_t row0 = top / b, row1 = (bottom - 1) / b;
      for (int32_t row = row0; row <= row1; ++row) {
        if (row == lastRow) continue;
        const uint32_t* cellsOfRow = cellColours.data();
        if (table)
          cellsOfRow = table.get() + int64_t(row - firstRow) * columns;
        else
          cellRowColours(cells, row, cellColours.data());
        uint32_t* out = colours.data() + size_t(row - row0) * n;
        bool clear = false;
        for (int32_t i = 0; i < columns; ++i) clear |= cellsOfRow[i] < 0x01000000u;
        // The first and last cells cut to the work rectangle, the others
        // whole.
        const int32_t firstEnd = std::min(w.r, b * (firstColumn + 1));
        std::fill(out, out + (firstEnd - w.l), cellsOfRow[0]);
        uint32_t* o = out + (firstEnd - w.l);
        switch (b) {
          case 2:
            for (int32_t i = 1; i < columns - 1; ++i, o += 2) o[0] = o[1] = cellsOfRow[i];
            break;
          case 4:
            for (int32_t i = 1; i < columns - 1; ++i, o += 4) o[0] = o[1] = o[2] = o[3] = cellsOfRow[i];
            break;
          default:
            for (int32_t i = 1; i < columns - 1; ++i, o += b) std::fill_n(o, b, cellsOfRow[i]);
        }
        if (columns > 1) std::fill(o, out + n, cellsOfRow[columns - 1]);
        // No transparent cell: without the keep-alpha rule and at full
        // coverage the row's colours replace the layer's pixels.
        opaque[size_t(row - row0)] = plain && !clear;
      }
      WriteTileRows(
          c, top, bottom,
          [&](int32_t x, int32_t y, int32_t run) {
            return opaque[size_t(y / b - row0)] || !AllZero(coverage + size_t(y - top) * n + (x - w.l), run);
          },
          [&](uint32_t* p, int32_t x, int32_t y, int32_t run) {
            const uint32_t* from = colours.data() + size_t(y / b - row0) * n + (x - w.l);
            if (!opaque[size_t(y / b - row0)]) {
              WriteByCoverage(p, from, coverage + size_t(y - top) * n + (x - w.l), run, keep);
              return false;
            }
            // A row that replaces the layer's: a whole tile row past the
            // caches, else a copy.
            if (run == kLayerTileSize) {
              StreamTileRow(p, from);
              return true;
            }
            std::memcpy(p, from, sizeof(uint32_t) * size_t(run));
            return false;
          });
      // The last row of cells comes first in the next row of tiles.
      if (row1 != row0) {
        std::copy_n(colours.data() + size_t(row1 - row0) * n, n, colours.data());
        opaque[0] = opaque[size_t(row1 - row0)];
      }
      lastRow = row1;
    };
  });
}

// ---- median ----------------------------------------------------------------------------------------------

namespace {

// The histograms of one source column of the window: per channel (blue,
// green, red, alpha) 256 bins, then per channel 16 coarse bins of 16.
// Counts stay below 2^16: a window holds at most 201² values.
constexpr int32_t kBins = 4 * 256, kCoarse = 4 * 16, kHistSize = kBins + kCoarse;

// The window's search runs for every pixel: its steps are inlined into the
// walk whatever the compiler would choose, and its groups of 16 counts go
// in two vectors of eight.
#define KP_MEDIAN_STEP [[gnu::always_inline]] inline

inline void Count(uint16_t* h, uint32_t pixel, int delta) {
  const uint32_t a = pixel >> 24;
  const uint16_t d = static_cast<uint16_t>(delta);
  h[3 * 256 + a] += d;
  h[kBins + 3 * 16 + (a >> 4)] += d;
  if (a == 0) return;  // colours count visible pixels only
  for (uint32_t ch = 0; ch < 3; ++ch) {
    const uint32_t v = (pixel >> (8 * ch)) & 255;
    h[ch * 256 + v] += d;
    h[kBins + ch * 16 + (v >> 4)] += d;
  }
}

// Sixteen counts.
struct TCounts16 {
  __m128i lo, hi;
};

KP_MEDIAN_STEP void LoadCounts(TCounts16& v, const uint16_t* p) {
  v.lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  v.hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 8));
}
KP_MEDIAN_STEP void StoreCounts(uint16_t* p, const TCounts16& v) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v.lo);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 8), v.hi);
}
// v += in − out.
KP_MEDIAN_STEP void MoveCounts(TCounts16& v, const uint16_t* in, const uint16_t* out) {
  TCounts16 a, b;
  LoadCounts(a, in);
  LoadCounts(b, out);
  v.lo = _mm_add_epi16(v.lo, _mm_sub_epi16(a.lo, b.lo));
  v.hi = _mm_add_epi16(v.hi, _mm_sub_epi16(a.hi, b.hi));
}
KP_MEDIAN_STEP void AddCounts(TCounts16& v, const uint16_t* in) {
  TCounts16 a;
  LoadCounts(a, in);
  v.lo = _mm_add_epi16(v.lo, a.lo);
  v.hi = _mm_add_epi16(v.hi, a.hi);
}

// The first of 16 counts at which their running sum, started at base,
// reaches k (base < k ≤ base + their total); sum receives the running sum
// there. The running sums stay below 2^16.
KP_MEDIAN_STEP int32_t FirstReaching(const TCounts16& counts, uint32_t base, uint32_t k, uint32_t& sum) {
  __m128i lo = counts.lo, hi = counts.hi;
  lo = _mm_add_epi16(lo, _mm_slli_si128(lo, 2));
  lo = _mm_add_epi16(lo, _mm_slli_si128(lo, 4));
  lo = _mm_add_epi16(lo, _mm_slli_si128(lo, 8));
  hi = _mm_add_epi16(hi, _mm_slli_si128(hi, 2));
  hi = _mm_add_epi16(hi, _mm_slli_si128(hi, 4));
  hi = _mm_add_epi16(hi, _mm_slli_si128(hi, 8));
  hi = _mm_add_epi16(hi, _mm_shuffle_epi32(_mm_shufflehi_epi16(lo, 0xFF), 0xFF));  // lo's total
  // Unsigned running sum ≥ k − base, as signed after flipping the top bit.
  const __m128i flip = _mm_set1_epi16(static_cast<int16_t>(0x8000));
  const __m128i below = _mm_set1_epi16(static_cast<int16_t>((k - base - 1) ^ 0x8000));
  const uint32_t mask = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpgt_epi16(_mm_xor_si128(lo, flip), below))) |
                        static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpgt_epi16(_mm_xor_si128(hi, flip), below))) << 16;
  const int32_t i = mask ? __builtin_ctz(mask) / 2 : 15;
  alignas(16) uint16_t sums[16];
  _mm_store_si128(reinterpret_cast<__m128i*>(sums), lo);
  _mm_store_si128(reinterpret_cast<__m128i*>(sums + 8), hi);
  sum = base + sums[i];
  return i;
}

// The histograms of the window at one column: the coarse bins always
// current; each group of 16 fine bins made current only when a search
// needs it, from the columns that entered and left since (the median
// seldom leaves its group, so most groups are never touched).
class TMedianWindow {
 public:
  TMedianWindow(const uint16_t* columns, int32_t firstColumn, int32_t lastColumn, int32_t radius)
      : columns_(columns), cl_(firstColumn), cr_(lastColumn), r_(radius) {}

  // The window of column x from scratch.
  KP_MEDIAN_STEP void Start(int32_t x) {
    x_ = x;
    for (int32_t g = 0; g < kCoarse / 16; ++g) {
      TCounts16 v{_mm_setzero_si128(), _mm_setzero_si128()};
      for (int32_t c = x - r_; c <= x + r_; ++c) AddCounts(v, Column(c) + kBins + 16 * g);
      StoreCounts(coarse_ + 16 * g, v);
    }
    std::fill(&stamp_[0][0], &stamp_[0][0] + 4 * 16, kNever);
  }
  // One column to the right.
  KP_MEDIAN_STEP void Step() {
    ++x_;
    const uint16_t* in = Column(x_ + r_) + kBins;
    const uint16_t* out = Column(x_ - r_ - 1) + kBins;
    for (int32_t g = 0; g < kCoarse / 16; ++g) {
      TCounts16 v;
      LoadCounts(v, coarse_ + 16 * g);
      MoveCounts(v, in + 16 * g, out + 16 * g);
      StoreCounts(coarse_ + 16 * g, v);
    }
  }

  // The value with k values at or below it (1 ≤ k ≤ the count); atOrBelow
  // receives how many values are at or below it.
  KP_MEDIAN_STEP int32_t Kth(int ch, uint32_t k, uint32_t& atOrBelow) {
    const uint16_t* coarse = coarse_ + ch * 16;
    TCounts16 counts;
    LoadCounts(counts, coarse);
    uint32_t sum;
    const int32_t bucket = FirstReaching(counts, 0, k, sum);
    Fine(ch, bucket, counts);
    const int32_t i = FirstReaching(counts, sum - coarse[bucket], k, atOrBelow);
    return bucket * 16 + i;
  }
  // Window pixels of alpha 0 (the others are visible): none when no alpha
  // lies below 16, without making that group current.
  KP_MEDIAN_STEP uint32_t AlphaZero() {
    if (coarse_[3 * 16] == 0) return 0;
    TCounts16 counts;
    Fine(3, 0, counts);
    return static_cast<uint32_t>(_mm_cvtsi128_si32(counts.lo) & 0xFFFF);
  }

 private:
  static constexpr int32_t kNever = INT32_MIN;

  KP_MEDIAN_STEP const uint16_t* Column(int32_t x) const {
    return columns_ + int64_t(std::clamp(x, cl_, cr_) - cl_) * kHistSize;
  }

  // The fine group of the channel, made current at the window's column:
  // moved by the columns since it was last current when that costs fewer
  // reads than counting its window afresh.
  KP_MEDIAN_STEP void Fine(int ch, int32_t bucket, TCounts16& v) {
    uint16_t* f = fine_ + ch * 256 + bucket * 16;
    int32_t& stamp = stamp_[ch][bucket];
    const int32_t offset = ch * 256 + bucket * 16;
    if (stamp == x_) {
      LoadCounts(v, f);
      return;
    }
    if (stamp != kNever && 2 * (x_ - stamp) <= 2 * r_ + 1) {
      LoadCounts(v, f);
      for (int32_t x = stamp + 1; x <= x_; ++x) MoveCounts(v, Column(x + r_) + offset, Column(x - r_ - 1) + offset);
    } else {
      v.lo = v.hi = _mm_setzero_si128();
      for (int32_t c = x_ - r_; c <= x_ + r_; ++c) AddCounts(v, Column(c) + offset);
    }
    StoreCounts(f, v);
    stamp = x_;
  }

  const uint16_t* columns_;
  int32_t cl_, cr_, r_;
  int32_t x_ = 0;
  uint16_t coarse_[kCoarse];
  uint16_t fine_[kBins] = {};
  int32_t stamp_[4][16];
};

// The two-ended search of one channel holding count values: from below,
// step e adds bin e, from above bin 255 − e, the lower end first, each
// until it holds (count + 1) / 2 values; the end that gets there at the
// earlier step gives the value (0 for no values). The low end stops at
// the T-th smallest value, the high end at the T-th largest, which is the
// (count − T + 1)-th smallest: the same value for an odd count, the next
// one up for an even count.
KP_MEDIAN_STEP uint32_t MedianOf(TMedianWindow& h, int ch, uint32_t count) {
  if (count == 0) return 0;
  const uint32_t t = (count + 1) / 2;
  uint32_t atOrBelow;
  const int32_t low = h.Kth(ch, t, atOrBelow);
  int32_t high = low;
  if (count % 2 == 0 && atOrBelow < t + 1) high = h.Kth(ch, t + 1, atOrBelow);
  return static_cast<uint32_t>(low <= 255 - high ? low : high);
}

KP_MEDIAN_STEP uint32_t MedianOfHistograms(TMedianWindow& h, uint32_t windowCount) {
  const uint32_t visible = windowCount - h.AlphaZero();
  return MakeBGRA(MedianOf(h, 0, visible), MedianOf(h, 1, visible), MedianOf(h, 2, visible),
                  MedianOf(h, 3, windowCount));
}

// ---- the small windows: sorting networks ----
//
// For radius 1 and 2 each channel's window values are sorted whole by a
// network of compare-exchanges, eight pixels side by side in 32-bit
// lanes; the colour keys of invisible pixels are 256, so they sort above
// every visible value. With c values counted, the two-ended search stops
// from below at the sorted value (c − 1) / 2 and from above at c / 2 (the
// same for an odd count), and takes the lower when it lies no farther from
// 0 than the upper from 255.

// A compare-exchange of lanes lo and hi of the network.
struct TComparator {
  uint8_t lo, hi;
};

// Batcher's odd-even merge sort for the next power of two at or above n,
// keeping the comparators among the first n places (the places above hold
// +∞ and never move); writes them to out when it is not null; returns how
// many there are.
constexpr int32_t OddEvenMergeNetwork(int32_t n, TComparator* out) {
  int32_t size = 1;
  while (size < n) size <<= 1;
  int32_t count = 0;
  for (int32_t p = 1; p < size; p <<= 1)
    for (int32_t k = p; k >= 1; k >>= 1)
      for (int32_t j = k % p; j + k < size; j += 2 * k)
        for (int32_t i = 0; i < std::min(k, size - j - k); ++i)
          if ((i + j) / (2 * p) == (i + j + k) / (2 * p) && i + j + k < n) {
            if (out) out[count] = {static_cast<uint8_t>(i + j), static_cast<uint8_t>(i + j + k)};
            ++count;
          }
  return count;
}

template <int32_t N>
struct TSortNetwork {
  static constexpr int32_t kSize = OddEvenMergeNetwork(N, nullptr);
  static constexpr std::array<TComparator, kSize> kPairs = [] {
    std::array<TComparator, kSize> pairs{};
    OddEvenMergeNetwork(N, pairs.data());
    return pairs;
  }();
};

using TLanes = int32_t __attribute__((vector_size(32)));  // eight pixels, one channel each
constexpr int32_t kLanes = 8;

template <int32_t N, size_t... I>
[[gnu::always_inline]] inline void SortLanes(TLanes* v, std::index_sequence<I...>) {
  auto exchange = [](TLanes& a, TLanes& b) {
    const TLanes lo = a < b ? a : b;
    b = a < b ? b : a;
    a = lo;
  };
  (exchange(v[TSortNetwork<N>::kPairs[I].lo], v[TSortNetwork<N>::kPairs[I].hi]), ...);
}

// The medians of count pixels (rounded up to whole groups of eight: the
// rows and out must hold them); rows[j] holds window row j from the first
// pixel's leftmost window column on, edges already repeated.
template <int32_t R>
[[gnu::always_inline]] inline void SmallMedianRow(const uint32_t* const* rows, int32_t count, uint32_t* out) {
  constexpr int32_t kSide = 2 * R + 1, kN = kSide * kSide;
  for (int32_t i = 0; i < count; i += kLanes) {
    TLanes pixels[kN], keys[kN], hidden[kN];
    TLanes visible = {};
    for (int32_t j = 0; j < kSide; ++j)
      for (int32_t d = 0; d < kSide; ++d) std::memcpy(&pixels[j * kSide + d], rows[j] + i + d, sizeof(TLanes));
    for (int32_t k = 0; k < kN; ++k) {
      const TLanes a = (pixels[k] >> 24) & 255;
      keys[k] = a;
      // 256 for an invisible pixel: its colour keys sort above every value.
      hidden[k] = (a == 0) & 256;
      visible += (a != 0) & 1;
    }
    // Alpha: every pixel counts, an odd count.
    SortLanes<kN>(keys, std::make_index_sequence<TSortNetwork<kN>::kSize>{});
    TLanes result = keys[kN / 2] << 24;
    const TLanes lowAt = (visible - 1) >> 1, highAt = visible >> 1;
    for (int32_t ch = 0; ch < 3; ++ch) {
      for (int32_t k = 0; k < kN; ++k) keys[k] = ((pixels[k] >> (8 * ch)) & 255) | hidden[k];
      SortLanes<kN>(keys, std::make_index_sequence<TSortNetwork<kN>::kSize>{});
      TLanes lo = {}, hi = {};
      for (int32_t k = 0; k < kN; ++k) {
        lo |= (lowAt == k) & keys[k];
        hi |= (highAt == k) & keys[k];
      }
      const TLanes lowWins = lo <= 255 - hi;
      result |= ((visible != 0) & ((lowWins & lo) | (~lowWins & hi))) << (8 * ch);
    }
    std::memcpy(out + i, &result, sizeof result);
  }
}

// ---- the small windows of visible pixels: byte lanes ----
//
// When every pixel of a window is visible each channel counts all of its
// values, an odd count, and the median is the middle value of each byte:
// eight pixels' four bytes side by side in one vector, a min and a max per
// compare-exchange. Groups of eight windows with an invisible pixel go to
// the sorting networks above.

using TBytes = uint8_t __attribute__((vector_size(32)));  // eight pixels, their four bytes each
using TBytes16 = uint8_t __attribute__((vector_size(64)));  // sixteen pixels, for AVX-512

// The helpers take and give vectors by reference only: a vector by value
// would change the calling convention between the default and the AVX2
// clone.
template <class V>
[[gnu::always_inline]] inline void LoadBytes(V& v, const uint32_t* p) {
  std::memcpy(&v, p, sizeof v);
}
template <class V>
[[gnu::always_inline]] inline void KeepMin(V& a, const V& b) {
  a = a < b ? a : b;
}
template <class V>
[[gnu::always_inline]] inline void KeepMax(V& a, const V& b) {
  a = a < b ? b : a;
}
// a, b := the smaller, the larger.
template <class V>
[[gnu::always_inline]] inline void SortPair(V& a, V& b) {
  const V lo = a < b ? a : b;
  b = a < b ? b : a;
  a = lo;
}
// a := the middle of a, b and c (b and c are changed).
template <class V>
[[gnu::always_inline]] inline void MiddleOf3(V& a, V& b, const V& c) {
  SortPair(a, b);
  KeepMin(b, c);
  KeepMax(a, b);
}

// Whether no alpha byte of the eight pixels is 0.
[[gnu::always_inline]] inline bool NoAlphaZero(const TBytes& v) {
  TLanes lanes;
  std::memcpy(&lanes, &v, sizeof lanes);
  const TLanes zero = (lanes & int32_t(0xFF000000u)) == 0;
  uint64_t words[4];
  std::memcpy(words, &zero, sizeof words);
  return (words[0] | words[1] | words[2] | words[3]) == 0;
}
// The same of sixteen: the least of both halves.
[[gnu::always_inline]] inline bool NoAlphaZero(const TBytes16& v) {
  TBytes low, high;
  std::memcpy(&low, &v, sizeof low);
  std::memcpy(&high, reinterpret_cast<const uint8_t*>(&v) + sizeof low, sizeof high);
  KeepMin(low, high);
  return NoAlphaZero(low);
}

// The comparators of an odd-even merge network of n places that the value
// at place n / 2 depends on, the ones that feed only one needed place
// reduced to a min (kind 1, kept at lo) or a max (kind 2, kept at hi).
struct TSelectStep {
  uint8_t lo, hi, kind;
};

constexpr int32_t MiddleSelectNetwork(int32_t n, const TComparator* pairs, int32_t count, TSelectStep* out) {
  uint64_t needed = uint64_t{1} << (n / 2);
  int32_t kept = 0;
  for (int32_t k = count - 1; k >= 0; --k) {
    const bool lo = (needed >> pairs[k].lo) & 1, hi = (needed >> pairs[k].hi) & 1;
    if (!lo && !hi) continue;
    if (out) out[kept] = {pairs[k].lo, pairs[k].hi, static_cast<uint8_t>(lo && hi ? 0 : lo ? 1 : 2)};
    ++kept;
    needed |= uint64_t{1} << pairs[k].lo | uint64_t{1} << pairs[k].hi;
  }
  // Written last first; turned round.
  for (int32_t i = 0; out && i < kept / 2; ++i) std::swap(out[i], out[kept - 1 - i]);
  return kept;
}

template <int32_t N>
struct TMiddleNetwork {
  static constexpr int32_t kSize =
      MiddleSelectNetwork(N, TSortNetwork<N>::kPairs.data(), TSortNetwork<N>::kSize, nullptr);
  static constexpr std::array<TSelectStep, kSize> kSteps = [] {
    std::array<TSelectStep, kSize> steps{};
    MiddleSelectNetwork(N, TSortNetwork<N>::kPairs.data(), TSortNetwork<N>::kSize, steps.data());
    return steps;
  }();
};

template <int32_t N, size_t... I>
[[gnu::always_inline]] inline void SelectMiddle(TBytes* v, std::index_sequence<I...>) {
  auto step = [](TBytes& a, TBytes& b, uint8_t kind) {
    if (kind == 0)
      SortPair(a, b);
    else if (kind == 1)
      KeepMin(a, b);
    else
      KeepMax(b, a);
  };
  (step(v[TMiddleNetwork<N>::kSteps[I].lo], v[TMiddleNetwork<N>::kSteps[I].hi], TMiddleNetwork<N>::kSteps[I].kind),
   ...);
}

// One vector of each column of three from column i of the rows sorted
// into lo, mid and hi; least keeps the least of their bytes.
template <class V>
[[gnu::always_inline]] inline void SortColumns(const uint32_t* row0, const uint32_t* row1, const uint32_t* row2,
                                               int32_t i, uint32_t* lo, uint32_t* mid, uint32_t* hi, V& least) {
  V a, b, c;
  LoadBytes(a, row0 + i);
  LoadBytes(b, row1 + i);
  LoadBytes(c, row2 + i);
  SortPair(a, b);
  SortPair(b, c);
  SortPair(a, b);
  KeepMin(least, a);
  std::memcpy(lo + i, &a, sizeof a);
  std::memcpy(mid + i, &b, sizeof b);
  std::memcpy(hi + i, &c, sizeof c);
}

// One vector of window medians from window column i: the middle of the
// largest low, the middle of the middles and the smallest high of its
// three columns. Without visible (some window may hold an invisible
// pixel) a vector whose windows do goes to the sorting networks.
template <class V>
[[gnu::always_inline]] inline void WindowMedians(const uint32_t* const* rows, int32_t i, const uint32_t* lo,
                                                 const uint32_t* mid, const uint32_t* hi, bool visible,
                                                 uint32_t* out) {
  V low, l1, l2;
  LoadBytes(low, lo + i);
  LoadBytes(l1, lo + i + 1);
  LoadBytes(l2, lo + i + 2);
  if (!visible) {
    V least = low;
    KeepMin(least, l1);
    KeepMin(least, l2);
    if (!NoAlphaZero(least)) {
      const uint32_t* shifted[3] = {rows[0] + i, rows[1] + i, rows[2] + i};
      SmallMedianRow<1>(shifted, int32_t(sizeof(V) / 4), out + i);
      return;
    }
  }
  KeepMax(low, l1);
  KeepMax(low, l2);
  V high, h1, h2, middle, m1, m2;
  LoadBytes(high, hi + i);
  LoadBytes(h1, hi + i + 1);
  LoadBytes(h2, hi + i + 2);
  KeepMin(high, h1);
  KeepMin(high, h2);
  LoadBytes(middle, mid + i);
  LoadBytes(m1, mid + i + 1);
  LoadBytes(m2, mid + i + 2);
  MiddleOf3(middle, m1, m2);
  MiddleOf3(middle, low, high);
  std::memcpy(out + i, &middle, sizeof middle);
}

// The medians of count pixels (whole groups of eight) as SmallMedianRow
// gives them, in vectors V (of eight or sixteen pixels; a last group of
// eight in TBytes); allVisible: no window row holds an invisible pixel.
// lo, mid and hi are scratch of count + 8 pixels.
template <class V>
[[gnu::always_inline]] inline void SmallMedianBytes1In(const uint32_t* const* rows, int32_t count, bool allVisible,
                                                       uint32_t* lo, uint32_t* mid, uint32_t* hi, uint32_t* out,
                                                       const uint32_t* ahead) {
  constexpr int32_t kWide = int32_t(sizeof(V) / 4);
  // Each column of three sorted once, a chunk of the row at a time, so that
  // the sorted columns stay in the first cache.
  constexpr int32_t kChunk = 256;
  for (int32_t c0 = 0; c0 < count; c0 += kChunk) {
    const int32_t n = std::min(kChunk, count - c0);
    const uint32_t* chunk[3] = {rows[0] + c0, rows[1] + c0, rows[2] + c0};
    // The least of every byte the chunk's windows read: without an alpha
    // 0 among them, no vector needs asking.
    V least;
    LoadBytes(least, chunk[0]);
    TBytes leastTail;
    LoadBytes(leastTail, chunk[0]);
    int32_t i = 0;
    for (; i + kWide <= n + kLanes; i += kWide) {
      if (ahead) __builtin_prefetch(ahead + c0 + i, 0, 3);
      SortColumns(chunk[0], chunk[1], chunk[2], i, lo, mid, hi, least);
    }
    if (i < n + kLanes) SortColumns(chunk[0], chunk[1], chunk[2], i, lo, mid, hi, leastTail);
    const bool visible = allVisible || (NoAlphaZero(least) && NoAlphaZero(leastTail));
    for (i = 0; i + kWide <= n; i += kWide) WindowMedians<V>(chunk, i, lo, mid, hi, visible, out + c0);
    if (i < n) WindowMedians<TBytes>(chunk, i, lo, mid, hi, visible, out + c0);
  }
}

[[gnu::target_clones("avx2", "default")]] void SmallMedianBytes1(const uint32_t* const* rows, int32_t count,
                                                                 bool allVisible, uint32_t* lo, uint32_t* mid,
                                                                 uint32_t* hi, uint32_t* out,
                                                                 const uint32_t* ahead) {
  SmallMedianBytes1In<TBytes>(rows, count, allVisible, lo, mid, hi, out, ahead);
}

// The same in AVX-512 vectors of sixteen pixels.
__attribute__((target("avx512f,avx512bw"))) void SmallMedianBytes1Wide(const uint32_t* const* rows, int32_t count,
                                                                      bool allVisible, uint32_t* lo, uint32_t* mid,
                                                                      uint32_t* hi, uint32_t* out,
                                                                      const uint32_t* ahead) {
  SmallMedianBytes1In<TBytes16>(rows, count, allVisible, lo, mid, hi, out, ahead);
}

// The 25 values of the window and the network's steps live in registers
// (AVX-512 gives 32 of them, where AVX2's 16 spill); the loads are
// unrolled, and the least byte of a window, asked only where some window
// row holds an invisible pixel, is taken in a tree.
[[gnu::always_inline]] inline void SmallMedianBytes2In(const uint32_t* const* rows, int32_t count, bool allVisible,
                                                      uint32_t* out) {
  constexpr int32_t kN = 25;
  for (int32_t i = 0; i < count; i += kLanes) {
    TBytes v[kN];
#pragma GCC unroll 5
    for (int32_t j = 0; j < 5; ++j)
#pragma GCC unroll 5
      for (int32_t d = 0; d < 5; ++d) LoadBytes(v[j * 5 + d], rows[j] + i + d);
    if (!allVisible) {
      TBytes least[kN];
#pragma GCC unroll 25
      for (int32_t k = 0; k < kN; ++k) least[k] = v[k];
#pragma GCC unroll 5
      for (int32_t step = 1; step < kN; step *= 2)
#pragma GCC unroll 13
        for (int32_t k = 0; k + step < kN; k += 2 * step) KeepMin(least[k], least[k + step]);
      if (!NoAlphaZero(least[0])) {
        const uint32_t* shifted[5] = {rows[0] + i, rows[1] + i, rows[2] + i, rows[3] + i, rows[4] + i};
        SmallMedianRow<2>(shifted, kLanes, out + i);
        continue;
      }
    }
    SelectMiddle<kN>(v, std::make_index_sequence<TMiddleNetwork<kN>::kSize>{});
    std::memcpy(out + i, &v[kN / 2], sizeof(TBytes));
  }
}

[[gnu::target_clones("avx2", "default")]] void SmallMedianBytes2(const uint32_t* const* rows, int32_t count,
                                                                 bool allVisible, uint32_t* out) {
  SmallMedianBytes2In(rows, count, allVisible, out);
}

// The same vectors of eight pixels with AVX-512's registers.
__attribute__((target("avx512f,avx512bw,avx512vl"))) void SmallMedianBytes2Avx512(const uint32_t* const* rows,
                                                                                  int32_t count, bool allVisible,
                                                                                  uint32_t* out) {
  SmallMedianBytes2In(rows, count, allVisible, out);
}

// Whether the processor has AVX-512's registers for it.
bool HasAvx512Registers() {
  static const bool avx512 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl");
  }();
  return avx512;
}

// Whether any of the n pixels has alpha 0.
[[gnu::target_clones("avx2", "default")]] bool AnyInvisible(const uint32_t* p, int32_t n) {
  uint32_t hidden = 0;
  for (int32_t i = 0; i < n; ++i) hidden |= (p[i] >> 24) == 0;
  return hidden != 0;
}

// The small-window medians of the work rectangle's rows, one row at a time
// from the top of a band down, into a row of colours from the work
// rectangle's left.
class TSmallMedianRows {
 public:
  // wide: radius 1 in AVX-512 vectors; registers512: radius 2 with
  // AVX-512's registers (where the processor has them).
  TSmallMedianRows(const SFltContext& c, int32_t r, bool wide, bool registers512)
      : source_(*c.Source), W_(c.Pixels->Width()), H_(c.Pixels->Height()), r_(r), side_(2 * r + 1), wide_(wide),
        registers512_(registers512 && HasAvx512Registers()) {
    const TRectLTRB& w = c.WorkRect;
    stride_ = w.r - w.l;
    whole_ = stride_ / kLanes * kLanes;
    const int32_t rounded = whole_ < stride_ ? whole_ + kLanes : whole_;
    // The source rows the windows read, from column w.l − r with the edges
    // repeated, each made once: row y in place y mod side. A group of
    // eight pixels to spare at the end.
    span_ = rounded + 2 * kLanes;
    x0_ = w.l - r;
    leftEdge_ = std::clamp(-x0_, 0, span_);
    rightEdge_ = std::clamp(W_ - x0_, leftEdge_, span_);
    padded_.resize(size_t(side_) * size_t(span_));
    held_.assign(size_t(side_), -1);
    hidden_.assign(size_t(side_), 0);
    scratch_.resize(3 * size_t(span_));
    // The middle pixels [directFrom, directTo) read the source rows where
    // they lie, whole groups of eight whose reads (two groups past the
    // last) stay inside the row; only the rest needs repeated edges.
    directFrom_ = std::min((std::max(0, -x0_) + kLanes - 1) / kLanes * kLanes, whole_);
    const int32_t last = std::min<int32_t>(stride_, W_ - x0_ - 3 * kLanes);
    directTo_ = std::max(directFrom_, directFrom_ + (last - directFrom_) / kLanes * kLanes);
    if (directTo_ - directFrom_ < 4 * kLanes) directFrom_ = directTo_ = 0;
  }

  // The medians of row y into out (a row of the work rectangle), at least
  // those of its pixels [from, to). Whether a group of windows holds an
  // invisible pixel is asked group by group (radius 1: a run of groups at
  // once, from the columns it sorts), at radius 2 only when a row the
  // windows read holds one (each row looked at once, when it is taken in).
  void Row(int32_t y, uint32_t* out, int32_t from, int32_t to) {
    bool allVisible = r_ == 2;
    const uint32_t* rows[5];
    const uint32_t* direct[5];
    for (int32_t j = 0; j < side_; ++j) {
      const int32_t sy = std::clamp(y - r_ + j, 0, H_ - 1);
      const size_t place = size_t(sy % side_);
      uint32_t* row = padded_.data() + place * size_t(span_);
      const uint32_t* src = PixelAddress32(source_, 0, sy);
      if (held_[place] != sy) {
        held_[place] = sy;
        // Whether the windows read an invisible pixel of this row: when
        // none of a row's window rows does, no group asks.
        if (r_ == 2) {
          const int32_t first = std::clamp(x0_, 0, W_ - 1), last = std::clamp(x0_ + span_ - 1, 0, W_ - 1);
          hidden_[place] = AnyInvisible(src + first, last - first + 1);
        }
        if (directTo_ == 0) {
          std::fill(row, row + leftEdge_, src[0]);
          std::memcpy(row + leftEdge_, src + x0_ + leftEdge_, size_t(rightEdge_ - leftEdge_) * 4);
          std::fill(row + rightEdge_, row + span_, src[W_ - 1]);
        } else {
          // Only what the pixels before and after the middle read.
          auto at = [&](int32_t i) { return src[std::clamp(x0_ + i, 0, W_ - 1)]; };
          for (int32_t i = 0; i < directFrom_ + 2 * kLanes; ++i) row[i] = at(i);
          for (int32_t i = directTo_; i < span_; ++i) row[i] = at(i);
        }
      }
      allVisible = allVisible && !hidden_[place];
      rows[j] = row;
      direct[j] = directTo_ > directFrom_ ? src + (x0_ + directFrom_) : src;
    }
    // The groups of eight from the one holding from to the one holding
    // to − 1, in each of the three parts.
    const int32_t first = std::max(0, from) / kLanes * kLanes, end = std::min(to, stride_);
    if (first >= end) return;
    const int32_t last = std::min((end + kLanes - 1) / kLanes * kLanes, whole_);
    const uint32_t* shifted[5];
    if (const int32_t a = first, b = std::min(last, directFrom_); a < b) {
      for (int32_t j = 0; j < side_; ++j) shifted[j] = rows[j] + a;
      Medians(shifted, b - a, allVisible, out + a);
    }
    if (const int32_t a = std::max(first, directFrom_), b = std::min(last, directTo_); a < b) {
      for (int32_t j = 0; j < side_; ++j) shifted[j] = direct[j] + (a - directFrom_);
      // The source row the next row adds, asked for while this one is made.
      const uint32_t* ahead = PixelAddress32(source_, 0, std::clamp(y + r_ + 1, 0, H_ - 1)) + (x0_ + a);
      Medians(shifted, b - a, allVisible, out + a, ahead);
    }
    if (const int32_t a = std::max(first, directTo_), b = last; a < b) {
      for (int32_t j = 0; j < side_; ++j) shifted[j] = rows[j] + a;
      Medians(shifted, b - a, allVisible, out + a);
    }
    if (end > whole_) {
      for (int32_t j = 0; j < side_; ++j) shifted[j] = rows[j] + whole_;
      uint32_t tail[kLanes];
      Medians(shifted, kLanes, allVisible, tail);
      std::memcpy(out + whole_, tail, size_t(stride_ - whole_) * 4);
    }
  }

 private:
  void Medians(const uint32_t* const* rows, int32_t count, bool allVisible, uint32_t* out,
               const uint32_t* ahead = nullptr) {
    if (r_ == 1)
      (wide_ ? SmallMedianBytes1Wide : SmallMedianBytes1)(rows, count, allVisible, scratch_.data(),
                                                         scratch_.data() + span_, scratch_.data() + 2 * span_, out,
                                                         ahead);
    else
      (registers512_ ? SmallMedianBytes2Avx512 : SmallMedianBytes2)(rows, count, allVisible, out);
  }

  const TMTC& source_;
  int32_t W_, H_, r_, side_;
  bool wide_, registers512_;
  int32_t stride_, whole_, span_, x0_, leftEdge_, rightEdge_;
  int32_t directFrom_ = 0, directTo_ = 0;
  std::vector<uint32_t> padded_;
  std::vector<int32_t> held_;
  std::vector<uint8_t> hidden_;  // per place: the row held has an invisible pixel the windows read
  std::vector<uint32_t> scratch_;
};

}  // namespace

namespace {

// Narrows [from, to) of a coverage row to its first and last covered byte
// (an empty span when none is), eight bytes at a time.
void CoveredSpan(const uint8_t* cov, int32_t& from, int32_t& to) {
  auto word = [cov](int32_t i) {
    uint64_t v;
    std::memcpy(&v, cov + i, sizeof v);
    return v;
  };
  while (from + 8 <= to && word(from) == 0) from += 8;
  while (from < to && cov[from] == 0) ++from;
  while (to - 8 >= from && word(to - 8) == 0) to -= 8;
  while (to > from && cov[to - 1] == 0) --to;
}

// vectorBytes: of the small windows' vectors, 64 (AVX-512) or 32 (AVX2 or
// less); 0 takes 32 for radius 1, which runs faster than 64 on the
// processors measured (the wider vectors wait longer on the same rows from
// memory). Radius 2 runs vectors of eight pixels, with AVX-512's registers
// (where the processor has them) unless vectorBytes is 32.
bool MedianRoutine(SFltContext& c, const void* params, int32_t size, bool byHistograms, int32_t vectorBytes) {
  SFltMedian rec;
  if (!TakeRecord(c, params, size, rec)) return false;
  const int32_t r = rec.Radius, n = 2 * r + 1;
  const uint32_t windowCount = uint32_t(n) * uint32_t(n);
  const int32_t W = c.Pixels->Width(), H = c.Pixels->Height();
  const TRectLTRB& w = c.WorkRect;
  const TMTC& source = *c.Source;
  const bool keep = rec.KeepAlpha != 0 || c.KeepAlpha;
  auto clampRow = [H](int32_t y) { return std::clamp(y, 0, H - 1); };

  if (r <= 2 && !byHistograms) {
    const bool wide = vectorBytes == 64;
    // Small windows: a row of tiles at a time, two rows' medians (over
    // their covered spans) made into a pair of rows (they stay in the
    // first caches) and written into the
    // tiles at once, each tile taking both its pieces together; a held
    // block of the tile row's rows would outgrow the caches and be read
    // back from memory.
    const int32_t n = w.r - w.l;
    return WalkTileRowsInBands(c, [&] {
      return [&c, &w, n, keep, rows = TSmallMedianRows(c, r, wide, vectorBytes != 32), pair = std::vector<uint32_t>(2 * size_t(n)),
              writer = TTileRowWriter(c)](int32_t top, int32_t bottom, uint8_t* coverage) mutable {
        for (int32_t y = top; y < bottom; y += 2) {
          const int32_t count = std::min(2, bottom - y);
          const uint8_t* cov = coverage + size_t(y - top) * size_t(n);
          // Only the covered span of each row.
          int32_t from[2] = {0, 0}, to[2] = {0, 0};
          for (int32_t k = 0; k < count; ++k) {
            from[k] = 0;
            to[k] = n;
            if (c.Coverage != FullCoverage) CoveredSpan(cov + size_t(k) * size_t(n), from[k], to[k]);
          }
          const int32_t last = std::max(to[0] > from[0] ? to[0] : 0, to[1] > from[1] ? to[1] : 0);
          if (last == 0) continue;
          // From the edge of the first covered tile (the writer's pieces
          // start on one).
          const int32_t covered = to[0] > from[0] ? (to[1] > from[1] ? std::min(from[0], from[1]) : from[0]) : from[1];
          const int32_t first = std::max(0, ((w.l + covered) & ~(kLayerTileSize - 1)) - w.l);
          for (int32_t k = 0; k < count; ++k)
            if (from[k] < to[k]) rows.Row(y + k, pair.data() + size_t(k) * size_t(n), from[k], to[k]);
          writer.Rows(c, y, count, pair.data(), cov, keep, w.l + first, w.l + last);
        }
        writer.Finish();
      };
    });
  }

  // The work rectangle in bands of rows (on the thread pool) and each band
  // in strips of columns; per strip a histogram for each source column it
  // reads (its window rows, edge rows repeated), moved down a row at a
  // time, and the window slid along each row.
  const int32_t strip = std::max<int32_t>(256, 4 * r);
  const int32_t maxColumns = std::min(W, strip + 2 * r);
  // The medians of the covered pixels, written row by row at the end.
  const int32_t stride = w.r - w.l;
  auto result = GuardedAllocArray<uint32_t>(uint64_t(stride) * uint64_t(w.b - w.t));
  if (!result) return false;
  std::atomic<bool> failed{false};
  // A band should outweigh refilling its histograms (2r + 1 rows).
  const int32_t bandRows = std::max(kWalkBandRows, 2 * r + 1);
  // The progress steps for each row of each strip, then for each row
  // written.
  SetFltPasses(c, (stride + strip - 1) / strip + 1);
  const bool done = RowBandsCancellable(c, w.t, w.b, bandRows, [&](int32_t t, int32_t b) {
    auto columns = GuardedAllocArray<uint16_t>(uint64_t(maxColumns) * kHistSize, true);
    if (!columns) {
      failed = true;
      return;
    }
    std::vector<uint8_t> cov(static_cast<size_t>(stride));
    auto window = std::make_unique<TMedianWindow>(columns.get(), 0, 0, r);
    for (int32_t x0 = w.l; x0 < w.r; x0 += strip) {
      const int32_t x1 = std::min(w.r, x0 + strip);
      const int32_t cl = std::max(0, x0 - r), cr = std::min(W - 1, x1 - 1 + r);  // the source columns
      auto column = [&](int32_t x) { return columns.get() + int64_t(x - cl) * kHistSize; };
      std::memset(columns.get(), 0, size_t(cr - cl + 1) * kHistSize * sizeof(uint16_t));
      for (int32_t x = cl; x <= cr; ++x)
        for (int32_t j = -r; j <= r; ++j) Count(column(x), source.GetPixel(x, clampRow(t + j)), 1);
      *window = TMedianWindow(columns.get(), cl, cr, r);
      for (int32_t y = t; y < b; ++y) {
        if (!StepFltRow(c)) return;
        if (y > t) {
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
        uint32_t* out = result.get() + int64_t(y - w.t) * stride;
        window->Start(x0);
        for (int32_t x = x0; x < x1; ++x) {
          if (x > x0) window->Step();
          if (cov[size_t(x - x0)]) out[x - w.l] = MedianOfHistograms(*window, windowCount);
        }
      }
    }
  });
  if (!done || failed) return false;
  return WalkRowsInBands(c, [&] {
    return [&](int32_t y, const uint8_t* rowCoverage) {
      WriteRow(c, y, result.get() + int64_t(y - w.t) * stride, rowCoverage, keep);
    };
  });
}

}  // namespace

bool Flt4Median(SFltContext& c, const void* params, int32_t size) { return MedianRoutine(c, params, size, false, 0); }

bool Flt4MedianIn(int32_t vectorBytes, SFltContext& c, const void* params, int32_t size) {
  return MedianRoutine(c, params, size, false, vectorBytes);
}

bool Flt4MedianByHistograms(SFltContext& c, const void* params, int32_t size) {
  return MedianRoutine(c, params, size, true, 0);
}

}  // namespace kp
