// The older tiles, clouds and lighting kernels.
#include <gtest/gtest.h>

#include "filters/old_render.h"
#include "testing/raster/fake_host.h"
#include "testing/filters/filter_layer.h"

using namespace kp;
using kp::testing::FilterLayer;

TEST(OlderTiles, ColourCountsSquaresTrianglesAndSizeZero) {
  fakes::ScopedFakeHost host;
  FilterLayer f;
  f.Make(30, 20, [](int32_t, int32_t) { return 0xFF808080u; });
  SFltTilesOld r;
  r.Size = 5;
  r.Count = 1;
  r.Colors[0] = 0xFFFF0000u;
  ASSERT_TRUE(OldTilesKernel(f.ctx, r));
  for (uint32_t p : f.Pixels()) ASSERT_EQ(p, 0xFFFF0000u);
  f.Restore();
  r.Count = 2;
  r.Colors[1] = 0xFF0000FFu;
  ASSERT_TRUE(OldTilesKernel(f.ctx, r));
  // The parity of the summed tile indices picks the colour: at (7, 3) 7/5 + 3/5 = 1 is odd and
  // gives Colors[1], at (7, 6) the sum is 2 and gives Colors[0].
  for (int32_t y = 0; y < 20; ++y)
    for (int32_t x = 0; x < 30; ++x) ASSERT_EQ(f.At(x, y), (x / 5 + y / 5) % 2 ? 0xFF0000FFu : 0xFFFF0000u);
  f.Restore();
  r.Shape = 1;
  r.Size = 10;
  r.Count = 3;
  // Colors[2] keeps its default, so the check asks only for a change and not for exact pixels.
  ASSERT_TRUE(OldTilesKernel(f.ctx, r));
  EXPECT_FALSE(f.Unchanged());
  // Size 0 restores the layer from the backup.
  f.layer->Pixels->SetPixel(3, 3, 0x01020304u);
  r.Size = 0;
  ASSERT_TRUE(OldTilesKernel(f.ctx, r));
  EXPECT_TRUE(f.Unchanged());
}

TEST(OlderClouds, SeedsRoughnessZeroAndRidges) {
  fakes::ScopedFakeHost host;
  FilterLayer f;
  f.Make(40, 30, [](int32_t x, int32_t y) { return kp::testing::NoisePixel(1, x, y); });
  SFltCloudsOld r;
  r.Seed = 321;
  r.TileWidth = 32;
  r.TileHeight = 16;
  r.Roughness = 40;
  ASSERT_TRUE(OldCloudsKernel(f.ctx, r));
  const auto once = f.Pixels();
  f.Restore();
  // The same record runs again on the restored layer, so a difference could only come from state
  // kept between runs.
  ASSERT_TRUE(OldCloudsKernel(f.ctx, r));
  EXPECT_EQ(f.Pixels(), once);
  // Ridge width 0: opacity 255 everywhere, only colour 1 shows.
  f.Restore();
  ASSERT_TRUE(OldRockKernel(f.ctx, r));
  for (uint32_t p : f.Pixels()) ASSERT_EQ(p, 0xFFFFFFFFu);
  // Roughness 0 restores the layer.
  f.layer->Pixels->SetPixel(1, 1, 0x11223344u);
  r.Roughness = 0;
  ASSERT_TRUE(OldCloudsKernel(f.ctx, r));
  EXPECT_TRUE(f.Unchanged());
}

TEST(OlderLighting, FirstLightOutOfReachStopsAndConeWidthZeroLightsNothing) {
  fakes::ScopedFakeHost host;
  FilterLayer f;
  f.Make(20, 20, [](int32_t, int32_t) { return 0xFF404040u; });
  SFltLight far = LightFromPreset(0), near = LightFromPreset(0);
  // The corner is about 14 px from the pixel that is read, far beyond this light's reach; the near
  // light's range of 500 reaches 100 px.
  far.X = far.Y = 0;
  far.Range = 10;  // reaches 2 px
  far.Height = 0;
  near.X = near.Y = 0.5f;
  near.Range = 500;
  near.Height = 0;
  // Packs the lights back to back, 56 bytes each, under white ambient at level 100, which alone
  // leaves a pixel as it is. The result is pixel (10, 10), where X = Y = 0.5 puts a light on 20 ×
  // 20, so any value but 0xFF404040 means light arrived.
  auto run = [&](std::initializer_list<SFltLight> lights) {
    SFltParamArray r;
    EXPECT_TRUE(InitParamArrayHeader(r, static_cast<uint16_t>(lights.size()), 56));
    size_t i = 0;
    for (const SFltLight& l : lights) {
      const auto b = l.ToBytes();
      std::copy(b.begin(), b.end(), r.Payload.begin() + static_cast<ptrdiff_t>(56 * i++));
    }
    r.Params[0] = 0xFFFFFFFFu;
    r.Params[1] = 100;
    f.Restore();
    EXPECT_TRUE(OldLightingKernel(f.ctx, r));
    return f.At(10, 10);
  };
  EXPECT_NE(run({near}), 0xFF404040u);
  EXPECT_EQ(run({far, near}), 0xFF404040u);  // out of the first light's reach: no light
  SFltLight warm = near;
  warm.Kind = 1;
  warm.Height = 20;
  warm.Spread = 0;  // cone width 0
  EXPECT_EQ(run({warm}), 0xFF404040u);
  TLighting lighting;
  // Adding beyond the limit leaves the count there; this holds as long as kMaxLights is at most
  // 20.
  for (int i = 0; i < 20; ++i) lighting.Add(near, 20, 20);
  EXPECT_EQ(lighting.Count(), TLighting::kMaxLights);
}
