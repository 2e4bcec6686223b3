// The brush editor's nib page.
//
//   PenFrames/NibPreviewStepRadius200: one step of the radius slider on a
//     nib of 200 px at 99 % flattening and 37°, as the editor takes it: the
//     slider moved (between two neighbouring positions at the right end),
//     the nib page saved into the working parameters, the nib description
//     made and the 210 × 84 nib preview drawn again. Goal: under 16 ms, a
//     frame at 60 Hz.
//   PenFrames/NibPreviewStepBitmap512: the same step of the scale slider on
//     a 512 × 512 bitmap nib at its largest scale (512 / 512: 100 %); a
//     512 px nib has no larger scale.
//   PenFrames/NibPreviewStepBitmap102At500: the same on a 102 × 102 bitmap
//     nib at 500 %, the largest scale there is (a dab of 510 px).
//   PenFrames/CreateFromComposite10000: the nib page's create-from-picture
//     (NibFrameShapeCreate) on a 10000 × 10000
//     document: the composite brought up to date, its grey channel taken as
//     the nib with the shape box's picture, and the nib saved into the
//     working parameters.
// There is no peer: the page is the program's own.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "bench/bench_support.h"
#include "paint/nib.h"
#include "paint/paint_param.h"
#include "model/pen_frames.h"
#include "model/preset_previews.h"

namespace {

using namespace kp;

// Moves the size slider back and forth between two positions at its right
// end; each move is saved, described and previewed.
void RunNibSteps(benchmark::State& state, TPenNibFrameModel& frame, TPaintParam& working) {
  TPenNibPreview preview;
  preview.SetBounds(210, 84);
  TNibInfo info;
  bool flip = false;
  for (auto _ : state) {
    frame.SizeTrackMoved(flip ? 1.0f : 0.99f);
    flip = !flip;
    frame.SaveToParams(&working);
    working.GetNibInfo(info);
    preview.SetNibParams(info);
    benchmark::DoNotOptimize(preview.FrameSurface().Bits());
  }
}

void BM_NibPreviewStepRadius200(benchmark::State& state) {
  TPaintParam working(9);
  working.SetWidth(200);
  working.SetAspect(0.01f);
  working.SetRotation(37);
  TPenNibFrameModel frame;
  frame.LoadFromParams(&working);
  RunNibSteps(state, frame, working);
}
BENCHMARK(BM_NibPreviewStepRadius200)->Name("PenFrames/NibPreviewStepRadius200")->Unit(benchmark::kMillisecond);

void RunBitmapSteps(benchmark::State& state, int32_t side, float scale) {
  std::vector<uint8_t> bytes(static_cast<size_t>(side) * side);
  for (int32_t y = 0; y < side; ++y)
    for (int32_t x = 0; x < side; ++x) {
      const int32_t dx = x - side / 2, dy = y - side / 2;
      bytes[static_cast<size_t>(y) * side + x] = dx * dx + dy * dy < side * side / 4 ? 255 : 0;
    }
  TPaintParam working(9);
  working.SetBitmapBytes(bytes.data(), side, side);
  working.SetNibScale(scale);
  TPenNibFrameModel frame;
  frame.LoadFromParams(&working);
  RunNibSteps(state, frame, working);
  state.counters["scale%"] = frame.Scale.Num.GetValue();
}

void BM_NibPreviewStepBitmap512(benchmark::State& state) { RunBitmapSteps(state, 512, 1.0f); }
BENCHMARK(BM_NibPreviewStepBitmap512)->Name("PenFrames/NibPreviewStepBitmap512")->Unit(benchmark::kMillisecond);

void BM_NibPreviewStepBitmap102At500(benchmark::State& state) { RunBitmapSteps(state, 102, 5.0f); }
BENCHMARK(BM_NibPreviewStepBitmap102At500)
    ->Name("PenFrames/NibPreviewStepBitmap102At500")
    ->Unit(benchmark::kMillisecond);

void BM_CreateFromComposite10000(benchmark::State& state) {
  benchdoc::BenchWindow window;
  TPaperHandle paper;
  std::unique_ptr<TFlowImage> flow;
  if (!benchdoc::MakeDocument(window, window.flow, paper, flow, "/bench/nib.kpi", 10000, 10000, false) ||
      !benchdoc::AddPatchedLayers(*paper, 3, 2000, 1500)) {
    state.SkipWithError("no 10000 x 10000 document");
    return;
  }
  TPaintParam working(9);
  TPenNibFrameModel frame;
  frame.LoadFromParams(&working);
  frame.SetActiveDocument(paper.get());
  for (auto _ : state) {
    // Each round starts from a parametric nib, as a fresh press does.
    state.PauseTiming();
    frame.RemoveShape();
    frame.SaveToParams(&working);
    state.ResumeTiming();
    if (!frame.CreateShape() || !frame.SaveToParams(&working)) {
      state.SkipWithError("the nib could not be made");
      return;
    }
    benchmark::DoNotOptimize(working.Values.BitmapBytes.get());
  }
}
BENCHMARK(BM_CreateFromComposite10000)
    ->Name("PenFrames/CreateFromComposite10000")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace
