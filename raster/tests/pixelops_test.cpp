/*
 * Pins down the integer arithmetic of the pixel routines, where a different rounding by one is an
 * error. The byte helpers and tables are compared with their formulas first, and then the pixel
 * operators built on such arithmetic are run on known answers or on wide sweeps of byte values.
 * Pixels are 32-bit words with alpha in the top byte, then red, green and blue. The routines
 * change a pixel in place, so each case works on its own copy.
 */
#include <gtest/gtest.h>

#include "raster/pixelops.h"

using namespace kp;

TEST(PixelArithmetic, MulDiv255EqualsDivisionForEveryBytePair) {
  for (uint32_t x = 0; x < 256; ++x)
    for (uint32_t y = 0; y < 256; ++y) ASSERT_EQ(MulDiv255(x, y), x * y / 255) << x << "," << y;
}

// t is the weight of a, not of b. There is one truncating division for the whole sum: a = 77, b =
// 200, t = 128 gives 35256 / 255 = 138.
TEST(PixelArithmetic, Lerp255) {
  for (uint32_t t = 0; t < 256; ++t)
    for (uint32_t a : {0u, 1u, 77u, 128u, 255u})
      for (uint32_t b : {0u, 3u, 200u, 255u}) ASSERT_EQ(Lerp255(a, b, t), (a * t + b * (255 - t)) / 255);
}

TEST(PixelTables, MatchTheirDefinitions) {
  for (int i = 0; i < 256; ++i)
    for (int j = 0; j < 256; ++j) {
      ASSERT_EQ(MulTable[i * 256 + j], i * j / 255);
      ASSERT_EQ(ScreenTable[i * 256 + j], 255 - i * (255 - j) / 255);
      // j is the byte form of a signed half difference: 161 stands for -95. With i = 128 the entry
      // is 128 × -95 × 2 / 255 = -95, stored again as 161. Halving is what lets a difference of up
      // to 255 fit a signed byte.
      const int d = j < 128 ? j : j - 256;
      ASSERT_EQ(HalfDiffTable[i * 256 + j], static_cast<uint8_t>(i * d * 2 / 255));
    }
}

TEST(ByteOperators, Table) {
  uint8_t b = 0;
  // Halved arithmetic alone would end at 255 × 127 × 2 / 255 = 254, so full opacity has to give
  // the colour itself.
  BlendByteByTable(b, 255, 255);
  EXPECT_EQ(b, 255);
  b = 0;
  // 255 / 2 is cut to 127, and 128 × 127 × 2 / 255 truncates to 127. The undivided formula would
  // give 128.
  BlendByteByTable(b, 255, 128);
  EXPECT_EQ(b, 127);
  b = 200;
  BlendByteByTable(b, 10, 0);
  EXPECT_EQ(b, 200);
  b = 200;
  BlendByteByTable(b, 10, 128);  // 200 + 128 × (5 − 100) × 2 / 255 = 200 − 95
  EXPECT_EQ(b, 105);
  b = 10;
  BlendByte(b, 250, 255);
  EXPECT_EQ(b, 250);
  b = 10;
  MaxByteOp(&b, 5);
  EXPECT_EQ(b, 10);
  MaxByteOp(&b, 50);
  EXPECT_EQ(b, 50);
  b = 128;
  MultiplyByteOp(&b, 128);
  EXPECT_EQ(b, 64);
}

namespace {
struct PixelCase {
  const char* name;
  PixelRoutine op;
  uint32_t pixel, colour;
  int32_t parameter;
  uint32_t want;
};
}  // namespace

TEST(PixelOperators, KnownAnswers) {
  // In the half alpha case, the new alpha is 128 + 128 × 127 / 255 = 191 (0xBF). The colour weight
  // is 128 × 255 / 191 = 170, so red becomes 0xAA. The table blend of the same input as "blend
  // 128" ends at 0x7F instead of 0x80, because it halves the difference first.
  const PixelCase cases[] = {
      {"blend 255 copies colour, keeps alpha", BlendPixel, 0x40102030, 0xFFAABBCC, 255, 0x40AABBCC},
      {"blend 0 leaves", BlendPixel, 0x40102030, 0xFFAABBCC, 0, 0x40102030},
      {"blend 128", BlendPixel, 0x80000000, 0x00FFFFFF, 128, 0x80808080},
      {"table blend 128", BlendPixelByTable, 0x80000000, 0x00FFFFFF, 128, 0x807F7F7F},
      {"set writes alpha", SetPixelOp, 0x12345678, 0x9ABCDEF0, 0, 0x9ABCDEF0},
      {"add saturates", AddPixelOp, 0xFFC8C8C8, 0x00646464, 255, 0xFFFFFFFF},
      {"subtract floors", SubtractPixelOp, 0xFF323232, 0x00646464, 255, 0xFF000000},
      {"multiply opacity 0 leaves", MultiplyPixelOp, 0xFF806040, 0x00000000, 0, 0xFF806040},
      {"multiply by white leaves", MultiplyPixelOp, 0xFF806040, 0x00FFFFFF, 77, 0xFF806040},
      {"multiply full", MultiplyPixelOp, 0xFF808080, 0x00808080, 255, 0xFF404040},
      {"over transparent, c=128", BlendPixelOver, 0x00000000, 0xFF336699, 128, 0x80336699},
      {"over, c=255", BlendPixelOver, 0x00000000, 0x12336699, 255, 0xFF336699},
      {"over opaque blends", BlendPixelOver, 0xFF000000, 0x00FFFFFF, 128, 0xFF808080},
      {"over half alpha", BlendPixelOver, 0x80000000, 0x00FF0000, 128, 0xBFAA0000},
      {"lerp alpha", BlendPixelLerpAlpha, 0x00000000, 0xFF102030, 255, 0xFF102030},
      {"lerp alpha to 0 leaves colour", BlendPixelLerpAlpha, 0x40112233, 0x00FFFFFF, 255, 0x00112233},
      {"by src alpha 0", BlendPixelBySrcAlpha, 0xFF000000, 0x00FFFFFF, 255, 0xFF000000},
      {"by src alpha 128", BlendPixelBySrcAlpha, 0xFF000000, 0x80FFFFFF, 255, 0xFF808080},
      {"add by src alpha", AddPixelBySrcAlpha, 0xFF000000, 0x80FFFFFF, 255, 0xFF808080},
  };
  for (const auto& c : cases) {
    uint32_t p = c.pixel;
    c.op(&p, c.colour, c.parameter);
    EXPECT_EQ(p, c.want) << c.name << std::hex << " got " << p;
  }
}

TEST(PixelOperators, BlendPixelOverOntoTransparentGivesExactSource) {
  // On alpha 0 the new alpha is c itself and the weight is c × 255 / c = 255, so the colour
  // arrives unmixed. The loop starts at 1 because coverage 0 leaves the pixel alone.
  for (int c = 1; c < 256; ++c) {
    uint32_t p = 0x00000000;
    BlendPixelOver(&p, 0xFF8040C0, c);
    ASSERT_EQ(p, (static_cast<uint32_t>(c) << 24) | 0x8040C0) << c;
  }
}

TEST(PixelOperators, BlendPixelOverIsItsFormulaForEveryAlphaAndCoverage) {
  // The colour weight (c × 255) / new alpha comes from a table.
  for (uint32_t a = 0; a < 256; ++a)
    for (uint32_t c = 0; c < 256; ++c)
      for (uint32_t d : {0u, 77u, 255u}) {
        const uint32_t before = (a << 24) | d | ((255 - d) << 8) | (d << 16);
        uint32_t p = before;
        BlendPixelOver(&p, 0x12C0407Fu, static_cast<int32_t>(c));
        uint32_t q = before;
        // Coverage 255 replaces the colour and makes the pixel opaque. The source's own alpha,
        // 0x12, plays no part in any branch.
        if (c == 255) {
          q = 0xFFC0407Fu;
        } else if (c != 0 && a == 255) {
          BlendPixel(&q, 0x12C0407Fu, static_cast<int32_t>(c));
        } else if (c != 0) {
          // Here c is at least 1, so a2 is at least 1 and the division below cannot be by zero. a2
          // is also never less than c, which keeps the weight within 255.
          const uint32_t a2 = a + c * (255 - a) / 255;
          q = (q & 0x00FFFFFFu) | (a2 << 24);
          BlendPixel(&q, 0x12C0407Fu, static_cast<int32_t>(c * 255 / a2));
        }
        ASSERT_EQ(p, q) << a << " " << c << " " << d;
      }
}

TEST(PixelOperators, NoOperatorTouchesAlphaExceptTheAlphaWriters) {
  const PixelRoutine keepAlpha[] = {BlendPixel, BlendPixelByTable, MultiplyPixelOp, AddPixelOp,
                                    SubtractPixelOp, BlendPixelBySrcAlpha, MultiplyPixelBySrcAlpha,
                                    AddPixelBySrcAlpha, SubtractPixelBySrcAlpha};
  for (PixelRoutine op : keepAlpha)
    for (int o : {1, 100, 254, 255}) {
      uint32_t p = 0x5A123456;
      // The source alpha of 0xFF keeps the routines that weight by source alpha from dropping out
      // early, and it differs from 0x5A, so a copied alpha would be noticed.
      op(&p, 0xFFEDCBA9, o);
      EXPECT_EQ(p >> 24, 0x5Au);
    }
}

TEST(RandomThreshold, DrawsFromItsOwnCopy) {
  TRandomGen g;
  InitRandom(g, 1234, 0, 255);
  // The counter is static so that the lambda needs no capture and converts to a plain routine
  // pointer.
  static int calls;
  calls = 0;
  auto count = [](uint32_t*, uint32_t, int32_t) { ++calls; };

  TRandomOp op{count, g, 255};
  uint32_t p = 0;
  for (int i = 0; i < 1000; ++i) op.Apply(&p, 0x00FFFFFF, 0);  // colour alpha 0
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(g.Count, 0u) << "the caller's generator is not advanced";
  // A number is drawn for every Apply, even when the pixel is then skipped.
  EXPECT_EQ(op.Generator.Count, 1000u);

  // g was never advanced, so this copy starts at the beginning of the sequence again. With the
  // fixed seed the count is the same on every run, and the bounds leave room around the expected
  // 5020.
  op = TRandomOp{count, g, 128};
  for (int i = 0; i < 10000; ++i) op.Apply(&p, 0xFF000000, 0);
  // threshold 128 of 0..254: about half the pixels are drawn.
  EXPECT_GT(calls, 4500);
  EXPECT_LT(calls, 5600);
}

TEST(ChannelWrite, MaxWriteOnlyRaisesTheByteToCoverageTimesValue) {
  struct Case {
    uint8_t before;
    uint32_t value;
    int32_t coverage;
    uint8_t after;
  } cases[] = {
      {0, 255, 255, 255}, {0, 255, 100, 100}, {0, 128, 128, 64},  // 128 × 128 / 255
      {100, 255, 99, 100},                                         // a weaker dab leaves it
      {100, 255, 101, 101}, {200, 0, 255, 200}, {0, 255, 0, 0},
      {7, 255, 0x1FF, 255},  // only the coverage byte counts
  };
  for (const Case& c : cases) {
    uint8_t b = c.before;
    // Going through a ChannelWriteRoutine variable also checks that the signature fits that type.
    ChannelWriteRoutine write = ChannelMaxWrite;
    write(&b, c.value, c.coverage);
    EXPECT_EQ(b, c.after) << int(c.before) << " " << c.value << " " << c.coverage;
  }
}

TEST(PixelOperators, AlphaEraseLowersOnlyTheAlphaByCoverage) {
  struct Case {
    uint32_t before;
    int32_t coverage;
    uint32_t after;
  } cases[] = {
      {0xFF102030, 255, 0x00102030},  // full coverage on opaque: alpha 0, colour kept
      {0xFF102030, 128, 0x7F102030},  // 255 − 255 × 128 / 255
      {0x80102030, 64, 0x60102030},   // 128 − 128 × 64 / 255 = 128 − 32
      {0x80102030, 0, 0x80102030},
      {0x00102030, 255, 0x00102030},
  };
  for (const Case& c : cases) {
    uint32_t p = c.before;
    // The white colour argument must leave no trace: only the alpha is lowered, by alpha ×
    // coverage / 255.
    AlphaErasePixel(&p, 0xFFFFFFFF, c.coverage);
    EXPECT_EQ(p, c.after) << std::hex << c.before << " " << c.coverage;
  }
}

TEST(PixelOperators, BlendPixelIsTheChannelFormulaForEveryByteTriple) {
  // Every source byte, destination byte and opacity, in all three channels
  // at once (the channels are computed in shared lanes).
  for (uint32_t o = 0; o < 256; ++o)
    for (uint32_t s = 0; s < 256; ++s)
      for (uint32_t d = 0; d < 256; ++d) {
        // The three channels get different bytes, so a carry from one lane into its neighbour
        // would show. No sum exceeds 255 × 255 = 65025, which fits 16 bits. The alphas 0x5A and
        // 0xA5 are bitwise opposites, so any source alpha leaking in would be seen.
        uint32_t p = 0x5A000000u | d | ((255 - d) << 8) | (d << 16);
        BlendPixel(&p, 0xA5000000u | s | ((255 - s) << 8) | ((s ^ 0x55) << 16), static_cast<int32_t>(o));
        const uint32_t b = o ? (s * o + d * (255 - o)) / 255 : d;
        const uint32_t g = o ? ((255 - s) * o + (255 - d) * (255 - o)) / 255 : 255 - d;
        const uint32_t r = o ? ((s ^ 0x55) * o + d * (255 - o)) / 255 : d;
        ASSERT_EQ(p, 0x5A000000u | b | (g << 8) | (r << 16)) << s << " " << d << " " << o;
      }
}
