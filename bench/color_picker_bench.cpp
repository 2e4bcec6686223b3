// The colour pickers' rebuild (UpdateImage) at the size of the colour picker
// dialog's picker, 284 × 266, with live gradients on: every drag step of the
// strip, ring or sliders rebuilds the content, so a rebuild must stay well
// under a frame. Each kind in an HSV space and in cpLHS where it has them
// (the triangle has HSV and HSL, the sliders HSV and HSL), and the display
// surface (content copy plus markers) that every repaint makes. Goal: under
// 3 ms per rebuild. No peer does this work.
#include <benchmark/benchmark.h>

#include "kit/color_pickers.h"

namespace {

struct PickerCase {
  int kind;
  uint8_t space;
};

void RunPickerRebuild(benchmark::State& state, PickerCase c) {
  auto picker = kp::CreateColorPicker(c.kind);
  picker->SetColorSpace(c.space);
  picker->SetBounds(284, 266);
  kp::TColorManager colour;
  colour.SetHSV(2.2f, 0.6f, 0.8f);
  picker->SetColor(colour.GetColor());
  for (auto _ : state) {
    benchmark::DoNotOptimize(picker->UpdateImage());
    benchmark::ClobberMemory();
  }
  state.SetLabel("goal < 3 ms");
}

void BM_PickerSquareHSV(benchmark::State& s) { RunPickerRebuild(s, {kp::kPickerSquare, kp::cpHSV}); }
void BM_PickerSquareLHS(benchmark::State& s) { RunPickerRebuild(s, {kp::kPickerSquare, kp::cpLHS}); }
void BM_PickerSlidersHSV(benchmark::State& s) { RunPickerRebuild(s, {kp::kPickerSliders, kp::cpHSV}); }
void BM_PickerSlidersHSL(benchmark::State& s) { RunPickerRebuild(s, {kp::kPickerSliders, kp::cpHSL}); }
void BM_PickerTriangleHSV(benchmark::State& s) {
  RunPickerRebuild(s, {kp::kPickerTriangle, kp::cpHSV});
}
void BM_PickerTriangleHSL(benchmark::State& s) {
  RunPickerRebuild(s, {kp::kPickerTriangle, kp::cpHSL});
}
void BM_PickerCircleVHS(benchmark::State& s) { RunPickerRebuild(s, {kp::kPickerCircle, kp::cpVHS}); }
void BM_PickerCircleLHS(benchmark::State& s) { RunPickerRebuild(s, {kp::kPickerCircle, kp::cpLHS}); }
BENCHMARK(BM_PickerSquareHSV)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PickerSquareLHS)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PickerSlidersHSV)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PickerSlidersHSL)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PickerTriangleHSV)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PickerTriangleHSL)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PickerCircleVHS)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PickerCircleLHS)->Unit(benchmark::kMillisecond);

// A press in the slider picker's palette: the colour taken, the content
// rebuilt.
void BM_PickerSliderPalettePress(benchmark::State& state) {
  kp::TSliderColorPicker picker;
  picker.SetColorSpace(kp::cpHSV);
  picker.SetBounds(284, 266);
  const kp::TRectLTRB p = picker.PaletteRect();
  const kp::TPoint at = picker.PictureOffset();
  int x = p.l;
  for (auto _ : state) {
    picker.MouseDown(at.x + x, at.y + (p.t + p.b) / 2);
    picker.MouseUp();
    x = x + 7 < p.r ? x + 7 : p.l;
  }
  state.SetLabel("goal < 3 ms");
}
BENCHMARK(BM_PickerSliderPalettePress)->Unit(benchmark::kMillisecond);

// What every repaint adds: the content copied and the markers put on.
void BM_PickerDisplay(benchmark::State& state) {
  kp::TColorPicker picker;
  picker.SetBounds(284, 266);
  for (auto _ : state) benchmark::DoNotOptimize(&picker.Display());
}
BENCHMARK(BM_PickerDisplay)->Unit(benchmark::kMillisecond);

}  // namespace
