// The shared filter drivers on a 4096 × 4096 tiled layer, beside OpenCV
// (single thread) on the same pixels as one flat 8-bit 4-channel image.
//
//   FilterDriver/<driver>/<unmasked|masked>: one driver over the whole
//     layer, without a selection (coverage 255) or inside a feathered
//     elliptical mask covering about 60 % of it. The drivers write through
//     the coverage into the tiles; the work image is the source of the
//     convolutions.
//   OpenCV/<LUT|filter2D 3x3|filter2D 5x5>: cv::LUT with a four-channel
//     table, cv::filter2D with edge replication (the 3 × 3 sharpening
//     kernel; the 5 × 5 kernel divided by its divisor, plus the offset).
//
// The ratio to report is driver time / peer time for the same work.
#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <cstring>
#include <memory>

#include "document/flow_image.h"
#include "document/layer.h"
#include "document/mask.h"
#include "filters/drivers.h"
#include "filters/filter_helpers.h"

namespace {

using namespace kp;

constexpr int32_t kSide = 4096;

// Smooth colours with some noise and varied alpha, as a painted layer.
uint32_t LayerPixel(int32_t x, int32_t y, TRandomGen& g) {
  const uint32_t n = NextRandom(g) & 0x1F;
  return MakeBGRA((x / 16 + n) & 255, (y / 16 + n) & 255, ((x + y) / 32) & 255, 128 + ((x ^ y) & 127));
}

// A full 5 × 5 kernel (the binomial blur: no row or column compacts
// away), as the custom filter may record it, with its divisor and offset.
constexpr int32_t kBlur5[25] = {1, 4, 6, 4, 1, 4, 16, 24, 16, 4, 6, 24, 36, 24, 6, 4, 16, 24, 16, 4, 1, 4, 6, 4, 1};
constexpr int32_t kBlur5Divisor = 256, kBlur5Offset = 8;
constexpr int32_t kSharpen[9] = {-1, -1, -1, -1, 9, -1, -1, -1, -1};

struct Setup {
  std::unique_ptr<CLayerData> layer;
  std::unique_ptr<CMaskData> mask = std::make_unique<CMaskData>(0, kSide, kSide);
  CMaskData noMask{0};
  TFlowImage work{nullptr};
  std::unique_ptr<CBlockVMTC> backup;
  cv::Mat flat = cv::Mat(kSide, kSide, CV_8UC4), out = cv::Mat(kSide, kSide, CV_8UC4);
  double maskShare = 0;

  Setup() {
    layer = std::make_unique<CLayerData>(0);
    layer->Init(kSide, kSide, RowIndex(TBlendRow::brStandard));
    TRandomGen g;
    InitRandom(g, 7, 0, 0xFFFFFFFFu);
    CBlockImage::TOperation operation(*layer->Pixels);
    for (int32_t y = 0; y < kSide; ++y)
      for (int32_t x = 0; x < kSide; ++x) *layer->Pixels->PixelPtr(x, y) = LayerPixel(x, y, g);
    work.Image.Resize(kSide, kSide);
    work.Channel.Resize(kSide, kSide);
    layer->Pixels->DrawTo(work.Image, 0, 0, 255, false);
    backup = CBlockVMTC::CreateCopy(*layer->Pixels);
    for (int32_t y = 0; y < kSide; ++y) std::memcpy(flat.ptr(y), PixelAddress32(work.Image, 0, y), kSide * 4);

    // An ellipse with a 300-pixel feather, ~60 % of the area non-zero.
    const double cx = kSide / 2.0, cy = kSide / 2.0, rx = 0.48 * kSide, ry = 0.40 * kSide, feather = 300;
    int64_t covered = 0;
    for (int32_t y = 0; y < kSide; ++y)
      for (int32_t x = 0; x < kSide; ++x) {
        const double dx = (x - cx) / rx, dy = (y - cy) / ry;
        const double inside = (1 - std::sqrt(dx * dx + dy * dy)) * std::min(rx, ry) / feather;
        const int32_t v = inside >= 1 ? 255 : (inside > 0 ? static_cast<int32_t>(255 * inside) : 0);
        if (v) {
          mask->Channel->SetPixel(x, y, static_cast<uint8_t>(v));
          ++covered;
        }
      }
    mask->Channel->CompactTiles();
    maskShare = static_cast<double>(covered) / (double{kSide} * kSide);
  }

  SFltContext Context(bool masked) {
    const CMaskData* m = masked ? mask.get() : &noMask;
    TRectLTRB affected;
    GetAffectedRect(*layer, m, affected);
    SFltContext c;
    BuildFltContext(c, *layer, m, work, backup.get(), affected, nullptr);
    return c;
  }
};

Setup& Shared() {
  static Setup s;
  return s;
}

void Label(benchmark::State& state, bool masked) {
  state.SetLabel(masked ? "masked " + std::to_string(static_cast<int>(Shared().maskShare * 100 + 0.5)) + "%"
                        : "unmasked");
  state.SetItemsProcessed(state.iterations() * int64_t{kSide} * kSide);
}

void BM_ApplyChannelLut(benchmark::State& state) {
  const bool masked = state.range(0) != 0;
  SFltContext c = Shared().Context(masked);
  TChannelLut lut;
  for (uint32_t v = 0; v < 256; ++v) lut[v] = ((255 - v) * 0x010101u) | (v << 24);
  for (auto _ : state) benchmark::DoNotOptimize(ApplyChannelLut(c, lut, false));
  Label(state, masked);
}

void BM_ApplyColorTableAlpha(benchmark::State& state) {
  const bool masked = state.range(0) != 0;
  SFltContext c = Shared().Context(masked);
  TColorTable table;
  for (uint32_t v = 0; v < 256; ++v) table[v] = MakeBGRA(v, 255 - v, v / 2, 255 - v);
  for (auto _ : state) benchmark::DoNotOptimize(ApplyColorTableAlpha(c, table, false));
  Label(state, masked);
}

void BM_Convolve3x3(benchmark::State& state) {
  const bool masked = state.range(0) != 0;
  SFltContext c = Shared().Context(masked);
  for (auto _ : state) benchmark::DoNotOptimize(Convolve3x3(c, kSharpen, {-1, -1, 3, 3}, 0));
  Label(state, masked);
}

void BM_ConvolveKernel5x5(benchmark::State& state) {
  const bool masked = state.range(0) != 0;
  SFltContext c = Shared().Context(masked);
  for (auto _ : state)
    benchmark::DoNotOptimize(ConvolveKernel(c, kBlur5, {-2, -2, 5, 5}, kBlur5Offset, kBlur5Divisor));
  Label(state, masked);
}

void BM_OpenCVLut(benchmark::State& state) {
  cv::setNumThreads(1);
  Setup& s = Shared();
  cv::Mat lut(1, 256, CV_8UC4);
  for (int v = 0; v < 256; ++v) lut.at<cv::Vec4b>(0, v) = cv::Vec4b(255 - v, 255 - v, 255 - v, v);
  for (auto _ : state) cv::LUT(s.flat, lut, s.out);
  state.SetItemsProcessed(state.iterations() * int64_t{kSide} * kSide);
}

void BM_OpenCVFilter2D(benchmark::State& state) {
  cv::setNumThreads(1);
  Setup& s = Shared();
  const bool five = state.range(0) == 5;
  cv::Mat kernel(five ? 5 : 3, five ? 5 : 3, CV_32F);
  for (int i = 0; i < kernel.rows * kernel.cols; ++i)
    kernel.at<float>(i / kernel.cols, i % kernel.cols) =
        five ? static_cast<float>(kBlur5[i]) / kBlur5Divisor : static_cast<float>(kSharpen[i]);
  for (auto _ : state)
    cv::filter2D(s.flat, s.out, -1, kernel, cv::Point(-1, -1), five ? kBlur5Offset : 0, cv::BORDER_REPLICATE);
  state.SetLabel(five ? "5x5" : "3x3");
  state.SetItemsProcessed(state.iterations() * int64_t{kSide} * kSide);
}

}  // namespace

BENCHMARK(BM_ApplyChannelLut)->ArgName("masked")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ApplyColorTableAlpha)->ArgName("masked")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Convolve3x3)->ArgName("masked")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConvolveKernel5x5)->ArgName("masked")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenCVLut)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenCVFilter2D)->ArgName("side")->Arg(3)->Arg(5)->Unit(benchmark::kMillisecond);
