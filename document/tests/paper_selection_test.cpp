#include <gtest/gtest.h>

#include "document/mask.h"
#include "document/maskmngr.h"
#include "document/tests/support/paper_fixture.h"

using namespace kp;
using kp::testing::PaperTest;

namespace {

class SelectionTest : public PaperTest {
 protected:
  // A selection of w × h at the current mask, its channel at canvas
  // (−offsetX, −offsetY), with one value everywhere.
  CMaskData& Select(int32_t w, int32_t h, int32_t offsetX, int32_t offsetY, uint8_t value) {
    CMaskData& mask = *paper->CurrentMask();
    EXPECT_TRUE(mask.CreateChannel(w, h));
    mask.Channel->FillRect({0, 0, w, h}, value);
    mask.OffsetX = offsetX;
    mask.OffsetY = offsetY;
    return mask;
  }
};

}  // namespace

// The combine mode from the keys held, under both key schemes and one that
// has no subtract key; none without a selection.
TEST_F(SelectionTest, ModeFromKeys) {
  NewDocument(40, 30);
  struct Case {
    int32_t scheme;
    bool shift, ctrl, alt;
    uint8_t mode;
  };
  const Case cases[] = {
      {0, false, false, false, kCombineReplace}, {0, true, false, false, kCombineAdd},
      {0, false, false, true, kCombineSubtract}, {0, true, false, true, kCombineIntersect},
      {0, false, true, false, kCombineReplace},  {0, true, true, false, kCombineAdd},
      {1, false, true, false, kCombineSubtract}, {1, true, true, false, kCombineIntersect},
      {1, false, false, true, kCombineReplace},  {1, true, false, true, kCombineAdd},
      {2, false, true, true, kCombineReplace},   {2, true, true, true, kCombineAdd},
  };
  auto hold = [&](const Case& c) {
    host.keys.down.clear();
    if (c.shift) host.keys.down.push_back(vk::Shift);
    if (c.ctrl) host.keys.down.push_back(vk::Control);
    if (c.alt) host.keys.down.push_back(vk::Menu);
    host.settings.WriteInt("config", "ShortcutMode", c.scheme);
  };
  for (const Case& c : cases) {
    hold(c);
    EXPECT_EQ(paper->SelectionModeFromKeys(), kCombineReplace);  // no selection yet
  }
  Select(10, 10, 0, 0, 255);
  for (const Case& c : cases) {
    hold(c);
    EXPECT_EQ(paper->SelectionModeFromKeys(), c.mode)
        << c.scheme << c.shift << c.ctrl << c.alt;
  }
}

TEST_F(SelectionTest, Queries) {
  NewDocument(40, 30);
  EXPECT_TRUE(paper->HasCurrentMask());
  EXPECT_FALSE(paper->HasSelection());
  EXPECT_FALSE(paper->MaskExceedsCanvas());
  paper->SetClientSize(40, 30);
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
  paper->Zoom = {2, 1};
  EXPECT_EQ(paper->SelectionValueAt({13, 15}), 200);
  paper->Zoom = {1, 1};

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
  paper->SetSelectionFlags(true, true);
  EXPECT_EQ(paper->SelectionEnabled, 1);
  EXPECT_EQ(paper->SelectionOutlineShown, 1);
  EXPECT_TRUE(paper->MaskManager().OutlineReady());
  EXPECT_GT(window.viewChanges, changes);
  paper->SetSelectionFlags(false, false);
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
