// The loupe's picture: a 164 × 164 loupe (160 × 160 inside its border)
// showing a 1024 × 1024 source turned by 30 degrees at magnification 0.25
// (nearest pixel), composited over the checkerboard, without the grid.
//
//   Loupe/ShowImage            TLoupeModel::ShowImage
//   Loupe/pixman-nearest-over  pixman: the checkerboard copied into the
//                              area, then the source composited OVER it
//                              through the same affine transform with the
//                              nearest filter
//
// Counter: inner pixels per second (Mpx/s).
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <vector>

#include "raster/dib.h"
#include "kit/loupe.h"

namespace {

// Draws the same rotated, enlarged piece of a generated picture with TLoupeModel and with pixman,
// and reports both as pixels per second. LoupeSourcePixel supplies identical source pixels to
// both, and the centre, angle and step match. The rates meet in the program's final table, which
// finds them by benchmark name and by the counter "Mpx/s"; renaming either drops the pair from it.
constexpr int kLoupeSource = 1024, kLoupeSide = 164, kLoupeInner = 160;
// The step is in source pixels per destination pixel: 160 destination pixels span 40 source
// pixels, so each source pixel covers about 4 × 4.
constexpr double kLoupeAngle = 30 * std::numbers::pi / 180, kLoupeStep = 0.25;

// Hashes the position, so a pixel depends on nothing but x and y. In 32-pixel blocks, every third
// diagonal is forced opaque: block (0, 0) is, while block (1, 0) keeps the hash's top byte as its
// alpha.
uint32_t LoupeSourcePixel(int x, int y) {
  uint32_t h = static_cast<uint32_t>(x) * 73856093u ^ static_cast<uint32_t>(y) * 19349663u;
  h ^= h >> 13;
  h *= 0x5bd1e995u;
  return h | ((x / 32 + y / 32) % 3 == 0 ? 0xFF000000u : 0);
}

void BM_LoupeShowImage(benchmark::State& state) {
  kp::TMTC source(kLoupeSource, kLoupeSource);
  for (int y = 0; y < kLoupeSource; ++y)
    for (int x = 0; x < kLoupeSource; ++x) *kp::PixelAddress32(source, x, y) = LoupeSourcePixel(x, y);
  kp::TLoupeModel loupe;
  loupe.SetGrid(false);
  loupe.SetBackground(kp::lbTransparent);
  loupe.SetMagnification(static_cast<float>(kLoupeStep));
  loupe.SetSize(kLoupeSide, kLoupeSide);
  for (auto _ : state) {
    loupe.ShowImage(source, 500, 480, static_cast<float>(kLoupeAngle));
    benchmark::DoNotOptimize(loupe.Surface().Bits);
  }
  // Each pass counts 160 × 160 = 25600 pixels, without the border; kIsRate divides the total by
  // the elapsed time.
  state.counters["Mpx/s"] = benchmark::Counter(double(kLoupeInner) * kLoupeInner * state.iterations() / 1e6,
                                               benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LoupeShowImage)->Name("Loupe/ShowImage")->Unit(benchmark::kMicrosecond);

void BM_LoupePixman(benchmark::State& state) {
  // pixman takes premultiplied pixels.
  std::vector<uint32_t> source(size_t{kLoupeSource} * kLoupeSource);
  for (int y = 0; y < kLoupeSource; ++y)
    for (int x = 0; x < kLoupeSource; ++x) {
      const uint32_t p = LoupeSourcePixel(x, y), a = p >> 24;
      uint32_t out = a << 24;
      // Scales each colour channel by alpha, rounding down: 200 at alpha 128 becomes 100.
      for (int shift = 0; shift < 24; shift += 8) out |= (((p >> shift) & 0xFF) * a / 255) << shift;
      source[size_t(y) * kLoupeSource + x] = out;
    }
  std::vector<uint32_t> checker(size_t{kLoupeInner} * kLoupeInner), area(checker.size());
  for (int y = 0; y < kLoupeInner; ++y)
    for (int x = 0; x < kLoupeInner; ++x)
      checker[size_t(y) * kLoupeInner + x] = (((x + 2) / 8 + (y + 2) / 8) & 1) ? 0xFFE0E0E0u : 0xFFC8C8C8u;
  // pixman works directly on the vectors' memory, so they must outlive both images. The stride is
  // in bytes.
  pixman_image_t* src = pixman_image_create_bits(PIXMAN_a8r8g8b8, kLoupeSource, kLoupeSource, source.data(),
                                                 kLoupeSource * 4);
  pixman_image_t* dst = pixman_image_create_bits(PIXMAN_a8r8g8b8, kLoupeInner, kLoupeInner, area.data(),
                                                 kLoupeInner * 4);
  // Destination (x, y) samples the source at centre + step × R × (x − 80, y − 80).
  const double c = std::cos(kLoupeAngle) * kLoupeStep, s = std::sin(kLoupeAngle) * kLoupeStep;
  const double half = kLoupeInner / 2.0;
  pixman_transform_t t;
  pixman_transform_init_identity(&t);
  t.matrix[0][0] = pixman_double_to_fixed(c);
  t.matrix[0][1] = pixman_double_to_fixed(-s);
  // Chosen so that destination point (80, 80) lands on (500.5, 480.5), the middle of source pixel
  // (500, 480). The corners lie about 28 source pixels away, well inside the source.
  t.matrix[0][2] = pixman_double_to_fixed(500 + 0.5 - c * half + s * half);
  t.matrix[1][0] = pixman_double_to_fixed(s);
  t.matrix[1][1] = pixman_double_to_fixed(c);
  t.matrix[1][2] = pixman_double_to_fixed(480 + 0.5 - s * half - c * half);
  pixman_image_set_transform(src, &t);
  pixman_image_set_filter(src, PIXMAN_FILTER_NEAREST, nullptr, 0);
  for (auto _ : state) {
    // OVER blends into area, so without a fresh checkerboard each pass would draw over the
    // previous result. The copy counts towards the time.
    std::memcpy(area.data(), checker.data(), area.size() * 4);
    pixman_image_composite32(PIXMAN_OP_OVER, src, nullptr, dst, 0, 0, 0, 0, 0, 0, kLoupeInner, kLoupeInner);
    benchmark::DoNotOptimize(area.data());
  }
  pixman_image_unref(dst);
  pixman_image_unref(src);
  state.counters["Mpx/s"] = benchmark::Counter(double(kLoupeInner) * kLoupeInner * state.iterations() / 1e6,
                                               benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LoupePixman)->Name("Loupe/pixman-nearest-over")->Unit(benchmark::kMicrosecond);

}  // namespace
