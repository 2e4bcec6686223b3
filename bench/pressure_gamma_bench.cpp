// The pressure curve's picture: 100 redraws of a 200 × 120 control (the
// curve drawn four times supersampled, 784 × 464, scaled down with the
// area-averaging scaler, the frames and the dotted cross), at gammas
// running from 0.05 to 6.00. No peer.
//
//   PressureGamma/Redraw100   TPressureGammaModel::SetGamma, 100 times
//
// Counter: redraws per second.
#include <benchmark/benchmark.h>

#include "kit/pressure_gamma.h"

namespace {

void BM_PressureGammaRedraw100(benchmark::State& state) {
  kp::TPressureGammaModel curve;
  curve.SetSize(200, 120);
  for (auto _ : state) {
    for (int i = 0; i < 100; ++i) curve.SetGamma(0.05f + static_cast<float>(i) * 0.0595f);
    benchmark::DoNotOptimize(curve.Face().Bits());
  }
  state.counters["redraws/s"] =
      benchmark::Counter(100.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PressureGammaRedraw100)->Name("PressureGamma/Redraw100")->Unit(benchmark::kMillisecond);

}  // namespace
