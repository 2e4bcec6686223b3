// Packing and unpacking of 64 KB event blocks and 4 KB tiles.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "events/pack_codec.h"
#include "events/packet_format.h"
#include "raster/geometry.h"

namespace {

// 64 KB of a typical record: strokes of smoothly moving points with their
// state packets in between.
std::vector<uint8_t> EventBlock() {
  std::vector<uint8_t> v;
  v.reserve(65536 + 256);
  kp::TRandomGen gen;
  // A fixed seed makes every call return the same bytes, so the pack and unpack benchmarks work on
  // identical data.
  kp::InitRandom(gen, 7, 0, 1000);
  float x = 100, y = 100, p = 0.5f;
  while (v.size() < 65536) {
    const uint8_t state[] = {0, 8, 0, 0, 1, 0, 0, 16, 0x33, 0x66, 0x99, 2, 0, 0, 0x80, 0x3F};
    v.insert(v.end(), std::begin(state), std::end(state));
    v.insert(v.end(), {48, 0, 0, 0, 1, 0});
    for (int batch = 0; batch < 6; ++batch) {
      v.push_back(batch == 5 ? 18 : 17);
      v.push_back(16);
      for (int i = 0; i < 16; ++i) {
        // The cast keeps the subtraction signed: a draw of 0 moves x by (0 - 500) / 250 = -2
        // instead of wrapping round.
        x += (int(kp::NextRandom(gen)) - 500) / 250.0f;
        y += (int(kp::NextRandom(gen)) - 500) / 250.0f;
        // Steps are at most a tenth, and the clamp holds the running value within 0 to 1.
        p = std::fmin(1.0f, std::fmax(0.0f, p + (int(kp::NextRandom(gen)) - 500) / 5000.0f));
        uint8_t point[12];
        kp::PutLEFloat(point, x);
        kp::PutLEFloat(point + 4, y);
        kp::PutLEFloat(point + 8, p);
        v.insert(v.end(), point, point + 12);
      }
    }
  }
  // A pass appends 16 + 6 + 6 * (2 + 16 * 12) = 1186 bytes, so the loop stops at 56 * 1186 =
  // 66416; the cut drops the last 880, ending the block partway through a pass.
  v.resize(65536);
  return v;
}

// A 32 × 32 tile of painted pixels: a soft gradient with a little noise,
// alpha mostly opaque.
std::vector<uint8_t> Tile() {
  std::vector<uint8_t> v(4096);
  kp::TRandomGen gen;
  kp::InitRandom(gen, 11, 0, 6);
  for (int i = 0; i < 1024; ++i) {
    const int x = i % 32, y = i / 32;
    v[i * 4 + 0] = static_cast<uint8_t>(40 + x * 3 + kp::NextRandom(gen));
    v[i * 4 + 1] = static_cast<uint8_t>(90 + y * 2 + kp::NextRandom(gen));
    v[i * 4 + 2] = static_cast<uint8_t>(200 - x - y);
    // The corner ramp runs 0, 32, up to 224 at x + y = 7; a sum of 8 would give 256, which wraps
    // to 0 in a byte.
    v[i * 4 + 3] = x + y < 8 ? static_cast<uint8_t>((x + y) * 32) : 255;
  }
  return v;
}

void Pack(benchmark::State& state, const std::vector<uint8_t>& data) {
  kp::GuardedPtr<uint8_t> block = kp::GuardedAllocArray<uint8_t>(65536);
  uint32_t size = 65536, packed = 0;
  for (auto _ : state) {
    packed = kp::PackToMemory(data.data(), uint32_t(data.size()), block, size);
    benchmark::DoNotOptimize(packed);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
  // Packed over original size, so lower is better: 16384 bytes from 65536 gives 0.25.
  state.counters["ratio"] = double(packed) / double(data.size());
}

void Unpack(benchmark::State& state, const std::vector<uint8_t>& data) {
  kp::GuardedPtr<uint8_t> block;
  uint32_t size = 0;
  // Packing happens once, ahead of the timed loop, so only unpacking is measured.
  const uint32_t packed = kp::PackToMemory(data.data(), uint32_t(data.size()), block, size);
  std::vector<uint8_t> out(data.size());
  for (auto _ : state) {
    uint32_t got = 0;
    auto status = kp::Unpack(block.get(), packed, out.data(), uint32_t(out.size()), got);
    benchmark::DoNotOptimize(status);
  }
  // Counts unpacked bytes, as Pack does, which makes the two throughputs comparable.
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
}

// The argument is built before Pack starts its loop, so generating the data is not timed.
void BM_PackEventBlock64K(benchmark::State& state) { Pack(state, EventBlock()); }
void BM_UnpackEventBlock64K(benchmark::State& state) { Unpack(state, EventBlock()); }
void BM_PackTile4K(benchmark::State& state) { Pack(state, Tile()); }
void BM_UnpackTile4K(benchmark::State& state) { Unpack(state, Tile()); }

}  // namespace

BENCHMARK(BM_PackEventBlock64K);
BENCHMARK(BM_UnpackEventBlock64K);
BENCHMARK(BM_PackTile4K);
BENCHMARK(BM_UnpackTile4K);
