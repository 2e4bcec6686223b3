/*
 * Checks the ready-made images an appearance manager hands out and the caption bar it draws. The
 * image tests read single pixels, rows or whole planes through the shared Manager() and mostly
 * compare them with entries of UIColors(), so the expectations follow the palette. The caption bar
 * tests run in a fixture that first puts a fixed-cell text renderer in place, which makes text
 * sizes and pixels predictable and lets a test make the text fail.
 */
#include "kit/appearance.h"

#include <gtest/gtest.h>

#include "surface_support.h"
#include "testing/kit/fixed_cell_text_renderer.h"
#include "kit/ui_colors.h"

namespace kp {
namespace {

using testing::Picture;

const TAppearanceManager& Manager() { return AppearanceManager(); }

std::vector<uint32_t> Row(const TMemoryGraphic& g, int32_t y) {
  std::vector<uint32_t> row;
  for (int32_t x = 0; x < g.Width(); ++x) row.push_back(g.GetPixel(x, y));
  return row;
}

// A pixel counts as clear when all 32 bits are zero, so colour left under a zero alpha fails. An
// image without pixels passes, so size or validity needs a check of its own.
bool AllClear(const TMemoryGraphic& g) {
  for (int32_t y = 0; y < g.Height(); ++y)
    for (int32_t x = 0; x < g.Width(); ++x)
      if (g.GetPixel(x, y) != 0) return false;
  return true;
}

TEST(AppearanceManager, ImageSizes) {
  // markers[i] is the size of marker i. The loop below runs to kMarkerCount, so another marker
  // needs another entry here.
  const TRasterSize markers[] = {{11, 11}, {9, 9}, {9, 9}, {9, 7}, {9, 9}, {9, 9}, {9, 9}, {10, 7}};
  for (int32_t i = 0; i < kMarkerCount; ++i) EXPECT_EQ(Manager().GetMarker(i).Size(), markers[i]);
  for (int32_t state = 0; state < 3; ++state) {
    EXPECT_EQ(Manager().GetMenuButtonImage(state).Size(), (TRasterSize{17, 15}));
    for (int32_t glyph = 0; glyph < kArrowGlyphCount; ++glyph)
      EXPECT_EQ(Manager().GetArrowImage(glyph, state).Size(), (TRasterSize{11, 11}));
    for (int32_t kind = 0; kind < 2; ++kind) {
      EXPECT_EQ(Manager().GetExpandImage(kind, state).Size(), (TRasterSize{11, 11}));
      EXPECT_EQ(Manager().GetSmallImage(kind, state).Size(), (TRasterSize{13, 13}));
    }
  }
  EXPECT_EQ(Manager().GetImage18(0).Size(), (TRasterSize{18, 18}));
  EXPECT_EQ(Manager().GetImage18(1).Size(), (TRasterSize{18, 18}));
}

// The colour pickers' ring: black coverage in the alpha, a white ring inside.
TEST(AppearanceManager, MarkerZeroIsTheRing) {
  const TMemoryGraphic& ring = Manager().GetMarker(0);
  // The middle is open: row 5 is 0 in columns 4 to 6, and the hole's corners in rows 4 and 6 are
  // partly covered at 105. What lies under the marker's centre stays visible.
  const Picture alpha = {
      // clang-format off
      {0, 0, 43, 156, 229, 255, 229, 156, 43, 0, 0},
      {0, 87, 255, 255, 255, 255, 255, 255, 255, 87, 0},
      {43, 255, 255, 255, 255, 255, 255, 255, 255, 255, 43},
      {156, 255, 255, 255, 255, 255, 255, 255, 255, 255, 156},
      {229, 255, 255, 255, 105, 0, 105, 255, 255, 255, 229},
      {255, 255, 255, 255, 0, 0, 0, 255, 255, 255, 255},
      {229, 255, 255, 255, 105, 0, 105, 255, 255, 255, 229},
      {156, 255, 255, 255, 255, 255, 255, 255, 255, 255, 156},
      {43, 255, 255, 255, 255, 255, 255, 255, 255, 255, 43},
      {0, 87, 255, 255, 255, 255, 255, 255, 255, 87, 0},
      {0, 0, 43, 156, 229, 255, 229, 156, 43, 0, 0},
      // clang-format on
  };
  // Read together with the alpha, row 5 is black at column 0, white at 1 and 2, black at 3, clear
  // at 4 to 6, then the same in mirror order. White between two black edges shows on light and
  // dark colours alike.
  const Picture grey = {
      // clang-format off
      {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
      {0, 0, 0, 134, 223, 255, 223, 134, 0, 0, 0},
      {0, 0, 193, 255, 255, 255, 255, 255, 193, 0, 0},
      {0, 134, 255, 211, 60, 0, 60, 211, 255, 134, 0},
      {0, 223, 255, 60, 0, 0, 0, 60, 255, 223, 0},
      {0, 255, 255, 0, 0, 0, 0, 0, 255, 255, 0},
      {0, 223, 255, 60, 0, 0, 0, 60, 255, 223, 0},
      {0, 134, 255, 211, 60, 0, 60, 211, 255, 134, 0},
      {0, 0, 193, 255, 255, 255, 255, 255, 193, 0, 0},
      {0, 0, 0, 134, 223, 255, 223, 134, 0, 0, 0},
      {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
      // clang-format on
  };
  EXPECT_EQ(testing::Alpha(ring), alpha);
  EXPECT_EQ(testing::Grey(ring), grey);
}

// The level handles tell apart by their faces: dark, grey and light.
TEST(AppearanceManager, HandleMarkersDifferInTheirFaces) {
  auto face = [](int32_t marker) { return Manager().GetMarker(marker).GetPixel(4, 5); };
  const TUIColors& c = UIColors();
  EXPECT_EQ(Manager().GetMarker(1).GetPixel(4, 5), c.BtnFace);
  EXPECT_LT(ChannelR(face(4)), ChannelR(face(5)));
  EXPECT_LT(ChannelR(face(5)), ChannelR(face(6)));
  EXPECT_EQ(Manager().GetMarker(1).GetPixel(0, 0), kClearBlack);  // outside the pentagon
  EXPECT_EQ(Manager().GetMarker(1).GetPixel(4, 0), c.BtnHighlight);  // the point
}

TEST(AppearanceManager, CaptionEndsBottomRows) {
  const TUIColors& c = UIColors();
  const TMemoryGraphic& inactive = Manager().GetImage18(0);
  EXPECT_EQ(Row(inactive, 16), std::vector<uint32_t>(18, c.WindowFrame));
  EXPECT_EQ(Row(inactive, 17), std::vector<uint32_t>(18, c.BtnHighlight));
  // The active tab is open at the bottom: its sides and face.
  std::vector<uint32_t> open(18, c.BtnFace);
  // Read across: frame at 0, highlight at 1, face from 2 to 15, shadow at 16, frame at 17.
  open[0] = open[17] = c.WindowFrame;
  open[1] = c.BtnHighlight;
  open[16] = c.BtnShadow;
  const TMemoryGraphic& active = Manager().GetImage18(1);
  EXPECT_EQ(Row(active, 16), open);
  EXPECT_EQ(Row(active, 17), open);
  // The top: the tab is two columns wide there, the rest clear.
  std::vector<uint32_t> top(18, kClearBlack);
  // Columns 8 and 9 meet at the middle: the image holds the tab's left end in columns 0 to 8 and
  // its right end in 9 to 17.
  top[8] = top[9] = c.WindowFrame;
  EXPECT_EQ(Row(active, 0), top);
}

TEST(AppearanceManager, CheckBoxPerState) {
  const TUIColors& c = UIColors();
  struct Case {
    int32_t Kind, State;
    uint32_t Frame, Inside, Mark;
  };
  // Frame opaque in the state's outer colour; the inside takes the fill's
  // colour with the alpha left clear; the mark (checked only) at (8, 2).
  const Case cases[] = {
      {0, gsNone, c.BtnShadow, WithAlpha(c.Window, 0), WithAlpha(c.Window, 0)},
      {0, gsActive, c.Highlight, WithAlpha(c.HighlightText, 0), WithAlpha(c.HighlightText, 0)},
      {0, gsDisabled, c.BtnShadow, WithAlpha(c.BtnFace, 0), WithAlpha(c.BtnFace, 0)},
      {1, gsNone, c.BtnShadow, WithAlpha(c.Window, 0), WithAlpha(c.WindowText, 0)},
      {1, gsActive, c.Highlight, WithAlpha(c.HighlightText, 0), WithAlpha(c.Highlight, 0)},
      {1, gsDisabled, c.BtnShadow, WithAlpha(c.BtnFace, 0), WithAlpha(c.GrayText, 0)},
  };
  for (const Case& k : cases) {
    const TMemoryGraphic& box = Manager().GetExpandImage(k.Kind, k.State);
    for (auto [x, y] : {std::pair{0, 0}, {10, 0}, {0, 10}, {10, 10}, {5, 0}})
      EXPECT_EQ(box.GetPixel(x, y), k.Frame) << k.Kind << "/" << k.State;
    EXPECT_EQ(box.GetPixel(2, 2), k.Inside) << k.Kind << "/" << k.State;
    EXPECT_EQ(box.GetPixel(8, 2), k.Mark) << k.Kind << "/" << k.State;
  }
}

TEST(AppearanceManager, ArrowThreeHotIsTheRightArrow) {
  const TUIColors& c = UIColors();
  const TMemoryGraphic& right = Manager().GetArrowImage(kArrowRight, gsActive);
  EXPECT_EQ(right.GetPixel(0, 5), c.Highlight);         // the outer disc
  EXPECT_EQ(right.GetPixel(2, 5), c.HighlightText);     // the inner disc
  EXPECT_EQ(right.GetPixel(4, 5), c.Highlight);         // the triangle's base
  // Two rows above the middle and still in the glyph colour, so the base is a vertical edge in
  // column 4 and the point is to its right.
  EXPECT_EQ(right.GetPixel(4, 3), c.Highlight);
  EXPECT_EQ(right.GetPixel(7, 5), c.HighlightText);     // right of the point
  // The left arrow mirrored, and the up arrow turned.
  const TMemoryGraphic& left = Manager().GetArrowImage(kArrowLeft, gsActive);
  const TMemoryGraphic& up = Manager().GetArrowImage(kArrowUp, gsActive);
  for (int32_t y = 0; y < 11; ++y)
    for (int32_t x = 0; x < 11; ++x) {
      // For example, the base pixel (4, 5) of the right arrow must equal (6, 5) of the left one.
      EXPECT_EQ(right.GetPixel(x, y), left.GetPixel(10 - x, y)) << x << "," << y;
      EXPECT_EQ(left.GetPixel(x, y), up.GetPixel(y, x)) << x << "," << y;
    }
  // The states' glyph colours.
  EXPECT_EQ(Manager().GetArrowImage(kArrowRight, gsNone).GetPixel(4, 5), c.WindowText);
  EXPECT_EQ(Manager().GetArrowImage(kArrowRight, gsDisabled).GetPixel(4, 5), c.GrayText);
}

TEST(AppearanceManager, OutOfRangeGettersGiveClearImages) {
  // The bad values lie just below the ranges, just past them and far beyond. With 1 << 30 for both
  // arguments, an index computed from them before the range check would overflow 32 bits.
  const TMemoryGraphic* images[] = {
      &Manager().GetMarker(-1),           &Manager().GetMarker(kMarkerCount),
      &Manager().GetMarker(255),          &Manager().GetImage18(2),
      &Manager().GetImage18(-1),          &Manager().GetMenuButtonImage(3),
      &Manager().GetArrowImage(13, 0),    &Manager().GetArrowImage(0, 3),
      &Manager().GetArrowImage(-1, 1),    &Manager().GetArrowImage(1 << 30, 1 << 30),
      &Manager().GetExpandImage(2, 0),    &Manager().GetExpandImage(0, -1),
      &Manager().GetSmallImage(0, 3),     &Manager().GetSmallImage(2, 1),
  };
  for (size_t i = 0; i < std::size(images); ++i) {
    EXPECT_TRUE(images[i]->IsValid()) << i;
    EXPECT_TRUE(AllClear(*images[i])) << i;
  }
  // A refused index still gives an image of a fixed size. For markers it is the size of marker 0,
  // 11 by 11, although the other markers are smaller.
  EXPECT_EQ(Manager().GetMarker(99).Size(), (TRasterSize{11, 11}));
  EXPECT_EQ(Manager().GetMenuButtonImage(-5).Size(), (TRasterSize{17, 15}));
  EXPECT_EQ(Manager().GetSmallImage(7, 0).Size(), (TRasterSize{13, 13}));
}

// Members are built in order and destroyed in reverse, so renderer_ exists before scoped_ takes
// its address and outlives it; swapping the two lines would break that. Each test gets a fresh
// fixture, so a Fail set in one does not reach the next.
class CaptionBarTest : public ::testing::Test {
 protected:
  testing::FixedCellTextRenderer renderer_;
  ScopedTextRenderer scoped_{&renderer_};
};

TEST_F(CaptionBarTest, MeasureAddsTheMarginsAndTheHeight) {
  TMemoryGraphic surface({100, 30});
  TRectLTRB rect{0, 0, 0, 0};
  ASSERT_TRUE(Manager().DrawCaptionBar(surface, "Layer", rect, kDtCalcRect | kDtSingleLine, true));
  // The text begins at x 11, so 11 + 50 + 10 gives 71. The height is that of the tab images, not
  // the surface's 30.
  EXPECT_EQ(rect, (TRectLTRB{0, 0, 71, 18}));  // 5 cells of 10: a text 50 wide
  EXPECT_EQ(renderer_.Draws, 0);
  // Without a renderer that can measure, nothing is had.
  renderer_.Fail = true;
  rect = {0, 0, 0, 0};
  EXPECT_FALSE(Manager().DrawCaptionBar(surface, "Layer", rect, kDtCalcRect, true));
}

TEST_F(CaptionBarTest, StripEndsByState) {
  const TUIColors& c = UIColors();
  for (bool active : {false, true}) {
    // Starting from clear white lets the kClearBlack corners below prove that the ends were
    // written and not left alone.
    TMemoryGraphic surface({80, 18}, kClearWhite);
    TRectLTRB rect{0, 0, 80, 18};
    ASSERT_TRUE(Manager().DrawCaptionBar(surface, "Ab", rect, kDtSingleLine, active));
    EXPECT_EQ(surface.GetPixel(40, 0), c.WindowFrame);
    EXPECT_EQ(surface.GetPixel(40, 1), active ? c.BtnHighlight : c.BtnFace);
    // Column 40 lies between the two ends. Its last two rows agree with rows 16 and 17 of
    // GetImage18, so the strip meets the ends without a step.
    EXPECT_EQ(surface.GetPixel(40, 16), active ? c.BtnFace : c.WindowFrame);
    EXPECT_EQ(surface.GetPixel(40, 17), active ? c.BtnFace : c.BtnHighlight);
    // The text from (11, 2) in WindowText: the first cell's box from (12, 3).
    EXPECT_EQ(surface.GetPixel(12, 3), c.WindowText);
    EXPECT_EQ(surface.GetPixel(11, 3), c.BtnFace);
    // The tab's ends: clear corners at the top, the sides' frame.
    EXPECT_EQ(surface.GetPixel(0, 0), kClearBlack);
    EXPECT_EQ(surface.GetPixel(79, 0), kClearBlack);
    EXPECT_EQ(surface.GetPixel(8, 0), c.WindowFrame);
    EXPECT_EQ(surface.GetPixel(71, 0), c.WindowFrame);
  }
}

TEST_F(CaptionBarTest, FailsWhenTextCannotBeDrawnOrNothingIsLeft) {
  TMemoryGraphic surface({80, 18});
  TRectLTRB outside{100, 0, 180, 18};
  // The rectangle starts at x 100 on a surface 80 wide, so nothing remains to draw on and the call
  // fails although the renderer works.
  EXPECT_FALSE(Manager().DrawCaptionBar(surface, "Ab", outside, 0, true));
  renderer_.Fail = true;
  TRectLTRB rect{0, 0, 80, 18};
  EXPECT_FALSE(Manager().DrawCaptionBar(surface, "Ab", rect, 0, true));
  // It stopped at the text: the ends were not drawn.
  EXPECT_EQ(surface.GetPixel(0, 0), surface.BackgroundColour);
}

}  // namespace
}  // namespace kp
