// The levels and threshold dialogs' histogram, counted when they open: a
// 4096² layer of varied colours and alphas under a feathered mask (a soft
// edge of 512 pixels around a disc), one thread.
//
//   Histogram/Count/feathered: CHistogram::SetSource over the whole layer
//     (the mask's rows read, four arrays weighted by coverage × alpha, the
//     statistics and the picture drawn).
//   OpenCV/calcHist/feathered_bgr: cv::calcHist of the same pixels' blue,
//     green and red channels (three 256-bin histograms) under the mask as a
//     flat 8-bit image. Goal: the count at least 0.5× OpenCV's speed.
#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <memory>

#include "document/mask.h"
#include "raster/blockvch.h"
#include "raster/dib.h"
#include "model/histogram.h"

namespace {

using namespace kp;

constexpr int32_t kHistogramSide = 4096;

struct HistogramLayer {
  std::unique_ptr<TMTC> pixels;
  std::unique_ptr<CMaskData> mask;
  cv::Mat flatMask;
  bool ok = false;

  HistogramLayer() {
    pixels = std::make_unique<TMTC>(kHistogramSide, kHistogramSide);
    mask = std::make_unique<CMaskData>(0, kHistogramSide, kHistogramSide);
    if (!pixels->IsValid() || !mask->HasMask()) return;
    flatMask = cv::Mat(kHistogramSide, kHistogramSide, CV_8UC1);
    const double centre = kHistogramSide / 2.0, inner = 1200, feather = 512;
    for (int32_t y = 0; y < kHistogramSide; ++y) {
      uint32_t* row = PixelAddress32(*pixels, 0, y);
      uint8_t* m = flatMask.ptr<uint8_t>(y);
      for (int32_t x = 0; x < kHistogramSide; ++x) {
        const uint32_t alpha = 128 + ((x ^ y) & 127);
        row[x] = alpha << 24 | (uint32_t(x * 7 + y) & 0xFF) << 16 | (uint32_t(x ^ y) & 0xFF) << 8 |
                 (uint32_t(y * 3 + x) & 0xFF);
        const double d = std::hypot(x - centre, y - centre);
        const double t = std::clamp((inner + feather - d) / feather, 0.0, 1.0);
        m[x] = static_cast<uint8_t>(std::nearbyint(t * 255));
        if (m[x]) mask->Channel->SetPixel(x, y, m[x]);
      }
    }
    ok = true;
  }

  // The same pixels as a flat BGRA image, without a copy.
  cv::Mat Bgra() const {
    const size_t step = static_cast<size_t>(pixels->RowOffsets[1] - pixels->RowOffsets[0]);
    return cv::Mat(kHistogramSide, kHistogramSide, CV_8UC4, PixelAddress32(*pixels, 0, 0), step);
  }
};

HistogramLayer& Layer() {
  static HistogramLayer layer;
  return layer;
}

void BM_HistogramCount(benchmark::State& state) {
  HistogramLayer& layer = Layer();
  if (!layer.ok) {
    state.SkipWithError("no layer");
    return;
  }
  CHistogram histogram;
  for (auto _ : state) {
    const bool counted =
        histogram.SetSource(layer.pixels.get(), {0, 0}, {0, 0, kHistogramSide, kHistogramSide}, layer.mask.get());
    benchmark::DoNotOptimize(counted);
    benchmark::DoNotOptimize(histogram.Total());
  }
  state.counters["Mpx/s"] = benchmark::Counter(double(kHistogramSide) * kHistogramSide * state.iterations() / 1e6,
                                               benchmark::Counter::kIsRate);
}
BENCHMARK(BM_HistogramCount)->Name("Histogram/Count/feathered")->Unit(benchmark::kMillisecond);

void BM_OpenCVCalcHist(benchmark::State& state) {
  HistogramLayer& layer = Layer();
  if (!layer.ok) {
    state.SkipWithError("no layer");
    return;
  }
  cv::setNumThreads(1);
  const cv::Mat bgra = layer.Bgra();
  const int size = 256;
  const float range[] = {0, 256};
  const float* ranges[] = {range};
  cv::Mat hist[3];
  for (auto _ : state) {
    for (int c = 0; c < 3; ++c) cv::calcHist(&bgra, 1, &c, layer.flatMask, hist[c], 1, &size, ranges);
    benchmark::DoNotOptimize(hist[2].data);
  }
  cv::setNumThreads(-1);
  state.counters["Mpx/s"] = benchmark::Counter(double(kHistogramSide) * kHistogramSide * state.iterations() / 1e6,
                                               benchmark::Counter::kIsRate);
}
BENCHMARK(BM_OpenCVCalcHist)->Name("OpenCV/calcHist/feathered_bgr")->Unit(benchmark::kMillisecond);

}  // namespace
