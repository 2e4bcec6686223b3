// The brush renderer and the stroke manager: dabs of the airbrush against
// libmypaint's dab on the same circle of dabs, the airbrush through mask,
// tone and gradation, strokes whose size changes at every dab (nib
// rebuilds), pencil dabs into the channel, the blur and the finger.
//
// Single thread: libmypaint's surface is held to one OpenMP thread.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "paint/drawing_context.h"
#include "paint/gradation.h"
#include "paint/penrender.h"
#include "paint/stroke.h"
#include "paint/toneset.h"
#include "raster/blockvch.h"
#include "raster/blockvmtc.h"

#include <omp.h>
extern "C" {
#include <mypaint-fixed-tiled-surface.h>
#include <mypaint-surface.h>
}

namespace {

using namespace kp;

// Each benchmark builds an Airbrush, which ties a stub document, a stroke and a renderer together
// by address, then configures the mode, nib, mask, tone or gradation. Select() follows that set-up
// and binds the plot procedures and colours before the first dab is drawn. The timed loops then
// feed computed dab centres to the renderer, while counters turn dabs, pixels or nib builds into
// rates. BigImage() is shared by two benchmarks, so each clears it before drawing. The libmypaint
// benchmark bypasses the Airbrush and replays the same centres through that library's surface.
constexpr int32_t kSide = 4096;
constexpr int32_t kDabs = 10000;
constexpr float kCircle = 1800.0f;

// The dab centres: kDabs points r/2 apart on a circle around the image centre.
std::vector<TFloatPoint> CircleDabs(float radius, int32_t count) {
  // An arc of r/2 on the circle is an angle of r/2/kCircle radians. For radius 100 the step is 50
  // px, so about 226 dabs make one lap of 11,310 px and 10,000 dabs make about 44 laps. Centres
  // stay within 248..3848 on both axes, so even a dab of radius 100 lies wholly inside the 4096 px
  // image and no clipping enters the figures.
  std::vector<TFloatPoint> points;
  points.reserve(count);
  const float step = radius / 2.0f / kCircle;
  for (int32_t i = 0; i < count; ++i)
    points.push_back({kSide / 2.0f + kCircle * std::cos(i * step), kSide / 2.0f + kCircle * std::sin(i * step)});
  return points;
}

// A document with nothing but what the drawing context asks for.
class BenchDocument : public IPaintDocument {
 public:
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
  // Returns null when no mask is set, which is the plain case; the offset is written either way,
  // so mask and image share one origin.
  const CBlockVCH* DrawingMask(TPoint& offset) const override {
    offset = {};
    return mask.get();
  }
  CToneMngr& DrawingTones() override { return tones; }
  const CGradation* DrawingGradation() const override { return gradation.get(); }
  CPenShapeObj* CurrentPenShape() override { return nullptr; }
  CStrokeMngr* StrokeManager() override { return nullptr; }
  TDrawingContext& DrawingContext() override { return context; }
  // The Airbrush constructor stores the document's own address in this context, so a document must
  // stay where it was built.
  TDrawingContext context;

  std::unique_ptr<CBlockVMTC> pixels;
  std::unique_ptr<CBlockVCH> mask;
  CToneMngr tones;
  // The gradation is built with a raw pointer to these stops. Declared before it, they are
  // destroyed after it; keep the two in this order.
  std::unique_ptr<CColorSlotGroup> stops;
  std::unique_ptr<CGradation> gradation;
};

// An airbrush (mode 0, round parametric nib, linear profile) bound to a
// stroke and a document that is the drawing window.
struct Airbrush {
  // The renderer takes the address of the stroke, so the stroke is declared first and outlives it.
  // With the document's address held by both renderer and context, a copied or moved Airbrush
  // would still point into the old one.
  BenchDocument doc;
  TStroke stroke{2};
  CPenRender render{&stroke};

  // Hardness is in thousandths: 500 here corresponds to the 0.5 handed to libmypaint.
  explicit Airbrush(int32_t hardness) {
    stroke.SetColor(0x2050C0);
    TFalloffParams falloff;
    falloff.Kind = kProfileLinear;
    falloff.Hardness = hardness;
    render.SetFalloffParams(falloff);
    render.SetPaper(&doc);
    doc.context.SetDocument(&doc);
  }
  // Takes the stroke and document as they stand now, so call it after tone, gradation, keep-alpha,
  // mask and modes have been set and before the first dab.
  void Select() {
    doc.context.SelectPlotProcs(stroke, &doc);
    render.UpdateColors();
  }
};

// Built on first use and kept until exit: 4096 × 4096 pixels of 4 bytes are 64 MiB, which would
// otherwise be allocated again for every run. Whatever the previous benchmark drew is still in it.
TMTC& BigImage() {
  static TMTC image(kSide, kSide);
  return image;
}

// ---- the airbrush against libmypaint -------------------------------------------------------

void BM_DrawDab_Airbrush(benchmark::State& state) {
  const float radius = static_cast<float>(state.range(0));
  Airbrush brush(static_cast<int32_t>(state.range(1)));
  brush.Select();
  TMTC& image = BigImage();
  const auto dabs = CircleDabs(radius, kDabs);
  for (auto _ : state) {
    state.PauseTiming();
    // Every round starts from an empty image, so dabs do not land on the saturated paint of the
    // round before; the clearing is kept off the clock.
    image.Fill(0);
    state.ResumeTiming();
    for (const TFloatPoint& p : dabs) brush.render.DrawDab(image, {p.x, p.y, 1.0f}, brush.render.PaintColor(), radius);
    benchmark::ClobberMemory();
  }
  state.counters["dabs/s"] = benchmark::Counter(static_cast<double>(kDabs) * state.iterations(), benchmark::Counter::kIsRate);
  state.SetLabel("hardness 0." + std::to_string(state.range(1) / 100));
}
// Three radii by two hardnesses give six runs, matching those of BM_MyPaintDab one for one. Change
// both lists together or the pairs no longer compare.
BENCHMARK(BM_DrawDab_Airbrush)
    ->ArgsProduct({{5, 20, 100}, {500, 900}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_MyPaintDab(benchmark::State& state) {
  // Set before the surface is used, and it stays in force for later OpenMP regions started from
  // this thread.
  omp_set_num_threads(1);
  const float radius = static_cast<float>(state.range(0));
  const float hardness = static_cast<float>(state.range(1)) / 1000.0f;
  const auto dabs = CircleDabs(radius, kDabs);
  for (auto _ : state) {
    state.PauseTiming();
    // A new surface per round plays the part of the cleared image above; its creation and release
    // are both untimed.
    MyPaintFixedTiledSurface* fixed = mypaint_fixed_tiled_surface_new(kSide, kSide);
    MyPaintSurface* surface = mypaint_fixed_tiled_surface_interface(fixed);
    state.ResumeTiming();
    mypaint_surface_begin_atomic(surface);
    // The colour is 0x2050C0 read from the lowest byte up: 0xC0/255 is about 0.75, 0x50/255 about
    // 0.31 and 0x20/255 about 0.125. The dab is opaque and round, with neither alpha lock nor
    // colorize.
    for (const TFloatPoint& p : dabs)
      mypaint_surface_draw_dab(surface, p.x, p.y, radius, 0.75f, 0.31f, 0.125f, 1.0f, hardness, 1.0f, 1.0f, 0.0f,
                               0.0f, 0.0f);
    MyPaintRectangle roi;
    // libmypaint queues dabs per tile and renders the queue here, so this call has to stay inside
    // the timed part; without it mostly the queueing would be measured.
    mypaint_surface_end_atomic(surface, &roi);
    state.PauseTiming();
    mypaint_surface_unref(surface);
    state.ResumeTiming();
  }
  state.counters["dabs/s"] = benchmark::Counter(static_cast<double>(kDabs) * state.iterations(), benchmark::Counter::kIsRate);
  state.SetLabel("hardness 0." + std::to_string(state.range(1) / 100));
}
BENCHMARK(BM_MyPaintDab)->ArgsProduct({{5, 20, 100}, {500, 900}})->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- the airbrush's pixel stages, per pixel ------------------------------------------------

// r 50 dabs over a 1024² image: plain, through mask + tone + gradation, and
// with keep-alpha; ns per covered pixel.
void BM_Airbrush50(benchmark::State& state) {
  const int64_t variant = state.range(0);
  Airbrush brush(500);
  TMTC image(1024, 1024);
  if (variant == 1) {
    brush.doc.mask = std::make_unique<CBlockVCH>(1024, 1024);
    brush.doc.mask->FillRect({0, 0, 1024, 1024}, 200);
    TChannel dots(8, 8);
    // The pattern's largest value is (7 + 7) × 16 = 224, so the cast to a byte loses nothing.
    for (int32_t y = 0; y < 8; ++y)
      for (int32_t x = 0; x < 8; ++x) *PixelAddress8(dots, x, y) = static_cast<uint8_t>((x + y) * 16);
    brush.doc.tones.AddPattern(dots, 100, nullptr);
    brush.doc.tones.SetCurrentIndex(0);
    brush.doc.stops = std::make_unique<CColorSlotGroup>();
    brush.doc.stops->SetStopColor(0, 0xFF0000FFu, 0x10000, 255);
    brush.doc.stops->SetStopColor(1, 0xFFFF0000u, 0x10000, 200);
    // The stops are laid out before the gradation is built on them.
    brush.doc.stops->UpdateLayout();
    brush.doc.gradation =
        std::make_unique<CGradation>(TPoint{0, 0}, brush.doc.stops.get(), TPoint{1024 * 65536, 1024 * 65536});
    brush.stroke.SetUseTone(true);
    brush.stroke.SetUseGradation(true);
  }
  if (variant == 2) brush.stroke.SetKeepAlpha(true);
  brush.Select();
  // Keep-alpha runs over half-filled pixels, since an empty image has no alpha to keep. The image
  // is not cleared between rounds, so later rounds paint over earlier ones.
  image.Fill(variant == 2 ? 0x80808080u : 0u);
  const int32_t count = 400;
  std::vector<TFloatPoint> dabs;
  // A grid of 20 × 20 centres, from 60 to about 921 across and 928 down. With radius 50 the
  // furthest edge is near 978, inside 1024, so the full-disc pixel count below holds.
  for (int32_t i = 0; i < count; ++i) dabs.push_back({60.0f + (i % 20) * 45.3f, 60.0f + (i / 20) * 45.7f});
  for (auto _ : state)
    for (const TFloatPoint& p : dabs) brush.render.DrawDab(image, {p.x, p.y, 1.0f}, brush.render.PaintColor(), 50);
  // Covered pixels of one dab of radius 50: about π × 50².
  const double pixels = 3.14159265 * 50 * 50 * count;
  // Rate and invert together give elapsed seconds divided by pixels; the console prints such small
  // values with an "n" suffix.
  state.counters["ns/px"] =
      benchmark::Counter(pixels * state.iterations(), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.SetLabel(variant == 0 ? "plain" : variant == 1 ? "mask+tone+gradation" : "keep-alpha");
}
BENCHMARK(BM_Airbrush50)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- sizes that change at every dab --------------------------------------------------------

// 2,000 dabs growing from 1 to 200 px: a circle, an ellipse (30 %, 40°) and
// a 512² bitmap nib at 30°; rebuilds of the nib per second and the share of
// dabs that found their nib cached.
void BM_GrowingStroke(benchmark::State& state) {
  const int64_t variant = state.range(0);
  Airbrush brush(500);
  TNibGeometry g;
  InitNibGeometry(g, 10);
  std::unique_ptr<CPenShapeObj> nib;
  if (variant == 1) {
    SetNibGeometryAspect(g, 0.3f);
    SetNibGeometryRotation(g, 40);
  }
  brush.render.SetNibParams(g);
  if (variant == 2) {
    auto bitmap = std::make_unique<TChannel>(512, 512);
    // Inside a disc of radius 250 the nib varies between 0 and 127; outside it is a flat 255.
    for (int32_t y = 0; y < 512; ++y)
      for (int32_t x = 0; x < 512; ++x)
        *PixelAddress8(*bitmap, x, y) = static_cast<uint8_t>(std::hypot(x - 256, y - 256) < 250 ? (x ^ y) & 0x7F : 255);
    nib = std::make_unique<CPenShapeObj>();
    nib->SetParams(nullptr, nullptr, nullptr);
    nib->TakeBitmap(std::move(bitmap), true);
    // Geometry is copied out, rotated and handed back, so the nib's other geometry values are
    // retained.
    TNibGeometry bg = nib->Geometry();
    SetNibGeometryRotation(bg, 30);
    nib->CopyParams(nullptr, &bg, nullptr);
    brush.render.SetPenShape(nib.get(), false, false, false);
  }
  brush.Select();
  TMTC& image = BigImage();
  image.Fill(0);
  brush.render.BeginStroke(image, 0, 0, 1);
  const int32_t count = 2000;
  // Held by reference, so BuildCount() read before and after a round shows the builds of that
  // round alone.
  const CPenShape& shape = brush.render.Rasteriser();
  int64_t builds = 0;
  for (auto _ : state) {
    const int64_t before = shape.BuildCount();
    for (int32_t i = 0; i < count; ++i) {
      // Sizes 1..200 px: for the bitmap nib (its scale in percent) 512 px at
      // 100 % makes 1 px about 0.4 %.
      const float px = 1.0f + 199.0f * i / (count - 1);
      // The floor of 1 applies while px is below 2.56, which is the first 16 dabs (i = 0..15);
      // these share one size. The last dab, 200 px, becomes 78.125.
      const float size = variant == 2 ? std::max(1.0f, px * 100.0f / 256.0f) : px;
      const float a = i * 0.003f;
      brush.render.DrawDab(image, {2048 + 1500 * std::cos(a), 2048 + 1500 * std::sin(a), 1.0f},
                           brush.render.PaintColor(), size);
    }
    builds += shape.BuildCount() - before;
  }
  brush.render.RestoreNibScale();
  state.counters["rebuilds/s"] = benchmark::Counter(static_cast<double>(builds), benchmark::Counter::kIsRate);
  // One minus builds per dab: 500 builds in a round of 2,000 dabs give 0.75. This reads as a share
  // only while a dab causes at most one build.
  state.counters["cache hits"] = 1.0 - static_cast<double>(builds) / (static_cast<double>(count) * state.iterations());
  state.SetLabel(variant == 0 ? "circle" : variant == 1 ? "ellipse 30% 40deg" : "bitmap 512 at 30deg");
}
BENCHMARK(BM_GrowingStroke)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- pencil dabs into the channel ------------------------------------------------------------

void BM_ChannelDabs(benchmark::State& state) {
  Airbrush brush(500);
  brush.render.SetModes(0, 0, 0, 1);
  brush.Select();
  TChannel channel(2048, 2048);
  channel.Fill(0);
  const int32_t count = 100000;
  for (auto _ : state) {
    for (int32_t i = 0; i < count; ++i) {
      // Sizes run from 0.4 to 3.0 and start over every 1,000 dabs.
      const float size = 0.4f + 2.6f * static_cast<float>(i % 1000) / 999.0f;
      brush.render.SetYMajor((i & 1) != 0);
      // Fifty rows of 2,000 dabs: x reaches about 2025 and y 1984, inside the 2048 px channel. The
      // 0.37 × (i % 7) term varies the position within a pixel.
      brush.render.DrawChannelDab(channel, {24.0f + (i % 2000) * 1.0f + 0.37f * (i % 7), 24.0f + (i / 2000) * 40.0f, 1.0f},
                                  255, size);
    }
  }
  state.counters["dabs/s"] = benchmark::Counter(static_cast<double>(count) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ChannelDabs)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- blur and finger --------------------------------------------------------------------------

std::unique_ptr<CBlockVMTC> NoiseLayer(int32_t side) {
  auto layer = std::make_unique<CBlockVMTC>(side, side);
  uint32_t state = 12345;
  for (int32_t y = 0; y < side; ++y) {
    uint32_t* row = layer->PixelPtr(0, y);
    for (int32_t x = 0; x < side; ++x) {
      // Pixels are contiguous only within a tile 32 wide, so the row pointer is fetched again at
      // each tile's left edge and indexed by x & 31.
      if ((x & 31) == 0) row = layer->PixelPtr(x, y);
      // Unsigned arithmetic wraps modulo 2^32, and the fixed seed yields the same layer on every
      // run. The first state is 1655067934; its upper 24 bits under full alpha give the pixel
      // 0xFF62A655.
      state = state * 134775813u + 1;
      row[x & 31] = 0xFF000000u | (state >> 8);
    }
  }
  return layer;
}

// Blur dabs of radius 100 with effect 100 (a 201 × 201 box) on a 2048²
// layer.
void BM_BlurDab(benchmark::State& state) {
  Airbrush brush(500);
  TPenMethodKind kind;
  kind.Mode = CPenRender::kModeBlur;
  kind.Effect1 = 100;
  brush.render.SetModesAndValues(kind, 7);
  brush.doc.pixels = NoiseLayer(2048);
  brush.Select();
  TMTC image(2048, 2048);
  // The image begins as a copy of the layer. The loop draws into the image only, so the layer
  // stays unblurred as the source.
  brush.doc.pixels->DrawTo(image, 0, 0, 255, false);
  brush.render.BeginStroke(image, 1024, 1024, 1);
  const int32_t count = 4;
  for (auto _ : state)
    for (int32_t i = 0; i < count; ++i) {
      // Set again for each dab and inside the clock, so its cost is part of the dab rate.
      brush.render.SetBlurSource(brush.doc.pixels.get(), 100);
      brush.render.DrawDab(image, {700.0f + 150.0f * i, 1024.0f, 1.0f}, 0, 100);
    }
  state.counters["dabs/s"] = benchmark::Counter(static_cast<double>(count) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BlurDab)->Unit(benchmark::kMillisecond)->UseRealTime();

// A finger stroke of radius 60: 500 dabs 15 px apart.
void BM_FingerDab(benchmark::State& state) {
  Airbrush brush(500);
  brush.render.SetModes(CPenRender::kModeFinger, 0, 0, 0);
  TNibGeometry g;
  InitNibGeometry(g, 60);
  brush.render.SetNibParams(g);
  brush.doc.pixels = NoiseLayer(2048);
  brush.Select();
  TMTC image(2048, 2048);
  brush.doc.pixels->DrawTo(image, 0, 0, 255, false);
  const int32_t count = 500;
  for (auto _ : state) {
    // Each round begins a new stroke, and that call is timed too; the image keeps the smears of
    // earlier rounds.
    brush.render.BeginStroke(image, 200, 1024, 1);
    for (int32_t i = 0; i < count; ++i) {
      // On a circle of radius 800, 0.01 rad moves the centre 8 px, so 500 dabs cover about four
      // fifths of a lap.
      const float a = i * 0.01f;
      brush.render.DrawDab(image, {1024 + 800 * std::cos(a), 1024 + 800 * std::sin(a), 1.0f}, 0, 60);
    }
  }
  state.counters["dabs/s"] = benchmark::Counter(static_cast<double>(count) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FingerDab)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
