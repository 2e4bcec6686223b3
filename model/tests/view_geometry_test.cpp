// The tools' view arithmetic: grid snaps, turned deltas, the 15-degree
// snap, square figures, the ellipse's points, the rotation drag's angle,
// the zoom click's canvas point and the brush-size drag.
#include "model/view_geometry.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kp {
namespace {

TEST(ViewGeometry, ZoomGridSnaps) {
  struct Case {
    TPoint in;
    float zoom;
    bool inclusive;
    TPoint out;
  } cases[] = {
      {{13, 22}, 4.0f, true, {12, 20}},
      {{13, 22}, 4.0f, false, {7, 15}},    // one cell and one pixel back
      {{-5, 3}, 4.0f, true, {-4, 0}},      // toward zero, as integer division does
      {{13, 22}, 0.5f, false, {13, 22}},   // below 1 the grid is the pixel
      {{13, 22}, 1.0f, false, {13, 22}},   // s = 1 never steps back
      {{13, 22}, 2.9f, true, {12, 22}},    // floor of the zoom
  };
  for (const Case& c : cases) {
    const TPoint p = SnapToZoomGrid(c.in, c.zoom, c.inclusive);
    EXPECT_EQ(p.x, c.out.x) << c.in.x << " at " << c.zoom << (c.inclusive ? " incl" : "");
    EXPECT_EQ(p.y, c.out.y) << c.in.y << " at " << c.zoom << (c.inclusive ? " incl" : "");
  }
}

TEST(ViewGeometry, DeltasUnderATurnedView) {
  // Unrotated: a plain division, truncated toward zero.
  EXPECT_EQ(ClientDeltaToCanvas(9, -9, 2.0f, 0.0f), (TPoint{4, -4}));
  EXPECT_EQ(CanvasDeltaToClient(4, -4, 2.0f, 0.0f), (TPoint{8, -8}));
  // At 30 degrees and zoom 2: ((x·cos − y·sin) / 2, (x·sin + y·cos) / 2).
  const float a = float(M_PI / 6);
  EXPECT_EQ(ClientDeltaToCanvas(100, 10, 2.0f, a), (TPoint{40, 29}));   // 40.8, 29.3
  EXPECT_EQ(ClientDeltaToCanvas(10, 100, 2.0f, a), (TPoint{-20, 45}));  // −20.7, 45.8
  // The inverse turns back, within the truncation.
  const TPoint back = CanvasDeltaToClient(40, 29, 2.0f, a);
  EXPECT_NEAR(back.x, 100, 2);
  EXPECT_NEAR(back.y, 10, 2);
}

TEST(ViewGeometry, LinesSnapToFifteenDegreeSteps) {
  const TFloatPoint start{10, 10};
  struct Case {
    float degrees;
    float snapped;
  } cases[] = {{0, 0}, {7, 0}, {8, 15}, {44, 45}, {100, 105}, {-20, 345}, {359, 360}};
  for (const Case& c : cases) {
    const double r = c.degrees * M_PI / 180;
    const TFloatPoint end{float(10 + 50 * std::cos(r)), float(10 + 50 * std::sin(r))};
    const TFloatPoint out = SnapLineAngle(start, end);
    const double got = std::atan2(out.y - start.y, out.x - start.x) * 180 / M_PI;
    EXPECT_NEAR(std::remainder(got - c.snapped, 360.0), 0.0, 0.01) << c.degrees;
    EXPECT_NEAR(std::hypot(out.x - start.x, out.y - start.y), 50.0, 0.01) << c.degrees;
  }
  // A line of no length stays where it is.
  EXPECT_EQ(SnapLineAngle(start, start), start);
}

TEST(ViewGeometry, SquareFiguresTakeTheLargerDistanceAndKeepTheSigns) {
  const auto r = RectangleFigureCorners({10, 10}, {4, 30}, true);
  EXPECT_EQ(r[2], (TPoint{-10, 30}));
  EXPECT_EQ(r[1], (TPoint{-10, 10}));
  EXPECT_EQ(r[3], (TPoint{10, 30}));
  EXPECT_EQ(RectangleFigureCorners({10, 10}, {4, 30}, false)[2], (TPoint{4, 30}));
  // A zero difference counts as positive.
  EXPECT_EQ(RectangleFigureCorners({0, 0}, {0, -7}, true)[2], (TPoint{7, -7}));
  // The ellipse's end: ties change y.
  EXPECT_EQ(SquareEnd({0, 0}, {5, -5}), (TFloatPoint{5, -5}));
  EXPECT_EQ(SquareEnd({0, 0}, {-8, 3}), (TFloatPoint{-8, 8}));
  EXPECT_EQ(SquareEnd({0, 0}, {2, -9}), (TFloatPoint{9, -9}));
}

TEST(ViewGeometry, EllipsePointsAndTheShortDrag) {
  EXPECT_FALSE(EllipseFigurePoints({0, 0}, {10, 10}, false, 15.9f));
  EXPECT_FALSE(EllipseFigurePoints({0, 0}, {10, 10}, false, std::nanf("")));
  const auto e = EllipseFigurePoints({20, 30}, {9, 10}, false, 16.0f);
  ASSERT_TRUE(e);
  // Bounding rectangle 9..21 × 10..31.
  EXPECT_EQ(e->left, (TFloatPoint{9, 20.5f}));
  EXPECT_EQ(e->right, (TFloatPoint{21, 20.5f}));
  EXPECT_EQ(e->top, (TFloatPoint{15, 10}));
  const auto sq = EllipseFigurePoints({0, 0}, {10, 4}, true, 20.0f);
  ASSERT_TRUE(sq);
  EXPECT_EQ(sq->top, (TFloatPoint{5.5f, 0}));
  EXPECT_EQ(sq->left, (TFloatPoint{0, 5.5f}));
}

TEST(ViewGeometry, RotationDragAngleIsSignedFromThePress) {
  // View 200 × 101: the centre is (100, 50).
  EXPECT_NEAR(RotateDragAngle({200, 50}, {100, 150}, 200, 101), M_PI / 2, 1e-6);
  EXPECT_NEAR(RotateDragAngle({100, 150}, {200, 50}, 200, 101), -M_PI / 2, 1e-6);
  EXPECT_NEAR(RotateDragAngle({150, 50}, {0, 50}, 200, 101), M_PI, 1e-6);
  EXPECT_EQ(RotateDragAngle({150, 50}, {170, 50}, 200, 101), 0.0f);
}

TEST(ViewGeometry, ZoomClickCanvasPointAndBrushSizeDrag) {
  // The canvas starts 30 client pixels in at zoom 2: client 70 is canvas 20.
  EXPECT_EQ(ZoomStepCanvasCoordinate(70, 2.0f, 30, 0.0f), 20);
  // Scrolled: the first visible canvas column is 100.5.
  EXPECT_EQ(ZoomStepCanvasCoordinate(70, 2.0f, 0, 100.5f), 135);
  EXPECT_EQ(ZoomStepCanvasCoordinate(3, 0.5f, -4, 10.0f), 16);

  EXPECT_FALSE(BrushSizeDragValue(50, 50, 0.5f, 500.0f, 20.0f));
  EXPECT_FALSE(BrushSizeDragValue(60, 50, 5.0f, 5.0f, 20.0f));
  EXPECT_FLOAT_EQ(*BrushSizeDragValue(60, 50, 0.0f, 500.0f, 20.0f), 22.0f);
  EXPECT_FLOAT_EQ(*BrushSizeDragValue(40, 50, 0.0f, 500.0f, 20.0f), 18.0f);

  EXPECT_FALSE(NeedsViewRebuild(true, true, 0.0f));
  EXPECT_TRUE(NeedsViewRebuild(false, true, 0.0f));
  EXPECT_TRUE(NeedsViewRebuild(true, false, 0.0f));
  EXPECT_TRUE(NeedsViewRebuild(true, true, 0.1f));
}

}  // namespace
}  // namespace kp
