// Exporting a document's composite as PNG (libpng's default compression)
// and as JPEG (quality 90, progressive): an 8000 × 8000 document of ten
// layers, the whole export (composition over white without the grid, the
// encoder over the composite's rows, the file put in place with its fsync,
// the document put back) beside the encoder alone on the same composite
// (RGB rows in memory, a plain file) in the same run. The
// counter "ratio" is the export's time over the encoder's; the goal is at
// most 1.2.
#include <benchmark/benchmark.h>

#include <jpeglib.h>
#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "document/document_builder.h"
#include "document/document_picture.h"
#include "document/layer.h"
#include "document/paper_handle.h"
#include "document/paper_state.h"
#include "files/document_export.h"
#include "raster/blockvmtc.h"
#include "raster/ttc.h"

namespace {

constexpr int32_t kExportSide = 8000;
constexpr int32_t kExportLayers = 10;
constexpr int32_t kExportBand = 250;

struct ExportDocument {
  kp::TPaperHandle paper;
  std::string folder;
  std::vector<uint8_t> rgb;  // the composite, top row first, for the encoders alone
  ExportDocument() = default;
  ExportDocument(ExportDocument&&) = default;
  ~ExportDocument() {
    std::error_code ec;
    if (!folder.empty()) std::filesystem::remove_all(folder, ec);
  }
};

// Layer k covers a band of the canvas with a soft field of partial alpha.
void PaintExportBand(kp::TMTC& band, int kind, int32_t top) {
  for (int32_t j = 0; j < band.Height; ++j) {
    auto* row = static_cast<uint32_t*>(band.PixelAddress(0, j));
    const double v = (top + j) / double(kExportSide);
    for (int32_t x = 0; x < kExportSide; ++x) {
      const double u = x / double(kExportSide);
      const auto c = [](double t) { return static_cast<uint32_t>(127.5 + 127.5 * std::sin(t)); };
      const uint32_t a = 96 + c(u * 7 + kind + v * 3) / 2;
      row[x] = (a << 24) | (c(u * 5 + kind) << 16) | (c(v * 4 - kind) << 8) | c((u - v) * 6 + kind * 0.7);
    }
  }
}

ExportDocument& ExportDoc() {
  static ExportDocument doc = [] {
    ExportDocument d;
    d.paper = kp::NewPaper(nullptr);
    kp::IDocumentBuilder& builder = kp::IDocumentBuilder::Of(*d.paper);
    const kp::TPaperState& paperState = kp::TPaperState::Of(*d.paper);
    builder.NewCanvas("bench.kpi", nullptr, kExportSide, kExportSide, 72, false, false);
    kp::TMTC band(kExportSide, kExportBand);
    for (int kind = 0; kind < kExportLayers; ++kind) {
      const int32_t index = kind == 0 ? 0 : builder.InsertCanvasLayer(kind, 3, 255, true);
      kp::CLayerData& layer = *paperState.LayerAt(index);
      // Each layer holds a third of the canvas, at its own height.
      const int32_t first = (kind * kExportSide / kExportLayers) / kExportBand * kExportBand;
      for (int32_t y = first; y < std::min(kExportSide, first + kExportSide / 3); y += kExportBand) {
        PaintExportBand(band, kind, y);
        layer.Pixels->DrawFrom(band, 0, y, 255);
      }
      layer.Pixels->CompactTiles();
    }
    kp::IDocumentPicture::Of(*d.paper).CompositeAll(false);
    const kp::TTC& image = paperState.CanvasImage();
    d.rgb.resize(size_t(kExportSide) * kExportSide * 3);
    for (int32_t y = 0; y < kExportSide; ++y) {
      const auto* src = static_cast<const uint8_t*>(image.PixelAddress(0, y));
      uint8_t* dst = d.rgb.data() + size_t(y) * kExportSide * 3;
      for (int32_t x = 0; x < kExportSide; ++x, src += 4, dst += 3) {
        dst[0] = src[2];
        dst[1] = src[1];
        dst[2] = src[0];
      }
    }
    d.folder = (std::filesystem::temp_directory_path() /
                ("kp-export-bench-" + std::to_string(::getpid()))).string();
    std::filesystem::create_directories(d.folder);
    return d;
  }();
  return doc;
}

template <class Fn>
double ExportSeconds(Fn&& fn) {
  const auto start = std::chrono::steady_clock::now();
  fn();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

bool EncodePngAlone(const ExportDocument& d, const std::string& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = kExportSide;
  image.height = kExportSide;
  image.format = PNG_FORMAT_RGB;
  return png_image_write_to_file(&image, path.c_str(), 0, d.rgb.data(), 0, nullptr) != 0;
}

bool EncodeJpegAlone(const ExportDocument& d, const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  jpeg_compress_struct info{};
  jpeg_error_mgr err{};
  info.err = jpeg_std_error(&err);
  jpeg_create_compress(&info);
  jpeg_stdio_dest(&info, f);
  info.image_width = kExportSide;
  info.image_height = kExportSide;
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 90, TRUE);
  jpeg_simple_progression(&info);
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = const_cast<uint8_t*>(d.rgb.data()) + size_t(info.next_scanline) * kExportSide * 3;
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  return std::fclose(f) == 0;
}

// The export and the encoder alone alternate within one benchmark, so that
// both meet the same machine.
template <class Export, class Alone>
void RunExportPair(benchmark::State& state, Export&& exportFile, Alone&& alone) {
  ExportDocument& d = ExportDoc();
  double exportTotal = 0, aloneTotal = 0;
  for (auto _ : state) {
    bool ok = true;
    const double e = ExportSeconds([&] { ok = exportFile(d) && ok; });
    const double a = ExportSeconds([&] { ok = alone(d) && ok; });
    if (!ok) state.SkipWithError("write failed");
    exportTotal += e;
    aloneTotal += a;
    state.SetIterationTime(e);
  }
  state.counters["encoder alone ms"] = 1000 * aloneTotal / double(state.iterations());
  state.counters["ratio"] = aloneTotal > 0 ? exportTotal / aloneTotal : 0;
}

void BM_ExportPng(benchmark::State& state) {
  RunExportPair(
      state,
      [](ExportDocument& d) {
        kp::ScopedExportComposite composite(*d.paper, true);
        return kp::WriteCompositePng(*d.paper, d.folder + "/export.png");
      },
      [](ExportDocument& d) { return EncodePngAlone(d, d.folder + "/alone.png"); });
}
BENCHMARK(BM_ExportPng)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);

void BM_ExportJpeg(benchmark::State& state) {
  kp::TJpegWriterOptions options;
  options.Progressive = -1;
  options.Quality = 90;
  RunExportPair(
      state,
      [&](ExportDocument& d) {
        kp::ScopedExportComposite composite(*d.paper, true);
        return kp::WriteCompositeJpeg(*d.paper, d.folder + "/export.jpg", options);
      },
      [](ExportDocument& d) { return EncodeJpegAlone(d, d.folder + "/alone.jpg"); });
}
BENCHMARK(BM_ExportJpeg)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);

}  // namespace
