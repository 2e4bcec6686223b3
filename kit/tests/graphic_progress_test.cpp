/*
 * Checks the progress bar model: the text of each display mode, the width of the fill inside its
 * frame, and the stop marker pictures. Time comes from a clock the test sets by hand, so elapsed
 * and remaining times are exact. The bar tests reuse one model and change mode, progress or size
 * between checks, so each result must follow the latest settings. The markers are compared pixel
 * by pixel with pictures written as text.
 */
#include "kit/graphic_progress.h"

#include <gtest/gtest.h>

#include <string>

#include "raster/host.h"
#include "raster/language.h"
#include "kit/ui_colors.h"

namespace kp {
namespace {

// Time stands still until a test assigns now, which the model sees on its next reading.
struct ProgressClock : IClock {
  uint32_t now = 0;
  uint32_t Milliseconds() override { return now; }
};

TEST(GraphicProgress, TextsOfTheFourModes) {
  ScopedLanguage japanese(TLanguage::Japanese);
  ProgressClock clock;
  TGraphicProgressModel bar(clock);
  struct Case {
    uint8_t mode;
    int32_t position, total;
    uint32_t start, now;
    const char* text;
  };
  // Elapsed time is now − start in unsigned 32 bits: 0x100 − 0xFFFFFF00 wraps to 512 ms. 3723004
  // ms is 1 h, 2 min, 3 s and 4 ms. Remaining time scales the elapsed time by what is left: 2000 ×
  // (4 − 1) / 1 = 6000 ms, and position 0 gives 0 instead of a division by zero.
  const Case cases[] = {
      {0, 50, 200, 0, 0, "25.00%"},
      {0, 300, 200, 0, 0, "100.00%"},  // past the total
      {0, -5, 200, 0, 0, "0.00%"},
      {0, 5, 0, 0, 0, "100.00%"},  // a total of 0 reads as 32767
      {1, 3, 7, 0, 0, "3 / 7"},
      {2, 1, 2, 1000, 1000 + 3723004, "経過: 1:02:03.004"},
      {2, 1, 2, 0xFFFFFF00u, 0x100u, "経過: 0:00:00.512"},  // across the clock's wrap
      {3, 0, 7, 0, 5000, "残り: 0:00:00.000"},
      {3, 1, 4, 0, 2000, "残り: 0:00:06.000"},
      // A position past the total leaves nothing, not a huge unsigned time.
      {3, 250, 200, 0, 5000, "残り: 0:00:00.000"},
      {4, 1, 2, 0, 0, ""},
  };
  for (const Case& c : cases) {
    clock.now = c.now;
    bar.SetDisplayMode(c.mode);
    bar.SetProgress(c.position, c.total, c.start);
    EXPECT_EQ(bar.Text(), c.text) << int(c.mode) << " " << c.position << "/" << c.total;
  }
  bar.SetProgress(250, 200, 0);
  EXPECT_EQ(bar.GetRemaining(), 0u);
  // Takes over from the Japanese scope while it lasts; the same bar must now answer in the new
  // language.
  ScopedLanguage chinese(TLanguage::Chinese);
  bar.SetDisplayMode(2);
  clock.now = 3723004;
  EXPECT_EQ(bar.Text(), "已用: 1:02:03.004");
}

TEST(GraphicProgress, FillCoversItsShareAndStopsAtTheInnerArea) {
  ProgressClock clock;
  TGraphicProgressModel bar(clock);
  bar.SetDisplayMode(9);  // no text
  bar.SetSize(104, 12);
  const TUIColors& c = UIColors();
  bar.SetProgress(50, 200, 0);
  // The frame takes 2 pixels on each side, so 104 leaves 100 inside, and 50 / 200 of that is 25:
  // columns 2 to 26, with 27 the first unfilled one.
  EXPECT_EQ(bar.FillWidth(), 25);
  const TMemoryGraphic& s = bar.Surface();
  EXPECT_EQ(s.GetPixel(0, 5), c.GrayText);
  EXPECT_EQ(s.GetPixel(1, 5), c.Window);
  EXPECT_NE(s.GetPixel(26, 5), c.BtnFace);
  EXPECT_EQ(s.GetPixel(27, 5), c.BtnFace);
  // 0x7FFFFFFF times the inner width doesn't fit in 32 bits, so an unguarded product would give a
  // wrong width.
  for (int32_t position : {500, 0x7FFFFFFF}) {
    bar.SetProgress(position, 200, 0);
    EXPECT_EQ(bar.FillWidth(), 100);
    EXPECT_EQ(s.GetPixel(102, 5), c.Window);  // the frame stays
    EXPECT_EQ(s.GetPixel(103, 5), c.GrayText);
  }
  // A total of 0 counts as complete and fills the bar.
  bar.SetProgress(1, 0, 0);
  EXPECT_EQ(bar.FillWidth(), 100);
  bar.SetSize(1, 1);
  // The width doesn't go below 4, the two frame columns on each side with nothing between them.
  EXPECT_EQ(bar.Surface().Width(), 4);
}

// The markers as drawn on paper: '.' transparent, digits the palette index.
const char* const kStopPicture[] = {
    ". . . . . . . 1 . . . . . . .", ". . . . . . 1 2 1 . . . . . .",
    ". . . . . 1 2 2 2 1 . . . . .", ". . . . 1 2 2 3 2 2 1 . . . .",
    ". . . 1 2 2 3 3 3 2 2 1 . . .", ". . 1 2 2 3 3 3 3 3 2 2 1 . .",
    ". 1 2 2 3 3 3 3 3 3 3 2 2 1 .", "1 2 2 3 3 3 3 3 3 3 3 3 2 2 1",
    ". 1 2 2 3 3 3 3 3 3 3 2 2 1 .", ". . 1 2 2 3 3 3 3 3 2 2 1 . .",
    ". . . 1 2 2 3 3 3 2 2 1 . . .", ". . . . 1 2 2 3 2 2 1 . . . .",
    ". . . . . 1 2 2 2 1 . . . . .", ". . . . . . 1 2 1 . . . . . .",
    ". . . . . . . 1 . . . . . . .",
};
// Same outline as the stop picture, but with a line of index 1 down the middle column, edged by
// index 2 inside the outline.
const char* const kJointPicture[] = {
    ". . . . . . . 1 . . . . . . .", ". . . . . . 1 1 1 . . . . . .",
    ". . . . . 1 2 1 2 1 . . . . .", ". . . . 1 2 2 1 2 2 1 . . . .",
    ". . . 1 2 2 2 1 2 2 2 1 . . .", ". . 1 2 2 3 2 1 2 3 2 2 1 . .",
    ". 1 2 2 3 3 2 1 2 3 3 2 2 1 .", "1 2 2 3 3 3 2 1 2 3 3 3 2 2 1",
    ". 1 2 2 3 3 2 1 2 3 3 2 2 1 .", ". . 1 2 2 3 2 1 2 3 2 2 1 . .",
    ". . . 1 2 2 2 1 2 2 2 1 . . .", ". . . . 1 2 2 1 2 2 1 . . . .",
    ". . . . . 1 2 1 2 1 . . . . .", ". . . . . . 1 1 1 . . . . . .",
    ". . . . . . . 1 . . . . . . .",
};

TEST(GraphicProgress, StopMarkersFollowTheirTablesAndPalettes) {
  const TUIColors& c = UIColors();
  // Indexes 1 and 3 look the same here, so only the selected palette can show them being mixed up.
  const uint32_t normal[4] = {WithAlpha(c.BtnFace, 0), WithAlpha(c.GrayText, 170),
                              WithAlpha(c.BtnFace, 170), WithAlpha(c.GrayText, 170)};
  const uint32_t selected[4] = {WithAlpha(c.BtnFace, 0), c.WindowFrame, c.HighlightText,
                                c.Highlight};
  for (bool joint : {false, true})
    for (bool chosen : {false, true}) {
      const TMemoryGraphic& m = StopMarker(joint, chosen);
      ASSERT_EQ(m.Width(), 15);
      ASSERT_EQ(m.Height(), 15);
      int wrong = 0;
      for (int y = 0; y < 15; ++y)
        for (int x = 0; x < 15; ++x) {
          // Cells are separated by spaces, so column x is at character 2 * x.
          const char ch = (joint ? kJointPicture : kStopPicture)[y][2 * x];
          const int index = ch == '.' ? 0 : ch - '0';
          wrong += m.GetPixel(x, y) != (chosen ? selected : normal)[index];
        }
      EXPECT_EQ(wrong, 0) << joint << chosen;
    }
  // Positions outside the 15 × 15 picture, on either side, read as index 0, the transparent one.
  EXPECT_EQ(StopMarkerIndex(false, 15, 0), 0);
  EXPECT_EQ(StopMarkerIndex(true, -1, 7), 0);
}

}  // namespace
}  // namespace kp
