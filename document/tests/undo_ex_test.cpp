#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "document/layer.h"
#include "document/layermngr.h"
#include "document/mask.h"
#include "document/maskmngr.h"
#include "document/undo_ex.h"
#include "document/undo_record.h"
#include "raster/blockvmtc.h"
#include "raster/memory.h"
#include "testing/raster/fake_host.h"
#include "testing/document/undo_test_support.h"
#include "raster/texts.h"

using namespace kp;
using namespace kp::undotest;

namespace {

// The document side of the undo manager: a background colour, a mask list,
// and list and mask records applied by the test.
class FakeDocument final : public IUndoDocument {
 public:
  uint32_t background = 0xFFFFFFFF;
  CMaskMngr masks;
  int32_t thumbnailsRenewed = 0;
  std::vector<uint8_t> applied;  // kinds of list and mask records applied
  bool listResult = true, maskResult = true;

  uint32_t BackgroundColor() const override { return background; }
  void SetBackgroundColor(uint32_t color) override { background = color; }
  CMaskData* CurrentMask() override { return masks.CurrentMask(); }
  CMaskData* MaskAt(int32_t index) override { return masks.Mask(index); }
  void RenewMaskThumbnail(CMaskData&) override { ++thumbnailsRenewed; }
  bool StepRecord(CUndoRecord& record, int32_t& index, TRectXYWH& rect) override {
    applied.push_back(record.Kind);
    if (record.RecordClass == ucMask) return maskResult;
    if (!listResult) return false;
    record.Undone ^= 1;
    index = 0;
    rect = {1, 2, 3, 4};
    return true;
  }
};

// A command's own record standing in for any kind: the document above
// steps it; it may hold a layer.
class StandIn final : public CUndoRecord {
 public:
  explicit StandIn(uint8_t kind) : CUndoRecord(kind, nullptr) {}
  bool Step(const TDocumentParts&, int32_t&, TRectXYWH&) override { return false; }
  int64_t HeldBytes() const override { return Held ? Held->MemoryBytes() : 0; }
  std::unique_ptr<CLayerData> Held;
};

constexpr int32_t kW = 96, kH = 64;

class UndoEx : public ::testing::Test {
 protected:
  void SetUp() override {
    layers.SetCanvasSize(kW, kH);
    for (int32_t i = 0; i < 3; ++i) {
      ASSERT_EQ(layers.AddLayer(kW, kH, 3, false, 255, 1), i);
      PaintPattern(*layers.Layer(i)->Pixels, {0, 0, kW, kH}, 10 + i);
    }
    layers.SetCurrent(0);
  }

  CLayerData& L(int32_t i) { return *layers.Layer(i); }
  bool Undo() { return undo.UndoNewest(index, flags, rect); }
  bool Redo() { return undo.RedoNewest(index, flags, rect); }
  // A class 5 stand-in of a kind, its id in ValueA.
  static std::unique_ptr<CUndoData> ListRecord(uint8_t kind, int32_t id) {
    std::unique_ptr<CUndoData> r = std::make_unique<StandIn>(kind);
    r->SetValues(1, -1, 0, 0, 0, id, kind, ucList);
    return r;
  }
  std::vector<int32_t> UndoIds() const {
    std::vector<int32_t> ids;
    for (int32_t i = 0; i < undo.UndoCount(); ++i) ids.push_back(undo.UndoList().Get(i)->ValueA);
    return ids;
  }

  fakes::ScopedFakeHost host;
  FakeDocument doc;
  CLayerMngr layers;
  CUndoMngrEx undo{&doc, &layers, 8, 8, kUndoLightAllowance};
  int32_t index = -9;
  uint16_t flags = 0xFFFF;
  TRectLTRB rect;
};

// ---- depths ----------------------------------------------------------------------------

// Ten strokes leave the eight newest; each of the twenty density changes
// after them would drop a stroke while eight are held, so the first drops
// one: 7 strokes and 20 densities.
TEST_F(UndoEx, DepthEightWithTheLightAllowance) {
  EXPECT_EQ(undo.LightAllowance(), 32);
  // Each record carries its number as its event step.
  auto number = [&](int64_t n) {
    CUndoData* newest = nullptr;
    ASSERT_TRUE(undo.PeekUndo(newest));
    newest->EventStep = n;
  };
  for (int32_t i = 0; i < 10; ++i) {
    ASSERT_TRUE(undo.SaveLayerRect(L(i % 3), {i * 8, 0, 4, 4}, ukStroke));
    number(i);
  }
  ASSERT_EQ(undo.UndoCount(), 8);
  EXPECT_EQ(undo.UndoList().Get(7)->EventStep, 2);
  for (int32_t i = 0; i < 20; ++i) {
    ASSERT_TRUE(undo.SaveLayerAttribute(L(0), i, ukDensity, 0));
    number(100 + i);
  }
  ASSERT_EQ(undo.UndoCount(), 27);
  EXPECT_EQ(CountHeavyRecords(undo.UndoList()), 7);
  EXPECT_EQ(undo.UndoList().Get(0)->EventStep, 119);
  EXPECT_EQ(undo.UndoList().Get(19)->EventStep, 100);
  EXPECT_EQ(undo.UndoList().Get(20)->EventStep, 9);
  EXPECT_EQ(undo.UndoList().Get(26)->EventStep, 3);

  // 45 light records: Trim keeps 8 + 32, the newest.
  CUndoMngrEx light(&doc, &layers, 8, 8, kUndoLightAllowance);
  for (int32_t i = 0; i < 45; ++i) ASSERT_TRUE(light.SaveLayerAttribute(L(0), i, ukDensity, 0));
  ASSERT_EQ(light.UndoCount(), 40);
  EXPECT_EQ(light.UndoList().Get(0)->ValueB, 44);
  EXPECT_EQ(light.UndoList().Get(39)->ValueB, 5);
}

TEST_F(UndoEx, DepthChangesKeepTheNewestRecords) {
  // Ids 1..12 oldest first; odd ids are heavy (a new layer), even ones light.
  auto fill = [&](CUndoMngrEx& m) {
    for (int32_t id = 1; id <= 12; ++id) {
      auto r = ListRecord(id % 2 ? ukNewLayer : ukMoveLayer, id);
      ASSERT_TRUE(m.Register(r));
    }
  };
  const struct {
    int32_t undoDepth, redoDepth;
    bool changed;
    int32_t wantUndo, wantRedo;
    std::vector<int32_t> kept;  // newest first
  } cases[] = {
      {8, 8, false, 8, 8, {12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1}},
      {3, 8, true, 3, 3, {12, 11, 10, 9, 8, 7, 6}},
      {6, 2, true, 6, 2, {12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1}},
      {1, 1, true, 1, 1, {12, 11, 10}},
      {0, 5, true, 0, 0, {}},  // no record fits depth 0
      {-3, 5, true, 0, 0, {}},
  };
  for (const auto& c : cases) {
    CUndoMngrEx m(&doc, &layers, 8, 8, kUndoLightAllowance);
    fill(m);
    EXPECT_EQ(m.SetDepth(c.undoDepth, c.redoDepth), c.changed) << c.undoDepth;
    EXPECT_EQ(m.UndoDepth(), c.wantUndo);
    EXPECT_EQ(m.RedoDepth(), c.wantRedo);
    std::vector<int32_t> ids;
    for (int32_t i = 0; i < m.UndoCount(); ++i) ids.push_back(m.UndoList().Get(i)->ValueA);
    EXPECT_EQ(ids, c.kept) << c.undoDepth;
    EXPECT_EQ(m.IsEnabled(), c.wantUndo > 0);
  }
  // A disabled manager registers nothing.
  ASSERT_TRUE(undo.SetDepth(0, 0));
  EXPECT_FALSE(undo.SaveLayerRect(L(0), {0, 0, 8, 8}, ukStroke));
  EXPECT_FALSE(undo.SaveLayerAttribute(L(0), 1, ukDensity, 0));
  auto r = ListRecord(ukNewLayer, 1);
  EXPECT_FALSE(undo.Register(r));
  EXPECT_TRUE(r);
  EXPECT_EQ(undo.UndoCount(), 0);
}

// A lower depth cuts light records too, to the new depth and its
// allowance, on both lists: the event record's ring is cut to the new depth
// as well, and neither list may outrun it.
TEST_F(UndoEx, LowerDepthCutsLightRecordsToTheNewAllowance) {
  for (int32_t i = 0; i < 40; ++i) {
    ASSERT_TRUE(undo.SaveLayerAttribute(L(0), i, ukDensity, 0));
    undo.UndoList().Get(0)->EventStep = i;
  }
  for (int32_t i = 0; i < 36; ++i) ASSERT_TRUE(Undo());
  ASSERT_EQ(undo.RedoCount(), 36);
  ASSERT_TRUE(undo.SetDepth(1, 1));
  ASSERT_EQ(undo.UndoCount(), 4);
  ASSERT_EQ(undo.RedoCount(), 33);  // 1 + 32: the farthest redo steps go
  EXPECT_EQ(undo.RedoList().Get(0)->EventStep, 4);
  EXPECT_EQ(undo.RedoList().Get(32)->EventStep, 36);
  for (int32_t i = 0; i < 33; ++i) ASSERT_TRUE(Redo());
  ASSERT_TRUE(undo.SetDepth(0, 0));
  EXPECT_EQ(undo.UndoCount(), 0);
  ASSERT_TRUE(undo.SetDepth(8, 8));
  for (int32_t i = 0; i < 40; ++i) ASSERT_TRUE(undo.SaveLayerAttribute(L(0), i, ukDensity, 0));
  ASSERT_TRUE(undo.SetDepth(2, 2));
  EXPECT_EQ(undo.UndoCount(), 34);  // 2 + 32, the newest
  EXPECT_EQ(undo.UndoList().Get(0)->ValueB, 39);
  EXPECT_EQ(undo.UndoList().Get(33)->ValueB, 6);
  EXPECT_EQ(undo.Trim(), 0);
}

// ---- pixel, alpha and transform records ------------------------------------------------

TEST_F(UndoEx, PixelRecordWidenedToTheTileGridUndoesAndRedoesExactly) {
  CBlockVMTC& pixels = *L(1).Pixels;
  const std::vector<uint32_t> before = Snapshot(pixels);
  ASSERT_TRUE(undo.SaveLayerRect(L(1), {40, 10, 30, 30}, ukStroke));
  PaintPattern(pixels, {40, 10, 30, 30}, 99);
  const std::vector<uint32_t> after = Snapshot(pixels);

  ASSERT_TRUE(Undo());
  EXPECT_EQ(index, 1);
  EXPECT_EQ(flags, 0);
  EXPECT_EQ(rect, (TRectLTRB{32, 0, 96, 64}));
  EXPECT_EQ(Snapshot(pixels), before);
  ASSERT_TRUE(Redo());
  EXPECT_EQ(rect, (TRectLTRB{32, 0, 96, 64}));
  EXPECT_EQ(Snapshot(pixels), after);
  ASSERT_TRUE(Undo());
  EXPECT_EQ(Snapshot(pixels), before);
}

TEST_F(UndoEx, BackupBlockIsTakenOnlyWhenRegistered) {
  const std::vector<uint32_t> before = Snapshot(*L(0).Pixels);
  std::unique_ptr<CBlockVMTC> backup = CBlockVMTC::CreateCopy(*L(0).Pixels);
  ASSERT_TRUE(backup);
  EXPECT_FALSE(undo.RegisterBackup(0, L(0).SerialId(), ukDensity, {0, 0, kW, kH}, backup));
  ASSERT_TRUE(backup);  // refused: still the caller's
  ASSERT_TRUE(undo.RegisterBackup(0, L(0).SerialId(), ukBackup, {0, 0, kW, kH}, backup));
  EXPECT_FALSE(backup);
  L(0).Pixels->Fill(0xFF00FF00);
  ASSERT_TRUE(Undo());
  EXPECT_EQ(Snapshot(*L(0).Pixels), before);
}

// The alpha bytes of a rect reaching past the block's top-left are those of
// the clipped rect, and they go back there.
TEST_F(UndoEx, AlphaRecordUndoesAndRedoesTheAlphaOfItsRect) {
  CBlockVMTC& pixels = *L(0).Pixels;
  const std::vector<uint32_t> before = Snapshot(pixels);
  ASSERT_TRUE(undo.SaveLayerRect(L(0), {-8, -4, 40, 20}, ukAlpha));
  EXPECT_EQ(undo.UndoList().Get(0)->Rect, (TRectXYWH{0, 0, 32, 16}));
  ASSERT_TRUE(pixels.SetAlphaRect({0, 0, 32, 16}, 0x33));
  const std::vector<uint32_t> after = Snapshot(pixels);

  ASSERT_TRUE(Undo());
  EXPECT_EQ(flags, 0x30);
  EXPECT_EQ(Snapshot(pixels), before);
  ASSERT_TRUE(Redo());
  EXPECT_EQ(Snapshot(pixels), after);
}

// Alpha records without memory: the registration warns as the other
// records do; a step that cannot keep the present alpha, or have the tile
// its bytes go back into, is refused with nothing changed.
TEST_F(UndoEx, AlphaRecordsWithoutMemory) {
  CBlockVMTC& pixels = *L(0).Pixels;
  pixels.Fill(0xFF102030);
  const std::vector<uint32_t> before = Snapshot(pixels);
  {
    ScopedMemoryLimits none({GetMemoryLimits().maxBlock, MemoryInUse()});
    EXPECT_FALSE(undo.SaveLayerRect(L(0), {0, 0, 32, 32}, ukAlpha));
  }
  EXPECT_EQ(host.messages.warnings, std::vector<std::string>{Text(TextId::UndoMemoryWarning)});
  EXPECT_EQ(undo.UndoCount(), 0);
  host.messages.warnings.clear();

  ASSERT_TRUE(undo.SaveLayerRect(L(0), {0, 0, 32, 32}, ukAlpha));
  ASSERT_TRUE(pixels.SetAlphaRect({0, 0, 32, 32}, 0x33));
  pixels.CompactTiles();  // a uniform tile whose alpha the undo changes
  const std::vector<uint32_t> after = Snapshot(pixels);
  const struct {
    const char* name;
    bool noMemoryAtAll;  // else no 4 KB block (a tile)
    const char* warning;
  } cases[] = {
      {"no memory for the present alpha", true, Text(TextId::UndoMemoryWarning)},
      {"no tile for the restore", false, Text(TextId::TileMemoryWarning)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    {
      // The saved bytes take 1 KB, a tile 4 KB.
      ScopedMemoryLimits limits(c.noMemoryAtAll ? MemoryLimits{GetMemoryLimits().maxBlock, MemoryInUse()}
                                                : MemoryLimits{2048, GetMemoryLimits().budget});
      EXPECT_FALSE(Undo());
    }
    EXPECT_TRUE(undo.LastStepRefused());
    EXPECT_EQ(host.messages.warnings, std::vector<std::string>{c.warning});
    EXPECT_EQ(Snapshot(pixels), after);
    EXPECT_EQ(undo.UndoCount(), 1);
    EXPECT_EQ(undo.RedoCount(), 0);
    host.messages.warnings.clear();
  }
  ASSERT_TRUE(Undo());
  EXPECT_EQ(Snapshot(pixels), before);
  ASSERT_TRUE(Redo());
  EXPECT_EQ(Snapshot(pixels), after);
}

TEST_F(UndoEx, LayerTransformsAreTheirOwnInverse) {
  for (uint8_t kind : {ukFlipH, ukFlipV, ukInvertColor, ukRotate180, ukInvertAlpha}) {
    CLayerData& layer = L(2);
    layer.WindowX = 10;  // a window narrower than the block
    layer.WindowWidth = 60;
    const std::vector<uint32_t> before = Snapshot(*layer.Pixels);
    ASSERT_TRUE(undo.SaveLayerRect(layer, {0, 0, kW, kH}, kind));
    ASSERT_TRUE(ApplyLayerTransform(layer, kind, *layer.Pixels, {0, 0, kW, kH}));
    const std::vector<uint32_t> after = Snapshot(*layer.Pixels);
    const int32_t windowAfter = layer.WindowX;
    EXPECT_NE(after, before) << int(kind);
    ASSERT_TRUE(Undo()) << int(kind);
    EXPECT_EQ(Snapshot(*layer.Pixels), before) << int(kind);
    EXPECT_EQ(layer.WindowX, 10);
    ASSERT_TRUE(Redo());
    EXPECT_EQ(Snapshot(*layer.Pixels), after) << int(kind);
    EXPECT_EQ(layer.WindowX, windowAfter);
    EXPECT_EQ(windowAfter, (kind == ukFlipH || kind == ukRotate180) ? 26 : 10);
    ASSERT_TRUE(Undo());
  }
  EXPECT_FALSE(ApplyLayerTransform(L(0), ukStroke, *L(0).Pixels, {0, 0, kW, kH}));
}

TEST_F(UndoEx, WholeImageFlipUndoesAndRedoesEveryLayer) {
  std::vector<std::vector<uint32_t>> before, after;
  for (int32_t i = 0; i < 3; ++i) before.push_back(Snapshot(*L(i).Pixels));
  ASSERT_TRUE(undo.SaveLayerRect(L(0), {0, 0, kW, kH}, ukImageFlipH));
  for (int32_t i = 0; i < 3; ++i) {
    ASSERT_TRUE(ApplyLayerTransform(L(i), ukImageFlipH, *L(i).Pixels, {0, 0, kW, kH}));
    after.push_back(Snapshot(*L(i).Pixels));
  }
  ASSERT_TRUE(Undo());
  EXPECT_EQ(flags, 0x1);
  for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(Snapshot(*L(i).Pixels), before[i]) << i;
  ASSERT_TRUE(Redo());
  for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(Snapshot(*L(i).Pixels), after[i]) << i;
}

// A transform of the visible layers names them: undo and redo leave the
// hidden layer alone.
TEST_F(UndoEx, VisibleLayersTransformUndoesOnlyTheLayersItTouched) {
  L(1).Visible = 0;
  std::vector<std::vector<uint32_t>> before;
  for (int32_t i = 0; i < 3; ++i) before.push_back(Snapshot(*L(i).Pixels));
  ASSERT_TRUE(undo.SaveLayersTransform(L(0), {0, 0, kW, kH}, ukImageRotate180,
                                       {L(0).SerialId(), L(2).SerialId()}));
  for (int32_t i : {0, 2})
    ASSERT_TRUE(ApplyLayerTransform(L(i), ukImageRotate180, *L(i).Pixels, {0, 0, kW, kH}));
  const std::vector<uint32_t> rotated2 = Snapshot(*L(2).Pixels);

  ASSERT_TRUE(Undo());
  for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(Snapshot(*L(i).Pixels), before[i]) << i;
  ASSERT_TRUE(Redo());
  EXPECT_EQ(Snapshot(*L(1).Pixels), before[1]);
  EXPECT_EQ(Snapshot(*L(2).Pixels), rotated2);

  // A named layer that is gone fails the step before anything turns.
  std::unique_ptr<CLayerData> gone = layers.ExtractLayer(2);
  EXPECT_FALSE(Undo());
  EXPECT_EQ(host.messages.warnings.back(), Text(TextId::UndoFailedWarning));
  EXPECT_EQ(Snapshot(*L(1).Pixels), before[1]);
  EXPECT_FALSE(undo.SaveLayersTransform(L(0), {0, 0, kW, kH}, ukFlipH, {}));
  // A transform of no layer has nothing to undo: no record.
  EXPECT_FALSE(undo.SaveLayersTransform(L(0), {0, 0, kW, kH}, ukImageFlipH, {}));
}

// ---- attributes ------------------------------------------------------------------------

TEST_F(UndoEx, AttributeKindsUndoAndRedo) {
  CMaskData& mask = *doc.masks.CurrentMask();
  mask.OffsetX = 3;
  L(1).Density = 128;
  L(1).Name = "下書き";
  struct Case {
    uint8_t kind;
    std::function<std::string()> read;
    std::function<bool()> change;  // registers, then changes
  };
  auto text = [](std::initializer_list<int64_t> v) {
    std::string s;
    for (int64_t x : v) s += std::to_string(x) + ",";
    return s;
  };
  CLayerData& l = L(1);
  const Case cases[] = {
      {ukBackgroundColor, [&] { return text({doc.background}); },
       [&] {
         if (!undo.SaveBackgroundColor(0xFF102030)) return false;
         doc.background = 0xFF102030;
         return true;
       }},
      {ukDensity, [&] { return text({l.Density}); },
       [&] {
         if (!undo.SaveLayerAttribute(l, 255, ukDensity, 0)) return false;
         l.Density = 255;
         return true;
       }},
      {ukGroupDensity, [&] { return text({l.Density}); },
       [&] {
         if (!undo.SaveLayerAttribute(l, 40, ukGroupDensity, 2)) return false;
         l.Density = 40;
         return true;
       }},
      {ukDither, [&] { return text({l.Dither, l.DitherDensity}); },
       [&] {
         if (!undo.SaveLayerAttribute(l, 1 + 256 * 77, ukDither, 0x1234)) return false;
         l.Dither = 1;
         l.DitherDensity = 77;
         return true;
       }},
      {ukBlendRow, [&] { return text({int64_t(l.BlendRow())}); },
       [&] { return undo.SaveLayerAttribute(l, 5, ukBlendRow, 0) && l.SetBlendRow(5); }},
      {ukVisible, [&] { return text({l.Visible}); },
       [&] {
         if (!undo.SaveLayerAttribute(l, 0, ukVisible, 0)) return false;
         l.Visible = 0;
         return true;
       }},
      {ukOffsetLayer, [&] { return text({l.WindowX, l.WindowY}); },
       [&] {
         const int32_t x = l.WindowX, y = l.WindowY;
         l.WindowX = 7;
         l.WindowY = -5;
         return undo.SaveLayerAttribute(l, x, ukOffsetLayer, y);
       }},
      {ukOffsetLayerAndMask,
       [&] { return text({l.WindowX, l.WindowY, mask.OffsetX, mask.OffsetY}); },
       [&] {
         if (!undo.SaveLayerAttribute(l, 6, ukOffsetLayerAndMask, -2)) return false;
         l.WindowX -= 6;
         l.WindowY += 2;
         mask.OffsetX -= 6;
         mask.OffsetY += 2;
         return true;
       }},
      {ukRenameLayer, [&] { return l.Name; },
       [&] {
         if (!undo.SaveLayerName(l, l.Name, "背景")) return false;
         l.Name = "背景";
         return true;
       }},
      {ukProtectAlpha, [&] { return text({l.ProtectAlpha}); },
       [&] {
         if (!undo.SaveLayerAttribute(l, 1, ukProtectAlpha, 0)) return false;
         l.ProtectAlpha = 1;
         return true;
       }},
  };
  for (const Case& c : cases) {
    const std::string before = c.read();
    ASSERT_TRUE(c.change()) << int(c.kind);
    const std::string after = c.read();
    ASSERT_NE(before, after) << int(c.kind);
    EXPECT_EQ(undo.UndoList().Get(0)->Kind, c.kind);
    for (int32_t round = 0; round < 2; ++round) {
      ASSERT_TRUE(Undo()) << int(c.kind);
      EXPECT_EQ(c.read(), before) << int(c.kind);
      EXPECT_EQ(flags, UndoKindFlags(c.kind));
      EXPECT_EQ(index, c.kind == ukBackgroundColor ? 0 : 1);
      EXPECT_EQ(rect, (TRectLTRB{0, 0, kW, kH}));
      EXPECT_EQ(undo.RedoList().Get(0)->Undone, 1);
      ASSERT_TRUE(Redo()) << int(c.kind);
      EXPECT_EQ(c.read(), after) << int(c.kind);
      EXPECT_EQ(undo.UndoList().Get(0)->Undone, 0);
    }
  }
  EXPECT_EQ(doc.thumbnailsRenewed, 4);
  EXPECT_TRUE(host.messages.warnings.empty());
  // Kinds outside 17..26 are no attributes; the colour and the name have
  // their own registrations.
  EXPECT_FALSE(undo.SaveLayerAttribute(l, 1, ukStroke, 0));
  EXPECT_FALSE(undo.SaveLayerAttribute(l, 1, ukNewLayer, 0));
  EXPECT_FALSE(undo.SaveLayerAttribute(l, 1, ukBackgroundColor, 0));
  EXPECT_FALSE(undo.SaveLayerAttribute(l, 1, ukRenameLayer, 0));
}

TEST_F(UndoEx, DensityRoundTrip) {
  L(0).Density = 128;
  ASSERT_TRUE(undo.SaveLayerAttribute(L(0), 255, ukDensity, 0));
  L(0).Density = 255;
  ASSERT_TRUE(Undo());
  EXPECT_EQ(L(0).Density, 128);
  ASSERT_TRUE(Redo());
  EXPECT_EQ(L(0).Density, 255);
  ASSERT_TRUE(Undo());
  EXPECT_EQ(L(0).Density, 128);
}

// Serial ids come from a counter that is never reset; the record keeps them
// whole, so a layer and a mask made after 65,536 others still undo.
TEST_F(UndoEx, OffsetWithMaskUndoesAfterSixtyFiveThousandLayerObjects) {
  while (CLayerData(0).SerialId() <= 65536 + 5) {
  }
  while (CMaskData(0).SerialId() <= 65536 + 5) {
  }
  const int32_t at = layers.AddLayer(kW, kH, 3, false, 255, 1);
  ASSERT_EQ(at, 3);
  CLayerData& layer = L(at);
  ASSERT_GT(layer.SerialId(), 65536);
  const int32_t m = doc.masks.NewMask(1);
  ASSERT_GE(m, 0);
  doc.masks.SetCurrent(m);
  CMaskData& mask = *doc.masks.CurrentMask();
  ASSERT_GT(mask.SerialId(), 65536);

  ASSERT_TRUE(undo.SaveLayerAttribute(layer, 4, ukOffsetLayerAndMask, 9));
  layer.WindowX -= 4;
  layer.WindowY -= 9;
  mask.OffsetX -= 4;
  mask.OffsetY -= 9;
  ASSERT_TRUE(Undo());
  EXPECT_EQ(index, 3);
  EXPECT_EQ(layer.WindowX, 0);
  EXPECT_EQ(layer.WindowY, 0);
  EXPECT_EQ(mask.OffsetX, 0);
  EXPECT_EQ(mask.OffsetY, 0);
  ASSERT_TRUE(Redo());
  EXPECT_EQ(layer.WindowX, -4);
  EXPECT_EQ(mask.OffsetY, -9);
  EXPECT_TRUE(host.messages.warnings.empty());
}

// A failed undo warns and clears both lists; a failed redo is silent and
// clears nothing.
TEST_F(UndoEx, FailedUndoClearsAllFailedRedoNothing) {
  ASSERT_TRUE(undo.SaveLayerAttribute(L(0), 200, ukDensity, 0));
  ASSERT_TRUE(undo.SaveLayerAttribute(L(0), 4, ukOffsetLayerAndMask, 4));
  ASSERT_TRUE(undo.SaveLayerAttribute(L(0), 100, ukDensity, 0));
  ASSERT_TRUE(Undo());
  ASSERT_TRUE(Undo());  // the offset, now the newest on the redo list
  ASSERT_EQ(undo.RedoCount(), 2);
  // The mask at that position is replaced without a record.
  std::unique_ptr<CMaskData> old = doc.masks.ReplaceMask(0, std::make_unique<CMaskData>(0));
  ASSERT_TRUE(old);
  EXPECT_FALSE(Redo());
  EXPECT_TRUE(host.messages.warnings.empty());
  EXPECT_EQ(undo.UndoCount(), 1);
  EXPECT_EQ(undo.RedoCount(), 1);  // only the failed record is gone
  ASSERT_TRUE(Redo());
  EXPECT_EQ(L(0).Density, 100);

  ASSERT_TRUE(undo.SaveLayerAttribute(L(0), 4, ukOffsetLayerAndMask, 4));
  doc.masks.ReplaceMask(0, std::move(old));
  EXPECT_FALSE(Undo());
  ASSERT_EQ(host.messages.warnings.size(), 1u);
  EXPECT_EQ(host.messages.warnings[0], Text(TextId::UndoFailedWarning));
  EXPECT_EQ(undo.UndoCount(), 0);
  EXPECT_EQ(undo.RedoCount(), 0);
}

// A record whose layer was deleted without a record of its own is dropped at
// its turn, silently; the records below it still undo.
TEST_F(UndoEx, RecordOfADeletedLayerIsDroppedSilently) {
  ASSERT_TRUE(undo.SaveLayerAttribute(L(0), 9, ukDensity, 0));
  L(0).Density = 9;
  ASSERT_TRUE(undo.SaveLayerRect(L(2), {0, 0, 10, 10}, ukStroke));
  ASSERT_TRUE(layers.Delete(2));
  EXPECT_FALSE(Undo());
  EXPECT_TRUE(host.messages.warnings.empty());
  EXPECT_EQ(undo.UndoCount(), 1);
  ASSERT_TRUE(Undo());
  EXPECT_EQ(L(0).Density, 255);
  EXPECT_FALSE(Undo());  // empty
}

// ---- layer list and mask records -------------------------------------------------------

TEST_F(UndoEx, VisibilityRecordsExchangeTheFlags) {
  ASSERT_TRUE(undo.RegisterVisibility(ukShowOnlyLayer, 1, 0, 0));
  ASSERT_TRUE(layers.ShowOnly(1));
  ASSERT_TRUE(Undo());
  EXPECT_EQ(flags, 0x21);
  EXPECT_EQ(index, 1);
  for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(L(i).Visible, 1) << i;
  ASSERT_TRUE(Redo());
  EXPECT_EQ(L(0).Visible, 0);
  EXPECT_EQ(L(1).Visible, 1);
  EXPECT_EQ(L(2).Visible, 0);
  EXPECT_FALSE(undo.RegisterVisibility(ukDensity, 1, 0, 0));
  EXPECT_FALSE(undo.RegisterVisibility(ukShowOnlyLayer, 7, 0, 0));
}

// The stored count of a visibility record is bounded by the layers there
// now: a layer removed without a record does not send it past the list.
TEST_F(UndoEx, VisibilityRecordIsBoundedByTheCurrentLayerCount) {
  ASSERT_TRUE(undo.RegisterVisibility(ukInvertLayersVisibility, 0, 0, 0));
  ASSERT_TRUE(layers.InvertVisibility());
  std::unique_ptr<CLayerData> removed = layers.ExtractLayer(2);
  ASSERT_TRUE(Undo());
  EXPECT_EQ(L(0).Visible, 1);
  EXPECT_EQ(L(1).Visible, 1);
  EXPECT_EQ(layers.Count(), 2);
}

TEST_F(UndoEx, ListRecordsGoThroughTheDocument) {
  auto wrong = ListRecord(ukDensity, 1);
  EXPECT_FALSE(undo.Register(wrong));
  EXPECT_TRUE(wrong);
  auto mismatched = ListRecord(ukNewMask, 1);  // class 5 record of a mask kind
  EXPECT_FALSE(undo.Register(mismatched));

  // A deleted layer held by its record; trimming and clearing free it.
  auto record = ListRecord(ukDeleteLayer, 1);
  record->LayerSerial = L(2).SerialId();
  static_cast<StandIn&>(*record).Held = layers.ExtractLayer(2);
  const int64_t held = record->HeldBytes();
  EXPECT_GT(held, 0);
  ASSERT_TRUE(undo.Register(record));
  EXPECT_FALSE(record);
  EXPECT_EQ(undo.ByteSize(), held);

  ASSERT_TRUE(Undo());  // the layer serial is not in the document: list records still run
  EXPECT_EQ(doc.applied, (std::vector<uint8_t>{ukDeleteLayer}));
  EXPECT_EQ(index, 0);
  EXPECT_EQ(rect, (TRectLTRB{1, 2, 4, 6}));
  EXPECT_EQ(flags, 0x11);
  ASSERT_EQ(undo.RedoCount(), 1);
  EXPECT_EQ(undo.RedoList().Get(0)->Undone, 1);  // flipped by the document
  ASSERT_TRUE(Redo());

  doc.listResult = false;
  EXPECT_FALSE(Undo());
  EXPECT_EQ(host.messages.warnings.back(), Text(TextId::UndoFailedWarning));
  EXPECT_EQ(undo.UndoCount(), 0);
}

TEST_F(UndoEx, MaskRecordsGoThroughTheDocument) {
  std::unique_ptr<CUndoData> record = std::make_unique<StandIn>(ukSelectMask);
  record->SetValues(1, L(1).SerialId(), 0, 0, 0, 0, ukSelectMask, ucMask);
  ASSERT_TRUE(undo.Register(record));
  ASSERT_TRUE(Undo());
  EXPECT_EQ(index, 1);
  EXPECT_EQ(rect, (TRectLTRB{0, 0, kW, kH}));
  EXPECT_EQ(undo.RedoList().Get(0)->Undone, 1);  // the manager flips it
  ASSERT_TRUE(Redo());
  EXPECT_EQ(undo.UndoList().Get(0)->Undone, 0);

  // Its layer gone: dropped without a message.
  ASSERT_TRUE(layers.Delete(1));
  EXPECT_FALSE(Undo());
  EXPECT_TRUE(host.messages.warnings.empty());
  EXPECT_EQ(doc.applied.size(), 2u);
}

TEST_F(UndoEx, EventStepFollowsTheRecordAcrossTheLists) {
  ASSERT_TRUE(undo.SaveLayerRect(L(0), {0, 0, 8, 8}, ukStroke));
  CUndoData* newest = nullptr;
  ASSERT_TRUE(undo.PeekUndo(newest));
  newest->EventStep = 5;
  ASSERT_TRUE(undo.SaveLayerRect(L(0), {0, 0, 8, 8}, ukAlpha));
  ASSERT_TRUE(undo.PeekUndo(newest));
  newest->EventStep = 6;
  ASSERT_TRUE(undo.SaveLayerAttribute(L(0), 3, ukDensity, 0));
  ASSERT_TRUE(undo.PeekUndo(newest));
  newest->EventStep = 7;
  for (int64_t step = 7; step >= 5; --step) {
    ASSERT_TRUE(Undo());
    ASSERT_TRUE(undo.PeekRedo(newest));
    EXPECT_EQ(newest->EventStep, step);
  }
  for (int64_t step = 5; step <= 7; ++step) {
    ASSERT_TRUE(Redo());
    ASSERT_TRUE(undo.PeekUndo(newest));
    EXPECT_EQ(newest->EventStep, step);
  }
}

TEST_F(UndoEx, UndoMaxComesFromTheSettings) {
  EXPECT_EQ(UndoMaxSetting(), 8);
  host.settings.WriteInt("config", "undoMax", 20);
  EXPECT_EQ(UndoMaxSetting(), 20);
  host.settings.WriteInt("config", "undoMax", -4);
  EXPECT_EQ(UndoMaxSetting(), 0);
}

}  // namespace
