// Compositing a stack of eight 4096 × 4096 layers, with every blend row,
// against pixman on the same pixels in the same run, and against the
// machine's memory limit for the same traffic.
//
//   Composite/<content>/<row>/tiled   the layers' tiles composited onto the
//                                     picture (CBlockVMTC::CompositeLayerTo),
//                                     on one thread
//   Composite/<content>/<row>/tiled-threads
//                                     the same on one thread per core
//   Composite/<content>/<row>/flat    the same pixels as flat rasters
//                                     (TMTC::CombineRectOnto with LayerOp)
//   Composite/<content>/<row>/pixman-<op>
//                                     pixman's operator of the same name on
//                                     the same pixels premultiplied
//   Composite/<content>/<row>/document
//                                     the same layers as a document's stack
//                                     composed over the picture the way the
//                                     view is (TPaper::ComposeLayersBelow:
//                                     the background and all layers band by
//                                     band), on one thread
//   Composite/<content>/<row>/document-threads
//                                     the same on one thread per core
//   Composite/<content>/<row>/pixman-<op>-banded
//                                     pixman over the same bands of rows,
//                                     all layers into a band before the next
//   MemoryLimit/<content>/2r1w        per pixel two reads and one write over
//                                     the same buffers, with no work
//   MemoryLimit/<content>/2r1w-tiled  the same in the tile walk's order (the
//                                     layers' tiles onto the picture)
//
// Contents: "test" (half the tiles painted with random pixels, a quarter
// uniform with alpha, a quarter transparent), "dense" (every pixel a random
// colour with alpha 64..191) and "noise" (every pixel uniform random). Our
// layers hold straight alpha at opacity 255; pixman's hold the same colours
// premultiplied, composited without a mask. The picture is touched before
// timing and reset (untimed) before every round. Rates are layer pixels per
// second; the ratios are printed at the end of the run (bench/main.cpp).
#include <benchmark/benchmark.h>
#include <immintrin.h>
#include <pixman.h>

#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "document/document_builder.h"
#include "document/document_picture.h"
#include "document/document_observer.h"
#include "document/flow_image.h"
#include "document/layer.h"
#include "document/paper_handle.h"
#include "document/paper_state.h"
#include "raster/blendmodes.h"
#include "raster/blockvmtc.h"
#include "raster/thread_pool.h"

namespace {

using namespace kp;

constexpr int32_t kSide = 4096;
constexpr int32_t kLayers = 8;
constexpr double kLayerPixels = double(kSide) * kSide * kLayers;

enum class Content { kTest, kDense, kNoise };
const char* const kContentNames[] = {"test", "dense", "noise"};

// One content in three forms. Only one is held at a time: the benchmarks
// of a content run together.
struct Stack {
  Content content;
  std::vector<std::unique_ptr<CBlockVMTC>> tiled;
  std::vector<std::unique_ptr<TMTC>> flat;
  std::vector<std::vector<uint32_t>> premultiplied;
  std::vector<pixman_image_t*> pixman;
  ~Stack() {
    for (pixman_image_t* image : pixman) pixman_image_unref(image);
  }
};

std::unique_ptr<CBlockVMTC> MakeTiled(Content content, uint32_t seed) {
  auto layer = std::make_unique<CBlockVMTC>(kSide, kSide);
  std::mt19937 random(seed);
  for (int32_t i = 0; i < layer->TileCount(); ++i) {
    TBlockTile& tile = layer->TileAt(i);
    const TPoint o = layer->TileOrigin(tile);
    if (content == Content::kTest) {
      const uint32_t kind = random() % 4;
      if (kind == 0) continue;
      if (kind == 1) {
        tile.Uniform = random() | 0x40000000u;
        continue;
      }
    }
    for (int32_t y = 0; y < 32; ++y) {
      uint32_t* row = layer->PixelPtr(o.x, o.y + y);
      for (int32_t x = 0; x < 32; ++x) {
        uint32_t p = random();
        if (content == Content::kDense) p = (p & 0x00FFFFFFu) | ((64 + (p >> 24) % 128) << 24);
        row[x] = p;
      }
    }
  }
  layer->UpdateUsedArea();
  return layer;
}

uint32_t Premultiply(uint32_t p) {
  const uint32_t a = p >> 24;
  auto c = [a](uint32_t v) { return (v * a + 127) / 255; };
  return (a << 24) | (c((p >> 16) & 0xFF) << 16) | (c((p >> 8) & 0xFF) << 8) | c(p & 0xFF);
}

Stack& StackOf(Content content) {
  static std::unique_ptr<Stack> held;
  if (held && held->content == content) return *held;
  held.reset();
  held = std::make_unique<Stack>();
  held->content = content;
  for (int32_t n = 0; n < kLayers; ++n) {
    auto tiled = MakeTiled(content, 100 + n);
    auto flat = std::make_unique<TMTC>(kSide, kSide);
    tiled->DrawTo(*flat, 0, 0, 255, false);
    std::vector<uint32_t> pre(size_t(kSide) * kSide);
    for (int32_t y = 0; y < kSide; ++y) {
      const uint32_t* row = PixelAddress32(*flat, 0, y);
      for (int32_t x = 0; x < kSide; ++x) pre[size_t(y) * kSide + x] = Premultiply(row[x]);
    }
    held->pixman.push_back(
        pixman_image_create_bits(PIXMAN_a8r8g8b8, kSide, kSide, pre.data(), kSide * 4));
    held->premultiplied.push_back(std::move(pre));
    held->tiled.push_back(std::move(tiled));
    held->flat.push_back(std::move(flat));
  }
  return *held;
}

constexpr uint32_t kBackground = 0xFF808080u;  // opaque: the same premultiplied

// The picture, touched before any timing.
struct Picture {
  TMTC image{kSide, kSide};
  pixman_image_t* pixman = nullptr;
  Picture() {
    image.Fill(kBackground);
    pixman = pixman_image_create_bits(PIXMAN_a8r8g8b8, kSide, kSide,
                                      reinterpret_cast<uint32_t*>(image.Bits), kSide * 4);
  }
  ~Picture() { pixman_image_unref(pixman); }
  void Reset(benchmark::State& state) {
    state.PauseTiming();
    image.Fill(kBackground);
    state.ResumeTiming();
  }
};
Picture& ThePicture() {
  static Picture picture;
  return picture;
}

void SetRate(benchmark::State& state) {
  state.counters["Mpx/s"] =
      benchmark::Counter(kLayerPixels * static_cast<double>(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
}

// One thread unless threaded (the peers run on one).
void BM_Tiled(benchmark::State& state, Content content, int32_t row, bool threaded) {
  ScopedThreadCount threads(threaded ? static_cast<int32_t>(std::thread::hardware_concurrency()) : 1);
  Stack& stack = StackOf(content);
  Picture& picture = ThePicture();
  TLayerBlendParams params;
  params.BlendRow = static_cast<TBlendRow>(row);
  params.Density = 255;
  state.SetLabel("straight alpha");
  for (auto _ : state) {
    picture.Reset(state);
    for (const auto& layer : stack.tiled)
      layer->CompositeLayerTo(picture.image, params, {0, 0}, layer->WholeRect(), false);
    benchmark::ClobberMemory();
  }
  SetRate(state);
}

void BM_Flat(benchmark::State& state, Content content, int32_t row) {
  Stack& stack = StackOf(content);
  Picture& picture = ThePicture();
  const PixelRoutine op = BlendTable[row].LayerOp;
  state.SetLabel("straight alpha");
  for (auto _ : state) {
    picture.Reset(state);
    for (const auto& layer : stack.flat) layer->CombineRectOnto(picture.image, {0, 0}, {0, 0, kSide, kSide}, 255, op);
    benchmark::ClobberMemory();
  }
  SetRate(state);
}

void BM_Pixman(benchmark::State& state, Content content, pixman_op_t op) {
  Stack& stack = StackOf(content);
  Picture& picture = ThePicture();
  state.SetLabel("premultiplied, no mask");
  for (auto _ : state) {
    picture.Reset(state);
    for (pixman_image_t* layer : stack.pixman)
      pixman_image_composite32(op, layer, nullptr, picture.pixman, 0, 0, 0, 0, 0, 0, kSide, kSide);
    benchmark::ClobberMemory();
  }
  SetRate(state);
}

// A document of the picture's size whose stack is the content's layers (lent
// to it for its life) over a hidden first layer.
class QuietWindow : public IDocumentObserver, public IDocumentSettings {
 public:
  TFlowImage* FlowImage() override { return flow; }
  TFlowImage* flow = nullptr;
};

class StackDocument {
 public:
  StackDocument(Stack& stack, int32_t row) : stack_(stack) {
    paper_ = NewPaper(&window_);
    if (!paper_) return;
    flow_ = std::make_unique<TFlowImage>(paper_.get());
    window_.flow = flow_.get();
    IDocumentBuilder& builder = IDocumentBuilder::Of(*paper_);
    const TPaperState& state = TPaperState::Of(*paper_);
    if (!builder.NewCanvas("bench.kpi", flow_.get(), kSide, kSide, 350, false, false)) {
      paper_.reset();
      return;
    }
    state.LayerAt(0)->Visible = 0;
    for (auto& tiled : stack.tiled) {
      const int32_t index =
          builder.InsertCanvasLayer(state.LayerCount(), static_cast<uint32_t>(row), 255, true);
      if (index < 0) break;
      std::swap(state.LayerAt(index)->Pixels, tiled);
      ++lent_;
    }
  }
  ~StackDocument() {
    for (int32_t n = 0; n < lent_; ++n)
      std::swap(TPaperState::Of(*paper_).LayerAt(n + 1)->Pixels, stack_.tiled[size_t(n)]);
  }
  StackDocument(const StackDocument&) = delete;
  StackDocument& operator=(const StackDocument&) = delete;
  TPaper* Paper() const { return lent_ == kLayers ? paper_.get() : nullptr; }

 private:
  Stack& stack_;
  QuietWindow window_;
  TPaperHandle paper_;
  std::unique_ptr<TFlowImage> flow_;
  int32_t lent_ = 0;
};

void BM_Document(benchmark::State& state, Content content, int32_t row, bool threaded) {
  ScopedThreadCount threads(threaded ? static_cast<int32_t>(std::thread::hardware_concurrency()) : 1);
  Stack& stack = StackOf(content);
  Picture& picture = ThePicture();
  StackDocument document(stack, row);
  TPaper* paper = document.Paper();
  if (!paper) {
    state.SkipWithError("no document");
    return;
  }
  state.SetLabel("straight alpha, with the background");
  for (auto _ : state) {
    picture.Reset(state);
    TRectXYWH rect{0, 0, kSide, kSide};
    IDocumentPicture::Of(*paper).ComposeLayersBelow(picture.image, rect, kLayers + 1);
    benchmark::ClobberMemory();
  }
  SetRate(state);
}

// The document's bands for this width: 512 KiB of picture.
constexpr int32_t kBandRows = (512 << 10) / (kSide * 4);

void BM_PixmanBanded(benchmark::State& state, Content content, pixman_op_t op) {
  Stack& stack = StackOf(content);
  Picture& picture = ThePicture();
  state.SetLabel("premultiplied, no mask");
  for (auto _ : state) {
    picture.Reset(state);
    for (int32_t y = 0; y < kSide; y += kBandRows)
      for (pixman_image_t* layer : stack.pixman)
        pixman_image_composite32(op, layer, nullptr, picture.pixman, 0, y, 0, 0, 0, y, kSide, kBandRows);
    benchmark::ClobberMemory();
  }
  SetRate(state);
}

// d |= s over a row, with the widest vectors the processor has.
__attribute__((target("avx2"))) void OrRowAvx2(uint32_t* d, const uint32_t* s, int32_t count) {
  for (int32_t x = 0; x < count; x += 8) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d + x));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + x));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + x), _mm256_or_si256(a, b));
  }
}
void OrRowSse2(uint32_t* d, const uint32_t* s, int32_t count) {
  for (int32_t x = 0; x < count; x += 4) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + x));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + x));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + x), _mm_or_si128(a, b));
  }
}

// Two reads and one write per pixel over the same buffers: the picture and
// each layer, combined with the cheapest operation there is.
void BM_MemoryLimit(benchmark::State& state, Content content) {
  Stack& stack = StackOf(content);
  Picture& picture = ThePicture();
  const auto orRow = __builtin_cpu_supports("avx2") ? OrRowAvx2 : OrRowSse2;
  for (auto _ : state) {
    picture.Reset(state);
    for (const auto& layer : stack.flat)
      for (int32_t y = 0; y < kSide; ++y) orRow(PixelAddress32(picture.image, 0, y), PixelAddress32(*layer, 0, y), kSide);
    benchmark::ClobberMemory();
  }
  SetRate(state);
}

// The same two reads and one write per pixel in the order the tile walk
// takes them: tile by tile along each row of tiles, each tile's 32 row
// pieces of the picture, asking ahead for the next tile's pieces as the
// walk does; no blending. Between this and the flat limit lies what the
// layout itself costs; tiles without memory are left out.
void BM_MemoryLimitTiled(benchmark::State& state, Content content) {
  Stack& stack = StackOf(content);
  Picture& picture = ThePicture();
  const auto orRow = __builtin_cpu_supports("avx2") ? OrRowAvx2 : OrRowSse2;
  constexpr int32_t kTile = kLayerTileSize;
  for (auto _ : state) {
    picture.Reset(state);
    for (const auto& layer : stack.tiled) {
      const int32_t across = layer->TilesAcross();
      for (int32_t r = 0; r < layer->TilesDown(); ++r) {
        const TBlockTile* tiles = &layer->TileAt(r * across);
        for (int32_t c = 0; c < across; ++c) {
          if (!tiles[c].Allocated()) continue;
          const auto* s = reinterpret_cast<const uint32_t*>(tiles[c].Data());
          const uint8_t* next = c + 1 < across && tiles[c + 1].Allocated() ? tiles[c + 1].Data() : nullptr;
          for (int32_t j = 0; j < kTile; ++j) {
            uint32_t* d = PixelAddress32(picture.image, c * kTile, r * kTile + j);
            if (next) {
              const char* ahead = reinterpret_cast<const char*>(d + kTile);
              _mm_prefetch(ahead, _MM_HINT_T1);
              _mm_prefetch(ahead + 64, _MM_HINT_T1);
              _mm_prefetch(reinterpret_cast<const char*>(next) + j * kTile * 4, _MM_HINT_T0);
              _mm_prefetch(reinterpret_cast<const char*>(next) + j * kTile * 4 + 64, _MM_HINT_T0);
              _mm_prefetch(reinterpret_cast<const char*>(d), _MM_HINT_T0);
              _mm_prefetch(reinterpret_cast<const char*>(d) + 64, _MM_HINT_T0);
            }
            orRow(d, s + j * kTile, kTile);
          }
        }
      }
    }
    benchmark::ClobberMemory();
  }
  SetRate(state);
}

// pixman's operator of the same name as a blend row, where it has one.
struct Peer {
  pixman_op_t op;
  const char* name;
};
const Peer kPeers[kBlendModeCount] = {
    {PIXMAN_OP_MULTIPLY, "multiply"},     {PIXMAN_OP_ADD, "add"},
    {PIXMAN_OP_CLEAR, nullptr},           {PIXMAN_OP_OVER, "over"},
    {PIXMAN_OP_SCREEN, "screen"},         {PIXMAN_OP_OVERLAY, "overlay"},
    {PIXMAN_OP_HARD_LIGHT, "hard-light"}, {PIXMAN_OP_SOFT_LIGHT, "soft-light"},
    {PIXMAN_OP_DIFFERENCE, "difference"}, {PIXMAN_OP_EXCLUSION, "exclusion"},
    {PIXMAN_OP_DARKEN, "darken"},         {PIXMAN_OP_LIGHTEN, "lighten"},
    {PIXMAN_OP_COLOR_BURN, "color-burn"}, {PIXMAN_OP_COLOR_DODGE, "color-dodge"},
    {PIXMAN_OP_HSL_HUE, "hsl-hue"},       {PIXMAN_OP_HSL_SATURATION, "hsl-saturation"},
    {PIXMAN_OP_HSL_COLOR, "hsl-color"},   {PIXMAN_OP_HSL_LUMINOSITY, "hsl-luminosity"},
    {PIXMAN_OP_CLEAR, nullptr},           {PIXMAN_OP_CLEAR, nullptr},
    {PIXMAN_OP_CLEAR, nullptr},           {PIXMAN_OP_CLEAR, nullptr},
};

const char* const kRowNames[kBlendModeCount] = {
    "multiply",   "add",       "subtract", "standard", "screen", "overlay",      "hardlight",   "softlight",
    "difference", "exclusion", "darken",   "lighten",  "burn",   "dodge",        "hue",         "saturation",
    "color",      "luminosity", "subtractnega", "linearlight", "vividlight", "pinlight"};

[[maybe_unused]] const bool g_registered = [] {
  for (Content content : {Content::kDense, Content::kNoise, Content::kTest}) {
    const std::string base = std::string("Composite/") + kContentNames[int(content)] + "/";
    benchmark::RegisterBenchmark((std::string("MemoryLimit/") + kContentNames[int(content)] + "/2r1w").c_str(),
                                 BM_MemoryLimit, content)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark((std::string("MemoryLimit/") + kContentNames[int(content)] + "/2r1w-tiled").c_str(),
                                 BM_MemoryLimitTiled, content)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    for (int32_t row = 0; row < kBlendModeCount; ++row) {
      const std::string name = base + std::to_string(row) + "-" + kRowNames[row] + "/";
      // Turn by turn: ours tiled, ours flat, then the peer.
      benchmark::RegisterBenchmark((name + "tiled").c_str(), BM_Tiled, content, row, false)
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
      benchmark::RegisterBenchmark((name + "tiled-threads").c_str(), BM_Tiled, content, row, true)
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
      benchmark::RegisterBenchmark((name + "flat").c_str(), BM_Flat, content, row)
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
      if (kPeers[row].name)
        benchmark::RegisterBenchmark((name + "pixman-" + kPeers[row].name).c_str(), BM_Pixman, content,
                                     kPeers[row].op)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
      // The whole stack band by band: ours as a document, then the peer.
      benchmark::RegisterBenchmark((name + "document").c_str(), BM_Document, content, row, false)
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
      benchmark::RegisterBenchmark((name + "document-threads").c_str(), BM_Document, content, row, true)
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
      if (kPeers[row].name)
        benchmark::RegisterBenchmark((name + "pixman-" + kPeers[row].name + "-banded").c_str(), BM_PixmanBanded,
                                     content, kPeers[row].op)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
  }
  return true;
}();

}  // namespace
