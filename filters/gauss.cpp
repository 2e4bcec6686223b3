// The Gaussian kernels and the Gaussian blur routine.
//
// The blur is integer-only: each tap adds weight × alpha × channel to the
// colour sums (weight = kernel >> 5), weight × alpha to the weight sum, the
// alpha to the alpha sum and one to the count; the quotients truncate. The
// scalar form below is the plain statement of the two passes. The vector
// forms (gauss_simd.inc, built for SSE2, AVX2 and AVX-512) give the same
// bytes: they keep the sums in 32-bit lanes across pixels (a sum stays
// below 255 × 255 × Σ weights < 2^31), multiply through pmaddwd on operands
// split to fit 16 bits (two taps of one weight added first), add the alpha
// sums up beside the weight sums, and divide so that the quotients
// truncate exactly for these sizes (in double precision for SSE2, in single
// precision with one integer correction for the wider sets, the alpha
// sums by one product; see Quotient in the include and CountReciprocal).
// With 512-bit vectors the horizontal pass's interior reads the
// intermediate pixels straight (RunPixels in the include). Both passes run
// band by band on the thread pool, each band with buffers its thread keeps
// for the next.
#include <immintrin.h>

#include <algorithm>
#include <atomic>
#include <memory>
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

// The plain passes: the whole intermediate first (in bands of rows), then
// the horizontal pass row by row.
bool GaussScalar(SFltContext& c, const TGauss& g, TMTC& inter) {
  SetFltPasses(c, 2);
  if (!RowBandsCancellable(c, g.work.t, g.work.b, kWalkBandRows, [&](int32_t t, int32_t b) {
        for (int32_t y = t; y < b && StepFltRow(c); ++y) {
          uint32_t* out = PixelAddress32(inter, 0, y - g.work.t);
          for (int32_t x = g.u; x < g.v; ++x) out[x - g.u] = VerticalPixel(g, x, y);
        }
      }))
    return false;
  return WalkRowsInBands(c, [&] {
    return [&c, &g, &inter, colours = std::vector<uint32_t>(static_cast<size_t>(g.work.r - g.work.l))](
               int32_t y, uint8_t* coverage) mutable {
      const uint32_t* row = PixelAddress32(inter, 0, y - g.work.t);
      for (int32_t x = g.work.l; x < g.work.r; ++x) {
        uint8_t& cov = coverage[x - g.work.l];
        if (cov != 0 && !HorizontalPixel(g, row, x, colours[size_t(x - g.work.l)])) cov = 0;
      }
      WriteRow(c, y, colours.data(), coverage, c.KeepAlpha);
    };
  });
}

// ---- the vector passes -------------------------------------------------------------------------

// A row's taps in the form the vector sums take, in four planes of one
// block (blue, green, red, alpha, stride ints apart): per colour channel
// A × C split as (A × C) >> 2 in the low and (A × C) & 3 in the high 16
// bits of a lane, so that pmaddwd with (4k, k) gives k × A × C; the alpha
// plane holds A alone (pmaddwd with (k, 0) gives k × A; the lanes added
// up give the alpha sums). Two taps of one weight add their lanes first and
// multiply once.
//
// The taps of a run as the vector code reads them: plane offsets and
// colour weights (4k | k << 16) of the pairs and of the single taps, and
// the number of taps in all.
struct TTapList {
  const ptrdiff_t* pairs;  // two offsets a pair
  const int32_t* pairWeights;
  int32_t pairCount;
  const ptrdiff_t* singles;
  const int32_t* singleWeights;
  int32_t singleCount;
  int32_t count;
};

struct TVectorOps {
  // The planes of n pixels.
  void (*fill)(const uint32_t* pixels, int32_t n, int32_t* planes, int32_t stride);
  // For i in 0 .. count − 1 (rounded up to whole blocks of 32; the planes
  // must hold them): the sums over the taps of the planes at base + offset
  // + start + i, divided (the alpha sum by the number of taps, or by
  // counts[i] when counts is given: the taps that lie in the picture where
  // the others read zero planes); out[i] the pixel (0 when nothing visible
  // was counted) and empty[i] whether that was so.
  void (*run)(const int32_t* base, const TTapList& taps, int32_t stride, ptrdiff_t start, int32_t count,
              const int32_t* counts, uint32_t* out, uint8_t* empty);
  // Two output rows of the vertical pass whose taps all count (see
  // RunTwoRows in the include).
  void (*runTwoRows)(const int32_t* base, const ptrdiff_t* rowOffsets, const int32_t* weights, int32_t r,
                     int32_t stride, int32_t count, uint32_t* out0, uint32_t* out1, uint8_t* empty);
  // Four such rows (RunFourRows).
  void (*runFourRows)(const int32_t* base, const ptrdiff_t* rowOffsets, const int32_t* weights, int32_t r,
                      int32_t stride, int32_t count, uint32_t* const* out, uint8_t* empty);
  // A run of the horizontal pass straight from the pixels, each counting
  // the 2 r + 1 columns around it with the weights by distance from the
  // centre (see RunPixelRow in the include); false when it does not take
  // radius r. Null where the vector set has none.
  bool (*runPixels)(const uint32_t* pixels, const int32_t* weights, int32_t r, int32_t count, uint32_t* out,
                    uint8_t* empty);
};

// The wider vector forms lower their approximate reciprocals by this
// factor (1 − 2^−10, exact in single precision), so that a quotient's
// estimate never lies above the quotient (see Quotient in the include).
constexpr float kReciprocalLowering = 1.0f - 0x1p-10f;

// The alpha sums a (0 ≤ a ≤ 255 n) of a run divide by its tap count n.
// Up to kMaxExactCount taps a single-precision product with m =
// CountReciprocal(n), a value in [(1 + 2^−23) / n, (1 + 2^−21) / n],
// truncates exactly: a converts exactly (255 n < 2^24), and the rounded
// product p satisfies
//   p ≥ a m (1 − 2^−24) ≥ (a / n)(1 + 2^−23)(1 − 2^−24) ≥ a / n, and
//   p ≤ a m (1 + 2^−24) < (a / n)(1 + 2^−20) ≤ a / n + 255 × 2^−20
//     < a / n + 2^−12;
// with a = q n + ρ (0 ≤ ρ < n) a / n ≤ q + 1 − 1 / n ≤ q + 1 − 2^−12, so q ≤
// p < q + 1.
constexpr int32_t kMaxExactCount = 4096;
float CountReciprocal(int32_t n) {
  // (1 + 2^−22) / n in double precision (relative error below 2^−51), then
  // the single value at or just above it (at most 2^−23 more).
  const double m = (1.0 + 0x1p-22) / n;
  float f = static_cast<float>(m);
  if (static_cast<double>(f) < m) f = std::nextafter(f, 2.0f);
  return f;
}

}  // namespace

// The vector forms, one per instruction set, each built for its own target
// (chosen once per call, below).
namespace {

#define KP_GAUSS_TARGET __attribute__((target("sse2")))
#define KP_GAUSS_NAMESPACE gauss_sse2
#define KP_GAUSS_LANES 4
#include "filters/gauss_simd.inc"
#undef KP_GAUSS_NAMESPACE
#undef KP_GAUSS_LANES
#undef KP_GAUSS_TARGET

#define KP_GAUSS_TARGET __attribute__((target("avx2")))
#define KP_GAUSS_NAMESPACE gauss_avx2
#define KP_GAUSS_LANES 8
#include "filters/gauss_simd.inc"
#undef KP_GAUSS_NAMESPACE
#undef KP_GAUSS_LANES
#undef KP_GAUSS_TARGET

#define KP_GAUSS_TARGET __attribute__((target("avx512f,avx512bw,avx512vnni")))
#define KP_GAUSS_NAMESPACE gauss_avx512
#define KP_GAUSS_LANES 16
#define KP_GAUSS_DOT 1
// GCC 12's 512-bit shift and convert intrinsics start from an undefined
// vector, which its optimiser then reports as possibly uninitialised.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif
#include "filters/gauss_simd.inc"
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
#undef KP_GAUSS_DOT
#undef KP_GAUSS_NAMESPACE
#undef KP_GAUSS_LANES
#undef KP_GAUSS_TARGET

// The pixel loops' AVX-512 level (F, BW, DQ) and the dot products (VNNI).
bool ProcessorHasAvx512() {
#if defined(__x86_64__) && defined(__GNUC__)
  static const bool has = [] {
    __builtin_cpu_init();
    return SimdLevelAvailable(TSimdLevel::kAvx512) && __builtin_cpu_supports("avx512vnni");
  }();
  return has;
#else
  return false;
#endif
}

// What a run may compute past its count (two vectors of the widest kind),
// and what the planes hold after their pixels.
constexpr int32_t kBlock = 32;

// The strip of columns the vertical pass keeps its rows for: the ring of
// 2 ry + 1 rows of planes (16 bytes a pixel) stays near 32 KiB, in the
// core's first data cache (a strip holds at least a block). With every
// core at work a ring of 256 KiB, which the second cache holds beside the
// stack and the held rows, measured a tenth slower. When the
// ring of the whole width (2 ry + 4 rows) fits in half the core's own
// cache (WholeRingBytes), the whole width is one strip: its ring then goes
// on from one stack of a band to the next, and no source row is filled
// twice in a band. A larger whole ring, which the core's cache holds only
// in part beside the rows the stacks make, measured slower than strips.
constexpr int64_t kRingBytes = 32 * 1024;
constexpr int64_t kUnknownCacheWholeRingBytes = 512 * 1024;
int64_t WholeRingBytes() {
  const int64_t cache = CoreCacheBytes();
  return cache > 0 ? cache / 2 : kUnknownCacheWholeRingBytes;
}
int32_t StripWidth(int32_t ry, int32_t width) {
  if ((2 * int64_t{ry} + 4) * 16 * (int64_t{width} + kBlock) <= WholeRingBytes()) return width;
  const int64_t rows = 2 * int64_t{ry} + 1;
  const int64_t w = kRingBytes / (16 * rows);
  return static_cast<int32_t>(std::clamp<int64_t>(w, kBlock, 4096) & ~int64_t{kBlock - 1});
}

// The columns of the horizontal pass's pieces: their planes (16 bytes a
// column) stay in the core's first cache.
constexpr int32_t kPieceColumns = 512;

// The rows of the intermediate a band makes at a time: about 1 MiB, so
// that the horizontal pass reads them from the core's cache (each stack
// fills the 2 ry source rows around it again); with the whole width in one
// strip, whose ring goes on from stack to stack, a few rows beside the
// ring.
constexpr int64_t kStackBytes = 1024 * 1024;
constexpr int32_t kWholeStripStackRows = 8;
int32_t StackRows(int32_t width, int32_t ry) {
  if (StripWidth(ry, width) >= width) return kWholeStripStackRows;
  const int64_t rows = kStackBytes / (4 * (int64_t{width} + kBlock));
  return static_cast<int32_t>(std::clamp<int64_t>(rows, std::max(8, ry), 1024));
}

// A guarded block of at least n elements that starts a cache line, zeroed
// when it is made; kept for later sizes that fit.
template <class T>
struct TLineBlock {
  GuardedPtr<T> block;
  uint64_t capacity = 0;
  T* Get(uint64_t n) {
    uint64_t bytes;
    if (n > capacity && MulSize(n, sizeof(T), bytes)) {
      block.reset();
      block.reset(static_cast<T*>(GuardedAllocLineAligned(bytes)));
      if (block) std::memset(block.get(), 0, bytes);
      capacity = block ? n : 0;
    }
    return n <= capacity ? block.get() : nullptr;
  }
};

// A row length of at least n elements of 4 bytes that keeps the rows on
// cache lines (the vectors of a run then load and store whole lines).
constexpr int64_t LineStride(int64_t n) { return (n + 15) & ~int64_t{15}; }

// count sets of planes of n pixels (and a block of padding) in one guarded
// block, each plane starting a cache line, zeroed when it is made; kept for
// later sizes that fit (the lanes past a run's pixels then hold planes of
// other pixels, as harmless as zeros).
struct TPlaneBlock {
  TLineBlock<int32_t> block;
  int32_t stride = 0;
  bool Make(int32_t n, int32_t count) {
    stride = static_cast<int32_t>(LineStride(int64_t{n} + kBlock));
    return block.Get(uint64_t(stride) * 4 * uint64_t(count)) != nullptr;
  }
  uint64_t Capacity() const { return block.capacity; }
  int32_t* Planes(int32_t i) const { return block.block.get() + int64_t{i} * 4 * stride; }
};

// The taps of a run: plane offsets and weights, those of one weight paired.
struct TTaps {
  std::vector<ptrdiff_t> offsets, pairs, singles;
  std::vector<int32_t> weights, pairWeights, singleWeights;
  std::vector<uint8_t> used;
  void Clear() {
    offsets.clear();
    weights.clear();
  }
  void Add(ptrdiff_t offset, int32_t k) {
    offsets.push_back(offset);
    weights.push_back(k);
  }
  bool Empty() const { return offsets.empty(); }
  // Pairs the taps of one weight: the kernels are symmetric, so the taps
  // from both ends towards the middle, then any others that match.
  void Pair() {
    pairs.clear();
    pairWeights.clear();
    singles.clear();
    singleWeights.clear();
    const size_t n = offsets.size();
    used.assign(n, 0);
    auto pair = [&](size_t i, size_t j) {
      pairs.push_back(offsets[i]);
      pairs.push_back(offsets[j]);
      pairWeights.push_back(4 * weights[i] | weights[i] << 16);
      used[i] = used[j] = 1;
    };
    for (size_t i = 0, j = n; i + 1 < j; ++i, --j)
      if (weights[i] == weights[j - 1]) pair(i, j - 1);
    for (size_t i = 0; i < n; ++i) {
      if (used[i]) continue;
      for (size_t j = i + 1; j < n; ++j)
        if (!used[j] && weights[j] == weights[i]) {
          pair(i, j);
          break;
        }
      if (!used[i]) {
        singles.push_back(offsets[i]);
        singleWeights.push_back(4 * weights[i] | weights[i] << 16);
      }
    }
  }
  TTapList List() const {
    return {pairs.data(),   pairWeights.data(),   static_cast<int32_t>(pairWeights.size()),
            singles.data(), singleWeights.data(), static_cast<int32_t>(singleWeights.size()),
            static_cast<int32_t>(offsets.size())};
  }
};

// The buffers of a band: the vertical pass's ring of source rows, the
// intermediate rows it makes, the horizontal pass's line of planes and row
// buffers. A thread keeps one set for its next band, in this call or a
// later one (no two bands share a set: a band takes it, and gives it back
// at its end).
struct TGaussScratch {
  TPlaneBlock ring, line;
  TLineBlock<uint32_t> stack;
  std::vector<uint8_t> empty, leave;
  std::vector<int32_t> twoRowWeights, counts;
  std::vector<ptrdiff_t> twoRowOffsets;
  TLineBlock<uint32_t> heldColours;
  std::vector<uint8_t> heldCoverage;
  TTaps taps;
  // With the whole width in one strip: the work row the ring's rows serve
  // next (none at a band's start) and the last source row in the ring.
  int32_t ringNext = INT32_MIN, ringLoaded = -1;
  uint64_t Bytes() const {
    return 4 * (ring.Capacity() + line.Capacity() + stack.capacity + heldColours.capacity) + heldCoverage.capacity();
  }
  uint32_t* Stack(int32_t rows, int32_t stride) { return stack.Get(uint64_t(rows) * uint64_t(stride)); }
};

// The largest set a thread keeps between bands.
constexpr uint64_t kKeptScratchBytes = 32 << 20;
thread_local std::unique_ptr<TGaussScratch> t_gaussScratch;

std::shared_ptr<TGaussScratch> TakeScratch() {
  std::unique_ptr<TGaussScratch> s = std::move(t_gaussScratch);
  if (!s) s = std::make_unique<TGaussScratch>();
  return std::shared_ptr<TGaussScratch>(s.release(), [](TGaussScratch* p) {
    if (p->Bytes() <= kKeptScratchBytes && !t_gaussScratch)
      t_gaussScratch.reset(p);
    else
      delete p;
  });
}

// The weights of a kernel line of n entries by distance d = 0 .. r from
// its centre c, in the form the vector runs take (4k | k << 16), into out;
// false when the taps reach past the line or the two sides differ.
bool SymmetricWeights(const int32_t* kernel, int32_t n, int32_t c, int32_t r, std::vector<int32_t>& out) {
  out.clear();
  if (c - r < 0 || c + r >= n) return false;
  for (int32_t d = 0; d <= r; ++d) {
    if (kernel[c - d] != kernel[c + d]) return false;
    out.push_back(4 * kernel[c + d] | kernel[c + d] << 16);
  }
  return true;
}

// How many source rows ahead of the one filled the vertical pass asks for
// the next strip part (a group of four output rows takes four new rows).
constexpr int32_t kFillAhead = 4;

// The vertical pass over work rows t .. b − 1 into out (row y at out +
// (y − t) × outStride, from column u), strip by strip, with a ring of the
// source rows' planes (row i in slot i mod ring). The counted rows of work
// row y run from first(y) to last(y). With the whole width in one strip,
// a call for the rows just below the last call's goes on with its ring
// (it holds every source row those rows read). False when its planes
// cannot be had.
bool GaussVerticalRows(const TGauss& g, const TVectorOps& ops, int32_t t, int32_t b, uint32_t* out,
                       ptrdiff_t outStride, TGaussScratch& s) {
  // Three slots more than a row's taps: four rows at a time read 2 ry + 4.
  const int32_t ring = 2 * g.ry + 4;
  const int32_t strip = StripWidth(g.ry, g.v - g.u);
  const bool whole = strip >= g.v - g.u;
  TPlaneBlock& rows = s.ring;
  if (!rows.Make(std::min(strip, g.v - g.u), ring)) {
    s.ringNext = INT32_MIN;
    return false;
  }
  const bool goOn = whole && s.ringNext == t;
  auto firstRow = [&](int32_t y) { return std::max({0, y - g.ry, y - g.cy}); };
  auto lastRow = [&](int32_t y) { return std::min({g.H - 1, y + g.ry, y - g.cy + g.H - 1}); };
  s.empty.resize(size_t(strip) + kBlock);
  TTaps& taps = s.taps;
  // The weights by distance from the centre, when the kernel is symmetric
  // over the taps (it is, unless the line is shorter than the taps).
  const bool symmetric = SymmetricWeights(g.ky, g.H, g.cy, g.ry, s.twoRowWeights);
  auto allTaps = [&](int32_t y) { return firstRow(y) == y - g.ry && lastRow(y) == y + g.ry; };
  s.twoRowOffsets.resize(size_t(2 * g.ry + 4));
  for (int32_t s0 = g.u; s0 < g.v; s0 += strip) {
    const int32_t sw = std::min(strip, g.v - s0);
    // The rows the first row reads, then one more per row.
    int32_t loaded = goOn ? s.ringLoaded : std::max(0, t - g.ry) - 1;
    auto loadUpTo = [&](int32_t upTo) {
      for (; loaded < upTo;) {
        ++loaded;
        // The strip's part of a source row a few rows on is asked for
        // while this one is filled: the parts lie a row of the picture
        // apart, too short for the processor to see them coming.
        if (loaded + kFillAhead < g.H) {
          const char* ahead = reinterpret_cast<const char*>(PixelAddress32(*g.source, s0, loaded + kFillAhead));
          for (int32_t byte = 0; byte < sw * 4; byte += 64) __builtin_prefetch(ahead + byte);
        }
        ops.fill(PixelAddress32(*g.source, s0, loaded), sw, rows.Planes(loaded % ring), rows.stride);
      }
    };
    for (int32_t y = t; y < b; ++y) {
      const int32_t newFirst = firstRow(y), newLast = lastRow(y);
      // Straight into the intermediate, whose rows have a block to spare
      // (a run writes whole blocks; the next strip overwrites its part).
      uint32_t* target = out + (y - t) * outStride + (s0 - g.u);
      if (symmetric && y + 3 < b && allTaps(y) && allTaps(y + 3)) {
        // Four rows, each source row loaded once for all (the rows
        // between the first and the last count every tap too).
        loadUpTo(y + 3 + g.ry);
        for (int32_t j = 0; j < 2 * g.ry + 4; ++j)
          s.twoRowOffsets[size_t(j)] = rows.Planes((y - g.ry + j) % ring) - rows.Planes(0);
        uint32_t* const targets[4] = {target, target + outStride, target + 2 * outStride, target + 3 * outStride};
        ops.runFourRows(rows.Planes(0), s.twoRowOffsets.data(), s.twoRowWeights.data(), g.ry, rows.stride, sw,
                        targets, s.empty.data());
        y += 3;
        continue;
      }
      if (symmetric && y + 1 < b && allTaps(y) && allTaps(y + 1)) {
        // This row and the next, each source row loaded once for both.
        loadUpTo(y + 1 + g.ry);
        for (int32_t j = 0; j < 2 * g.ry + 2; ++j)
          s.twoRowOffsets[size_t(j)] = rows.Planes((y - g.ry + j) % ring) - rows.Planes(0);
        ops.runTwoRows(rows.Planes(0), s.twoRowOffsets.data(), s.twoRowWeights.data(), g.ry, rows.stride, sw,
                       target, target + outStride, s.empty.data());
        ++y;
        continue;
      }
      loadUpTo(std::min(g.H - 1, y + g.ry));
      taps.Clear();
      for (int32_t row = newFirst; row <= newLast; ++row)
        taps.Add(rows.Planes(row % ring) - rows.Planes(0), g.ky[g.cy + row - y]);
      taps.Pair();
      if (taps.Empty())
        std::memset(target, 0, size_t(sw) * 4);
      else
        ops.run(rows.Planes(0), taps.List(), rows.stride, 0, sw, nullptr, target, s.empty.data());
    }
    if (whole) {
      s.ringNext = b;
      s.ringLoaded = loaded;
    }
  }
  return true;
}

// Both passes band by band: a band makes a stack of intermediate rows at a
// time and runs the horizontal pass over them while they are in the cache.
bool GaussVector(SFltContext& c, const TGauss& g, const TVectorOps& ops) {
  const TRectLTRB& w = g.work;
  // A cancel asked before the passes begin leaves every pixel.
  if (FltCancelAsked(c)) return false;
  std::atomic<bool> failed{false};

  // Horizontal pass over the covered span of each row, piece by piece:
  // the piece's planes, then one run. The taps are a run of columns (those
  // whose kernel position lies in the line); in the interior every tap lies
  // inside the intermediate.
  const int32_t iw = g.v - g.u;
  const ptrdiff_t stackStride = LineStride(int64_t{iw} + kBlock);
  const int32_t stackRows = StackRows(iw, g.ry);
  TTaps taps;
  int32_t firstOffset = 0, lastOffset = -1;
  for (int32_t j = 0; j <= 2 * g.rx; ++j) {
    const int32_t pos = g.cx - g.rx + j;
    if (pos < 0 || pos >= g.W) continue;
    if (taps.Empty()) firstOffset = j - g.rx;
    lastOffset = j - g.rx;
    taps.Add(j - g.rx - g.u, g.kx[pos]);  // the planes of column x + offset − u for x = 0
  }
  taps.Pair();
  const TTapList tapList = taps.List();
  const int32_t interiorFrom = g.u - firstOffset, interiorTo = g.v - 1 - lastOffset;  // inclusive
  // The weights by distance from the centre, for the run from the pixels,
  // when every tap lies in the line and the kernel is symmetric over them.
  std::vector<int32_t> pixelRunWeights;
  const bool pixelRun = ops.runPixels != nullptr && SymmetricWeights(g.kx, g.W, g.cx, g.rx, pixelRunWeights);
  const int32_t reach = lastOffset - firstOffset;  // the columns a piece's taps read beyond it
  // A band loads the 2 ry source rows around it again: it holds at least
  // twice that many rows, and enough work to outweigh handing it out.
  const int32_t bandRows = std::max({kWalkBandRows, 32, 4 * g.ry});
  const size_t colourStride = LineStride(int64_t{w.r - w.l} + kBlock);
  const bool walked = WalkRowsInBands(
      c,
      [&](int32_t bandTop, int32_t bandBottom) {
        auto state = TakeScratch();
        TGaussScratch& s = *state;
        s.ringNext = INT32_MIN;  // the ring holds another band's rows
        uint32_t* stack = s.Stack(std::min(stackRows, bandBottom - bandTop), static_cast<int32_t>(stackStride));
        if (stack == nullptr || !s.line.Make(kPieceColumns + std::max(reach, 0), 1)) failed = true;
        s.counts.resize(size_t(kPieceColumns) + kBlock);
        uint32_t* const heldColours = s.heldColours.Get(uint64_t(kLayerTileSize) * colourStride);
        if (heldColours == nullptr) failed = true;
        s.heldCoverage.resize(size_t(kLayerTileSize) * size_t(w.r - w.l));
        s.leave.resize(size_t(w.r - w.l) + kBlock);
        return [&, state, stack, heldColours, bandBottom, stackTop = bandTop, stackBottom = bandTop, heldTop = bandTop](
                   int32_t y, uint8_t* coverage) mutable {
          if (failed) return;
          TGaussScratch& s = *state;
          // The rows of a row of tiles are held (colours and coverage) and
          // written together at its last row or the band's.
          uint32_t* colours = heldColours + size_t(y - heldTop) * colourStride;
          auto hold = [&] {
            std::memcpy(s.heldCoverage.data() + size_t(y - heldTop) * size_t(w.r - w.l), coverage,
                        size_t(w.r - w.l));
            if (((y + 1) & (kLayerTileSize - 1)) == 0 || y + 1 == bandBottom) {
              WriteHeldRows(c, heldTop, y + 1, heldColours, colourStride, s.heldCoverage.data(), c.KeepAlpha);
              heldTop = y + 1;
            }
          };
          if (y < stackTop || y >= stackBottom) {
            // The rest of the band in stacks of even height.
            const int32_t rest = bandBottom - y, stacks = (rest + stackRows - 1) / stackRows;
            stackTop = y;
            stackBottom = y + (rest + stacks - 1) / stacks;
            if (!GaussVerticalRows(g, ops, stackTop, stackBottom, stack, stackStride, s)) {
              failed = true;
              return;
            }
          }
          int32_t first = 0, last = w.r - w.l - 1;
          while (first <= last && coverage[first] == 0) ++first;
          while (last >= first && coverage[last] == 0) --last;
          if (first > last) {
            hold();
            return;
          }
          const uint32_t* row = stack + (y - stackTop) * stackStride;
          const int32_t x0 = w.l + first, x1 = w.l + last + 1;
          // The covered span in pieces whose planes stay in the core's
          // first cache: each piece's columns with the taps' reach on both
          // sides (a run reads up to a block past its count: the planes'
          // padding). Columns outside the intermediate get zero planes,
          // which add nothing to any sum; the edges (up to lo and from hi,
          // where such columns are in reach) go in pieces of their own that
          // divide the alpha sums by each pixel's own count of taps inside.
          const int32_t lo = std::clamp(interiorFrom, x0, x1), hi = std::clamp(interiorTo + 1, lo, x1);
          for (int32_t a = x0, count = 0; a < x1 && !taps.Empty(); a += count) {
            const int32_t end = a < lo ? lo : (a < hi ? hi : x1);
            count = std::min(kPieceColumns, end - a);
            const int32_t from = a + firstOffset, n = count + reach;
            // The interior straight from the intermediate row where it can
            // (its rows have a block and more to spare past v).
            if (pixelRun && a >= lo && a + count <= hi &&
                ops.runPixels(row + (from - g.u), pixelRunWeights.data(), g.rx, count, colours + (a - w.l),
                               s.leave.data() + (a - w.l)))
              continue;
            const int32_t inFrom = std::clamp(from, g.u, g.v), inTo = std::clamp(from + n, inFrom, g.v);
            int32_t* planes = s.line.Planes(0);
            const ptrdiff_t stride = s.line.stride;
            for (int32_t k = 0; k < 4; ++k) {
              std::fill(planes + k * stride, planes + k * stride + (inFrom - from), 0);
              std::fill(planes + k * stride + (inTo - from), planes + k * stride + n, 0);
            }
            if (inFrom < inTo) ops.fill(row + (inFrom - g.u), inTo - inFrom, planes + (inFrom - from), s.line.stride);
            const int32_t* counts = nullptr;
            if (a < interiorFrom || a + count - 1 > interiorTo) {
              int32_t* own = s.counts.data();
              for (int32_t i = 0; i < count; ++i) {
                const int32_t x = a + i;
                own[i] = std::max(0, std::min(x + lastOffset, g.v - 1) - std::max(x + firstOffset, g.u) + 1);
              }
              std::fill(own + count, own + kPieceColumns + kBlock, 1);
              counts = own;
            }
            ops.run(planes, tapList, s.line.stride, a - from + g.u, count, counts, colours + (a - w.l),
                    s.leave.data() + (a - w.l));
          }
          if (taps.Empty())
            for (int32_t x = x0; x < x1; ++x)
              s.leave[size_t(x - w.l)] = HorizontalPixel(g, row, x, colours[x - w.l]) ? 0 : 1;
          const uint8_t* leave = s.leave.data();
          for (int32_t i = first; i <= last; ++i) coverage[i] &= static_cast<uint8_t>(leave[i] - 1);
          hold();
        };
      },
      bandRows, TBands::kShrinking);
  return walked && !failed;
}

}  // namespace

bool Flt4GaussAt(TSimdLevel level, SFltContext& c, const void* params, int32_t size, bool wideVectors) {
  SFltGauss r;
  if (!CheckFltContext(c) || !ReadParams(params, size, r) || !r.Valid()) return false;
  if (!(r.Radius > 0)) return true;
  // The passes have one wide form: the pixel loops' AVX-512 level runs the
  // AVX2 one, which takes 512-bit vectors itself where it can.
  if (level == TSimdLevel::kAvx512) level = TSimdLevel::kAvx2;
  if (level == TSimdLevel::kAvx2 && !SimdLevelAvailable(TSimdLevel::kAvx2)) level = TSimdLevel::kSse2;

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
  // The 32-bit lanes hold every sum while 255 × 255 × Σ weights does (so
  // the weight sums stay below 2^23 and the quotients truncate exactly).
  const bool lanesHold = std::max(sumX, sumY) * 255 * 255 < (int64_t{1} << 31);
  const bool vector = level != TSimdLevel::kScalar && lanesHold;
  if (!vector) {
    TMTC inter(g.v - g.u, g.work.b - g.work.t);
    if (!inter.IsValid()) return false;
    return GaussScalar(c, g, inter);
  }
  static constexpr TVectorOps kSse2{gauss_sse2::Fill, gauss_sse2::Run, gauss_sse2::RunTwoRows, gauss_sse2::RunFourRows,
                                    nullptr};
  static constexpr TVectorOps kAvx2{gauss_avx2::Fill, gauss_avx2::Run, gauss_avx2::RunTwoRows, gauss_avx2::RunFourRows,
                                    nullptr};
  static constexpr TVectorOps kAvx512{gauss_avx512::Fill, gauss_avx512::Run, gauss_avx512::RunTwoRows,
                                      gauss_avx512::RunFourRows, gauss_avx512::RunPixels};
  if (level == TSimdLevel::kAvx2) return GaussVector(c, g, wideVectors && ProcessorHasAvx512() ? kAvx512 : kAvx2);
  return GaussVector(c, g, kSse2);
}

bool GaussVectorQuotients(bool wideVectors, const int32_t* sums, const int32_t* divisors, int32_t count,
                          int32_t* out) {
  if (!SimdLevelAvailable(TSimdLevel::kAvx2) || count % 16 != 0) return false;
  if (wideVectors) {
    if (!ProcessorHasAvx512()) return false;
    gauss_avx512::Quotients(sums, divisors, count, out);
  } else {
    gauss_avx2::Quotients(sums, divisors, count, out);
  }
  return true;
}

bool GaussVectorMeans(bool wideVectors, const int32_t* sums, int32_t taps, int32_t count, int32_t* out) {
  if (!SimdLevelAvailable(TSimdLevel::kAvx2) || count % 16 != 0 || taps < 1) return false;
  if (wideVectors) {
    if (!ProcessorHasAvx512()) return false;
    gauss_avx512::Means(sums, taps, count, out);
  } else {
    gauss_avx2::Means(sums, taps, count, out);
  }
  return true;
}

bool Flt4Gauss(SFltContext& c, const void* params, int32_t size) {
  return Flt4GaussAt(BestSimdLevel(), c, params, size);
}

}  // namespace kp
