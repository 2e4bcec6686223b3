// The preset lists' redraw.
//
//   PresetList/BrushRedraw: Redraw of a brush list showing every brush of
//     a set of 40 in 48 × 48 icon cells, each cell with its brush's
//     preview stroke (TPaintParam::RenderPreview, kept by the list after
//     its first draw). "cells" is the number of cells on the surface.
//     Goal: under 16 ms, a frame at 60 Hz.
//   PresetList/BrushFirstRedraw: the same list's first redraw (a new list
//     each time): every cell lays its stroke.
//   PresetList/GradationRedraw: Redraw of a gradation list of 60 gradations
//     in 32 × 32 icon cells (each cell renders its gradation). Goal: under
//     16 ms.
// There is no peer: the lists are the program's own.
#include <benchmark/benchmark.h>

#include <memory>

#include "paint/gradset.h"
#include "paint/penmethod.h"
#include "model/brush_list_view.h"
#include "model/preset_list_views.h"

namespace {

using namespace kp;

// A brush list of 8 × 5 large icon cells over a set of 40 brushes.
void SetUpBrushBenchList(TPenMethodListView& view, CPenMethodMngr& set) {
  view.SetOptions(lvoHasCurrent);
  view.SetManager(&set, nullptr, nullptr);
  view.SetShowAll(true);
  view.SetBounds(0, 0, 8 * 48 + 4 + TkPListView::kScrollBarWidth + 8, 5 * 48 + 4);
  view.SetDisplayMode(lvmIconLarge);
  view.RefreshItems(false);
}

bool FillBrushBenchSet(CPenMethodMngr& set, benchmark::State& state) {
  if (!set.AddMissingDefaults()) {
    state.SkipWithError("no default brushes");
    return false;
  }
  for (int32_t i = 0; set.Count() < 40; ++i) set.Add(CPenMethodObj::CreateCopy(*set.GetItem(i % 9)));
  return true;
}

void BM_BrushListRedraw(benchmark::State& state) {
  CPenMethodMngr set;
  if (!FillBrushBenchSet(set, state)) return;
  TPenMethodListView view;
  SetUpBrushBenchList(view, set);
  const TRasterSize grid = view.GridSize();
  for (auto _ : state) {
    view.Redraw();
    benchmark::DoNotOptimize(view.ItemsSurface().Bits());
  }
  state.counters["cells"] = static_cast<double>(std::min(grid.Width * grid.Height, view.GetCount()));
}
BENCHMARK(BM_BrushListRedraw)->Name("PresetList/BrushRedraw")->Unit(benchmark::kMillisecond);

void BM_BrushListFirstRedraw(benchmark::State& state) {
  CPenMethodMngr set;
  if (!FillBrushBenchSet(set, state)) return;
  for (auto _ : state) {
    TPenMethodListView view;
    SetUpBrushBenchList(view, set);
    view.Redraw();
    benchmark::DoNotOptimize(view.ItemsSurface().Bits());
  }
}
BENCHMARK(BM_BrushListFirstRedraw)->Name("PresetList/BrushFirstRedraw")->Unit(benchmark::kMillisecond);

void BM_GradationListRedraw(benchmark::State& state) {
  CGradMngr set;
  set.AddBuiltIns();
  for (int32_t i = 0; set.Count() < 60; ++i) set.Add(CGradObj::CreateCopy(*set.GetItem(i % 4)));
  set.SetCurrentIndex(0);
  TGradientListView view;
  view.SetOptions(lvoHasCurrent);
  view.SetManager(&set);
  view.SetBounds(0, 0, 10 * 32 + 4 + TkPListView::kScrollBarWidth + 8, 6 * 32 + 4);
  view.SetDisplayMode(lvmIcon);
  view.RefreshItems(false);
  const TRasterSize grid = view.GridSize();
  for (auto _ : state) {
    view.Redraw();
    benchmark::DoNotOptimize(view.ItemsSurface().Bits());
  }
  state.counters["cells"] = static_cast<double>(std::min(grid.Width * grid.Height, view.GetCount()));
}
BENCHMARK(BM_GradationListRedraw)->Name("PresetList/GradationRedraw")->Unit(benchmark::kMillisecond);

}  // namespace
