// One step of a scroll drag in a document window: the bar moves, the view is
// placed (model/draw_window_model.h), the document renders its view image
// at the client size and the image is copied to the window through the
// platform's blit, as the window's paint does; where the document shows the
// canvas as it stands (zoom 1, unrotated) the window copies the visible part
// of the canvas instead and nothing is rendered. The client is 1920 × 1080 over
// an 8000 × 6000 document of 20 layers, at every step of the zoom table
// (arguments 0 .. 7: 1, 2, 1/3, 1/4, 1/2, 2/3, 4 and 1/8; then 8 .. 16: 1/16,
// 1/12, 1/6, 3/2, 3, 6, 8, 12 and 16), unrotated and turned by 30 degrees,
// with the anti-aliased view off and on, on one thread of the pool and on
// two (pin the process to as many cores). Below zoom 1 the view reads the
// composite's reduced levels, which the first step at a zoom makes (each
// case starts with one step before it is timed).
//
//   DocumentView/ScrollStep/<zoom>/<angle>/<aa>/<threads>
//                                                  render + copy of one step
//                                                  (cpu_ms: the processor
//                                                  time of every thread)
//   DocumentView/FirstStep/<zoom>/<angle>/<threads>
//                                                  the anti-aliased step after
//                                                  the view rested: the
//                                                  composite's idle trim gave
//                                                  the reduced levels back and
//                                                  the step makes what it shows
//                                                  of them again
//   DocumentView/StrokeRepaint/<zoom>/<angle>      a brush stroke drawn across
//                                                  the canvas as shown, the
//                                                  anti-aliased view on: the
//                                                  document's time per point,
//                                                  its rect composed and the
//                                                  view's part rendered (ms per
//                                                  point; the stroke is undone
//                                                  between iterations)
//   DocumentView/Blit                              the copy alone: the platform
//                                                  blit of a ready view image
//   DocumentView/DrawImage                         QPainter::drawImage of a
//                                                  ready 1920 × 1080 image:
//                                                  the goal's yardstick (the
//                                                  zoom-1 unrotated step
//                                                  within 2× of it)
//
// Counters: client pixels per second (Mpx/s); for the stroke, "reduced MB",
// the reduced levels' memory after it against the composite's ("composite
// MB").
#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>
#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "bench/bench_support.h"
#include "document/command_context.h"
#include "document/document_history.h"
#include "document/document_picture.h"
#include "document/document_work.h"
#include "document/document_observer.h"
#include "document/flow_image.h"
#include "document/layer.h"
#include "document/paper_handle.h"
#include "document/paper_state.h"
#include "document/paper_view.h"
#include "document/stroke_in_hand.h"
#include "platform/display.h"
#include "paint/tool_window.h"
#include "raster/banded_ttc.h"
#include "raster/blockvmtc.h"
#include "raster/thread_pool.h"
#include "raster/ttc.h"
#include "model/draw_window_model.h"

namespace {

using namespace kp;

constexpr int32_t kViewCanvasW = 8000, kViewCanvasH = 6000, kViewLayers = 20;
constexpr int32_t kViewClientW = 1920, kViewClientH = 1080;
constexpr int32_t kViewMargin = 960;

class ViewBenchWindow : public IDocumentObserver, public IDocumentSettings {
 public:
  TFlowImage* FlowImage() override { return flow; }
  TStroke* CurrentStroke() override { return stroke; }
  bool AntialiasedView() const override { return antialias; }
  TFlowImage* flow = nullptr;
  TStroke* stroke = nullptr;
  bool antialias = false;
};

// The document, made once: every layer above the background holds a few
// coloured rectangles, so that the canvas image is a real composite. It
// takes strokes of a round brush on its middle layer.
struct ViewBenchDocument {
  benchdoc::RoundBrush20 brush;
  benchdoc::BenchToolWindow tool;
  IToolWindow* previous = nullptr;
  ViewBenchWindow window;
  TPaperView view;  // the window's, lent to the paper
  TPaperHandle paper;
  std::unique_ptr<TFlowImage> flow;

  ViewBenchDocument() {
    tool.renderer = &brush.render;
    previous = InstallToolWindow(&tool);
    window.stroke = &brush.stroke;
    TPaperOptions options;
    options.eventExpectedBytes = 16u << 20;
    if (!benchdoc::MakeDocument(window, window.flow, paper, flow, "view.kpi", kViewCanvasW,
                                kViewCanvasH, true, options))
      return;
    if (!benchdoc::AddPatchedLayers(*paper, kViewLayers, 1200, 900)) {
      paper.reset();
      return;
    }
    IDocumentPicture::Of(*paper).CompositeAll(false);
    IDocumentWork::Of(*paper).MakeLayerCurrent(flow.get(), kViewLayers / 2);
    IDocumentPicture::Of(*paper).SetView(&view);
    view.SetClientSize(kViewClientW, kViewClientH);
  }
  ~ViewBenchDocument() {
    flow.reset();
    paper.reset();
    InstallToolWindow(previous);
  }
};

ViewBenchDocument& ViewDocument() {
  static ViewBenchDocument document;
  return document;
}

// The first eight as the series began; the rest of the zoom table after them.
const TRatio kViewZooms[] = {{1, 1},  {2, 1}, {1, 3}, {1, 4}, {1, 2}, {2, 3}, {4, 1}, {1, 8}, {1, 16},
                             {1, 12}, {1, 6}, {3, 2}, {3, 1}, {6, 1}, {8, 1}, {12, 1}, {16, 1}};
constexpr int64_t kViewZoomCount = sizeof(kViewZooms) / sizeof(kViewZooms[0]);

// The zoom arguments 0 .. kViewZoomCount − 1.
std::vector<int64_t> AllViewZooms() {
  std::vector<int64_t> zooms;
  for (int64_t i = 0; i < kViewZoomCount; ++i) zooms.push_back(i);
  return zooms;
}

// The view at a zoom and an angle about the canvas's middle.
void SetViewZoom(TPaperView& view, TRatio zoom, int64_t degrees) {
  view.SetZoom(zoom.num, zoom.den);
  view.SetViewRotation(static_cast<float>(degrees * std::numbers::pi / 180.0));
  view.SetRotationCenter(kViewCanvasW / 2.0f, kViewCanvasH / 2.0f);
}

// A scroll drag over the view: each Step moves the bar a few pixels (turning
// at the ends) or, in a turned view, the rotation centre as far; Paint
// renders the view and copies it to the window as the window's paint does.
class ViewDrag {
 public:
  ViewDrag(ViewBenchDocument& document, TRatio zoom)
      : document_(document),
        paper_(TPaperState::Of(*document.paper)),
        zoom_(zoom),
        target_(kViewClientW, kViewClientH, QImage::Format_RGB32),
        painter_(&target_) {
    // The bars in the middle of their ranges: the view shows the canvas's
    // middle at every zoom (below zoom 1 a position from the unzoomed canvas
    // would show the margin and little of the canvas).
    h_ = SetupScrollBar(kViewCanvasW, kViewClientW, zoom, kViewMargin);
    v_ = SetupScrollBar(kViewCanvasH, kViewClientH, zoom, kViewMargin);
    x_ = (h_.maximum - h_.page) / 2;
    y_ = (v_.maximum - v_.page) / 2;
  }
  void Step() {
    TPaperView& view = document_.view;
    x_ += step_;
    if (x_ < 0 || x_ > h_.maximum - h_.page) step_ = -step_, x_ += 2 * step_;
    if (view.IsRotated()) {
      view.MoveRotationCenter(static_cast<float>(step_), 0.0f);
    } else {
      const TScrollAxis ax = PlaceScrollAxis(x_, kViewCanvasW, kViewClientW, zoom_, kViewMargin);
      const TScrollAxis ay = PlaceScrollAxis(y_, kViewCanvasH, kViewClientH, zoom_, kViewMargin);
      view.SetViewOrigin(ax.viewOrigin, ay.viewOrigin);
      view.SetScrollPosition(ax.firstCanvas, ay.firstCanvas);
    }
  }
  // The processor time of every thread.
  double Paint() {
    const TPaperView& view = document_.view;
    const double seconds = bench::MeasureLoad([&] {
                             if (paper_.ShowsCanvasDirectly(view)) {
                               // The window copies the canvas as it stands.
                               BlitRectToCanvas(paper_.CanvasImage(),
                                                {view.ScrollX - view.ViewOriginX,
                                                 view.ScrollY - view.ViewOriginY, kViewClientW,
                                                 kViewClientH},
                                                painter_, 0, 0);
                             } else {
                               IDocumentPicture::Of(*document_.paper).RebuildView();
                               BlitToCanvas(paper_.ViewImage(), painter_, 0, 0);
                             }
                           }).seconds;
    benchmark::DoNotOptimize(target_.constBits());
    return seconds;
  }

 private:
  ViewBenchDocument& document_;
  const TPaperState& paper_;
  TRatio zoom_;
  QImage target_;
  QPainter painter_;
  TScrollBarSetup h_, v_;
  int32_t x_ = 0, y_ = 0, step_ = 7;
};

// Arguments: zoom (0: 1/1, 1: 2/1, 2: 1/3, 3: 1/4, 4: 1/2, 5: 2/3, 6: 4/1,
// 7: 1/8, 8: 1/16, 9: 1/12, 10: 1/6, 11: 3/2, 12: 3/1, 13: 6/1, 14: 8/1,
// 15: 12/1, 16: 16/1), angle in degrees, anti-aliasing, threads.
void BM_DocumentViewScrollStep(benchmark::State& state) {
  ViewBenchDocument& document = ViewDocument();
  if (!document.paper) {
    state.SkipWithError("no document");
    return;
  }
  const TRatio zoom = kViewZooms[state.range(0)];
  document.window.antialias = state.range(2) != 0;
  ScopedThreadCount threads(static_cast<int32_t>(state.range(3)));
  SetViewZoom(document.view, zoom, state.range(1));
  ViewDrag drag(document, zoom);
  drag.Paint();  // the view at this zoom made once
  double cpuSeconds = 0;
  for (auto _ : state) {
    drag.Step();
    cpuSeconds += drag.Paint();
  }
  state.counters["Mpx/s"] = benchmark::Counter(
      double(kViewClientW) * kViewClientH * state.iterations() / 1e6, benchmark::Counter::kIsRate);
  state.counters["cpu_ms"] = state.iterations() ? cpuSeconds * 1e3 / state.iterations() : 0;
}
BENCHMARK(BM_DocumentViewScrollStep)
    ->ArgNames({"zoom", "angle", "aa", "threads"})
    ->ArgsProduct({AllViewZooms(), {0, 30}, {0, 1}, {1, 2}})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// Arguments: zoom (as above: every step below 1), angle, threads.
// Anti-aliased.
void BM_DocumentViewFirstStep(benchmark::State& state) {
  ViewBenchDocument& document = ViewDocument();
  if (!document.paper) {
    state.SkipWithError("no document");
    return;
  }
  const TRatio zoom = kViewZooms[state.range(0)];
  document.window.antialias = true;
  ScopedThreadCount threads(static_cast<int32_t>(state.range(2)));
  SetViewZoom(document.view, zoom, state.range(1));
  ViewDrag drag(document, zoom);
  TBandedTTC& composite = TPaperState::Of(*document.paper).CompositeImage();
  double cpuSeconds = 0;
  for (auto _ : state) {
    state.PauseTiming();
    composite.TrimSpare();  // the window's idle trim
    drag.Step();
    state.ResumeTiming();
    cpuSeconds += drag.Paint();
  }
  state.counters["cpu_ms"] = state.iterations() ? cpuSeconds * 1e3 / state.iterations() : 0;
}
BENCHMARK(BM_DocumentViewFirstStep)
    ->ArgNames({"zoom", "angle", "threads"})
    ->ArgsProduct({{3, 4, 7, 2, 5, 8, 9, 10}, {0, 30}, {1, 2}})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// Arguments: zoom (as above), angle. One thread.
void BM_DocumentViewStrokeRepaint(benchmark::State& state) {
  ViewBenchDocument& document = ViewDocument();
  if (!document.paper) {
    state.SkipWithError("no document");
    return;
  }
  TPaper& paper = *document.paper;
  TFlowImage& flow = *document.flow;
  TStroke& stroke = document.brush.stroke;
  const TRatio zoom = kViewZooms[state.range(0)];
  document.window.antialias = true;
  ScopedThreadCount threads(1);
  SetViewZoom(document.view, zoom, state.range(1));
  ViewDrag drag(document, zoom);
  drag.Paint();
  TStrokeInHand& strokes = TPaperState::Of(paper).StrokeInHand();
  // A stroke across the middle of the canvas on a gentle wave: 120 points
  // 8 canvas pixels apart.
  std::vector<TStrokePoint> points;
  for (int32_t i = 0; i < 120; ++i) {
    const float t = static_cast<float>(i);
    points.push_back({kViewCanvasW / 2.0f - 480.0f + 8.0f * t,
                      kViewCanvasH / 2.0f + 90.0f * std::sin(t * 0.05f), 0.8f});
  }
  double seconds = 0;
  int64_t drawn = 0;
  for (auto _ : state) {
    const double start = benchdoc::ThreadSeconds();
    strokes.BeginStroke(TCommandContext::Interactive(flow), stroke, points[0].x, points[0].y,
                        points[0].p);
    for (size_t i = 1; i < points.size(); ++i)
      strokes.AddStrokePoint(TCommandContext::Interactive(flow), stroke, points[i].x, points[i].y,
                             points[i].p);
    seconds += benchdoc::ThreadSeconds() - start;
    drawn += static_cast<int64_t>(points.size());
    state.PauseTiming();
    TRectXYWH rect;
    strokes.EndStroke(TCommandContext::Interactive(flow), stroke, rect);
    TRectLTRB undone;
    if (!IDocumentHistory::Of(paper).Undo(&flow, TPaperState::Of(paper).CurrentLayerIndex(), undone)) {
      state.SkipWithError("the stroke was not undone");
      return;
    }
    state.ResumeTiming();
  }
  const TBandedTTC& composite = TPaperState::Of(paper).CompositeImage();
  state.counters["ms/point"] = drawn ? seconds * 1e3 / static_cast<double>(drawn) : 0;
  state.counters["reduced MB"] = static_cast<double>(composite.ReducedLevelBytes()) / 1048576.0;
  state.counters["composite MB"] = static_cast<double>(composite.HeldBytes()) / 1048576.0;
}
BENCHMARK(BM_DocumentViewStrokeRepaint)
    ->ArgNames({"zoom", "angle"})
    ->ArgsProduct({{0, 3, 7}, {0, 30}})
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
