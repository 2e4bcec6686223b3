#include "raster/out_of_memory.h"
#include "raster/scaleimage.h"

#include <immintrin.h>

#include <cmath>
#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

#include "raster/pixelspans.h"
#include "raster/thread_pool.h"

namespace kp {

namespace {

constexpr int32_t kMaxSourceSide = 32767;  // the largest side whose 16.16 positions fit in 32 bits
constexpr int64_t kOne = 0x10000;

inline int64_t Ceil16(int64_t v) { return (v + 0xFFFF) & ~int64_t{0xFFFF}; }
inline int64_t Floor16(int64_t v) { return v & ~int64_t{0xFFFF}; }
inline float Weight(int64_t v) { return static_cast<float>(v) / 65536.0f; }
inline int64_t FixedMul64(int64_t a, int64_t b) { return (a * b) >> 16; }

// clamp(trunc(v), 0, 255) for any float (NaN gives 0).
inline uint8_t StoreByte(float v) {
  if (!(v > 0)) return 0;
  if (v >= 255) return 255;
  return static_cast<uint8_t>(v);
}

inline void AddScaled(TScaleAccum& acc, const TScaleAccum& part, float weight) {
  acc.R += part.R * weight;
  acc.G += part.G * weight;
  acc.B += part.B * weight;
  acc.A += part.A * weight;
}

}  // namespace

void CScaleImage::Accumulate(TScaleAccum& acc, const uint8_t* source) const {
  acc.R += source[2];
  acc.G += source[1];
  acc.B += source[0];
  acc.A += source[3];
}

void CScaleImage::AccumulateWeighted(TScaleAccum& acc, const uint8_t* source, float weight) const {
  acc.R += source[2] * weight;
  acc.G += source[1] * weight;
  acc.B += source[0] * weight;
  acc.A += source[3] * weight;
}

void CScaleImage::StorePixel(uint8_t* destination, const TScaleAccum& acc, float weight) const {
  destination[0] = StoreByte((acc.B + 0.01f) / weight);
  destination[1] = StoreByte((acc.G + 0.01f) / weight);
  destination[2] = StoreByte((acc.R + 0.01f) / weight);
  destination[3] = StoreByte((acc.A + 0.01f) / weight);
}

bool CScaleImage::ScaleRect(const TRectXYWH& source, const TRectXYWH& dest) {
  SourceRect = source;
  DestRect = dest;
  return TryAllocateOr(false, [&] {
    if (!Prepare()) return false;
    Render();
    return true;
  });
}

bool CScaleImage::Prepare() {
  if (SourceWidth > kMaxSourceSide || SourceHeight > kMaxSourceSide) return false;
  if (!ClipXYWHToSize(SourceRect, {SourceWidth, SourceHeight})) return false;
  if (!ClipXYWHToSize(DestRect, {DestWidth, DestHeight})) return false;
  StepX = FixedDiv(SourceRect.w, DestRect.w);
  StepY = FixedDiv(SourceRect.h, DestRect.h);
  return true;
}

void CScaleImage::Render() {
  // Positions advance by addition so that neighbouring destination pixels
  // share their edges exactly (a band starts at the sum of the steps above
  // it, the same integer).
  auto rows = [this](int32_t first, int32_t last) {
    int64_t y0 = (int64_t{SourceRect.y} << 16) + int64_t{first - DestRect.y} * StepY;
    for (int32_t j = first; j < last; ++j, y0 += StepY) {
      int64_t x0 = int64_t{SourceRect.x} << 16;
      for (int32_t i = DestRect.x; i < DestRect.x + DestRect.w; ++i, x0 += StepX)
        AreaSample(DestPixel(i, j), x0, y0, x0 + StepX, y0 + StepY);
    }
  };
  if (!RowsRenderApart() || DestRect.h <= 1) {
    rows(DestRect.y, DestRect.y + DestRect.h);
    return;
  }
  // Bands of some 64 K pixels read or written: a row writes its width and
  // reads its share of the source.
  const int64_t rowCost =
      std::max<int64_t>(1, DestRect.w + int64_t{SourceRect.w} * SourceRect.h / std::max(1, DestRect.h));
  const int32_t minRows = static_cast<int32_t>(std::clamp<int64_t>((int64_t{1} << 16) / rowCost, 1, DestRect.h));
  ParallelBands(DestRect.y, DestRect.y + DestRect.h, minRows, rows);
}

bool CScaleImage::SampleArea64(uint8_t* destination, int64_t l, int64_t t, int64_t r, int64_t b) {
  if (l < 0) l = 0;
  if (t < 0) t = 0;
  const int64_t w = int64_t{SourceWidth} << 16, h = int64_t{SourceHeight} << 16;
  if (r > w) r = w;
  if (b > h) b = h;
  if (l >= r || t >= b) return false;
  AreaSample(destination, l, t, r, b);
  return true;
}

bool CScaleImage::SampleArea(uint8_t* destination, TRectLTRB area) {
  return SampleArea64(destination, area.l, area.t, area.r, area.b);
}

void CScaleImage::SampleAreaUnclipped(uint8_t* destination, const TRectLTRB& area) {
  AreaSample(destination, area.l, area.t, area.r, area.b);
}

void CScaleImage::AccumulateRow(int32_t x, int32_t y, int32_t wholeCount, float rightWeight, float leftWeight,
                                TScaleAccum& acc) const {
  if (leftWeight > 0) AccumulateWeighted(acc, SourcePixel(x++, y), leftWeight);
  for (int32_t k = 0; k < wholeCount; ++k) Accumulate(acc, SourcePixel(x++, y));
  if (rightWeight > 0) AccumulateWeighted(acc, SourcePixel(x, y), rightWeight);
}

namespace {

// The area average with the sampler's accumulation: an accumulator of
// type Scaler::Acc (zero when made), scaler.Pixel(x, y), Add(acc, pixel),
// AddWeighted(acc, pixel, weight), AddScaled(acc, part, weight) and
// Store(destination, acc, weight). One body for the virtual kinds and the
// plain 32-bit form, so both give the same bytes.
template <class Scaler>
inline void AreaSampleWith(const Scaler& s, int32_t sourceWidth, int32_t sourceHeight, uint8_t* destination,
                           int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
  if (sourceWidth <= 0 || sourceHeight <= 0) return;
  const int64_t limitX = int64_t{sourceWidth} << 16, limitY = int64_t{sourceHeight} << 16;
  if (x1 > limitX) x1 = limitX;
  if (y1 > limitY) y1 = limitY;
  const float wl = Weight(Ceil16(x0) - x0), wr = Weight(x1 & 0xFFFF);
  const float wt = Weight(Ceil16(y0) - y0), wb = Weight(y1 & 0xFFFF);
  int64_t nc = (Floor16(x1) - Ceil16(x0)) >> 16;
  int64_t nr = (Floor16(y1) - Ceil16(y0)) >> 16;
  // When a large enlargement's rounded step carries the area to the source's
  // right or bottom edge (or past it), nothing of it is left inside: it then
  // samples the last column or row, like an area inside one pixel.
  if (x1 <= x0) nc = -1;
  if (y1 <= y0) nr = -1;
  const float W = Weight(x1 - x0), H = Weight(y1 - y0);
  const int32_t c0 = static_cast<int32_t>(std::min<int64_t>(x0 >> 16, sourceWidth - 1));
  const int32_t r0 = static_cast<int32_t>(std::min<int64_t>(y0 >> 16, sourceHeight - 1));
  // One source row segment: the pixel at (x, y) weighted by leftWeight when
  // that is above 0, wholeCount whole pixels, the next one weighted by
  // rightWeight when that is above 0.
  using Acc = typename Scaler::Acc;
  auto row = [&s](int32_t x, int32_t y, int32_t wholeCount, float rightWeight, float leftWeight, Acc& acc) {
    if (leftWeight > 0) s.AddWeighted(acc, s.Pixel(x++, y), leftWeight);
    for (int32_t k = 0; k < wholeCount; ++k) s.Add(acc, s.Pixel(x++, y));
    if (rightWeight > 0) s.AddWeighted(acc, s.Pixel(x, y), rightWeight);
  };
  Acc acc{};
  if (nc < 0 && nr < 0) {
    s.Add(acc, s.Pixel(c0, r0));
    s.Store(destination, acc, 1.0f);
  } else if (nc < 0) {
    int32_t r = r0;
    if (wt > 0) s.AddWeighted(acc, s.Pixel(c0, r++), wt);
    for (int64_t k = 0; k < nr; ++k) s.Add(acc, s.Pixel(c0, r++));
    if (wb > 0) s.AddWeighted(acc, s.Pixel(c0, r), wb);
    s.Store(destination, acc, H);
  } else if (nr < 0) {
    row(c0, r0, static_cast<int32_t>(nc), wr, wl, acc);
    s.Store(destination, acc, W);
  } else {
    int32_t r = r0;
    const int32_t whole = static_cast<int32_t>(nc);
    if (wt > 0) {
      Acc part{};
      row(c0, r++, whole, wr, wl, part);
      s.AddScaled(acc, part, wt);
    }
    for (int64_t k = 0; k < nr; ++k) row(c0, r++, whole, wr, wl, acc);
    if (wb > 0) {
      Acc part{};
      row(c0, r, whole, wr, wl, part);
      s.AddScaled(acc, part, wb);
    }
    s.Store(destination, acc, W * H);
  }
}

// The virtual operations of a scaler.
struct TVirtualScaler {
  using Acc = TScaleAccum;
  const CScaleImage& s;
  void AddScaled(TScaleAccum& acc, const TScaleAccum& part, float w) const { kp::AddScaled(acc, part, w); }
  const uint8_t* Pixel(int32_t x, int32_t y) const { return s.SourcePixel(x, y); }
  void Add(TScaleAccum& acc, const uint8_t* p) const { s.Accumulate(acc, p); }
  void AddWeighted(TScaleAccum& acc, const uint8_t* p, float w) const { s.AccumulateWeighted(acc, p, w); }
  void Store(uint8_t* d, const TScaleAccum& acc, float w) const { s.StorePixel(d, acc, w); }
};

// The base operations on a 32-bit raster, the four channels side by side
// in one SSE register (lanes blue, green, red, alpha): each lane makes the
// same single-precision steps as the base's field for its channel.
struct TPlainTMTC {
  struct Acc {
    __m128 v = _mm_setzero_ps();
  };
  const TMTC& m;
  const uint8_t* Pixel(int32_t x, int32_t y) const { return reinterpret_cast<const uint8_t*>(PixelAddress32(m, x, y)); }
  static __m128 Lanes(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    const __m128i zero = _mm_setzero_si128();
    const __m128i bytes = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(v)), zero), zero);
    return _mm_cvtepi32_ps(bytes);
  }
  void Add(Acc& acc, const uint8_t* p) const { acc.v = _mm_add_ps(acc.v, Lanes(p)); }
  void AddWeighted(Acc& acc, const uint8_t* p, float w) const {
    acc.v = _mm_add_ps(acc.v, _mm_mul_ps(Lanes(p), _mm_set1_ps(w)));
  }
  void AddScaled(Acc& acc, const Acc& part, float w) const {
    acc.v = _mm_add_ps(acc.v, _mm_mul_ps(part.v, _mm_set1_ps(w)));
  }
  void Store(uint8_t* d, const Acc& acc, float w) const {
    // StoreByte per lane: at or below 0 gives 0, from 255 on 255, else the
    // value truncated (the sums are finite and w above 0).
    __m128 v = _mm_div_ps(_mm_add_ps(acc.v, _mm_set1_ps(0.01f)), _mm_set1_ps(w));
    v = _mm_min_ps(_mm_max_ps(v, _mm_setzero_ps()), _mm_set1_ps(255.0f));
    const __m128i i = _mm_cvttps_epi32(v);
    const __m128i packed = _mm_packus_epi16(_mm_packs_epi32(i, i), _mm_setzero_si128());
    const uint32_t out = static_cast<uint32_t>(_mm_cvtsi128_si32(packed));
    std::memcpy(d, &out, 4);
  }
};

}  // namespace

void CScaleImage::AreaSample(uint8_t* destination, int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
  AreaSampleWith(TVirtualScaler{*this}, SourceWidth, SourceHeight, destination, x0, y0, x1, y1);
}

bool SampleAreaTMTC(uint32_t& out, const TMTC& source, int64_t l, int64_t t, int64_t r, int64_t b) {
  if (!source.IsValid()) return false;
  l = std::max<int64_t>(l, 0);
  t = std::max<int64_t>(t, 0);
  r = std::min<int64_t>(r, int64_t{source.Width} << 16);
  b = std::min<int64_t>(b, int64_t{source.Height} << 16);
  if (l >= r || t >= b) return false;
  AreaSampleWith(TPlainTMTC{source}, source.Width, source.Height, reinterpret_cast<uint8_t*>(&out), l, t, r, b);
  return true;
}

namespace {

#define KP_INLINE inline __attribute__((always_inline))

// Lane i of the weights in all four lanes.
template <int I>
KP_INLINE __m128 Broadcast(__m128 v) {
  return _mm_shuffle_ps(v, v, _MM_SHUFFLE(I, I, I, I));
}

// One square of SampleUnitSquares: its sample in 32-bit lanes, not yet
// packed.
template <int I>
KP_INLINE __m128i UnitSquare(const TMTC& source, const int64_t* left, const int64_t* top, __m128 wl4,
                             __m128 wr4, __m128 wt4, __m128 wb4) {
  const int32_t c0 = static_cast<int32_t>(left[I] >> 16), r0 = static_cast<int32_t>(top[I] >> 16);
  const __m128i zero = _mm_setzero_si128();
  const __m128 wl = Broadcast<I>(wl4), wr = Broadcast<I>(wr4), wt = Broadcast<I>(wt4), wb = Broadcast<I>(wb4);
  // Rows may lie at any distance apart: the bottom pair has its own address.
  const __m128i t8 =
      _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(PixelAddress32(source, c0, r0))), zero);
  const __m128i b8 = _mm_unpacklo_epi8(
      _mm_loadl_epi64(reinterpret_cast<const __m128i*>(PixelAddress32(source, c0, r0 + 1))), zero);
  const __m128 t = _mm_add_ps(_mm_mul_ps(_mm_cvtepi32_ps(_mm_unpacklo_epi16(t8, zero)), wl),
                              _mm_mul_ps(_mm_cvtepi32_ps(_mm_unpackhi_epi16(t8, zero)), wr));
  const __m128 b = _mm_add_ps(_mm_mul_ps(_mm_cvtepi32_ps(_mm_unpacklo_epi16(b8, zero)), wl),
                              _mm_mul_ps(_mm_cvtepi32_ps(_mm_unpackhi_epi16(b8, zero)), wr));
  __m128 v = _mm_add_ps(_mm_add_ps(_mm_mul_ps(t, wt), _mm_mul_ps(b, wb)), _mm_set1_ps(0.01f));
  v = _mm_min_ps(_mm_max_ps(v, _mm_setzero_ps()), _mm_set1_ps(255.0f));
  return _mm_cvttps_epi32(v);
}

// The mean of the squares of side one source pixel whose top left corners
// are (left[i], top[i]), 16.16, i < N, each lying wholly inside the
// source with a column and a row to spare on the right and below: the 2 × 2
// pixels a square can touch, weighted, into out[0 .. N). The same
// single-precision steps per lane as AreaSampleWith over TPlainTMTC takes
// for such a square: a whole column or row (no fraction) is the weight 1
// for the first and 0 for the second, which leaves the sums unchanged, and
// the area is 1, whose division changes nothing.
template <int N>
KP_INLINE void SampleUnitSquares(const TMTC& source, const int64_t* left, const int64_t* top, uint32_t* out) {
  static_assert(N == 1 || N == 4);
  // The fractions straight into registers (through memory a vector load
  // would wait for the four stores).
  auto frac = [](const int64_t* v, int i) { return i < N ? static_cast<int32_t>(v[i] & 0xFFFF) : 0; };
  const __m128i fxv = _mm_set_epi32(frac(left, 3), frac(left, 2), frac(left, 1), frac(left, 0));
  const __m128i fyv = _mm_set_epi32(frac(top, 3), frac(top, 2), frac(top, 1), frac(top, 0));
  // Weight(v) = v / 65536, exact as a product with 2^-16 too.
  const __m128 scale = _mm_set1_ps(1.0f / 65536.0f);
  const __m128i one = _mm_set1_epi32(static_cast<int32_t>(kOne));
  const __m128 wl4 = _mm_mul_ps(_mm_cvtepi32_ps(_mm_sub_epi32(one, fxv)), scale);
  const __m128 wr4 = _mm_mul_ps(_mm_cvtepi32_ps(fxv), scale);
  const __m128 wt4 = _mm_mul_ps(_mm_cvtepi32_ps(_mm_sub_epi32(one, fyv)), scale);
  const __m128 wb4 = _mm_mul_ps(_mm_cvtepi32_ps(fyv), scale);
  const __m128i zero = _mm_setzero_si128();
  if constexpr (N == 4) {
    const __m128i l0 = UnitSquare<0>(source, left, top, wl4, wr4, wt4, wb4);
    const __m128i l1 = UnitSquare<1>(source, left, top, wl4, wr4, wt4, wb4);
    const __m128i l2 = UnitSquare<2>(source, left, top, wl4, wr4, wt4, wb4);
    const __m128i l3 = UnitSquare<3>(source, left, top, wl4, wr4, wt4, wb4);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                     _mm_packus_epi16(_mm_packs_epi32(l0, l1), _mm_packs_epi32(l2, l3)));
  } else {
    const __m128i l0 = UnitSquare<0>(source, left, top, wl4, wr4, wt4, wb4);
    *out = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(_mm_packs_epi32(l0, l0), zero)));
  }
}

#undef KP_INLINE

#if defined(__x86_64__) && defined(__GNUC__)
#define KP_HAVE_AVX2_SQUARES 1
#define KP_AVX2 __attribute__((target("avx2"), always_inline)) inline

// Square I of SampleUnitSquares4Avx2, weighted by [wl | wr] and [wt | wb]:
// [t × wt | b × wb], t and b the weighted top and bottom pairs.
template <int I>
KP_AVX2 __m256 UnitSquareAvx2(const TMTC& source, int64_t left, int64_t top, int64_t stepX, int64_t stepY,
                              __m256 wx, __m256 wy) {
  const int32_t c0 = static_cast<int32_t>((left + I * stepX) >> 16);
  const int32_t r0 = static_cast<int32_t>((top + I * stepY) >> 16);
  const __m256 t = _mm256_cvtepi32_ps(
      _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(PixelAddress32(source, c0, r0)))));
  const __m256 b = _mm256_cvtepi32_ps(
      _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(PixelAddress32(source, c0, r0 + 1)))));
  const __m256 wxi = _mm256_shuffle_ps(wx, wx, _MM_SHUFFLE(I, I, I, I));
  const __m256 wyi = _mm256_shuffle_ps(wy, wy, _MM_SHUFFLE(I, I, I, I));
  const __m256 tw = _mm256_mul_ps(t, wxi), bw = _mm256_mul_ps(b, wxi);
  const __m256 sums = _mm256_add_ps(_mm256_permute2f128_ps(tw, bw, 0x20), _mm256_permute2f128_ps(tw, bw, 0x31));
  return _mm256_mul_ps(sums, wyi);
}

// Two squares' [t × wt | b × wb] to their stored values: [square 0 | square 1].
KP_AVX2 __m256i UnitPairAvx2(__m256 m0, __m256 m1) {
  __m256 v = _mm256_add_ps(_mm256_permute2f128_ps(m0, m1, 0x20), _mm256_permute2f128_ps(m0, m1, 0x31));
  v = _mm256_add_ps(v, _mm256_set1_ps(0.01f));
  v = _mm256_min_ps(_mm256_max_ps(v, _mm256_setzero_ps()), _mm256_set1_ps(255.0f));
  return _mm256_cvttps_epi32(v);
}

// SampleUnitSquares<4> with the two pixels of a pair side by side in one
// 256-bit register: [left | right] times [wl | wr], the halves of the top
// and bottom pairs added crosswise into [top | bottom], that times
// [wt | wb] and its halves added. Every lane makes the same single-
// precision steps as there (no fused multiply-add: the target has none),
// so the bytes are the same.
__attribute__((target("avx2"))) void SampleUnitSquares4Avx2(const TMTC& source, int64_t left, int64_t top,
                                                            int64_t stepX, int64_t stepY, uint32_t* out) {
  // The fractions in 32-bit lanes: their low 16 bits are exact whatever
  // the lanes' carries.
  const __m128i mask = _mm_set1_epi32(0xFFFF);
  auto low = [](int64_t v, uint32_t times) { return static_cast<int32_t>(static_cast<uint32_t>(v) * times); };
  const __m128i fxv = _mm_and_si128(_mm_add_epi32(_mm_set1_epi32(low(left, 1)),
                                                  _mm_set_epi32(low(stepX, 3), low(stepX, 2), low(stepX, 1), 0)),
                                    mask);
  const __m128i fyv = _mm_and_si128(_mm_add_epi32(_mm_set1_epi32(low(top, 1)),
                                                  _mm_set_epi32(low(stepY, 3), low(stepY, 2), low(stepY, 1), 0)),
                                    mask);
  const __m128 scale = _mm_set1_ps(1.0f / 65536.0f);
  const __m128i one = _mm_set1_epi32(static_cast<int32_t>(kOne));
  // [wl0 .. wl3 | wr0 .. wr3] and [wt0 .. wt3 | wb0 .. wb3].
  const __m256 wx = _mm256_set_m128(_mm_mul_ps(_mm_cvtepi32_ps(fxv), scale),
                                    _mm_mul_ps(_mm_cvtepi32_ps(_mm_sub_epi32(one, fxv)), scale));
  const __m256 wy = _mm256_set_m128(_mm_mul_ps(_mm_cvtepi32_ps(fyv), scale),
                                    _mm_mul_ps(_mm_cvtepi32_ps(_mm_sub_epi32(one, fyv)), scale));
  const __m256i a01 = UnitPairAvx2(UnitSquareAvx2<0>(source, left, top, stepX, stepY, wx, wy),
                                   UnitSquareAvx2<1>(source, left, top, stepX, stepY, wx, wy));
  const __m256i a23 = UnitPairAvx2(UnitSquareAvx2<2>(source, left, top, stepX, stepY, wx, wy),
                                   UnitSquareAvx2<3>(source, left, top, stepX, stepY, wx, wy));
  const __m128i packed =
      _mm_packus_epi16(_mm_packs_epi32(_mm256_castsi256_si128(a01), _mm256_extracti128_si256(a01, 1)),
                       _mm_packs_epi32(_mm256_castsi256_si128(a23), _mm256_extracti128_si256(a23, 1)));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), packed);
}

#undef KP_AVX2

#endif

// Four squares stepX, stepY apart from (left, top) to out[0 .. 4).
using TUnitSquares4 = void (*)(const TMTC&, int64_t, int64_t, int64_t, int64_t, uint32_t*);

void SampleUnitSquares4Sse2(const TMTC& source, int64_t left, int64_t top, int64_t stepX, int64_t stepY,
                            uint32_t* out) {
  const int64_t lefts[4] = {left, left + stepX, left + 2 * stepX, left + 3 * stepX};
  const int64_t tops[4] = {top, top + stepY, top + 2 * stepY, top + 3 * stepY};
  SampleUnitSquares<4>(source, lefts, tops, out);
}

// The kernel of the dispatch level in use (the tests force one).
TUnitSquares4 UnitSquares4() {
#ifdef KP_HAVE_AVX2_SQUARES
  if (CurrentSimdLevel() >= TSimdLevel::kAvx2) return SampleUnitSquares4Avx2;
#endif
  return SampleUnitSquares4Sse2;
}

// ---- squares of any side -----------------------------------------------------------------

// A square of side g (16.16) inside the source, as AreaSampleWith over
// TPlainTMTC weighs it, in one shape for every place: along each axis the
// span pixels from the one holding the near edge (span the most a side of
// g can touch), each weighted by how much of it the side covers, 1 for a
// whole pixel (p × 1 = p, the plain addition) and 0 past the far edge (the
// sum plus 0 is the sum, the skipped step); a side within one pixel, no
// pixel edge on or inside it, counts that pixel whole and its extent as 1,
// as there. Rows go as there too: a whole one is added to the sum pixel by
// pixel, a cut one (or one past the edge, weight 0) summed apart and added
// times its weight. So every lane makes the same single-precision steps in
// the same order as the per-pixel loop, and gives the same bytes.
constexpr int32_t kMaxSquareSpan = 64;  // longer sides take the per-pixel loop

// The pixels a side of g can touch.
inline int32_t SquareSpan(int64_t g) { return static_cast<int32_t>((g + 2 * 0xFFFF) >> 16); }

// A side's cut: the covered stretch [from, to) of its pixels, 16.16 from
// the first pixel's near edge, and the side's extent in pixels.
struct TSideCut {
  int32_t from, to;
  float extent;
};

inline TSideCut CutSide(int64_t edge, int64_t g) {
  const int32_t f = static_cast<int32_t>(edge & 0xFFFF), e = f + static_cast<int32_t>(g);
  if (f > 0 && e < 0x10000) return {0, 0x10000, 1.0f};
  return {f, e, Weight(g)};
}

// Pixel k's weight under the cut.
inline float CutWeight(const TSideCut& cut, int32_t k) {
  const int32_t lo = std::max(cut.from, k << 16), hi = std::min(cut.to, (k + 1) << 16);
  return Weight(std::max(hi - lo, 0));
}

// One square whose span × span pixels from the corner's lie inside the
// source.
void SampleSquare(const TMTC& source, int64_t left, int64_t top, int64_t g, int32_t span, uint32_t* out) {
  const TPlainTMTC plain{source};
  const TSideCut cutX = CutSide(left, g), cutY = CutSide(top, g);
  const int32_t c0 = static_cast<int32_t>(left >> 16), r0 = static_cast<int32_t>(top >> 16);
  __m128 wx[kMaxSquareSpan];
  for (int32_t k = 0; k < span; ++k) wx[k] = _mm_set1_ps(CutWeight(cutX, k));
  __m128 acc = _mm_setzero_ps();
  for (int32_t j = 0; j < span; ++j) {
    const float wy = CutWeight(cutY, j);
    const bool whole = wy == 1.0f;
    __m128 run = whole ? acc : _mm_setzero_ps();
    const uint8_t* p = reinterpret_cast<const uint8_t*>(PixelAddress32(source, c0, r0 + j));
    for (int32_t k = 0; k < span; ++k) run = _mm_add_ps(run, _mm_mul_ps(TPlainTMTC::Lanes(p + 4 * k), wx[k]));
    acc = whole ? run : _mm_add_ps(acc, _mm_mul_ps(run, _mm_set1_ps(wy)));
  }
  plain.Store(reinterpret_cast<uint8_t*>(out), TPlainTMTC::Acc{acc}, cutX.extent * cutY.extent);
}

#if defined(__x86_64__) && defined(__GNUC__)
#define KP_HAVE_AVX2_SQUARE_PAIRS 1

// The columns a pair reads: whole groups of four, the rest as two or four.
inline int32_t PairReadSpan(int32_t span) {
  const int32_t rest = span & 3;
  return (span & ~3) + (rest == 0 ? 0 : rest <= 2 ? 2 : 4);
}

#define KP_AVX2 __attribute__((target("avx2"), always_inline)) inline

// CutSide of two edges in lanes [first | second].
struct TSideCutPair {
  __m256i from, to;
  __m256 extent;
};

KP_AVX2 TSideCutPair CutSidePair(int64_t first, int64_t second, int64_t g) {
  const __m256i one = _mm256_set1_epi32(0x10000);
  const __m256i f = _mm256_set_m128i(_mm_set1_epi32(static_cast<int32_t>(second & 0xFFFF)),
                                     _mm_set1_epi32(static_cast<int32_t>(first & 0xFFFF)));
  const __m256i e = _mm256_add_epi32(f, _mm256_set1_epi32(static_cast<int32_t>(g)));
  const __m256i within =
      _mm256_and_si256(_mm256_cmpgt_epi32(f, _mm256_setzero_si256()), _mm256_cmpgt_epi32(one, e));
  return {_mm256_andnot_si256(within, f), _mm256_blendv_epi8(e, one, within),
          _mm256_blendv_ps(_mm256_set1_ps(Weight(g)), _mm256_set1_ps(1.0f), _mm256_castsi256_ps(within))};
}

KP_AVX2 __m256 CutWeightPair(const TSideCutPair& cut, int32_t k) {
  const __m256i lo = _mm256_max_epi32(cut.from, _mm256_set1_epi32(k << 16));
  const __m256i hi = _mm256_min_epi32(cut.to, _mm256_set1_epi32((k + 1) << 16));
  const __m256i cover = _mm256_max_epi32(_mm256_sub_epi32(hi, lo), _mm256_setzero_si256());
  return _mm256_mul_ps(_mm256_cvtepi32_ps(cover), _mm256_set1_ps(1.0f / 65536.0f));
}

// Pixel k of both rows, [first's | second's], from the interleaved
// [a_k b_k ..] of a group, times its weights (a whole one as it is),
// added.
KP_AVX2 __m256 AddColumnPair(__m256 run, __m128i ab, __m256 w, bool whole) {
  const __m256 pixels = _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(ab));
  return _mm256_add_ps(run, whole ? pixels : _mm256_mul_ps(pixels, w));
}

// SampleSquare of P pairs of squares, each pair side by side in one 256-bit
// register, lanes [first | second], S (or span when S is 0) pixels on a
// side: the weights made in 32-bit lanes, the pixels read PairReadSpan(span)
// to the row from each corner. The pairs' sums are independent chains that
// the processor runs side by side. With W, a whole side (2, 3, .. pixels)
// weighs the pixels between the first and the last 1 whatever the corner:
// they are added without the product (p × 1 = p).
template <int P, int S, bool W = false>
__attribute__((target("avx2"))) void SampleSquaresAvx2(const TMTC& source, const int64_t* left,
                                                       const int64_t* top, int64_t g, int32_t runtimeSpan,
                                                       uint32_t* out) {
  const int32_t span = S > 0 ? S : runtimeSpan;
  constexpr int32_t kMax = S > 0 ? S : kMaxSquareSpan;
  TSideCutPair cutX[P], cutY[P];
  __m256 wx[P][kMax];
  const uint32_t* rowA[P];
  const uint32_t* rowB[P];
  int32_t ra[P], rb[P];
  __m256 acc[P];
  for (int p = 0; p < P; ++p) {
    cutX[p] = CutSidePair(left[2 * p], left[2 * p + 1], g);
    cutY[p] = CutSidePair(top[2 * p], top[2 * p + 1], g);
    for (int32_t k = 0; k < span; ++k) wx[p][k] = CutWeightPair(cutX[p], k);
    ra[p] = static_cast<int32_t>(top[2 * p] >> 16);
    rb[p] = static_cast<int32_t>(top[2 * p + 1] >> 16);
    acc[p] = _mm256_setzero_ps();
  }
  for (int32_t j = 0; j < span; ++j) {
    __m256 wy[P], whole[P], run[P];
    for (int p = 0; p < P; ++p) {
      wy[p] = CutWeightPair(cutY[p], j);
      whole[p] = _mm256_cmp_ps(wy[p], _mm256_set1_ps(1.0f), _CMP_EQ_OQ);
      run[p] = _mm256_and_ps(acc[p], whole[p]);
      rowA[p] = PixelAddress32(source, static_cast<int32_t>(left[2 * p] >> 16), ra[p] + j);
      rowB[p] = PixelAddress32(source, static_cast<int32_t>(left[2 * p + 1] >> 16), rb[p] + j);
    }
    for (int32_t k = 0; k < span; k += 4) {
      const int32_t n = std::min(span - k, 4);
      for (int p = 0; p < P; ++p) {
        __m128i a, b;
        if (n <= 2) {
          a = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(rowA[p] + k));
          b = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(rowB[p] + k));
        } else {
          a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rowA[p] + k));
          b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rowB[p] + k));
        }
        const __m128i lo = _mm_unpacklo_epi32(a, b), hi = _mm_unpackhi_epi32(a, b);
        auto whole = [&](int32_t i) { return W && i > 0 && i < span - 1; };
        run[p] = AddColumnPair(run[p], lo, wx[p][k], whole(k));
        if (n > 1) run[p] = AddColumnPair(run[p], _mm_srli_si128(lo, 8), wx[p][k + 1], whole(k + 1));
        if (n > 2) run[p] = AddColumnPair(run[p], hi, wx[p][k + 2], whole(k + 2));
        if (n > 3) run[p] = AddColumnPair(run[p], _mm_srli_si128(hi, 8), wx[p][k + 3], whole(k + 3));
      }
    }
    for (int p = 0; p < P; ++p)
      acc[p] = _mm256_blendv_ps(_mm256_add_ps(acc[p], _mm256_mul_ps(run[p], wy[p])), run[p], whole[p]);
  }
  for (int p = 0; p < P; ++p) {
    __m256 v = _mm256_div_ps(_mm256_add_ps(acc[p], _mm256_set1_ps(0.01f)),
                             _mm256_mul_ps(cutX[p].extent, cutY[p].extent));
    v = _mm256_min_ps(_mm256_max_ps(v, _mm256_setzero_ps()), _mm256_set1_ps(255.0f));
    const __m256i i = _mm256_cvttps_epi32(v);
    const __m128i words = _mm_packs_epi32(_mm256_castsi256_si128(i), _mm256_extracti128_si256(i, 1));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 2 * p), _mm_packus_epi16(words, words));
  }
}

// A group of squares and one pair of a span: sums of three pixels a side
// and more in groups of eight (four chains side by side), of two in groups
// of four.
using TSquaresAvx2 = void (*)(const TMTC&, const int64_t*, const int64_t*, int64_t, int32_t, uint32_t*);
struct TSquareKernels {
  TSquaresAvx2 group, two;
  int32_t groupSize;
};

// CutSide and the CutWeight of pixels 0 and 1 along one axis, for eight
// edges in 32-bit lanes and a side g below one pixel.
struct TSmallCut {
  __m256 w0, w1, extent;
};

KP_AVX2 TSmallCut CutSmallSides(__m256i edge, int64_t g) {
  const __m256i one = _mm256_set1_epi32(0x10000), zero = _mm256_setzero_si256();
  const __m256i f = _mm256_and_si256(edge, _mm256_set1_epi32(0xFFFF));
  const __m256i e = _mm256_add_epi32(f, _mm256_set1_epi32(static_cast<int32_t>(g)));
  const __m256i within = _mm256_and_si256(_mm256_cmpgt_epi32(f, zero), _mm256_cmpgt_epi32(one, e));
  const __m256i from = _mm256_andnot_si256(within, f), to = _mm256_blendv_epi8(e, one, within);
  const __m256i c0 = _mm256_max_epi32(_mm256_sub_epi32(_mm256_min_epi32(to, one), from), zero);
  const __m256i c1 = _mm256_max_epi32(
      _mm256_sub_epi32(_mm256_min_epi32(to, _mm256_set1_epi32(0x20000)), _mm256_max_epi32(from, one)), zero);
  const __m256 scale = _mm256_set1_ps(1.0f / 65536.0f);
  return {_mm256_mul_ps(_mm256_cvtepi32_ps(c0), scale), _mm256_mul_ps(_mm256_cvtepi32_ps(c1), scale),
          _mm256_blendv_ps(_mm256_set1_ps(Weight(g)), _mm256_set1_ps(1.0f), _mm256_castsi256_ps(within))};
}

// The first and second pixels of the eight pixel pairs at pairs[0 .. 8),
// as 32-bit lanes in the order 0 1 4 5 2 3 6 7.
KP_AVX2 void SplitPairs(const uint32_t* const* pairs, __m256i& first, __m256i& second) {
  auto two = [pairs](int i) {
    return _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(pairs[i])),
                              _mm_loadl_epi64(reinterpret_cast<const __m128i*>(pairs[i + 1])));
  };
  const __m256 a = _mm256_castsi256_ps(_mm256_setr_m128i(two(0), two(2)));
  const __m256 b = _mm256_castsi256_ps(_mm256_setr_m128i(two(4), two(6)));
  first = _mm256_castps_si256(_mm256_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)));
  second = _mm256_castps_si256(_mm256_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1)));
}

// Channel Ch of eight pixels: the byte by a mask, a shift or a shuffle.
template <int Ch>
KP_AVX2 __m256 ChannelLanes(__m256i p) {
  if constexpr (Ch == 0) return _mm256_cvtepi32_ps(_mm256_and_si256(p, _mm256_set1_epi32(0xFF)));
  if constexpr (Ch == 3) return _mm256_cvtepi32_ps(_mm256_srli_epi32(p, 24));
  constexpr char z = static_cast<char>(0x80);
  const __m256i pick = _mm256_setr_epi8(Ch, z, z, z, 4 + Ch, z, z, z, 8 + Ch, z, z, z, 12 + Ch, z, z, z,
                                        Ch, z, z, z, 4 + Ch, z, z, z, 8 + Ch, z, z, z, 12 + Ch, z, z, z);
  return _mm256_cvtepi32_ps(_mm256_shuffle_epi8(p, pick));
}

// The lane of SplitPairs' order that holds square i.
constexpr int kPairsLane[8] = {0, 1, 4, 5, 2, 3, 6, 7};

// base + (p + k d) >> 16 for k < 8, in the lanes of SplitPairs' order:
// the products' bits 16 .. 47 are the same whichever way they are shifted,
// and the corners fit 32 bits.
KP_AVX2 __m256i RowCorners8(int64_t base, int64_t p, int64_t d) {
  const __m256i a = _mm256_setr_epi64x(p, p + d, p + 2 * d, p + 3 * d);
  const __m256i b = _mm256_add_epi64(a, _mm256_set1_epi64x(4 * d));
  const __m256 lows = _mm256_shuffle_ps(_mm256_castsi256_ps(_mm256_srli_epi64(a, 16)),
                                        _mm256_castsi256_ps(_mm256_srli_epi64(b, 16)), _MM_SHUFFLE(2, 0, 2, 0));
  return _mm256_add_epi32(_mm256_castps_si256(lows), _mm256_set1_epi32(static_cast<int32_t>(base)));
}

// One channel of SampleSmallRunAvx2's eight squares, into packed.
template <int Ch, bool Pow2>
KP_AVX2 void SmallSquaresChannel(__m256i p00, __m256i p01, __m256i p10, __m256i p11, const TSmallCut& x,
                                 const TSmallCut& y, __m256 w0, __m256 w1, __m256 d, __m256i& packed) {
  const __m256 run0 = _mm256_add_ps(_mm256_mul_ps(ChannelLanes<Ch>(p00), x.w0), _mm256_mul_ps(ChannelLanes<Ch>(p01), x.w1));
  const __m256 acc0 = _mm256_blendv_ps(_mm256_mul_ps(run0, y.w0), run0, w0);
  const __m256 run1 = _mm256_add_ps(_mm256_add_ps(_mm256_and_ps(acc0, w1), _mm256_mul_ps(ChannelLanes<Ch>(p10), x.w0)),
                                    _mm256_mul_ps(ChannelLanes<Ch>(p11), x.w1));
  const __m256 acc = _mm256_blendv_ps(_mm256_add_ps(acc0, _mm256_mul_ps(run1, y.w1)), run1, w1);
  const __m256 sum = _mm256_add_ps(acc, _mm256_set1_ps(0.01f));
  __m256 v = Pow2 ? _mm256_mul_ps(sum, d) : _mm256_div_ps(sum, d);
  v = _mm256_min_ps(_mm256_max_ps(v, _mm256_setzero_ps()), _mm256_set1_ps(255.0f));
  packed = _mm256_or_si256(packed, _mm256_slli_epi32(_mm256_cvttps_epi32(v), 8 * Ch));
}

// A run of n squares (a multiple of 8) along a row, of a side g below one
// pixel and above 1 / 32768 (their span is 2), each with its 2 × 2 pixels
// inside the source, into out[0 .. n): square k's top left corner is
// (rowX + (px + k dx) >> 16, rowY + (py + k dy) >> 16), 16.16 within 32
// bits. Eight at a time, one lane a square, the four channels in four
// registers; each lane makes SampleSquare's single-precision steps for its
// square in the same order: per row the first pixel times its weight, plus
// the second times its, then that row times the row's weight added to the
// sum (the sum taking the row as it is where the row's weight is 1), and
// the sum plus 0.01 over the extent. With Pow2 the extents are powers of
// two, whose quotients equal the products with their exact reciprocals.
// The corners' lanes give the pixels' addresses too.
template <bool Pow2>
__attribute__((target("avx2"))) void SampleSmallRunAvx2(const TMTC& source, int64_t rowX, int64_t rowY, int64_t px,
                                                         int64_t py, int64_t dx, int64_t dy, int64_t g, int32_t n,
                                                         uint32_t* out) {
  const uint8_t* bits = source.Bits;
  const TRowOffset* rows = source.RowOffsets;
  const __m256 unit = _mm256_set1_ps(1.0f);
  const __m256i order = _mm256_setr_epi32(0, 1, 4, 5, 2, 3, 6, 7);  // its own inverse
  alignas(32) int32_t columns[8], lines[8];
  for (int32_t i = 0; i < n; i += 8, px += 8 * dx, py += 8 * dy) {
    const __m256i ex = RowCorners8(rowX, px, dx), ey = RowCorners8(rowY, py, dy);
    _mm256_store_si256(reinterpret_cast<__m256i*>(columns), _mm256_srai_epi32(ex, 16));
    _mm256_store_si256(reinterpret_cast<__m256i*>(lines), _mm256_srai_epi32(ey, 16));
    const uint32_t* upper[8];
    const uint32_t* lower[8];
    for (int k = 0; k < 8; ++k) {
      const uint8_t* column = bits + static_cast<ptrdiff_t>(columns[kPairsLane[k]]) * 4;
      const int32_t line = lines[kPairsLane[k]];
      upper[k] = reinterpret_cast<const uint32_t*>(column + rows[line]);
      lower[k] = reinterpret_cast<const uint32_t*>(column + rows[line + 1]);
    }
    __m256i p00, p01, p10, p11;
    SplitPairs(upper, p00, p01);
    SplitPairs(lower, p10, p11);
    const TSmallCut x = CutSmallSides(ex, g), y = CutSmallSides(ey, g);
    const __m256 w0 = _mm256_cmp_ps(y.w0, unit, _CMP_EQ_OQ), w1 = _mm256_cmp_ps(y.w1, unit, _CMP_EQ_OQ);
    const __m256 extent = _mm256_mul_ps(x.extent, y.extent);
    const __m256 d = Pow2 ? _mm256_div_ps(unit, extent) : extent;
    __m256i packed = _mm256_setzero_si256();
    SmallSquaresChannel<0, Pow2>(p00, p01, p10, p11, x, y, w0, w1, d, packed);
    SmallSquaresChannel<1, Pow2>(p00, p01, p10, p11, x, y, w0, w1, d, packed);
    SmallSquaresChannel<2, Pow2>(p00, p01, p10, p11, x, y, w0, w1, d, packed);
    SmallSquaresChannel<3, Pow2>(p00, p01, p10, p11, x, y, w0, w1, d, packed);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_permutevar8x32_epi32(packed, order));
  }
}

// One channel of SampleUnitRunAvx2's eight squares, into packed.
template <int Ch>
KP_AVX2 void UnitSquaresChannel(__m256i p00, __m256i p01, __m256i p10, __m256i p11, __m256 wl, __m256 wr,
                                __m256 wt, __m256 wb, __m256i& packed) {
  const __m256 a = _mm256_add_ps(_mm256_mul_ps(ChannelLanes<Ch>(p00), wl), _mm256_mul_ps(ChannelLanes<Ch>(p01), wr));
  const __m256 b = _mm256_add_ps(_mm256_mul_ps(ChannelLanes<Ch>(p10), wl), _mm256_mul_ps(ChannelLanes<Ch>(p11), wr));
  __m256 v = _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(a, wt), _mm256_mul_ps(b, wb)), _mm256_set1_ps(0.01f));
  v = _mm256_min_ps(_mm256_max_ps(v, _mm256_setzero_ps()), _mm256_set1_ps(255.0f));
  packed = _mm256_or_si256(packed, _mm256_slli_epi32(_mm256_cvttps_epi32(v), 8 * Ch));
}

// SampleUnitSquares of a run of n squares (a multiple of 8) stepX, stepY
// apart from (left, top), 16.16 within 32 bits, each with a column and a
// row to spare inside the source, into out[0 .. n): eight at a time, one
// lane a square, the four channels in four registers, each lane making
// UnitSquare's steps: the top pair times (wl, wr) added, the bottom pair
// likewise, those times wt and wb added, plus 0.01. The corners' lanes
// step on from one eight to the next.
__attribute__((target("avx2"))) void SampleUnitRunAvx2(const TMTC& source, int64_t left, int64_t top,
                                                       int64_t stepX, int64_t stepY, int32_t n, uint32_t* out) {
  const __m256i k = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  __m256i l = _mm256_add_epi32(_mm256_set1_epi32(static_cast<int32_t>(left)),
                               _mm256_mullo_epi32(k, _mm256_set1_epi32(static_cast<int32_t>(stepX))));
  __m256i t = _mm256_add_epi32(_mm256_set1_epi32(static_cast<int32_t>(top)),
                               _mm256_mullo_epi32(k, _mm256_set1_epi32(static_cast<int32_t>(stepY))));
  const __m256i l8 = _mm256_set1_epi32(static_cast<int32_t>(8 * stepX));
  const __m256i t8 = _mm256_set1_epi32(static_cast<int32_t>(8 * stepY));
  const uint8_t* bits = source.Bits;
  const TRowOffset* rows = source.RowOffsets;
  // The fractions and weights in the pairs' lane order.
  const __m256i order = _mm256_setr_epi32(0, 1, 4, 5, 2, 3, 6, 7);  // its own inverse
  const __m256i mask = _mm256_set1_epi32(0xFFFF), one = _mm256_set1_epi32(0x10000);
  const __m256 scale = _mm256_set1_ps(1.0f / 65536.0f);
  alignas(32) int32_t columns[8], lines[8];
  for (int32_t i = 0; i < n; i += 8, l = _mm256_add_epi32(l, l8), t = _mm256_add_epi32(t, t8)) {
    _mm256_store_si256(reinterpret_cast<__m256i*>(columns), _mm256_srai_epi32(l, 16));
    _mm256_store_si256(reinterpret_cast<__m256i*>(lines), _mm256_srai_epi32(t, 16));
    const uint32_t* upper[8];
    const uint32_t* lower[8];
    for (int j = 0; j < 8; ++j) {
      const uint8_t* column = bits + static_cast<ptrdiff_t>(columns[j]) * 4;
      upper[j] = reinterpret_cast<const uint32_t*>(column + rows[lines[j]]);
      lower[j] = reinterpret_cast<const uint32_t*>(column + rows[lines[j] + 1]);
    }
    __m256i p00, p01, p10, p11;
    SplitPairs(upper, p00, p01);
    SplitPairs(lower, p10, p11);
    const __m256i fx = _mm256_permutevar8x32_epi32(_mm256_and_si256(l, mask), order);
    const __m256i fy = _mm256_permutevar8x32_epi32(_mm256_and_si256(t, mask), order);
    const __m256 wl = _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_sub_epi32(one, fx)), scale);
    const __m256 wr = _mm256_mul_ps(_mm256_cvtepi32_ps(fx), scale);
    const __m256 wt = _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_sub_epi32(one, fy)), scale);
    const __m256 wb = _mm256_mul_ps(_mm256_cvtepi32_ps(fy), scale);
    __m256i packed = _mm256_setzero_si256();
    UnitSquaresChannel<0>(p00, p01, p10, p11, wl, wr, wt, wb, packed);
    UnitSquaresChannel<1>(p00, p01, p10, p11, wl, wr, wt, wb, packed);
    UnitSquaresChannel<2>(p00, p01, p10, p11, wl, wr, wt, wb, packed);
    UnitSquaresChannel<3>(p00, p01, p10, p11, wl, wr, wt, wb, packed);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_permutevar8x32_epi32(packed, order));
  }
}

// An unturned view's squares smaller than a pixel along one axis: for each
// destination pixel along it, the source pixel its square starts in and
// CutSmallSides' weights of that pixel and the next (w0, w1), the side's
// extent and whether each weight is a whole pixel.
struct TSmallAxis {
  std::vector<int32_t> first;
  std::vector<float> w0, w1, extent;
};

void MakeSmallAxis(TSmallAxis& axis, int32_t n, int64_t g, const std::function<int64_t(int32_t)>& corner) {
  axis.first.resize(static_cast<size_t>(n));
  axis.w0.resize(static_cast<size_t>(n));
  axis.w1.resize(static_cast<size_t>(n));
  axis.extent.resize(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) {
    const int64_t edge = corner(i);
    const int32_t f = static_cast<int32_t>(edge & 0xFFFF), e = f + static_cast<int32_t>(g);
    const bool within = f > 0 && e < 0x10000;
    const int32_t from = within ? 0 : f, to = within ? 0x10000 : e;
    const int32_t c0 = std::max(std::min(to, 0x10000) - from, 0);
    const int32_t c1 = std::max(std::min(to, 0x20000) - std::max(from, 0x10000), 0);
    const auto s = static_cast<size_t>(i);
    axis.first[s] = static_cast<int32_t>(edge >> 16);
    axis.w0[s] = static_cast<float>(c0) * (1.0f / 65536.0f);
    axis.w1[s] = static_cast<float>(c1) * (1.0f / 65536.0f);
    axis.extent[s] = within ? 1.0f : Weight(g);
  }
}

// SampleSmallRunAvx2's squares for an unturned view over the destination
// columns [begin, end) of one row, each square's 2 × 2 pixels inside the
// source and the squares of eight columns within eight source pixels from
// the first's: the same single-precision steps per lane, the weights of
// the columns and of the row made once for the whole rect (they depend on
// the column or the row alone), the eight columns' pixels from one load of
// each source row.
__attribute__((target("avx2"))) void SampleUnturnedSmallRowAvx2(const TMTC& source, const TSmallAxis& xs,
                                                                int32_t r0, float yw0, float yw1, float yextent,
                                                                int32_t begin, int32_t end, uint32_t* out) {
  const uint32_t* upper = PixelAddress32(source, 0, r0);
  const uint32_t* lower = PixelAddress32(source, 0, r0 + 1);
  const __m256 unit = _mm256_set1_ps(1.0f);
  const __m256 y0 = _mm256_set1_ps(yw0), y1 = _mm256_set1_ps(yw1), ye = _mm256_set1_ps(yextent);
  const __m256 w0 = _mm256_cmp_ps(y0, unit, _CMP_EQ_OQ), w1 = _mm256_cmp_ps(y1, unit, _CMP_EQ_OQ);
  TSmallCut y;
  y.w0 = y0, y.w1 = y1, y.extent = ye;
  for (int32_t i = begin; i < end; i += 8) {
    const int32_t base = xs.first[static_cast<size_t>(i)];
    const __m256i index = _mm256_sub_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(xs.first.data() + i)),
                                           _mm256_set1_epi32(base));
    const __m256i next = _mm256_add_epi32(index, _mm256_set1_epi32(1));
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(upper + base));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(lower + base));
    const __m256i p00 = _mm256_permutevar8x32_epi32(a, index), p01 = _mm256_permutevar8x32_epi32(a, next);
    const __m256i p10 = _mm256_permutevar8x32_epi32(b, index), p11 = _mm256_permutevar8x32_epi32(b, next);
    TSmallCut x;
    x.w0 = _mm256_loadu_ps(xs.w0.data() + i);
    x.w1 = _mm256_loadu_ps(xs.w1.data() + i);
    x.extent = _mm256_loadu_ps(xs.extent.data() + i);
    // The quotient by the extent (its reciprocal's product where the
    // extents are powers of two, which gives the same quotients).
    const __m256 d = _mm256_mul_ps(x.extent, ye);
    __m256i packed = _mm256_setzero_si256();
    SmallSquaresChannel<0, false>(p00, p01, p10, p11, x, y, w0, w1, d, packed);
    SmallSquaresChannel<1, false>(p00, p01, p10, p11, x, y, w0, w1, d, packed);
    SmallSquaresChannel<2, false>(p00, p01, p10, p11, x, y, w0, w1, d, packed);
    SmallSquaresChannel<3, false>(p00, p01, p10, p11, x, y, w0, w1, d, packed);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), packed);
  }
}

// The four pixels at at[i] and at at[i + 4] as [the first | the second].
KP_AVX2 __m256i SplitThreesPair(const uint32_t* const* at, int i) {
  return _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(at[i + 4]), reinterpret_cast<const __m128i*>(at[i]));
}

// The pixels 0, 1 and 2 of eight rows of four (row i at at[i]), as 32-bit
// lanes in the rows' order.
KP_AVX2 void SplitThrees(const uint32_t* const* at, __m256i& q0, __m256i& q1, __m256i& q2) {
  const __m256i a = SplitThreesPair(at, 0), b = SplitThreesPair(at, 1), c = SplitThreesPair(at, 2),
                d = SplitThreesPair(at, 3);
  const __m256i ab01 = _mm256_unpacklo_epi32(a, b), cd01 = _mm256_unpacklo_epi32(c, d);
  const __m256i ab23 = _mm256_unpackhi_epi32(a, b), cd23 = _mm256_unpackhi_epi32(c, d);
  q0 = _mm256_unpacklo_epi64(ab01, cd01);
  q1 = _mm256_unpackhi_epi64(ab01, cd01);
  q2 = _mm256_unpacklo_epi64(ab23, cd23);
}

// One channel of one row of SampleSpan3RunAvx2's eight squares: the row's
// three pixels times the columns' weights added to the run (which starts
// from the sum where the row is whole, else from 0: 0 + x is x), then the
// run taken as the sum (whole) or its product with the row's weight added
// to it. The first row's sum is the run times its weight either way (a
// whole row's weight is 1, and 0 + x is x).
template <int Ch, bool First>
KP_AVX2 void Span3RowChannel(__m256i q0, __m256i q1, __m256i q2, const __m256* wx, __m256 wy, __m256 whole,
                             __m256& acc) {
  const __m256 t0 = _mm256_mul_ps(ChannelLanes<Ch>(q0), wx[0]);
  __m256 run = First ? t0 : _mm256_add_ps(_mm256_and_ps(acc, whole), t0);
  run = _mm256_add_ps(run, _mm256_mul_ps(ChannelLanes<Ch>(q1), wx[1]));
  run = _mm256_add_ps(run, _mm256_mul_ps(ChannelLanes<Ch>(q2), wx[2]));
  acc = First ? _mm256_mul_ps(run, wy)
              : _mm256_blendv_ps(_mm256_add_ps(acc, _mm256_mul_ps(run, wy)), run, whole);
}

// CutWeight of pixels 0, 1 and 2 along one axis for eight edges and a
// side g above one pixel and at most two (no edge then lies within one
// pixel).
KP_AVX2 void Span3Weights(__m256i edge, __m256i g, __m256* w) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i f = _mm256_and_si256(edge, _mm256_set1_epi32(0xFFFF)), e = _mm256_add_epi32(f, g);
  const __m256 scale = _mm256_set1_ps(1.0f / 65536.0f);
  for (int k = 0; k < 3; ++k) {
    const __m256i lo = _mm256_max_epi32(f, _mm256_set1_epi32(k << 16));
    const __m256i hi = _mm256_min_epi32(e, _mm256_set1_epi32((k + 1) << 16));
    w[k] = _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_max_epi32(_mm256_sub_epi32(hi, lo), zero)), scale);
  }
}

// Row J of SampleSpan3RunAvx2's eight squares (their pixels at at[0 .. 8))
// into their sums.
template <int J>
KP_AVX2 void Span3Row(const uint32_t* const* at, const __m256* wx, __m256 wy, __m256* acc) {
  __m256i q0, q1, q2;
  SplitThrees(at, q0, q1, q2);
  const __m256 whole = _mm256_cmp_ps(wy, _mm256_set1_ps(1.0f), _CMP_EQ_OQ);
  Span3RowChannel<0, J == 0>(q0, q1, q2, wx, wy, whole, acc[0]);
  Span3RowChannel<1, J == 0>(q0, q1, q2, wx, wy, whole, acc[1]);
  Span3RowChannel<2, J == 0>(q0, q1, q2, wx, wy, whole, acc[2]);
  Span3RowChannel<3, J == 0>(q0, q1, q2, wx, wy, whole, acc[3]);
}

// Channel Ch of the eight sums over the extent, clamped and truncated, into
// packed.
template <int Ch>
KP_AVX2 void Span3Store(__m256 acc, __m256 extent, __m256i& packed) {
  __m256 v = _mm256_div_ps(_mm256_add_ps(acc, _mm256_set1_ps(0.01f)), extent);
  v = _mm256_min_ps(_mm256_max_ps(v, _mm256_setzero_ps()), _mm256_set1_ps(255.0f));
  packed = _mm256_or_si256(packed, _mm256_slli_epi32(_mm256_cvttps_epi32(v), 8 * Ch));
}

// A run of n squares (a multiple of 8) along a row, of a side g above one
// pixel and at most two (their span is 3), each with 4 columns and 3 rows
// of pixels from its corner's inside the source, into out[0 .. n): square
// k's top left corner is (rowX + (px + k dx) >> 16, rowY + (py + k dy) >>
// 16), 16.16 within 32 bits. Eight at a time, one lane a square, the four
// channels in four registers, the weights of eight squares made together
// and each source row's four pixels of the eight read by one load each;
// every lane makes SampleSquaresAvx2's single-precision steps for its
// square in the same order, so the bytes are the same.
__attribute__((target("avx2"))) void SampleSpan3RunAvx2(const TMTC& source, int64_t rowX, int64_t rowY, int64_t px,
                                                         int64_t py, int64_t dx, int64_t dy, int64_t g, int32_t n,
                                                         uint32_t* out) {
  const uint8_t* bits = source.Bits;
  const TRowOffset* rows = source.RowOffsets;
  const __m256i order = _mm256_setr_epi32(0, 1, 4, 5, 2, 3, 6, 7);  // its own inverse
  const __m256i side = _mm256_set1_epi32(static_cast<int32_t>(g));
  const __m256 extent = _mm256_set1_ps(Weight(g) * Weight(g));
  for (int32_t i = 0; i < n; i += 8, px += 8 * dx, py += 8 * dy) {
    // The pixels' addresses from the corners in general registers (through
    // memory from the vector lanes a load would wait for the store), the
    // weights from the corners' fractions in the vector lanes.
    const uint32_t* at[3][8];
    for (int k = 0; k < 8; ++k) {
      const int64_t column = (rowX + ((px + k * dx) >> 16)) >> 16, line = (rowY + ((py + k * dy) >> 16)) >> 16;
      const uint8_t* p = bits + column * 4;
      at[0][k] = reinterpret_cast<const uint32_t*>(p + rows[line]);
      at[1][k] = reinterpret_cast<const uint32_t*>(p + rows[line + 1]);
      at[2][k] = reinterpret_cast<const uint32_t*>(p + rows[line + 2]);
    }
    const __m256i ex = _mm256_permutevar8x32_epi32(RowCorners8(rowX, px, dx), order);
    const __m256i ey = _mm256_permutevar8x32_epi32(RowCorners8(rowY, py, dy), order);
    __m256 wx[3], wy[3];
    Span3Weights(ex, side, wx);
    Span3Weights(ey, side, wy);
    __m256 acc[4];
    Span3Row<0>(at[0], wx, wy[0], acc);
    Span3Row<1>(at[1], wx, wy[1], acc);
    Span3Row<2>(at[2], wx, wy[2], acc);
    __m256i packed = _mm256_setzero_si256();
    Span3Store<0>(acc[0], extent, packed);
    Span3Store<1>(acc[1], extent, packed);
    Span3Store<2>(acc[2], extent, packed);
    Span3Store<3>(acc[3], extent, packed);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), packed);
  }
}

TSquareKernels SquareKernelsAvx2(int32_t span, bool wholeSide) {
  if (wholeSide) {
    switch (span) {
      case 3: return {SampleSquaresAvx2<4, 3, true>, SampleSquaresAvx2<1, 3, true>, 8};
      case 4: return {SampleSquaresAvx2<4, 4, true>, SampleSquaresAvx2<1, 4, true>, 8};
      case 5: return {SampleSquaresAvx2<4, 5, true>, SampleSquaresAvx2<1, 5, true>, 8};
      default: break;
    }
  }
  switch (span) {
    case 2: return {SampleSquaresAvx2<2, 2>, SampleSquaresAvx2<1, 2>, 4};
    case 3: return {SampleSquaresAvx2<4, 3>, SampleSquaresAvx2<1, 3>, 8};
    case 4: return {SampleSquaresAvx2<4, 4>, SampleSquaresAvx2<1, 4>, 8};
    case 5: return {SampleSquaresAvx2<4, 5>, SampleSquaresAvx2<1, 5>, 8};
    case 6: return {SampleSquaresAvx2<4, 6>, SampleSquaresAvx2<1, 6>, 8};
    default: return {SampleSquaresAvx2<4, 0>, SampleSquaresAvx2<1, 0>, 8};
  }
}

#undef KP_AVX2

// SampleSpan3RunAvx2 sixteen squares at a time where the processor has
// AVX-512. Its products and sums must stay apart as there: the compiler
// would fuse them into multiply-adds (one rounding instead of two) once
// the target offers them.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC push_options
#pragma GCC optimize("fp-contract=off")
// GCC 12's 512-bit intrinsics start from an undefined vector, which its
// optimiser then reports as possibly uninitialised.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif
#define KP_AVX512 __attribute__((target("avx512f,avx512bw,avx512dq"), always_inline)) inline

template <int Ch>
KP_AVX512 __m512 ChannelLanes512(__m512i p) {
  if constexpr (Ch == 0) return _mm512_cvtepi32_ps(_mm512_and_si512(p, _mm512_set1_epi32(0xFF)));
  if constexpr (Ch == 3) return _mm512_cvtepi32_ps(_mm512_srli_epi32(p, 24));
  if constexpr (Ch == 1) return _mm512_cvtepi32_ps(_mm512_and_si512(_mm512_srli_epi32(p, 8), _mm512_set1_epi32(0xFF)));
  return _mm512_cvtepi32_ps(_mm512_and_si512(_mm512_srli_epi32(p, 16), _mm512_set1_epi32(0xFF)));
}

// The four pixels at at[i], at[i + 4], at[i + 8] and at[i + 12], in that
// order of the 128-bit lanes.
KP_AVX512 __m512i SplitThreesQuad(const uint32_t* const* at, int i) {
  auto load = [](const uint32_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
  __m512i v = _mm512_castsi128_si512(load(at[i]));
  v = _mm512_inserti32x4(v, load(at[i + 4]), 1);
  v = _mm512_inserti32x4(v, load(at[i + 8]), 2);
  return _mm512_inserti32x4(v, load(at[i + 12]), 3);
}

template <int Ch, bool First>
KP_AVX512 void Span3RowChannel512(__m512i q0, __m512i q1, __m512i q2, const __m512* wx, __m512 wy,
                                  __mmask16 whole, __m512& acc) {
  const __m512 t0 = _mm512_mul_ps(ChannelLanes512<Ch>(q0), wx[0]);
  __m512 run = First ? t0 : _mm512_add_ps(_mm512_maskz_mov_ps(whole, acc), t0);
  run = _mm512_add_ps(run, _mm512_mul_ps(ChannelLanes512<Ch>(q1), wx[1]));
  run = _mm512_add_ps(run, _mm512_mul_ps(ChannelLanes512<Ch>(q2), wx[2]));
  acc = First ? _mm512_mul_ps(run, wy)
              : _mm512_mask_mov_ps(_mm512_add_ps(acc, _mm512_mul_ps(run, wy)), whole, run);
}

template <int J>
KP_AVX512 void Span3Row512(const uint32_t* const* at, const __m512* wx, __m512 wy, __m512* acc) {
  const __m512i a = SplitThreesQuad(at, 0), b = SplitThreesQuad(at, 1), c = SplitThreesQuad(at, 2),
                d = SplitThreesQuad(at, 3);
  const __m512i ab01 = _mm512_unpacklo_epi32(a, b), cd01 = _mm512_unpacklo_epi32(c, d);
  const __m512i ab23 = _mm512_unpackhi_epi32(a, b), cd23 = _mm512_unpackhi_epi32(c, d);
  const __m512i q0 = _mm512_unpacklo_epi64(ab01, cd01), q1 = _mm512_unpackhi_epi64(ab01, cd01);
  const __m512i q2 = _mm512_unpacklo_epi64(ab23, cd23);
  const __mmask16 whole = _mm512_cmp_ps_mask(wy, _mm512_set1_ps(1.0f), _CMP_EQ_OQ);
  Span3RowChannel512<0, J == 0>(q0, q1, q2, wx, wy, whole, acc[0]);
  Span3RowChannel512<1, J == 0>(q0, q1, q2, wx, wy, whole, acc[1]);
  Span3RowChannel512<2, J == 0>(q0, q1, q2, wx, wy, whole, acc[2]);
  Span3RowChannel512<3, J == 0>(q0, q1, q2, wx, wy, whole, acc[3]);
}

// CutWeight of pixels 0, 1 and 2 for sixteen corners' fractions (0 ..
// 0xFFFF) and a side g above one pixel and at most two.
KP_AVX512 void Span3Weights512(__m512i f, __m512i g, __m512* w) {
  const __m512i zero = _mm512_setzero_si512(), e = _mm512_add_epi32(f, g);
  const __m512 scale = _mm512_set1_ps(1.0f / 65536.0f);
  for (int k = 0; k < 3; ++k) {
    const __m512i lo = _mm512_max_epi32(f, _mm512_set1_epi32(k << 16));
    const __m512i hi = _mm512_min_epi32(e, _mm512_set1_epi32((k + 1) << 16));
    w[k] = _mm512_mul_ps(_mm512_cvtepi32_ps(_mm512_max_epi32(_mm512_sub_epi32(hi, lo), zero)), scale);
  }
}

template <int Ch>
KP_AVX512 void Span3Store512(__m512 acc, __m512 extent, __m512i& packed) {
  __m512 v = _mm512_div_ps(_mm512_add_ps(acc, _mm512_set1_ps(0.01f)), extent);
  v = _mm512_min_ps(_mm512_max_ps(v, _mm512_setzero_ps()), _mm512_set1_ps(255.0f));
  packed = _mm512_or_si512(packed, _mm512_slli_epi32(_mm512_cvttps_epi32(v), 8 * Ch));
}

// SampleSpan3RunAvx2 for n a multiple of 16. A corner's fraction is the
// low 16 bits of rowX + (p >> 16), which the low 32 bits of p (and so of
// px + k dx, in 32-bit lanes) decide.
__attribute__((target("avx512f,avx512bw,avx512dq"))) void SampleSpan3RunAvx512(
    const TMTC& source, int64_t rowX, int64_t rowY, int64_t px, int64_t py, int64_t dx, int64_t dy, int64_t g,
    int32_t n, uint32_t* out) {
  const uint8_t* bits = source.Bits;
  const TRowOffset* rows = source.RowOffsets;
  const __m512i side = _mm512_set1_epi32(static_cast<int32_t>(g)), low = _mm512_set1_epi32(0xFFFF);
  const __m512 extent = _mm512_set1_ps(Weight(g) * Weight(g));
  const __m512i k = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  auto lane32 = [](int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); };
  const __m512i rx = _mm512_set1_epi32(lane32(rowX)), ry = _mm512_set1_epi32(lane32(rowY));
  const __m512i kx = _mm512_mullo_epi32(k, _mm512_set1_epi32(lane32(dx)));
  const __m512i ky = _mm512_mullo_epi32(k, _mm512_set1_epi32(lane32(dy)));
  for (int32_t i = 0; i < n; i += 16, px += 16 * dx, py += 16 * dy) {
    const uint32_t* at[3][16];
    for (int s = 0; s < 16; ++s) {
      const int64_t column = (rowX + ((px + s * dx) >> 16)) >> 16, line = (rowY + ((py + s * dy) >> 16)) >> 16;
      const uint8_t* p = bits + column * 4;
      at[0][s] = reinterpret_cast<const uint32_t*>(p + rows[line]);
      at[1][s] = reinterpret_cast<const uint32_t*>(p + rows[line + 1]);
      at[2][s] = reinterpret_cast<const uint32_t*>(p + rows[line + 2]);
    }
    const __m512i fx = _mm512_and_si512(
        _mm512_add_epi32(_mm512_srli_epi32(_mm512_add_epi32(_mm512_set1_epi32(lane32(px)), kx), 16), rx), low);
    const __m512i fy = _mm512_and_si512(
        _mm512_add_epi32(_mm512_srli_epi32(_mm512_add_epi32(_mm512_set1_epi32(lane32(py)), ky), 16), ry), low);
    __m512 wx[3], wy[3];
    Span3Weights512(fx, side, wx);
    Span3Weights512(fy, side, wy);
    __m512 acc[4];
    Span3Row512<0>(at[0], wx, wy[0], acc);
    Span3Row512<1>(at[1], wx, wy[1], acc);
    Span3Row512<2>(at[2], wx, wy[2], acc);
    __m512i packed = _mm512_setzero_si512();
    Span3Store512<0>(acc[0], extent, packed);
    Span3Store512<1>(acc[1], extent, packed);
    Span3Store512<2>(acc[2], extent, packed);
    Span3Store512<3>(acc[3], extent, packed);
    _mm512_storeu_si512(out + i, packed);
  }
}

#undef KP_AVX512
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#pragma GCC pop_options
#endif

// The span-3 squares of a run of n (a multiple of 8): sixteen at a time
// where the processor has AVX-512, the rest eight at a time.
void SampleSpan3Run(const TMTC& source, int64_t rowX, int64_t rowY, int64_t px, int64_t py, int64_t dx,
                    int64_t dy, int64_t g, int32_t n, uint32_t* out) {
  int32_t done = 0;
  if (CurrentSimdLevel() >= TSimdLevel::kAvx512) {
    done = n & ~15;
    SampleSpan3RunAvx512(source, rowX, rowY, px, py, dx, dy, g, done, out);
  }
  SampleSpan3RunAvx2(source, rowX, rowY, px + done * dx, py + done * dy, dx, dy, g, n - done, out + done);
}

#endif

}  // namespace

int32_t SampleTurnedAreaRow(const TMTC& source, const TTurnedArea& area, int32_t y, int32_t x0, int32_t x1,
                            uint32_t* row, uint8_t* inside) {
  if (x1 <= x0) return 0;
  if (!source.IsValid() || area.Side <= 0) {
    // Nothing of any square lies inside.
    std::fill(inside, inside + (x1 - x0), uint8_t{0});
    return 0;
  }
  const int64_t g = area.Side, half = g / 2;
  const int64_t sizeX = int64_t{source.Width} << 16, sizeY = int64_t{source.Height} << 16;
  const bool limited = area.LimitX > 0 || area.LimitY > 0;
  const int64_t limitX = area.LimitX > 0 ? std::min(area.LimitX, sizeX) : sizeX;
  const int64_t limitY = area.LimitY > 0 ? std::min(area.LimitY, sizeY) : sizeY;
  // A square that reaches past a limit, or any square at the source's
  // edge: its part inside, averaged.
  auto cut = [&](uint32_t& out, int64_t left, int64_t top) {
    return SampleAreaTMTC(out, source, left, top, std::min(left + g, limitX), std::min(top + g, limitY));
  };
  const int64_t v = FixedMul64(int64_t{y} * kOne + 0x8000 - int64_t{area.DestHeight} * 0x8000, g);
  // The row's share of both corners.
  const int64_t rowX = area.CentreX - FixedMul64(v, area.Sin) - half;
  const int64_t rowY = area.CentreY + FixedMul64(v, area.Cos) - half;
  const int64_t uFirst = int64_t{x0} * kOne + 0x8000 - int64_t{area.DestWidth} * 0x8000;
  int32_t count = 0;
  if (g == kOne) {
    // u is then uFirst + (x − x0) × 1.0 itself, and its products with Cos
    // and Sin step by Cos and Sin exactly: the corners advance by addition.
    // Where a square and the one three pixels on lie inside with a column
    // and a row to spare, the two between do too (the corners move along a
    // line), and the four are sampled together.
    const int64_t firstLeft = rowX + FixedMul64(uFirst, area.Cos);
    const int64_t firstTop = rowY + FixedMul64(uFirst, area.Sin);
    // The squares with a column and a row to spare: one run of the row
    // (the corners move along a line), found once.
    int64_t first = 0, last = x1 - x0;
    StepsInside(firstLeft, area.Cos, limitX - kOne, first, last);
    StepsInside(firstTop, area.Sin, limitY - kOne, first, last);
    if (first >= last) first = last = x1 - x0;
    // The squares that meet the source at all (left + 1 > 0, left < limit):
    // the others are outside without a look.
    int64_t meetFirst = 0, meetLast = x1 - x0;
    StepsInside(firstLeft + g - 1, area.Cos, limitX + g - 1, meetFirst, meetLast);
    StepsInside(firstTop + g - 1, area.Sin, limitY + g - 1, meetFirst, meetLast);
    auto single = [&](int64_t k) {
      if (k < meetFirst || k >= meetLast) {
        inside[k] = 0;
        return;
      }
      int64_t left = firstLeft + k * area.Cos, top = firstTop + k * area.Sin;
      uint8_t& in = inside[k];
      if (k >= first && k < last) {
        SampleUnitSquares<1>(source, &left, &top, row + x0 + k);
        in = 1;
      } else {
        in = cut(row[x0 + k], left, top) ? 1 : 0;
      }
      count += in;
    };
    for (int64_t k = 0; k < first; ++k) single(k);
    int64_t k = first;
#ifdef KP_HAVE_AVX2_SQUARE_PAIRS
    if (CurrentSimdLevel() >= TSimdLevel::kAvx2 && source.Width <= kMaxSourceSide &&
        source.Height <= kMaxSourceSide) {
      const int32_t n = static_cast<int32_t>((last - first) & ~int64_t{7});
      SampleUnitRunAvx2(source, firstLeft + k * area.Cos, firstTop + k * area.Sin, area.Cos, area.Sin, n,
                        row + x0 + k);
      k += n;
    }
#endif
    const TUnitSquares4 squares4 = UnitSquares4();
    for (; k + 4 <= last; k += 4)
      squares4(source, firstLeft + k * area.Cos, firstTop + k * area.Sin, area.Cos, area.Sin, row + x0 + k);
    std::fill(inside + first, inside + k, uint8_t{1});
    count += static_cast<int32_t>(k - first);
    for (; k < x1 - x0; ++k) single(k);
    return count;
  }
  // Any other side: the corners of each pixel on their own (u is truncated
  // per pixel). Squares with their span of pixels inside take the one-
  // shape sampler, in groups of pairs where the vector level allows.
  const int32_t span = g <= (int64_t{kMaxSquareSpan - 1} << 16) ? SquareSpan(g) : 0;
  auto corner = [&](int32_t x, int64_t& left, int64_t& top) {
    const int64_t u = FixedMul64(uFirst + int64_t{x - x0} * kOne, g);
    left = rowX + FixedMul64(u, area.Cos);
    top = rowY + FixedMul64(u, area.Sin);
  };
  auto fits = [&](int64_t left, int64_t top, int32_t columns) {
    return span > 0 && left >= 0 && top >= 0 && (left >> 16) + columns <= source.Width &&
           (top >> 16) + span <= source.Height &&
           (!limited || (left + g <= limitX && top + g <= limitY));
  };
#ifdef KP_HAVE_AVX2_SQUARE_PAIRS
  if (((span == 2 && g < kOne) || (span == 3 && g > kOne)) && source.Width <= kMaxSourceSide &&
      source.Height <= kMaxSourceSide && CurrentSimdLevel() >= TSimdLevel::kAvx2) {
    // Squares smaller than a pixel, or of one to two pixels (2/3, and the
    // turned reduced views that sample a level at that side), eight at a
    // time. u steps by g exactly
    // (the truncation of (uFirst + k) × g loses nothing of k × g), so the
    // products u × Cos and u × Sin step by g × Cos and g × Sin, and the
    // corners are those products truncated, as corner() makes them.
    const int64_t u0 = FixedMul64(uFirst, g);
    int64_t px = u0 * area.Cos, py = u0 * area.Sin;
    const int64_t dx = g * area.Cos, dy = g * area.Sin;
    const auto kernel = span == 3                ? SampleSpan3Run
                        : (g & (g - 1)) == 0 ? SampleSmallRunAvx2<true>
                                             : SampleSmallRunAvx2<false>;
    // The squares whose pixels lie inside (and inside the limits): 2 × 2,
    // or 3 rows of 4 that the larger squares' kernel reads; one run of the
    // row, found once on the products (a corner is rowX + (p >> 16), and
    // (p >> 16) < n exactly where p < n × 65536).
    int64_t first = 0, last = x1 - x0;
    const int64_t spareX = span == 3 ? 3 * kOne : kOne, spareY = span == 3 ? 2 * kOne : kOne;
    auto within = [&](int64_t p, int64_t d, int64_t row, int64_t size, int64_t spare, int64_t limit) {
      const int64_t low = -row * kOne;
      int64_t high = (size - spare - row) * kOne;
      if (limited) high = std::min(high, (limit - g - row + 1) * kOne);
      StepsInside(p - low, d, high - low, first, last);
    };
    within(px, dx, rowX, sizeX, spareX, limitX);
    within(py, dy, rowY, sizeY, spareY, limitY);
    if (first >= last) first = last = x1 - x0;
    // The squares that meet the source at all (left + g > 0, left < limit):
    // the others are outside without a look.
    int64_t meetFirst = 0, meetLast = x1 - x0;
    auto meets = [&](int64_t p, int64_t d, int64_t row, int64_t limit) {
      const int64_t low = (1 - g - row) * kOne, high = (limit - row) * kOne;
      if (high <= low) meetFirst = meetLast = 0;
      else StepsInside(p - low, d, high - low, meetFirst, meetLast);
    };
    meets(px, dx, rowX, limitX);
    meets(py, dy, rowY, limitY);
    auto single = [&](int64_t k) {
      if (k < meetFirst || k >= meetLast) {
        inside[k] = 0;
        return;
      }
      const int64_t left = rowX + ((px + k * dx) >> 16), top = rowY + ((py + k * dy) >> 16);
      uint8_t& in = inside[k];
      if (fits(left, top, span)) {
        SampleSquare(source, left, top, g, span, row + x0 + k);
        in = 1;
      } else {
        in = cut(row[x0 + k], left, top) ? 1 : 0;
      }
      count += in;
    };
    for (int64_t k = 0; k < first; ++k) single(k);
    // The run in eights; a part eight left over is the run's last eight
    // again (the squares before it written twice, alike).
    int32_t n = static_cast<int32_t>((last - first) & ~int64_t{7});
    kernel(source, rowX, rowY, px + first * dx, py + first * dy, dx, dy, g, n, row + x0 + first);
    if (n >= 8 && first + n < last) {
      kernel(source, rowX, rowY, px + (last - 8) * dx, py + (last - 8) * dy, dx, dy, g, 8, row + x0 + last - 8);
      n = static_cast<int32_t>(last - first);
    }
    std::fill(inside + first, inside + first + n, uint8_t{1});
    count += n;
    for (int64_t k = first + n; k < x1 - x0; ++k) single(k);
    return count;
  }
  const bool pairs = span > 0 && CurrentSimdLevel() >= TSimdLevel::kAvx2;
  const int32_t pairColumns = span > 0 ? PairReadSpan(span) : 0;
  const TSquareKernels kernels = pairs ? SquareKernelsAvx2(span, (g & 0xFFFF) == 0) : TSquareKernels{};
#endif
  // The squares that meet the source form one run of the row (the corners
  // move monotonically): those before and after it are outside without a
  // look.
  auto meets = [&](int32_t x) {
    int64_t left, top;
    corner(x, left, top);
    return left + g > 0 && left < limitX && top + g > 0 && top < limitY;
  };
  int32_t end = x1;
  while (end > x0 && !meets(end - 1)) inside[--end - x0] = 0;
  int32_t start = x0;
  while (start < end && !meets(start)) inside[start++ - x0] = 0;
  for (int32_t x = start; x < end;) {
    int64_t left[8], top[8];
    corner(x, left[0], top[0]);
#ifdef KP_HAVE_AVX2_SQUARE_PAIRS
    if (pairs && x + 1 < x1 && fits(left[0], top[0], pairColumns)) {
      int32_t n = 1;
      for (; n < kernels.groupSize && x + n < x1; ++n) {
        corner(x + n, left[n], top[n]);
        if (!fits(left[n], top[n], pairColumns)) break;
      }
      if (n >= 2) {
        n = n == kernels.groupSize ? n : 2;
        (n == 2 ? kernels.two : kernels.group)(source, left, top, g, span, row + x);
        std::fill(inside + (x - x0), inside + (x - x0 + n), uint8_t{1});
        count += n;
        x += n;
        continue;
      }
    }
#endif
    uint8_t& in = inside[x - x0];
    if (fits(left[0], top[0], span)) {
      SampleSquare(source, left[0], top[0], g, span, row + x);
      in = 1;
    } else {
      in = cut(row[x], left[0], top[0]) ? 1 : 0;
    }
    count += in;
    ++x;
  }
  return count;
}

bool TurnedRowsUpward(const TTurnedArea& area) { return area.Sin > 0 && area.Cos > 0; }

#ifdef KP_HAVE_AVX2_SQUARE_PAIRS
namespace {

// SampleTurnedAreaRect for an unturned area whose squares are smaller than
// a pixel (zoomed in past 1): the columns' and the rows' weights made once,
// each row's squares inside the source eight at a time, the others (at the
// source's edges) through SampleTurnedAreaRow. A row whose squares read the
// same source rows with the same weights as the row before shows what it
// showed (zoomed in, several rows of the view lie within one of the
// source): those squares are copied.
int64_t SampleUnturnedSmallRect(const TMTC& source, const TTurnedArea& area, TMTC& destination,
                                const TRectXYWH& rect, uint8_t* inside) {
  const int64_t g = area.Side, half = g / 2;
  auto along = [g](int32_t i, int32_t size) {
    return FixedMul64(int64_t{i} * kOne + 0x8000 - int64_t{size} * 0x8000, g);
  };
  thread_local TSmallAxis xs, ys;
  MakeSmallAxis(xs, rect.w, g, [&](int32_t i) { return area.CentreX - half + along(rect.x + i, area.DestWidth); });
  MakeSmallAxis(ys, rect.h, g, [&](int32_t i) { return area.CentreY - half + along(rect.y + i, area.DestHeight); });
  // The columns whose squares' 2 × 2 pixels lie inside (one run).
  int32_t xa = rect.w, xb = 0;
  for (int32_t i = 0; i < rect.w; ++i)
    if (xs.first[static_cast<size_t>(i)] >= 0 && xs.first[static_cast<size_t>(i)] + 2 <= source.Width)
      xa = std::min(xa, i), xb = std::max(xb, i + 1);
  int64_t count = 0;
  int32_t shownRow = -1;  // the last row whose squares inside were sampled
  for (int32_t j = 0; j < rect.h; ++j) {
    const int32_t y = rect.y + j;
    uint32_t* row = PixelAddress32(destination, 0, y);
    uint8_t* in = inside + static_cast<size_t>(j) * static_cast<size_t>(rect.w);
    const auto sj = static_cast<size_t>(j);
    const int32_t r0 = ys.first[sj];
    auto generic = [&](int32_t from, int32_t to) {
      if (from < to) count += SampleTurnedAreaRow(source, area, y, rect.x + from, rect.x + to, row, in + from);
    };
    if (r0 < 0 || r0 + 2 > source.Height || xa >= xb) {
      generic(0, rect.w);
      continue;
    }
    generic(0, xa);
    const auto previous = static_cast<size_t>(shownRow);
    if (shownRow >= 0 && ys.first[previous] == r0 && ys.w0[previous] == ys.w0[sj] && ys.w1[previous] == ys.w1[sj] &&
        ys.extent[previous] == ys.extent[sj]) {
      std::memcpy(row + rect.x + xa, PixelAddress32(destination, rect.x + xa, rect.y + shownRow),
                  static_cast<size_t>(xb - xa) * 4);
    } else {
      int32_t i = xa;
      while (i < xb) {
        const int32_t base = xs.first[static_cast<size_t>(i)];
        if (i + 8 <= xb && base + 8 <= source.Width && xs.first[static_cast<size_t>(i) + 7] - base < 7) {
          int32_t n = 8;
          while (i + n + 8 <= xb && xs.first[static_cast<size_t>(i + n)] + 8 <= source.Width &&
                 xs.first[static_cast<size_t>(i + n) + 7] - xs.first[static_cast<size_t>(i + n)] < 7)
            n += 8;
          SampleUnturnedSmallRowAvx2(source, xs, r0, ys.w0[sj], ys.w1[sj], ys.extent[sj], i, i + n, row + rect.x);
          i += n;
        } else {
          const int32_t end = std::min(xb, i + 8);
          uint8_t flags[8];
          SampleTurnedAreaRow(source, area, y, rect.x + i, rect.x + end, row, flags);
          i = end;
        }
      }
      shownRow = j;
    }
    std::fill(in + xa, in + xb, uint8_t{1});
    count += xb - xa;
    generic(xb, rect.w);
  }
  return count;
}

}  // namespace
#endif

// The source's part that the squares of the destination rect read, row by
// row into the second-level cache: a turned row of squares walks across
// the source's rows, and what no row before it read (the lines at the front
// of the part the rows move over) would each be waited for; read along the
// source's rows the lines come at the memory's pace. Squares of a side of
// two pixels or less, whose part is about the destination's size.
void PrefetchTurnedSource(const TMTC& source, const TTurnedArea& area, const TRectXYWH& rect) {
  if (!source.IsValid()) return;
  const int64_t g = area.Side, half = g / 2;
  // The corners of the squares at the rect's corners, in order around it:
  // every square's corner lies inside (they move linearly).
  double qx[4], qy[4];
  const int32_t vx[4] = {rect.x, rect.x + rect.w - 1, rect.x + rect.w - 1, rect.x};
  const int32_t vy[4] = {rect.y, rect.y, rect.y + rect.h - 1, rect.y + rect.h - 1};
  for (int i = 0; i < 4; ++i) {
    const int64_t u = FixedMul64(int64_t{vx[i]} * kOne + 0x8000 - int64_t{area.DestWidth} * 0x8000, g);
    const int64_t v = FixedMul64(int64_t{vy[i]} * kOne + 0x8000 - int64_t{area.DestHeight} * 0x8000, g);
    qx[i] = static_cast<double>(area.CentreX + FixedMul64(u, area.Cos) - FixedMul64(v, area.Sin) - half) / 65536.0;
    qy[i] = static_cast<double>(area.CentreY + FixedMul64(u, area.Sin) + FixedMul64(v, area.Cos) - half) / 65536.0;
  }
  const double side = static_cast<double>(g) / 65536.0;
  const double minY = std::min({qy[0], qy[1], qy[2], qy[3]}), maxY = std::max({qy[0], qy[1], qy[2], qy[3]});
  const double first = std::max(0.0, std::floor(minY)), last = std::min(source.Height - 1.0, std::floor(maxY + side) + 1);
  for (double r = first; r <= last; ++r) {
    // The corners whose squares reach row r lie in the band of rows
    // [r − side − 1, r + 1]: the part of the corners' quadrilateral there.
    double lo, hi;
    if (!QuadColumnsInRows(qx, qy, r - side - 1, r + 1, lo, hi)) continue;
    // The columns the squares read from their corners: a side's span and
    // one more (a kernel's whole load).
    const double left = std::clamp(std::floor(lo) - 1, 0.0, source.Width - 1.0);
    const double right = std::clamp(std::floor(hi + side) + 3, 0.0, source.Width - 1.0);
    const auto y = static_cast<int32_t>(r);
    const char* from = reinterpret_cast<const char*>(PixelAddress32(source, static_cast<int32_t>(left), y));
    const char* to = reinterpret_cast<const char*>(PixelAddress32(source, static_cast<int32_t>(right), y));
    for (const char* line = from; line <= to; line += 64) _mm_prefetch(line, _MM_HINT_T1);
  }
}

int64_t SampleTurnedAreaRect(const TMTC& source, const TTurnedArea& area, TMTC& destination,
                             const TRectXYWH& rect, uint8_t* inside) {
  if (rect.w <= 0 || rect.h <= 0) return 0;
#ifdef KP_HAVE_AVX2_SQUARE_PAIRS
  if (area.Sin == 0 && area.Cos == kOne && area.Side > 0 && area.Side < kOne && area.LimitX <= 0 &&
      area.LimitY <= 0 && source.IsValid() && source.Width <= kMaxSourceSide && source.Height <= kMaxSourceSide &&
      CurrentSimdLevel() >= TSimdLevel::kAvx2)
    return SampleUnturnedSmallRect(source, area, destination, rect, inside);
#endif
  // Strips whose squares span some 1536 source pixels along a row (found
  // by measuring: narrower ones lose more to the turns between strips than
  // they win, and squares of a pixel or less gain nothing); an unturned row
  // reads its source rows in order and takes the whole width.
  int32_t strip = rect.w;
  if (area.Sin != 0 && area.Side > kOne)
    strip = static_cast<int32_t>(std::clamp<int64_t>((int64_t{1536} << 16) / area.Side, 64, rect.w));
  const bool upward = TurnedRowsUpward(area);
  if (area.Sin != 0 && area.Side <= 2 * kOne + 1) PrefetchTurnedSource(source, area, rect);
  int64_t count = 0;
  for (int32_t sx = rect.x; sx < rect.x + rect.w; sx += strip) {
    const int32_t ex = std::min(sx + strip, rect.x + rect.w);
    for (int32_t i = 0; i < rect.h; ++i) {
      const int32_t y = upward ? rect.y + rect.h - 1 - i : rect.y + i;
      count += SampleTurnedAreaRow(source, area, y, sx, ex, PixelAddress32(destination, 0, y),
                                   inside + static_cast<size_t>(y - rect.y) * static_cast<size_t>(rect.w) +
                                       (sx - rect.x));
    }
  }
  return count;
}

// ---- the kinds ----------------------------------------------------------------------------

void CScaleImage::TakeSizes(const TRasterSize* source, const TRasterSize* destination) {
  if (source) {
    SourceWidth = source->Width;
    SourceHeight = source->Height;
  }
  if (destination) {
    DestWidth = destination->Width;
    DestHeight = destination->Height;
  }
}

void CScaleImageTMTC::SetImages(const TMTC* source, TMTC* destination) {
  source_ = source;
  destination_ = destination;
  TakeSizes(source, destination);
}

CScaleImageCH2TMTC::CScaleImageCH2TMTC(const TChannel* source, TMTC* destination)
    : source_(source), destination_(destination) {
  TakeSizes(source, destination);
}

void CScaleImageCH2TMTC::StorePixel(uint8_t* destination, const TScaleAccum& acc, float weight) const {
  const uint8_t v = StoreByte(acc.R / weight);
  destination[0] = destination[1] = destination[2] = v;
  destination[3] = 255;
}

void CScaleImage8::StorePixel(uint8_t* destination, const TScaleAccum& acc, float weight) const {
  *destination = StoreByte(acc.R / weight);
}

CScaleImageCH::CScaleImageCH(const TChannel* source, TChannel* destination)
    : source_(source), destination_(destination) {
  TakeSizes(source, destination);
}

CScaleImageBYTE::CScaleImageBYTE(const uint8_t* source, const TRasterSize& destSize, const TRasterSize& sourceSize,
                                 uint8_t* destination)
    : source_(source), destination_(destination) {
  TakeSizes(&sourceSize, &destSize);
}

void CScaleImageCH_fixp::StorePixel(uint8_t* destination, const TScaleAccum& acc, float weight) const {
  int32_t v = FloatToFixed(acc.R / (weight * 255.0f));
  v = ClampInt(v, 0, kFixedOne);
  std::memcpy(destination, &v, sizeof v);
}

// ---- helpers ----------------------------------------------------------------------------------

namespace {
bool ScaleInto(CScaleImage& scaler, TMTC& destination, const TRasterSize& sourceSize, bool fit,
               uint32_t fillColour) {
  TRectXYWH destRect{0, 0, destination.Width, destination.Height};
  if (fit) CenterSizeInBox(destRect, destination, sourceSize);
  destination.Fill(fillColour);
  return scaler.ScaleRect({0, 0, sourceSize.Width, sourceSize.Height}, destRect);
}
}  // namespace

bool ScaleImageTo(TMTC& destination, const TMTC& source, bool fit, uint32_t fillColour) {
  if (!destination.IsValid() || !source.IsValid()) return false;
  CScaleImageTMTC scaler(&source, &destination);
  return ScaleInto(scaler, destination, source, fit, fillColour);
}

bool ScaleChannelTo(TMTC& destination, const TChannel& source, bool fit, uint32_t fillColour) {
  if (!destination.IsValid() || !source.IsValid()) return false;
  CScaleImageCH2TMTC scaler(&source, &destination);
  return ScaleInto(scaler, destination, source, fit, fillColour);
}

std::unique_ptr<TMTC> CreateFittedImage(const TRasterSize& box, const TMTC& source, bool exact) {
  return TryAllocateOr(nullptr, [&]() -> std::unique_ptr<TMTC> {
    TRectXYWH fitted;
    CenterSizeInBox(fitted, box, source);
    if (fitted.w <= 0 || fitted.h <= 0) return nullptr;
    auto image = exact ? TMTC::CreateSize(fitted.w, fitted.h) : TMTC::CreateSize(box.Width, box.Height);
    if (!image->IsValid()) return nullptr;
    if (!ScaleImageTo(*image, source, true, 0)) return nullptr;
    return image;
  });
}

bool RotateScaleImage(TMTC& destination, const TMTC& source, CScaleImageTMTC& scaler, uint32_t fillColour,
                      double scale, double angle, const TRectXYWH& destRect, const TPoint& centre) {
  TRectXYWH rect = destRect;
  if (!destination.ClipXYWH(rect)) return false;
  scaler.SetImages(&source, &destination);
  const int64_t s = FloatToFixed(std::sin(angle)), c = FloatToFixed(std::cos(angle));
  const int64_t g = FloatToFixed(1.0 / scale);  // side of the sampled square in source pixels
  const int64_t half = g / 2;
  const int64_t cx = int64_t{centre.x} << 16, cy = int64_t{centre.y} << 16;
  for (int32_t y = rect.y; y < rect.y + rect.h; ++y) {
    const int64_t v = FixedMul64(int64_t{y} * kOne + 0x8000 - int64_t{destination.Height} * 0x8000, g);
    uint32_t* row = PixelAddress32(destination, 0, y);
    for (int32_t x = rect.x; x < rect.x + rect.w; ++x) {
      const int64_t u = FixedMul64(int64_t{x} * kOne + 0x8000 - int64_t{destination.Width} * 0x8000, g);
      const int64_t left = cx + FixedMul64(u, c) - FixedMul64(v, s) - half;
      const int64_t top = cy + FixedMul64(u, s) + FixedMul64(v, c) - half;
      if (!scaler.SampleArea64(reinterpret_cast<uint8_t*>(row + x), left, top, left + g, top + g))
        row[x] = fillColour;
    }
  }
  return true;
}

bool RotateScaleBytes(uint8_t* destination, const uint8_t* source, const TRasterSize& destSize, uint8_t fill,
                      double yScale, double xScale, double angle, const TPoint& centre,
                      const TRasterSize& sourceSize) {
  CScaleImageBYTE scaler(source, destSize, sourceSize, destination);
  const int64_t s = FloatToFixed(std::sin(angle)), c = FloatToFixed(std::cos(angle));
  const int64_t ix = FloatToFixed(1.0 / xScale), iy = FloatToFixed(1.0 / yScale);
  const int64_t cx = int64_t{centre.x} << 16, cy = int64_t{centre.y} << 16;
  for (int32_t y = 0; y < destSize.Height; ++y) {
    const int64_t v = int64_t{y} * kOne + 0x8000 - int64_t{destSize.Height} * 0x8000;
    for (int32_t x = 0; x < destSize.Width; ++x) {
      const int64_t u = int64_t{x} * kOne + 0x8000 - int64_t{destSize.Width} * 0x8000;
      const int64_t left = cx + FixedMul64(FixedMul64(u, c) - FixedMul64(v, s), ix) - ix / 2;
      const int64_t top = cy + FixedMul64(FixedMul64(u, s) + FixedMul64(v, c), iy) - iy / 2;
      uint8_t* out = scaler.DestPixel(x, y);
      if (!scaler.SampleArea64(out, left, top, left + ix, top + iy)) *out = fill;
    }
  }
  return true;
}

}  // namespace kp
