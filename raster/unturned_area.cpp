// The area average of a view that is not turned, separably: a square's
// mean is the sum over its rows of each row's share times the sum over its
// columns of each column's share times the pixel, so the column sums of a
// source row serve every destination row that reads that row.
#include <emmintrin.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "raster/scaleimage.h"

namespace kp {

namespace {

constexpr int64_t kUnit = 0x10000;

// One axis of the squares: for each destination pixel along it, the first
// source pixel it reads, how many, where its weights begin in `weights`
// (each the pixel's share of the square's side cut to the source), and
// whether anything of it lies inside.
struct TAxisShares {
  std::vector<int32_t> first, count, offset;
  std::vector<float> weights;
  std::vector<uint8_t> inside;
  int32_t most = 0;  // the largest count
  // 1 / the side's extent in pixels (cut to the source), for the 0.01 the
  // area sampler adds to its sum before it divides by the area.
  std::vector<float> inverse;

  // Squares [corner(i), corner(i) + side) for i < n, cut to [0, limit).
  template <class Corner>
  void Make(int32_t n, int64_t side, int64_t limit, const Corner& corner) {
    first.assign(static_cast<size_t>(n), 0);
    count.assign(static_cast<size_t>(n), 0);
    offset.assign(static_cast<size_t>(n), 0);
    inside.assign(static_cast<size_t>(n), 0);
    inverse.assign(static_cast<size_t>(n), 1.0f);
    weights.clear();
    most = 0;
    for (int32_t i = 0; i < n; ++i) {
      const int64_t lo = std::max<int64_t>(corner(i), 0);
      const int64_t hi = std::min<int64_t>(corner(i) + side, limit);
      if (hi <= lo) continue;
      const int64_t c0 = lo >> 16, c1 = (hi + kUnit - 1) >> 16;
      const auto s = static_cast<size_t>(i);
      first[s] = static_cast<int32_t>(c0);
      count[s] = static_cast<int32_t>(c1 - c0);
      offset[s] = static_cast<int32_t>(weights.size());
      inside[s] = 1;
      inverse[s] = static_cast<float>(65536.0 / static_cast<double>(hi - lo));
      const double span = static_cast<double>(hi - lo);
      for (int64_t c = c0; c < c1; ++c) {
        const int64_t cover = std::min(hi, (c + 1) << 16) - std::max(lo, c << 16);
        weights.push_back(static_cast<float>(static_cast<double>(cover) / span));
      }
      most = std::max(most, count[s]);
    }
  }
};

inline __m128 PixelLanes(const uint32_t* p) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i v = _mm_cvtsi32_si128(static_cast<int>(*p));
  return _mm_cvtepi32_ps(_mm_unpacklo_epi16(_mm_unpacklo_epi8(v, zero), zero));
}

// The columns' weighted sums of one source row for every destination
// column inside, four channels each.
void ColumnSums(const uint32_t* row, const TAxisShares& x, __m128* out) {
  const int32_t n = static_cast<int32_t>(x.first.size());
  for (int32_t i = 0; i < n; ++i) {
    const auto s = static_cast<size_t>(i);
    if (!x.inside[s]) continue;
    const uint32_t* p = row + x.first[s];
    const float* w = x.weights.data() + x.offset[s];
    __m128 acc = _mm_mul_ps(PixelLanes(p), _mm_set1_ps(w[0]));
    for (int32_t k = 1; k < x.count[s]; ++k) acc = _mm_add_ps(acc, _mm_mul_ps(PixelLanes(p + k), _mm_set1_ps(w[k])));
    out[i] = acc;
  }
}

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
  xs.Make(rect.w, g, limitX, [&](int32_t i) { return area.CentreX + along(rect.x + i, area.DestWidth) - half; });
  ys.Make(rect.h, g, limitY, [&](int32_t i) { return area.CentreY + along(rect.y + i, area.DestHeight) - half; });
  // The column sums of the source rows the destination rows read, kept in
  // a ring of as many rows as a square reads (rows come in order).
  const int32_t slots = std::max(ys.most, 1);
  thread_local std::vector<__m128> sums;
  thread_local std::vector<int32_t> slotRow;
  sums.resize(static_cast<size_t>(slots) * static_cast<size_t>(rect.w));
  slotRow.assign(static_cast<size_t>(slots), -1);
  auto rowSums = [&](int32_t r) -> const __m128* {
    __m128* slot = sums.data() + static_cast<size_t>(r % slots) * static_cast<size_t>(rect.w);
    if (slotRow[static_cast<size_t>(r % slots)] != r) {
      ColumnSums(PixelAddress32(source, 0, r), xs, slot);
      slotRow[static_cast<size_t>(r % slots)] = r;
    }
    return slot;
  };
  int64_t count = 0;
  const __m128 zero = _mm_setzero_ps(), top = _mm_set1_ps(255.0f);
  const __m128i zeroi = _mm_setzero_si128();
  for (int32_t j = 0; j < rect.h; ++j) {
    const auto sj = static_cast<size_t>(j);
    uint8_t* in = inside + sj * static_cast<size_t>(rect.w);
    if (!ys.inside[sj]) {
      std::fill(in, in + rect.w, uint8_t{0});
      continue;
    }
    const __m128* rows[64];
    const int32_t taps = std::min(ys.count[sj], 64);
    for (int32_t k = 0; k < taps; ++k) rows[k] = rowSums(ys.first[sj] + k);
    const float* wy = ys.weights.data() + ys.offset[sj];
    uint32_t* out = PixelAddress32(destination, rect.x, rect.y + j);
    const float bias = 0.01f * ys.inverse[sj];
    for (int32_t i = 0; i < rect.w; ++i) {
      const auto si = static_cast<size_t>(i);
      if (!xs.inside[si]) {
        in[i] = 0;
        continue;
      }
      __m128 acc = _mm_mul_ps(rows[0][i], _mm_set1_ps(wy[0]));
      for (int32_t k = 1; k < taps; ++k) acc = _mm_add_ps(acc, _mm_mul_ps(rows[k][i], _mm_set1_ps(wy[k])));
      // The area sampler's 0.01 over the area, then truncated and clamped.
      acc = _mm_add_ps(acc, _mm_set1_ps(bias * xs.inverse[si]));
      acc = _mm_min_ps(_mm_max_ps(acc, zero), top);
      const __m128i v = _mm_cvttps_epi32(acc);
      out[i] = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(_mm_packs_epi32(v, zeroi), zeroi)));
      in[i] = 1;
      ++count;
    }
  }
  return count;
}

}  // namespace kp
