// The scaler over a filter context: the masked, clamped source and the
// writes into the layer.

#include <gtest/gtest.h>

#include "filters/scale_filter.h"
#include "testing/filters/filter_layer.h"
#include "raster/layerblend.h"

namespace kp::testing {
namespace {

TEST(ScaleImageFilter, SourceReadsTheBackgroundOutsideTheMaskAndTheBlock) {
  for (const bool keep : {false, true}) {
    SCOPED_TRACE(keep);
    FilterLayer f;
    f.Make(16, 12, [](int32_t x, int32_t y) { return NoisePixel(9, x, y) | 0xFF000000u; });
    f.SetMask([](int32_t x, int32_t) -> uint8_t { return x < 8 ? 255 : 0; });
    f.ctx.KeepAlpha = keep;
    const CScaleImageFilter s(f.ctx);
    EXPECT_EQ(s.SourceWidth, 17);
    EXPECT_EQ(s.SourceHeight, 13);
    const uint32_t background = (BlendRowNeutralColor(f.ctx.BlendRow) & 0xFFFFFF) | (keep ? 0xFF000000u : 0u);
    EXPECT_EQ(s.Background(), background);
    EXPECT_EQ(s.SampleMaskedClamped(16, 3), background) << "beyond the right edge";
    EXPECT_EQ(s.SampleMaskedClamped(3, 12), background) << "beyond the bottom edge";
    EXPECT_EQ(s.SampleMaskedClamped(-1, 0), background);
    EXPECT_EQ(s.SampleMasked(10, 3), background) << "outside the mask";
    EXPECT_EQ(s.SampleMasked(3, 3) & 0xFFFFFF, f.Before(3, 3) & 0xFFFFFF) << "inside";
  }
}

// One to one over the block: every covered pixel becomes its source again
// (the store's rounding keeps whole values), and the row and column past
// the block go to the scratch pixel.
TEST(ScaleImageFilter, OneToOneScalingGivesTheSourceBack) {
  FilterLayer f;
  f.Make(10, 10, [](int32_t x, int32_t y) { return NoisePixel(4, x, y) | 0xFF000000u; });
  f.ctx.KeepAlpha = true;
  ASSERT_TRUE(f.layer->Pixels->SetPixel(0, 0, 0xFF000000u));
  CScaleImageFilter s(f.ctx);
  ASSERT_TRUE(s.ScaleRect({0, 0, 11, 11}, {0, 0, 11, 11}));
  for (int32_t y = 0; y < 10; ++y)
    for (int32_t x = 0; x < 10; ++x) ASSERT_EQ(f.At(x, y), f.work.PixelAt(x, y)) << x << "," << y;
  uint32_t out = 0;
  ASSERT_TRUE(s.SamplePoint(out, (4 << 16) + 0x8000, (5 << 16) + 0x8000));  // the pixel centre
  EXPECT_EQ(out, f.work.PixelAt(4, 5));
  EXPECT_FALSE(s.SampleRect(out, {20 << 16, 0, 30 << 16, 1 << 16})) << "nothing of it in the source";
}

}  // namespace
}  // namespace kp::testing
