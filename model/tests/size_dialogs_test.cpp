/*
 * Checks the arithmetic behind the image size, canvas anchor and resolution dialogs without
 * opening a window. A model is first given the original size; after that, an edit to one field
 * updates the pixel size, and the other fields show the same size in their own units. The image
 * size model treats width and height separately, while the resolution model keeps their ratio. The
 * two runner functions fill a model from a value, let a callback play the user, and report true
 * with the value updated when something really changed.
 */
#include <gtest/gtest.h>

#include <utility>

#include "raster/text_format.h"
#include "raster/texts.h"
#include "raster/units.h"
#include "model/size_dialogs.h"

namespace kp {
namespace {

// 640 × 480 at 72, opened as the command opens it.
struct ImageSize640 : ::testing::Test {
  TImageSizeModel m;
  // Needed before an edit, since percentages and limits are worked out from the original size.
  void SetUp() override { m.SetOriginalSize(640, 480, 72); }
};

TEST_F(ImageSize640, OpensAtOneHundredPercentAndTypingFollows) {
  EXPECT_EQ(m.NumWidth.GetValue(), 100);
  EXPECT_EQ(m.NumHeight.GetValue(), 100);
  EXPECT_EQ(m.NumPixelW.GetValue(), 640);
  EXPECT_EQ(m.PixelCaption, FormatText(TextId::PixelGroupSize, {640.0, 480.0}));
  EXPECT_EQ(m.SizeText, Format("640 %s 480 pixel", {Text(TextId::TimesSign)}));
  // Half of 640 is 320, and the height stays at 480 because this dialog doesn't tie the sides
  // together.
  m.NumWidth.SetValue(50);
  EXPECT_EQ(m.NumPixelW.GetValue(), 320);
  EXPECT_EQ(m.NewWidth(), 320);
  EXPECT_EQ(m.NewHeight(), 480);

  // The unit switched from % to cm shows the same size in centimetres.
  m.SetWidthIndex(2);
  // About 11.29 cm. Changing the unit converts what is shown and must not alter the pixels.
  EXPECT_FLOAT_EQ(m.NumWidth.GetValue(), 320 * 2.54f / 72);
  EXPECT_EQ(m.NewWidth(), 320);
  // 2.54 cm is one inch, which at 72 dpi is 72 pixels.
  m.NumWidth.SetValue(2.54f);
  EXPECT_EQ(m.NewWidth(), 72);
}

TEST_F(ImageSize640, RelativeSizes) {
  // In relative mode the fields hold the difference from the original, so an untouched size reads
  // 0 in pixels and in percent.
  m.SetRelative(true);
  EXPECT_EQ(m.NumPixelW.GetValue(), 0);
  EXPECT_EQ(m.NumPixelH.GetValue(), 0);
  EXPECT_EQ(m.NumWidth.GetValue(), 0);
  m.NumPixelW.SetValue(10);
  EXPECT_EQ(m.NewWidth(), 650);
  // 650 is 101.5625 % of 640, shown as 1.5625. Leaving relative mode shows the full 650 again.
  EXPECT_FLOAT_EQ(m.NumWidth.GetValue(), 650 * 100.0f / 640 - 100);
  m.SetRelative(false);
  EXPECT_EQ(m.NumPixelW.GetValue(), 650);
}

// No unit or mode lets a side leave 8..10000 pixels.
TEST_F(ImageSize640, LimitsInEveryUnit) {
  // The model isn't reset between rounds, so each one starts from the size the previous one was
  // pushed to.
  for (bool relative : {false, true})
    for (int32_t index = 0; index < 4; ++index) {
      m.SetRelative(relative);
      m.SetWidthIndex(index);
      m.NumWidth.SetValue(1e9f);
      EXPECT_EQ(m.NewWidth(), 10000) << index << relative;
      m.NumWidth.SetValue(-1e9f);
      EXPECT_EQ(m.NewWidth(), 8) << index << relative;
      // The pixel field is tried as well, as it reaches the size by a different way than the unit
      // field.
      m.NumPixelW.SetValue(-1e9f);
      EXPECT_EQ(m.NewWidth(), 8) << index << relative;
    }
}

// A document of resolution 0 (an import) converts as 72 dpi: every unit
// gives finite fields and the same pixels.
TEST(ImageSize, ResolutionZeroConvertsAs72) {
  TImageSizeModel m;
  m.SetOriginalSize(300, 200, 0);
  // Starts at 1 because index 0 is percent, which doesn't depend on the resolution.
  for (int32_t index = 1; index < 4; ++index) {
    m.SetWidthIndex(index);
    EXPECT_TRUE(std::isfinite(m.NumWidth.GetValue()));
    EXPECT_FLOAT_EQ(m.NumWidth.GetValue(), ConvertUnit(kUnitPixel, kSizeUnitOfIndex[index], 300, 72));
    // Entering the displayed value again must round back to the same 300 pixels, so a conversion
    // there and back loses nothing.
    m.NumWidth.SetValue(m.NumWidth.GetValue());
    EXPECT_EQ(m.NewWidth(), 300);
  }
}

TEST(ImageSize, RunnerReportsOnlyAChange) {
  TImageSizeValue value{640, 480, 4};
  // Moving the anchor alone isn't a change; it matters only together with a new size, as the
  // second run shows.
  EXPECT_FALSE(RunImageSizeModel(value, 72, [](TImageSizeModel& m) {
    m.Position.Anchor = 8;
    return true;
  }));
  EXPECT_EQ(value.Anchor, 4) << "unchanged size: the anchor is not reported";
  EXPECT_TRUE(RunImageSizeModel(value, 72, [](TImageSizeModel& m) {
    m.Position.Anchor = 8;
    m.NumPixelH.SetValue(500);
    return true;
  }));
  EXPECT_EQ(value.Height, 500);
  EXPECT_EQ(value.Anchor, 8);
  // Row-major cells to the canvas command's column × 3 + row.
  const int32_t want[9] = {0, 3, 6, 1, 4, 7, 2, 5, 8};
  for (int32_t i = 0; i < 9; ++i) EXPECT_EQ(CanvasSizeAnchor(i), want[i]);
}

// A canvas larger than the fields' usual range (imports allow 32768 px):
// OK without an edit changes nothing, and the pixel fields hold the size.
TEST(ImageSize, CanvasBeyondTheFieldsRangeIsKept) {
  // Both sizes exceed the 10000 pixels an edit may reach, one in width and one in height. The
  // limit must apply to edits and not to the size given at opening.
  for (const auto& size : {std::pair{12000, 500}, std::pair{300, 32768}}) {
    const int32_t w = size.first, h = size.second;
    TImageSizeValue value{w, h, 4};
    EXPECT_FALSE(RunImageSizeModel(value, 72, [&](TImageSizeModel& m) {
      EXPECT_EQ(m.NumPixelW.GetValue(), w);
      EXPECT_EQ(m.NumPixelH.GetValue(), h);
      return true;
    })) << w << " x " << h;
    EXPECT_EQ(value.Width, w);
    EXPECT_EQ(value.Height, h);
  }
  TResolutionValue value{12000, 600, 72};
  EXPECT_FALSE(RunResolutionModel(value, 0, [](TResolutionModel&) { return true; }));
  EXPECT_EQ(value.Width, 12000);
}

TEST(ImageSize, AnchorCellsAndBorder) {
  // The nine cells are numbered row by row, each 20 wide here, with a border of 2 around them.
  TSizePositionModel grid;
  grid.SetBounds(64, 64);
  // a = c = 40: edges 2, 22, 42, 62.
  EXPECT_EQ(grid.Cell(0), (TRectLTRB{2, 2, 22, 22}));
  EXPECT_EQ(grid.Cell(5), (TRectLTRB{42, 22, 62, 42}));
  EXPECT_EQ(grid.Cell(7), (TRectLTRB{22, 42, 42, 62}));
  struct Case {
    // Cells include their left and top edges but not the right and bottom ones: x = 21 is still in
    // cell 0, 22 is in cell 1, and 62 is already border, giving -1.
    int32_t x, y, cell;
  } cases[] = {{2, 2, 0}, {21, 2, 0}, {22, 2, 1}, {61, 61, 8}, {30, 50, 7}, {1, 30, -1}, {62, 30, -1}, {30, 0, -1}};
  for (const auto& c : cases) EXPECT_EQ(grid.CellAt(c.x, c.y), c.cell) << c.x << "," << c.y;
  EXPECT_FALSE(grid.Press(1, 1)) << "the border leaves the anchor";
  // The anchor starts at the middle cell.
  EXPECT_EQ(grid.Anchor, 4);
  EXPECT_TRUE(grid.Press(50, 50));
  EXPECT_EQ(grid.Anchor, 8);
  // Pressing the cell that is already chosen reports no change.
  EXPECT_FALSE(grid.Press(50, 50));
}

// ---- resolution ------------------------------------------------------------------

TEST(Resolution, RatioKeptLimits) {
  TResolutionModel m;
  m.SetOriginalSize(1000, 500, 0, 72);
  m.NumPixelW.SetValue(300);
  EXPECT_EQ(m.NewHeight(), 150);
  // The picture is 2:1, so the smallest height of 8 sets the smallest width at 16. At the other
  // end the width reaches 10000 first and the height follows with 5000.
  m.NumPixelW.SetValue(1);
  EXPECT_EQ(m.NewWidth(), 16) << "so that the height stays at 8";
  EXPECT_EQ(m.NewHeight(), 8);
  m.NumPixelW.SetValue(20000);
  EXPECT_EQ(m.NewWidth(), 10000);
  EXPECT_EQ(m.NewHeight(), 5000);
  // Percentages refer to the original, not to the current 5000: 50 % of 500 is 250, which makes
  // the width 500.
  m.NumHeight.SetValue(50);
  EXPECT_EQ(m.NewWidth(), 500) << "a percentage of the height carries the width";
}

TEST(Resolution, ChangingTheResolutionByUnit) {
  struct Case {
    int32_t widthIndex, heightIndex;
    int32_t wantWidth, wantHeight;
  } cases[] = {
      {1, 1, 2000, 1000},  // inches keep the physical size
      {0, 0, 1000, 500},   // percent keeps the pixels
      {1, 2, 2000, 1000},  // inch and cm, each in its own unit
  };
  for (const auto& c : cases) {
    TResolutionValue value{1000, 500, 72};
    EXPECT_TRUE(RunResolutionModel(value, 0, [&](TResolutionModel& m) {
      m.SetWidthIndex(c.widthIndex);
      m.SetHeightIndex(c.heightIndex);
      // With a physical unit, going from 72 to 144 dpi doubles the pixels, from 1000 to 2000. With
      // percent the pixels stay, but the new resolution still counts as a change.
      m.NumResolution.SetValue(144);
      return true;
    }));
    EXPECT_EQ(value.Width, c.wantWidth) << c.widthIndex << c.heightIndex;
    EXPECT_EQ(value.Height, c.wantHeight) << c.widthIndex << c.heightIndex;
    EXPECT_EQ(value.Resolution, 144);
  }
  TResolutionValue same{1000, 500, 72};
  EXPECT_FALSE(RunResolutionModel(same, 0, [](TResolutionModel&) { return true; }));
}

// The field holds the given resolution even outside 72..600: OK without an
// edit reports no change, and the scale mode never reports another one.
TEST(Resolution, GivenResolutionOutsideTheFieldsRange) {
  for (int32_t given : {1200, 50, 0}) {
    TResolutionValue value{800, 600, given};
    EXPECT_FALSE(RunResolutionModel(value, 0, [](TResolutionModel&) { return true; })) << given;
    EXPECT_EQ(value.Resolution, given);
    // The second argument picks the mode; 1 is scaling, where halving the width to 400 brings the
    // height to 300.
    EXPECT_TRUE(RunResolutionModel(value, 1, [&](TResolutionModel& m) {
      EXPECT_EQ(m.Caption, Text(TextId::ScaleCaption));
      m.NumPixelW.SetValue(400);
      return true;
    })) << given;
    EXPECT_EQ(value.Width, 400);
    EXPECT_EQ(value.Height, 300);
    EXPECT_EQ(value.Resolution, given) << "mode 1 reports the given resolution";
  }
  TResolutionModel m;
  m.SetOriginalSize(800, 600, 0, 1200);
  EXPECT_EQ(m.NumResolution.GetValue(), 1200);
  m.SetWidthIndex(1);
  // The inches come from the given 1200 dpi, about 0.667, and not from a value cut to 600.
  EXPECT_FLOAT_EQ(m.NumWidth.GetValue(), 800.0f / 1200);
}

}  // namespace
}  // namespace kp
