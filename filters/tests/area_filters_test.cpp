#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "filters/area_filters.h"
#include "filters/drivers.h"
#include "filters/walk.h"
#include "raster/memory.h"
#include "raster/thread_pool.h"
#include "testing/raster/fake_host.h"
#include "testing/filters/filter_layer.h"

using namespace kp;
using kp::testing::FilterLayer;
using kp::testing::NoisePixel;

namespace {

const std::vector<TRectLTRB> kClips = {{0, 0, 9, 7},   {10, 4, 40, 31}, {3, 20, 17, 21},
                                       {30, 0, 31, 31}, {0, 12, 40, 15}, {31, 23, 40, 31}};

// A 40 × 31 layer of noise under a soft elliptical mask.
void MakeMasked(FilterLayer& f, uint32_t seed) {
  f.Make(40, 31, [seed](int32_t x, int32_t y) { return NoisePixel(seed, x, y); });
  f.SetMask(kp::testing::SoftEllipse(40, 31));
}

}  // namespace

// ---- halftone --------------------------------------------------------------------------------------

TEST(Halftone, AnyPartOfTheAreaGetsThePixelsOfTheWholeRun) {
  fakes::ScopedFakeHost host;
  FilterLayer f;
  MakeMasked(f, 21);
  for (int32_t dot : {3, 8}) {
    SFltHalftone r;
    r.Dot = dot;
    r.RedAngle = 15;
    r.GreenAngle = 75;
    r.BlueAngle = -100;
    EXPECT_TRUE(kp::testing::PreviewsMatchFullRun(f, Flt4Halftone, &r, SFltHalftone::kSize, kClips)) << dot;
  }
}

TEST(Halftone, WhiteTakesNoInkAndNegativeAnglesTurnByAQuarter) {
  fakes::ScopedFakeHost host;
  FilterLayer f;
  f.Make(30, 30, [](int32_t, int32_t y) { return y < 15 ? 0xFFFFFFFFu : 0x80FFFFFFu; });
  SFltHalftone r;
  ASSERT_TRUE(Flt4Halftone(f.ctx, &r, SFltHalftone::kSize));
  EXPECT_TRUE(f.Unchanged());

  // A negative angle turns a quarter up: −100 is drawn as −10, that is as
  // 350; −10 itself as 80 (the same lattice, walked from another side).
  f.Make(240, 200, [](int32_t x, int32_t y) { return NoisePixel(8, x / 3, y / 3) | 0xFF000000u; });
  r.Dot = 3;
  std::vector<uint32_t> results[3];
  const int32_t angles[3] = {-100, 350, -10};
  for (int i = 0; i < 3; ++i) {
    f.Restore();
    r.RedAngle = r.GreenAngle = r.BlueAngle = angles[i];
    ASSERT_TRUE(Flt4Halftone(f.ctx, &r, SFltHalftone::kSize));
    results[i] = f.Pixels();
  }
  EXPECT_EQ(results[0], results[1]);
  EXPECT_NE(results[0], results[2]);
}

TEST(Halftone, ADotOverBlackInksAFullDiscWithAOnePixelEdge) {
  TMTC black(40, 40), white(40, 40), target(40, 40);
  black.Fill(0xFF000000u);
  white.Fill(0xFFFFFFFFu);
  const TRectLTRB all{0, 0, 40, 40};
  constexpr int32_t kDot = 6;
  int32_t ink[256];
  for (int32_t i = 0; i < 256; ++i) ink[i] = kDot * i;
  const float cx = 19.3f, cy = 20.0f;
  for (int32_t channel = 0; channel < 3; ++channel) {
    target.Fill(0xFFFFFFFFu);
    HalftoneDotRaster(target, channel, all, kDot, cy, cx, white, ink, all);
    for (int32_t y = 0; y < 40; ++y)
      for (int32_t x = 0; x < 40; ++x) ASSERT_EQ(target.GetPixel(x, y), 0xFFFFFFFFu);
    HalftoneDotRaster(target, channel, all, kDot, cy, cx, black, ink, all);
    int32_t full = 0;
    for (int32_t y = 0; y < 40; ++y)
      for (int32_t x = 0; x < 40; ++x) {
        const double tx = std::fabs(x - double{cx}) - 0.5, ty = std::fabs(y - double{cy}) - 0.5;
        const double d = std::sqrt(tx * tx + ty * ty);
        const uint32_t p = target.GetPixel(x, y), v = (p >> (8 * channel)) & 255;
        ASSERT_EQ(p | (0xFFu << (8 * channel)), 0xFFFFFFFFu) << "another channel changed";
        if (d <= kDot - 1.0) {
          ASSERT_EQ(v, 0u) << x << ", " << y;
          ++full;
        } else if (d >= kDot) {
          ASSERT_EQ(v, 255u) << x << ", " << y;
        }
      }
    EXPECT_GT(full, 60);  // about π × 5² pixels
  }
}

TEST(Halftone, WithoutMemoryForItsRasterItPaintsTheLayer) {
  fakes::ScopedFakeHost host;
  FilterLayer f;
  MakeMasked(f, 23);
  SFltHalftone r;
  r.Dot = 5;
  ASSERT_TRUE(Flt4Halftone(f.ctx, &r, SFltHalftone::kSize));
  const std::vector<uint32_t> withRaster = f.Pixels();
  f.Restore();
  {
    // Room for a tile (4 KiB), not for a raster over the work rectangle.
    ScopedMemoryLimits limits(uint64_t{4096});
    ASSERT_TRUE(Flt4Halftone(f.ctx, &r, SFltHalftone::kSize));
  }
  for (int32_t y = 0; y < f.Height(); ++y)
    for (int32_t x = 0; x < f.Width(); ++x) {
      const uint32_t a = withRaster[size_t(y * f.Width() + x)], b = f.At(x, y);
      const int32_t cov = f.Coverage(x, y);
      if (cov == 0 || cov == 255) {
        ASSERT_EQ(a, b) << x << ", " << y;
      } else {
        for (int shift = 0; shift < 32; shift += 8)
          ASSERT_NEAR(int((a >> shift) & 255), int((b >> shift) & 255), 1) << x << ", " << y;
      }
    }
}

// ---- mosaic --------------------------------------------------------------------------------------

TEST(Mosaic, CellsLieOnMultiplesOfTheirSideAndAverageTheirWholeSquare) {
  fakes::ScopedFakeHost host;
  FilterLayer f;
  f.Make(32, 32, [](int32_t x, int32_t y) { return NoisePixel(5, x, y) | 0x10000000u; });
  // The affected rectangle 5..29 × 3..24: cells of 4 straddle its left and
  // top edges and are cut at its right and bottom.
  f.SetMask([](int32_t x, int32_t y) -> uint8_t { return x >= 5 && x < 30 && y >= 3 && y < 25 ? 255 : 0; });
  SFltMosaic r;
  r.Cell = 4;
  r.KeepAlpha = 1;
  ASSERT_TRUE(Flt4Mosaic(f.ctx, &r, SFltMosaic::kSize));
  for (int32_t y = 3; y < 25; ++y)
    for (int32_t x = 5; x < 30; ++x) {
      const int32_t l = x / 4 * 4, t = y / 4 * 4;
      uint32_t want;
      AverageColor(want, f.work.Image, {l, t, std::min(l + 4, 30), std::min(t + 4, 25)});
      ASSERT_EQ(f.At(x, y), (want & 0x00FFFFFFu) | (f.Before(x, y) & 0xFF000000u)) << x << ", " << y;
    }
  // Outside the mask nothing moved.
  EXPECT_EQ(f.At(4, 10), f.Before(4, 10));
  EXPECT_EQ(f.At(10, 2), f.Before(10, 2));
}

// Every covered pixel takes its cell's AverageColor: cells narrower and
// wider than eight pixels, cut at the layer's right and bottom edges,
// rows and whole cells without alpha, faint alphas, masked and not, the
// alpha kept and not; rows of cells across rows of tiles; pictures without
// a transparent cell (whole tile rows replaced); one thread and four.
TEST(Mosaic, EveryPixelTakesItsCellsAverageColour) {
  fakes::ScopedFakeHost host;
  struct TCase {
    int32_t w, h, cell;
    bool masked, opaque = false;
  } cases[] = {{23, 17, 2, false}, {41, 29, 3, true},    {70, 45, 8, false},
               {70, 45, 8, true},  {53, 38, 13, true},   {37, 300, 255, false},
               // Rows of cells across rows of tiles, cells across tiles.
               {100, 97, 3, false}, {130, 75, 7, true}, {45, 70, 12, false}, {77, 41, 4, false},
               // No transparent cell: the colours replace whole tile rows.
               {96, 70, 8, false, true}, {100, 40, 5, false, true}, {90, 66, 2, true, true}};
  for (const TCase& k : cases)
    for (const uint8_t keep : {0, 1}) {
      // One thread walks every row of tiles in one band, four split them.
      const int32_t threads = keep ? 1 : 4;
      ScopedThreadCount forced(threads);
      SCOPED_TRACE(::testing::Message() << k.w << " x " << k.h << " cell " << k.cell << (k.masked ? " masked" : "")
                                        << (k.opaque ? " opaque" : "") << (keep ? " keep" : "") << ", " << threads
                                        << " threads");
      FilterLayer f;
      f.Make(k.w, k.h, [&k](int32_t x, int32_t y) -> uint32_t {
        const uint32_t p = NoisePixel(43, x, y);
        if (k.opaque) return y % 3 == 0 ? (p & 0x03FFFFFFu) | 0x01000000u : p | 0x01000000u;
        if (y % 11 == 5 || (x / 9 + y / 9) % 7 == 3) return p & 0x00FFFFFFu;  // transparent rows and squares
        return y % 3 == 0 ? (p & 0x03FFFFFFu) : p;                             // faint rows
      });
      if (k.masked) f.SetMask(kp::testing::SoftEllipse(k.w, k.h));
      SFltMosaic r;
      r.Cell = k.cell;
      r.KeepAlpha = keep;
      f.Restore();
      f.Bind();
      ASSERT_TRUE(Flt4Mosaic(f.ctx, &r, SFltMosaic::kSize));
      const TRectLTRB& A = f.ctx.AffectedRect;
      for (int32_t y = 0; y < f.Height(); ++y)
        for (int32_t x = 0; x < f.Width(); ++x) {
          uint32_t want = f.Before(x, y);
          if (const int32_t cov = f.Coverage(x, y)) {
            const int32_t l = x / k.cell * k.cell, t = y / k.cell * k.cell;
            uint32_t m;
            AverageColor(m, f.work.Image, {l, t, std::min(l + k.cell, A.r), std::min(t + k.cell, A.b)});
            keep ? BlendPixel(&want, m, cov) : BlendPixelLerpAlpha(&want, m, cov);
          }
          ASSERT_EQ(f.At(x, y), want) << x << ", " << y;
        }
    }
}

// Before a walk by rows of tiles, exactly the tiles with a covered pixel in
// the work rectangle get memory (under a mask they are found on the thread
// pool), on one thread and on four.
TEST(TileRowWalk, TilesWithACoveredPixelGetMemoryFirst) {
  fakes::ScopedFakeHost host;
  for (const bool masked : {false, true})
    for (const int32_t threads : {1, 4}) {
      SCOPED_TRACE(::testing::Message() << (masked ? "masked" : "whole") << ", " << threads << " threads");
      ScopedThreadCount forced(threads);
      FilterLayer f;
      // Whole tiles of one colour: none has memory after the compaction.
      f.Make(160, 128, [](int32_t, int32_t) { return 0x80402010u; });
      if (masked) f.SetMask(kp::testing::SoftEllipse(160, 128));
      TRectLTRB clip{20, 7, 150, 121};
      f.Bind(&clip);
      f.layer->Pixels->CompactTiles();
      ASSERT_EQ(f.layer->Pixels->AllocatedTileCount(), 0);
      const TRectLTRB w = f.ctx.WorkRect;
      {
        CBlockImage::TOperation operation(*f.layer->Pixels);
        filter_walk::AllocCoveredTiles(f.ctx);
      }
      for (int32_t ty = 0; ty < 128; ty += kLayerTileSize)
        for (int32_t tx = 0; tx < 160; tx += kLayerTileSize) {
          bool covered = false;
          for (int32_t y = std::max(ty, w.t); y < std::min(ty + kLayerTileSize, w.b); ++y)
            for (int32_t x = std::max(tx, w.l); x < std::min(tx + kLayerTileSize, w.r); ++x)
              covered |= f.Coverage(x, y) != 0;
          const TBlockTile* tile = f.layer->Pixels->TileAtPixel(tx, ty);
          ASSERT_NE(tile, nullptr);
          EXPECT_EQ(tile->Allocated(), covered) << tx << ", " << ty;
        }
    }
}

// A row's means join the cells' totals as AverageColor adds them (the
// quotient in long double, the sum rounded to float), whatever the cell's
// place among the four made at once: sums whose exact value lies halfway
// between two floats (a double sum falls to the other side of them), cells
// without alpha (left alone), large and small totals.
TEST(Mosaic, RowMeansJoinTheTotalsAsTheAverageColourAddsThem) {
  struct TCase {
    float total;
    uint32_t sum, alpha;
  };
  std::vector<TCase> cases = {
      {0x1.66ebb4p+4f, 151929, 1836},   {0x1.8211b2p+4f, 571590, 15660}, {0x1.65898cp+5f, 697314, 3749},
      {0x1.d8b49p+3f, 69993, 308},      {0x1.d8ba9cp+5f, 5343062, 31424}, {0.0f, 0, 0},
      {12.5f, 0, 0},                    {0.0f, 255u * 65025u, 65025},     {0.0f, 1, 65025},
      {65000.0f, 3, 7},                 {0.0f, 0, 1},                     {1.0f, 77, 1},
  };
  uint32_t seed = 99;
  auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
  for (int i = 0; i < 40; ++i) {
    const uint32_t alpha = i % 9 == 4 ? 0 : 1 + next() % 65025;
    cases.push_back({static_cast<float>(next() % 100000) / 7.0f, alpha ? next() % (255 * alpha + 1) : 0, alpha});
  }
  // Every case at each of the four places of a group, and in the tail.
  for (int32_t shift = 0; shift < 5; ++shift) {
    const int32_t count = static_cast<int32_t>(cases.size()) + shift, stride = count + 3;
    std::vector<uint32_t> sums(4 * size_t(stride));
    std::vector<float> totals(3 * size_t(stride));
    std::vector<uint64_t> alphas(size_t(stride), 1000);
    for (int32_t i = 0; i < count; ++i) {
      const TCase& k = cases[size_t((i + shift) % int32_t(cases.size()))];
      for (int32_t ch = 0; ch < 3; ++ch) {
        // The three channels each at another case's sum of the same alpha.
        sums[size_t(ch * stride + i)] = ch == 0 ? k.sum : (k.sum + 977u * ch) % (255 * k.alpha + 1);
        totals[size_t(ch * stride + i)] = k.total;
      }
      sums[size_t(3 * stride + i)] = k.alpha;
    }
    const std::vector<float> before = totals;
    MosaicAddRowMeans(sums.data(), totals.data(), alphas.data(), count, stride);
    for (int32_t i = 0; i < count; ++i) {
      const uint32_t alpha = sums[size_t(3 * stride + i)];
      EXPECT_EQ(alphas[size_t(i)], 1000u + alpha) << i;
      for (int32_t ch = 0; ch < 3; ++ch) {
        const size_t at = size_t(ch * stride + i);
        const float want = alpha == 0 ? before[at]
                                      : static_cast<float>(before[at] + static_cast<long double>(sums[at]) / alpha);
        EXPECT_EQ(totals[at], want) << "shift " << shift << " cell " << i << " channel " << ch << ": "
                                    << before[at] << " + " << sums[at] << " / " << alpha;
      }
    }
  }
}

TEST(Mosaic, AnyPartOfTheAreaGetsThePixelsOfTheWholeRun) {
  fakes::ScopedFakeHost host;
  FilterLayer f;
  MakeMasked(f, 31);
  for (int32_t cell : {2, 7, 255}) {
    SFltMosaic r;
    r.Cell = cell;
    EXPECT_TRUE(kp::testing::PreviewsMatchFullRun(f, Flt4Mosaic, &r, SFltMosaic::kSize, kClips)) << cell;
  }
}

// ---- median ----------------------------------------------------------------------------------------

namespace {

// The median as the two-ended search states it, from the window's values.
uint32_t SearchFromBothEnds(const std::vector<uint32_t>& values, uint32_t threshold) {
  if (threshold == 0) return 0;
  uint32_t bins[256] = {};
  for (uint32_t v : values) ++bins[v];
  uint32_t low = 0, high = 0;
  for (uint32_t e = 0; e < 256; ++e) {
    if ((low += bins[e]) >= threshold) return e;
    if ((high += bins[255 - e]) >= threshold) return 255 - e;
  }
  return 0;
}

uint32_t ReferenceMedian(const TMTC& source, int32_t x, int32_t y, int32_t r) {
  std::vector<uint32_t> channel[4];
  for (int32_t j = -r; j <= r; ++j)
    for (int32_t i = -r; i <= r; ++i) {
      const uint32_t p = source.GetPixelClamped(x + i, y + j);
      channel[3].push_back(p >> 24);
      if (p >> 24)
        for (int c = 0; c < 3; ++c) channel[c].push_back((p >> (8 * c)) & 255);
    }
  const uint32_t n = static_cast<uint32_t>(channel[3].size()), visible = static_cast<uint32_t>(channel[0].size());
  uint32_t out = SearchFromBothEnds(channel[3], n / 2 + 1) << 24;
  for (int c = 0; c < 3; ++c) out |= SearchFromBothEnds(channel[c], visible / 2 + visible % 2) << (8 * c);
  return out;
}

}  // namespace

TEST(Median, EveryPixelIsTheTwoEndedMedianOfItsWindow) {
  fakes::ScopedFakeHost host;
  // Wider than a strip of columns, so that strips meet inside.
  FilterLayer f;
  f.Make(300, 14, [](int32_t x, int32_t y) {
    // Few distinct values, so that ties and even counts come up.
    const uint32_t p = NoisePixel(17, x / 2, y);
    return p & 0xE0E0E0E0u;
  });
  f.SetMask([](int32_t x, int32_t y) -> uint8_t {
    return static_cast<uint8_t>((x * 7 + y * 13) % 5 == 0 ? 0 : 255 - x % 3 * 60);
  });
  for (int32_t radius : {1, 2, 5}) {
    for (uint8_t keep : {0, 1}) {
      SFltMedian r;
      r.Radius = static_cast<uint8_t>(radius);
      r.KeepAlpha = keep;
      f.Restore();
      f.Bind();
      ASSERT_TRUE(Flt4Median(f.ctx, &r, SFltMedian::kSize));
      for (int32_t y = 0; y < f.Height(); ++y)
        for (int32_t x = 0; x < f.Width(); ++x) {
          uint32_t want = f.Before(x, y);
          if (const int32_t cov = f.Coverage(x, y)) {
            const uint32_t m = ReferenceMedian(f.work.Image, x, y, radius);
            keep ? BlendPixel(&want, m, cov) : BlendPixelLerpAlpha(&want, m, cov);
          }
          ASSERT_EQ(f.At(x, y), want) << "radius " << radius << " at " << x << ", " << y;
        }
    }
  }
}

TEST(Median, UniformTransparentAndEvenWindows) {
  fakes::ScopedFakeHost host;
  FilterLayer f;
  SFltMedian r;
  r.KeepAlpha = 1;  // so that a transparent result still shows its colour
  f.Make(6, 5, [](int32_t, int32_t) { return 0xC0336699u; });
  ASSERT_TRUE(Flt4Median(f.ctx, &r, SFltMedian::kSize));
  EXPECT_TRUE(f.Unchanged());
  f.Make(6, 5, [](int32_t, int32_t) { return 0x00336699u; });
  ASSERT_TRUE(Flt4Median(f.ctx, &r, SFltMedian::kSize));
  EXPECT_EQ(f.At(3, 2), 0x00000000u);

  // Four visible pixels (the corners) in the 3 × 3 window of (1, 1): their
  // blues 10, 20, 200, 210 give the lower middle (20 lies nearer 0 than 200
  // to 255); greens 40, 50, 240, 250 the upper (240 is nearer 255); reds
  // 100, 110, 145, 155 tie (both 110 steps in) and take the lower.
  const uint32_t visible[4] = {MakeBGRA(10, 40, 100, 255), MakeBGRA(200, 240, 145, 255),
                               MakeBGRA(20, 250, 110, 255), MakeBGRA(210, 50, 155, 255)};
  f.Make(3, 3, [&](int32_t x, int32_t y) -> uint32_t {
    const int32_t i = y * 3 + x;
    return i == 0 ? visible[0] : i == 2 ? visible[1] : i == 6 ? visible[2] : i == 8 ? visible[3] : 0x00FFFFFFu;
  });
  ASSERT_TRUE(Flt4Median(f.ctx, &r, SFltMedian::kSize));
  EXPECT_EQ(f.At(1, 1) & 0x00FFFFFFu, MakeBGRA(20, 240, 110, 0));
}

// The sorting networks of radius 1 and 2 against the histograms on noise
// with transparent and faint pixels, few distinct values (ties, even
// counts), narrow and wide layers (edges repeated on both sides), masked
// and not; and on pictures without a transparent pixel (the windows' bytes
// taken whole) or with a few, over one or several rows and columns of tiles.
TEST(Median, SmallWindowsGiveTheHistogramsBytes) {
  fakes::ScopedFakeHost host;
  struct TShape {
    int32_t w, h;
    uint32_t keepBits, setBits;
    bool holes;  // a few transparent pixels among the visible ones
  } shapes[] = {{1, 1, 0xFFFFFFFFu, 0, false},           {3, 2, 0xFFFFFFFFu, 0, false},
                {37, 23, 0xFFFFFFFFu, 0, false},         {70, 41, 0xC0E0E0C0u, 0, false},
                {1, 1, 0xFFFFFFFFu, 0x01000000u, false}, {45, 19, 0xFFFFFFFFu, 0x01000000u, false},
                {83, 17, 0xC0E0E0C0u, 0x01000000u, true},
                // One column, one row, and several rows and columns of tiles
                // with a part tile at the right and the bottom.
                {1, 70, 0xFFFFFFFFu, 0x01000000u, false}, {70, 1, 0xFFFFFFFFu, 0x01000000u, false},
                {97, 70, 0xFFFFFFFFu, 0x01000000u, false}, {97, 70, 0xC0E0E0C0u, 0x01000000u, true}};
  for (const TShape& shape : shapes)
    for (const bool masked : {false, true}) {
      FilterLayer f;
      f.Make(shape.w, shape.h, [&](int32_t x, int32_t y) {
        const uint32_t p = (NoisePixel(29, x, y) & shape.keepBits) | shape.setBits;
        return shape.holes && (x * 31 + y * 17) % 97 == 0 ? p & 0x00FFFFFFu : p;
      });
      if (masked) f.SetMask(kp::testing::SoftEllipse(shape.w, shape.h));
      for (const uint8_t radius : {1, 2}) {
        SCOPED_TRACE(::testing::Message() << shape.w << " x " << shape.h << (shape.setBits ? " visible" : "") << (shape.holes ? " holes" : "")
                                          << (masked ? " masked" : "") << ", radius "
                                          << int{radius});
        SFltMedian r;
        r.Radius = radius;
        f.Restore();
        f.Bind();
        if (!CheckFltContext(f.ctx)) continue;  // a mask without content
        ASSERT_TRUE(Flt4MedianByHistograms(f.ctx, &r, SFltMedian::kSize));
        const std::vector<uint32_t> want = f.Pixels();
        f.Restore();
        f.Bind();
        ASSERT_TRUE(Flt4Median(f.ctx, &r, SFltMedian::kSize));
        ASSERT_EQ(f.Pixels(), want);
      }
    }
}

// Radius 1 in AVX-512 vectors (where the processor has them) against the
// narrower ones, on visible noise with a few transparent pixels, a width
// that leaves a part vector and part tiles, with and without a mask.
TEST(Median, RadiusOneGivesTheSameBytesInEveryVectorWidth) {
  if (!__builtin_cpu_supports("avx512f") || !__builtin_cpu_supports("avx512bw")) GTEST_SKIP();
  fakes::ScopedFakeHost host;
  for (const bool masked : {false, true}) {
    FilterLayer f;
    f.Make(301, 67, [](int32_t x, int32_t y) {
      const uint32_t p = NoisePixel(31, x, y) | 0x01000000u;
      return (x * 31 + y * 17) % 211 == 0 ? p & 0x00FFFFFFu : p;
    });
    if (masked) f.SetMask(kp::testing::SoftEllipse(301, 67));
    SFltMedian r;
    r.Radius = 1;
    std::vector<uint32_t> bytes[2];
    for (const int32_t width : {32, 64}) {
      f.Restore();
      f.Bind();
      ASSERT_TRUE(Flt4MedianIn(width, f.ctx, &r, SFltMedian::kSize));
      bytes[width / 64] = f.Pixels();
    }
    EXPECT_EQ(bytes[0], bytes[1]) << (masked ? "masked" : "whole layer");
  }
}

// Radius 2 with AVX-512's registers (where the processor has them)
// against AVX2's, on visible noise with a few transparent pixels (in some
// rows only, so that rows without one skip asking), a width that leaves a
// part vector and part tiles, with and without a mask.
TEST(Median, RadiusTwoGivesTheSameBytesWithAvx512Registers) {
  if (!__builtin_cpu_supports("avx512bw") || !__builtin_cpu_supports("avx512vl")) GTEST_SKIP();
  fakes::ScopedFakeHost host;
  for (const bool masked : {false, true}) {
    FilterLayer f;
    f.Make(301, 67, [](int32_t x, int32_t y) {
      const uint32_t p = NoisePixel(37, x, y) | 0x01000000u;
      return y % 9 == 4 && (x * 31 + y * 17) % 53 == 0 ? p & 0x00FFFFFFu : p;
    });
    if (masked) f.SetMask(kp::testing::SoftEllipse(301, 67));
    SFltMedian r;
    r.Radius = 2;
    std::vector<uint32_t> bytes[2];
    for (const int32_t width : {32, 64}) {
      f.Restore();
      f.Bind();
      ASSERT_TRUE(Flt4MedianIn(width, f.ctx, &r, SFltMedian::kSize));
      bytes[width / 64] = f.Pixels();
    }
    EXPECT_EQ(bytes[0], bytes[1]) << (masked ? "masked" : "whole layer");
    f.Restore();
    f.Bind();
    ASSERT_TRUE(Flt4MedianByHistograms(f.ctx, &r, SFltMedian::kSize));
    EXPECT_EQ(f.Pixels(), bytes[1]) << (masked ? "masked" : "whole layer");
  }
}

TEST(Median, AnyPartOfTheAreaGetsThePixelsOfTheWholeRun) {
  fakes::ScopedFakeHost host;
  FilterLayer f;
  MakeMasked(f, 41);
  for (uint8_t radius : {1, 3, 100}) {
    SFltMedian r;
    r.Radius = radius;
    EXPECT_TRUE(kp::testing::PreviewsMatchFullRun(f, Flt4Median, &r, SFltMedian::kSize, kClips)) << int{radius};
  }
}

// A large window spends most of its time gathering the windows' histograms
// before it writes a row: that pass steps the bar and asks whether to stop
// at every row of every strip, as the writing does at every row, so the bar
// moves from the start and a Cancel is heard within a row. Asked on any
// thread, the display hears only from the thread that runs the filter.
TEST(Median, TheHistogramPassMovesTheBarAndAsksEveryRow) {
  fakes::ScopedFakeHost host;
  FilterLayer f;
  f.Make(300, 64, [](int32_t x, int32_t y) { return NoisePixel(43, x, y); });
  SFltMedian r;
  r.Radius = 20;
  for (const int32_t threads : {1, 3}) {
    SCOPED_TRACE(threads);
    ScopedThreadCount forced(threads);
    f.Restore();
    f.Bind();
    TWorkProgress progress(64, "filter", "");
    f.ctx.Progress = &progress;
    ASSERT_TRUE(Flt4Median(f.ctx, &r, SFltMedian::kSize));
    // Two strips of columns, then the writing: three times the rows.
    EXPECT_EQ(host.progress.state.maximum, 3 * 64);
    EXPECT_EQ(host.progress.state.position, 3 * 64);
    if (threads == 1) {
      EXPECT_GE(host.progress.state.questions, 3 * 64);
      EXPECT_LE(host.progress.state.mostStepsUnasked, 1);
    }
  }
  // Cancelled in the first strip's rows: the pass ends there, nothing is
  // written.
  ScopedThreadCount forced(1);
  f.Restore();
  f.Bind();
  host.progress.state.cancelAt = 10;
  TWorkProgress progress(64, "filter", "");
  f.ctx.Progress = &progress;
  EXPECT_FALSE(Flt4Median(f.ctx, &r, SFltMedian::kSize));
  EXPECT_EQ(host.progress.state.position, 10);
  EXPECT_TRUE(f.Unchanged());
}

// ---- diffuse combine operations ---------------------------------------------------------------

TEST(DiffuseModes, KeepMinAndMaxWorkOnEveryByteAlphaIncluded) {
  const uint32_t a = 0x10F0207Fu, b = 0x80108070u;
  uint32_t p = a;
  DifuseModeOps[0](p, b);
  EXPECT_EQ(p, a);
  p = a;
  DifuseModeOps[1](p, b);
  EXPECT_EQ(p, 0x10102070u);
  p = a;
  DifuseModeOps[2](p, b);
  EXPECT_EQ(p, 0x80F0807Fu);
}

