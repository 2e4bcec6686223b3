/*
 * Checks the falloff curves and the density tables that CGradeMapObj builds from them. New
 * parameters are clamped and compared with the stored ones before a build, so several tests use
 * the result of SetParams and the build count to tell a real change from an equal set. The last
 * test puts memory limits around the allocation to show which state outlives a failed one.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "paint/grademap.h"
#include "raster/memory.h"

using namespace kp;

namespace {

constexpr int32_t kFull = 0xFF0000;

TFalloffParams Params(uint8_t kind, int32_t hardness, int32_t minDensity) {
  TFalloffParams p;
  p.Kind = kind;
  p.Hardness = hardness;
  p.MinDensity = minDensity;
  return p;
}

}  // namespace

TEST(GradeMap, CurvesMeetTheirDefiningPoints) {
  struct Case {
    uint8_t kind;
    float atHalf;
  } cases[] = {
      {kProfileCircle, std::sqrt(0.75f)}, {kProfileParabola, 0.75f},
      {kProfileSmooth, 0.5f},             {kProfileLinear, 0.5f},
      {kProfilePower, 0.3f},              {kProfileInverseCircle, 1.0f - std::sqrt(0.75f)},
      {99, 0.5f},  // unknown kinds are linear
      {0x80 | kProfileParabola, 0.75f},  // the top bit is not part of the kind
  };
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(ProfileCurve(c.kind, 0.0f), 1.0f) << int(c.kind);
    EXPECT_NEAR(ProfileCurve(c.kind, 0.5f), c.atHalf, 1e-6f) << int(c.kind);
    EXPECT_NEAR(ProfileCurve(c.kind, 1.0f), 0.0f, 1e-6f) << int(c.kind);
    // Rounding can push a distance slightly past 1, where a circle's sqrt(1 - x * x) would take
    // the root of a negative number and give NaN.
    EXPECT_FALSE(std::isnan(ProfileCurve(c.kind, 1.0001f))) << int(c.kind);
  }
}

TEST(GradeMap, TablesFollowHardnessAndMinimumDensity) {
  CGradeMapObj map(2048);
  ASSERT_TRUE(map.Valid());
  ASSERT_EQ(map.LastIndex(), 2047);
  const int32_t* t = map.Table1();
  EXPECT_EQ(t[0], kFull);
  EXPECT_EQ(t[2047], 0);
  for (int i = 1; i < 2048; ++i) ASSERT_LE(t[i], t[i - 1]) << i;
  // Table 2 is looked up by the squared distance: at a quarter it holds the
  // value at a half.
  EXPECT_NEAR(map.Table2()[512], kFull / 2, kFull / 1000);

  ASSERT_TRUE(map.SetParams(Params(3, 500, 0)));
  // Hardness 500 keeps the inner half full: 1023 / 2047 is just under 0.5, 1024 / 2047 just over.
  for (int i = 0; i <= 1023; ++i) ASSERT_EQ(map.Table1()[i], kFull) << i;
  EXPECT_LT(map.Table1()[1024], kFull);

  ASSERT_TRUE(map.SetParams(Params(3, 0, 200)));
  // The floor is 200 thousandths of full density: 16711680 * 0.2 = 3342336.
  EXPECT_EQ(map.Table1()[2047], 3342336);
  EXPECT_EQ(map.Table1()[0], kFull);

  ASSERT_TRUE(map.SetParams(Params(3, 1000, 0)));
  for (int i = 0; i < 2048; ++i) ASSERT_EQ(map.Table1()[i], kFull) << i;
}

TEST(GradeMap, SetParamsRebuildsOnlyOnARealChange) {
  CGradeMapObj map(256);
  const int64_t built = map.BuildCount();
  EXPECT_FALSE(map.SetParams(Params(3, 0, 0)));
  EXPECT_EQ(map.BuildCount(), built);
  EXPECT_TRUE(map.SetParams(Params(1, 0, 0)));
  EXPECT_EQ(map.BuildCount(), built + 1);
}

TEST(GradeMap, OutOfRangeParametersAreClampedBeforeComparingAndBuilding) {
  // From a nib file or a replayed packet: hardness past 1000, a negative or
  // excessive density, a kind with its top bit set.
  CGradeMapObj map(2048);
  for (const TFalloffParams& p : {Params(0x83, 5000, -200), Params(3, -7, 4000), Params(3, 0, -1000)}) {
    map.SetParams(p);
    const TFalloffParams& stored = map.Params();
    EXPECT_LE(stored.Kind, 0x7F);
    EXPECT_TRUE(stored.Hardness >= 0 && stored.Hardness <= 1000);
    EXPECT_TRUE(stored.MinDensity >= 0 && stored.MinDensity <= 1000);
    for (int i = 0; i < 2048; ++i) ASSERT_TRUE(map.Table1()[i] >= 0 && map.Table1()[i] <= kFull) << i;
  }
  // This clamps to kind 3, hardness 1000 and density 0, so the next call finds nothing changed.
  map.SetParams(Params(0x83, 5000, -200));
  EXPECT_FALSE(map.SetParams(Params(3, 1000, 0))) << "equal once clamped";
}

TEST(GradeMap, AccessorsRoundHalfUpAndClamp) {
  TFalloffParams p;
  CGradeMapObj::InitParams(p);
  EXPECT_EQ(p.Kind, 3);
  // The setter returns the previous value: 0 here, and 0.001 at the next call, because 0.0005 *
  // 1000 = 0.5 was rounded up to 1.
  EXPECT_FLOAT_EQ(CGradeMapObj::SetHardness(p, 0.0005f), 0.0f);
  EXPECT_EQ(p.Hardness, 1);
  EXPECT_FLOAT_EQ(CGradeMapObj::SetHardness(p, 1.2f), 0.001f);
  EXPECT_EQ(p.Hardness, 1000);
  CGradeMapObj::SetHardness(p, -0.5f);
  EXPECT_EQ(p.Hardness, 0);
  CGradeMapObj::SetMinDensity(p, 0.2504f);
  EXPECT_EQ(p.MinDensity, 250);
  EXPECT_FLOAT_EQ(CGradeMapObj::MinDensity(p), 0.25f);
  CGradeMapObj::SetMinDensity(p, std::nanf(""));
  EXPECT_EQ(p.MinDensity, 0);
}

TEST(GradeMap, AResizeWithoutMemoryKeepsTheTables) {
  CGradeMapObj map(64);
  const int32_t* before = map.Table1();
  {
    ScopedMemoryLimits limits(1024);
    EXPECT_FALSE(map.Resize(4096));
  }
  EXPECT_TRUE(map.Valid());
  EXPECT_EQ(map.Count(), 64);
  // The same address shows that a failed resize gives up neither table.
  EXPECT_EQ(map.Table1(), before);
  EXPECT_TRUE(map.Resize(16));
  EXPECT_EQ(map.Table1()[15], 0);

  ScopedMemoryLimits limits(16);
  CGradeMapObj never(64);
  EXPECT_FALSE(never.Valid());
  EXPECT_FALSE(never.Rebuild());
  EXPECT_TRUE(never.SetParams(Params(1, 0, 0))) << "the parameters are still taken";
}
