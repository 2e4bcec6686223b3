// The selection engines.
//
//   MaskExpand/<n>, MaskShrink/<n>: ExpandMaskChannel / ShrinkMaskChannel of
//     a 4000 × 4000 soft mask (a feathered ellipse over ~60 % of it, with
//     a grainy rim), read from the tiles, into a flat channel.
//   OpenCV/dilate/<n>, OpenCV/erode/<n>: cv::dilate / cv::erode (one thread)
//     of the same mask as a flat 8-bit image with the same octagon as the
//     structuring element, the outside counting as 0.
//   ColorMask/<colours>: CColorMask::Apply of 1, 16 or 256 colours (every
//     fourth subtracting) over a 4000 × 3000 tiled layer of painted-looking
//     colours.
//
// The ratio to report is peer time / our time at the same n.
#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "document/color_mask.h"
#include "document/layer.h"
#include "document/mask.h"
#include "document/mask_expand.h"
#include "raster/blockvmtc.h"
#include "raster/dib.h"
#include "raster/geometry.h"

namespace {

using namespace kp;

// Compares growing and shrinking a soft mask with OpenCV's dilate and erode, and times selecting
// by colour over a tiled image. The four mask benchmarks share one MaskSetup, built on first use,
// which holds the same pixels as a tiled mask and as a flat cv::Mat. Octagon turns the engine's
// own half heights into OpenCV's kernel, so both sides work with one shape. The colour benchmark
// keeps its own static image and builds a list of colour ranges for each count.
constexpr int32_t kMaskSide = 4000;

struct MaskSetup {
  std::unique_ptr<CMaskData> mask = std::make_unique<CMaskData>(0, kMaskSide, kMaskSide);
  cv::Mat flat = cv::Mat(kMaskSide, kMaskSide, CV_8UC1, cv::Scalar(0));
  cv::Mat out;

  MaskSetup() {
    TRandomGen g;
    InitRandom(g, 27, 0, 0xFFFFFFFFu);
    const double cx = kMaskSide / 2.0, cy = kMaskSide / 2.0, rx = 0.46 * kMaskSide,
                 ry = 0.40 * kMaskSide, feather = 300;
    for (int32_t y = 0; y < kMaskSide; ++y) {
      uint8_t* row = flat.ptr(y);
      for (int32_t x = 0; x < kMaskSide; ++x) {
        const double dx = (x - cx) / rx, dy = (y - cy) / ry;
        // Distance in from the rim as a share of the feather. min(rx, ry) is 1600, so at 0.90625
        // of the radius it is 0.09375 * 1600 / 300 = 0.5, and v is 127; full 255 is reached at
        // 0.8125 and inwards.
        const double inside = (1 - std::sqrt(dx * dx + dy * dy)) * std::min(rx, ry) / feather;
        int32_t v = inside >= 1 ? 255 : (inside > 0 ? static_cast<int32_t>(255 * inside) : 0);
        // Adds -16 to 15 to rim pixels only. The clamp to 1..254 keeps them partial, so the grain
        // makes no holes and no solid spots.
        if (v > 0 && v < 255) v = std::clamp<int32_t>(v + int32_t(NextRandom(g) & 31) - 16, 1, 254);
        row[x] = static_cast<uint8_t>(v);
      }
    }
    // The tiles are filled from the flat rows, so both engines get identical input.
    for (int32_t y = 0; y < kMaskSide; ++y) mask->Channel->WriteRow(0, y, kMaskSide, flat.ptr(y));
    mask->Channel->CompactTiles();
  }
};

MaskSetup& Masks() {
  static MaskSetup setup;
  return setup;
}

// Column j + n gets ones from -h to h around the middle row, h being that column's half height.
// The list must hold 2n + 1 heights, none above n; for n = 8 the kernel is 17 × 17.
cv::Mat Octagon(int32_t n) {
  const std::vector<int32_t> heights = OctagonHalfHeights(n);
  cv::Mat kernel(2 * n + 1, 2 * n + 1, CV_8UC1, cv::Scalar(0));
  for (int32_t j = -n; j <= n; ++j)
    for (int32_t k = -heights[size_t(j + n)]; k <= heights[size_t(j + n)]; ++k)
      kernel.at<uint8_t>(k + n, j + n) = 1;
  return kernel;
}

void SetRate(benchmark::State& state, int64_t pixels) {
  state.counters["Mpx/s"] = benchmark::Counter(double(pixels) * double(state.iterations()) / 1e6,
                                               benchmark::Counter::kIsRate);
}

void BM_MaskExpand(benchmark::State& state) {
  MaskSetup& s = Masks();
  const int32_t n = static_cast<int32_t>(state.range(0));
  for (auto _ : state) {
    // A new channel each pass, so any storage the call gives it is part of the time.
    TChannel result;
    TPoint offset;
    if (!ExpandMaskChannel(result, *s.mask, n, offset)) state.SkipWithError("expand failed");
    benchmark::DoNotOptimize(result.Bits);
  }
  SetRate(state, int64_t{kMaskSide} * kMaskSide);
}

void BM_MaskShrink(benchmark::State& state) {
  MaskSetup& s = Masks();
  const int32_t n = static_cast<int32_t>(state.range(0));
  for (auto _ : state) {
    TChannel result;
    TPoint offset;
    if (!ShrinkMaskChannel(result, *s.mask, n, offset)) state.SkipWithError("shrink failed");
    benchmark::DoNotOptimize(result.Bits);
  }
  SetRate(state, int64_t{kMaskSide} * kMaskSide);
}

void BM_OpenCVDilate(benchmark::State& state) {
  // A setting for the whole library, made here because either OpenCV benchmark may be run alone.
  cv::setNumThreads(1);
  MaskSetup& s = Masks();
  const cv::Mat kernel = Octagon(static_cast<int32_t>(state.range(0)));
  for (auto _ : state) {
    // The anchor -1, -1 means the kernel's centre. out keeps its size and type, so OpenCV reuses
    // its memory after the first pass.
    cv::dilate(s.flat, s.out, kernel, cv::Point(-1, -1), 1, cv::BORDER_CONSTANT, cv::Scalar(0));
    benchmark::DoNotOptimize(s.out.data);
  }
  SetRate(state, int64_t{kMaskSide} * kMaskSide);
}

void BM_OpenCVErode(benchmark::State& state) {
  cv::setNumThreads(1);
  MaskSetup& s = Masks();
  const cv::Mat kernel = Octagon(static_cast<int32_t>(state.range(0)));
  for (auto _ : state) {
    // The border value is given because erode's default would leave the outside out of the minimum
    // instead of counting it as 0.
    cv::erode(s.flat, s.out, kernel, cv::Point(-1, -1), 1, cv::BORDER_CONSTANT, cv::Scalar(0));
    benchmark::DoNotOptimize(s.out.data);
  }
  SetRate(state, int64_t{kMaskSide} * kMaskSide);
}

BENCHMARK(BM_MaskExpand)->Name("MaskExpand")->Arg(1)->Arg(8)->Arg(32)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenCVDilate)->Name("OpenCV/dilate")->Arg(1)->Arg(8)->Arg(32)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MaskShrink)->Name("MaskShrink")->Arg(1)->Arg(8)->Arg(32)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenCVErode)->Name("OpenCV/erode")->Arg(1)->Arg(8)->Arg(32)->Unit(benchmark::kMillisecond);

constexpr int32_t kImageW = 4000, kImageH = 3000;

void BM_ColorMask(benchmark::State& state) {
  // Static, so the runs with 1, 16 and 256 colours share one image and build it once.
  static std::unique_ptr<CBlockVMTC> image = [] {
    auto block = std::make_unique<CBlockVMTC>(kImageW, kImageH);
    TRandomGen g;
    InitRandom(g, 5, 0, 0xFFFFFFFFu);
    TMTC row(kImageW, 1);
    for (int32_t y = 0; y < kImageH; ++y) {
      for (int32_t x = 0; x < kImageW; ++x) {
        // Grain of 0 to 15 for red and green; blue stays smooth. At x = 1600, y = 0 with n = 5 the
        // pixel is red 105, green 5, blue 50.
        const uint32_t n = NextRandom(g) & 0x0F;
        *PixelAddress32(row, x, 0) = 0xFF000000u | ((x / 16 + n) & 255) << 16 |
                                     ((y / 16 + n) & 255) << 8 | (((x + y) / 32) & 255);
      }
      block->CopyFromTMTCRect(row, {0, y}, {0, 0, kImageW, 1}, 255);
    }
    return block;
  }();
  const int32_t count = static_cast<int32_t>(state.range(0));
  std::vector<TColorRangeEntry> list;
  TRandomGen g;
  // Restarted from the same constants for each count, so a shorter list is the beginning of a
  // longer one. A single colour has no subtracting entry; 16 have 4 and 256 have 64.
  InitRandom(g, 9, 0, 0xFFFFFFFFu);
  for (int32_t i = 0; i < count; ++i)
    list.push_back({0xFF000000u | (NextRandom(g) & 0xFFFFFF), uint8_t(i % 4 == 3 ? 0 : 1), 30});
  TChannel target(kImageW, kImageH);
  for (auto _ : state) {
    // Each pass starts from an empty selection, and the clearing is timed with it.
    target.Fill(0);
    CColorMask builder;
    // Setup comes first, and Apply is skipped if it fails.
    if (!builder.Setup({count, 0}, *image, {0, 0}, nullptr, target) ||
        !builder.Apply(list.data(), count))
      state.SkipWithError("apply failed");
    benchmark::DoNotOptimize(builder.SelectedCount);
  }
  // Counts the image once whatever the number of colours, so the rate shows what longer lists
  // cost.
  SetRate(state, int64_t{kImageW} * kImageH);
}

BENCHMARK(BM_ColorMask)->Name("ColorMask")->Arg(1)->Arg(16)->Arg(256)->Unit(benchmark::kMillisecond);

}  // namespace
