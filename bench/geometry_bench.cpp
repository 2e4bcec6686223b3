// The layer geometry beside OpenCV (one thread) on the same pixels as flat
// 8-bit four-channel images.
//
//   Geometry/RotateBilinear: RotateBlockBilinear of an 8000 × 8000 layer by
//     17 degrees into a new block of the turned size (the layer rotation's
//     size and centres); OpenCV/warpAffine: cv::warpAffine, bilinear,
//     constant border, into a new image of the same size.
//   Geometry/ResampleArea: 20 layers of 4000 × 3000 scaled by area to
//     6000 × 4500 one after another, each into a new block (ScaleBlockArea;
//     four different layers, each five times, to keep the memory down);
//     OpenCV/resizeArea: cv::resize with INTER_AREA of the same 20 images.
//   Geometry/ImageQuarterTurn: TPaper::TurnImageQuarter of a 4000 × 3000
//     document of four layers (every turned block made, then swapped in);
//     OpenCV/rotate90: cv::rotate of the four images.
//
// The ratio to report is peer time / our time (the goals are 0.25 for the
// rotation and 0.5 for the area resampling).
#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "document/commands/image_transform.h"
#include "document/document_builder.h"
#include "document/layer.h"
#include "document/layer_geometry.h"
#include "document/paper_handle.h"
#include "document/paper_state.h"
#include "raster/blockvmtc.h"
#include "raster/memory.h"
#include "raster/pixelops.h"

namespace {

using namespace kp;

// Smooth colours with some noise and varied alpha, as a painted layer.
uint32_t LayerPixel(int32_t x, int32_t y, uint32_t seed) {
  uint32_t n = (static_cast<uint32_t>(x) * 0x9E3779B1u) ^ (static_cast<uint32_t>(y) * 0x85EBCA77u) ^ seed;
  n = (n ^ (n >> 15)) & 0x1F;
  return MakeBGRA((x / 16 + n) & 255, (y / 16 + n) & 255, ((x + y) / 32 + seed) & 255,
                  128 + ((x ^ y) & 127));
}

// A block of the picture (every tile allocated).
void MakePicture(int32_t w, int32_t h, uint32_t seed, std::unique_ptr<CBlockVMTC>& block) {
  block = std::make_unique<CBlockVMTC>(w, h);
  for (int32_t i = 0; i < block->TileCount(); ++i) {
    TBlockTile& tile = block->TileAt(i);
    block->AllocTile(tile);
    const TRectXYWH r = block->TileVisibleRect(tile);
    for (int32_t y = r.y; y < r.y + r.h; ++y) {
      uint32_t* row = CBlockVMTC::TileRowPixels(tile, y);
      for (int32_t x = 0; x < r.w; ++x) row[x] = LayerPixel(r.x + x, y, seed);
    }
  }
  block->UpdateUsedArea();
}

// The same picture flat.
cv::Mat FlatPicture(int32_t w, int32_t h, uint32_t seed) {
  cv::Mat flat(h, w, CV_8UC4);
  for (int32_t y = 0; y < h; ++y) {
    uint32_t* row = flat.ptr<uint32_t>(y);
    for (int32_t x = 0; x < w; ++x) row[x] = LayerPixel(x, y, seed);
  }
  return flat;
}

// ---- rotation --------------------------------------------------------------------------------

constexpr int32_t kRotateSide = 8000;
constexpr double kAngle = 17.0;

// The size and centres the layer rotation uses for a canvas-size layer.
struct TRotation {
  int32_t sine = 0, cosine = 0;
  int64_t width = 0, height = 0;
  TPoint64 destinationCentre, sourceCentre;
};
TRotation RotationOf(int32_t side) {
  TRotation r;
  RotationFactors(kAngle, r.sine, r.cosine);
  const int64_t half = int64_t{side} * 32768;
  int64_t x0 = INT64_MAX, x1 = INT64_MIN;
  for (int64_t y : {int64_t{0}, int64_t{side}})
    for (int64_t x : {int64_t{0}, int64_t{side}}) {
      TPoint64 p{x * 65536 - half, y * 65536 - half};
      RotatePoint16(p, r.sine, r.cosine);
      x0 = std::min(x0, p.x);
      x1 = std::max(x1, p.x);
    }
  const int64_t origin = (-x0 - half) / 65536;
  r.width = r.height = std::max<int64_t>((x1 - x0) / 65536, side + origin);
  r.destinationCentre = {half + origin * 65536, half + origin * 65536};
  r.sourceCentre = {half, half};
  return r;
}

void BM_RotateBilinear(benchmark::State& state) {
  std::unique_ptr<CBlockVMTC> source;
  MakePicture(kRotateSide, kRotateSide, 3, source);
  const TRotation r = RotationOf(kRotateSide);
  for (auto _ : state) {
    CBlockVMTC destination(static_cast<int32_t>(r.width), static_cast<int32_t>(r.height));
    benchmark::DoNotOptimize(RotateBlockBilinear(destination, *source, r.destinationCentre,
                                                 r.sourceCentre, r.sine, r.cosine));
  }
  state.SetItemsProcessed(state.iterations() * r.width * r.height);
}

void BM_OpenCVWarpAffine(benchmark::State& state) {
  cv::setNumThreads(1);
  const cv::Mat flat = FlatPicture(kRotateSide, kRotateSide, 3);
  const TRotation r = RotationOf(kRotateSide);
  const cv::Point2f centre(kRotateSide / 2.0f, kRotateSide / 2.0f);
  cv::Mat m = cv::getRotationMatrix2D(centre, -kAngle, 1.0);
  m.at<double>(0, 2) += (r.width - kRotateSide) / 2.0;
  m.at<double>(1, 2) += (r.height - kRotateSide) / 2.0;
  for (auto _ : state) {
    cv::Mat out;
    cv::warpAffine(flat, out, m, cv::Size(static_cast<int>(r.width), static_cast<int>(r.height)),
                   cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar(255, 255, 255, 0));
    benchmark::DoNotOptimize(out.data);
  }
  state.SetItemsProcessed(state.iterations() * r.width * r.height);
}

// ---- area resampling -------------------------------------------------------------------------

constexpr int32_t kLayers = 20, kDistinct = 4;
constexpr int32_t kFromW = 4000, kFromH = 3000, kToW = 6000, kToH = 4500;

void BM_ResampleArea(benchmark::State& state) {
  std::vector<std::unique_ptr<CBlockVMTC>> sources(kDistinct);
  for (int32_t i = 0; i < kDistinct; ++i) MakePicture(kFromW, kFromH, 10 + i, sources[i]);
  for (auto _ : state) {
    for (int32_t i = 0; i < kLayers; ++i) {
      CBlockVMTC destination(kToW, kToH);
      benchmark::DoNotOptimize(ScaleBlockArea(*sources[i % kDistinct], destination));
    }
  }
  state.SetItemsProcessed(state.iterations() * kLayers * int64_t{kToW} * kToH);
}

void BM_OpenCVResizeArea(benchmark::State& state) {
  cv::setNumThreads(1);
  std::vector<cv::Mat> sources(kDistinct);
  for (int32_t i = 0; i < kDistinct; ++i) sources[i] = FlatPicture(kFromW, kFromH, 10 + i);
  for (auto _ : state) {
    for (int32_t i = 0; i < kLayers; ++i) {
      cv::Mat out;
      cv::resize(sources[i % kDistinct], out, cv::Size(kToW, kToH), 0, 0, cv::INTER_AREA);
      benchmark::DoNotOptimize(out.data);
    }
  }
  state.SetItemsProcessed(state.iterations() * kLayers * int64_t{kToW} * kToH);
}

// ---- the image quarter turn -------------------------------------------------------------------

constexpr int32_t kTurnW = 4000, kTurnH = 3000, kTurnLayers = 4;

void BM_ImageQuarterTurn(benchmark::State& state) {
  TPaperHandle paper = NewPaper(nullptr);
  if (!paper ||
      !IDocumentBuilder::Of(*paper).NewCanvas("", nullptr, kTurnW, kTurnH, 350, false, false)) {
    state.SkipWithError("no document");
    return;
  }
  for (int32_t i = 0; i < kTurnLayers; ++i) {
    if (i > 0) IDocumentBuilder::Of(*paper).InsertCanvasLayer(i, 0, 255, true);
    std::unique_ptr<CBlockVMTC> block;
    MakePicture(kTurnW, kTurnH, 20 + i, block);
    TPaperState::Of(*paper).LayerAt(i)->ExchangePixels(std::move(block));
  }
  for (auto _ : state) benchmark::DoNotOptimize(TurnImageQuarter(*paper, true));
  state.SetItemsProcessed(state.iterations() * kTurnLayers * int64_t{kTurnW} * kTurnH);
}

void BM_OpenCVRotate90(benchmark::State& state) {
  cv::setNumThreads(1);
  std::vector<cv::Mat> images(kTurnLayers);
  for (int32_t i = 0; i < kTurnLayers; ++i) images[i] = FlatPicture(kTurnW, kTurnH, 20 + i);
  for (auto _ : state) {
    for (cv::Mat& image : images) {
      cv::Mat out;
      cv::rotate(image, out, cv::ROTATE_90_CLOCKWISE);
      image = out;
    }
  }
  state.SetItemsProcessed(state.iterations() * kTurnLayers * int64_t{kTurnW} * kTurnH);
}

}  // namespace

BENCHMARK(BM_RotateBilinear)->Name("Geometry/RotateBilinear")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenCVWarpAffine)->Name("OpenCV/warpAffine")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ResampleArea)->Name("Geometry/ResampleArea")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenCVResizeArea)->Name("OpenCV/resizeArea")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImageQuarterTurn)->Name("Geometry/ImageQuarterTurn")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenCVRotate90)->Name("OpenCV/rotate90")->Unit(benchmark::kMillisecond);
