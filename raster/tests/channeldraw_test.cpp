/*
 * Draws into small 8-bit channels with the outline, dab, span and polygon routines and compares
 * the pixels with values worked out by hand. A test first fills its channel, so that untouched
 * pixels have a known value, then draws and reads back through GetPixel, Row or SameChannels.
 * Checks inside a shape are mostly paired with one just outside it, so neither an empty result nor
 * a flooded channel passes.
 */
#include <gtest/gtest.h>

#include <vector>

#include "raster/channeldraw.h"
#include "raster/memory.h"

using namespace kp;

namespace {

// Returned as a vector so that a failed EXPECT_EQ prints both rows whole.
std::vector<uint8_t> Row(const TChannel& c, int32_t y) {
  std::vector<uint8_t> v;
  for (int32_t x = 0; x < c.Width; ++x) v.push_back(c.GetPixel(x, y));
  return v;
}

// The row count comes from a alone, so both channels must have the same height; a differing width
// shows up as rows of unequal length.
bool SameChannels(const TChannel& a, const TChannel& b) {
  for (int32_t y = 0; y < a.Height; ++y)
    if (Row(a, y) != Row(b, y)) return false;
  return true;
}

}  // namespace

TEST(ChannelOutline, ScanReportsEdgesAndInterior) {
  TChannel c(3, 3);
  c.Fill(0);
  c.Fill(9);
  // The lambda captures nothing and reaches the vector because it is static. A static keeps its
  // content if the test runs again in the same process, hence the clear().
  static std::vector<uint8_t> edges;
  edges.clear();
  EXPECT_TRUE(ScanOutlinePixels(c, {0, 0, 3, 3}, [](uint8_t*, uint8_t edge) { edges.push_back(edge); }));
  // The calls come row by row, so index 4 is the centre (1,1). The other eight pixels count as
  // edges although the channel is uniformly 9: the border of the scanned area is an edge by
  // itself.
  EXPECT_EQ(edges, (std::vector<uint8_t>{1, 1, 1, 1, 0, 1, 1, 1, 1}));
  // FillInteriorOp sets only the interior.
  c.Fill(9);
  ScanOutlinePixels(c, {0, 0, 3, 3}, FillInteriorOp);
  EXPECT_EQ(c.GetPixel(1, 1), 255);
  EXPECT_EQ(c.GetPixel(0, 1), 9);
}

TEST(ChannelOutline, EdgeMarksAndRings) {
  TChannel c(5, 5);
  c.Fill(0);
  *PixelAddress8(c, 2, 2) = 7;
  // The lone pixel of 7 becomes 200 whatever its old value, and its eight zero neighbours,
  // diagonals included, become 42.
  MarkEdgePixels(c, 200, 42);
  EXPECT_EQ(Row(c, 0), (std::vector<uint8_t>{0, 0, 0, 0, 0}));
  EXPECT_EQ(Row(c, 1), (std::vector<uint8_t>{0, 42, 42, 42, 0}));
  EXPECT_EQ(Row(c, 2), (std::vector<uint8_t>{0, 42, 200, 42, 0}));
  EXPECT_EQ(Row(c, 3), (std::vector<uint8_t>{0, 42, 42, 42, 0}));
  c.Fill(0);
  *PixelAddress8(c, 2, 2) = 7;
  MarkEdgeRings(c, 200);
  // Left and right of the pixel: ring 42 + 42 from the row; above and below
  // + 42 from the column.
  EXPECT_EQ(c.GetPixel(1, 2), 84);
  EXPECT_EQ(c.GetPixel(3, 2), 84);
  EXPECT_EQ(c.GetPixel(2, 1), 84);
  // A diagonal neighbour gets the ring's 42 once, with no second share from the row or the column.
  EXPECT_EQ(c.GetPixel(1, 1), 42);
  SetNonZeroPixels(c, 1);
  EXPECT_EQ(c.GetPixel(2, 2), 1);
  EXPECT_EQ(c.GetPixel(0, 0), 0);
}

TEST(ChannelDab, WithoutAntiAliasFillsTheBox) {
  TChannel c(10, 10);
  c.Fill(0);
  // Centre 5 and radius 2 give columns and rows 3 to 7 with both ends included, a full 5 by 5
  // square whose corners are set too.
  c.DrawRoundDabAA(255, false, 5.0f, 5.0f, 2.0f, 1.0f, false);
  for (int32_t y = 0; y < 10; ++y)
    for (int32_t x = 0; x < 10; ++x)
      EXPECT_EQ(c.GetPixel(x, y), (x >= 3 && x <= 7 && y >= 3 && y <= 7) ? 255 : 0) << x << "," << y;
  // At a border only the part inside is drawn.
  TChannel d(4, 4);
  d.Fill(0);
  // The box would run from -1.5 to 2.5, so pixel 2 is its last and pixel 3 stays 0.
  d.DrawRoundDabAA(255, false, 0.5f, 0.5f, 2.0f, 1.0f, false);
  EXPECT_EQ(d.GetPixel(0, 0), 255);
  EXPECT_EQ(d.GetPixel(2, 2), 255);
  EXPECT_EQ(d.GetPixel(3, 3), 0);
  // Nothing for a radius of 0 or less.
  TChannel e(4, 4);
  e.Fill(0);
  e.DrawRoundDabAA(255, false, 2.0f, 2.0f, 0.0f, 1.0f, false);
  EXPECT_EQ(e.GetPixel(2, 2), 0);
}

TEST(ChannelDab, MaxModeNeverLowers) {
  TChannel c(20, 20);
  c.Fill(0);
  // The gradient wraps at 256, so the dabs below meet pixels both darker and lighter than their
  // own values, and plain overwriting would lower some of them.
  for (int32_t y = 0; y < 20; ++y)
    for (int32_t x = 0; x < 20; ++x) *PixelAddress8(c, x, y) = static_cast<uint8_t>((x * 13 + y * 7) % 256);
  TChannel before(20, 20);
  c.CopyTo(before, 0, 0);
  c.DrawRoundDabAA(120, true, 9.3f, 10.6f, 6.5f, 0.8f, true);
  c.DrawRoundDabSoft(200, true, 9.3f, 10.6f, 6.5f, 0.7f, true);
  // Without this flag a dab that draws nothing would also pass the comparison below.
  bool raised = false;
  for (int32_t y = 0; y < 20; ++y)
    for (int32_t x = 0; x < 20; ++x) {
      ASSERT_GE(c.GetPixel(x, y), before.GetPixel(x, y));
      raised |= c.GetPixel(x, y) > before.GetPixel(x, y);
    }
  EXPECT_TRUE(raised);
}

TEST(ChannelDab, SoftFadesAndPlotSlot) {
  TChannel c(20, 20);
  c.Fill(0);
  // (12,12) lies about 2.8 from the centre, inside the radius of 5 but dimmer; (16,10) lies 6 away
  // and must stay 0.
  c.DrawRoundDabSoft(255, false, 10.0f, 10.0f, 5.0f, 1.0f, true);
  EXPECT_GT(c.GetPixel(10, 10), c.GetPixel(12, 12));
  EXPECT_GT(c.GetPixel(12, 12), 0);
  EXPECT_EQ(c.GetPixel(16, 10), 0);
  c.DrawRoundDabSoft(255, false, 10.0f, 10.0f, 0.1f, 1.0f, true);  // no sub-point: nothing, no division
  int calls = 0;
  // The callback takes the place of the normal pixel write and gets its state only through the
  // context pointer. Casting away const is allowed here because calls itself is not const.
  c.DrawRoundDabAA(255, true, 10.0f, 10.0f, 3.0f, 1.0f, false,
                   [](const void* context, TChannel&, int32_t, int32_t, uint8_t, uint8_t) {
                     ++*static_cast<int*>(const_cast<void*>(context));
                   },
                   &calls);
  EXPECT_GT(calls, 0);
  TChannel g(10, 10);
  g.Fill(0);
  // The far limits lie well beyond the 10 by 10 channel, so the grid must be cut to it. Starting
  // at 1 with a step of 4, a dab is centred on (5,5).
  g.DrawDabGrid(1, 1, 100, 100, 4, 4, 1.5f);
  EXPECT_GT(g.GetPixel(5, 5), 0);
  g.DrawDabGrid(1, 1, 8, 8, 0, 4, 1.5f);  // a step of 0 never advances: nothing
}

TEST(ChannelSpan, EndCoverageInSixtyFourths) {
  TChannel c(30, 3);
  c.Fill(0);
  // The start pixel gets 255 * 63 / 64 = 251, pixels 11 to 19 are full, and pixel 20 gets nothing.
  // A width of 1 must not spill into row 0.
  c.DrawSpanAA(1, 255, 10.0f, 20.0f, 1.0f, true);
  const auto r = Row(c, 1);
  EXPECT_EQ(r[9], 0);
  EXPECT_EQ(r[10], 251);  // 63 of 64 sub-samples
  for (int x = 11; x <= 19; ++x) EXPECT_EQ(r[x], 255) << x;
  EXPECT_EQ(r[20], 0);
  EXPECT_EQ(Row(c, 0)[15], 0);
  TChannel v(3, 30);
  v.Fill(0);
  v.DrawVSpanAA(1, 255, 10.0f, 20.0f, 1.0f, false);
  EXPECT_EQ(v.GetPixel(1, 10), 251);
  EXPECT_EQ(v.GetPixel(1, 15), 255);
  EXPECT_EQ(v.GetPixel(1, 20), 0);
}

TEST(ChannelPolygon, TriangleDrawsAndTwoPointsDoNot) {
  TChannel c(40, 40);
  c.Fill(0);
  // At y = 15 the sides cross at x = 10 and x = 30, so (20,15) is inside. At y = 30 only 17.5 to
  // 22.5 is inside, which leaves (5,30) out although it is within the bounding box.
  const TPoint triangle[] = {{5, 5}, {35, 5}, {20, 35}};
  c.FillPolygon(triangle, 3);
  EXPECT_EQ(c.GetPixel(20, 15), 255);
  EXPECT_EQ(c.GetPixel(2, 2), 0);
  EXPECT_EQ(c.GetPixel(5, 30), 0);
  TChannel d(40, 40);
  d.Fill(0);
  const TPoint line[] = {{5, 5}, {35, 30}};
  d.FillPolygon(line, 2);
  TChannel zero(40, 40);
  zero.Fill(0);
  EXPECT_TRUE(SameChannels(d, zero));
}

TEST(ChannelPolygon, DuplicatePointsDrawTheSame) {
  const TPoint plain[] = {{4, 4}, {30, 6}, {26, 28}, {8, 22}};
  // Points repeat at the start, in the middle and at the end, giving edges of length zero that
  // must not add crossings.
  const TPoint doubled[] = {{4, 4}, {4, 4}, {30, 6}, {26, 28}, {26, 28}, {26, 28}, {8, 22}, {8, 22}};
  TChannel a(36, 36), b(36, 36);
  a.Fill(0);
  b.Fill(0);
  a.FillPolygon(plain, 4);
  b.FillPolygon(doubled, 8);
  EXPECT_TRUE(SameChannels(a, b));
  EXPECT_EQ(a.GetPixel(18, 16), 255);
}

// FillPolygon closes the outline in its own copy: the caller's array (held
// in a guarded block of exactly count points, so that a write past it would
// be caught) is neither overrun nor changed.
TEST(ChannelPolygon, ClosesTheOutlineInItsOwnCopy) {
  auto points = GuardedAllocArray<TPoint>(4);
  const TPoint given[] = {{2, 2}, {2, 2}, {20, 3}, {10, 18}};
  std::copy(given, given + 4, points.get());
  TChannel c(24, 24);
  c.Fill(0);
  c.FillPolygon(points.get(), 4);
  EXPECT_EQ(c.GetPixel(10, 8), 255);
  // The repeated first point matters here: dropping duplicates within the caller's array would
  // shift the later points and show up in this loop.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(points.get()[i], given[i]);
}

// A scan line may cross far more than a thousand edges: a zigzag of 5,000
// edges crosses each row 2,500 times.
TEST(ChannelPolygon, ManyCrossingsPerRow) {
  const int32_t teeth = 2500, side = 5000;
  std::vector<TPoint> zigzag;
  for (int32_t i = 0; i < teeth; ++i) {
    zigzag.push_back({i * 2, 0});
    zigzag.push_back({i * 2 + 1, 60});
  }
  zigzag.push_back({side, 0});
  TChannel c(side + 2, 64);
  c.Fill(0);
  c.FillPolygon(zigzag.data(), static_cast<int32_t>(zigzag.size()));
  // x = 1001 is the tip column of tooth 500, filled at row 30. Column 5001 lies right of the last
  // point, and row 62 lies below the tips at 60.
  EXPECT_GT(c.GetPixel(1001, 30), 0);
  EXPECT_EQ(c.GetPixel(side + 1, 30), 0);
  EXPECT_EQ(c.GetPixel(3001, 62), 0);
}

TEST(ChannelPolygon, EdgeCrossings) {
  float x = 0, slope = 0;
  bool flat = false;
  // At y = 2.5 the edge from (0,0) to (10,5) is at x = 2.5 * 10 / 5 = 5, and the slope is x per y,
  // 10 / 5 = 2.
  EXPECT_TRUE(EdgeCrossingX(x, flat, slope, 0, 0, 10, 5, 2.5f));
  EXPECT_FLOAT_EQ(x, 5);
  EXPECT_TRUE(flat);
  EXPECT_FLOAT_EQ(slope, 2);
  EXPECT_FALSE(EdgeCrossingX(x, flat, slope, 0, 3, 10, 3, 3));  // parallel
  EXPECT_FALSE(EdgeCrossingX(x, flat, slope, 0, 0, 10, 5, 5.5f));
  // Here the result is a y although it lands in x: at x = 4 it is 4 * 5 / 10 = 2, with the slope
  // now y per x, 0.5.
  EXPECT_TRUE(EdgeCrossingY(x, flat, slope, 10, 5, 0, 0, 4));  // ends in either order
  EXPECT_FLOAT_EQ(x, 2);
  EXPECT_FLOAT_EQ(slope, 0.5f);
}
