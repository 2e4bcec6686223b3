#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "document/mask.h"
#include "document/mask_expand.h"
#include "raster/blockimage.h"
#include "raster/dib.h"
#include "raster/memory.h"
#include "testing/raster/fake_host.h"

using namespace kp;

namespace {

// A mask of w × h at an offset with the given values (row-major).
std::unique_ptr<CMaskData> MakeMask(int32_t w, int32_t h, const std::vector<uint8_t>& values,
                                    TPoint offset = {0, 0}) {
  auto mask = std::make_unique<CMaskData>(0, w, h);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) mask->Channel->SetPixel(x, y, values[size_t(y * w + x)]);
  mask->OffsetX = offset.x;
  mask->OffsetY = offset.y;
  return mask;
}

// The octagon's maximum (or minimum) of the old mask at a canvas point,
// straight from the definition.
int32_t BruteOctagon(const std::vector<uint8_t>& values, int32_t w, int32_t h, TPoint offset,
                     int32_t n, int32_t cx, int32_t cy, bool expand) {
  const int32_t b = (n + 1) / 2;
  int32_t best = expand ? 0 : 255;
  for (int32_t j = -n; j <= n; ++j) {
    const int32_t d = std::abs(j);
    const int32_t reach = d <= b ? n : n + b - d;
    const int32_t x = cx + j + offset.x;
    for (int32_t k = -reach; k <= reach; ++k) {
      const int32_t y = cy + k + offset.y;
      const int32_t v = (x >= 0 && x < w && y >= 0 && y < h) ? values[size_t(y * w + x)] : 0;
      if (expand ? v > best : v < best) best = v;
      if (!expand && best == 0) return 0;
    }
  }
  return best;
}

// The new mask (result channel at offset) at a canvas point, 0 outside.
int32_t ResultAt(const TChannel& result, TPoint offset, int32_t x, int32_t y) {
  x += offset.x;
  y += offset.y;
  if (x < 0 || y < 0 || x >= result.Width || y >= result.Height) return 0;
  return result.GetPixel(x, y);
}

}  // namespace

TEST(MaskExpand, HalfHeights) {
  EXPECT_TRUE(OctagonHalfHeights(0).empty());
  EXPECT_EQ(OctagonHalfHeights(1), (std::vector<int32_t>{1, 1, 1}));
  EXPECT_EQ(OctagonHalfHeights(2), (std::vector<int32_t>{1, 2, 2, 2, 1}));
  EXPECT_EQ(OctagonHalfHeights(5), (std::vector<int32_t>{3, 4, 5, 5, 5, 5, 5, 5, 5, 4, 3}));
}

// One selected pixel in the middle of a 9 × 9 channel grows into the
// octagon of its own value, column by column.
TEST(MaskExpand, SinglePixelGrowsIntoTheOctagon) {
  fakes::ScopedFakeHost host;
  struct Case {
    int32_t n;
    uint8_t value;
    std::vector<int32_t> columnHeights;  // centre column ± n
  };
  const Case cases[] = {
      {1, 255, {3, 3, 3}},
      {2, 255, {3, 5, 5, 5, 3}},
      {2, 100, {3, 5, 5, 5, 3}},  // a grey value spreads as itself
      {3, 7, {5, 7, 7, 7, 7, 7, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    std::vector<uint8_t> values(81, 0);
    values[4 * 9 + 4] = c.value;
    auto mask = MakeMask(9, 9, values, {2, 3});
    TChannel result;
    TPoint offset;
    ASSERT_TRUE(ExpandMaskChannel(result, *mask, c.n, offset));
    EXPECT_EQ(result.Width, 9);
    EXPECT_EQ(result.Height, 9);
    EXPECT_EQ(offset.x, 2);
    EXPECT_EQ(offset.y, 3);
    for (int32_t x = 0; x < 9; ++x) {
      int32_t height = 0;
      for (int32_t y = 0; y < 9; ++y) {
        const uint8_t v = result.GetPixel(x, y);
        ASSERT_TRUE(v == 0 || v == c.value);
        if (v) {
          ++height;
          EXPECT_LE(std::abs(y - 4), c.n);
        }
      }
      const int32_t j = x - 4;
      EXPECT_EQ(height, std::abs(j) <= c.n ? c.columnHeights[size_t(j + c.n)] : 0) << x;
    }
  }
}

// Content that touches the channel's edges: the channel grows on those sides
// only and the selection stays where it was on the canvas.
TEST(MaskExpand, GrowingAtTheChannelEdges) {
  fakes::ScopedFakeHost host;
  // A small selection at an edge: the margin fits once the content is
  // moved inside, so the channel keeps its size and the offset follows.
  const int32_t n = 2;
  const TPoint pixels[] = {{0, 3}, {7, 3}, {0, 0}, {7, 5}};
  for (const TPoint& pixel : pixels) {
    std::vector<uint8_t> values(48, 0);
    values[size_t(pixel.y * 8 + pixel.x)] = 255;
    auto mask = MakeMask(8, 6, values, {10, 20});
    TChannel result;
    TPoint offset;
    ASSERT_TRUE(ExpandMaskChannel(result, *mask, n, offset));
    EXPECT_EQ(result.Width, 8);
    EXPECT_EQ(result.Height, 6);
    // The selected canvas pixel is still selected, and so is its octagon.
    const int32_t cx = pixel.x - 10, cy = pixel.y - 20;
    EXPECT_EQ(ResultAt(result, offset, cx, cy), 255);
    EXPECT_EQ(ResultAt(result, offset, cx - 2, cy), 255);
    EXPECT_EQ(ResultAt(result, offset, cx + 2, cy + 1), 255);
    EXPECT_EQ(ResultAt(result, offset, cx - 2, cy - 2), 0);  // a cut corner
  }

  // A selection as wide as its channel: the channel grows by n on both
  // sides, the offset moves by n so the content keeps its canvas place.
  std::vector<uint8_t> full(8 * 6, 255);
  auto wide = MakeMask(8, 6, full, {0, 0});
  TChannel result;
  TPoint offset;
  ASSERT_TRUE(ExpandMaskChannel(result, *wide, n, offset));
  EXPECT_EQ(result.Width, 12);
  EXPECT_EQ(result.Height, 10);
  EXPECT_EQ(offset.x, 2);
  EXPECT_EQ(offset.y, 2);
  EXPECT_EQ(ResultAt(result, offset, -2, 0), 255);
  EXPECT_EQ(ResultAt(result, offset, 9, 5), 255);
  EXPECT_EQ(ResultAt(result, offset, 10, 5), 0);
}

TEST(MaskExpand, ShrinkingANarrowSelectionEmptiesIt) {
  fakes::ScopedFakeHost host;
  for (int32_t n : {1, 2, 5}) {
    // A band 2n wide (narrower than the octagon) across a 20 × 20 channel.
    std::vector<uint8_t> values(400, 0);
    for (int32_t y = 0; y < 20; ++y)
      for (int32_t x = 6; x < 6 + 2 * n; ++x) values[size_t(y * 20 + x)] = 255;
    auto mask = MakeMask(20, 20, values, {1, 1});
    TChannel result;
    TPoint offset;
    ASSERT_TRUE(ShrinkMaskChannel(result, *mask, n, offset));
    TRectLTRB bounds;
    EXPECT_FALSE(result.GetContentBounds(bounds)) << n;
    EXPECT_EQ(offset.x, 1);
  }
  // A one-pixel-wide selection and radius 1.
  std::vector<uint8_t> line(25, 0);
  for (int32_t y = 0; y < 5; ++y) line[size_t(y * 5 + 2)] = 200;
  auto mask = MakeMask(5, 5, line);
  TChannel result;
  TPoint offset;
  ASSERT_TRUE(ShrinkMaskChannel(result, *mask, 1, offset));
  TRectLTRB bounds;
  EXPECT_FALSE(result.GetContentBounds(bounds));
}

// The fast walk against the octagon's definition on random soft masks
// whose content touches the channel's edges, for every radius.
TEST(MaskExpand, EqualsTheBruteForceOctagon) {
  fakes::ScopedFakeHost host;
  std::mt19937 random(27);
  for (const bool expand : {true, false}) {
    const int32_t w = expand ? 21 : 72, h = expand ? 15 : 66;
    for (int32_t n = kMaskExtentMin; n <= kMaskExtentMax; ++n) {
      SCOPED_TRACE(::testing::Message() << (expand ? "expand " : "shrink ") << n);
      std::vector<uint8_t> values(size_t(w * h));
      for (uint8_t& v : values) {
        const uint32_t r = random();
        // Soft values with runs of 255 (and, for expanding, of 0), so the
        // shortcuts are taken as well as the full scans.
        if (expand)
          v = (r & 3) == 0 ? 255 : (r & 3) == 1 ? 0 : uint8_t(r >> 8);
        else
          v = (r & 7) == 0 ? uint8_t(1 + (r >> 8) % 255) : 255;
      }
      const TPoint oldOffset{3, -4};
      auto mask = MakeMask(w, h, values, oldOffset);
      TChannel result;
      TPoint offset;
      ASSERT_TRUE(expand ? ExpandMaskChannel(result, *mask, n, offset)
                         : ShrinkMaskChannel(result, *mask, n, offset));
      // Every canvas point the old channel and the octagons can reach.
      const int32_t left = -oldOffset.x - n - 1, top = -oldOffset.y - n - 1;
      int32_t mismatches = 0;
      for (int32_t cy = top; cy < top + h + 2 * n + 2; ++cy)
        for (int32_t cx = left; cx < left + w + 2 * n + 2; ++cx)
          if (ResultAt(result, offset, cx, cy) !=
              BruteOctagon(values, w, h, oldOffset, n, cx, cy, expand))
            ++mismatches;
      ASSERT_EQ(mismatches, 0);
    }
  }
}

// Nothing to grow, a radius below 1, a channel past the tiled-image limit
// (also a radius of 65535 from a recorded value) and memory that cannot be
// had all fail, leaving the mask as it was.
TEST(MaskExpand, Refusals) {
  fakes::ScopedFakeHost host;
  TChannel result;
  TPoint offset{7, 7};
  CMaskData empty(0);
  EXPECT_FALSE(ExpandMaskChannel(result, empty, 1, offset));
  CMaskData blank(0, 10, 10);
  EXPECT_FALSE(ExpandMaskChannel(result, blank, 1, offset));
  EXPECT_FALSE(ShrinkMaskChannel(result, blank, 1, offset));

  std::vector<uint8_t> values(100, 0);
  values[55] = 255;
  auto mask = MakeMask(10, 10, values);
  EXPECT_FALSE(ExpandMaskChannel(result, *mask, 0, offset));
  EXPECT_FALSE(ShrinkMaskChannel(result, *mask, -3, offset));
  EXPECT_FALSE(ExpandMaskChannel(result, *mask, 65535, offset));
  EXPECT_FALSE(ShrinkMaskChannel(result, *mask, 65535, offset));

  // Content across the widest channel there is: growing would pass it.
  CMaskData wide(0, kMaxTiledImageSide, 2);
  ASSERT_TRUE(wide.HasMask());
  ASSERT_TRUE(wide.Channel->FillRect({0, 0, kMaxTiledImageSide, 1}, 255));
  EXPECT_FALSE(ExpandMaskChannel(result, wide, 1, offset));
  EXPECT_EQ(offset.x, 7);

  {
    ScopedMemoryLimits limits(uint64_t{64});
    EXPECT_FALSE(ExpandMaskChannel(result, *mask, 3, offset));
    EXPECT_FALSE(ShrinkMaskChannel(result, *mask, 3, offset));
  }
  EXPECT_EQ(mask->Channel->GetPixel(5, 5), 255);
  EXPECT_EQ(mask->Channel->GetPixel(4, 5), 0);
}
