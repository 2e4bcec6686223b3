// The work image on a new white 10000 × 10000 document made as File > New
// makes it (the stroke manager on procedure 2, a round brush of radius 20,
// the window's view at the fitting zoom): what a stroke costs in memory
// while it is drawn and once the window has gone idle, and what the first
// stroke after a pause costs beside any other. The window gives the work
// image back when it goes idle (TPaper::ReleaseWorkImage); each step here
// does so before it starts.
//
//   WorkImage/StrokeMemory10000   one run; counters in MB above the resident
//     size before each stroke: "peak stroke", "idle stroke" for a stroke
//     across the document (left to right through the middle, a point every
//     4 pixels), "peak diagonal", "idle diagonal" for one corner to corner.
//     The peak is the highest resident size while the stroke was drawn and
//     ended (VmHWM, reset before it), idle the resident size once the window
//     gave the work image back.
//   WorkImage/StrokeAfterPause10000   the time of a stroke of 2000 pixels
//     right after the window gave the work image back (as after a pause).
//   WorkImage/StrokeAgain10000   the same stroke right after another one.
//   WorkImage/FilterMemory10000   one run; counters in MB above the resident
//     size before each filter, run as its command runs it (recorded, with
//     its undo record) over a selection of 300 × 200 in the middle: "peak
//     negative", "idle negative" for the negative, "peak gauss", "idle
//     gauss" for the Gaussian blur of radius 4. Peak and idle as above.
//     The same with "whole" for the routines run without their reach,
//     which lets them read everywhere: the work image made for the whole
//     layer, as every filter had it before they stated their reach.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "bench/bench_support.h"
#include "document/document_picture.h"
#include "document/document_work.h"
#include "document/document_observer.h"
#include "document/flow_image.h"
#include "document/maskmngr.h"
#include "document/paper_handle.h"
#include "document/paper_state.h"
#include "document/paper_view.h"
#include "filters/filter_commands.h"
#include "filters/flt4core.h"
#include "filters/params.h"
#include "model/draw_window_model.h"
#include "paint/tool_window.h"

namespace {

using namespace kp;

constexpr int32_t kSide = 10000;
constexpr int32_t kClientW = 1600, kClientH = 1000;
constexpr double kMB = 1024.0 * 1024.0;

// A field of /proc/self/status in kB ("VmRSS", "VmHWM"); 0 when not there.
double StatusBytes(const char* field) {
  FILE* f = std::fopen("/proc/self/status", "r");
  if (!f) return 0;
  char line[256];
  double bytes = 0;
  const size_t length = std::strlen(field);
  while (std::fgets(line, sizeof line, f)) {
    if (std::strncmp(line, field, length) != 0 || line[length] != ':') continue;
    long kb = 0;
    if (std::sscanf(line + length + 1, "%ld", &kb) == 1) bytes = static_cast<double>(kb) * 1024;
    break;
  }
  std::fclose(f);
  return bytes;
}

// The high-water mark of the resident size starts again from the resident
// size now.
void ResetPeak() {
  if (FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
    std::fputs("5", f);
    std::fclose(f);
  }
}

// The document of the benchmarks, shown in a window of 1600 × 1000 at the
// fitting zoom, with its tool window installed while it lives.
struct ShownDocument {
  benchdoc::RoundBrush20 brush;
  benchdoc::BenchWindow window;
  benchdoc::BenchToolWindow tool;
  TPaperHandle paper;
  std::unique_ptr<TFlowImage> flow;
  TPaperView view;
  IToolWindow* previous = nullptr;

  bool Make() {
    tool.renderer = &brush.render;
    previous = InstallToolWindow(&tool);
    window.stroke = &brush.stroke;
    if (!benchdoc::MakeDocument(window, window.flow, paper, flow, "bench.kpi", kSide, kSide, true))
      return false;
    IDocumentPicture& picture = IDocumentPicture::Of(*paper);
    picture.SetView(&view);
    view.SetClientSize(kClientW, kClientH);
    if (const auto fit = FitZoom(kSide, kSide, kClientW, kClientH, 0, false)) view.SetZoom(fit->num, fit->den);
    view.SetScrollPosition(kSide / 2, kSide / 2);
    picture.RebuildView();
    Idle();
    return true;
  }
  void Idle() { IDocumentWork::Of(*paper).ReleaseWorkImage(); }
  void Draw(float x0, float y0, float x1, float y1) {
    benchdoc::StraightStroke(*paper, *flow, brush.stroke, x0, y0, x1, y1);
  }
  ~ShownDocument() {
    flow.reset();
    paper.reset();
    InstallToolWindow(previous);
  }
};

// Peak and idle growth (MB) of what act does to the document, over the
// resident size before it.
template <class Act>
void MeasureGrowth(ShownDocument& document, Act&& act, double& peak, double& idle) {
  document.Idle();
  const double before = StatusBytes("VmRSS");
  ResetPeak();
  act();
  peak = (StatusBytes("VmHWM") - before) / kMB;
  document.Idle();
  idle = (StatusBytes("VmRSS") - before) / kMB;
}

void BM_StrokeMemory10000(benchmark::State& state) {
  for (auto _ : state) {
    ShownDocument document;
    if (!document.Make()) {
      state.SkipWithError("no document");
      return;
    }
    auto measure = [&](float x0, float y0, float x1, float y1, double& peak, double& idle) {
      MeasureGrowth(document, [&] { document.Draw(x0, y0, x1, y1); }, peak, idle);
    };
    double peakStroke = 0, idleStroke = 0, peakDiagonal = 0, idleDiagonal = 0;
    measure(100, kSide / 2.0f, kSide - 100, kSide / 2.0f + 300, peakStroke, idleStroke);
    measure(100, 100, kSide - 100, kSide - 100, peakDiagonal, idleDiagonal);
    state.counters["peak stroke"] = peakStroke;
    state.counters["idle stroke"] = idleStroke;
    state.counters["peak diagonal"] = peakDiagonal;
    state.counters["idle diagonal"] = idleDiagonal;
  }
}

void BM_FilterMemory10000(benchmark::State& state) {
  for (auto _ : state) {
    ShownDocument document;
    if (!document.Make()) {
      state.SkipWithError("no document");
      return;
    }
    const TRectXYWH part{kSide / 2 - 150, kSide / 2 - 100, 300, 200};
    auto channel = TChannel::CreateSize(part.w, part.h);
    std::unique_ptr<CMaskData> old;
    CMaskMngr& masks = TPaperState::Of(*document.paper).MaskManager();
    if (channel) channel->Fill(255);
    if (!channel ||
        !masks.ApplySelection(TPaperState::Of(*document.paper).CurrentMaskIndex(), *channel, kCombineReplace, old,
                              {-part.x, -part.y}, {part.w, part.h})) {
      state.SkipWithError("no selection");
      return;
    }
    auto measure = [&](const TFilterEntry& filter, TFltReachRule reach, const void* params, int32_t size,
                       double& peak, double& idle) {
      bool ran = false;
      MeasureGrowth(
          document,
          [&] {
            CFlt4Core run(*document.paper, TCommandContext::Interactive(*document.flow), 0, filter.Routine, reach);
            ran = run.Run(filter.Kind, params, size);
          },
          peak, idle);
      return ran;
    };
    SFltGauss gauss;
    gauss.Radius = 4;
    const TFilterEntry& nega = *FindFilterByKind(FilterKind::kNegative);
    const TFilterEntry& blur = *FindFilterByKind(FilterKind::kGaussianBlur2);
    struct {
      const char* name;
      const TFilterEntry& filter;
      TFltReachRule reach;
      const void* params;
      int32_t size;
    } const runs[] = {
        {"negative", nega, nega.Reach, nullptr, 0},
        {"gauss", blur, blur.Reach, &gauss, SFltGauss::kSize},
        {"negative whole", nega, nullptr, nullptr, 0},
        {"gauss whole", blur, nullptr, &gauss, SFltGauss::kSize},
    };
    for (const auto& r : runs) {
      double peak = 0, idle = 0;
      if (!measure(r.filter, r.reach, r.params, r.size, peak, idle)) {
        state.SkipWithError("a filter failed");
        return;
      }
      state.counters[std::string("peak ") + r.name] = peak;
      state.counters[std::string("idle ") + r.name] = idle;
    }
  }
}

// A stroke of 2000 pixels across the middle, timed; after a pause (the work
// image given back) or not.
void StrokeTimes(benchmark::State& state, bool afterPause) {
  ShownDocument document;
  if (!document.Make()) {
    state.SkipWithError("no document");
    return;
  }
  // One stroke first, so that neither form pays for what the first stroke
  // of a document makes once.
  document.Draw(4000, 5000, 6000, 5000);
  int32_t n = 0;
  for (auto _ : state) {
    if (afterPause) document.Idle();
    const float y = 4000.0f + static_cast<float>(n++ % 20) * 100.0f;
    const auto start = std::chrono::steady_clock::now();
    document.Draw(4000, y, 6000, y + 50);
    const auto end = std::chrono::steady_clock::now();
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
  }
}

void BM_StrokeAfterPause10000(benchmark::State& state) { StrokeTimes(state, true); }
void BM_StrokeAgain10000(benchmark::State& state) { StrokeTimes(state, false); }

BENCHMARK(BM_StrokeMemory10000)->Name("WorkImage/StrokeMemory10000")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FilterMemory10000)->Name("WorkImage/FilterMemory10000")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StrokeAfterPause10000)
    ->Name("WorkImage/StrokeAfterPause10000")
    ->UseManualTime()
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StrokeAgain10000)
    ->Name("WorkImage/StrokeAgain10000")
    ->UseManualTime()
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond);

}  // namespace
