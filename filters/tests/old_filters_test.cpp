// The older filter generation: hand-built packets of the older kinds
// replayed on the document, the kernels' own rules, and the older
// functions' recording and undo.

#include "filters/old_filters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <set>

#include "document/document_history.h"
#include "document/flow_image.h"
#include "filters/adjust.h"
#include "filters/blur.h"
#include "filters/filter_commands.h"
#include "filters/floor.h"
#include "testing/filters/filter_document.h"

namespace kp::testing {
namespace {

using OldFilters = FilterDocument;

uint32_t F(float f) {
  uint32_t w;
  std::memcpy(&w, &f, sizeof w);
  return w;
}

std::vector<uint8_t> Body(uint16_t layer, const std::vector<uint32_t>& words) {
  std::vector<uint8_t> b(4 + 4 * words.size());
  PutLE<uint16_t>(b.data(), layer);
  for (size_t i = 0; i < words.size(); ++i) PutLE<uint32_t>(b.data() + 4 + 4 * i, words[i]);
  return b;
}

uint8_t CategoryOf(size_t words) { return static_cast<uint8_t>(32 + words / 2); }

// Each older kind replays from a hand-built packet: it changes pixels only
// where the mask covers them, appends no step and pushes no undo.
TEST_F(OldFilters, HandBuiltPacketsOfEveryOlderKindReplay) {
  const struct Case {
    uint8_t kind;
    std::vector<uint32_t> words;
  } cases[] = {
      {2, {1, F(4.0f)}},
      {3, {20, 32, 30, 0}},
      {8, {}},
      {9, {}},
      {10, {F(0.5f), 0}},
      {16, {20, 230, 10, 220, 120, 0}},
      {18, {40, 20}},
      {19, {60, 10, 30, 0}},
      {20, {}},
      {21, {4, 0}},
      {22, {0, 80}},
      {23, {4, 0}},
      {32, {F(2.0f), 0}},
      {33, {F(0.3f), 0, F(0.5f), F(0.5f)}},
      {34, {F(0.5f), F(2.0f)}},
      {35, {F(3.0f), F(2.0f), F(2.0f), F(1.0f), F(0.0f), 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.kind));
    Fresh();
    const std::vector<uint32_t> start = Pixels();
    const int32_t steps = Events().StepCount(), undos = UndoCount();
    ASSERT_TRUE(PlayFilterPacket(*paper, *flow, CategoryOf(c.words.size()), c.kind, Body(0, c.words), 0));
    const std::vector<uint32_t> after = Pixels();
    bool changed = false;
    for (int32_t y = 0; y < 64; ++y)
      for (int32_t x = 0; x < 64; ++x) {
        const size_t i = size_t(y) * 64 + x;
        if (MaskAt(x, y) == 0) {
          ASSERT_EQ(after[i], start[i]) << x << "," << y;
        }
        changed = changed || after[i] != start[i];
      }
    EXPECT_TRUE(changed);
    EXPECT_EQ(Events().StepCount(), steps);
    EXPECT_EQ(UndoCount(), undos);
    EXPECT_EQ(WorkPixels(), after);
  }
}

// The older motion and zoom blurs and the older mosaic take their work from
// the packet (taps per pixel, the cell's square): values beyond the dialogs'
// 255 are refused as damaged and leave the layer as it was; 255 still runs.
TEST_F(OldFilters, OlderBlursAndMosaicRefuseValuesBeyondTheirDialogs) {
  const struct Case {
    uint8_t kind;
    std::vector<uint32_t> words;
    bool runs;
  } cases[] = {
      {2, {1, F(255.0f)}, true},          {2, {1, F(1e6f)}, false},
      {2, {1, F(std::nanf(""))}, false},  {3, {255, 32, 30, 0}, true},
      {3, {1000000, 32, 30, 0}, false},   {23, {255, 0}, true},
      {23, {8192, 0}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.kind));
    SCOPED_TRACE(c.words[c.kind == 2 ? 1 : 0]);
    Fresh();
    const std::vector<uint32_t> start = Pixels();
    EXPECT_EQ(PlayFilterPacket(*paper, *flow, CategoryOf(c.words.size()), c.kind, Body(0, c.words), 0), c.runs);
    if (!c.runs) EXPECT_EQ(Pixels(), start);
  }
}

// The older noise seeds with 0: the same packet twice gives the same pixels.
TEST_F(OldFilters, OlderNoiseReplaysIdentically) {
  const auto start = CBlockVMTC::CreateCopy(*Layer().Pixels);
  std::vector<uint32_t> first;
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(Layer().Pixels->CopyFrom(*start));
    ASSERT_TRUE(PlayFilterPacket(*paper, *flow, 33, 22, Body(0, {1, 90}), 0));
    if (i == 0)
      first = Pixels();
    else
      EXPECT_EQ(Pixels(), first);
  }
}

// Transparent and uncovered pixels draw no numbers: the noise of a pixel
// depends on how many drawn pixels precede it.
TEST_F(OldFilters, OlderNoiseSkipsTransparentPixelsUndrawn) {
  Fresh(false);
  CLayerData& layer = Layer();
  for (int32_t x = 0; x < 64; ++x) layer.Pixels->SetPixel(x, 0, 0xFF808080u);
  const auto source = CBlockVMTC::CreateCopy(*layer.Pixels);
  TRectLTRB clip{0, 0, 64, 1};
  ASSERT_TRUE(Flt4NoiseOld(*source, layer, nullptr, &clip, 0, true, 80));
  const uint32_t second = layer.Pixels->GetPixel(1, 0);
  // Pixel 1 transparent: it stays, and pixel 2 takes the number pixel 1
  // drew before.
  ASSERT_TRUE(layer.Pixels->CopyFrom(*source));
  layer.Pixels->SetPixel(1, 0, 0x00808080u);
  const auto holed = CBlockVMTC::CreateCopy(*layer.Pixels);
  clip = {0, 0, 64, 1};
  ASSERT_TRUE(Flt4NoiseOld(*holed, layer, nullptr, &clip, 0, true, 80));
  EXPECT_EQ(layer.Pixels->GetPixel(1, 0), 0x00808080u);
  EXPECT_EQ(layer.Pixels->GetPixel(2, 0), second);
}

// Kinds 0 and 1 replay with the box kernels, 17 as 24.
TEST_F(OldFilters, OlderKindsOfCurrentFiltersUseTheirRoutines) {
  const struct Case {
    uint8_t kind, sameAs;
    TFltRoutine routine;
    std::vector<uint32_t> words;
  } cases[] = {
      {0, 64, Flt4BlurOld, {}},
      {1, 65, Flt4BlurStrongOld, {}},
      {17, 24, Flt4Gamma, {F(1.5f), F(0.7f), F(1.1f), 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.kind));
    Fresh();
    std::vector<uint32_t> want;
    {
      CFlt4Core run(*paper, TCommandContext::Replay(*flow), 0, c.routine);
      SFltRecord24 r;
      for (size_t i = 0; i < c.words.size(); ++i) r.Words[i] = c.words[i];
      r.Words[3] = 0;
      ASSERT_TRUE(run.Apply(c.words.empty() ? nullptr : r.Words, int32_t(4 * c.words.size())));
      want = Pixels();
      run.RestoreAffected();
    }
    ASSERT_TRUE(PlayFilterPacket(*paper, *flow, CategoryOf(c.words.size()), c.kind, Body(0, c.words), 0));
    EXPECT_EQ(Pixels(), want);
  }
}

// ---- the kernels' rules ----

TEST(PixelMatrix, OnlyTheMiddleWeightsAndColumnCount) {
  TPixelMatrix m;
  const float w[9] = {100, 100, 100, -1, 3, -1, 100, 100, 100};
  m.SetWeights(w);
  uint32_t p[9];
  for (int i = 0; i < 9; ++i) p[i] = 0xFF000000u | uint32_t(10 * i);
  m.SetPixels(p);
  // (−10 + 3·40 − 70) / 1 = 40 in blue; the others 0 or 255.
  EXPECT_EQ(m.Evaluate() & 0xFF, 40u);
  EXPECT_EQ(m.Evaluate() >> 24, 255u);
  const float zero[9] = {0, 0, 0, 1, -1, 0, 0, 0, 0};  // S = 0 counts as 1
  m.SetWeights(zero);
  EXPECT_EQ(m.Evaluate() & 0xFF, 0u);  // 10 − 40 clamps to 0
}

// The strong sharpen sees only the vertical neighbours: a horizontal ramp
// stays, a vertical one sharpens.
TEST(OlderKernels, StrongSharpenActsAlongTheVerticalOnly) {
  for (const bool vertical : {false, true}) {
    FilterLayer f;
    f.Make(8, 8, [&](int32_t x, int32_t y) { return 0xFF000000u | uint32_t(40 + 20 * (vertical ? y : x)) * 0x010101u; });
    ASSERT_TRUE(Flt4SharpStrongOld(*f.backup, *f.layer, nullptr));
    EXPECT_EQ(f.Unchanged(), !vertical);
    EXPECT_EQ(f.At(3, 0), vertical ? 0xFF141414u : f.Before(3, 0)) << "the top row sees itself above";
  }
}

TEST(OlderKernels, TableBuilders) {
  uint8_t t[256];
  PosterOldTable(2, t);
  for (int i = 0; i < 256; ++i) EXPECT_EQ(t[i], i <= 128 ? 0 : 255) << i;
  // A segment without length gives its end instead of dividing by 0.
  LevelsOldTable(50, 255, 0, 200, 200, t);  // mid = high
  EXPECT_EQ(t[0], 0);
  EXPECT_EQ(t[199], 126);
  EXPECT_EQ(t[200], 255);
  EXPECT_EQ(t[255], 255);
  LevelsOldTable(50, 255, 0, 200, 50, t);  // mid = low
  EXPECT_EQ(t[50], 127);
  EXPECT_EQ(t[200], 255);
  LevelsOldTable(0, 255, 0, 255, 128, t);
  EXPECT_EQ(t[128], 127);
}

// Records the older kernels divide by, and values that are not numbers:
// the kernel takes one tap at the pixel, changes nothing, or refuses.
TEST(OlderKernels, DegenerateRecordsNeitherDivideByZeroNorChangePixels) {
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  const struct Case {
    const char* what;
    std::function<bool(FilterLayer&)> run;
    bool result;
  } cases[] = {
      {"motion blur, distance 0: one tap at the pixel",
       [](FilterLayer& f) { return Flt4BlurMoveOld(*f.backup, *f.layer, nullptr, true, 0.7f, 0.0f); }, true},
      {"motion blur, distance below a third: one tap at the pixel",
       [](FilterLayer& f) { return Flt4BlurMoveOld(*f.backup, *f.layer, nullptr, true, 0.7f, 0.3f); }, true},
      {"zoom blur, amount 0", [](FilterLayer& f) { return Flt4BlurZoomOld(*f.backup, *f.layer, nullptr, false, 8, 8, 0); },
       true},
      {"motion blur, NaN angle",
       [&](FilterLayer& f) { return Flt4BlurMoveOld(*f.backup, *f.layer, nullptr, false, nan, 4); }, false},
      {"zoom blur, infinite amount",
       [&](FilterLayer& f) { return Flt4BlurZoomOld(*f.backup, *f.layer, nullptr, false, 8, 8, inf); }, false},
      {"Gaussian, NaN", [&](FilterLayer& f) { return OldGaussKernel(*f.backup, *f.layer, nullptr, nan); }, false},
      {"twirl, NaN centre",
       [&](FilterLayer& f) { return OldTwirlKernel(*f.backup, *f.layer, nullptr, nan, 0.5f, false, 0.2f); }, false},
      {"emboss, infinite angle",
       [&](FilterLayer& f) { return OldEmbossKernel(*f.backup, *f.layer, nullptr, 2, inf); }, false},
      {"wave, NaN phase", [&](FilterLayer& f) { return OldWaveKernel(*f.backup, *f.layer, nullptr, nan, 1, 1, 1, 1); },
       false},
      {"custom sharpen, NaN", [&](FilterLayer& f) { return OldSharpCustomKernel(*f.backup, *f.layer, nullptr, nan); },
       false},
      {"custom sharpen, 0", [](FilterLayer& f) { return OldSharpCustomKernel(*f.backup, *f.layer, nullptr, 0); }, true},
      {"Gaussian σ 0 copies the source", [](FilterLayer& f) { return OldGaussKernel(*f.backup, *f.layer, nullptr, 0); },
       true},
      {"wave without amplitude copies the source",
       [](FilterLayer& f) { return OldWaveKernel(*f.backup, *f.layer, nullptr, 1, 0, 3, 5, 0); }, true},
      {"posterize, 1 level", [](FilterLayer& f) { return Flt4PosterOld(*f.layer, nullptr, nullptr, 1); }, false},
      {"mosaic, cell 1", [](FilterLayer& f) { return Flt4MosaicOld(*f.backup, *f.layer, nullptr, nullptr, false, 1); },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FilterLayer f;
    f.Make(16, 16, [](int32_t x, int32_t y) { return NoisePixel(3, x, y) | 0xFF000000u; });
    EXPECT_EQ(c.run(f), c.result);
    EXPECT_TRUE(f.Unchanged());
  }
  // A one-pixel layer has no line to zoom along.
  FilterLayer one;
  one.Make(1, 1, [](int32_t, int32_t) { return 0xFF336699u; });
  EXPECT_TRUE(Flt4BlurZoomOld(*one.backup, *one.layer, nullptr, false, 0, 0, 30));
  EXPECT_TRUE(one.Unchanged());
}

// The older mosaic widens a clip to whole cells, right and bottom inclusive.
TEST(OlderKernels, MosaicWidensItsClipToWholeCells) {
  FilterLayer f;
  f.Make(20, 20, [](int32_t x, int32_t y) { return NoisePixel(5, x, y) | 0xFF000000u; });
  TRectLTRB clip{5, 6, 9, 7};
  ASSERT_TRUE(Flt4MosaicOld(*f.backup, *f.layer, nullptr, &clip, false, 4));
  EXPECT_EQ(clip, (TRectLTRB{4, 4, 11, 7}));
  EXPECT_EQ(f.At(4, 4), f.At(7, 7));
  EXPECT_EQ(f.At(8, 4), f.At(11, 7));
  EXPECT_EQ(f.At(12, 4), f.Before(12, 4));
}

// ---- the older functions on the document ----

// Grayscale as a command: one step (32, 20), an undo record, alpha-0
// pixels untouched, and undo gives the layer back.
TEST_F(OldFilters, GrayscaleRecordsAndUndoes) {
  Fresh(false);
  const std::vector<uint32_t> start = Pixels();
  const int32_t steps = Events().StepCount();
  ASSERT_TRUE(ExecFilterMono(*paper, *flow, 0));
  EXPECT_EQ(Events().StepCount(), steps + 1);
  uint8_t category, code;
  std::vector<uint8_t> body;
  ASSERT_TRUE(LastPacket(category, code, body));
  EXPECT_EQ(category, 32);
  EXPECT_EQ(code, 20);
  const std::vector<uint32_t> after = Pixels();
  for (size_t i = 0; i < after.size(); ++i) {
    const uint32_t a = after[i];
    if ((start[i] >> 24) == 0)
      ASSERT_EQ(a, start[i]);
    else
      ASSERT_TRUE(((a ^ (a >> 8)) & 0xFFFF) == 0) << std::hex << a;
  }
  EXPECT_FALSE(HasLastFilter());
  ASSERT_TRUE(Undo());
  EXPECT_EQ(Pixels(), start);
  ASSERT_TRUE(Redo());
  EXPECT_EQ(Pixels(), after);
}

// A wrapper answers whether the filter ran and was recorded: a refused
// recorder or undo record leaves the layer as it was; a missing layer is
// no run at all.
TEST_F(OldFilters, WrappersAnswerWhetherTheFilterRanAndWasRecorded) {
  const std::vector<uint32_t> start = Pixels();
  const int32_t steps = Events().StepCount();
  const std::vector<uint32_t> words{F(2.0f), 0};
  std::unique_ptr<CBlockVMTC> slot;
  Events().SetAppendFilter([](uint8_t, uint8_t) { return false; });
  EXPECT_FALSE(PlayOldFilterWrapper(32, *paper, TCommandContext::Interactive(*flow), 0, words, slot));
  Events().SetAppendFilter(nullptr);
  EXPECT_EQ(Pixels(), start);
  IDocumentHistory::Of(*paper).SetUndoFilter([] { return false; });
  EXPECT_FALSE(PlayOldFilterWrapper(32, *paper, TCommandContext::Interactive(*flow), 0, words, slot));
  IDocumentHistory::Of(*paper).SetUndoFilter(nullptr);
  EXPECT_EQ(Pixels(), start);
  EXPECT_EQ(Events().StepCount(), steps);
  EXPECT_FALSE(PlayOldFilterWrapper(32, *paper, TCommandContext::Interactive(*flow), 7, words, slot));
  EXPECT_FALSE(PlayOldFilterWrapper(37, *paper, TCommandContext::Interactive(*flow), 0, words, slot))
      << "clouds of tile size 0";
  EXPECT_EQ(Pixels(), start);
  EXPECT_EQ(Events().StepCount(), steps);

  ASSERT_TRUE(PlayOldFilterWrapper(32, *paper, TCommandContext::Interactive(*flow), 0, words, slot));
  EXPECT_FALSE(slot) << "the backup made here is freed or handed over";
  EXPECT_EQ(Events().StepCount(), steps + 1);
  uint8_t category, code;
  std::vector<uint8_t> body;
  ASSERT_TRUE(LastPacket(category, code, body));
  EXPECT_EQ(category, 33);
  EXPECT_EQ(code, 32);
  EXPECT_EQ(body, Body(0, words));
  ASSERT_TRUE(Undo());
  EXPECT_EQ(Pixels(), start);
}

// A first-generation floor record whose byte 45 is set belongs to the
// current floor filter and replays through its entry.
TEST_F(OldFilters, FloorRecordsOfTheCurrentFilterGoToItsEntry) {
  static int32_t seenSize = -1;
  ASSERT_TRUE(BindFilterRoutine("actFilterFloor", [](SFltContext& c, const void* p, int32_t size) {
    seenSize = size;
    return p != nullptr && Flt4Nega(c, nullptr, 0);
  }));
  SFltFloor floor;
  InitFloorParams(floor);
  std::unique_ptr<CBlockVMTC> slot;
  const std::vector<uint32_t> start = Pixels();
  // Byte 45 clear: the older plane renderer, which without pictures leaves
  // the layer as it was.
  EXPECT_TRUE(PlayOldFloorWrapper(*paper, TCommandContext::Replay(*flow), 0, floor, slot));
  EXPECT_EQ(seenSize, -1);
  EXPECT_EQ(Pixels(), start);
  floor.Sampler = 1;  // byte 45
  const int32_t steps = Events().StepCount();
  EXPECT_TRUE(PlayOldFloorWrapper(*paper, TCommandContext::Replay(*flow), 0, floor, slot));
  BindFilterRoutine("actFilterFloor", Flt4Floor);
  EXPECT_EQ(seenSize, kFloorRecordSize);
  EXPECT_NE(Pixels(), start);
  EXPECT_EQ(Events().StepCount(), steps);
}

// The recorded words of the older functions: posterize pads a zero word,
// the zoom blur adds the layer's flag, the mosaic records its flag.
TEST_F(OldFilters, OlderFunctionsRecordTheirWords) {
  const struct Case {
    uint8_t kind;
    std::vector<uint32_t> words, recorded;
  } cases[] = {
      {21, {4, 9}, {4, 0}},
      {3, {20, 32, 30, 7}, {20, 32, 30, 1}},
      {23, {4, 0}, {4, 1}},
      {16, {20, 230, 10, 220, 120, 5}, {20, 230, 10, 220, 120, 0}},
  };
  Layer().ProtectAlpha = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.kind));
    std::unique_ptr<CBlockVMTC> slot;
    ASSERT_TRUE(PlayOldFilter(c.kind, *paper, TCommandContext::Interactive(*flow), 0, slot, c.words, 1));
    uint8_t category, code;
    std::vector<uint8_t> body;
    ASSERT_TRUE(LastPacket(category, code, body));
    EXPECT_EQ(code, c.kind);
    EXPECT_EQ(body, Body(0, c.recorded));
  }
}

}  // namespace
}  // namespace kp::testing

namespace kp {
namespace {

// The kinds whose replay takes the layer's protection of transparency, as
// their registrations say (the current rows, the older kinds replayed
// under them, the older generation): every other kind takes none.
TEST(FilterRegistrations, KindsThatTakeTheLayersProtectionOfTransparency) {
  using K = FilterKind;
  const std::set<uint8_t> keeping = {
      CodeByte(K::kBlur),        CodeByte(K::kBlurMore),      CodeByte(K::kBlur2),
      CodeByte(K::kBlurMore2),   CodeByte(K::kSharpen2),      CodeByte(K::kSharpenMore2),
      CodeByte(K::kMotionBlur),  CodeByte(K::kMotionBlur2),   CodeByte(K::kMosaic),
      CodeByte(K::kMosaic2),     CodeByte(K::kPolar),         CodeByte(K::kRotate),
      CodeByte(K::kZoomBlur),    CodeByte(K::kScale),         CodeByte(K::kDiffuse),
      CodeByte(K::kGradationMap)};
  for (int kind = 0; kind < 256; ++kind)
    EXPECT_EQ(FilterKeepsAlpha(uint8_t(kind)), keeping.count(uint8_t(kind)) == 1) << kind;
}

}  // namespace
}  // namespace kp
