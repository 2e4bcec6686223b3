// The layer-list commands on large documents.
//
//   LayerList/MergeVisible20x4000x3000/kind:0|1: MergeVisibleLayers of 20
//     visible layers of 4000 × 3000, each painted over a 1500 × 1500 square
//     of its own (kind 0 composites and makes the result opaque, kind 1
//     merges by blend mode with the flags 0x30003), recorded with its undo
//     record; "Mpx/s" counts the merged layer's pixels.
//   LayerList/MergeDown4000x3000: MergeDown of a painted layer into a
//     painted layer below, recorded.
//   LayerList/NewLayerAbove10000x10000: a blank 10000 × 10000 document gets
//     100 layers through NewLayerAbove, recorded with their undo records;
//     the counters give the memory the 100 layers took against the goal of
//     under 50 MB ("MiB/100 layers", heap bytes in use before and after),
//     with a breakdown: what the layers hold themselves, their own tile
//     tables and thumbnails ("tiles MiB"), the tile tables blank images
//     share that the layers added ("shared tables MiB"), the undo records
//     ("undo MiB") and, for scale, the canvas and work images every
//     document of that size has anyway ("canvas+work MiB").
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <chrono>
#include <memory>

#include "document/commands/layer_list.h"
#include "document/commands/layer_merge.h"
#include "document/document_builder.h"
#include "document/document_session.h"
#include "document/document_observer.h"
#include "document/flow_image.h"
#include "document/layer.h"
#include "document/paper_handle.h"
#include "document/paper_state.h"
#include "raster/blockvmtc.h"
#include "raster/dib.h"
#include "raster/ttc.h"

namespace {

using namespace kp;

class QuietWindow : public IDocumentObserver, public IDocumentSettings {
 public:
  TFlowImage* FlowImage() override { return flow; }
  TFlowImage* flow = nullptr;
};

constexpr double kMiB = 1024.0 * 1024.0;

double HeapBytes() {
  const struct mallinfo2 info = mallinfo2();
  return static_cast<double>(info.uordblks) + static_cast<double>(info.hblkhd);
}

struct Document {
  QuietWindow window;
  TPaperHandle paper;
  std::unique_ptr<TFlowImage> flow;
  bool Make(int32_t w, int32_t h) {
    paper = NewPaper(&window);
    if (!paper) return false;
    flow = std::make_unique<TFlowImage>(paper.get());
    window.flow = flow.get();
    return IDocumentBuilder::Of(*paper).NewCanvas("bench.kpi", flow.get(), w, h, 350, false, false);
  }
};

// A square of a pattern with some transparency on the layer.
void PaintSquare(CLayerData& layer, int32_t x, int32_t y, int32_t side, uint32_t seed) {
  CBlockVMTC& block = *layer.Pixels;
  for (int32_t row = 0; row < side; row += 50)
    block.SetBitsRect({x, y + row, side, 50}, 0xFFFFFFFF,
                      (0x60000000u + ((seed * 977u + uint32_t(row) * 131u) & 0x9FFFFFFF)) | 0x40000000u);
  block.CompactTiles();
}

void BM_MergeVisible(benchmark::State& state) {
  const int32_t kind = static_cast<int32_t>(state.range(0));
  constexpr int32_t kW = 4000, kH = 3000, kLayers = 20;
  double seconds = 0;
  int64_t runs = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Document doc;
    if (!doc.Make(kW, kH)) {
      state.SkipWithError("no document");
      return;
    }
    PaintSquare(*TPaperState::Of(*doc.paper).LayerAt(0), 0, 0, 1500, 1);
    for (int32_t n = 1; n < kLayers; ++n) {
      const int32_t at = IDocumentBuilder::Of(*doc.paper).InsertCanvasLayer(n, 3, 200, true);
      if (at < 0) {
        state.SkipWithError("no layer");
        return;
      }
      PaintSquare(*TPaperState::Of(*doc.paper).LayerAt(at), (n * 131) % (kW - 1500),
                  (n * 97) % (kH - 1500), 1500, uint32_t(n));
    }
    const auto start = std::chrono::steady_clock::now();
    state.ResumeTiming();
    const bool ok = CMergeVisibleCommand(kind, kind ? 0x30003u : 1u)
                        .Run(*doc.paper, TCommandContext::Interactive(doc.flow.get()));
    state.PauseTiming();
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ++runs;
    if (!ok) {
      state.SkipWithError("merge failed");
      return;
    }
    doc.flow.reset();
    doc.paper.reset();
    state.ResumeTiming();
  }
  state.counters["Mpx/s"] = double(kW) * kH * runs / seconds / 1e6;
}
BENCHMARK(BM_MergeVisible)->Name("LayerList/MergeVisible20x4000x3000/kind")->Arg(0)->Arg(1)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_MergeDown(benchmark::State& state) {
  constexpr int32_t kW = 4000, kH = 3000;
  for (auto _ : state) {
    state.PauseTiming();
    Document doc;
    if (!doc.Make(kW, kH) ||
        IDocumentBuilder::Of(*doc.paper).InsertCanvasLayer(1, 3, 180, true) != 1) {
      state.SkipWithError("no document");
      return;
    }
    PaintSquare(*TPaperState::Of(*doc.paper).LayerAt(0), 0, 0, 2500, 3);
    PaintSquare(*TPaperState::Of(*doc.paper).LayerAt(1), 1200, 400, 2500, 5);
    state.ResumeTiming();
    if (!CMergeDownCommand(1, 0x30003)
             .Run(*doc.paper, TCommandContext::Interactive(doc.flow.get()))) {
      state.SkipWithError("merge failed");
      return;
    }
    state.PauseTiming();
    doc.flow.reset();
    doc.paper.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_MergeDown)->Name("LayerList/MergeDown4000x3000")->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_NewLayerAbove(benchmark::State& state) {
  constexpr int32_t kSide = 10000, kLayers = 100;
  double heap = 0, tiles = 0, shared = 0, undo = 0, images = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Document doc;
    if (!doc.Make(kSide, kSide)) {
      state.SkipWithError("no document");
      return;
    }
    int64_t layersBefore = 0, undoBefore = 0;
    IDocumentSession::Of(*doc.paper).MemoryUsage(layersBefore, undoBefore);
    const int64_t sharedBefore = CBlockImage::SharedTableBytes();
    const double heapBefore = HeapBytes();
    state.ResumeTiming();
    for (int32_t n = 0; n < kLayers; ++n)
      if (!CNewLayerCommand::Above(*doc.paper, 3)
               .Run(*doc.paper, TCommandContext::Interactive(doc.flow.get()))) {
        state.SkipWithError("a layer could not be added");
        return;
      }
    state.PauseTiming();
    heap = HeapBytes() - heapBefore;
    int64_t layersAfter = 0, undoAfter = 0;
    IDocumentSession::Of(*doc.paper).MemoryUsage(layersAfter, undoAfter);
    tiles = double(layersAfter - layersBefore);
    shared = double(CBlockImage::SharedTableBytes() - sharedBefore);
    undo = double(undoAfter - undoBefore);
    images = double(TPaperState::Of(*doc.paper).CanvasImage().ByteSize()) +
             (doc.flow->Image.IsValid() ? double(doc.flow->Image.ByteSize()) : 0.0);
    doc.flow.reset();
    doc.paper.reset();
    state.ResumeTiming();
  }
  state.counters["MiB/100 layers"] = heap / kMiB;
  state.counters["tiles MiB"] = tiles / kMiB;
  state.counters["shared tables MiB"] = shared / kMiB;
  state.counters["undo MiB"] = undo / kMiB;
  state.counters["canvas+work MiB"] = images / kMiB;
  state.counters["goal MiB"] = 50;
}
BENCHMARK(BM_NewLayerAbove)->Name("LayerList/NewLayerAbove10000x10000")->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
