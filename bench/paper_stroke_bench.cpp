// Strokes through the document (TPaper: the stroke manager, the event record,
// the view of the growing stroke, the write-back with its undo record).
//
//   PaperStroke/DabRate/<radius>: a 1000-point stroke with procedure 2,
//     recording on and no window shown, against the bare brush (the stroke
//     manager and renderer painting the same points into a plain image),
//     both timed in the same run: "paper dabs/s", "bare dabs/s" and their
//     ratio "paper/bare" (the goal is 0.8 or more); "points us" and "end us"
//     split the paper's stroke. Both sides lay the same dabs (checked) and
//     are timed by the thread's processor time, so that a busy machine
//     taking the processor away in one of them does not count against it.
//   PaperStroke/ShowStrokeRect: a 4000 × 3000 canvas of 20 layers shown in a
//     1280 × 800 window; after every point of a stroke the segment's rect is
//     shown again and timed: "p50 us", "p99 us".
//   PaperStroke/End8000: the end of a stroke over 300 × 300 pixels of an
//     8000 × 8000 layer (the undo record's copy and the write-back).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <memory>
#include <vector>

#include "bench/bench_support.h"
#include "document/command_context.h"
#include "document/stroke_in_hand.h"
#include "document/document_builder.h"
#include "document/document_picture.h"
#include "document/document_session.h"
#include "document/document_work.h"
#include "document/document_observer.h"
#include "document/flow_image.h"
#include "document/layer.h"
#include "document/paper_handle.h"
#include "document/paper_state.h"
#include "document/paper_view.h"
#include "paint/drawing_context.h"
#include "paint/nib.h"
#include "paint/penrender.h"
#include "paint/stroke.h"
#include "paint/strokemngr.h"
#include "paint/tool_window.h"
#include "raster/blockvmtc.h"
#include "raster/host.h"

namespace {

using namespace kp;
using Clock = std::chrono::steady_clock;

using benchdoc::ThreadSeconds;

using benchdoc::BenchToolWindow;
using benchdoc::BenchWindow;

// The tool window's stroke and an airbrush renderer of a radius.
struct Brush {
  TStroke stroke{2};
  CPenRender render{&stroke};
  explicit Brush(float radius) {
    stroke.SetColor(0x2050C0);
    stroke.SetWidth(radius);
    TFalloffParams falloff;
    falloff.Hardness = 500;
    render.SetFalloffParams(falloff);
    TNibGeometry nib;
    InitNibGeometry(nib, radius);
    render.SetNibParams(nib);
  }
};

// A document with its window and work image, the brush installed as the
// tool window's.
struct BenchDocument {
  BenchWindow window;
  BenchToolWindow tool;
  IToolWindow* previous = nullptr;
  TPaperView view;  // the window's, lent to the paper
  TPaperHandle paper;
  std::unique_ptr<TFlowImage> flow;

  BenchDocument(Brush& brush, int32_t width, int32_t height) {
    tool.renderer = &brush.render;
    previous = InstallToolWindow(&tool);
    window.stroke = &brush.stroke;
    TPaperOptions options;
    options.eventExpectedBytes = 16u << 20;
    benchdoc::MakeDocument(window, window.flow, paper, flow, "bench.kpi", width, height, true, options);
  }
  ~BenchDocument() {
    flow.reset();
    paper.reset();
    InstallToolWindow(previous);
  }
};

// count points from (x0, y0) along a gentle wave, step pixels apart.
std::vector<TStrokePoint> WavePoints(float x0, float y0, int32_t count, float step) {
  std::vector<TStrokePoint> points;
  for (int32_t i = 0; i < count; ++i) {
    const float t = static_cast<float>(i);
    points.push_back({x0 + step * t, y0 + 40.0f * std::sin(t * 0.01f), 0.5f + 0.5f * std::sin(t * 0.02f)});
  }
  return points;
}

// One stroke through the document; the seconds it took (and of them those
// of the end) and its dabs.
double PaperStroke(BenchDocument& doc, Brush& brush, const std::vector<TStrokePoint>& points,
                   int32_t& dabs, double& endSeconds) {
  TPaper& paper = *doc.paper;
  TStrokeInHand& strokes = TPaperState::Of(paper).StrokeInHand();
  TFlowImage& flow = *doc.flow;
  const double start = ThreadSeconds();
  strokes.BeginStroke(TCommandContext::Interactive(flow), brush.stroke, points[0].x, points[0].y,
                      points[0].p);
  for (size_t i = 1; i < points.size(); ++i)
    strokes.AddStrokePoint(TCommandContext::Interactive(flow), brush.stroke, points[i].x,
                           points[i].y, points[i].p);
  const double end = ThreadSeconds();
  TRectXYWH rect;
  strokes.EndStroke(TCommandContext::Interactive(flow), brush.stroke, rect);
  const double finish = ThreadSeconds();
  endSeconds = finish - end;
  dabs = IDocumentSession::Of(paper).StrokeManager()->DabCounter();
  return finish - start;
}

// The same points through a bare stroke manager and renderer into an image.
double BareStroke(Brush& brush, TMTC& image, TChannel& channel,
                  const std::vector<TStrokePoint>& points, int32_t& dabs) {
  CStrokeMngr manager(&brush.stroke, &brush.render);
  const double start = ThreadSeconds();
  manager.Begin(0, {&image, &channel, 0, 0}, nullptr, &brush.stroke);
  manager.BeginPoint(points[0]);
  brush.render.Context().SelectFalloffAndProcs(brush.stroke);
  for (size_t i = 1; i < points.size(); ++i) {
    manager.AddPoint(points[i]);
    manager.Step();
  }
  manager.Finish();
  const double seconds = ThreadSeconds() - start;
  dabs = manager.DabCounter();
  return seconds;
}

void BM_DabRate(benchmark::State& state) {
  const float radius = static_cast<float>(state.range(0));
  Brush brush(radius);
  BenchDocument doc(brush, 2048, 1024);
  if (!doc.paper) {
    state.SkipWithError("no document");
    return;
  }
  TMTC image(2048, 1024);
  TChannel channel(2048, 1024);
  image.Fill(0xFFFFFFFF);
  channel.Fill(0);
  const std::vector<TStrokePoint> points = WavePoints(200, 512, 1000, 1.6f);
  double paperSeconds = 0, bareSeconds = 0, endSeconds = 0;
  int64_t paperDabs = 0, bareDabs = 0;
  for (auto _ : state) {
    int32_t dabs = 0, bare = 0;
    double end = 0;
    bareSeconds += BareStroke(brush, image, channel, points, bare);
    bareDabs += bare;
    paperSeconds += PaperStroke(doc, brush, points, dabs, end);
    paperDabs += dabs;
    endSeconds += end;
    if (dabs != bare) {
      state.SkipWithError("the two sides laid different dabs");
      return;
    }
  }
  const double paperRate = paperDabs / paperSeconds, bareRate = bareDabs / bareSeconds;
  const double iterations = static_cast<double>(state.iterations());
  state.counters["paper dabs/s"] = paperRate;
  state.counters["bare dabs/s"] = bareRate;
  state.counters["paper/bare"] = paperRate / bareRate;
  state.counters["dabs"] = static_cast<double>(paperDabs) / iterations;
  state.counters["points us"] = (paperSeconds - endSeconds) * 1e6 / iterations;
  state.counters["end us"] = endSeconds * 1e6 / iterations;
}

void BM_ShowStrokeRect(benchmark::State& state) {
  Brush brush(20);
  BenchDocument doc(brush, 4000, 3000);
  if (!doc.paper) {
    state.SkipWithError("no document");
    return;
  }
  TPaper& paper = *doc.paper;
  TStrokeInHand& strokes = TPaperState::Of(paper).StrokeInHand();
  // 20 layers, each with a patch of its own under the stroke (the rest
  // uniform, as most of a real layer is).
  for (int32_t i = 1; i < 20; ++i) IDocumentBuilder::Of(paper).InsertCanvasLayer(i, 3, 200, true);
  TMTC patch(900, 600);
  for (int32_t i = 0; i < TPaperState::Of(paper).LayerCount(); ++i) {
    patch.Fill(0x60000000u | (0x1F3F5Fu * static_cast<uint32_t>(i + 1) & 0xFFFFFF));
    TPaperState::Of(paper).LayerAt(i)->Pixels->CopyFromTMTCRect(patch, {1500 + 20 * i, 1200},
                                                                {0, 0, 900, 600}, 255);
  }
  IDocumentWork::Of(paper).MakeLayerCurrent(doc.flow.get(), 10);
  IDocumentPicture::Of(paper).SetView(&doc.view);
  doc.view.SetClientSize(1280, 800);
  doc.view.SetScrollPosition(1400, 1100);
  IDocumentPicture::Of(paper).RebuildView();
  const std::vector<TStrokePoint> points = WavePoints(1500, 1500, 300, 3.0f);
  std::vector<double> latencies;
  for (auto _ : state) {
    TFlowImage& flow = *doc.flow;
    strokes.BeginStroke(TCommandContext::Interactive(flow), brush.stroke, points[0].x, points[0].y,
                        points[0].p);
    for (size_t i = 1; i < points.size(); ++i) {
      strokes.AddStrokePoint(TCommandContext::Interactive(flow), brush.stroke, points[i].x,
                             points[i].y, points[i].p);
      TRectXYWH rect;
      IDocumentSession::Of(paper).StrokeManager()->SegmentRect(rect);
      const auto start = Clock::now();
      strokes.ShowStrokeRect(flow, brush.stroke, rect);
      latencies.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    TRectXYWH rect;
    strokes.EndStroke(TCommandContext::Interactive(flow), brush.stroke, rect);
  }
  std::sort(latencies.begin(), latencies.end());
  state.counters["p50 us"] = latencies[latencies.size() / 2];
  state.counters["p99 us"] = latencies[latencies.size() * 99 / 100];
}

void BM_End8000(benchmark::State& state) {
  Brush brush(20);
  BenchDocument doc(brush, 8000, 8000);
  if (!doc.paper) {
    state.SkipWithError("no document");
    return;
  }
  TPaper& paper = *doc.paper;
  TStrokeInHand& strokes = TPaperState::Of(paper).StrokeInHand();
  // A stroke over 300 × 300 pixels: a zigzag of 260 pixels in both ways.
  std::vector<TStrokePoint> points;
  for (int32_t i = 0; i <= 260; i += 4) points.push_back({3000.0f + i, 3000.0f + (i / 4 % 2) * 260.0f, 1});
  TFlowImage& flow = *doc.flow;
  double seconds = 0;
  for (auto _ : state) {
    state.PauseTiming();
    strokes.BeginStroke(TCommandContext::Interactive(flow), brush.stroke, points[0].x, points[0].y,
                        points[0].p);
    for (size_t i = 1; i < points.size(); ++i)
      strokes.AddStrokePoint(TCommandContext::Interactive(flow), brush.stroke, points[i].x,
                             points[i].y, points[i].p);
    state.ResumeTiming();
    TRectXYWH rect;
    const auto start = Clock::now();
    if (!strokes.EndStroke(TCommandContext::Interactive(flow), brush.stroke, rect)) {
      state.SkipWithError("the stroke was refused");
      break;
    }
    seconds += std::chrono::duration<double>(Clock::now() - start).count();
    state.counters["rect w"] = rect.w;
    state.counters["rect h"] = rect.h;
  }
  state.counters["ms/end"] = seconds * 1000.0 / std::max<int64_t>(1, state.iterations());
}

BENCHMARK(BM_DabRate)->Name("PaperStroke/DabRate")->Arg(5)->Arg(20)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShowStrokeRect)->Name("PaperStroke/ShowStrokeRect")->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_End8000)->Name("PaperStroke/End8000")->Iterations(10)->Unit(benchmark::kMillisecond);

}  // namespace
