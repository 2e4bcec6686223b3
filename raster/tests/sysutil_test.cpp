/*
 * Checks the small helpers for memory, file names and text parsing, the debug log, the conversion
 * and limits of length units, and the clamping of paper presets read from settings. Most tests are
 * tables of inputs and expected results, with the weight on edges: empty or oversized requests,
 * numbers too large for 32 bits, units without a converter and resolutions of zero. The fake host
 * captures log output, and an in-memory settings store stands in for a damaged settings file.
 */
#include <gtest/gtest.h>

#include <cstring>

#include <cmath>

#include "raster/app_profile.h"
#include "raster/bytestream.h"
#include "raster/memory.h"
#include "raster/sysutil.h"
#include "raster/units.h"
#include "testing/raster/fake_host.h"

using namespace kp;

TEST(SysUtil, SafeGetMemReportsFailure) {
  // Starting from a non-null pointer shows that a failed request clears it.
  void* block = reinterpret_cast<void*>(1);
  EXPECT_FALSE(SafeGetMem(block, 0));
  EXPECT_EQ(block, nullptr);
  EXPECT_FALSE(SafeGetMem(block, -5));
  {
    // One byte over the limit is refused. The limit ends with this scope, so the allocation of 64
    // bytes below is not bound by it.
    ScopedMemoryLimits limits(1000);
    EXPECT_FALSE(SafeGetMem(block, 1001));
    EXPECT_EQ(block, nullptr);
  }
  ASSERT_TRUE(SafeGetMem(block, 64));
  std::memset(block, 1, 64);
  SafeFreeMem(block);

  auto copy = DupPChar("abc");
  ASSERT_TRUE(copy);
  EXPECT_STREQ(copy.get(), "abc");
  EXPECT_EQ(GuardedSize(copy.get()), 5u) << "length + 2";
}

TEST(SysUtil, FileNames) {
  struct Case {
    const char* path;
    const char* title;
  } cases[] = {
      {"/home/u/brush.pmt", "brush"},
      {"set.v2.kts", "set.v2"},
      {"/data/noext", "noext"},
      {"/data/", ""},
  };
  // Only the last extension goes, so "set.v2.kts" keeps "set.v2", and a path ending in a slash has
  // an empty title.
  for (const auto& c : cases) EXPECT_EQ(ExtractFileTitle(c.path), c.title) << c.path;
  EXPECT_EQ(JoinPath("/a/preset", "x.kpl"), "/a/preset/x.kpl");
  EXPECT_EQ(JoinPath("/a/preset/", "x.kpl"), "/a/preset/x.kpl");
}

TEST(SysUtil, TextParsing) {
  int32_t value = -1, consumed = -1;
  // The consumed count includes the leading blanks: two blanks and two digits make 4, and parsing
  // stops at the x.
  EXPECT_TRUE(ParseDecimal("  42x", value, consumed));
  EXPECT_EQ(value, 42);
  EXPECT_EQ(consumed, 4);
  // Failure also resets the value to 0, so the 42 from the call before does not linger.
  EXPECT_FALSE(ParseDecimal("a1", value, consumed));
  EXPECT_EQ(value, 0);
  EXPECT_FALSE(ParseDecimal("   ", value, consumed));
  EXPECT_FALSE(ParseDecimal("\t1", value, consumed)) << "only code 32 is a blank";

  const char* p = "   7";
  // SkipSpaces moves the caller's pointer and returns how many blanks it passed.
  EXPECT_EQ(SkipSpaces(p), 3);
  EXPECT_EQ(*p, '7');
  // A character that is not found gives the length of the text, 3 here, not -1.
  EXPECT_EQ(IndexOfChar("abc", 'z'), 3);
  EXPECT_EQ(IndexOfChar("abc", 'b'), 1);
  EXPECT_TRUE(IsDigit('0'));
  // The slash has the code just below '0', so this tests the lower edge of the range.
  EXPECT_FALSE(IsDigit('/'));

  TMemoryStream s;
  EXPECT_TRUE(WriteStringToStream(s, "255 0 0"));
  // Seven characters make seven bytes: neither a length nor a terminating zero is written.
  EXPECT_EQ(s.Size(), 7);
}

// Numbers come from swatch text files: a long one saturates instead of
// overflowing, and parsing goes on after its last digit.
TEST(SysUtil, ParseDecimalSaturates) {
  int32_t value = 0, consumed = 0;
  // One blank and twenty digits make 21. The digits after saturation still count, which leaves the
  // caller at the comma.
  EXPECT_TRUE(ParseDecimal(" 99999999999999999999,1", value, consumed));
  EXPECT_EQ(value, INT32_MAX);
  EXPECT_EQ(consumed, 21);
  EXPECT_TRUE(ParseDecimal("2147483647", value, consumed));
  EXPECT_EQ(value, INT32_MAX);
  EXPECT_TRUE(ParseDecimal("2147483648", value, consumed));
  EXPECT_EQ(value, INT32_MAX);
}

TEST(SysUtil, DebugOutputGoesToTheLog) {
  fakes::ScopedFakeHost host;
  DebugOutput("TMTC::Resize: caught an exception!");
  // This call adds no line, so the log holds just the one from DebugOutput.
  AssertHook(false);
  ASSERT_EQ(host.log.lines.size(), 1u);
  EXPECT_EQ(host.log.lines[0], "TMTC::Resize: caught an exception!");
}

TEST(LengthUnits, ConversionTable) {
  // The resolution matters only when pixels are involved: 1.5 cm is 15 mm even at 123 dpi, while
  // 100 pixels at 254 dpi are 100 / 254 * 2.54 = 1 cm.
  struct Case {
    int32_t from, to;
    float value, dpi, expected;
  } cases[] = {
      {kUnitCm, kUnitMm, 1.5f, 123, 15},
      {kUnitPixel, kUnitInch, 300, 300, 1},
      {kUnitInch, kUnitPixel, 2, 350, 700},
      {kUnitPixel, kUnitCm, 100, 254, 1},
      {kUnitMm, kUnitPixel, 25.4f, 72, 72},
      {kUnitMm, kUnitCm, 25, 72, 2.5f},
      {kUnitInch, kUnitMm, 1, 72, 25.4f},
      {0x81, kUnitPixel, 2, 100, 200},  // the high bit is ignored
      {kUnitPixel, 0x82, 254, 254, 2.54f},
  };
  for (const auto& c : cases)
    EXPECT_FLOAT_EQ(ConvertUnit(c.from, c.to, c.value, c.dpi), c.expected) << c.from << "→" << c.to;

  EXPECT_STREQ(kUnitShortNames[kUnitPixel], "px");
  EXPECT_STREQ(kUnitShortNames[kUnitPercent], "%");
}

// The table has converters for units 0..3 only; percent and indices up to
// 0x7F used to index outside it.
TEST(LengthUnits, UnitsWithoutConverterLeaveTheValue) {
  // Compared exactly, because the value must come back untouched and not merely close.
  EXPECT_EQ(ConvertUnit(kUnitPercent, kUnitPixel, 50, 72), 50);
  EXPECT_EQ(ConvertUnit(kUnitPixel, kUnitPercent, 50, 72), 50);
  EXPECT_EQ(ConvertUnit(0x7F, 0x25, 3, 72), 3);
  EXPECT_EQ(ConvertUnit(-1, kUnitInch, 3, 72), 3);
}

TEST(LengthUnits, Limits) {
  float lo, hi;
  // The limits are 8 and 10000 pixels expressed in the unit: at 100 dpi, 8 / 100 = 0.08 and 10000
  // / 100 = 100 inches.
  UnitLimits(lo, hi, kUnitInch, 100);
  EXPECT_FLOAT_EQ(lo, 0.08f);
  EXPECT_FLOAT_EQ(hi, 100);
  UnitLimits(lo, hi, kUnitPixel, 100);
  EXPECT_EQ(lo, 8);
  EXPECT_EQ(hi, 10000);
  // The resolution stays within 72 to 600 and is narrowed by the same pixel limits: for 50 the top
  // is 10000 / 50 = 200, and for 0.05 the bottom is 8 / 0.05 = 160.
  ResolutionLimits(lo, hi, 1);
  EXPECT_EQ(lo, 72);
  EXPECT_EQ(hi, 600);
  ResolutionLimits(lo, hi, 50);
  EXPECT_EQ(lo, 72);
  EXPECT_EQ(hi, 200);
  ResolutionLimits(lo, hi, 0.05f);
  EXPECT_FLOAT_EQ(lo, 160);
}

// Imported documents can carry a resolution of 0: every pair of length units
// converts at a resolution below 1 as at 72, never dividing by zero.
TEST(LengthUnits, ResolutionBelowOneConvertsAs72) {
  for (int32_t from = kUnitPixel; from <= kUnitMm; ++from)
    for (int32_t to = kUnitPixel; to <= kUnitMm; ++to) {
      const float at72 = ConvertUnit(from, to, 300, 72);
      // NAN is listed because it compares false with everything, so a plain test for less than 1
      // would let it through.
      for (float dpi : {0.0f, 0.5f, -3.0f, NAN}) {
        const float v = ConvertUnit(from, to, 300, dpi);
        EXPECT_TRUE(std::isfinite(v)) << from << "→" << to << " at " << dpi;
        EXPECT_FLOAT_EQ(v, at72) << from << "→" << to << " at " << dpi;
      }
    }
  float lo, hi;
  UnitLimits(lo, hi, kUnitCm, 0);
  EXPECT_FLOAT_EQ(lo, 8 * 2.54f / 72);
  EXPECT_FLOAT_EQ(hi, 10000 * 2.54f / 72);
}

// The paper presets of a damaged settings file come out usable: a known
// unit, a resolution of 72..600 and positive sides.
TEST(LengthUnits, PaperPresetsFromSettingsAreClamped) {
  // Units out of range go to the nearest known one, 4 to millimetres and -2 to pixels. A side that
  // is not positive becomes 512 pixels in the preset's unit: at 128 dpi, 512 / 128 = 4 inches. The
  // good side of the same preset is kept.
  struct Case {
    int32_t unit, dpi;
    double w, h;
    int32_t wantUnit, wantDpi;
    float wantW, wantH;
  } cases[] = {
      {4, 150, 100, 80, kUnitMm, 150, 100, 80},
      {-2, 0, 640, 480, kUnitPixel, 72, 640, 480},
      {kUnitInch, 5000, 8, 6, kUnitInch, 600, 8, 6},
      {kUnitPixel, 72, 0, -5, kUnitPixel, 72, 512, 512},
      {kUnitInch, 128, -1, 2, kUnitInch, 128, 4, 2},
  };
  MemorySettings store;
  for (int n = 0; n < 5; ++n) {
    const std::string i = std::to_string(n);
    store.WriteInt("paper", "unit" + i, cases[n].unit);
    store.WriteInt("paper", "dpi" + i, cases[n].dpi);
    store.WriteDouble("paper", "w" + i, cases[n].w);
    store.WriteDouble("paper", "h" + i, cases[n].h);
  }
  CAppProfile profile;
  profile.LoadSettings(store, TSystemFacts{});
  for (int n = 0; n < 5; ++n) {
    const TPaperPreset& p = profile.paper[n];
    EXPECT_EQ(p.unit, cases[n].wantUnit) << n;
    EXPECT_EQ(p.dpi, cases[n].wantDpi) << n;
    EXPECT_FLOAT_EQ(p.w, cases[n].wantW) << n;
    EXPECT_FLOAT_EQ(p.h, cases[n].wantH) << n;
  }
  // Only presets 0 to 4 were stored, so preset 5 shows what a missing entry yields.
  EXPECT_EQ(profile.paper[5].unit, kUnitPixel) << "defaults stand";
  EXPECT_EQ(profile.paper[5].dpi, 72);
  EXPECT_EQ(profile.paper[5].w, 640.0f);
}
