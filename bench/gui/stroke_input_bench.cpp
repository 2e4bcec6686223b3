// Input latency of a brush stroke drawn with the mouse: 200 points a second
// on a 4000 × 4000 document of 10 layers shown in a 1280 × 800 client, at
// zoom 1/4, 1 and 4, unrotated and turned by 30 degrees.
//
//   StrokeInput/Points/<zoom>/<angle>
//     input: each mouse point through stroke input (model's
//       StrokePointInput over the document window's calls: client to canvas,
//       the cursor position, the decimation, the document's recorded point
//       with its ShowStrokeRect), then the window's repaint of the rect the
//       document changed, as the window's paint does (the canvas image
//       copied where the window shows it directly, else the view image),
//       through the platform's blit into a client-sized image;
//     document: the same canvas points through the document's point call
//       (AddStrokePoint, which shows the stroke's rect) with nothing else.
//   Counters: "input pt/s" and "document pt/s" (thread processor time, so
//   that a busy machine taking the processor away from one side does not
//   count against it), their ratio "input/document" (the goal is 0.8 or
//   more), and the wall-clock latency of one input point with its repaint,
//   "p50 us" and "p99 us" (a point every 5 ms keeps up below 5000).
//   Both sides lay the same dabs (checked).
#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>
#include <QRegion>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "bench/bench_support.h"
#include "document/command_context.h"
#include "document/stroke_in_hand.h"
#include "document/document_history.h"
#include "document/document_picture.h"
#include "document/document_session.h"
#include "document/document_work.h"
#include "document/document_observer.h"
#include "document/flow_image.h"
#include "document/layer.h"
#include "document/paper_handle.h"
#include "document/paper_state.h"
#include "document/paper_view.h"
#include "events/event_mngr.h"
#include "paint/nib.h"
#include "paint/penrender.h"
#include "paint/stroke.h"
#include "paint/strokemngr.h"
#include "paint/tool_window.h"
#include "platform/display.h"
#include "raster/blockvmtc.h"
#include "raster/ttc.h"
#include "model/canvas_input.h"
#include "model/draw_window_model.h"

namespace {

using namespace kp;

constexpr int32_t kInputCanvas = 4000, kInputLayers = 10;
constexpr int32_t kInputClientW = 1280, kInputClientH = 800;
constexpr int32_t kInputMargin = 640;

class InputBenchToolWindow : public IToolWindow {
 public:
  CPenRender* BrushRenderer() override { return renderer; }
  CPenRender* renderer = nullptr;
};

// The document window as the document sees it: the rects it asks to have
// repainted gather until the window paints.
class InputBenchWindow : public IDocumentObserver, public IDocumentSettings {
 public:
  TFlowImage* FlowImage() override { return flow; }
  TStroke* CurrentStroke() override { return stroke; }
  bool SetModified(bool value) override {
    const bool old = modified;
    modified = value;
    return old;
  }
  void ViewChanged(const TRectXYWH* rect) override {
    dirty |= rect ? QRegion(rect->x, rect->y, rect->w, rect->h)
                  : QRegion(0, 0, kInputClientW, kInputClientH);
  }

  // The paint of the gathered rects, as the window's paint event does it.
  void Paint(TPaper& document, QImage& client) {
    if (dirty.isEmpty()) return;
    const TPaperState& paper = TPaperState::Of(document);
    QPainter painter(&client);
    painter.setClipRegion(dirty);
    const TPaperView& view = paper.View();
    if (paper.ShowsCanvasDirectly(view)) {
      const QRect canvasOnView(view.ViewOriginX - view.ScrollX, view.ViewOriginY - view.ScrollY,
                               paper.CanvasWidth(), paper.CanvasHeight());
      const QRect shown = canvasOnView.intersected(client.rect());
      if (!shown.isEmpty())
        BlitRectToCanvas(paper.CanvasImage(),
                         {shown.x() - canvasOnView.x(), shown.y() - canvasOnView.y(), shown.width(),
                          shown.height()},
                         painter, shown.x(), shown.y());
    } else {
      BlitToCanvas(paper.ViewImage(), painter, 0, 0);
    }
    dirty = QRegion();
  }

  TFlowImage* flow = nullptr;
  TStroke* stroke = nullptr;
  bool strokeLock = false, modified = false;
  int32_t strokePoints = 0;
  QRegion dirty;
};

// Stroke input's view of the window, as the document window gives it; the
// canvas points it hands to the document are kept.
class InputBenchStrokeWindow final : public IStrokeInputWindow {
 public:
  InputBenchStrokeWindow(TPaper& paper, TFlowImage& flow, InputBenchWindow& window)
      : paper_(TPaperState::Of(paper)),
        session_(IDocumentSession::Of(paper)),
        strokes_(TPaperState::Of(paper).StrokeInHand()),
        flow_(flow),
        window_(window) {}

  bool IsPlaying() const override { return false; }
  bool ModifierHeld() const override { return false; }
  void ToCanvasPoint(float& x, float& y, bool) const override {
    paper_.View().WindowToCanvas(kInputClientW, kInputClientH, x, y);
  }
  void SetCursorPosition(int32_t x, int32_t y) override { cursor = {x, y}; }
  void StoreInputTime() override { inputTime = std::chrono::steady_clock::now(); }
  bool IsEventBusy() const override { return kp::IsEventBusy(Facts()); }
  int32_t StrokePointCount() const override { return kp::StrokePointCount(Facts()); }
  int32_t CurrentLayerIndex() const override { return paper_.CurrentLayerIndex(); }
  uint8_t StrokeProc() const override { return paper_.CurrentStrokeProc; }
  float ZoomRatio() const override { return paper_.View().ZoomRatio(); }
  TFloatPoint ManagerLastPoint() const override {
    TStrokePoint point;
    if (CStrokeMngr* manager = session_.StrokeManager()) manager->NewestPoint(point);
    return {point.x, point.y};
  }
  void SetModified() override { window_.SetModified(true); }
  void BeginStroke(TStroke& stroke, float x, float y, float pressure) override {
    forwarded.push_back({x, y, pressure});
    strokes_.BeginStroke(TCommandContext::Interactive(flow_), stroke, x, y, pressure);
  }
  void AddStrokePoint(TStroke& stroke, float x, float y, float pressure) override {
    forwarded.push_back({x, y, pressure});
    strokes_.AddStrokePoint(TCommandContext::Interactive(flow_), stroke, x, y, pressure);
  }
  void EndStroke(TStroke& stroke) override {
    TRectXYWH rect;
    strokes_.EndStroke(TCommandContext::Interactive(flow_), stroke, rect);
  }

  TPoint cursor;
  std::chrono::steady_clock::time_point inputTime;
  std::vector<TStrokePoint> forwarded;

 private:
  TDrawWindowFacts Facts() const {
    TDrawWindowFacts facts;
    facts.strokeLock = paper_.InStroke();
    facts.recorderInStroke = paper_.EventManager().InStroke();
    facts.recorderPoints = paper_.EventManager().StrokePoints();
    facts.strokePoints = paper_.StrokePoints();
    return facts;
  }

  const TPaperState& paper_;
  IDocumentSession& session_;
  TStrokeInHand& strokes_;
  TFlowImage& flow_;
  InputBenchWindow& window_;
};

// The tool window's stroke and a brush of radius 12 (procedure 2).
struct InputBenchBrush {
  TStroke stroke{2};
  CPenRender render{&stroke};
  InputBenchBrush() {
    stroke.SetColor(0x2050C0);
    stroke.SetWidth(12);
    TFalloffParams falloff;
    falloff.Hardness = 500;
    render.SetFalloffParams(falloff);
    TNibGeometry nib;
    InitNibGeometry(nib, 12);
    render.SetNibParams(nib);
  }
};

// The document, made once: every layer above the background holds a few
// coloured rectangles, so that the canvas image is a real composite.
struct InputBenchDocument {
  InputBenchBrush brush;
  InputBenchToolWindow tool;
  IToolWindow* previous = nullptr;
  InputBenchWindow window;
  TPaperView view;  // the window's, lent to the paper
  TPaperHandle paper;
  std::unique_ptr<TFlowImage> flow;

  InputBenchDocument() {
    tool.renderer = &brush.render;
    previous = InstallToolWindow(&tool);
    window.stroke = &brush.stroke;
    TPaperOptions options;
    options.eventExpectedBytes = 16u << 20;
    if (!benchdoc::MakeDocument(window, window.flow, paper, flow, "input.kpi", kInputCanvas,
                                kInputCanvas, true, options))
      return;
    if (!benchdoc::AddPatchedLayers(*paper, kInputLayers, 900, 700)) {
      paper.reset();
      return;
    }
    IDocumentPicture::Of(*paper).CompositeAll(false);
    IDocumentWork::Of(*paper).MakeLayerCurrent(flow.get(), kInputLayers / 2);
    IDocumentPicture::Of(*paper).SetView(&view);
    view.SetClientSize(kInputClientW, kInputClientH);
  }
  ~InputBenchDocument() {
    flow.reset();
    paper.reset();
    InstallToolWindow(previous);
  }
};

InputBenchDocument& InputDocument() {
  static InputBenchDocument document;
  return document;
}

// A mouse path across the client: a point every 5 ms, 6 client pixels
// apart sideways on a gentle wave, with changing pressure.
std::vector<TStrokePoint> InputMousePath() {
  std::vector<TStrokePoint> points;
  for (int32_t i = 0; i < 160; ++i) {
    const float t = static_cast<float>(i);
    points.push_back({160.0f + 6.0f * t, 400.0f + 120.0f * std::sin(t * 0.05f),
                      0.5f + 0.5f * std::fabs(std::sin(t * 0.03f))});
  }
  return points;
}

// The view at a zoom (1/4, 1 or 4 for 0, 1, 2) and an angle, centred.
void PlaceInputView(TPaper& paper, TPaperView& view, int64_t zoomArg, int64_t degrees) {
  static const TRatio zooms[] = {{1, 4}, {1, 1}, {4, 1}};
  const TRatio zoom = zooms[zoomArg];
  view.SetZoom(zoom.num, zoom.den);
  view.SetViewRotation(static_cast<float>(degrees * std::numbers::pi / 180.0));
  view.SetRotationCenter(kInputCanvas / 2.0f, kInputCanvas / 2.0f);
  const int32_t hx = SetupScrollBar(kInputCanvas, kInputClientW, zoom, kInputMargin).maximum;
  const int32_t hy = SetupScrollBar(kInputCanvas, kInputClientH, zoom, kInputMargin).maximum;
  // The centring position counts in view pixels: the canvas as zoomed.
  const int32_t zoomed = ZoomedExtent(kInputCanvas, zoom);
  const TScrollAxis ax = PlaceScrollAxis(CentreScrollPosition(hx, zoomed), kInputCanvas,
                                         kInputClientW, zoom, kInputMargin);
  const TScrollAxis ay = PlaceScrollAxis(CentreScrollPosition(hy, zoomed), kInputCanvas,
                                         kInputClientH, zoom, kInputMargin);
  view.SetViewOrigin(ax.viewOrigin, ay.viewOrigin);
  view.SetScrollPosition(ax.firstCanvas, ay.firstCanvas);
  IDocumentPicture::Of(paper).RebuildView();
}

bool UndoInputStroke(InputBenchDocument& document) {
  TRectLTRB rect;
  return IDocumentHistory::Of(*document.paper)
      .Undo(document.flow.get(), TPaperState::Of(*document.paper).CurrentLayerIndex(), rect);
}

// Arguments: zoom (0: 1/4, 1: 1, 2: 4), angle in degrees.
void BM_StrokeInputPoints(benchmark::State& state) {
  InputBenchDocument& document = InputDocument();
  if (!document.paper) {
    state.SkipWithError("no document");
    return;
  }
  TPaper& paper = *document.paper;
  TFlowImage& flow = *document.flow;
  TStroke& stroke = document.brush.stroke;
  PlaceInputView(paper, document.view, state.range(0), state.range(1));
  QImage client(kInputClientW, kInputClientH, QImage::Format_RGB32);
  client.fill(0);
  document.window.dirty = QRegion();
  const std::vector<TStrokePoint> mouse = InputMousePath();
  InputBenchStrokeWindow input(paper, flow, document.window);
  IDocumentSession& session = IDocumentSession::Of(paper);
  TStrokeInHand& strokes = TPaperState::Of(paper).StrokeInHand();

  std::vector<double> latencies;
  double inputSeconds = 0, documentSeconds = 0;
  int64_t inputPoints = 0, documentPoints = 0;
  for (auto _ : state) {
    // The mouse: the press, the moves, the release; each with its repaint.
    input.forwarded.clear();
    const double inputStart = benchdoc::ThreadSeconds();
    for (const TStrokePoint& m : mouse) {
      const auto start = std::chrono::steady_clock::now();
      StrokePointInput(input, stroke, false, m.x, m.y, m.p);
      document.window.Paint(paper, client);
      latencies.push_back(
          std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    inputSeconds += benchdoc::ThreadSeconds() - inputStart;
    inputPoints += static_cast<int64_t>(mouse.size());
    const int32_t inputDabs = session.StrokeManager()->DabCounter();
    EndStrokeInput(input, stroke, false, mouse.back().x, mouse.back().y);
    document.window.Paint(paper, client);
    const std::vector<TStrokePoint> canvasPoints(input.forwarded.begin(), input.forwarded.end() - 1);
    if (!UndoInputStroke(document)) {
      state.SkipWithError("the input stroke was not undone");
      return;
    }
    document.window.dirty = QRegion();

    // The document alone on the canvas points stroke input handed it.
    const double documentStart = benchdoc::ThreadSeconds();
    const TStrokePoint& first = canvasPoints.front();
    strokes.BeginStroke(TCommandContext::Interactive(flow), stroke, first.x, first.y, first.p);
    for (size_t i = 1; i < canvasPoints.size(); ++i)
      strokes.AddStrokePoint(TCommandContext::Interactive(flow), stroke, canvasPoints[i].x,
                             canvasPoints[i].y, canvasPoints[i].p);
    documentSeconds += benchdoc::ThreadSeconds() - documentStart;
    documentPoints += static_cast<int64_t>(canvasPoints.size());
    const int32_t documentDabs = session.StrokeManager()->DabCounter();
    TRectXYWH rect;
    strokes.EndStroke(TCommandContext::Interactive(flow), stroke, rect);
    if (!UndoInputStroke(document)) {
      state.SkipWithError("the document stroke was not undone");
      return;
    }
    document.window.dirty = QRegion();
    if (canvasPoints.size() != mouse.size() || inputDabs != documentDabs) {
      state.SkipWithError("the two sides drew different strokes");
      return;
    }
  }
  std::sort(latencies.begin(), latencies.end());
  const double inputRate = inputPoints / inputSeconds, documentRate = documentPoints / documentSeconds;
  state.counters["input pt/s"] = inputRate;
  state.counters["document pt/s"] = documentRate;
  state.counters["input/document"] = inputRate / documentRate;
  state.counters["p50 us"] = latencies[latencies.size() / 2];
  state.counters["p99 us"] = latencies[latencies.size() * 99 / 100];
}
BENCHMARK(BM_StrokeInputPoints)
    ->Name("StrokeInput/Points")
    ->ArgNames({"zoom", "angle"})
    ->ArgsProduct({{0, 1, 2}, {0, 30}})
    ->Iterations(6)
    ->Unit(benchmark::kMillisecond);

}  // namespace
