// The older event stream's player.
//
//   OlderStream/PolygonFills10000x2000x2000: a record of 10,000 polygon
//     fills (304; triangles and quadrilaterals up to 120 pixels across,
//     spread over the canvas) replayed on a 2000 × 2000 canvas in the older
//     mode, one record per call as the window's playback does. "us/fill" is
//     the time per fill, "allocs/fill" the heap allocations (malloc,
//     calloc, realloc, which every other allocation ends in) per fill.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "document/document_observer.h"
#include "document/flow_image.h"
#include "document/paper_handle.h"
#include "document/paper_state.h"
#include "events/older_event_stream.h"
#include "paint/stroke.h"
#include "playback/older_player.h"

namespace {

// Builds a record of polygon fills in memory, has the older player replay it on a new document,
// and reports time and heap allocations per fill. PolygonRecord writes the bytes, a TEventPacket
// adopts them, and COlderPlayer takes one event per call. The replaced allocation functions and
// the benchmark share two atomics: the flag is raised only around the replay loop, so building the
// document and the record is not counted.
std::atomic<bool> countingAllocations{false};
std::atomic<int64_t> allocations{0};

}  // namespace

#if !defined(__SANITIZE_ADDRESS__)
// The C library's allocator, counted while a benchmark asks for it.
extern "C" {
// The replacements below must end in these glibc entry points, since calling malloc from inside
// malloc would recurse without end. free needs no replacement, as the blocks still come from the
// same allocator.
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);
void* malloc(size_t size) {
  if (countingAllocations.load(std::memory_order_relaxed)) allocations.fetch_add(1, std::memory_order_relaxed);
  return __libc_malloc(size);
}
void* calloc(size_t count, size_t size) {
  if (countingAllocations.load(std::memory_order_relaxed)) allocations.fetch_add(1, std::memory_order_relaxed);
  return __libc_calloc(count, size);
}
void* realloc(void* block, size_t size) {
  if (countingAllocations.load(std::memory_order_relaxed)) allocations.fetch_add(1, std::memory_order_relaxed);
  return __libc_realloc(block, size);
}
}
#endif

namespace {

using namespace kp;

// Owns neither pointer. The benchmark sets stroke before NewPaper, but flow only once the image
// exists, so FlowImage() returns null until then.
class PlaybackWindow : public IDocumentObserver, public IDocumentSettings {
 public:
  uint8_t PlaybackKind() const override { return kPlayingOlderStream; }
  TFlowImage* FlowImage() override { return flow; }
  TStroke* OwnStroke() override { return stroke; }
  TFlowImage* flow = nullptr;
  TStroke* stroke = nullptr;
};

void Put16(std::string& bytes, uint16_t value) { bytes.append(reinterpret_cast<const char*>(&value), 2); }

std::string PolygonRecord(int32_t side, int32_t fills) {
  std::string bytes;
  Put16(bytes, kOlderNewCanvas);
  Put16(bytes, uint16_t(side));
  Put16(bytes, uint16_t(side));
  uint32_t state = 2024;
  // Steps modulo 2^32 from a fixed seed, so every run gets the same polygons. The low 8 bits are
  // dropped because they repeat after short cycles.
  auto next = [&state](uint32_t range) {
    state = state * 1664525u + 1013904223u;
    return (state >> 8) % range;
  };
  for (int32_t i = 0; i < fills; ++i) {
    Put16(bytes, kOlderFillPolygon);
    bytes.push_back(0);  // layer
    for (int c = 0; c < 3; ++c) bytes.push_back(char(next(256)));
    const int32_t count = 3 + int32_t(next(2));
    Put16(bytes, uint16_t(count));
    // Leaves room for the vertex offsets: with side 2000 the origin is at most 1879 and a vertex
    // at most 1879 + 119 = 1998. side must be above 120.
    const int32_t x = int32_t(next(uint32_t(side - 120))), y = int32_t(next(uint32_t(side - 120)));
    for (int32_t k = 0; k < count; ++k) {
      Put16(bytes, uint16_t(x + int32_t(next(120))));
      Put16(bytes, uint16_t(y + int32_t(next(120))));
    }
  }
  Put16(bytes, kOlderEndOpcode);
  return bytes;
}

void BM_PolygonFills(benchmark::State& state) {
  constexpr int32_t kSide = 2000, kFills = 10000;
  const std::string record = PolygonRecord(kSide, kFills);
  double seconds = 0;
  int64_t fills = 0, counted = 0;
  for (auto _ : state) {
    state.PauseTiming();
    TStroke stroke(0);
    PlaybackWindow window;
    window.stroke = &stroke;
    TPaperHandle paper = NewPaper(&window);
    auto flow = std::make_unique<TFlowImage>(paper.get());
    window.flow = flow.get();
    TEventPacket packet;
    TMyMemory source(int32_t(record.size()));
    source.WriteExact(record.data(), int64_t(record.size()));
    TOlderExtent extent;
    bool isProtected = false;
    if (!packet.ValidateAndAdopt(source, extent, isProtected)) {
      state.SkipWithError("record refused");
      return;
    }
    COlderPlayer player(*paper, *flow, packet, stroke);
    bool refresh = false;
    uint16_t opcode = 0;
    // Plays the new-canvas event outside the measurement, which leaves only fills for the loop.
    if (!player.PlayPacketEvent(refresh, opcode) ||
        TPaperState::Of(*paper).CanvasWidth() != kSide) {
      state.SkipWithError("no canvas");
      return;
    }
    allocations = 0;
    countingAllocations = true;
    const auto start = std::chrono::steady_clock::now();
    state.ResumeTiming();
    // Must come to exactly kFills, so the call that meets the end opcode has to return false and
    // is not counted.
    int32_t played = 0;
    while (player.PlayPacketEvent(refresh, opcode)) ++played;
    state.PauseTiming();
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    countingAllocations = false;
    counted += allocations.load();
    fills += played;
    if (played != kFills) {
      state.SkipWithError("fills missing");
      return;
    }
    // The timer has to run again before the next round. The locals are destroyed after this, in
    // the library's time but not in "us/fill".
    state.ResumeTiming();
  }
  // Both sums span all rounds: two rounds give 20,000 fills, so 0.5 s in total would be 25 us per
  // fill.
  state.counters["us/fill"] = seconds * 1e6 / double(fills);
  state.counters["allocs/fill"] = double(counted) / double(fills);
}
BENCHMARK(BM_PolygonFills)->Name("OlderStream/PolygonFills10000x2000x2000")->Iterations(2)->Unit(benchmark::kMillisecond);

}  // namespace
