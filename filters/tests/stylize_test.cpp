// Diffuse, emboss, solarization, find edges, the custom kernel and density
// to alpha.
#include <gtest/gtest.h>

#include "filters/stylize.h"
#include "testing/raster/fake_host.h"
#include "testing/filters/filter_layer.h"

using namespace kp;
using kp::testing::FilterLayer;
using kp::testing::PreviewsMatchFullRun;

// Runs the stylizing routines on small made-up layers whose right answer can be worked out by
// hand: flat colour, a black and white step, noise, and a few single pixels. Each test builds its
// own FilterLayer under a fake host, runs a routine on its context, and reads pixels back with At,
// or compares them with the source through Before and Unchanged. Restore must come between
// routines that share a layer, or the second would filter the first one's output.
TEST(Stylize, FlatAreasGiveMidGreyWhiteAndTheSolarizedLevel) {
  fakes::ScopedFakeHost host;
  FilterLayer f;
  f.Make(20, 16, [](int32_t, int32_t) { return 0x80808080u; });
  SFltEmboss emboss;
  ASSERT_TRUE(Flt4Emboss(f.ctx, &emboss, 16));
  EXPECT_EQ(f.At(10, 8), 0x807F7F7Fu);
  EXPECT_EQ(f.At(0, 0), 0x807F7F7Fu);
  f.Restore();
  ASSERT_TRUE(Flt4FindEdge(f.ctx, nullptr, 0));
  EXPECT_EQ(f.At(0, 15), 0x80FFFFFFu);
  f.Restore();
  ASSERT_TRUE(Flt4Solarization(f.ctx, nullptr, 0));
  // 0x80 is 128 and turns into 255 - 128 = 127, or 0x7F, while the alpha byte stays at 0x80.
  EXPECT_EQ(f.At(3, 3), 0x807F7F7Fu);
  f.Restore();
  SFltCustomKernel kernel;
  CustomKernelDefault(kernel);  // its weights sum to its divisor
  SFltParamArray custom;
  ASSERT_TRUE(SetPayloadElement(custom, kernel));
  ASSERT_TRUE(Flt4Custom55(f.ctx, &custom, 50));
  EXPECT_TRUE(f.Unchanged());
}

TEST(Stylize, EdgesAndReliefFollowTheContent) {
  fakes::ScopedFakeHost host;
  FilterLayer f;
  // The step lies between columns 9 and 10. Column 9 is the last black one and touches the edge;
  // column 2 is far enough away to count as flat.
  f.Make(20, 10, [](int32_t x, int32_t) { return x < 10 ? 0xFF000000u : 0xFFFFFFFFu; });
  ASSERT_TRUE(Flt4FindEdge(f.ctx, nullptr, 0));
  EXPECT_EQ(f.At(2, 5), 0xFFFFFFFFu);
  EXPECT_LT(f.At(9, 5) & 0xFF, 0x80u);
  f.Restore();
  SFltEmboss emboss;
  emboss.Angle = 0;
  ASSERT_TRUE(Flt4Emboss(f.ctx, &emboss, 16));
  EXPECT_NE(f.At(9, 5) & 0xFF, 127u);
  EXPECT_EQ(f.At(2, 5) & 0xFF, 127u);
}

TEST(Stylize, DiffuseDarkerOnlyNeverBrightensAndPreviewsMatch) {
  fakes::ScopedFakeHost host;
  FilterLayer f;
  f.Make(40, 30, [](int32_t x, int32_t y) { return kp::testing::NoisePixel(1, x, y); });
  f.SetMask(kp::testing::SoftEllipse(40, 30));
  const std::vector<TRectLTRB> clips = {{5, 5, 20, 12}, {20, 14, 40, 30}};
  for (uint8_t radial : {0, 1}) {
    SFltDifuse d;
    d.Radius = 6;
    d.Seed = 99;
    d.Radial = radial;
    EXPECT_TRUE(PreviewsMatchFullRun(f, Flt4Difuse, &d, 16, clips)) << int(radial);
    // Set only after the preview check, which therefore runs in the default mode. The record is
    // made anew for each radial setting, so this does not carry over.
    d.Mode = 1;
    f.Restore();
    ASSERT_TRUE(Flt4Difuse(f.ctx, &d, 16));
    // Without this, a routine that did nothing would pass the comparison below.
    EXPECT_FALSE(f.Unchanged());
    // Compares all four bytes of each pixel, alpha included, with the source.
    for (int32_t y = 0; y < 30; ++y)
      for (int32_t x = 0; x < 40; ++x)
        for (int shift = 0; shift < 32; shift += 8)
          ASSERT_LE((f.At(x, y) >> shift) & 255, (f.Before(x, y) >> shift) & 255) << x << "," << y;
  }
}

TEST(Stylize, DensityToAlpha) {
  fakes::ScopedFakeHost host;
  FilterLayer f;
  f.Make(4, 1, [](int32_t x, int32_t) { return x == 0 ? 0xFFFFFFFFu : 0xFF000000u; });
  SFltDens2A r;
  r.Color = 0x00336699u;
  ASSERT_TRUE(Flt4Dens2A(f.ctx, &r, 8));
  EXPECT_EQ(f.At(0, 0) >> 24, 0u);       // white goes transparent
  EXPECT_EQ(f.At(1, 0), 0xFF336699u);    // black keeps its alpha, takes the colour
  // Mix mode: the coverage mixes the colours, then the write mixes again.
  f.Restore();
  f.SetMask([](int32_t x, int32_t) -> uint8_t { return x == 1 ? 128 : 0; });
  r.Color = 0x00FF0000u;
  r.Mix = 1;
  ASSERT_TRUE(Flt4Dens2A(f.ctx, &r, 8));
  // Red 255 over black at coverage 128 gives 128 after the first mix and 128 * 128 / 255, about
  // 64, after the second. The range leaves one level either way for rounding; a single mix would
  // give 128 and fail.
  const uint32_t red = (f.At(1, 0) >> 16) & 255;
  EXPECT_GE(red, 63u);
  EXPECT_LE(red, 65u);
  // A layer that keeps its alpha is left alone.
  f.Restore();
  // Binds the context again with keep-alpha on. The routine then answers true although it changes
  // nothing, so the answer alone does not show that pixels were written.
  f.Bind(nullptr, true);
  EXPECT_TRUE(Flt4Dens2A(f.ctx, &r, 8));
  EXPECT_TRUE(f.Unchanged());
}
