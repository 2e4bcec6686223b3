#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "filters/samplers.h"

using namespace kp;

namespace {

// A raster of the pixels, row by row.
std::unique_ptr<TMTC> Rows(std::vector<uint32_t> pixels, int32_t height = 1) {
  const int32_t width = static_cast<int32_t>(pixels.size()) / height;
  auto image = std::make_unique<TMTC>(width, height);
  for (int32_t i = 0; i < width * height; ++i) *PixelAddress32(*image, i % width, i / width) = pixels[i];
  return image;
}

using Sampler = uint32_t (*)(const TMTC&, uint32_t, uint32_t);

struct Named {
  const char* name;
  Sampler sample;
  bool saturates;
};

uint32_t TwoAsOne(const TMTC& image, uint32_t x, uint32_t y) { return SampleBilinear2(image, x, y, x, y); }
uint32_t TwoAsOneSat(const TMTC& image, uint32_t x, uint32_t y) { return SampleBilinear2Sat(image, x, y, x, y); }

const Named kSamplers[] = {
    {"clamp", SampleBilinearClamp, false},    {"clamp sat", SampleBilinearClampSat, true},
    {"wrap", SampleBilinearWrap, false},      {"wrap sat", SampleBilinearWrapSat, true},
    {"wrap2n", SampleBilinearWrap2n, false},  {"wrap2n sat", SampleBilinearWrap2nSat, true},
    {"two", TwoAsOne, false},                 {"two sat", TwoAsOneSat, true},
};

}  // namespace

TEST(Samplers, WhatEverySamplerShares) {
  const auto opaque = Rows({0xFF102030, 0xFF405060, 0xFF708090, 0xFFA0B0C0}, 2);
  const auto clear = Rows({0x00102030, 0x00405060, 0x00708090, 0x00A0B0C0}, 2);
  // Alpha 1 everywhere: the colour quotient rises about 127 above the mean
  // (255 + 127 = 382), which the plain samplers keep the low byte of.
  const auto faint = Rows({0x01FFFFFF, 0x01FFFFFF, 0x01FFFFFF, 0x01FFFFFF}, 2);
  for (const Named& s : kSamplers) {
    SCOPED_TRACE(s.name);
    EXPECT_EQ(s.sample(*opaque, 0x10000, 0x10000), 0xFFA0B0C0u);  // on a pixel: the pixel
    EXPECT_EQ(s.sample(*opaque, 0, 0), 0xFF102030u);
    EXPECT_EQ(s.sample(*clear, 0x8000, 0x8000), kNoSampleColor);  // no division by 0
    EXPECT_EQ(s.sample(*faint, 0, 0), s.saturates ? 0x01FFFFFFu : 0x017E7E7Eu);
  }
}

TEST(Samplers, HalfFractionWeighsTheRightTapMore) {
  // 0x8000 becomes 2049 of 4096: the right tap wins the tie, so mirrored
  // pairs do not give the same colour.
  const auto blackBlue = Rows({0xFF000000, 0xFF0000FF});
  const auto blueBlack = Rows({0xFF0000FF, 0xFF000000});
  EXPECT_EQ(SampleBilinearClamp(*blackBlue, 0x8000, 0), 0xFF000080u);
  EXPECT_EQ(SampleBilinearClamp(*blueBlack, 0x8000, 0), 0xFF00007Fu);
  // Just below the half the left tap wins.
  EXPECT_EQ(SampleBilinearClamp(*blackBlue, 0x7FFF, 0), 0xFF00007Fu);
}

TEST(Samplers, EdgeRulesAtTheLastColumn) {
  const uint32_t p0 = 0xFF112233, p1 = 0xFF445566, p2 = 0xFF778899, p3 = 0xFFAABBCC;
  const auto three = Rows({p0, p1, p2});
  const auto four = Rows({p0, p1, p2, p3});
  const uint32_t x = (2 << 16) + 0x8000;
  // Clamp samples the last column twice.
  EXPECT_EQ(SampleBilinearClamp(*three, x, 0), p2);
  // Wrap takes column 0 as the neighbour: as the pair (p2, p0).
  EXPECT_EQ(SampleBilinearWrap(*three, x, 0), SampleBilinearClamp(*Rows({p2, p0}), 0x8000, 0));
  // The power-of-two rule masks with width − 1: on 4 it wraps like Wrap, on
  // 3 (not a power of two) it stays on column 2.
  EXPECT_EQ(SampleBilinearWrap2n(*four, x + 0x10000, 0), SampleBilinearWrap(*four, x + 0x10000, 0));
  EXPECT_EQ(SampleBilinearWrap2n(*three, x, 0), p2);
}

TEST(Samplers, TwoPointDropsTheLowBitOfEachHalvedWeight) {
  // The same point twice is not the one-point sample: the odd weights of
  // (0x1010, 0x1010) lose their low bit, and the alpha sum falls below the
  // rounding step.
  const auto image = Rows({0xFF000000, 0xFF000000, 0xFF000000, 0x80FFFFFF}, 2);
  EXPECT_EQ(SampleBilinearClamp(*image, 0x1010, 0x1010), 0xFF010101u);
  EXPECT_EQ(SampleBilinear2(*image, 0x1010, 0x1010, 0x1010, 0x1010), 0xFE010101u);
  // Two different points: the alpha-weighted mean of the two samples.
  const auto pair = Rows({0xFF000000, 0xFFFFFFFF});
  EXPECT_EQ(SampleBilinear2(*pair, 0, 0, 0x10000, 0), 0xFF808080u);
}

TEST(Samplers, CoordinatesOutsideStayInsideExactlySizedRasters) {
  // Rasters of exactly their pixels (the guarded allocator gives the size
  // asked): any read past them is a sanitizer finding.
  const uint32_t far[] = {0xFFFFFFFFu, 0x80000000u, 0x7FFFFFFFu};
  for (auto [w, h] : {std::pair{1, 1}, {1, 3}, {3, 1}, {2, 2}, {5, 3}, {4, 4}}) {
    TMTC image(w, h);
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) *PixelAddress32(image, x, y) = MakeBGRA(x * 40, y * 60, 99, 255 - x - y);
    std::vector<uint32_t> xs, ys;
    for (uint32_t v = 0; v < uint32_t(w + 3) << 16; v += 0x3331) xs.push_back(v);
    for (uint32_t v = 0; v < uint32_t(h + 3) << 16; v += 0x2F11) ys.push_back(v);
    xs.insert(xs.end(), std::begin(far), std::end(far));
    ys.insert(ys.end(), std::begin(far), std::end(far));
    for (uint32_t y : ys)
      for (uint32_t x : xs) {
        for (const Named& s : kSamplers) s.sample(image, x, y);
        SampleBilinear2(image, x, y, y, x);
        SampleBilinear2Sat(image, y, x, x, y);
      }
    // Far right on a row: the last column's pixel.
    EXPECT_EQ(SampleBilinearClamp(image, 0xFFFF0000u, 0), image.GetPixel(w - 1, 0));
  }
  TMTC empty;
  EXPECT_EQ(SampleBilinearWrap(empty, 0, 0), kNoSampleColor);
}

TEST(Samplers, FloatModPositive) {
  const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    double value, modulus;
    long double want;
  } cases[] = {
      {-1, 360, 359}, {720, 360, 0}, {359.5, 360, 359.5}, {-720, 360, 0}, {-0.25, 1, 0.75}, {7, 2.5, 2},
      // A modulus that is not above 0 or a value that is not finite gives 0.
      {5, 0, 0}, {5, -3, 0}, {nan, 360, 0}, {inf, 360, 0}, {-inf, 360, 0}, {5, nan, 0}, {5, inf, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(FloatModPositive(c.value, c.modulus), c.want) << c.value << " " << c.modulus;
}
