// The area average of a view that is not turned, separably: a square's
// mean is the sum over its rows of each row's share times the sum over its
// columns of each column's share times the pixel, so the column sums of a
// source row serve every destination row that reads that row.
#include <immintrin.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "raster/pixelspans.h"
#include "raster/scaleimage.h"

namespace kp {

namespace {

constexpr int64_t kUnit = 0x10000;
// The most source pixels a square reads along a side (a side of 16 pixels
// that starts inside one reads 17).
constexpr int32_t kMostTaps = 20;

// One axis of the squares: the destination pixels [begin, end) meet the
// source (the others along it lie outside: the corners move one way, so
// those inside are one run); each of those reads `taps` source pixels from
// first[i] with weights[i × taps + k], its pixels' shares of its side cut
// to the source (0 for the pixels it does not reach: every square reads as
// many, from a first pixel moved back where the source ends). inverse[i]:
// 1 / the cut side in pixels, for the 0.01 the area sampler adds to its
// sum before it divides by the area.
struct TAxisShares {
  int32_t begin = 0, end = 0, taps = 1;
  std::vector<int32_t> first;
  std::vector<float> weights, inverse;

  // Squares [corner(i), corner(i) + side) for i < n, cut to [0, limit),
  // over `size` source pixels. False when the squares read more than
  // kMostTaps pixels or the source is narrower than that.
  template <class Corner>
  bool Make(int32_t n, int64_t side, int64_t limit, int32_t size, const Corner& corner) {
    begin = n, end = 0, taps = 1;
    first.assign(static_cast<size_t>(n), 0);
    inverse.assign(static_cast<size_t>(n), 1.0f);
    for (int32_t i = 0; i < n; ++i) {
      const int64_t lo = std::max<int64_t>(corner(i), 0), hi = std::min<int64_t>(corner(i) + side, limit);
      if (hi <= lo) continue;
      begin = std::min(begin, i), end = std::max(end, i + 1);
      taps = std::max<int32_t>(taps, static_cast<int32_t>(((hi + kUnit - 1) >> 16) - (lo >> 16)));
    }
    if (begin >= end) return true;
    if (taps > kMostTaps || taps > size) return false;
    weights.assign(static_cast<size_t>(n) * static_cast<size_t>(taps), 0.0f);
    for (int32_t i = begin; i < end; ++i) {
      const int64_t lo = std::max<int64_t>(corner(i), 0), hi = std::min<int64_t>(corner(i) + side, limit);
      const auto s = static_cast<size_t>(i);
      if (hi <= lo) return false;  // not one run
      const int64_t c0 = std::min<int64_t>(lo >> 16, size - taps);
      first[s] = static_cast<int32_t>(c0);
      inverse[s] = static_cast<float>(65536.0 / static_cast<double>(hi - lo));
      const double span = static_cast<double>(hi - lo);
      for (int32_t k = 0; k < taps; ++k) {
        const int64_t c = c0 + k;
        const int64_t cover = std::min(hi, (c + 1) << 16) - std::max(lo, c << 16);
        if (cover > 0) weights[s * static_cast<size_t>(taps) + static_cast<size_t>(k)] = static_cast<float>(cover / span);
      }
    }
    return true;
  }
};

inline __m128 PixelLanes(const uint32_t* p) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i v = _mm_cvtsi32_si128(static_cast<int>(*p));
  return _mm_cvtepi32_ps(_mm_unpacklo_epi16(_mm_unpacklo_epi8(v, zero), zero));
}

// The columns' weighted sums of one source row for the destination
// columns [x.begin, x.end): four floats a column (blue, green, red, alpha).
void ColumnSums(const uint32_t* row, const TAxisShares& x, float* out) {
  const int32_t taps = x.taps;
  for (int32_t i = x.begin; i < x.end; ++i) {
    const uint32_t* p = row + x.first[static_cast<size_t>(i)];
    const float* w = x.weights.data() + static_cast<size_t>(i) * static_cast<size_t>(taps);
    __m128 acc = _mm_mul_ps(PixelLanes(p), _mm_set1_ps(w[0]));
    for (int32_t k = 1; k < taps; ++k) acc = _mm_add_ps(acc, _mm_mul_ps(PixelLanes(p + k), _mm_set1_ps(w[k])));
    _mm_storeu_ps(out + 4 * static_cast<ptrdiff_t>(i), acc);
  }
}

// A destination row from its source rows' column sums: the rows weighted,
// plus the sampler's 0.01 over the area (bias[i] × 0.01 / the row's side),
// truncated and clamped to bytes.
void CombineRows(const float* const* rows, const float* wy, int32_t taps, const float* bias, float rowBias,
                 int32_t begin, int32_t end, uint32_t* out) {
  const __m128 zero = _mm_setzero_ps(), top = _mm_set1_ps(255.0f);
  const __m128i zeroi = _mm_setzero_si128();
  for (int32_t i = begin; i < end; ++i) {
    const ptrdiff_t at = 4 * static_cast<ptrdiff_t>(i);
    __m128 acc = _mm_mul_ps(_mm_loadu_ps(rows[0] + at), _mm_set1_ps(wy[0]));
    for (int32_t k = 1; k < taps; ++k) acc = _mm_add_ps(acc, _mm_mul_ps(_mm_loadu_ps(rows[k] + at), _mm_set1_ps(wy[k])));
    acc = _mm_add_ps(acc, _mm_set1_ps(bias[i] * rowBias));
    acc = _mm_min_ps(_mm_max_ps(acc, zero), top);
    const __m128i v = _mm_cvttps_epi32(acc);
    out[i] = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(_mm_packs_epi32(v, zeroi), zeroi)));
  }
}

#if defined(__x86_64__) && defined(__GNUC__)
#define KP_HAVE_AVX2_UNTURNED 1

// ColumnSums two columns at a time, each pair in one 256-bit register:
// the pixels of both columns' k-th tap side by side, times their weights
// (lanes[((i − begin) / 2 × taps + k) × 8 ..]: the first column's weight
// four times, then the second's).
__attribute__((target("avx2"))) void ColumnSumsAvx2(const uint32_t* row, const TAxisShares& x, const float* lanes,
                                                    float* out) {
  const int32_t taps = x.taps;
  int32_t i = x.begin;
  const float* w = lanes;
  if (taps == 2) {
    for (; i + 2 <= x.end; i += 2, w += 16) {
      const uint32_t* a = row + x.first[static_cast<size_t>(i)];
      const uint32_t* b = row + x.first[static_cast<size_t>(i) + 1];
      // [a0 a1 b0 b1] to [a0 b0 a1 b1].
      const __m128i ab = _mm_shuffle_epi32(_mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(a)),
                                                              _mm_loadl_epi64(reinterpret_cast<const __m128i*>(b))),
                                           _MM_SHUFFLE(3, 1, 2, 0));
      const __m256 p0 = _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(ab));
      const __m256 p1 = _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(_mm_srli_si128(ab, 8)));
      const __m256 acc = _mm256_add_ps(_mm256_mul_ps(p0, _mm256_loadu_ps(w)), _mm256_mul_ps(p1, _mm256_loadu_ps(w + 8)));
      _mm256_storeu_ps(out + 4 * static_cast<ptrdiff_t>(i), acc);
    }
  } else {
    for (; i + 2 <= x.end; i += 2) {
      const uint32_t* a = row + x.first[static_cast<size_t>(i)];
      const uint32_t* b = row + x.first[static_cast<size_t>(i) + 1];
      __m256 acc = _mm256_setzero_ps();
      for (int32_t k = 0; k < taps; ++k, w += 8) {
        const __m128i two =
            _mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int>(a[k])), _mm_cvtsi32_si128(static_cast<int>(b[k])));
        acc = _mm256_add_ps(acc, _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(two)), _mm256_loadu_ps(w)));
      }
      _mm256_storeu_ps(out + 4 * static_cast<ptrdiff_t>(i), acc);
    }
  }
  if (i < x.end) {
    // The last column alone.
    const uint32_t* p = row + x.first[static_cast<size_t>(i)];
    const float* wl = x.weights.data() + static_cast<size_t>(i) * static_cast<size_t>(taps);
    __m128 acc = _mm_mul_ps(PixelLanes(p), _mm_set1_ps(wl[0]));
    for (int32_t k = 1; k < taps; ++k) acc = _mm_add_ps(acc, _mm_mul_ps(PixelLanes(p + k), _mm_set1_ps(wl[k])));
    _mm_storeu_ps(out + 4 * static_cast<ptrdiff_t>(i), acc);
  }
}

// CombineRows two columns at a time; bias4 holds bias four times a column.
__attribute__((target("avx2"))) void CombineRowsAvx2(const float* const* rows, const float* wy, int32_t taps,
                                                     const float* bias, const float* bias4, float rowBias,
                                                     int32_t begin, int32_t end, uint32_t* out) {
  const __m256 zero = _mm256_setzero_ps(), top = _mm256_set1_ps(255.0f), scale = _mm256_set1_ps(rowBias);
  int32_t i = begin;
  for (; i + 2 <= end; i += 2) {
    const ptrdiff_t at = 4 * static_cast<ptrdiff_t>(i);
    __m256 acc = _mm256_mul_ps(_mm256_loadu_ps(rows[0] + at), _mm256_set1_ps(wy[0]));
    for (int32_t k = 1; k < taps; ++k)
      acc = _mm256_add_ps(acc, _mm256_mul_ps(_mm256_loadu_ps(rows[k] + at), _mm256_set1_ps(wy[k])));
    acc = _mm256_add_ps(acc, _mm256_mul_ps(_mm256_loadu_ps(bias4 + at), scale));
    acc = _mm256_min_ps(_mm256_max_ps(acc, zero), top);
    const __m256i v = _mm256_cvttps_epi32(acc);
    const __m128i words = _mm_packs_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(words, words));
  }
  if (i < end) CombineRows(rows, wy, taps, bias, rowBias, i, end, out);
}

#endif

}  // namespace

int64_t SampleUnturnedAreaRect(const TMTC& source, const TTurnedArea& area, TMTC& destination,
                               const TRectXYWH& rect, uint8_t* inside) {
  if (rect.w <= 0 || rect.h <= 0) return 0;
  const size_t cells = static_cast<size_t>(rect.w) * static_cast<size_t>(rect.h);
  if (!source.IsValid() || area.Side <= 0) {
    std::fill(inside, inside + cells, uint8_t{0});
    return 0;
  }
  const int64_t g = area.Side, half = g / 2;
  const int64_t sizeX = int64_t{source.Width} << 16, sizeY = int64_t{source.Height} << 16;
  const int64_t limitX = area.LimitX > 0 ? std::min(area.LimitX, sizeX) : sizeX;
  const int64_t limitY = area.LimitY > 0 ? std::min(area.LimitY, sizeY) : sizeY;
  // The corners as the turned sampler makes them with Sin 0 and Cos 1.0:
  // u and v truncated to 16.16, the centre and the half side added.
  auto along = [g](int32_t i, int32_t size) {
    return ((int64_t{i} * kUnit + 0x8000 - int64_t{size} * 0x8000) * g) >> 16;
  };
  thread_local TAxisShares xs, ys;
  if (!xs.Make(rect.w, g, limitX, source.Width,
               [&](int32_t i) { return area.CentreX + along(rect.x + i, area.DestWidth) - half; }) ||
      !ys.Make(rect.h, g, limitY, source.Height,
               [&](int32_t i) { return area.CentreY + along(rect.y + i, area.DestHeight) - half; }))
    return SampleTurnedAreaRect(source, area, destination, rect, inside);
  for (int32_t j = 0; j < rect.h; ++j) {
    uint8_t* in = inside + static_cast<size_t>(j) * static_cast<size_t>(rect.w);
    const bool row = j >= ys.begin && j < ys.end;
    std::fill(in, in + rect.w, uint8_t{0});
    if (row) std::fill(in + xs.begin, in + xs.end, uint8_t{1});
  }
  if (xs.begin >= xs.end || ys.begin >= ys.end) return 0;
#ifdef KP_HAVE_AVX2_UNTURNED
  const bool avx2 = CurrentSimdLevel() >= TSimdLevel::kAvx2;
#else
  const bool avx2 = false;
#endif
  // The column sums of the source rows the destination rows read, kept in
  // a ring of as many rows as a square reads (rows come in order, and the
  // rows one reads are consecutive, so they never share a slot).
  const int32_t slots = ys.taps;
  const size_t stride = 4 * static_cast<size_t>(rect.w);
  thread_local std::vector<float> sums, bias, bias4, lanes;
  thread_local std::vector<int32_t> slotRow;
  sums.resize(static_cast<size_t>(slots) * stride);
  slotRow.assign(static_cast<size_t>(slots), -1);
  bias.resize(static_cast<size_t>(rect.w));
  bias4.resize(stride);
  for (int32_t i = xs.begin; i < xs.end; ++i) {
    const float b = 0.01f * xs.inverse[static_cast<size_t>(i)];
    bias[static_cast<size_t>(i)] = b;
    std::fill_n(bias4.begin() + 4 * static_cast<ptrdiff_t>(i), 4, b);
  }
  if (avx2) {
    // The weights of each pair of columns, tap by tap, four lanes a column.
    const int32_t pairs = (xs.end - xs.begin) / 2;
    lanes.resize(static_cast<size_t>(pairs) * static_cast<size_t>(xs.taps) * 8);
    float* w = lanes.data();
    for (int32_t p = 0; p < pairs; ++p)
      for (int32_t k = 0; k < xs.taps; ++k, w += 8) {
        const size_t a = static_cast<size_t>(xs.begin + 2 * p) * static_cast<size_t>(xs.taps) + static_cast<size_t>(k);
        std::fill_n(w, 4, xs.weights[a]);
        std::fill_n(w + 4, 4, xs.weights[a + static_cast<size_t>(xs.taps)]);
      }
  }
  for (int32_t j = ys.begin; j < ys.end; ++j) {
    const auto sj = static_cast<size_t>(j);
    const float* rows[kMostTaps];
    for (int32_t k = 0; k < ys.taps; ++k) {
      const int32_t r = ys.first[sj] + k;
      const auto slot = static_cast<size_t>(r % slots);
      if (slotRow[slot] != r) {
        float* out = sums.data() + slot * stride;
        // The next source row asked of the memory while this one is summed
        // (the stride of the rows leaves that to no one else).
        if (r + 1 < source.Height && xs.begin < xs.end) {
          const char* from = reinterpret_cast<const char*>(PixelAddress32(source, xs.first[static_cast<size_t>(xs.begin)], r + 1));
          const char* to = reinterpret_cast<const char*>(
              PixelAddress32(source, xs.first[static_cast<size_t>(xs.end - 1)] + xs.taps - 1, r + 1));
          for (const char* line = from; line <= to; line += 64) _mm_prefetch(line, _MM_HINT_T0);
        }
#ifdef KP_HAVE_AVX2_UNTURNED
        if (avx2)
          ColumnSumsAvx2(PixelAddress32(source, 0, r), xs, lanes.data(), out);
        else
#endif
          ColumnSums(PixelAddress32(source, 0, r), xs, out);
        slotRow[slot] = r;
      }
      rows[k] = sums.data() + slot * stride;
    }
    const float* wy = ys.weights.data() + sj * static_cast<size_t>(ys.taps);
    uint32_t* out = PixelAddress32(destination, rect.x, rect.y + j);
#ifdef KP_HAVE_AVX2_UNTURNED
    if (avx2)
      CombineRowsAvx2(rows, wy, ys.taps, bias.data(), bias4.data(), ys.inverse[sj], xs.begin, xs.end, out);
    else
#endif
      CombineRows(rows, wy, ys.taps, bias.data(), ys.inverse[sj], xs.begin, xs.end, out);
  }
  return int64_t{xs.end - xs.begin} * (ys.end - ys.begin);
}

}  // namespace kp
