// Pictures pasted as a new layer or into a layer, with and without the
// attributes of a copied layer, and the cut of the selection: sizes,
// placement, the attribute record taken as outside data, and refusals.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "document/commands/paste.h"
#include "document/commands/selection.h"
#include "document/layer.h"
#include "document/layer_attr.h"
#include "document/layermngr.h"
#include "document/mask.h"
#include "document/paper.h"
#include "raster/blockvmtc.h"
#include "testing/document/document_state.h"
#include "testing/document/paper_fixture.h"
#include "testing/raster/japanese_names.h"

namespace kp {
namespace {

std::unique_ptr<TMTC> Filled(int32_t w, int32_t h, uint32_t colour) {
  auto picture = std::make_unique<TMTC>(w, h);
  picture->Fill(colour);
  return picture;
}

class Paste : public testing::PaperTest {
 protected:
  void SetUp() override { NewDocument(96, 64); }
  CLayerData& Top() { return *paper->LayerAt(paper->LastLayerIndex()); }
};

// The block is the larger of picture and canvas; the picture lies at the
// block's origin and the canvas at the block's origin too.
TEST_F(Paste, NewLayerTakesTheLargerOfPictureAndCanvas) {
  const struct {
    int32_t w, h, blockW, blockH;
  } cases[] = {{40, 30, 96, 64}, {130, 20, 130, 64}, {10, 200, 96, 200}, {96, 64, 96, 64}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.w << "x" << c.h);
    const int32_t before = paper->LayerCount();
    ASSERT_TRUE(CPasteAsNewLayerCommand(*Filled(c.w, c.h, 0xFF102030), nullptr, "ignored").Run(*paper, TCommandContext::Interactive(flow.get())));
    ASSERT_EQ(paper->LayerCount(), before + 1);
    EXPECT_EQ(paper->CurrentLayerIndex(), before);
    const CLayerData& layer = Top();
    EXPECT_EQ(layer.BlockSize().Width, c.blockW);
    EXPECT_EQ(layer.BlockSize().Height, c.blockH);
    EXPECT_EQ(layer.WindowX, 0);
    EXPECT_EQ(layer.WindowWidth, 96);
    EXPECT_EQ(RowIndex(layer.BlendRow()), 3);
    EXPECT_NE(layer.Name, "ignored");  // a name only comes with attributes
    EXPECT_EQ(layer.Pixels->GetPixel(c.w - 1, c.h - 1), 0xFF102030u);
    if (c.w < c.blockW) EXPECT_EQ(layer.Pixels->GetPixel(c.w, 0) >> 24, 0u);
  }
}

// A copied layer's record puts the layer back where it was, with its
// attributes and name; records a paste cannot use are ignored whole (the
// picture still pastes), and a blend row past the table pastes as normal.
TEST_F(Paste, AttributesOfACopiedLayer) {
  SLayerAttr good;
  good.Flags = kLayerAttrClipboard | kLayerAttrProtectAlpha;  // hidden
  good.BlendRow = 1;
  good.Density = 90;
  good.BlockWidth = 150;
  good.BlockHeight = 110;
  good.WindowX = 30;
  good.WindowY = 20;
  auto with = [](SLayerAttr a, auto change) {
    change(a);
    return a;
  };
  const struct Case {
    const char* name;
    SLayerAttr attr;
    bool used;
    int32_t blockW, blockH, row;
  } cases[] = {
      {"copied layer", good, true, 150, 110, 1},
      {"window beyond the block", with(good, [](SLayerAttr& a) { a.WindowX = 100; }), true, 196, 110, 1},
      {"older record: origin added", with(good, [](SLayerAttr& a) { a.Flags = kLayerAttrProtectAlpha; }), true, 180, 130, 1},
      {"row 200 pastes as normal", with(good, [](SLayerAttr& a) { a.BlendRow = 200; }), true, 150, 110, 3},
      {"row 22 pastes as normal", with(good, [](SLayerAttr& a) { a.BlendRow = 22; }), true, 150, 110, 3},
      {"negative origin", with(good, [](SLayerAttr& a) { a.WindowY = -1; }), false, 150, 110, 3},
      {"stored width past 32768", with(good, [](SLayerAttr& a) { a.BlockWidth = 40000; }), false, 150, 110, 3},
      {"origin past 32768", with(good, [](SLayerAttr& a) { a.WindowX = 32700; }), false, 150, 110, 3},
      {"origin that overflows 32 bits", with(good, [](SLayerAttr& a) { a.Flags = 0; a.WindowX = INT32_MAX; }), false, 150, 110, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(CPasteAsNewLayerCommand(*Filled(150, 110, 0xFF00FF00), &c.attr, testing::kNameCopy).Run(*paper, TCommandContext::Interactive(flow.get())));
    const CLayerData& layer = Top();
    EXPECT_EQ(layer.BlockSize().Width, c.blockW);
    EXPECT_EQ(layer.BlockSize().Height, c.blockH);
    EXPECT_EQ(RowIndex(layer.BlendRow()), c.row);
    EXPECT_EQ(layer.Pixels->GetPixel(149, 109), 0xFF00FF00u);
    if (c.used) {
      EXPECT_EQ(layer.Name, testing::kNameCopy);
      EXPECT_EQ(layer.Density, 90);
      EXPECT_EQ(layer.Visible, 0);
      EXPECT_EQ(layer.ProtectAlpha, 1);
      // The window lies inside the block (clamped there when the record's
      // origin was not).
      EXPECT_LE(int64_t{layer.WindowX} + layer.WindowWidth, c.blockW);
      if (c.attr.WindowX + 96 <= c.blockW) EXPECT_EQ(layer.WindowX, c.attr.WindowX);
    } else {
      EXPECT_NE(layer.Name, testing::kNameCopy);
      EXPECT_EQ(layer.Density, 255);
      EXPECT_EQ(layer.Visible, 1);
      EXPECT_EQ(layer.WindowX, 0);
    }
  }
}

TEST_F(Paste, IntoALayerCutToItsBlock) {
  ASSERT_TRUE(CPasteIntoLayerCommand(0, *Filled(200, 10, 0xFF0000FF), nullptr, {}).Run(*paper, TCommandContext::Interactive(flow.get())));
  const CLayerData& layer = *paper->LayerAt(0);
  EXPECT_EQ(layer.BlockSize().Width, 96);
  EXPECT_EQ(layer.Pixels->GetPixel(95, 9), 0xFF0000FFu);
  EXPECT_NE(layer.Pixels->GetPixel(95, 10), 0xFF0000FFu);
  EXPECT_TRUE(window.modified);
  // An invalid picture or layer changes nothing.
  TMTC empty;
  EXPECT_FALSE(CPasteIntoLayerCommand(0, empty, nullptr, {}).Run(*paper, TCommandContext::Interactive(flow.get())));
  EXPECT_FALSE(CPasteIntoLayerCommand(5, *Filled(4, 4, 0), nullptr, {}).Run(*paper, TCommandContext::Interactive(flow.get())));
  EXPECT_FALSE(CPasteAsNewLayerCommand(empty, nullptr, {}).Run(*paper, TCommandContext::Interactive(flow.get())));
}

// The cut needs selection use, a mask that meets the block and, when
// recorded, the window's copy; a replay never asks for the copy.
TEST_F(Paste, CutNeedsTheSelectionAndTheCopy) {
  testing::BuildStartDocument(*paper, flow.get());
  const testing::DocumentState start = testing::StateOf(*paper);
  EXPECT_FALSE(CCutSelectionCommand(0, -1).Run(*paper, TCommandContext::Interactive(flow.get())));  // selection use off
  paper->SelectionEnabled = 1;
  EXPECT_FALSE(CCutSelectionCommand(0, 1).Run(*paper, TCommandContext::Interactive(flow.get())));  // mask 1 is empty
  window.copySelection = false;
  EXPECT_FALSE(CCutSelectionCommand(0, -1).Run(*paper, TCommandContext::Interactive(flow.get())));
  EXPECT_EQ(window.selectionCopies.size(), 1u);
  EXPECT_EQ(testing::StateOf(*paper), start);
  EXPECT_TRUE(CCutSelectionCommand(0, -1).Run(*paper, TCommandContext::Replay(flow.get())));
  EXPECT_EQ(window.selectionCopies.size(), 1u);
  // Selected pixels lose alpha, unselected ones stay as they were.
  const CLayerData& layer = *paper->LayerAt(0);
  const CMaskData& mask = *paper->MaskAt(0);
  int64_t lost = 0;
  for (int32_t y = 0; y < 64; ++y)
    for (int32_t x = 0; x < 96; ++x) {
      const uint32_t was = start.layers[0].pixels[size_t(y) * 96 + x], now = layer.Pixels->GetPixel(x, y);
      if (mask.ValueAtCanvas(x, y) <= 0) ASSERT_EQ(now, was) << x << "," << y;
      ASSERT_LE(now >> 24, was >> 24);
      lost += (was >> 24) - (now >> 24);
    }
  EXPECT_GT(lost, 0);
  EXPECT_EQ(layer.Pixels->GetPixel(5, 5), start.layers[0].pixels[5 * 96 + 5]);
}

}  // namespace
}  // namespace kp
