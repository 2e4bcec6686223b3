// The generating filters: the plasma generator, clouds, plasma, clouds and
// rock, tiles.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "filters/plasma.h"
#include "filters/render.h"
#include "testing/raster/fake_host.h"
#include "testing/filters/filter_layer.h"

using namespace kp;
using kp::testing::FilterLayer;
using kp::testing::PreviewsMatchFullRun;

namespace {

// Tests the plasma generator by its grid values and the filters built on generated patterns by the
// pixels they leave on a layer. The filter tests follow one pattern: fill a layer, run a record,
// keep or compare the pixels, then restore before the next run, since a run paints on what the
// last one left. Several compare two runs with each other instead of with fixed values. This
// helper copies one channel out of the generator, so the grid outlives the next Generate on the
// same object.
std::vector<std::vector<int>> Grid(const TPlasma& p, int32_t channel = 0) {
  std::vector<std::vector<int>> g(size_t(p.GridHeight()), std::vector<int>(size_t(p.GridWidth())));
  for (int32_t y = 0; y < p.GridHeight(); ++y)
    for (int32_t x = 0; x < p.GridWidth(); ++x) g[size_t(y)][size_t(x)] = p.Value(channel, x, y);
  return g;
}

// Noise with alpha forced to 255, so that only the colour channels vary.
uint32_t Opaque(int32_t x, int32_t y) { return kp::testing::NoisePixel(5, x, y) | 0xFF000000u; }

// Left, top, right, bottom on the 48 × 33 layer below: one rectangle inside it, one touching the
// top and right edges, one touching the left and bottom edges.
const std::vector<TRectLTRB> kClips = {{3, 4, 20, 15}, {25, 0, 48, 9}, {0, 20, 7, 33}};

}  // namespace

TEST(Plasma, HandTracedSmallGrids) {
  TPlasma p;
  // Exact values tie down the order of the random draws as well as the arithmetic: an extra or
  // swapped draw would change them.
  ASSERT_NE(p.Generate(2, 1, 12345, 40.0f), nullptr);
  EXPECT_EQ(p.GridWidth(), 2);
  EXPECT_EQ(p.GridHeight(), 1);
  EXPECT_EQ(Grid(p), (std::vector<std::vector<int>>{{92, 88}}));
  ASSERT_NE(p.Generate(4, 4, 777, 30.0f), nullptr);
  EXPECT_EQ(Grid(p), (std::vector<std::vector<int>>{
                         {120, 114, 139, 124}, {135, 120, 159, 145}, {111, 97, 149, 135}, {119, 107, 149, 159}}));
}

// The seed points take 128 + a draw as a byte: a draw of −235 leaves 149 at
// (0, 0), which no later step of a 4 × 4 grid writes.
TEST(Plasma, SeedPointsAreStoredUnclamped) {
  // As a byte, 128 − 235 = −107 becomes −107 + 256 = 149. Clamping would have stored 0 instead.
  TPlasma p;
  ASSERT_NE(p.Generate(4, 4, 1, 250.0f), nullptr);
  EXPECT_EQ(p.Value(0, 0, 0), 149);
}

TEST(Plasma, GridSizesFlatRoughnessRepeatsAndOnePixel) {
  TPlasma p;
  ASSERT_NE(p.Generate(300, 200, 99, 2.5f), nullptr);
  // Each side grows to a power of two by itself: 300 to 512 and 200 to 256.
  EXPECT_EQ(p.GridWidth(), 512);
  EXPECT_EQ(p.GridHeight(), 256);
  // Taken as a copy, because the same object generates again and overwrites its grid.
  const auto first = Grid(p);
  ASSERT_NE(p.Generate(300, 200, 99, 2.5f), nullptr);
  EXPECT_EQ(Grid(p), first);
  ASSERT_NE(p.Generate(300, 200, 100, 2.5f), nullptr);
  EXPECT_NE(Grid(p), first);
  // Below 0.5 every displacement is 0.
  ASSERT_NE(p.Generate(40, 24, 7, 0.49f), nullptr);
  for (const auto& row : Grid(p))
    for (int v : row) ASSERT_EQ(v, 128);
  // One pixel: no cell size to halve; mid grey.
  ASSERT_NE(p.Generate(1, 1, 5, 200.0f), nullptr);
  EXPECT_EQ(p.GridWidth(), 1);
  EXPECT_EQ(p.Value(0, 0, 0), 128);
  // One pixel wide or high still halves the other side.
  ASSERT_NE(p.Generate(1, 9, 5, 20.0f), nullptr);
  // 9 is rounded up to 16 even though the other side is a single pixel.
  EXPECT_EQ(p.GridHeight(), 16);
  TPlasma3 p3;
  ASSERT_NE(p3.Generate(33, 17, 4, 10.0f), nullptr);
  // One seed must still give the channels different patterns; equal ones would make the result
  // grey.
  EXPECT_NE(Grid(p3, 0), Grid(p3, 1));
  EXPECT_NE(Grid(p3, 1), Grid(p3, 2));
}

TEST(Clouds, SameSeedSamePixelsAndPreviewsMatch) {
  fakes::ScopedFakeHost host;
  FilterLayer f;
  f.Make(48, 33, Opaque);
  f.SetMask(kp::testing::SoftEllipse(48, 33));
  SFltCloud cloud;
  cloud.Seed = 42;
  cloud.Roughness = 700;
  cloud.ColorA = 0xFF102030u;
  cloud.ColorB = 0xFFF0E0D0u;
  ASSERT_TRUE(Flt4Cloud(f.ctx, &cloud, 16));
  // The second run starts from restored pixels; without that it would blend over the first result
  // and differ.
  const auto once = f.Pixels();
  // A filter that painted nothing would also repeat itself, so the comparison needs this check.
  EXPECT_FALSE(f.Unchanged());
  f.Restore();
  ASSERT_TRUE(Flt4Cloud(f.ctx, &cloud, 16));
  EXPECT_EQ(f.Pixels(), once);
  EXPECT_TRUE(PreviewsMatchFullRun(f, Flt4Cloud, &cloud, 16, kClips));
  SFltPlasma plasma;
  plasma.Seed = 9;
  plasma.Roughness = 900;
  plasma.BlendMode = static_cast<uint8_t>(TBlendMode::bmScreen);
  plasma.Opacity = 200;
  EXPECT_TRUE(PreviewsMatchFullRun(f, Flt4Plasma, &plasma, 16, kClips));
  SFltCloudRock rock;
  rock.Seed = 3;
  // 20 × 13 is smaller than the layer and divides neither side evenly, so the texture repeats and
  // is cut off at the edges. A preview has to find the same place in it as the full run.
  rock.TileWidth = 20;
  rock.TileHeight = 13;
  rock.Softness = 30;
  EXPECT_TRUE(PreviewsMatchFullRun(f, Flt4Rock, &rock, 24, kClips));
  // The same record again with no softness, so both settings are compared with their previews.
  rock.Softness = 0;
  EXPECT_TRUE(PreviewsMatchFullRun(f, Flt4Rock, &rock, 24, kClips));
}

TEST(Clouds, MonochromePlasmaIsTheBlackToWhiteCloud) {
  fakes::ScopedFakeHost host;
  FilterLayer f;
  f.Make(37, 29, [](int32_t x, int32_t y) { return kp::testing::NoisePixel(1, x, y); });
  SFltPlasma plasma;
  plasma.Seed = 1234;
  plasma.Monochrome = 1;
  plasma.Roughness = 500;
  plasma.Opacity = 180;
  plasma.BlendMode = static_cast<uint8_t>(TBlendMode::bmMultiple);
  // Seed, roughness, opacity and mode are the same in both records; only the way black and white
  // are asked for differs. The result is kept before the layer is restored for the cloud.
  ASSERT_TRUE(Flt4Plasma(f.ctx, &plasma, 16));
  const auto mono = f.Pixels();
  f.Restore();
  SFltCloud cloud;
  cloud.ColorA = 0xFF000000u;
  cloud.ColorB = 0xFFFFFFFFu;
  cloud.Seed = 1234;
  cloud.Roughness = 500;
  cloud.Opacity = 180;
  cloud.BlendMode = plasma.BlendMode;
  ASSERT_TRUE(Flt4Cloud(f.ctx, &cloud, 16));
  EXPECT_EQ(f.Pixels(), mono);
}

TEST(Clouds, ProtectedAlphaStaysAndStandardAccumulatesOtherwise) {
  fakes::ScopedFakeHost host;
  FilterLayer f;
  f.Make(30, 20, [](int32_t x, int32_t y) { return kp::testing::NoisePixel(1, x, y); });
  // The second argument turns alpha protection on. Rock and cloud then run one over the other
  // without a restore, and the alpha is compared with that of the start.
  f.Bind(nullptr, true);
  SFltCloudRock rock;
  rock.Seed = 8;
  ASSERT_TRUE(Flt4Rock(f.ctx, &rock, 24));
  SFltCloud cloud;
  cloud.Seed = 8;
  ASSERT_TRUE(Flt4Cloud(f.ctx, &cloud, 16));
  for (int32_t y = 0; y < 20; ++y)
    for (int32_t x = 0; x < 30; ++x) ASSERT_EQ(f.At(x, y) >> 24, f.Before(x, y) >> 24);
  f.Restore();
  // Bound again without protection: the same cloud must now bring every pixel to full alpha,
  // whatever it had before.
  f.Bind();
  ASSERT_TRUE(Flt4Cloud(f.ctx, &cloud, 16));
  for (int32_t y = 0; y < 20; ++y)
    for (int32_t x = 0; x < 30; ++x) ASSERT_EQ(f.At(x, y) >> 24, 255u);
}

TEST(Rock, SoftnessOneDrawsColourOneOnlyOnTheMidLevelAndContrastZeroPaintsNothing) {
  fakes::ScopedFakeHost host;
  FilterLayer f;
  f.Make(64, 64, Opaque);
  SFltCloudRock rock;
  rock.Seed = 77;
  rock.Color1 = 0xFFFFFFFFu;
  rock.Color2 = 0xFF000000u;
  rock.Contrast = 40;
  // One tile covers the whole layer, so the pixel counts come from a single unrepeated texture.
  rock.TileWidth = rock.TileHeight = 64;
  // Returns how many pixels are not plain Color2 and how many different colours occur. It changes
  // the shared record, so the last softness stays set after the call.
  auto veins = [&](uint16_t softness) {
    f.Restore();
    rock.Softness = softness;
    EXPECT_TRUE(Flt4Rock(f.ctx, &rock, 24));
    int count = 0;
    std::set<uint32_t> colours;
    for (uint32_t p : f.Pixels()) {
      colours.insert(p);
      count += p != 0xFF000000u;
    }
    return std::make_pair(count, colours.size());
  };
  const auto one = veins(1);
  EXPECT_LE(one.second, 2u);  // only the two colours: t is 0 or 255
  const auto wide = veins(100);
  // A wider softness must reach more pixels and also produce blends between the two colours.
  EXPECT_GT(wide.first, one.first);
  EXPECT_GT(wide.second, 2u);
  f.Restore();
  // The softness is still 100 here, so the unchanged layer is due to the contrast alone. The
  // routine reports success, not a refusal.
  rock.Contrast = 0;
  EXPECT_TRUE(Flt4Rock(f.ctx, &rock, 24));
  EXPECT_TRUE(f.Unchanged());
}

TEST(Rock, SoftenWrappedKeepsFlatTexturesAndItsSumsWrapOnSmallTiles) {
  // The target starts at 0, so the value read from the middle must have been written by the call.
  // Averaging a flat texture should give back its own value.
  auto soften = [](int32_t side, uint8_t value) {
    TChannel src(side, side), dst(side, side);
    src.Fill(value);
    dst.Fill(0);
    EXPECT_TRUE(SoftenWrapped(dst, src, 1.5));
    return PixelAddress8(dst, side / 2, side / 2)[0];
  };
  EXPECT_EQ(soften(16, 255), 255);
  EXPECT_EQ(soften(16, 100), 100);
  // The same small tile still works at 100: s² is 10000 against 65025 for 255, so the sum is about
  // 6.5 times smaller and stays below 2^32.
  EXPECT_EQ(soften(4, 100), 100);
  // Σ s²·k passes 2^32 where the taps wrap onto the same weights.
  EXPECT_NE(soften(4, 255), 255);
}

TEST(Tiles, SquaresTrianglesAndOpacity) {
  fakes::ScopedFakeHost host;
  FilterLayer f;
  f.Make(50, 40, [](int32_t, int32_t) { return 0xFF808080u; });
  // A mask from (5, 3): the pattern starts at the affected top-left.
  f.SetMask([](int32_t x, int32_t y) -> uint8_t { return x >= 5 && y >= 3 ? 255 : 0; });
  SFltTile tile;
  // Cells count from the mask's corner. At (13, 3) the sum is 8 / 8 + 0 = 1, which is odd and
  // gives the second colour; (5, 3) gives 0 and the first.
  tile.Size = 8;
  tile.Colors[0] = 0xFFFF0000u;
  tile.Colors[1] = 0xFF0000FFu;
  tile.Colors[2] = 0xFF00FF00u;  // ignored with two colours
  ASSERT_TRUE(Flt4Tile(f.ctx, &tile, 16));
  for (int32_t y = 3; y < 40; ++y)
    for (int32_t x = 5; x < 50; ++x)
      ASSERT_EQ(f.At(x, y), ((x - 5) / 8 + (y - 3) / 8) % 2 ? 0xFF0000FFu : 0xFFFF0000u) << x << "," << y;
  // One pixel left of the mask keeps the grey.
  EXPECT_EQ(f.At(4, 10), 0xFF808080u);
  // Opacity 0 leaves that colour's cells.
  f.Restore();
  // Alpha 0 makes the colour paint nothing. Its first cell, at (13, 3), must keep the grey and not
  // turn transparent.
  tile.Colors[1] = 0x000000FFu;
  ASSERT_TRUE(Flt4Tile(f.ctx, &tile, 16));
  EXPECT_EQ(f.At(5 + 8, 3), 0xFF808080u);
  EXPECT_EQ(f.At(5, 3), 0xFFFF0000u);
  // Triangles: a cell's right half and the next cell's left half are one
  // triangle of one colour.
  f.Restore();
  tile.Shape = 0;
  tile.Size = 16;
  tile.ThirdColor = 1;
  // Made opaque again after the step above, so that triangles of this colour are drawn.
  tile.Colors[1] = 0xFF0000FFu;
  ASSERT_TRUE(Flt4Tile(f.ctx, &tile, 16));
  const int32_t y = 3 + 7;
  // The cell edges inside the layer are at 21 and 37, so pixels 20 and 21, then 36 and 37, are
  // compared on a row near the middle of the cells.
  for (int32_t edge = 5 + 16; edge < 50; edge += 16) EXPECT_EQ(f.At(edge - 1, y), f.At(edge, y)) << edge;
  // Top middle and bottom right of the first cell lie in different triangles, so a layer filled
  // with one colour would fail here.
  EXPECT_NE(f.At(5 + 8, 3), f.At(5 + 15, 3 + 13));
}
