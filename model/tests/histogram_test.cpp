// The histogram's counting (coverage × alpha weights, the empty arrays, the
// exact sums of a large flat layer) and its picture against reference
// rasters.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <memory>
#include <vector>

#include "document/mask.h"
#include "raster/dib.h"
#include "kit/ui_colors.h"
#include "model/histogram.h"

namespace kp {
namespace {

// A raster of w × h pixels given row by row.
std::unique_ptr<TMTC> RasterOf(int32_t w, int32_t h, const std::vector<uint32_t>& pixels) {
  auto r = std::make_unique<TMTC>(w, h);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) *PixelAddress32(*r, x, y) = pixels[static_cast<size_t>(y * w + x)];
  return r;
}

std::unique_ptr<CMaskData> MaskOf(int32_t w, int32_t h, const std::vector<uint8_t>& values) {
  auto mask = std::make_unique<CMaskData>(0, w, h);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) mask->Channel->SetPixel(x, y, values[static_cast<size_t>(y * w + x)]);
  return mask;
}

// The picture with nothing drawn: white inside the frame.
std::vector<uint32_t> EmptyPicture() {
  const TUIColors& c = UIColors();
  std::vector<uint32_t> v(CHistogram::kWidth * CHistogram::kHeight, 0xFFFFFFFFu);
  for (int32_t y = 0; y < CHistogram::kHeight; ++y)
    for (int32_t x = 0; x < CHistogram::kWidth; ++x) {
      // The right edge is whole; the left edge takes the bottom-left corner.
      const bool right = x == CHistogram::kWidth - 1, bottom = y == CHistogram::kHeight - 1;
      if (right || (bottom && x != 0))
        v[y * CHistogram::kWidth + x] = c.BtnHighlight;
      else if (x == 0 || y == 0)
        v[y * CHistogram::kWidth + x] = c.BtnShadow;
    }
  return v;
}

// A column of bin `bin` filled from row top + 1 to row 100.
void Column(std::vector<uint32_t>& picture, int32_t bin, int32_t top, uint32_t colour) {
  for (int32_t y = top + 1; y <= 100; ++y) picture[y * CHistogram::kWidth + bin + 1] = colour;
}

// The picture's pixels; "" when they equal the expected ones, else where
// the first one differs.
std::string DifferenceFrom(const CHistogram& h, const std::vector<uint32_t>& expected) {
  const TMemoryGraphic& g = h.Picture();
  for (int32_t i = 0; i < g.Width() * g.Height(); ++i)
    if (g.Bits()[i] != expected[static_cast<size_t>(i)]) {
      char text[96];
      std::snprintf(text, sizeof text, "(%d, %d): %08X, expected %08X", i % g.Width(), i / g.Width(), g.Bits()[i],
                    expected[static_cast<size_t>(i)]);
      return text;
    }
  return "";
}

TEST(Histogram, WeighsEachPixelByCoverageTimesAlpha) {
  // Opaque, half transparent, half covered, both, transparent, uncovered,
  // white; the last column lies outside the source.
  const auto source = RasterOf(4, 2,
                               {0xFF102030u, 0x80102030u, 0xFF102030u, 0x80FF0000u,  //
                                0x00FFFFFFu, 0xFF000000u, 0xFFFFFFFFu, 0xFF000000u});
  const auto mask = MaskOf(4, 2, {255, 255, 128, 128, 255, 0, 255, 255});
  CHistogram h;
  ASSERT_TRUE(h.SetSource(source.get(), {0, 0}, {0, 0, 3, 2}, mask.get()));
  const double half = 128.0 * 255 / 65025;
  EXPECT_DOUBLE_EQ(h.Bin(haRed, 0x10), 1 + 2 * half);
  EXPECT_DOUBLE_EQ(h.Bin(haGreen, 0x20), 1 + 2 * half);
  EXPECT_DOUBLE_EQ(h.Bin(haBlue, 0x30), 1 + 2 * half);
  EXPECT_DOUBLE_EQ(h.Bin(haGray, 29), 1 + 2 * half);
  EXPECT_DOUBLE_EQ(h.Bin(haGray, 255), 1);
  EXPECT_DOUBLE_EQ(h.Bin(haRed, 0), 0) << "transparent and uncovered pixels weigh nothing";
  EXPECT_DOUBLE_EQ(h.Total(), 2 + 2 * half);
  EXPECT_EQ(h.Stats(haRed).Count, 2);
  EXPECT_EQ(h.Lowest(haRed), 0x10);
  EXPECT_EQ(h.Highest(haRed), 255);
  EXPECT_DOUBLE_EQ(h.Stats(haGray).Maximum, 1 + 2 * half);

  // The rectangle is cut to the source; the corner pixel counts.
  ASSERT_TRUE(h.SetSource(source.get(), {0, 0}, {3, 0, 9, 9}, mask.get()));
  EXPECT_DOUBLE_EQ(h.Total(), (128.0 * 128 + 65025) / 65025);
  EXPECT_DOUBLE_EQ(h.Bin(haRed, 255), 128.0 * 128 / 65025);

  // The canvas window: block x 1 is canvas x 0.
  ASSERT_TRUE(h.SetSource(source.get(), {1, 0}, {0, 0, 2, 1}, mask.get()));
  EXPECT_DOUBLE_EQ(h.Total(), half) << "block x 0 lies left of the mask";

  // Without a selection every pixel is fully covered.
  const CMaskData none(0);
  ASSERT_TRUE(h.SetSource(source.get(), {0, 0}, {0, 0, 4, 1}, &none));
  EXPECT_DOUBLE_EQ(h.Total(), 2 + 2 * half);
}

TEST(Histogram, RefusesWhatCannotBeCounted) {
  const auto source = RasterOf(2, 1, {0xFF000000u, 0xFF000000u});
  const CMaskData none(0);
  CHistogram h;
  EXPECT_FALSE(h.SetSource(nullptr, {0, 0}, {0, 0, 2, 1}, &none));
  EXPECT_FALSE(h.SetSource(source.get(), {0, 0}, {0, 0, 2, 1}, nullptr));
  EXPECT_FALSE(h.SetSource(source.get(), {0, 0}, {1, 0, 1, 1}, &none));
  EXPECT_EQ(h.Lowest(haGray), 0) << "the opening state";
  EXPECT_EQ(h.Highest(haGray), 255);
  EXPECT_EQ(DifferenceFrom(h, EmptyPicture()), "");
}

TEST(Histogram, TransparentLayerLeavesEveryArrayEmpty) {
  const auto source = RasterOf(2, 1, {0x00808080u, 0x00FFFFFFu});
  const CMaskData none(0);
  CHistogram h;
  ASSERT_TRUE(h.SetSource(source.get(), {0, 0}, {0, 0, 2, 1}, &none));
  for (int32_t a = haRed; a <= haGray; ++a) {
    EXPECT_EQ(h.Lowest(a), 255);
    EXPECT_EQ(h.Highest(a), 0);
    EXPECT_EQ(h.Stats(a).Count, 0);
  }
  for (int32_t mode = 0; mode <= 4; ++mode) {
    h.SetChannel(mode);
    EXPECT_EQ(DifferenceFrom(h, EmptyPicture()), "") << mode;
  }
}

TEST(Histogram, PicturesOfModesZeroAndFourFollowTheScaleRule) {
  // Grey 0 a hundred times, then one pixel each of grey 1..9: total 109 over
  // 10 bins, so the scale is 109 × 4 / 10 = 43.6 and bin 0 is cut at the top.
  // Then pure red (bin 255 of red, 0 of green and blue) and a grey 200 pixel.
  std::vector<uint32_t> pixels(100, 0xFF000000u);
  for (uint32_t g = 1; g <= 9; ++g) pixels.push_back(0xFF000000u | g * 0x010101u);
  const auto grey = RasterOf(109, 1, pixels);
  const CMaskData none(0);
  CHistogram h;
  ASSERT_TRUE(h.SetSource(grey.get(), {0, 0}, {0, 0, 109, 1}, &none));
  h.SetChannel(CHistogram::kModeGray);
  std::vector<uint32_t> expected = EmptyPicture();
  Column(expected, 0, 0, 0xFF000000u);
  // 100 − 100 / 43.6 = 97.7: rows 99 and 100.
  for (int32_t bin = 1; bin <= 9; ++bin) Column(expected, bin, 98, 0xFF000000u);
  EXPECT_EQ(DifferenceFrom(h, expected), "");

  // Mode 0: red, green and blue multiplied where they meet.
  const auto colours = RasterOf(2, 1, {0xFFFF0000u, 0xFFC8C8C8u});
  ASSERT_TRUE(h.SetSource(colours.get(), {0, 0}, {0, 0, 2, 1}, &none));
  h.SetChannel(CHistogram::kModeRGB);
  // Each array: two bins of 1, total 2: the scale is the maximum, 1.
  expected = EmptyPicture();
  Column(expected, 255, 0, 0xFFCC5555u);  // red alone
  Column(expected, 0, 0, 0xFF1C4444u);     // green over blue: 85·85, 204·85, 85·204
  Column(expected, 200, 0, 0xFF161616u);   // all three
  EXPECT_EQ(DifferenceFrom(h, expected), "");
}

TEST(Histogram, LargeFlatLayerCountsEveryPixel) {
  auto flat = std::make_unique<TMTC>(6000, 6000);
  TMTC& source = *flat;
  ASSERT_TRUE(source.IsValid());
  for (int32_t y = 0; y < source.Height; ++y) {
    uint32_t* row = PixelAddress32(source, 0, y);
    std::fill(row, row + source.Width, 0xFF808080u);
  }
  const CMaskData none(0);
  CHistogram h;
  ASSERT_TRUE(h.SetSource(&source, {0, 0}, {0, 0, 6000, 6000}, &none));
  EXPECT_EQ(h.Bin(haGray, 128), 36000000.0);
  EXPECT_EQ(h.Bin(haRed, 128), 36000000.0);
  EXPECT_EQ(h.Total(), 36000000.0);
  EXPECT_EQ(h.Stats(haGray).Count, 1);
  // One bin: scale min(4 × total, maximum) = maximum, a full column.
  h.SetChannel(CHistogram::kModeGray);
  EXPECT_EQ(h.Picture().GetPixel(129, 1), 0xFF000000u);
  EXPECT_EQ(h.Picture().GetPixel(128, 100), 0xFFFFFFFFu);
}

}  // namespace
}  // namespace kp
