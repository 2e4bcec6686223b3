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

#include "document/document_observer.h"
#include "document/flow_image.h"
#include "document/paper_state.h"
#include "events/event_mngr.h"
#include "paint/nib.h"
#include "paint/penrender.h"
#include "paint/stroke.h"
#include "paint/tool_window.h"
#include "playback/event_player.h"
#include "raster/bytestream.h"
#include "raster/host.h"
#include "bench/playback_record.h"

namespace {

using namespace kp;
using namespace kp::bench;
using Clock = std::chrono::steady_clock;

// Plays the record on a fresh document; the seconds, or −1 when it did not
// play to its end.
double Replay(const Record& record) {
  Document doc;
  if (!doc.Make()) return -1;
  TMemoryStream stream;
  stream.Write(record.bytes.data(), int64_t(record.bytes.size()));
  stream.Seek(0, soBeginning);
  const auto start = Clock::now();
  TPaperState::Of(*doc.paper)
      .EventManager()
      .LoadFromStream(stream, uint32_t(record.bytes.size()), 0);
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
