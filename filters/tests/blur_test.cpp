#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <vector>

#include "filters/blur.h"
#include "filters/samplers.h"
#include "testing/raster/fake_host.h"
#include "testing/filters/filter_layer.h"

using namespace kp;
using kp::testing::FilterLayer;
using kp::testing::NoisePixel;

namespace {

constexpr uint32_t kOpaque = 0xFF000000u;

uint32_t Gray(uint32_t v) { return kOpaque | v * 0x010101u; }

}  // namespace

TEST(FixedKernels, ImpulseResponsesFollowTheirWeights) {
  fakes::ScopedFakeHost host;
  struct Case {
    const char* name;
    TFltRoutine routine;
    std::vector<int32_t> weights;  // rows of a centred square
    float amount = 0;              // for custom sharpen
  } cases[] = {
      {"blur old", Flt4BlurOld, {1, 1, 1, 1, 1, 1, 1, 1, 1}},
      {"blur", Flt4Blur, {0, 1, 0, 1, 4, 1, 0, 1, 0}},
      {"strong blur old", Flt4BlurStrongOld, std::vector<int32_t>(25, 1)},
      {"strong blur", Flt4BlurStrong, {1, 2, 1, 2, 2, 2, 1, 2, 1}},
      {"sharpen", Flt4Sharp, {0, -1, 0, -1, 8, -1, 0, -1, 0}},
      {"strong sharpen", Flt4SharpStrong, {-1, -1, -1, -1, 12, -1, -1, -1, -1}},
      {"custom 0", Flt4SharpCustom, {0, 0, 0, 0, 999, 0, 0, 0, 0}, 0},
      {"custom 0.3", Flt4SharpCustom, {0, -107, 0, -107, 999, -107, 0, -107, 0}, 0.3f},
      {"custom 1", Flt4SharpCustom, {0, -240, 0, -240, 999, -240, 0, -240, 0}, 1},
  };
  // Gray 100 with one pixel of 200 in the middle.
  FilterLayer f;
  f.Make(9, 9, [](int32_t x, int32_t y) { return Gray(x == 4 && y == 4 ? 200 : 100); });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    f.Restore();
    f.Bind();
    SFltSharpCustom custom;
    custom.Amount = c.amount;
    ASSERT_TRUE(c.routine(f.ctx, &custom, SFltSharpCustom::kSize));
    const int32_t side = c.weights.size() == 25 ? 5 : 3, half = side / 2;
    int64_t sum = 0;
    for (int32_t w : c.weights) sum += w;
    for (int32_t y = 0; y < 9; ++y)
      for (int32_t x = 0; x < 9; ++x) {
        // The cell of the kernel that lies on the impulse, if any.
        const int32_t i = 4 - x + half, j = 4 - y + half;
        const int64_t w = i >= 0 && i < side && j >= 0 && j < side ? c.weights[size_t(j * side + i)] : 0;
        const int64_t v = std::clamp<int64_t>((100 * sum + 100 * w) / sum, 0, 255);
        ASSERT_EQ(f.At(x, y), Gray(static_cast<uint32_t>(v))) << x << ", " << y;
      }
  }
  EXPECT_EQ(SharpCustomSide(0), 0);
  EXPECT_EQ(SharpCustomSide(0.3f), 107);
  EXPECT_EQ(SharpCustomSide(1), 240);
}

namespace {

// A black layer with a white vertical line at column 12.
class MotionTest : public ::testing::Test {
 protected:
  void SetUp() override { f.Make(25, 6, [](int32_t x, int32_t) { return Gray(x == 12 ? 255 : 0); }); }

  bool Run(uint8_t distance, uint8_t mode, int16_t angle, float angleSingle) {
    SFltBlurMove r;
    r.Distance = distance;
    r.Mode = mode;
    r.Angle = angle;
    r.AngleSingle = angleSingle;
    f.Restore();
    f.Bind();
    return Flt4BlurMove(f.ctx, &r, SFltBlurMove::kSize);
  }
  // The line as blurred along the row.
  std::vector<int32_t> Row() const {
    std::vector<int32_t> v;
    for (int32_t x = 0; x < 25; ++x) v.push_back(static_cast<int32_t>(ChannelG(f.At(x, 3))));
    return v;
  }

  fakes::ScopedFakeHost host;
  FilterLayer f;
};

// The line after levels of two-point averages at ± each offset (exact
// fractions; the offsets of ½ share between two columns).
std::vector<double> Spread(std::vector<double> offsets) {
  std::map<double, double> w{{12.0, 255.0}};
  for (double o : offsets) {
    std::map<double, double> next;
    for (auto [x, v] : w) {
      next[x - o] += v / 2;
      next[x + o] += v / 2;
    }
    w = next;
  }
  std::vector<double> row(25, 0);
  for (auto [x, v] : w) {
    const double f = std::floor(x);
    row[size_t(f)] += v * (1 - (x - f));
    if (x != f) row[size_t(f) + 1] += v * (x - f);
  }
  return row;
}

}  // namespace

TEST_F(MotionTest, DistanceOneRunsOneHalfPixelLevelAndFourRunsThree) {
  for (uint8_t mode : {0, 1, 2}) {
    const struct {
      uint8_t distance;
      std::vector<double> offsets;
    } cases[] = {{1, {0.5}}, {4, {2, 1, 0.5}}};
    for (const auto& c : cases) {
      ASSERT_TRUE(Run(c.distance, mode, 0, 0));
      const std::vector<double> want = Spread(c.offsets);
      const std::vector<int32_t> got = Row();
      for (size_t x = 0; x < 25; ++x)
        EXPECT_NEAR(got[x], want[x], 3) << "mode " << int{mode} << ", distance " << int{c.distance} << ", column " << x;
    }
  }
}

TEST_F(MotionTest, ModeZeroReadsTheSingleAngleTheOthersTheWord) {
  const std::vector<int32_t> line = [&] {
    std::vector<int32_t> v(25, 0);
    v[12] = 255;
    return v;
  }();
  // Along the line changes nothing; across it spreads it.
  ASSERT_TRUE(Run(6, 0, 0, 90));
  EXPECT_EQ(Row(), line);
  ASSERT_TRUE(Run(6, 0, 90, 0));
  EXPECT_NE(Row(), line);
  for (uint8_t mode : {1, 2}) {
    ASSERT_TRUE(Run(6, mode, 90, 0));
    EXPECT_EQ(Row(), line) << int{mode};
    ASSERT_TRUE(Run(6, mode, 0, 90));
    EXPECT_NE(Row(), line) << int{mode};
  }
}

TEST_F(MotionTest, ModeOneTakesThePlainSamplerWhoseColoursWrap) {
  // White at alpha 1: the plain two-point sampler's quotient passes 255.
  f.Make(8, 4, [](int32_t, int32_t) { return 0x01FFFFFFu; });
  TMTC uniform(4, 4);
  uniform.Fill(0x01FFFFFFu);
  const uint32_t plain = SampleBilinear2(uniform, 0x18000, 0x10000, 0x08000, 0x10000);
  const uint32_t saturating = SampleBilinear2Sat(uniform, 0x18000, 0x10000, 0x08000, 0x10000);
  ASSERT_NE(plain & 0xFFFFFF, saturating & 0xFFFFFF);
  for (uint8_t mode : {1, 2}) {
    ASSERT_TRUE(Run(1, mode, 0, 0));
    EXPECT_EQ(f.At(4, 2) & 0xFFFFFF, (mode == 1 ? plain : saturating) & 0xFFFFFF) << int{mode};
  }
}

TEST(ZoomBlur, AOnePixelAreaSamplesOnlyItself) {
  fakes::ScopedFakeHost host;
  FilterLayer f;
  f.Make(16, 16, [](int32_t x, int32_t y) { return NoisePixel(3, x, y) | kOpaque; });
  f.SetMask([](int32_t x, int32_t y) -> uint8_t { return x == 7 && y == 9 ? 255 : 0; });
  SFltBlurZoom r;
  r.Amount = 100;
  ASSERT_TRUE(Flt4BlurZoom(f.ctx, &r, SFltBlurZoom::kSize));
  EXPECT_TRUE(f.Unchanged());
}

// On a layer 32,768 pixels wide the 16.16 positions near the right edge
// pass 2^31: they must still land there, not wrap round to the left.
TEST(WideLayers, MotionBlurAtTheRightEdgeNeverReadsTheLeftEdge) {
  fakes::ScopedFakeHost host;
  constexpr int32_t kWide = 32768;
  FilterLayer f;
  f.Make(kWide, 4, [](int32_t x, int32_t) { return x < 100 ? 0xFFFF0000u : Gray(128 + (x & 7)); });
  f.SetMask([](int32_t x, int32_t) -> uint8_t { return x >= kWide - 40 ? 255 : 0; });
  for (uint8_t mode : {0, 1, 2}) {
    SFltBlurMove r;
    r.Distance = 100;
    r.Mode = mode;
    f.Restore();
    f.Bind();
    ASSERT_TRUE(Flt4BlurMove(f.ctx, &r, SFltBlurMove::kSize));
    for (int32_t y = 0; y < 4; ++y)
      for (int32_t x = kWide - 40; x < kWide; ++x) {
        const uint32_t p = f.At(x, y);
        ASSERT_TRUE(ChannelR(p) == ChannelG(p) && ChannelG(p) == ChannelB(p))
            << "mode " << int{mode} << " at " << x << std::hex << ": " << p;
      }
  }
}

TEST(WideLayers, ZoomBlurCentredPastTwoToTheThirtyOneGivesTheSamePixels) {
  fakes::ScopedFakeHost host;
  constexpr int32_t kWide = 32768, kNear = 200, kFar = kWide - 316, kSide = 16;
  FilterLayer f;
  f.Make(kWide, 6, [](int32_t x, int32_t y) {
    for (int32_t x0 : {kNear, kFar})
      if (x >= x0 && x < x0 + kSide) return NoisePixel(9, x - x0, y) | 0x80000000u;
    return 0xFF406080u;
  });
  // The centre 320 pixels right of the area: at the far place its 16.16
  // abscissa passes 2^31.
  SFltBlurZoom r;
  r.Amount = 2;
  r.OffsetX = 320;
  std::vector<uint32_t> results[2];
  for (int side = 0; side < 2; ++side) {
    const int32_t x0 = side == 0 ? kNear : kFar;
    f.Restore();
    f.SetMask([&](int32_t x, int32_t) -> uint8_t { return x >= x0 && x < x0 + kSide ? 255 : 0; });
    ASSERT_TRUE(Flt4BlurZoom(f.ctx, &r, SFltBlurZoom::kSize));
    for (int32_t y = 0; y < 6; ++y)
      for (int32_t x = x0; x < x0 + kSide; ++x) results[side].push_back(f.At(x, y));
  }
  EXPECT_EQ(results[0], results[1]);
  f.Restore();
  for (int32_t x = kNear; x < kNear + kSide; ++x) results[1][size_t(x - kNear)] = f.At(x, 0);
  EXPECT_NE(results[0], results[1]) << "the blur changed nothing";
}

TEST(MultiLevelBlurs, CancelLeavesTheLayerAsItWas) {
  fakes::ScopedFakeHost host;
  FilterLayer f;
  f.Make(20, 20, [](int32_t x, int32_t y) { return NoisePixel(5, x, y); });
  host.progress.state.cancelAt = 0;
  TWorkProgress progress(20, "filter", "");
  f.ctx.Progress = &progress;
  SFltBlurMove move;
  move.Distance = 9;
  SFltBlurZoom zoom;
  zoom.Amount = 9;
  for (uint8_t mode : {0, 2}) {
    move.Mode = mode;
    EXPECT_FALSE(Flt4BlurMove(f.ctx, &move, SFltBlurMove::kSize));
  }
  EXPECT_FALSE(Flt4BlurZoom(f.ctx, &zoom, SFltBlurZoom::kSize));
  EXPECT_TRUE(f.Unchanged());
}

// ---- noise --------------------------------------------------------------------------------------

TEST(SharedRandom, SkipLandsWhereThatManyDrawsWould) {
  for (uint64_t count : {0, 1, 2, 3, 37, 1000, 65537}) {
    TSharedRandom drawn, skipped;
    drawn.Seed(0xC0FFEE);
    skipped.Seed(0xC0FFEE);
    for (uint64_t i = 0; i < count; ++i) drawn.NextRandomBelow(7);
    skipped.Skip(count);
    EXPECT_EQ(skipped.State, drawn.State) << count;
  }
}

TEST(Noise, AnyPartOfTheAreaGetsThePixelsOfTheWholeRun) {
  fakes::ScopedFakeHost host;
  FilterLayer f;
  f.Make(40, 30, [](int32_t x, int32_t y) { return NoisePixel(1, x, y); });
  f.SetMask(kp::testing::SoftEllipse(40, 30));
  const std::vector<TRectLTRB> clips = {
      {0, 0, 10, 10}, {13, 7, 40, 30}, {5, 20, 17, 21}, {35, 26, 40, 30}, {0, 14, 40, 16}, {20, 0, 21, 30}};
  for (int32_t gray : {0, 1}) {
    SFltNoise r;
    r.Amount = 60;
    r.Gray = gray;
    r.Seed = 0x1234567;
    EXPECT_TRUE(kp::testing::PreviewsMatchFullRun(f, Flt4Noise, &r, SFltNoise::kSize, clips)) << gray;
    // The same seed, the same noise; another seed, another.
    ASSERT_TRUE(Flt4Noise(f.ctx, &r, SFltNoise::kSize));
    const auto first = f.Pixels();
    f.Restore();
    ASSERT_TRUE(Flt4Noise(f.ctx, &r, SFltNoise::kSize));
    EXPECT_EQ(f.Pixels(), first);
    f.Restore();
    r.Seed = 99;
    ASSERT_TRUE(Flt4Noise(f.ctx, &r, SFltNoise::kSize));
    EXPECT_NE(f.Pixels(), first);
    f.Restore();
    // Gray noise moves all three channels alike.
    if (gray) {
      r.Seed = 0x1234567;
      ASSERT_TRUE(Flt4Noise(f.ctx, &r, SFltNoise::kSize));
      const uint32_t p = f.At(20, 15), q = f.Before(20, 15);
      EXPECT_EQ(int(ChannelR(p)) - int(ChannelR(q)), int(ChannelB(p)) - int(ChannelB(q)));
      f.Restore();
    }
  }
}

TEST(Noise, AmountZeroStillDrawsEveryPixelDownToTheLastWorkRow) {
  fakes::ScopedFakeHost host;
  FilterLayer f;
  f.Make(30, 20, [](int32_t x, int32_t y) { return NoisePixel(2, x, y); });
  f.SetMask([](int32_t x, int32_t y) -> uint8_t { return x >= 3 && x < 27 && y >= 2 && y < 18 ? 200 : 0; });
  const TRectLTRB clip{10, 5, 15, 9};
  f.Bind(&clip);
  for (int32_t gray : {0, 1}) {
    SFltNoise r;
    r.Gray = gray;
    r.Seed = 777;
    ASSERT_TRUE(Flt4Noise(f.ctx, &r, SFltNoise::kSize));
    EXPECT_TRUE(f.Unchanged());
    // Rows 2..8 of columns 3..26, one or three draws a pixel.
    TSharedRandom expected;
    expected.Seed(777);
    for (int i = 0; i < 7 * 24 * (gray ? 1 : 3); ++i) expected.NextRandomBelow(0);
    EXPECT_EQ(f.ctx.Random.State, expected.State) << gray;
  }
}
