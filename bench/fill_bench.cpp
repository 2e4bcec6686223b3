// Seed fills and shape fills. No peer: the figures stand on their own.
//
// - the bucket fill's engine on a uniform 4096² layer (tiles that hold one
//   value) and on the same picture flat;
// - a 2048² picture with one-pixel holes on a grid (a run between every two
//   holes, many seeds pending): the ring of seeds against a queue that moves
//   every element forward on each take, as the fill's queue once did;
// - a lasso polygon of 10,000 vertices, a 4096² ellipse and anti-aliased
//   rectangles on a 4096² canvas, into the image through the plain pixel
//   procedure.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "paint/drawing_context.h"
#include "paint/seedfill.h"
#include "paint/shapefill.h"
#include "paint/stroke.h"
#include "paint/toneset.h"
#include "raster/blockvch.h"
#include "raster/blockvmtc.h"
#include "raster/dynbuf.h"

namespace {

using namespace kp;

constexpr int32_t kCanvas = 4096;
constexpr int32_t kCapacity = 8192;  // what the document passes

// ---- seed fills ----------------------------------------------------------------------------

void BM_SeedFill_UniformLayer(benchmark::State& state) {
  CBlockVMTC layer(kCanvas, kCanvas);
  layer.Fill(0xFF3060A0u);
  TChannel channel(kCanvas, kCanvas);
  for (auto _ : state) {
    state.PauseTiming();
    channel.Fill(0);
    state.ResumeTiming();
    CSeedFillWithAlpha fill(kCapacity, layer, channel, {0, 0, kCanvas, kCanvas});
    benchmark::DoNotOptimize(fill.Fill({kCanvas / 2, kCanvas / 2}, 800));
  }
  state.counters["Mpx/s"] = benchmark::Counter(double{kCanvas} * kCanvas * state.iterations() / 1e6,
                                               benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SeedFill_UniformLayer)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SeedFill_UniformFlat(benchmark::State& state) {
  TMTC image(kCanvas, kCanvas);
  image.Fill(0xFF3060A0u);
  TChannel channel(kCanvas, kCanvas);
  for (auto _ : state) {
    state.PauseTiming();
    channel.Fill(0);
    state.ResumeTiming();
    CSeedFillTCWithAlpha fill(kCapacity, image, channel, {0, 0, kCanvas, kCanvas});
    benchmark::DoNotOptimize(fill.Fill({kCanvas / 2, kCanvas / 2}, 800));
  }
  state.counters["Mpx/s"] = benchmark::Counter(double{kCanvas} * kCanvas * state.iterations() / 1e6,
                                               benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SeedFill_UniformFlat)->Unit(benchmark::kMillisecond)->UseRealTime();

// The fill with the queue of old: a stack buffer whose every take moves the
// remaining seeds one place forward.
class MovingQueueFill : public CSeedFillTCWithAlpha {
 public:
  MovingQueueFill(int32_t capacity, const TMTC& image, TChannel& channel, const TRectLTRB& bounds)
      : CSeedFillTCWithAlpha(capacity, image, channel, bounds), moving_(sizeof(TPoint), capacity) {}

 protected:
  bool ResetQueue() override {
    Overflow = false;
    return moving_.Reset();
  }
  bool PushSeed(const TPoint& seed) override {
    if (moving_.Push(&seed)) return true;
    Overflow = true;
    return false;
  }
  bool TakeSeed(TPoint& seed) override { return QueuePopFront(moving_, &seed); }

 private:
  CDynStack moving_;
};

// The ring with the peak of pending seeds on record.
class CountingFill : public CSeedFillTCWithAlpha {
 public:
  using CSeedFillTCWithAlpha::CSeedFillTCWithAlpha;
  int32_t peak = 0;

 protected:
  bool PushSeed(const TPoint& seed) override {
    const bool ok = CSeedFillTCWithAlpha::PushSeed(seed);
    if (Pending() > peak) peak = Pending();
    return ok;
  }
};

// Holes every `pitch` pixels across and down: each row through holes is cut
// into 2048 / pitch runs.
const TMTC& HolesPicture(int32_t pitch) {
  static std::unique_ptr<TMTC> image;
  static int32_t made = 0;
  if (made != pitch) {
    image = std::make_unique<TMTC>(2048, 2048);
    for (int32_t y = 0; y < 2048; ++y)
      for (int32_t x = 0; x < 2048; ++x)
        *PixelAddress32(*image, x, y) = (x % pitch == 1 && y % pitch == 1) ? 0xFF000000u : 0xFFFFFFFFu;
    made = pitch;
  }
  return *image;
}

template <class Fill>
void RunHoles(benchmark::State& state) {
  const int32_t pitch = static_cast<int32_t>(state.range(0));
  const TMTC& image = HolesPicture(pitch);
  // From the middle the walk runs up and down at once: twice the seeds.
  const TPoint seed = state.range(1) ? TPoint{1024, 1024} : TPoint{0, 0};
  TChannel channel(2048, 2048);
  bool overflow = false;
  for (auto _ : state) {
    state.PauseTiming();
    channel.Fill(0);
    state.ResumeTiming();
    Fill fill(kCapacity, image, channel, {0, 0, 2048, 2048});
    benchmark::DoNotOptimize(fill.Fill(seed, 800));
    overflow = fill.Overflow;
  }
  CountingFill counting(kCapacity, image, channel, {0, 0, 2048, 2048});
  channel.Fill(0);
  counting.Fill(seed, 800);
  state.counters["peak seeds"] = counting.peak;
  state.SetLabel(overflow ? "overflow" : "complete");
}

void BM_SeedFill_Holes_Ring(benchmark::State& state) { RunHoles<CSeedFillTCWithAlpha>(state); }
void BM_SeedFill_Holes_MovingQueue(benchmark::State& state) { RunHoles<MovingQueueFill>(state); }
BENCHMARK(BM_SeedFill_Holes_Ring)->ArgsProduct({{2, 4}, {0, 1}})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SeedFill_Holes_MovingQueue)->ArgsProduct({{2, 4}, {0, 1}})->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- shape fills ---------------------------------------------------------------------------

class CanvasDocument : public IPaintDocument {
 public:
  CanvasDocument() : pixels(std::make_unique<CBlockVMTC>(kCanvas, kCanvas)) {}
  bool PaintReady() const override { return true; }
  bool Playing() const override { return false; }
  int32_t PlaybackVersion() const override { return 42; }
  bool UsesAlphaLayers() const override { return true; }
  int32_t CurrentLayerIndex() const override { return 0; }
  int32_t LastLayerIndex() const override { return 0; }
  TPoint LayerOrigin(int32_t) const override { return {}; }
  TBlendRow LayerBlendRow(int32_t) const override { return TBlendRow::brStandard; }
  bool LayerProtectsAlpha(int32_t) const override { return false; }
  const CBlockVMTC* LayerPixels(int32_t) const override { return pixels.get(); }
  const CBlockVCH* DrawingMask(TPoint& offset) const override {
    offset = {};
    return nullptr;
  }
  CToneMngr& DrawingTones() override { return tones; }
  const CGradation* DrawingGradation() const override { return nullptr; }
  CPenShapeObj* CurrentPenShape() override { return nullptr; }
  CStrokeMngr* StrokeManager() override { return nullptr; }
  TDrawingContext& DrawingContext() override { return context; }
  TDrawingContext context;

  std::unique_ptr<CBlockVMTC> pixels;
  CToneMngr tones;
};

struct Canvas {
  CanvasDocument doc;
  TStroke stroke{2};
  TMTC image{kCanvas, kCanvas};
  Canvas() {
    doc.context.SetDocument(&doc);
    stroke.SetColor(0x2050C0);
    stroke.SetOpacity(0.8f);
  }
};

void BM_ShapeFill_Lasso10k(benchmark::State& state) {
  Canvas canvas;
  // A lasso around the canvas centre whose radius wobbles: 10,000 vertices,
  // many edges active on every row.
  std::vector<TFloatPoint> lasso;
  for (int32_t i = 0; i < 10000; ++i) {
    const double a = i * 2 * M_PI / 10000;
    const double r = 1800 + 150 * std::sin(a * 37) + 60 * std::sin(a * 401);
    lasso.push_back({static_cast<float>(2048 + r * std::cos(a)), static_cast<float>(2048 + r * std::sin(a))});
  }
  int64_t rows = 0;
  for (auto _ : state) {
    CPolygonFiller filler(&canvas.doc, canvas.stroke);
    filler.SetPoints(lasso.data(), static_cast<int32_t>(lasso.size()));
    filler.SetImageTarget();
    rows += filler.Fill(canvas.image);
  }
  benchmark::DoNotOptimize(rows);
}
BENCHMARK(BM_ShapeFill_Lasso10k)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ShapeFill_Ellipse4096(benchmark::State& state) {
  Canvas canvas;
  for (auto _ : state) {
    CEllipseFiller filler(&canvas.doc, true, canvas.stroke);
    filler.SetRect({0.5f, 0.25f}, {4094.5f, 4095.0f});
    filler.SetImageTarget();
    benchmark::DoNotOptimize(filler.Fill(canvas.image));
  }
  state.counters["Mpx/s"] = benchmark::Counter(M_PI * 2048 * 2048 * state.iterations() / 1e6,
                                               benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ShapeFill_Ellipse4096)->Unit(benchmark::kMillisecond)->UseRealTime();

// 1,000 rectangles with fractional corners, 8 to 520 px a side.
void BM_ShapeFill_Rectangles(benchmark::State& state) {
  Canvas canvas;
  TRandomGen gen;
  InitRandom(gen, 7, 0, 1 << 20);
  std::vector<std::pair<TFloatPoint, TFloatPoint>> rects;
  double pixels = 0;
  for (int32_t i = 0; i < 1000; ++i) {
    const float x = NextRandom(gen) % 3500 + (NextRandom(gen) % 100) / 100.0f;
    const float y = NextRandom(gen) % 3500 + (NextRandom(gen) % 100) / 100.0f;
    const float w = 8 + NextRandom(gen) % 512 + 0.37f, h = 8 + NextRandom(gen) % 512 + 0.61f;
    rects.push_back({{x, y}, {x + w, y + h}});
    pixels += (w + 1) * (h + 1);
  }
  for (auto _ : state) {
    for (const auto& r : rects) {
      CFillMngr filler(&canvas.doc, canvas.stroke);
      filler.SetRect(r.first, r.second);
      filler.SetImageTarget();
      benchmark::DoNotOptimize(filler.Fill(canvas.image));
    }
  }
  state.counters["Mpx/s"] = benchmark::Counter(pixels * state.iterations() / 1e6, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ShapeFill_Rectangles)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
