// The layer move's drag step against one composite of the same layers over
// the same rectangle, on a 4000 × 4000 document of 20 layers seen through a
// 1920 × 1080 view at zoom 1.
//
//   LayerMove/step        one drag step of layer 10: its window moved one
//                         pixel, the cache of layers 0..9 copied over the
//                         visible canvas rectangle and layers 10..19 composed
//                         over it (TPaper::ComposeOverCache); the steps go
//                         100 pixels to the right and start again
//   LayerMove/composite   the document's composite of all 20 layers over the
//                         same rectangle (TPaper::CompositeRect)
//   LayerMove/cache       the press: the cache of layers 0..9 made once
//
// Every layer holds random pixels with alpha 64..191 over the part the view
// shows (and a little beyond, where the moving layer comes from); the rest
// of each block is transparent. The goal is a step within 1.5 × the
// composite.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>

#include "bench/bench_support.h"
#include "document/document_builder.h"
#include "document/document_picture.h"
#include "document/paper_state.h"
#include "document/paper_view.h"
#include "raster/blockvmtc.h"
#include "raster/dib.h"

namespace {

using namespace kp;

constexpr int32_t kSide = 4000, kLayers = 20, kMoving = 10;
constexpr int32_t kViewWidth = 1920, kViewHeight = 1080;
constexpr int32_t kSteps = 100;

struct MoveDocument {
  benchdoc::BenchWindow window;
  TPaperView view;  // the window's, lent to the paper
  TPaperHandle paper;
  std::unique_ptr<TFlowImage> flow;
  TRectXYWH visible{};
  TMTC cache;
  bool ok = false;

  MoveDocument() {
    if (!benchdoc::MakeDocument(window, window.flow, paper, flow, "move", kSide, kSide, false))
      return;
    IDocumentBuilder& builder = IDocumentBuilder::Of(*paper);
    IDocumentPicture& picture = IDocumentPicture::Of(*paper);
    const TPaperState& paperState = TPaperState::Of(*paper);
    std::mt19937 random(7);
    for (int32_t i = 1; i < kLayers; ++i)
      if (builder.InsertCanvasLayer(i, 0, 255, true) < 0) return;
    // Painted over the view and 128 pixels beyond it, tile by tile.
    const int32_t paintedWidth = kViewWidth + 128, paintedHeight = kViewHeight + 128;
    for (int32_t i = 0; i < kLayers; ++i) {
      CBlockVMTC& pixels = *paperState.LayerAt(i)->Pixels;
      for (int32_t t = 0; t < pixels.TileCount(); ++t) {
        const TPoint o = pixels.TileOrigin(pixels.TileAt(t));
        if (o.x >= paintedWidth || o.y >= paintedHeight) continue;
        for (int32_t y = 0; y < 32 && o.y + y < kSide; ++y) {
          uint32_t* row = pixels.PixelPtr(o.x, o.y + y);
          for (int32_t x = 0; x < 32 && o.x + x < kSide; ++x) {
            const uint32_t p = random();
            row[x] = (p & 0x00FFFFFFu) | ((64 + (p >> 24) % 128) << 24);
          }
        }
      }
      pixels.UpdateUsedArea();
    }
    picture.SetView(&view);
    view.SetClientSize(kViewWidth, kViewHeight);
    TRectLTRB shown{};
    if (!paperState.VisibleCanvasRect(view, shown)) return;
    visible = {shown.l, shown.t, shown.r - shown.l, shown.b - shown.t};
    ok = picture.ComposeLayersBelow(cache, visible, kMoving);
  }
};

MoveDocument& Document() {
  static MoveDocument document;
  return document;
}

void BM_LayerMoveStep(benchmark::State& state) {
  MoveDocument& d = Document();
  if (!d.ok) {
    state.SkipWithError("the document could not be made");
    return;
  }
  CLayerData& layer = *TPaperState::Of(*d.paper).LayerAt(kMoving);
  const int32_t startX = layer.WindowX;
  int32_t step = 0;
  for (auto _ : state) {
    // One pixel further right at each step, back after 100; the changed
    // part is the visible rectangle.
    step = step % kSteps + 1;
    layer.WindowX = startX - step;
    IDocumentPicture::Of(*d.paper).ComposeOverCache(d.cache, d.visible, d.visible, kMoving);
    benchmark::ClobberMemory();
  }
  layer.WindowX = startX;
}
BENCHMARK(BM_LayerMoveStep)->Name("LayerMove/step")->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LayerMoveComposite(benchmark::State& state) {
  MoveDocument& d = Document();
  if (!d.ok) {
    state.SkipWithError("the document could not be made");
    return;
  }
  for (auto _ : state) {
    IDocumentPicture::Of(*d.paper).CompositeRect(d.visible, true);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LayerMoveComposite)->Name("LayerMove/composite")->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LayerMoveCache(benchmark::State& state) {
  MoveDocument& d = Document();
  if (!d.ok) {
    state.SkipWithError("the document could not be made");
    return;
  }
  for (auto _ : state) {
    TRectXYWH rect = d.visible;
    benchmark::DoNotOptimize(
        IDocumentPicture::Of(*d.paper).ComposeLayersBelow(d.cache, rect, kMoving));
  }
}
BENCHMARK(BM_LayerMoveCache)->Name("LayerMove/cache")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
