// Gradation rendering in the three shapes over few and many stops, the
// screen-tone generator's worst geometry and a density-only change, a tone
// written into a large channel, and ApplyTone per painted pixel. No peer:
// these are the program's own algorithms.
#include <benchmark/benchmark.h>

#include <memory>

#include "paint/gradation.h"
#include "paint/tonemaker.h"
#include "paint/toneset.h"

namespace {

constexpr int32_t kSide = 4096;

kp::TMTC& Canvas() {
  static kp::TMTC image(kSide, kSide);
  return image;
}

// n stops of equal weight running through varied colours.
std::unique_ptr<kp::CColorSlotGroup> Stops(int32_t n) {
  auto g = std::make_unique<kp::CColorSlotGroup>(16);
  for (int32_t i = 0; i < n; ++i) {
    const uint32_t colour = 0xFF000000u | static_cast<uint32_t>(i * 0x9E3779B1u) >> 8;
    g->SetStopColor(i, colour, 0x10000, 255);
  }
  g->UpdateLayout();
  return g;
}

// Args: shape, stop count.
void BM_GradationRender(benchmark::State& state) {
  const int32_t shape = static_cast<int32_t>(state.range(0));
  auto stops = Stops(static_cast<int32_t>(state.range(1)));
  const int32_t half = kSide / 2 * kp::kFixedOne;
  kp::TPoint start{0, 0}, end{kSide * kp::kFixedOne, 0};
  if (shape != kp::kGradLinear) {
    start = {half, half};
    end = {kSide * kp::kFixedOne, half};
  }
  kp::CGradation g(stops.get());
  g.SetKinds(shape, kp::kGradMapOneWay, kp::kGradRepeatCounted, 1);
  g.SetPoints(start, end);
  kp::TMTC& image = Canvas();
  for (auto _ : state) {
    g.Render(image, {0, 0, kSide, kSide});
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * int64_t{kSide} * kSide);
}
BENCHMARK(BM_GradationRender)
    ->ArgsProduct({{kp::kGradLinear, kp::kGradAngular, kp::kGradCircular}, {2, 16, 2729}})
    ->Unit(benchmark::kMillisecond);

// A new generator each time: geometry, spot values, ranking and the tile.
// Arg: pitch × 10, at 37 degrees.
void BM_ToneMake(benchmark::State& state) {
  const float pitch = static_cast<float>(state.range(0)) / 10;
  int32_t tile = 0;
  for (auto _ : state) {
    kp::CToneMaker maker;
    benchmark::DoNotOptimize(maker.Make(0, 10, pitch, 37, 40));
    tile = maker.Tile()->Width * maker.Tile()->Height;
  }
  state.counters["tile_pixels"] = tile;
}
BENCHMARK(BM_ToneMake)->Arg(73)->Arg(31)->Unit(benchmark::kMillisecond);

// The same geometry at another density: only the tile is thresholded again.
void BM_ToneMakeDensityOnly(benchmark::State& state) {
  const float pitch = static_cast<float>(state.range(0)) / 10;
  kp::CToneMaker maker;
  maker.Make(0, 10, pitch, 37, 40);
  float density = 40;
  for (auto _ : state) {
    density = density == 40 ? 60 : 40;
    benchmark::DoNotOptimize(maker.Make(0, 10, pitch, 37, density));
  }
}
BENCHMARK(BM_ToneMakeDensityOnly)->Arg(73)->Arg(31)->Unit(benchmark::kMicrosecond);

void BM_ToneFillChannel(benchmark::State& state) {
  kp::CToneMaker maker;
  maker.Make(0, 10, 7.3f, 37, 40);
  static kp::TChannel channel(kSide, kSide);
  for (auto _ : state) {
    maker.FillChannel(channel, 0, 0);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * int64_t{kSide} * kSide);
}
BENCHMARK(BM_ToneFillChannel)->Unit(benchmark::kMillisecond);

// Per painted pixel over a 1024 × 1024 area. Arg 0: a 64 × 64 bitmap
// pattern; 1: a screen tone (37 degrees, pitch 7.3).
void BM_ApplyTone(benchmark::State& state) {
  kp::CToneMngr set;
  if (state.range(0) == 0) {
    set.AddDotPattern(64, 64, 8, 2);
  } else {
    kp::SToneAttr tone;
    tone.Resolution = 7.3f;
    tone.LineCount = 1;
    tone.Density = 40;
    tone.Angle = 37;
    set.AddTone(tone, true, nullptr);
  }
  set.SetCurrentIndex(0);
  for (auto _ : state) {
    uint32_t sum = 0;
    for (int32_t y = 0; y < 1024; ++y)
      for (int32_t x = 0; x < 1024; ++x) sum += set.ApplyTone(x, y, 200);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * 1024 * 1024);
}
BENCHMARK(BM_ApplyTone)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
