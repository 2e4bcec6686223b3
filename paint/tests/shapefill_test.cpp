/*
 * Draws rectangles, ellipses and polygons into small in-memory layers and compares the pixels with
 * coverage worked out in the test, as constants or by a second formula. The painting tests take
 * the same path: a ShapeScene supplies the document, stroke and targets, a filler is built on
 * them, a shape is set, a target is chosen and Fill paints it. Setting the shape has to succeed
 * first, because a refused shape paints nothing. Rectangle and ellipse corners name pixels
 * inclusively, so the far edge lies one past the larger corner. The ellipse geometry tests need no
 * scene and call the outline functions directly.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "paint/shapefill.h"
#include "paint/stroke.h"
#include "paint_fixture.h"

using namespace kp;
using namespace kp::test;

namespace {

// NaN compares false with every number, so a bounds check that only looks for values outside a
// range would let it through.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// A document whose current layer is w × h, installed as the drawing window,
// with a stroke and a cleared channel and transparent image of the layer's
// size.
struct ShapeScene {
  ShapeScene(int32_t w, int32_t h) : channel(w, h), image(w, h) {
    document.pixels = std::make_unique<CBlockVMTC>(w, h);
    window = std::make_unique<ScopedDrawWindow>(&document);
    channel.Fill(0);
    // White with alpha 0 is an exact marker: a pixel that still reads 0x00FFFFFF was not painted.
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) *PixelAddress32(image, x, y) = 0x00FFFFFF;
  }
  FakePaintDocument document;
  // Declared after the document, so it is destroyed first and the document it was given outlives
  // it.
  std::unique_ptr<ScopedDrawWindow> window;
  TStroke stroke{2};
  TChannel channel;
  TMTC image;
};

// Fills into the channel with the value 255, as the selection commands do.
int32_t FillChannel(CFillMngr& filler, TChannel& channel) {
  filler.SetImageTarget();
  filler.SetChannelTarget(255);
  // The tests read the result as the number of rows painted: 4 for a rectangle over y 5..9, and 0
  // for a refused shape.
  return filler.Fill(channel);
}

int32_t CountOf(const TChannel& c, uint8_t value) {
  int32_t n = 0;
  for (int32_t y = 0; y < c.Height; ++y)
    for (int32_t x = 0; x < c.Width; ++x) n += c.GetPixel(x, y) == value;
  return n;
}

}  // namespace

// ---- rectangles ----

TEST(ShapeFill, ARectangleCoversItsFractionalEdges) {
  ShapeScene s(32, 16);
  CFillMngr filler(&s.document, s.stroke);
  // The corners come in swapped order on purpose. The far edges are 20.7 + 1 = 21.7 and 8 + 1 = 9,
  // so the fill touches columns 10..21 and rows 5..8.
  ASSERT_TRUE(filler.SetRect({20.7f, 8}, {10.3f, 5}));
  TRectXYWH bounds;
  filler.GetBounds(bounds);
  EXPECT_EQ(bounds, (TRectXYWH{10, 5, 12, 4})) << "x 10.3..21.7, y 5..9";
  EXPECT_EQ(FillChannel(filler, s.channel), 4);
  // Column 10 is covered from 10.3 to 11 and column 21 from 21 to 21.7, so both get 0.7 · 255 =
  // 178.5, truncated to 178. One value serves both sides.
  const int32_t edge = static_cast<int32_t>((1.0f - (10.3f - 10.0f)) * 255.0f);
  EXPECT_EQ(edge, 178);
  for (int32_t y = 0; y < 16; ++y)
    for (int32_t x = 0; x < 32; ++x) {
      int32_t expected = 0;
      if (y >= 5 && y < 9 && x >= 10 && x <= 21) expected = (x == 10 || x == 21) ? edge : 255;
      ASSERT_EQ(s.channel.GetPixel(x, y), expected) << x << "," << y;
    }
}

TEST(ShapeFill, FractionalRowsOfARectangleAndOpacityOnTheImage) {
  ShapeScene s(16, 16);
  s.stroke.SetColor(0x00336699);
  s.stroke.SetOpacity(0.5f);
  CFillMngr filler(&s.document, s.stroke);
  ASSERT_TRUE(filler.SetRect({2, 3.25f}, {5, 5.5f}));  // y 3.25 .. 6.5
  filler.SetImageTarget();
  // Rows 3 to 6 are touched. Opacity and row coverage multiply before truncation: 0.5 · 0.75 · 255
  // gives 95 on row 3, and 0.5 · 0.5 · 255 gives 63 on row 6.
  EXPECT_EQ(filler.Fill(s.image), 4);
  EXPECT_EQ(s.image.GetPixel(3, 4), 0x7F336699u) << "opacity 0.5 on full coverage: alpha 127";
  EXPECT_EQ(s.image.GetPixel(3, 3) >> 24, static_cast<uint32_t>(0.5f * 0.75f * 255.0f)) << "first row 75 %";
  EXPECT_EQ(s.image.GetPixel(3, 6) >> 24, static_cast<uint32_t>(0.5f * 0.5f * 255.0f)) << "last row 50 %";
  EXPECT_EQ(s.image.GetPixel(3, 7), 0x00FFFFFFu);
  EXPECT_EQ(s.image.GetPixel(6, 4), 0x00FFFFFFu) << "x 2..6: pixel 6 is outside";
}

TEST(ShapeFill, ShapesThatMissTheLayerOrHaveNoFiniteCoordinatesAreRefused) {
  ShapeScene s(32, 32);
  const TFloatPoint triangle[] = {{1, 1}, {20, 3}, {5, 25}};
  struct Case {
    const char* name;
    // A plain function pointer accepts only lambdas without captures, which is why the scene is
    // passed in as a parameter.
    bool (*prepare)(ShapeScene&);
  };
  // Each case builds its own temporary filler, so no state carries over from one refusal to the
  // next. The rectangle left of the layer ends at −1.5 + 1 = −0.5, still short of column 0 even
  // with the inclusive last pixel. The ±3e30 corners are finite themselves, but their squares,
  // 9e60, are far above the float maximum of about 3.4e38.
  const Case cases[] = {
      {"a rectangle wholly outside",
       [](ShapeScene& s) { return CFillMngr(&s.document, s.stroke).SetRect({40, 2}, {50, 9}); }},
      {"a rectangle left of the layer",
       [](ShapeScene& s) { return CFillMngr(&s.document, s.stroke).SetRect({-10, 2}, {-1.5f, 9}); }},
      {"a rectangle with a NaN corner",
       [](ShapeScene& s) { return CFillMngr(&s.document, s.stroke).SetRect({kNaN, 2}, {5, 9}); }},
      {"a rectangle with an infinite corner",
       [](ShapeScene& s) { return CFillMngr(&s.document, s.stroke).SetRect({2, 2}, {5, kInf}); }},
      {"an ellipse outside",
       [](ShapeScene& s) { return CEllipseFiller(&s.document, true, s.stroke).SetRect({2, 40}, {9, 60}); }},
      {"an ellipse with a NaN corner",
       [](ShapeScene& s) { return CEllipseFiller(&s.document, true, s.stroke).SetRect({2, 2}, {kNaN, 9}); }},
      {"an ellipse with corners beyond the float range's squares",
       [](ShapeScene& s) { return CEllipseFiller(&s.document, true, s.stroke).SetRect({-3e30f, 2}, {3e30f, 9}); }},
      {"a polygon of two points",
       [](ShapeScene& s) {
         const TFloatPoint p[] = {{1, 1}, {9, 9}};
         return CPolygonFiller(&s.document, s.stroke).SetPoints(p, 2);
       }},
      {"a polygon outside",
       [](ShapeScene& s) {
         const TFloatPoint p[] = {{40, 1}, {60, 9}, {45, 20}};
         return CPolygonFiller(&s.document, s.stroke).SetPoints(p, 3);
       }},
      {"a polygon with a NaN vertex",
       [](ShapeScene& s) {
         const TFloatPoint p[] = {{1, 1}, {20, kNaN}, {5, 25}};
         return CPolygonFiller(&s.document, s.stroke).SetPoints(p, 3);
       }},
      {"a polygon with an infinite vertex",
       [](ShapeScene& s) {
         const TFloatPoint p[] = {{1, 1}, {-kInf, 4}, {5, 25}};
         return CPolygonFiller(&s.document, s.stroke).SetPoints(p, 3);
       }},
  };
  for (const Case& c : cases) EXPECT_FALSE(c.prepare(s)) << c.name;

  // A refused filler draws nothing.
  CPolygonFiller filler(&s.document, s.stroke);
  // Only the middle vertex is bad, so checking just the first or last point would miss it.
  const TFloatPoint bad[] = {triangle[0], {kNaN, 3}, triangle[2]};
  EXPECT_FALSE(filler.SetPoints(bad, 3));
  EXPECT_EQ(FillChannel(filler, s.channel), 0);
  EXPECT_EQ(CountOf(s.channel, 0), 32 * 32);
  // So does a target of the wrong depth.
  ASSERT_TRUE(filler.SetPoints(triangle, 3));
  // The same filler takes a valid triangle after its refusal, so the 0 below comes from the
  // target: a channel value is set, but the 32-bit image is passed.
  filler.SetChannelTarget(255);
  EXPECT_EQ(filler.Fill(s.image), 0);
}

// ---- ellipses ----

TEST(ShapeFill, EllipseGeometryRefusesDegeneratePoints) {
  TEllipseGeom g;
  EXPECT_FALSE(EllipseFromPoints(g, {0, 0}, {10, 0}, {5, 0})) << "collinear";
  EXPECT_FALSE(EllipseFromPoints(g, {0, 0}, {10, 10}, {-3, -3})) << "collinear, outside the diameter";
  EXPECT_FALSE(EllipseFromPoints(g, {4, 4}, {4, 4}, {9, 1})) << "coincident diameter ends";
  EXPECT_FALSE(EllipseFromPoints(g, {0, 0}, {10, 0}, {5, kNaN}));
  EXPECT_FALSE(g.Valid);
  TFloatPoint points[2];
  // A geometry left invalid by the refusals above has to give no points for a row.
  EXPECT_EQ(EllipseRowPoints(g, 0, points), 0);
  TFloatPointBuffer buffer;
  // Starts at −1 so that the 0 checked below can only have been written by the failing call.
  int32_t count = -1;
  EXPECT_FALSE(BuildEllipseOutline(buffer, {0, 0}, {10, 0}, {5, 0}, count));
  EXPECT_EQ(count, 0);
}

TEST(ShapeFill, ACircleInscribedInASquareHasItsRowPointsOnTheCircle) {
  // Three points: a horizontal diameter and the top; and the same circle
  // from a rotated diameter with the end of a perpendicular radius.
  const float r = 37.0f, cx = 50.25f, cy = 60.5f;
  // The points at (±q, ±q) from the centre lie at distance q · √2 = r, so both triples describe
  // the same circle.
  const float q = r / std::sqrt(2.0f);
  const TFloatPoint threes[][3] = {
      {{cx - r, cy}, {cx + r, cy}, {cx, cy - r}},
      {{cx - q, cy - q}, {cx + q, cy + q}, {cx + q, cy - q}},
  };
  for (const auto& p : threes) {
    TEllipseGeom g;
    ASSERT_TRUE(EllipseFromPoints(g, p[0], p[1], p[2]));
    EXPECT_NEAR(g.E, r, 1e-3);
    // With cy = 60.5 and r = 37 the circle spans 23.5..97.5, giving rows 23 and 98. Ends halfway
    // between rows also keep small rounding errors from changing the floor or ceil.
    EXPECT_EQ(g.FirstRow, static_cast<int32_t>(std::floor(cy - r)));
    EXPECT_EQ(g.LastRow, static_cast<int32_t>(std::ceil(cy + r)));
    for (int32_t row = g.FirstRow; row <= g.LastRow; ++row) {
      const double d = row - cy, h2 = double{r} * r - d * d;
      TFloatPoint points[2];
      const int32_t n = EllipseRowPoints(g, row, points);
      // The outermost rows lie just outside the circle: row 23 has d = −37.5 and h2 = 1369 −
      // 1406.25. On row 24, h2 is 36.75 and two points appear. No row is tangent here, so one
      // point is never expected.
      if (h2 < 0) {
        EXPECT_EQ(n, 0) << row;
        continue;
      }
      ASSERT_EQ(n, 2) << row;
      EXPECT_NEAR(points[0].x, cx - std::sqrt(h2), 2e-3) << row;
      EXPECT_NEAR(points[1].x, cx + std::sqrt(h2), 2e-3) << row;
      EXPECT_EQ(points[0].y, static_cast<float>(row));
    }
  }
}

TEST(ShapeFill, TangentRowsHaveOnePointAndTheOutlineClosesAroundTheRows) {
  // Radius 5 around (5, 5): rows 0 and 10 touch the circle.
  TFloatPointBuffer buffer;
  int32_t count = 0;
  ASSERT_TRUE(BuildEllipseOutline(buffer, {0, 5}, {10, 5}, {5, 0}, count));
  ASSERT_EQ(count, 20) << "rows 1..9 with two points, rows 0 and 10 with one";
  EXPECT_EQ(buffer.Data()[0].x, 5.0f);
  EXPECT_EQ(buffer.Data()[0].y, 0.0f);
  EXPECT_EQ(buffer.Data()[19].y, 10.0f);
  ASSERT_TRUE(EllipseOutlineToPolygon(buffer, count));
  ASSERT_EQ(count, 20);
  const TFloatPoint* p = buffer.Data();
  // Conversion turns the row-by-row list into a loop: indices 0..10 go down rows 0..10, then
  // 11..19 come back up rows 9..1. The single top point already closes it, so the count stays 20.
  for (int32_t i = 0; i <= 10; ++i) EXPECT_EQ(p[i].y, static_cast<float>(i)) << "down the left side";
  for (int32_t i = 11; i < 20; ++i) {
    EXPECT_EQ(p[i].y, static_cast<float>(20 - i)) << "up the right side";
    EXPECT_GT(p[i].x, 5.0f);
  }

  // Centred between rows: the first and last rows are pairs and the outline
  // comes back to its first point.
  ASSERT_TRUE(BuildEllipseOutline(buffer, {0, 5.5f}, {10, 5.5f}, {5, 0.5f}, count));
  ASSERT_EQ(count, 20);
  // Copied by value, because the conversion below rewrites the buffer in place.
  const TFloatPoint first = buffer.Data()[0];
  ASSERT_TRUE(EllipseOutlineToPolygon(buffer, count));
  // The circle spans 0.5..10.5, so rows 1..10 give ten pairs. Indices 0..9 go down the left,
  // 10..19 up the right, and one more point repeats the first to close the flat top.
  ASSERT_EQ(count, 21);
  EXPECT_EQ(buffer.Data()[0], first);
  EXPECT_EQ(buffer.Data()[20], first);
  EXPECT_EQ(buffer.Data()[9].y, 10.0f);
  EXPECT_EQ(buffer.Data()[10].y, 10.0f);
  EXPECT_GT(buffer.Data()[10].x, buffer.Data()[9].x) << "across the last row";
}

TEST(ShapeFill, AnEllipseFillsItsInsideAndSoftensItsRim) {
  ShapeScene s(48, 48);
  CEllipseFiller filler(&s.document, true, s.stroke);
  ASSERT_TRUE(filler.SetRect({4, 6}, {43, 41}));  // 40 × 36 around (24, 24)
  TRectXYWH bounds;
  filler.GetBounds(bounds);
  EXPECT_EQ(bounds, (TRectXYWH{4, 6, 40, 36}));
  EXPECT_GT(FillChannel(filler, s.channel), 30);
  int32_t partial = 0;
  for (int32_t y = 0; y < 48; ++y)
    for (int32_t x = 0; x < 48; ++x) {
      // Distances from the pixel centre are divided by the half axes 20 and 18, so e is 1 on the
      // rim. The band from 0.85 to 1.15, about 3 px to each side, is left unchecked for exact
      // values.
      const double u = (x + 0.5 - 24) / 20.0, v = (y + 0.5 - 24) / 18.0;
      const double e = std::sqrt(u * u + v * v);
      const uint8_t value = s.channel.GetPixel(x, y);
      if (e < 0.85) ASSERT_EQ(value, 255) << x << "," << y;
      if (e > 1.15) ASSERT_EQ(value, 0) << x << "," << y;
      partial += value > 0 && value < 255;
    }
  EXPECT_GT(partial, 20) << "anti-aliased rim";
}

TEST(ShapeFill, AClippedEllipseWithFullBoundsPaintsWhatTheWholeOnePaintsThere) {
  // The same ellipse on a 40 × 40 layer that cuts off its top and left, and
  // 20 px further in on an 80 × 80 layer that holds it whole.
  ShapeScene small(40, 40);
  CEllipseFiller cut(&small.document, true, small.stroke);
  ASSERT_TRUE(cut.SetRect({-15, -8.25f}, {24, 30}));
  // The reference bounds keep the unclipped left edge, although the layer starts at column 0.
  EXPECT_EQ(cut.ReferenceBounds().x, -15);
  FillChannel(cut, small.channel);

  ShapeScene big(80, 80);
  CEllipseFiller whole(&big.document, true, big.stroke);
  // The shift is 20 whole pixels, so the fractional top edge keeps its position within a pixel:
  // −8.25 becomes 11.75. Any other fraction would change the rim coverage and spoil the
  // comparison.
  ASSERT_TRUE(whole.SetRect({5, 11.75f}, {44, 50}));
  FillChannel(whole, big.channel);

  for (int32_t y = 0; y < 40; ++y)
    for (int32_t x = 0; x < 40; ++x)
      ASSERT_NEAR(small.channel.GetPixel(x, y), big.channel.GetPixel(x + 20, y + 20), 1) << x << "," << y;
}

// ---- polygons ----

TEST(ShapeFill, ATriangleFillsTheRowsWhoseCentresLieInsideIt) {
  // A horizontal top edge (never an active edge), a vertical left edge and
  // a diagonal: row y spans x 2 .. 31.5 − y at its centre.
  ShapeScene s(40, 40);
  CPolygonFiller filler(&s.document, s.stroke);
  const TFloatPoint triangle[] = {{2, 2}, {30, 2}, {2, 30}};
  ASSERT_TRUE(filler.SetPoints(triangle, 3));
  EXPECT_EQ(FillChannel(filler, s.channel), 28) << "rows 2..29";
  for (int32_t y = 0; y < 40; ++y)
    for (int32_t x = 0; x < 40; ++x) {
      int32_t expected = 0;
      // The diagonal is x + y = 32. On row 10 the centre is at 10.5 and the crossing at 21.5, so
      // pixels 2..20 are full and pixel 21 gets 127.
      if (y >= 2 && y <= 29 && x >= 2 && x <= 31 - y) {
        // The last pixel is half covered, unless it is the first as well.
        expected = (x == 31 - y && x != 2) ? 127 : 255;
      }
      ASSERT_EQ(s.channel.GetPixel(x, y), expected) << x << "," << y;
    }
}

TEST(ShapeFill, ASelfIntersectingStarFillsEvenOdd) {
  ShapeScene s(64, 64);
  TFloatPoint star[5];
  for (int32_t i = 0; i < 5; ++i) {
    const double a = -M_PI / 2 + i * 4 * M_PI / 5;  // every second corner of a pentagon
    star[i] = {static_cast<float>(32 + 28 * std::cos(a)), static_cast<float>(33 + 28 * std::sin(a))};
  }
  CPolygonFiller filler(&s.document, s.stroke);
  ASSERT_TRUE(filler.SetPoints(star, 5));
  FillChannel(filler, s.channel);
  // Row 33 crosses two edges, near x = 18 and x = 22.7, before it reaches pixel 32; an even count
  // means outside. On row 27 only the edge near x = 9.7 lies left of pixel 12, so that one is
  // inside.
  EXPECT_EQ(s.channel.GetPixel(32, 33), 0) << "the inner pentagon is crossed twice";
  EXPECT_EQ(s.channel.GetPixel(32, 10), 255) << "the top point";
  EXPECT_EQ(s.channel.GetPixel(12, 27), 255) << "the left point";
  EXPECT_EQ(s.channel.GetPixel(2, 60), 0);
}

TEST(ShapeFill, AVertexFarOutsideCostsNoMoreThanTheLayerAndPaintsTheSamePixels) {
  ShapeScene s(100, 64);
  // Nearly horizontal edges from x = −1e9: each row's left ramp (|slope|
  // 4·10^7 px per row) reaches into the layer only by its far end.
  const TFloatPoint triangle[] = {{-1e9f, 30}, {50, 5}, {50, 55}};
  // The reference: each pixel from the edge crossings of its row centre in
  // doubles and its index in the whole span.
  auto expected = [](int32_t x, int32_t row) -> int32_t {
    if (row < 5 || row > 54 || x >= 50) return 0;
    const double yc = row + 0.5;
    // The upper edge runs from (50, 5) out to the far vertex and the lower edge runs back to (50,
    // 55), so the step changes sign at y = 30.
    const double step = yc < 30 ? (-1e9 - 50) / 25.0 : (50 + 1e9) / 25.0;
    const double left = yc < 30 ? (yc - 5) * step + 50 : (yc - 30) * step - 1e9;
    // Coverage climbs from 0 to 1 over the width of one row's step. c is the gain per pixel and f
    // the level at the pixel's left side.
    const double c = 1 / std::fabs(step), f = (x - std::floor(left)) * c;
    double v = 1;
    if (f < 1) {
      const double e = f + c;
      // The mean of both sides, less the triangle that rises above full coverage. With c = 0.5 and
      // f = 0.75, e is 1.25 and v is 1 − 0.0625 / 1 = 0.9375.
      v = (f + e) / 2 - (e > 1 ? (e - 1) * (e - 1) / (2 * c) : 0);
    }
    return static_cast<int32_t>(v * 255);
  };
  {
    // The whole span would be 10^9 floats; the layer's width is enough.
    ScopedMemoryLimits limits(uint64_t{64 * 1024});
    CPolygonFiller filler(&s.document, s.stroke);
    ASSERT_TRUE(filler.SetPoints(triangle, 3));
    TRectXYWH bounds;
    filler.GetBounds(bounds);
    EXPECT_EQ(bounds, (TRectXYWH{0, 5, 51, 51}));
    EXPECT_EQ(FillChannel(filler, s.channel), 50);

    CEllipseFiller ellipse(&s.document, true, s.stroke);
    // Corners this far out are still accepted, unlike ±3e30: their squares, about 1e18, fit in a
    // float.
    EXPECT_TRUE(ellipse.SetRect({-1e9f, -3e8f}, {30, 3e8f}));
  }
  int32_t ramped = 0;
  for (int32_t y = 0; y < 64; ++y)
    for (int32_t x = 0; x < 100; ++x) {
      const int32_t want = expected(x, y);
      ASSERT_NEAR(s.channel.GetPixel(x, y), want, 1) << x << "," << y;
      ramped += want > 0 && want < 250;
    }
  // On row 5 the crossing is about 2·10^7 px left of the layer and the ramp is 4·10^7 px wide, so
  // all 50 pixels are near 127. On row 6 the crossing is 6·10^7 px away and the ramp has already
  // reached full coverage. Row 54 mirrors row 5.
  EXPECT_EQ(ramped, 2 * 50) << "the far ramps reach the layer on the first and last rows";
}
