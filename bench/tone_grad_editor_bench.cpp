// The tone and gradation editors.
//
//   ToneEditor/Rebuild1000: 1,000 changes of the tone editor's controls, each
//     rebuilding the working tone as the editor does (auto name, the tone
//     generated, its scale and origin ranges, the 210 × 84 preview drawn):
//     the kind runs through the ten kinds, the spacing through 4..128 px and
//     the angle through 0..90°, one control per change. Goal: a change
//     under 16 ms, a frame at 60 Hz.
//   GradEditor/DragMove1000On256: 1,000 moves of a drag of the middle stop of
//     a 256-stop gradation in the editor's stop strip: the strip redrawn,
//     the stops stored into the working copy and laid out, the point
//     controls updated and the 210 × 84 preview drawn. Goal: a move under
//     16 ms.
// There is no peer: the editors are the program's own.
#include <benchmark/benchmark.h>

#include "paint/gradset.h"
#include "paint/toneset.h"
#include "model/grad_editor.h"
#include "model/tone_editor.h"

namespace {

using namespace kp;

void BM_ToneEditorRebuild1000(benchmark::State& state) {
  CToneMngr set;
  SToneAttr a;
  InitToneAttr(a);
  a.Resolution = 320;
  a.LineCount = 40;
  a.Density = 30;
  a.Softness = 10;
  set.AddTone(a, true, nullptr);
  set.SetCurrentIndex(0);
  TToneEditorModel editor({&set, nullptr});
  int64_t rebuilds = 0;
  for (auto _ : state) {
    const int32_t before = editor.Rebuilds();
    for (int32_t i = 0; i < 1000; ++i) {
      const int32_t step = i / 3;
      switch (i % 3) {
        case 0: editor.SetKindRow((editor.KindRow() + 1) % kToneKindCount); break;
        case 1: editor.LineWidth.Num.SetValue(static_cast<float>(4 + (step * 7) % 125)); break;
        default: editor.Degree.Num.SetValue(static_cast<float>((step * 13) % 91)); break;
      }
    }
    rebuilds += editor.Rebuilds() - before;
    benchmark::DoNotOptimize(editor.Preview().FrameSurface().Bits());
  }
  state.counters["rebuilds"] = benchmark::Counter(static_cast<double>(rebuilds), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ToneEditorRebuild1000)->Name("ToneEditor/Rebuild1000")->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_GradEditorDragMove1000On256(benchmark::State& state) {
  CGradMngr set;
  set.AddBuiltIns();
  set.SetCurrentIndex(0);  // two stops
  TGradEditorModel editor({&set});
  TGradientEditModel& strip = editor.Strip();
  strip.SetSelectIndex(0);
  strip.Distribute(0, 254);          // 255 stops
  strip.AddStop(false, 0.5f / 255);  // and one more where a click adds it
  if (strip.Count() != 256) {
    state.SkipWithError("no 256 stops");
    return;
  }
  const int32_t x = strip.MarkerLeft(128) + 7;
  strip.MouseDown(true, x, strip.Height() / 2);
  const int32_t chosen = strip.SelectIndex();
  int32_t moves = 0;
  for (auto _ : state) {
    for (int32_t i = 0; i < 1000; ++i) strip.MouseMove(x + (++moves & 1), strip.Height() / 2);
    benchmark::DoNotOptimize(editor.Preview().FrameSurface().Bits());
  }
  strip.MouseUp(true, x, strip.Height() / 2);
  state.counters["stops"] = strip.Count();
  state.counters["selected"] = chosen;
  state.counters["working_stops"] = set.WorkingCopy() ? set.WorkingCopy()->Stops().ActiveCount() : 0;
}
BENCHMARK(BM_GradEditorDragMove1000On256)
    ->Name("GradEditor/DragMove1000On256")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace
