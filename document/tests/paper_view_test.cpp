/*
 * Checks the zoom stepping, rotation state and coordinate mapping of TPaperView against worked
 * numbers. Zoom is a num/den pair that moves through kZoomSteps, and setting an angle also updates
 * its degrees, sine and cosine. The mapping tests set up the view first and then convert points.
 * An unturned view is placed by its origin and scroll position, a turned one by a rotation centre
 * shown at mid-client.
 */
#include "document/paper_view.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kp {
namespace {

struct StepCase {
  TRatio from, in, out;
};

// Steps go by value, not by table index: 5/7 lies between entries, so it goes in to 1/1 and out to
// 2/3, while 4/6 steps just as 2/3 does. Beyond the table, both directions land on the nearest
// end, so 40/1 gives 16/1 either way.
TEST(ZoomSteps, StepInAndOutFromTableAndBetweenSteps) {
  const StepCase cases[] = {
      {{1, 1}, {3, 2}, {2, 3}},    {{16, 1}, {16, 1}, {12, 1}}, {{1, 16}, {1, 12}, {1, 16}},
      {{5, 7}, {1, 1}, {2, 3}},    {{2, 3}, {1, 1}, {1, 2}},    {{1, 12}, {1, 8}, {1, 16}},
      {{40, 1}, {16, 1}, {16, 1}}, {{1, 40}, {1, 16}, {1, 16}}, {{4, 6}, {1, 1}, {1, 2}},
  };
  for (const StepCase& c : cases) {
    TRatio in = c.from, out = c.from;
    ZoomStepIn(in);
    ZoomStepOut(out);
    EXPECT_EQ(in.num, c.in.num) << c.from.num << "/" << c.from.den;
    EXPECT_EQ(in.den, c.in.den) << c.from.num << "/" << c.from.den;
    EXPECT_EQ(out.num, c.out.num) << c.from.num << "/" << c.from.den;
    EXPECT_EQ(out.den, c.out.den) << c.from.num << "/" << c.from.den;
  }
}

TEST(ZoomSteps, WalkTheWholeTableBothWays) {
  TPaperView view;
  view.SetZoom(1, 16);
  int steps = 0;
  while (view.ZoomIn()) ++steps;
  // The step that finds no further entry returns false and is not counted, hence one less than the
  // table size.
  EXPECT_EQ(steps, kZoomStepCount - 1);
  EXPECT_FLOAT_EQ(view.ZoomRatio(), 16.0f);
  steps = 0;
  while (view.ZoomOut()) ++steps;
  EXPECT_EQ(steps, kZoomStepCount - 1);
  EXPECT_FLOAT_EQ(view.ZoomRatio(), 1.0f / 16.0f);
}

TEST(ZoomSteps, SetZoomClampsAndNormalises) {
  TPaperView view;
  EXPECT_FLOAT_EQ(view.SetZoom(1, 20), 1.0f / 16);
  EXPECT_EQ(view.Zoom.num, 1);
  EXPECT_EQ(view.Zoom.den, 16);
  // 33/2 is 16.5, above the maximum, so the pair itself is replaced by 16/1.
  EXPECT_FLOAT_EQ(view.SetZoom(33, 2), 16.0f);
  EXPECT_EQ(view.Zoom.den, 1);
  EXPECT_FLOAT_EQ(view.SetZoom(1, 0), 16.0f);  // a zero denominator reads as 32767
  EXPECT_FLOAT_EQ(view.SetZoom(0, 5), 1.0f / 16);
  EXPECT_FLOAT_EQ(view.SetZoom(-3, -2), 1.5f);
  EXPECT_EQ(view.Zoom.num, 3);
  EXPECT_EQ(view.Zoom.den, 2);
  EXPECT_FLOAT_EQ(view.SetZoom(6, 4), 1.5f);  // kept as given
  EXPECT_EQ(view.Zoom.num, 6);
  view.ResetZoom();
  EXPECT_FLOAT_EQ(view.ZoomRatio(), 1.0f);
}

// Degrees are kept above -360 and up to 0, so 450 becomes 450 - 720 = -270. Sine and cosine are
// compared exactly because quarter turns must give whole values with no rounding residue.
TEST(ViewRotation, DegreesNormaliseWithExactQuarterTurns) {
  struct Case {
    float in, degrees, sine, cosine;
  } cases[] = {
      {90, -270, 1, 0}, {-360, 0, 0, 1}, {0, 0, 0, 1},      {-90, -90, -1, 0},
      {180, -180, 0, -1}, {720, 0, 0, 1}, {450, -270, 1, 0}, {-630, -270, 1, 0},
  };
  for (const Case& c : cases) {
    TPaperView view;
    view.SetViewAngleDegrees(c.in);
    EXPECT_EQ(view.AngleDegrees, c.degrees) << c.in;
    EXPECT_EQ(view.AngleSin, c.sine) << c.in;
    EXPECT_EQ(view.AngleCos, c.cosine) << c.in;
    EXPECT_FLOAT_EQ(view.ViewAngle, static_cast<float>(c.degrees * M_PI / 180)) << c.in;
  }
  TPaperView view;
  view.SetViewAngleDegrees(30);
  EXPECT_FLOAT_EQ(view.AngleDegrees, -330);
  EXPECT_NEAR(view.AngleSin, 0.5, 1e-6);
  // NaN falls back to no rotation, which keeps it out of the sine and cosine.
  view.SetViewAngleDegrees(std::nanf(""));
  EXPECT_EQ(view.AngleDegrees, 0);
  EXPECT_FALSE(view.IsRotated());
  // The radian setter keeps a positive angle: 90 stays 90 here, where the degree setter would
  // store -270.
  view.SetViewRotation(static_cast<float>(M_PI / 2));
  EXPECT_FLOAT_EQ(view.AngleDegrees, 90);
  EXPECT_TRUE(view.IsRotated());
}

TEST(ViewTransforms, UnrotatedWindowAndCanvas) {
  TPaperView view;
  view.SetZoom(2, 1);
  view.SetViewOrigin(10, 20);
  view.SetScrollPosition(100, 50);
  // Window to canvas works on pixel centres.
  float x = 10, y = 20;
  view.WindowToCanvas(800, 600, x, y);
  // (10 + 0.5 - 10) / 2 + 100 - 0.5 = 99.75. CanvasToWindow below adds no half pixel, so the two
  // are not exact inverses in an unturned view.
  EXPECT_FLOAT_EQ(x, 99.75f);
  EXPECT_FLOAT_EQ(y, 49.75f);
  TFloatPoint p{100, 50};
  view.CanvasToWindow(p);
  EXPECT_FLOAT_EQ(p.x, 10);
  EXPECT_FLOAT_EQ(p.y, 20);
  TPoint q{103, 51};
  view.CanvasToWindowInt(q);
  EXPECT_EQ(q.x, 16);
  EXPECT_EQ(q.y, 22);
  int32_t cx, cy;
  view.ViewCenter(800, 600, cx, cy);  // origin inside the client: no scroll term
  // (400 - 10) / 2 = 195. With the origin at 0 or below, the scroll is added instead and the
  // origin ignored: 400 / 2 + 100 = 300.
  EXPECT_EQ(cx, 195);
  EXPECT_EQ(cy, 140);
  view.SetViewOrigin(0, -4);
  view.ViewCenter(800, 600, cx, cy);
  EXPECT_EQ(cx, 300);
  EXPECT_EQ(cy, 200);
}

// The canvas point at the middle of an unturned view comes from the zoom's
// ratio itself at every step of the zoom table: 960 client pixels at 1/3
// are 2880 canvas pixels, not the 2879 the float ratio gave (the view then
// drew the canvas a pixel away from where the pointer finds it).
TEST(ViewTransforms, TheUnturnedViewCentreIsExactAtEveryZoomStep) {
  for (const TRatio zoom : kZoomSteps) {
    for (const TPoint origin : {TPoint{0, 0}, TPoint{-3, 0}, TPoint{36, 12}}) {
      TPaperView view;
      view.SetZoom(zoom.num, zoom.den);
      view.SetViewOrigin(origin.x, origin.y);
      view.SetScrollPosition(3 * 17, 6 * 5);
      int32_t cx, cy;
      view.ViewCenter(1920, 1080, cx, cy);
      // Multiplying before dividing keeps the ratio exact until the final truncation: at 3/2 with
      // origin 36, (960 - 36) * 2 / 3 = 616.
      const auto along = [&](int64_t half, int32_t o, int32_t scroll) {
        return o <= 0 ? half * zoom.den / zoom.num + scroll : (half - o) * zoom.den / zoom.num;
      };
      EXPECT_EQ(cx, along(960, origin.x, 3 * 17)) << zoom.num << "/" << zoom.den;
      EXPECT_EQ(cy, along(540, origin.y, 6 * 5)) << zoom.num << "/" << zoom.den;
    }
  }
}

TEST(ViewTransforms, RotatedRoundTripAndQuarterTurn) {
  TPaperView view;
  // CanvasToWindow takes no size, so a turned view needs the client size stored beforehand to find
  // its middle.
  view.SetClientSize(640, 480);
  view.SetZoom(3, 2);
  view.SetRotationCenter(200, 150);
  view.SetViewAngleDegrees(-90);
  // The centre is shown at the middle of the client area.
  TFloatPoint p{200, 150};
  view.CanvasToWindow(p);
  EXPECT_FLOAT_EQ(p.x, 320);
  EXPECT_FLOAT_EQ(p.y, 240);
  // One canvas pixel to the right of the centre: cos 0, sin −1.
  p = {202, 150};
  view.CanvasToWindow(p);
  EXPECT_FLOAT_EQ(p.x, 320);
  // The offset of 2 scales by 3/2 to 3 and falls wholly on y. The way back returns exactly 202, as
  // a turned view applies no half-pixel shift.
  EXPECT_FLOAT_EQ(p.y, 243);
  float x = p.x, y = p.y;
  view.WindowToCanvas(640, 480, x, y);
  EXPECT_FLOAT_EQ(x, 202);
  EXPECT_FLOAT_EQ(y, 150);
  int32_t cx, cy;
  view.ViewCenter(640, 480, cx, cy);
  EXPECT_EQ(cx, 200);
  EXPECT_EQ(cy, 150);

  view.SetViewAngleDegrees(-33);
  for (const TFloatPoint q : {TFloatPoint{0, 0}, TFloatPoint{317.25f, 12.5f}}) {
    TFloatPoint w = q;
    view.CanvasToWindow(w);
    float wx = w.x, wy = w.y;
    view.WindowToCanvas(640, 480, wx, wy);
    EXPECT_NEAR(wx, q.x, 1e-3);
    EXPECT_NEAR(wy, q.y, 1e-3);
  }
}

TEST(ViewTransforms, MoveRotationCenterFollowsTheTurnedDrag) {
  TPaperView view;
  view.SetViewAngleDegrees(-90);  // sin −1, cos 0
  view.SetRotationCenter(50, 50);
  view.MoveRotationCenter(10, 4);
  // The drag is turned by the view angle and then subtracted, giving a centre of (46, 60).
  EXPECT_FLOAT_EQ(view.CenterX, 50 - (10 * 0 - 4 * -1));
  EXPECT_FLOAT_EQ(view.CenterY, 50 - (10 * -1 + 4 * 0));
}

}  // namespace
}  // namespace kp
