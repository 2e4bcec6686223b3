// The filter routines on square tiled layers, beside OpenCV (single thread)
// on the same pixels as one flat 8-bit 4-channel image.
//
//   Routine/<name>/<side>/<masked>: one routine over the whole layer,
//     without a selection (coverage 255) or inside a feathered elliptical
//     mask covering about 60 % of it. The layer is put back from its backup
//     between iterations (outside the timing).
//   OpenCV/GaussianBlur/<σ × 10>: cv::GaussianBlur with the same σ and edge
//     replication (OpenCV picks its own kernel size from σ).
//   OpenCV/medianBlur/<side of the window>: cv::medianBlur.
//   NoisePreview: the noise routine on the bottom 1920 × 1080 of an 8000²
//     affected area (the draws above it are jumped over).
//
// The ratio to report is routine time / peer time for the same work.
#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <cstring>
#include <map>
#include <memory>

#include "document/flow_image.h"
#include "document/layer.h"
#include "document/mask.h"
#include "filters/adjust.h"
#include "filters/area_filters.h"
#include "filters/blur.h"
#include "filters/filter_helpers.h"
#include "filter_bench_layer.h"

namespace {

using namespace kp;
using namespace kp::bench;

void BM_Gauss(benchmark::State& state) {
  SFltGauss r;
  r.Radius = static_cast<float>(state.range(1)) / 10;
  RunRoutine(state, Flt4Gauss, r, 4096);
}

void BM_OpenCVGaussianBlur(benchmark::State& state) {
  cv::setNumThreads(1);
  Setup& s = Shared(4096);
  const double sigma = static_cast<double>(state.range(0)) / 10;
  for (auto _ : state) cv::GaussianBlur(s.flat, s.out, cv::Size(0, 0), sigma, sigma, cv::BORDER_REPLICATE);
  state.SetItemsProcessed(state.iterations() * int64_t{4096} * 4096);
}

void BM_HLSCurve(benchmark::State& state) {
  SFltHLS r;
  r.Hue = 40;
  r.Saturation = 30;
  r.Lightness = -20;
  RunRoutine(state, Flt4HLS, r, 4096);
}

void BM_Median(benchmark::State& state) {
  SFltMedian r;
  r.Radius = static_cast<uint8_t>(state.range(1));
  RunRoutine(state, Flt4Median, r, 2048);
}

void BM_OpenCVMedianBlur(benchmark::State& state) {
  cv::setNumThreads(1);
  Setup& s = Shared(2048);
  const int window = static_cast<int>(state.range(0));
  for (auto _ : state) cv::medianBlur(s.flat, s.out, window);
  state.SetItemsProcessed(state.iterations() * int64_t{2048} * 2048);
}

void BM_MotionBlur(benchmark::State& state) {
  SFltBlurMove r;
  r.Distance = 100;
  r.Angle = 30;
  r.AngleSingle = 30;
  r.Mode = static_cast<uint8_t>(state.range(1));
  RunRoutine(state, Flt4BlurMove, r, 2048);
}

void BM_ZoomBlur(benchmark::State& state) {
  SFltBlurZoom r;
  r.Amount = 100;
  RunRoutine(state, Flt4BlurZoom, r, 2048);
}

void BM_Halftone(benchmark::State& state) {
  SFltHalftone r;
  r.Dot = static_cast<int32_t>(state.range(1));
  r.RedAngle = 15;
  r.GreenAngle = 75;
  r.BlueAngle = 45;
  RunRoutine(state, Flt4Halftone, r, 2048);
}

// An 8000² layer of one colour (its tiles stay unallocated) with its work
// image; the noise previews the bottom 1920 × 1080.
void BM_NoisePreview(benchmark::State& state) {
  constexpr int32_t kSide = 8000;
  static CLayerData layer(0);
  static TFlowImage work{nullptr};
  static std::unique_ptr<CBlockVMTC> backup;
  static CMaskData noMask{0};
  if (!backup) {
    layer.Init(kSide, kSide, RowIndex(TBlendRow::brStandard));
    layer.Pixels->Fill(0xFF808080u);
    work.Image.Resize(kSide, kSide);
    work.Image.Fill(0xFF808080u);
    work.Channel.Resize(kSide, kSide);
    backup = CBlockVMTC::CreateCopy(*layer.Pixels);
  }
  const TRectLTRB affected{0, 0, kSide, kSide}, clip{kSide - 1920, kSide - 1080, kSide, kSide};
  SFltContext c;
  BuildFltContext(c, layer, &noMask, work, backup.get(), affected, &clip);
  SFltNoise r;
  r.Amount = 40;
  r.Seed = 12345;
  for (auto _ : state) {
    benchmark::DoNotOptimize(Flt4Noise(c, &r, SFltNoise::kSize));
    state.PauseTiming();
    layer.Pixels->CopyFrom(*backup);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * int64_t{1920} * 1080);
}

}  // namespace

BENCHMARK(BM_Gauss)->ArgNames({"masked", "sigma10"})->ArgsProduct({{0, 1}, {100, 5}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenCVGaussianBlur)->ArgName("sigma10")->Arg(100)->Arg(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HLSCurve)->ArgName("masked")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Median)->ArgNames({"masked", "radius"})->ArgsProduct({{0, 1}, {8, 100}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenCVMedianBlur)->ArgName("window")->Arg(17)->Arg(201)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MotionBlur)->ArgNames({"masked", "mode"})->ArgsProduct({{0, 1}, {0, 2}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZoomBlur)->ArgName("masked")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Halftone)->ArgNames({"masked", "dot"})->ArgsProduct({{0, 1}, {3, 8}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NoisePreview)->Unit(benchmark::kMillisecond);
