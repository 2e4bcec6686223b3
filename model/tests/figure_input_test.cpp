// The figure tools' bookkeeping: the point list growing ten at a time from
// the guarded allocator (and keeping its points when it cannot), vertices
// removed down to the last, the ellipse outline refused for points on one
// line, the shape stroke's path, the rubber band's drawing and the
// selection tools' cursors.
#include "model/figure_input.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kp {
namespace {

TEST(FigureInput, PointListGrowsByTenAndKeepsItsPointsWhenItCannot) {
  TFigurePointList list;
  ASSERT_TRUE(list.Begin());
  EXPECT_EQ(list.Capacity(), 10);
  EXPECT_EQ(list.Count(), 0);
  // Each lasso point also writes the moving end after it.
  for (int i = 0; i < 8; ++i) ASSERT_TRUE(list.AppendLasso({i, -i}));
  EXPECT_EQ(list.Capacity(), 10);
  ASSERT_TRUE(list.AppendLasso({8, -8}));
  EXPECT_EQ(list.Capacity(), 20);
  for (int i = 9; i < 25; ++i) ASSERT_TRUE(list.AppendLasso({i, -i}));
  EXPECT_EQ(list.Count(), 25);
  EXPECT_EQ(list.Capacity(), 30);
  for (int i = 0; i < 25; ++i) ASSERT_EQ(list[i].x, i) << i;
  EXPECT_EQ(list[25].x, 24);  // the moving end

  // No block of 40 points to be had: the growth fails, the list stays.
  {
    ScopedMemoryLimits limits(uint64_t{sizeof(TPoint) * 35});
    for (int i = 25; i < 28; ++i) ASSERT_TRUE(list.AppendLasso({i, -i}));
    EXPECT_FALSE(list.AppendLasso({99, 99}));
  }
  EXPECT_EQ(list.Count(), 28);
  EXPECT_EQ(list.Capacity(), 30);
  EXPECT_EQ(list[27].x, 27);

  // Nor a first block.
  TFigurePointList none;
  ScopedMemoryLimits limits(uint64_t{sizeof(TPoint) * 9});
  EXPECT_FALSE(none.Begin());
  EXPECT_FALSE(none.Allocated());
  EXPECT_FALSE(none.AppendLasso({1, 1}));
}

TEST(FigureInput, VerticesComeAndGoDownToTheLast) {
  TFigurePointList list;
  ASSERT_TRUE(list.Begin());
  list.SetCount(1);
  list[0] = {5, 5};
  for (int i = 1; i <= 12; ++i) ASSERT_TRUE(list.AddVertex({5 + i, 5}));
  EXPECT_EQ(list.Count(), 13);
  EXPECT_EQ(list.Capacity(), 20);
  // The moving end and the closing copy start at vertex 0.
  EXPECT_EQ(list[13].x, 5);
  EXPECT_EQ(list[14].x, 5);
  ASSERT_TRUE(list.RemoveVertex({40, 41}));
  EXPECT_EQ(list.Count(), 12);
  EXPECT_EQ(list[12].x, 40);  // the moving end at the point
  EXPECT_EQ(list[13].x, 5);   // the closing copy renewed
  while (list.Count() > 1) ASSERT_TRUE(list.RemoveVertex({0, 0}));
  EXPECT_FALSE(list.RemoveVertex({0, 0}));
  EXPECT_EQ(list.Count(), 1);

  // The committed vertices take the end point only when it moved on.
  const TPoint v[] = {{0, 0}, {10, 0}, {10, 10}};
  EXPECT_EQ(FigureVerticesWithEnd(v, 3, {10, 10}).size(), 3u);
  EXPECT_EQ(FigureVerticesWithEnd(v, 3, {0, 10}).size(), 4u);
  EXPECT_TRUE(FigureVerticesWithEnd(v, 0, {0, 10}).empty());
}

TEST(FigureInput, EllipseOutlineNeedsThreePointsOffOneLine) {
  EXPECT_TRUE(EllipseFigureOutline({0, 10}, {20, 10}, {10, 10}).empty());  // on one line
  EXPECT_TRUE(EllipseFigureOutline({0, 10}, {0, 10}, {10, 0}).empty());   // a diameter of 0
  EXPECT_TRUE(EllipseFigureOutline({0, 10}, {40, 10}, {20, 10.0f}).empty());
  const auto outline = EllipseFigureOutline({0, 10}, {40, 10}, {20, 0});
  ASSERT_GT(outline.size(), 8u);
  // Around the three points' ellipse: through its top, inside its bounds.
  EXPECT_EQ(outline.front().x, 20.0f);
  EXPECT_EQ(outline.front().y, 0.0f);
  for (const TFloatPoint& p : outline) {
    EXPECT_GE(p.x, -0.5f);
    EXPECT_LE(p.x, 40.5f);
    EXPECT_GE(p.y, -0.5f);
    EXPECT_LE(p.y, 20.5f);
  }
}

TEST(FigureInput, StrokePathClosesOnlyFiguresOfThreePoints) {
  const std::vector<TFloatPoint> square{{0, 0}, {9, 0}, {9, 9}, {0, 9}};
  const auto closed = FigureStrokePath(square, true);
  ASSERT_EQ(closed.size(), 5u);
  EXPECT_EQ(closed.back().x, 0.0f);
  EXPECT_EQ(closed.back().y, 0.0f);
  EXPECT_EQ(FigureStrokePath(square, false).size(), 4u);
  // Already back at its start, or too short to close: as it is.
  EXPECT_EQ(FigureStrokePath({{0, 0}, {5, 0}, {5, 5}, {0, 0}}, true).size(), 4u);
  EXPECT_EQ(FigureStrokePath({{0, 0}, {5, 0}}, true).size(), 2u);
}

TEST(FigureInput, RubberBandByFamilyKindAndCount) {
  using K = TFigureKind;
  using O = TFigureOverlay;
  struct Case {
    TToolFamily family;
    K kind;
    int32_t count;
    O draw;
    int32_t points;
  } cases[] = {
      {kShapeFamily, K::Rectangle, 3, O::None, 0},
      {kShapeFamily, K::Rectangle, 4, O::Closed, 4},
      {kFillFamily, K::Rectangle, 4, O::Filled, 4},
      {kSelectFamily, K::Polygon, 1, O::Open, 2},
      {kFillFamily, K::Polygon, 1, O::Open, 2},
      {kSelectFamily, K::Polygon, 3, O::Closed, 4},
      {kFillFamily, K::Polygon, 3, O::Filled, 4},
      {kShapeFamily, K::Ellipse, 2, O::Closed, 2},
      {kFillFamily, K::Ellipse, 2, O::None, 0},
      {kFillFamily, K::Ellipse, 30, O::Filled, 30},
      {kShapeFamily, K::Line, 0, O::None, 0},
      {kShapeFamily, K::Line, 1, O::Open, 2},
      {kFillFamily, K::Lasso, 9, O::Open, 10},
      {kSelectFamily, K::Lasso, 9, O::Open, 10},
  };
  for (const Case& c : cases) {
    const TFigureOverlayShape shape = FigureOverlayShape(c.family, c.kind, c.count);
    EXPECT_EQ(shape.draw, c.draw) << c.family << " " << int(c.kind) << " " << c.count;
    EXPECT_EQ(shape.points, c.points) << c.family << " " << int(c.kind) << " " << c.count;
  }
  TFigureTool figure;
  ASSERT_TRUE(FigureOfMode(10, figure));
  EXPECT_EQ(figure.family, kFillFamily);
  EXPECT_EQ(figure.kind, K::Polygon);
  EXPECT_TRUE(IsMultiClickFigure(figure.kind));
  EXPECT_FALSE(FigureOfMode(12, figure));
}

TEST(FigureInput, SelectionCursors) {
  struct Case {
    bool mask, subtract, shift, inside;
    int32_t other, cursor;
  } cases[] = {
      {false, true, true, true, 1, 5},     // no mask: always the plain cursor
      {true, false, false, false, 0, 5},   {true, false, false, false, 1, 34},
      {true, false, true, true, 0, 6},     {true, false, true, false, 1, 35},
      {true, true, false, true, 0, 7},     {true, true, false, false, 1, 36},
      {true, true, true, false, 0, 8},     {true, true, true, true, 1, 37},
      {true, false, false, true, 0, 9},    {true, false, false, true, 1, 9},
  };
  for (const Case& c : cases)
    EXPECT_EQ(SelectionCursorNumber(c.mask, c.subtract, c.shift, c.inside, c.other), c.cursor)
        << c.mask << c.subtract << c.shift << c.inside << c.other;
}

}  // namespace
}  // namespace kp
