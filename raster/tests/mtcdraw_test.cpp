/*
 * Checks drawing, compositing and resampling on TMTC rasters, largely by reading single pixels
 * back. The line and outline tests pass RecordOp as the pixel routine, so they see the order and
 * value of the calls instead of colours. For the rotated view and the checker composite, a plain
 * per-pixel form draws onto an identical raster and the two results must match bit for bit.
 * Rasters are refilled before blending cases, because a blended result depends on the pixel
 * underneath.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "raster/blendmodes.h"
#include "raster/dib.h"
#include "raster/rasterops.h"

using namespace kp;

namespace {

// Records the value each routine call gets, by pixel.
std::vector<std::pair<TPoint, int32_t>> g_visits;
const TMTC* g_visited = nullptr;
// Turns the pixel's address back into coordinates, which relies on 4-byte pixels and rows that
// follow each other without padding. In a raster 8 wide, byte offset 76 is index 19, so the visit
// is recorded as (3, 2). The pixel itself is not written.
void RecordOp(uint32_t* pixel, uint32_t, int32_t value) {
  const auto offset = reinterpret_cast<uint8_t*>(pixel) - g_visited->Bits;
  const int32_t index = static_cast<int32_t>(offset / 4);
  g_visits.push_back({{index % g_visited->Width, index / g_visited->Width}, value});
}

// g_visited must point at the raster before draw runs, since RecordOp measures addresses from its
// Bits. The result is a copy, so a later call may clear g_visits. The drawing callback is a plain
// function pointer and therefore takes lambdas without captures only.
std::vector<std::pair<TPoint, int32_t>> Visits(TMTC& m, void (*draw)(TMTC&)) {
  g_visits.clear();
  g_visited = &m;
  draw(m);
  return g_visits;
}

}  // namespace

TEST(MtcDraw, LineProcStepsAndInterpolates) {
  TMTC m(8, 8);
  // Both the row and the value are truncated, not rounded: step i gives y = i × 2 / 4 and value =
  // i × 255 / 4, so step 1 is 63 (from 63.75) and step 3 is 191 (from 191.25).
  const auto v = Visits(m, [](TMTC& r) { r.DrawLineProc(0, 0, 0, 4, 2, 255, 0, RecordOp); });
  const std::vector<std::pair<TPoint, int32_t>> want = {
      {{0, 0}, 0}, {{1, 0}, 63}, {{2, 1}, 127}, {{3, 1}, 191}, {{4, 2}, 255}};
  EXPECT_EQ(v, want);
  // Points outside are skipped, a single point gets the start value.
  EXPECT_EQ(Visits(m, [](TMTC& r) { r.DrawLineProc(-2, 0, 0, 1, 0, 30, 0, RecordOp); }).size(), 2u);
  EXPECT_EQ(Visits(m, [](TMTC& r) { r.DrawLineProc(3, 3, 9, 3, 3, 99, 0, RecordOp); }),
            (std::vector<std::pair<TPoint, int32_t>>{{{3, 3}, 9}}));
}

TEST(MtcDraw, RectOutlineDrawsEachPixelOnce) {
  TMTC m(8, 8);
  // One pixel is top, bottom, left and right at once. Visiting it more than once would apply a
  // blending routine repeatedly and darken or brighten the corner.
  EXPECT_EQ(Visits(m, [](TMTC& r) { r.DrawRectOutline({2, 2, 1, 1}, 1, 2, 7, RecordOp); }).size(), 1u);
  auto v = Visits(m, [](TMTC& r) { r.DrawRectOutline({2, 2, 2, 2}, 1, 2, 7, RecordOp); });
  ASSERT_EQ(v.size(), 4u);
  v = Visits(m, [](TMTC& r) { r.DrawRectOutline({1, 1, 5, 4}, 1, 2, 7, RecordOp); });
  EXPECT_EQ(v.size(), 14u);  // the perimeter of 5 × 4, corners once
  // Colours: top and left take the first, right and bottom the second.
  m.Fill(0xFF000000);
  // The two mixed corners show who owns them: the top right (3, 1) belongs to the right edge, the
  // bottom left (1, 3) to the left edge.
  m.BevelRect({1, 1, 3, 3}, 0x111111, 0x222222, 255);
  EXPECT_EQ(m.GetPixel(1, 1), 0xFF111111u);
  EXPECT_EQ(m.GetPixel(2, 1), 0xFF111111u);
  EXPECT_EQ(m.GetPixel(3, 1), 0xFF222222u);
  EXPECT_EQ(m.GetPixel(3, 3), 0xFF222222u);
  EXPECT_EQ(m.GetPixel(1, 3), 0xFF111111u);
  EXPECT_EQ(m.GetPixel(2, 2), 0xFF000000u);
}

TEST(MtcDraw, CheckerCellsStartWithTheEvenColour) {
  TMTC m(30, 20);
  m.Fill(0);
  // Cells are counted from the rectangle's own corner, not from the raster's. Columns start at x =
  // 2, 10 and 18 and rows at y = 3 and 11; the last ones are cut at x = 22 and y = 13.
  EXPECT_TRUE(m.FillChecker({2, 3, 20, 10}, {8, 8}, 0xAAAAAAAA, 0xBBBBBBBB));
  EXPECT_EQ(m.GetPixel(2, 3), 0xAAAAAAAAu);    // top-left cell: even
  EXPECT_EQ(m.GetPixel(10, 3), 0xBBBBBBBBu);   // cell (0, 1)
  EXPECT_EQ(m.GetPixel(18, 3), 0xAAAAAAAAu);   // cell (0, 2), 4 wide
  EXPECT_EQ(m.GetPixel(21, 3), 0xAAAAAAAAu);
  EXPECT_EQ(m.GetPixel(22, 3), 0u);            // outside the rect
  EXPECT_EQ(m.GetPixel(2, 11), 0xBBBBBBBBu);   // cell (1, 0), 2 high
  EXPECT_EQ(m.GetPixel(2, 12), 0xBBBBBBBBu);
  EXPECT_EQ(m.GetPixel(2, 13), 0u);
  EXPECT_FALSE(m.FillChecker({40, 0, 5, 5}, {8, 8}, 1, 2));
  EXPECT_FALSE(m.FillChecker({0, 0, 5, 5}, {0, 8}, 1, 2));  // a cell of no size would never end
}

TEST(MtcDraw, CompositeOverCheckerAndColour) {
  TMTC m(4, 1);
  m.Fill(0);
  *PixelAddress32(m, 0, 0) = 0xFF123456;  // opaque: untouched
  *PixelAddress32(m, 1, 0) = 0x00FFFFFF;  // transparent: the checker colour
  *PixelAddress32(m, 2, 0) = 0x80FF0000;  // half: blended over
  // With cells 2 wide, pixels 0 and 1 lie on the even colour and pixels 2 and 3 on the odd one,
  // which is why pixel 2 is expected over 0xF0FFFFFF.
  EXPECT_TRUE(m.CompositeOverChecker({0, 0, 4, 1}, {0, 0}, {2, 2}, 0xFF000000, 0xF0FFFFFF));
  EXPECT_EQ(m.GetPixel(0, 0), 0xFF123456u);
  EXPECT_EQ(m.GetPixel(1, 0), 0xFF000000u);
  uint32_t want = 0xF0FFFFFF;
  BlendPixel(&want, 0x80FF0000, 0x80);
  EXPECT_EQ(m.GetPixel(2, 0), want);
  EXPECT_EQ(want >> 24, 0xF0u);  // the checker's alpha
  m.Fill(0x00000000);
  EXPECT_TRUE(m.CompositeOverColor({0, 0, 4, 1}, 0xFF00FF00));
  EXPECT_EQ(m.GetPixel(3, 0), 0xFF00FF00u);
  EXPECT_FALSE(m.CompositeOverColor({5, 0, 9, 1}, 0));
}

TEST(MtcDraw, AntiAliasedLineSplitsHalfPixels) {
  TMTC m(20, 20);
  m.Fill(0xFF000000);
  // y = 10.5 lies halfway between rows 10 and 11, so the opacity is shared as 127 and 128,
  // together 255. On black the low byte reads that opacity directly. Both end columns, 2 and 12,
  // are included.
  m.DrawLineAA(0xFFFFFF, true, 2.0f, 10.5f, 12.0f, 10.5f);
  for (int x = 2; x <= 12; ++x) {
    EXPECT_EQ(m.GetPixel(x, 10) & 0xFF, 127u) << x;  // opacity 255 − 128
    EXPECT_EQ(m.GetPixel(x, 11) & 0xFF, 128u) << x;
  }
  EXPECT_EQ(m.GetPixel(13, 10), 0xFF000000u);
  m.Fill(0xFF000000);
  // Without antialiasing the column is truncated: x reaches 3.7 at the lower end, and rounding to
  // the nearest would move that end to column 4.
  m.DrawLineAA(0xFFFFFF, false, 3.0f, 1.0f, 3.7f, 9.0f);  // along y
  for (int y = 1; y <= 9; ++y) EXPECT_EQ(m.GetPixel(3, y), 0xFFFFFFFFu) << y;
  // A line far outside costs nothing and draws nothing.
  m.Fill(0);
  // The end points do not fit a 32-bit integer, so the line has to be cut down before its
  // coordinates are converted. The part that crosses the raster on row 5 is still drawn, as the
  // check shows.
  m.DrawLineAA(0xFFFFFF, true, -3e9f, 5.0f, 3e9f, 5.0f);
  EXPECT_EQ(m.GetPixel(0, 5) & 0xFFFFFF, 0xFFFFFFu);
}

TEST(MtcDraw, RoundDabCoverage) {
  TMTC m(20, 20);
  m.Fill(0xFF000000);
  m.DrawRoundDab(0xFFFFFF, true, 10.0f, 10.0f, 4.0f, 1.0f, false);
  EXPECT_EQ(m.GetPixel(10, 10), 0xFFFFFFFFu);  // interior
  EXPECT_EQ(m.GetPixel(9, 9), 0xFFFFFFFFu);
  EXPECT_EQ(m.GetPixel(15, 10), 0xFF000000u);  // beyond the radius
  // The middle of pixel (13, 12) is 3.5 across and 2.5 down from the centre, about 4.3 away. That
  // is just outside the radius of 4, so the edge covers the pixel in part.
  const uint32_t edge = m.GetPixel(13, 12) & 0xFF;
  EXPECT_GT(edge, 0u);
  EXPECT_LT(edge, 255u);
  // Soft with r < 3 has no fade: the centre pixel is fully drawn.
  m.Fill(0xFF000000);
  m.DrawRoundDab(0xFFFFFF, false, 10.0f, 10.0f, 2.5f, 1.0f, true);
  EXPECT_EQ(m.GetPixel(9, 9), 0xFFFFFFFFu);
  m.Fill(0xFF000000);
  // At radius 6 the fade already shows at (11, 11), whose middle is only about 2.1 from the
  // centre.
  m.DrawRoundDab(0xFFFFFF, false, 10.0f, 10.0f, 6.0f, 1.0f, true);
  EXPECT_LT(m.GetPixel(11, 11) & 0xFF, 255u);  // faded
  EXPECT_GT(m.GetPixel(10, 10) & 0xFF, 200u);
}

TEST(MtcDraw, DabProcPlotsThroughTheGivenRoutineWithItsContext) {
  int calls = 0;
  // Without captures the lambda converts to a plain function pointer, so the counter has to travel
  // through the context. Casting away const is allowed because calls itself is not const.
  const TDabPlotProc counting = [](const void* context, TMTC& r, int32_t x, int32_t y, uint32_t c, int32_t o) {
    ++*static_cast<int*>(const_cast<void*>(context));
    PlotPixelBlend(nullptr, r, x, y, c, o);
  };
  TMTC m(10, 10);
  m.Fill(0xFF000000);
  DrawRoundDabProc(m, counting, &calls, 0xFFFFFF, true, 5.0f, 5.0f, 3.0f, 1.0f, false);
  EXPECT_GT(calls, 0);
  TMTC n(10, 10);
  n.Fill(0xFF000000);
  n.DrawRoundDab(0xFFFFFF, true, 5.0f, 5.0f, 3.0f, 1.0f, false);
  // The same pixels (the table blend and BlendPixel agree at 0 and 255).
  EXPECT_EQ(m.GetPixel(5, 5), n.GetPixel(5, 5));
  TMTC d(10, 10);
  d.Fill(0xFF000000);
  DrawRoundDabProc(d, nullptr, nullptr, 0xFFFFFF, true, 5.0f, 5.0f, 3.0f, 1.0f, false);
  EXPECT_EQ(d.GetPixel(5, 5), m.GetPixel(5, 5)) << "no routine: the plain blend";
}

// ---- onto another raster ----------------------------------------------------------------

TEST(MtcCombine, BlendOntoAlphaRule) {
  TMTC src(2, 2), dst(3, 3);
  src.Fill(0x10FF8040);
  dst.Fill(0xC0000000);
  // The corner (1, 1) puts the 2 × 2 source on the lower right of dst, so (0, 0) must keep its
  // fill.
  EXPECT_TRUE(src.BlendOnto(dst, 1, 1, 255));  // a copy, alpha included
  EXPECT_EQ(dst.GetPixel(2, 2), 0x10FF8040u);
  EXPECT_EQ(dst.GetPixel(0, 0), 0xC0000000u);
  dst.Fill(0xC0000000);
  EXPECT_TRUE(src.BlendOnto(dst, 0, 0, 128));  // blended, destination alpha kept
  EXPECT_EQ(dst.GetPixel(1, 1) >> 24, 0xC0u);
  // On black the blend reduces to source × 128 / 255 for each channel: 64 gives 32, 128 gives 64
  // and 255 gives 128.
  EXPECT_EQ(dst.GetPixel(1, 1) & 0xFFFFFF, MakeBGRA(0x40 * 128 / 255, 0x80 * 128 / 255, 0xFF * 128 / 255, 0));
  dst.Fill(0xC0000000);
  EXPECT_FALSE(src.BlendOnto(dst, 0, 0, 0));
  EXPECT_EQ(dst.GetPixel(0, 0), 0xC0000000u);
}

TEST(MtcCombine, CombineWithParameterZeroChangesNothing) {
  TMTC src(4, 4), dst(4, 4);
  src.Fill(0xFFFFFFFF);
  dst.Fill(0xFF102030);
  // A parameter of 0 still returns true here, whereas BlendOnto returns false for opacity 0. The
  // result tells whether an area was left after clipping, not whether pixels changed.
  EXPECT_TRUE(src.CombineRectOnto(dst, {0, 0}, {0, 0, 4, 4}, 0, AddPixelOp));
  EXPECT_EQ(dst.GetPixel(3, 3), 0xFF102030u);
  // Only the 2 × 2 block from (2, 2) on is touched. Adding 255 to 0x10, 0x20 and 0x30 saturates,
  // hence pure white.
  EXPECT_TRUE(src.AddOnto(dst, 0, 0, 2, 2, 2, 2, 255));
  EXPECT_EQ(dst.GetPixel(3, 3), 0xFFFFFFFFu);
  EXPECT_EQ(dst.GetPixel(1, 1), 0xFF102030u);
  EXPECT_FALSE(src.CombineOnto(dst, 0, 0, 4, 4, 4, 0, 255, AddPixelOp));  // nothing left after clipping
}

TEST(MtcCombine, ScaledAndRecordComposites) {
  TMTC src(3, 1), dst(3, 1);
  src.Fill(0xFF0000FF);
  dst.Fill(0x80FF0000);
  // The destination alpha is scaled first, then the routine runs.
  EXPECT_TRUE(TMTC::CombineRectScaled(dst, src, {0, 0}, BlendPixelOverBySrcAlpha, 255, 128, {0, 0, 3, 1}));
  EXPECT_EQ(dst.GetPixel(0, 0), 0xFF0000FFu);
  dst.Fill(0x80FF0000);
  // The width 5 is clipped to columns 1 and 2. The colour 0 contributes nothing, which leaves the
  // alpha scaling alone: 128 × 128 / 255 = 64.
  EXPECT_TRUE(TMTC::FillRectScaled(dst, {1, 0, 5, 1}, 0x00000000, MergePixelAddSubtract, 255, 128));
  EXPECT_EQ(dst.GetPixel(0, 0), 0x80FF0000u);          // outside the rect
  EXPECT_EQ(dst.GetPixel(1, 0) >> 24, 0x80u * 128 / 255);  // only the scaling
  // The number after the routine is its parameter, and the last number is the alpha scale. With
  // parameter 0 the call returns false, unlike CombineRectOnto above.
  EXPECT_FALSE(TMTC::FillRectScaled(dst, {0, 0, 3, 1}, 0xFFFFFFFF, BlendPixel, 0, 255));
  // A record composite equals BlendRecordPixel after the scaling.
  dst.Fill(0x80406080);
  src.Fill(0xC0A0E020);
  // A scale of 255 leaves the alpha as it is, so the expected pixel needs BlendRecordPixel only.
  EXPECT_TRUE(TMTC::CombineRectByRecord(dst, src, {0, 0}, MergeOpRecords[0], 200, 255, {0, 0, 3, 1}));
  uint32_t want = 0x80406080;
  BlendRecordPixel(&want, 0xC0A0E020, 200, MergeOpRecords[0]);
  EXPECT_EQ(dst.GetPixel(2, 0), want);
  dst.Fill(0x80406080);
  EXPECT_TRUE(TMTC::FillRectByRecord(dst, {0, 0, 3, 1}, 0xC0A0E020, MergeOpRecords[0], 200, 255));
  EXPECT_EQ(dst.GetPixel(1, 0), want);
}

TEST(MtcCombine, LoopsMatchPerPixelCalls) {
  // A composite through a routine with inlined loops gives what calling the
  // routine pixel by pixel gives.
  TMTC src(37, 5), a(40, 7), b(40, 7);
  TRandomGen g;
  // The fixed seed makes a failure repeatable.
  InitRandom(g, 7, 0, 0xFFFFFFFFu);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 37; ++x) *PixelAddress32(src, x, y) = NextRandom(g);
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 40; ++x) *PixelAddress32(a, x, y) = *PixelAddress32(b, x, y) = NextRandom(g);
  for (const SLayerParam& row : BlendTable) {
    // Each blend mode starts from fresh copies, so an error in one mode cannot carry over into the
    // next.
    TMTC x(40, 7), y(40, 7);
    x.CopyFromAt(0, 0, a);
    y.CopyFromAt(0, 0, b);
    // At (2, 1) the source fits with a border around it, and comparing the whole raster also
    // catches writes into that border. The width 37 is odd, so a loop that takes pixels in groups
    // has a remainder to handle.
    src.CombineRectOnto(x, {2, 1}, {0, 0, 37, 5}, 200, row.LayerOp);
    for (int j = 0; j < 5; ++j)
      for (int i = 0; i < 37; ++i) row.LayerOp(PixelAddress32(y, 2 + i, 1 + j), src.GetPixel(i, j), 200);
    for (int j = 0; j < 7; ++j)
      for (int i = 0; i < 40; ++i) ASSERT_EQ(x.GetPixel(i, j), y.GetPixel(i, j)) << row.Row;
  }
}

// ---- resamplers ---------------------------------------------------------------------------

TEST(MtcResample, Super4x4AveragesAllChannels) {
  TMTC src(2, 2), dst(1, 1);
  *PixelAddress32(src, 0, 0) = 0x00000000;
  *PixelAddress32(src, 1, 0) = 0x40404040;
  *PixelAddress32(src, 0, 1) = 0x80808080;
  *PixelAddress32(src, 1, 1) = 0xC0C0C0C0;
  // Each channel is (0 + 64 + 128 + 192) / 4 = 96, or 0x60, and alpha is averaged like the
  // colours.
  ResampleSuper4x4(src, dst);
  EXPECT_EQ(dst.GetPixel(0, 0), 0x60606060u);
}

TEST(MtcResample, DownsampleBoxAndStretch) {
  TMTC src(4, 4), dst(2, 2);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) *PixelAddress32(src, x, y) = MakeBGRA(x * 10, y * 10, 0, 255);
  EXPECT_TRUE(src.DownsampleBoxTo(dst, 0, 0, 2, 2));
  // The box spans the integer ratio plus one: columns 0..2 and 2..3 (clamped).
  EXPECT_EQ(dst.GetPixel(0, 0), MakeBGRA(10, 10, 0, 255));
  // The clamped column 3 counts twice: 80 / 3 = 26, where a plain two-pixel average would give 25.
  EXPECT_EQ(dst.GetPixel(1, 1), MakeBGRA((20 + 30 + 30) / 3, (20 + 30 + 30) / 3, 0, 255));
  EXPECT_FALSE(src.DownsampleBoxTo(dst, 2, 0, 2, 2));

  TMTC wide(2, 1), out(5, 2);
  *PixelAddress32(wide, 0, 0) = 1;
  *PixelAddress32(wide, 1, 0) = 2;
  // The source advances 2 / 5 = 0.4 per column from the left edge: 0, 0.4, 0.8, 1.2 and 1.6
  // truncate to source pixels 0, 0, 0, 1, 1.
  EXPECT_TRUE(out.StretchRectFrom(wide, {0, 0, 5, 2}, {0, 0, 2, 1}));
  for (int y = 0; y < 2; ++y) {
    const uint32_t row[5] = {out.GetPixel(0, y), out.GetPixel(1, y), out.GetPixel(2, y), out.GetPixel(3, y),
                             out.GetPixel(4, y)};
    EXPECT_EQ(std::vector<uint32_t>(row, row + 5), (std::vector<uint32_t>{1, 1, 1, 2, 2})) << y;
  }
}

// With a rounded step, a large enlargement runs out of source before the last
// columns; they take the last pixel written instead of keeping stale pixels.
TEST(MtcResample, StretchFillsEveryDestinationColumn) {
  TMTC one(1, 1), out(1000, 1);
  *PixelAddress32(one, 0, 0) = 0xFF00FF00;
  out.Fill(0xDEADBEEF);
  EXPECT_TRUE(out.StretchRectFrom(one, {0, 0, 1000, 1}, {0, 0, 1, 1}));
  for (int x = 0; x < 1000; ++x) ASSERT_EQ(out.GetPixel(x, 0), 0xFF00FF00u) << x;
}

// The rotated view and the checker composite walk whole runs of a row; they
// must give what the plain per-pixel forms below give.
namespace {

// Goes backwards from each destination pixel to a source position. The destination pixel (Width /
// 2, Height / 2) shows the middle of the source pixel at centre. A scale above 1 takes larger
// source steps and so shrinks the picture. Pixels outside dstRect are left alone.
void RotateScalePerPixel(const TMTC& source, TMTC& destination, const TPoint& centre, const TRectXYWH& dstRect,
                         double angle, double scale, uint32_t outside) {
  TRectLTRB area;
  XYWHToLTRB(dstRect, area);
  if (!destination.ClipLTRB(area)) return;
  const double c = std::cos(angle), s = std::sin(angle);
  const int32_t halfW = destination.Width / 2, halfH = destination.Height / 2;
  // The steps are rounded to 16.16 once and then added along the row. A compared routine has to
  // accumulate in the same way, since recomputing each position would round differently. 64 bits
  // are needed: scale 1e7 gives a step of about 6.6e11.
  const int64_t stepX = FloatToFixed(scale * c), stepY = FloatToFixed(scale * s);
  const int64_t limitX = int64_t{source.Width} << 16, limitY = int64_t{source.Height} << 16;
  for (int32_t y = area.t; y < area.b; ++y) {
    // Every row starts from a freshly computed position, so rounding errors do not build up from
    // row to row.
    const double u = double(area.l) - halfW, v = double(y) - halfH;
    int64_t sx = FloatToFixed(centre.x + 0.5 + scale * c * u - scale * s * v);
    int64_t sy = FloatToFixed(centre.y + 0.5 + scale * s * u + scale * c * v);
    for (int32_t x = area.l; x < area.r; ++x, sx += stepX, sy += stepY)
      *PixelAddress32(destination, x, y) = sx >= 0 && sx < limitX && sy >= 0 && sy < limitY
                                               ? source.GetPixel(int32_t(sx >> 16), int32_t(sy >> 16))
                                               : outside;
  }
}

// Takes area by value because ClipLTRB cuts it down to the raster. An opaque pixel is skipped,
// since nothing of the checker would show through.
void CheckerPerPixel(TMTC& m, TRectLTRB area, const TPoint& origin, const TRasterSize& cell, uint32_t even,
                     uint32_t odd) {
  if (!m.ClipLTRB(area)) return;
  for (int32_t y = area.t; y < area.b; ++y)
    for (int32_t x = area.l; x < area.r; ++x) {
      uint32_t* p = PixelAddress32(m, x, y);
      if (ChannelA(*p) == 255) continue;
      // The division truncates towards zero, so with 8-pixel cells the offsets -7 to 7 all give
      // index 0 and the cell at the origin is 15 wide. A faster form must repeat this to match.
      // For a negative index, the lowest bit still tells odd from even.
      const int64_t index = (int64_t{y} - origin.y) / cell.Height + (int64_t{x} - origin.x) / cell.Width;
      uint32_t out = (index & 1) == 0 ? even : odd;
      // The old pixel is blended over the cell colour by its own alpha. BlendPixel leaves the
      // alpha of out alone, so the result carries the checker's alpha.
      BlendPixel(&out, *p, int32_t(ChannelA(*p)));
      *p = out;
    }
}

// Depends on the coordinates alone, so two rasters filled with the same seed are identical.
// Forcing alpha 255 where x + y is a multiple of 5 breaks each row into short opaque and
// non-opaque runs.
uint32_t ScrambledPixel(int32_t x, int32_t y) {
  uint32_t h = uint32_t(x) * 73856093u ^ uint32_t(y) * 19349663u;
  h ^= h >> 13;
  h *= 0x5bd1e995u;
  return (x + y) % 5 == 0 ? h | 0xFF000000u : h;  // opaque, clear and partial pixels
}

void FillScrambled(TMTC& m, int32_t seed) {
  for (int32_t y = 0; y < m.Height; ++y)
    for (int32_t x = 0; x < m.Width; ++x) *PixelAddress32(m, x, y) = ScrambledPixel(x + seed, y);
}

// Walks the size of a, so b must be at least as large.
bool SameRasterPixels(const TMTC& a, const TMTC& b) {
  for (int32_t y = 0; y < a.Height; ++y)
    for (int32_t x = 0; x < a.Width; ++x)
      if (a.GetPixel(x, y) != b.GetPixel(x, y)) return false;
  return true;
}

}  // namespace

TEST(MtcResample, RotatedViewMatchesThePerPixelSampling) {
  TMTC source(37, 23);
  FillScrambled(source, 0);
  constexpr uint32_t kOutside = 0xFF808080;
  constexpr double kPi = 3.14159265358979323846;
  const double angles[] = {0, kPi / 6, kPi / 2, kPi, -kPi / 4, 1e-7, 2 * kPi / 3, -kPi / 2, 3.0};
  // -1 turns the view by half a circle, 0 makes every pixel sample the same point, and 1e-6 gives
  // steps too small for 16.16, which become 0.
  const double scales[] = {1, 0.25, 3.7, -1, 0, 1e-6, 40, 1e7};
  // Besides points inside, this takes the last source pixel (36, 22), the point just past it (37,
  // 23) and centres far outside.
  const TPoint centres[] = {{0, 0}, {18, 11}, {36, 22}, {-50, 5}, {200, 200}, {37, 23}, {-1, 11}};
  const TRectXYWH rects[] = {{0, 0, 41, 29}, {2, 2, 37, 25}, {-5, 7, 20, 40}, {40, 28, 1, 1}};
  for (const double angle : angles)
    for (const double scale : scales)
      for (const TPoint& centre : centres)
        for (const TRectXYWH& rect : rects) {
          // Both rasters start with the same fill, so a write outside rect by either form shows up
          // as a difference.
          TMTC fast(41, 29), plain(41, 29);
          fast.Fill(0x12345678);
          plain.Fill(0x12345678);
          source.RotateScaleInto(fast, centre, rect, angle, scale, kOutside);
          RotateScalePerPixel(source, plain, centre, rect, angle, scale, kOutside);
          ASSERT_TRUE(SameRasterPixels(fast, plain)) << "angle " << angle << " scale " << scale << " centre "
                                               << centre.x << "," << centre.y << " rect " << rect.x << ","
                                               << rect.y;
        }
}

TEST(MtcDraw, CheckerCompositeMatchesThePerPixelForm) {
  const TPoint origins[] = {{0, 0}, {3, -5}, {-13, 7}, {100, 100}, {-2, -2}};
  // Cells of 1 × 1 change colour at every pixel, while a cell 50 wide is wider than the raster.
  const TRasterSize cells[] = {{1, 1}, {8, 8}, {3, 5}, {50, 2}};
  const TRectLTRB areas[] = {{0, 0, 45, 31}, {2, 2, 43, 29}, {-9, 4, 17, 60}, {44, 30, 45, 31}};
  for (const TPoint& origin : origins)
    for (const TRasterSize& cell : cells)
      for (const TRectLTRB& area : areas) {
        TMTC fast(45, 31), plain(45, 31);
        FillScrambled(fast, 7);
        FillScrambled(plain, 7);
        EXPECT_TRUE(fast.CompositeOverChecker(area, origin, cell, 0xFFC8C8C8, 0x80E0E0E0));
        CheckerPerPixel(plain, area, origin, cell, 0xFFC8C8C8, 0x80E0E0E0);
        ASSERT_TRUE(SameRasterPixels(fast, plain)) << "origin " << origin.x << "," << origin.y << " cell "
                                             << cell.Width << "x" << cell.Height << " area " << area.l;
      }
}

TEST(MtcResample, RotateByZeroIsTheIdentity) {
  TMTC src(7, 5), dst(7, 5);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 7; ++x) *PixelAddress32(src, x, y) = static_cast<uint32_t>(y * 100 + x);
  // The centre (3, 2) is (7 / 2, 5 / 2), the point the destination's middle maps to, so nothing
  // shifts.
  EXPECT_TRUE(src.RotateScaleIntoAll(dst, {3, 2}, 0.0, 1.0));
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 7; ++x) EXPECT_EQ(dst.GetPixel(x, y), static_cast<uint32_t>(y * 100 + x));
  // Shifted by the centre: what falls outside gets the outside colour.
  EXPECT_TRUE(src.RotateScaleInto(dst, {5, 2}, {0, 0, 7, 5}, 0.0, 1.0, 0xFF808080));
  EXPECT_EQ(dst.GetPixel(0, 0), 2u);
  EXPECT_EQ(dst.GetPixel(5, 0), 0xFF808080u);
  EXPECT_FALSE(src.RotateScaleInto(dst, {3, 2}, {7, 0, 3, 3}, 0.0, 1.0));
}
