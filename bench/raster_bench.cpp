// Pixel walks through the row tables of the flat rasters, against a plain
// walk over the same memory, and the row-wise fills and copies.
#include <benchmark/benchmark.h>

#include "raster/dib.h"

namespace {

// Measures reading every pixel by GetPixel and by a row pointer, then filling, copying and
// scanning whole rasters. The two walks and the fill work on one static image, also the copy's
// source, so its allocation and first fill stay out of the loops. Sums pass through DoNotOptimize,
// and ClobberMemory makes the written pixels count as used.
constexpr int32_t kSide = 2048;

kp::TMTC& Image() {
  static kp::TMTC image(kSide, kSide);
  // The comma expression runs Fill once, when the static is initialised. BM_FillRect later
  // overwrites all but the border.
  static bool filled = (image.Fill(0x80402010u), true);
  (void)filled;
  return image;
}

void BM_GetPixelRowTable(benchmark::State& state) {
  const kp::TMTC& m = Image();
  for (auto _ : state) {
    uint32_t sum = 0;
    for (int32_t y = 0; y < m.Height; ++y)
      for (int32_t x = 0; x < m.Width; ++x) sum += m.GetPixel(x, y);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * int64_t{kSide} * kSide);
}
BENCHMARK(BM_GetPixelRowTable);

void BM_RowPointerWalk(benchmark::State& state) {
  const kp::TMTC& m = Image();
  for (auto _ : state) {
    uint32_t sum = 0;
    for (int32_t y = 0; y < m.Height; ++y) {
      const uint32_t* row = kp::PixelAddress32(m, 0, y);
      for (int32_t x = 0; x < m.Width; ++x) sum += row[x];
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * int64_t{kSide} * kSide);
}
BENCHMARK(BM_RowPointerWalk);

void BM_FillRect(benchmark::State& state) {
  kp::TMTC& m = Image();
  for (auto _ : state) {
    m.FillRect({1, 1, kSide - 2, kSide - 2}, 0xFF00FF00u);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * int64_t{kSide - 2} * (kSide - 2) * 4);
}
BENCHMARK(BM_FillRect);

void BM_CopyRectFrom(benchmark::State& state) {
  static kp::TMTC target(kSide, kSide);
  const kp::TMTC& source = Image();
  for (auto _ : state) {
    // Placed at 3, 3, the full-size source loses three columns and rows, so the rate counts 2045 ×
    // 2045 pixels.
    target.CopyRectFrom(source, {3, 3}, {0, 0, kSide, kSide});
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * int64_t{kSide - 3} * (kSide - 3) * 4);
}
BENCHMARK(BM_CopyRectFrom);

void BM_ContentBoundsOfEmptyChannel(benchmark::State& state) {
  static kp::TChannel channel(kSide, kSide);
  // With every pixel 0 there is no content to find, and the rate counts the whole channel at one
  // byte a pixel.
  channel.Fill(0);
  for (auto _ : state) {
    kp::TRectLTRB r;
    benchmark::DoNotOptimize(channel.GetContentBounds(r));
  }
  state.SetBytesProcessed(state.iterations() * int64_t{kSide} * kSide);
}
BENCHMARK(BM_ContentBoundsOfEmptyChannel);

}  // namespace
