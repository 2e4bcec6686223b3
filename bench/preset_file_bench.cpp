// Preset files: a palette of 10,000 colours loaded into a swatch set whose
// change handler runs on every insertion (as the swatch list's does), and
// a brush set of 500 textured brushes saved and loaded. No peer: these are
// the program's own formats.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "files/brush_set_file.h"
#include "paint/nib.h"
#include "paint/penmethod.h"
#include "paint/swatch.h"

namespace {

// Times loading a palette, saving a brush set and loading one, through files in the temporary
// folder. Each benchmark builds its data before the timed loop, uses a file name of its own and
// removes the file afterwards, so none needs another to have run first. The loads start each pass
// with a new, empty manager, whose construction and destruction count in the time.
std::string BenchFile(const char* name) {
  return (std::filesystem::temp_directory_path() / name).string();
}

void BM_SwatchLoad10000(benchmark::State& state) {
  const std::string path = BenchFile("kp-bench-swatches.kpl");
  std::vector<kp::TSwatchColor> colours(10000);
  // The product is cut to 32 bits and shifted down to 24, so the top byte is 0: i = 1 gives
  // 0x9E3779.
  for (size_t i = 0; i < colours.size(); ++i) colours[i] = static_cast<uint32_t>(i * 2654435761u) >> 8;
  kp::SavePaletteFile(path, colours.data(), 10000, {16, 16, 16, 16});
  int64_t notified = 0;
  for (auto _ : state) {
    kp::TSwatchMngr set;
    // The total lives outside the loop, so the handler's work has a result that must be kept.
    set.SetChangeHandler([&](kp::TSwatchMngr& s) { notified += s.Count(); });
    kp::LoadSwatchFile(path, set, false);
    benchmark::DoNotOptimize(notified);
  }
  state.SetItemsProcessed(state.iterations() * 10000);
  std::filesystem::remove(path);
}
BENCHMARK(BM_SwatchLoad10000)->Unit(benchmark::kMillisecond);

std::unique_ptr<kp::CPenMethodMngr> TexturedBrushes(int32_t n) {
  auto set = std::make_unique<kp::CPenMethodMngr>();
  kp::TMTC texture(128, 128);
  // x ^ y is at most 127, and 127 * 0x010203 is 0x7FFF7D, so the pattern never reaches the alpha
  // byte.
  for (int32_t y = 0; y < 128; ++y)
    for (int32_t x = 0; x < 128; ++x)
      *kp::PixelAddress32(texture, x, y) = 0xFF000000u | static_cast<uint32_t>((x ^ y) * 0x010203);
  kp::TNibDefinition d;
  kp::GetBuiltInNib(1, d);
  for (int32_t i = 0; i < n; ++i) {
    auto brush = std::make_unique<kp::CPenMethodObj>();
    kp::TPenMethodParams p;
    // Modes 0 to 6 in turn, so the set mixes seven of them.
    p.Kind.Mode = static_cast<uint8_t>(i % 7);
    brush->SetParamsBlock(p);
    brush->SetName("brush " + std::to_string(i));
    brush->SetTexture(&texture);
    brush->AttachPenShape(std::make_unique<kp::CPenShapeObj>(d));
    set->Add(std::move(brush));
  }
  return set;
}

void BM_BrushSetSave500(benchmark::State& state) {
  const std::string path = BenchFile("kp-bench-brushes.pmt");
  auto set = TexturedBrushes(500);
  for (auto _ : state) benchmark::DoNotOptimize(kp::SavePenMethodFile(path, *set));
  state.SetItemsProcessed(state.iterations() * 500);
  std::filesystem::remove(path);
}
BENCHMARK(BM_BrushSetSave500)->Unit(benchmark::kMillisecond);

void BM_BrushSetLoad500(benchmark::State& state) {
  const std::string path = BenchFile("kp-bench-brushes-load.pmt");
  auto set = TexturedBrushes(500);
  // Written once, before timing, so the loop measures loading alone.
  kp::SavePenMethodFile(path, *set);
  for (auto _ : state) {
    kp::CPenMethodMngr loaded;
    benchmark::DoNotOptimize(kp::LoadPenMethodFile(path, loaded, false));
  }
  state.SetItemsProcessed(state.iterations() * 500);
  std::filesystem::remove(path);
}
BENCHMARK(BM_BrushSetLoad500)->Unit(benchmark::kMillisecond);

}  // namespace
