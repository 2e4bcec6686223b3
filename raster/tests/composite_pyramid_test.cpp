// The reduced levels of a banded picture (the halved ones and the box
// levels of 3, 6 and 12): every level pixel is the exact mean of its block
// of the picture, after any writes (a box level's bands span three of the
// picture's), on
// pictures whose sides the blocks do not divide and with bands left one
// colour; the levels hold a fraction of what the picture holds and give
// it back.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "raster/banded_ttc.h"
#include "raster/composite_pyramid.h"
#include "raster/thread_pool.h"

using namespace kp;

namespace {

uint32_t Noise(uint32_t& seed) { return seed = seed * 1664525u + 1013904223u; }

// The mean of the block of f × f pixels from (x, y), cut to the picture,
// each channel truncated.
uint32_t BlockMean(const TMTC& picture, int32_t x, int32_t y, int32_t f) {
  uint64_t sums[4] = {0, 0, 0, 0}, count = 0;
  for (int32_t j = y; j < std::min(y + f, picture.Height); ++j)
    for (int32_t i = x; i < std::min(x + f, picture.Width); ++i, ++count)
      for (int32_t c = 0; c < 4; ++c) sums[c] += picture.GetPixel(i, j) >> (8 * c) & 0xFF;
  uint32_t mean = 0;
  for (int32_t c = 0; c < 4; ++c) mean |= static_cast<uint32_t>(sums[c] / count) << (8 * c);
  return mean;
}

// The first pixel of level k (below 0: the box level of factor −k) that is
// not its block's mean, as "x,y", or "".
std::string FirstWrongPixel(TBandedTTC& picture, int32_t k) {
  const TRectXYWH whole{0, 0, picture.Width, picture.Height};
  const TMTC* level = k > 0 ? picture.ReducedLevel(k, whole) : picture.BoxLevel(-k, whole);
  if (!level) return "no level";
  const int32_t f = k > 0 ? 1 << k : -k;
  for (int32_t y = 0; y < level->Height; ++y)
    for (int32_t x = 0; x < level->Width; ++x)
      if (level->GetPixel(x, y) != BlockMean(picture, x * f, y * f, f))
        return std::to_string(x) + "," + std::to_string(y);
  return "";
}

// The levels of a picture with `halved` halved levels, as FirstWrongPixel
// names them: the halved ones and the box levels its bands hold whole.
std::vector<int32_t> LevelsOf(int32_t halved) {
  std::vector<int32_t> ids{-3, -6};
  if (halved >= 2) ids.push_back(-12);
  for (int32_t k = 1; k <= halved; ++k) ids.push_back(k);
  return ids;
}

// Random pixels over rect (made writable first, as every writer does).
void Scribble(TBandedTTC& picture, const TRectXYWH& rect, uint32_t seed) {
  ASSERT_TRUE(picture.MakeWritable(rect));
  for (int32_t y = rect.y; y < rect.y + rect.h; ++y)
    for (int32_t x = rect.x; x < rect.x + rect.w; ++x) *PixelAddress32(picture, x, y) = Noise(seed);
  picture.Compact(rect);
}

TEST(CompositePyramid, LevelsAreTheBlockMeansThroughWrites) {
  struct Case {
    const char* name;
    int32_t width, height, bandRows, levels;
  };
  const Case cases[] = {
      {"bands of 32", 300, 200, 32, 3},
      {"sides the blocks do not divide", 257, 97, 32, 3},
      {"bands of 4: two levels", 130, 70, 4, 2},
      {"one band", 45, 20, 32, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TBandedTTC picture(c.width, c.height, c.bandRows, 0);
    ASSERT_TRUE(picture.Banded());
    EXPECT_EQ(picture.ReducedLevels(), c.levels);
    picture.FillUniform(0xFF80A0C0u);
    // Some bands held with noise, the others one colour.
    Scribble(picture, {3, 0, c.width - 5, std::min(c.height, c.bandRows + 3)}, 1);
    for (const int32_t k : LevelsOf(c.levels)) EXPECT_EQ(FirstWrongPixel(picture, k), "") << "level " << k;
    // A small write, one over the bottom right corner, and a band made one
    // colour again: each level follows.
    Scribble(picture, {c.width / 2, c.height / 3, 5, 3}, 2);
    Scribble(picture, {c.width - 7, c.height - 6, 7, 6}, 3);
    const TRectXYWH first{0, 0, c.width, std::min(c.height, c.bandRows)};
    ASSERT_TRUE(picture.MakeWritable(first));
    picture.FillRect(first, 0xFF102030u);
    picture.Compact(first);
    for (const int32_t k : LevelsOf(c.levels)) EXPECT_EQ(FirstWrongPixel(picture, k), "") << "level " << k;
    // The whole picture one colour again.
    picture.FillUniform(0x00FFFFFFu);
    for (const int32_t k : LevelsOf(c.levels)) EXPECT_EQ(FirstWrongPixel(picture, k), "") << "level " << k;
    EXPECT_EQ(picture.ReducedLevel(c.levels + 1, {0, 0, 1, 1}), nullptr);
    EXPECT_EQ(picture.BoxLevel(5, {0, 0, 1, 1}), nullptr);
  }
  // A flat picture has no levels.
  TBandedTTC flat(64, 64);
  ASSERT_FALSE(flat.Banded());
  EXPECT_EQ(flat.ReducedLevels(), 0);
  EXPECT_EQ(flat.ReducedLevel(1, {0, 0, 32, 32}), nullptr);
}

TEST(CompositePyramid, OnlyTheAskedPartIsComputedAndTheSplitDoesNotMatter) {
  TBandedTTC picture(600, 256, 32, 0);
  Scribble(picture, {0, 0, 600, 256}, 7);
  std::vector<uint32_t> one;
  {
    ScopedThreadCount threads(1);
    const TMTC* level = picture.ReducedLevel(1, {0, 0, 300, 128});
    ASSERT_NE(level, nullptr);
    for (int32_t y = 0; y < 128; ++y)
      for (int32_t x = 0; x < 300; ++x) one.push_back(level->GetPixel(x, y));
  }
  picture.TrimSpare();
  EXPECT_EQ(picture.ReducedLevelBytes(), 0);
  // A part asked for: its pixels are right; the level holds no more than
  // the bands it meets.
  const TMTC* level = picture.ReducedLevel(1, {100, 40, 20, 10});
  ASSERT_NE(level, nullptr);
  for (int32_t y = 40; y < 50; ++y)
    for (int32_t x = 100; x < 120; ++x)
      ASSERT_EQ(level->GetPixel(x, y), BlockMean(picture, 2 * x, 2 * y, 2)) << x << "," << y;
  EXPECT_LE(picture.ReducedLevelBytes(), 2 * 16 * 300 * 4 + 128 * 8);
  {
    ScopedThreadCount threads(3);
    level = picture.ReducedLevel(1, {0, 0, 300, 128});
    std::vector<uint32_t> three;
    for (int32_t y = 0; y < 128; ++y)
      for (int32_t x = 0; x < 300; ++x) three.push_back(level->GetPixel(x, y));
    EXPECT_EQ(three, one);
  }
}

TEST(CompositePyramid, HoldsAThirdOfThePictureAtMostAndGivesItBack) {
  // Half the bands held, every level made whole.
  TBandedTTC picture(1000, 640, 32, 0);
  picture.FillUniform(0xFFFFFFFFu);
  for (int32_t band = 0; band < 20; band += 2) Scribble(picture, {0, band * 32, 1000, 32}, band);
  picture.TrimSpare();
  ASSERT_EQ(picture.HeldBandCount(), 10);
  const int64_t bandBytes = 10 * 32 * 1000 * 4;
  for (int32_t k = 1; k <= picture.ReducedLevels(); ++k)
    ASSERT_NE(picture.ReducedLevel(k, {0, 0, 1000, 640}), nullptr);
  // The bands' pixels, and the levels' row tables.
  const int64_t bookkeeping = (320 + 160 + 80) * 8;
  EXPECT_GT(picture.ReducedLevelBytes(), bandBytes / 4);
  EXPECT_LE(picture.ReducedLevelBytes(), bandBytes / 3 + bookkeeping);
  EXPECT_LE(picture.ReducedLevelBytes(), picture.HeldBytes() / 3);
  EXPECT_TRUE(picture.HasSpareToTrim());
  picture.TrimSpare();
  EXPECT_EQ(picture.ReducedLevelBytes(), 0);
  EXPECT_EQ(FirstWrongPixel(picture, 2), "");
  // A new size forgets the levels.
  ASSERT_TRUE(picture.Resize(500, 320));
  EXPECT_EQ(picture.ReducedLevelBytes(), 0);
}

TEST(CompositePyramid, ReduceBoxRowCutsBlocksAtTheEdges) {
  TMTC source(37, 11);
  uint32_t seed = 5;
  for (int32_t y = 0; y < 11; ++y)
    for (int32_t x = 0; x < 37; ++x) *PixelAddress32(source, x, y) = Noise(seed);
  struct Case {
    int32_t x, y, factor, count;
  };
  for (const Case c : {Case{0, 0, 1, 37}, Case{1, 2, 2, 18}, Case{2, 1, 3, 12}, Case{0, 3, 4, 10},
                       Case{5, 0, 5, 7}, Case{0, 0, 16, 3}, Case{4, 8, 7, 5}}) {
    std::vector<uint32_t> out(static_cast<size_t>(c.count));
    ReduceBoxRow(source, c.x, c.y, c.factor, c.count, out.data());
    for (int32_t i = 0; i < c.count; ++i)
      ASSERT_EQ(out[static_cast<size_t>(i)], BlockMean(source, c.x + i * c.factor, c.y, c.factor))
          << "factor " << c.factor << " block " << i;
  }
}

}  // namespace
