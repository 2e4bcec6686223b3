#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "document/flow_image.h"
#include "document/layer.h"
#include "document/mask.h"
#include "filters/drivers.h"
#include "filters/filter_helpers.h"
#include "filters/walk.h"
#include "raster/color.h"
#include "raster/memory.h"
#include "testing/filters/filter_layer.h"
#include "testing/raster/fake_host.h"

using namespace kp;

namespace {

// A layer, a mask, the work image and the backup as the run object makes
// them, and the context over them. The canvas origin lies at block (1, 2)
// and at channel (2, 1), so block (x, y) reads channel (x + 1, y − 1).
class DriverTest : public ::testing::Test {
 protected:
  static constexpr int32_t kSide = 9;

  void SetUp() override { Make(kSide, kSide, nullptr); }

  static uint32_t Start(int32_t x, int32_t y) {
    const uint32_t a = (x + y) % 4 == 0 ? 0 : 60 + (x * y * 11) % 196;
    return MakeBGRA((x * 29 + y * 7) & 255, (x * 13 + y * 41) & 255, (x * y * 17 + 5) & 255, a);
  }

  // A w × h layer of Start pixels; the mask holds a soft ellipse around
  // block (4, 4): 255 inside, a feathered rim, 0 beyond.
  void Make(int32_t w, int32_t h, const TRectLTRB* clip) {
    layer = std::make_unique<CLayerData>(0);
    ASSERT_TRUE(layer->Init(w, h, RowIndex(TBlendRow::brStandard)));
    layer->WindowX = 1;
    layer->WindowY = 2;
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) layer->Pixels->SetPixel(x, y, Start(x, y));
    mask = std::make_unique<CMaskData>(0, 12, 12);
    mask->OffsetX = 2;
    mask->OffsetY = 1;
    for (int32_t cy = 0; cy < 12; ++cy)
      for (int32_t cx = 0; cx < 12; ++cx) {
        const double dx = (cx - 1 - 4) / 3.6, dy = (cy + 1 - 4) / 2.6, d = std::sqrt(dx * dx + dy * dy);
        const int32_t v = d < 0.6 ? 255 : (d < 1 ? static_cast<int32_t>(255 * (1 - d) / 0.4) : 0);
        mask->Channel->SetPixel(cx, cy, static_cast<uint8_t>(v));
      }
    ASSERT_TRUE(work.Image.Resize(w, h));
    ASSERT_TRUE(work.Channel.Resize(w, h));
    layer->Pixels->DrawTo(work.Image, 0, 0, 255, false);
    backup = CBlockVMTC::CreateCopy(*layer->Pixels);
    ASSERT_TRUE(backup);
    Bind(mask.get(), clip);
  }

  void Bind(const CMaskData* m, const TRectLTRB* clip) {
    TRectLTRB affected;
    ASSERT_TRUE(GetAffectedRect(*layer, m, affected));
    ASSERT_TRUE(BuildFltContext(ctx, *layer, m, work, backup.get(), affected, clip));
  }
  // The whole block, coverage 255.
  void Unmasked() { Bind(&noMask, nullptr); }

  int32_t CoverageAt(int32_t x, int32_t y) const {
    if (ctx.Mask == &noMask) return 255;
    return std::max(0, mask->ValueAtCanvas(x - layer->WindowX, y - layer->WindowY));
  }

  // Every block pixel equals backup pixel p with expect(p, x, y, coverage)
  // applied where the pixel lies in the work rectangle and is covered.
  ::testing::AssertionResult LayerIs(const std::function<void(uint32_t&, int32_t, int32_t, int32_t)>& expect) {
    const CBlockVMTC& px = *layer->Pixels;
    for (int32_t y = 0; y < px.Height(); ++y)
      for (int32_t x = 0; x < px.Width(); ++x) {
        uint32_t want = backup->GetPixel(x, y);
        const int32_t c = CoverageAt(x, y);
        const TRectLTRB& w = ctx.WorkRect;
        if (c > 0 && x >= w.l && x < w.r && y >= w.t && y < w.b) expect(want, x, y, c);
        if (px.GetPixel(x, y) != want)
          return ::testing::AssertionFailure() << "(" << x << ", " << y << ") coverage " << c << ": got " << std::hex
                                               << px.GetPixel(x, y) << ", want " << want;
      }
    return ::testing::AssertionSuccess();
  }
  ::testing::AssertionResult LayerUnchanged() {
    return LayerIs([](uint32_t&, int32_t, int32_t, int32_t) {});
  }

  fakes::ScopedFakeHost host;
  std::unique_ptr<CLayerData> layer;
  std::unique_ptr<CMaskData> mask;
  CMaskData noMask{0};
  TFlowImage work{nullptr};
  std::unique_ptr<CBlockVMTC> backup;
  SFltContext ctx;
};

void FillNegative(TChannelLut& lut) {
  for (uint32_t v = 0; v < 256; ++v) lut[v] = ((255 - v) * 0x010101u) | (v << 24);
}

}  // namespace

TEST_F(DriverTest, FixtureHasFullPartialAndNoCoverage) {
  int full = 0, partial = 0, none = 0;
  for (int32_t y = 0; y < kSide; ++y)
    for (int32_t x = 0; x < kSide; ++x) {
      const int32_t c = CoverageAt(x, y);
      (c == 255 ? full : c == 0 ? none : partial)++;
      ASSERT_EQ(ctx.CoverageAt(x, y), c);
    }
  EXPECT_GT(full, 0);
  EXPECT_GT(partial, 4);
  EXPECT_GT(none, 0);
  EXPECT_TRUE(CheckFltContext(ctx));
}

TEST_F(DriverTest, IdentityTableLeavesTheLayerAsItWas) {
  TChannelLut identity;
  for (uint32_t v = 0; v < 256; ++v) identity[v] = v * 0x01010101u;
  for (bool keep : {false, true}) {
    ASSERT_TRUE(ApplyChannelLut(ctx, identity, keep));
    EXPECT_TRUE(LayerUnchanged());
  }
}

TEST_F(DriverTest, NegativeIsWeightedByCoverageAndKeepsAlpha) {
  TChannelLut negative;
  FillNegative(negative);
  ASSERT_TRUE(ApplyChannelLut(ctx, negative, true));
  EXPECT_TRUE(LayerIs([](uint32_t& p, int32_t, int32_t, int32_t c) { BlendPixel(&p, ~p | 0xFF000000u, c); }));
}

TEST_F(DriverTest, ColorTablesIndexByGrayAndByAlpha) {
  TColorTable table;
  for (uint32_t i = 0; i < 256; ++i) table[i] = MakeBGRA(i, 255 - i, i / 2, 255 - i);
  ASSERT_TRUE(ApplyColorTable(ctx, table, false));
  EXPECT_TRUE(LayerIs([&](uint32_t& p, int32_t, int32_t, int32_t c) {
    BlendPixelLerpAlpha(&p, table[GrayOfValue(p)], c);
  }));
  ASSERT_TRUE(layer->Pixels->CopyFrom(*backup));
  ASSERT_TRUE(ApplyColorTableAlpha(ctx, table, false));
  EXPECT_TRUE(LayerIs([&](uint32_t& p, int32_t, int32_t, int32_t c) {
    BlendPixelLerpAlpha(&p, (table[GrayOfValue(p)] & 0xFFFFFFu) | (table[ChannelA(p)] & 0xFF000000u), c);
  }));
}

TEST_F(DriverTest, WalkCrossesTilesAndReadsTheMaskByRows) {
  // 70 × 40: three tile columns of the layer; the mask channel is 150 wide
  // with the canvas origin at channel x 40, so its 64-pixel tiles change
  // inside the work rectangle; part of it is one uniform tile.
  const TRectLTRB clip{5, 3, 66, 37};
  Make(70, 40, &clip);
  mask = std::make_unique<CMaskData>(0, 150, 70);
  mask->OffsetX = 40;
  mask->OffsetY = 5;
  for (int32_t cy = 0; cy < 70; ++cy)
    for (int32_t cx = 0; cx < 150; ++cx) mask->Channel->SetPixel(cx, cy, static_cast<uint8_t>((cx * 7 + cy * 13) % 256));
  mask->Channel->FillRect({64, 0, 64, 64}, 0);
  mask->Channel->CompactTiles();
  Bind(mask.get(), &clip);
  EXPECT_EQ(ctx.WorkRect, clip);
  TChannelLut negative;
  FillNegative(negative);
  ASSERT_TRUE(ApplyChannelLut(ctx, negative, false));
  EXPECT_TRUE(LayerIs([](uint32_t& p, int32_t, int32_t, int32_t c) {
    BlendPixelLerpAlpha(&p, (~p & 0x00FFFFFFu) | (p & 0xFF000000u), c);
  }));
}

TEST_F(DriverTest, ZeroKernelChangesNothing) {
  const int32_t zeros[9] = {};
  ctx.KeepAlpha = false;
  EXPECT_TRUE(Convolve3x3(ctx, zeros, {-1, -1, 3, 3}, 40));
  EXPECT_TRUE(LayerUnchanged());
}

TEST_F(DriverTest, EdgeReplicationEqualsRepeatedEdges) {
  // A 5 × 5 kernel reaching 2 left, 1 up, 2 right, 3 down after
  // compaction (its first column and last row are 0).
  const int32_t weights[] = {0, 2, -1, 3, 1,   //
                             0, 1, 4, 0, -2,   //
                             0, 5, 9, 1, 1,    //
                             0, 0, -3, 2, 7,   //
                             0, 0, 0, 0, 0};
  TCompactKernel k;
  ASSERT_TRUE(CompactKernel(weights, {-3, -1, 5, 5}, k));
  EXPECT_EQ(k.Shape, (TRectXYWH{-2, -1, 4, 4}));
  EXPECT_EQ(k.Weights[0], 2);
  // The work image with its edges repeated 3 pixels outward: the kernel
  // never leaves it there.
  const int32_t pad = 3, side = kSide + 2 * pad;
  TMTC padded(side, side);
  for (int32_t y = 0; y < side; ++y)
    for (int32_t x = 0; x < side; ++x) *PixelAddress32(padded, x, y) = work.Image.GetPixelClamped(x - pad, y - pad);
  const TRasterSize block{kSide, kSide};
  for (int32_t y = 0; y < kSide; ++y)
    for (int32_t x = 0; x < kSide; ++x) {
      ASSERT_EQ(ConvolvePixelAlpha(work.Image, block, k, x, y, 3),
                ConvolvePixelAlpha(padded, {side, side}, k, x + pad, y + pad, 3))
          << x << "," << y;
      ASSERT_EQ(ConvolvePixel(work.Image, block, k, x, y, -4, 3), ConvolvePixel(padded, {side, side}, k, x + pad, y + pad, -4, 3))
          << x << "," << y;
    }
  // The driver writes those colours by coverage.
  Unmasked();
  ctx.KeepAlpha = false;
  ASSERT_TRUE(Convolve3x3(ctx, weights, {-3, -1, 5, 5}, 3));
  EXPECT_TRUE(LayerIs([&](uint32_t& p, int32_t x, int32_t y, int32_t c) {
    BlendPixelLerpAlpha(&p, ConvolvePixelAlpha(padded, {side, side}, k, x + pad, y + pad, 3), c);
  }));
  // A kernel wider than the block on both sides still reads only the block.
  TMTC one(1, 1);
  *PixelAddress32(one, 0, 0) = 0xFF336699;
  const int32_t ones[25] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
  ASSERT_TRUE(CompactKernel(ones, {-2, -2, 5, 5}, k));
  EXPECT_EQ(ConvolvePixelAlpha(one, {1, 1}, k, 0, 0, 0), 0xFF336699u);
}

TEST_F(DriverTest, WholeRowsAgreeWithThePixelRoutines) {
  // The drivers run whole rows of 3 × 3 and 5 × 5 kernels through unrolled
  // loops; each pixel must be what the pixel routines give. A transparent
  // patch brings in windows with nothing visible.
  Make(70, 40, nullptr);
  for (int32_t y = 10; y < 20; ++y)
    for (int32_t x = 30; x < 45; ++x) *PixelAddress32(work.Image, x, y) &= 0x00FFFFFFu;
  Unmasked();
  ctx.KeepAlpha = false;
  const TRasterSize block{70, 40};
  const int32_t sharpen[9] = {-1, -1, -1, -1, 9, -1, -1, -1, -1};
  const int32_t five[25] = {1, -4, 6, 4, 1, 4, 16, -24, 16, 4, 6, 24, 36, 24, 6, 4, 16, 24, 16, 4, 1, 4, 6, 4, -1};
  // Boxes of ones (summed by rows, then columns), and a heavy centre whose
  // sums pass 2^24 (quotients mended by their remainders).
  const int32_t ones[25] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
  const int32_t heavy[9] = {0, -107, 0, -107, 999, -107, 0, -107, 0};
  const int32_t heavier[9] = {-3, -240, -1, -240, 30000, -240, 0, -240, 0};
  // 3 × 3 kernels of one corner and one edge weight (summed as such), with
  // and without corners, nudged and mended quotients, with and without an
  // offset; one whose weights add up to 0 (nothing visible anywhere).
  const int32_t cross[9] = {0, -1, 0, -1, 8, -1, 0, -1, 0};
  const int32_t strong[9] = {-1, -1, -1, -1, 12, -1, -1, -1, -1};
  const int32_t soft[9] = {1, 2, 1, 2, 2, 2, 1, 2, 1};
  const int32_t heavyCorners[9] = {-50, -107, -50, -107, 999, -107, -50, -107, -50};
  const int32_t zeroSum[9] = {1, -2, 1, -2, 4, -2, 1, -2, 1};
  struct Case {
    std::span<const int32_t> weights;
    TRectXYWH shape;
    int32_t offset, divisor;
  } cases[] = {{sharpen, {-1, -1, 3, 3}, 5, 3},    {five, {-2, -2, 5, 5}, -9, -7},   {five, {-4, -1, 5, 5}, 40, 100},
               {ones, {-1, -1, 3, 3}, 0, 9},       {ones, {-2, -2, 5, 5}, -3, 25},   {ones, {-3, 0, 4, 2}, 0, 8},
               {heavy, {-1, -1, 3, 3}, 0, 571},    {heavier, {-1, -1, 3, 3}, -70, 1}, {cross, {-1, -1, 3, 3}, 0, 4},
               {strong, {-1, -1, 3, 3}, 0, 4},     {soft, {-1, -1, 3, 3}, -12, 14}, {heavy, {-1, -1, 3, 3}, -20, 5},
               {heavyCorners, {-1, -1, 3, 3}, 33, 371}, {heavyCorners, {-1, -1, 3, 3}, 0, 9},
               {zeroSum, {-1, -1, 3, 3}, 7, 1},    {cross, {-2, 0, 3, 3}, 9, 4}};
  for (const Case& c : cases) {
    TCompactKernel k;
    ASSERT_TRUE(CompactKernel(c.weights, c.shape, k));
    ASSERT_TRUE(layer->Pixels->CopyFrom(*backup));
    ASSERT_TRUE(Convolve3x3(ctx, c.weights, c.shape, c.offset));
    EXPECT_TRUE(LayerIs([&](uint32_t& p, int32_t x, int32_t y, int32_t cov) {
      BlendPixelLerpAlpha(&p, ConvolvePixelAlpha(work.Image, block, k, x, y, c.offset), cov);
    })) << c.shape.w;
    ASSERT_TRUE(layer->Pixels->CopyFrom(*backup));
    ASSERT_TRUE(ConvolveKernel(ctx, c.weights, c.shape, c.offset, c.divisor));
    EXPECT_TRUE(LayerIs([&](uint32_t& p, int32_t x, int32_t y, int32_t cov) {
      BlendPixel(&p, ConvolvePixel(work.Image, block, k, x, y, c.offset, c.divisor), cov);
    })) << c.shape.w;
  }
}

// The convolutions make a row a run of columns at a time (the planes of
// its kernel rows held for that run) and write each run into the tiles:
// on a layer wider than two runs, with a transparent patch across a run's
// edge (windows with nothing visible), unmasked, under a mask whose edges
// fall inside tiles on a layer moved on the canvas, and over a preview's
// clip that starts and ends inside tiles, every pixel of the filters'
// kernels is the pixel routine's, written by either keep-alpha rule, in
// AVX-512's rows (where the processor has them) and in AVX2's.
TEST(ConvolveRuns, EveryPixelIsThePixelRoutines) {
  fakes::ScopedFakeHost host;
  kp::testing::FilterLayer f;
  const int32_t w = 613, h = 37;
  f.Make(w, h, [](int32_t x, int32_t y) {
    const uint32_t p = kp::testing::NoisePixel(5, x, y);
    return x >= 249 && x < 263 && y >= 9 && y < 21 ? p & 0x00FFFFFFu : p;
  });
  const int32_t cross[9] = {0, -1, 0, -1, 8, -1, 0, -1, 0}, strong[9] = {-1, -1, -1, -1, 12, -1, -1, -1, -1};
  const int32_t custom[9] = {0, -107, 0, -107, 999, -107, 0, -107, 0}, blur[9] = {0, 1, 0, 1, 4, 1, 0, 1, 0};
  const int32_t soft[9] = {1, 2, 1, 2, 2, 2, 1, 2, 1}, box3[9] = {1, 1, 1, 1, 1, 1, 1, 1, 1};
  const int32_t box5[25] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
  struct Kernel {
    std::span<const int32_t> weights;
    TRectXYWH shape;
  } kernels[] = {{cross, {-1, -1, 3, 3}}, {strong, {-1, -1, 3, 3}}, {custom, {-1, -1, 3, 3}}, {blur, {-1, -1, 3, 3}},
                 {soft, {-1, -1, 3, 3}},  {box3, {-1, -1, 3, 3}},   {box5, {-2, -2, 5, 5}}};
  const TRectLTRB clip{37, 3, 571, 34};
  enum TArea { kWhole, kMasked, kClipped };
  for (const TArea area : {kWhole, kMasked, kClipped}) {
    if (area == kMasked) {
      f.layer->WindowX = 7;
      f.layer->WindowY = -3;
      f.SetMask(kp::testing::SoftEllipse(w, h));
    }
    for (const bool keep : {false, true})
      for (const Kernel& kernel : kernels)
        for (const int32_t vectorBytes : {32, 64}) {
          SCOPED_TRACE(::testing::Message() << "area " << area << (keep ? ", alpha kept" : "") << ", kernel "
                                            << (&kernel - kernels) << ", vectors of " << vectorBytes);
          TCompactKernel k;
          ASSERT_TRUE(CompactKernel(kernel.weights, kernel.shape, k));
          f.Restore();
          f.Bind(area == kClipped ? &clip : nullptr, keep);
          ASSERT_TRUE(Convolve3x3In(vectorBytes, f.ctx, kernel.weights, kernel.shape, 0));
          const TRectLTRB& r = f.ctx.WorkRect;
          for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
              uint32_t want = f.Before(x, y);
              const int32_t cov = x >= r.l && x < r.r && y >= r.t && y < r.b ? f.Coverage(x, y) : 0;
              if (cov) {
                const uint32_t p = ConvolvePixelAlpha(f.work.Image, {w, h}, k, x, y, 0);
                keep ? BlendPixel(&want, p, cov) : BlendPixelLerpAlpha(&want, p, cov);
              }
              ASSERT_EQ(f.At(x, y), want) << "at " << x << ", " << y;
            }
        }
  }
}

// The whole rows' division of the colour sums by the alpha sums, for every
// alpha sum a kernel of the custom sharpen's weight (|weights| adding up
// to 1427, alpha up to 255) and far beyond can give, either sign, against
// numerators at and next to the multiples where a rounded-down product
// would lose a whole quotient: 0, small ones, the colour sums' reach and
// the largest 32-bit ones.
TEST(RowQuotients, TruncateTowardZeroForEveryAlphaSumOfTheHeavierKernels) {
  constexpr int64_t kColourReach = int64_t{1427} * 255 * 255;
  std::vector<int32_t> a, b, q;
  int64_t wrong = 0;
  for (int64_t den = 1; den <= 400000; ++den) {
    a.clear();
    for (const int64_t m : {int64_t{0}, int64_t{1}, int64_t{2}, int64_t{255}, kColourReach / den, INT32_MAX / den})
      for (const int64_t r : {-1, 0, 1})
        for (const int64_t sign : {-1, 1}) {
          const int64_t v = sign * (m * den + r);
          if (v >= -INT32_MAX && v <= INT32_MAX) a.push_back(static_cast<int32_t>(v));
        }
    const size_t n = a.size();
    a.resize((n + 7) / 8 * 8, 0);
    for (const int64_t sign : {-1, 1}) {
      b.assign(a.size(), static_cast<int32_t>(sign * den));
      q.assign(a.size(), 0);
      RowQuotients(a.data(), b.data(), q.data(), static_cast<int32_t>(n));
      for (size_t i = 0; i < n; ++i)
        if (q[i] != a[i] / (sign * den) && ++wrong <= 5)
          ADD_FAILURE() << a[i] << " / " << sign * den << " gave " << q[i];
    }
  }
  EXPECT_EQ(wrong, 0);
}

// The vector blends by coverage against the pixel blends, both write kinds,
// on every coverage byte with every vector width the processor has: new
// and old colours of every alpha (0 among them), runs with whole groups of
// coverage 0 and 255 and a tail shorter than a vector.
TEST(BlendByCoverage, GivesThePixelBlendsBytes) {
  constexpr int32_t kCount = 3 * 256 + 45;
  std::vector<uint32_t> colours(kCount), old(kCount);
  std::vector<uint8_t> cov(kCount);
  for (int32_t k = 0; k < kCount; ++k) {
    const uint32_t h = static_cast<uint32_t>(k) * 2654435761u;
    colours[k] = k % 7 == 0 ? h & 0x00FFFFFFu : h;
    old[k] = k % 5 == 0 ? (h >> 3) & 0x00FFFFFFu : (h >> 3) ^ 0x9E3779B9u;
    cov[k] = k < 2 * 256 ? static_cast<uint8_t>(k * 7 % 256) : (k / 8 % 2 == 0 ? 0 : 255);
  }
  std::vector<int32_t> widths = {16};
  if (__builtin_cpu_supports("avx2")) widths.push_back(32);
  for (const bool keep : {false, true}) {
    std::vector<uint32_t> want = old;
    for (int32_t k = 0; k < kCount; ++k)
      if (cov[k]) keep ? BlendPixel(&want[k], colours[k], cov[k]) : BlendPixelLerpAlpha(&want[k], colours[k], cov[k]);
    for (const int32_t width : widths) {
      std::vector<uint32_t> got = old;
      filter_walk::BlendByCoverageIn(width, got.data(), colours.data(), cov.data(), kCount, keep);
      EXPECT_EQ(got, want) << (keep ? "keeping alpha" : "lerping alpha") << ", " << width << "-byte vectors";
    }
  }
}

TEST_F(DriverTest, TransparentWindowGivesTheSourcePlusTheOffset) {
  work.Image.Fill(0x00F01020);
  *PixelAddress32(work.Image, 3, 3) = 0x00102030;
  const int32_t blur[9] = {1, 1, 1, 1, 1, 1, 1, 1, 1};
  TCompactKernel k;
  ASSERT_TRUE(CompactKernel(blur, {-1, -1, 3, 3}, k));
  EXPECT_EQ(ConvolvePixelAlpha(work.Image, {kSide, kSide}, k, 4, 4, 20), 0x14FF2434u);  // clamped at 255
  EXPECT_EQ(ConvolvePixelAlpha(work.Image, {kSide, kSide}, k, 3, 3, 20), 0x14243444u);
  // A kernel that does not cover the centre: the pixel nearest the centre
  // inside its window is taken.
  const int32_t corner[9] = {1, 0, 0, 0, 0, 0, 0, 0, 0};
  ASSERT_TRUE(CompactKernel(corner, {-1, -1, 3, 3}, k));
  EXPECT_EQ(ConvolvePixelAlpha(work.Image, {kSide, kSide}, k, 4, 4, 20), 0x14243444u);
  // Through the driver, unmasked: every pixel becomes its source + 20.
  Unmasked();
  ctx.KeepAlpha = false;
  ASSERT_TRUE(Convolve3x3(ctx, blur, {-1, -1, 3, 3}, 20));
  EXPECT_EQ(layer->Pixels->GetPixel(0, 8), 0x14FF2434u);
}

TEST_F(DriverTest, RecordedKernelValuesNeitherOverflowNorTrap) {
  Unmasked();
  // INT32_MIN / −1 and sums far beyond 32 bits: 64-bit arithmetic, clamped.
  const int32_t centreMin[1] = {INT32_MIN};
  ASSERT_TRUE(ConvolveKernel(ctx, centreMin, {0, 0, 1, 1}, 0, -1));
  EXPECT_TRUE(LayerIs([](uint32_t& p, int32_t, int32_t, int32_t) {
    const uint32_t b = ChannelB(p) ? 255 : 0, g = ChannelG(p) ? 255 : 0, r = ChannelR(p) ? 255 : 0;
    p = MakeBGRA(b, g, r, ChannelA(p));  // the layer's alpha is kept
  }));
  ASSERT_TRUE(layer->Pixels->CopyFrom(*backup));
  ASSERT_TRUE(ConvolveKernel(ctx, centreMin, {0, 0, 1, 1}, INT32_MAX, INT32_MAX));
  EXPECT_TRUE(LayerIs([](uint32_t& p, int32_t, int32_t, int32_t) { p |= 0x00FFFFFFu; }));

  // The alpha-weighted sums of a huge weight: the pixel itself, exactly.
  ASSERT_TRUE(layer->Pixels->CopyFrom(*backup));
  const int32_t centreMax[9] = {0, 0, 0, 0, INT32_MAX, 0, 0, 0, 0};
  ctx.KeepAlpha = false;
  ASSERT_TRUE(Convolve3x3(ctx, centreMax, {-1, -1, 3, 3}, 0));
  EXPECT_TRUE(LayerUnchanged());

  // Divisor 0 and kernels beyond 5 × 5 are refused, nothing written.
  const int32_t big[36] = {1};
  EXPECT_FALSE(ConvolveKernel(ctx, centreMin, {0, 0, 1, 1}, 0, 0));
  EXPECT_FALSE(ConvolveKernel(ctx, big, {-3, -3, 6, 6}, 0, 1));
  EXPECT_FALSE(Convolve3x3(ctx, big, {-3, -3, 6, 6}, 0));
  EXPECT_FALSE(Convolve3x3(ctx, big, {-1, -1, 3, 0}, 0));
  EXPECT_FALSE(Convolve3x3(ctx, std::span(big).first(8), {-1, -1, 3, 3}, 0));  // fewer weights than the shape
  EXPECT_TRUE(LayerUnchanged());
}

TEST_F(DriverTest, CopySourceAreaRestoresAndClearAreaFades) {
  Unmasked();
  TChannelLut negative;
  FillNegative(negative);
  ASSERT_TRUE(ApplyChannelLut(ctx, negative, false));
  EXPECT_FALSE(CopySourceArea(ctx, nullptr, 8));  // only without parameters
  ASSERT_TRUE(CopySourceArea(ctx, nullptr, 0));
  EXPECT_TRUE(LayerUnchanged());

  Bind(mask.get(), nullptr);
  EXPECT_FALSE(ClearArea(ctx, nullptr, 16));
  ASSERT_TRUE(ClearArea(ctx, nullptr, 0));
  EXPECT_TRUE(LayerIs([](uint32_t& p, int32_t, int32_t, int32_t c) { BlendPixelLerpAlpha(&p, 0, c); }));
  EXPECT_EQ(ChannelA(layer->Pixels->GetPixel(5, 4)), 0u);  // a fully covered pixel
}

TEST_F(DriverTest, CancelStopsADriverAfterTheRowItAsksOn) {
  Unmasked();
  host.progress.state.cancelAt = 3;
  TWorkProgress progress(kSide, "filter", "");
  ASSERT_TRUE(progress.Shown());
  ctx.Progress = &progress;
  TChannelLut negative;
  FillNegative(negative);
  EXPECT_FALSE(ApplyChannelLut(ctx, negative, true));
  EXPECT_EQ(host.progress.state.position, 3);
  EXPECT_TRUE(LayerIs([](uint32_t& p, int32_t, int32_t y, int32_t c) {
    if (y < 3) BlendPixel(&p, ~p, c);
  }));
}

TEST_F(DriverTest, ContextsThatFailTheCheckWriteNothing) {
  TMTC small(4, 4);
  auto smallBackup = std::make_unique<CBlockVMTC>(4, 4);
  const TRectLTRB away{100, 100, 120, 120};
  const std::vector<std::pair<const char*, std::function<void(SFltContext&)>>> faults = {
      {"work rectangle off the affected one", [&](SFltContext& c) { BuildFltContext(c, *layer, mask.get(), work, backup.get(), c.AffectedRect, &away); }},
      {"work image smaller than the block", [&](SFltContext& c) { c.Source = &small; }},
      {"backup of another size", [&](SFltContext& c) { c.Backup = smallBackup.get(); }},
      {"no backup", [](SFltContext& c) { c.Backup = nullptr; }},
      {"no channel", [](SFltContext& c) { c.Channel = nullptr; }},
      {"no mask", [](SFltContext& c) { c.Mask = nullptr; }},
      {"no coverage routine", [](SFltContext& c) { c.Coverage = nullptr; }},
      {"work rectangle outside the block", [](SFltContext& c) { c.AffectedRect.r = c.WorkRect.r = 20; }},
  };
  TChannelLut negative;
  FillNegative(negative);
  const int32_t blur[9] = {1, 1, 1, 1, 1, 1, 1, 1, 1};
  for (const auto& [what, spoil] : faults) {
    SFltContext c = ctx;
    spoil(c);
    EXPECT_FALSE(CheckFltContext(c)) << what;
    EXPECT_FALSE(ApplyChannelLut(c, negative, false)) << what;
    EXPECT_FALSE(Convolve3x3(c, blur, {-1, -1, 3, 3}, 0)) << what;
    EXPECT_FALSE(CopySourceArea(c, nullptr, 0)) << what;
  }
  EXPECT_TRUE(LayerUnchanged());
}

TEST_F(DriverTest, TileThatCannotBeHadFailsTheDriverWithOneWarning) {
  // A fresh layer: its tiles have no memory until written.
  layer = std::make_unique<CLayerData>(0);
  ASSERT_TRUE(layer->Init(80, 40, RowIndex(TBlendRow::brStandard)));
  backup = CBlockVMTC::CreateCopy(*layer->Pixels);
  ASSERT_TRUE(work.Image.Resize(80, 40));
  ASSERT_TRUE(work.Channel.Resize(80, 40));
  Unmasked();
  ScopedMemoryLimits noTiles(64);
  TChannelLut negative;
  FillNegative(negative);
  EXPECT_FALSE(ApplyChannelLut(ctx, negative, false));
  EXPECT_EQ(host.messages.warnings.size(), 1u);
}

TEST(AverageColor, RowsAlphaAndClipping) {
  TMTC raster(3, 2);
  raster.Fill(0);
  uint32_t colour = 0xDEADBEEF;
  AverageColor(colour, raster, {0, 0, 3, 2});
  EXPECT_EQ(colour, 0u);  // nothing visible: transparent black

  // Row 0 visible, row 1 transparent: the row means are divided by both
  // rows; alpha by all six pixels.
  *PixelAddress32(raster, 0, 0) = MakeBGRA(100, 40, 10, 255);
  *PixelAddress32(raster, 1, 0) = MakeBGRA(0, 40, 10, 85);
  *PixelAddress32(raster, 2, 0) = MakeBGRA(200, 0, 0, 0);
  AverageColor(colour, raster, {0, 0, 3, 2});
  EXPECT_EQ(colour, MakeBGRA(75 / 2, 40 / 2, 10 / 2, 340 / 6));
  // A rectangle reaching past the raster (a mosaic cell over a narrow
  // layer) averages the part inside.
  uint32_t clipped = 0;
  AverageColor(clipped, raster, {-7, -3, 40, 9});
  EXPECT_EQ(clipped, colour);
  AverageColor(clipped, raster, {5, 5, 9, 9});
  EXPECT_EQ(clipped, 0u);
}

TEST(AreaSampling, ClippedAndInsideBoxes) {
  TMTC source(4, 4);
  source.Fill(0xFF204060);
  CScaleImageTMTC scaler(&source, nullptr);
  const TRectLTRB clip{0, 0, 4 << 16, 4 << 16};
  const uint32_t fallback = 0x00FFFFFF;
  uint32_t out = 0;

  SampleBoxClipped(out, fallback, scaler, FadeColorToward, clip, {0x10000, 0x10000, 0x30000, 0x28000});
  EXPECT_EQ(out, 0xFF204060u);  // inside: the average, no fade
  SampleBoxClipped(out, fallback, scaler, FadeColorToward, clip, {-0x50000, 0, -0x40000, 0x10000});
  EXPECT_EQ(out, fallback);  // outside the clip
  // Half the box outside: the average faded halfway toward the fallback
  // (0x20 → 0x8F.8 rounds to even).
  SamplePointClipped(out, fallback, scaler, FadeColorToward, clip, 0, 0x20000);
  EXPECT_EQ(out, MakeBGRA(0xB0, 0xA0, 0x90, 0xFF));
  // Positions past the 32-bit range clamp instead of wrapping.
  SamplePointClipped(out, fallback, scaler, FadeColorToward, clip, int64_t{1} << 40, 0x20000);
  EXPECT_EQ(out, fallback);

  // Inside keeps half a pixel in the clip and always samples; the fade
  // tells how much was left (alpha 255 × 0.5 = 127.5 rounds to 128).
  SamplePointInside(out, fallback, scaler, FadeAlpha, clip, -0x20000, 0x20000);
  EXPECT_EQ(out, 0x80204060u);

  uint32_t mean = 0;
  EXPECT_TRUE(SampleBoxArea(mean, scaler, clip, 0x18000, 0x18000));
  EXPECT_EQ(mean, 0xFF204060u);
  EXPECT_FALSE(SampleBoxArea(mean, scaler, clip, -0x20000, 0x18000));
}

TEST(SharedRandom, SeededDrawsRepeat) {
  TSharedRandom random;
  random.Seed(1);
  EXPECT_EQ(random.NextRandomBelow(100), 3u);  // (134775814 × 100) >> 32
  EXPECT_EQ(random.State, 134775814u);
  uint32_t first[3], again[3], gray[3];
  random.Seed(77);
  RandomOffsetsColor(random, first, 511);
  random.Seed(77);
  RandomOffsetsColor(random, again, 511);
  EXPECT_EQ(std::vector(first, first + 3), std::vector(again, again + 3));
  EXPECT_NE(first[0], first[1]);
  random.Seed(77);
  RandomOffsetsGray(random, gray, 511);
  EXPECT_EQ(std::vector(gray, gray + 3), std::vector(3, first[0]));
}
