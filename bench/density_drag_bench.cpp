// One tick of the layer panel's density drag on a large document: the
// current layer's density set unrecorded, then the view rebuilt from every
// layer (what the document window's refresh does).
//
//   DensityDrag/tick/20x4000: 20 layers of 4000 × 4000 whose tiles all hold
//     pixels (rows of changing colour and half alpha), the density of layer
//     10 stepped between 40 % and 41 % each iteration.
#include <benchmark/benchmark.h>

#include <memory>

#include "document/commands/layer_density.h"
#include "document/document_builder.h"
#include "document/document_picture.h"
#include "document/document_observer.h"
#include "document/flow_image.h"
#include "document/layer.h"
#include "document/paper_handle.h"
#include "document/paper_state.h"
#include "model/tool_panels.h"
#include "raster/blockvmtc.h"

namespace {

using namespace kp;

constexpr int32_t kDragSide = 4000;
constexpr int32_t kDragLayers = 20;

class DragWindow : public IDocumentObserver, public IDocumentSettings {
 public:
  TFlowImage* FlowImage() override { return flow; }
  TFlowImage* flow = nullptr;
};

struct DragDocument {
  DragWindow window;
  TPaperHandle paper;
  std::unique_ptr<TFlowImage> flow;
  bool ok = false;

  DragDocument() {
    paper = NewPaper(&window);
    if (!paper) return;
    flow = std::make_unique<TFlowImage>(paper.get());
    window.flow = flow.get();
    IDocumentBuilder& builder = IDocumentBuilder::Of(*paper);
    const TPaperState& state = TPaperState::Of(*paper);
    if (!builder.NewCanvas("bench.kpi", flow.get(), kDragSide, kDragSide, 350, false, false))
      return;
    while (state.LayerCount() < kDragLayers)
      if (builder.InsertCanvasLayer(state.LayerCount(), 3, 255, false) < 0) return;
    for (int32_t i = 0; i < state.LayerCount(); ++i) {
      CLayerData* layer = state.LayerAt(i);
      if (!layer || !layer->Pixels) return;
      // Every row its own colour: no tile stays uniform.
      for (int32_t y = 0; y < kDragSide; ++y) {
        const uint32_t c = 0x80000000u | (uint32_t(y * 7 + i * 31) & 0xFF) << 16 |
                           (uint32_t(y * 3) & 0xFF) << 8 | (uint32_t(i * 11 + y) & 0xFF);
        layer->Pixels->SetBitsRect({0, y, kDragSide, 1}, 0xFFFFFFFFu, c);
      }
    }
    IDocumentPicture::Of(*paper).RefreshWindow(true);
    ok = true;
  }
};

void BM_DensityDragTick(benchmark::State& state) {
  static DragDocument document;
  if (!document.ok) {
    state.SkipWithError("no document");
    return;
  }
  IDocumentPicture& picture = IDocumentPicture::Of(*document.paper);
  const int32_t index = 10;
  bool step = false;
  for (auto _ : state) {
    step = !step;
    CLayerDensityCommand(index, DensityPercentToByte(step ? 41.0f : 40.0f))
        .Run(*document.paper, TCommandContext::Replay(nullptr));
    picture.RefreshWindow(true);
  }
  state.counters["layers"] = kDragLayers;
}
BENCHMARK(BM_DensityDragTick)->Name("DensityDrag/tick/20x4000")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
