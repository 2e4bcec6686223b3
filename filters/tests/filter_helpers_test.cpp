#include <gtest/gtest.h>

#include <climits>

#include "document/layer.h"
#include "document/mask.h"
#include "filters/filter_helpers.h"

using namespace kp;

TEST(AffectedRect, WholeBlockEmptyMaskAndOffsets) {
  CLayerData layer(0);
  ASSERT_TRUE(layer.Init(40, 30, RowIndex(TBlendRow::brStandard)));
  layer.WindowX = 4;  // the canvas origin lies at block (4, 2)
  layer.WindowY = 2;
  TRectLTRB rect;

  CMaskData none(0);  // no channel: the whole block, also beyond the canvas
  ASSERT_TRUE(GetAffectedRect(layer, &none, rect));
  EXPECT_EQ(rect, (TRectLTRB{0, 0, 40, 30}));
  ASSERT_TRUE(GetAffectedRect(layer, nullptr, rect));
  EXPECT_EQ(rect, (TRectLTRB{0, 0, 40, 30}));

  CMaskData mask(0, 50, 50);
  ASSERT_TRUE(mask.HasMask());
  EXPECT_FALSE(GetAffectedRect(layer, &mask, rect));  // all zero: nothing to do

  // Channel (10..20, 5..8) with the canvas origin at channel (3, 1):
  // canvas (7..17, 4..7), block (11..21, 6..9).
  mask.OffsetX = 3;
  mask.OffsetY = 1;
  mask.Channel->FillRect({10, 5, 10, 3}, 200);
  ASSERT_TRUE(GetAffectedRect(layer, &mask, rect));
  EXPECT_EQ(rect, (TRectLTRB{11, 6, 21, 9}));
  ASSERT_TRUE(GetAffectedCanvasRect(layer, &mask, rect));
  EXPECT_EQ(rect, (TRectLTRB{7, 4, 17, 7}));

  // Content reaching past the block is cut to it; content beside it is
  // nothing.
  mask.Channel->FillRect({30, 20, 20, 20}, 9);
  ASSERT_TRUE(GetAffectedRect(layer, &mask, rect));
  EXPECT_EQ(rect, (TRectLTRB{11, 6, 40, 30}));
  CMaskData beside(0, 50, 50);
  beside.Channel->FillRect({45, 0, 5, 5}, 255);
  EXPECT_FALSE(GetAffectedRect(layer, &beside, rect));
}

TEST(FilterHelpers, WrapIndex) {
  struct Case {
    int32_t a, n, want;
  } cases[] = {{-1, 5, 4}, {-5, 5, 0}, {7, 5, 2}, {0, 5, 0}, {4, 5, 4}, {-6, 5, 4},
               {INT32_MIN, 7, 5}, {INT32_MAX, 7, 1}, {3, 0, 0}, {3, -4, 0}};
  for (const Case& c : cases) EXPECT_EQ(WrapIndex(c.a, c.n), c.want) << c.a << " mod " << c.n;
}

namespace {

constexpr int32_t kW = 4, kH = 3;

uint32_t Pixel(int32_t x, int32_t y) { return MakeBGRA(x * 60, y * 100, 17 * (x + y), 255 - 20 * x); }

struct Images {
  TMTC flat{kW, kH};
  CBlockVMTC tiled{kW, kH};
  Images() {
    for (int32_t y = 0; y < kH; ++y)
      for (int32_t x = 0; x < kW; ++x) {
        *PixelAddress32(flat, x, y) = Pixel(x, y);
        tiled.SetPixel(x, y, Pixel(x, y));
      }
  }
};

// The weighted mean of the given taps with 8-bit fraction weights, per
// channel, as a pixel.
uint32_t Mean(std::initializer_list<std::pair<uint32_t, uint32_t>> taps) {
  uint32_t sums[4] = {}, total = 0;
  for (auto [pixel, weight] : taps) {
    for (int c = 0; c < 4; ++c) sums[c] += weight * ((pixel >> (8 * c)) & 255);
    total += weight;
  }
  return MakeBGRA(sums[0] / total, sums[1] / total, sums[2] / total, sums[3] / total);
}

}  // namespace

TEST(FilterHelpers, BilinearAtIntegersEdgesAndOutside) {
  Images im;
  const int32_t half = 0x8000;
  for (bool wrap : {false, true})
    for (int32_t y = 0; y < kH; ++y)
      for (int32_t x = 0; x < kW; ++x) {
        ASSERT_EQ(SampleBlockBilinear(im.tiled, x << 16, y << 16, wrap), Pixel(x, y));
        ASSERT_EQ(SampleRasterBilinear(im.flat, x << 16, y << 16, wrap), Pixel(x, y));
      }

  // Half a pixel past the last column and row: only the inside taps count.
  const uint32_t edge = Mean({{Pixel(3, 1), 127 * 127}, {Pixel(3, 2), 127 * 128}});
  EXPECT_EQ(SampleBlockBilinear(im.tiled, (3 << 16) + half, (1 << 16) + half, false), edge);
  // With wrap the column after the last is column 0.
  const uint32_t wrapped = Mean({{Pixel(3, 1), 127 * 127}, {Pixel(0, 1), 128 * 127},
                                 {Pixel(3, 2), 127 * 128}, {Pixel(0, 2), 128 * 128}});
  EXPECT_EQ(SampleBlockBilinear(im.tiled, (3 << 16) + half, (1 << 16) + half, true), wrapped);
  EXPECT_EQ(SampleRasterBilinear(im.flat, (3 << 16) + half, (1 << 16) + half, true), wrapped);
  EXPECT_EQ(SampleBlockBilinear(im.tiled, (-2 << 16) + half, (1 << 16) + half, true),
            SampleBlockBilinear(im.tiled, (3 << 16) + half, (1 << 16) + half, true));

  // Wholly outside: nothing.
  EXPECT_EQ(SampleBlockBilinear(im.tiled, -2 << 16, 0, false), 0u);
  EXPECT_EQ(SampleRasterBilinear(im.flat, 0, 9 << 16, false), 0u);

  // −1 < x < 0 truncates to column 0: columns 0 and 1 are read, not −1 and 0.
  EXPECT_EQ(SampleBlockBilinear(im.tiled, -half, 0, false), Mean({{Pixel(0, 0), 127 * 255}, {Pixel(1, 0), 128 * 255}}));

  // Only the top 8 bits of the fraction weigh.
  EXPECT_EQ(SampleBlockBilinear(im.tiled, 0x14000, 0x8000, false), SampleBlockBilinear(im.tiled, 0x140FF, 0x80FF, false));
  EXPECT_NE(SampleBlockBilinear(im.tiled, 0x14000, 0x8000, false), SampleBlockBilinear(im.tiled, 0x14800, 0x8000, false));

  // The tiled and flat samplers agree everywhere, inside and out.
  for (int32_t y = -0x18000; y < (kH + 1) << 16; y += 0x5300)
    for (int32_t x = -0x18000; x < (kW + 1) << 16; x += 0x4700)
      for (bool wrap : {false, true})
        ASSERT_EQ(SampleBlockBilinear(im.tiled, x, y, wrap), SampleRasterBilinear(im.flat, x, y, wrap)) << x << "," << y;

  CBlockVMTC out(2, 2);
  EXPECT_TRUE(SampleBlockBilinearInto(im.tiled, out, 1, 1, 2 << 16, 1 << 16));
  EXPECT_EQ(out.GetPixel(1, 1), Pixel(2, 1));
  EXPECT_FALSE(SampleBlockBilinearInto(im.tiled, out, 2, 0, 0, 0));
}

TEST(FilterHelpers, Kernels3x3) {
  TKernel3x3 edge{-1, -1, -1, -1, 8, -1, -1, -1, -1}, out;
  NormalizeKernel3x3(out, edge);  // sums to 0: unscaled
  EXPECT_EQ(out, edge);
  TKernel3x3 box{1, 2, 1, 2, 4, 2, 1, 2, 1};
  NormalizeKernel3x3(out, box);
  EXPECT_DOUBLE_EQ(out[4], 0.25);
  EXPECT_DOUBLE_EQ(out[0], 1.0 / 16);
  ClearKernel3x3(box);
  EXPECT_EQ(box, TKernel3x3{});

  TNeighbourhood3x3 n;
  n.fill(0xFF804020);
  n[4] = 0xFF000000;
  // The edge kernel: the centre's 8 × 0 minus eight neighbours clamps to 0
  // in the colours; alpha 8 × 255 − 8 × 255 = 0.
  EXPECT_EQ(ApplyKernel3x3(edge, n), 0u);
  n[4] = 0xFFFFFFFF;
  // Colours 8 × 255 − 8 × c clamp to 255 where positive; alpha again 0.
  EXPECT_EQ(ApplyKernel3x3(edge, n), 0x00FFFFFFu);
  // Sums truncate: 9 × 0.125 × 15 = 16.875.
  TKernel3x3 eighth;
  eighth.fill(0.125);
  n.fill(0x0F0F0F0F);
  EXPECT_EQ(ApplyKernel3x3(eighth, n), 0x10101010u);
}
