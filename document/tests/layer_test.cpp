/*
 * Checks how a layer sets up, copies, draws and undoes its pixels, together with the window that
 * marks the canvas inside its pixel block, its thumbnail and its blend row. Each test declares a
 * fake host first, so the host outlives the layers that follow it. A layer is constructed and then
 * given pixels by Init or InitCopyOf; the checks read back pixels, sizes and return values. Two
 * tests also go through the layer manager, to see a refused layer and undo records released for
 * its layers.
 */
#include <gtest/gtest.h>

#include "document/layer.h"
#include "document/layercomposite.h"
#include "document/layermngr.h"
#include "raster/blendmodes.h"
#include "testing/raster/fake_host.h"

using namespace kp;

// Reads the last pixel of a block with no allocated tiles, so the expected colour comes from the
// fill value. That fill depends on the blend row, while its alpha is 0 in all four cases.
TEST(Layer, InitMakesATransparentNeutralLayer) {
  fakes::ScopedFakeHost host;
  struct Case {
    uint32_t row;
    uint32_t colour;
  } cases[] = {{0, 0x00FFFFFF}, {1, 0x00000000}, {3, 0x00FFFFFF}, {5, 0x007F7F7F}};
  for (const Case& c : cases) {
    CLayerData layer(0);
    EXPECT_FALSE(layer.Visible);
    ASSERT_TRUE(layer.Init(100, 50, c.row));
    EXPECT_EQ(layer.Pixels->GetPixel(99, 49), c.colour);
    EXPECT_EQ(layer.Pixels->AllocatedTileCount(), 0);
    EXPECT_TRUE(layer.Visible);
    EXPECT_EQ(layer.Density, 255);
    EXPECT_EQ(RowIndex(layer.BlendRow()), static_cast<int32_t>(c.row));
    EXPECT_EQ(layer.WindowWidth, 100);
    // The thumbnail box is fitted to the window: 48 × 24.
    ASSERT_TRUE(layer.Thumbnail);
    EXPECT_EQ(layer.Thumbnail->Width, 48);
    EXPECT_EQ(layer.Thumbnail->Height, 24);
  }
}

TEST(Layer, SerialIdsComeFromOneCounter) {
  fakes::ScopedFakeHost host;
  CLayerData a(0), b(0);
  EXPECT_EQ(b.SerialId(), a.SerialId() + 1);
  // Asking for an id uses one up, so the layer constructed next gets next + 1. Construction alone
  // takes an id; Init isn't needed.
  const int32_t next = NextLayerSerialId();
  CLayerData c(3);
  EXPECT_EQ(c.SerialId(), next + 1);
}

// Blend rows come from files, the clipboard and replayed packets: a row
// outside the 22 rows of the blend table is refused everywhere, so that no
// lookup indexed by it leaves the tables.
TEST(Layer, BlendRowOutsideTheTableIsRefused) {
  fakes::ScopedFakeHost host;
  CLayerData layer(0);
  // Row 22 is one past the end. The failed Init leaves no pixels behind, and the same object can
  // still be initialised with row 21, the last valid one.
  EXPECT_FALSE(layer.Init(10, 10, 22));
  EXPECT_FALSE(layer.Pixels);
  EXPECT_FALSE(layer.Visible);
  ASSERT_TRUE(layer.Init(10, 10, 21));
  // The large values catch narrowing or sign errors: 0xFFFFFFFF read as a signed int is −1 and
  // would pass a check of the upper bound alone. A refused row must leave the current one in
  // place.
  for (uint32_t bad : {22u, 0x83u, 255u, 0xFFFFFFFFu}) {
    EXPECT_FALSE(layer.SetBlendRow(bad)) << bad;
    EXPECT_EQ(layer.BlendRow(), TBlendRow::brPinlight);
  }
  EXPECT_TRUE(layer.SetBlendRow(2));
  EXPECT_EQ(layer.BlendRow(), TBlendRow::brSubtract);

  CLayerMngr layers;
  layers.SetCanvasSize(10, 10);
  EXPECT_EQ(layers.NewLayer(0, 10, 10, 22, false, 255, 1), -1);
  EXPECT_EQ(layers.Count(), 0);
  ASSERT_EQ(host.messages.warnings.size(), 1u);
  EXPECT_EQ(host.messages.warnings[0], "レイヤの初期化に失敗しました!");
}

TEST(Layer, ThumbnailBoxFollowsTheWindowAspect) {
  fakes::ScopedFakeHost host;
  struct Case {
    // The longer window side fills the box and the other is scaled: 200 × 100 in 64 × 64 gives 64
    // × 32. For 1 × 1000 the width would be 0.064, so it is held at 1.
    int32_t windowW, windowH, boxW, boxH, w, h;
  } cases[] = {
      {200, 100, 64, 64, 64, 32},
      {1, 1000, 64, 64, 1, 64},
      {1000, 1, 64, 64, 64, 1},
      {300, 200, 48, 48, 48, 32},
  };
  for (const Case& c : cases) {
    CLayerData layer(0);
    ASSERT_TRUE(layer.Init(c.windowW, c.windowH, 3));
    ASSERT_TRUE(layer.ResizeThumbnailTo(c.boxW, c.boxH));
    EXPECT_EQ(layer.Thumbnail->Width, c.w) << c.windowW << "x" << c.windowH;
    EXPECT_EQ(layer.Thumbnail->Height, c.h) << c.windowW << "x" << c.windowH;
    EXPECT_EQ(layer.Thumbnail->GetPixel(0, 0), 0x00FFFFFFu);
  }
}

TEST(Layer, ThumbnailRendersTheCanvasWindow) {
  fakes::ScopedFakeHost host;
  CLayerData layer(0);
  layer.ThumbEdge = 16;
  ASSERT_TRUE(layer.Init(64, 64, 3));
  // A block of 64 × 64 whose canvas is its right half: the thumbnail shows
  // only that half.
  layer.WindowX = 32;
  layer.WindowWidth = 32;
  // The rectangle here is x, y, width, height, unlike TRectLTRB: it covers x from 32 to 63 over
  // the full height.
  layer.Pixels->SetBitsRect({32, 0, 32, 64}, 0xFFFFFFFF, 0xFF102030);
  // The size must be refitted after the window changes: 32 × 64 in an edge of 16 gives 8 × 16.
  // UpdateThumbnail then renders the pixels.
  ASSERT_TRUE(layer.ResizeThumbnail());
  EXPECT_EQ(layer.Thumbnail->Width, 8);
  EXPECT_EQ(layer.Thumbnail->Height, 16);
  layer.UpdateThumbnail();
  EXPECT_EQ(layer.Thumbnail->GetPixel(0, 0), 0xFF102030u);
  EXPECT_EQ(layer.Thumbnail->GetPixel(7, 15), 0xFF102030u);
  layer.ClearThumbnail(false);
  EXPECT_EQ(layer.Thumbnail->GetPixel(3, 3), 0xFFFFFFFFu);
  ASSERT_TRUE(layer.SetBlendRow(1));
  layer.ClearThumbnail(true);
  EXPECT_EQ(layer.Thumbnail->GetPixel(3, 3), 0x00000000u);
}

TEST(Layer, WindowChecksAndContentOffset) {
  fakes::ScopedFakeHost host;
  CLayerData layer(0);
  ASSERT_TRUE(layer.Init(40, 30, 3));
  EXPECT_TRUE(layer.CheckWindow(false));
  EXPECT_FALSE(layer.ExceedsCanvas());
  // Moving the content right by 5 moves the window origin to −5: outside.
  EXPECT_FALSE(layer.OffsetContent(5, -2));
  EXPECT_EQ(layer.WindowX, -5);
  EXPECT_EQ(layer.WindowY, 2);
  TRectLTRB bounds;
  // Bounds are the block seen from the canvas: left is 0 − (−5) = 5 and right is 5 + 40 = 45; top
  // is −2 and bottom −2 + 30 = 28.
  layer.BlockBounds(bounds);
  EXPECT_EQ(bounds, (TRectLTRB{5, -2, 45, 28}));
  // The result reports the window as it was found, even though the call resets the origin. A
  // second check is needed to see that it is now valid.
  EXPECT_FALSE(layer.CheckWindow(true));
  EXPECT_EQ(layer.WindowX, 0);
  EXPECT_EQ(layer.WindowY, 0);
  EXPECT_TRUE(layer.CheckWindow(false));
}

TEST(Layer, ResizedCopyCarriesPixelsAndWindow) {
  fakes::ScopedFakeHost host;
  CLayerData layer(4);
  ASSERT_TRUE(layer.Init(40, 30, 0));
  layer.Density = 100;
  layer.Name = "下地";
  layer.Pixels->SetPixel(1, 2, 0xFF123456);
  std::unique_ptr<CLayerData> copy = layer.CreateResizedCopy({70, 50}, {20, 10});
  ASSERT_TRUE(copy);
  EXPECT_NE(copy->SerialId(), layer.SerialId());
  EXPECT_EQ(copy->Index(), 4);
  EXPECT_EQ(copy->BlockSize(), (TRasterSize{70, 50}));
  EXPECT_EQ(copy->WindowX, 20);
  EXPECT_EQ(copy->WindowY, 10);
  EXPECT_EQ(copy->WindowWidth, 40);
  // Pixel (1, 2) moves by the offset (20, 10) to (21, 12). The window origin moves equally, so the
  // canvas still shows the same content.
  EXPECT_EQ(copy->Pixels->GetPixel(21, 12), 0xFF123456u);
  EXPECT_EQ(copy->Pixels->GetPixel(0, 0), 0x00FFFFFFu);  // the row's neutral fill
  // Init's attributes: callers copy what they need.
  EXPECT_EQ(copy->Density, 255);
  EXPECT_TRUE(copy->Name.empty());
  EXPECT_TRUE(copy->ExceedsCanvas());
}

TEST(Layer, CopiesAndAttributes) {
  fakes::ScopedFakeHost host;
  CLayerData a(0);
  ASSERT_TRUE(a.Init(33, 33, 7));
  a.Pixels->SetPixel(32, 32, 0xFF00FF00);
  a.Name = "線画";
  a.Density = 77;
  a.Dither = 1;
  a.DitherDensity = 12;
  a.ProtectAlpha = 1;
  a.SetLinkLevel(3);
  a.WindowX = 1;
  CLayerData b(1);
  ASSERT_TRUE(b.InitCopyOf(a));
  EXPECT_EQ(b.Pixels->GetPixel(32, 32), 0xFF00FF00u);
  EXPECT_EQ(b.Name, "線画");
  EXPECT_EQ(b.Density, 77);
  EXPECT_EQ(b.Dither, 1);
  EXPECT_EQ(b.DitherDensity, 12);
  EXPECT_EQ(b.ProtectAlpha, 1);
  EXPECT_EQ(b.LinkLevel(), 3);
  EXPECT_EQ(b.BlendRow(), TBlendRow::brSoftlight);
  EXPECT_EQ(b.WindowX, 1);
  // Index and serial id belong to the receiving layer and aren't copied.
  EXPECT_EQ(b.Index(), 1);
  EXPECT_NE(b.SerialId(), a.SerialId());

  // Link levels are clamped to 0..250: 400 becomes 250, and 250 − 300 becomes 0 rather than
  // wrapping.
  b.SetLinkLevel(400);
  EXPECT_EQ(b.LinkLevel(), 250);
  b.AddLinkLevel(-300);
  EXPECT_EQ(b.LinkLevel(), 0);

  const TLayerBlendParams p = a.Params();
  EXPECT_EQ(p.Density, 77);
  EXPECT_EQ(p.BlendRow, TBlendRow::brSoftlight);
  EXPECT_TRUE(p.Dither);
  EXPECT_EQ(p.DitherDensity, 12);
}

TEST(Layer, AlphaOperationsAndPixelExchange) {
  fakes::ScopedFakeHost host;
  CLayerData layer(0);
  ASSERT_TRUE(layer.Init(64, 64, 3));
  layer.SetAlpha(0x40);
  EXPECT_EQ(layer.Pixels->GetPixel(10, 10), 0x40FFFFFFu);
  // Alpha 0x40 is 64, and 255 − 64 = 191 = 0xBF. Neither operation allocates tiles on an untouched
  // block.
  layer.InvertAlpha();
  EXPECT_EQ(layer.Pixels->GetPixel(63, 63), 0xBFFFFFFFu);
  EXPECT_EQ(layer.Pixels->AllocatedTileCount(), 0);
  layer.Pixels->SetPixel(0, 0, 0xFF000000);
  // One written pixel allocates a whole tile: 32 × 32 pixels of 4 bytes are 4096.
  EXPECT_EQ(layer.MemoryBytes(), 4096 + layer.Pixels->BookkeepingBytes() + layer.Thumbnail->ByteSize());

  auto other = std::make_unique<CBlockVMTC>(8, 8);
  // Ownership passes both ways: the layer takes the new block and the caller receives the old one.
  std::unique_ptr<CBlockVMTC> old = layer.ExchangePixels(std::move(other));
  ASSERT_TRUE(old);
  EXPECT_EQ(old->Width(), 64);
  EXPECT_EQ(layer.BlockSize(), (TRasterSize{8, 8}));

  TMTC flat(8, 8);
  flat.Fill(0);
  EXPECT_TRUE(layer.DrawTo(flat));
  EXPECT_EQ(flat.GetPixel(7, 7), 0x00FFFFFFu);
}

TEST(Layer, OwnUndoOfPixels) {
  fakes::ScopedFakeHost host;
  CLayerData plain(0);
  EXPECT_FALSE(plain.HasOwnUndo());
  ASSERT_TRUE(plain.Init(64, 64, 3));
  EXPECT_FALSE(plain.SaveOwnUndo());
  TRectLTRB rect;
  EXPECT_FALSE(plain.UndoOwn(nullptr, rect));
  EXPECT_EQ(plain.OwnUndoBytes(), 0);

  CLayerData layer(0, true);
  ASSERT_TRUE(layer.HasOwnUndo());
  ASSERT_TRUE(layer.Init(64, 64, 3));
  layer.Pixels->SetPixel(40, 5, 0xFF0000FF);
  // The save must come before the change it is to undo. A rectangle of one pixel still saves its
  // whole tile.
  ASSERT_TRUE(layer.SaveOwnUndoRect({40, 5, 1, 1}));
  EXPECT_TRUE(layer.CanUndoOwn());
  EXPECT_GT(layer.OwnUndoBytes(), 0);
  layer.Pixels->SetPixel(40, 5, 0xFF00FF00);

  // A copy takes copies of the records.
  CLayerData copy(1, true);
  ASSERT_TRUE(copy.InitCopyOf(layer));
  EXPECT_TRUE(copy.CanUndoOwn());

  TMTC target(64, 64);
  target.Fill(0);
  ASSERT_TRUE(layer.UndoOwn(&target, rect));
  // Pixel (40, 5) lies in tile column 1, row 0, hence x 32..64 and y 0..32. Only that area is
  // written to the target, so (0, 0) keeps its 0.
  EXPECT_EQ(rect, (TRectLTRB{32, 0, 64, 32})) << "the saved tile";
  EXPECT_EQ(layer.Pixels->GetPixel(40, 5), 0xFF0000FFu);
  EXPECT_EQ(target.GetPixel(40, 5), 0xFF0000FFu);
  EXPECT_EQ(target.GetPixel(0, 0), 0u);
  EXPECT_TRUE(layer.CanRedoOwn());
  EXPECT_FALSE(layer.CanUndoOwn());

  // The copy can still undo after the source has used its own record, so the two histories are
  // independent.
  ASSERT_TRUE(copy.UndoOwn(nullptr, rect));
  EXPECT_EQ(copy.Pixels->GetPixel(40, 5), 0xFF0000FFu);

  // Release drops the records but keeps undo enabled, whereas FreeOwnUndo below removes it from
  // the layer altogether.
  layer.Release();
  EXPECT_FALSE(layer.CanRedoOwn());
  EXPECT_TRUE(layer.HasOwnUndo());

  CLayerMngr layers;
  layers.SetCanvasSize(8, 8);
  ASSERT_EQ(layers.AddLayer(8, 8, 3, true, 255, 1), 0);
  layers.Layer(0)->Pixels->SetPixel(1, 1, 0xFF000000);
  ASSERT_TRUE(layers.Layer(0)->SaveOwnUndo());
  EXPECT_GT(layers.OwnUndoBytes(), 0);
  layers.FreeOwnUndo();
  EXPECT_FALSE(layers.Layer(0)->HasOwnUndo());
  EXPECT_EQ(layers.OwnUndoBytes(), 0);
}
