// The layer-options dialog's preview of a 10000² layer block whose tiles
// are half uniform (every other tile has no memory), one thread:
//
//   LayerOptionPreview/half_uniform: DrawLayerPreview into the 112² box
//     (area averaging into 108², checker, frames, canvas outline), beside
//   OpenCV/resize_area_108: cv::resize with INTER_AREA of a flat 10000²
//     image of the same pixels into 108². Goal: the preview at least 1×
//     OpenCV's speed.
#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <memory>

#include "raster/blockvmtc.h"
#include "kit/memory_graphic.h"
#include "model/layer_dialogs.h"

namespace {

using namespace kp;

constexpr int32_t kPreviewBlockSide = 10000;
constexpr uint32_t kPreviewUniform = 0xFF336699;

uint32_t PreviewPattern(int32_t x, int32_t y) {
  return 0xFF000000u | (uint32_t(x * 5 + y) & 0xFF) | (uint32_t(x ^ y) & 0xFF) << 8 | (uint32_t(y * 3) & 0xFF) << 16;
}

// Tiles with memory where column + row is even.
bool TileHasPixels(int32_t x, int32_t y) {
  return (((x >> kLayerTileShift) + (y >> kLayerTileShift)) & 1) == 0;
}

struct PreviewBlock {
  std::unique_ptr<CBlockVMTC> block;
  cv::Mat flat;
  bool ok = false;

  PreviewBlock() {
    block = std::make_unique<CBlockVMTC>(kPreviewBlockSide, kPreviewBlockSide);
    if (!block->IsValid() || !block->Fill(kPreviewUniform)) return;
    flat.create(kPreviewBlockSide, kPreviewBlockSide, CV_8UC4);
    CBlockImage::TOperation operation(*block);
    for (int32_t y = 0; y < kPreviewBlockSide; ++y) {
      auto* row = flat.ptr<uint32_t>(y);
      for (int32_t x = 0; x < kPreviewBlockSide; ++x) {
        if (TileHasPixels(x, y)) {
          const uint32_t v = PreviewPattern(x, y);
          *block->PixelPtr(x, y) = v;
          row[x] = v;
        } else {
          row[x] = kPreviewUniform;
        }
      }
    }
    ok = true;
  }
};

PreviewBlock& PreviewData() {
  static PreviewBlock data;
  return data;
}

void BM_LayerOptionPreview(benchmark::State& state) {
  PreviewBlock& d = PreviewData();
  if (!d.ok) {
    state.SkipWithError("the block could not be made");
    return;
  }
  TMemoryGraphic surface(TRasterSize{kLayerPreviewSize, kLayerPreviewSize});
  for (auto _ : state) {
    const bool drawn = DrawLayerPreview(surface, *d.block, {0, 0, 8000, 6000});
    benchmark::DoNotOptimize(drawn);
    benchmark::DoNotOptimize(surface.Bits());
  }
}
BENCHMARK(BM_LayerOptionPreview)->Name("LayerOptionPreview/half_uniform")->Unit(benchmark::kMillisecond);

void BM_OpenCvResizeArea(benchmark::State& state) {
  PreviewBlock& d = PreviewData();
  if (!d.ok) {
    state.SkipWithError("the block could not be made");
    return;
  }
  cv::setNumThreads(1);
  cv::Mat out;
  for (auto _ : state) {
    cv::resize(d.flat, out, cv::Size(kLayerPreviewSize - 4, kLayerPreviewSize - 4), 0, 0, cv::INTER_AREA);
    benchmark::DoNotOptimize(out.data);
  }
}
BENCHMARK(BM_OpenCvResizeArea)->Name("OpenCV/resize_area_108")->Unit(benchmark::kMillisecond);

}  // namespace
