// The tool glyphs: building their cache, and compositing glyphs the way
// the kit's controls draw them.
//
//   GlyphCache/build               reading the built-in sheet and tinting
//                                  the 261 images (TkPGlyphManager)
//   GlyphCache/with-stock-images   the same and every stock image
//                                  (TAppearanceManager), all the kit builds
//                                  at start-up; goal: under 5 ms
//   GlyphComposite/kit             1,000 glyphs of 24 × 24 onto a 512 × 512
//                                  surface, colour blended by the glyph's
//                                  alpha, the surface's alpha kept
//                                  (TMemoryGraphic::DrawGraphic)
//   GlyphComposite/per-pixel       the same through the per-pixel operators
//                                  (WritePixel), the kit's loop before its
//                                  operator pairs had loops of their own
//   GlyphComposite/pixman-over     pixman's OVER of the same glyphs,
//                                  premultiplied, onto the same surface
//
// The glyphs cycle through the 87 glyphs in state gsNone at positions
// spread over the surface (some cut by its edges). Rates are glyph pixels
// per second; the ratios to pixman are printed at the end of the run
// (bench/main.cpp).
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstdint>
#include <vector>

#include "kit/appearance.h"
#include "kit/glyphs.h"

namespace {

using namespace kp;

constexpr int32_t kSurface = 512;
constexpr int32_t kGlyphsDrawn = 1000;
constexpr double kGlyphPixels = double(kGlyphsDrawn) * kGlyphSide * kGlyphSide;

const TkPGlyphManager& Glyphs() { return GlyphManager(); }

struct Placement {
  int32_t glyph, x, y;
};

std::vector<Placement> Placements() {
  std::vector<Placement> out;
  uint32_t seed = 12345;
  auto next = [&seed](int32_t n) {
    seed = seed * 134775813u + 1;
    return static_cast<int32_t>((static_cast<uint64_t>(seed) * static_cast<uint32_t>(n)) >> 32);
  };
  for (int32_t i = 0; i < kGlyphsDrawn; ++i)
    out.push_back({i % kGlyphCount, next(kSurface + kGlyphSide) - kGlyphSide / 2,
                   next(kSurface + kGlyphSide) - kGlyphSide / 2});
  return out;
}

void SetRate(benchmark::State& state) {
  state.counters["Mpx/s"] = benchmark::Counter(kGlyphPixels / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_GlyphCacheBuild(benchmark::State& state) {
  for (auto _ : state) {
    TkPGlyphManager glyphs(ToolGlyphSheet(), ToolGlyphSheetSize(), GlyphTints(UIColors()));
    benchmark::DoNotOptimize(&glyphs);
  }
}
BENCHMARK(BM_GlyphCacheBuild)->Name("GlyphCache/build")->Unit(benchmark::kMillisecond);

// The glyphs first: in the reverse order every round of the loop had the
// allocator give back and grow again the heap top that the sheet's
// temporary raster takes, which a single build at start-up never pays.
void BM_GlyphCacheAndStockImages(benchmark::State& state) {
  for (auto _ : state) {
    TkPGlyphManager glyphs(ToolGlyphSheet(), ToolGlyphSheetSize(), GlyphTints(UIColors()));
    TAppearanceManager stock;
    benchmark::DoNotOptimize(&stock);
    benchmark::DoNotOptimize(&glyphs);
  }
  state.SetLabel("goal < 5 ms");
}
BENCHMARK(BM_GlyphCacheAndStockImages)->Name("GlyphCache/with-stock-images")->Unit(benchmark::kMillisecond);

void BM_GlyphKit(benchmark::State& state) {
  const std::vector<Placement> placements = Placements();
  TMemoryGraphic surface({kSurface, kSurface}, 0xFFD4D0C8u);
  for (auto _ : state) {
    for (const Placement& p : placements) {
      const TMemoryGraphic& glyph = Glyphs().GetGlyph(p.glyph, gsNone);
      surface.DrawGraphic({p.x, p.y, kGlyphSide, kGlyphSide}, glyph, {0, 0}, kColourBlend, kAlphaKeep);
    }
    benchmark::DoNotOptimize(surface.Bits());
  }
  SetRate(state);
}
BENCHMARK(BM_GlyphKit)->Name("GlyphComposite/kit")->Unit(benchmark::kMicrosecond);

void BM_GlyphPerPixel(benchmark::State& state) {
  const std::vector<Placement> placements = Placements();
  TMemoryGraphic surface({kSurface, kSurface}, 0xFFD4D0C8u);
  for (auto _ : state) {
    for (const Placement& p : placements) {
      const TMemoryGraphic& glyph = Glyphs().GetGlyph(p.glyph, gsNone);
      for (int32_t y = 0; y < kGlyphSide; ++y) {
        if (p.y + y < 0 || p.y + y >= kSurface) continue;
        for (int32_t x = 0; x < kGlyphSide; ++x) {
          if (p.x + x < 0 || p.x + x >= kSurface) continue;
          const uint32_t s = glyph.Bits()[y * kGlyphSide + x];
          WritePixel(surface.PixelAddress(p.x + x, p.y + y), s, ChannelA(s) / 255.0f, 1.0f, kColourBlend,
                     kAlphaKeep);
        }
      }
    }
    benchmark::DoNotOptimize(surface.Bits());
  }
  SetRate(state);
}
BENCHMARK(BM_GlyphPerPixel)->Name("GlyphComposite/per-pixel")->Unit(benchmark::kMicrosecond);

void BM_GlyphPixman(benchmark::State& state) {
  const std::vector<Placement> placements = Placements();
  std::vector<std::vector<uint32_t>> premultiplied(kGlyphCount);
  std::vector<pixman_image_t*> glyphs(kGlyphCount);
  for (int32_t g = 0; g < kGlyphCount; ++g) {
    const TMemoryGraphic& glyph = Glyphs().GetGlyph(g, gsNone);
    for (int32_t i = 0; i < kGlyphSide * kGlyphSide; ++i) {
      const uint32_t p = glyph.Bits()[i], a = ChannelA(p);
      premultiplied[g].push_back(MakeBGRA(MulDiv255(ChannelB(p), a), MulDiv255(ChannelG(p), a),
                                          MulDiv255(ChannelR(p), a), a));
    }
    glyphs[g] = pixman_image_create_bits(PIXMAN_a8r8g8b8, kGlyphSide, kGlyphSide, premultiplied[g].data(),
                                         kGlyphSide * 4);
  }
  std::vector<uint32_t> bits(static_cast<size_t>(kSurface) * kSurface, 0xFFD4D0C8u);
  pixman_image_t* surface = pixman_image_create_bits(PIXMAN_a8r8g8b8, kSurface, kSurface, bits.data(), kSurface * 4);
  for (auto _ : state) {
    for (const Placement& p : placements)
      pixman_image_composite32(PIXMAN_OP_OVER, glyphs[p.glyph], nullptr, surface, 0, 0, 0, 0, p.x, p.y,
                               kGlyphSide, kGlyphSide);
    benchmark::DoNotOptimize(bits.data());
  }
  SetRate(state);
  pixman_image_unref(surface);
  for (pixman_image_t* image : glyphs) pixman_image_unref(image);
}
BENCHMARK(BM_GlyphPixman)->Name("GlyphComposite/pixman-over")->Unit(benchmark::kMicrosecond);

}  // namespace
