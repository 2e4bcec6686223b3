#include "model/tool_services.h"

#include <gtest/gtest.h>

#include <cmath>

#include "raster/texts.h"

namespace kp {
namespace {

float TsLinear(float value, float minimum, float maximum) {
  return (value - minimum) / (maximum - minimum);
}

TEST(NibSizeSliders, MappingsAndSteps) {
  struct Row {
    float radius, slider;
  };
  for (const Row& r : {Row{0.1f, 0}, Row{20, 0.5f}, Row{200, 1}}) {
    const float p = TsLinear(r.radius, kNibRadiusMin, kNibRadiusMax);
    EXPECT_NEAR(NibRadiusInFilter(p), r.slider, 1e-5) << r.radius;
    EXPECT_NEAR(NibRadiusOutFilter(r.slider), p, 1e-5) << r.radius;
  }
  for (const Row& r : {Row{1, 0}, Row{100, 0.5f}, Row{500, 1}}) {
    const float p = TsLinear(r.radius, kNibScaleMin, kNibScaleMax);
    EXPECT_NEAR(NibScaleInFilter(p, kNibScaleMin, kNibScaleMax), r.slider, 1e-5) << r.radius;
    EXPECT_NEAR(NibScaleOutFilter(r.slider, kNibScaleMin, kNibScaleMax), p, 1e-5) << r.radius;
  }
  // Outside values are held to the slider.
  EXPECT_EQ(NibRadiusInFilter(std::nanf("")), 0.0f);
  EXPECT_EQ(NibRadiusOutFilter(7), 1.0f);
  // One step from 20 px: slider 0.55, about 23.9 px.
  EXPECT_NEAR(StepNibRadius(20, true), 23.9f, 0.05f);
  // Twenty steps from the minimum reach the maximum, shown as "200.0".
  float radius = kNibRadiusMin;
  for (int i = 0; i < 20; ++i) radius = StepNibRadius(radius, true);
  EXPECT_EQ(FormatText("%1.1f", {double(radius)}), "200.0");
  for (int i = 0; i < 25; ++i) radius = StepNibRadius(radius, false);
  EXPECT_FLOAT_EQ(radius, kNibRadiusMin);
  EXPECT_NEAR(StepNibScale(100, kNibScaleMin, kNibScaleMax, false),
              kNibScaleMin + NibScaleOutFilter(0.45f, 1, 500) * 499, 1e-3);
}

// A bitmap nib of 4 px or less starts its scale at 100 % or more: the
// mapping divided by zero there. It maps linearly instead, finite and in
// range, and steps still move.
TEST(NibSizeSliders, AScaleRangeWithoutFactorOneMapsLinearly) {
  struct Range {
    float minimum, maximum;
  };
  for (const Range& r : {Range{100, 500}, Range{250, 500}, Range{1, 100}, Range{50, 50}}) {
    for (float p : {0.0f, 0.3f, 1.0f}) {
      const float t = NibScaleInFilter(p, r.minimum, r.maximum);
      EXPECT_TRUE(std::isfinite(t));
      EXPECT_FLOAT_EQ(t, p) << r.minimum;
      EXPECT_FLOAT_EQ(NibScaleOutFilter(p, r.minimum, r.maximum), p) << r.minimum;
    }
    const float up = StepNibScale(r.minimum, r.minimum, r.maximum, true);
    EXPECT_TRUE(std::isfinite(up));
    if (r.maximum > r.minimum) EXPECT_NEAR(up, r.minimum + 0.05f * (r.maximum - r.minimum), 1e-3);
  }
}

TEST(ToolCursors, TablesTheSettingsChoose) {
  struct Row {
    int32_t draw, other;
    bool userLoaded;
    uint8_t pencil, zoomOut, grab, freehand;
  };
  const Row rows[] = {
      {0, 0, true, 38, 33, 31, 5},   // the user's file
      {1, 0, true, 34, 33, 31, 5},   // set 1 even with a file
      {0, 0, false, 12, 33, 31, 5},  // a missing or damaged file: built in
      {2, 1, false, 12, 33, 31, 34},
  };
  for (const Row& r : rows) {
    const TToolCursorTables t = ToolCursorTables(r.draw, r.other, r.userLoaded);
    EXPECT_EQ(t.brush[9], r.pencil) << r.draw;
    EXPECT_EQ(t.mode[32], r.zoomOut);
    EXPECT_EQ(t.mode[29], r.grab);
    EXPECT_EQ(t.mode[0], r.freehand);
  }
  EXPECT_EQ(BuiltInModeCursors(0)[12], 21);
  EXPECT_EQ(BuiltInModeCursors(1)[6], 5);
  EXPECT_EQ(BuiltInBrushCursors(0)[5], 16);
}

TEST(ToolCursors, WandCursorFollowsTheCombineKeys) {
  struct Case {
    bool mask, subtract, shift;
    int32_t setting, cursor;
  } cases[] = {
      {false, true, true, 1, 22},  // no selection: always the new-selection cursor
      {true, false, false, 1, 34}, {true, false, true, 1, 35},
      {true, true, false, 1, 36},  {true, true, true, 1, 37},
      {true, false, false, 0, 22}, {true, true, true, 0, 25},
  };
  for (const Case& c : cases)
    EXPECT_EQ(WandCursorNumber(c.mask, c.subtract, c.shift, c.setting), c.cursor)
        << c.mask << c.subtract << c.shift << " setting " << c.setting;
}

TEST(ToolColorsModel, ActiveAndSwap) {
  TToolColors colors;
  EXPECT_EQ(colors.Active(), 0xFF000000u);
  EXPECT_TRUE(colors.SetPrimary(0xFF112233u));
  EXPECT_FALSE(colors.SetPrimary(0xFF112233u));
  colors.SetBackActive(true);
  EXPECT_TRUE(colors.SetActive(0xFF445566u));
  EXPECT_EQ(colors.Secondary(), 0xFF445566u);
  colors.Swap();
  EXPECT_EQ(colors.Primary(), 0xFF445566u);
  EXPECT_EQ(colors.Active(), 0xFF112233u);
}

}  // namespace
}  // namespace kp
