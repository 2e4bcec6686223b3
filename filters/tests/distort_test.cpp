// Polar coordinates, wave and twirl.
#include <gtest/gtest.h>

#include "filters/distort.h"
#include "testing/raster/fake_host.h"
#include "testing/filters/filter_layer.h"

using namespace kp;
using kp::testing::FilterLayer;
using kp::testing::PreviewsMatchFullRun;

// Runs the wave, twirl and polar routines on small synthetic layers and checks the pixels and
// return values they leave behind. Each test installs a fake host, builds a FilterLayer, then
// passes its context, a settings struct and a size of 8 to the routine. Runs write into the same
// layer, so a test calls Restore wherever the next check has to start from the original pixels.
TEST(Distort, NeutralSettingsChangeNothing) {
  fakes::ScopedFakeHost host;
  FilterLayer f;
  f.Make(33, 25, [](int32_t x, int32_t y) { return kp::testing::NoisePixel(1, x, y); });
  SFltWave wave;
  wave.HorizontalStrength = wave.VerticalStrength = 0;
  for (TFltRoutine routine : {Flt4Wave69, Flt4Wave80, Flt4Wave85}) EXPECT_TRUE(routine(f.ctx, &wave, 8));
  SFltTwirl twirl;
  twirl.Angle = 0;
  EXPECT_TRUE(Flt4Twist(f.ctx, &twirl, 8));
  // Nothing is restored between the four runs, so this one comparison covers them all.
  EXPECT_TRUE(f.Unchanged());
}

TEST(Distort, TwirlMovesOnlyInsideTheEllipseAndKeepsTheCentre) {
  fakes::ScopedFakeHost host;
  FilterLayer f;
  f.Make(33, 25, [](int32_t x, int32_t y) { return kp::testing::NoisePixel(1, x, y); });
  SFltTwirl twirl;
  twirl.Angle = 200;
  ASSERT_TRUE(Flt4Twist(f.ctx, &twirl, 8));
  EXPECT_FALSE(f.Unchanged());
  int moved = 0;
  for (int32_t y = 0; y < 25; ++y)
    for (int32_t x = 0; x < 33; ++x) {
      // Pixel centres sit at x + 0.5, so on a 33-wide layer (x + 0.5 - 16.5) / 16.5 reduces to
      // this. Corner (0, 0) gives about 0.94 + 0.92 = 1.86, outside the ellipse.
      const double dx = (x - 16) / 16.5, dy = (y - 12) / 12.5;
      if (dx * dx + dy * dy >= 1) {
        EXPECT_EQ(f.At(x, y), f.Before(x, y)) << x << "," << y;
      }
      moved += f.At(x, y) != f.Before(x, y);
    }
  EXPECT_GT(moved, 50);
  EXPECT_EQ(f.At(16, 12), f.Before(16, 12));
  EXPECT_TRUE(PreviewsMatchFullRun(f, Flt4Twist, &twirl, 8, {{0, 0, 16, 12}, {10, 10, 33, 25}}));
}

TEST(Distort, WaveVersionsAndOnePixelSides) {
  fakes::ScopedFakeHost host;
  FilterLayer f;
  f.Make(40, 24, [](int32_t x, int32_t y) { return kp::testing::NoisePixel(1, x, y); });
  SFltWave wave;
  wave.HorizontalStrength = 7;
  wave.VerticalStrength = 5;
  wave.HorizontalCount = 3;
  wave.Phase = 0.3f;
  ASSERT_TRUE(Flt4Wave69(f.ctx, &wave, 8));
  const auto v0 = f.Pixels();
  // Both versions must start from the same pixels, or the inequality below would prove nothing.
  f.Restore();
  ASSERT_TRUE(Flt4Wave80(f.ctx, &wave, 8));
  EXPECT_NE(f.Pixels(), v0);  // the moduli differ on a layer that is not square
  EXPECT_TRUE(PreviewsMatchFullRun(f, Flt4Wave85, &wave, 8, {{3, 3, 20, 20}}));
  // One pixel wide: the step of the tables is 2π / 1.
  f.SetMask([](int32_t x, int32_t) -> uint8_t { return x == 9 ? 255 : 0; });
  EXPECT_TRUE(Flt4Wave85(f.ctx, &wave, 8));
  // The same case turned: one row is covered, so the height is 1.
  f.SetMask([](int32_t, int32_t y) -> uint8_t { return y == 4 ? 255 : 0; });
  EXPECT_TRUE(Flt4Wave85(f.ctx, &wave, 8));
}

TEST(Distort, PolarRoundTripsTheCentreAndRefusesWithoutADialog) {
  fakes::ScopedFakeHost host;
  FilterLayer f;
  f.Make(32, 32, [](int32_t, int32_t y) { return y < 16 ? 0xFFFF0000u : 0xFF0000FFu; });
  SFltPolar polar;
  ASSERT_TRUE(Flt4Polar(f.ctx, &polar, 8));
  // Rows become distances: the centre takes the top row's colour, the
  // corners lie beyond the bottom row.
  EXPECT_EQ(f.At(16, 16), 0xFFFF0000u);
  // Offset (-14, 14) from the centre is a distance of about 19.8, past the 16-pixel radius.
  EXPECT_EQ(f.At(2, 30), 0xFF0000FFu);
  f.Restore();
  polar.Mode = 1;
  EXPECT_TRUE(Flt4Polar(f.ctx, &polar, 8));
  polar.Mode = 255;
  f.Restore();
  EXPECT_FALSE(Flt4Polar(f.ctx, &polar, 8));
  // Back to an accepted mode, so KeepAlpha alone causes the next refusal.
  polar.Mode = 0;
  polar.KeepAlpha = 1;
  // Counted after the first refusal, so only the second is measured: one new log line, no warning.
  const size_t warnings = host.messages.warnings.size(), lines = host.log.lines.size();
  EXPECT_FALSE(Flt4Polar(f.ctx, &polar, 8));
  EXPECT_EQ(host.messages.warnings.size(), warnings);
  EXPECT_EQ(host.log.lines.size(), lines + 1);
  EXPECT_TRUE(f.Unchanged());
}
