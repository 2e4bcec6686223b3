// The document's bucket fill with "fillTarget" (all visible layers sampled)
// on 20 layers of 4000 × 3000, its parts timed apart:
//
//   BucketFill/Composite: the visible layers composed into the work image
//     (what the fill samples);
//   BucketFill/CompositeWalk/banded:B/threads:T: the same in bands of rows
//     (B 1, the default walk) or one layer after another (B 0), on one
//     thread (T 1) or one per core (T 0);
//   BucketFill/SeedFill: the document's seed fill on the composite, the
//     tolerance 20: the visible layers composed afresh (as every call
//     does), the channel cleared, the region walked, the hard finish;
//   BucketFill/SeedFillWalk: the seed fill alone on that composite (the
//     channel cleared, the region walked, the hard finish), without the
//     composite that SeedFill makes afresh on every call: what compares
//     with the peer below, which is timed on a ready picture;
//   BucketFill/OpenCvFloodFill: the peer on the same composite (as 8-bit
//     RGB): cv::floodFill, 4-connected, fixed range ±20 per channel, a mask
//     only (cleared in the timing, as the channel is), one thread. The goal
//     is a SeedFillWalk rate of at least half the peer's (≥ 0.5 on the
//     Mpx/s counters);
//   BucketFill/Command: the whole command, record off (composite, fill,
//     paint, write-back, the work image reloaded);
//   BucketFill/NoiseSeedFillWalk, BucketFill/NoiseOpenCvFloodFill: the
//     same two on grey noise (each channel 128 ± 8, opaque) where every
//     pixel differs from its neighbours and all of them join: the measure
//     of varied runs rather than of one-colour stretches.
//
// Most of the canvas is one region: the layers hold scattered rectangles
// over transparency, the background is white.
#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <memory>
#include <optional>

#include "document/commands/coverage.h"
#include "document/document_builder.h"
#include "document/document_picture.h"
#include "document/document_work.h"
#include "document/document_observer.h"
#include "document/flow_image.h"
#include "document/layer.h"
#include "document/paper_handle.h"
#include "document/paper_state.h"
#include "paint/seedfill.h"
#include "paint/stroke.h"
#include "raster/blockvmtc.h"
#include "raster/dib.h"
#include "raster/host.h"
#include "raster/thread_pool.h"

namespace {

using namespace kp;

constexpr int32_t kWidth = 4000, kHeight = 3000, kLayers = 20;
const TPoint kSeed{5, 5};

class FillWindow : public IDocumentObserver, public IDocumentSettings {
 public:
  TFlowImage* FlowImage() override { return flow; }
  TStroke* CurrentStroke() override { return stroke; }
  TFlowImage* flow = nullptr;
  TStroke* stroke = nullptr;
};

// The document, made once for all four benchmarks.
struct FillDocument {
  MemorySettings settings;
  HostServices previous;
  FillWindow window;
  TStroke stroke{4};
  TPaperHandle paper;
  std::unique_ptr<TFlowImage> flow;

  FillDocument() {
    HostServices services = CurrentHost();
    services.settings = &settings;
    previous = InstallHost(services);
    settings.WriteInt("config", "fillTarget", 1);
    settings.WriteInt("config", "fillLimit", 20);
    stroke.SetColor(0x3080C0);
    window.stroke = &stroke;
    paper = NewPaper(&window);
    if (!paper) return;
    flow = std::make_unique<TFlowImage>(paper.get());
    window.flow = flow.get();
    IDocumentBuilder& builder = IDocumentBuilder::Of(*paper);
    if (!builder.NewCanvas("bench.kpi", flow.get(), kWidth, kHeight, 350, false, true)) {
      paper.reset();
      return;
    }
    for (int32_t i = 1; i < kLayers; ++i) builder.InsertCanvasLayer(i, 3, 255, true);
    // Each layer a few rectangles of its own colour, the rest transparent.
    for (int32_t i = 0; i < kLayers; ++i) {
      CBlockVMTC& block = *TPaperState::Of(*paper).LayerAt(i)->Pixels;
      block.SetBitsRect(block.WholeRect(), 0xFFFFFFFF, 0x00FFFFFF);
      for (int32_t k = 0; k < 6; ++k)
        block.SetBitsRect({(i * 173 + k * 611) % (kWidth - 300) + 20, (i * 97 + k * 431) % (kHeight - 200) + 20,
                           90 + 13 * k, 60 + 7 * i},
                          0xFFFFFFFF, 0xFF000000u | uint32_t(i * 0x0B0703 + k * 0x101010));
      block.CompactTiles();
    }
    IDocumentWork::Of(*paper).SelectLayer(flow.get(), 0);
  }
  ~FillDocument() {
    flow.reset();
    paper.reset();
    InstallHost(previous);
  }
};

FillDocument& Document() {
  static FillDocument document;
  return document;
}

void PixelRate(benchmark::State& state) {
  state.counters["Mpx/s"] = benchmark::Counter(double{kWidth} * kHeight * state.iterations() / 1e6,
                                               benchmark::Counter::kIsRate);
}

void BM_BucketFill_Composite(benchmark::State& state) {
  FillDocument& d = Document();
  if (!d.paper) return state.SkipWithError("no document");
  TRectLTRB bounds;
  for (auto _ : state) {
    d.flow->Invalidate();
    benchmark::DoNotOptimize(
        IDocumentWork::Of(*d.paper).CompositeVisibleToFlowImage(*d.flow, bounds));
  }
  PixelRate(state);
}
BENCHMARK(BM_BucketFill_Composite)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same composite walked in bands (banded:1, the default) or one layer
// after another over the whole image (banded:0), on one thread (threads:1)
// or one per core (threads:0): for paired runs of the two walks.
void BM_BucketFill_CompositeWalk(benchmark::State& state) {
  FillDocument& d = Document();
  if (!d.paper) return state.SkipWithError("no document");
  const int32_t threads = static_cast<int32_t>(state.range(1));
  std::optional<ScopedThreadCount> count;
  if (threads > 0) count.emplace(threads);
  IDocumentPicture::Of(*d.paper).SetComposeBandRows(
      state.range(0) ? 0 : IDocumentPicture::kComposeLayerByLayer);
  TRectLTRB bounds;
  for (auto _ : state) {
    d.flow->Invalidate();
    benchmark::DoNotOptimize(
        IDocumentWork::Of(*d.paper).CompositeVisibleToFlowImage(*d.flow, bounds));
  }
  IDocumentPicture::Of(*d.paper).SetComposeBandRows(0);
  PixelRate(state);
}
BENCHMARK(BM_BucketFill_CompositeWalk)
    ->ArgNames({"banded", "threads"})
    ->ArgsProduct({{1, 0}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_BucketFill_SeedFill(benchmark::State& state) {
  FillDocument& d = Document();
  if (!d.paper) return state.SkipWithError("no document");
  TRectLTRB bounds;
  d.flow->Invalidate();
  if (!IDocumentWork::Of(*d.paper).CompositeVisibleToFlowImage(*d.flow, bounds))
    return state.SkipWithError("no composite");
  for (auto _ : state)
    benchmark::DoNotOptimize(
        SeedFillMerged(*d.paper, *d.flow, 0, bounds, kSeed, 20, false, nullptr));
  TRectLTRB content;
  d.flow->Channel.GetContentBounds(content);
  state.counters["covered w"] = content.r - content.l;
  PixelRate(state);
}
BENCHMARK(BM_BucketFill_SeedFill)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BucketFill_SeedFillWalk(benchmark::State& state) {
  FillDocument& d = Document();
  if (!d.paper) return state.SkipWithError("no document");
  TRectLTRB bounds;
  d.flow->Invalidate();
  if (!IDocumentWork::Of(*d.paper).CompositeVisibleToFlowImage(*d.flow, bounds))
    return state.SkipWithError("no composite");
  const TRectLTRB limit{0, 0, kWidth, kHeight};
  for (auto _ : state) {
    d.flow->ClearChannel();
    CSeedFillTCWithAlpha engine(kSeedFillSpans, d.flow->Image, d.flow->Channel, limit);
    engine.Tolerance = ToleranceToDistance(20);
    benchmark::DoNotOptimize(engine.Fill(kSeed, 0));
  }
  TRectLTRB content;
  d.flow->Channel.GetContentBounds(content);
  state.counters["covered w"] = content.r - content.l;
  PixelRate(state);
}
BENCHMARK(BM_BucketFill_SeedFillWalk)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BucketFill_OpenCvFloodFill(benchmark::State& state) {
  FillDocument& d = Document();
  if (!d.paper) return state.SkipWithError("no document");
  TRectLTRB bounds;
  d.flow->Invalidate();
  if (!IDocumentWork::Of(*d.paper).CompositeVisibleToFlowImage(*d.flow, bounds))
    return state.SkipWithError("no composite");
  cv::setNumThreads(1);
  // The composite as 8-bit RGB (B, G, R in memory), made outside the timing.
  const cv::Mat bgra(kHeight, kWidth, CV_8UC4, PixelAddress32(d.flow->Image, 0, 0),
                     size_t(d.flow->Image.Width) * 4);
  cv::Mat bgr;
  cv::cvtColor(bgra, bgr, cv::COLOR_BGRA2BGR);
  cv::Mat mask(kHeight + 2, kWidth + 2, CV_8UC1);
  const int flags = 4 | cv::FLOODFILL_FIXED_RANGE | cv::FLOODFILL_MASK_ONLY | (255 << 8);
  for (auto _ : state) {
    mask.setTo(0);
    benchmark::DoNotOptimize(cv::floodFill(bgr, mask, cv::Point(kSeed.x, kSeed.y), cv::Scalar(),
                                           nullptr, cv::Scalar::all(20), cv::Scalar::all(20), flags));
  }
  PixelRate(state);
}
BENCHMARK(BM_BucketFill_OpenCvFloodFill)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BucketFill_Command(benchmark::State& state) {
  FillDocument& d = Document();
  if (!d.paper) return state.SkipWithError("no document");
  for (auto _ : state)
    benchmark::DoNotOptimize(CBucketFillCommand(0, kSeed, false, false)
                                 .Run(*d.paper, TCommandContext::Replay(d.flow.get())));
  PixelRate(state);
}
BENCHMARK(BM_BucketFill_Command)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The noise picture, made once, as our raster and as the peer's.
struct NoisePicture {
  TMTC image{kWidth, kHeight};
  TChannel channel{kWidth, kHeight};
  cv::Mat bgr;
  NoisePicture() : bgr(kHeight, kWidth, CV_8UC3) {
    uint32_t s = 12345;
    for (int32_t y = 0; y < kHeight; ++y) {
      uint32_t* row = PixelAddress32(image, 0, y);
      uint8_t* peer = bgr.ptr<uint8_t>(y);
      for (int32_t x = 0; x < kWidth; ++x) {
        uint32_t p = 0xFF000000u;
        for (int c = 0; c < 3; ++c) {
          s = s * 1664525u + 1013904223u;
          const uint32_t v = 120 + (s >> 24) % 17;
          p |= v << (8 * c);
          peer[3 * x + c] = static_cast<uint8_t>(v);
        }
        row[x] = p;
      }
    }
  }
};

NoisePicture& Noise() {
  static NoisePicture picture;
  return picture;
}

void BM_BucketFill_NoiseSeedFillWalk(benchmark::State& state) {
  NoisePicture& n = Noise();
  for (auto _ : state) {
    n.channel.Fill(0);
    CSeedFillTCWithAlpha engine(kSeedFillSpans, n.image, n.channel, {0, 0, kWidth, kHeight});
    engine.Tolerance = ToleranceToDistance(20);
    benchmark::DoNotOptimize(engine.Fill(kSeed, 0));
  }
  TRectLTRB content;
  n.channel.GetContentBounds(content);
  state.counters["covered w"] = content.r - content.l;
  PixelRate(state);
}
BENCHMARK(BM_BucketFill_NoiseSeedFillWalk)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BucketFill_NoiseOpenCvFloodFill(benchmark::State& state) {
  NoisePicture& n = Noise();
  cv::setNumThreads(1);
  cv::Mat mask(kHeight + 2, kWidth + 2, CV_8UC1);
  const int flags = 4 | cv::FLOODFILL_FIXED_RANGE | cv::FLOODFILL_MASK_ONLY | (255 << 8);
  for (auto _ : state) {
    mask.setTo(0);
    benchmark::DoNotOptimize(cv::floodFill(n.bgr, mask, cv::Point(kSeed.x, kSeed.y), cv::Scalar(), nullptr,
                                           cv::Scalar::all(20), cv::Scalar::all(20), flags));
  }
  PixelRate(state);
}
BENCHMARK(BM_BucketFill_NoiseOpenCvFloodFill)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
