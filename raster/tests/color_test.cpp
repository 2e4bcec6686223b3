/*
 * Checks the colour conversions on known colours, then on a coarse sweep of the RGB cube.
 * Components of HSV, HSL and CMYK are fixed-point numbers with 65536 to a step, and hues count
 * degrees in the same scale. Two byte orders occur: the value functions take R in the lowest byte,
 * while the pixel functions take B there and keep alpha in the top byte, so a mix-up of the two
 * turns red into blue.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "raster/color.h"

using namespace kp;

namespace {
constexpr int32_t kByte = 65536;  // one step of a 0..255 component
struct RGB {
  uint8_t r, g, b;
};
RGB FromHSV(int32_t h, int32_t s, int32_t v) {
  uint8_t out[3];
  HSVToRGB({h, s, v}, out);
  return {out[0], out[1], out[2]};
}
}  // namespace

TEST(ColorGray, PrimariesAndWhite) {
  struct Case {
    uint32_t pixel;
    uint8_t gray;
  } cases[] = {{0xFFFFFFFF, 255}, {0x00FF0000, 76}, {0x0000FF00, 149}, {0x000000FF, 29}, {0, 0}};
  // The three primaries give 76 + 149 + 29 = 254, yet white gives 255. The fractions must
  // therefore survive until the weighted components are added; truncating each one first would
  // lose a step.
  for (const Case& c : cases) {
    EXPECT_EQ(GrayOfPixel(&c.pixel), c.gray) << std::hex << c.pixel;
    EXPECT_EQ(GrayOfValue(c.pixel), c.gray);
    EXPECT_EQ(GrayOfRGB((c.pixel >> 16) & 255, (c.pixel >> 8) & 255, c.pixel & 255), c.gray);
  }
}

TEST(ColorBytes, DistanceSwapsAndRows) {
  const uint32_t a = 0x10203040, b = 0xFF203040, c = 0x10213140;
  EXPECT_EQ(ColorDistanceSq(&a, &b), 0);  // alpha is ignored
  // Green and blue each differ by one, so the sum of squares is 1 + 1.
  EXPECT_EQ(ColorDistanceSq(&a, &c), 1 + 1);

  EXPECT_EQ(SwapRB(0x11223344u), 0x11443322u);
  uint32_t p = 0xAA00FF01;
  SwapRBInPlace(&p);
  EXPECT_EQ(p, 0xAA01FF00u);

  uint8_t rgb[3] = {1, 2, 3};
  // With source and target the same, the first byte has to be saved before the third overwrites
  // it.
  ReverseRGB(rgb, rgb);  // in place too
  EXPECT_EQ(rgb[0], 3);
  EXPECT_EQ(rgb[2], 1);

  const uint8_t row24[6] = {1, 2, 3, 4, 5, 6};
  uint32_t row32[2] = {0xEE000000u, 0xDD000000u};
  // The first of three bytes lands in the lowest byte of the pixel, so 1, 2, 3 reads as 0x030201.
  Row24To32(row32, row24, 2);
  EXPECT_EQ(row32[0], 0xEE030201u);  // alpha bytes stay
  EXPECT_EQ(row32[1], 0xDD060504u);
  uint8_t back[6] = {};
  Row32To24(back, row32, 2);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(back[i], row24[i]);
}

TEST(ColorHSV, SectorsGrayAndWrap) {
  const int32_t full = 255 * kByte;
  struct Case {
    int32_t h, s, v;
    RGB rgb;
  } cases[] = {
      {0, full, full, {255, 0, 0}},
      {60 * kByte, full, full, {255, 255, 0}},
      {120 * kByte, full, full, {0, 255, 0}},
      {240 * kByte, full, full, {0, 0, 255}},
      {kHue360, full, full, {255, 0, 0}},        // 360° is 0°
      {-120 * kByte, full, full, {0, 0, 255}},   // negative hues wrap
      {3 * kHue360 + 120 * kByte, full, full, {0, 255, 0}},
      {0, full, 128 * kByte, {128, 0, 0}},
      {200 * kByte, 0, 77 * kByte, {77, 77, 77}},  // S = 0: V whatever H is
      {33 * kByte, 0, full, {255, 255, 255}},
  };
  // Hues outside one turn are reduced first: -120 becomes 240, blue, and 3 * 360 + 120 becomes
  // 120, green.
  for (const Case& c : cases) {
    const RGB got = FromHSV(c.h, c.s, c.v);
    EXPECT_EQ(got.r, c.rgb.r) << c.h / kByte << " " << c.s / kByte << " " << c.v / kByte;
    EXPECT_EQ(got.g, c.rgb.g) << c.h / kByte;
    EXPECT_EQ(got.b, c.rgb.b) << c.h / kByte;
  }
}

TEST(ColorHSL, RedGreenAndGray) {
  const THSLColor red = RGBToHSL(0x000000FF);  // R in byte 0
  EXPECT_EQ(red.H, 0);
  EXPECT_EQ(red.S, 255 * kByte);
  // L is the mean of the largest and smallest component, (255 + 0) / 2. The halving is done in
  // fixed point, so the half step is kept.
  EXPECT_EQ(red.L, 255 * kByte / 2);  // 127.5
  EXPECT_EQ(RGBToHSL(0x0000FF00).H, 120 * kByte);
  EXPECT_EQ(RGBToHSL(0x00FF0000).H, 240 * kByte);
  const THSLColor gray = RGBToHSL(0x00404040);
  // The members are in the order H, L, S, so the middle value is the lightness and the last the
  // saturation. Swapping them in an initializer compiles without complaint.
  EXPECT_EQ(gray, (THSLColor{0, 0x40 * kByte, 0}));

  uint8_t rgb[3];
  HSLToRGB(red, rgb);
  EXPECT_EQ(rgb[0], 255);
  EXPECT_EQ(rgb[1], 0);
  EXPECT_EQ(rgb[2], 0);
  HSLToRGB({77 * kByte, 99 * kByte, 0}, rgb);  // S = 0: L whatever H is
  EXPECT_EQ(rgb[0], 99);
  EXPECT_EQ(rgb[2], 99);
}

TEST(ColorHSL, PixelPairSwapsBytesAndKeepsAlpha) {
  const uint32_t blue = 0x000000FF;  // B = 255, R = 0 in the raster layout
  EXPECT_EQ(ColorToHSL(&blue).H, 240 * kByte);
  const uint32_t red = 0x00FF0000;
  EXPECT_EQ(ColorToHSL(&red).H, 0);

  uint32_t pixel = 0x5A000000;
  // Only the three colour bytes are replaced; the 0x5A already in the target pixel has to remain.
  HSLToColor(ColorToHSL(&red), &pixel);
  EXPECT_EQ(pixel, 0x5AFF0000u);
  HSLToColor({0, 10 * kByte, 0}, &pixel);
  EXPECT_EQ(pixel, 0x5A0A0A0Au);
}

TEST(ColorHSL, RoundTripsStayClose) {
  // Steps of 15, 17 and 51 all divide 255, so both ends of each component are among the 18 * 16 *
  // 6 = 1728 colours tried.
  for (uint32_t r = 0; r < 256; r += 15)
    for (uint32_t g = 0; g < 256; g += 17)
      for (uint32_t b = 0; b < 256; b += 51) {
        const uint32_t value = r | (g << 8) | (b << 16);
        uint8_t rgb[3];
        HSLToRGB(RGBToHSL(value), rgb);
        // The bound of 3 is for the three errors added together; the pixel check below allows 2
        // per channel instead.
        EXPECT_LE(std::abs(rgb[0] - int(r)) + std::abs(rgb[1] - int(g)) + std::abs(rgb[2] - int(b)), 3)
            << r << "," << g << "," << b;

        // The same colour again, now with B lowest as the pixel functions expect.
        const uint32_t pixel = 0xFF000000u | b | (g << 8) | (r << 16);
        uint32_t back = 0xFF000000u;
        HSLToColor(ColorToHSL(&pixel), &back);
        for (int shift : {0, 8, 16})
          EXPECT_LE(std::abs(int((back >> shift) & 255) - int((pixel >> shift) & 255)), 2)
              << r << "," << g << "," << b;
      }
}

TEST(ColorCMYK, InksAndOutOfRangeInput) {
  const int32_t full = 255 * kByte;
  struct Case {
    int32_t c, m, y, k;
    RGB rgb;
  } cases[] = {
      {0, 0, 0, 0, {255, 255, 255}},
      {0, 0, 0, full, {0, 0, 0}},
      {full, 0, 0, 0, {0, 255, 255}},
      {0, full, full, 0, {255, 0, 0}},
      {0, 0, 0, 128 * kByte, {127, 127, 127}},
      // Values from a file outside 0..255 are taken as the nearest end.
      {-kByte, 2 * full, 0, -full, {255, 0, 255}},
  };
  // Black of 128 leaves 255 - 128 = 127 in each component. In the last case cyan and black are
  // raised to 0 and magenta is cut to 255, which leaves pure magenta.
  for (const Case& c : cases) {
    uint8_t rgb[3];
    CMYKToRGB(c.c, c.m, c.y, c.k, rgb);
    EXPECT_EQ(rgb[0], c.rgb.r) << c.c << " " << c.m << " " << c.y << " " << c.k;
    EXPECT_EQ(rgb[1], c.rgb.g);
    EXPECT_EQ(rgb[2], c.rgb.b);
  }
}
