// The Gaussian kernels and the Gaussian blur routine.
//
// The blur is integer-only: each tap adds weight × alpha × channel to the
// colour sums (weight = kernel >> 5), weight × alpha to the weight sum, the
// alpha to the alpha sum and one to the count; the quotients truncate. The
// scalar form below is the plain statement of the two passes. The vector
// forms (gauss_simd.inc, built for SSE2 and AVX2) give the same bytes:
// they keep the sums in 32-bit lanes across pixels (a sum stays below
// 255 × 255 × Σ weights < 2^31), multiply through pmaddwd on operands split
// to fit 16 bits, and divide in double precision, which truncates exactly
// for these sizes (see Quotients in the include).
#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "filters/blur.h"
#include "filters/walk.h"
#include "raster/memory.h"
#include "raster/pixelops.h"

namespace kp {

using namespace filter_walk;

// ---- kernels -------------------------------------------------------------------------------------

namespace {

// The normalised single weights of one line of n positions; returns its
// radius.
int32_t GaussLine(float* weights, int32_t n, double sigma) {
  const int32_t c = n / 2;
  const long double twoSigmaSquared = 2.0L * sigma * sigma;
  double sum = 0;
  for (int32_t k = 0; k < n; ++k) {
    const long double d = static_cast<long double>(k - c);
    const long double e = d * d / twoSigmaSquared;
    // Beyond e^−110 the single weight is 0 anyway.
    weights[k] = e > 110 ? 0.0f : static_cast<float>(std::exp(-e));
    sum += weights[k];
  }
  int32_t radius = 0;
  for (int32_t k = 0; k < n; ++k) {
    weights[k] = static_cast<float>(weights[k] / sum);
    if (weights[k] >= 0.01) radius = std::abs(k - c) + 1;
  }
  return radius;
}

// The fixed form of a line, through a temporary single line.
int32_t GaussLineFixed(int32_t* weights, int32_t n, double sigma) {
  std::vector<float> line(static_cast<size_t>(std::max(n, 0)));
  const int32_t radius = GaussLine(line.data(), n, sigma);
  for (int32_t k = 0; k < n; ++k) weights[k] = static_cast<int32_t>(std::trunc(line[size_t(k)] * 65536.0 + 0.5));
  return radius;
}

}  // namespace

void GaussKernelFloat(float* horizontal, float* vertical, int32_t width, double sigma, int32_t height,
                      int32_t& horizontalRadius, int32_t& verticalRadius) {
  horizontalRadius = GaussLine(horizontal, width, sigma);
  verticalRadius = GaussLine(vertical, height, sigma);
}

void GaussKernelFixed(int32_t* horizontal, int32_t* vertical, int32_t width, double sigma, int32_t height,
                      int32_t& horizontalRadius, int32_t& verticalRadius) {
  horizontalRadius = GaussLineFixed(horizontal, width, sigma);
  verticalRadius = GaussLineFixed(vertical, height, sigma);
}

void BuildGaussKernels(int32_t* widthKernel, int32_t* heightKernel, int32_t widthCount, int32_t& heightRadius,
                       int32_t& widthRadius, int32_t heightCount, double sigma) {
  GaussKernelFixed(widthKernel, heightKernel, widthCount, sigma, heightCount, widthRadius, heightRadius);
}

// ---- the blur ------------------------------------------------------------------------------------------

namespace {

// What both passes share.
struct TGauss {
  const TMTC* source;
  int32_t W, H;
  TRectLTRB work;
  int32_t rx, ry, cx, cy;
  const int32_t* kx;  // kernel >> 5, W entries
  const int32_t* ky;  // kernel >> 5, H entries
  int32_t u, v;       // the intermediate's columns
};

struct TSums {
  int64_t b = 0, g = 0, r = 0, w = 0, a = 0;
  int32_t n = 0;
  void Add(uint32_t p, int64_t k) {
    const int64_t alpha = p >> 24, weight = alpha * k;
    b += weight * (p & 255);
    g += weight * ((p >> 8) & 255);
    r += weight * ((p >> 16) & 255);
    w += weight;
    a += alpha;
    ++n;
  }
  bool Empty() const { return w == 0 || n == 0; }
  uint32_t Pixel() const {
    return MakeBGRA(static_cast<uint32_t>(b / w), static_cast<uint32_t>(g / w), static_cast<uint32_t>(r / w),
                    static_cast<uint32_t>(a / n));
  }
};

// The vertical pass at column x of work row y: the taps y − ry .. y + ry
// of the source, each counted when its row and kernel position lie in the
// block; transparent black when nothing visible was counted.
uint32_t VerticalPixel(const TGauss& g, int32_t x, int32_t y) {
  TSums s;
  for (int32_t j = 0; j <= 2 * g.ry; ++j) {
    const int32_t row = y - g.ry + j, pos = g.cy - g.ry + j;
    if (row < 0 || row >= g.H || pos < 0 || pos >= g.H) continue;
    s.Add(g.source->GetPixel(x, row), g.ky[pos]);
  }
  return s.Empty() ? 0 : s.Pixel();
}

// The horizontal pass at x of the intermediate row (columns u .. v − 1);
// false when nothing visible was counted (the pixel stays).
bool HorizontalPixel(const TGauss& g, const uint32_t* row, int32_t x, uint32_t& out) {
  TSums s;
  for (int32_t j = 0; j <= 2 * g.rx; ++j) {
    const int32_t col = x - g.rx + j, pos = g.cx - g.rx + j;
    if (pos < 0 || pos >= g.W || col < g.u || col >= g.v) continue;
    s.Add(row[col - g.u], g.kx[pos]);
  }
  if (s.Empty()) return false;
  out = s.Pixel();
  return true;
}

bool CancelAsked(const SFltContext& c) { return c.Progress != nullptr && c.Progress->CancelRequested(); }

// The plain passes: the whole intermediate first, then the horizontal
// pass row by row.
bool GaussScalar(SFltContext& c, const TGauss& g, TMTC& inter) {
  for (int32_t y = g.work.t; y < g.work.b; ++y) {
    uint32_t* out = PixelAddress32(inter, 0, y - g.work.t);
    for (int32_t x = g.u; x < g.v; ++x) out[x - g.u] = VerticalPixel(g, x, y);
    if (CancelAsked(c)) return false;
  }
  std::vector<uint32_t> colours(static_cast<size_t>(g.work.r - g.work.l));
  return WalkRows(c, [&](int32_t y, uint8_t* coverage) {
    const uint32_t* row = PixelAddress32(inter, 0, y - g.work.t);
    for (int32_t x = g.work.l; x < g.work.r; ++x) {
      uint8_t& cov = coverage[x - g.work.l];
      if (cov != 0 && !HorizontalPixel(g, row, x, colours[size_t(x - g.work.l)])) cov = 0;
    }
    WriteRow(c, y, colours.data(), coverage, c.KeepAlpha);
  });
}

// ---- the vector passes -------------------------------------------------------------------------

// A pixel's taps in the form the vector sums take: per colour channel
// A × C split as (A × C) >> 1 in the low and (A × C) & 1 in the high 16
// bits of a lane, so that pmaddwd with (2k, k) gives k × A × C; the alpha
// alone (pmaddwd with (k, 0) gives k × A, and it adds to the alpha sum).
struct TTapPlanes {
  int32_t* b;
  int32_t* g;
  int32_t* r;
  int32_t* a;
};

inline int32_t SplitProduct(uint32_t alpha, uint32_t channel) {
  const uint32_t p = alpha * channel;
  return static_cast<int32_t>((p >> 1) | ((p & 1) << 16));
}

void FillTapPlanes(const uint32_t* pixels, int32_t n, const TTapPlanes& out, int32_t at) {
  for (int32_t i = 0; i < n; ++i) {
    const uint32_t p = pixels[i], alpha = p >> 24;
    out.b[at + i] = SplitProduct(alpha, p & 255);
    out.g[at + i] = SplitProduct(alpha, (p >> 8) & 255);
    out.r[at + i] = SplitProduct(alpha, (p >> 16) & 255);
    out.a[at + i] = static_cast<int32_t>(alpha);
  }
}

// The taps of one run of pixels: per tap the planes to read (already
// moved to the run's first pixel) and the weight.
struct TTapList {
  std::vector<const int32_t*> b, g, r, a;
  std::vector<int32_t> colourWeight;  // 2k | k << 16
  std::vector<int32_t> alphaWeight;   // k
  void Clear() {
    b.clear();
    g.clear();
    r.clear();
    a.clear();
    colourWeight.clear();
    alphaWeight.clear();
  }
  void Add(const TTapPlanes& p, int32_t offset, int32_t k) {
    b.push_back(p.b + offset);
    g.push_back(p.g + offset);
    r.push_back(p.r + offset);
    a.push_back(p.a + offset);
    colourWeight.push_back(2 * k | k << 16);
    alphaWeight.push_back(k);
  }
  int32_t Size() const { return static_cast<int32_t>(b.size()); }
};

// count pixels (rounded up to whole vectors; the planes must hold them)
// of the taps into out; empty[i] = 1 where nothing visible was counted
// (the pixel is then 0).
using TRunKernel = void (*)(const TTapList& taps, int32_t count, int32_t tapCount, uint32_t* out, uint8_t* empty);

}  // namespace

// The vector forms of the runs, one per instruction set, each built for
// its own target (chosen once per call, below).
namespace {

#pragma GCC push_options
#pragma GCC target("sse2")
#define KP_GAUSS_NAMESPACE gauss_sse2
#define KP_GAUSS_LANES 4
#include "filters/gauss_simd.inc"
#undef KP_GAUSS_NAMESPACE
#undef KP_GAUSS_LANES
#pragma GCC pop_options

#pragma GCC push_options
#pragma GCC target("avx2")
#define KP_GAUSS_NAMESPACE gauss_avx2
#define KP_GAUSS_LANES 8
#include "filters/gauss_simd.inc"
#undef KP_GAUSS_NAMESPACE
#undef KP_GAUSS_LANES
#pragma GCC pop_options

}  // namespace

namespace {

constexpr int32_t kMaxLanes = 8;

// The strip of columns the vertical pass keeps its rows for: the ring of
// 2 ry + 1 rows of tap planes (16 bytes a pixel) stays near 256 KiB.
int32_t StripWidth(int32_t ry) {
  const int64_t rows = 2 * int64_t{ry} + 1;
  const int64_t w = (256 * 1024) / (16 * rows);
  return static_cast<int32_t>(std::clamp<int64_t>(w, 64, 4096) & ~int64_t{kMaxLanes - 1});
}

// Four planes of n int32 (plus a vector of padding) in one guarded block.
struct TPlaneBlock {
  GuardedPtr<int32_t> block;
  int32_t stride = 0;
  bool Make(int32_t n, int32_t count) {
    stride = n + kMaxLanes;
    block = GuardedAllocArray<int32_t>(uint64_t(stride) * 4 * count, true);
    return block != nullptr;
  }
  TTapPlanes Planes(int32_t i) const {
    int32_t* p = block.get() + int64_t{i} * 4 * stride;
    return {p, p + stride, p + 2 * stride, p + 3 * stride};
  }
};

bool GaussVector(SFltContext& c, const TGauss& g, TMTC& inter, TRunKernel run) {
  const TRectLTRB& w = g.work;
  // Vertical pass, strip by strip, with a ring of the source rows' tap
  // planes (row i in slot i mod ring).
  const int32_t ring = 2 * g.ry + 1;
  const int32_t strip = StripWidth(g.ry);
  TPlaneBlock rows;
  if (!rows.Make(std::min(strip, g.v - g.u), ring)) return false;
  std::vector<uint32_t> out(size_t(strip) + kMaxLanes);
  std::vector<uint8_t> empty(size_t(strip) + kMaxLanes);
  TTapList taps;
  for (int32_t s0 = g.u; s0 < g.v; s0 += strip) {
    const int32_t sw = std::min(strip, g.v - s0);
    // The rows the first work row reads, then one more per row.
    int32_t loaded = std::max(0, w.t - g.ry) - 1;
    for (int32_t y = w.t; y < w.b; ++y) {
      const int32_t last = std::min(g.H - 1, y + g.ry);
      for (; loaded < last;) {
        ++loaded;
        FillTapPlanes(PixelAddress32(*g.source, s0, loaded), sw, rows.Planes(loaded % ring), 0);
      }
      taps.Clear();
      for (int32_t j = 0; j <= 2 * g.ry; ++j) {
        const int32_t row = y - g.ry + j, pos = g.cy - g.ry + j;
        if (row < 0 || row >= g.H || pos < 0 || pos >= g.H) continue;
        taps.Add(rows.Planes(row % ring), 0, g.ky[pos]);
      }
      uint32_t* target = PixelAddress32(inter, s0 - g.u, y - w.t);
      if (taps.Size() == 0) {
        std::memset(target, 0, size_t(sw) * 4);
        continue;
      }
      run(taps, sw, taps.Size(), out.data(), empty.data());
      std::memcpy(target, out.data(), size_t(sw) * 4);
    }
    if (CancelAsked(c)) return false;
  }

  // Horizontal pass: the intermediate row's tap planes, then per covered
  // piece the interior (every tap inside the intermediate) in vectors and
  // the edges one by one.
  const int32_t iw = g.v - g.u;
  TPlaneBlock line;
  if (!line.Make(iw, 1)) return false;
  const TTapPlanes planes = line.Planes(0);
  // The taps whose kernel position lies in the line; the interior runs
  // from the first x whose leftmost tap is inside to the last whose
  // rightmost is.
  std::vector<int32_t> tapOffsets, tapWeights;
  for (int32_t j = 0; j <= 2 * g.rx; ++j) {
    const int32_t pos = g.cx - g.rx + j;
    if (pos < 0 || pos >= g.W) continue;
    tapOffsets.push_back(j - g.rx);
    tapWeights.push_back(g.kx[pos]);
  }
  const int32_t interiorFrom = tapOffsets.empty() ? INT32_MAX : g.u - tapOffsets.front();
  const int32_t interiorTo = tapOffsets.empty() ? INT32_MIN : g.v - 1 - tapOffsets.back();  // inclusive
  std::vector<uint32_t> colours(size_t(w.r - w.l) + kMaxLanes);
  std::vector<uint8_t> leave(size_t(w.r - w.l) + kMaxLanes);
  return WalkRows(c, [&](int32_t y, uint8_t* coverage) {
    if (AllZero(coverage, w.r - w.l)) return;
    const uint32_t* row = PixelAddress32(inter, 0, y - w.t);
    FillTapPlanes(row, iw, planes, 0);
    ForCoveredPieces(c, y, coverage, [&](uint32_t*, int32_t x0, int32_t n, const uint8_t*) {
      const int32_t lo = std::clamp(interiorFrom, x0, x0 + n), hi = std::clamp(interiorTo + 1, lo, x0 + n);
      for (int32_t x = x0; x < x0 + n; ++x) {
        if (x == lo && lo < hi) {
          taps.Clear();
          for (size_t t = 0; t < tapOffsets.size(); ++t) taps.Add(planes, lo + tapOffsets[t] - g.u, tapWeights[t]);
          run(taps, hi - lo, taps.Size(), colours.data() + (lo - w.l), leave.data() + (lo - w.l));
          x = hi - 1;
          continue;
        }
        uint32_t& colour = colours[size_t(x - w.l)];
        leave[size_t(x - w.l)] = HorizontalPixel(g, row, x, colour) ? 0 : 1;
      }
    });
    for (int32_t i = 0; i < w.r - w.l; ++i)
      if (leave[size_t(i)]) coverage[i] = 0;
    WriteRow(c, y, colours.data(), coverage, c.KeepAlpha);
  });
}

}  // namespace

TSimdLevel BestSimdLevel() {
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx2")) return TSimdLevel::kAvx2;
  return TSimdLevel::kSse2;  // every x86-64 has it
}

bool Flt4GaussAt(TSimdLevel level, SFltContext& c, const void* params, int32_t size) {
  SFltGauss r;
  if (!CheckFltContext(c) || !ReadParams(params, size, r) || !r.Valid()) return false;
  if (!(r.Radius > 0)) return true;
  if (level == TSimdLevel::kAvx2 && BestSimdLevel() != TSimdLevel::kAvx2) level = TSimdLevel::kSse2;

  TGauss g;
  g.source = c.Source;
  g.W = c.Pixels->Width();
  g.H = c.Pixels->Height();
  g.work = c.WorkRect;
  auto kx = GuardedAllocArray<int32_t>(uint64_t(g.W));
  auto ky = GuardedAllocArray<int32_t>(uint64_t(g.H));
  if (!kx || !ky) return false;
  GaussKernelFixed(kx.get(), ky.get(), g.W, r.Radius, g.H, g.rx, g.ry);
  int64_t sumX = 0, sumY = 0;
  for (int32_t i = 0; i < g.W; ++i) sumX += kx.get()[i] >>= 5;
  for (int32_t i = 0; i < g.H; ++i) sumY += ky.get()[i] >>= 5;
  g.kx = kx.get();
  g.ky = ky.get();
  g.cx = g.W / 2;
  g.cy = g.H / 2;
  g.u = std::max(0, g.work.l - g.rx);
  // The temporary raster ends at the block's right edge: the vertical pass
  // stops there too, not at work right + rx − 1.
  g.v = std::min(g.W, g.work.r + g.rx);
  TMTC inter(g.v - g.u, g.work.b - g.work.t);
  if (!inter.IsValid()) return false;

  // The 32-bit lanes hold every sum while 255 × 255 × Σ weights does (so
  // the weight sums stay below 2^20 and the quotients truncate exactly).
  const bool lanesHold = std::max(sumX, sumY) * 255 * 255 < (int64_t{1} << 31);
  if (level == TSimdLevel::kScalar || !lanesHold) return GaussScalar(c, g, inter);
  return GaussVector(c, g, inter, level == TSimdLevel::kAvx2 ? gauss_avx2::Run : gauss_sse2::Run);
}

bool Flt4Gauss(SFltContext& c, const void* params, int32_t size) {
  return Flt4GaussAt(BestSimdLevel(), c, params, size);
}

}  // namespace kp
