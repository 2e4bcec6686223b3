#include "filters/drivers.h"

#include "filters/walk.h"

#include <immintrin.h>

#include <algorithm>
#include <cstring>
#include <type_traits>
#include <vector>

#include "document/mask.h"
#include "raster/color.h"
#include "raster/pixelops.h"

namespace kp {

// ---- the walk over the work rectangle ---------------------------------------------------------

namespace filter_walk {

// The coverage of n pixels of block row y from x0. The two routines of the
// context builder are read a row at a time (the mask by its tiles, without
// allocating); any other routine pixel by pixel.
void CoverageRow(const SFltContext& c, int32_t y, int32_t x0, int32_t n, uint8_t* out) {
  if (c.Coverage == FullCoverage) {
    std::memset(out, 255, static_cast<size_t>(n));
    return;
  }
  if (c.Coverage != MaskCoverage) {
    for (int32_t i = 0; i < n; ++i) out[i] = static_cast<uint8_t>(ClampInt(c.CoverageAt(x0 + i, y), 0, 255));
    return;
  }
  std::memset(out, 0, static_cast<size_t>(n));
  if (!CMaskData::HasMask(c.Mask)) return;
  const CBlockVCH& channel = *c.Mask->Channel;
  // Block → canvas → channel.
  const int64_t cy = int64_t{y} - c.Origin.y + c.Mask->OffsetY;
  if (cy < 0 || cy >= channel.Height()) return;
  const int64_t cx0 = int64_t{x0} - c.Origin.x + c.Mask->OffsetX;
  for (int64_t i = std::max<int64_t>(0, -cx0); i < n;) {
    const int64_t cx = cx0 + i;
    if (cx >= channel.Width()) break;
    const int32_t x = static_cast<int32_t>(cx), row = static_cast<int32_t>(cy);
    const int64_t run = std::min<int64_t>({n - i, kMaskTileSize - (x & (kMaskTileSize - 1)), channel.Width() - cx});
    const TBlockTile* tile = channel.TileAtPixel(x, row);
    if (tile && tile->Allocated())
      std::memcpy(out + i,
                  PixelAddress8(CBlockVCH::AddrOf(*tile), x & (kMaskTileSize - 1), row & (kMaskTileSize - 1)),
                  static_cast<size_t>(run));
    else if (tile)
      std::memset(out + i, static_cast<uint8_t>(tile->Uniform), static_cast<size_t>(run));
    i += run;
  }
}

[[gnu::target_clones("avx2", "default")]] void WriteCovered(uint32_t* p, const uint32_t* colours, int32_t n,
                                                             bool keepAlpha) {
  using TVec = uint32_t __attribute__((vector_size(32)));
  constexpr int32_t kLanes = 8;
  int32_t k = 0;
  if (keepAlpha) {
    for (; k + kLanes <= n; k += kLanes) {
      TVec old, c;
      std::memcpy(&old, p + k, sizeof old);
      std::memcpy(&c, colours + k, sizeof c);
      old = (old & 0xFF000000u) | (c & 0x00FFFFFFu);
      std::memcpy(p + k, &old, sizeof old);
    }
    for (; k < n; ++k) p[k] = (p[k] & 0xFF000000u) | (colours[k] & 0x00FFFFFFu);
    return;
  }
  for (; k + kLanes <= n; k += kLanes) {
    TVec c;
    std::memcpy(&c, colours + k, sizeof c);
    const TVec clear = (c >> 24) == 0;
    uint64_t words[4];
    std::memcpy(words, &clear, sizeof words);
    if ((words[0] | words[1] | words[2] | words[3]) != 0) {
      TVec old;
      std::memcpy(&old, p + k, sizeof old);
      c = clear ? old & 0x00FFFFFFu : c;
    }
    std::memcpy(p + k, &c, sizeof c);
  }
  for (; k < n; ++k) p[k] = colours[k] >> 24 ? colours[k] : p[k] & 0x00FFFFFFu;
}

// ---- the blend by coverage in vectors ----
//
// Both writes lerp every byte as Lerp255 does, (s × c + d × (255 − c)) ×
// 32897 >> 23: the sum in brackets stays below 2^16, so it is made in
// 16-bit lanes and the upper half of its product by 32897, shifted right
// by 7, is the same value. Coverage 0 gives the old byte and 255 the new
// one, as BlendPixel leaves or takes them. BlendPixel keeps the old alpha;
// BlendPixelLerpAlpha takes the lerped alpha, and the old colour bytes
// where that is 0 (they equal the lerped ones elsewhere).

namespace {

constexpr uint32_t kColourBytes = 0x00FFFFFFu;

[[gnu::always_inline]] inline void BlendTail(uint32_t* p, const uint32_t* colours, const uint8_t* cov, int32_t n,
                                             bool keepAlpha) {
  for (int32_t k = 0; k < n; ++k)
    if (cov[k]) keepAlpha ? BlendPixel(p + k, colours[k], cov[k]) : BlendPixelLerpAlpha(p + k, colours[k], cov[k]);
}

#define KP_BLEND_AVX2 __attribute__((target("avx2"), always_inline)) inline

// The lerp of 16-bit lanes s and d by c.
KP_BLEND_AVX2 __m256i LerpLanesAvx2(__m256i s, __m256i d, __m256i c) {
  const __m256i sum = _mm256_add_epi16(_mm256_mullo_epi16(s, c),
                                       _mm256_mullo_epi16(d, _mm256_sub_epi16(_mm256_set1_epi16(255), c)));
  return _mm256_srli_epi16(_mm256_mulhi_epu16(sum, _mm256_set1_epi16(static_cast<int16_t>(32897 - 65536))), 7);
}

// The lerp of the bytes of s and d by the bytes of c.
KP_BLEND_AVX2 __m256i LerpBytesAvx2(__m256i s, __m256i d, __m256i c) {
  const __m256i zero = _mm256_setzero_si256();
  return _mm256_packus_epi16(
      LerpLanesAvx2(_mm256_unpacklo_epi8(s, zero), _mm256_unpacklo_epi8(d, zero), _mm256_unpacklo_epi8(c, zero)),
      LerpLanesAvx2(_mm256_unpackhi_epi8(s, zero), _mm256_unpackhi_epi8(d, zero), _mm256_unpackhi_epi8(c, zero)));
}

template <bool Keep>
__attribute__((target("avx2"))) void BlendByCoverageAvx2(uint32_t* p, const uint32_t* colours, const uint8_t* cov,
                                                         int32_t n) {
  // Each pixel's coverage byte into its four bytes.
  const __m256i spread = _mm256_setr_epi8(0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 6,
                                          6, 6, 6, 7, 7, 7, 7);
  const __m256i colourBytes = _mm256_set1_epi32(static_cast<int32_t>(kColourBytes));
  int32_t k = 0;
  for (; k + 8 <= n; k += 8) {
    int64_t c8;
    std::memcpy(&c8, cov + k, sizeof c8);
    if (c8 == 0) continue;
    const __m256i c = _mm256_shuffle_epi8(_mm256_set1_epi64x(c8), spread);
    const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(colours + k));
    const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + k));
    const __m256i lerped = LerpBytesAvx2(s, d, c);
    __m256i out;
    if constexpr (Keep) {
      out = _mm256_blendv_epi8(d, lerped, colourBytes);
    } else {
      const __m256i clear = _mm256_cmpeq_epi32(_mm256_srli_epi32(lerped, 24), _mm256_setzero_si256());
      out = _mm256_blendv_epi8(lerped, _mm256_and_si256(d, colourBytes), clear);
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + k), out);
  }
  BlendTail(p + k, colours + k, cov + k, n - k, Keep);
}

// The same in SSE2, four pixels at a time.
template <bool Keep>
void BlendByCoverageSse2(uint32_t* p, const uint32_t* colours, const uint8_t* cov, int32_t n) {
  const __m128i zero = _mm_setzero_si128(), full = _mm_set1_epi16(255);
  const __m128i scale = _mm_set1_epi16(static_cast<int16_t>(32897 - 65536));
  const __m128i colourBytes = _mm_set1_epi32(static_cast<int32_t>(kColourBytes));
  const auto half = [&](__m128i s16, __m128i d16, __m128i c16) {
    const __m128i sum = _mm_add_epi16(_mm_mullo_epi16(s16, c16), _mm_mullo_epi16(d16, _mm_sub_epi16(full, c16)));
    return _mm_srli_epi16(_mm_mulhi_epu16(sum, scale), 7);
  };
  int32_t k = 0;
  for (; k + 4 <= n; k += 4) {
    int32_t c4;
    std::memcpy(&c4, cov + k, sizeof c4);
    if (c4 == 0) continue;
    __m128i c = _mm_cvtsi32_si128(c4);
    c = _mm_unpacklo_epi8(c, c);
    c = _mm_unpacklo_epi16(c, c);
    const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(colours + k));
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k));
    const __m128i lerped = _mm_packus_epi16(
        half(_mm_unpacklo_epi8(s, zero), _mm_unpacklo_epi8(d, zero), _mm_unpacklo_epi8(c, zero)),
        half(_mm_unpackhi_epi8(s, zero), _mm_unpackhi_epi8(d, zero), _mm_unpackhi_epi8(c, zero)));
    __m128i out;
    if constexpr (Keep) {
      out = _mm_or_si128(_mm_andnot_si128(colourBytes, d), _mm_and_si128(colourBytes, lerped));
    } else {
      const __m128i clear = _mm_cmpeq_epi32(_mm_srli_epi32(lerped, 24), zero);
      out = _mm_or_si128(_mm_and_si128(clear, _mm_and_si128(d, colourBytes)), _mm_andnot_si128(clear, lerped));
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p + k), out);
  }
  BlendTail(p + k, colours + k, cov + k, n - k, Keep);
}

}  // namespace

void BlendByCoverageIn(int32_t vectorBytes, uint32_t* p, const uint32_t* colours, const uint8_t* cov, int32_t n,
                       bool keepAlpha) {
  if (vectorBytes == 32)
    keepAlpha ? BlendByCoverageAvx2<true>(p, colours, cov, n) : BlendByCoverageAvx2<false>(p, colours, cov, n);
  else
    keepAlpha ? BlendByCoverageSse2<true>(p, colours, cov, n) : BlendByCoverageSse2<false>(p, colours, cov, n);
}

void BlendByCoverage(uint32_t* p, const uint32_t* colours, const uint8_t* cov, int32_t n, bool keepAlpha) {
  static const int32_t vectorBytes = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") ? 32 : 16;
  }();
  BlendByCoverageIn(vectorBytes, p, colours, cov, n, keepAlpha);
}

namespace {

// A whole tile row of colours streamed past the caches when every pixel is
// covered and none is transparent (the colours are then taken whole);
// whether it was. A null coverage covers every pixel.
[[gnu::target_clones("avx2", "default")]] bool StreamWholeTileRow(uint32_t* p, const uint32_t* from,
                                                                   const uint8_t* cov) {
  uint32_t clear = 0;
  for (int32_t k = 0; k < kLayerTileSize; ++k) clear |= static_cast<uint32_t>(from[k] < 0x01000000u);
  uint8_t all = 255;
  if (cov)
    for (int32_t k = 0; k < kLayerTileSize; ++k) all &= cov[k];
  if (clear != 0 || all != 255) return false;
  // A whole tile row starts on a tile's row of 128 bytes (tile blocks are
  // 64-byte aligned): stores as wide as the build's vectors.
#if defined(__clang__)
  using TRow = uint32_t __attribute__((vector_size(32)));
  for (int32_t k = 0; k < kLayerTileSize; k += 8) {
    TRow v;
    std::memcpy(&v, from + k, sizeof v);
    __builtin_nontemporal_store(v, reinterpret_cast<TRow*>(p + k));
  }
#else
  // GCC has no generic streaming store: the 16-byte one every x86-64 has.
  for (int32_t k = 0; k < kLayerTileSize; k += 4)
    _mm_stream_si128(reinterpret_cast<__m128i*>(p + k),
                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + k)));
#endif
  return true;
}

// The same with AVX2: the test in whole vectors, the stores 32 bytes wide
// whatever the compiler.
[[gnu::target("avx2")]] bool StreamWholeTileRowAvx2(uint32_t* p, const uint32_t* from, const uint8_t* cov) {
  static_assert(kLayerTileSize == 32);
  const __m256i zero = _mm256_setzero_si256();
  __m256i v[4], clear = zero;
  for (int32_t k = 0; k < 4; ++k) {
    v[k] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + 8 * k));
    clear = _mm256_or_si256(clear, _mm256_cmpeq_epi32(_mm256_srli_epi32(v[k], 24), zero));
  }
  if (!_mm256_testz_si256(clear, clear)) return false;
  if (cov && _mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(cov)),
                                                    _mm256_set1_epi8(-1))) != -1)
    return false;
  for (int32_t k = 0; k < 4; ++k) _mm256_stream_si256(reinterpret_cast<__m256i*>(p + 8 * k), v[k]);
  return true;
}

// StreamWholeTileRow for m whole tile rows without coverage in one call:
// those holding a transparent colour are left, their indices in left;
// gives how many.
[[gnu::target("avx2")]] int32_t StreamWholeTileRowsAvx2(uint32_t* const* to, const uint32_t* const* from, int32_t m,
                                                       int32_t* left) {
  const __m256i zero = _mm256_setzero_si256();
  int32_t leftCount = 0;
  for (int32_t j = 0; j < m; ++j) {
    __m256i v[4], clear = zero;
    for (int32_t k = 0; k < 4; ++k) {
      v[k] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from[j] + 8 * k));
      clear = _mm256_or_si256(clear, _mm256_cmpeq_epi32(_mm256_srli_epi32(v[k], 24), zero));
    }
    if (!_mm256_testz_si256(clear, clear)) {
      left[leftCount++] = j;
      continue;
    }
    for (int32_t k = 0; k < 4; ++k) _mm256_stream_si256(reinterpret_cast<__m256i*>(to[j] + 8 * k), v[k]);
  }
  return leftCount;
}

int32_t StreamWholeTileRows(uint32_t* const* to, const uint32_t* const* from, int32_t m, int32_t* left) {
  static const bool avx2 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  if (avx2) return StreamWholeTileRowsAvx2(to, from, m, left);
  int32_t leftCount = 0;
  for (int32_t j = 0; j < m; ++j)
    if (!StreamWholeTileRow(to[j], from[j], nullptr)) left[leftCount++] = j;
  return leftCount;
}

bool StreamWholeTileRowAtBest(uint32_t* p, const uint32_t* from, const uint8_t* cov) {
  static const bool avx2 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return avx2 ? StreamWholeTileRowAvx2(p, from, cov) : StreamWholeTileRow(p, from, cov);
}

}  // namespace

void WriteHeldRows(SFltContext& c, int32_t top, int32_t bottom, const uint32_t* colours, size_t colourStride,
                   const uint8_t* coverage, bool keep) {
  const TRectLTRB& w = c.WorkRect;
  const size_t n = size_t(w.r - w.l);
  const auto held = [&](int32_t x, int32_t y) { return size_t(y - top) * n + size_t(x - w.l); };
  WriteTileRows(
      c, top, bottom, [&](int32_t x, int32_t y, int32_t run) { return !AllZero(coverage + held(x, y), run); },
      [&](uint32_t* p, int32_t x, int32_t y, int32_t run) {
        const uint8_t* cov = coverage + held(x, y);
        const uint32_t* from = colours + size_t(y - top) * colourStride + size_t(x - w.l);
        if (!keep && run == kLayerTileSize && StreamWholeTileRow(p, from, cov)) return true;
        WriteByCoverage(p, from, cov, run, keep);
        return false;
      });
}

void TTileRowWriter::Rows(SFltContext& c, int32_t y, int32_t count, const uint32_t* colours,
                          const uint8_t* coverage, bool keep, int32_t x0, int32_t x1) {
  const TRectLTRB& w = c.WorkRect;
  constexpr int32_t kMask = kLayerTileSize - 1;
  if ((y >> kLayerTileShift) != tileRow_) {
    tileRow_ = y >> kLayerTileShift;
    std::fill(tiles_.begin(), tiles_.end(), nullptr);
  }
  const int32_t firstColumn = w.l >> kLayerTileShift;
  const size_t n = size_t(w.r - w.l), tileWidth = size_t(c.Pixels->TileWidth());
  const int32_t end = std::min(w.r, x1);
  if (full_ && !keep) {
    // Every pixel covered and the colours taken whole: the whole tile
    // rows gathered and streamed in one call, a tile's rows one after
    // another; the others, and those with a transparent colour, written.
    constexpr int32_t kBatch = 64;
    uint32_t* to[kBatch];
    const uint32_t* from[kBatch];
    int32_t left[kBatch];
    int32_t m = 0;
    auto send = [&] {
      if (m == 0) return;
      streamed_ = true;
      const int32_t leftCount = StreamWholeTileRows(to, from, m, left);
      for (int32_t i = 0; i < leftCount; ++i) WriteCovered(to[left[i]], from[left[i]], kLayerTileSize, false);
      m = 0;
    };
    for (int32_t x = std::max(w.l, x0); x < end;) {
      const int32_t run = std::min(kLayerTileSize - (x & kMask), end - x);
      uint32_t*& tile = tiles_[size_t((x >> kLayerTileShift) - firstColumn)];
      for (int32_t k = 0; k < count; ++k) {
        const size_t rowOffset = size_t((y + k) & kMask) * tileWidth;
        if (!tile)
          if (uint32_t* p = c.Pixels->PixelPtr(x, y + k)) tile = p - rowOffset;
        if (!tile) break;
        uint32_t* p = tile + rowOffset;
        const uint32_t* colour = colours + size_t(k) * n + size_t(x - w.l);
        if (run != kLayerTileSize) {
          WriteCovered(p, colour, run, false);
          continue;
        }
        to[m] = p;
        from[m] = colour;
        if (++m == kBatch) send();
      }
      x += run;
    }
    send();
    return;
  }
  for (int32_t x = std::max(w.l, x0); x < end;) {
    const int32_t run = std::min(kLayerTileSize - (x & kMask), end - x);
    uint32_t*& tile = tiles_[size_t((x >> kLayerTileShift) - firstColumn)];
    // The rows' pieces of one tile one after another: they lie together.
    for (int32_t k = 0; k < count; ++k) {
      const uint8_t* cov = coverage + size_t(k) * n + size_t(x - w.l);
      if (!full_ && AllZero(cov, run)) continue;
      const size_t rowOffset = size_t((y + k) & kMask) * tileWidth;
      if (!tile)
        if (uint32_t* p = c.Pixels->PixelPtr(x, y + k)) tile = p - rowOffset;
      if (!tile) break;
      uint32_t* p = tile + rowOffset;
      const uint32_t* from = colours + size_t(k) * n + size_t(x - w.l);
      if (!keep && run == kLayerTileSize && StreamWholeTileRowAtBest(p, from, full_ ? nullptr : cov))
        streamed_ = true;
      else
        WriteByCoverage(p, from, cov, run, keep);
    }
    x += run;
  }
}

}  // namespace filter_walk

namespace {

using namespace filter_walk;

inline uint32_t ClampByte64(int64_t v) { return v < 0 ? 0u : (v > 255 ? 255u : static_cast<uint32_t>(v)); }

}  // namespace

// ---- table look-ups ---------------------------------------------------------------------------

bool ApplyChannelLut(SFltContext& c, const TChannelLut& lut, bool keepAlpha) {
  if (!CheckFltContext(c)) return false;
  return WalkWriting(c, keepAlpha, [&](uint32_t p, int32_t, int32_t) {
    return (lut[ChannelB(p)] & 0xFFu) | (lut[ChannelG(p)] & 0xFF00u) | (lut[ChannelR(p)] & 0xFF0000u) |
           (lut[ChannelA(p)] & 0xFF000000u);
  });
}

bool ApplyColorTable(SFltContext& c, const TColorTable& table, bool keepAlpha) {
  if (!CheckFltContext(c)) return false;
  return WalkWriting(c, keepAlpha, [&](uint32_t p, int32_t, int32_t) { return table[GrayOfValue(p)]; });
}

bool ApplyColorTableAlpha(SFltContext& c, const TColorTable& table, bool keepAlpha) {
  if (!CheckFltContext(c)) return false;
  return WalkWriting(c, keepAlpha, [&](uint32_t p, int32_t, int32_t) {
    return (table[GrayOfValue(p)] & 0x00FFFFFFu) | (table[ChannelA(p)] & 0xFF000000u);
  });
}

// ---- convolution --------------------------------------------------------------------------------

bool CompactKernel(std::span<const int32_t> weights, const TRectXYWH& shape, TCompactKernel& out) {
  if (shape.w <= 0 || shape.h <= 0 || shape.w > kMaxKernelSide || shape.h > kMaxKernelSide) return false;
  if (weights.size() < static_cast<size_t>(shape.w * shape.h)) return false;
  int32_t l = shape.w, t = shape.h, r = -1, b = -1;
  for (int32_t j = 0; j < shape.h; ++j)
    for (int32_t i = 0; i < shape.w; ++i)
      if (weights[static_cast<size_t>(j * shape.w + i)] != 0) {
        l = std::min(l, i);
        r = std::max(r, i);
        t = std::min(t, j);
        b = std::max(b, j);
      }
  out = TCompactKernel{};
  if (r < 0) return true;
  out.Empty = false;
  // The offsets come with the shape (recorded); they stay far from the
  // int32 limits only when they are sane, so they wrap rather than trap.
  out.Shape = {AddWrap(shape.x, l), AddWrap(shape.y, t), r - l + 1, b - t + 1};
  for (int32_t j = 0; j < out.Shape.h; ++j)
    for (int32_t i = 0; i < out.Shape.w; ++i)
      out.Weights[j * out.Shape.w + i] = weights[static_cast<size_t>((t + j) * shape.w + l + i)];
  return true;
}

namespace {

// The largest Σ|w| for which 32-bit sums of w × 255 × 255 cannot overflow.
constexpr int64_t kNarrowSumLimit = INT32_MAX / (255 * 255);

int64_t AbsWeightSum(const TCompactKernel& k) {
  int64_t s = 0;
  for (int32_t i = 0; i < k.Shape.w * k.Shape.h; ++i) s += k.Weights[i] < 0 ? -int64_t{k.Weights[i]} : k.Weights[i];
  return s;
}

// A compact kernel laid over the work image, for the pixels of one row
// after another. Cells outside the block take the nearest pixel inside:
// rows outside take the edge row, and per kernel row the weights of the
// cells left and right of the block are summed and applied to the edge
// pixel once (a span). Acc holds the sums (32-bit where they cannot
// overflow); KW and KH fix the kernel's size at compile time (0: its own).
// a / b truncated toward zero, for |a| below 2^53 (every sum of a kernel of
// at most 5 × 5 int32 weights times two bytes): the double quotient then
// truncates to the exact integer quotient (a non-integer quotient lies at
// least 1 / |b| from an integer, more than the rounding error), and the
// divisions of a pixel run side by side instead of one integer division
// after another.
inline int64_t Quotient(int64_t a, int64_t b) {
  return static_cast<int64_t>(static_cast<double>(a) / static_cast<double>(b));
}

// The interior of a row, where the whole kernel lies inside the block:
// count colours from column left (the kernel's first column for the first
// pixel), rows the kernel's source rows, weights KW × KH with sum sw,
// 32-bit sums (the caller made sure they cannot overflow). fallback[i] is
// the pixel taken when nothing in the window is visible. Written so that
// the compiler runs several pixels side by side; the quotients go through
// double precision, exact for these sums (see Quotient).
template <int KW, int KH>
[[gnu::always_inline]] inline void AlphaInterior(const uint32_t* const* rowTable, int64_t left, int32_t count,
                                                 const int32_t* weightTable, int32_t sw, int32_t offset,
                                                 const uint32_t* fallback, uint32_t* __restrict out) {
  // Local copies: nothing written can change them.
  const uint32_t* rows[KH];
  int32_t weights[KW * KH];
  for (int j = 0; j < KH; ++j) rows[j] = rowTable[j] + left;
  for (int i = 0; i < KW * KH; ++i) weights[i] = weightTable[i];
  const double o = offset, dsw = sw != 0 ? sw : 1;
  auto byte = [o](int32_t q) {
    double v = o + q;
    v = v < 0 ? 0 : (v > 255 ? 255 : v);
    return static_cast<uint32_t>(static_cast<int32_t>(v));
  };
  for (int32_t i = 0; i < count; ++i) {
    int32_t sa = 0, sb = 0, sg = 0, sr = 0;
#pragma GCC unroll 5
    for (int j = 0; j < KH; ++j)
#pragma GCC unroll 5
      for (int k = 0; k < KW; ++k) {
        const uint32_t p = rows[j][i + k];
        const int32_t wa = weights[j * KW + k] * static_cast<int32_t>(p >> 24);
        sa += wa;
        sb += wa * static_cast<int32_t>(p & 255);
        sg += wa * static_cast<int32_t>((p >> 8) & 255);
        sr += wa * static_cast<int32_t>((p >> 16) & 255);
      }
    const double den = sa != 0 ? sa : 1;
    const uint32_t computed = byte(static_cast<int32_t>(sb / den)) | byte(static_cast<int32_t>(sg / den)) << 8 |
                              byte(static_cast<int32_t>(sr / den)) << 16 |
                              byte(static_cast<int32_t>(sa / dsw)) << 24;
    const uint32_t f = fallback[i];
    const uint32_t plain = byte(static_cast<int32_t>(f & 255)) | byte(static_cast<int32_t>((f >> 8) & 255)) << 8 |
                           byte(static_cast<int32_t>((f >> 16) & 255)) << 16 | byte(static_cast<int32_t>(f >> 24)) << 24;
    out[i] = sa != 0 && sw != 0 ? computed : plain;
  }
}

template <int KW, int KH>
[[gnu::always_inline]] inline void PlainInterior(const uint32_t* const* rowTable, int64_t left, int32_t count,
                                                 const int32_t* weightTable, int32_t offset, int32_t divisor,
                                                 uint32_t* __restrict out) {
  const uint32_t* rows[KH];
  int32_t weights[KW * KH];
  for (int j = 0; j < KH; ++j) rows[j] = rowTable[j] + left;
  for (int i = 0; i < KW * KH; ++i) weights[i] = weightTable[i];
  const double o = offset, d = divisor;
  auto byte = [o](int32_t q) {
    double v = o + q;
    v = v < 0 ? 0 : (v > 255 ? 255 : v);
    return static_cast<uint32_t>(static_cast<int32_t>(v));
  };
  for (int32_t i = 0; i < count; ++i) {
    int32_t sb = 0, sg = 0, sr = 0;
#pragma GCC unroll 5
    for (int j = 0; j < KH; ++j)
#pragma GCC unroll 5
      for (int k = 0; k < KW; ++k) {
        const uint32_t p = rows[j][i + k];
        const int32_t w = weights[j * KW + k];
        sb += w * static_cast<int32_t>(p & 255);
        sg += w * static_cast<int32_t>((p >> 8) & 255);
        sr += w * static_cast<int32_t>((p >> 16) & 255);
      }
    out[i] = byte(static_cast<int32_t>(sb / d)) | byte(static_cast<int32_t>(sg / d)) << 8 |
             byte(static_cast<int32_t>(sr / d)) << 16;
  }
}

// Builds for 512-bit and 256-bit vector units where the machine has one,
// and one for any x86-64; all give the same integers (each quotient is one
// correctly rounded double division, whatever the vector width).
#define KP_INTERIOR_CLONES [[gnu::target_clones("avx512f", "avx2", "default")]]

KP_INTERIOR_CLONES void AlphaInterior3(const uint32_t* const* rows, int64_t left, int32_t count, const int32_t* w,
                                      int32_t sw, int32_t offset, const uint32_t* fallback, uint32_t* out) {
  AlphaInterior<3, 3>(rows, left, count, w, sw, offset, fallback, out);
}
KP_INTERIOR_CLONES void AlphaInterior5(const uint32_t* const* rows, int64_t left, int32_t count, const int32_t* w,
                                      int32_t sw, int32_t offset, const uint32_t* fallback, uint32_t* out) {
  AlphaInterior<5, 5>(rows, left, count, w, sw, offset, fallback, out);
}
KP_INTERIOR_CLONES void PlainInterior3(const uint32_t* const* rows, int64_t left, int32_t count, const int32_t* w,
                                      int32_t offset, int32_t divisor, uint32_t* out) {
  PlainInterior<3, 3>(rows, left, count, w, offset, divisor, out);
}
KP_INTERIOR_CLONES void PlainInterior5(const uint32_t* const* rows, int64_t left, int32_t count, const int32_t* w,
                                      int32_t offset, int32_t divisor, uint32_t* out) {
  PlainInterior<5, 5>(rows, left, count, w, offset, divisor, out);
}

template <class Acc, int KW, int KH>
class TKernelWindow {
 public:
  TKernelWindow(const TMTC& source, const TRasterSize& block, const TCompactKernel& k)
      : source_(source), block_(block), k_(k) {
    int64_t sum = 0;
    for (int32_t i = 0; i < Width() * Height(); ++i) sum += k.Weights[i];
    weightSum_ = static_cast<int32_t>(std::clamp<int64_t>(sum, INT32_MIN, INT32_MAX));  // used by the 32-bit loops only
  }

  // The alpha-weighted colour at (x, y).
  uint32_t AlphaAt(int32_t x, int32_t y, int32_t offset) {
    Acc sw = 0, sa = 0, sb = 0, sg = 0, sr = 0;
    Visit(x, y, [&](Acc weight, uint32_t p) {
      const Acc wa = weight * static_cast<Acc>(ChannelA(p));
      sw += weight;
      sa += wa;
      sb += wa * static_cast<Acc>(ChannelB(p));
      sg += wa * static_cast<Acc>(ChannelG(p));
      sr += wa * static_cast<Acc>(ChannelR(p));
    });
    const int64_t o = offset;
    if (sa != 0 && sw != 0)
      return MakeBGRA(ClampByte64(o + Quotient(sb, sa)), ClampByte64(o + Quotient(sg, sa)),
                      ClampByte64(o + Quotient(sr, sa)), ClampByte64(o + Quotient(sa, sw)));
    // Nothing visible: the source pixel nearest the centre inside the
    // (clamped) window, with the offset added.
    const int64_t l = std::clamp<int64_t>(int64_t{x} + k_.Shape.x, 0, block_.Width - 1);
    const int64_t r = std::clamp<int64_t>(int64_t{x} + k_.Shape.x + Width() - 1, 0, block_.Width - 1);
    const int64_t t = std::clamp<int64_t>(int64_t{y} + k_.Shape.y, 0, block_.Height - 1);
    const int64_t b = std::clamp<int64_t>(int64_t{y} + k_.Shape.y + Height() - 1, 0, block_.Height - 1);
    const uint32_t p = source_.GetPixel(static_cast<int32_t>(std::clamp<int64_t>(x, l, r)),
                                        static_cast<int32_t>(std::clamp<int64_t>(y, t, b)));
    return MakeBGRA(ClampByte64(o + ChannelB(p)), ClampByte64(o + ChannelG(p)), ClampByte64(o + ChannelR(p)),
                    ClampByte64(o + ChannelA(p)));
  }

  // The colours of count pixels of row y from x0.
  void AlphaRun(int32_t x0, int32_t y, int32_t count, int32_t offset, uint32_t* out) {
    int32_t lo = x0, hi = x0;
    if constexpr (kInteriorKernels) {
      Interior(x0, count, lo, hi);
      if (lo < hi) {
        SetRow(y);
        // The fallback pixel of an interior window: the centre clamped into
        // the window's columns and rows.
        const int32_t dx = std::clamp(0, k_.Shape.x, k_.Shape.x + KW - 1);
        const int64_t t = std::clamp<int64_t>(int64_t{y} + k_.Shape.y, 0, block_.Height - 1);
        const int64_t b = std::clamp<int64_t>(int64_t{y} + k_.Shape.y + KH - 1, 0, block_.Height - 1);
        const uint32_t* fallback =
            PixelAddress32(source_, 0, static_cast<int32_t>(std::clamp<int64_t>(y, t, b))) + lo + dx;
        const int64_t left = int64_t{lo} + k_.Shape.x;
        if constexpr (KW == 3)
          AlphaInterior3(rows_, left, hi - lo, k_.Weights, weightSum_, offset, fallback, out + (lo - x0));
        else
          AlphaInterior5(rows_, left, hi - lo, k_.Weights, weightSum_, offset, fallback, out + (lo - x0));
      }
    }
    for (int32_t x = x0; x < lo; ++x) out[x - x0] = AlphaAt(x, y, offset);
    for (int32_t x = std::max(hi, x0); x < x0 + count; ++x) out[x - x0] = AlphaAt(x, y, offset);
  }

  void PlainRun(int32_t x0, int32_t y, int32_t count, int32_t offset, int32_t divisor, uint32_t* out) {
    int32_t lo = x0, hi = x0;
    if constexpr (kInteriorKernels) {
      Interior(x0, count, lo, hi);
      if (lo < hi) {
        SetRow(y);
        const int64_t left = int64_t{lo} + k_.Shape.x;
        if constexpr (KW == 3)
          PlainInterior3(rows_, left, hi - lo, k_.Weights, offset, divisor, out + (lo - x0));
        else
          PlainInterior5(rows_, left, hi - lo, k_.Weights, offset, divisor, out + (lo - x0));
      }
    }
    for (int32_t x = x0; x < lo; ++x) out[x - x0] = PlainAt(x, y, offset, divisor);
    for (int32_t x = std::max(hi, x0); x < x0 + count; ++x) out[x - x0] = PlainAt(x, y, offset, divisor);
  }

  // The plain weighted sum of each colour channel over the divisor; alpha 0.
  uint32_t PlainAt(int32_t x, int32_t y, int32_t offset, int32_t divisor) {
    Acc sb = 0, sg = 0, sr = 0;
    Visit(x, y, [&](Acc weight, uint32_t p) {
      sb += weight * static_cast<Acc>(ChannelB(p));
      sg += weight * static_cast<Acc>(ChannelG(p));
      sr += weight * static_cast<Acc>(ChannelR(p));
    });
    const int64_t o = offset;
    return MakeBGRA(ClampByte64(o + Quotient(sb, divisor)), ClampByte64(o + Quotient(sg, divisor)),
                    ClampByte64(o + Quotient(sr, divisor)), 0);
  }

 private:
  int32_t Width() const { return KW ? KW : k_.Shape.w; }
  int32_t Height() const { return KH ? KH : k_.Shape.h; }

  // The unrolled interior loops serve the 32-bit sums of 3 × 3 and 5 × 5.
  static constexpr bool kInteriorKernels = std::is_same_v<Acc, int32_t> && KW == KH && (KW == 3 || KW == 5);

  // [lo, hi): the pixels of x0 .. x0 + count − 1 whose whole kernel lies
  // inside the block (lo = hi when none does).
  void Interior(int32_t x0, int32_t count, int32_t& lo, int32_t& hi) const {
    const int64_t first = std::max<int64_t>(x0, -int64_t{k_.Shape.x});
    const int64_t last = std::min<int64_t>(int64_t{x0} + count, int64_t{block_.Width} - Width() - k_.Shape.x + 1);
    if (first >= last) return;
    lo = static_cast<int32_t>(first);
    hi = static_cast<int32_t>(last);
  }

  void SetRow(int32_t y) {
    if (y == rowY_) return;
    rowY_ = y;
    for (int32_t j = 0; j < Height(); ++j) {
      const int64_t row = std::clamp<int64_t>(int64_t{y} + k_.Shape.y + j, 0, block_.Height - 1);
      rows_[j] = PixelAddress32(source_, 0, static_cast<int32_t>(row));
    }
  }

  template <class Add>
  inline void Visit(int32_t x, int32_t y, Add add) {
    SetRow(y);
    const int32_t kw = Width(), kh = Height();
    const int64_t left = int64_t{x} + k_.Shape.x;
    if (left >= 0 && left + kw <= block_.Width) {
      for (int32_t j = 0; j < kh; ++j) {
        const uint32_t* p = rows_[j] + left;
        const int32_t* w = k_.Weights + j * kw;
        for (int32_t i = 0; i < kw; ++i) add(static_cast<Acc>(w[i]), p[i]);
      }
      return;
    }
    // Kernel columns left of column 0 and right of the last one; a kernel
    // wider than the block may have both.
    const int32_t leftCells = static_cast<int32_t>(std::clamp<int64_t>(-left, 0, kw));
    const int32_t rightCells = static_cast<int32_t>(std::clamp<int64_t>(left + kw - block_.Width, 0, kw));
    for (int32_t j = 0; j < kh; ++j) {
      const uint32_t* row = rows_[j];
      const int32_t* w = k_.Weights + j * kw;
      Acc leftSum = 0, rightSum = 0;
      for (int32_t i = 0; i < leftCells; ++i) leftSum += w[i];
      for (int32_t i = kw - rightCells; i < kw; ++i) rightSum += w[i];
      for (int32_t i = leftCells; i < kw - rightCells; ++i) add(static_cast<Acc>(w[i]), row[left + i]);
      if (leftCells) add(leftSum, row[0]);
      if (rightCells) add(rightSum, row[block_.Width - 1]);
    }
  }

  const TMTC& source_;
  const TRasterSize block_;
  const TCompactKernel& k_;
  int32_t weightSum_ = 0;
  int32_t rowY_ = INT32_MIN;
  const uint32_t* rows_[kMaxKernelSide] = {};
};

// ---- whole rows of the alpha-weighted convolution ----
//
// The interior of a row (every pixel whose window lies inside the block's
// columns) at once: each source row the windows read is unpacked once into
// planes of 32-bit values (alpha, alpha × blue, alpha × green, alpha ×
// red), kept in a ring of the kernel's height while the rows move down. A
// row's sums are then sums of plane rows shifted by the kernel's columns,
// eight pixels side by side, the cells of one weight added first and
// multiplied once. A kernel of ones (the box blurs) sums each plane over
// the window's rows first and the window's columns after.
//
// The quotients, exact: a colour sum a over the alpha sum b is a times
// (1 + 2^-22) / b, in single precision. The two roundings (the nudged
// reciprocal, the product) leave the product at or above |a / b| and,
// while |a| + |b| stays below 2^24 / 6, below the next integer, so that it
// truncates to the exact quotient (and an exact one stays exact). That
// holds for every kernel whose |weights| add up to 42 or less. For the
// others the truncated product of the magnitudes (a times the plain
// reciprocal) is at most one off while the quotient stays below 2^22, and
// the remainder mends it; a larger quotient gives the same saturated byte
// either way once the offset (below 2^21 in magnitude) is added. The alpha
// (the alpha sum over the weight sum) likewise.

using TVecI = int32_t __attribute__((vector_size(32)));
using TVecU = uint32_t __attribute__((vector_size(32)));
using TVecF = float __attribute__((vector_size(32)));
using TVecU16 = uint16_t __attribute__((vector_size(32)));
constexpr int32_t kVec = 8;

// Alpha and the three products.
constexpr int32_t kPlanes = 4;

// Σ |w| up to this: nudged products (see above); for the alpha alone,
// whose sums are at most 255 Σ |w|, up to the second.
constexpr int64_t kNudgedWeightLimit = 42;
constexpr int64_t kNudgedAlphaWeightLimit = 10900;
// The offsets the mended quotients serve.
constexpr int32_t kMendedOffsetLimit = 1 << 21;

// The helpers take and give vectors by reference only: a vector by value
// would change the calling convention between the default clone and the
// others.
template <class V, class T>
[[gnu::always_inline]] inline void LoadVec(V& v, const T* p) {
  std::memcpy(&v, p, sizeof v);
}
template <class V, class T>
[[gnu::always_inline]] inline void StoreVec(T* p, const V& v) {
  std::memcpy(p, &v, sizeof v);
}

// The planes of count source pixels; planes holds kPlanes rows of stride.
KP_INTERIOR_CLONES void BuildAlphaPlanes(const uint32_t* src, int32_t count, int32_t stride, int32_t* planes) {
  int32_t* a = planes;
  int32_t* b = planes + stride;
  int32_t* g = planes + 2 * stride;
  int32_t* r = planes + 3 * stride;
  int32_t i = 0;
  for (; i + kVec <= count; i += kVec) {
    TVecU p;
    LoadVec(p, src + i);
    const TVecI alpha = (TVecI)(p >> 24);
    StoreVec(a + i, alpha);
    // Bytes times bytes fit 16 bits: each 32-bit lane's product is its low
    // half's 16-bit product (the high halves are 0), one narrow multiply.
    const TVecU16 alpha16 = (TVecU16)alpha;
    StoreVec(b + i, (TVecI)(alpha16 * (TVecU16)(p & 255)));
    StoreVec(g + i, (TVecI)(alpha16 * (TVecU16)((p >> 8) & 255)));
    StoreVec(r + i, (TVecI)(alpha16 * (TVecU16)((p >> 16) & 255)));
  }
  for (; i < count; ++i) {
    const uint32_t p = src[i];
    const int32_t alpha = static_cast<int32_t>(p >> 24);
    a[i] = alpha;
    b[i] = alpha * static_cast<int32_t>(p & 255);
    g[i] = alpha * static_cast<int32_t>((p >> 8) & 255);
    r[i] = alpha * static_cast<int32_t>((p >> 16) & 255);
  }
}

// out[plane][c] = Σ rows[j][plane][c], c below width (a multiple of kVec).
KP_INTERIOR_CLONES void SumAlphaPlanes(const int32_t* const* rows, int32_t n, int32_t stride, int32_t width,
                                      int32_t* out) {
  for (int32_t p = 0; p < kPlanes; ++p) {
    const size_t at = size_t(p) * size_t(stride);
    for (int32_t c = 0; c < width; c += kVec) {
      TVecI s, v;
      LoadVec(s, rows[0] + at + c);
      for (int32_t j = 1; j < n; ++j) {
        LoadVec(v, rows[j] + at + c);
        s += v;
      }
      StoreVec(out + at + c, s);
    }
  }
}

// trunc(a / b) from the reciprocal of b: nudged, or plain and mended
// (see above; absB = |b|).
template <bool kMended>
[[gnu::always_inline]] inline void QuotientVec(TVecI& q, const TVecI& a, const TVecI& b, const TVecI& absB,
                                               const TVecF& reciprocal) {
  if constexpr (!kMended) {
    q = __builtin_convertvector(__builtin_convertvector(a, TVecF) * reciprocal, TVecI);
  } else {
    // On the magnitudes (below 2^31: the sums are narrow), the sign after.
    const TVecI negative = (a ^ b) < 0;
    const TVecI absA = a < 0 ? -a : a;
    TVecF f = __builtin_convertvector(absA, TVecF) * reciprocal;
    const TVecF cap = TVecF{} + 3.0e7f;
    f = f < cap ? f : cap;
    TVecI m = __builtin_convertvector(f, TVecI);
    const TVecI rest = (TVecI)((TVecU)absA - (TVecU)m * (TVecU)absB);
    m = m - (rest >= absB) + (rest < 0);
    q = negative ? -m : m;
  }
}

// trunc(a / b) for any 32-bit a and b ≠ 0 from r = (1 + 2^-40) / b in
// double precision, eight lanes in two (or one) registers: the reciprocal
// and the product each round by at most 2^-53, so |a r| lies at or above
// |a / b| and below |a / b| (1 + 2^-39). An integer quotient (below 2^31)
// stays below the next integer; a fractional one lies at least 1 / |b|
// below it, more than |a / b| 2^-39 while |a| is below 2^39: the product
// truncates to the exact quotient. The mended single-precision quotients
// give the same; this costs no multiply of 32-bit integers and no
// correction, and serves the three colours from one reciprocal.
using TVecD = double __attribute__((vector_size(64)));
constexpr double kWideNudge = 1.0 + 0x1.0p-40;

[[gnu::always_inline]] inline void WideQuotientVec(TVecI& q, const TVecI& a, const TVecD& reciprocal) {
  q = __builtin_convertvector(__builtin_convertvector(a, TVecD) * reciprocal, TVecI);
}

KP_INTERIOR_CLONES void WideQuotients(const int32_t* a, const int32_t* b, int32_t* q, int32_t count) {
  for (int32_t i = 0; i < count; i += kVec) {
    TVecI va, vb, vq;
    LoadVec(va, a + i);
    LoadVec(vb, b + i);
    WideQuotientVec(vq, va, kWideNudge / __builtin_convertvector(vb, TVecD));
    StoreVec(q + i, vq);
  }
}

}  // namespace

void RowQuotients(const int32_t* a, const int32_t* b, int32_t* q, int32_t count) { WideQuotients(a, b, q, count); }

namespace {

// clamp(offset + q) into a byte; |q| is first held to 2^30 and the offset
// lies within 2^21, so that the sum cannot overflow and the byte is the
// same.
template <bool kZeroOffset>
[[gnu::always_inline]] inline void ByteVec(TVecI& v, const TVecI& q, const TVecI& offset) {
  if constexpr (kZeroOffset) {
    v = q < 0 ? 0 : q;
  } else {
    const TVecI limit = TVecI{} + (1 << 30);
    v = q < limit ? q : limit;
    v = v > -limit ? v : -limit;
    v += offset;
    v = v < 0 ? 0 : v;
  }
  // Written so (v above the bound gives the bound) that the compiler makes
  // it one min.
  v = v > 255 ? 255 : v;
}

struct TAlphaRowJob {
  const int32_t* const* taps;  // per cell of the kernel: its plane row, moved by its column
  const int32_t* groupEnds;    // the cells of group g end at groupEnds[g]
  const int32_t* groupWeights;
  int32_t groups;
  int32_t stride, count;  // count rounded up to whole vectors
  int32_t sw, offset;     // the weight sum; the offset
  uint32_t* out;
  uint8_t* nothingVisible;  // per vector: lanes with alpha sum or weight sum 0 (bit per lane)
  bool alphaNudged;         // the alpha's quotients nudged even where the colours' are mended
  // A 3 × 3 kernel of one weight at the corners, one at the edges and the
  // centre's (Symmetric3Body): its three plane rows.
  const int32_t* rows[3];
  int32_t corner, edge, centre;
};

// The row's colours from the sums sums(i, sa, sb, sg, sr) gives for the
// vector at i.
template <bool kMended, bool kZeroOffset, class Sums>
[[gnu::always_inline]] inline void AlphaRowFrom(const TAlphaRowJob& job, Sums&& sums) {
  const float nudge = kMended ? 1.0f : 1.0f + 0x1.0p-22f;
  const TVecI o = TVecI{} + job.offset;
  const int32_t sw = job.sw != 0 ? job.sw : 1;
  const TVecI swVec = TVecI{} + sw, absSwVec = TVecI{} + (sw < 0 ? -sw : sw);
  const TVecF swReciprocal = TVecF{} + nudge / static_cast<float>(kMended ? (sw < 0 ? -sw : sw) : sw);
  const TVecF swNudged = TVecF{} + (1.0f + 0x1.0p-22f) / static_cast<float>(sw);
  const TVecI swZero = TVecI{} + (job.sw == 0 ? -1 : 0);
  const TVecI lanes = {1, 2, 4, 8, 16, 32, 64, 128};
  // Local copies: the bytes written below could alias the job's fields.
  uint32_t* const out = job.out;
  uint8_t* const nothingVisible = job.nothingVisible;
  const bool alphaNudged = job.alphaNudged;
  const int32_t count = job.count;
  for (int32_t i = 0; i < count; i += kVec) {
    TVecI sa = {}, sb = {}, sg = {}, sr = {};
    sums(i, sa, sb, sg, sr);
    const TVecI plain = (sa == 0) | swZero;
    const TVecI den = plain ? TVecI{} + 1 : sa;
    TVecI absDen = den;
    if constexpr (kMended) absDen = den < 0 ? -den : den;
    TVecI qb, qg, qr, qa;
    if constexpr (kMended) {
      const TVecD reciprocal = kWideNudge / __builtin_convertvector(den, TVecD);
      WideQuotientVec(qb, sb, reciprocal);
      WideQuotientVec(qg, sg, reciprocal);
      WideQuotientVec(qr, sr, reciprocal);
    } else {
      const TVecF reciprocal = nudge / __builtin_convertvector(absDen, TVecF);
      QuotientVec<false>(qb, sb, den, absDen, reciprocal);
      QuotientVec<false>(qg, sg, den, absDen, reciprocal);
      QuotientVec<false>(qr, sr, den, absDen, reciprocal);
    }
    if (kMended && alphaNudged)
      QuotientVec<false>(qa, sa, swVec, swVec, swNudged);
    else
      QuotientVec<kMended>(qa, sa, swVec, absSwVec, swReciprocal);
    TVecI vb, vg, vr, va;
    ByteVec<kZeroOffset>(vb, qb, o);
    ByteVec<kZeroOffset>(vg, qg, o);
    ByteVec<kZeroOffset>(vr, qr, o);
    ByteVec<kZeroOffset>(va, qa, o);
    StoreVec(out + i, vb | vg << 8 | vr << 16 | va << 24);
    const TVecI bits = plain & lanes;
    uint64_t words[4];
    std::memcpy(words, &bits, sizeof words);
    const uint64_t any = words[0] | words[1] | words[2] | words[3];
    nothingVisible[i / kVec] =
        any == 0 ? 0
                 : static_cast<uint8_t>(bits[0] | bits[1] | bits[2] | bits[3] | bits[4] | bits[5] | bits[6] | bits[7]);
  }
}

// The sums of any kernel, its cells by weight.
template <bool kMended, bool kZeroOffset>
[[gnu::always_inline]] inline void AlphaRowBody(const TAlphaRowJob& job) {
  const size_t s1 = size_t(job.stride), s2 = 2 * s1, s3 = 3 * s1;
  AlphaRowFrom<kMended, kZeroOffset>(
      job, [&](int32_t i, TVecI& sa, TVecI& sb, TVecI& sg, TVecI& sr) __attribute__((always_inline)) {
        int32_t t = 0;
        for (int32_t g = 0; g < job.groups; ++g) {
          const int32_t w = job.groupWeights[g], end = job.groupEnds[g];
          TVecI va, vb, vg, vr;
          if (w == 1 || w == -1) {
            // Straight into the sums.
            const int32_t sign = w;
            for (; t < end; ++t) {
              const int32_t* p = job.taps[t] + i;
              LoadVec(va, p);
              LoadVec(vb, p + s1);
              LoadVec(vg, p + s2);
              LoadVec(vr, p + s3);
              if (sign > 0) {
                sa += va, sb += vb, sg += vg, sr += vr;
              } else {
                sa -= va, sb -= vb, sg -= vg, sr -= vr;
              }
            }
            continue;
          }
          const int32_t* p = job.taps[t++] + i;
          TVecI ga, gb, gg, gr;
          LoadVec(ga, p);
          LoadVec(gb, p + s1);
          LoadVec(gg, p + s2);
          LoadVec(gr, p + s3);
          for (; t < end; ++t) {
            p = job.taps[t] + i;
            LoadVec(va, p);
            LoadVec(vb, p + s1);
            LoadVec(vg, p + s2);
            LoadVec(vr, p + s3);
            ga += va, gb += vb, gg += vg, gr += vr;
          }
          sa += w * ga, sb += w * gb, sg += w * gg, sr += w * gr;
        }
      });
}

// The sums of a 3 × 3 kernel of three weights (corners, edges, centre) as
// one run of code: for each plane the centre, the four edge cells and the
// four corners added up and each multiplied once. The same integers as
// the groups give (the sums are narrow, so their order does not matter).
template <bool kMended, bool kZeroOffset, bool kCorners>
[[gnu::always_inline]] inline void Symmetric3Body(const TAlphaRowJob& job) {
  const size_t stride = size_t(job.stride);
  const TVecI wCorner = TVecI{} + job.corner, wEdge = TVecI{} + job.edge, wCentre = TVecI{} + job.centre;
  const int32_t* const rows[3] = {job.rows[0], job.rows[1], job.rows[2]};
  AlphaRowFrom<kMended, kZeroOffset>(
      job, [&](int32_t i, TVecI& sa, TVecI& sb, TVecI& sg, TVecI& sr) __attribute__((always_inline)) {
        TVecI* const sums[kPlanes] = {&sa, &sb, &sg, &sr};
        for (int32_t p = 0; p < kPlanes; ++p) {
          const int32_t* r0 = rows[0] + size_t(p) * stride + i;
          const int32_t* r1 = rows[1] + size_t(p) * stride + i;
          const int32_t* r2 = rows[2] + size_t(p) * stride + i;
          TVecI c, e, v;
          LoadVec(c, r1 + 1);
          LoadVec(e, r0 + 1);
          LoadVec(v, r1);
          e += v;
          LoadVec(v, r1 + 2);
          e += v;
          LoadVec(v, r2 + 1);
          e += v;
          TVecI sum = wCentre * c + wEdge * e;
          if constexpr (kCorners) {
            TVecI k;
            LoadVec(k, r0);
            LoadVec(v, r0 + 2);
            k += v;
            LoadVec(v, r2);
            k += v;
            LoadVec(v, r2 + 2);
            k += v;
            sum += wCorner * k;
          }
          *sums[p] = sum;
        }
      });
}

#define KP_ALPHA_ROW(name, mended, zero) \
  KP_INTERIOR_CLONES void name(const TAlphaRowJob& job) { AlphaRowBody<mended, zero>(job); }
KP_ALPHA_ROW(AlphaRowNudged, false, true)
KP_ALPHA_ROW(AlphaRowMended, true, true)
KP_ALPHA_ROW(AlphaRowNudgedOffset, false, false)
KP_ALPHA_ROW(AlphaRowMendedOffset, true, false)
#undef KP_ALPHA_ROW
#define KP_SYMMETRIC3_ROW(name, mended, zero, corners) \
  KP_INTERIOR_CLONES void name(const TAlphaRowJob& job) { Symmetric3Body<mended, zero, corners>(job); }
KP_SYMMETRIC3_ROW(Symmetric3Nudged, false, true, true)
KP_SYMMETRIC3_ROW(Symmetric3Mended, true, true, true)
KP_SYMMETRIC3_ROW(Symmetric3NudgedOffset, false, false, true)
KP_SYMMETRIC3_ROW(Symmetric3MendedOffset, true, false, true)
KP_SYMMETRIC3_ROW(CrossNudged, false, true, false)
KP_SYMMETRIC3_ROW(CrossMended, true, true, false)
KP_SYMMETRIC3_ROW(CrossNudgedOffset, false, false, false)
KP_SYMMETRIC3_ROW(CrossMendedOffset, true, false, false)
#undef KP_SYMMETRIC3_ROW

using TAlphaRowFn = void (*)(const TAlphaRowJob&);

// The same rows of the symmetric 3 × 3 kernels without corner weights (the
// sharpenings; zero offset, nudged alpha quotients) in AVX-512, sixteen
// pixels a step: the same sums, the same single- and double-precision
// quotients (one vector of sixteen colours, two of eight doubles), the
// bytes clamped alike; a last group of eight loaded and stored under a
// mask. With corners, the wider reads, most of them across two cache
// lines, cost more than the steps saved.
//
// GCC 12's 512-bit convert and extract intrinsics start from an undefined
// vector, which its optimiser then reports as possibly uninitialised.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif
#define KP_AVX512_STEP __attribute__((target("avx512f"), always_inline)) inline

// Sixteen values, or eight under a mask (a masked access costs more).
KP_AVX512_STEP __m512i LoadLanes512(bool whole, const int32_t* p) {
  return whole ? _mm512_loadu_si512(p) : _mm512_maskz_loadu_epi32(0xFF, p);
}

// clamp(v, 0, 255) as ByteVec gives it.
KP_AVX512_STEP __m512i Byte512(__m512i v) {
  return _mm512_min_epi32(_mm512_max_epi32(v, _mm512_setzero_si512()), _mm512_set1_epi32(255));
}

template <bool kMended>
__attribute__((target("avx512f"))) void CrossAvx512(const TAlphaRowJob& job) {
  const size_t stride = size_t(job.stride);
  const __m512i wEdge = _mm512_set1_epi32(job.edge);
  const __m512i wCentre = _mm512_set1_epi32(job.centre), zero = _mm512_setzero_si512();
  const __m512i one = _mm512_set1_epi32(1);
  const int32_t sw = job.sw != 0 ? job.sw : 1;
  const __m512 swNudged = _mm512_set1_ps((1.0f + 0x1.0p-22f) / static_cast<float>(sw));
  const __m512 nudge = _mm512_set1_ps(1.0f + 0x1.0p-22f);
  const __m512d wideNudge = _mm512_set1_pd(kWideNudge);
  const __mmask16 swZero = job.sw == 0 ? __mmask16(0xFFFF) : __mmask16(0);
  const int32_t* const r0 = job.rows[0];
  const int32_t* const r1 = job.rows[1];
  const int32_t* const r2 = job.rows[2];
  uint32_t* const out = job.out;
  uint8_t* const nothingVisible = job.nothingVisible;
  const int32_t count = job.count;
  for (int32_t i = 0; i < count; i += 16) {
    const bool whole = count - i >= 16;
    const __mmask16 lanes = whole ? __mmask16(0xFFFF) : __mmask16(0xFF);
    __m512i sums[kPlanes];
    for (int32_t p = 0; p < kPlanes; ++p) {
      const size_t at = size_t(p) * stride + size_t(i);
      const __m512i c = LoadLanes512(whole, r1 + at + 1);
      const __m512i e =
          _mm512_add_epi32(_mm512_add_epi32(LoadLanes512(whole, r0 + at + 1), LoadLanes512(whole, r1 + at)),
                           _mm512_add_epi32(LoadLanes512(whole, r1 + at + 2), LoadLanes512(whole, r2 + at + 1)));
      sums[p] = _mm512_add_epi32(_mm512_mullo_epi32(wCentre, c), _mm512_mullo_epi32(wEdge, e));
    }
    const __m512i sa = sums[0];
    const __mmask16 plain = _mm512_cmpeq_epi32_mask(sa, zero) | swZero;
    const __m512i den = _mm512_mask_mov_epi32(sa, plain, one);
    __m512i q[3];
    if constexpr (kMended) {
      const __m512d lo = _mm512_div_pd(wideNudge, _mm512_cvtepi32_pd(_mm512_castsi512_si256(den)));
      const __m512d hi = _mm512_div_pd(wideNudge, _mm512_cvtepi32_pd(_mm512_extracti64x4_epi64(den, 1)));
      for (int32_t c = 0; c < 3; ++c) {
        const __m256i a = _mm512_cvttpd_epi32(_mm512_mul_pd(_mm512_cvtepi32_pd(_mm512_castsi512_si256(sums[c + 1])), lo));
        const __m256i b =
            _mm512_cvttpd_epi32(_mm512_mul_pd(_mm512_cvtepi32_pd(_mm512_extracti64x4_epi64(sums[c + 1], 1)), hi));
        q[c] = _mm512_inserti64x4(_mm512_castsi256_si512(a), b, 1);
      }
    } else {
      const __m512 reciprocal = _mm512_div_ps(nudge, _mm512_cvtepi32_ps(den));
      for (int32_t c = 0; c < 3; ++c)
        q[c] = _mm512_cvttps_epi32(_mm512_mul_ps(_mm512_cvtepi32_ps(sums[c + 1]), reciprocal));
    }
    const __m512i qa = _mm512_cvttps_epi32(_mm512_mul_ps(_mm512_cvtepi32_ps(sa), swNudged));
    const __m512i bg = _mm512_or_si512(Byte512(q[0]), _mm512_slli_epi32(Byte512(q[1]), 8));
    const __m512i ra = _mm512_or_si512(_mm512_slli_epi32(Byte512(q[2]), 16), _mm512_slli_epi32(Byte512(qa), 24));
    if (whole)
      _mm512_storeu_si512(out + i, _mm512_or_si512(bg, ra));
    else
      _mm512_mask_storeu_epi32(out + i, lanes, _mm512_or_si512(bg, ra));
    nothingVisible[i / kVec] = static_cast<uint8_t>(plain);
    if (whole) nothingVisible[i / kVec + 1] = static_cast<uint8_t>(plain >> 8);
  }
}

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
#undef KP_AVX512_STEP

// The AVX-512 row for a kernel without corners, or null where the
// processor has none.
TAlphaRowFn CrossAtBest(bool mended) {
  static const bool avx512 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") != 0;
  }();
  if (!avx512) return nullptr;
  return mended ? CrossAvx512<true> : CrossAvx512<false>;
}

// The columns a row's planes are made for at a time: the planes of the
// kernel's rows for them stay in the first cache (four 32-bit values a
// pixel), where a whole row's would be read back from the second.
constexpr int32_t kPlaneColumns = 256;

// The colours of a band's rows, a row at a time from its top down, a run
// of columns at a time (at most kPlaneColumns): the interior from the
// planes, the pixels near the block's left and right edges one by one.
class TAlphaRows {
 public:
  // Whether the rows serve the kernel with the offset: narrow sums and an
  // offset the mended quotients serve.
  static bool Serves(const TCompactKernel& k, int32_t offset) {
    return AbsWeightSum(k) <= kNarrowSumLimit && offset > -kMendedOffsetLimit && offset < kMendedOffsetLimit;
  }

  // The row [spanL, spanR); wide: AVX-512 rows where they serve.
  TAlphaRows(const TMTC& source, const TRasterSize& block, const TCompactKernel& k, int32_t offset, int32_t spanL,
             int32_t spanR, bool wide)
      : source_(&source), block_(block), k_(k), offset_(offset), spanL_(spanL), spanR_(spanR), wide_(wide),
        edges_(source, block, k_) {
    const int32_t kw = k.Shape.w;
    lo_ = static_cast<int32_t>(std::clamp<int64_t>(-int64_t{k.Shape.x}, spanL, spanR));
    hi_ = static_cast<int32_t>(std::clamp<int64_t>(int64_t{block.Width} - kw - k.Shape.x + 1, lo_, spanR));
    count_ = hi_ - lo_;
    const int32_t rounded = (std::min(count_, kPlaneColumns) + kVec - 1) / kVec * kVec;
    stride_ = rounded + kVec;
    // The cells by weight, one group per weight.
    bool box = true;
    int64_t sum = 0;
    for (int32_t i = 0; i < k.Shape.w * k.Shape.h; ++i) {
      sum += k.Weights[i];
      box = box && k.Weights[i] == 1;
    }
    box_ = box;
    sw_ = static_cast<int32_t>(sum);
    bool taken[kMaxKernelSide * kMaxKernelSide] = {};
    for (int32_t i = 0; i < k.Shape.w * k.Shape.h; ++i) {
      if (taken[i] || k.Weights[i] == 0) continue;
      for (int32_t j = i; j < k.Shape.w * k.Shape.h; ++j)
        if (!taken[j] && k.Weights[j] == k.Weights[i]) {
          taken[j] = true;
          cells_[cellCount_++] = j;
        }
      groupWeights_[groups_] = k.Weights[i];
      groupEnds_[groups_++] = cellCount_;
    }
    const bool nudged = AbsWeightSum(k) <= kNudgedWeightLimit, zero = offset == 0;
    // The alpha's sums are 255 times the weights' at most.
    alphaNudged_ = AbsWeightSum(k) <= kNudgedAlphaWeightLimit;
    row_ = nudged ? (zero ? AlphaRowNudged : AlphaRowNudgedOffset) : (zero ? AlphaRowMended : AlphaRowMendedOffset);
    // The 3 × 3 kernels of the filters (sharpen, blur) weigh the corners
    // alike and the edges alike.
    const int32_t* w = k.Weights;
    if (!box && k.Shape.w == 3 && k.Shape.h == 3 && w[0] == w[2] && w[0] == w[6] && w[0] == w[8] && w[1] == w[3] &&
        w[1] == w[5] && w[1] == w[7]) {
      symmetric_ = true;
      corner_ = w[0];
      edge_ = w[1];
      centre_ = w[4];
      if (corner_ != 0)
        row_ = nudged ? (zero ? Symmetric3Nudged : Symmetric3NudgedOffset)
                      : (zero ? Symmetric3Mended : Symmetric3MendedOffset);
      else
        row_ = nudged ? (zero ? CrossNudged : CrossNudgedOffset) : (zero ? CrossMended : CrossMendedOffset);
      if (zero && alphaNudged_ && corner_ == 0 && wide)
        if (const TAlphaRowFn fast = CrossAtBest(!nudged)) row_ = fast;
    }
  }

  // Each copy (a band's) with its own buffers and its edge window over its
  // own kernel.
  TAlphaRows(const TAlphaRows& o)
      : TAlphaRows(*o.source_, o.block_, o.k_, o.offset_, o.spanL_, o.spanR_, o.wide_) {}
  TAlphaRows& operator=(const TAlphaRows&) = delete;

  // The colours of the columns [from, to) of row y (inside [spanL, spanR),
  // at most kPlaneColumns) into row, which holds spanR − spanL colours
  // from spanL and kVec more (the interior's last vector is written whole,
  // past to: the columns after to are left to their own call).
  void Row(int32_t y, uint32_t* row, int32_t from, int32_t to) {
    const int32_t a = std::max(lo_, from), b = std::min(hi_, to);
    if (a < b) Interior(y, row + (a - spanL_), a, b);
    for (int32_t x = from; x < std::min(lo_, to); ++x) row[x - spanL_] = edges_.AlphaAt(x, y, offset_);
    for (int32_t x = std::max(hi_, from); x < to; ++x) row[x - spanL_] = edges_.AlphaAt(x, y, offset_);
  }

 private:
  // The interior columns [a, b) of row y into out.
  void Interior(int32_t y, uint32_t* out, int32_t a, int32_t b) {
    const int32_t kh = k_.Shape.h, kw = k_.Shape.w, count = b - a;
    if (planes_.empty()) {
      planes_.assign(size_t(kh) * kPlanes * size_t(stride_), 0);
      held_.assign(size_t(kh), -1);
      nothing_.assign(size_t(stride_ / kVec), 0);
      if (box_) sums_.assign(size_t(kPlanes) * size_t(stride_), 0);
    }
    // The planes held are of one run of columns.
    if (a != heldFrom_ || b != heldTo_) {
      std::fill(held_.begin(), held_.end(), -1);
      heldFrom_ = a;
      heldTo_ = b;
    }
    const int32_t* rows[kMaxKernelSide];
    auto clampRow = [this](int64_t r) { return static_cast<int32_t>(std::clamp<int64_t>(r, 0, block_.Height - 1)); };
    for (int32_t j = 0; j < kh; ++j) {
      const int32_t sy = clampRow(int64_t{y} + k_.Shape.y + j);
      const size_t slot = size_t(sy % kh);
      int32_t* planes = planes_.data() + slot * kPlanes * size_t(stride_);
      if (held_[slot] != sy) {
        held_[slot] = sy;
        BuildAlphaPlanes(PixelAddress32(*source_, a + k_.Shape.x, sy), count + kw - 1, stride_, planes);
      }
      rows[j] = planes;
    }
    const int32_t* taps[kMaxKernelSide * kMaxKernelSide];
    int32_t boxEnd[1] = {kw}, boxWeight[1] = {1};
    TAlphaRowJob job{taps,    groupEnds_, groupWeights_, groups_, stride_, (count + kVec - 1) / kVec * kVec,
                     sw_,     offset_,    out,           nothing_.data(), alphaNudged_, {},
                     0,       0,          0};
    if (symmetric_) {
      for (int32_t j = 0; j < 3; ++j) job.rows[j] = rows[j];
      job.corner = corner_;
      job.edge = edge_;
      job.centre = centre_;
    } else if (box_) {
      SumAlphaPlanes(rows, kh, stride_, stride_, sums_.data());
      for (int32_t i = 0; i < kw; ++i) taps[i] = sums_.data() + i;
      job.groupEnds = boxEnd;
      job.groupWeights = boxWeight;
      job.groups = 1;
    } else {
      for (int32_t t = 0; t < cellCount_; ++t) taps[t] = rows[cells_[t] / kw] + cells_[t] % kw;
    }
    row_(job);
    // Windows with nothing visible: the source pixel nearest the centre
    // inside the window, with the offset added.
    for (int32_t v = 0; v < (count + kVec - 1) / kVec; ++v) {
      if (!nothing_[size_t(v)]) continue;
      for (int32_t l = 0; l < kVec && v * kVec + l < count; ++l)
        if (nothing_[size_t(v)] >> l & 1) out[v * kVec + l] = edges_.AlphaAt(a + v * kVec + l, y, offset_);
    }
  }

  const TMTC* source_;
  TRasterSize block_;
  TCompactKernel k_;
  int32_t offset_, spanL_, spanR_;
  bool wide_;
  TKernelWindow<int32_t, 0, 0> edges_;
  int32_t lo_ = 0, hi_ = 0, count_ = 0, stride_ = 0;
  int32_t heldFrom_ = 0, heldTo_ = 0;  // the columns of the planes held
  int32_t sw_ = 0;
  bool box_ = false, alphaNudged_ = true;
  bool symmetric_ = false;  // a 3 × 3 kernel for Symmetric3Body
  int32_t corner_ = 0, edge_ = 0, centre_ = 0;
  TAlphaRowFn row_ = nullptr;
  int32_t cells_[kMaxKernelSide * kMaxKernelSide] = {};
  int32_t cellCount_ = 0;
  int32_t groupEnds_[kMaxKernelSide * kMaxKernelSide] = {};
  int32_t groupWeights_[kMaxKernelSide * kMaxKernelSide] = {};
  int32_t groups_ = 0;
  std::vector<int32_t> planes_, sums_, held_;
  std::vector<uint8_t> nothing_;
};

template <class Acc, int KW, int KH, class Run>
bool RunWindow(const TMTC& source, const TRasterSize& block, const TCompactKernel& k, Run& run) {
  TKernelWindow<Acc, KW, KH> window(source, block, k);
  return run(window);
}

// run(window) with the window fitting the kernel: 32-bit sums where they
// cannot overflow (the same results, faster), the common sizes unrolled.
template <class Run>
bool WithKernelWindow(const TMTC& source, const TRasterSize& block, const TCompactKernel& k, Run run) {
  const bool three = k.Shape.w == 3 && k.Shape.h == 3, five = k.Shape.w == 5 && k.Shape.h == 5;
  if (AbsWeightSum(k) <= kNarrowSumLimit) {
    if (three) return RunWindow<int32_t, 3, 3>(source, block, k, run);
    if (five) return RunWindow<int32_t, 5, 5>(source, block, k, run);
    return RunWindow<int32_t, 0, 0>(source, block, k, run);
  }
  if (three) return RunWindow<int64_t, 3, 3>(source, block, k, run);
  if (five) return RunWindow<int64_t, 5, 5>(source, block, k, run);
  return RunWindow<int64_t, 0, 0>(source, block, k, run);
}

}  // namespace

uint32_t ConvolvePixelAlpha(const TMTC& source, const TRasterSize& block, const TCompactKernel& k, int32_t x,
                            int32_t y, int32_t offset) {
  return TKernelWindow<int64_t, 0, 0>(source, block, k).AlphaAt(x, y, offset);
}

uint32_t ConvolvePixel(const TMTC& source, const TRasterSize& block, const TCompactKernel& k, int32_t x, int32_t y,
                       int32_t offset, int32_t divisor) {
  return TKernelWindow<int64_t, 0, 0>(source, block, k).PlainAt(x, y, offset, divisor);
}

bool Convolve3x3(SFltContext& c, std::span<const int32_t> weights, const TRectXYWH& shape, int32_t offset) {
  return Convolve3x3In(64, c, weights, shape, offset);
}

bool Convolve3x3In(int32_t vectorBytes, SFltContext& c, std::span<const int32_t> weights, const TRectXYWH& shape,
                   int32_t offset) {
  if (!CheckFltContext(c)) return false;
  TCompactKernel k;
  if (!CompactKernel(weights, shape, k)) return false;
  if (k.Empty) return true;
  if (TAlphaRows::Serves(k, offset)) {
    // A row of tiles at a time, each row made into one row (it stays in
    // the first caches) and written into the tiles at once.
    const TAlphaRows rows(*c.Source, c.Pixels->SizeRef(), k, offset, c.WorkRect.l, c.WorkRect.r, vectorBytes == 64);
    const int32_t n = c.WorkRect.r - c.WorkRect.l;
    const size_t stride = size_t(n + 2 * kVec) / kVec * kVec;
    return WalkTileRowsInBands(c, [&] {
      return [&c, n, own = rows, held = std::vector<uint32_t>(stride + 2 * kVec), writer = TTileRowWriter(c)](
                 int32_t top, int32_t bottom, uint8_t* coverage) mutable {
        // The runs of columns (from a tile's edge) on a whole vector's
        // bounds: the colour of block column x lies at row + x − w.l.
        const TRectLTRB& w = c.WorkRect;
        const uintptr_t at = reinterpret_cast<uintptr_t>(held.data()) - uintptr_t(w.l % kVec) * 4;
        uint32_t* row = held.data() + ((sizeof(TVecI) - at % sizeof(TVecI)) % sizeof(TVecI)) / 4;
        // A run of tiles' columns at a time down the row of tiles.
        for (int32_t from = w.l; from < w.r;) {
          const int32_t to = std::min(w.r, (from & ~(kLayerTileSize - 1)) + kPlaneColumns);
          for (int32_t y = top; y < bottom; ++y) {
            const uint8_t* cov = coverage + size_t(y - top) * size_t(n);
            if (c.Coverage != FullCoverage && AllZero(cov + (from - w.l), to - from)) continue;
            own.Row(y, row, from, to);
            writer.Rows(c, y, 1, row, cov, c.KeepAlpha, from, to);
          }
          from = to;
        }
        writer.Finish();
      };
    });
  }
  return WithKernelWindow(*c.Source, c.Pixels->SizeRef(), k, [&](auto& window) {
    return WalkProducingInBands(c, c.KeepAlpha, [&] {
      return [own = window, offset](int32_t x, int32_t y, int32_t n, uint32_t* colours, uint8_t*) mutable {
        own.AlphaRun(x, y, n, offset, colours);
      };
    });
  });
}

bool ConvolveKernel(SFltContext& c, std::span<const int32_t> weights, const TRectXYWH& shape, int32_t offset,
                    int32_t divisor) {
  if (!CheckFltContext(c) || divisor == 0) return false;
  TCompactKernel k;
  if (!CompactKernel(weights, shape, k)) return false;
  if (k.Empty) {
    // Every sum is 0: each colour channel becomes the clamped offset.
    k.Shape = {0, 0, 1, 1};
    k.Weights[0] = 0;
  }
  return WithKernelWindow(*c.Source, c.Pixels->SizeRef(), k, [&](auto& window) {
    return WalkProducingInBands(c, true, [&] {
      return [own = window, offset, divisor](int32_t x, int32_t y, int32_t n, uint32_t* colours, uint8_t*) mutable {
        own.PlainRun(x, y, n, offset, divisor, colours);
      };
    });
  });
}

// ---- area sampling -----------------------------------------------------------------------------

void FadeColorToward(uint32_t& pixel, uint32_t second, float factor) {
  // A float times a byte and their sum are exact in double precision.
  const double f = factor, g = 1.0 - f;
  auto mix = [&](uint32_t a, uint32_t b) {
    return static_cast<uint32_t>(ClampInt(RoundToInt(f * a + g * b), 0, 255));
  };
  pixel = MakeBGRA(mix(ChannelB(pixel), ChannelB(second)), mix(ChannelG(pixel), ChannelG(second)),
                   mix(ChannelR(pixel), ChannelR(second)), ChannelA(pixel));
}

void FadeAlpha(uint32_t& pixel, uint32_t, float factor) {
  const uint32_t a = static_cast<uint32_t>(ClampInt(RoundToInt(static_cast<double>(factor) * ChannelA(pixel)), 0, 255));
  pixel = (pixel & 0x00FFFFFFu) | (a << 24);
}

namespace {

constexpr int64_t kHalf = 0x8000;

// (w × h) >> 16 without overflow, saturated to 64 bits.
int64_t FixedArea(int64_t w, int64_t h) {
  const __int128 a = (static_cast<__int128>(w) * h) >> 16;
  if (a > INT64_MAX) return INT64_MAX;
  if (a < INT64_MIN) return INT64_MIN;
  return static_cast<int64_t>(a);
}

// The clip in 64 bits, cut to the scaler's source.
TFixedBox ClipInSource(const CScaleImage& scaler, const TRectLTRB& clip) {
  TFixedBox c{clip.l, clip.t, clip.r, clip.b};
  c.l = std::max<int64_t>(c.l, 0);
  c.t = std::max<int64_t>(c.t, 0);
  c.r = std::min<int64_t>(c.r, int64_t{std::max(scaler.SourceWidth, 0)} << 16);
  c.b = std::min<int64_t>(c.b, int64_t{std::max(scaler.SourceHeight, 0)} << 16);
  return c;
}

// Clamps v into low .. high, low winning when the range is empty.
inline int64_t ClampLow(int64_t v, int64_t low, int64_t high) { return v < low ? low : (v > high ? std::max(high, low) : v); }

void SampleAndFade(uint32_t& out, uint32_t fallback, CScaleImageTMTC& scaler, TFadeFunc fade, const TFixedBox& box,
                   const TFixedBox& clamped, bool always) {
  const int64_t full = FixedArea(box.r - box.l, box.b - box.t);
  const int64_t covered = FixedArea(clamped.r - clamped.l, clamped.b - clamped.t);
  const bool sourceEmpty = scaler.SourceWidth <= 0 || scaler.SourceHeight <= 0;
  if ((!always && covered < 1) || sourceEmpty) {
    out = fallback;
  } else {
    const TRectLTRB area{static_cast<int32_t>(clamped.l), static_cast<int32_t>(clamped.t),
                         static_cast<int32_t>(clamped.r), static_cast<int32_t>(clamped.b)};
    scaler.SampleAreaUnclipped(reinterpret_cast<uint8_t*>(&out), area);
  }
  if (covered < full && fade)
    fade(out, fallback, static_cast<float>(static_cast<long double>(covered) / full));
}

}  // namespace

void SampleBoxClipped(uint32_t& out, uint32_t fallback, CScaleImageTMTC& scaler, TFadeFunc fade,
                      const TRectLTRB& clip, const TFixedBox& box) {
  const TFixedBox c = ClipInSource(scaler, clip);
  const TFixedBox k{ClampLow(box.l, c.l, c.r), ClampLow(box.t, c.t, c.b), ClampLow(box.r, c.l, c.r),
                    ClampLow(box.b, c.t, c.b)};
  SampleAndFade(out, fallback, scaler, fade, box, k, false);
}

void SampleBoxInside(uint32_t& out, uint32_t fallback, CScaleImageTMTC& scaler, TFadeFunc fade,
                     const TRectLTRB& clip, const TFixedBox& box) {
  const TFixedBox c = ClipInSource(scaler, clip);
  if (c.r - c.l < kHalf || c.b - c.t < kHalf) {
    // No half pixel fits: nothing of the source can be sampled.
    out = fallback;
    return;
  }
  const TFixedBox k{ClampLow(box.l, c.l, c.r - kHalf), ClampLow(box.t, c.t, c.b - kHalf),
                    ClampLow(box.r, c.l + kHalf, c.r), ClampLow(box.b, c.t + kHalf, c.b)};
  SampleAndFade(out, fallback, scaler, fade, box, k, true);
}

void SamplePointClipped(uint32_t& out, uint32_t fallback, CScaleImageTMTC& scaler, TFadeFunc fade,
                        const TRectLTRB& clip, int64_t x, int64_t y) {
  SampleBoxClipped(out, fallback, scaler, fade, clip, {x - kHalf, y - kHalf, x + kHalf, y + kHalf});
}

void SamplePointInside(uint32_t& out, uint32_t fallback, CScaleImageTMTC& scaler, TFadeFunc fade,
                       const TRectLTRB& clip, int64_t x, int64_t y) {
  SampleBoxInside(out, fallback, scaler, fade, clip, {x - kHalf, y - kHalf, x + kHalf, y + kHalf});
}

bool SampleBoxArea(uint32_t& result, CScaleImageTMTC& sampler, const TRectLTRB& bounds, int64_t x, int64_t y) {
  const int64_t l = std::max<int64_t>(x - kHalf, bounds.l), t = std::max<int64_t>(y - kHalf, bounds.t);
  const int64_t r = std::min<int64_t>(x + kHalf, bounds.r), b = std::min<int64_t>(y + kHalf, bounds.b);
  if (l >= r || t >= b) return false;
  uint32_t sample;
  if (!sampler.SampleArea64(reinterpret_cast<uint8_t*>(&sample), l, t, r, b)) return false;
  result = sample;
  return true;
}

// ---- others ----------------------------------------------------------------------------------------

void AverageColor(uint32_t& colour, const TMTC& source, const TRectLTRB& rect) {
  colour = 0;
  TRectLTRB r = rect;
  // A mosaic cell may reach past a narrow layer: only the raster's part
  // counts.
  if (!source.IsValid() || !ClipLTRBToSize(r, source)) return;
  float totalB = 0, totalG = 0, totalR = 0;
  uint64_t totalA = 0;
  for (int32_t y = r.t; y < r.b; ++y) {
    const uint32_t* row = PixelAddress32(source, 0, y);
    uint64_t sb = 0, sg = 0, sr = 0, sa = 0;
    for (int32_t x = r.l; x < r.r; ++x) {
      const uint32_t p = row[x], a = ChannelA(p);
      sb += uint64_t{ChannelB(p)} * a;
      sg += uint64_t{ChannelG(p)} * a;
      sr += uint64_t{ChannelR(p)} * a;
      sa += a;
    }
    if (sa == 0) continue;
    totalB = static_cast<float>(totalB + static_cast<long double>(sb) / sa);
    totalG = static_cast<float>(totalG + static_cast<long double>(sg) / sa);
    totalR = static_cast<float>(totalR + static_cast<long double>(sr) / sa);
    totalA += sa;
  }
  if (totalA == 0) return;
  const int32_t rows = r.b - r.t;
  auto channel = [&](float total) {
    return static_cast<uint32_t>(ClampInt(SaturateToInt32(static_cast<long double>(total) / rows), 0, 255));
  };
  const uint64_t area = static_cast<uint64_t>(r.r - r.l) * static_cast<uint64_t>(rows);
  colour = MakeBGRA(channel(totalB), channel(totalG), channel(totalR), static_cast<uint32_t>(totalA / area));
}

bool ClearArea(SFltContext& c, const void*, int32_t size) {
  if (size != 0 || !CheckFltContext(c)) return false;
  return WalkCovered(c, [](uint32_t* p, int32_t, int32_t, int32_t cov) { BlendPixelLerpAlpha(p, 0, cov); });
}

bool CopySourceArea(SFltContext& c, const void*, int32_t size) {
  if (size != 0 || !CheckFltContext(c)) return false;
  const TMTC& source = *c.Source;
  return WalkCovered(c, [&](uint32_t* p, int32_t x, int32_t y, int32_t cov) {
    BlendPixelLerpAlpha(p, source.GetPixel(x, y), cov);
  });
}

void RandomOffsetsColor(TSharedRandom& random, uint32_t values[3], uint32_t n) {
  for (int i = 0; i < 3; ++i) values[i] = random.NextRandomBelow(n);
}

void RandomOffsetsGray(TSharedRandom& random, uint32_t values[3], uint32_t n) {
  values[0] = values[1] = values[2] = random.NextRandomBelow(n);
}

}  // namespace kp
