// The clipboard's packed bitmaps of an 8000 × 8000 picture: MakeDib32 (the
// picture's rows into a new bottom-up bitmap) and DibToImage (the bitmap
// into a new upright picture), against memcpy of the same 256 MB into a
// new block (the floor of any conversion). Rates are bytes of pixels per
// second; the goal is at least half of memcpy's.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>

#include "files/clipboard.h"
#include "raster/dib.h"
#include "raster/memory.h"

namespace {

constexpr int32_t kSide = 8000;
constexpr int64_t kPixelBytes = int64_t{kSide} * kSide * 4;

kp::TMTC& Picture() {
  static std::unique_ptr<kp::TMTC> picture = [] {
    auto image = std::make_unique<kp::TMTC>(kSide, kSide);
    for (int32_t y = 0; y < kSide; ++y) {
      uint32_t* row = kp::PixelAddress32(*image, 0, y);
      for (int32_t x = 0; x < kSide; ++x) row[x] = uint32_t(x * 2654435761u ^ y * 40503u);
    }
    return image;
  }();
  return *picture;
}

void BM_ClipboardMakeDib32(benchmark::State& state) {
  const kp::TMTC& picture = Picture();
  for (auto _ : state) {
    kp::GlobalHandle dib = kp::MakeDib32(picture, {0, 0, kSide, kSide});
    if (!dib) state.SkipWithError("no memory for the bitmap");
    benchmark::DoNotOptimize(dib.get());
  }
  state.SetBytesProcessed(state.iterations() * kPixelBytes);
}
BENCHMARK(BM_ClipboardMakeDib32)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ClipboardDibToImage(benchmark::State& state) {
  const kp::GlobalHandle dib = kp::MakeDib32(Picture(), {0, 0, kSide, kSide});
  if (!dib) {
    state.SkipWithError("no memory for the bitmap");
    return;
  }
  for (auto _ : state) {
    std::unique_ptr<kp::TMTC> image = kp::DibToImage(dib->Data(), dib->Size());
    if (!image) state.SkipWithError("the bitmap was not read");
    benchmark::DoNotOptimize(image.get());
  }
  state.SetBytesProcessed(state.iterations() * kPixelBytes);
}
BENCHMARK(BM_ClipboardDibToImage)->Unit(benchmark::kMillisecond)->Iterations(3);

// The peer: the same bytes copied into a new block of the same allocator.
void BM_ClipboardMemcpyPeer(benchmark::State& state) {
  const kp::TMTC& picture = Picture();
  for (auto _ : state) {
    kp::GuardedPtr<uint8_t> block = kp::GuardedAllocArray<uint8_t>(uint64_t(kPixelBytes));
    if (!block) state.SkipWithError("no memory for the copy");
    std::memcpy(block.get(), kp::PixelAddress32(picture, 0, 0), size_t(kPixelBytes));
    benchmark::DoNotOptimize(block.get());
  }
  state.SetBytesProcessed(state.iterations() * kPixelBytes);
}
BENCHMARK(BM_ClipboardMemcpyPeer)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
