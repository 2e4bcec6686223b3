/*
 * Drives the colour panel's model without a window, the test fixture standing in for the view: it
 * owns the pickers and supplies the callbacks that swap a picker or report changed tool colours.
 * Typed components, cell clicks, layout choices, stroke changes and menu choices go in through the
 * panel. The results are read back from the tool colours, the profile and the current picker,
 * which have to agree after a change.
 */
#include "model/color_panel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "raster/app_profile.h"

namespace kp {
namespace {

// The model with pickers made as the view makes them.
class ColorPanelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pickers_.push_back(CreateColorPicker(kPickerSquare));
    pickers_.back()->SetColorSpace(cpHSV);
    panel_.SetPicker(pickers_.back().get());
    // TransferPicker reads the outgoing picker, so the new one joins the list only afterwards;
    // until then back() is still the old one. Replaced pickers stay in the list, so a raw pointer
    // handed out earlier remains valid during the test.
    panel_.replacePicker = [this](int32_t layout, uint8_t space) {
      auto next = CreateColorPicker(layout);
      TransferPicker(*pickers_.back(), *next, space);
      pickers_.push_back(std::move(next));
      return pickers_.back().get();
    };
    panel_.toolColorsChanged = [this](uint32_t a, uint32_t b) { written_.push_back({a, b}); };
    panel_.UpdateColorPanel();
  }
  float Value(int i) { return panel_.Component(i).GetValue(); }

  CAppProfile profile_;
  TToolColors colors_;
  TTwinColorCell cell_;
  // Constructed from the three members above, which therefore have to be declared before it.
  TColorPanelModel panel_{colors_, profile_, cell_};
  std::vector<std::unique_ptr<TCustomColorPicker>> pickers_;
  std::vector<std::pair<uint32_t, uint32_t>> written_;
};

TEST_F(ColorPanelTest, TypedComponentsWrapAndClampIntoTheToolColour) {
  // Hue 400 in an HSV space wraps to 40.
  panel_.Component(1).SetValue(100);
  panel_.Component(2).SetValue(100);
  // Saturation and value are already 100, so hue 40 gives red 255, green 40 / 60 * 255 = 170
  // (0xAA) and blue 0.
  panel_.Component(0).SetValue(400);
  EXPECT_EQ(Value(0), 40);
  EXPECT_EQ(colors_.Primary(), 0xFFFFAA00u);
  EXPECT_EQ(PickerColorToARGB(panel_.Picker()->GetColor(), 0xFF), 0xFFFFAA00u);
  // Green 300 in the RGB family gives 255.
  panel_.SetColorSpace(cpGRB);
  // Red is 255 and green 170 here, so component 0 is red and component 1 green even in cpGRB.
  EXPECT_EQ(Value(0), 255);
  panel_.Component(1).SetValue(300);
  EXPECT_EQ(Value(1), 255);
  EXPECT_EQ(colors_.Primary(), 0xFFFFFF00u);
  // Settings and the stroke's side follow every change.
  EXPECT_EQ(static_cast<uint32_t>(profile_.fgCol), 0xFFFFFF00u);
  ASSERT_FALSE(written_.empty());
  EXPECT_EQ(written_.back().first, 0xFFFFFF00u);
}

TEST_F(ColorPanelTest, CellExchangeSwapsAndKeepsTheFrontActive) {
  colors_.SetPrimary(0xFF112233u);
  colors_.SetSecondary(0xFF445566u);
  panel_.UpdateColorPanel();
  struct Row {
    bool exchange;
    uint32_t front, back;
    bool backActive;
  };
  // The rows build on each other: the first swaps the two colours and leaves the front active, the
  // second finds them swapped and only makes the back active.
  for (const Row& r : {Row{true, 0xFF445566u, 0xFF112233u, false},
                       Row{false, 0xFF445566u, 0xFF112233u, true}}) {
    profile_.CellExchange = r.exchange;
    panel_.Cell().SetActiveIndex(2);
    EXPECT_EQ(colors_.Primary(), r.front) << r.exchange;
    EXPECT_EQ(colors_.Secondary(), r.back) << r.exchange;
    EXPECT_EQ(colors_.BackActive(), r.backActive) << r.exchange;
    EXPECT_EQ(panel_.Cell().ActiveIndex(), r.backActive ? 2 : 1);
  }
  // The tool window's own cell follows the same rule.
  colors_.SetBackActive(false);
  // The front is 0xFF445566 at this point, so one more exchange brings 0xFF112233 back to it.
  profile_.CellExchange = true;
  panel_.ToolCellActivated(true);
  EXPECT_EQ(colors_.Primary(), 0xFF112233u);
  EXPECT_FALSE(colors_.BackActive());
  profile_.CellExchange = false;
  panel_.ToolCellActivated(true);
  EXPECT_TRUE(colors_.BackActive());
  EXPECT_EQ(panel_.Cell().ActiveIndex(), 2);
}

TEST_F(ColorPanelTest, LayoutsRememberTheirSpace) {
  panel_.SetColorSpace(cpLHS);
  panel_.ChooseLayout(1, true, false, false);
  ASSERT_EQ(panel_.Picker()->GetPickerKind(), kPickerSliders);
  EXPECT_EQ(panel_.Picker()->ColorSpace(), cpRGB);
  EXPECT_EQ(Value(0), 0) << "the edits show the sliders' space";
  panel_.ChooseLayout(0, true, false, false);
  ASSERT_EQ(panel_.Picker()->GetPickerKind(), kPickerSquare);
  EXPECT_EQ(panel_.Picker()->ColorSpace(), cpLHS);
  // Alt on the sliders button cycles RGB → HSV → HSL → RGB; on the area
  // button nothing; a dropped menu does not cycle.
  panel_.ChooseLayout(1, true, false, false);
  for (uint8_t expected : {cpHSV, cpHSL, cpRGB}) {
    panel_.ChooseLayout(1, true, true, false);
    EXPECT_EQ(panel_.Picker()->ColorSpace(), expected);
  }
  panel_.ChooseLayout(1, true, true, true);
  EXPECT_EQ(panel_.Picker()->ColorSpace(), cpRGB);
  // This layout keeps a space of its own, and Alt moves within its own set, from cpSHV to cpVHS.
  panel_.ChooseLayout(3, false, false, false);
  EXPECT_EQ(panel_.Picker()->ColorSpace(), cpSHV);
  panel_.ChooseLayout(3, true, true, false);
  EXPECT_EQ(panel_.Picker()->ColorSpace(), cpVHS);
}

TEST_F(ColorPanelTest, StrokeSwatchAndNewSwatchColours) {
  // The stroke's colours come with a zero top byte and are stored opaque.
  panel_.StrokeChanged(0x00102030u, 0x00405060u);
  EXPECT_EQ(colors_.Primary(), 0xFF102030u);
  EXPECT_EQ(colors_.Secondary(), 0xFF405060u);
  // Blue is the maximum (48), red the minimum (16) and green 32: 240 + 60 * (16 - 32) / 32 = 210.
  EXPECT_EQ(Value(0), 210) << "hue of 0x102030";
  colors_.SetBackActive(true);
  // With the back active, the swatch goes to the secondary colour and bgCol, and a new swatch
  // takes its colour from there too.
  panel_.PickSwatchColor(0x00ABCDEFu);
  EXPECT_EQ(colors_.Secondary(), 0xFFABCDEFu);
  EXPECT_EQ(panel_.NewSwatchColor(), 0xFFABCDEFu);
  EXPECT_EQ(static_cast<uint32_t>(profile_.bgCol), 0xFFABCDEFu);
}

TEST_F(ColorPanelTest, MenusShowTheLayoutsSpaces) {
  TPopupMenuModel menu;
  struct Row {
    int32_t layout;
    std::vector<int32_t> visible;  // space ids shown
    bool firstSeparator, secondSeparator;
  };
  for (const Row& r : {Row{0, {0, 1, 2, 3, 4, 5, 6, 7, 8}, true, true},
                       Row{1, {0, 3, 6}, false, false}, Row{2, {3, 6}, false, false},
                       Row{3, {4, 5, 7, 8}, true, false}}) {
    panel_.ChooseLayout(r.layout, false, false, false);
    BuildColorSpaceMenu(panel_, menu);
    std::vector<int32_t> shown;
    std::vector<bool> separators;
    for (const TMenuEntry& e : menu.Entries()) {
      if (e.IsSeparator())
        separators.push_back(e.Visible);
      else if (e.Visible)
        shown.push_back(e.Id - 200);
      if (e.Checked) EXPECT_EQ(e.Id - 200, panel_.Picker()->ColorSpace());
    }
    // Only the set of visible spaces is compared, not their order in the menu.
    std::sort(shown.begin(), shown.end());
    EXPECT_EQ(shown, r.visible) << r.layout;
    // Both separators exist in every layout and are merely hidden, so their indexes stay fixed.
    ASSERT_EQ(separators.size(), 2u);
    EXPECT_EQ(separators[0], r.firstSeparator) << r.layout;
    EXPECT_EQ(separators[1], r.secondSeparator) << r.layout;
  }
  // The view's popup: the layout ticked, captions with accelerators, a
  // choice that changes the layout.
  BuildColorViewMenu(panel_, menu);
  // Layout 3 is still chosen from the loop's last row.
  EXPECT_TRUE(menu.Find(103)->Checked);
  EXPECT_EQ(menu.Find(200 + cpSHV)->Caption, "S/HV(&S)");
  // Choose takes a position in the entries, not an id, hence the pointer difference.
  ASSERT_TRUE(menu.Choose(static_cast<int32_t>(menu.Find(101) - menu.Entries().data())));
  EXPECT_EQ(panel_.Picker()->GetPickerKind(), kPickerSliders);
  // The menu is built again because the choice changed the layout, and HSV's caption is checked
  // for the sliders.
  BuildColorViewMenu(panel_, menu);
  EXPECT_EQ(menu.Find(200 + cpHSV)->Caption, "HSV(&U)");
}

}  // namespace
}  // namespace kp
