// Saving and loading the own layered image file: a document of eight
// 4096 × 4096 layers (soft colour fields, some with partial alpha, soft
// strokes, one of noise, one with a fine grain; one empty, one opaque), against libpng's default compression and decoding of the
// same layers and zlib's inflate of the same packed tiles. Rates are MB/s of
// raw pixels (8 × 64 MiB); each benchmark runs once, single-threaded.
#include <benchmark/benchmark.h>
#include <png.h>
#include <zlib.h>

#include <chrono>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include "bench_support.h"
#include "document/document_builder.h"
#include "document/document_picture.h"
#include "document/layer.h"
#include "document/paper_handle.h"
#include "document/paper_state.h"
#include "files/layered_file.h"
#include "raster/blockvmtc.h"
#include "raster/files.h"

namespace {

// Builds one document of eight synthetic layers and times saving and loading it, beside libpng and
// zlib working on the same pixels or the same saved file. Doc() makes the document on first use
// and keeps the flat pictures next to the paper, so both sides start from equal data. The PNG and
// inflate benchmarks leave their seconds in globals, which the save and load benchmarks divide by.
// Registration order therefore matters: PNG encoding comes before saving and PNG decoding, and
// decoding and inflating come before loading. Only the code inside Seconds() is timed.
constexpr int32_t kSide = 4096;
constexpr int32_t kLayers = 8;
// 8 × 4096 × 4096 × 4 = 536870912 bytes, which Report's division by 1048576 turns into 512.
constexpr int64_t kRawBytes = int64_t{kLayers} * kSide * kSide * 4;

// Limits first and then drops the fraction, so 127.9 becomes 127; converting an out-of-range
// double straight to uint8_t would be undefined.
uint8_t Clamp8(double v) { return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); }

// One layer's picture, flat, rows top-down (kind 0..7 below).
std::vector<uint32_t> LayerPicture(int kind) {
  std::vector<uint32_t> p(size_t{kSide} * kSide, 0);
  // Seeding by kind gives each layer a fixed sequence, so the pixels and file sizes repeat from
  // run to run of the same build.
  std::mt19937 random(1000 + kind);
  std::uniform_int_distribution<int> noise(-4, 4);
  for (int32_t y = 0; y < kSide; ++y) {
    for (int32_t x = 0; x < kSide; ++x) {
      const double u = x / double(kSide), v = y / double(kSide);
      // u and v run from 0 to just below 1. Red stays within 28 to 228, so the grain of ±4 added
      // further down never reaches a limit.
      double r = 128 + 100 * std::sin(u * 3 + kind), g = 128 + 90 * std::cos(v * 2.5 + kind),
             b = 100 + 80 * std::sin((u + v) * 2);
      double a = 255;
      switch (kind) {
        case 0: break;  // the opaque one
        case 1: a = 255 * (0.5 + 0.5 * std::sin(u * 5) * std::cos(v * 4)); break;
        case 2: {  // a radial field fading out
          // The alpha falls linearly from the centre: a distance of 0.25 gives 127, and 0.5 or
          // more gives a clear pixel.
          const double d = std::hypot(u - 0.4, v - 0.6);
          a = d < 0.5 ? 255 * (1 - 2 * d) : 0;
          if (a == 0) r = g = b = 255;
          break;
        }
        case 3: a = 0, r = g = b = 255; break;  // empty
        case 4:  // noise, partial alpha
          // The four draws happen in this order for each pixel; reordering them changes the
          // picture. Alpha lies between 64 and 191, so no pixel is clear or opaque.
          r = random() & 0xFF, g = random() & 0xFF, b = random() & 0xFF, a = 64 + (random() & 0x7F);
          break;
        case 5:  // a field over the left half only
          if (x >= kSide / 2) a = 0, r = g = b = 255;
          break;
        case 6: {  // soft strokes with anti-aliased edges
          // Strokes run along the zero crossings of the sine: d = 0 is opaque, 0.15 gives alpha
          // 127, and from 0.3 on the pixel is clear white.
          const double d = std::fabs(std::sin(u * 40 + v * 13));
          a = d < 0.3 ? 255 * (1 - d / 0.3) : 0;
          if (a == 0) r = g = b = 255;
          break;
        }
        default: {  // a field with a fine paper grain
          // One offset serves all three channels, so the grain changes brightness and leaves the
          // differences between channels alone.
          const int n = noise(random);
          r += n, g += n, b += n;
          break;
        }
      }
      // Packs 0xAARRGGBB, which a little-endian machine stores as B, G, R, A; the PNG routines
      // depend on that byte order.
      p[size_t(y) * kSide + x] = (uint32_t(Clamp8(a)) << 24) | (uint32_t(Clamp8(r)) << 16) |
                                 (uint32_t(Clamp8(g)) << 8) | Clamp8(b);
    }
  }
  return p;
}

// Owns the paper, the source pictures and the temporary folder. Declaring the move constructor
// rules out copies, so two objects cannot both delete one folder.
struct Document {
  kp::TPaperHandle paper;
  std::vector<std::vector<uint32_t>> pictures;
  std::string folder, path;
  Document() = default;
  Document(Document&&) = default;
  // The error_code overload keeps a failed removal from throwing out of the destructor, which
  // would end the program.
  ~Document() {
    std::error_code ec;
    if (!folder.empty()) std::filesystem::remove_all(folder, ec);
  }
};

// Built once, on the first call, and destroyed at normal program exit, which removes the folder.
// Callers fetch it before they start timing.
Document& Doc() {
  static Document doc = [] {
    Document d;
    d.paper = kp::NewPaper(nullptr);
    kp::IDocumentBuilder::Of(*d.paper).NewCanvas("bench.kpi", nullptr, kSide, kSide, 72, false,
                                                 true);
    kp::TMTC band(kSide, 256);
    for (int kind = 0; kind < kLayers; ++kind) {
      d.pictures.push_back(LayerPicture(kind));
      // Kind 0 fills the layer that is at index 0 after NewCanvas; the others are inserted, and
      // the returned index is used to find them.
      const int32_t index =
          kind == 0 ? 0 : kp::IDocumentBuilder::Of(*d.paper).InsertCanvasLayer(kind, 3, 255, true);
      kp::CLayerData& layer = *kp::TPaperState::Of(*d.paper).LayerAt(index);
      layer.Name = "layer " + std::to_string(kind);
      for (int32_t y = 0; y < kSide; y += 256) {
        // Each layer goes in as 16 bands of 256 rows. The single copy relies on the band's rows
        // being packed at 4096 × 4 bytes, in the same order as the picture's.
        std::memcpy(band.Bits, d.pictures.back().data() + size_t(y) * kSide, size_t(kSide) * 256 * 4);
        layer.Pixels->DrawFrom(band, 0, y, 255);
      }
      layer.Pixels->CompactTiles();
    }
    kp::IDocumentPicture::Of(*d.paper).CompositeAll(false);
    // The process id keeps two runs on one machine from sharing, and deleting, the same folder.
    d.folder = (std::filesystem::temp_directory_path() /
                ("kp-layered-bench-" + std::to_string(::getpid()))).string();
    std::filesystem::create_directories(d.folder);
    d.path = d.folder + "/bench.kpi";
    return d;
  }();
  return doc;
}

// The seconds of the peer run, for the ratio counters.
double g_pngEncodeSeconds = 0, g_pngDecodeSeconds = 0, g_inflateSeconds = 0;
// One encoded file per layer, in layer order, kept in memory for the decoding benchmark.
std::vector<std::string> g_pngs;

// Measures wall time on a monotonic clock, so adjusting the system time cannot distort it. The
// callable's result is dropped; callers pass results out through captures.
template <class Fn>
double Seconds(Fn&& fn) {
  const auto start = std::chrono::steady_clock::now();
  fn();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void AppendPng(png_structp png, png_bytep data, size_t length) {
  static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<char*>(data), length);
}

// libpng with its defaults (zlib's default level, adaptive filters).
bool EncodePng(const std::vector<uint32_t>& picture, std::string* out) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports an error by jumping back here with a non-zero value; both structs are then
  // freed and the caller gets false.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, out, AppendPng, nullptr);
  png_set_IHDR(png, info, kSide, kSide, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  // Makes libpng take the rows as B, G, R, A; without it red and blue would be swapped in the
  // file.
  png_set_bgr(png);
  for (int32_t y = 0; y < kSide; ++y)
    png_write_row(png, reinterpret_cast<png_const_bytep>(picture.data() + size_t(y) * kSide));
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

struct PngReader {
  const std::string* data;
  size_t at;
};
void ReadPng(png_structp png, png_bytep out, size_t length) {
  auto* r = static_cast<PngReader*>(png_get_io_ptr(png));
  // png_error does not return: it jumps to the setjmp in DecodePng, so the copy below is never
  // reached with too few bytes left.
  if (r->at + length > r->data->size()) png_error(png, "short");
  std::memcpy(out, r->data->data() + r->at, length);
  r->at += length;
}

// Writes straight into picture, which must already hold kSide × kSide pixels. It relies on the
// format EncodePng writes: 8-bit RGBA, not interlaced.
bool DecodePng(const std::string& file, std::vector<uint32_t>& picture) {
  PngReader reader{&file, 0};
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_set_read_fn(png, &reader, ReadPng);
  png_read_info(png, info);
  png_set_bgr(png);
  png_read_update_info(png, info);
  for (int32_t y = 0; y < kSide; ++y)
    png_read_row(png, reinterpret_cast<png_bytep>(picture.data() + size_t(y) * kSide), nullptr);
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

// Manual timing needs SetIterationTime in each pass. The ratio is peer time over own time, so 6 s
// against 2 s shows 3, and above 1 means faster than the peer. A peer time of 0 means it has not
// run, and the ratio is left out.
void Report(benchmark::State& state, double seconds, double peerSeconds, const char* ratioName) {
  state.SetIterationTime(seconds);
  state.counters["MB/s"] = kRawBytes / 1048576.0 / seconds;
  if (peerSeconds > 0) state.counters[ratioName] = peerSeconds / seconds;
}

void BM_PngEncodeLayers(benchmark::State& state) {
  Document& d = Doc();
  for (auto _ : state) {
    // Starts from empty strings, since AppendPng only appends.
    g_pngs.assign(kLayers, std::string());
    g_pngEncodeSeconds = Seconds([&] {
      for (int i = 0; i < kLayers; ++i) EncodePng(d.pictures[i], &g_pngs[i]);
    });
    Report(state, g_pngEncodeSeconds, 0, "");
    double bytes = 0;
    for (const std::string& png : g_pngs) bytes += static_cast<double>(png.size());
    state.counters["file_MB"] = bytes / 1048576.0;
  }
}
BENCHMARK(BM_PngEncodeLayers)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_SaveImageFile(benchmark::State& state) {
  Document& d = Doc();
  for (auto _ : state) {
    bool ok = false;
    const double s = Seconds([&] {
      ok = kp::SaveImageFile(d.path, *d.paper, kp::kSaveLayers | kp::kSaveThumbnail);
    });
    if (!ok) state.SkipWithError("save failed");
    Report(state, s, g_pngEncodeSeconds, "x_png");
    state.counters["file_MB"] = static_cast<double>(std::filesystem::file_size(d.path)) / 1048576.0;
  }
}
BENCHMARK(BM_SaveImageFile)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_PngDecodeLayers(benchmark::State& state) {
  // A filter that leaves out the encoding benchmark leaves g_pngs empty, so there is nothing to
  // decode.
  if (g_pngs.size() != size_t{kLayers}) {
    state.SkipWithError("needs BM_PngEncodeLayers first");
    for (auto _ : state) {
    }
    return;
  }
  std::vector<uint32_t> picture(size_t{kSide} * kSide);
  for (auto _ : state) {
    g_pngDecodeSeconds = Seconds([&] {
      for (const std::string& png : g_pngs) DecodePng(png, picture);
    });
    Report(state, g_pngDecodeSeconds, 0, "");
  }
}
BENCHMARK(BM_PngDecodeLayers)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// zlib's inflate of every packed run of the saved file, into one tile run
// buffer: the floor under any reader of these tiles.
void BM_InflateTiles(benchmark::State& state) {
  Document& d = Doc();
  // Reached without a file when the save benchmark was filtered out; this save is not timed.
  if (!std::filesystem::exists(d.path)) kp::SaveImageFile(d.path, *d.paper, kp::kSaveLayers);
  std::string file;
  {
    std::FILE* f = std::fopen(d.path.c_str(), "rb");
    char buffer[1 << 16];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) file.append(buffer, n);
    std::fclose(f);
  }
  struct Run {
    size_t at;
    uint32_t packed, unpacked;
  };
  std::vector<Run> runs;
  // Walks the chunks: a 4-byte tag, a 4-byte size, then that many bytes. A chunk at 1000 with size
  // 100 is followed by one at 1108. Other tags are stepped over.
  for (size_t at = kp::kImageHeaderSize; at + 8 <= file.size();) {
    uint32_t size, kind, packed, unpacked;
    std::memcpy(&size, file.data() + at + 4, 4);
    if (file.compare(at, 4, "KBIM") == 0) {
      std::memcpy(&kind, file.data() + at + 16, 4);
      std::memcpy(&packed, file.data() + at + 24, 4);
      std::memcpy(&unpacked, file.data() + at + 28, 4);
      if (kind == 1) runs.push_back({at + 40, packed, unpacked});
    }
    at += 8 + size;
  }
  std::vector<uint8_t> out(16 * 4096);
  for (auto _ : state) {
    g_inflateSeconds = Seconds([&] {
      for (const Run& r : runs) {
        // uncompress overwrites this with the size it produced, so each run needs a fresh value.
        uLongf length = r.unpacked;
        uncompress(out.data(), &length, reinterpret_cast<const Bytef*>(file.data() + r.at), r.packed);
      }
    });
    Report(state, g_inflateSeconds, 0, "");
  }
}
BENCHMARK(BM_InflateTiles)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_LoadImageFile(benchmark::State& state) {
  Document& d = Doc();
  if (!std::filesystem::exists(d.path)) kp::SaveImageFile(d.path, *d.paper, kp::kSaveLayers);
  for (auto _ : state) {
    // A new paper for each pass, made outside the timed part, so the layer count checked below
    // comes from this load.
    kp::TPaperHandle paper = kp::NewPaper(nullptr);
    uint8_t code = 0;
    const kp::bench::LoadCost cost = kp::bench::MeasureLoad([&] {
      const double s = Seconds([&] { code = kp::LoadImageFile(d.path, *paper); });
      if (code != 0 || kp::TPaperState::Of(*paper).LayerCount() != kLayers)
        state.SkipWithError("load failed");
      Report(state, s, g_pngDecodeSeconds, "x_png");
      // Inflate time over load time: 1 would mean that loading costs no more than the bare
      // inflate.
      if (g_inflateSeconds > 0) state.counters["x_inflate"] = g_inflateSeconds / s;
    });
    cost.Report(state, kRawBytes);
  }
}
BENCHMARK(BM_LoadImageFile)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
