// One pointer motion through the real windows to the repainted rectangle:
// the program itself (TProgram: the main window, the tool window with its
// panels, offscreen, settings in a private folder), a new document window of
// 20 layers maximised in the frame's area, the freehand brush of radius 20,
// the left button held on the canvas.
//
//   WindowMotion/Event/<canvas>/<zoom>
//     canvas: a square document of 1000 or 10000 pixels a side, every layer
//       above the background holding six coloured rectangles, the middle
//       layer current;
//     zoom: 0 for 1 (the window copies the canvas image), 1 for 1/2, 2 for
//       the canvas fitted into the window (10000 fits at about 1/12,
//       between the zoom steps, so the view samples it).
//     One iteration is one QMouseEvent move sent to the document window
//     (4 client pixels on from the last, on a gentle wave over the shown
//     canvas) and the paint of
//     what it invalidated (the posted update requests, which paint the
//     window's dirty region, the tool window's panels among them); the time
//     reported is that, per event. A stroke ends (the button released, its
//     undo step written) after 150 moves and a new one begins, outside the
//     time.
//   Counters, in ms (medians over the events unless said):
//     "event ms"   the move and its paint ("p99 ms", "max ms" the tail);
//     "move ms"    the move's handling: canvas point, loupe, dabs, show rect;
//     "paint ms"   the widget paint of the region the move invalidated;
//     "show ms"    the stroke's last segment rect shown again by the
//                  document (coverage, composite of the layers, grid,
//                  view render), measured after the event;
//     "view ms"    the view render of that rect alone (PaintCanvasRect);
//     "point ms"   move − show: the canvas point, the record, the dabs;
//     "press ms", "release ms": the press that begins a stroke and the
//                  release that ends it (write-back, undo, thumbnails,
//                  navigator), with their paints;
//     "dabs/event", "zoom %".
//   The goal: "event ms" at most 8 on 10000 × 10000 × 20 layers.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QMdiSubWindow>
#include <QMdiArea>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

#include "app/draw_window.h"
#include "app/main_form.h"
#include "app/program.h"
#include "app/tool_form.h"
#include "bench/bench_support.h"
#include "document/stroke_in_hand.h"
#include "document/document_picture.h"
#include "document/document_session.h"
#include "document/document_work.h"
#include "document/flow_image.h"
#include "document/paper_state.h"
#include "document/paper_view.h"
#include "events/event_mngr.h"
#include "paint/strokemngr.h"
#include "paint/tool_window.h"
#include "raster/app_profile.h"
#include "raster/language.h"

namespace {

using namespace kp;

constexpr int32_t kMotionLayers = 20;
constexpr float kMotionRadius = 20.0f;
constexpr int kMotionFrameW = 1280, kMotionFrameH = 960;
constexpr int32_t kMotionStrokeMoves = 150;

bool EnsureMotionApplication() {
  static int argc = 1;
  static char name[] = "kp_bench";
  static char* argv[] = {name, nullptr};
  if (QCoreApplication::instance()) return qobject_cast<QApplication*>(QCoreApplication::instance());
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // Made once and kept to the end of the process, like the windows.
  new QApplication(argc, argv);
  return true;
}

// The program itself (its settings in a private folder): the frame, the
// tool window with its panels and a new document window of the size, made
// the active one and filling the frame's area, its freehand brush at
// radius 20; the document holds 20 layers.
struct MotionWindows {
  QTemporaryDir config, runtime;
  std::unique_ptr<TProgram> program;
  TDrawWindow* window = nullptr;
  int32_t canvas = 0;

  static void Settle() {
    for (int i = 0; i < 3; ++i) {
      QCoreApplication::sendPostedEvents();
      QCoreApplication::processEvents();
    }
  }

  explicit MotionWindows(int32_t size) : canvas(size) {
    if (!config.isValid() || !runtime.isValid()) return;
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    TProgram::TOptions options;
    options.environment.runtimeFolder = runtime.path();
    options.environment.display = 1;
    program = std::make_unique<TProgram>(TLanguage::Japanese, std::move(options));
    if (!program->Started()) return;
    Settle();
    TMainForm& frame = *program->MainWindow();
    TToolForm& tools = *program->ToolWindow();
    frame.resize(kMotionFrameW, kMotionFrameH);
    window = TDrawWindow::CreateNew(frame, AppProfile(), size, size);
    if (!window) return;
    window->SubWindow()->showMaximized();
    frame.Area().setActiveSubWindow(window->SubWindow());
    frame.activateWindow();
    QApplication::setActiveWindow(&frame);
    Settle();
    tools.SetNibSize(kMotionRadius);
    tools.ApplyToolParams();
    TPaper& paper = window->Paper();
    if (!benchdoc::AddPatchedLayers(paper, kMotionLayers, size * 9 / 40, size * 7 / 40)) {
      window = nullptr;
      return;
    }
    IDocumentWork::Of(paper).MakeLayerCurrent(window->FlowImage(), kMotionLayers / 2);
    window->Viewport().RecompositeAndRefresh();
    window->RefreshViewAndPanels(false, false, 1);
    Settle();
  }
  ~MotionWindows() {
    window = nullptr;
    program.reset();
  }
};

// The windows of the last canvas size asked for (one document at a time:
// the large one holds a few hundred megabytes).
MotionWindows* MotionWindowsFor(int32_t size) {
  // Kept to the end of the process, like the application: windows outliving
  // it would be torn down after it.
  static MotionWindows* windows = nullptr;
  if (!windows || windows->canvas != size) {
    delete windows;
    windows = new MotionWindows(size);
  }
  return windows->window ? windows : nullptr;
}

void SendMouse(QWidget& widget, QEvent::Type type, QPointF at, Qt::MouseButton button,
               Qt::MouseButtons buttons) {
  QMouseEvent event(type, at, at, widget.mapToGlobal(at), button, buttons, Qt::NoModifier);
  QApplication::sendEvent(&widget, &event);
}

double MedianOf(std::vector<double>& values) {
  if (values.empty()) return 0;
  std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
  return values[values.size() / 2];
}

double MsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Arguments: the canvas's side, the zoom (0: 1, 1: 1/2, 2: the canvas fitted
// into the window).
void BM_WindowMotionEvent(benchmark::State& state) {
  if (!EnsureMotionApplication()) {
    state.SkipWithError("another kind of application runs");
    return;
  }
  MotionWindows* windows = MotionWindowsFor(static_cast<int32_t>(state.range(0)));
  if (!windows) {
    state.SkipWithError("no document");
    return;
  }
  TDrawWindow& window = *windows->window;
  TPaper& document = window.Paper();
  const TPaperState& paper = TPaperState::Of(document);
  IDocumentSession& session = IDocumentSession::Of(document);
  if (state.range(1) == 2) {
    window.Viewport().FitZoomToWindow(false, false);
  } else {
    window.Viewport().SetZoomAtCentre(1, state.range(1) == 0 ? 1 : 2, false);
  }
  window.Viewport().CentreScroll();
  window.Viewport().RefreshView(true);
  QCoreApplication::processEvents();
  TStroke* stroke = window.CurrentStroke();
  if (!stroke || paper.CurrentStrokeProc != 2 || stroke->Width() != kMotionRadius) {
    state.SkipWithError("not the freehand brush of radius 20");
    return;
  }

  // The path: left to right and back across the middle of the part of the
  // client that shows the canvas, 60 pixels in from its sides, so that
  // every event paints on the canvas whatever its size.
  TFloatPoint topLeft{0, 0};
  TFloatPoint bottomRight{static_cast<float>(paper.CanvasWidth()),
                          static_cast<float>(paper.CanvasHeight())};
  paper.View().CanvasToWindow(topLeft);
  paper.View().CanvasToWindow(bottomRight);
  const float shownLeft = std::max(topLeft.x, 0.0f);
  const float shownRight = std::min(bottomRight.x, static_cast<float>(window.width()));
  const float middle = (std::max(topLeft.y, 0.0f) +
                        std::min(bottomRight.y, static_cast<float>(window.height()))) / 2.0f;
  const float left = shownLeft + 60.0f, span = shownRight - shownLeft - 120.0f;
  if (span < 100.0f) {
    state.SkipWithError("too little of the canvas is shown");
    return;
  }
  int64_t step = 0;
  const auto pointAt = [&](int64_t n) {
    const float along = std::fmod(4.0f * static_cast<float>(n), 2.0f * span);
    const float x = left + (along < span ? along : 2.0f * span - along);
    const float y = middle + 60.0f * std::sin(static_cast<float>(n) * 0.02f);
    return QPointF(std::floor(x), std::floor(y));
  };
  const auto press = [&] {
    SendMouse(window, QEvent::MouseButtonPress, pointAt(step), Qt::LeftButton, Qt::LeftButton);
    QCoreApplication::processEvents();
  };
  const auto release = [&] {
    SendMouse(window, QEvent::MouseButtonRelease, pointAt(step), Qt::LeftButton, Qt::NoButton);
    QCoreApplication::processEvents();
  };

  std::vector<double> events, moves, paints, shows, views, presses, releases;
  int32_t moved = 0;
  int64_t dabs = 0;
  const auto timed = [](std::vector<double>& into, const auto& action) {
    const auto t = std::chrono::steady_clock::now();
    action();
    into.push_back(MsSince(t));
  };
  timed(presses, press);
  for (auto _ : state) {
    ++step;
    const auto start = std::chrono::steady_clock::now();
    SendMouse(window, QEvent::MouseMove, pointAt(step), Qt::NoButton, Qt::LeftButton);
    const double move = MsSince(start);
    const auto paintStart = std::chrono::steady_clock::now();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    const double paint = MsSince(paintStart);
    state.SetIterationTime((move + paint) / 1000.0);
    events.push_back(move + paint);
    moves.push_back(move);
    paints.push_back(paint);

    // The phases of the document's part, on the rect the event showed.
    TRectXYWH segment;
    if (CStrokeMngr* manager = session.StrokeManager()) manager->SegmentRect(segment);
    if (segment.w > 0 && segment.h > 0 && paper.InStroke()) {
      auto t = std::chrono::steady_clock::now();
      TPaperState::Of(document).StrokeInHand().ShowStrokeRect(*window.FlowImage(), *stroke,
                                                              segment);
      shows.push_back(MsSince(t));
      t = std::chrono::steady_clock::now();
      IDocumentPicture::Of(document).PaintCanvasRectXYWH(segment);
      views.push_back(MsSince(t));
      QCoreApplication::processEvents();
    }
    if (++moved == kMotionStrokeMoves) {
      state.PauseTiming();
      if (CStrokeMngr* manager = session.StrokeManager()) dabs += manager->DabCounter();
      timed(releases, release);
      timed(presses, press);
      moved = 0;
      state.ResumeTiming();
    }
  }
  if (CStrokeMngr* manager = session.StrokeManager()) dabs += manager->DabCounter();
  timed(releases, release);
  if (!paper.EventManager().IsRecordingReady()) state.SkipWithError("the record stopped");
  const double move = MedianOf(moves), show = MedianOf(shows);
  std::vector<double> sorted = events;
  std::sort(sorted.begin(), sorted.end());
  state.counters["event ms"] = MedianOf(events);
  state.counters["p99 ms"] = sorted.empty() ? 0 : sorted[sorted.size() * 99 / 100];
  state.counters["max ms"] = sorted.empty() ? 0 : sorted.back();
  state.counters["press ms"] = MedianOf(presses);
  state.counters["release ms"] = MedianOf(releases);
  state.counters["dabs/event"] = static_cast<double>(dabs) / static_cast<double>(events.size());
  state.counters["move ms"] = move;
  state.counters["paint ms"] = MedianOf(paints);
  state.counters["show ms"] = show;
  state.counters["view ms"] = MedianOf(views);
  state.counters["point ms"] = move - show;
  state.counters["zoom %"] = 100.0 * paper.View().ZoomRatio();
}
BENCHMARK(BM_WindowMotionEvent)
    ->Name("WindowMotion/Event")
    ->ArgNames({"canvas", "zoom"})
    ->ArgsProduct({{1000, 10000}, {0, 1, 2}})
    ->Iterations(300)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
