#include <gtest/gtest.h>

#include "document/commands/selection.h"
#include "document/layer.h"
#include "document/mask.h"
#include "document/maskmngr.h"
#include "document/paper.h"
#include "document/undo_ex.h"
#include "events/event_mngr.h"
#include "paint/stroke.h"
#include "raster/blockvmtc.h"
#include "testing/document/paper_fixture.h"

using namespace kp;
using kp::testing::PaperTest;

namespace {

class SelectionTest : public PaperTest {
 protected:
  // A mask's channel size, offset and values.
  static std::vector<int32_t> Values(const CMaskData& mask) {
    std::vector<int32_t> v{mask.OffsetX, mask.OffsetY};
    if (!mask.HasMask()) return v;
    v.push_back(mask.Channel->Width());
    v.push_back(mask.Channel->Height());
    for (int32_t y = 0; y < mask.Channel->Height(); ++y)
      for (int32_t x = 0; x < mask.Channel->Width(); ++x) v.push_back(mask.Channel->GetPixel(x, y));
    return v;
  }
};

}  // namespace

TEST_F(SelectionTest, Queries) {
  NewDocument(40, 30);
  EXPECT_TRUE(paper->HasCurrentMask());
  EXPECT_FALSE(paper->HasSelection());
  EXPECT_FALSE(paper->MaskExceedsCanvas());
  paperView.SetClientSize(40, 30);
  EXPECT_EQ(paper->SelectionValueAt({5, 5}), -1);

  // A channel of 10 × 10 at canvas (5, 5) with 77, and 200 at canvas (6, 7).
  CMaskData& mask = Select(10, 10, -5, -5, 77);
  mask.Channel->SetPixel(1, 2, 200);
  EXPECT_TRUE(paper->HasSelection());
  EXPECT_EQ(paper->SelectionValueAt({5, 5}), 77);
  EXPECT_EQ(paper->SelectionValueAt({6, 7}), 200);
  EXPECT_EQ(paper->SelectionValueAt({4, 5}), 0);  // outside the channel
  EXPECT_EQ(paper->SelectionValueAt({30, 20}), 0);
  // At zoom 2 the client point (13, 15) shows canvas (6, 7).
  paperView.Zoom = {2, 1};
  EXPECT_EQ(paper->SelectionValueAt({13, 15}), 200);
  paperView.Zoom = {1, 1};

  EXPECT_FALSE(paper->MaskExceedsCanvas());
  Select(41, 5, 0, 0, 1);
  EXPECT_TRUE(paper->MaskExceedsCanvas());

  paper->MaskManager().Current = 5;  // past the list
  EXPECT_FALSE(paper->HasCurrentMask());
  EXPECT_FALSE(paper->HasSelection());
  EXPECT_EQ(paper->SelectionValueAt({0, 0}), -1);
}

TEST_F(SelectionTest, FlagsAndOutline) {
  NewDocument(40, 30);
  Select(10, 10, -5, -5, 255);
  const int changes = window.viewChanges;
  SetSelectionFlags(*paper, true, true);
  EXPECT_EQ(paper->SelectionEnabled, 1);
  EXPECT_EQ(paper->SelectionOutlineShown, 1);
  EXPECT_TRUE(paper->MaskManager().OutlineReady());
  EXPECT_GT(window.viewChanges, changes);
  SetSelectionFlags(*paper, false, false);
  EXPECT_EQ(paper->SelectionEnabled, 0);
  EXPECT_EQ(paper->SelectionOutlineShown, 0);

  // The outline over the mask's own channel is placed by its offset; over
  // an area at the canvas origin it needs none.
  ASSERT_TRUE(paper->UpdateSelectionOutline(nullptr));
  EXPECT_EQ(paper->GetOutlineOrigin().x, 5);
  EXPECT_EQ(paper->GetOutlineOrigin().y, 5);
  paper->SetOutlineOrigin({12, -3});
  EXPECT_EQ(paper->GetOutlineOrigin().x, 12);
  EXPECT_EQ(paper->GetOutlineOrigin().y, -3);
  const TRasterSize area{40, 30};
  ASSERT_TRUE(paper->UpdateSelectionOutline(&area));
  EXPECT_TRUE(paper->MaskManager().OutlineReady());

  // Without content there is nothing to trace.
  paper->CurrentMask()->Channel.reset();
  EXPECT_FALSE(paper->UpdateSelectionOutline(nullptr));
  EXPECT_FALSE(paper->MaskManager().OutlineReady());
}

// ---- the commands' own rules ------------------------------------------------------------

namespace {

class SelectionCommandTest : public SelectionTest {
 protected:
  void SetUp() override {
    NewDocument(40, 30);
    window.stroke = &stroke;
  }
  TStroke stroke{4};
};

}  // namespace

// Inverting twice gives the selection back; moving by (0, 0) is refused and
// records nothing; the refusals of the shapes and mask indexes.
TEST_F(SelectionCommandTest, InvertTwiceAndRefusals) {
  ASSERT_TRUE(CSelectShapeCommand::Rect(0, {5, 4}, {20, 14}, kCombineReplace).Run(*paper, TCommandContext::Interactive(flow.get())));
  const std::vector<int32_t> selected = Values(*paper->CurrentMask());
  ASSERT_TRUE(CInvertSelectionCommand(0).Run(*paper, TCommandContext::Interactive(flow.get())));
  EXPECT_NE(Values(*paper->CurrentMask()), selected);
  ASSERT_TRUE(CInvertSelectionCommand(0).Run(*paper, TCommandContext::Interactive(flow.get())));
  EXPECT_EQ(Values(*paper->CurrentMask()), selected);

  const int32_t steps = paper->EventManager().StepCount();
  const int32_t records = paper->UndoManager()->UndoCount();
  EXPECT_FALSE(COffsetMaskCommand({0, 0}).Run(*paper, TCommandContext::Interactive(nullptr)));
  const TPoint two[2] = {{1, 1}, {9, 9}};
  EXPECT_FALSE(CSelectShapeCommand::Polygon(0, two, 2, kCombineReplace).Run(*paper, TCommandContext::Interactive(flow.get())));
  EXPECT_FALSE(CSelectShapeCommand::Rect(3, {1, 1}, {9, 9}, kCombineReplace).Run(*paper, TCommandContext::Interactive(flow.get())));
  EXPECT_FALSE(CInflateMaskCommand(0, 7, true, false).Run(*paper, TCommandContext::Interactive(flow.get())));
  EXPECT_FALSE(CResizeMaskCommand(0, 7, 0, 2, true).Run(*paper, TCommandContext::Interactive(nullptr)));
  // The distance of a recorded (10, 25) is the low word of its value:
  // outside 1..32 it is refused, not sized.
  EXPECT_FALSE(CResizeMaskCommand(0, -1, 0, 0, true).Run(*paper, TCommandContext::Interactive(nullptr)));
  EXPECT_FALSE(CResizeMaskCommand(0, -1, 0, 33, true).Run(*paper, TCommandContext::Interactive(nullptr)));
  EXPECT_FALSE(CResizeMaskCommand(0, -1, 0, 65535, false).Run(*paper, TCommandContext::Interactive(nullptr)));
  EXPECT_EQ(paper->EventManager().StepCount(), steps);
  EXPECT_EQ(paper->UndoManager()->UndoCount(), records);
  EXPECT_EQ(Values(*paper->CurrentMask()), selected);
}

// Select all covers the layer's whole block, also beyond the canvas; the
// in-place grow and shrink keep the channel's size and offset, the other
// form grows the channel where the content touches it.
TEST_F(SelectionCommandTest, SelectAllAndGrowingByOne) {
  ASSERT_EQ(paper->InsertLayer(1, 60, 50, 0, 255, true), 1);
  paper->LayerAt(1)->WindowX = 10;
  paper->LayerAt(1)->WindowY = 5;
  ASSERT_TRUE(CSelectAllCommand(1).Run(*paper, TCommandContext::Interactive(flow.get())));
  CMaskData* mask = paper->CurrentMask();
  EXPECT_EQ(mask->Channel->Width(), 60);
  EXPECT_EQ(mask->Channel->Height(), 50);
  EXPECT_EQ(mask->OffsetX, 10);
  EXPECT_EQ(mask->ValueAtCanvas(-10, -5), 255);
  EXPECT_EQ(mask->ValueAtCanvas(49, 44), 255);
  EXPECT_EQ(paper->SelectionEnabled, 1);
  EXPECT_EQ(paper->SelectionOutlineShown, 1);

  // In place: same size and offset; the edge value of a full channel stays.
  ASSERT_TRUE(CInflateMaskCommand(1, -1, true, true).Run(*paper, TCommandContext::Interactive(flow.get())));
  mask = paper->CurrentMask();
  EXPECT_EQ(mask->Channel->Width(), 60);
  EXPECT_EQ(mask->OffsetX, 10);
  // Grown the other way the channel takes one pixel on every touched side.
  ASSERT_TRUE(CInflateMaskCommand(1, -1, true, false).Run(*paper, TCommandContext::Interactive(flow.get())));
  mask = paper->CurrentMask();
  EXPECT_EQ(mask->Channel->Width(), 62);
  EXPECT_EQ(mask->Channel->Height(), 52);
  EXPECT_EQ(mask->OffsetX, 11);
  EXPECT_EQ(mask->ValueAtCanvas(-11, -6), 255);
  EXPECT_EQ(mask->ValueAtCanvas(-12, -6), -1);

  // A one-pixel-wide selection shrinks to nothing.
  ASSERT_TRUE(CSelectShapeCommand::Rect(0, {7, 2}, {7, 20}, kCombineReplace).Run(*paper, TCommandContext::Interactive(flow.get())));
  ASSERT_TRUE(CInflateMaskCommand(0, -1, false, false).Run(*paper, TCommandContext::Interactive(flow.get())));
  TRectLTRB content;
  EXPECT_FALSE(paper->CurrentMask()->ContentBounds(content));
}

// Played back (record off), cancelling discards the undo and the redo
// history; recorded, it is one step that undo takes back.
TEST_F(SelectionCommandTest, CancelWithoutRecordingDiscardsTheHistory) {
  ASSERT_TRUE(CSelectShapeCommand::Rect(0, {5, 4}, {20, 14}, kCombineReplace).Run(*paper, TCommandContext::Interactive(flow.get())));
  ASSERT_TRUE(CSelectShapeCommand::Rect(0, {1, 1}, {3, 3}, kCombineAdd).Run(*paper, TCommandContext::Interactive(flow.get())));
  TRectLTRB r;
  ASSERT_TRUE(paper->Undo(flow.get(), 0, r));
  ASSERT_EQ(paper->UndoManager()->UndoCount(), 1);
  ASSERT_EQ(paper->UndoManager()->RedoCount(), 1);
  ASSERT_TRUE(CCancelSelectionCommand(0).Run(*paper, TCommandContext::Interactive(flow.get())));
  EXPECT_FALSE(paper->HasSelection());
  ASSERT_TRUE(paper->Undo(flow.get(), 0, r));
  EXPECT_TRUE(paper->HasSelection());
  ASSERT_TRUE(CCancelSelectionCommand(0).Run(*paper, TCommandContext::Replay(flow.get())));
  EXPECT_FALSE(paper->HasSelection());
  EXPECT_EQ(paper->UndoManager()->UndoCount(), 0);
  EXPECT_EQ(paper->UndoManager()->RedoCount(), 0);
  EXPECT_FALSE(CCancelSelectionCommand(0).Run(*paper, TCommandContext::Interactive(flow.get())));  // nothing to cancel
}

// A layer from the selection: the new layer above holds the selected part,
// the source loses it (or keeps it); refused without selection use.
TEST_F(SelectionCommandTest, LayerFromSelection) {
  paper->LayerAt(0)->Pixels->Fill(0xFF102030u);
  ASSERT_TRUE(CSelectShapeCommand::Rect(0, {5, 5}, {14, 9}, kCombineReplace).Run(*paper, TCommandContext::Interactive(flow.get())));
  paper->SelectionEnabled = 0;
  EXPECT_FALSE(paper->CanLayerFromSelection());
  EXPECT_FALSE(CLayerFromSelectionCommand(0, -1, 0, false).Run(*paper, TCommandContext::Interactive(flow.get())));
  paper->SelectionEnabled = 1;
  EXPECT_TRUE(paper->CanLayerFromSelection());
  ASSERT_TRUE(CLayerFromSelectionCommand(0, -1, 1, true).Run(*paper, TCommandContext::Interactive(flow.get())));
  ASSERT_EQ(paper->LayerCount(), 2);
  EXPECT_EQ(paper->LayerAt(0)->Pixels->GetPixel(7, 7), 0xFF102030u);  // kept
  EXPECT_EQ(paper->LayerAt(1)->Pixels->GetPixel(7, 7), 0xFF102030u);
  EXPECT_EQ(paper->LayerAt(1)->Pixels->GetPixel(2, 2) >> 24, 0u);
  EXPECT_EQ(paper->CurrentLayerIndex(), 1);
  ASSERT_TRUE(CLayerFromSelectionCommand(0, -1, 0, false).Run(*paper, TCommandContext::Interactive(flow.get())));
  ASSERT_EQ(paper->LayerCount(), 3);
  EXPECT_EQ(paper->LayerAt(0)->Pixels->GetPixel(7, 7) >> 24, 0u);  // cut
  EXPECT_EQ(paper->LayerAt(0)->Pixels->GetPixel(2, 2), 0xFF102030u);
  EXPECT_EQ(paper->LayerAt(1)->Pixels->GetPixel(7, 7), 0xFF102030u);
}
