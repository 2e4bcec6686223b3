/*
 * Checks colour conversions as plain numbers, then draws shapes, lines, ramps and hue discs on
 * small surfaces and inspects the pixels. Drawn results are held against hand-written tables,
 * against another call that must give the same picture, or against a slow per-pixel reference at
 * the end. A surface is usually read back through Grey or Alpha as rows of 0 to 255, so a coverage
 * can be read straight from a table. Tests share no surfaces and can run in any order. Draw calls
 * return false when they draw nothing, and the tests check that result as well as the pixels.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <vector>

#include "surface_support.h"
#include "kit/color_convert.h"
#include "kit/memory_graphic.h"

using namespace kp;
using kp::testing::Alpha;
using kp::testing::ChannelPicture;
using kp::testing::Grey;
using kp::testing::Picture;

namespace {

constexpr float kShapePi = std::numbers::pi_v<float>;
constexpr uint32_t kWhite = 0xFFFFFFFFu;

// Pictures are indexed [y][x], so the outer vector holds the h rows.
Picture Blank(int w, int h) {
  return Picture(static_cast<size_t>(h), std::vector<int>(static_cast<size_t>(w), 0));
}

// Reads p[0] for the width, so the picture needs at least one row, and all its rows must be
// equally long.
Picture Transpose(const Picture& p) {
  Picture t(p[0].size(), std::vector<int>(p.size()));
  for (size_t y = 0; y < p.size(); ++y)
    for (size_t x = 0; x < p[0].size(); ++x) t[x][y] = p[y][x];
  return t;
}

// Takes its picture by value because it reverses the rows in place; the caller's picture stays as
// it was.
Picture MirrorX(Picture p) {
  for (auto& row : p) std::reverse(row.begin(), row.end());
  return p;
}

// The loop bounds come from a alone, so b must be at least as large in both directions.
int MaxDifference(const Picture& a, const Picture& b) {
  int m = 0;
  for (size_t y = 0; y < a.size(); ++y)
    for (size_t x = 0; x < a[y].size(); ++x) m = std::max(m, std::abs(a[y][x] - b[y][x]));
  return m;
}

// A black, transparent surface; shapes are drawn on it in opaque white with
// blending operators, so every pixel's blue byte is 255 × its coverage.
TMemoryGraphic Canvas(int w, int h) { return TMemoryGraphic({w, h}, 0); }

}  // namespace

// ---- colour conversions ------------------------------------------------------------------

TEST(ColourConversion, RgbToHsvAndHsl) {
  float h, s, v;
  RGBToHSV(h, s, v, 1, 0, 0);
  EXPECT_FLOAT_EQ(h, 0);
  EXPECT_FLOAT_EQ(s, 1);
  EXPECT_FLOAT_EQ(v, 1);
  // Hues are signed: blue comes out as -2π/3, not 4π/3.
  RGBToHSV(h, s, v, 0, 0, 1);
  EXPECT_FLOAT_EQ(h, -2 * kShapePi / 3);
  RGBToHSV(h, s, v, 0.5f, 0.5f, 0.5f);
  EXPECT_EQ(h, 0);
  EXPECT_EQ(s, 0);
  EXPECT_FLOAT_EQ(v, 0.5f);
  // From green the hue is 2π/3 + π/3 = π; measured from blue's -2π/3 the same cyan would be -π, so
  // the sign shows which channel won the tie.
  RGBToHSV(h, s, v, 0, 1, 1);  // ties go to green before blue
  EXPECT_FLOAT_EQ(h, kShapePi);
  float l;
  // White and black make the usual HSL saturation quotient 0 / 0, so both need a defined result of
  // 0.
  RGBToHSL(h, s, l, 1, 1, 1);
  EXPECT_EQ(h, 0);
  EXPECT_EQ(s, 0);
  EXPECT_EQ(l, 1);
  RGBToHSL(h, s, l, 0, 0, 0);
  EXPECT_EQ(h + s + l, 0);
  // Lightness is (1 + 0) / 2 = 0.5, and green halfway up the first sector gives half of π/3, which
  // is π/6.
  RGBToHSL(h, s, l, 1, 0.5f, 0);
  EXPECT_FLOAT_EQ(l, 0.5f);
  EXPECT_FLOAT_EQ(s, 1);
  EXPECT_FLOAT_EQ(h, kShapePi / 6);
}

TEST(ColourConversion, HsxToRgbBytes) {
  uint8_t r, g, b;
  // A full turn must wrap to red. The three bytes are packed into one number so that one
  // comparison covers them all and can be written as RRGGBB.
  HSVToRGBBytes(r, g, b, 2 * kShapePi, 1, 1);
  EXPECT_EQ(r * 65536 + g * 256 + b, 0xFF0000);
  HSVToRGBBytes(r, g, b, -2 * kShapePi / 3, 1, 1);
  EXPECT_EQ(r * 65536 + g * 256 + b, 0x0000FF);
  // With saturation 0 the hue has no effect. 0.5 × 255 = 127.5 becomes 0x80, so bytes are rounded
  // here, not truncated.
  HSVToRGBBytes(r, g, b, 1.0f, 0, 0.5f);
  EXPECT_EQ(r * 65536 + g * 256 + b, 0x808080);
  HSVToRGBBytes(r, g, b, 0, 2, 7);  // saturation and value are clamped
  EXPECT_EQ(r * 65536 + g * 256 + b, 0xFF0000);
  HSLToRGBBytes(r, g, b, kShapePi, 1, 0.5f);
  EXPECT_EQ(r * 65536 + g * 256 + b, 0x00FFFF);
  HSLToRGBBytes(r, g, b, 0, 0, 0.25f);
  EXPECT_EQ(r * 65536 + g * 256 + b, 0x404040);
  // Adding a whole turn must not change a single byte, for pale and dark colours as well as full
  // ones.
  for (float angle : {0.0f, 1.0f, 2.5f, 4.0f, 5.9f})
    for (float sv : {0.3f, 1.0f}) {
      uint8_t r2, g2, b2;
      HSVToRGBBytes(r, g, b, angle, sv, sv);
      HSVToRGBBytes(r2, g2, b2, angle + 2 * kShapePi, sv, sv);
      EXPECT_EQ(r * 65536 + g * 256 + b, r2 * 65536 + g2 * 256 + b2) << angle;
    }
  // The angle is about -2.44 of 1536 units. It is truncated towards zero to -2 before the turn is
  // added, giving 1534; adding first and truncating afterwards would give 1533.
  EXPECT_EQ(HueUnits(-0.01f), 1534);
  EXPECT_EQ(HueUnits(std::numeric_limits<float>::quiet_NaN()), 0);
}

// Bytes through HSV or HSL and back come out within two steps (hues are
// truncated to 1536 units a turn, and a 256-unit sector spans 255 steps).
TEST(ColourConversion, RoundTripThroughBothModels) {
  // The steps 15, 17 and 51 all divide 255, so each channel reaches both 0 and 255. The worst
  // error is kept per model and checked once after the loops.
  int worstHsv = 0, worstHsl = 0;
  for (int R = 0; R < 256; R += 15)
    for (int G = 0; G < 256; G += 17)
      for (int B = 0; B < 256; B += 51) {
        float h, s, v, l;
        uint8_t r, g, b;
        RGBToHSV(h, s, v, R / 255.0f, G / 255.0f, B / 255.0f);
        HSVToRGBBytes(r, g, b, h, s, v);
        worstHsv = std::max({worstHsv, std::abs(r - R), std::abs(g - G), std::abs(b - B)});
        RGBToHSL(h, s, l, R / 255.0f, G / 255.0f, B / 255.0f);
        HSLToRGBBytes(r, g, b, h, s, l);
        worstHsl = std::max({worstHsl, std::abs(r - R), std::abs(g - G), std::abs(b - B)});
        float fr, fg, fb;
        // The HSL conversion above has overwritten h and s, so the HSV values must be computed
        // again before the float conversion back.
        RGBToHSV(h, s, v, R / 255.0f, G / 255.0f, B / 255.0f);
        HSVToRGB(fr, fg, fb, h, s, v);
        ASSERT_NEAR(fr, R / 255.0f, 1.5f / 255) << R << " " << G << " " << B;
        ASSERT_NEAR(fb, B / 255.0f, 1.5f / 255);
        RGBToHSL(h, s, l, R / 255.0f, G / 255.0f, B / 255.0f);
        HSLToRGB(fr, fg, fb, h, s, l);
        ASSERT_NEAR(fg, G / 255.0f, 1.5f / 255) << R << " " << G << " " << B;
      }
  EXPECT_LE(worstHsv, 2);
  EXPECT_LE(worstHsl, 2);
}

// ---- discs, rings and ellipses -------------------------------------------------------------

// clang-format off
const Picture kSmallDisc = {
    {0,   0,   0,   0, 0},
    {0, 149, 255, 149, 0},
    {0, 255, 255, 255, 0},
    {0, 149, 255, 149, 0},
    {0,   0,   0,   0, 0},
};
// clang-format on

TEST(Discs, CircleAndInscribedDiscKnownAnswer) {
  // A pixel's coverage is radius - distance + 1, held to 0 to 1. The diagonal neighbours lie at
  // distance 1.414, so they get 0.586 × 255 = 149 after truncation.
  TMemoryGraphic g = Canvas(5, 5);
  ASSERT_TRUE(g.FillCircle({2, 2}, 1, kWhite, kColourBlend, kAlphaBlend));
  EXPECT_EQ(Grey(g), kSmallDisc);
  EXPECT_EQ(Alpha(g), kSmallDisc);
  TMemoryGraphic h = Canvas(5, 5);
  // A box of 3 pixels starting at (1, 1) has its centre at (2, 2) and radius (3 - 1) / 2 = 1, the
  // same disc as above.
  ASSERT_TRUE(h.FillEllipseRect({1, 1}, 3, kWhite, kColourBlend, kAlphaBlend));
  EXPECT_EQ(Grey(h), kSmallDisc);
  EXPECT_FALSE(h.FillCircle({20, 20}, 2, kWhite, kColourBlend, kAlphaBlend));
  // The box starts at x = 5, the first column beyond the surface, so nothing is left after
  // clipping.
  EXPECT_FALSE(h.FillEllipseRect({5, 0}, 3, kWhite, kColourBlend, kAlphaBlend));
  // Translucent colours scale the colour weight, not the alpha weight.
  TMemoryGraphic t = Canvas(5, 5);
  // At the fully covered centre, white over black with weight 128/255 gives 128, while kAlphaCopy
  // stores the colour's own alpha byte 0x80.
  ASSERT_TRUE(t.FillCircle({2, 2}, 1, 0x80FFFFFFu, kColourBlend, kAlphaCopy));
  EXPECT_EQ(Grey(t)[2][2], 128);
  EXPECT_EQ(Alpha(t)[2][2], 0x80);
}

TEST(Discs, RingThickerThanItsRadiusIsADisc) {
  // Size 7 has radius 3, so thickness 3 brings the inner radius to exactly 0 and thickness 10
  // makes it negative; both must fall back to the full disc.
  for (float thickness : {3.0f, 10.0f}) {
    TMemoryGraphic ring = Canvas(9, 9), disc = Canvas(9, 9);
    ASSERT_TRUE(ring.FillRing({1, 1}, 7, kWhite, thickness, kColourBlend, kAlphaBlend));
    ASSERT_TRUE(disc.FillEllipseRect({1, 1}, 7, kWhite, kColourBlend, kAlphaBlend));
    EXPECT_EQ(Grey(ring), Grey(disc)) << thickness;
  }
  TMemoryGraphic ring = Canvas(9, 9);
  // Size 9 puts the centre at (4, 4) with outer radius 4 and inner radius 3. Coverage rises from 0
  // at distance 3 to full at distance 4.
  ASSERT_TRUE(ring.FillRing({0, 0}, 9, kWhite, 1, kColourBlend, kAlphaBlend));
  const Picture p = Grey(ring);
  EXPECT_EQ(p[4][4], 0);    // the middle is left alone
  EXPECT_EQ(p[4][7], 0);    // the inner edge (distance 3) softens to nothing
  EXPECT_EQ(p[4][8], 255);  // the outer circle
  EXPECT_EQ(p[0][4], 255);
  // This pixel is at distance √13 = 3.61, between the two edges, so it is partly covered.
  EXPECT_GT(p[1][2], 0);
}

TEST(Ellipses, EqualRadiiGiveTheCircleAtAnyAngle) {
  TMemoryGraphic circle = Canvas(12, 12);
  ASSERT_TRUE(circle.FillCircle({5.5f, 6}, 4, kWhite, kColourBlend, kAlphaBlend));
  // With equal radii the angle has no meaning, so the pictures must match exactly, also around a
  // centre that lies between two pixels.
  for (float angle : {0.0f, 0.7f, 2.0f}) {
    TMemoryGraphic e = Canvas(12, 12);
    ASSERT_TRUE(e.FillEllipse({5.5f, 6}, {4, 4}, angle, kWhite, kColourBlend, kAlphaBlend));
    EXPECT_EQ(Grey(e), Grey(circle)) << angle;
  }
}

TEST(Ellipses, MajorAxisFollowsTheAngleWhicheverRadiusComesFirst) {
  TMemoryGraphic a = Canvas(13, 13), b = Canvas(13, 13), c = Canvas(13, 13);
  ASSERT_TRUE(a.FillEllipse({6, 6}, {5, 2}, 0, kWhite, kColourBlend, kAlphaBlend));
  // The angle turns the larger radius, not the first one given, so swapping the radii changes
  // nothing.
  ASSERT_TRUE(b.FillEllipse({6, 6}, {2, 5}, 0, kWhite, kColourBlend, kAlphaBlend));
  ASSERT_TRUE(c.FillEllipse({6, 6}, {5, 2}, kShapePi / 2, kWhite, kColourBlend, kAlphaBlend));
  EXPECT_EQ(Grey(a), Grey(b));
  // A float quarter turn does not have a cosine of exactly 0, hence the tolerance of one step.
  EXPECT_LE(MaxDifference(Grey(c), Transpose(Grey(a))), 1);
  const Picture p = Grey(a);
  // The major radius of 5 ends at column 6 + 5 = 11, which is still fully covered; the next column
  // gets nothing.
  EXPECT_EQ(p[6][11], 255);  // along the major axis
  EXPECT_EQ(p[6][12], 0);
  EXPECT_EQ(p[3][6], 0);  // beyond the minor radius
  EXPECT_EQ(p[5][6], 255);
}

// A zero minor radius would divide the coverage by zero.
TEST(Ellipses, ZeroMinorRadiusDrawsNothing) {
  TMemoryGraphic g = Canvas(10, 10);
  EXPECT_FALSE(g.FillEllipse({5, 5}, {3, 0}, 0.5f, kWhite, kColourBlend, kAlphaBlend));
  EXPECT_FALSE(g.FillEllipse({5, 5}, {0, 0}, 0, kWhite, kColourBlend, kAlphaBlend));
  // The zero comes first here: the smaller radius decides, whatever its place.
  EXPECT_FALSE(g.FillEllipseFalloff({5, 5}, {0, 4}, 0, kWhite, {}, kColourBlend, kAlphaBlend));
  EXPECT_FALSE(
      g.FillEllipseGradient({5, 5}, {4, 0}, 0, 0.5f, kWhite, kWhite, kColourBlend, kAlphaBlend));
  // The refused calls must also have left every pixel untouched.
  EXPECT_EQ(Grey(g), Blank(10, 10));
}

TEST(Ellipses, GradientRunsFromOuterToInnerColour) {
  // Colours are 0xAARRGGBB, so the outer one is pure blue and the inner one pure red. Each can
  // then be followed in its own channel.
  const uint32_t outer = 0xFF0000FFu, inner = 0xFFFF0000u;
  TMemoryGraphic full = Canvas(15, 15), ref = Canvas(15, 15);
  // With a ratio of 1 the inner ellipse is as large as the outer one, so the red channel must
  // equal that of a plain ellipse in the inner colour.
  ASSERT_TRUE(full.FillEllipseGradient({7, 7}, {6, 4}, 0.3f, 1.0f, outer, inner, kColourBlend,
                                       kAlphaBlend));
  ASSERT_TRUE(ref.FillEllipse({7, 7}, {6, 4}, 0.3f, inner, kColourBlend, kAlphaBlend));
  EXPECT_EQ(ChannelPicture(full, 2), ChannelPicture(ref, 2));
  TMemoryGraphic tiny = Canvas(15, 15), ref2 = Canvas(15, 15);
  // With a ratio near 0 the inner ellipse all but vanishes, and the blue channel must equal that
  // of a plain ellipse in the outer colour.
  ASSERT_TRUE(tiny.FillEllipseGradient({7, 7}, {6, 4}, 0.3f, 0.0001f, outer, inner, kColourBlend,
                                       kAlphaBlend));
  ASSERT_TRUE(ref2.FillEllipse({7, 7}, {6, 4}, 0.3f, outer, kColourBlend, kAlphaBlend));
  EXPECT_EQ(ChannelPicture(tiny, 0), ChannelPicture(ref2, 0));
  TMemoryGraphic g = Canvas(15, 15);
  // Radius 6 and ratio 0.5 give an inner radius of 3. The pixel at (12, 7) has distance 5, and
  // (10, 9) has distance 3.61, less than a pixel past the inner edge.
  ASSERT_TRUE(
      g.FillEllipseGradient({7, 7}, {6, 6}, 0, 0.5f, outer, inner, kColourBlend, kAlphaBlend));
  EXPECT_EQ(g.GetPixel(7, 7), inner);      // inside the inner ellipse
  EXPECT_EQ(g.GetPixel(12, 7), outer);     // between the two
  const uint32_t mid = g.GetPixel(10, 9);  // across the inner edge: a mix
  EXPECT_GT(ChannelR(mid), 0u);
  EXPECT_GT(ChannelB(mid), 0u);
}

TEST(Ellipses, FalloffTable) {
  auto linear = [](float t) { return 1 - t; };
  auto zero = [](float) { return 0.0f; };
  auto two = [](float) { return 2.0f; };
  // In f, the first number is the part of the radius that stays at full strength and the second is
  // the lowest strength. For rho 0.75 with {linear, 0.5, 0}, the function sees (0.75 - 0.5) / 0.5
  // = 0.5 and returns 0.5. With {linear, 0, 0.2} at rho 0.5 the result is 0.2 + 0.8 × 0.5 = 0.6.
  // Results above 1 are cut to 1, and a null function means full strength.
  struct Case {
    float rho;
    TFalloff f;
    float want;
  } cases[] = {
      {0, {zero, 0, 0}, 1},
      {0.5f, {zero, 1, 0}, 1},
      {0.5f, {zero, 0, 1}, 1},
      {0.5f, {linear, 0, 0}, 0.5f},
      {0.75f, {linear, 0.5f, 0}, 0.5f},
      {0.25f, {linear, 0.5f, 0}, 1},
      {0.5f, {zero, 0, 0.2f}, 0.2f},
      {0.5f, {linear, 0, 0.2f}, 0.6f},
      {0.5f, {two, 0, 0}, 1},
      {0.5f, {nullptr, 0, 0}, 1},
  };
  for (const Case& c : cases) EXPECT_FLOAT_EQ(ApplyFalloff(c.rho, c.f), c.want) << c.rho;
}

TEST(Ellipses, FalloffScalesTheCoverage) {
  TMemoryGraphic plain = Canvas(11, 11), hard = Canvas(11, 11);
  ASSERT_TRUE(plain.FillEllipse({5, 5}, {4, 3}, 0.4f, kWhite, kColourBlend, kAlphaBlend));
  // A full-strength part of 1 covers the whole ellipse, so the function returning 0 must have no
  // effect.
  ASSERT_TRUE(hard.FillEllipseFalloff(
      {5, 5}, {4, 3}, 0.4f, kWhite, {[](float) { return 0.0f; }, 1, 0}, kColourBlend, kAlphaBlend));
  EXPECT_EQ(Grey(hard), Grey(plain));
  TMemoryGraphic dot = Canvas(11, 11);
  ASSERT_TRUE(dot.FillEllipseFalloff(
      {5, 5}, {4, 3}, 0.4f, kWhite, {[](float) { return 0.0f; }, 0, 0}, kColourBlend, kAlphaBlend));
  Picture want = Blank(11, 11);
  want[5][5] = 255;  // only the centre, where the elliptic radius is 0
  EXPECT_EQ(Grey(dot), want);
  TMemoryGraphic half = Canvas(11, 11);
  ASSERT_TRUE(half.FillEllipseFalloff({5, 5}, {4, 3}, 0.4f, kWhite,
                                      {[](float) { return 0.0f; }, 0, 0.5f}, kColourBlend,
                                      kAlphaBlend));
  // One pixel from the centre the ellipse is fully covered, so only the floor of 0.5 counts: 127.5
  // is truncated to 127.
  EXPECT_EQ(Grey(half)[5][6], 127);
}

// ---- lines --------------------------------------------------------------------------------

TEST(Lines, HorizontalKnownAnswerEndsAtAQuarter) {
  TMemoryGraphic g = Canvas(8, 5);
  ASSERT_TRUE(g.DrawLine({1, 2}, {5, 2}, kWhite, kColourBlend, kAlphaBlend));
  Picture want = Blank(8, 5);
  // The last pixel gets a quarter of the coverage: 255 / 4 = 63.75, truncated to 63.
  want[2] = {0, 255, 255, 255, 255, 63, 0, 0};
  EXPECT_EQ(Grey(g), want);
  EXPECT_EQ(Alpha(g), want);
}

TEST(Lines, DiagonalKnownAnswer) {
  TMemoryGraphic g = Canvas(6, 4);
  ASSERT_TRUE(g.DrawLine({0, 0}, {4, 2}, kWhite, kColourBlend, kAlphaBlend));
  // The slope is 1/2, so at odd columns the line lies midway between two rows and each gets 127.
  // At even columns it hits one row in full, except at the end, which gets the quarter.
  const Picture want = {
      {255, 127, 0, 0, 0, 0},
      {0, 127, 255, 127, 0, 0},
      {0, 0, 0, 127, 63, 0},
      {0, 0, 0, 0, 0, 0},
  };
  EXPECT_EQ(Grey(g), want);
  // The same line given from the other end.
  TMemoryGraphic h = Canvas(6, 4);
  // The picture stays the same, quarter included, so the faded end is fixed by position and not by
  // which point is given last.
  ASSERT_TRUE(h.DrawLine({4, 2}, {0, 0}, kWhite, kColourBlend, kAlphaBlend));
  EXPECT_EQ(Grey(h), want);
}

TEST(Lines, VerticalLinesDrawAndPointsDoNot) {
  TMemoryGraphic g = Canvas(4, 4);
  ASSERT_TRUE(g.DrawLine({2, 0}, {2, 3}, kWhite, kColourBlend, kAlphaBlend));
  EXPECT_EQ(Grey(g)[0][2], 255);
  EXPECT_EQ(Grey(g)[2][2], 255);
  EXPECT_EQ(Grey(g)[3][2], 63);
  EXPECT_FALSE(g.DrawLine({1, 1}, {1, 1}, kWhite, kColourBlend, kAlphaBlend));
  EXPECT_FALSE(g.DrawLine({10, 1}, {20, 1}, kWhite, kColourBlend, kAlphaBlend));
  TMemoryGraphic clipped = Canvas(4, 4);
  // Both ends lie outside the surface, so the faded end is not visible and the whole row is at
  // full strength.
  EXPECT_TRUE(clipped.DrawLine({-10, 1}, {10, 1}, kWhite, kColourBlend, kAlphaBlend));
  EXPECT_EQ(Grey(clipped)[1], (std::vector<int>{255, 255, 255, 255}));
}

TEST(Lines, PolylineStopsAtTheFirstSegmentThatDrawsNothing) {
  TMemoryGraphic g = Canvas(8, 5);
  const TFloatPoint one[] = {{1, 1}};
  EXPECT_FALSE(g.DrawPolyline(one, kWhite, kColourBlend, kAlphaBlend));
  // The repeated (6, 1) makes a segment of length zero, which draws nothing. The result is still
  // true because the first segment was drawn, and the empty rows 2 and 3 show that the segment to
  // (1, 3) was never reached.
  const TFloatPoint points[] = {{1, 1}, {6, 1}, {6, 1}, {1, 3}};
  EXPECT_TRUE(g.DrawPolyline(points, kWhite, kColourBlend, kAlphaBlend));
  const Picture p = Grey(g);
  EXPECT_EQ(p[1][3], 255);
  EXPECT_EQ(p[3], (std::vector<int>(8, 0)));
  EXPECT_EQ(p[2], (std::vector<int>(8, 0)));
  // 33 points on a zigzag: every one of the 32 segments is drawn.
  TMemoryGraphic z = Canvas(40, 4);
  std::vector<TFloatPoint> zig;
  // The last segment runs from (32, 2) to (33, 0) and crosses row 1 at x = 32.5, sharing its
  // strength between columns 32 and 33. No earlier segment reaches column 33, so a value there
  // proves the last one was drawn.
  for (int i = 0; i < 33; ++i) zig.push_back({static_cast<float>(i + 1), i % 2 ? 2.0f : 0.0f});
  EXPECT_TRUE(z.DrawPolyline(zig, kWhite, kColourBlend, kAlphaBlend));
  const Picture q = Grey(z);
  EXPECT_GT(q[1][33], 0);  // the middle of the last segment
  EXPECT_EQ(q[1][34], 0);
}

// ---- triangles ------------------------------------------------------------------------------

TEST(Triangles, ApexRightKnownAnswer) {
  TMemoryGraphic g = Canvas(4, 3);
  ASSERT_TRUE(g.FillTriangle({0, 0, 4, 3}, kWhite, 2, kColourBlend, kAlphaBlend));
  // The outer rows are equal because the apex lies on the middle row, and they lose 48 for each
  // column towards it.
  const Picture want = {
      {167, 119, 71, 23},
      {255, 247, 199, 151},
      {167, 119, 71, 23},
  };
  EXPECT_EQ(Grey(g), want);
}

TEST(Triangles, DirectionsAreMirrorsAndTranspositions) {
  // Uses EXPECT_TRUE because ASSERT_TRUE returns without a value and cannot be used in a lambda
  // that returns a picture.
  auto draw = [](int w, int h, int direction) {
    TMemoryGraphic g = Canvas(w, h);
    EXPECT_TRUE(g.FillTriangle({0, 0, w, h}, kWhite, direction, kColourBlend, kAlphaBlend));
    return Grey(g);
  };
  const Picture right = draw(7, 5, 2), left = draw(7, 5, 3);
  EXPECT_EQ(left, MirrorX(right));
  const Picture up = draw(5, 7, 0), down = draw(5, 7, 1);
  // Left has its apex in column 0 of the middle row; swapping x and y moves it to row 0 of the
  // middle column.
  EXPECT_EQ(up, Transpose(left));
  Picture flipped = up;
  std::reverse(flipped.begin(), flipped.end());
  EXPECT_EQ(down, flipped);
  EXPECT_EQ(up[0][2] > 0, true);  // apex at the top middle
  EXPECT_EQ(up[0][0], 0);
  TMemoryGraphic g = Canvas(4, 4);
  // Directions run from 0 to 3, so 4 is refused; the next call fails because its rectangle begins
  // just past the right edge.
  EXPECT_FALSE(g.FillTriangle({0, 0, 4, 4}, kWhite, 4, kColourBlend, kAlphaBlend));
  EXPECT_FALSE(g.FillTriangle({4, 0, 8, 4}, kWhite, 0, kColourBlend, kAlphaBlend));
}

TEST(Triangles, GradientCornersCarryTheirColours) {
  const uint32_t first = 0xFF0000FFu, second = 0xFF00FF00u, third = 0xFFFF0000u;
  TMemoryGraphic g = Canvas(5, 5);
  // The copying operators store the corner colours exactly; blending would weight them by the
  // partial coverage there.
  ASSERT_TRUE(
      g.FillTriangleGradient({0, 0, 5, 5}, first, second, third, 2, kColourCopy, kAlphaCopy));
  EXPECT_EQ(g.GetPixel(0, 0), first);
  EXPECT_EQ(g.GetPixel(0, 4), second);
  EXPECT_EQ(g.GetPixel(4, 2), third);
  EXPECT_EQ(g.GetPixel(0, 2), LerpColor(first, second, 0.5f));
  TMemoryGraphic v = Canvas(5, 5);
  ASSERT_TRUE(
      v.FillTriangleGradient({0, 0, 5, 5}, first, second, third, 0, kColourCopy, kAlphaCopy));
  EXPECT_EQ(v.GetPixel(0, 4), first);  // apex up: the first colour at the left end of the base
  EXPECT_EQ(v.GetPixel(4, 4), second);
  EXPECT_EQ(v.GetPixel(2, 0), third);
}

// ---- ramps and fields -------------------------------------------------------------------------

// An axis one pixel long takes the start value: i / (n − 1) would be 0 / 0.
TEST(Ramps, OnePixelAxisUsesTheStartValue) {
  TMemoryGraphic g({4, 1}, 0);
  ASSERT_TRUE(g.FillValueRamp({0, 0, 4, 1}, 0, THsx::HSV, kColourCopy, kAlphaCopy, 1, 0, 0));
  EXPECT_EQ(g.GetPixel(2, 0), 0xFF000000u);
  // Direction 1 is the reverse of 0, so its start value is 1 and the single row turns white
  // instead of black.
  ASSERT_TRUE(g.FillValueRamp({0, 0, 4, 1}, 1, THsx::HSV, kColourCopy, kAlphaCopy, 1, 0, 0));
  EXPECT_EQ(g.GetPixel(2, 0), 0xFFFFFFFFu);
  TMemoryGraphic col({1, 3}, 0);
  ASSERT_TRUE(
      col.FillSaturationValueField({0, 0, 1, 3}, 3, 0, THsx::HSV, kColourCopy, kAlphaCopy, 1, 0));
  EXPECT_EQ(col.GetPixel(0, 0), 0xFF000000u);  // value 0 at the top
  EXPECT_EQ(col.GetPixel(0, 2), 0xFFFF0000u);  // value 1, saturation 1 (reversed start): red
  ASSERT_TRUE(
      col.FillSaturationRamp({0, 0, 1, 3}, 3, THsx::HSL, kColourCopy, kAlphaCopy, 1, 0, 0.5f));
  EXPECT_EQ(col.GetPixel(0, 1), 0xFFFF0000u);
}

TEST(Ramps, HueRampRunsThroughTheSixSectors) {
  TMemoryGraphic g({6, 2}, 0);
  // Pixel x takes x/6 of a turn, not x/5, so the last one is magenta and red is not repeated at
  // the end.
  ASSERT_TRUE(g.FillHueRamp({0, 0, 6, 2}, 2, THsx::HSV, kColourCopy, kAlphaCopy, 1, 1, 1, 0));
  const uint32_t want[6] = {0xFFFF0000u, 0xFFFFFF00u, 0xFF00FF00u,
                            0xFF00FFFFu, 0xFF0000FFu, 0xFFFF00FFu};
  for (int x = 0; x < 6; ++x) {
    EXPECT_EQ(g.GetPixel(x, 0), want[x]) << x;
    EXPECT_EQ(g.GetPixel(x, 1), want[x]) << x;
  }
  ASSERT_TRUE(g.FillHueRamp({0, 0, 6, 2}, 3, THsx::HSV, kColourCopy, kAlphaCopy, 1, 1, 1, 0));
  EXPECT_EQ(g.GetPixel(1, 0), 0xFFFF00FFu);  // reversed: magenta comes second
  // The two rows are half a turn apart, red and cyan, and opacity 0.5 gives the alpha byte 0x80.
  ASSERT_TRUE(g.FillHueRamp({0, 0, 6, 2}, 0, THsx::HSL, kColourCopy, kAlphaCopy, 0.5f, 1, 0.5f, 0));
  EXPECT_EQ(g.GetPixel(3, 0), 0x80FF0000u);  // down the rows: one colour per row
  EXPECT_EQ(g.GetPixel(3, 1), 0x8000FFFFu);
  EXPECT_FALSE(g.FillHueRamp({0, 0, 6, 2}, 5, THsx::HSV, kColourCopy, kAlphaCopy, 1, 1, 1, 0));
}

TEST(Ramps, OpacityWeightsTheColourAndSetsTheAlphaByte) {
  TMemoryGraphic g({3, 1}, 0xFF000000u);
  // The alpha byte is rounded, 127.5 to 0x80, but white blended over black with weight 0.5 is
  // truncated to 0x7F.
  ASSERT_TRUE(g.FillValueRamp({0, 0, 3, 1}, 2, THsx::HSV, kColourBlend, kAlphaCopy, 0.5f, 0, 0));
  EXPECT_EQ(g.GetPixel(0, 0), 0x80000000u);
  EXPECT_EQ(g.GetPixel(2, 0), 0x807F7F7Fu);
}

TEST(Fields, TwoComponentsAlongTwoAxes) {
  TMemoryGraphic g({3, 3}, 0);
  // Direction 2 lets saturation grow to the right, and direction 1 lets value grow upwards, so the
  // top row has value 1.
  ASSERT_TRUE(
      g.FillSaturationValueField({0, 0, 3, 3}, 2, 1, THsx::HSV, kColourCopy, kAlphaCopy, 1, 0));
  EXPECT_EQ(g.GetPixel(0, 0), 0xFFFFFFFFu);  // S 0, V 1
  EXPECT_EQ(g.GetPixel(2, 0), 0xFFFF0000u);  // S 1, V 1
  EXPECT_EQ(g.GetPixel(2, 2), 0xFF000000u);  // V 0
  TMemoryGraphic h({6, 2}, 0);
  ASSERT_TRUE(h.FillHueValueField({0, 0, 6, 2}, 2, 0, THsx::HSV, kColourCopy, kAlphaCopy, 1, 1, 0));
  EXPECT_EQ(h.GetPixel(2, 1), 0xFF00FF00u);
  EXPECT_EQ(h.GetPixel(2, 0), 0xFF000000u);
  TMemoryGraphic k({2, 6}, 0);
  // Here the hue runs down the six rows, so row 4 is 4/6 of a turn, which is blue; column 0 has
  // saturation 0 and stays white.
  ASSERT_TRUE(
      k.FillHueSaturationField({0, 0, 2, 6}, 0, 2, THsx::HSV, kColourCopy, kAlphaCopy, 1, 1, 0));
  EXPECT_EQ(k.GetPixel(1, 4), 0xFF0000FFu);
  EXPECT_EQ(k.GetPixel(0, 4), 0xFFFFFFFFu);
}

TEST(HueDiscs, AngleAndDistanceChooseTheColour) {
  TMemoryGraphic g({11, 11}, 0);
  ASSERT_TRUE(g.FillHueDisc({0, 0}, 11, THsx::HSV, kColourCopy, kAlphaCopy, 1, 1, 1, 0));
  // Angles are taken about (5.5, 5.5), half a pixel beyond the disc's centre. The right pixel is
  // therefore about 0.11 radians above red, and the top one about 95 degrees round, slightly past
  // yellow-green towards green.
  const uint32_t right = g.GetPixel(10, 5), top = g.GetPixel(5, 0);
  EXPECT_EQ(ChannelR(right), 255u);  // just above the rightward direction: red
  EXPECT_EQ(ChannelB(right), 0u);
  EXPECT_LT(ChannelR(top), ChannelG(top));  // a quarter turn counter-clockwise: green-yellow
  EXPECT_EQ(g.GetPixel(0, 0), 0u);          // corners stay
  TMemoryGraphic s({11, 11}, 0);
  ASSERT_TRUE(s.FillHueSaturationDisc({0, 0}, 11, THsx::HSV, kColourCopy, kAlphaCopy, 1, 1, 0));
  EXPECT_EQ(s.GetPixel(5, 5), 0xFFFFFFFFu);  // saturation 0 at the centre
  TMemoryGraphic v({11, 11}, 0);
  ASSERT_TRUE(v.FillHueValueDisc({0, 0}, 11, THsx::HSV, kColourCopy, kAlphaCopy, 1, 1, 0));
  EXPECT_EQ(v.GetPixel(5, 5), 0xFF000000u);  // value 0 at the centre
  // A disc one pixel wide has radius 0, so distance / radius would be 0 / 0. The next call is
  // refused too because clipping leaves it one pixel; a plain hue disc does not divide by the
  // radius and draws it.
  EXPECT_FALSE(v.FillHueSaturationDisc({0, 0}, 1, THsx::HSV, kColourCopy, kAlphaCopy, 1, 1, 0));
  EXPECT_FALSE(v.FillHueValueDisc({10, 10}, 5, THsx::HSV, kColourCopy, kAlphaCopy, 1, 1, 0));
  EXPECT_TRUE(v.FillHueDisc({10, 10}, 5, THsx::HSV, kColourCopy, kAlphaCopy, 1, 1, 1, 0));
}

TEST(HueDiscs, RingThickerThanItsRadiusIsTheDisc) {
  TMemoryGraphic ring({11, 11}, 0), disc({11, 11}, 0);
  // Size 11 has radius 5, so thickness 6 gives an inner radius of -1 and the ring must become the
  // disc in all four channels.
  ASSERT_TRUE(
      ring.FillHueRing({0, 0}, 11, THsx::HSL, kColourBlend, kAlphaBlend, 1, 0.5f, 1, 0.3f, 6));
  ASSERT_TRUE(disc.FillHueDisc({0, 0}, 11, THsx::HSL, kColourBlend, kAlphaBlend, 1, 0.5f, 1, 0.3f));
  for (int c = 0; c < 4; ++c) EXPECT_EQ(ChannelPicture(ring, c), ChannelPicture(disc, c));
  TMemoryGraphic thin({11, 11}, 0);
  ASSERT_TRUE(thin.FillHueRing({0, 0}, 11, THsx::HSL, kColourCopy, kAlphaCopy, 1, 0.5f, 1, 0, 2));
  EXPECT_EQ(thin.GetPixel(5, 5), 0u);
  EXPECT_NE(thin.GetPixel(10, 5), 0u);
}

// The discs and rings take their distances from one quarter and their hue
// units by a rough angle checked against the unit boundaries: every pixel
// must be what the plain per-pixel form (hypot, atan2, the float hue) gives.
namespace {

// Names which part of the colour depends on the pixel's place: nothing, the angle, or the angle
// together with the distance as saturation or value.
enum class RefDisc { Plain, Hue, HueSaturation, HueValue };

// The reference form: computes distance, coverage and colour afresh for each pixel, with no
// symmetry or tables, and writes through the same WritePixel operators. Being slow and direct is
// its purpose; sharing the shortcuts of the tested code would hide their errors.
void RefWalkDisc(TMemoryGraphic& g, TPoint topLeft, int32_t size, double thickness, bool ring, RefDisc kind,
                 THsx model, TColourOp colourOp, TAlphaOp alphaOp, float opacity, float s, float vl,
                 float hueOffset, uint32_t plainColour) {
  TRectXYWH c;
  if (!g.ClipBounds({topLeft.x, topLeft.y, size, size}, c)) return;
  // A clipped disc is drawn smaller, not cut off: its size becomes the shorter side of the visible
  // rectangle. Size 10 at x = -3 leaves 7 × 10 pixels and so a disc of size 7.
  const int32_t n = std::min(c.w, c.h);
  // The kinds that divide by the radius need two pixels, since R is 0 for one.
  if (n < (kind == RefDisc::HueSaturation || kind == RefDisc::HueValue ? 2 : 1)) return;
  const double R = (n - 1) / 2.0, r = R - thickness;
  if (r <= 0) ring = false;
  const uint8_t alpha = static_cast<uint8_t>(std::clamp(SaturateToInt32(opacity * 255.0 + 0.5), 0, 255));
  for (int32_t j = 0; j < n; ++j)
    for (int32_t i = 0; i < n; ++i) {
      const double d = std::hypot(i - R, j - R);
      if (ring && d < r) continue;
      // Full coverage up to distance R, then falling to 0 at R + 1. With R = 5, a pixel at
      // distance 5.25 gets 0.75.
      double a = R - d + 1;
      // Within a pixel of the inner edge the coverage is the distance from that edge. Where the
      // outer edge is also softening, as in a thin ring, the two are multiplied.
      if (ring && d - r <= 1) a = a > 1 ? d - r : (a >= 0 ? (d - r) * a : 0);
      if (!(a > 0)) continue;
      uint32_t colour = plainColour;
      float weight = ChannelA(plainColour) / 255.0f;
      if (kind != RefDisc::Plain) {
        // The hue's centre is n / 2 while the distance's is (n - 1) / 2. Rows count downwards, so
        // half - j makes angles grow counter-clockwise.
        const double half = n / 2.0;
        const float hue = static_cast<float>(std::atan2(half - j, i - half) + hueOffset);
        // Softened rim pixels lie beyond R, so the ratio is held to 1.
        const float radial = static_cast<float>(std::min(1.0, d / R));
        const float ss = kind == RefDisc::HueSaturation ? radial : s;
        const float vv = kind == RefDisc::HueValue ? radial : vl;
        uint8_t cr, cg, cb;
        if (model == THsx::HSV)
          HSVToRGBBytes(cr, cg, cb, hue, ss, vv);
        else
          HSLToRGBBytes(cr, cg, cb, hue, ss, vv);
        colour = MakeBGRA(cb, cg, cr, alpha);
        weight = opacity;
      }
      uint32_t* p = g.PixelAddress(c.x + i, c.y + j);
      // Partial coverage scales both the colour weight and the alpha weight; full coverage must
      // not exceed 1 although a can be much larger inside.
      if (a >= 1)
        WritePixel(p, colour, weight, 1.0f, colourOp, alphaOp);
      else
        WritePixel(p, colour, weight * static_cast<float>(a), static_cast<float>(a), colourOp, alphaOp);
    }
}

// Exact comparison of all four channels. The caller passes the size, which must fit both surfaces.
bool SameSurfaces(const TMemoryGraphic& a, const TMemoryGraphic& b, int32_t w, int32_t h) {
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      if (a.GetPixel(x, y) != b.GetPixel(x, y)) return false;
  return true;
}

}  // namespace

TEST(HueDiscs, EveryPixelIsThePlainPerPixelColour) {
  struct Ops {
    TColourOp colour;
    TAlphaOp alpha;
  };
  const Ops ops[] = {{kColourCopy, kAlphaCopy}, {kColourBlend, kAlphaKeep}, {kColourBlend, kAlphaBlend}};
  // Includes a negative offset, one of more than a full turn, and a tiny one that shifts pixels
  // just across a unit boundary.
  const float hueOffsets[] = {0, kShapePi / 2, -1.234f, 3 * kShapePi, 1e-3f};
  const int32_t sizes[] = {1, 2, 3, 4, 10, 11, 60, 61, 267};
  // The second place cuts three columns off the left. Sizes 1 to 3 vanish there, and both surfaces
  // must keep their background.
  const TPoint places[] = {{0, 0}, {-3, 5}};
  const RefDisc kinds[] = {RefDisc::Plain, RefDisc::Hue, RefDisc::HueSaturation, RefDisc::HueValue};
  int32_t round = 0;
  for (const int32_t size : sizes)
    for (const TPoint& at : places)
      for (const float hueOffset : hueOffsets)
        for (const RefDisc kind : kinds)
          for (const THsx model : {THsx::HSV, THsx::HSL}) {
            if (size > 100 && (at.x != 0 || model == THsx::HSL)) continue;  // the large disc once per kind
            ++round;
            // The running count varies the settings without more nested loops. Round 8, for
            // example, takes ops[2], opacity 0.6, saturation 1 and a ring thickness.
            const Ops& op = ops[round % 3];
            const float opacity = round % 4 == 0 ? 0.6f : 1.0f, s = round % 5 == 0 ? 0.5f : 1.0f;
            // Small sizes get a thickness above their radius, so the fallback to a disc is
            // covered: size 4 has radius 1.5 and thickness 3. Size 60 keeps a real ring with inner
            // radius 19.5.
            const float thickness = round % 2 ? 0 : 2.5f + float(size) / 8;
            const bool ring = thickness > 0;
            // Both colours are translucent, so errors in the alpha operators show as well as
            // errors in colour.
            const uint32_t background = 0x80406080u, plain = 0xC0A05020u;
            const int32_t w = size + 6, h = size + 8;
            TMemoryGraphic fast({w, h}, background), plainForm({w, h}, background);
            // The results are not checked here: a refused draw leaves the background, and the
            // reference form must leave it too.
            switch (kind) {
              case RefDisc::Plain:
                if (ring)
                  fast.FillRing(at, size, plain, thickness, op.colour, op.alpha);
                else
                  fast.FillEllipseRect(at, size, plain, op.colour, op.alpha);
                break;
              case RefDisc::Hue:
                if (ring)
                  fast.FillHueRing(at, size, model, op.colour, op.alpha, opacity, 0.75f, s, hueOffset, thickness);
                else
                  fast.FillHueDisc(at, size, model, op.colour, op.alpha, opacity, 0.75f, s, hueOffset);
                break;
              case RefDisc::HueSaturation:
                fast.FillHueSaturationDisc(at, size, model, op.colour, op.alpha, opacity, 0.75f, hueOffset);
                break;
              case RefDisc::HueValue:
                fast.FillHueValueDisc(at, size, model, op.colour, op.alpha, opacity, s, hueOffset);
                break;
            }
            // Only the plain and hue kinds have a ring form. The other two were drawn as discs
            // whatever the thickness, so the reference must be told the same.
            const bool hueRing = ring && (kind == RefDisc::Plain || kind == RefDisc::Hue);
            // The saturation or value that the distance replaces is passed as 0, because the
            // reference does not use it for that kind.
            RefWalkDisc(plainForm, at, size, hueRing ? thickness : 0, hueRing, kind, model, op.colour, op.alpha,
                        opacity, kind == RefDisc::HueSaturation ? 0 : s,
                        kind == RefDisc::HueValue ? 0 : 0.75f, hueOffset, plain);
            ASSERT_TRUE(SameSurfaces(fast, plainForm, w, h))
                << "size " << size << " at " << at.x << " hue " << hueOffset << " kind " << int(kind) << " model "
                << int(model) << " round " << round;
          }
}
