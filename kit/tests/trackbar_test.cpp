#include "kit/trackbar.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "kit/ui_colors.h"

namespace kp {
namespace {

struct TrackbarPointCase {
  TGraphicTrackbarOrientation orientation;
  int32_t width, height, x, y;
  float expected;
};

TEST(TrackbarModel, PointToPositionInEveryOrientation) {
  const TrackbarPointCase cases[] = {
      // A 209-pixel bar: 0 up to x = 3, 1 from x = 203, 0.5 at 103.
      {gtHorizontal, 209, 12, -5, 6, 0},
      {gtHorizontal, 209, 12, 3, 6, 0},
      {gtHorizontal, 209, 12, 103, 6, 0.5f},
      {gtHorizontal, 209, 12, 203, 6, 1},
      {gtHorizontal, 209, 12, 400, 6, 1},
      // Too narrow to have a span: always 0.
      {gtHorizontal, 9, 12, 8, 6, 0},
      // Vertical: the top is 1, the bottom 0.
      {gtVertical, 14, 109, 7, 0, 1},
      {gtVertical, 14, 109, 7, 3, 1},
      {gtVertical, 14, 109, 7, 108, 0},
      {gtVertical, 14, 109, 7, 53, 0.5f},
      // Dials: clockwise 0 left, 0.25 below, 0.5 right, 0.75 above;
      // counter-clockwise 0.25 above and 0.75 below.
      {gtClockWise, 32, 32, 16, 30, 0.25f},
      {gtClockWise, 32, 32, 16, 2, 0.75f},
      {gtClockWise, 32, 32, 30, 16, 0.5f},
      {gtCounterClockWise, 32, 32, 16, 30, 0.75f},
      {gtCounterClockWise, 32, 32, 16, 2, 0.25f},
  };
  for (const TrackbarPointCase& c : cases) {
    TGraphicTrackbarModel bar;
    bar.SetOrientation(c.orientation);
    bar.SetBounds(c.width, c.height);
    EXPECT_NEAR(bar.PointToPosition(c.x, c.y), c.expected, 1e-6)
        << int(c.orientation) << " at " << c.x << "," << c.y;
  }
}

TEST(TrackbarModel, GeometryFollowsOrientationAndSize) {
  TGraphicTrackbarModel bar;
  bar.SetBounds(120, 12);
  EXPECT_EQ(bar.TrackRect(), (TRectLTRB{3, 0, 117, 8}));
  bar.SetOrientation(gtVertical);
  EXPECT_EQ(bar.TrackRect(), (TRectLTRB{56, 2, 64, 10}));
  bar.SetBounds(14, 109);
  EXPECT_EQ(bar.TrackRect(), (TRectLTRB{3, 2, 11, 107}));
  bar.SetOrientation(gtClockWise);
  EXPECT_EQ(bar.TrackRect(), (TRectLTRB{1, 1, 13, 13}));
  // The surface never shrinks below 4 × 4.
  bar.SetBounds(2, 1);
  EXPECT_EQ(bar.Picture().Size(), (TRasterSize{4, 4}));
}

TEST(TrackbarModel, SetPositionClampsFiltersAndFiresOnlyOnChange) {
  TGraphicTrackbarModel bar;
  int changes = 0;
  bar.OnChange = [&] { ++changes; };
  bar.SetPosition(1.5f);
  EXPECT_EQ(bar.StoredPosition(), 1.0f);
  EXPECT_EQ(changes, 1);
  bar.SetPosition(1.0f);
  bar.SetPosition(7.0f);
  EXPECT_EQ(changes, 1);  // an equal position does nothing
  bar.SetPosition(std::nanf(""));
  EXPECT_EQ(bar.StoredPosition(), 0.0f);
  EXPECT_EQ(changes, 2);

  // The in-filter sees the clamped value; the out-filter bends what is read.
  std::vector<float> seen;
  bar.OnInFilter = [&](float& p) {
    seen.push_back(p);
    p = p / 2;
  };
  bar.OnOutFilter = [](float& p) { p = p * 2; };
  bar.SetPosition(3.0f);
  EXPECT_EQ(seen, std::vector<float>{1.0f});
  EXPECT_EQ(bar.StoredPosition(), 0.5f);
  EXPECT_EQ(bar.GetPosition(), 1.0f);
}

TEST(TrackbarModel, DraggingFiresAtEveryMoveAndSkipsTheInFilter) {
  TGraphicTrackbarModel bar;
  bar.SetBounds(209, 12);
  int changes = 0, filtered = 0;
  bar.OnChange = [&] { ++changes; };
  bar.OnInFilter = [&](float&) { ++filtered; };
  bar.Drag(103, 5);  // not dragging yet
  EXPECT_EQ(changes, 0);
  bar.Press(103, 5);
  EXPECT_TRUE(bar.Dragging());
  EXPECT_EQ(bar.StoredPosition(), 0.5f);
  bar.Drag(103, 5);
  bar.Drag(103, 9);
  EXPECT_EQ(changes, 3);  // the thumb never moved
  EXPECT_EQ(filtered, 0);
  bar.Release();
  bar.Drag(150, 5);
  EXPECT_EQ(changes, 3);
}

// Whether any pixel of the column (x) or row differs from BtnFace.
bool ColumnInked(const TMemoryGraphic& g, int x, int top, int bottom) {
  for (int y = top; y < bottom; ++y)
    if ((g.GetPixel(x, y) & 0xFFFFFF) != (UIColors().BtnFace & 0xFFFFFF)) return true;
  return false;
}

TEST(TrackbarModel, ThumbAndCentreLineAreWhereThePositionSays) {
  TGraphicTrackbarModel bar;
  bar.SetBounds(109, 14);
  bar.SetPosition(0);
  // Marker 1 (9 wide) at x = trunc((109 − 9) × p + 0.5), from y = 2.
  EXPECT_TRUE(ColumnInked(bar.Picture(), 4, 9, 14));
  EXPECT_FALSE(ColumnInked(bar.Picture(), 60, 9, 14));
  bar.SetPosition(0.5f);
  EXPECT_TRUE(ColumnInked(bar.Picture(), 54, 9, 14));
  EXPECT_FALSE(ColumnInked(bar.Picture(), 4, 9, 14));
  // The centre line crosses the groove's inside at its middle.
  bar.SetPosition(0);
  const int mid = 3 + (109 - 6) / 2;
  EXPECT_FALSE(ColumnInked(bar.Picture(), mid + 20, 2, 6));
  bar.SetCenterLine(true);
  EXPECT_TRUE(ColumnInked(bar.Picture(), mid, 2, 6));
  EXPECT_FALSE(ColumnInked(bar.Picture(), mid + 1, 2, 6));
  // Disabled: a veil of BtnFace over everything, so the groove fades.
  const uint32_t before = bar.Picture().GetPixel(mid, 3);
  bar.SetEnabled(false);
  EXPECT_NE(bar.Picture().GetPixel(mid, 3), before);
}

}  // namespace
}  // namespace kp
