// Tiled layers: compaction and the used-area rebuild of a huge mostly empty
// layer (painted tiles spread all over it, or a few patches), and writing a
// flat rectangle back into a layer. (Compositing a stack of layers is
// measured in composite_bench.cpp.)
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

#include "raster/blockvmtc.h"

namespace {

using kp::CBlockVMTC;

constexpr int32_t kStackSide = 4096;
constexpr int32_t kHugeSide = 10000;

// 5 % of the tiles painted, spread over the whole layer.
CBlockVMTC& HugeLayer() {
  static const std::unique_ptr<CBlockVMTC> layer = [] {
    auto l = std::make_unique<CBlockVMTC>(kHugeSide, kHugeSide);
    std::mt19937 random(5);
    for (int32_t i = 0; i < l->TileCount(); ++i) {
      if (random() % 20 != 0) continue;
      const kp::TPoint o = l->TileOrigin(l->TileAt(i));
      l->SetPixel(o.x, o.y, 0xFF000000u | random());
    }
    l->UpdateUsedArea();
    return l;
  }();
  return *layer;
}

void BM_CompactHugeLayer(benchmark::State& state) {
  CBlockVMTC& layer = HugeLayer();
  // Each round a tenth of the painted tiles has become uniform again, so
  // compaction both scans and frees.
  std::vector<kp::TBlockTile*> painted;
  for (int32_t i = 0; i < layer.TileCount(); ++i)
    if (layer.TileAt(i).Allocated()) painted.push_back(&layer.TileAt(i));
  for (auto _ : state) {
    state.PauseTiming();
    for (size_t k = 0; k < painted.size(); k += 10) {
      kp::TBlockTile& tile = *painted[k];
      const kp::TPoint o = layer.TileOrigin(tile);
      layer.PixelPtr(o.x, o.y);  // reallocates a freed tile
      kp::CBlockVMTC::ViewOf(tile).Fill(0xFF102030);
    }
    state.ResumeTiming();
    benchmark::DoNotOptimize(layer.CompactTiles());
    state.PauseTiming();
    for (size_t k = 0; k < painted.size(); k += 10) {
      const kp::TPoint o = layer.TileOrigin(*painted[k]);
      layer.SetPixel(o.x, o.y, 1);
    }
    state.ResumeTiming();
  }
  state.counters["tiles"] = static_cast<double>(layer.TileCount());
  state.counters["painted"] = static_cast<double>(painted.size());
}
BENCHMARK(BM_CompactHugeLayer)->Unit(benchmark::kMillisecond);

void BM_UsedAreaHugeLayer(benchmark::State& state) {
  CBlockVMTC& layer = HugeLayer();
  for (auto _ : state) benchmark::DoNotOptimize(layer.UpdateUsedArea());
  state.counters["rects"] = layer.UsedArea().Count;
}
BENCHMARK(BM_UsedAreaHugeLayer)->Unit(benchmark::kMicrosecond);

// The same size with little on it: six patches and a band across, as a
// layer a stroke has just been written back into.
void BM_UsedAreaSparseHugeLayer(benchmark::State& state) {
  static const std::unique_ptr<CBlockVMTC> layer = [] {
    auto l = std::make_unique<CBlockVMTC>(kHugeSide, kHugeSide);
    for (int32_t r = 0; r < 6; ++r)
      l->SetBitsRect({(r * 1277) % 7000, (r * 887) % 7000, 2250, 1750}, 0xFFFFFFFF, 0xFF304050u);
    l->SetBitsRect({200, 4980, 9600, 60}, 0xFFFFFFFF, 0xFF102030u);
    return l;
  }();
  for (auto _ : state) benchmark::DoNotOptimize(layer->UpdateUsedArea());
  state.counters["rects"] = layer->UsedArea().Count;
}
BENCHMARK(BM_UsedAreaSparseHugeLayer)->Unit(benchmark::kMicrosecond);

void BM_WriteBack512(benchmark::State& state) {
  static CBlockVMTC layer(kStackSide, kStackSide);
  kp::TMTC flat(512, 512);
  std::mt19937 random(9);
  for (int32_t y = 0; y < 512; ++y)
    for (int32_t x = 0; x < 512; ++x) *kp::PixelAddress32(flat, x, y) = random();
  const int32_t opacity = static_cast<int32_t>(state.range(0));
  for (auto _ : state) {
    layer.CopyFromTMTCRect(flat, {1000 + 7, 2000 + 13}, {0, 0, 512, 512}, opacity);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * 512 * 512);
}
BENCHMARK(BM_WriteBack512)->Arg(255)->Arg(128)->Unit(benchmark::kMicrosecond);

}  // namespace
