// The layer builders of the geometry commands: area scaling and bilinear
// rotation against the classic per-pixel walks, quarter turns, trimming,
// the manager builders and the masked pixel operations.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "document/layer.h"
#include "document/layer_geometry.h"
#include "document/layermngr.h"
#include "document/mask.h"
#include "testing/document/undo_test_support.h"
#include "raster/blockvmtc.h"
#include "raster/memory.h"
#include "testing/raster/fake_host.h"

namespace kp {
namespace {

using undotest::PaintPattern;
using undotest::PatternPixel;
using undotest::Snapshot;

// A block with patterned tiles, uniform tiles of a few values and a
// transparent rest: the walks must read allocated and uniform tiles alike.
void PaintMixed(CBlockVMTC& block, uint32_t seed) {
  block.Fill(0x00FFFFFF);
  for (int32_t ty = 0; ty < block.TilesDown(); ++ty)
    for (int32_t tx = 0; tx < block.TilesAcross(); ++tx) {
      const TRectXYWH tile{tx * 32, ty * 32, 32, 32};
      switch ((tx * 7 + ty * 3 + seed) % 4) {
        case 0: PaintPattern(block, tile, seed + tx + 100 * ty); break;
        case 1: block.SetBitsRect(tile, 0xFFFFFFFF, 0xFF3080C0); break;
        case 2: block.SetBitsRect(tile, 0xFFFFFFFF, 0x80104020); break;
        default: break;
      }
    }
  block.CompactTiles();
}

// A layer of a block size and window origin on a canvas, patterned.
std::unique_ptr<CLayerData> MakeLayer(TRasterSize block, TPoint origin, TRasterSize canvas,
                                      uint32_t seed) {
  auto layer = std::make_unique<CLayerData>(0);
  EXPECT_TRUE(layer->Init(block.Width, block.Height, 0));
  PaintMixed(*layer->Pixels, seed);
  layer->WindowX = origin.x;
  layer->WindowY = origin.y;
  layer->WindowWidth = canvas.Width;
  layer->WindowHeight = canvas.Height;
  return layer;
}

// The layer's pixel at a canvas point (transparent white off the block).
uint32_t AtCanvas(const CLayerData& layer, int32_t x, int32_t y) {
  return layer.Pixels->GetPixelOrDefault(x + layer.WindowX, y + layer.WindowY);
}

TEST(LayerGeometry, AreaScalingMatchesTheScalerPixelForPixel) {
  fakes::ScopedFakeHost host;
  struct Case {
    TRasterSize source;
    TRectXYWH sourceRect;
    TRasterSize destination;
    TRectXYWH destinationRect;
  } cases[] = {
      {{100, 70}, {0, 0, 100, 70}, {150, 105}, {0, 0, 150, 105}},  // enlarge by 1.5
      {{100, 70}, {0, 0, 100, 70}, {37, 23}, {0, 0, 37, 23}},      // reduce
      {{96, 64}, {0, 0, 96, 64}, {96, 64}, {0, 0, 96, 64}},        // same size
      {{90, 80}, {0, 0, 90, 80}, {200, 31}, {0, 0, 200, 31}},      // wider, lower
      {{120, 90}, {13, 7, 61, 50}, {140, 100}, {9, 20, 97, 71}},   // rects inside both
      {{64, 64}, {0, 0, 64, 64}, {7, 300}, {0, 0, 7, 300}},        // a tall strip
      {{33, 65}, {0, 0, 33, 65}, {1, 1}, {0, 0, 1, 1}},            // to one pixel
      {{50, 40}, {-10, -5, 200, 200}, {60, 50}, {-3, 0, 100, 40}}, // rects clipped
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.source.Width << "x" << c.source.Height << " -> "
                                      << c.destination.Width << "x" << c.destination.Height);
    CBlockVMTC source(c.source.Width, c.source.Height);
    PaintMixed(source, 5);
    CBlockVMTC fast(c.destination.Width, c.destination.Height);
    CBlockVMTC slow(c.destination.Width, c.destination.Height);
    fast.Fill(0x11223344);
    slow.Fill(0x11223344);
    ASSERT_TRUE(ScaleBlockRectArea(source, c.sourceRect, fast, c.destinationRect));
    CScaleLayerImage scaler(source, slow);
    ASSERT_TRUE(scaler.ScaleRect(c.sourceRect, c.destinationRect));
    ASSERT_EQ(Snapshot(fast), Snapshot(slow));
  }
}

// The classic walk as its text gives it, pixel by pixel.
void RotateByTheBook(CBlockVMTC& destination, const CBlockVMTC& source, TPoint64 dc, TPoint64 sc,
                     int32_t s, int32_t c) {
  for (int32_t y = 0; y < destination.Height(); ++y)
    for (int32_t x = 0; x < destination.Width(); ++x) {
      TPoint64 v{int64_t{x} * 65536 - dc.x + 0x8000, int64_t{y} * 65536 - dc.y + 0x8000};
      RotatePoint16(v, -s, c);
      const int64_t fx = sc.x + v.x, fy = sc.y + v.y;
      auto axis = [](int64_t f, int64_t& near, int64_t& far, int64_t& cell) {
        const int64_t o = f - 0x8000;
        const int64_t m = (f + 0x7FFF) - ((f + 0x7FFF) % 65536 + 65536) % 65536;
        near = m == o ? 65536 : m - o;
        far = m == o ? 0 : o - m + 65536;
        cell = (o >= 0 ? o : f + 0x7FFF) >> 16;
      };
      int64_t wl, wr, i, wt, wb, j;
      axis(fx, wl, wr, i);
      axis(fy, wt, wb, j);
      const int64_t w[4] = {(wl * wt) >> 16, (wr * wt) >> 16, (wl * wb) >> 16, 0};
      const int64_t w4 = 65536 - w[0] - w[1] - w[2];
      const uint32_t p[4] = {source.GetPixelOrDefault(int32_t(i), int32_t(j)),
                             source.GetPixelOrDefault(int32_t(i + 1), int32_t(j)),
                             source.GetPixelOrDefault(int32_t(i), int32_t(j + 1)),
                             source.GetPixelOrDefault(int32_t(i + 1), int32_t(j + 1))};
      uint32_t out = 0;
      for (int shift = 0; shift < 32; shift += 8) {
        int64_t sum = 0;
        for (int k = 0; k < 3; ++k) sum += ((p[k] >> shift) & 0xFF) * w[k];
        sum += ((p[3] >> shift) & 0xFF) * w4;
        sum = std::clamp<int64_t>(sum, 0, 0xFF0000);
        out |= static_cast<uint32_t>(sum >> 16) << shift;
      }
      destination.SetPixel(x, y, out);
    }
}

TEST(LayerGeometry, BilinearRotationFollowsTheClassicWalk) {
  fakes::ScopedFakeHost host;
  CBlockVMTC source(90, 70);
  PaintMixed(source, 9);
  // Centres on whole and half pixels; the source centre near the left edge
  // makes points left of column 0 (the ceiling column of the classic walk).
  const struct Case {
    double degrees;
    TPoint64 dc, sc;
    TRasterSize destination;
  } cases[] = {
      {17, {60 * 65536, 50 * 65536}, {45 * 65536, 35 * 65536}, {120, 100}},
      {-45, {64 * 32768, 64 * 32768}, {90 * 32768, 70 * 32768}, {64, 64}},
      {90, {50 * 65536, 50 * 65536}, {45 * 65536, 35 * 65536}, {100, 100}},
      {180, {45 * 65536, 35 * 65536}, {45 * 65536, 35 * 65536}, {90, 70}},
      {359.5, {50 * 65536 + 123, 40 * 65536}, {2 * 65536, 3 * 65536 + 77}, {100, 80}},
      {33.3f, {20 * 65536, 20 * 65536}, {0, 0}, {70, 65}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.degrees);
    int32_t s, co;
    ASSERT_TRUE(RotationFactors(c.degrees, s, co));
    CBlockVMTC fast(c.destination.Width, c.destination.Height);
    CBlockVMTC book(c.destination.Width, c.destination.Height);
    ASSERT_TRUE(RotateBlockBilinear(fast, source, c.dc, c.sc, s, co));
    RotateByTheBook(book, source, c.dc, c.sc, s, co);
    ASSERT_EQ(Snapshot(fast), Snapshot(book));
  }
  int32_t s, co;
  EXPECT_FALSE(RotationFactors(std::nan(""), s, co));
  EXPECT_FALSE(RotationFactors(INFINITY, s, co));
  ASSERT_TRUE(RotationFactors(90, s, co));
  EXPECT_EQ(s, 65536);
  EXPECT_EQ(co, 0);
}

// Kept as the classic walk has it: a point left of column 0 takes column 0
// with the left sample's weight, so at a quarter-pixel shift the first two
// destination pixels come out alike.
TEST(LayerGeometry, PointsLeftOfTheFirstColumnTakeTheCeilingColumn) {
  fakes::ScopedFakeHost host;
  CBlockVMTC source(4, 1);
  for (int32_t x = 0; x < 4; ++x) source.SetPixel(x, 0, 0xFF000000u | uint32_t(x * 0x40));
  CBlockVMTC out(4, 1);
  ASSERT_TRUE(RotateBlockBilinear(out, source, {2 * 65536, 32768}, {2 * 65536 - 16384, 32768}, 0, 65536));
  EXPECT_EQ(out.GetPixel(0, 0), out.GetPixel(1, 0));
  EXPECT_EQ(out.GetPixel(1, 0), 0xFF000030u);  // 0.25 × 0 + 0.75 × 0x40
  EXPECT_EQ(out.GetPixel(2, 0), 0xFF000070u);
}

// The fast quarter turn agrees with the flat one, and keeps the clamped
// writes of the pixel walk where the turned image does not fit.
TEST(LayerGeometry, QuarterTurnIntoTilesAgreesWithTheFlatTurn) {
  fakes::ScopedFakeHost host;
  for (const bool clockwise : {true, false}) {
    for (const TPoint at : {TPoint{0, 0}, TPoint{5, 37}, TPoint{32, 64}, TPoint{-3, 4}}) {
      SCOPED_TRACE(::testing::Message() << clockwise << " at " << at.x << "," << at.y);
      CBlockVMTC source(70, 45);
      PaintMixed(source, 3);
      TMTC flat(45, 70);
      ASSERT_TRUE(source.RotateToFlat(flat, clockwise));
      CBlockVMTC tiled(130, 150);
      tiled.Fill(0x01020304);
      ASSERT_TRUE(source.RotateToTiled(at, tiled, clockwise));
      for (int32_t y = 0; y < tiled.Height(); ++y)
        for (int32_t x = 0; x < tiled.Width(); ++x) {
          const int32_t fx = x - at.x, fy = y - at.y;
          const bool in = fx >= 0 && fy >= 0 && fx < 45 && fy < 70;
          if (at.x < 0 && (!in || x == 0)) continue;  // clamped writes land on the edge
          ASSERT_EQ(tiled.GetPixel(x, y), in ? flat.GetPixel(fx, fy) : 0x01020304u)
              << x << "," << y;
        }
    }
  }
}

TEST(LayerGeometry, QuarterTurnOfALayerTurnsAboutTheCanvasCentre) {
  fakes::ScopedFakeHost host;
  // A canvas-size layer of a square canvas keeps its size and origin.
  {
    auto layer = MakeLayer({64, 64}, {0, 0}, {64, 64}, 1);
    auto turned = QuarterTurnLayer({64, 64}, *layer, true);
    ASSERT_TRUE(turned);
    EXPECT_EQ(turned->BlockSize(), (TRasterSize{64, 64}));
    EXPECT_EQ(turned->WindowX, 0);
    EXPECT_EQ(turned->WindowY, 0);
  }
  // Every pixel of a larger block lands where a turn about the centre of an
  // even canvas puts it; four turns bring every canvas pixel back.
  const TRasterSize canvas{64, 48};
  for (const bool clockwise : {true, false}) {
    auto layer = MakeLayer({100, 70}, {10, 5}, canvas, 2);
    layer->Name = "turned";
    layer->Density = 77;
    auto turned = QuarterTurnLayer(canvas, *layer, clockwise);
    ASSERT_TRUE(turned);
    EXPECT_EQ(turned->Name, "turned");
    EXPECT_EQ(turned->Density, 77);
    EXPECT_EQ(turned->WindowWidth, canvas.Width);
    EXPECT_TRUE(turned->CheckWindow(false));
    const int32_t hw = canvas.Width / 2, hh = canvas.Height / 2;
    for (int32_t y = -5; y < 65; ++y)
      for (int32_t x = -10; x < 90; ++x) {
        const TPoint to = clockwise ? TPoint{hw + hh - 1 - y, x - hw + hh}
                                    : TPoint{y + hw - hh, hh + hw - 1 - x};
        ASSERT_EQ(AtCanvas(*turned, to.x, to.y), AtCanvas(*layer, x, y)) << x << "," << y;
      }
    std::unique_ptr<CLayerData> round = std::move(turned);
    for (int k = 0; k < 3; ++k) round = QuarterTurnLayer(canvas, *round, clockwise);
    ASSERT_TRUE(round);
    for (int32_t y = -5; y < 65; ++y)
      for (int32_t x = -10; x < 90; ++x)
        ASSERT_EQ(AtCanvas(*round, x, y), AtCanvas(*layer, x, y)) << x << "," << y;
  }
}

TEST(LayerGeometry, RotationAndScaleKeepTheLayerAtZeroAndItsOwnSize) {
  fakes::ScopedFakeHost host;
  const TRasterSize canvas{80, 60};
  auto layer = MakeLayer(canvas, {0, 0}, canvas, 4);
  auto rotated = RotateLayerBilinear(canvas, *layer, 0.0);
  ASSERT_TRUE(rotated);
  EXPECT_EQ(rotated->BlockSize(), canvas);
  EXPECT_EQ(Snapshot(*rotated->Pixels), Snapshot(*layer->Pixels));

  auto big = MakeLayer({150, 90}, {30, 12}, canvas, 6);
  auto scaled = ScaleLayerTo(canvas, *big, 150, 90);
  ASSERT_TRUE(scaled);
  EXPECT_EQ(scaled->BlockSize(), (TRasterSize{150, 90}));
  EXPECT_EQ(scaled->WindowX, 30);
  EXPECT_EQ(scaled->WindowY, 12);
  EXPECT_EQ(Snapshot(*scaled->Pixels), Snapshot(*big->Pixels));

  // Doubled: the origin doubles, the block holds the scaled block and the
  // window.
  auto doubled = ScaleLayerTo(canvas, *big, 300, 180);
  ASSERT_TRUE(doubled);
  EXPECT_EQ(doubled->WindowX, 60);
  EXPECT_EQ(doubled->BlockSize(), (TRasterSize{300, 180}));
  EXPECT_EQ(doubled->Pixels->GetPixel(0, 0), big->Pixels->GetPixel(0, 0));

  // Sizes and angles from replayed packets are checked.
  for (const TRasterSize bad : {TRasterSize{0, 10}, TRasterSize{10, -4}, TRasterSize{32769, 5}})
    EXPECT_FALSE(ScaleLayerTo(canvas, *big, bad.Width, bad.Height));
  EXPECT_FALSE(RotateLayerBilinear(canvas, *big, std::nan("")));
  EXPECT_FALSE(RotateLayerBilinear(canvas, *big, -INFINITY));
}

TEST(LayerGeometry, TrimmingDropsOnlyWholeRowsOfTiles) {
  fakes::ScopedFakeHost host;
  const TRasterSize canvas{100, 100};
  struct Case {
    const char* what;
    TRasterSize block;
    TPoint origin;
    TRectXYWH content;  // block coordinates; empty: none
    bool trimmed;
    TRasterSize size;
    TPoint newOrigin;
  } cases[] = {
      {"canvas size without content", {100, 100}, {0, 0}, {}, false, {}, {}},
      {"a tile column more than the canvas", {128, 100}, {0, 0}, {110, 10, 5, 5}, false, {}, {}},
      {"content inside the canvas of a big block", {200, 200}, {50, 50}, {60, 60, 10, 10}, true,
       {118, 118}, {18, 18}},
      {"an empty big block", {300, 100}, {100, 0}, {}, true, {100, 100}, {0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto layer = std::make_unique<CLayerData>(0);
    ASSERT_TRUE(layer->Init(c.block.Width, c.block.Height, 0));
    layer->WindowX = c.origin.x;
    layer->WindowY = c.origin.y;
    layer->WindowWidth = canvas.Width;
    layer->WindowHeight = canvas.Height;
    if (c.content.w > 0) PaintPattern(*layer->Pixels, c.content, 8);
    layer->Name = "kept";
    layer->ProtectAlpha = 1;
    std::unique_ptr<CLayerData> copy;
    ASSERT_TRUE(TrimmedLayerCopy(canvas, *layer, copy));
    ASSERT_EQ(copy != nullptr, c.trimmed);
    if (!copy) continue;
    EXPECT_EQ(copy->BlockSize(), c.size);
    EXPECT_EQ((TPoint{copy->WindowX, copy->WindowY}), c.newOrigin);
    EXPECT_EQ(copy->Name, "kept");
    EXPECT_EQ(copy->ProtectAlpha, 1);
    for (int32_t y = -20; y < 120; ++y)
      for (int32_t x = -20; x < 120; ++x) {
        const uint32_t was = AtCanvas(*layer, x, y);
        if (ChannelA(was) != 0) {
          ASSERT_EQ(AtCanvas(*copy, x, y), was) << x << "," << y;
        }
      }
  }
  // TrimLayer replaces only when there was something to drop.
  auto big = MakeLayer({300, 100}, {100, 0}, canvas, 0);
  big->Pixels->Fill(0x00FFFFFF);
  EXPECT_TRUE(TrimLayer(canvas, big));
  EXPECT_EQ(big->BlockSize(), canvas);
  EXPECT_FALSE(TrimLayer(canvas, big));
}

TEST(LayerGeometry, MaskedAlphaOperations) {
  fakes::ScopedFakeHost host;
  // A 4 × 1 mask at canvas (0, 0): 0, 128, 255, 128.
  CMaskData mask(0, 4, 1);
  const uint8_t values[4] = {0, 128, 255, 128};
  for (int32_t x = 0; x < 4; ++x) mask.Channel->SetPixel(x, 0, values[x]);
  auto layerWith = [](uint32_t a, uint32_t b) {
    auto layer = std::make_unique<CLayerData>(0);
    EXPECT_TRUE(layer->Init(6, 1, 0));
    layer->WindowWidth = 6;
    layer->WindowHeight = 1;
    for (int32_t x = 0; x < 6; ++x) layer->Pixels->SetPixel(x, 0, (x == 3 ? b : a) << 24 | 0x123456);
    return layer;
  };
  auto alphas = [](const CLayerData& layer) {
    std::vector<uint32_t> a;
    for (int32_t x = 0; x < 6; ++x) a.push_back(ChannelA(layer.Pixels->GetPixel(x, 0)));
    return a;
  };
  // Mode 0: an opaque pixel under 128 keeps 127; mode 1: 200 under 128
  // keeps 99; 255 erases; outside the mask nothing changes.
  auto zero = layerWith(255, 100);
  ASSERT_TRUE(ApplyMaskToLayerAlpha(*zero, mask, 0));
  EXPECT_EQ(alphas(*zero), (std::vector<uint32_t>{255, 127, 0, 100 * 127 * 255 / (65025 - 100 * 128), 255, 255}));
  auto one = layerWith(200, 200);
  ASSERT_TRUE(ApplyMaskToLayerAlpha(*one, mask, 1));
  EXPECT_EQ(alphas(*one), (std::vector<uint32_t>{200, 99, 0, 99, 200, 200}));
  EXPECT_FALSE(ApplyMaskToLayerAlpha(*one, mask, 2));
  EXPECT_EQ(one->Pixels->GetPixel(4, 0) & 0xFFFFFF, 0x123456u);

  // Keep the masked part: alpha × m / 255 inside, 0 outside.
  auto kept = layerWith(255, 255);
  ASSERT_TRUE(KeepMaskedPart(*kept, mask));
  EXPECT_EQ(alphas(*kept), (std::vector<uint32_t>{0, 128, 255, 128, 0, 0}));
  CMaskData empty(0);
  EXPECT_FALSE(KeepMaskedPart(*kept, empty));

  // The masked blend write with alpha: m × image alpha / 255.
  auto target = layerWith(255, 255);
  TMTC image(4, 1);
  image.Fill(0x80FF0000);
  ASSERT_TRUE(MaskedBlendWriteAlpha(*target, image, {0, 0}, {0, 0, 4, 1}, mask));
  EXPECT_EQ(alphas(*target), (std::vector<uint32_t>{255, 64, 128, 64, 255, 255}));
  EXPECT_EQ(target->Pixels->GetPixel(2, 0) & 0xFFFFFF, 0xFF0000u);
}

TEST(LayerGeometry, CopiesAtAPlaceAndMaskedCopies) {
  fakes::ScopedFakeHost host;
  const TRasterSize canvas{64, 64};
  auto layer = MakeLayer({64, 64}, {0, 0}, canvas, 12);
  layer->Name = "copied";
  layer->Density = 90;
  layer->ProtectAlpha = 1;
  // Attributes: 0 only density, visibility and name; −1 all; 1 all, then
  // trimmed (the 256-wide block with the layer in one corner loses tiles).
  for (const int32_t attributes : {0, -1, 1}) {
    SCOPED_TRACE(attributes);
    auto copy = CreateLayerCopyAt(*layer, {256, 64}, 24, canvas, {0, 0}, {0, 0}, attributes);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->Name, "copied");
    EXPECT_EQ(copy->Density, 90);
    EXPECT_EQ(copy->ProtectAlpha, attributes == 0 ? 0 : 1);
    EXPECT_EQ(copy->BlockSize(), (TRasterSize{attributes > 0 ? 64 : 256, 64}));
    EXPECT_EQ(copy->ThumbEdge, 24);
    for (int32_t y = 0; y < 64; y += 7)
      for (int32_t x = 0; x < 64; x += 5) ASSERT_EQ(AtCanvas(*copy, x, y), AtCanvas(*layer, x, y));
  }
  // The masked copy keeps alpha × m / 255 inside the mask, 0 outside.
  CMaskData mask(0, 8, 8);
  mask.Channel->FillRect({0, 0, 8, 8}, 128);
  mask.OffsetX = -10;  // the channel at canvas (10, 20)
  mask.OffsetY = -20;
  auto masked = MaskedLayerCopy(*layer, mask);
  ASSERT_TRUE(masked);
  const uint32_t inside = layer->Pixels->GetPixel(12, 22);
  EXPECT_EQ(masked->Pixels->GetPixel(12, 22), (inside & 0xFFFFFF) | (MulTab(ChannelA(inside), 128) << 24));
  EXPECT_EQ(ChannelA(masked->Pixels->GetPixel(5, 5)), 0u);
}

class ManagerBuilders : public ::testing::Test {
 protected:
  void SetUp() override {
    layers.SetCanvasSize(100, 80);
    layers.NameCounter = 7;
    for (int32_t i = 0; i < 3; ++i) {
      ASSERT_EQ(layers.NewLayer(i, i == 1 ? 160 : 100, i == 1 ? 120 : 80, i == 2 ? 5 : 0, false,
                                uint8_t(100 + i), 1),
                i);
      CLayerData& layer = *layers.Layer(i);
      PaintMixed(*layer.Pixels, 10 + i);
      layer.Name = "layer " + std::to_string(i);
      layer.ProtectAlpha = 1;
      layer.Dither = 1;
      layer.DitherDensity = 40;
      layer.SetLinkLevel(i);
    }
    // Layer 1 reaches 30 pixels left and 20 up past the canvas.
    layers.Layer(1)->WindowX = 30;
    layers.Layer(1)->WindowY = 20;
    layers.Current = 1;
  }
  static void ExpectOnlyNameKept(const CLayerData& built, const CLayerData& old) {
    EXPECT_EQ(built.Name, old.Name);
    EXPECT_EQ(built.Visible, old.Visible);
    EXPECT_EQ(built.Density, old.Density);
    EXPECT_EQ(built.BlendRow(), old.BlendRow());
    EXPECT_EQ(built.ProtectAlpha, 0);
    EXPECT_EQ(built.Dither, 0);
    EXPECT_EQ(built.DitherDensity, 255);
    EXPECT_EQ(built.LinkLevel(), 0);
  }
  fakes::ScopedFakeHost host;
  CLayerMngr layers{24, 32};
};

TEST_F(ManagerBuilders, CropKeepsOnlyThePixelsInsideTheRect) {
  const TRectXYWH rect{-10, 15, 70, 40};
  auto cropped = MakeCroppedLayers(layers, rect);
  ASSERT_TRUE(cropped);
  ASSERT_EQ(cropped->Count(), 3);
  EXPECT_EQ(cropped->Current, 1);
  EXPECT_EQ(cropped->NameCounter, 7);
  EXPECT_EQ(cropped->CanvasWidth, 70);
  for (int32_t i = 0; i < 3; ++i) {
    const CLayerData& built = *cropped->Layer(i);
    const CLayerData& old = *layers.Layer(i);
    EXPECT_EQ(built.BlockSize(), (TRasterSize{70, 40}));
    EXPECT_EQ(built.WindowX, 0);
    ExpectOnlyNameKept(built, old);
    EXPECT_EQ(built.ThumbEdge, 32);
    for (int32_t y = 0; y < 40; ++y)
      for (int32_t x = 0; x < 70; ++x) {
        const uint32_t was = old.Pixels->GetPixelOrDefault(x + rect.x + old.WindowX,
                                                           y + rect.y + old.WindowY);
        const bool inside = PointInSize(x + rect.x + old.WindowX, y + rect.y + old.WindowY,
                                        old.Pixels->Width(), old.Pixels->Height());
        ASSERT_EQ(built.Pixels->GetPixel(x, y),
                  inside ? was : BlendRowNeutralColor(old.BlendRow()) & 0xFFFFFF)
            << i << " " << x << "," << y;
      }
  }
  EXPECT_FALSE(MakeCroppedLayers(layers, {0, 0, 0, 10}));
  EXPECT_FALSE(MakeCroppedLayers(layers, {0, 0, 10, 40000}));
}

TEST_F(ManagerBuilders, CanvasSizeKeepsEveryPixel) {
  for (const bool keep : {true, false}) {
    SCOPED_TRACE(keep);
    // Anchor 4 of 100 × 80 → 60 × 120: the old canvas at (−20, 20).
    const TPoint offset{-20, 20};
    auto sized = MakeCanvasSizedLayers(layers, offset, {60, 120}, keep);
    ASSERT_TRUE(sized);
    EXPECT_EQ(sized->NameCounter, 7);
    for (int32_t i = 0; i < 3; ++i) {
      const CLayerData& built = *sized->Layer(i);
      const CLayerData& old = *layers.Layer(i);
      EXPECT_TRUE(const_cast<CLayerData&>(built).CheckWindow(false));
      EXPECT_EQ(built.WindowWidth, 60);
      if (keep) {
        EXPECT_EQ(built.ProtectAlpha, 1);
        EXPECT_EQ(built.LinkLevel(), i);
        EXPECT_EQ(built.DitherDensity, 40);
      } else {
        ExpectOnlyNameKept(built, old);
      }
      // Old canvas point p lies at new canvas point p + offset.
      for (int32_t y = -old.WindowY; y < old.Pixels->Height() - old.WindowY; ++y)
        for (int32_t x = -old.WindowX; x < old.Pixels->Width() - old.WindowX; ++x)
          ASSERT_EQ(AtCanvas(built, x + offset.x, y + offset.y), AtCanvas(old, x, y));
    }
  }
}

// The bar counts the rows made, so it moves within a large layer, and the
// resampling asks at every row whether to stop: a Cancel in the middle of
// a layer gives nothing (and the caller is told it was one).
TEST_F(ManagerBuilders, ResamplingScalesBlocksAndOriginsWithProgress) {
  auto resampled = MakeResampledLayersArea(layers, {150, 120}, false);
  ASSERT_TRUE(resampled);
  int32_t rows = 0;
  for (int32_t i = 0; i < resampled->Count(); ++i) rows += resampled->Layer(i)->Pixels->Height();
  EXPECT_EQ(host.progress.state.title, "解像度を変更しています");
  EXPECT_EQ(host.progress.state.maximum, rows);
  EXPECT_EQ(host.progress.state.position, rows);
  EXPECT_LE(host.progress.state.mostStepsUnasked, 1);
  EXPECT_EQ(host.progress.state.detail, "layer 2を処理中...");
  for (const int32_t method : {kResampleArea, kResampleSampled}) {
    SCOPED_TRACE(method);
    host.progress.state.cancelAt = resampled->Layer(0)->Pixels->Height() / 2;
    bool cancelled = false;
    EXPECT_FALSE(MakeResampledLayers(layers, {150, 120}, method, false, &cancelled));
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(host.progress.state.position, host.progress.state.cancelAt) << "stopped in the first layer";
    EXPECT_TRUE(host.log.lines.empty()) << "a Cancel is no failure";
    host.progress.state.cancelAt = -1;
  }
  const CLayerData& wide = *resampled->Layer(1);
  EXPECT_EQ(wide.BlockSize(), (TRasterSize{240, 180}));
  EXPECT_EQ((TPoint{wide.WindowX, wide.WindowY}), (TPoint{45, 30}));
  ExpectOnlyNameKept(wide, *layers.Layer(1));
  // The block is the old one scaled by area.
  CBlockVMTC expected(240, 180);
  ASSERT_TRUE(ScaleBlockArea(*layers.Layer(1)->Pixels, expected));
  EXPECT_EQ(Snapshot(*wide.Pixels), Snapshot(expected));

  auto sampled = MakeResampledLayersSampled(layers, {50, 40}, true);
  ASSERT_TRUE(sampled);
  EXPECT_EQ(sampled->Layer(1)->BlockSize(), (TRasterSize{80, 60}));
  EXPECT_EQ(sampled->Layer(2)->DitherDensity, 40);
  EXPECT_FALSE(MakeResampledLayers(layers, {50, 40}, 3, true));
}

// A builder that runs out of memory half-way frees what it made (the
// sanitizer's leak check sees the rest) and says so in the debug output.
TEST_F(ManagerBuilders, BuildersWithoutMemoryGiveNothing) {
  const MemoryLimits noTile{1024, GetMemoryLimits().budget};
  struct Case {
    const char* text;
    std::function<std::unique_ptr<CLayerMngr>()> build;
  } cases[] = {
      {"makeResizeLayer: Exception!", [&] { return MakeCroppedLayers(layers, {5, 5, 90, 70}); }},
      {"makeResizeLayerEx: Exception!",
       [&] { return MakeCanvasSizedLayers(layers, {3, 4}, {120, 90}, true); }},
      {"makeZoomLayer: Exception!",
       [&] { return MakeResampledLayersArea(layers, {130, 100}, true); }},
  };
  for (const Case& c : cases) {
    host.log.lines.clear();
    ScopedMemoryLimits limits(noTile);
    EXPECT_FALSE(c.build());
    ASSERT_FALSE(host.log.lines.empty());
    EXPECT_EQ(host.log.lines.back(), c.text);
  }
  ScopedMemoryLimits limits(noTile);
  EXPECT_FALSE(QuarterTurnLayer({100, 80}, *layers.Layer(0), true));
  EXPECT_FALSE(RotateLayerBilinear({100, 80}, *layers.Layer(0), 30));
  EXPECT_FALSE(ScaleLayerTo({100, 80}, *layers.Layer(0), 120, 90));
}

}  // namespace
}  // namespace kp
