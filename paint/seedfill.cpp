#include "paint/seedfill.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstring>

#include "raster/channeldraw.h"
#include "raster/pixelops.h"

namespace kp {

// ---- the core: queue and walk ----

CSeedFillCore::CSeedFillCore(int32_t capacity, const TRectLTRB& bounds) : Bounds(bounds) {
  if (capacity > 0) {
    ring_ = GuardedAllocArray<TPoint>(static_cast<uint64_t>(capacity));
    if (ring_) capacity_ = capacity;
  }
}

bool CSeedFillCore::ResetQueue() {
  head_ = 0;
  count_ = 0;
  Overflow = false;
  return ring_ != nullptr;
}

bool CSeedFillCore::PushSeed(const TPoint& seed) {
  if (!ring_ || count_ >= capacity_) {
    Overflow = true;
    return false;
  }
  int32_t at = head_ + count_;
  if (at >= capacity_) at -= capacity_;
  ring_.get()[at] = seed;
  ++count_;
  return true;
}

bool CSeedFillCore::TakeSeed(TPoint& seed) {
  if (count_ <= 0) return false;
  seed = ring_.get()[head_];
  if (++head_ == capacity_) head_ = 0;
  --count_;
  return true;
}

bool CSeedFillCore::Fill(TPoint seed, int32_t tolerance) {
  if (tolerance > 0) Tolerance = static_cast<uint32_t>(tolerance);
  if (!ResetQueue()) return false;
  // The channel is also the visited map and the flat kinds read without a
  // bounds test: the walk never leaves the rasters, whatever the caller
  // passed.
  ClipBounds();
  if (!(seed.x >= Bounds.l && seed.x < Bounds.r && seed.y >= Bounds.t && seed.y < Bounds.b))
    return false;
  if (!SetSeed(seed)) return false;
  PushSeed(seed);
  DrainQueue();
  if (Overflow) return true;
  return Finish();
}

bool CSeedFillCore::FinishChannel(TChannel& channel) const {
  // Only around what the fill reached: beyond it every byte is 0 and stays
  // so, and with a pixel of margin the edge marks see the neighbours they
  // see over the whole channel (the work image's channel then reads only
  // the pages written).
  TRectLTRB content;
  if (!channel.GetContentBounds(content)) return false;
  const TRectLTRB r{std::max(content.l - 1, 0), std::max(content.t - 1, 0), std::min(content.r + 1, channel.Width),
                    std::min(content.b + 1, channel.Height)};
  TChannel part;
  part.AttachView(r.r - r.l, r.b - r.t, channel.Bits + r.l, channel.RowOffsets + r.t);
  if (AntiAlias)
    MarkEdgeRings(part, 255);
  else
    SetNonZeroPixels(part, 255);
  return channel.GetContentBounds(content);
}

namespace {

// The channel value of a pixel at distance d ≤ tolerance: never 0, so that
// it counts as visited. (tolerance − d) × 255 fits 32 bits below 2^24
// (every tolerance the document passes); above, it is taken in 64 bits
// rather than wrapped.
inline uint8_t CoverageOf(uint32_t d, uint32_t tolerance, bool narrow) {
  if (d == 0) return 255;  // the seed's own colour (the common case) needs no division
  const uint32_t v = narrow ? (tolerance - d) * 255u / tolerance
                            : static_cast<uint32_t>(uint64_t{tolerance - d} * 255u / tolerance);
  return static_cast<uint8_t>(v < 1 ? 1 : v);
}

// Whether none of the eight channel values from p is 0 (all visited).
inline bool EightVisited(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return ((v - 0x0101010101010101ull) & ~v & 0x8080808080808080ull) == 0;
}

// Whether the eight channel values from p are all 0 (none visited).
inline bool NoneVisited(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return v == 0;
}

// Whether the eight pixels of a row from x all have the given colour (the
// differences gathered without a branch, so that a flat row is compared in
// vector steps).
template <class Row>
inline bool EightOfColour(const Row& row, int32_t x, uint32_t colour) {
  if constexpr (requires { row.Address(x); }) {
    const uint32_t* p = row.Address(x);
    const __m128i c = _mm_set1_epi32(static_cast<int32_t>(colour));
    const __m128i differ = _mm_or_si128(_mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), c),
                                        _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 4)), c));
    return _mm_movemask_epi8(_mm_cmpeq_epi32(differ, _mm_setzero_si128())) == 0xFFFF;
  } else {
    uint32_t differ = 0;
    for (int32_t i = 0; i < 8; ++i) differ |= row.Pixel(x + i) ^ colour;
    return differ == 0;
  }
}

// The squared colour distances (blue, green and red) of the four pixels
// from p to the colour seed, as four 32-bit lanes.
inline __m128i FourColourDistances(const uint32_t* p, __m128i seed16) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i colours = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), _mm_set1_epi32(0x00FFFFFF));
  const __m128i lo = _mm_sub_epi16(_mm_unpacklo_epi8(colours, zero), seed16);
  const __m128i hi = _mm_sub_epi16(_mm_unpackhi_epi8(colours, zero), seed16);
  // Per pixel (b² + g², r² + 0), then the pairs added.
  const __m128 ml = _mm_castsi128_ps(_mm_madd_epi16(lo, lo)), mh = _mm_castsi128_ps(_mm_madd_epi16(hi, hi));
  return _mm_add_epi32(_mm_castps_si128(_mm_shuffle_ps(ml, mh, _MM_SHUFFLE(2, 0, 2, 0))),
                       _mm_castps_si128(_mm_shuffle_ps(ml, mh, _MM_SHUFFLE(3, 1, 3, 1))));
}

// Measures the eight pixels from p as measure does, when each measures by
// its colour distance alone (for some kinds only opaque pixels do): true
// when all of them lie within the tolerance, their channel values then in
// values; false (nothing written) otherwise, or when they cannot be
// measured so.
template <class Measure>
inline bool EightJoining(const Measure& measure, const uint32_t* p, uint32_t tolerance, uint8_t* values) {
  if constexpr (!Measure::kAlwaysByColour) {
    if (!measure.OpaqueByColour()) return false;
    const __m128i opaque = _mm_set1_epi32(static_cast<int32_t>(0xFF000000u));
    const __m128i both = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)),
                                       _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 4)));
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(both, opaque), opaque)) != 0xFFFF) return false;
  }
  const __m128i seed16 = _mm_unpacklo_epi8(_mm_set1_epi32(static_cast<int32_t>(measure.seed & 0x00FFFFFFu)),
                                           _mm_setzero_si128());
  alignas(16) uint32_t d[8];
  _mm_store_si128(reinterpret_cast<__m128i*>(d), FourColourDistances(p, seed16));
  _mm_store_si128(reinterpret_cast<__m128i*>(d + 4), FourColourDistances(p + 4, seed16));
  // A distance is at most 3 × 255², so the comparison is signed-safe once
  // the tolerance is held below 2^31.
  const __m128i limit = _mm_set1_epi32(static_cast<int32_t>(std::min<uint32_t>(tolerance, 0x7FFFFFFF)));
  const __m128i over = _mm_or_si128(_mm_cmpgt_epi32(_mm_load_si128(reinterpret_cast<const __m128i*>(d)), limit),
                                    _mm_cmpgt_epi32(_mm_load_si128(reinterpret_cast<const __m128i*>(d + 4)), limit));
  if (_mm_movemask_epi8(over) != 0) return false;
  // CoverageOf: (tolerance − d) × 255 div tolerance, taken in double
  // precision: the quotient is at most 255 and a fraction lies at least
  // 1 / tolerance (≥ 2^−32) from a whole number, far beyond the rounding
  // of the division, so its truncation is the integer quotient (255 for
  // d = 0, as CoverageOf gives it); at least 1.
  if (tolerance == 0) {  // only the seed's own colour joins
    std::memset(values, 255, 8);
    return true;
  }
  const __m128d t = _mm_set1_pd(static_cast<double>(tolerance)), scale = _mm_set1_pd(255.0);
  __m128i quarters[4];
  for (int32_t i = 0; i < 4; ++i) {
    const __m128d dd = _mm_cvtepi32_pd(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(d + 2 * i)));
    quarters[i] = _mm_cvttpd_epi32(_mm_div_pd(_mm_mul_pd(_mm_sub_pd(t, dd), scale), t));
  }
  const __m128i lo = _mm_unpacklo_epi64(quarters[0], quarters[1]), hi = _mm_unpacklo_epi64(quarters[2], quarters[3]);
  const __m128i words = _mm_max_epi16(_mm_packs_epi32(lo, hi), _mm_set1_epi16(1));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(values), _mm_packus_epi16(words, words));
  return true;
}

// Whether none of the sixteen channel values from p is 0 (all visited).
inline bool SixteenVisited(const uint8_t* p) {
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  return _mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_setzero_si128())) == 0;
}

// Whether the eight memo entries from x all hold row y with a value that
// joins (not 0).
inline bool EightKnownJoining(const int32_t* memoRow, const uint8_t* memoValue, int32_t x, int32_t y) {
  const __m128i row = _mm_set1_epi32(y);
  const __m128i differ =
      _mm_or_si128(_mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(memoRow + x)), row),
                   _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(memoRow + x + 4)), row));
  return _mm_movemask_epi8(_mm_cmpeq_epi32(differ, _mm_setzero_si128())) == 0xFFFF && EightVisited(memoValue + x);
}

}  // namespace

template <class Kind>
int32_t CSeedFillCore::TakeSpan(const Kind& kind, TPoint& seed, int32_t& right) {
  const int32_t y = seed.y;
  uint8_t* const out = kind.ChannelRow(y);
  const auto source = kind.SourceRow(y);
  const auto measure = kind.Measure();
  const uint32_t tolerance = Tolerance;
  const bool narrow = tolerance < (1u << 24);
  const int32_t* const memoRow = memoWidth_ > 0 ? MemoRow(y) : nullptr;
  const uint8_t* const memoValue = memoWidth_ > 0 ? MemoValue(y) : nullptr;
  // Tests one pixel and, when it joins, writes its value at once: the walk
  // along the row never looks at a pixel twice, so this is the same as
  // scanning the run first and filling it after.
  auto take = [&](int32_t x) {
    if (out[x] != 0) return false;
    if (memoRow && memoRow[x] == y) {
      const uint8_t v = memoValue[x];
      if (v == 0) return false;
      out[x] = v;
      return true;
    }
    if constexpr (Kind::kBlocks)
      if (kind.Blocked(x, y)) return false;
    const uint32_t d = measure(source.Pixel(x));
    if (d > tolerance) return false;
    out[x] = CoverageOf(d, tolerance, narrow);
    return true;
  };
  // Eight pixels that the neighbour-row scan found joining, none visited,
  // are taken together: their values copied from the memo.
  auto takeEight = [&](int32_t x) {
    if (!memoRow || !NoneVisited(out + x) || !EightKnownJoining(memoRow, memoValue, x, y)) return false;
    std::memcpy(out + x, memoValue + x, 8);
    return true;
  };
  if (!take(seed.x)) return 0;
  int32_t left = seed.x;
  right = seed.x;
  const int32_t last = Bounds.r - 1;
  for (;;) {
    if (last - right >= 8 && takeEight(right + 1))
      right += 8;
    else if (right < last && take(right + 1))
      ++right;
    else
      break;
  }
  for (;;) {
    if (left - Bounds.l >= 8 && takeEight(left - 8))
      left -= 8;
    else if (left > Bounds.l && take(left - 1))
      --left;
    else
      break;
  }
  seed.x = left;
  return right - left + 1;
}

template <class Kind>
bool CSeedFillCore::PushRow(const Kind& kind, int32_t y, int32_t left, int32_t right) {
  if (!(y >= Bounds.t && y < Bounds.b && left >= Bounds.l && left < Bounds.r)) return false;
  const uint8_t* const visited = kind.ChannelRow(y);
  const auto source = kind.SourceRow(y);
  const auto measure = kind.Measure();
  const uint32_t tolerance = Tolerance;
  const bool narrow = tolerance < (1u << 24);
  int32_t* const memoRow = memoWidth_ > 0 ? MemoRow(y) : nullptr;
  uint8_t* const memoValue = memoWidth_ > 0 ? MemoValue(y) : nullptr;
  auto fillable = [&](int32_t x) {
    if (visited[x] != 0) return false;
    if constexpr (Kind::kBlocks)
      if (kind.Blocked(x, y)) {
        if (memoRow) {
          memoRow[x] = y;
          memoValue[x] = 0;
        }
        return false;
      }
    const uint32_t d = measure(source.Pixel(x));
    const bool joins = d <= tolerance;
    if (memoRow) {
      memoRow[x] = y;
      memoValue[x] = joins ? CoverageOf(d, tolerance, narrow) : 0;
    }
    return joins;
  };
  int32_t x = left;
  for (;;) {
    // Past what cannot join; the row the span came from is mostly visited,
    // passed eight values at a time.
    for (;;) {
      while (right - x >= 15 && SixteenVisited(visited + x)) x += 16;
      while (right - x >= 7 && EightVisited(visited + x)) x += 8;
      if (x > right || fillable(x)) break;
      ++x;
    }
    if (x > right) break;
    const int32_t start = x;
    ++x;
    if constexpr (!Kind::kBlocks) {
      // A stretch of the run's first colour measures as that pixel did:
      // eight unvisited pixels of that colour join together.
      const uint32_t colour = source.Pixel(start);
      const uint8_t value = memoRow ? memoValue[start] : 0;
      for (;;) {
        while (right - x >= 7 && NoneVisited(visited + x) && EightOfColour(source, x, colour)) {
          if (memoRow) {
            std::fill_n(memoRow + x, 8, y);
            std::fill_n(memoValue + x, 8, value);
          }
          x += 8;
        }
        // A stretch of varied colours on a flat picture: eight measured at
        // once while all of them join.
        if constexpr (requires { source.Address(x); }) {
          uint8_t values[8];
          while (right - x >= 7 && NoneVisited(visited + x) &&
                 EightJoining(measure, source.Address(x), tolerance, values)) {
            if (memoRow) {
              std::fill_n(memoRow + x, 8, y);
              std::memcpy(memoValue + x, values, 8);
            }
            x += 8;
          }
        }
        if (x > right || !fillable(x)) break;
        ++x;
      }
    } else {
      while (x <= right && fillable(x)) ++x;
    }
    PushSeed({start, y});
  }
  return true;
}

template <class Kind>
void CSeedFillCore::Walk(const Kind& kind) {
  // Bounds holds the seed, so it is not empty. The memory is a help only:
  // without it the walk measures every pixel it takes.
  const int64_t width = int64_t{Bounds.r} - Bounds.l;
  const uint64_t cells = static_cast<uint64_t>(width) * kMemoRows;
  memoWidth_ = 0;
  if (width > 0) {
    memoRows_ = GuardedAllocArray<int32_t>(cells);
    memoValues_ = GuardedAllocArray<uint8_t>(cells);
  }
  if (memoRows_ && memoValues_) {
    std::fill_n(memoRows_.get(), cells, -1);  // no row: Bounds lies at y ≥ 0
    memoWidth_ = static_cast<int32_t>(width);
  }
  TPoint seed;
  while (!Overflow && TakeSeed(seed)) {
    int32_t right = 0;
    if (TakeSpan(kind, seed, right) <= 0) continue;
    PushRow(kind, seed.y - 1, seed.x, right);
    PushRow(kind, seed.y + 1, seed.x, right);
  }
  memoWidth_ = 0;
  memoRows_ = {};
  memoValues_ = {};
}

// ---- the kinds ----

template <class Source>
void TSeedFillPlain<Source>::ClipBounds() {
  const TRasterSize size = source_.Size();
  if (!IntersectLTRB(Bounds, {0, 0, channel_->Width, channel_->Height}) ||
      !IntersectLTRB(Bounds, {0, 0, size.Width, size.Height}))
    Bounds = {};
}

template <class Source>
bool TSeedFillPlain<Source>::SetSeed(const TPoint& seed) {
  SeedColor = source_.Pixel(seed.x, seed.y);
  return true;
}

template <class Source>
void TSeedFillPlain<Source>::DrainQueue() {
  Walk(*this);
}

template <class Source>
bool TSeedFillPlain<Source>::Finish() {
  return FinishChannel(*channel_);
}

template <class Source>
bool TSeedFillAlpha<Source>::SetSeed(const TPoint& seed) {
  const uint32_t colour = this->source_.Pixel(seed.x, seed.y);
  const uint32_t alpha = colour >> 24;
  this->SeedColor = colour;
  TransparentSeed = alpha == 0;
  if (TransparentSeed) return true;
  // A light seed is judged over black, a dark one over white.
  if (GrayOfValue(colour) > 128) BackColor = 0;
  uint32_t over = BackColor;
  BlendPixel(&over, colour, static_cast<int32_t>(alpha));
  this->SeedColor = over;
  return true;
}

template <class Source>
void TSeedFillAlpha<Source>::DrainQueue() {
  this->Walk(*this);
}

template <class Source>
void TSeedFillMasked<Source>::DrainQueue() {
  this->Walk(*this);
}

template class TSeedFillPlain<TSeedLayerSource>;
template class TSeedFillAlpha<TSeedLayerSource>;
template class TSeedFillMasked<TSeedLayerSource>;
template class TSeedFillPlain<TSeedFlatSource>;
template class TSeedFillAlpha<TSeedFlatSource>;
template class TSeedFillMasked<TSeedFlatSource>;

}  // namespace kp
