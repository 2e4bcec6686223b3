/*
 * Checks the tone and colour filters by running them on a small known layer and comparing pixels
 * with curves worked out in the test. The ToneTest fixture builds a gray ramp holding each byte
 * value once, Run restores and binds the layer before calling a routine, and Out or GrayCurveIs
 * reads the result. Tests that need a changed layer, or a routine without a record, do these steps
 * by hand. LightnessTableCurve is tested directly, without a layer.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "filters/adjust.h"
#include "paint/gradation.h"
#include "raster/color.h"
#include "testing/raster/fake_host.h"
#include "testing/filters/filter_layer.h"

using namespace kp;
using kp::testing::FilterLayer;

namespace {

// A gray ramp: pixel i (0..255) of a 32 × 8 layer has B = G = R = i (so
// its gray is i too) and an alpha of its own.
class ToneTest : public ::testing::Test {
 protected:
  // 32 × 8 gives 256 pixels, one for each byte value; Out reverses this mapping with i % 32 and i
  // / 32.
  void SetUp() override { f.Make(32, 8, [](int32_t x, int32_t y) { return Ramp(y * 32 + x); }); }

  // Since 7 is odd, the 256 alphas are all different, so a mixed-up alpha shows. Exactly one is 0,
  // at i = 219, where 219 × 7 + 3 = 1536.
  static uint32_t Ramp(int32_t i) { return static_cast<uint32_t>(i) * 0x010101u | uint32_t((i * 7 + 3) & 255) << 24; }
  // The pixel of ramp value i.
  uint32_t Out(int32_t i) const { return f.At(i % 32, i / 32); }

  // Restoring first makes each run start from the original pixels, so several runs in one test do
  // not build on each other.
  template <class Record>
  bool Run(TFltRoutine routine, const Record& r) {
    f.Restore();
    f.Bind();
    return routine(f.ctx, &r, Record::kSize);
  }

  // Every ramp pixel kept its alpha and has B = G = R = curve(i).
  template <class Curve>
  ::testing::AssertionResult GrayCurveIs(Curve curve) {
    for (int32_t i = 0; i < 256; ++i) {
      // The whole 32-bit pixel is compared, so a changed alpha fails just like a wrong colour. The
      // first mismatch ends the check and is printed in hex.
      const uint32_t want = static_cast<uint32_t>(curve(i)) * 0x010101u | (Ramp(i) & 0xFF000000u);
      if (Out(i) != want)
        return ::testing::AssertionFailure() << "value " << i << ": " << std::hex << Out(i) << ", want " << want;
    }
    return ::testing::AssertionSuccess();
  }

  // Declared before the layer, so the host is constructed first and destroyed last.
  fakes::ScopedFakeHost host;
  FilterLayer f;
};

}  // namespace

TEST_F(ToneTest, LevelsDefaultsAreTheIdentityLinearOrNot) {
  SFltLevels r;
  for (uint8_t linear : {0, 1}) {
    r.Linear = linear;
    ASSERT_TRUE(Run(Flt4Levels, r));
    EXPECT_TRUE(f.Unchanged()) << "linear " << int{linear};
  }
}

TEST_F(ToneTest, LevelsMidpointsBendTheMasterCurve) {
  struct Case {
    uint8_t mid;
    double (*curve)(double);
  } cases[] = {
      {1, [](double x) { return std::pow(x, 0.01); }},             // brightens
      {199, [](double x) { return 1 - std::pow(1 - x, 0.01); }},  // darkens
  };
  for (const Case& c : cases) {
    SFltLevels r;
    r.Midpoint[0] = c.mid;
    ASSERT_TRUE(Run(Flt4Levels, r));
    EXPECT_EQ(Out(0) & 255, 0u);
    EXPECT_EQ(Out(255) & 255, 255u);
    for (int32_t i = 0; i < 256; ++i) {
      // The ends must be exact, the rest may be off by one. For midpoint 1, value 1 is already
      // lifted to about 241; midpoint 199 is the mirror image and takes 254 down to about 14.
      const double want = 255 * c.curve(i / 255.0);
      EXPECT_NEAR(static_cast<double>(Out(i) & 255), want, 1.0) << "midpoint " << int{c.mid} << ", value " << i;
      EXPECT_EQ(ChannelA(Out(i)), ChannelA(Ramp(i)));
    }
  }
}

TEST_F(ToneTest, LevelsTakeTheChannelCurveBeforeTheMaster) {
  SFltLevels r;
  r.InputMax[1] = 127;   // red doubles
  r.OutputMax[0] = 127;  // the master halves
  // Red 200 tells the two orders apart. Channel first clips it to 255 and halves it to 127; master
  // first would give 100 and then about 200.
  ASSERT_TRUE(Run(Flt4Levels, r));
  // Red 200 doubles to the top, then halves; green only halves.
  EXPECT_EQ(ChannelR(Out(200)), 127u);
  EXPECT_EQ(ChannelG(Out(200)), 100u);
  // Red 50 doubles without clipping and halves back to itself.
  EXPECT_EQ(ChannelR(Out(50)), 50u);
}

TEST_F(ToneTest, LevelsWithEqualInputEndsMakeAStepAtThatLevel) {
  for (uint8_t linear : {0, 1}) {
    SFltLevels r;
    r.Linear = linear;
    // Equal ends leave no span for a ramp, so the expected result is a step: 128 itself still goes
    // to 0, and 129 goes to 255.
    r.InputMin[0] = r.InputMax[0] = 128;
    ASSERT_TRUE(Run(Flt4Levels, r));
    EXPECT_TRUE(GrayCurveIs([](int32_t i) { return i > 128 ? 255 : 0; })) << "linear " << int{linear};
    // The dialog can store 255 / 255: everything falls at or below it.
    r.InputMin[0] = r.InputMax[0] = 255;
    ASSERT_TRUE(Run(Flt4Levels, r));
    EXPECT_TRUE(GrayCurveIs([](int32_t) { return 0; })) << "linear " << int{linear};
  }
}

TEST_F(ToneTest, NeutralHueSaturationLightnessCopiesTheSourceBack) {
  // A layer left changed (say by an earlier preview) is put back.
  f.layer->Pixels->XorAll(0x00FFFFFF);
  // Run is not used here because it would restore the pixels first and hide whether the filter
  // puts them back itself.
  f.Bind();
  const SFltHLS neutral;
  ASSERT_TRUE(Flt4HLS(f.ctx, &neutral, SFltHLS::kSize));
  // (A transparent pixel takes no colour.)
  for (int32_t i = 0; i < 256; ++i)
    EXPECT_EQ(Out(i), ChannelA(Ramp(i)) ? Ramp(i) : Ramp(i) ^ 0x00FFFFFFu) << i;
}

TEST_F(ToneTest, ColorizePaintsOneHueOrGray) {
  f.Make(16, 16, [](int32_t x, int32_t y) { return MakeBGRA(x * 16, y * 16, (x * y) & 255, 200); });
  for (uint8_t linear : {0, 1}) {
    SFltHLS gray;
    gray.Colorize = 1;
    gray.Saturation = -50;
    gray.Linear = linear;
    ASSERT_TRUE(Run(Flt4HLS, gray));
    SFltHLS violet = gray;
    violet.Hue = -90;
    violet.Saturation = 60;
    // Keeps a copy of the gray result, since the next Run overwrites the layer.
    std::vector<uint32_t> grays = f.Pixels();
    ASSERT_TRUE(Run(Flt4HLS, violet));
    for (int32_t i = 0; i < 256; ++i) {
      const uint32_t g = grays[size_t(i)], v = f.At(i % 16, i / 16);
      EXPECT_TRUE(ChannelR(g) == ChannelG(g) && ChannelG(g) == ChannelB(g)) << std::hex << g;
      EXPECT_EQ(ChannelA(v), 200u);
      // Bytes far enough apart to carry the hue to a degree.
      const uint32_t spread = std::max({ChannelR(v), ChannelG(v), ChannelB(v)}) -
                              std::min({ChannelR(v), ChannelG(v), ChannelB(v)});
      // One byte step at a spread of 48 moves the hue by 60 / 48 = 1.25 degrees, which still fits
      // the tolerance of 1.5. A smaller spread could fail through rounding alone.
      if (spread >= 48) {
        // The expected 270 is the record's hue of −90 counted from the other side of the circle.
        EXPECT_NEAR(ColorToHSL(&v).H / 65536.0, 270, 1.5) << "linear " << int{linear} << std::hex << " " << v;
      }
    }
  }
}

TEST(ToneSteps, LightnessCurveFillsItsTwoRunsExactly) {
  int32_t t[256];
  LightnessTableCurve(0, t);
  // 129 entries rising to 128, then 127 rising to 255.
  for (int32_t k = 0; k <= 128; ++k) EXPECT_EQ(t[k], k * 65536) << k;
  // The last entry must be exact, while those between the ends may differ by 2 units of 1/65536
  // from stepping.
  EXPECT_EQ(t[255], 255 * 65536);
  for (int32_t k = 129; k < 256; ++k) EXPECT_NEAR(t[k], k * 65536, 2) << k;
  for (int32_t lightness : {-100, -37, 55, 100}) {
    // With −1 everywhere, an entry left unwritten after a written one breaks the rising order
    // checked below.
    for (int32_t& v : t) v = -1;
    LightnessTableCurve(lightness, t);
    // The join of the two runs moves against the lightness: at 100 entry 28 already holds 128, at
    // −100 only entry 228 does.
    EXPECT_EQ(t[128 - lightness], 128 * 65536) << lightness;
    EXPECT_EQ(t[255], 255 * 65536) << lightness;
    for (int32_t k = 1; k < 256; ++k) EXPECT_LE(t[k - 1], t[k]) << lightness << " at " << k;
  }
}

TEST_F(ToneTest, BrightnessAndContrast) {
  SFltContrast r;
  for (uint8_t linear : {0, 1}) {
    r.Linear = linear;
    ASSERT_TRUE(Run(Flt4Contrast, r));
    EXPECT_TRUE(f.Unchanged()) << "linear " << int{linear};
  }
  r.Linear = 1;
  r.Brightness = 50;
  ASSERT_TRUE(Run(Flt4Contrast, r));
  // In linear mode a brightness of 50 adds 100 levels, so 155 and above all end at 255.
  EXPECT_TRUE(GrayCurveIs([](int32_t i) { return std::min(i + 100, 255); }));
  // The curve form raises the middle and keeps the ends.
  r.Linear = 0;
  ASSERT_TRUE(Run(Flt4Contrast, r));
  EXPECT_EQ(Out(0) & 255, 0u);
  EXPECT_EQ(Out(255) & 255, 255u);
  EXPECT_GT(Out(128) & 255, 150u);
}

TEST_F(ToneTest, ColourBalanceRaisesEachChannelToItsPower) {
  SFltGamma r;
  ASSERT_TRUE(Run(Flt4Gamma, r));
  EXPECT_TRUE(f.Unchanged());
  r.Red = 2;
  r.Blue = 0.5f;
  ASSERT_TRUE(Run(Flt4Gamma, r));
  // The expected bytes drop the fraction: 180.66 is checked as 180, not 181.
  EXPECT_EQ(ChannelR(Out(128)), 64u);   // (128/255)² × 255 = 64.25
  EXPECT_EQ(ChannelG(Out(128)), 128u);
  EXPECT_EQ(ChannelB(Out(128)), 180u);  // √(128/255) × 255 = 180.66
}

TEST_F(ToneTest, PosterizeThresholdAndNegative) {
  SFltPoster poster;
  ASSERT_TRUE(Run(Flt4Poster, poster));
  // The default record leaves two levels, split between 127 and 128.
  EXPECT_TRUE(GrayCurveIs([](int32_t i) { return i < 128 ? 0 : 255; }));

  // Both table modes keep the alpha (GrayCurveIs checks it).
  for (uint8_t mode : {0, 1}) {
    SFltThreshold t;
    t.Mode = mode;
    ASSERT_TRUE(Run(Flt4Monotone, t));
    EXPECT_TRUE(GrayCurveIs([](int32_t i) { return i < 128 ? 0 : 255; })) << "mode " << int{mode};
    t.Threshold = 1;
    ASSERT_TRUE(Run(Flt4Monotone, t));
    // The threshold value itself counts as bright, so with 1 only the value 0 stays black.
    EXPECT_TRUE(GrayCurveIs([](int32_t i) { return i == 0 ? 0 : 255; })) << "mode " << int{mode};
  }

  f.Restore();
  f.Bind();
  // This routine takes no record, so the call cannot go through Run; the last line checks that a
  // size other than 0 is refused.
  ASSERT_TRUE(Flt4Nega(f.ctx, nullptr, 0));
  EXPECT_TRUE(GrayCurveIs([](int32_t i) { return 255 - i; }));
  EXPECT_FALSE(Flt4Nega(f.ctx, nullptr, 8));
}

TEST_F(ToneTest, GradientMapPaintsGrayThroughTheStopsAndReversesThem) {
  auto stops = std::make_shared<CColorSlotGroup>();
  // Stop colours hold red in the low byte, the reverse of the layer's pixels, where blue is
  // lowest.
  ASSERT_TRUE(stops->SetStopColor(0, 0xFF0000FF, 0x10000, 255));  // own red (R, G, B bytes)
  ASSERT_TRUE(stops->SetStopColor(1, 0xFFFF0000, 0x10000, 255));  // own blue
  // The layout is updated once both stops are set, before the group goes to the filter.
  ASSERT_TRUE(stops->UpdateLayout());
  SFltGradMap r;
  r.Slots = stops;
  r.KeepAlpha = 0;
  for (uint8_t reverse : {0, 1}) {
    r.Reverse = reverse;
    ASSERT_TRUE(Run(Flt4GradateMap, r));
    const uint32_t dark = Out(0), light = Out(255), middle = Out(128);
    // Swapping the ends lets one set of checks serve both directions; the middle should hold about
    // half red either way.
    const uint32_t start = reverse ? light : dark, end = reverse ? dark : light;
    EXPECT_GE(ChannelR(start), 254u);
    EXPECT_LE(ChannelB(start), 1u);
    EXPECT_GE(ChannelB(end), 254u);
    EXPECT_LE(ChannelR(end), 1u);
    EXPECT_NEAR(static_cast<double>(ChannelR(middle)), 127, 2);
    // Without keep alpha the stops' alpha (255) comes in.
    EXPECT_EQ(ChannelA(middle), 255u);
  }
  r.KeepAlpha = 1;
  ASSERT_TRUE(Run(Flt4GradateMap, r));
  // Ramp value 128 has alpha 131, so the stops' 255 would be noticed here.
  EXPECT_EQ(ChannelA(Out(128)), ChannelA(Ramp(128)));
  // No stops: nothing to map.
  r.Slots.reset();
  // Run restores the layer before the refused call, so the next check shows that the routine wrote
  // nothing.
  EXPECT_FALSE(Run(Flt4GradateMap, r));
  EXPECT_TRUE(f.Unchanged());
}
