// What empty layers cost a large document: a 10000 × 10000 document gets
// 100 empty layers, one at a time.
//
//   Document/EmptyLayers10000/insert: the time of one layer insertion
//     ("ms/insert"); the heap the 100 layers took beyond the document's own
//     images ("MiB/layer", "MiB/100 layers", from the allocator's count of
//     bytes in use), and the growth of the document's own memory figure
//     (TPaper::MemoryUsage, "figure MiB/layer"), which counts the tile
//     bookkeeping too.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <chrono>
#include <memory>

#include "document/document_builder.h"
#include "document/document_session.h"
#include "document/document_observer.h"
#include "document/flow_image.h"
#include "document/paper_handle.h"
#include "document/paper_state.h"

namespace {

using namespace kp;

constexpr int32_t kSide = 10000;
constexpr int32_t kLayers = 100;

class QuietWindow : public IDocumentObserver, public IDocumentSettings {
 public:
  TFlowImage* FlowImage() override { return flow; }
  TFlowImage* flow = nullptr;
};

// Bytes the heap holds for the program now (small blocks and mapped ones).
double HeapBytes() {
  const struct mallinfo2 info = mallinfo2();
  return static_cast<double>(info.uordblks) + static_cast<double>(info.hblkhd);
}

constexpr double kMiB = 1024.0 * 1024.0;

void BM_EmptyLayers(benchmark::State& state) {
  double insertSeconds = 0, layerBytes = 0, figureBytes = 0;
  int64_t inserts = 0;
  for (auto _ : state) {
    state.PauseTiming();
    {
      QuietWindow window;
      TPaperHandle paper = NewPaper(&window);
      if (!paper) {
        state.SkipWithError("no document");
        return;
      }
      auto flow = std::make_unique<TFlowImage>(paper.get());
      window.flow = flow.get();
      IDocumentBuilder& builder = IDocumentBuilder::Of(*paper);
      IDocumentSession& session = IDocumentSession::Of(*paper);
      const TPaperState& paperState = TPaperState::Of(*paper);
      if (!builder.NewCanvas("bench.kpi", flow.get(), kSide, kSide, 350, false, false)) {
        state.SkipWithError("no canvas");
        return;
      }
      int64_t layers = 0, undo = 0;
      const double heapBefore = HeapBytes();
      const double figureBefore = static_cast<double>(session.MemoryUsage(layers, undo));
      for (int32_t n = 0; n < kLayers; ++n) {
        const auto start = std::chrono::steady_clock::now();
        const int32_t index = builder.InsertCanvasLayer(paperState.LayerCount(), 3, 255, true);
        insertSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ++inserts;
        if (index < 0) {
          state.SkipWithError("a layer could not be inserted");
          return;
        }
      }
      layerBytes = HeapBytes() - heapBefore;
      figureBytes = static_cast<double>(session.MemoryUsage(layers, undo)) - figureBefore;
    }
    state.ResumeTiming();
  }
  state.counters["ms/insert"] = insertSeconds * 1e3 / static_cast<double>(inserts);
  state.counters["MiB/layer"] = layerBytes / kLayers / kMiB;
  state.counters["MiB/100 layers"] = layerBytes / kMiB;
  state.counters["figure MiB/layer"] = figureBytes / kLayers / kMiB;
}
BENCHMARK(BM_EmptyLayers)->Name("Document/EmptyLayers10000/insert")->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
