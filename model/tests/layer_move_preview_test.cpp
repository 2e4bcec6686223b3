// The layer move's preview: the moving layers shift by the delta, the
// canvas shows them where a full composition would (with the cache of the
// layers below or without one), and Restore puts them back.
#include "model/tools/layer_move_preview.h"

#include <gtest/gtest.h>

#include <memory>

#include "document/document_builder.h"
#include "document/document_picture.h"
#include "document/document_work.h"
#include "document/flow_image.h"
#include "document/layer.h"
#include "document/paper_state.h"
#include "raster/blendmodes.h"
#include "raster/dib.h"
#include "testing/document/paper_fixture.h"
#include "testing/raster/image_hash.h"

namespace kp::testing {
namespace {

class LayerMovePreview : public PaperTest {
 protected:
  void SetUp() override {
    NewDocument(64, 64);
    paperView.SetClientSize(64, 64);
    for (int32_t i = 1; i <= 2; ++i)
      ASSERT_EQ(IDocumentBuilder::Of(*paper).InsertCanvasLayer(i, RowIndex(TBlendRow::brStandard),
                                                               255, true),
                i);
    Fill(0, 0xFF3060C0, 0xFFE0D040);
    Fill(1, 0x8020A060, 0x00000000);
    Fill(2, 0x40C0C0C0, 0x00000000);
    IDocumentPicture::Of(*paper).CompositeAll(false);
  }
  void TearDown() override {
    flow.reset();
    paper.reset();
  }
  void Fill(int32_t index, uint32_t a, uint32_t b) {
    CLayerData& layer = *TPaperState::Of(*paper).LayerAt(index);
    const TRasterSize size = layer.BlockSize();
    TMTC cells(size.Width, size.Height);
    for (int32_t y = 0; y < size.Height; ++y)
      for (int32_t x = 0; x < size.Width; ++x)
        *PixelAddress32(cells, x, y) = ((x / 8 + y / 8 + index) & 1) ? a : b;
    layer.Pixels->CopyFromTMTCRect(cells, {0, 0}, {0, 0, size.Width, size.Height}, 255);
  }
  TPoint Offset(int32_t index) const {
    const CLayerData& layer = *TPaperState::Of(*paper).LayerAt(index);
    return {layer.WindowX, layer.WindowY};
  }
  uint64_t LayersHash() const {
    uint64_t h = 0;
    for (int32_t i = 0; i < TPaperState::Of(*paper).LayerCount(); ++i) {
      const CLayerData& layer = *TPaperState::Of(*paper).LayerAt(i);
      TMTC image(layer.BlockSize().Width, layer.BlockSize().Height);
      layer.DrawTo(image);
      h = h * 31 + kp::test::ImageHash(image);
    }
    return h;
  }
  uint64_t CanvasHash() const { return kp::test::ImageHash(TPaperState::Of(*paper).CanvasImage()); }
};

TEST_F(LayerMovePreview, ShowsWhatAFullCompositionShowsAndRestores) {
  struct TCase {
    int32_t current;
    bool cached;  // layers below the current one are composed once
  };
  for (const TCase c : {TCase{0, false}, TCase{1, true}, TCase{2, true}}) {
    SCOPED_TRACE(c.current);
    ASSERT_TRUE(IDocumentWork::Of(*paper).MakeLayerCurrent(flow.get(), c.current));
    IDocumentPicture::Of(*paper).CompositeAll(false);
    const uint64_t before = CanvasHash();
    const uint64_t pixels = LayersHash();
    const TPoint saved = Offset(c.current);
    TLayerMovePreview preview(*paper);
    preview.Prepare();
    EXPECT_TRUE(preview.Active());
    EXPECT_EQ(preview.Cached(), c.cached);
    TRectXYWH changed{};
    for (const TPoint delta : {TPoint{5, 3}, TPoint{-9, 12}}) {
      ASSERT_TRUE(preview.Show(delta, changed));
      EXPECT_GT(changed.w, 0);
      EXPECT_EQ(Offset(c.current), (TPoint{saved.x - delta.x, saved.y - delta.y}));
      const uint64_t shown = CanvasHash();
      IDocumentPicture::Of(*paper).CompositeAll(false);
      EXPECT_EQ(shown, CanvasHash());
    }
    // The same delta again shows nothing new.
    EXPECT_FALSE(preview.Show({-9, 12}, changed));
    EXPECT_TRUE(preview.Restore());
    EXPECT_FALSE(preview.Active());
    EXPECT_EQ(Offset(c.current), saved);
    // The preview moved windows only: no layer's pixels changed.
    EXPECT_EQ(LayersHash(), pixels);
    // And the canvas composed again is the one before the preview.
    IDocumentPicture::Of(*paper).CompositeAll(false);
    EXPECT_EQ(CanvasHash(), before);
    EXPECT_FALSE(preview.Restore());
  }
}

// The cache of the layers below starts from the canvas's pixels, as a full
// composition does: over the background colour the canvas keeps the alpha
// it had (here from a composition with the background hidden), and a
// cache that did not would leave its own unset bytes in the canvas, for
// every later composition to keep.
TEST_F(LayerMovePreview, TheCachedPreviewLeavesTheCanvasAFullCompositionMakes) {
  struct TCase {
    const char* name;
    bool transparentFirst;  // composed with the background hidden before
    bool overColour;        // the preview runs over the background colour
  };
  for (const TCase c : {TCase{"colour", false, true}, TCase{"colour after hidden", true, true},
                        TCase{"hidden", false, false}}) {
    SCOPED_TRACE(c.name);
    if (c.transparentFirst) {
      TPaperState::Of(*paper).ShowBackgroundColor = 0;
      IDocumentPicture::Of(*paper).CompositeAll(false);
    }
    TPaperState::Of(*paper).ShowBackgroundColor = c.overColour ? 1 : 0;
    ASSERT_TRUE(IDocumentWork::Of(*paper).MakeLayerCurrent(flow.get(), 1));
    IDocumentPicture::Of(*paper).CompositeAll(false);
    const uint64_t before = CanvasHash();
    TLayerMovePreview preview(*paper);
    preview.Prepare();
    ASSERT_TRUE(preview.Cached());
    TRectXYWH changed{};
    ASSERT_TRUE(preview.Show({7, -4}, changed));
    const uint64_t shown = CanvasHash();
    // Put back and composed again: the canvas before the preview.
    ASSERT_TRUE(preview.Restore());
    IDocumentPicture::Of(*paper).CompositeAll(false);
    EXPECT_EQ(CanvasHash(), before);
    // The layer moved by hand and the canvas composed again from there:
    // what the preview showed.
    CLayerData& layer = *TPaperState::Of(*paper).LayerAt(1);
    const TPoint saved{layer.WindowX, layer.WindowY};
    layer.WindowX = saved.x - 7;
    layer.WindowY = saved.y + 4;
    IDocumentPicture::Of(*paper).CompositeAll(false);
    EXPECT_EQ(CanvasHash(), shown);
    layer.WindowX = saved.x;
    layer.WindowY = saved.y;
    IDocumentPicture::Of(*paper).CompositeAll(false);
  }
}

// The view scrolls while the layer moves (the drag's autoscroll) beyond
// the part of the canvas the cache was made for: what it shows then is
// composed as the whole canvas would be, not left as it was at the press.
TEST_F(LayerMovePreview, AViewScrolledBeyondTheCacheShowsTheMovedLayerThere) {
  paperView.SetClientSize(24, 24);
  ASSERT_TRUE(IDocumentWork::Of(*paper).MakeLayerCurrent(flow.get(), 1));
  IDocumentPicture::Of(*paper).CompositeAll(false);
  TLayerMovePreview preview(*paper);
  preview.Prepare();
  ASSERT_TRUE(preview.Cached());
  TRectXYWH changed{};
  ASSERT_TRUE(preview.Show({3, 0}, changed));
  struct TStep {
    TPoint scroll, delta;
  };
  for (const TStep step : {TStep{{36, 36}, {5, 2}}, TStep{{20, 0}, {-4, 6}}, TStep{{20, 0}, {2, 1}}}) {
    SCOPED_TRACE(step.scroll.x);
    paperView.SetScrollPosition(step.scroll.x, step.scroll.y);
    TRectLTRB visible;
    ASSERT_TRUE(TPaperState::Of(*paper).VisibleCanvasRect(paperView, visible));
    ASSERT_TRUE(preview.Show(step.delta, changed));
    EXPECT_TRUE(preview.Cached());
    TMTC shown(TPaperState::Of(*paper).CanvasWidth(), TPaperState::Of(*paper).CanvasHeight());
    ASSERT_TRUE(shown.CopyRectFrom(TPaperState::Of(*paper).CanvasImage(), {0, 0},
                                   {0, 0, shown.Width, shown.Height}));
    IDocumentPicture::Of(*paper).CompositeAll(false);
    int32_t wrong = 0;
    for (int32_t y = visible.t; y < visible.b; ++y)
      for (int32_t x = visible.l; x < visible.r; ++x)
        wrong += *PixelAddress32(shown, x, y) !=
                 *PixelAddress32(TPaperState::Of(*paper).CanvasImage(), x, y);
    EXPECT_EQ(wrong, 0);
  }
  EXPECT_TRUE(preview.Restore());
}

TEST_F(LayerMovePreview, ARestoreWithoutAMoveReportsNoChange) {
  TLayerMovePreview preview(*paper);
  EXPECT_FALSE(preview.Restore());
  preview.Prepare();
  EXPECT_FALSE(preview.Restore());
}

}  // namespace
}  // namespace kp::testing
