// The marching ants of a magic-wand selection on noise: a 1920 × 1080
// document whose layer is grey noise of 28 levels (112..139), the wand at
// its middle (tolerance 20, no anti-alias) on a pixel of level 116. The
// tolerance takes the grey levels within 16 of the seed (a squared distance
// over the three channels of at most 2 × 20²), so 112..132: three levels in
// four, which join across the canvas into one ragged region full of holes
// (a noise narrower than 17 levels would select the whole canvas, one wider
// than about 36 only a speck around the seed).
//
//   WandAnts/outline: the outline of the selection rebuilt over the canvas
//     (TPaper::UpdateSelectionOutline), as after every selection change.
//   WandAnts/step: one step of the ants' animation drawn into the 1920 ×
//     1080 view (TPaper::StepOutlineAnts), as on every timer tick.
//   WandAnts/remap: the ants drawn into the view after the view scrolled by
//     a pixel (TPaper::DrawSelectionOutline), as after every zoom, scroll or
//     turn of the view: the outline mapped to the view again.
//   WandAnts/part: the ants drawn into a 64 × 64 part of the view
//     (TPaper::DrawSelectionOutline with a clip), as after every painted
//     rect while a selection shows; WandAnts/part_fresh: the same part with
//     every edge point mapped anew (DrawAntPoints without the kept view),
//     as every such draw did before the view kept them.
//
// A figure, no peer: "selected %" is the share of the canvas selected.
#include <benchmark/benchmark.h>

#include <memory>

#include "bench/bench_support.h"
#include "document/ant_draw.h"
#include "document/commands/coverage.h"
#include "document/document_picture.h"
#include "document/mask.h"
#include "document/maskmngr.h"
#include "document/paper_state.h"
#include "document/paper_view.h"
#include "raster/blockvmtc.h"
#include "raster/dib.h"
#include "raster/geometry.h"

namespace {

using namespace kp;

constexpr int32_t kWandW = 1920, kWandH = 1080;
constexpr uint32_t kNoiseLow = 112, kNoiseLevels = 28, kSeedLevel = kNoiseLow + 4;

struct WandSetup {
  benchdoc::BenchWindow window;
  TPaperView view;  // the window's, lent to the paper
  TPaperHandle paper;
  std::unique_ptr<TFlowImage> flow;
  double selectedShare = 0;
  bool ok = false;

  WandSetup() {
    if (!benchdoc::MakeDocument(window, window.flow, paper, flow, "wand.kpi", kWandW, kWandH, false))
      return;
    const TPaperState& paperState = TPaperState::Of(*paper);
    IDocumentPicture& picture = IDocumentPicture::Of(*paper);
    const int32_t layerIndex = paperState.CurrentLayerIndex();
    CLayerData* layer = paperState.LayerAt(layerIndex);
    if (!layer || !layer->Pixels) return;
    TRandomGen g;
    InitRandom(g, 74, 0, 0xFFFFFFFFu);
    TMTC row(kWandW, 1);
    for (int32_t y = 0; y < kWandH; ++y) {
      for (int32_t x = 0; x < kWandW; ++x) {
        const uint32_t v = kNoiseLow + NextRandom(g) % kNoiseLevels;
        *PixelAddress32(row, x, 0) = 0xFF000000u | v << 16 | v << 8 | v;
      }
      if (y == kWandH / 2)
        *PixelAddress32(row, kWandW / 2, 0) =
            0xFF000000u | kSeedLevel << 16 | kSeedLevel << 8 | kSeedLevel;
      layer->Pixels->CopyFromTMTCRect(row, {0, y}, {0, 0, kWandW, 1}, 255);
    }
    picture.SetView(&view);
    view.SetClientSize(kWandW, kWandH);
    if (!CMagicWandCommand(layerIndex, {kWandW / 2, kWandH / 2}, kCombineReplace, false)
             .Run(*paper, TCommandContext::Replay(flow.get())) ||
        !picture.RebuildView())
      return;
    const CMaskData* mask = paperState.CurrentMask();
    int64_t selected = 0;
    for (int32_t y = 0; y < kWandH; ++y)
      for (int32_t x = 0; x < kWandW; ++x) selected += mask->ValueAtCanvas(x, y) > 0;
    selectedShare = 100.0 * double(selected) / (double(kWandW) * kWandH);
    // Neither a speck nor the whole canvas: a plain border is no figure.
    ok = selected > 0 && selected < int64_t(kWandW) * kWandH;
  }
  IDocumentPicture& Picture() const { return IDocumentPicture::Of(*paper); }
};

WandSetup& Wand() {
  static WandSetup setup;
  return setup;
}

void BM_WandAntsOutline(benchmark::State& state) {
  WandSetup& s = Wand();
  if (!s.ok) {
    state.SkipWithError("no wand selection");
    return;
  }
  for (auto _ : state)
    if (!s.Picture().UpdateSelectionOutline()) state.SkipWithError("no outline");
  state.counters["selected %"] = s.selectedShare;
}

void BM_WandAntsStep(benchmark::State& state) {
  WandSetup& s = Wand();
  if (!s.ok || !s.Picture().UpdateSelectionOutline()) {
    state.SkipWithError("no wand selection");
    return;
  }
  for (auto _ : state)
    if (!s.Picture().StepOutlineAnts()) state.SkipWithError("no ants");
  state.counters["selected %"] = s.selectedShare;
}

void BM_WandAntsRemap(benchmark::State& state) {
  WandSetup& s = Wand();
  if (!s.ok || !s.Picture().UpdateSelectionOutline()) {
    state.SkipWithError("no wand selection");
    return;
  }
  const int32_t scrollX = s.view.ScrollX, scrollY = s.view.ScrollY;
  int32_t shift = 0;
  for (auto _ : state) {
    shift ^= 1;
    s.view.SetScrollPosition(scrollX + shift, scrollY);
    if (!s.Picture().DrawSelectionOutline()) state.SkipWithError("no ants");
  }
  s.view.SetScrollPosition(scrollX, scrollY);
  state.counters["selected %"] = s.selectedShare;
}

void WandAntsPart(benchmark::State& state, bool fresh) {
  WandSetup& s = Wand();
  if (!s.ok || !s.Picture().UpdateSelectionOutline() || !s.Picture().DrawSelectionOutline()) {
    state.SkipWithError("no wand selection");
    return;
  }
  const TRectXYWH part{kWandW / 2 - 32, kWandH / 2 - 32, 64, 64};
  const TPaperState& paper = TPaperState::Of(*s.paper);
  for (auto _ : state) {
    const bool drawn =
        fresh ? DrawAntPoints(paper.ViewImage(), paper.MaskManager().Outline, s.view, part)
              : s.Picture().DrawSelectionOutline(&part);
    if (!drawn) state.SkipWithError("no ants");
  }
  state.counters["selected %"] = s.selectedShare;
}
void BM_WandAntsPart(benchmark::State& state) { WandAntsPart(state, false); }
void BM_WandAntsPartFresh(benchmark::State& state) { WandAntsPart(state, true); }

BENCHMARK(BM_WandAntsOutline)->Name("WandAnts/outline")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WandAntsStep)->Name("WandAnts/step")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WandAntsRemap)->Name("WandAnts/remap")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WandAntsPart)->Name("WandAnts/part")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WandAntsPartFresh)->Name("WandAnts/part_fresh")->Unit(benchmark::kMillisecond);

}  // namespace
