/*
 * Checks dab, span, blur and compositing functions by recording what they hand to a callback or by
 * comparing finished images. For a recording, a Log function is set in a TDrawingContext or passed
 * to the call, something is drawn, and g_plots holds the plotted pixels in drawing order. That log
 * is shared by the whole file, so PlotScope empties it around a test, and tests clear it between
 * calls whose plots must not mix. Where pixels are really written, they are compared with
 * hand-worked values, a per-pixel form of the same blur, or the matching TMTC method.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "paint/dab_primitives.h"
#include "paint/falloff.h"
#include "paint/gradation.h"
#include "paint/pentc.h"
#include "paint_fixture.h"
#include "raster/blockvmtc.h"
#include "raster/color.h"
#include "raster/memory.h"
#include "raster/rasterops.h"

using namespace kp;
using namespace kp::test;

namespace {

// What the pixel procedures and write routines were handed.
struct Plot {
  // The position exactly as the callback received it. PlotChannelCoverage passes the channel's
  // column and row here while the address points into the image, so the two need not describe the
  // same place.
  int32_t x, y;
  uint32_t colour;
  int32_t coverage;
  // Kept untyped so that 32-bit image pixels and 8-bit channel pixels fit the same log. It is
  // compared or subtracted as an address and not read through.
  const void* at;
  friend bool operator==(const Plot&, const Plot&) = default;
};
// Global because the callbacks are plain functions whose arguments offer no way to reach a test's
// own vector.
std::vector<Plot> g_plots;

void LogImagePixel(const TDrawingContext&, uint32_t* pixel, int32_t x, int32_t y, uint32_t colour, int32_t coverage) {
  g_plots.push_back({x, y, colour, coverage, pixel});
}
void LogChannelPixel(const TDrawingContext&, uint8_t* pixel, int32_t x, int32_t y, uint32_t value, int32_t coverage) {
  g_plots.push_back({x, y, value, coverage, pixel});
}
// A write routine is told no position, so 0, 0 is logged and a test that needs the place must work
// it out from the address.
void LogWrite(uint32_t* pixel, uint32_t colour, int32_t coverage) {
  g_plots.push_back({0, 0, colour, coverage, pixel});
}

// A drawing context of the test's own (its slots at their start-up state)
// and the log empty around a test.
struct PlotScope {
  TDrawingContext ctx;
  PlotScope() { g_plots.clear(); }
  ~PlotScope() { g_plots.clear(); }
};

// (column, row, coverage) of the logged cells.
struct Cell {
  int32_t x, y, coverage;
  friend bool operator==(const Cell&, const Cell&) = default;
};
// Leaves out colour and address, so a test can compare a whole span with a short list. The order
// of plotting is kept and counts in that comparison.
std::vector<Cell> LoggedCells() {
  std::vector<Cell> cells;
  for (const Plot& p : g_plots) cells.push_back({p.x, p.y, p.coverage});
  return cells;
}

// A layer of 32-pixel tiles: the uniform background, and every other tile
// allocated with pixels of varied colour and alpha (some 0).
std::unique_ptr<CBlockVMTC> MixedLayer(int32_t w, int32_t h) {
  auto tiles = std::make_unique<CBlockVMTC>(w, h);
  tiles->Fill(0x80406080u);
  // A fixed seed with wrapping 32-bit arithmetic gives the same layer on every run, so a failing
  // comparison can be repeated.
  uint32_t seed = 12345;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      if (((x / 32) + (y / 32)) % 2 != 0) continue;
      seed = seed * 1103515245u + 12345u;
      // The shift clears the top bit, so alpha stays at or below 127. Where the next three bits
      // are zero too, which means alpha below 16, the following line makes it exactly 0; about one
      // pixel in eight ends up transparent.
      uint32_t v = seed >> 1;
      if ((v & 0x70000000u) == 0) v &= 0x00FFFFFFu;  // transparent now and then
      tiles->SetPixel(x, y, v);
    }
  return tiles;
}

}  // namespace

// ---- round dabs --------------------------------------------------------------------------

TEST(DabPrimitives, PlotRoundDabReadsTheFalloffTableOverItsWholeRect) {
  PlotScope scope;
  scope.ctx.SelectFalloff(nullptr, kFalloffHardEdge, true);
  scope.ctx.SetImagePixelProc(LogImagePixel);
  TMTC image(40, 40);
  PlotRoundDab(scope.ctx, image, 0x123456, 20.0f, 20.0f, 10.0f, 1.0f);
  ASSERT_EQ(g_plots.size(), 400u) << "every pixel of 10..29 × 10..29, outside the circle too";
  // A distance d reads table entry d × 2047 / r, so with radius 10 entry 1844 is reached at about
  // 9.008 pixels. Nearer pixels must have full coverage.
  const double fullUpTo = 10.0 * 1844 / 2047;
  for (const Plot& p : g_plots) {
    ASSERT_EQ(p.at, PixelAddress32(image, p.x, p.y));
    ASSERT_EQ(p.colour, 0x123456u);
    const double d = std::hypot(p.x + 0.5 - 20, p.y + 0.5 - 20);
    if (d < fullUpTo) {
      ASSERT_EQ(p.coverage, 255) << p.x << "," << p.y;
    }
    // Pixels in the corners of the rect are still handed to the callback, with coverage 0. A
    // callback therefore can't take being called as a sign that the pixel lies inside the circle.
    if (d >= 10) {
      ASSERT_EQ(p.coverage, 0) << p.x << "," << p.y;
    }
    // The band stays clear of both ends of the slope: 9.2 reads entry 1883 and 9.8 entry 2006, so
    // rounding can't turn either into full or zero coverage.
    if (d > 9.2 && d < 9.8) {
      ASSERT_TRUE(p.coverage > 0 && p.coverage < 255) << "the edge falls off";
    }
  }

  // Every coverage as the dab's formula gives it in 32-bit floats (the row
  // is computed four pixels at a time, the rest one by one).
  scope.ctx.SelectFalloff(nullptr, kFalloffSmooth, true);
  // Wide enough that radius 37.9 around x = 45.37 isn't cut at the sides, while its top and bottom
  // are. Radius 0.7 gives rows of fewer than four pixels, which leaves no full group of four.
  TMTC wide(90, 40);
  for (const float r : {0.7f, 3.3f, 10.0f, 37.9f}) {
    g_plots.clear();
    const float x = 45.37f, y = 19.81f, opacity = 0.77f;
    PlotRoundDab(scope.ctx, wide, 1, x, y, r, opacity);
    ASSERT_FALSE(g_plots.empty());
    // Opacity becomes 16.16 fixed point, here 50463. Table entries carry coverage in the same
    // format, so the product has 32 fraction bits and is shifted down by 32. It needs 64 bits:
    // 0xFF0000 × 50463 far exceeds a 32-bit integer.
    const int64_t o = std::lround(opacity * 65536.0);
    for (const Plot& p : g_plots) {
      const float dx = static_cast<float>(p.x) + 0.5f - x, dy = static_cast<float>(p.y) + 0.5f - y;
      const float d = std::sqrt(dx * dx + dy * dy);
      // The test d < r keeps the index inside the table. Multiplying before dividing, in floats,
      // is part of the expected result, because another order can round differently and truncate
      // to the neighbouring entry.
      const int32_t m = d < r ? scope.ctx.FalloffTable()[static_cast<int32_t>(d * 2047.0f / r)] : 0;
      ASSERT_EQ(p.coverage, static_cast<int32_t>((m * o) >> 32)) << r << ": " << p.x << "," << p.y;
    }
  }

  scope.ctx.SelectFalloff(nullptr, kFalloffHardEdge, true);
  g_plots.clear();
  PlotRoundDab(scope.ctx, image, 1, 20.0f, 20.0f, 10.0f, 0.5f);
  // The index relies on plots arriving row by row from an unclipped rect of 20 columns: row 5,
  // column 10 is pixel (20, 15), about 4.5 from the centre and so at full table value. The product
  // is 127.5, truncated to 127.
  EXPECT_EQ(g_plots[5 * 20 + 10].coverage, 127) << "opacity in 16.16: (0xFF0000 × 32768) >> 32";

  g_plots.clear();
  PlotRoundDab(scope.ctx, image, 1, 2.0f, 3.0f, 5.0f, 1.0f);
  EXPECT_EQ(g_plots.size(), 7u * 8u) << "clipped to columns 0..6 and rows 0..7";
  g_plots.clear();
  for (float opacity : {0.0f, -1.0f, NAN}) PlotRoundDab(scope.ctx, image, 1, 20.0f, 20.0f, 10.0f, opacity);
  // This dab covers columns 50 to 69, wholly right of the 40-pixel image. Like the unusable
  // opacities before it and the NaN centre after it, it must plot nothing.
  PlotRoundDab(scope.ctx, image, 1, 60.0f, 20.0f, 10.0f, 1.0f);
  PlotRoundDab(scope.ctx, image, 1, NAN, 20.0f, 10.0f, 1.0f);
  EXPECT_TRUE(g_plots.empty());
}

TEST(DabPrimitives, WindowedDabsTakeTheWindowsColourAtTheSamePlace) {
  PlotScope scope;
  scope.ctx.SetImagePixelProc(LogImagePixel);
  TMTC source(24, 24);
  // The two low bytes hold the pixel's own column and row, so a colour fetched from a shifted
  // place is noticed. Every third diagonal has alpha 0, which exercises the fallback to the given
  // colour.
  for (int32_t y = 0; y < 24; ++y)
    for (int32_t x = 0; x < 24; ++x)
      *PixelAddress32(source, x, y) = ((x + y) % 3 == 0 ? 0u : 0xFF000000u) | (uint32_t(x) << 8) | uint32_t(y);
  TMTC target(24, 24);
  const uint32_t given = 0xABCDEF;
  // Around the fill point, and near the corner where the dab rect is clipped.
  for (TFloatPoint at : {TFloatPoint{10.5f, 12.25f}, TFloatPoint{1.5f, 2.5f}}) {
    SCOPED_TRACE(at.x);
    CPenTC window;
    ASSERT_TRUE(window.Fill(source, at.x, at.y, 4.0f));
    g_plots.clear();
    PlotRoundDabFromWindow(scope.ctx, target, given, window, at.x, at.y, 3.0f, 1.0f);
    ASSERT_FALSE(g_plots.empty());
    for (const Plot& p : g_plots) {
      const uint32_t s = source.GetPixel(p.x, p.y);
      ASSERT_EQ(p.colour, ChannelA(s) != 0 ? s : given) << p.x << "," << p.y;
    }
    // A dab too large for the window is refused as a whole; it isn't trimmed to the part the
    // window covers.
    g_plots.clear();
    PlotRoundDabFromWindow(scope.ctx, target, given, window, at.x, at.y, 8.0f, 1.0f);
    EXPECT_TRUE(g_plots.empty()) << "a radius of 8 does not fit a window of half size 7";
  }
}

// ---- spans and dabs in channels --------------------------------------------------------

TEST(DabPrimitives, ChannelSpansCoverTheirCells) {
  PlotScope scope;
  scope.ctx.SetChannelPixelProc(LogChannelPixel);
  TChannel channel(8, 8);
  struct Case {
    const char* what;
    bool vertical;
    // h is half the span's length, and x, y is its middle. A vertical span runs along y in the
    // column holding x, a horizontal one along x in the row holding y.
    float x, y, h, opacity;
    std::vector<Cell> cells;
  };
  // An end cell gets the share of it that is covered, truncated: 5.0 ± 2.25 runs from 2.75 to
  // 7.25, so both ends get 0.25 × 255 = 63. A span within one cell uses its length: 0.5 × 0.8 ×
  // 255 = 102. In the case at −0.1 the partial end is the dropped cell −1, so cell 0 is plotted
  // full although the span stops at 0.3. The column at −0.01 must be dropped, though plain
  // truncation would turn it into column 0.
  const Case cases[] = {
      {"one cell, half covered", false, 4.5f, 2.5f, 0.25f, 0.8f, {{4, 2, 102}}},
      {"ends by their parts", false, 5.0f, 2.5f, 2.25f, 1.0f,
       {{2, 2, 63}, {3, 2, 255}, {4, 2, 255}, {5, 2, 255}, {6, 2, 255}, {7, 2, 63}}},
      {"the same down a column", true, 2.5f, 5.0f, 2.25f, 1.0f,
       {{2, 2, 63}, {2, 3, 255}, {2, 4, 255}, {2, 5, 255}, {2, 6, 255}, {2, 7, 63}}},
      {"unclipped: two end cells", false, 0.9f, 1.0f, 0.4f, 1.0f, {{0, 1, 127}, {1, 1, 76}}},
      {"cells left of 0 dropped: the first left is full", false, -0.1f, 1.0f, 0.4f, 1.0f, {{0, 1, 255}}},
      {"cells past the last column dropped", false, 8.0f, 3.0f, 1.5f, 1.0f, {{6, 3, 127}, {7, 3, 255}}},
      {"row above", false, 4.0f, -0.5f, 1.0f, 1.0f, {}},
      {"row below", false, 4.0f, 8.0f, 1.0f, 1.0f, {}},
      {"column left", true, -0.01f, 4.0f, 1.0f, 1.0f, {}},
      {"no opacity", false, 4.0f, 4.0f, 1.0f, 0.0f, {}},
      {"far left", false, -1e30f, 4.0f, 1.0f, 1.0f, {}},
      {"not a number", false, NAN, 4.0f, 1.0f, 1.0f, {}},
  };
  for (const Case& c : cases) {
    g_plots.clear();
    if (c.vertical)
      ChannelVSpan(scope.ctx, channel, 200, c.x, c.y, c.h, c.opacity);
    else
      ChannelHSpan(scope.ctx, channel, 200, c.x, c.y, c.h, c.opacity);
    EXPECT_EQ(LoggedCells(), c.cells) << c.what;
    // Ties the reported cell to the pixel actually passed, so correct coordinates with a wrong
    // address would still fail.
    for (const Plot& p : g_plots) ASSERT_EQ(p.at, PixelAddress8(channel, p.x, p.y)) << c.what;
    for (const Plot& p : g_plots) ASSERT_EQ(p.colour, 200u) << c.what;
  }
}

TEST(DabPrimitives, ChannelDabsAreSpansMeasuredAtTheLinesUpperEdge) {
  PlotScope scope;
  scope.ctx.SetChannelPixelProc(LogChannelPixel);
  TChannel channel(24, 24);
  ChannelDabRows(scope.ctx, channel, 255, 10.5f, 5.5f, 0.3f, 1.0f);
  // The small dab's coverage is 0.6 × 0.5 × 255 = 76.5, truncated to 76.
  EXPECT_EQ(LoggedCells(), (std::vector<Cell>{{10, 5, 76}})) << "one span 0.6 wide at half the opacity";

  // Radius 2 around y = 10.5: row 8's upper edge lies outside the circle, so
  // the row is left out; row 12 (the last) is weighted by the half it covers.
  g_plots.clear();
  ChannelDabRows(scope.ctx, channel, 255, 10.5f, 10.5f, 2.0f, 1.0f);
  // −1 marks a row that was never plotted and keeps it distinct from one plotted with coverage 0.
  // The circle reaches from 8.5 to 12.5: row 8 is measured at y = 8, 2.5 from the centre, and is
  // skipped, while row 12 is measured at 1.5 and kept.
  std::vector<int32_t> rowMax(24, -1);
  for (const Plot& p : g_plots) rowMax[p.y] = std::max(rowMax[p.y], p.coverage);
  EXPECT_EQ(rowMax[8], -1);
  EXPECT_EQ(rowMax[9], 255);
  EXPECT_EQ(rowMax[11], 255);
  EXPECT_EQ(rowMax[12], 127);
  EXPECT_EQ(rowMax[13], -1);

  // Columns are rows turned by a quarter.
  scope.ctx.SetChannelPixelProc(nullptr);
  // With no callback set, the dabs change the channels themselves. Both channels start at 0 and
  // are not cleared between radii, so the comparison also covers drawing over earlier dabs.
  TChannel rows(24, 24), columns(24, 24);
  rows.Fill(0);
  columns.Fill(0);
  for (float r : {0.4f, 1.3f, 4.2f}) {
    ChannelDabRows(scope.ctx, rows, 255, 13.3f, 9.6f, r, 0.9f);
    // Takes the same centre with x and y exchanged, which is why cell (x, y) of one channel is
    // compared with (y, x) of the other.
    ChannelDabColumns(scope.ctx, columns, 255, 9.6f, 13.3f, r, 0.9f);
    for (int32_t y = 0; y < 24; ++y)
      for (int32_t x = 0; x < 24; ++x) ASSERT_EQ(rows.GetPixel(x, y), columns.GetPixel(y, x)) << r << " " << x << "," << y;
  }
  // Two channels left at 0 would also match, so this makes sure something was drawn.
  EXPECT_GT(rows.GetPixel(13, 9), 0);
  // Huge and non-finite dabs visit no line outside the channel.
  ChannelDabRows(scope.ctx, rows, 255, 5.0f, 5.0f, 1e30f, 1.0f);
  ChannelDabColumns(scope.ctx, rows, 255, NAN, 5.0f, NAN, 1.0f);
}

// ---- blurs ---------------------------------------------------------------------------

TEST(DabPrimitives, ClassicBlurWeighsAtTheUpperLeftCornerAndAveragesThePlainBox) {
  PlotScope scope;
  const uint32_t layerColour = 0xFF3060F0u, background = 0x80000000u;
  CBlockVMTC tiles(24, 24);
  tiles.Fill(layerColour);

  // Radius 1 at (10.5, 10.5): only pixel (10, 10), weight 255 − 8 × 255 div 16.
  tiles.SetPixel(11, 10, 0xFF9000FFu);
  // The mean of a 3 × 3 box: eight pixels of the layer colour and the one odd pixel at (11, 10),
  // truncated per colour part. Box sizes 0 and −5 must give this same mean, so sizes below 1 count
  // as 1.
  const uint32_t average = MakeBGRA((8 * 0xF0 + 0xFF) / 9, (8 * 0x60) / 9, (8 * 0x30 + 0x90) / 9, 0);
  for (int32_t n : {1, 0, -5}) {
    TMTC image(24, 24);
    image.Fill(background);
    BlurDabTiles(image, tiles, n, 10.5f, 10.5f, 1.0f);
    uint32_t expected = background;
    // Weight 128 follows from the pixel's corner (10, 10), whose squared distance from the centre
    // is 0.5: 0.5 × 255 truncates to 127, and 255 − 127 = 128.
    BlendPixelByTable(&expected, average, 128);
    for (int32_t y = 0; y < 24; ++y)
      for (int32_t x = 0; x < 24; ++x)
        ASSERT_EQ(image.GetPixel(x, y), x == 10 && y == 10 ? expected : background) << n << " " << x << "," << y;
  }

  // Radius 2: the weights of the five pixels whose corners all lie inside.
  tiles.Fill(layerColour);
  TMTC image(24, 24);
  image.Fill(background);
  BlurDabTiles(image, tiles, 2, 10.5f, 10.5f, 2.0f);
  // The weight is 255 less the truncated 255 × d² / r², with d taken to the pixel's upper left
  // corner. Corner (10, 10) has d² = 0.5, so 255 − 31 = 224; corner (9, 10) has 2.5, so 255 − 159
  // = 96. Pixel (11, 11) is missing because its far corner (12, 12) has d² = 4.5, beyond the 4 of
  // radius 2.
  const struct {
    int32_t x, y, weight;
  } blurred[] = {{10, 10, 224}, {11, 10, 224}, {10, 11, 224}, {9, 10, 96}, {10, 9, 96}};
  int32_t changed = 0;
  for (int32_t y = 0; y < 24; ++y)
    for (int32_t x = 0; x < 24; ++x) changed += image.GetPixel(x, y) != background;
  // The count catches a changed pixel outside the list, which the loop below would not look at.
  EXPECT_EQ(changed, 5);
  for (const auto& b : blurred) {
    uint32_t expected = background;
    BlendPixelByTable(&expected, layerColour & 0xFFFFFF, b.weight);
    EXPECT_EQ(image.GetPixel(b.x, b.y), expected) << b.x << "," << b.y;
  }

  // Box sizes far out of range are held to 200 (the same pixels as 200).
  TMTC huge(24, 24), most(24, 24);
  huge.Fill(background);
  most.Fill(background);
  // One odd pixel makes the average depend on the box size. On a uniform layer any two sizes would
  // give the same picture and the comparison would prove nothing.
  tiles.SetPixel(3, 3, 0xFF000000u);
  BlurDabTiles(huge, tiles, 1000000, 6.0f, 6.0f, 3.0f);
  BlurDabTiles(most, tiles, kMaxBlurBoxHalf, 6.0f, 6.0f, 3.0f);
  EXPECT_EQ(ImageHash(huge), ImageHash(most));
  // Drawn onto the finished image on purpose: a NaN centre or a negative radius must leave it
  // equal to its twin.
  BlurDabTiles(huge, tiles, 3, NAN, 1e30f, 1e30f);
  BlurDabTiles(huge, tiles, 3, 6.0f, 6.0f, -4.0f);
  EXPECT_EQ(ImageHash(huge), ImageHash(most));
}

TEST(DabPrimitives, CoverageBlurWeighsTheCentreByTheCoverage) {
  PlotScope scope;
  CBlockVMTC tiles(12, 12);
  tiles.Fill(0xFF000000u);
  tiles.SetPixel(5, 5, 0xFFC8C8C8u);  // 200 gray amid black
  TChannel coverage(12, 12), second(12, 12);
  // The centre weighs 32 − c, but at least 1, and its eight neighbours weigh 1 each. As they are
  // black, the result is 200 × weight / (weight + 8), truncated: c = 2 gives 30 × 200 / 38 = 157.
  // Coverage 1 would give 158 by that rule, yet the pixel is taken unblurred, so blurring starts
  // at 2. A second channel scales c before the rule is applied.
  struct Case {
    uint8_t c;
    int32_t second;  // −1: none
    uint32_t value;
  } cases[] = {
      {0, -1, 200},      // the layer's own pixel
      {1, -1, 200},
      {2, -1, 157},      // 30 × 200 / 38
      {31, -1, 22},      // plain average: 200 / 9
      {200, -1, 22},
      {40, 128, 120},    // 40 × 128 >> 8 = 20: 12 × 200 / 20
      {40, 255, 22},     // 255 leaves the coverage alone
  };
  for (const Case& c : cases) {
    coverage.Fill(c.c);
    if (c.second >= 0) second.Fill(static_cast<uint8_t>(c.second));
    TMTC image(12, 12);
    image.Fill(0x7F112233u);
    CoverageBlurRect(image, tiles, coverage, c.second >= 0 ? &second : nullptr, {5, 5, 1, 1});
    // The image's own alpha, 0x7F, survives and only the colour comes from the layer. The result
    // is gray, so one value is repeated in all three colour bytes.
    EXPECT_EQ(image.GetPixel(5, 5), 0x7F000000u | c.value * 0x010101u) << int(c.c) << " " << c.second;
    EXPECT_EQ(image.GetPixel(4, 5), 0x7F112233u) << "only the rect";
  }
  // A rect reaching past the image is clipped.
  TMTC image(12, 12);
  image.Fill(0x7F112233u);
  coverage.Fill(31);
  // The rect begins left of the image at row 10, so rows 10 and 11 are blurred and row 9 is not.
  // Column 0 is far from the gray pixel and turns black.
  CoverageBlurRect(image, tiles, coverage, nullptr, {-5, 10, 100, 100});
  EXPECT_EQ(image.GetPixel(0, 11), 0x7F000000u);
  EXPECT_EQ(image.GetPixel(0, 9), 0x7F112233u);
}

TEST(DabPrimitives, FalloffBlurCoverageColourAndTheAlphaOfTheLastPixelRead) {
  PlotScope scope;
  scope.ctx.SetImagePixelProc(LogImagePixel);
  const uint32_t layerColour = 0x80406080u;
  CBlockVMTC uniform(40, 40);
  uniform.Fill(layerColour);
  TMTC image(40, 40);
  ASSERT_TRUE(BlurDabFalloffKeepAlphaFast(scope.ctx, image, uniform, 2, 1.0f, 20.5f, 20.5f, 10.0f));
  ASSERT_FALSE(g_plots.empty());
  for (const Plot& p : g_plots) {
    ASSERT_EQ(p.colour, layerColour) << "the plain average of a uniform layer";
    // Pixel (20, 20) has its centre at 20.5, exactly the dab's centre, so whole pixel differences
    // equal the centre distances. Unlike PlotRoundDab, this blur plots nothing at or beyond the
    // radius.
    const double d = std::hypot(p.x - 20, p.y - 20);
    ASSERT_LT(d, 10.0);
    if (p.x == 20 && p.y == 20) {
      EXPECT_EQ(p.coverage, 255);
    }
    if (p.x == 25 && p.y == 20) {
      EXPECT_EQ(p.coverage, 128) << "255 − 5 × 255 / 10, linear";
    }
  }

  g_plots.clear();
  ASSERT_TRUE(BlurDabFalloff(scope.ctx, image, uniform, 2, 0.5f, 20.5f, 20.5f, 10.0f));
  for (const Plot& p : g_plots) {
    ASSERT_EQ(ChannelA(p.colour), 0x80u) << "the alpha form averages alpha";
    if (p.x == 20 && p.y == 20) {
      EXPECT_EQ(p.coverage, 127) << "× trunc(0.5 × 255)";
    }
  }

  // The keep-alpha forms keep the alpha of the box's last pixel: its lower
  // right corner (the layer's edge repeated).
  CBlockVMTC coded(40, 40);
  // The colour is constant and alpha tells the pixels apart: no two pixels in a 7 × 7 box, the
  // size for n = 3, share an alpha. The alpha found in a plot therefore shows which pixel of the
  // box it came from.
  for (int32_t y = 0; y < 40; ++y)
    for (int32_t x = 0; x < 40; ++x) coded.SetPixel(x, y, uint32_t((x * 7 + y * 3) & 0xFF) << 24 | 0x102030u);
  for (auto blur : {BlurDabFalloffKeepAlphaFast, BlurDabFalloffKeepAlpha}) {
    g_plots.clear();
    // Centre (35, 33) with radius 6 reaches the last columns, where the box runs past column 39
    // and the clamped read comes into play.
    blur(scope.ctx, image, coded, 3, 1.0f, 35.0f, 33.0f, 6.0f);
    ASSERT_FALSE(g_plots.empty());
    for (const Plot& p : g_plots) {
      const uint32_t last = coded.GetPixelClamped(p.x + 3, p.y + 3);
      ASSERT_EQ(ChannelA(p.colour), ChannelA(last)) << p.x << "," << p.y;
    }
  }

  g_plots.clear();
  EXPECT_FALSE(BlurDabFalloffFast(scope.ctx, image, uniform, 2, 1.0f, -50.0f, 20.0f, 5.0f)) << "misses the image";
  EXPECT_FALSE(BlurDabFalloff(scope.ctx, image, uniform, 2, 1.0f, 20.0f, 20.0f, NAN));
  EXPECT_TRUE(g_plots.empty());
}

TEST(DabPrimitives, SlidingBlursEqualTheirPerPixelFormsAndFallBackToThem) {
  PlotScope scope;
  // Writes real pixels instead of logging, since the forms are compared by their finished images.
  scope.ctx.SetImageWrite(BlendPixelLerpAlpha);
  const auto tiles = MixedLayer(96, 80);
  TMTC start(96, 80);
  for (int32_t y = 0; y < 80; ++y)
    for (int32_t x = 0; x < 96; ++x) *PixelAddress32(start, x, y) = 0x40000000u * uint32_t((x + y) % 4) + uint32_t(x * 2 + y);
  using Blur = bool (*)(const TDrawingContext&, TMTC&, const CBlockVMTC&, int32_t, float, float, float, float);
  const struct {
    const char* name;
    Blur fast, perPixel;
  } forms[] = {{"alpha", BlurDabFalloffFast, BlurDabFalloff},
               {"keep alpha", BlurDabFalloffKeepAlphaFast, BlurDabFalloffKeepAlpha}};
  // The fields are not in the order of the blur's parameters, which take n and opacity before the
  // position and radius. All of them are numbers, so a mix-up in the calls would still compile.
  const struct {
    float x, y, r, opacity;
    int32_t n;
  } dabs[] = {
      {40.3f, 37.8f, 20.0f, 0.7f, 3},  // across allocated and uniform tiles
      {5.5f, 3.2f, 12.0f, 1.0f, 5},    // the box reaches past the layer's edges
      {-120.0f, 40.0f, 200.0f, 1.0f, 1},  // pixels more than 181 px from the centre
      {60.5f, 70.5f, 0.6f, 1.0f, 0},    // one pixel, box 0 taken as 1
  };
  for (const auto& form : forms) {
    for (const auto& d : dabs) {
      SCOPED_TRACE(testing::Message() << form.name << " r " << d.r);
      // All three copies are made before the memory limit below is set, so that the limit meets
      // the blur's own buffer and not the copy.
      auto fast = TMTC::CreateCopy(start), slow = TMTC::CreateCopy(start), fallback = TMTC::CreateCopy(start);
      ASSERT_TRUE(form.fast(scope.ctx, *fast, *tiles, d.n, d.opacity, d.x, d.y, d.r));
      ASSERT_TRUE(form.perPixel(scope.ctx, *slow, *tiles, d.n, d.opacity, d.x, d.y, d.r));
      // Guards against a pass in which no form drew anything.
      EXPECT_NE(ImageHash(*fast), ImageHash(start));
      EXPECT_EQ(ImageHash(*fast), ImageHash(*slow));
      {
        // The inner block confines the limit to this one call. The fast form must still report
        // success and draw when its buffer can't be had.
        ScopedMemoryLimits noBuffer(16);
        ASSERT_TRUE(form.fast(scope.ctx, *fallback, *tiles, d.n, d.opacity, d.x, d.y, d.r));
      }
      EXPECT_EQ(ImageHash(*fallback), ImageHash(*slow)) << "drawn by the per-pixel form";
    }
  }
}

// ---- coverage channels onto the image ---------------------------------------------------

TEST(DabPrimitives, CoverageAndGradationPlottingClipChannelAndImageTogether) {
  PlotScope scope;
  scope.ctx.SetImagePixelProc(LogImagePixel);
  TMTC image(10, 8);
  TChannel channel(6, 6);
  // The values run from 9 to 244 without wrapping. None is 0 and no two are alike, so a coverage
  // identifies the channel cell it was read from.
  for (int32_t y = 0; y < 6; ++y)
    for (int32_t x = 0; x < 6; ++x) *PixelAddress8(channel, x, y) = static_cast<uint8_t>((x * 40 + y * 7 + 9) % 256);

  // Channel rect (1, 1, 5, 5) at (7, −2): columns 1..3 reach image columns
  // 7..9, rows 3..5 image rows 0..2.
  ASSERT_TRUE(PlotChannelCoverage(scope.ctx, image, channel, {7, -2}, 128, 0x123456, {1, 1, 5, 5}));
  ASSERT_EQ(g_plots.size(), 9u);
  for (const Plot& p : g_plots) {
    EXPECT_TRUE(p.x >= 1 && p.x <= 3 && p.y >= 3 && p.y <= 5) << "the channel's coordinates";
    // Undoes the placement: channel cell (1, 1) lies at image (7, −2), so the image column is 7 +
    // x − 1 and the row −2 + y − 1, which is y − 3.
    EXPECT_EQ(p.at, PixelAddress32(image, 7 + p.x - 1, p.y - 3));
    EXPECT_EQ(p.coverage, static_cast<int32_t>(MulDiv255(channel.GetPixel(p.x, p.y), 128)));
    EXPECT_EQ(p.colour, 0x123456u);
  }
  g_plots.clear();
  // Column 10 is just past the image's last column, and in the next call column 6 is just past the
  // channel's. An empty overlap on either side returns false without plotting.
  EXPECT_FALSE(PlotChannelCoverage(scope.ctx, image, channel, {10, 0}, 255, 1, {0, 0, 6, 6}));
  EXPECT_FALSE(PlotChannelCoverage(scope.ctx, image, channel, {0, 0}, 255, 1, {6, 0, 6, 6}));
  EXPECT_TRUE(g_plots.empty());

  // The gradation: black at x = 0 to red at x = 64, at the destination's
  // coordinates; zero coverage is skipped; no larger than the destination rect.
  FakePaintDocument doc;
  doc.AddRedGradation();
  *PixelAddress8(channel, 1, 1) = 0;
  ASSERT_TRUE(PlotChannelGradation(scope.ctx, image, channel, *doc.gradation, 200, {0, 0, 6, 6}, {8, 5, 4, 2}, LogWrite));
  ASSERT_EQ(g_plots.size(), 3u) << "columns 8, 9 of rows 5, 6 less the zero";
  for (const Plot& p : g_plots) {
    // Recovers the position that LogWrite isn't given. This needs rows of exactly ten pixels
    // stored one after another from row 0.
    const auto offset = static_cast<const uint32_t*>(p.at) - PixelAddress32(image, 0, 0);
    const int32_t x = static_cast<int32_t>(offset % 10), y = static_cast<int32_t>(offset / 10);
    const int32_t cx = x - 8, cy = y - 5;
    ASSERT_TRUE(cx >= 0 && cx <= 1 && cy >= 0 && cy <= 1 && !(cx == 1 && cy == 1));
    // The gradation is looked up at the image position, not the channel cell, and its red and blue
    // are swapped before plotting. The check for red above 0 would fail without the swap, because
    // the gradation runs from black to red.
    const uint32_t g = SwapRB(doc.gradation->ColorAt(x, y));
    EXPECT_EQ(p.colour, g);
    EXPECT_GT(ChannelR(p.colour), 0u);
    // Opacity is applied first and the gradation's alpha second, with a rounding after each step.
    // Joining them into one product could change the result by one.
    EXPECT_EQ(p.coverage, static_cast<int32_t>(MulDiv255(MulDiv255(channel.GetPixel(cx, cy), 200), ChannelA(g))));
  }
  EXPECT_FALSE(PlotChannelGradation(scope.ctx, image, channel, *doc.gradation, 200, {0, 0, 6, 6}, {-6, 0, 6, 6}, LogWrite));
}

TEST(DabPrimitives, CompositingWrappersTakeTheDestinationFirst) {
  TMTC source(4, 4), destination(4, 4);
  source.Fill(0xFF8040C0u);
  destination.Fill(0x80404040u);
  using Wrapper = bool (*)(TMTC&, const TMTC&, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t);
  using Method = bool (TMTC::*)(TMTC&, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) const;
  const struct {
    Wrapper wrapper;
    Method method;
  } pairs[] = {{MultiplyOntoSwapped, &TMTC::MultiplyOnto},
               {AddOntoSwapped, &TMTC::AddOnto},
               {SubtractOntoSwapped, &TMTC::SubtractOnto}};
  // Each pair draws on two equal copies of the destination with the same rectangle, offset and
  // opacity. Comparing with the untouched destination as well rules out two calls that both did
  // nothing.
  for (const auto& pair : pairs) {
    auto a = TMTC::CreateCopy(destination), b = TMTC::CreateCopy(destination);
    ASSERT_TRUE(pair.wrapper(*a, source, 1, 0, 3, 3, 0, 1, 200));
    ASSERT_TRUE((source.*pair.method)(*b, 1, 0, 3, 3, 0, 1, 200));
    EXPECT_EQ(ImageHash(*a), ImageHash(*b));
    EXPECT_NE(ImageHash(*a), ImageHash(destination));
  }
  auto a = TMTC::CreateCopy(destination), b = TMTC::CreateCopy(destination);
  ASSERT_TRUE(CombineOntoBySrcAlpha(*a, source, 0, 0, 4, 4, 1, 1, 128));
  ASSERT_TRUE(source.CombineOnto(*b, 0, 0, 4, 4, 1, 1, 128, BlendPixelBySrcAlpha));
  EXPECT_EQ(ImageHash(*a), ImageHash(*b));
  // The source must still hold its fill colour after all the calls, which shows that none of them
  // drew onto the wrong image.
  EXPECT_EQ(source.GetPixel(0, 0), 0xFF8040C0u);
}
