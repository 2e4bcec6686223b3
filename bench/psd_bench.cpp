// Saving and opening a document as PSD: ten 4096 × 4096 layers (soft
// colour fields, partial alpha, an empty one, noise, strokes with
// anti-aliased edges, a field with a fine grain). Rates are MB/s of the
// layers' channel bytes (10 × 4 × 16 MiB); each benchmark runs once per
// repetition, single-threaded, through a file in the temporary folder.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include <unistd.h>

#include "bench_support.h"
#include "document/document_builder.h"
#include "document/document_picture.h"
#include "document/layer.h"
#include "document/paper_handle.h"
#include "document/paper_state.h"
#include "files/psd_file.h"
#include "raster/blockvmtc.h"
#include "raster/files.h"

namespace {

// Builds one ten-layer paper on first use and times writing it to a PSD file and reading it back.
// PaintBand computes each layer's pixels in strips, which Doc copies into the layer's tiles. Both
// benchmarks share that paper and its path through Doc, and the load uses the file the save left
// or writes one itself. Seconds measures only the file call, and Report passes the result on as
// manual time. The temporary folder goes when the static Document is destroyed at exit.
constexpr int32_t kSide = 4096;
constexpr int32_t kLayers = 10;
// 4096 / 256 makes 16 bands a layer, so the flat raster holds 4 MiB instead of a whole layer's 64
// MiB. kSide must stay a multiple of it, as every band is painted at full height.
constexpr int32_t kBand = 256;
constexpr double kChannelBytes = double(kLayers) * kSide * kSide * 4;

// The fraction is dropped, not rounded: 127.5 becomes 127.
uint8_t Clamp8(double v) { return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); }

// One band of rows of layer kind (0..9) into a flat raster.
void PaintBand(kp::TMTC& band, int kind, int32_t top, std::mt19937& random) {
  std::uniform_int_distribution<int> grain(-4, 4);
  for (int32_t j = 0; j < band.Height; ++j) {
    auto* row = static_cast<uint32_t*>(band.PixelAddress(0, j));
    // The row in the whole layer, not in the band, so the colour fields run on without a seam from
    // one band to the next.
    const int32_t y = top + j;
    for (int32_t x = 0; x < kSide; ++x) {
      const double u = x / double(kSide), v = y / double(kSide);
      double r = 128 + 100 * std::sin(u * 3 + kind), g = 128 + 90 * std::cos(v * 2.5 + kind),
             b = 100 + 80 * std::sin((u + v) * 2);
      double a = 255;
      // Kinds 8 and 9 take the alpha patterns of 0 and 1 again; their red and green still differ,
      // since kind shifts the phase above.
      switch (kind % 8) {
        case 0: break;
        case 1: a = 255 * (0.5 + 0.5 * std::sin(u * 5) * std::cos(v * 4)); break;
        case 2: {
          const double d = std::hypot(u - 0.4, v - 0.6);
          // A round spot fading outwards: 255 at the centre, 127 at d = 0.25, 0 from d = 0.5 on.
          // Where alpha is 0 the colour is set to white.
          a = d < 0.5 ? 255 * (1 - 2 * d) : 0;
          if (a == 0) r = g = b = 255;
          break;
        }
        case 3: a = 0, r = g = b = 255; break;
        case 4:
          // Alpha runs from 64 to 191, so every noise pixel is partly transparent.
          r = random() & 0xFF, g = random() & 0xFF, b = random() & 0xFF, a = 64 + (random() & 0x7F);
          break;
        case 5:
          if (x >= kSide / 2) a = 0, r = g = b = 255;
          break;
        case 6: {
          const double d = std::fabs(std::sin(u * 40 + v * 13));
          // Stripes along the zeros of the sine: alpha is 255 on the centre line, 127 at d = 0.15
          // and 0 from 0.3, which gives the soft edges.
          a = d < 0.3 ? 255 * (1 - d / 0.3) : 0;
          if (a == 0) r = g = b = 255;
          break;
        }
        default: {
          // One value from -4 to 4 goes to all three channels, so the grain changes brightness
          // evenly.
          const int n = grain(random);
          r += n, g += n, b += n;
          break;
        }
      }
      row[x] = (uint32_t(Clamp8(a)) << 24) | (uint32_t(Clamp8(r)) << 16) |
               (uint32_t(Clamp8(g)) << 8) | Clamp8(b);
    }
  }
}

struct Document {
  kp::TPaperHandle paper;
  std::string folder, path;
  Document() = default;
  // The destructor below suppresses the implicit move constructor, and Doc returns its local by
  // value.
  Document(Document&&) = default;
  ~Document() {
    std::error_code ec;
    // An empty folder name means nothing was created. The error code overload reports failure
    // without throwing from a destructor.
    if (!folder.empty()) std::filesystem::remove_all(folder, ec);
  }
};

Document& Doc() {
  static Document doc = [] {
    Document d;
    d.paper = kp::NewPaper(nullptr);
    kp::IDocumentBuilder::Of(*d.paper).NewCanvas("bench.psd", nullptr, kSide, kSide, 72, false,
                                                 true);
    kp::TMTC band(kSide, kBand);
    for (int kind = 0; kind < kLayers; ++kind) {
      // A fixed seed for each kind repeats the same pixels on every run. The generator carries on
      // from band to band, so the bands must be painted in order.
      std::mt19937 random(2000 + kind);
      // Kind 0 paints the layer at index 0 that the new canvas already has; the other nine are
      // inserted.
      const int32_t index =
          kind == 0 ? 0 : kp::IDocumentBuilder::Of(*d.paper).InsertCanvasLayer(kind, 3, 255, true);
      kp::CLayerData& layer = *kp::TPaperState::Of(*d.paper).LayerAt(index);
      layer.Name = "layer " + std::to_string(kind);
      for (int32_t y = 0; y < kSide; y += kBand) {
        PaintBand(band, kind, y, random);
        layer.Pixels->DrawFrom(band, 0, y, 255);
      }
      layer.Pixels->CompactTiles();
    }
    kp::IDocumentPicture::Of(*d.paper).CompositeAll(false);
    d.folder = (std::filesystem::temp_directory_path() /
                ("kp-psd-bench-" + std::to_string(::getpid()))).string();
    std::filesystem::create_directories(d.folder);
    d.path = d.folder + "/bench.psd";
    return d;
  }();
  return doc;
}

template <class Fn>
double Seconds(Fn&& fn) {
  const auto start = std::chrono::steady_clock::now();
  fn();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void Report(benchmark::State& state, double seconds) {
  state.SetIterationTime(seconds);
  // The channel bytes come to 640 MiB, so a run of 2 seconds reports 320.
  state.counters["MB/s"] = kChannelBytes / 1048576.0 / seconds;
}

void BM_PsdSave(benchmark::State& state) {
  Document& d = Doc();
  for (auto _ : state) {
    uint8_t code = 0;
    const double seconds = Seconds([&] { code = kp::SavePsdFile(d.path, *d.paper, 6, true); });
    if (code != 0) state.SkipWithError("save failed");
    Report(state, seconds);
  }
  state.counters["file MB"] = double(kp::FileSizeByName(d.path)) / 1048576.0;
}
BENCHMARK(BM_PsdSave)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_PsdLoad(benchmark::State& state) {
  Document& d = Doc();
  // Lets the load run without the save benchmark: a missing or empty file is written here, outside
  // the timing.
  if (kp::FileSizeByName(d.path) <= 0 && kp::SavePsdFile(d.path, *d.paper, 6, true) != 0) {
    state.SkipWithError("save failed");
    return;
  }
  for (auto _ : state) {
    auto paper = kp::NewPaper(nullptr);
    uint8_t code = 0;
    const kp::bench::LoadCost cost = kp::bench::MeasureLoad([&] {
      // The inner timer covers LoadPsdFile alone; the layer count check falls outside it.
      const double seconds = Seconds([&] { code = kp::LoadPsdFile(d.path, *paper); });
      if (code != 0 || kp::TPaperState::Of(*paper).LayerCount() != kLayers)
        state.SkipWithError("load failed");
      Report(state, seconds);
    });
    cost.Report(state, kChannelBytes);
  }
}
BENCHMARK(BM_PsdLoad)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
