// The layer the filter routine benchmarks run on: a square tiled layer of
// smooth colours with noise and varied alpha, its work image and backup, a
// feathered elliptical mask over about 60 % of it, and the same pixels as
// one flat OpenCV image for the peers.
#pragma once

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>

#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "document/flow_image.h"
#include "document/layer.h"
#include "document/mask.h"
#include "filters/context.h"
#include "filters/filter_helpers.h"

namespace kp::bench {

// Smooth colours with some noise and varied alpha, as a painted layer.
inline uint32_t LayerPixel(int32_t x, int32_t y, int32_t side, TRandomGen& g) {
  const int32_t s = std::max(1, side / 256);
  const uint32_t n = NextRandom(g) & 0x1F;
  return MakeBGRA((x / s + n) & 255, (y / s + n) & 255, ((x + y) / (2 * s)) & 255, 128 + ((x ^ y) & 127));
}

struct Setup {
  int32_t side;
  std::unique_ptr<CLayerData> layer;
  std::unique_ptr<CMaskData> mask;
  CMaskData noMask{0};
  TFlowImage work{nullptr};
  std::unique_ptr<CBlockVMTC> backup;
  cv::Mat flat, out;
  double maskShare = 0;

  explicit Setup(int32_t s)
      : side(s), mask(std::make_unique<CMaskData>(0, s, s)), flat(s, s, CV_8UC4), out(s, s, CV_8UC4) {
    layer = std::make_unique<CLayerData>(0);
    layer->Init(side, side, RowIndex(TBlendRow::brStandard));
    TRandomGen g;
    InitRandom(g, 7, 0, 0xFFFFFFFFu);
    {
      CBlockImage::TOperation operation(*layer->Pixels);
      for (int32_t y = 0; y < side; ++y)
        for (int32_t x = 0; x < side; ++x) *layer->Pixels->PixelPtr(x, y) = LayerPixel(x, y, side, g);
    }
    work.Image.Resize(side, side);
    work.Channel.Resize(side, side);
    layer->Pixels->DrawTo(work.Image, 0, 0, 255, false);
    backup = CBlockVMTC::CreateCopy(*layer->Pixels);
    for (int32_t y = 0; y < side; ++y) std::memcpy(flat.ptr(y), PixelAddress32(work.Image, 0, y), size_t(side) * 4);

    // An ellipse with a feather of 300 / 4096 of the side, ~60 % of the
    // area non-zero.
    const double c = side / 2.0, rx = 0.48 * side, ry = 0.40 * side, feather = 300.0 * side / 4096;
    int64_t covered = 0;
    for (int32_t y = 0; y < side; ++y)
      for (int32_t x = 0; x < side; ++x) {
        const double dx = (x - c) / rx, dy = (y - c) / ry;
        const double inside = (1 - std::sqrt(dx * dx + dy * dy)) * std::min(rx, ry) / feather;
        const int32_t v = inside >= 1 ? 255 : (inside > 0 ? static_cast<int32_t>(255 * inside) : 0);
        if (v) {
          mask->Channel->SetPixel(x, y, static_cast<uint8_t>(v));
          ++covered;
        }
      }
    mask->Channel->CompactTiles();
    maskShare = static_cast<double>(covered) / (static_cast<double>(side) * side);
  }

  SFltContext Context(bool masked) {
    const CMaskData* m = masked ? mask.get() : &noMask;
    TRectLTRB affected;
    GetAffectedRect(*layer, m, affected);
    SFltContext c;
    BuildFltContext(c, *layer, m, work, backup.get(), affected, nullptr);
    return c;
  }
  void Restore() { layer->Pixels->CopyFrom(*backup); }
};

inline Setup& Shared(int32_t side) {
  static std::map<int32_t, std::unique_ptr<Setup>> setups;
  auto& s = setups[side];
  if (!s) s = std::make_unique<Setup>(side);
  return *s;
}

// One routine over the layer of the side, masked or not.
template <class Record>
inline void RunRoutine(benchmark::State& state, TFltRoutine routine, const Record& record, int32_t side) {
  const bool masked = state.range(0) != 0;
  Setup& s = Shared(side);
  SFltContext c = s.Context(masked);
  for (auto _ : state) {
    benchmark::DoNotOptimize(routine(c, &record, Record::kSize));
    state.PauseTiming();
    s.Restore();
    state.ResumeTiming();
  }
  state.SetLabel(masked ? "masked " + std::to_string(static_cast<int>(s.maskShare * 100 + 0.5)) + "%" : "unmasked");
  state.SetItemsProcessed(state.iterations() * int64_t{side} * side);
}

}  // namespace kp::bench
