// What a large document holds: the resident size of the process (VmRSS)
// before and after a new white 10000 × 10000 document made as File > New
// makes it (TPaper::NewCanvas, the stroke manager on procedure 2), after
// it is shown (a 1600 × 1000 client at the fitting zoom: the view image,
// and the navigator's small image), after one stroke across it (left to
// right through the middle), after that stroke undone, and after it is
// redone and a second one drawn corner to corner, then undone. The window
// gives the work image back when it goes idle; so does each step here
// before it is measured.
//
//   DocumentMemory/NewWhite10000   one run; counters in MB:
//     "rss start", "+new", "+shown", "+stroke", "+diagonal": the resident
//     size at the start and what each step added to it; "+stroke undone",
//     "+diagonal undone": what the resident size is above the step before
//     the stroke once it is undone (0 when all comes back);
//     "canvas new", "work new", "canvas shown", "canvas stroke",
//     "canvas stroke undone", "canvas diagonal", "canvas diagonal undone":
//     what the composite and the work image hold after those steps;
//     "canvas", "work", "view", "navigator", "layers", "undo",
//     "thumbnails": what the document's parts hold at the end (the
//     composite's bands, the work image and its channel, the view image,
//     the navigator image, the layers' tiles, the undo records and the
//     layer thumbnails), and "usage": TPaper::MemoryUsage.
//
// A memory figure, not a speed: one iteration is enough.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "bench/bench_support.h"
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
#include "kit/loupe.h"
#include "model/draw_window_model.h"
#include "paint/nib.h"
#include "paint/penrender.h"
#include "paint/stroke.h"
#include "paint/tool_window.h"
#include "raster/banded_ttc.h"
#include "raster/blockvmtc.h"

namespace {

using namespace kp;

constexpr int32_t kSide = 10000;
constexpr int32_t kClientW = 1600, kClientH = 1000;
constexpr double kMB = 1024.0 * 1024.0;

// The resident size of this process in bytes (the second field of statm, in
// pages).
double ResidentBytes() {
  FILE* f = std::fopen("/proc/self/statm", "r");
  if (!f) return 0;
  long size = 0, resident = 0;
  const int read = std::fscanf(f, "%ld %ld", &size, &resident);
  std::fclose(f);
  return read == 2 ? static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) : 0;
}

// The proportional size in bytes: a page mapped several times (the
// composite's bands read through one file of their colour) counts once,
// where the resident size counts it for every mapping.
double ProportionalBytes() {
  FILE* f = std::fopen("/proc/self/smaps_rollup", "r");
  if (!f) return 0;
  char line[256];
  double bytes = 0;
  while (std::fgets(line, sizeof line, f)) {
    long kb = 0;
    if (std::sscanf(line, "Pss: %ld kB", &kb) == 1) {
      bytes = static_cast<double>(kb) * 1024;
      break;
    }
  }
  std::fclose(f);
  return bytes;
}

double HeldMB(const CDibCore& raster) { return raster.IsValid() ? double(raster.ByteSize()) / kMB : 0; }

void BM_NewWhite10000(benchmark::State& state) {
  for (auto _ : state) {
    benchdoc::RoundBrush20 brush;
    benchdoc::BenchWindow window;
    benchdoc::BenchToolWindow tool;
    tool.renderer = &brush.render;
    IToolWindow* previous = InstallToolWindow(&tool);
    window.stroke = &brush.stroke;
    const double start = ResidentBytes();
    const double startP = ProportionalBytes();
    TPaperHandle paper;
    std::unique_ptr<TFlowImage> flow;
    if (!benchdoc::MakeDocument(window, window.flow, paper, flow, "bench.kpi", kSide, kSide, true)) {
      InstallToolWindow(previous);
      state.SkipWithError("no document");
      return;
    }
    const TPaperState& paperState = TPaperState::Of(*paper);
    IDocumentPicture& picture = IDocumentPicture::Of(*paper);
    IDocumentWork& work = IDocumentWork::Of(*paper);
    IDocumentHistory& history = IDocumentHistory::Of(*paper);
    work.ReleaseWorkImage();
    const double made = ResidentBytes();
    const double madeP = ProportionalBytes();
    const double canvasNew = double(paperState.CompositeImage().HeldBytes()) / kMB;
    const double workNew = HeldMB(flow->Image) + HeldMB(flow->Channel);
    // Shown: the client at the fitting zoom, the view image built, the
    // navigator's image at the panel's size.
    TPaperView view;
    picture.SetView(&view);
    view.SetClientSize(kClientW, kClientH);
    if (const auto fit = FitZoom(kSide, kSide, kClientW, kClientH, 0, false))
      view.SetZoom(fit->num, fit->den);
    view.SetScrollPosition(kSide / 2, kSide / 2);
    picture.RebuildView();
    TPreviewModel navigator;
    navigator.SetBounds(210, 77);
    navigator.SetImageSize(kSide, kSide);
    picture.ResizeNavigator(navigator.ImageWidth(), navigator.ImageHeight());
    const double shown = ResidentBytes();
    const double shownP = ProportionalBytes();
    const double canvasShown = double(paperState.CompositeImage().HeldBytes()) / kMB;
    benchdoc::StraightStroke(*paper, *flow, brush.stroke, 100, kSide / 2.0f, kSide - 100, kSide / 2.0f + 300);
    work.ReleaseWorkImage();
    const double stroked = ResidentBytes();
    const double strokedP = ProportionalBytes();
    const double canvasStroked = double(paperState.CompositeImage().HeldBytes()) / kMB;
    const int32_t layer = paperState.CurrentLayerIndex();
    TRectLTRB stepRect{};
    history.Undo(flow.get(), layer, stepRect);
    work.ReleaseWorkImage();
    const double strokeUndone = ResidentBytes();
    const double strokeUndoneP = ProportionalBytes();
    const double canvasStrokeUndone = double(paperState.CompositeImage().HeldBytes()) / kMB;
    history.Redo(flow.get(), layer, stepRect);
    work.ReleaseWorkImage();
    const double redone = ResidentBytes();
    const double redoneP = ProportionalBytes();
    benchdoc::StraightStroke(*paper, *flow, brush.stroke, 100, 100, kSide - 100, kSide - 100);
    work.ReleaseWorkImage();
    const double diagonal = ResidentBytes();
    const double diagonalP = ProportionalBytes();
    const double canvasDiagonal = double(paperState.CompositeImage().HeldBytes()) / kMB;
    history.Undo(flow.get(), layer, stepRect);
    work.ReleaseWorkImage();
    const double diagonalUndone = ResidentBytes();
    const double diagonalUndoneP = ProportionalBytes();
    const double canvasDiagonalUndone = double(paperState.CompositeImage().HeldBytes()) / kMB;

    int64_t layerBytes = 0, undoBytes = 0;
    const int64_t usage = IDocumentSession::Of(*paper).MemoryUsage(layerBytes, undoBytes);
    double thumbnails = 0;
    for (int32_t i = 0; i < paperState.LayerCount(); ++i)
      if (const CLayerData* layer = paperState.LayerAt(i); layer && layer->Thumbnail)
        thumbnails += HeldMB(*layer->Thumbnail);
    state.counters["rss start"] = start / kMB;
    state.counters["+new"] = (made - start) / kMB;
    state.counters["+shown"] = (shown - made) / kMB;
    state.counters["+stroke"] = (stroked - shown) / kMB;
    state.counters["+stroke undone"] = (strokeUndone - shown) / kMB;
    state.counters["+diagonal"] = (diagonal - redone) / kMB;
    state.counters["+diagonal undone"] = (diagonalUndone - redone) / kMB;
    state.counters["pss +new"] = (madeP - startP) / kMB;
    state.counters["pss +stroke"] = (strokedP - shownP) / kMB;
    state.counters["pss +stroke undone"] = (strokeUndoneP - shownP) / kMB;
    state.counters["pss +diagonal"] = (diagonalP - redoneP) / kMB;
    state.counters["pss +diagonal undone"] = (diagonalUndoneP - redoneP) / kMB;
    state.counters["canvas new"] = canvasNew;
    state.counters["work new"] = workNew;
    state.counters["canvas shown"] = canvasShown;
    state.counters["canvas stroke"] = canvasStroked;
    state.counters["canvas stroke undone"] = canvasStrokeUndone;
    state.counters["canvas diagonal"] = canvasDiagonal;
    state.counters["canvas diagonal undone"] = canvasDiagonalUndone;
    state.counters["canvas"] = double(paperState.CompositeImage().HeldBytes()) / kMB;
    state.counters["canvas bands"] = paperState.CompositeImage().HeldBandCount();
    state.counters["work"] = HeldMB(flow->Image) + HeldMB(flow->Channel);
    state.counters["view"] = HeldMB(paperState.ViewImage());
    state.counters["navigator"] = HeldMB(paperState.NavigatorImage());
    state.counters["layers"] = double(layerBytes) / kMB;
    state.counters["undo"] = double(undoBytes) / kMB;
    state.counters["thumbnails"] = thumbnails;
    state.counters["usage"] = double(usage) / kMB;
    flow.reset();
    paper.reset();
    InstallToolWindow(previous);
  }
}

BENCHMARK(BM_NewWhite10000)->Name("DocumentMemory/NewWhite10000")->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
