// The screen-tone generator: tile geometry, density and softness, the tile
// read back at any pixel, refused geometry, and the re-thresholding of a
// density change.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "paint/tonemaker.h"

namespace kp {
namespace {

// The fraction of ink (value / 255, averaged) over a w × h area at (x0, y0).
double InkOver(const CToneMaker& maker, int32_t x0, int32_t y0, int32_t w, int32_t h) {
  double sum = 0;
  for (int32_t y = y0; y < y0 + h; ++y)
    for (int32_t x = x0; x < x0 + w; ++x) sum += maker.ToneValueAt(x, y);
  return sum / (255.0 * w * h);
}

std::vector<uint8_t> Snapshot(const CToneMaker& maker) {
  std::vector<uint8_t> values;
  for (int32_t y = -20; y < 20; ++y)
    for (int32_t x = -20; x < 20; ++x) values.push_back(maker.ToneValueAt(x, y));
  return values;
}

TEST(ToneMaker, PitchEightAtNoAngleIsOneCellWithItsDotInTheMiddle) {
  CToneMaker maker;
  ASSERT_TRUE(maker.Make(1, 0, 8, 0, 50));
  EXPECT_EQ(maker.RepeatCount(), 1);
  EXPECT_EQ(maker.TileU(), 0);
  EXPECT_EQ(maker.TileV(), 8);
  ASSERT_NE(maker.Tile(), nullptr);
  EXPECT_EQ(maker.Tile()->Width, 8);
  EXPECT_EQ(maker.Tile()->Height, 8);
  EXPECT_FLOAT_EQ(maker.Pitch(), 8);
  // Around the centre of every cell is full ink, the corners are bare. The
  // spot values X² + Y² of the 8 × 8 pixel centres come in groups of equal
  // values; level 50 falls in the group that completes 44 pixels, all inked.
  EXPECT_DOUBLE_EQ(InkOver(maker, 0, 0, 64, 64), 44.0 / 64);
  for (int32_t cell = 0; cell < 3; ++cell) {
    EXPECT_EQ(maker.ToneValueAt(8 * cell + 3, 4), 255);
    EXPECT_EQ(maker.ToneValueAt(8 * cell + 4, 3), 255);
    EXPECT_EQ(maker.ToneValueAt(8 * cell, 0), 0);
    EXPECT_EQ(maker.ToneValueAt(8 * cell + 7, 7), 0);
  }
}

TEST(ToneMaker, FortyFiveDegreesMakesAHalfHighTile) {
  CToneMaker maker;
  ASSERT_TRUE(maker.Make(0, 10, 4 * std::sqrt(2.0f), 45, 30));
  EXPECT_EQ(maker.RepeatCount(), 1);
  EXPECT_EQ(maker.TileU(), 4);
  EXPECT_EQ(maker.TileV(), 4);
  EXPECT_EQ(maker.Tile()->Width, 8);
  EXPECT_EQ(maker.Tile()->Height, 4);
  EXPECT_NEAR(maker.Pitch(), 4 * std::sqrt(2.0f), 1e-5);
}

// The tile is the image from row RowShift() on: every tile pixel is read
// back at its own image pixel, and the image repeats along the tile lattice
// (v, −u) and (u, v). (The tile is larger than a lattice cell: pixels the
// image reads in its place hold the same spot value up to float rounding,
// which may move a ramp byte by one.)
TEST(ToneMaker, TheImageIsTheTileRepeatedAlongItsLattice) {
  struct Case {
    uint8_t kind;
    float pitch, angle;
  };
  const Case cases[] = {{1, 8, 0}, {0, 7.3f, 37}, {2, 3.1f, 37}, {8, 12.5f, 15}, {6, 6, 45}, {3, 20, 90},
                        {9, 5.5f, 60}, {7, 120, 30}};
  for (const Case& c : cases) {
    CToneMaker maker;
    ASSERT_TRUE(maker.Make(c.kind, 5, c.pitch, c.angle, 40)) << c.pitch << " " << c.angle;
    const TChannel& tile = *maker.Tile();
    const int32_t u = maker.TileU(), v = maker.TileV(), shift = maker.RowShift();
    EXPECT_EQ(tile.Width, u + v);
    EXPECT_EQ(tile.Height, std::max(u, v));
    int32_t misses = 0;
    for (int32_t ty = 0; ty < tile.Height; ++ty)
      for (int32_t tx = 0; tx < tile.Width; ++tx)
        misses += std::abs(maker.ToneValueAt(tx, ty + shift) - (255 - tile.GetPixel(tx, ty))) > 1;
    EXPECT_EQ(misses, 0) << c.pitch << " " << c.angle;
    int32_t repeats = 0, checked = 0;
    for (int32_t y = -40; y < 40; y += 3)
      for (int32_t x = -40; x < 40; x += 3, ++checked)
        repeats += maker.ToneValueAt(x, y) == maker.ToneValueAt(x + v, y - u) &&
                   maker.ToneValueAt(x, y) == maker.ToneValueAt(x + u, y + v);
    EXPECT_EQ(repeats, checked) << c.pitch << " " << c.angle;

    // FillChannel writes the same values into a channel placed at (x0, y0).
    TChannel channel(9, 5);
    ASSERT_TRUE(maker.FillChannel(channel, -3, 11));
    for (int32_t j = 0; j < 5; ++j)
      for (int32_t i = 0; i < 9; ++i) EXPECT_EQ(channel.GetPixel(i, j), maker.ToneValueAt(i - 3, j + 11));
  }
}

TEST(ToneMaker, InkFollowsTheDensity) {
  for (uint8_t kind = 0; kind < kToneKindCount; ++kind) {
    for (float angle : {0.0f, 22.5f, 45.0f, 71.0f}) {
      CToneMaker maker;
      for (float density : {5.0f, 25.0f, 50.0f, 80.0f}) {
        ASSERT_TRUE(maker.Make(kind, 0, 9.7f, angle, density));
        EXPECT_NEAR(InkOver(maker, 0, 0, 97, 97), density / 100, 0.05)
            << "kind " << int(kind) << " angle " << angle << " density " << density;
      }
    }
  }
}

TEST(ToneMaker, SoftnessWidensTheThresholdRamp) {
  // Counted over the tile, which holds every spot value.
  CToneMaker maker;
  auto share = [&](auto predicate) {
    const TChannel& tile = *maker.Tile();
    int32_t n = 0;
    for (int32_t y = 0; y < tile.Height; ++y)
      for (int32_t x = 0; x < tile.Width; ++x) n += predicate(static_cast<uint8_t>(255 - tile.GetPixel(x, y)));
    return static_cast<double>(n) / (tile.Width * tile.Height);
  };
  auto full = [](uint8_t v) { return v == 255; };
  auto bare = [](uint8_t v) { return v == 0; };
  auto partial = [](uint8_t v) { return v != 0 && v != 255; };

  // Density 0: only the lowest-ranked pixels are full; the next 10 % of
  // ranks get falling ink.
  ASSERT_TRUE(maker.Make(2, 10, 7.3f, 37, 0));
  EXPECT_GT(share(full), 0);
  EXPECT_LT(share(full), 0.005);
  EXPECT_NEAR(share(partial), 0.10, 0.01);
  // Density 100: only the highest-ranked pixels stay bare.
  ASSERT_TRUE(maker.Make(2, 10, 7.3f, 37, 100));
  EXPECT_GT(share(bare), 0);
  EXPECT_LT(share(bare), 0.005);
  EXPECT_NEAR(share(partial), 0.10, 0.01);
  // Softness 0 over distinct values: a hard threshold.
  ASSERT_TRUE(maker.Make(2, 0, 7.3f, 37, 40));
  EXPECT_EQ(share(partial), 0);
  EXPECT_NEAR(share(full), 0.40, 0.01);
  // A wider ramp: that many levels on each side.
  ASSERT_TRUE(maker.Make(2, 20, 7.3f, 37, 40));
  EXPECT_NEAR(share(partial), 0.40, 0.01);
  EXPECT_NEAR(share(full), 0.20, 0.01);
  // Clamped at level 0: softness 30 at density 10 ramps over levels 0..40.
  ASSERT_TRUE(maker.Make(2, 30, 7.3f, 37, 10));
  EXPECT_NEAR(share(partial), 0.40, 0.01);
}

TEST(ToneMaker, RefusesGeometryItCannotBuildAndKeepsTheTone) {
  CToneMaker fresh;
  EXPECT_FALSE(fresh.Make(0, 0, 0, 0, 50));
  EXPECT_FALSE(fresh.IsReady());
  EXPECT_EQ(fresh.ToneValueAt(3, 3), 0);

  CToneMaker maker;
  ASSERT_TRUE(maker.Make(0, 5, 6, 30, 50));
  const std::vector<uint8_t> before = Snapshot(maker);
  const float nan = std::nanf(""), inf = INFINITY;
  struct Case {
    float pitch, angle;
  };
  const Case refused[] = {
      {2.9f, 0}, {129, 0}, {2.0f, 45},      // the corrected pitch leaves 3..128
      {0, 0},    {-8, 0},  {nan, 0},  {inf, 0}, {-inf, 10},  // a line count of 0, damaged records
      {8, -1},   {8, 90.5f}, {8, nan}, {8, inf}, {1e-30f, 45}, {3e38f, 45},
  };
  for (const Case& c : refused) {
    EXPECT_FALSE(maker.Make(1, 3, c.pitch, c.angle, 20)) << c.pitch << " " << c.angle;
    EXPECT_EQ(Snapshot(maker), before) << c.pitch << " " << c.angle;
  }
  EXPECT_FLOAT_EQ(maker.Angle(), 30);
  // The ends of the range are taken.
  EXPECT_TRUE(maker.Make(0, 0, 3, 0, 50));
  EXPECT_TRUE(maker.Make(0, 0, 128, 0, 50));
  EXPECT_TRUE(maker.Make(0, 0, 8, 90, 50));
  // A density outside 0..100 is clamped.
  EXPECT_TRUE(maker.Make(0, 0, 8, 0, nan));
  EXPECT_EQ(maker.Density(), 0);
  EXPECT_TRUE(maker.Make(0, 0, 8, 0, 250));
  EXPECT_EQ(maker.Density(), 100);
}

TEST(ToneMaker, DensityOrSoftnessAloneOnlyRethresholds) {
  CToneMaker maker, reference;
  ASSERT_TRUE(maker.Make(0, 5, 7.3f, 37, 30));
  EXPECT_EQ(maker.GridBuilds(), 1);
  // The pitch as asked or as corrected, the same angle and kind.
  ASSERT_TRUE(maker.Make(0, 5, 7.3f, 37, 60));
  ASSERT_TRUE(maker.Make(0, 12, maker.Pitch(), 37, 60));
  EXPECT_EQ(maker.GridBuilds(), 1);
  ASSERT_TRUE(reference.Make(0, 12, 7.3f, 37, 60));
  EXPECT_EQ(Snapshot(maker), Snapshot(reference));
  // A new kind or geometry computes the values again.
  ASSERT_TRUE(maker.Make(1, 12, 7.3f, 37, 60));
  EXPECT_EQ(maker.GridBuilds(), 2);
  ASSERT_TRUE(maker.Make(1, 12, 7.3f, 38, 60));
  EXPECT_EQ(maker.GridBuilds(), 3);
}

TEST(ToneMaker, KindNames) {
  EXPECT_EQ(GetToneKindName(0), "円(網)");
  EXPECT_EQ(GetToneKindName(2), "円(Cos)");
  EXPECT_EQ(GetToneKindName(9), "菱形");
  EXPECT_EQ(GetToneKindName(10), "???");
  EXPECT_EQ(GetToneKindName(0xFFFFFFFF), "???");
  // A kind beyond 9 draws as 9.
  CToneMaker a, b;
  ASSERT_TRUE(a.Make(9, 0, 9, 20, 35));
  ASSERT_TRUE(b.Make(200, 0, 9, 20, 35));
  EXPECT_EQ(Snapshot(a), Snapshot(b));
}

}  // namespace
}  // namespace kp
