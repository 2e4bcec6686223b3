/*
 * Checks a 32-bit pixel surface from allocation through fills, frames and block copies to text,
 * mostly against values worked out by hand. The tests draw on surfaces of a few pixels and read
 * the result back, so rounding, clipping and overlap show up as exact bytes. Drawing calls take
 * one operator for colour and another for alpha, and return false when there is nothing they can
 * draw. Memory limits and the text renderer are settings outside the surface; the tests change
 * them through scope objects, so the change ends with the enclosing block.
 */
#include "kit/memory_graphic.h"

#include <gtest/gtest.h>

#include <limits>
#include <type_traits>
#include <vector>

#include "surface_support.h"

using namespace kp;
using kp::testing::Grey;
using kp::testing::Picture;

// ---- size and pixels ---------------------------------------------------------------

TEST(MemoryGraphicSize, NewSurfacesAreClearedToTheirBackground) {
  TMemoryGraphic g({3, 2});
  ASSERT_TRUE(g.IsValid());
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) EXPECT_EQ(g.GetPixel(x, y), 0x00FFFFFFu);  // white, alpha 0
  auto c = TMemoryGraphic::CreateSizeColor({2, 2}, 0xFF102030u);
  EXPECT_EQ(c->GetPixel(1, 1), 0xFF102030u);
  // A colour without a size gives a surface that remembers its background but has no pixels, so
  // Clear fails and GetPixel returns 0 instead of the background.
  auto empty = TMemoryGraphic::CreateColor(0x12345678u);
  EXPECT_FALSE(empty->IsValid());
  EXPECT_EQ(empty->BackgroundColour, 0x12345678u);
  EXPECT_FALSE(empty->Clear());
  EXPECT_EQ(empty->GetPixel(0, 0), 0u);
}

TEST(MemoryGraphicSize, ZeroSizeGivesOnePixelAndSameSizeKeepsPixels) {
  TMemoryGraphic g;
  // Set before the first SetSize, because new pixels are filled with the background current at
  // that time.
  g.BackgroundColour = 0x80112233u;
  EXPECT_TRUE(g.SetSize(0, 0));
  EXPECT_EQ(g.Width(), 1);
  EXPECT_EQ(g.Height(), 1);
  EXPECT_EQ(g.GetPixel(0, 0), 0x80112233u);
  ASSERT_TRUE(g.SetSize(4, 4));
  g.SetPixel(2, 2, 0xDEADBEEFu);
  // The pointer is kept to show that asking for the same size neither reallocates nor clears.
  const uint32_t* bits = g.Bits();
  EXPECT_TRUE(g.SetSize(4, 4));
  EXPECT_EQ(g.Bits(), bits);
  EXPECT_EQ(g.GetPixel(2, 2), 0xDEADBEEFu);
}

// A failed allocation leaves Width and Height at the size asked for; asking
// again for that size must not report pixels the surface does not have.
TEST(MemoryGraphicSize, RetryAfterFailedAllocationIsNotSuccess) {
  TMemoryGraphic g;
  {
    // 100 × 100 pixels of 4 bytes need 40000 bytes, far above this limit. The inner block ends the
    // limit, so the same request can succeed afterwards.
    ScopedMemoryLimits tight(1000);
    EXPECT_FALSE(g.SetSize(100, 100));
    EXPECT_FALSE(g.IsValid());
    EXPECT_EQ(g.Width(), 100);
    EXPECT_FALSE(g.SetSize(100, 100));
    EXPECT_FALSE(g.IsValid());
    EXPECT_FALSE(g.FillRect({0, 0, 10, 10}, 0xFFFFFFFFu, kColourCopy, kAlphaCopy));
  }
  EXPECT_TRUE(g.SetSize(100, 100));
  EXPECT_TRUE(g.IsValid());
}

// 65536 × 65537 × 4 bytes wraps to a tiny number in 32 bits.
TEST(MemoryGraphicSize, PixelCountIsComputedIn64Bits) {
  TMemoryGraphic g;
  // The byte count is 2^34 + 262144, of which 32 bits would keep just 262144. An allocation of
  // that size would succeed and later writes would run past it.
  EXPECT_FALSE(g.SetSize(65536, 65537));
  EXPECT_FALSE(g.IsValid());
  // (2^31 − 1)² × 4 is just below 2^64: too large for a signed 64-bit byte count, though the pixel
  // count itself still fits.
  EXPECT_FALSE(g.SetSize(INT32_MAX, INT32_MAX));
  EXPECT_FALSE(g.IsValid());
}

TEST(MemoryGraphicPixels, GetClampsSetChecks) {
  TMemoryGraphic g({10, 10}, 0);
  g.SetPixel(0, 3, 0x11u);
  g.SetPixel(9, 9, 0x22u);
  // Reading moves each coordinate to the nearest edge on its own: (−5, 3) reads (0, 3) and (12,
  // 20) reads (9, 9).
  EXPECT_EQ(g.GetPixel(-5, 3), 0x11u);
  EXPECT_EQ(g.GetPixel(12, 20), 0x22u);
  // Writing outside is ignored instead of clamped. Without the check, (10, 0) would land at index
  // 10, which is pixel (0, 1), and (−1, 0) would fall before the buffer. The loop below looks for
  // such stray writes.
  g.SetPixel(-1, 0, 0xFFu);
  g.SetPixel(0, -1, 0xFFu);
  g.SetPixel(10, 0, 0xFFu);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x)
      if (!((x == 0 && y == 3) || (x == 9 && y == 9))) {
        ASSERT_EQ(g.GetPixel(x, y), 0u);
      }
  EXPECT_EQ(g.ScanLine(10), nullptr);
  // Rows follow each other without padding, 10 pixels each: row 2 starts at 20, and (3, 4) is 4 ×
  // 10 + 3 = 43.
  EXPECT_EQ(g.ScanLine(2), g.Bits() + 20);
  EXPECT_EQ(g.PixelAddress(3, 4), g.Bits() + 43);
}

TEST(MemoryGraphicPixels, Clipping) {
  TMemoryGraphic g({10, 8});
  TRectXYWH c;
  // Position and size here: x runs from −2 to 3 and is cut to 0 to 3, y runs from 5 to 15 and is
  // cut at the height of 8, so 3 × 3 remain.
  EXPECT_TRUE(g.ClipBounds({-2, 5, 5, 10}, c));
  EXPECT_EQ(c, (TRectXYWH{0, 5, 3, 3}));
  EXPECT_FALSE(g.ClipBounds({10, 0, 5, 5}, c));
  // ClipRect takes edges but returns position and size: 8 to 20 becomes x = 8 with width 2.
  EXPECT_TRUE(g.ClipRect({8, -1, 20, 2}, c));
  EXPECT_EQ(c, (TRectXYWH{8, 0, 2, 2}));
  TRectLTRB out{1, 1, 1, 1};
  EXPECT_FALSE(g.IntersectRect({12, 0, 20, 5}, out));
  EXPECT_EQ(out, (TRectLTRB{1, 1, 1, 1}));  // untouched on failure
  EXPECT_TRUE(g.IntersectRect({-3, 2, 4, 30}, out));
  EXPECT_EQ(out, (TRectLTRB{0, 2, 4, 8}));
}

// ---- operators -----------------------------------------------------------------------

TEST(ChannelOperators, Table) {
  // Destination, source, weight and expected result. The blend step is truncated towards zero, so
  // direction matters: 10 to 15 at one half moves by 2.5, cut to 2, and gives 12, while 15 to 10
  // gives 13. Multiply first forms 200 × 128 / 255 = 100 and then goes the weighted part of the
  // way, 150 at one half. Copy ignores its weight.
  struct Case {
    TChannelOp op;
    uint8_t d, s;
    float w;
    uint8_t want;
  } cases[] = {
      {ChannelKeep, 10, 200, 1.0f, 10},       {ChannelCopy, 10, 200, 0.0f, 200},
      {ChannelBlend, 10, 15, 0.5f, 12},       {ChannelBlend, 15, 10, 0.5f, 13},
      {ChannelBlend, 0, 255, 1.0f, 255},      {ChannelBlend, 255, 0, 1.0f, 0},
      {ChannelBlend, 100, 200, 0.0f, 100},    {ChannelMultiply, 200, 128, 1.0f, 100},
      {ChannelMultiply, 200, 128, 0.5f, 150}, {ChannelMultiply, 255, 255, 1.0f, 255},
  };
  for (const Case& c : cases) EXPECT_EQ(c.op(c.d, c.s, c.w), c.want) << int(c.d) << " " << int(c.s);
  // A weight that is not a number must not be converted unchecked.
  EXPECT_EQ(ChannelBlend(7, 9, std::numeric_limits<float>::quiet_NaN()), 7);
}

TEST(ColourValues, PackingAndLerp) {
  // The arguments go from the lowest byte upwards: blue, green, red, alpha.
  EXPECT_EQ(MakePixel(0x11, 0x22, 0x33, 0x44), 0x44332211u);
  // A COLORREF holds red in its lowest byte, so red and blue change places. It carries no alpha,
  // which is why one direction takes it as an argument and the other drops it.
  EXPECT_EQ(ColorRefToARGB(0x00C0B0A0u, 0x80), 0x80A0B0C0u);
  EXPECT_EQ(ARGBToColorRef(0xFF102030u), 0x00302010u);
  EXPECT_EQ(Mul255(255, 255), 255);
  EXPECT_EQ(Mul255(128, 2), 1);
  // All four channels are interpolated, alpha included: 255 × 0.5 = 127.5 is cut to 127, or 0x7F.
  EXPECT_EQ(LerpColor(0x00000000u, 0xFFFFFFFFu, 0.5f), 0x7F7F7F7Fu);
  EXPECT_EQ(LerpColor(0x10203040u, 0xFFFFFFFFu, 0.0f), 0x10203040u);
}

// The colour and alpha operators cannot be passed the wrong way round.
static_assert(!std::is_invocable_v<decltype(&TMemoryGraphic::FillRect), TMemoryGraphic&,
                                   const TRectLTRB&, uint32_t, TAlphaOp, TColourOp>);
// The same call in the right order must compile; this shows that the check above fails because of
// the order and not because of some other argument.
static_assert(std::is_invocable_v<decltype(&TMemoryGraphic::FillRect), TMemoryGraphic&,
                                  const TRectLTRB&, uint32_t, TColourOp, TAlphaOp>);
// A bare channel function does not turn into a colour operator by itself. If it did, one function
// could be passed in either place and the distinct types would protect nothing.
static_assert(!std::is_convertible_v<TChannelOp, TColourOp>);
// Copying pixels takes the source position and size as distinct types.
static_assert(!std::is_invocable_v<decltype(&TMemoryGraphic::CopyPixels), TMemoryGraphic&,
                                   const TRectXYWH&, const uint32_t*, TRasterSize, TPoint>);

// ---- fills and frames ------------------------------------------------------------------

TEST(MemoryGraphicFill, FillRectWeightsColourByItsAlpha) {
  TMemoryGraphic g({3, 1}, 0x00000000u);
  // The rectangle is clipped to columns 0 and 1. The colour's alpha serves twice, as the blend
  // weight and as the value copied into the alpha channel.
  EXPECT_TRUE(g.FillRect({-5, 0, 2, 1}, 0x80FFFFFFu, kColourBlend, kAlphaCopy));
  // weight 128 / 255: 255 × 0.50196 = 128
  EXPECT_EQ(g.GetPixel(0, 0), 0x80808080u);
  EXPECT_EQ(g.GetPixel(1, 0), 0x80808080u);
  EXPECT_EQ(g.GetPixel(2, 0), 0u);
  // Starts at x = 3 on a surface 3 wide, so clipping leaves nothing and the call reports false.
  EXPECT_FALSE(g.FillRect({3, 0, 5, 1}, 0xFFFFFFFFu, kColourCopy, kAlphaCopy));
  EXPECT_TRUE(g.FillRect({0, 0, 3, 1}, 0x00123456u, kColourKeep, kAlphaCopy));  // alpha only
  EXPECT_EQ(g.GetPixel(2, 0), 0x00000000u);
  EXPECT_EQ(g.GetPixel(0, 0), 0x00808080u);
}

TEST(MemoryGraphicFill, CheckerStartsWithTheFirstColourAtTheTopLeft) {
  const uint32_t A = 0xFFAAAAAAu, B = 0xFF555555u;
  TMemoryGraphic g({8, 6}, 0);
  // Cells are counted from the rectangle's corner, not the surface's. Pixel (5, 4) is in cell ((5
  // − 1) / 2, (4 − 1) / 2) = (2, 1), an odd sum, so it gets the second colour.
  EXPECT_TRUE(g.FillChecker({1, 1, 7, 5}, {2, 2}, A, B, kColourCopy, kAlphaCopy));
  EXPECT_EQ(g.GetPixel(1, 1), A);
  EXPECT_EQ(g.GetPixel(2, 2), A);
  EXPECT_EQ(g.GetPixel(3, 1), B);
  EXPECT_EQ(g.GetPixel(1, 3), B);
  EXPECT_EQ(g.GetPixel(3, 3), A);
  EXPECT_EQ(g.GetPixel(5, 4), B);
  EXPECT_EQ(g.GetPixel(0, 0), 0u);
  EXPECT_EQ(g.GetPixel(7, 5), 0u);  // right and bottom are exclusive
  // A rectangle clipped at the left: the clipped top-left pixel starts.
  TMemoryGraphic h({4, 1}, 0);
  // Counted from the unclipped edge at −1, pixel 0 would be in the second cell and come out as B.
  EXPECT_TRUE(h.FillChecker({-1, 0, 4, 1}, {1, 1}, A, B, kColourCopy, kAlphaCopy));
  EXPECT_EQ(h.GetPixel(0, 0), A);
  EXPECT_EQ(h.GetPixel(1, 0), B);
  // A cell of zero width is refused, since no cell index could be computed from it.
  EXPECT_FALSE(h.FillChecker({0, 0, 4, 1}, {0, 1}, A, B, kColourCopy, kAlphaCopy));
}

TEST(MemoryGraphicFill, LinearGradients) {
  TMemoryGraphic g({3, 3}, 0);
  // Direction 2 runs from left to right and reaches both end colours exactly; the middle of three
  // columns has weight 1/2 and gives 127. Direction 1 runs upwards, so the first colour ends up at
  // the bottom.
  ASSERT_TRUE(g.FillGradient({0, 0, 3, 3}, 0xFF000000u, 0xFFFFFFFFu, 2, kColourCopy, kAlphaCopy));
  EXPECT_EQ(g.GetPixel(0, 1), 0xFF000000u);
  EXPECT_EQ(g.GetPixel(1, 1), 0xFF7F7F7Fu);
  EXPECT_EQ(g.GetPixel(2, 1), 0xFFFFFFFFu);
  ASSERT_TRUE(g.FillGradient({0, 0, 3, 3}, 0xFF000000u, 0xFFFFFFFFu, 1, kColourCopy, kAlphaCopy));
  EXPECT_EQ(g.GetPixel(2, 0), 0xFFFFFFFFu);
  EXPECT_EQ(g.GetPixel(2, 2), 0xFF000000u);
  // One row: the start colour (the second for a reversed direction).
  TMemoryGraphic row({4, 1}, 0);
  // A single row has no distance to interpolate over, so one end colour has to be chosen instead
  // of dividing by a length of zero.
  ASSERT_TRUE(row.FillGradient({0, 0, 4, 1}, 0xFF112233u, 0xFFFFFFFFu, 0, kColourCopy, kAlphaCopy));
  EXPECT_EQ(row.GetPixel(3, 0), 0xFF112233u);
  ASSERT_TRUE(row.FillGradient({0, 0, 4, 1}, 0xFF112233u, 0xFFFFFFFFu, 1, kColourCopy, kAlphaCopy));
  EXPECT_EQ(row.GetPixel(0, 0), 0xFFFFFFFFu);
  EXPECT_FALSE(row.FillGradient({0, 0, 4, 1}, 0, 0, 4, kColourCopy, kAlphaCopy));
}

TEST(MemoryGraphicFill, HorizontalGradientWithoutRowBufferDrawsNothing) {
  TMemoryGraphic g({64, 2}, 0);
  // Set after the surface exists, so it affects just the gradient's own buffer: a row of 64 pixels
  // takes 256 bytes against a limit of 16. The vertical direction below succeeds under the same
  // limit, as it needs no such row.
  ScopedMemoryLimits tight(16);
  EXPECT_FALSE(g.FillGradient({0, 0, 64, 2}, 0xFF000000u, 0xFFFFFFFFu, 2, kColourCopy, kAlphaCopy));
  EXPECT_EQ(g.GetPixel(0, 0), 0u);
  EXPECT_TRUE(g.FillGradient({0, 0, 64, 2}, 0xFF000000u, 0xFFFFFFFFu, 0, kColourCopy, kAlphaCopy));
}

TEST(MemoryGraphicFill, FourCornerGradient) {
  TMemoryGraphic g({3, 3}, 0);
  // The corner colours go clockwise from the top left. A single pixel, tested further down, takes
  // the first of them.
  ASSERT_TRUE(g.FillGradient4({0, 0, 3, 3}, 0xFF000000u, 0xFF0000FFu, 0xFFFFFFFFu, 0xFFFF0000u,
                              kColourCopy, kAlphaCopy));
  EXPECT_EQ(g.GetPixel(0, 0), 0xFF000000u);
  EXPECT_EQ(g.GetPixel(2, 0), 0xFF0000FFu);
  EXPECT_EQ(g.GetPixel(2, 2), 0xFFFFFFFFu);
  EXPECT_EQ(g.GetPixel(0, 2), 0xFFFF0000u);
  EXPECT_EQ(g.GetPixel(1, 0), 0xFF00007Fu);
  TMemoryGraphic one({1, 1}, 0);
  ASSERT_TRUE(one.FillGradient4({0, 0, 1, 1}, 0xFF000001u, 2, 3, 4, kColourCopy, kAlphaCopy));
  EXPECT_EQ(one.GetPixel(0, 0), 0xFF000001u);
}

TEST(MemoryGraphicFrame, TranslucentOnePixelFrameBlendsEachPixelOnce) {
  // 2 × 2 is all frame with no inside, 5 × 3 has an inside one row high, and 6 × 6 is the ordinary
  // case. White at alpha 128 over black gives 128; a corner drawn by two sides would be blended
  // again and come out near 191.
  for (TRasterSize size : {TRasterSize{2, 2}, TRasterSize{5, 3}, TRasterSize{6, 6}}) {
    TMemoryGraphic g({8, 8}, 0xFF000000u);
    ASSERT_TRUE(g.FrameRect({1, 1, 1 + size.Width, 1 + size.Height}, 1, 0x80FFFFFFu, kColourBlend,
                            kAlphaKeep));
    const Picture p = Grey(g);
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) {
        // The rectangle starts at 1 and its exclusive right edge is 1 + Width, so Width itself is
        // the last column inside.
        const bool inRect = x >= 1 && y >= 1 && x <= size.Width && y <= size.Height;
        const bool onFrame = inRect && (x == 1 || y == 1 || x == size.Width || y == size.Height);
        EXPECT_EQ(p[y][x], onFrame ? 128 : 0)
            << size.Width << "x" << size.Height << " " << x << "," << y;
      }
  }
}

TEST(MemoryGraphicFrame, BorderWiderThanTheRectangleDrawsNothing) {
  TMemoryGraphic g({8, 8}, 0);
  EXPECT_FALSE(g.FrameRect({0, 0, 3, 8}, 4, 0xFFFFFFFFu, kColourCopy, kAlphaCopy));
  // Two borders of 3 need 6 columns and the rectangle has 5. The frame is refused as a whole, not
  // drawn thinner.
  EXPECT_FALSE(g.FrameRect4({0, 0, 5, 8}, 3, 1, 2, 3, 4, kColourCopy, kAlphaCopy));
  EXPECT_FALSE(g.FrameRect({0, 0, 8, 8}, 0, 0xFFFFFFFFu, kColourCopy, kAlphaCopy));
  EXPECT_FALSE(g.FrameRect({0, 0, 8, 8}, -2, 0xFFFFFFFFu, kColourCopy, kAlphaCopy));
  EXPECT_EQ(Grey(g), Picture(8, std::vector<int>(8, 0)));
}

TEST(MemoryGraphicFrame, PerSideColoursMeetWithoutOverlap) {
  // The colours differ in the lowest byte alone, enough to tell which side painted each corner.
  const uint32_t L = 0xFF000001u, T = 0xFF000002u, R = 0xFF000003u, B = 0xFF000004u;
  TMemoryGraphic g({4, 4}, 0);
  ASSERT_TRUE(g.FrameRect4({0, 0, 4, 4}, 1, L, T, R, B, kColourCopy, kAlphaCopy));
  EXPECT_EQ(g.GetPixel(0, 0), T);  // top band starts at the left
  EXPECT_EQ(g.GetPixel(3, 0), R);  // right band starts at the top
  EXPECT_EQ(g.GetPixel(3, 3), B);  // bottom band ends at the right
  EXPECT_EQ(g.GetPixel(0, 3), L);  // left band ends at the bottom
  EXPECT_EQ(g.GetPixel(1, 1), 0u);
  // The first colour goes to the left side and the second to the right. The corners are shared out
  // as above, so (3, 0) belongs to the right band.
  ASSERT_TRUE(g.Frame3D({0, 0, 4, 4}, 1, T, B, kColourCopy, kAlphaCopy));
  EXPECT_EQ(g.GetPixel(0, 2), T);
  EXPECT_EQ(g.GetPixel(3, 0), B);
}

TEST(MemoryGraphicFrame, RoundedFrameSoftensTheSurfaceCorners) {
  TMemoryGraphic g({6, 5}, 0xFF000000u);
  // The frame covers the whole surface. Each corner pixel stays black and its three neighbours get
  // half strength, 255 / 2 cut to 127, including the one diagonally inside.
  ASSERT_TRUE(g.FrameRounded({0, 0, 6, 5}, 1, 0xFFFFFFFFu, kColourBlend, kAlphaCopy));
  // clang-format off
  const Picture want = {
      {  0, 127, 255, 255, 127,   0},
      {127, 127,   0,   0, 127, 127},
      {255,   0,   0,   0,   0, 255},
      {127, 127,   0,   0, 127, 127},
      {  0, 127, 255, 255, 127,   0},
  };
  // clang-format on
  EXPECT_EQ(Grey(g), want);
}

// ---- blocks ------------------------------------------------------------------------------

TEST(MemoryGraphicBlock, NegativeDestinationSkipsSourceColumns) {
  std::vector<uint32_t> src(10);
  // Each source pixel carries its own index in the low byte, so a result shows which column it
  // came from.
  for (uint32_t i = 0; i < 10; ++i) src[i] = 0xFF000000u | i;
  uint32_t dst[6] = {};
  ASSERT_TRUE(TMemoryGraphic::BlendBlock(dst, {-3, 0, 10, 1}, {6, 1}, src.data(), {0, 0}, {10, 1},
                                         kColourCopy, kAlphaCopy));
  for (uint32_t x = 0; x < 6; ++x) EXPECT_EQ(dst[x], 0xFF000000u | (x + 3));
  // The clipped columns are lost on both sides: a 5-wide block at −3 covers
  // two destination columns only.
  uint32_t dst2[6] = {};
  ASSERT_TRUE(TMemoryGraphic::BlendBlock(dst2, {-3, 0, 5, 1}, {6, 1}, src.data(), {0, 0}, {10, 1},
                                         kColourCopy, kAlphaCopy));
  EXPECT_EQ(dst2[0], 0xFF000003u);
  EXPECT_EQ(dst2[1], 0xFF000004u);
  EXPECT_EQ(dst2[2], 0u);
  // A negative source position moves the destination instead.
  uint32_t dst3[6] = {};
  // The first two of the four columns lie before the source and are dropped. The other two keep
  // their place, at destination 2 and 3, so column 4 must stay untouched.
  ASSERT_TRUE(TMemoryGraphic::BlendBlock(dst3, {0, 0, 4, 1}, {6, 1}, src.data(), {-2, 0}, {10, 1},
                                         kColourCopy, kAlphaCopy));
  EXPECT_EQ(dst3[0], 0u);
  EXPECT_EQ(dst3[2], 0xFF000000u);
  EXPECT_EQ(dst3[3], 0xFF000001u);
  EXPECT_EQ(dst3[4], 0u);
  EXPECT_FALSE(TMemoryGraphic::BlendBlock(dst3, {6, 0, 4, 1}, {6, 1}, src.data(), {0, 0}, {10, 1},
                                          kColourCopy, kAlphaCopy));
}

TEST(MemoryGraphicBlock, WeightsColourBySourceAlpha) {
  TMemoryGraphic g({3, 2}, 0xFF000000u);
  const uint32_t src[4] = {0xFFFFFFFFu, 0x00FFFFFFu, 0xFF102030u, 0x00102030u};
  // Alpha 255 replaces the colour and alpha 0 leaves it, while the destination's own alpha is kept
  // throughout.
  ASSERT_TRUE(g.DrawPixels({1, 0, 2, 2}, src, {0, 0}, {2, 2}, kColourBlend, kAlphaKeep));
  EXPECT_EQ(g.GetPixel(0, 0), 0xFF000000u);
  EXPECT_EQ(g.GetPixel(1, 0), 0xFFFFFFFFu);
  EXPECT_EQ(g.GetPixel(2, 0), 0xFF000000u);  // transparent source: unchanged
  EXPECT_EQ(g.GetPixel(1, 1), 0xFF102030u);
  ASSERT_TRUE(g.DrawPixels({0, 0, 2, 2}, src, {0, 0}, {2, 2}, kColourKeep, kAlphaCopy));
  EXPECT_EQ(g.GetPixel(1, 0), 0x00FFFFFFu);  // alpha copied, colour kept
}

TEST(MemoryGraphicBlock, DrawGraphicAndCopyPixels) {
  TMemoryGraphic src({4, 4}, 0x40FF0000u);
  src.SetPixel(3, 3, 0x00000001u);
  TMemoryGraphic g({4, 4}, 0);
  // The destination is given as edges, 2 × 2 pixels here. From (1, 1) the copy reads up to (2, 2)
  // of the source, so the marked pixel at (3, 3) is not reached yet.
  ASSERT_TRUE(g.CopyPixels({2, 2, 4, 4}, src.Bits(), {1, 1}, src.Size()));
  EXPECT_EQ(g.GetPixel(1, 1), 0u);
  EXPECT_EQ(g.GetPixel(2, 2), 0x40FF0000u);
  EXPECT_EQ(g.GetPixel(3, 3), 0x40FF0000u);
  ASSERT_TRUE(g.CopyPixels({0, 0, 1, 1}, src.Bits(), {3, 3}, src.Size()));
  EXPECT_EQ(g.GetPixel(0, 0), 0x00000001u);  // copied as it is, alpha 0 included
  // Column 4 is past the end of a source 4 wide, so there is nothing to copy.
  EXPECT_FALSE(g.CopyPixels({0, 0, 2, 2}, src.Bits(), {4, 0}, src.Size()));
  TMemoryGraphic invalid;
  EXPECT_FALSE(g.DrawGraphic({0, 0, 2, 2}, invalid, {0, 0}, kColourCopy, kAlphaCopy));
  EXPECT_FALSE(invalid.DrawGraphic({0, 0, 2, 2}, g, {0, 0}, kColourCopy, kAlphaCopy));
  EXPECT_TRUE(g.DrawGraphic({0, 0, 4, 4}, src, {0, 0}, kColourCopy, kAlphaCopy));
  EXPECT_EQ(g.GetPixel(1, 1), 0x40FF0000u);
}

// The block loops of the stock operators give the bytes of the per-pixel
// operators (WritePixel at colour weight alpha / 255, alpha weight 1).
namespace {

// Works out the expected result one pixel at a time, in place in d. The source must have at least
// as many pixels as d, since the index is not checked against it.
void ReferenceBlend(std::vector<uint32_t>& d, const std::vector<uint32_t>& s, TColourOp colourOp,
                    TAlphaOp alphaOp) {
  for (size_t i = 0; i < d.size(); ++i)
    WritePixel(&d[i], s[i], ChannelA(s[i]) / 255.0f, 1.0f, colourOp, alphaOp);
}

// 256 × 256 pixels holding every (destination, source) pair of bytes in
// each colour channel, the source at the given alpha.
void AllPairs(uint32_t alpha, std::vector<uint32_t>& d, std::vector<uint32_t>& s) {
  d.resize(65536);
  s.resize(65536);
  for (uint32_t y = 0; y < 256; ++y)
    for (uint32_t x = 0; x < 256; ++x) {
      // Each colour formula runs through all 256 values, the source's along x and the
      // destination's along y, which is how one picture holds every pair. The formulas differ
      // between channels, so swapped channels would show. The destination's alpha varies too: 7 is
      // odd, so y × 7 also takes every value once.
      s[y * 256 + x] = MakeBGRA(x, 255 - x, x ^ 0x5A, alpha);
      d[y * 256 + x] = MakeBGRA(y, y, 255 - y, (y * 7 + alpha) & 0xFF);
    }
}

}  // namespace

TEST(MemoryGraphicBlock, BlockLoopsMatchThePixelOperatorsForEveryByte) {
  // All 16 pairings are tried at nine alphas, 144 blocks of 65536 pixels, which keeps the run
  // short. The full range of alphas is reserved for the two weighted colour operators.
  const TColourOp colourOps[] = {kColourKeep, kColourCopy, kColourBlend, kColourMultiply};
  const TAlphaOp alphaOps[] = {kAlphaKeep, kAlphaCopy, kAlphaBlend, kAlphaMultiply};
  std::vector<uint32_t> d, s;
  // The weighted operators over every alpha, destination and source byte.
  for (const TColourOp colourOp : {kColourBlend, kColourMultiply})
    for (uint32_t alpha = 0; alpha < 256; ++alpha) {
      AllPairs(alpha, d, s);
      // Copied before the call, because BlendBlock overwrites d and the reference needs the same
      // starting pixels.
      std::vector<uint32_t> want = d;
      ReferenceBlend(want, s, colourOp, kAlphaKeep);
      ASSERT_TRUE(TMemoryGraphic::BlendBlock(d.data(), {0, 0, 256, 256}, {256, 256}, s.data(), {0, 0},
                                             {256, 256}, colourOp, kAlphaKeep));
      ASSERT_EQ(d, want) << "alpha " << alpha;
    }
  // Every pair of operators, on a sweep of alphas.
  for (const TColourOp colourOp : colourOps)
    for (const TAlphaOp alphaOp : alphaOps)
      for (uint32_t alpha : {0u, 1u, 2u, 85u, 127u, 128u, 170u, 254u, 255u}) {
        AllPairs(alpha, d, s);
        std::vector<uint32_t> want = d;
        ReferenceBlend(want, s, colourOp, alphaOp);
        ASSERT_TRUE(TMemoryGraphic::BlendBlock(d.data(), {0, 0, 256, 256}, {256, 256}, s.data(), {0, 0},
                                               {256, 256}, colourOp, alphaOp));
        ASSERT_EQ(d, want) << "alpha " << alpha;
      }
  // An operator of the caller's own takes the per-pixel path.
  const TColourOp invert{[](uint8_t d, uint8_t, float) { return static_cast<uint8_t>(255 - d); }};
  uint32_t pixel = 0xFF102030u;
  const uint32_t source = 0x80FFFFFFu;
  // The operator uses neither source nor weight, so the colour is fully inverted despite the half
  // alpha: 0x10 becomes 0xEF, 0x20 0xDF and 0x30 0xCF. The alpha stays 0xFF.
  ASSERT_TRUE(TMemoryGraphic::BlendBlock(&pixel, {0, 0, 1, 1}, {1, 1}, &source, {0, 0}, {1, 1}, invert,
                                         kAlphaKeep));
  EXPECT_EQ(pixel, 0xFFEFDFCFu);
}

// ---- text --------------------------------------------------------------------------------

namespace {

class RecordingRenderer final : public ITextRenderer {
 public:
  int draws = 0, measures = 0;
  uint32_t colour = 0;
  uint32_t alphaSeen = 0;
  bool DrawText(const TTextTarget& target, std::string_view, const TRectLTRB& rect, uint32_t,
                uint32_t c, const TFont&) override {
    ++draws;
    colour = c;
    // Reads the target's first pixel inside the rectangle, so the rectangle's top-left corner must
    // lie on the surface.
    alphaSeen = target.Bits[rect.t * target.Width + rect.l] >> 24;
    return true;
  }
  bool MeasureText(std::string_view text, TRectLTRB& rect, uint32_t, const TFont&) override {
    ++measures;
    rect.r = rect.l + static_cast<int32_t>(text.size());
    rect.b = rect.t + 10;
    return true;
  }
};

}  // namespace

TEST(MemoryGraphicText, DefaultRendererDrawsNothingButTheRectangleBecomesOpaque) {
  TMemoryGraphic g({6, 4}, 0x00FFFFFFu);
  TRectLTRB r{1, 1, 4, 3};
  // False comes from the renderer, yet the alpha has changed: the surface makes the rectangle
  // opaque before it asks for the text.
  EXPECT_FALSE(g.DrawText("abc", r, kDtLeft, 0xFF000000u, TFont{}));
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x) {
      const bool inside = x >= 1 && x < 4 && y >= 1 && y < 3;
      EXPECT_EQ(g.GetPixel(x, y), inside ? 0xFFFFFFFFu : 0x00FFFFFFu);
    }
  TRectLTRB m{0, 0, 0, 0};
  EXPECT_FALSE(g.DrawText("abc", m, kDtCalcRect, 0, TFont{}));
}

TEST(MemoryGraphicText, RendererGetsAnOpaqueRectangleAndTheRgbColour) {
  // Declared before the scope object and therefore destroyed after it, so the installed pointer
  // stays valid for as long as it is in use.
  RecordingRenderer renderer;
  ScopedTextRenderer scoped(&renderer);
  TMemoryGraphic g({6, 4}, 0x00FFFFFFu);
  TRectLTRB r{1, 1, 4, 3};
  EXPECT_TRUE(g.DrawText("abc", r, kDtLeft, 0x80102030u, TFont{}));
  EXPECT_EQ(renderer.draws, 1);
  // The alpha of 0x80 is removed before the colour reaches the renderer.
  EXPECT_EQ(renderer.colour, 0x00102030u);
  EXPECT_EQ(renderer.alphaSeen, 255u);
  // Measuring changes no pixel.
  TMemoryGraphic h({6, 4}, 0x00FFFFFFu);
  TRectLTRB m{2, 2, 2, 2};
  EXPECT_TRUE(h.DrawText("abcd", m, kDtCalcRect | kDtSingleLine, 0, TFont{}));
  // Four characters give 2 + 4 = 6, and the height gives 2 + 10 = 12. That is below the surface's
  // 4 rows: a measured rectangle is not clipped.
  EXPECT_EQ(m, (TRectLTRB{2, 2, 6, 12}));
  EXPECT_EQ(h.GetPixel(2, 2), 0x00FFFFFFu);
  TMemoryGraphic invalid;
  // A surface without pixels fails before the renderer is called, so the count of draws stays at
  // 1.
  EXPECT_FALSE(invalid.DrawText("abc", r, kDtLeft, 0, TFont{}));
  EXPECT_EQ(renderer.draws, 1);
}
