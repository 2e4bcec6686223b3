/*
 * Checks the point lists that hold a selection's outline, and the tracing that fills them from a
 * channel. The list tests cover growth by blocks, reset and a refused allocation. The tracing
 * tests paint a few channel pixels, call Trace and compare the four edge lists point by point, so
 * order counts too. The last test follows the dash pattern through its steps.
 */
#include <gtest/gtest.h>

#include <vector>

#include "document/antpoints.h"
#include "raster/dib.h"
#include "raster/memory.h"

using namespace kp;

namespace {

std::vector<TPoint> Points(const CPointList& list) {
  std::vector<TPoint> out;
  for (int32_t i = 0; i < list.PointCount(); ++i) out.push_back(list.At(i));
  return out;
}

using P = std::vector<TPoint>;

}  // namespace

TEST(PointList, BlocksOf1024AndCounts) {
  CPointList list;
  EXPECT_EQ(list.PointCount(), 0);
  EXPECT_EQ(list.LastBlockCount(), 0);
  for (int32_t i = 0; i < 1025; ++i) ASSERT_TRUE(list.Add({i, -i}));
  EXPECT_EQ(list.BlockCount(), 2);
  EXPECT_EQ(list.LastBlockCount(), 1);
  EXPECT_EQ(list.PointCount(), 1025);
  EXPECT_EQ(list.At(1024), (TPoint{1024, -1024}));
  EXPECT_EQ(list.Block(0)[1023], (TPoint{1023, -1023}));
  // A reset keeps one empty block.
  ASSERT_TRUE(list.Reset());
  EXPECT_EQ(list.BlockCount(), 1);
  EXPECT_EQ(list.PointCount(), 0);
  // Of the two blocks filled above, one stays in the list and the other is counted as free.
  EXPECT_EQ(list.FreeBlocks(), 1);
}

TEST(PointList, AddFailsWithoutMemory) {
  CPointList list;
  ScopedMemoryLimits limits(uint64_t{100});  // a block needs 8192 bytes
  EXPECT_FALSE(list.Add({1, 1}));
  EXPECT_EQ(list.PointCount(), 0);
}

// Right and bottom edges lie one past the pixel: (5, 7) gives right (6, 7) and bottom (5, 8), so a
// pixel in the last column yields x equal to the width.
struct TraceCase {
  const char* name;
  int32_t w, h;
  std::vector<TPoint> selected;
  P left, right, top, bottom;
};

TEST(AntPoints, TraceGivesTheFourEdgeLists) {
  const TraceCase cases[] = {
      {"one pixel", 10, 10, {{5, 7}}, {{5, 7}}, {{6, 7}}, {{5, 7}}, {{5, 8}}},
      {"channel edges", 3, 2, {{0, 0}, {2, 1}},
       {{0, 0}, {2, 1}}, {{1, 0}, {3, 1}}, {{0, 0}, {2, 1}}, {{0, 1}, {2, 2}}},
      {"two-pixel run", 4, 3, {{1, 1}, {2, 1}},
       {{1, 1}}, {{3, 1}}, {{1, 1}, {2, 1}}, {{1, 2}, {2, 2}}},
  };
  for (const TraceCase& c : cases) {
    SCOPED_TRACE(c.name);
    TChannel ch(c.w, c.h);
    ch.Fill(0);
    for (const TPoint& p : c.selected) *PixelAddress8(ch, p.x, p.y) = 200;
    CAntPoints ants;
    ASSERT_TRUE(ants.Trace(ch));
    EXPECT_TRUE(ants.HasPoints());
    EXPECT_EQ(Points(ants.LeftEdges), c.left);
    EXPECT_EQ(Points(ants.RightEdges), c.right);
    EXPECT_EQ(Points(ants.TopEdges), c.top);
    EXPECT_EQ(Points(ants.BottomEdges), c.bottom);
  }
}

TEST(AntPoints, EmptyChannelAndKeep) {
  TChannel ch(4, 4);
  ch.Fill(0);
  CAntPoints ants;
  ants.OffsetX = 3;
  EXPECT_FALSE(ants.Trace(ch));
  EXPECT_FALSE(ants.HasPoints());
  // A trace that finds nothing still resets the offset set above.
  EXPECT_EQ(ants.OffsetX, 0);

  *PixelAddress8(ch, 1, 1) = 1;
  // A channel value of 1 is enough to be traced.
  ASSERT_TRUE(ants.Trace(ch));
  ASSERT_TRUE(ants.Trace(ch, true));  // keep: appended to what is there
  EXPECT_EQ(ants.LeftEdges.PointCount(), 2);
  ASSERT_TRUE(ants.Trace(ch));
  EXPECT_EQ(ants.LeftEdges.PointCount(), 1);
}

TEST(AntPoints, PatternStepsAndColours) {
  CAntPoints ants;
  EXPECT_EQ(ants.Pattern, 204);
  // Bits 11001100: positions with (x + y) mod 8 in {0, 1, 4, 5} are black.
  EXPECT_EQ(ants.PatternColor({0, 0}), 0x000000u);
  EXPECT_EQ(ants.PatternColor({1, 1}), 0xFFFFFFu);
  // -3 + 8 = 5, one of the black positions.
  EXPECT_EQ(ants.PatternColor({-3, 8}), 0x000000u);
  ants.Step();
  EXPECT_EQ(ants.Pattern, 102);
  // With the step above this makes eight, one for each bit of the pattern.
  for (int i = 0; i < 7; ++i) ants.Step();
  EXPECT_EQ(ants.Pattern, 204);
}
