// Playback of a record, headless and in batch mode (a whole stroke per
// tick), as render mode replays a record into a picture.
//
//   Playback/RealTime: 1,000 strokes of radius 20, 300 points each at 200
//     points a second (1,500 s of drawing), with a layer command every 50
//     strokes, on a 3000 × 3000 canvas, recorded once and replayed on a
//     fresh document: "drawing s" (the time the strokes took to draw),
//     "x real time" (drawing s / replay s; the goal is 100 or more, a replay
//     of at most 15 s) and "packets/s".
//   Playback/PacketRate: the same record with strokes of a pen kind outside
//     the table, which the engines draw nothing for (the driver, the packet
//     reads and the document's stroke calls without the dab rendering):
//     "packets/s". On 3000 × 3000 and, to show the driver without the
//     canvas-wide work of the layer commands, on 256 × 256.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

#include "document/draw_window.h"
#include "document/flow_image.h"
#include "document/paper.h"
#include "events/event_mngr.h"
#include "paint/nib.h"
#include "paint/penrender.h"
#include "paint/stroke.h"
#include "paint/tool_window.h"
#include "playback/event_player.h"
#include "raster/bytestream.h"
#include "raster/host.h"

namespace {

using namespace kp;
using Clock = std::chrono::steady_clock;

constexpr int32_t kSide = 3000, kStrokes = 1000, kPoints = 300;
constexpr double kPointsPerSecond = 200.0;

class BenchWindow : public IDrawWindow {
 public:
  TFlowImage* FlowImage() override { return flow; }
  TStroke* CurrentStroke() override { return stroke; }
  TFlowImage* flow = nullptr;
  TStroke* stroke = nullptr;
};

class BenchToolWindow : public IToolWindow {
 public:
  CPenRender* BrushRenderer() override { return renderer; }
  CPenRender* renderer = nullptr;
};

struct Document {
  BenchWindow window;
  TStroke stroke{0};
  std::unique_ptr<TPaper> paper;
  std::unique_ptr<TFlowImage> flow;
  bool Make() {
    window.stroke = &stroke;
    TPaperOptions options;
    options.eventExpectedBytes = 64u << 20;
    paper = TPaper::Create(&window, options);
    if (!paper) return false;
    flow = std::make_unique<TFlowImage>(paper.get());
    window.flow = flow.get();
    return paper->CreateStrokeManager();
  }
};

// The recorded document's bytes and the number of packets they hold.
struct Record {
  std::vector<uint8_t> bytes;
  int64_t packets = 0;
};

// Records the strokes and layer commands on a new 3000 × 3000 document;
// a pen kind outside the table (kNoDabs) lays no dab.
constexpr uint8_t kNoDabs = 200;

Record MakeRecord(uint8_t penKind, int32_t side) {
  BenchToolWindow tool;
  Document doc;
  CPenRender renderer(&doc.stroke);
  TFalloffParams falloff;
  falloff.Hardness = 500;
  renderer.SetFalloffParams(falloff);
  TNibGeometry nib;
  InitNibGeometry(nib, 20);
  renderer.SetNibParams(nib);
  tool.renderer = &renderer;
  IToolWindow* const previous = InstallToolWindow(&tool);
  Record record;
  if (doc.Make() && doc.paper->NewCanvas("bench.kpi", doc.flow.get(), side, side, 350, false, false)) {
    TPaper& paper = *doc.paper;
    TFlowImage& flow = *doc.flow;
    doc.stroke.SetWidth(20);
    doc.stroke.SetPenKind(penKind);
    paper.SelectStrokeProc(penKind == kNoDabs ? 1 : 2);
    for (int32_t s = 0; s < kStrokes; ++s) {
      doc.stroke.SetColor(uint32_t(s * 2654435761u) & 0xFFFFFF);
      const float x0 = float((s * 37) % std::max(side - 700, 1)) + 50, y0 = float((s * 53) % std::max(side - 200, 1)) + 100;
      for (int32_t i = 0; i < kPoints; ++i) {
        const float t = float(i);
        const float x = x0 + 2.0f * t, y = y0 + 60.0f * std::sin(t * 0.03f), p = 0.5f + 0.5f * std::sin(t * 0.05f);
        if (i == 0)
          paper.BeginStroke(flow, doc.stroke, x, y, p, true);
        else
          paper.AddStrokePoint(flow, doc.stroke, x, y, p, true);
      }
      TRectXYWH rect;
      paper.EndStroke(flow, doc.stroke, rect, true);
      if (s % 50 == 49) {
        if (paper.LayerCount() < 8)
          paper.NewLayerAbove(&flow, 3, true);
        else
          paper.SetLayerDensity(paper.CurrentLayerIndex(), uint8_t(128 + s % 100), true);
      }
    }
    CEventMngr& events = paper.EventManager();
    events.WriteEndMarker();
    record.bytes.resize(events.CommittedEnd());
    events.ReadAcross(0, record.bytes.data(), events.CommittedEnd());
    PacketWalker walker(events.Bytes(), 0, events.CommittedEnd());
    PacketInfo info;
    while (walker.Next(info) == PacketStatus::kOk) ++record.packets;
  }
  doc.flow.reset();
  doc.paper.reset();
  InstallToolWindow(previous);
  return record;
}

// Plays the record on a fresh document; the seconds, or −1 when it did not
// play to its end.
double Replay(const Record& record) {
  Document doc;
  if (!doc.Make()) return -1;
  TMemoryStream stream;
  stream.Write(record.bytes.data(), int64_t(record.bytes.size()));
  stream.Seek(0, soBeginning);
  const auto start = Clock::now();
  doc.paper->EventManager().LoadFromStream(stream, uint32_t(record.bytes.size()), 0);
  CEventPlayer player(*doc.paper, doc.flow.get(), TPlayMode::kRender);
  if (player.PlayStartLoaded() != kPlayStarted) return -1;
  uint8_t result = kTickPlayed;
  while (result == kTickPlayed) result = player.PlayTick();
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  return result == kTickEnd ? seconds : -1;
}

void BM_RealTime(benchmark::State& state) {
  static const Record record = MakeRecord(0, kSide);
  double seconds = 0;
  for (auto _ : state) {
    seconds = Replay(record);
    if (seconds < 0) {
      state.SkipWithError("the record did not play to its end");
      return;
    }
  }
  const double drawing = kStrokes * kPoints / kPointsPerSecond;
  state.counters["drawing s"] = drawing;
  state.counters["replay s"] = seconds;
  state.counters["x real time"] = drawing / seconds;
  state.counters["packets/s"] = double(record.packets) / seconds;
}

void BM_PacketRate(benchmark::State& state) {
  const int32_t side = int32_t(state.range(0));
  const Record record = MakeRecord(kNoDabs, side);
  double seconds = 0;
  for (auto _ : state) {
    seconds = Replay(record);
    if (seconds < 0) {
      state.SkipWithError("the record did not play to its end");
      return;
    }
  }
  state.counters["packets"] = double(record.packets);
  state.counters["packets/s"] = double(record.packets) / seconds;
}

}  // namespace

BENCHMARK(BM_RealTime)->Name("Playback/RealTime")->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_PacketRate)->Name("Playback/PacketRate")->Arg(kSide)->Arg(256)->Iterations(3)->Unit(benchmark::kMillisecond);
