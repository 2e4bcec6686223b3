#include "kit/pressure_gamma.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "raster/host.h"
#include "kit/graphic_progress.h"
#include "kit/item_picker.h"
#include "kit/tests/surface_support.h"

#include "kit/ui_colors.h"

namespace kp {
namespace {

TEST(PressureGamma, DragStepsStopAtOneAndStayInBounds) {
  TPressureGammaModel p;
  int changes = 0;
  p.OnChange = [&] { ++changes; };
  p.SetGamma(0.8f);
  struct Step {
    int dx, dy;
    bool shift;
    const char* text;
  };
  // Each move is relative to the last point.
  const Step steps[] = {
      {30, 0, false, "1.00"},   // stops at 1.00 on the way through
      {1, 0, false, "1.05"},    // above 1.00: 0.05 a pixel
      {0, 2, false, "1.15"},    // down raises too
      {-3, 0, false, "1.00"},   // back through 1.00 stops there
      {-1, 0, false, "0.99"},   // below: 0.01 a pixel
      {0, -10, false, "0.89"},  // up lowers
      {-3, 0, true, "0.70"},    // Shift: on the grid of 0.05
      {-500, 0, false, "0.05"},
      {0, 0, false, "0.05"},
  };
  p.MouseDown(100, 100);
  int x = 100, y = 100;
  for (const Step& s : steps) {
    x += s.dx;
    y += s.dy;
    p.MouseMove(x, y, s.shift);
    EXPECT_EQ(p.ValueText(), s.text) << s.dx << "," << s.dy;
  }
  p.SetGamma(5.9f);
  p.MouseMove(x + 100, y, false);
  EXPECT_EQ(p.ValueText(), "6.00");
  p.MouseUp();
  p.MouseMove(x - 50, y, false);  // not dragging any more
  EXPECT_EQ(p.ValueText(), "6.00");
  changes = 0;
  p.DoubleClick();
  EXPECT_EQ(p.ValueText(), "1.00");
  EXPECT_EQ(changes, 1);
  p.DoubleClick();
  EXPECT_EQ(changes, 1);  // unchanged: no event
  // Negative and not-a-number values become 0.
  p.SetGamma(-2);
  EXPECT_EQ(p.Gamma(), 0.0f);
  p.SetGamma(1);
  p.SetGamma(std::numeric_limits<float>::quiet_NaN());
  EXPECT_EQ(p.Gamma(), 0.0f);
  // Read-only: no drag, no reset.
  p.SetReadOnly(true);
  p.MouseDown(0, 0);
  p.MouseMove(50, 0, false);
  p.DoubleClick();
  EXPECT_EQ(p.Gamma(), 0.0f);
}

TEST(PressureGamma, CurveIsDrawnSupersampledUnderTheCross) {
  TPressureGammaModel p;
  p.SetSize(44, 24);
  EXPECT_EQ(p.Supersampled().Width, 160);
  EXPECT_EQ(p.Supersampled().Height, 80);
  const TUIColors& c = UIColors();
  const TMemoryGraphic& f = p.Face();
  EXPECT_EQ(f.GetPixel(0, 0), c.GrayText);
  EXPECT_EQ(f.GetPixel(1, 1), c.Window);
  // Gamma 1: the area under the diagonal is tinted, above it is button face.
  EXPECT_EQ(f.GetPixel(3, 3), c.BtnFace);
  EXPECT_NE(f.GetPixel(40, 20), c.BtnFace);
  const uint32_t under = f.GetPixel(40, 20);
  p.SetGamma(4.0f);
  // A steeper curve leaves the middle bottom less covered.
  EXPECT_NE(f.GetPixel(22, 19), under);
  // The cross: dots on the middle row at x = 2, 4, ... and on the middle
  // column; gaps between them.
  const int row = 2 + (20 - 1) / 2, column = 2 + (40 - 1) / 2;
  EXPECT_EQ(row, 11);
  EXPECT_EQ(column, 21);
  p.SetGamma(0.05f);  // almost everything under the curve
  const uint32_t dotted = f.GetPixel(4, row), gap = f.GetPixel(5, row);
  EXPECT_NE(dotted, gap);
  EXPECT_EQ(f.GetPixel(4, row + 1), dotted);  // two pixels high
  EXPECT_NE(f.GetPixel(column, 14), f.GetPixel(column, 15));
}

// ---- goldens ---------------------------------------------------------------------------

struct OptionGoldenClock : IClock {
  uint32_t Milliseconds() override { return 0; }
};

// Small pictures of the option controls as hex rows in
// kit/tests/data/option_NAME.txt. To write them again after an intended
// change of the pictures: KP_WRITE_GOLDENS=1 ./kit_tests
// --gtest_filter=OptionGoldens.*, then look at them (widgets_tests'
// OptionEditorsTest saves the controls as PNG when KP_SHOT_DIR names a
// folder).
TEST(OptionGoldens, ControlsMatchTheirStoredPictures) {
  TPressureGammaModel curve;
  curve.SetSize(40, 24);
  curve.SetGamma(2.0f);
  OptionGoldenClock clock;
  TGraphicProgressModel bar(clock);
  bar.SetDisplayMode(9);
  bar.SetSize(24, 8);
  bar.SetProgress(2, 3, 0);
  TItemPickerModel split;
  split.SetSize(24, 14);
  split.SetStyle(kPickerSplit);
  split.MouseMove(20, 6);
  struct Row {
    const char* name;
    const TMemoryGraphic* picture;
  } rows[] = {{"pressure_gamma", &curve.Face()}, {"progress", &bar.Surface()}, {"split_picker", &split.Face()}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    testing::ExpectStoredPicture(*row.picture,
                                 std::string(KP_KIT_TEST_DATA) + "/option_" + row.name + ".txt");
  }
}

}  // namespace
}  // namespace kp
