#include "raster/composite_pyramid.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstring>

#include "raster/banded_ttc.h"
#include "raster/thread_pool.h"

namespace kp {

namespace {

// floor(s / n) for s < 2^16 and 1 ≤ n ≤ 2^16 is s × ceil(2^32 / n) >> 32:
// the product overshoots s / n by less than 2^-16, and a quotient that is
// not whole lies at least 1 / n below the next whole number.
inline uint64_t Reciprocal(uint32_t n) { return ((uint64_t{1} << 32) + n - 1) / n; }
inline uint32_t DivideBy(uint32_t s, uint64_t reciprocal) {
  return static_cast<uint32_t>((s * reciprocal) >> 32);
}

inline uint32_t PackSums(const uint32_t* sums, uint64_t reciprocal) {
  return DivideBy(sums[0], reciprocal) | DivideBy(sums[1], reciprocal) << 8 |
         DivideBy(sums[2], reciprocal) << 16 | DivideBy(sums[3], reciprocal) << 24;
}

// The block of cols × rows pixels from (x, y) summed per channel (bytes
// 0 .. 3) and divided by its count.
uint32_t MeanOfBlock(const TMTC& source, int32_t x, int32_t y, int32_t cols, int32_t rows) {
  uint32_t sums[4] = {0, 0, 0, 0};
  for (int32_t r = 0; r < rows; ++r) {
    const uint8_t* p = reinterpret_cast<const uint8_t*>(PixelAddress32(source, x, y + r));
    for (int32_t c = 0; c < cols * 4; ++c) sums[c & 3] += p[c];
  }
  return PackSums(sums, Reciprocal(static_cast<uint32_t>(cols * rows)));
}

}  // namespace

void ReduceBoxRow(const TMTC& source, int32_t x, int32_t y, int32_t factor, int32_t count,
                  uint32_t* out) {
  if (count <= 0) return;
  const int32_t f = std::clamp(factor, 1, 16);
  const int32_t rows = std::min(f, source.Height - y);
  if (f == 1) {
    std::memcpy(out, PixelAddress32(source, x, y), static_cast<size_t>(count) * 4);
    return;
  }
  // The blocks whole in width, then at most one cut by the right edge.
  const int32_t whole =
      static_cast<int32_t>(std::min<int64_t>(count, (int64_t{source.Width} - x) / f));
  const uint8_t* row[16];
  for (int32_t r = 0; r < rows; ++r)
    row[r] = reinterpret_cast<const uint8_t*>(PixelAddress32(source, 0, y + r));
  if (f == 2 && rows == 2) {
    // Halving, the most common: two blocks from four pixels of each row at
    // a time, without the column sums.
    const uint8_t* a = row[0] + static_cast<size_t>(x) * 4;
    const uint8_t* b = row[1] + static_cast<size_t>(x) * 4;
    const __m128i zero = _mm_setzero_si128();
    int32_t i = 0;
    for (; i + 2 <= whole; i += 2, a += 16, b += 16) {
      const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a));
      const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b));
      const __m128i lo = _mm_add_epi16(_mm_unpacklo_epi8(va, zero), _mm_unpacklo_epi8(vb, zero));
      const __m128i hi = _mm_add_epi16(_mm_unpackhi_epi8(va, zero), _mm_unpackhi_epi8(vb, zero));
      const __m128i sums = _mm_add_epi16(_mm_unpacklo_epi64(lo, hi), _mm_unpackhi_epi64(lo, hi));
      const __m128i mean = _mm_srli_epi16(sums, 2);
      _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(mean, mean));
    }
    for (; i < whole; ++i) out[i] = MeanOfBlock(source, x + 2 * i, y, 2, 2);
    if (whole < count) out[whole] = MeanOfBlock(source, x + 2 * whole, y, 1, 2);
    return;
  }
  // A whole block's count: a power of two makes the division a shift.
  const uint32_t blockCount = static_cast<uint32_t>(rows * f);
  const bool pow2 = (blockCount & (blockCount - 1)) == 0;
  const int32_t shift = __builtin_ctz(blockCount);
  const __m128 half = _mm_set1_ps(0.5f), inverse = _mm_set1_ps(1.0f / static_cast<float>(blockCount));
  // Column sums of the rows, 16 bits a channel (at most 16 × 255), for a
  // chunk of blocks at a time; then the sums of f columns (at most
  // 256 × 255, still 16 bits).
  constexpr int32_t kChunkPixels = 2048;
  alignas(16) uint16_t sums[kChunkPixels * 4 + 8];
  const int32_t perChunk = kChunkPixels / f;
  const __m128i zero = _mm_setzero_si128();
  for (int32_t first = 0; first < whole; first += perChunk) {
    const int32_t n = std::min(perChunk, whole - first);
    const int32_t pixels = n * f;
    const size_t from = (static_cast<size_t>(x) + static_cast<size_t>(first) * f) * 4;
    int32_t p = 0;
    for (; p + 4 <= pixels; p += 4) {
      __m128i lo = zero, hi = zero;
      for (int32_t r = 0; r < rows; ++r) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row[r] + from + p * 4));
        lo = _mm_add_epi16(lo, _mm_unpacklo_epi8(v, zero));
        hi = _mm_add_epi16(hi, _mm_unpackhi_epi8(v, zero));
      }
      _mm_store_si128(reinterpret_cast<__m128i*>(sums + p * 4), lo);
      _mm_store_si128(reinterpret_cast<__m128i*>(sums + p * 4 + 8), hi);
    }
    for (; p < pixels; ++p)
      for (int32_t c = 0; c < 4; ++c) {
        uint16_t s = 0;
        for (int32_t r = 0; r < rows; ++r) s = static_cast<uint16_t>(s + row[r][from + p * 4 + c]);
        sums[p * 4 + c] = s;
      }
    for (int32_t i = 0; i < n; ++i) {
      const uint16_t* column = sums + static_cast<size_t>(i) * f * 4;
      __m128i s = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(column));
      for (int32_t q = 1; q < f; ++q)
        s = _mm_add_epi16(s, _mm_loadl_epi64(reinterpret_cast<const __m128i*>(column + q * 4)));
      if (pow2) {
        s = _mm_srl_epi16(s, _mm_cvtsi32_si128(shift));
      } else {
        // (s + ½) / n in single precision lies strictly between floor(s / n)
        // and the next whole number, nearer to each than the rounding
        // error (s below 2^16, n at most 256): truncated, the quotient.
        const __m128 q = _mm_mul_ps(_mm_add_ps(_mm_cvtepi32_ps(_mm_unpacklo_epi16(s, zero)), half), inverse);
        s = _mm_packs_epi32(_mm_cvttps_epi32(q), zero);
      }
      out[first + i] = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(s, s)));
    }
  }
  if (whole < count) {
    const int32_t left = x + whole * f;
    out[whole] = MeanOfBlock(source, left, y, source.Width - left, rows);
  }
}

// ---- the pyramid --------------------------------------------------------------------------

int32_t TCompositePyramid::MaxLevel() const {
  if (!picture_.Banded() || !picture_.IsValid()) return 0;
  const int32_t bandRows = picture_.BandRows();
  return std::min(kMaxLevel, bandRows > 0 ? __builtin_ctz(static_cast<uint32_t>(bandRows)) : 0);
}

bool TCompositePyramid::MakeLevel(TLevel& level, int32_t factor, int32_t pictureBands) {
  level.factor = factor;
  level.pictureBands = pictureBands;
  level.width = (picture_.Width + factor - 1) / factor;
  level.height = (picture_.Height + factor - 1) / factor;
  level.bandRows = picture_.BandRows() * pictureBands / factor;
  const int32_t tileColumns = kTileColumns * pictureBands;
  level.tileWidth = tileColumns / factor;
  level.tilesAcross = (picture_.Width + tileColumns - 1) / tileColumns;
  const size_t pictureBandCount = static_cast<size_t>(picture_.BandCount());
  const size_t bands =
      (pictureBandCount + static_cast<size_t>(pictureBands) - 1) / static_cast<size_t>(pictureBands);
  level.rows.assign(static_cast<size_t>(level.height), 0);
  level.blocks.clear();
  level.blocks.resize(bands);
  level.colours.assign(bands, 0);
  level.state.assign(bands, kBandUnknown);
  level.fresh.assign(pictureBandCount * static_cast<size_t>(level.tilesAcross), 0);
  level.heldBytes = static_cast<int64_t>(level.rows.size() * sizeof(TRowOffset));
  // The rows are offsets from the picture's base, its shared row of 0,
  // which every row reads until its band is settled.
  level.view.AttachView(level.width, level.height, picture_.Bits, level.rows.data());
  return true;
}

void TCompositePyramid::PointBand(TLevel& level, int32_t band, const uint32_t* row, int32_t step) {
  const int32_t top = band * level.bandRows;
  const int32_t bottom = std::min(top + level.bandRows, level.height);
  for (int32_t y = top; y < bottom; ++y)
    level.rows[static_cast<size_t>(y)] =
        reinterpret_cast<const uint8_t*>(row + static_cast<ptrdiff_t>(y - top) * step) -
        level.view.Bits;
}

bool TCompositePyramid::SettleBand(TLevel& level, int32_t band) {
  const int32_t top = band * level.bandRows;
  const int32_t rows = std::min(top + level.bandRows, level.height) - top;
  const uint64_t bandBytes = static_cast<uint64_t>(rows) * static_cast<uint64_t>(level.width) * 4;
  GuardedPtr<uint32_t>& block = level.blocks[static_cast<size_t>(band)];
  uint8_t& state = level.state[static_cast<size_t>(band)];
  // The picture's bands under it, each held or one colour.
  const int32_t firstBand = band * level.pictureBands;
  const int32_t endBand = std::min(firstBand + level.pictureBands, picture_.BandCount());
  const int32_t pictureTop = firstBand * picture_.BandRows();
  const uint32_t colour = picture_.GetPixel(0, pictureTop);
  bool uniform = true;
  for (int32_t b = firstBand; b < endBand && uniform; ++b)
    uniform = !picture_.BandHeld(b) && picture_.GetPixel(0, b * picture_.BandRows()) == colour;
  if (uniform) {
    // One colour: the level's band is that colour, its mean.
    if (state == kBandUniform && level.colours[static_cast<size_t>(band)] == colour) return true;
    // The picture's band reads a shared row of its colour, as wide as the
    // picture: the level's band reads it too.
    if (block) {
      block.reset();
      level.heldBytes -= static_cast<int64_t>(bandBytes);
    }
    PointBand(level, band, PixelAddress32(picture_, 0, pictureTop), 0);
    level.colours[static_cast<size_t>(band)] = colour;
    state = kBandUniform;
    return true;
  }
  if (state != kBandHeld) {
    block = GuardedAllocArray<uint32_t>(bandBytes / 4);
    if (!block) return false;
    level.heldBytes += static_cast<int64_t>(bandBytes);
    PointBand(level, band, block.get(), level.width);
    for (int32_t b = firstBand; b < endBand; ++b)
      std::fill_n(level.fresh.data() + static_cast<size_t>(b) * level.tilesAcross, level.tilesAcross, uint8_t{0});
    state = kBandHeld;
  }
  return true;
}

const TMTC* TCompositePyramid::Level(int32_t k, TRectXYWH rect) {
  if (k < 1 || k > MaxLevel()) return nullptr;
  TLevel& level = levels_[k - 1];
  if (level.width == 0 && !MakeLevel(level, 1 << k, 1)) return nullptr;
  return Update(level, &rect, 1);
}

const TMTC* TCompositePyramid::Level(int32_t k, const std::vector<TRectXYWH>& rects) {
  if (k < 1 || k > MaxLevel()) return nullptr;
  TLevel& level = levels_[k - 1];
  if (level.width == 0 && !MakeLevel(level, 1 << k, 1)) return nullptr;
  return Update(level, rects.data(), rects.size());
}

const TMTC* TCompositePyramid::BoxLevel(int32_t factor, TRectXYWH rect) {
  // Three of the picture's bands hold whole blocks of 3 and 6 where a band
  // has an even number of rows, of 12 where it has a multiple of 4.
  for (int32_t i = 0; i < 3; ++i) {
    if (kBoxFactors[i] != factor) continue;
    if (MaxLevel() < (factor == 12 ? 2 : 1)) return nullptr;
    TLevel& level = boxes_[i];
    if (level.width == 0 && !MakeLevel(level, factor, kBoxBands)) return nullptr;
    return Update(level, &rect, 1);
  }
  return nullptr;
}

const TMTC* TCompositePyramid::Update(TLevel& level, const TRectXYWH* rects, size_t count) {
  // The runs of tiles to compute: band, first and last tile.
  struct TRun {
    int32_t band, first, last;
  };
  std::vector<TRun> runs;
  const int32_t pictureBands = picture_.BandCount();
  // A band's tile is up to date where each of its picture bands marks it so.
  auto isFresh = [&](int32_t band, int32_t tile) {
    const int32_t first = band * level.pictureBands;
    const int32_t end = std::min(first + level.pictureBands, pictureBands);
    for (int32_t b = first; b < end; ++b)
      if (!level.fresh[static_cast<size_t>(b) * level.tilesAcross + tile]) return false;
    return true;
  };
  for (size_t i = 0; i < count; ++i) {
    TRectXYWH rect = rects[i];
    if (!level.view.ClipXYWH(rect)) continue;
    const int32_t firstTile = rect.x / level.tileWidth;
    const int32_t lastTile = (rect.x + rect.w - 1) / level.tileWidth;
    const int32_t lastBand = (rect.y + rect.h - 1) / level.bandRows;
    for (int32_t band = rect.y / level.bandRows; band <= lastBand; ++band) {
      if (!SettleBand(level, band)) return nullptr;
      if (level.state[static_cast<size_t>(band)] != kBandHeld) continue;
      for (int32_t tile = firstTile; tile <= lastTile; ++tile) {
        if (isFresh(band, tile)) continue;
        if (!runs.empty() && runs.back().band == band && runs.back().last == tile - 1)
          runs.back().last = tile;
        else
          runs.push_back({band, tile, tile});
      }
    }
  }
  // Rects that share bands asked for some tiles twice: each run once.
  if (count > 1) {
    std::sort(runs.begin(), runs.end(),
              [](const TRun& a, const TRun& b) { return a.band != b.band ? a.band < b.band : a.first < b.first; });
    size_t kept = 0;
    for (const TRun& run : runs) {
      if (kept > 0 && runs[kept - 1].band == run.band && run.first <= runs[kept - 1].last + 1)
        runs[kept - 1].last = std::max(runs[kept - 1].last, run.last);
      else
        runs[kept++] = run;
    }
    runs.resize(kept);
  }
  // Each run writes its band's rows alone.
  const int32_t factor = level.factor;
  ParallelBands(0, static_cast<int32_t>(runs.size()), 1, [&](int32_t first, int32_t last) {
    for (int32_t i = first; i < last; ++i) {
      const TRun& run = runs[static_cast<size_t>(i)];
      const int32_t x0 = run.first * level.tileWidth;
      const int32_t x1 = std::min((run.last + 1) * level.tileWidth, level.width);
      const int32_t top = run.band * level.bandRows;
      const int32_t bottom = std::min(top + level.bandRows, level.height);
      for (int32_t y = top; y < bottom; ++y)
        ReduceBoxRow(picture_, x0 * factor, y * factor, factor, x1 - x0, PixelAddress32(level.view, x0, y));
      const int32_t firstBand = run.band * level.pictureBands;
      const int32_t endBand = std::min(firstBand + level.pictureBands, pictureBands);
      for (int32_t b = firstBand; b < endBand; ++b) {
        uint8_t* fresh = level.fresh.data() + static_cast<size_t>(b) * level.tilesAcross;
        std::fill(fresh + run.first, fresh + run.last + 1, uint8_t{1});
      }
    }
  });
  return &level.view;
}

void TCompositePyramid::Invalidate(TRectXYWH rect) {
  if (!picture_.ClipXYWH(rect)) return;
  const int32_t bandRows = picture_.BandRows();
  if (bandRows <= 0) return;
  const int32_t firstBand = rect.y / bandRows, lastBand = (rect.y + rect.h - 1) / bandRows;
  auto mark = [&](TLevel& level) {
    if (level.width == 0) return;
    const int32_t tileColumns = level.tileWidth * level.factor;
    const int32_t firstTile = rect.x / tileColumns, lastTile = (rect.x + rect.w - 1) / tileColumns;
    const int32_t bands = static_cast<int32_t>(level.fresh.size() / static_cast<size_t>(level.tilesAcross));
    for (int32_t band = firstBand; band <= lastBand && band < bands; ++band) {
      uint8_t* fresh = level.fresh.data() + static_cast<size_t>(band) * level.tilesAcross;
      std::fill(fresh + firstTile, fresh + std::min(lastTile + 1, level.tilesAcross), uint8_t{0});
    }
  };
  for (TLevel& level : levels_) mark(level);
  for (TLevel& level : boxes_) mark(level);
}

void TCompositePyramid::ClearLevel(TLevel& level) {
  level.view.Init();
  level.factor = 0;
  level.pictureBands = 1;
  level.width = level.height = level.bandRows = level.tilesAcross = level.tileWidth = 0;
  level.rows = decltype(level.rows)();
  level.blocks = decltype(level.blocks)();
  level.colours = decltype(level.colours)();
  level.state = decltype(level.state)();
  level.fresh = decltype(level.fresh)();
  level.heldBytes = 0;
}

void TCompositePyramid::Release() {
  for (TLevel& level : levels_) ClearLevel(level);
  for (TLevel& level : boxes_) ClearLevel(level);
}

int64_t TCompositePyramid::HeldBytes() const {
  int64_t bytes = 0;
  for (const TLevel& level : levels_) bytes += level.heldBytes;
  for (const TLevel& level : boxes_) bytes += level.heldBytes;
  return bytes;
}

}  // namespace kp
