// Throughput of the pixel operators over a 4096 × 4096 buffer.
#include <benchmark/benchmark.h>

#include <vector>

#include "raster/pixelops.h"

namespace {

// Runs each pixel operator over one shared buffer of 4096 × 4096 = 16,777,216 random pixels and
// reports megapixels per second. The buffer is built on first use and never refilled, so whatever
// a routine writes stays for later rounds and benchmarks.
constexpr int kSide = 4096;

std::vector<uint32_t>& Pixels() {
  static std::vector<uint32_t> pixels = [] {
    std::vector<uint32_t> v(size_t(kSide) * kSide);
    kp::TRandomGen g;
    kp::InitRandom(g, 42, 0, 0xFFFFFFFFu);
    for (auto& p : v) p = kp::NextRandom(g);
    return v;
  }();
  return pixels;
}

// Op is a template argument, so the compiler knows the routine and can inline it into the loop.
template <kp::PixelRoutine Op>
void BM_PixelRoutine(benchmark::State& state) {
  auto& px = Pixels();
  const int32_t opacity = static_cast<int32_t>(state.range(0));
  for (auto _ : state) {
    for (auto& p : px) Op(&p, 0xC0336699u, opacity);
    benchmark::ClobberMemory();
  }
  state.counters["Mpx/s"] = benchmark::Counter(double(px.size()) * state.iterations() / 1e6,
                                               benchmark::Counter::kIsRate);
}

void BM_MulDiv255(benchmark::State& state) {
  auto& px = Pixels();
  for (auto _ : state) {
    uint32_t acc = 0;
    // The sum gives every result a use; without it the loop could be optimised away.
    for (auto p : px) acc += kp::MulDiv255(p & 0xFF, (p >> 8) & 0xFF);
    benchmark::DoNotOptimize(acc);
  }
  state.counters["Mpx/s"] = benchmark::Counter(double(px.size()) * state.iterations() / 1e6,
                                               benchmark::Counter::kIsRate);
}

}  // namespace

// Each Arg is a separate run, with opacity 128 or 255.
BENCHMARK(BM_PixelRoutine<kp::BlendPixel>)->Name("BlendPixel")->Arg(128)->Arg(255)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PixelRoutine<kp::BlendPixelOver>)->Name("BlendPixelOver")->Arg(128)->Arg(255)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MulDiv255)->Unit(benchmark::kMillisecond);
