// The item list view's drawing and the layer list's thumbnails.
//
//   ItemList/Redraw60JapaneseNames: Redraw of a list (mode 4, cells of 32)
//     showing 60 items with Japanese names, through the Qt text renderer, as
//     the panel does after every change of its items. No peer.
//   ItemList/LayerListMode3To5: the layer list of a document of 100 layers
//     of 4000 × 4000 switched from mode 3 to mode 5: the cells grow and
//     every layer's thumbnail is made again at the new edge. No peer.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <memory>
#include <string>

#include "document/commands/layer_list.h"
#include "document/document_builder.h"
#include "document/document_observer.h"
#include "document/flow_image.h"
#include "document/paper_handle.h"
#include "document/paper_state.h"
#include "kit/item_list_view.h"
#include "model/layer_mask_lists.h"
#include "platform/qt_text_renderer.h"

namespace {

using namespace kp;

void EnsureGuiApplication() {
  static int argc = 1;
  static char name[] = "kp_bench";
  static char* argv[] = {name, nullptr};
  if (QGuiApplication::instance()) return;
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static QGuiApplication app(argc, argv);
}

class NamedItemList final : public TkPListView {
 public:
  NamedItemList() { SetAllowedModes(AllowedModes({3, 4, 5, 6})); }
  int32_t GetCount() const override { return 60; }
  std::string GetItemText(int32_t index) override {
    return "レイヤー " + std::to_string(index + 1) + " の名前と説明";
  }
  void DrawItemImage(TMemoryGraphic& surface, const TRectLTRB& rect, int32_t index,
                     uint8_t) override {
    surface.FillRect(rect, 0xFF000000u | static_cast<uint32_t>(index * 0x030201), kColourCopy,
                     kAlphaCopy);
  }
  bool NewItem(bool) override { return false; }
  bool DeleteItem(int32_t, bool) override { return false; }
  bool CopyItemTo(TkPListView&, TTargetIndex, TSourceIndex, bool) override { return false; }
};

void BM_ItemListRedraw60JapaneseNames(benchmark::State& state) {
  EnsureGuiApplication();
  QtTextRenderer renderer;
  ScopedTextRenderer use(&renderer);
  NamedItemList list;
  list.SetOptions(lvoHasCurrent);
  list.SetDisplayMode(lvmList);
  // 60 rows of 32 in view: every item is drawn.
  list.SetBounds(0, 0, 218, 60 * 32 + 4);
  for (auto _ : state) {
    list.Redraw();
    benchmark::DoNotOptimize(list.ItemsSurface().Bits());
  }
  state.counters["items/s"] =
      benchmark::Counter(60.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.SetLabel("no peer");
}
BENCHMARK(BM_ItemListRedraw60JapaneseNames)->Name("ItemList/Redraw60JapaneseNames")
    ->Unit(benchmark::kMillisecond);

class BenchListWindow final : public IDocumentObserver, public IDocumentSettings {
 public:
  TFlowImage* FlowImage() override { return flow; }
  TFlowImage* flow = nullptr;
};

void BM_LayerListMode3To5(benchmark::State& state) {
  BenchListWindow window;
  TPaperHandle paper = NewPaper(&window, {});
  if (!paper) {
    state.SkipWithError("no paper");
    return;
  }
  TFlowImage flow(paper.get());
  window.flow = &flow;
  if (!IDocumentBuilder::Of(*paper).NewCanvas("/bench/layers.kpi", &flow, 4000, 4000, 350, false,
                                              false)) {
    state.SkipWithError("no canvas");
    return;
  }
  const TPaperState& paperState = TPaperState::Of(*paper);
  while (paperState.LayerCount() < 100)
    if (!CNewLayerCommand(paperState.LayerCount(), 4000, 4000, 0, 255, true)
             .Run(*paper, TCommandContext::Replay(&flow))) {
      state.SkipWithError("no layer");
      return;
    }
  TLayerListView list;
  list.SetOptions(lvoHasCurrent);
  list.SetBounds(0, 0, 218, 400);
  list.SetDisplayMode(lvmListSmall);
  list.SetDocumentWindow(&window, paper.get());
  for (auto _ : state) {
    state.PauseTiming();
    list.SetDisplayMode(lvmListSmall);
    state.ResumeTiming();
    list.SetDisplayMode(lvmListLarge);
  }
  state.SetLabel("no peer");
}
BENCHMARK(BM_LayerListMode3To5)->Name("ItemList/LayerListMode3To5")
    ->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
