/*
 * Drives the up/down arrow model, the popup button's state and layout functions and the arrow
 * drawing by direct calls, with no window. The model and its TNumMngr work in both directions:
 * presses and ticks step the manager, and a manager change alters the arrow states. Mouse
 * coordinates choose the half, a small y for up and a larger one for down.
 */
#include "kit/num_buttons.h"
#include "kit/ui_colors.h"

#include <gtest/gtest.h>

#include <vector>

namespace kp {
namespace {

TEST(NumUpDownModel, StatesFollowTheManagerAndTheMouse) {
  TNumUpDownModel updown;
  EXPECT_EQ(updown.UpState(), kNumButtonInactive);  // no manager
  TNumMngr manager;
  manager.SetRange(255, RangeMin(0), RangeMax(255));
  updown.SetManager(&manager);
  // At ValueMax the up arrow is inactive and a press on it does nothing.
  EXPECT_EQ(updown.UpState(), kNumButtonInactive);
  EXPECT_EQ(updown.DownState(), kNumButtonNormal);
  // The press is reported as handled although the arrow is inactive; the value stays 255 and no
  // button counts as pressed.
  EXPECT_TRUE(updown.MouseDown(5, 2, false));
  EXPECT_EQ(manager.GetValue(), 255);
  EXPECT_EQ(updown.Pressed(), TNumUpDownModel::kNone);
  updown.MouseUp();

  // The manager refreshes the control: leaving the maximum wakes the arrow.
  manager.SetValue(100);
  EXPECT_EQ(updown.UpState(), kNumButtonNormal);
  updown.MouseEnter(5, 12);
  EXPECT_EQ(updown.DownState(), kNumButtonHot);
  updown.MouseMove(5, 3, false);
  EXPECT_EQ(updown.HotButton(), TNumUpDownModel::kUp);
  EXPECT_EQ(updown.UpState(), kNumButtonHot);
  EXPECT_EQ(updown.DownState(), kNumButtonNormal);
  // The pointer still rests on the up arrow, so this shows that disabling wins over hot.
  updown.SetEnabled(false);
  EXPECT_EQ(updown.UpState(), kNumButtonInactive);
  EXPECT_EQ(updown.DownState(), kNumButtonInactive);
}

// The press itself makes the first step, 250 to 251, and each plain tick adds one more.
TEST(NumUpDownModel, HoldingRepeatsAStepEveryTickUntilTheEnd) {
  TNumMngr manager;
  manager.SetRange(250, RangeMin(0), RangeMax(255));
  TNumUpDownModel updown;
  updown.SetManager(&manager);
  std::vector<int> clicks;
  updown.OnButtonClick = [&](int32_t b) { clicks.push_back(b); };
  updown.MouseDown(8, 4, false);
  EXPECT_EQ(manager.GetValue(), 251);
  EXPECT_EQ(updown.UpState(), kNumButtonPressed);
  updown.Tick(false);
  updown.Tick(false);
  EXPECT_EQ(manager.GetValue(), 253);
  updown.Tick(true);  // Shift: a large step, clamped at the maximum
  EXPECT_EQ(manager.GetValue(), 255);
  EXPECT_EQ(updown.UpState(), kNumButtonInactive);
  updown.Tick(false);
  EXPECT_EQ(manager.GetValue(), 255);
  // Click only reports the button, 0 for up and 1 for down. It adds no step, and the ticks add no
  // clicks.
  updown.Click();
  updown.MouseUp();
  EXPECT_EQ(updown.Pressed(), TNumUpDownModel::kNone);
  // The down half steps down.
  updown.MouseDown(8, 12, false);
  updown.Click();
  EXPECT_EQ(manager.GetValue(), 254);
  EXPECT_EQ(clicks, (std::vector<int>{0, 1}));
}

TEST(NumUpDownModel, AManagerGoneFirstLeavesNoDanglingBinding) {
  TNumUpDownModel updown;
  {
    TNumMngr manager;
    updown.SetManager(&manager);
  }
  EXPECT_EQ(updown.Manager(), nullptr);
  EXPECT_EQ(updown.UpState(), kNumButtonInactive);
  // Nothing is expected here beyond both calls returning with no manager bound.
  updown.MouseDown(8, 4, false);
  updown.Tick(false);
}

// A missing manager or a disabled button gives inactive even when open or hot is set.
TEST(NumPopupButton, StateTable) {
  struct Row {
    bool manager, enabled, open, hot;
    uint8_t state;
  };
  const Row rows[] = {
      {false, true, false, true, kNumButtonInactive}, {true, false, true, true, kNumButtonInactive},
      {true, true, true, false, kNumButtonPressed},   {true, true, false, true, kNumButtonHot},
      {true, true, false, false, kNumButtonNormal},
  };
  for (const Row& r : rows)
    EXPECT_EQ(NumPopupButtonState(r.manager, r.enabled, r.open, r.hot), r.state);
}

// Inside a border of 2 the arrow is a 16 by 16 square, and the text takes the rest up to the
// shared edge at 42.
TEST(NumPopupButton, LabelEditPopupLayout) {
  const TLabelEditPopupLayout l = LabelEditPopupLayout(60, 20);
  EXPECT_EQ(l.text, (TRectLTRB{2, 2, 42, 18}));
  EXPECT_EQ(l.arrow, (TRectLTRB{42, 2, 58, 18}));
}

TEST(LabelEdit, TextPlacementByAlignment) {
  const TRectLTRB client{0, 0, 36, 16};
  EXPECT_EQ(LabelEditTextRect(client, kDtLeft), (TRectLTRB{3, 2, 32, 18}));
  // Mirrors the left case: margins 3 and 4 become 4 and 3 in a width of 36.
  EXPECT_EQ(LabelEditTextRect(client, kDtRight), (TRectLTRB{4, 2, 33, 18}));
  EXPECT_EQ(LabelEditTextRect(client, kDtCenter), (TRectLTRB{0, 2, 36, 18}));
}

TEST(NumPopupButton, ArrowIsThreeColumnsCentred) {
  TMemoryGraphic g(TRasterSize{20, 20}, 0xFFFFFFFF);
  g.FillRect({0, 0, 20, 20}, 0xFFFFFFFF, kColourCopy, kAlphaCopy);
  const TRectLTRB arrow{2, 2, 18, 18};
  DrawLabelEditPopupArrow(g, arrow, kNumButtonNormal, true);
  const uint32_t ink = UIColors().WindowText;
  // Centre (10, 10): column 9 from y 8 to 12, column 10 from 9 to 11, column
  // 11 only y 10: a right-pointing triangle.
  const int spans[3][2] = {{8, 12}, {9, 11}, {10, 10}};
  // Pixels beside each span are checked too, so a solid block would fail.
  for (int i = 0; i < 3; ++i)
    for (int y = 3; y < 17; ++y)
      EXPECT_EQ(g.GetPixel(9 + i, y) == ink, y >= spans[i][0] && y <= spans[i][1]) << i << "," << y;
}

}  // namespace
}  // namespace kp
