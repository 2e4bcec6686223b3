// The touched cells of many small rects, handed back as runs: every pixel
// of an added rect inside the area lies in exactly one run, and a run holds
// only cells some rect touched.
#include <gtest/gtest.h>

#include <vector>

#include "block_test_support.h"
#include "raster/cell_region.h"

using namespace kp;
using namespace kp::testing_support;

namespace {

struct TArea {
  int32_t width, height, shift;
};

}  // namespace

TEST(CellRegion, RunsCoverEveryAddedPixelOnceAndOnlyTouchedCells) {
  RandomOps random(77);
  TCellRegion region;
  // Areas cut through the last cells, one of a single pixel, one wider than
  // a word of cells; the region is reused across them.
  const TArea areas[] = {{100, 70, 4}, {1, 1, 4}, {64, 64, 5}, {1100, 40, 3}, {100, 70, 4}};
  for (const TArea& area : areas) {
    for (int32_t round = 0; round < 20; ++round) {
      SCOPED_TRACE(::testing::Message() << area.width << "x" << area.height << " round " << round);
      ASSERT_TRUE(region.Reset(area.width, area.height, area.shift));
      EXPECT_TRUE(region.IsEmpty());
      std::vector<TRectLTRB> added;
      const int32_t count = random.Int(0, 12);
      for (int32_t i = 0; i < count; ++i) {
        const TRectXYWH r = random.Rect(area.width, area.height, 1 << area.shift);
        TRectLTRB ltrb;
        XYWHToLTRB(r, ltrb);
        region.Add(ltrb);
        if (ClipLTRBToSize(ltrb, {area.width, area.height})) added.push_back(ltrb);
      }
      std::vector<int32_t> inRuns(static_cast<size_t>(area.width) * area.height, 0);
      region.ForEachRun([&](const TRectXYWH& run) {
        ASSERT_TRUE(run.w > 0 && run.h > 0 && run.x >= 0 && run.y >= 0);
        ASSERT_LE(run.x + run.w, area.width);
        ASSERT_LE(run.y + run.h, area.height);
        for (int32_t y = run.y; y < run.y + run.h; ++y)
          for (int32_t x = run.x; x < run.x + run.w; ++x) {
            ++inRuns[static_cast<size_t>(y) * area.width + x];
            // Its cell meets an added rect.
            const int32_t cl = (x >> area.shift) << area.shift, ct = (y >> area.shift) << area.shift;
            const TRectLTRB cell{cl, ct, cl + (1 << area.shift), ct + (1 << area.shift)};
            bool touched = false;
            for (const TRectLTRB& r : added)
              touched |= r.l < cell.r && cell.l < r.r && r.t < cell.b && cell.t < r.b;
            ASSERT_TRUE(touched) << x << "," << y;
          }
      });
      EXPECT_EQ(region.IsEmpty(), added.empty());
      for (int32_t y = 0; y < area.height; ++y)
        for (int32_t x = 0; x < area.width; ++x) {
          const int32_t n = inRuns[static_cast<size_t>(y) * area.width + x];
          ASSERT_LE(n, 1) << x << "," << y;
          bool wanted = false;
          for (const TRectLTRB& r : added) wanted |= r.l <= x && x < r.r && r.t <= y && y < r.b;
          if (wanted) ASSERT_EQ(n, 1) << x << "," << y;
        }
    }
  }
  // An empty area leaves the region unusable and empty.
  EXPECT_FALSE(region.Reset(0, 10, 4));
  EXPECT_FALSE(region.IsUsable());
  region.Add({0, 0, 5, 5});
  EXPECT_TRUE(region.IsEmpty());
}
