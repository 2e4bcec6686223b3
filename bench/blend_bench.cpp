// Throughput of the blend rows, the area scaler and the polygon fill.
//
//   Blend/<row>/<paint|layer>/<opacity>: the row's paint or layer routine
//     composited from one 4096 × 4096 raster onto another (CombineRectOnto).
//   Scale/<kind>/<reduce|enlarge>: 4096² → 1024² and 512² → 2048².
//   PolygonZigzag: a closed zigzag of 5,000 edges filled on a 4096² channel.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "raster/blendmodes.h"
#include "raster/dib.h"
#include "raster/scaleimage.h"

namespace {

using namespace kp;

constexpr int32_t kSide = 4096;

// The range spans all 32 bits, so alpha is random along with the colours and the blend rows meet
// every degree of opacity. The fixed seed passed by each caller repeats the input from run to run.
void FillRandom(TMTC& m, uint32_t seed) {
  TRandomGen g;
  InitRandom(g, seed, 0, 0xFFFFFFFFu);
  for (int32_t y = 0; y < m.Height; ++y) {
    uint32_t* row = PixelAddress32(m, 0, y);
    for (int32_t x = 0; x < m.Width; ++x) row[x] = NextRandom(g);
  }
}

// Three rasters of 4096 × 4096 × 4 bytes, 64 MiB each. The destination is left unfilled here:
// BM_BlendRow copies the original into it before each round.
struct BlendRasters {
  TMTC source{kSide, kSide}, destination{kSide, kSide}, original{kSide, kSide};
  BlendRasters() {
    FillRandom(source, 1);
    FillRandom(original, 2);
  }
};
// Built on the first call and shared by all the Blend benchmarks, so a run filtered to other
// benchmarks never pays for it.
BlendRasters& Rasters() {
  static BlendRasters r;
  return r;
}

// Takes the pixels of one iteration and must be called after the timing loop; kIsRate then divides
// the total by the measured time. Ten rounds of 4096² in half a second give 167.8 / 0.5, about 336
// Mpx/s.
void SetRate(benchmark::State& state, double pixels) {
  state.counters["Mpx/s"] =
      benchmark::Counter(pixels * static_cast<double>(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
}

void BM_BlendRow(benchmark::State& state, int32_t row, bool layer, int32_t opacity) {
  BlendRasters& r = Rasters();
  const PixelRoutine op = layer ? BlendTable[row].LayerOp : BlendTable[row].PaintOp;
  for (auto _ : state) {
    // Compositing overwrites the destination, so without this untimed copy each round would blend
    // onto the result of the last one.
    state.PauseTiming();
    r.destination.CopyBits(r.original);
    state.ResumeTiming();
    r.source.CombineRectOnto(r.destination, {0, 0}, {0, 0, kSide, kSide}, opacity, op);
    benchmark::ClobberMemory();
  }
  SetRate(state, double(kSide) * kSide);
}

template <class Source, class Dest, class Scaler>
void BM_Scale(benchmark::State& state, int32_t from, int32_t to) {
  Source source(from, from);
  Dest dest(to, to);
  if constexpr (std::is_same_v<Source, TMTC>) {
    FillRandom(source, 3);
  } else {
    // The cast keeps the sum modulo 256: x = 40, y = 0 gives 280, stored as 24.
    for (int32_t y = 0; y < from; ++y)
      for (int32_t x = 0; x < from; ++x) *PixelAddress8(source, x, y) = static_cast<uint8_t>(x * 7 + y * 3);
  }
  // Made once, so its construction stays out of the timing.
  Scaler scaler(&source, &dest);
  for (auto _ : state) {
    benchmark::DoNotOptimize(scaler.ScaleRect({0, 0, from, from}, {0, 0, to, to}));
    benchmark::ClobberMemory();
  }
  // The rate counts destination pixels: the reduction to 1024² scores 1.05 Mpx a round although
  // its source holds 16.8.
  SetRate(state, double(to) * to);
}

void BM_PolygonZigzag(benchmark::State& state) {
  // 2,500 teeth across the channel: 5,000 edges, each row crossed about
  // 2,500 times.
  std::vector<TPoint> points;
  // Multiplying before dividing spreads the teeth over columns 0 to 4094 (i = 2 gives 8192 / 2500
  // = 3); dividing first would stop at 2499.
  for (int32_t i = 0; i < 2500; ++i) {
    points.push_back({i * kSide / 2500, 10});
    points.push_back({i * kSide / 2500 + kSide / 5000, kSide - 10});
  }
  TChannel channel(kSide, kSide);
  for (auto _ : state) {
    state.PauseTiming();
    channel.Fill(0);
    state.ResumeTiming();
    channel.FillPolygon(points.data(), static_cast<int32_t>(points.size()));
    benchmark::ClobberMemory();
  }
  SetRate(state, double(kSide) * kSide);
}

// Indexed by blend row, so the order must follow BlendTable. A missing name would leave a null
// pointer that the name building below cannot take.
const char* const kRowNames[kBlendModeCount] = {
    "multiply", "add",      "subtract",   "standard",   "screen",     "overlay",    "hardlight", "softlight",
    "difference", "exclusion", "darken",  "lighten",    "burn",       "dodge",      "hue",       "saturation",
    "color",    "luminosity", "subtractnega", "linearlight", "vividlight", "pinlight"};

// The initializer registers everything before main runs; the value itself is not read.
[[maybe_unused]] const bool g_registered = [] {
  for (int32_t row = 0; row < kBlendModeCount; ++row)
    for (bool layer : {false, true})
      for (int32_t opacity : {255, 128}) {
        const std::string name = std::string("Blend/") + std::to_string(row) + "-" + kRowNames[row] + "/" +
                                 (layer ? "layer" : "paint") + "/" + std::to_string(opacity);
        benchmark::RegisterBenchmark(name.c_str(), BM_BlendRow, row, layer, opacity)
            ->Unit(benchmark::kMillisecond)
            ->MinTime(0.3);
      }
  benchmark::RegisterBenchmark("Scale/32bit/reduce4096to1024", BM_Scale<TMTC, TMTC, CScaleImageTMTC>, 4096, 1024)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("Scale/32bit/enlarge512to2048", BM_Scale<TMTC, TMTC, CScaleImageTMTC>, 512, 2048)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("Scale/channel/reduce4096to1024", BM_Scale<TChannel, TChannel, CScaleImageCH>, 4096,
                               1024)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("Scale/channel/enlarge512to2048", BM_Scale<TChannel, TChannel, CScaleImageCH>, 512,
                               2048)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("PolygonZigzag/5000edges/4096", BM_PolygonZigzag)->Unit(benchmark::kMillisecond);
  return true;
}();

}  // namespace
