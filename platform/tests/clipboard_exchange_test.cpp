// Copy and paste of layers and pictures through the system clipboard
// (Qt's, offscreen): a layer comes back as it was, a selection's part with
// its box, pictures of other programs paste, and no picture warns.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "document/command_context.h"
#include "document/layer.h"
#include "document/layer_geometry.h"
#include "document/mask.h"
#include "document/paper_state.h"
#include "files/clipboard.h"
#include "platform/desktop.h"
#include "raster/blockvmtc.h"
#include "raster/dib.h"
#include "raster/texts.h"
#include "testing/document/document_state.h"
#include "testing/document/paper_fixture.h"

namespace kp {
namespace {

// A document on the system clipboard: the fake host's messages and
// settings, Qt's clipboard.
class ClipboardExchange : public testing::PaperTest {
 protected:
  void SetUp() override {
    NewDocument(96, 64);
    testing::BuildStartDocument(*paper, flow.get());
    platform = std::make_unique<PlatformHost>();
    RegisterClipboardFormats();
    QGuiApplication::clipboard()->clear();
    handle = WindowHandleOf(&widget);
  }
  void TearDown() override { platform.reset(); }
  const CLayerData& Top() {
    return *TPaperState::Of(*paper).LayerAt(TPaperState::Of(*paper).LastLayerIndex());
  }

  QWidget widget;
  WindowHandle handle = 0;
  std::unique_ptr<PlatformHost> platform;
};

TEST_F(ClipboardExchange, ALayerPastesAsANewLayerWithItsAttributesAndName) {
  TPaperState::Of(*paper).LayerAt(1)->Name = "広い層";
  const testing::LayerState source = testing::StateOf(*paper).layers[1];
  ASSERT_TRUE(CopyLayerToClipboard(handle, *paper, 1));
  EXPECT_TRUE(QGuiApplication::clipboard()->mimeData()->hasImage());  // offered to others too
  ASSERT_TRUE(PasteClipboardAsNewLayer(handle, *paper, TCommandContext::Interactive(flow.get())));
  ASSERT_EQ(TPaperState::Of(*paper).LayerCount(), 4);
  const testing::LayerState pasted = testing::StateOf(*paper).layers[3];
  EXPECT_EQ(pasted.pixels, source.pixels);
  EXPECT_EQ(pasted.block, source.block);
  EXPECT_EQ(pasted.window, source.window);
  EXPECT_EQ(pasted.name, "広い層");
  EXPECT_EQ(pasted.row, source.row);
  EXPECT_EQ(pasted.density, source.density);
  EXPECT_EQ(pasted.visible, source.visible);
  EXPECT_EQ(pasted.protect, source.protect);
  EXPECT_TRUE(host.messages.warnings.empty());
}

TEST_F(ClipboardExchange, ASelectionPastesItsMaskedPixelsWithItsBox) {
  TPaperState::Of(*paper).SelectionEnabled = 1;
  ASSERT_TRUE(CopyLayerToClipboard(handle, *paper, 0));
  TClipboardPaste paste;
  ASSERT_TRUE(ReadClipboardPaste(handle, paste));
  ASSERT_TRUE(paste.clipBox);
  EXPECT_EQ(paste.clipBox->x, 20);
  EXPECT_EQ(paste.clipBox->y, 10);
  ASSERT_TRUE(paste.attributes);
  ASSERT_TRUE(PasteClipboardAsNewLayer(handle, *paper, TCommandContext::Interactive(flow.get())));
  // The pasted block is the source's block with only the selected part:
  // what a layer made from the selection holds.
  const std::unique_ptr<CLayerData> part =
      MaskedLayerCopy(*TPaperState::Of(*paper).LayerAt(0), *TPaperState::Of(*paper).MaskAt(0));
  ASSERT_TRUE(part);
  EXPECT_EQ(undotest::Snapshot(*Top().Pixels), undotest::Snapshot(*part->Pixels));
  EXPECT_EQ(Top().Pixels->GetPixel(5, 5) >> 24, 0u);  // outside the selection
}

// Pictures another program put there, of 24 and 32 bits, paste with their
// pixels (alpha 255 for 24 bits).
TEST_F(ClipboardExchange, ForeignPicturesPaste) {
  for (const QImage::Format format : {QImage::Format_RGB888, QImage::Format_ARGB32}) {
    SCOPED_TRACE(int(format));
    QImage foreign(5, 3, format);
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 5; ++x) foreign.setPixel(x, y, qRgba(x * 40, y * 70, 9, 100 + x * 30));
    QGuiApplication::clipboard()->setImage(foreign);
    EXPECT_TRUE(ClipboardHasImage(handle));
    const int32_t count = TPaperState::Of(*paper).LayerCount();
    ASSERT_TRUE(PasteClipboardAsNewLayer(handle, *paper, TCommandContext::Interactive(flow.get())));
    ASSERT_EQ(TPaperState::Of(*paper).LayerCount(), count + 1);
    const CLayerData& layer = Top();
    EXPECT_EQ(layer.BlockSize().Width, 96);  // the canvas's size at least
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 5; ++x) {
        const QRgb q = foreign.pixel(x, y);
        const uint32_t alpha = format == QImage::Format_RGB888 ? 255u : uint32_t(qAlpha(q));
        EXPECT_EQ(layer.Pixels->GetPixel(x, y),
                  alpha << 24 | uint32_t(qRed(q)) << 16 | uint32_t(qGreen(q)) << 8 | uint32_t(qBlue(q)))
            << x << "," << y;
      }
  }
  EXPECT_TRUE(host.messages.warnings.empty());
}

// A copy of our own replaces what an earlier one left: the picture without
// a selection clears the box and the layer attributes of a layer copy.
TEST_F(ClipboardExchange, APictureCopyClearsWhatAnEarlierCopyLeft) {
  TPaperState::Of(*paper).SelectionEnabled = 1;
  ASSERT_TRUE(CopyLayerToClipboard(handle, *paper, 0));
  TRectXYWH box;
  SLayerAttr attributes;
  std::string name;
  ASSERT_TRUE(ReadClipBox(handle, box));
  ASSERT_TRUE(ReadLayerAttrFromClipboard(handle, attributes, name));
  TPaperState::Of(*paper).SelectionEnabled = 0;
  ASSERT_TRUE(CopyPictureToClipboard(handle, *paper));
  EXPECT_FALSE(ReadClipBox(handle, box));
  EXPECT_FALSE(ReadLayerAttrFromClipboard(handle, attributes, name));
  int32_t w = 0, h = 0, bits = 0;
  ASSERT_TRUE(ClipboardDibSize(handle, w, h, bits));
  EXPECT_EQ(bits, 24);
  EXPECT_EQ(w, 96);
  EXPECT_EQ(h, 64);
}

TEST_F(ClipboardExchange, NoPictureWarns) {
  QGuiApplication::clipboard()->setText("no picture here");
  EXPECT_FALSE(ClipboardHasImage(handle));
  const int32_t count = TPaperState::Of(*paper).LayerCount();
  EXPECT_FALSE(PasteClipboardAsNewLayer(handle, *paper, TCommandContext::Interactive(flow.get())));
  EXPECT_EQ(TPaperState::Of(*paper).LayerCount(), count);
  EXPECT_EQ(host.messages.warnings, std::vector<std::string>{Text(TextId::NoBitmapOnClipboardWarning)});
}

}  // namespace
}  // namespace kp
