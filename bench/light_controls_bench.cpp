// One drag step of the lighting dialog's light views, one thread:
//
//   LightViews/TopViewDrag: the light moved in the top view over a
//     1200 × 1200 layer (the marker rebuilt, the 160 × 160 thumbnail lit
//     again and the view's picture composed).
//   LightViews/SideViewDrag: the light's height dragged in the 88 × 208
//     side view (the profile lit again and the picture composed).
#include <benchmark/benchmark.h>

#include <memory>

#include "document/document_builder.h"
#include "document/document_picture.h"
#include "document/document_work.h"
#include "document/document_observer.h"
#include "document/flow_image.h"
#include "document/layer.h"
#include "document/paper_handle.h"
#include "document/paper_state.h"
#include "document/paper_view.h"
#include "filters/filter_commands.h"
#include "filters/flt4core.h"
#include "filters/light.h"
#include "raster/blockvmtc.h"
#include "model/light_controls.h"

namespace {

using namespace kp;

// Times single mouse moves in two light views, each held in an open drag: pressed before the loop,
// moved once per pass and released after it. The top view needs a real document, which
// LightDocument prepares and whose flow image and paper feed the filter run behind the thumbnail.
// The side view works from plain values alone.
constexpr int32_t kLightSide = 1200;

// Hands the paper its flow image. The pointer starts null because TFlowImage is constructed from
// the paper, which in turn needs this window first.
class LightBenchWindow : public IDocumentObserver, public IDocumentSettings {
 public:
  TFlowImage* FlowImage() override { return flow; }
  TFlowImage* flow = nullptr;
};

// Member order matters: destruction runs backwards, so the flow image goes before its paper, and
// the paper before the view and window it was given.
struct LightDocument {
  LightBenchWindow window;
  TPaperView view;  // the window's, lent to the paper
  TPaperHandle paper;
  std::unique_ptr<TFlowImage> flow;
  bool ok = false;

  LightDocument() {
    paper = NewPaper(&window);
    if (!paper) return;
    flow = std::make_unique<TFlowImage>(paper.get());
    window.flow = flow.get();
    if (!IDocumentBuilder::Of(*paper).NewCanvas("light.kpi", flow.get(), kLightSide, kLightSide,
                                                350, false, false))
      return;
    CLayerData& layer = *TPaperState::Of(*paper).LayerAt(0);
    {
      // The enclosing block ends this operation once the pixels are written, before the view is
      // attached and the flow image synced.
      CBlockImage::TOperation operation(*layer.Pixels);
      for (int32_t y = 0; y < kLightSide; ++y)
        for (int32_t x = 0; x < kLightSide; ++x)
          *layer.Pixels->PixelPtr(x, y) = 0xFF000000u | uint32_t(x * 5 + y) % 256 << 8 | uint32_t(x ^ y) % 256;
    }
    IDocumentPicture::Of(*paper).SetView(&view);
    view.SetClientSize(800, 600);
    ok = IDocumentWork::Of(*paper).SyncFlowImage(*flow, 0, false);
  }
};

void BM_LightTopViewDrag(benchmark::State& state) {
  // Static, because the library may call this function several times while it settles on an
  // iteration count.
  static LightDocument d;
  if (!d.ok) return state.SkipWithError("no document");
  CFlt4Core run(*d.paper, TCommandContext::Interactive(*d.flow), 0, *FindFilterByKind(FilterKind::kLighting2));
  TLightPreview view;
  view.SetBounds(208, 208);
  if (!view.SetSource(run)) return state.SkipWithError("no thumbnail");
  view.SetParams(LightFromPreset(2), kDefaultAmbientColor, 20, true);
  // Presses at the light's own position, read after SetParams has placed it.
  view.MouseDown(view.LightX(), view.LightY());
  int32_t step = 0;
  for (auto _ : state) {
    // x runs over 60 to 139 and y over 70 to 129, so consecutive moves never repeat a position;
    // the path recurs after 240 steps.
    view.MouseMove(60 + step % 80, 70 + step % 60);
    ++step;
  }
  view.MouseUp();
}
BENCHMARK(BM_LightTopViewDrag)->Name("LightViews/TopViewDrag")->Unit(benchmark::kMicrosecond);

void BM_LightSideViewDrag(benchmark::State& state) {
  TLightControl side;
  side.SetBounds(88, 208);
  side.SetKind(2);
  side.SetValues(0.5f, 1.8f, 2, 30, 10);
  side.MouseDown(44, 104);
  int32_t step = 0;
  for (auto _ : state) {
    // Only y changes, from 40 to 159, while x stays at the middle of the 88-pixel width.
    side.MouseMove(44, 40 + step % 120);
    ++step;
  }
  side.MouseUp();
}
BENCHMARK(BM_LightSideViewDrag)->Name("LightViews/SideViewDrag")->Unit(benchmark::kMicrosecond);

}  // namespace
