// What the benchmarks share: the thread's processor time, the cost of a
// load, the windows a document is made for, a recording document with its
// work image, and layers that make its canvas a real composite.
#pragma once

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <memory>

#include "document/command_context.h"
#include "document/stroke_in_hand.h"
#include "document/document_builder.h"
#include "document/document_session.h"
#include "document/document_observer.h"
#include "document/flow_image.h"
#include "document/layer.h"
#include "document/paper_handle.h"
#include "document/paper_state.h"
#include "paint/nib.h"
#include "paint/penrender.h"
#include "paint/stroke.h"
#include "paint/tool_window.h"

namespace kp::bench {

// What a load costs beside its clock time: the processor time of the whole
// process (every thread; on a shared machine the clock also counts the
// time others had the core), and the pages it faulted in. Repeated loads
// in one process show whether memory given back by the last document is
// faulted in again.
struct LoadCost {
  double seconds = 0;
  long faults = 0;
  void Report(benchmark::State& state, double rawBytes) const {
    state.counters["cpu_ms"] = seconds * 1e3;
    state.counters["cpu_MB/s"] = seconds > 0 ? rawBytes / 1048576.0 / seconds : 0;
    state.counters["faults_k"] = static_cast<double>(faults) / 1e3;
  }
};

template <class Fn>
LoadCost MeasureLoad(Fn&& fn) {
  auto cpu = [] {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
  };
  auto faults = [] {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
  };
  const double cpu0 = cpu();
  const long faults0 = faults();
  fn();
  return {cpu() - cpu0, faults() - faults0};
}

}  // namespace kp::bench

namespace kp::benchdoc {

// Seconds of processor time this thread has used: a busy machine taking the
// processor away from one side of a comparison does not count against it.
inline double ThreadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// A document window with a work image and a stroke, and a tool window with
// a brush renderer, as the stroke benchmarks hand them to a document.
class BenchWindow : public IDocumentObserver, public IDocumentSettings {
 public:
  TFlowImage* FlowImage() override { return flow; }
  TStroke* CurrentStroke() override { return stroke; }
  TFlowImage* flow = nullptr;
  TStroke* stroke = nullptr;
};

class BenchToolWindow : public IToolWindow {
 public:
  CPenRender* BrushRenderer() override { return renderer; }
  CPenRender* renderer = nullptr;
};

// A recording document of width × height for the window, with its work image
// (handed to the window's windowFlow before the canvas is made) and, with
// strokes, the stroke manager on procedure 2. False (paper reset) when any
// of it cannot be had.
// The window lends the document what it implements (NewPaper).
template <class Window>
inline bool MakeDocument(Window& window, TFlowImage*& windowFlow, TPaperHandle& paper,
                         std::unique_ptr<TFlowImage>& flow, const char* name, int32_t width,
                         int32_t height, bool strokes, const TPaperOptions& options = {}) {
  paper = NewPaper(&window, options);
  if (!paper) return false;
  flow = std::make_unique<TFlowImage>(paper.get());
  windowFlow = flow.get();
  IDocumentSession& session = IDocumentSession::Of(*paper);
  if (!IDocumentBuilder::Of(*paper).NewCanvas(name, flow.get(), width, height, 350, false, false) ||
      (strokes && (!session.CreateStrokeManager() || !session.SelectStrokeProc(2)))) {
    paper.reset();
    return false;
  }
  return true;
}

// Layers above the background up to count, each holding six coloured
// rectangles of w × h spread over the canvas; false when a layer cannot be
// had.
inline bool AddPatchedLayers(TPaper& paper, int32_t count, int32_t w, int32_t h) {
  const TPaperState& state = TPaperState::Of(paper);
  for (int32_t n = state.LayerCount(); n < count; ++n) {
    const int32_t index =
        IDocumentBuilder::Of(paper).InsertCanvasLayer(state.LayerCount(), 3, 200, true);
    if (index < 0) return false;
    CLayerData* layer = state.LayerAt(index);
    for (int32_t r = 0; r < 6; ++r) {
      const int32_t x = (n * 389 + r * 1277) % (state.CanvasWidth() - w);
      const int32_t y = (n * 211 + r * 887) % (state.CanvasHeight() - h);
      const uint32_t colour = 0xFF000000u | ((n * 0x3A5F17u + r * 0x1F3D5Bu) & 0xFFFFFFu);
      layer->Pixels->SetBitsRect({x, y, w, h}, 0xFFFFFFFFu, colour);
    }
  }
  return true;
}

// A tool window's stroke and a round brush of radius 20, in a blue.
struct RoundBrush20 {
  TStroke stroke{2};
  CPenRender render{&stroke};
  RoundBrush20() {
    stroke.SetColor(0x2050C0);
    stroke.SetWidth(20);
    TFalloffParams falloff;
    falloff.Hardness = 500;
    render.SetFalloffParams(falloff);
    TNibGeometry nib;
    InitNibGeometry(nib, 20);
    render.SetNibParams(nib);
  }
};

// A stroke from (x0, y0) to (x1, y1) at pressure 0.8, a point every 4
// pixels.
inline void StraightStroke(TPaper& paper, TFlowImage& flow, TStroke& stroke, float x0, float y0, float x1,
                           float y1) {
  TStrokeInHand& strokes = TPaperState::Of(paper).StrokeInHand();
  const float length = std::hypot(x1 - x0, y1 - y0);
  const int32_t count = std::max(2, static_cast<int32_t>(length / 4));
  strokes.BeginStroke(TCommandContext::Interactive(flow), stroke, x0, y0, 0.8f);
  for (int32_t i = 1; i < count; ++i) {
    const float t = static_cast<float>(i) / static_cast<float>(count - 1);
    strokes.AddStrokePoint(TCommandContext::Interactive(flow), stroke, x0 + (x1 - x0) * t,
                           y0 + (y1 - y0) * t, 0.8f);
  }
  TRectXYWH rect;
  strokes.EndStroke(TCommandContext::Interactive(flow), stroke, rect);
}

}  // namespace kp::benchdoc
