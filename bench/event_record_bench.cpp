// Recording cost: the points of a long stroke buffered and written in
// batches, and operations preceded by the comparison of every state group;
// beside them, the same stroke rendered by the brush renderer through the
// stroke manager. Each reports nanoseconds per point or per operation
// ("ns_each"); the goal is recording below 1 % of rendering.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "events/command_packet.h"
#include "events/event_mngr.h"
#include "events/packet_codecs_mask.h"
#include "events/packet_codes.h"
#include "events/record_source.h"
#include "paint/drawing_context.h"
#include "paint/paint_document.h"
#include "paint/penrender.h"
#include "paint/stroke.h"
#include "paint/strokemngr.h"
#include "paint/toneset.h"
#include "raster/blockvmtc.h"

namespace {

using kp::CEventMngr;

// A source that answers like a document with a stroke, a renderer and a
// stroke manager in use; a setting changes when asked.
class BenchSource final : public kp::IRecordSource {
 public:
  uint32_t colour = 0x102030;
  void DocumentState(kp::TRecDocumentState& s) override {
    s.currentLayer = 0;
    s.currentMask = 0;
    s.backgroundColour = 0xFFFFFF;
  }
  bool LayerState(int32_t, kp::TRecLayerState& s) override {
    s.blockWidth = 2048;
    s.blockHeight = 2048;
    return true;
  }
  void StrokeState(const kp::TStroke*, kp::TRecStrokeState& s) override {
    s.colour = colour;
    s.width = 12;
    s.minSize = 30;
    s.pressureSize = s.pressureOpacity = true;
  }
  void RendererState(const kp::CPenRender*, kp::TRecRendererState& s) override {
    s.hardness = 700;
    s.size = 1200;
  }
};

struct Point {
  float x, y, pressure;
};

// A long wandering stroke across a 2048 × 2048 canvas.
const std::vector<Point>& StrokePoints(size_t n) {
  static std::vector<Point> points;
  if (points.size() != n) {
    points.resize(n);
    for (size_t i = 0; i < n; ++i) {
      const float t = float(i) * 0.01f;
      points[i] = {1024 + 900 * std::sin(t), 1024 + 900 * std::cos(t * 0.7f),
                   0.5f + 0.4f * std::sin(t * 3)};
    }
  }
  return points;
}

void Start(CEventMngr& m, BenchSource& source) {
  m.SetSource(&source);
  m.StartRecording(nullptr, nullptr, 64, 64);
}

// One stroke of state.range(0) points.
void BM_RecordStrokePoints(benchmark::State& state) {
  const int64_t points = state.range(0);
  const std::vector<Point>& stroke = StrokePoints(size_t(points));
  BenchSource source;
  CEventMngr m(nullptr, CEventMngr::kDocumentExpectedBytes, CEventMngr::kDocumentSegmentSize);
  for (auto _ : state) {
    state.PauseTiming();
    Start(m, source);
    state.ResumeTiming();
    m.BeginStroke(stroke[0].x, stroke[0].y, stroke[0].pressure);
    for (int64_t i = 1; i < points; ++i) m.AddStrokePoint(stroke[i].x, stroke[i].y, stroke[i].pressure);
    m.EndStroke();
    benchmark::DoNotOptimize(m.CommittedEnd());
  }
  state.counters["ns_each"] = benchmark::Counter(
      double(points) / 1e9,
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_RecordStrokePoints)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

// state.range(0) rectangle fills, each preceded by all three groups; with
// range(1) the paint colour changes every time (two groups write a packet).
void BM_RecordOperations(benchmark::State& state) {
  const int64_t operations = state.range(0);
  const bool changing = state.range(1) != 0;
  BenchSource source;
  CEventMngr m(nullptr, CEventMngr::kDocumentExpectedBytes, CEventMngr::kDocumentSegmentSize);
  for (auto _ : state) {
    state.PauseTiming();
    Start(m, source);
    state.ResumeTiming();
    for (int64_t i = 0; i < operations; ++i) {
      if (changing) source.colour = uint32_t(i);
      m.RecordCommand(kp::TCommandPacket::Of(
          kp::FillCode::kRectangle, kp::SFillPacket{0, 0, {int32_t(i & 1023), 4}, {40, 40}}));
    }
    benchmark::DoNotOptimize(m.CommittedEnd());
  }
  state.counters["ns_each"] = benchmark::Counter(
      double(operations) / 1e9,
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_RecordOperations)->Args({10'000, 0})->Args({10'000, 1})->Unit(benchmark::kMillisecond);

// ---- rendering the same stroke ---------------------------------------------------------

// A 2048 × 2048 document with nothing but what the stroke manager reads.
class RenderDocument final : public kp::IPaintDocument {
 public:
  bool PaintReady() const override { return true; }
  bool Playing() const override { return false; }
  int32_t PlaybackVersion() const override { return 42; }
  bool UsesAlphaLayers() const override { return true; }
  int32_t CurrentLayerIndex() const override { return 0; }
  int32_t LastLayerIndex() const override { return 0; }
  kp::TPoint LayerOrigin(int32_t) const override { return {}; }
  kp::TBlendRow LayerBlendRow(int32_t) const override { return kp::TBlendRow::brStandard; }
  bool LayerProtectsAlpha(int32_t) const override { return false; }
  const kp::CBlockVMTC* LayerPixels(int32_t) const override { return nullptr; }
  const kp::CBlockVCH* DrawingMask(kp::TPoint& offset) const override {
    offset = {};
    return nullptr;
  }
  kp::CToneMngr& DrawingTones() override { return tones; }
  const kp::CGradation* DrawingGradation() const override { return nullptr; }
  kp::CPenShapeObj* CurrentPenShape() override { return nullptr; }
  kp::CStrokeMngr* StrokeManager() override { return manager; }
  kp::TDrawingContext& DrawingContext() override { return context; }
  kp::TDrawingContext context;

  kp::CToneMngr tones;
  kp::CStrokeMngr* manager = nullptr;
};

// The first state.range(0) points of the same stroke painted by a 12-px
// airbrush (pressure to size, the default spacing) into a 2048 × 2048 work
// image; ns per point.
void BM_RenderStrokePoints(benchmark::State& state) {
  const int64_t points = state.range(0);
  const std::vector<Point>& stroke = StrokePoints(1'000'000);
  RenderDocument doc;
  kp::TStroke settings(2);
  settings.SetColor(0x102030);
  settings.SetWidth(12);
  settings.SetLayerIndex(0);
  kp::CPenRender render(&settings);
  render.SetPaper(&doc);
  kp::TNibGeometry nib;
  kp::InitNibGeometry(nib, 12);
  kp::SetNibGeometryMinSize(nib, 0.3f);
  render.SetNibParams(nib);
  kp::CStrokeMngr manager(&settings, &render);
  kp::TStrokeParams params;
  params.PressureSize = 1;
  manager.SetParams(params);
  doc.manager = &manager;
  doc.context.SetDocument(&doc);
  kp::TMTC image(2048, 2048);
  kp::TChannel channel(2048, 2048);
  const kp::TStrokeTarget target{&image, &channel, 0, 0};
  for (auto _ : state) {
    state.PauseTiming();
    image.Fill(0);
    state.ResumeTiming();
    manager.Begin(0, target, &doc, &settings);
    manager.BeginPoint({stroke[0].x, stroke[0].y, stroke[0].pressure});
    doc.context.SelectPlotProcs(settings, &doc);
    for (int64_t i = 1; i < points; ++i) {
      manager.AddPoint({stroke[i].x, stroke[i].y, stroke[i].pressure});
      kp::StrokeProcManaged(doc, target, settings);
    }
    manager.Finish();
    benchmark::DoNotOptimize(image.Bits);
  }
  state.counters["ns_each"] = benchmark::Counter(
      double(points) / 1e9,
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_RenderStrokePoints)->Arg(20'000)->Unit(benchmark::kMillisecond);

}  // namespace
