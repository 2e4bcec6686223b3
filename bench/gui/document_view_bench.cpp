// One step of a scroll drag in a document window: the bar moves, the view is
// placed (model/draw_window_model.h), the document renders its view image
// at the client size and the image is copied to the window through the
// platform's blit, as the window's paint does; where the document shows the
// canvas as it stands (zoom 1, unrotated) the window copies the visible part
// of the canvas instead and nothing is rendered. The client is 1920 × 1080 over
// an 8000 × 6000 document of 20 layers, at zoom 1, 2, 1/3, 1/4, 1/2, 2/3 and
// 4, unrotated and turned by 30 degrees, with the anti-aliased view off and on, on one
// thread of the pool and on two (pin the process to as many cores).
//
//   DocumentView/ScrollStep/<zoom>/<angle>/<aa>/<threads>
//                                                  render + copy of one step
//                                                  (cpu_ms: the processor
//                                                  time of every thread)
//   DocumentView/Blit                              the copy alone: the platform
//                                                  blit of a ready view image
//   DocumentView/DrawImage                         QPainter::drawImage of a
//                                                  ready 1920 × 1080 image:
//                                                  the goal's yardstick (the
//                                                  zoom-1 unrotated step
//                                                  within 2× of it)
//
// Counter: client pixels per second (Mpx/s).
#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>
#include <cmath>
#include <memory>
#include <numbers>

#include "bench/bench_support.h"
#include "document/document_picture.h"
#include "document/draw_window.h"
#include "document/flow_image.h"
#include "document/layer.h"
#include "document/paper_handle.h"
#include "document/paper_state.h"
#include "document/paper_view.h"
#include "platform/display.h"
#include "raster/blockvmtc.h"
#include "raster/thread_pool.h"
#include "raster/ttc.h"
#include "model/draw_window_model.h"

namespace {

using namespace kp;

constexpr int32_t kViewCanvasW = 8000, kViewCanvasH = 6000, kViewLayers = 20;
constexpr int32_t kViewClientW = 1920, kViewClientH = 1080;
constexpr int32_t kViewMargin = 960;

class ViewBenchWindow : public IDrawWindow, public IDocumentSettings {
 public:
  TFlowImage* FlowImage() override { return flow; }
  bool AntialiasedView() const override { return antialias; }
  TFlowImage* flow = nullptr;
  bool antialias = false;
};

// The document, made once: every layer above the background holds a few
// coloured rectangles, so that the canvas image is a real composite.
struct ViewBenchDocument {
  ViewBenchWindow window;
  TPaperView view;  // the window's, lent to the paper
  TPaperHandle paper;
  std::unique_ptr<TFlowImage> flow;

  ViewBenchDocument() {
    if (!benchdoc::MakeDocument(window, window.flow, paper, flow, "view.kpi", kViewCanvasW,
                                kViewCanvasH, false))
      return;
    if (!benchdoc::AddPatchedLayers(*paper, kViewLayers, 1200, 900)) {
      paper.reset();
      return;
    }
    IDocumentPicture::Of(*paper).CompositeAll(false);
    IDocumentPicture::Of(*paper).SetView(&view);
    view.SetClientSize(kViewClientW, kViewClientH);
  }
};

ViewBenchDocument& ViewDocument() {
  static ViewBenchDocument document;
  return document;
}

const TRatio kViewZooms[] = {{1, 1}, {2, 1}, {1, 3}, {1, 4}, {1, 2}, {2, 3}, {4, 1}};

// Arguments: zoom (0: 1/1, 1: 2/1, 2: 1/3, 3: 1/4, 4: 1/2, 5: 2/3, 6: 4/1),
// angle in degrees, anti-aliasing, threads.
void BM_DocumentViewScrollStep(benchmark::State& state) {
  ViewBenchDocument& document = ViewDocument();
  if (!document.paper) {
    state.SkipWithError("no document");
    return;
  }
  const TPaperState& paper = TPaperState::Of(*document.paper);
  IDocumentPicture& picture = IDocumentPicture::Of(*document.paper);
  TPaperView& view = document.view;
  const TRatio zoom = kViewZooms[state.range(0)];
  const float radians = static_cast<float>(state.range(1) * std::numbers::pi / 180.0);
  document.window.antialias = state.range(2) != 0;
  ScopedThreadCount threads(static_cast<int32_t>(state.range(3)));
  view.SetZoom(zoom.num, zoom.den);
  view.SetViewRotation(radians);
  view.SetRotationCenter(kViewCanvasW / 2.0f, kViewCanvasH / 2.0f);
  QImage target(kViewClientW, kViewClientH, QImage::Format_RGB32);
  QPainter painter(&target);

  // The bars in the middle of their ranges: the view shows the canvas's
  // middle at every zoom (below zoom 1 a position from the unzoomed canvas
  // would show the margin and little of the canvas).
  const TScrollBarSetup h = SetupScrollBar(kViewCanvasW, kViewClientW, zoom, kViewMargin);
  const TScrollBarSetup v = SetupScrollBar(kViewCanvasH, kViewClientH, zoom, kViewMargin);
  int32_t x = (h.maximum - h.page) / 2;
  const int32_t y = (v.maximum - v.page) / 2;
  int32_t step = 7;
  double cpuSeconds = 0;
  for (auto _ : state) {
    // The drag moves the thumb a few pixels; it turns at the ends.
    x += step;
    if (x < 0 || x > h.maximum - h.page) step = -step, x += 2 * step;
    if (view.IsRotated()) {
      view.MoveRotationCenter(static_cast<float>(step), 0.0f);
    } else {
      const TScrollAxis ax = PlaceScrollAxis(x, kViewCanvasW, kViewClientW, zoom, kViewMargin);
      const TScrollAxis ay = PlaceScrollAxis(y, kViewCanvasH, kViewClientH, zoom, kViewMargin);
      view.SetViewOrigin(ax.viewOrigin, ay.viewOrigin);
      view.SetScrollPosition(ax.firstCanvas, ay.firstCanvas);
    }
    cpuSeconds += bench::MeasureLoad([&] {
                    if (paper.ShowsCanvasDirectly(view)) {
                      // The window copies the canvas as it stands.
                      BlitRectToCanvas(paper.CanvasImage(),
                                       {view.ScrollX - view.ViewOriginX,
                                        view.ScrollY - view.ViewOriginY, kViewClientW,
                                        kViewClientH},
                                       painter, 0, 0);
                    } else {
                      picture.RebuildView();
                      BlitToCanvas(paper.ViewImage(), painter, 0, 0);
                    }
                  }).seconds;
    benchmark::DoNotOptimize(target.constBits());
  }
  state.counters["Mpx/s"] = benchmark::Counter(
      double(kViewClientW) * kViewClientH * state.iterations() / 1e6, benchmark::Counter::kIsRate);
  state.counters["cpu_ms"] = state.iterations() ? cpuSeconds * 1e3 / state.iterations() : 0;
}
BENCHMARK(BM_DocumentViewScrollStep)
    ->ArgNames({"zoom", "angle", "aa", "threads"})
    ->ArgsProduct({{0, 1, 2, 3, 4, 5, 6}, {0, 30}, {0, 1}, {1, 2}})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

void BM_DocumentViewBlit(benchmark::State& state) {
  TTC view;
  if (!view.Resize(kViewClientW, kViewClientH)) {
    state.SkipWithError("no view image");
    return;
  }
  for (int32_t y = 0; y < kViewClientH; ++y)
    for (int32_t x = 0; x < kViewClientW; ++x) *PixelAddress32(view, x, y) = 0x008090A0u;
  QImage target(kViewClientW, kViewClientH, QImage::Format_RGB32);
  QPainter painter(&target);
  for (auto _ : state) {
    BlitToCanvas(view, painter, 0, 0);
    benchmark::DoNotOptimize(target.constBits());
  }
  state.counters["Mpx/s"] = benchmark::Counter(
      double(kViewClientW) * kViewClientH * state.iterations() / 1e6, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DocumentViewBlit)->Unit(benchmark::kMillisecond);

void BM_DocumentViewDrawImage(benchmark::State& state) {
  QImage ready(kViewClientW, kViewClientH, QImage::Format_RGB32);
  ready.fill(0xFF8090A0u);
  QImage target(kViewClientW, kViewClientH, QImage::Format_RGB32);
  QPainter painter(&target);
  for (auto _ : state) {
    painter.drawImage(0, 0, ready);
    benchmark::DoNotOptimize(target.constBits());
  }
  state.counters["Mpx/s"] = benchmark::Counter(
      double(kViewClientW) * kViewClientH * state.iterations() / 1e6, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DocumentViewDrawImage)->Unit(benchmark::kMillisecond);

}  // namespace
