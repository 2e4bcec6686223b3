/*
 * Drives a single colour cell and a two-colour cell with mouse coordinates and reads back their
 * colours, hit parts and pictures. Depending on the part it hits, a press opens the dialog,
 * changes the active square or swaps the colours. The ShowDialog callbacks play the user: they
 * edit the colour in place and return whether to keep it. Counters in the callbacks show how often
 * a dialog or a notification came.
 */
#include "kit/color_cells.h"

#include <gtest/gtest.h>

#include "kit/ui_colors.h"

using namespace kp;

namespace {

TPickerColor CellRGB(float r, float g, float b) { return PickerColorFromRGB(r, g, b); }

}  // namespace

TEST(PickerColorCell, PressesOnTheBorderOpenNothing) {
  TPickerColorCell cell;
  cell.SetBounds(20, 16);
  int opened = 0;
  cell.ShowDialog = [&](TPickerColor& c) {
    ++opened;
    c = CellRGB(1, 0, 0);
    return true;
  };
  int changes = 0;
  cell.OnChange = [&](TCustomColorCell&) { ++changes; };
  // For a cell of 20 by 16 the rows pin the edges of the hit area: x from 2 to 18 and y from 2 to
  // 14, both ends included.
  struct Row {
    int x, y, part;
  } rows[] = {{0, 8, 0},  {1, 8, 0},  {19, 8, 0}, {10, 1, 0}, {10, 15, 0},
              {2, 8, 1},  {18, 8, 1}, {10, 2, 1}, {10, 14, 1}};
  for (const Row& row : rows) EXPECT_EQ(cell.HitPart(row.x, row.y), row.part) << row.x << "," << row.y;
  for (const Row& row : rows)
    if (row.part == 0) cell.MouseDown(row.x, row.y);
  EXPECT_EQ(opened, 0);
  cell.MouseDown(10, 8);
  EXPECT_EQ(opened, 1);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(cell.GetColor().rgb.r, 1);
  // A cancelled dialog changes nothing; without CallPickerDialog none opens.
  cell.ShowDialog = [&](TPickerColor& c) {
    ++opened;
    // The callback edits c before it returns false, so it is the return value, not the edit, that
    // decides whether OnChange fires.
    c = CellRGB(0, 1, 0);
    return false;
  };
  cell.MouseDown(10, 8);
  EXPECT_EQ(changes, 1);
  cell.CallPickerDialog = false;
  cell.MouseDown(10, 8);
  EXPECT_EQ(opened, 2);
  // The initial-colour half.
  cell.SetDrawInitialColor(true);
  // The halves meet at y 8, half of the height 16, and the upper one is the initial colour.
  EXPECT_EQ(cell.HitPart(10, 7), 2);
  EXPECT_EQ(cell.HitPart(10, 8), 1);
}

TEST(PickerColorCell, InitialColourAboveWithTheColourInTheMiddleRow) {
  TPickerColorCell cell;
  cell.SetBounds(12, 9);  // inner height 5
  int changes = 0;
  cell.OnChange = [&](TCustomColorCell&) { ++changes; };
  cell.SetColor(CellRGB(0, 0, 1));
  cell.SetInitialColor(CellRGB(1, 0, 0));
  EXPECT_EQ(changes, 1);  // the initial colour fires nothing
  cell.SetDrawInitialColor(true);
  const TMemoryGraphic& pic = cell.Picture();
  // The inner rows are 2 to 6. Half of five, rounded down, is 2, so the red initial colour gets
  // rows 2 and 3 and the blue one rows 4 to 6.
  const uint32_t rows[] = {0xFFFF0000u, 0xFFFF0000u, 0xFF0000FFu, 0xFF0000FFu, 0xFF0000FFu};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(pic.GetPixel(5, 2 + i), rows[i]) << i;
  EXPECT_EQ(pic.GetPixel(0, 0), UIColors().BtnShadow);
  EXPECT_EQ(pic.GetPixel(1, 1), UIColors().WindowFrame);
  EXPECT_EQ(pic.GetPixel(11, 8), UIColors().BtnHighlight);
  cell.SetDrawInitialColor(false);
  EXPECT_EQ(cell.Picture().GetPixel(5, 2), 0xFF0000FFu);
  // Disabled: covered with the face.
  cell.SetEnabled(false);
  EXPECT_NE(cell.Picture().GetPixel(5, 4), 0xFF0000FFu);
}

TEST(TwinColorCell, SwapActiveAndHits) {
  TTwinColorCell cell;
  cell.SetBounds(45, 45);
  EXPECT_EQ(cell.GetColor1().rgb.r, 0);
  EXPECT_EQ(cell.GetColor2().rgb.r, 1);
  int changes = 0, actives = 0;
  cell.OnChange = [&](TCustomColorCell&) { ++changes; };
  cell.OnActiveChange = [&](TTwinColorCell&) { ++actives; };

  const TPickerColor front = cell.GetColor1(), back = cell.GetColor2();
  cell.SwapColors();
  EXPECT_EQ(changes, 1);
  // IsEqualPickerColor returns 0 for equal colours, as a comparison function does, not true.
  EXPECT_EQ(IsEqualPickerColor(cell.GetColor1(), back), 0);
  EXPECT_EQ(IsEqualPickerColor(cell.GetColor2(), front), 0);

  // At 45 by 45 the front square reaches 29 and wins where the squares overlap, so (30, 30)
  // already belongs to the back one. Part 3 at the top right swaps, the bottom left does nothing,
  // and x 45 is just outside.
  struct Row {
    int x, y, part;
  } rows[] = {{0, 0, 1}, {29, 29, 1}, {30, 30, 2}, {44, 44, 2}, {40, 5, 3}, {5, 40, 0}, {45, 5, 0}};
  for (const Row& row : rows) EXPECT_EQ(cell.HitPart(row.x, row.y), row.part) << row.x << "," << row.y;

  cell.MouseDown(40, 40);
  EXPECT_EQ(cell.ActiveIndex(), 2);
  EXPECT_EQ(actives, 1);
  EXPECT_EQ(IsEqualPickerColor(cell.GetColor(), cell.GetColor2()), 0);
  cell.MouseDown(40, 5);  // the swap corner: black in front again
  EXPECT_EQ(changes, 2);
  EXPECT_EQ(cell.GetColor1().rgb.r, 0);
  // A swap moves the colours and leaves the active index alone, so the active colour itself
  // changes.
  EXPECT_EQ(cell.ActiveIndex(), 2);
  cell.SwitchingAllowed = false;
  cell.MouseDown(2, 2);
  EXPECT_EQ(cell.ActiveIndex(), 2);
  cell.SwitchingAllowed = true;
  cell.SetActiveIndex(0);
  EXPECT_EQ(cell.ActiveIndex(), 2);

  // Components on the active colour fire even when nothing changed.
  const TPickerRGB rgb = cell.GetColor2().rgb;
  cell.SetActiveComponents(cpRGB, rgb.r, rgb.g, rgb.b);
  EXPECT_EQ(changes, 3);
  cell.SetActiveComponents(cpRGB, 0.5f, 0.5f, 0.5f);
  EXPECT_EQ(cell.GetColor2().rgb.g, 0.5f);
  EXPECT_EQ(cell.GetColor1().rgb.r, 0);

  // The picture: the front square framed as inactive, the back as active.
  const TMemoryGraphic& pic = cell.Picture();
  EXPECT_EQ(pic.GetPixel(0, 0) & 0xFFFFFF, UIColors().GrayText & 0xFFFFFF);
  EXPECT_EQ(pic.GetPixel(44, 44) & 0xFFFFFF, UIColors().Highlight & 0xFFFFFF);
  EXPECT_EQ(pic.GetPixel(10, 10) & 0xFFFFFF, 0u);
  EXPECT_EQ(pic.GetPixel(40, 40) & 0xFFFFFF, 0x808080u);
}

TEST(TwinColorCell, DoubleClickOnTheInactiveSquareActivatesThenOpens) {
  TTwinColorCell cell;
  cell.SetBounds(30, 30);
  int opened = 0;
  cell.ShowDialog = [&](TPickerColor& c) {
    ++opened;
    c = CellRGB(0, 1, 0);
    return true;
  };
  // The press of the first click, then the double click's press and its
  // own handling.
  cell.MouseDown(28, 28);
  cell.MouseDown(28, 28);
  cell.DoubleClick(28, 28);
  EXPECT_EQ(cell.ActiveIndex(), 2);
  // Three events, one dialog: the presses alone must not add openings of their own to the double
  // click's.
  EXPECT_EQ(opened, 1);
  EXPECT_EQ(cell.GetColor2().rgb.g, 1);
  EXPECT_EQ(cell.GetColor1().rgb.g, 0);
  // A double click on the inactive front square only activates it.
  cell.DoubleClick(2, 2);
  EXPECT_EQ(opened, 1);
}
