// Playback through the document window's control against the headless
// player, on the same record: 1,000 strokes of radius 20 and 300 points with
// fills and layer commands on 3000 × 3000, at wait level 0 (a whole stroke a
// step), with the event log, the progress, the snapshots and the panels'
// hints as the frame runs them.
//
//   PlaybackFrame/Headless: the player's ticks alone: "packets/s".
//   PlaybackFrame/Control: the driver's step through TPlaybackControl:
//     "packets/s" and "x headless" (the goal is 0.8 or more).
#include <benchmark/benchmark.h>

#include <chrono>

#include "document/paper_state.h"
#include "bench/playback_record.h"
#include "events/older_event_stream.h"
#include "playback/event_player.h"
#include "raster/app_profile.h"
#include "raster/bytestream.h"
#include "model/playback_control.h"

namespace {

using namespace kp;
using namespace kp::bench;
using FrameClock = std::chrono::steady_clock;

const Record& FrameRecord() {
  static const Record record = MakeRecord(0, kSide, true);
  return record;
}

bool LoadRecord(Document& doc, const Record& record) {
  if (!doc.Make()) return false;
  TMemoryStream stream;
  stream.Write(record.bytes.data(), int64_t(record.bytes.size()));
  stream.Seek(0, soBeginning);
  return TPaperState::Of(*doc.paper)
             .EventManager()
             .LoadFromStream(stream, uint32_t(record.bytes.size()), 0) == record.bytes.size();
}

double headlessSeconds = 0;

void BM_FrameHeadless(benchmark::State& state) {
  const Record& record = FrameRecord();
  double seconds = 0;
  for (auto _ : state) {
    Document doc;
    if (!LoadRecord(doc, record)) return state.SkipWithError("the record did not load");
    const auto start = FrameClock::now();
    CEventPlayer player(*doc.paper, doc.flow.get(), TPlayMode::kInteractive);
    if (player.PlayStartLoaded() != kPlayStarted) return state.SkipWithError("no start");
    uint8_t result = kTickPlayed;
    while (result == kTickPlayed) result = player.PlayTick();
    seconds = std::chrono::duration<double>(FrameClock::now() - start).count();
    if (result != kTickEnd) return state.SkipWithError("the record did not play to its end");
    player.PlayStop(false);
  }
  headlessSeconds = seconds;
  state.counters["packets/s"] = double(record.packets) / seconds;
}

// The tool window's display takes what the frame's takes, and does nothing.
class FrameBenchToolWindow final : public IPlaybackToolWindow {
 public:
  int64_t calls = 0;
  void AddEvent(uint8_t, uint8_t) override { ++calls; }
  void SetPlaybackProgress(uint32_t, uint32_t, uint32_t) override { ++calls; }
};

class FrameBenchWindow final : public IPlaybackWindow {};

void BM_FrameControl(benchmark::State& state) {
  const Record& record = FrameRecord();
  double seconds = 0;
  for (auto _ : state) {
    Document doc;
    if (!LoadRecord(doc, record)) return state.SkipWithError("the record did not load");
    CAppProfile profile;
    profile.eventWait = 0;
    profile.EventCapacity = 10;
    TPlaybackDriver driver;
    FrameBenchToolWindow tools;
    driver.SetToolWindow(&tools);
    TStroke own(0);
    TEventPacket stream;
    FrameBenchWindow window;
    TPlaybackControl control(driver, *doc.paper, *doc.flow, own, stream, profile, window);
    driver.activeControl = [&control] { return &control; };
    const auto start = FrameClock::now();
    if (!control.PlayLoadedRecord("bench.ke4")) return state.SkipWithError("no start");
    while (control.IsPlaying()) driver.TimerStep();
    seconds = std::chrono::duration<double>(FrameClock::now() - start).count();
  }
  state.counters["packets/s"] = double(record.packets) / seconds;
  if (headlessSeconds > 0) state.counters["x headless"] = headlessSeconds / seconds;
}

}  // namespace

BENCHMARK(BM_FrameHeadless)->Name("PlaybackFrame/Headless")->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_FrameControl)->Name("PlaybackFrame/Control")->Iterations(1)->Unit(benchmark::kSecond);
