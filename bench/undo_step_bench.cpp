// Undo and redo of a small stroke on a large document: what one step costs
// should follow what the step changed, not the size of the canvas.
//
//   UndoStep/Stroke/<side>/<idle>: a side × side document of four layers
//     (the background and three with patches of colour), shown in a
//     1600 × 1000 client at the fitting zoom with the navigator's picture;
//     one stroke of radius 20 over about 200 × 60 pixels near the middle of
//     the third layer; then undo and redo, each timed on its own, again and
//     again, each followed by the window's view rendered again: medians of
//     "undo ms" and "redo ms" (clock), "undo cpu ms" and "redo cpu ms" (the
//     processor time of every thread: the figure to compare on a busy
//     machine) and "view ms"; "rect w" and "rect h" are the rect the undo
//     reported. With idle 1 the work image is given back before every step,
//     as the window gives it back after a pause; with 0 the steps follow
//     each other at once.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <memory>
#include <vector>

#include "bench/bench_support.h"
#include "document/command_context.h"
#include "document/stroke_in_hand.h"
#include "document/document_history.h"
#include "document/document_picture.h"
#include "document/document_work.h"
#include "document/document_observer.h"
#include "document/flow_image.h"
#include "document/layer.h"
#include "document/paper_handle.h"
#include "document/paper_state.h"
#include "document/paper_view.h"
#include "kit/loupe.h"
#include "model/draw_window_model.h"
#include "paint/nib.h"
#include "paint/penrender.h"
#include "paint/stroke.h"
#include "paint/tool_window.h"

namespace {

using namespace kp;
using Clock = std::chrono::steady_clock;

constexpr int32_t kClientW = 1600, kClientH = 1000;
constexpr int32_t kSteps = 7;

double ProcessSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

void BM_UndoStroke(benchmark::State& state) {
  const int32_t side = static_cast<int32_t>(state.range(0));
  const bool idle = state.range(1) != 0;
  benchdoc::RoundBrush20 brush;
  benchdoc::BenchWindow window;
  benchdoc::BenchToolWindow tool;
  tool.renderer = &brush.render;
  IToolWindow* previous = InstallToolWindow(&tool);
  window.stroke = &brush.stroke;
  TPaperHandle paper;
  std::unique_ptr<TFlowImage> flow;
  TPaperView view;
  TPreviewModel navigator;
  if (!benchdoc::MakeDocument(window, window.flow, paper, flow, "bench.kpi", side, side, true) ||
      !benchdoc::AddPatchedLayers(*paper, 4, side / 8, side / 10)) {
    InstallToolWindow(previous);
    state.SkipWithError("no document");
    return;
  }
  IDocumentPicture& picture = IDocumentPicture::Of(*paper);
  IDocumentWork& work = IDocumentWork::Of(*paper);
  IDocumentHistory& history = IDocumentHistory::Of(*paper);
  TStrokeInHand& strokes = TPaperState::Of(*paper).StrokeInHand();
  picture.SetView(&view);
  view.SetClientSize(kClientW, kClientH);
  if (const auto fit = FitZoom(side, side, kClientW, kClientH, 0, false)) view.SetZoom(fit->num, fit->den);
  view.SetScrollPosition(side / 2, side / 2);
  picture.RebuildView();
  navigator.SetBounds(210, 77);
  navigator.SetImageSize(side, side);
  picture.ResizeNavigator(navigator.ImageWidth(), navigator.ImageHeight());
  work.MakeLayerCurrent(flow.get(), 2);

  const TCommandContext context = TCommandContext::Interactive(*flow);
  const float x0 = side / 2.0f - 100, y0 = side / 2.0f;
  strokes.BeginStroke(context, brush.stroke, x0, y0, 0.8f);
  for (int32_t i = 1; i <= 50; ++i)
    strokes.AddStrokePoint(context, brush.stroke, x0 + 4.0f * i, y0 + (i % 10 < 5 ? 0.0f : 20.0f),
                           0.8f);
  TRectXYWH strokeRect;
  if (!strokes.EndStroke(context, brush.stroke, strokeRect)) {
    InstallToolWindow(previous);
    state.SkipWithError("the stroke was refused");
    return;
  }

  const int32_t layer = TPaperState::Of(*paper).CurrentLayerIndex();
  std::vector<double> undoMs, undoCpu, redoMs, redoCpu, viewMs;
  TRectLTRB rect{};
  // One step: its clock time and the processor time of every thread (the
  // composite runs on several; a busy machine stretches the clock only).
  const auto timed = [&](std::vector<double>& ms, std::vector<double>* cpu, auto&& step) {
    const double cpu0 = ProcessSeconds();
    const auto start = Clock::now();
    const bool ok = step();
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    if (cpu) cpu->push_back((ProcessSeconds() - cpu0) * 1e3);
    return ok;
  };
  // The window's part of a step: its view rendered again.
  const auto refreshView = [&] {
    return timed(viewMs, nullptr, [&] {
      picture.RefreshWindow(true);
      return true;
    });
  };
  for (auto _ : state) {
    if (idle) work.ReleaseWorkImage();
    const bool undone =
        timed(undoMs, &undoCpu, [&] { return history.Undo(flow.get(), layer, rect); });
    refreshView();
    state.counters["rect w"] = rect.r - rect.l;
    state.counters["rect h"] = rect.b - rect.t;
    if (idle) work.ReleaseWorkImage();
    const bool redone =
        timed(redoMs, &redoCpu, [&] { return history.Redo(flow.get(), layer, rect); });
    refreshView();
    if (!undone || !redone) {
      state.SkipWithError("a step was refused");
      break;
    }
  }
  state.counters["undo ms"] = Median(undoMs);
  state.counters["undo cpu ms"] = Median(undoCpu);
  state.counters["redo ms"] = Median(redoMs);
  state.counters["redo cpu ms"] = Median(redoCpu);
  state.counters["view ms"] = Median(viewMs);
  flow.reset();
  paper.reset();
  InstallToolWindow(previous);
}

BENCHMARK(BM_UndoStroke)
    ->Name("UndoStep/Stroke")
    ->Args({10000, 1})
    ->Args({10000, 0})
    ->Args({2000, 1})
    ->Args({2000, 0})
    ->Iterations(kSteps)
    ->Unit(benchmark::kMillisecond);

}  // namespace
