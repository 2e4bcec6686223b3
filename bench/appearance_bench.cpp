// The interface kit's stock images: building every one of them (markers,
// caption-tab ends, menu buttons, the 39 glyph buttons, check boxes, kind
// icons), as the program does once at start-up. Goal: under 5 ms. No peer.
#include <benchmark/benchmark.h>

#include "kit/appearance.h"

namespace {

void BM_BuildStockImages(benchmark::State& state) {
  for (auto _ : state) {
    kp::TAppearanceManager manager;
    benchmark::DoNotOptimize(&manager);
  }
  state.SetLabel("goal < 5 ms");
}
BENCHMARK(BM_BuildStockImages)->Unit(benchmark::kMillisecond);

}  // namespace
