// The light model and the lighting routine.
#include <gtest/gtest.h>

#include <cmath>

#include "filters/light.h"
#include "testing/raster/fake_host.h"
#include "testing/filters/filter_layer.h"

using namespace kp;
using kp::testing::FilterLayer;

namespace {

SFltLight Point(float x, float y, int32_t height, int32_t range = 100) {
  SFltLight l = LightFromPreset(0);
  l.Color = 0xFF649664u;  // R 100, G 150, B 100
  l.Intensity = 100;
  l.X = x;
  l.Y = y;
  l.Height = height;
  l.Range = range;
  return l;
}

}  // namespace

TEST(LightModel, PointAndConeLights) {
  // A point light at height 0 over its own pixel gives its full colour.
  auto point = CreateLight(Point(0.5f, 0.5f, 0), 40, 20);
  ASSERT_TRUE(point);
  int32_t r, g, b;
  EXPECT_TRUE(point->Illuminate(r, g, b, 20, 10));
  EXPECT_EQ(r, 100);
  EXPECT_EQ(g, 150);
  EXPECT_EQ(b, 100);
  // Range 100 on 400 × 300 reaches 400 px, height included.
  auto reach = CreateLight(Point(0, 0, 0), 400, 300);
  EXPECT_TRUE(reach->Illuminate(r, g, b, 399, 0));
  EXPECT_FALSE(reach->Illuminate(r, g, b, 0, 400 - 0));
  EXPECT_EQ(r + g + b, 0);
  // A directional light lying in the image plane gives its own pixel nothing.
  SFltLight warm = Point(0.5f, 0.5f, 0);
  warm.Kind = 1;
  warm.Spread = 60;
  auto cone = CreateLight(warm, 40, 20);
  EXPECT_FALSE(cone->Illuminate(r, g, b, 20, 10));
  // Straight down from above: on the axis the warm light is 1.2 times its
  // colour, times cos(D·π/2) with D = 4 px / 40 px.
  warm.Height = 10;
  warm.Tilt = 0;
  cone = CreateLight(warm, 40, 20);
  EXPECT_TRUE(cone->Illuminate(r, g, b, 20, 10));
  EXPECT_EQ(r, 118);
  EXPECT_EQ(g, 177);
  // The spot's steps meet: 0.8 at A = 0.9 and 0.2 at A = 0.95.
  TSpotLight spot;
  EXPECT_NEAR(spot.ConeFalloff(0, 0.8999f), 0.8f, 1e-3);
  EXPECT_NEAR(spot.ConeFalloff(0, 0.9f), 0.8f, 1e-3);
  EXPECT_NEAR(spot.ConeFalloff(0, 0.9499f), 0.2f, 2e-3);
  EXPECT_NEAR(spot.ConeFalloff(0, 0.95f), 0.2f, 1e-3);
  EXPECT_NEAR(spot.ConeFalloff(0, 0.99999f), 0.0f, 1e-3);
  TWarmLight warmLight;
  EXPECT_NEAR(warmLight.ConeFalloff(0, 0), 1.2f, 1e-6);
  // No light for a refused record.
  SFltLight bad = Point(0.5f, 0.5f, 0);
  bad.Kind = 5;
  EXPECT_FALSE(CreateLight(bad, 10, 10));
}

TEST(Lighting, LevelsAmbientAndTheLitPixel) {
  fakes::ScopedFakeHost host;
  FilterLayer f;
  f.Make(30, 20, [](int32_t x, int32_t y) { return kp::testing::NoisePixel(2, x, y) | 0x40000000u; });
  // Level 100, white ambient, a light that reaches nothing: unchanged.
  SFltParamArray r;
  ASSERT_TRUE(MakeLightingParams(r, 0xFFFFFFFFu, 100, Point(-50, -50, 0, 1)));
  ASSERT_TRUE(Flt4Lighting(f.ctx, &r, 50));
  EXPECT_TRUE(f.Unchanged());
  // Level 0: every covered pixel black, alpha kept.
  ASSERT_TRUE(MakeLightingParams(r, kDefaultAmbientColor, 0, Point(-50, -50, 0, 1)));
  ASSERT_TRUE(Flt4Lighting(f.ctx, &r, 50));
  for (int32_t y = 0; y < 20; ++y)
    for (int32_t x = 0; x < 30; ++x) ASSERT_EQ(f.At(x, y), f.Before(x, y) & 0xFF000000u);
  // The light adds on top and saturates.
  f.Restore();
  ASSERT_TRUE(MakeLightingParams(r, 0xFFFFFFFFu, 100, Point(0.5f, 0.5f, 0, 500)));
  ASSERT_TRUE(Flt4Lighting(f.ctx, &r, 50));
  const uint32_t before = f.Before(15, 10), after = f.At(15, 10);
  EXPECT_EQ((after >> 16) & 255, std::min(255u, ((before >> 16) & 255) + 100));
  EXPECT_EQ((after >> 8) & 255, std::min(255u, ((before >> 8) & 255) + 150));
}

TEST(Lighting, TheLightLiesInTheAffectedRectanglesFrame) {
  fakes::ScopedFakeHost host;
  FilterLayer f;
  f.Make(30, 20, [](int32_t, int32_t) { return 0xFF000000u; });
  f.SetMask([](int32_t x, int32_t y) -> uint8_t { return x >= 10 && y >= 6 ? 255 : 0; });
  SFltParamArray r;
  ASSERT_TRUE(MakeLightingParams(r, 0xFFFFFFFFu, 100, Point(0, 0, 0, 20)));
  ASSERT_TRUE(Flt4Lighting(f.ctx, &r, 50));
  // The pixel at (x − (L − ox), y − (T − oy)) = (0, 0): the affected corner.
  EXPECT_EQ(f.At(10, 6), 0xFF649664u);
  EXPECT_LT(f.At(14, 6) & 0xFF, 100u);
}
