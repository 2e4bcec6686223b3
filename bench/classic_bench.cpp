// The classic engines' dab primitives: the falloff blur sliding its box
// against the same blur summing the whole box at every pixel, the classic
// tile blur, and the round dab through the falloff table on the workload of
// the brush renderer's benchmark against libmypaint (stroke_bench.cpp:
// BM_DrawDab_Airbrush, BM_MyPaintDab), to be read beside those figures.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "paint/dab_primitives.h"
#include "paint/drawing_context.h"
#include "paint/falloff.h"
#include "raster/blockvmtc.h"
#include "raster/rasterops.h"

namespace {

using namespace kp;

// ---- blurs ---------------------------------------------------------------------------------

constexpr int32_t kLayerSide = 2048;
constexpr int32_t kBlurDabs = 200;
constexpr int32_t kBox = 100;
constexpr float kBlurRadius = 100.0f;

// A 2048² layer: every other tile allocated with noise, the others uniform.
const CBlockVMTC& MixedLayer() {
  static std::unique_ptr<CBlockVMTC> tiles = [] {
    auto t = std::make_unique<CBlockVMTC>(kLayerSide, kLayerSide);
    t->Fill(0xC0406080u);
    uint32_t seed = 1;
    for (int32_t y = 0; y < kLayerSide; ++y)
      for (int32_t x = 0; x < kLayerSide; ++x) {
        if (((x >> 5) + (y >> 5)) % 2 != 0) continue;
        seed = seed * 1103515245u + 12345u;
        t->SetPixel(x, y, seed >> 1 | 0x40000000u);
      }
    return t;
  }();
  return *tiles;
}

TMTC& BlurImage() {
  static TMTC image(kLayerSide, kLayerSide);
  return image;
}

// 200 dab centres spread over the layer (a 20 × 10 grid, off the pixel grid).
std::vector<TFloatPoint> BlurDabs() {
  std::vector<TFloatPoint> points;
  for (int32_t i = 0; i < kBlurDabs; ++i)
    points.push_back({60.3f + static_cast<float>(i % 20) * 101.7f, 80.6f + static_cast<float>(i / 20) * 201.3f});
  return points;
}

// The blur dab's slots: the plain procedure and the lerp-alpha write.
struct BlurSlots {
  TDrawingContext context;
  BlurSlots() { context.SetImageWrite(BlendPixelLerpAlpha); }
};

using BlurRoutine = bool (*)(const TDrawingContext&, TMTC&, const CBlockVMTC&, int32_t, float,
                             float, float, float);

// count dabs a round (the per-pixel form sums 201² pixels for each of the
// dab's 31,000 pixels: only a few of its dabs are timed).
void RunFalloffBlur(benchmark::State& state, BlurRoutine blur, int32_t count) {
  BlurSlots slots;
  const CBlockVMTC& tiles = MixedLayer();
  TMTC& image = BlurImage();
  image.Fill(0xFF808080u);
  const auto dabs = BlurDabs();
  for (auto _ : state) {
    for (int32_t i = 0; i < count; ++i)
      blur(slots.context, image, tiles, kBox, 1.0f, dabs[i].x, dabs[i].y, kBlurRadius);
    benchmark::ClobberMemory();
  }
  state.counters["dabs/s"] =
      benchmark::Counter(static_cast<double>(count) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_BlurDabFalloffFast(benchmark::State& state) { RunFalloffBlur(state, BlurDabFalloffFast, kBlurDabs); }
BENCHMARK(BM_BlurDabFalloffFast)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BlurDabFalloffKeepAlphaFast(benchmark::State& state) {
  RunFalloffBlur(state, BlurDabFalloffKeepAlphaFast, kBlurDabs);
}
BENCHMARK(BM_BlurDabFalloffKeepAlphaFast)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BlurDabFalloff(benchmark::State& state) { RunFalloffBlur(state, BlurDabFalloff, 2); }
BENCHMARK(BM_BlurDabFalloff)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_BlurDabTiles(benchmark::State& state) {
  const CBlockVMTC& tiles = MixedLayer();
  TMTC& image = BlurImage();
  image.Fill(0xFF808080u);
  const auto dabs = BlurDabs();
  for (auto _ : state) {
    for (const TFloatPoint& p : dabs) BlurDabTiles(image, tiles, kBox, p.x, p.y, kBlurRadius);
    benchmark::ClobberMemory();
  }
  state.counters["dabs/s"] = benchmark::Counter(static_cast<double>(kBlurDabs) * static_cast<double>(state.iterations()),
                                                benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BlurDabTiles)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- the round dab on the renderer's workload --------------------------------------------

constexpr int32_t kSide = 4096;
constexpr int32_t kDabs = 10000;
constexpr float kCircle = 1800.0f;

void BM_PlotRoundDab(benchmark::State& state) {
  const float radius = static_cast<float>(state.range(0));
  static TDrawingContext context;
  context.InitPlotProcs();
  context.SetImageWrite(BlendPixelOver);
  context.SelectFalloff(nullptr, kFalloffLinear, true);
  static TMTC image(kSide, kSide);
  std::vector<TFloatPoint> dabs;
  const float step = radius / 2.0f / kCircle;
  for (int32_t i = 0; i < kDabs; ++i)
    dabs.push_back({kSide / 2.0f + kCircle * std::cos(static_cast<float>(i) * step),
                    kSide / 2.0f + kCircle * std::sin(static_cast<float>(i) * step)});
  for (auto _ : state) {
    state.PauseTiming();
    image.Fill(0);
    state.ResumeTiming();
    for (const TFloatPoint& p : dabs)
      PlotRoundDab(context, image, 0x2050C0, p.x, p.y, radius, 1.0f);
    benchmark::ClobberMemory();
  }
  state.counters["dabs/s"] =
      benchmark::Counter(static_cast<double>(kDabs) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PlotRoundDab)->Arg(5)->Arg(20)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
