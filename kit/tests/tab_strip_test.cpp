#include "kit/tab_strip.h"

#include <gtest/gtest.h>

#include "testing/kit/fixed_cell_text_renderer.h"
#include "kit/appearance.h"
#include "kit/menu_entries.h"
#include "raster/texts.h"

namespace kp {
namespace {

// Captions measure 10 pixels a character; a tab is the text plus 21.
class TabStripTest : public ::testing::Test {
 protected:
  void SetUp() override { previous_ = InstallTextRenderer(&renderer_); }
  void TearDown() override { InstallTextRenderer(previous_); }

  testing::FixedCellTextRenderer renderer_;
  ITextRenderer* previous_ = nullptr;
};

TEST(CaptionTabLayout, Table) {
  struct Row {
    std::vector<int32_t> widths;
    std::vector<uint8_t> shown;
    int32_t strip, room;
    std::vector<int32_t> lefts;
  } rows[] = {
      // Fits: overlapping by 9 from x = 4.
      {{50, 50}, {1, 1}, 200, 38, {4, 45}},
      // One tab never moves, however wide.
      {{300}, {1}, 200, 38, {4}},
      // Overflow 107 over two steps: 53.5 rounds up.
      {{100, 100, 100}, {1, 1, 1}, 200, 30, {4, 95 - 54, 186 - 107}},
      // A hidden tab takes no place but counts in the division.
      {{100, 100, 100, 100}, {1, 0, 1, 1}, 200, 30, {4, 0, 95 - 36, 186 - 71}},
  };
  for (const Row& row : rows) {
    std::vector<int32_t> lefts(row.widths.size(), 0);
    LayoutCaptionTabs(row.widths, row.shown, row.strip, row.room, lefts);
    EXPECT_EQ(lefts, row.lefts) << row.widths.size();
  }
}

TEST_F(TabStripTest, SqueezeKeeps38PixelsAndClicksPickTheTabDrawnLast) {
  TGraphicTabStripModel strip;
  strip.SetSize(180, 24);
  for (const char* caption : {"Brush", "Nib", "Other"}) EXPECT_GE(strip.AddTab(caption), 0);
  // Widths 71, 51, 71: ends at 4 + 62 + 42 + 62 = 170; overflow 170 + 38 - 180.
  EXPECT_EQ(strip.Tab(0).X, 4);
  EXPECT_EQ(strip.Tab(1).X, 66 - 14);
  EXPECT_EQ(strip.Tab(2).X, 108 - 28);
  int changes = 0;
  auto click = [&](int32_t x, int32_t y) {
    if (strip.Click(x, y)) ++changes;
  };
  // Outside every tab: below the strip, and right of the last tab.
  click(20, 22);
  click(170, 5);
  EXPECT_EQ(strip.ActiveIndex(), 0);
  // Where tabs 0 and 1 overlap, the active tab 0 lies on top.
  const int32_t overlap = strip.Tab(1).X + 12;
  ASSERT_LE(overlap, strip.Tab(0).X + 60);
  ASSERT_LT(overlap, strip.Tab(2).X);
  click(overlap, 8);
  EXPECT_EQ(strip.ActiveIndex(), 0);
  EXPECT_EQ(changes, 0);
  // With tab 2 active, the overlap of 0 and 1 belongs to 1, nearer to it.
  click(strip.Tab(2).X + 60, 8);
  EXPECT_EQ(strip.ActiveIndex(), 2);
  click(overlap, 8);
  EXPECT_EQ(strip.ActiveIndex(), 1);
  EXPECT_EQ(changes, 2);
  // The same index again changes nothing.
  EXPECT_FALSE(strip.SetActiveIndex(1));
  // The hit surface is cleared before every redraw: with no valid active tab
  // no tab is drawn and none answers.
  EXPECT_TRUE(strip.SetActiveIndex(7));
  EXPECT_EQ(strip.TabAt(overlap, 8), -1);
  EXPECT_FALSE(strip.Click(overlap, 8));
}

TEST_F(TabStripTest, OneTabIsNeverSqueezed) {
  TGraphicTabStripModel strip;
  strip.SetSize(60, 24);
  ASSERT_EQ(strip.AddTab("Wide caption"), 0);
  EXPECT_EQ(strip.Tab(0).X, 4);
  EXPECT_EQ(strip.TabAt(10, 8), 0);
}

TEST_F(TabStripTest, TheTwoHundredFiftySeventhTabIsRefused) {
  TGraphicTabStripModel strip;  // no size: nothing is drawn while filling
  for (int32_t i = 0; i < TGraphicTabStripModel::kMaxTabs; ++i)
    ASSERT_EQ(strip.AddTab("T"), i);
  EXPECT_EQ(strip.AddTab("T"), -1);
  EXPECT_EQ(strip.Count(), 256);
  // Wide enough for every tab: the last one answers for itself, not for tab 0.
  strip.SetSize(4 + 256 * 22 + 40, 24);
  strip.SetActiveIndex(255);
  EXPECT_EQ(strip.TabAt(strip.Tab(255).X + 15, 8), 255);
  EXPECT_EQ(strip.TabAt(strip.Tab(0).X + 15, 8), 0);
}

TEST(TabStripFailure, ATabThatCannotBeMeasuredIsNotAdded) {
  testing::FixedCellTextRenderer failing;
  failing.Fail = true;
  ITextRenderer* previous = InstallTextRenderer(&failing);
  TGraphicTabStripModel strip;
  EXPECT_EQ(strip.AddTab("Brush"), -1);
  EXPECT_EQ(strip.Count(), 0);
  InstallTextRenderer(previous);
}

struct DownWatchingRunner final : IMenuRunner {
  int32_t Run(TPopupMenuModel&, TPoint at, const TRectLTRB&) override {
    downDuringRun = button->Down();
    where = at;
    return -1;
  }
  const TDropDownMenuModel* button = nullptr;
  bool downDuringRun = false;
  TPoint where;
};

TEST(DropDownMenuModel, DownWhileItsMenuRunsAndNothingWithoutAMenu) {
  TDropDownMenuModel button;
  DownWatchingRunner runner;
  runner.button = &button;
  IMenuRunner* previous = InstallMenuRunner(&runner);
  EXPECT_FALSE(button.Press(nullptr, {10, 21}, {10, 10, 21, 21}));
  EXPECT_FALSE(runner.downDuringRun);
  TPopupMenuModel menu;
  menu.Add("Save", 1);
  button.MouseEnter();
  EXPECT_TRUE(button.Press(&menu, {10, 21}, {10, 10, 21, 21}));
  EXPECT_TRUE(runner.downDuringRun);
  EXPECT_EQ(runner.where, (TPoint{10, 21}));
  EXPECT_FALSE(button.Down());
  EXPECT_EQ(button.GlyphState(), gsNone);
  InstallMenuRunner(previous);
}

TEST(DropDownMenuModel, EnabledStatesAndTheirImages) {
  TDropDownMenuModel button;
  TMemoryGraphic surface(TRasterSize{11, 11});
  auto shows = [&](int32_t state) {
    button.Render(surface);
    const TMemoryGraphic& arrow = AppearanceManager().GetArrowImage(kArrowDown, state);
    for (int32_t y = 0; y < 11; ++y)
      for (int32_t x = 0; x < 11; ++x)
        if ((arrow.GetPixel(x, y) >> 24) == 255 && surface.GetPixel(x, y) != arrow.GetPixel(x, y))
          return false;
    return true;
  };
  button.SetEnabled(false, true);
  EXPECT_EQ(button.GlyphState(), gsDisabled);
  EXPECT_TRUE(shows(gsDisabled));
  EXPECT_FALSE(button.MouseEnter());
  TPopupMenuModel menu;
  menu.Add("Save", 1);
  EXPECT_FALSE(button.Press(&menu, {}, {}));
  button.SetEnabled(true, true);
  EXPECT_EQ(button.GlyphState(), gsActive);
  EXPECT_TRUE(shows(gsActive));
  button.SetEnabled(true, false);
  EXPECT_EQ(button.GlyphState(), gsNone);
}

TEST(PathLabelCaption, ModifiedAddsAStarAndNoFileReadsUntitled) {
  EXPECT_EQ(PathLabelCaption("/home/a/brushes.kps", true), "/home/a/brushes.kps*");
  EXPECT_EQ(PathLabelCaption("/home/a/brushes.kps", false), "/home/a/brushes.kps");
  EXPECT_EQ(PathLabelCaption("", true), std::string(Text(TextId::PresetSetUntitled)) + "*");
  EXPECT_EQ(PathLabelCaption("", false), Text(TextId::PresetSetUntitled));
}

}  // namespace
}  // namespace kp
