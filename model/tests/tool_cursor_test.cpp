// The cursor the canvas shows between drags, by the drawing mode (a held
// temporary tool's), the current tool, the brush ghost's settings and the
// cursor tables the settings chose; and the answer of a tool's hover.
#include <gtest/gtest.h>

#include "model/tool_model.h"
#include "model/tool_services.h"
#include "model/tools/tool_cursor.h"

namespace kp {
namespace {

constexpr int32_t kToolBurnBrush = 14;  // paints with kind 16

// Each row is a single CanvasCursorAnswer call with its expected cursor kind and slot. The rows
// before the mode comment all use freehand, where tool, ghost and centre matter. The later ones
// vary tool and ghost to show that other modes ignore them: grab gives slot 31 with the ghost on
// or off.
TEST(CanvasCursorTest, TheModeToolAndGhostChooseTheCursor) {
  const TToolCursorTables set0 = ToolCursorTables(0, 0, false);
  const TToolCursorTables set1 = ToolCursorTables(1, 1, false);
  // Differs from set0 in the last argument alone, so the step from slot 12 to a User cursor with
  // slot 38 for the same pencil comes from that flag.
  const TToolCursorTables user = ToolCursorTables(0, 0, true);
  struct Row {
    const char* what;
    int32_t mode, tool;
    bool ghost, centre;
    // Null stands for no tables at all. The answer is then slot 5, the same as for a mode outside
    // the table, except that a ghost without centre still blanks the cursor.
    const TToolCursorTables* tables;
    TToolCursor cursor;
    int32_t slot;
  };
  using C = TToolCursor;
  const Row rows[] = {
      // freehand: the current tool's brush cursor
      {"pencil", kModeFreehandStroke, kToolPencil, false, false, &set0, C::Program, 12},
      {"burn", kModeFreehandStroke, kToolBurnBrush, false, false, &set0, C::Program, 19},
      {"pencil, fine set", kModeFreehandStroke, kToolPencil, false, false, &set1, C::Program, 34},
      {"pencil, user file", kModeFreehandStroke, kToolPencil, false, false, &user, C::User, 38},
      {"ghost with centre", kModeFreehandStroke, kToolPencil, true, true, &set0, C::Program, 12},
      {"ghost without centre", kModeFreehandStroke, kToolPencil, true, false, &set0, C::Blank, 0},
      {"ghost, no tables", kModeFreehandStroke, kToolPencil, true, false, nullptr, C::Blank, 0},
      {"tool without a brush", kModeFreehandStroke, kToolSeedFill, false, false, &set0, C::Program,
       5},
      {"freehand, no tables", kModeFreehandStroke, kToolPencil, false, false, nullptr, C::Program, 5},
      // the other modes: the mode table's, whatever the tool and the ghost
      {"seed fill", 12, kToolSeedFill, false, false, &set0, C::Program, 21},
      {"seed fill, fine set", 12, kToolSeedFill, false, false, &set1, C::Program, 34},
      {"magic wand", 20, kToolPencil, true, false, &set0, C::Program, 22},
      {"colour pick", 28, kToolPencil, false, false, &set0, C::Program, 28},
      {"brush size (held keys)", kModeBrushSizeDrag, kToolPencil, true, false, &set1, C::Program, 5},
      {"grab (space held)", kModeGrab, kToolPencil, true, false, &set0, C::Program, 31},
      {"grab, fine set", kModeGrab, kToolPencil, false, false, &set1, C::Program, 31},
      {"zoom in", kModeZoomIn, kToolPencil, false, false, &set0, C::Program, 32},
      {"zoom out", kModeZoomOut, kToolPencil, false, false, &set0, C::Program, 33},
      {"mode, no tables", kModeGrab, kToolPencil, false, false, nullptr, C::Program, 5},
      {"mode outside the table", kDrawingModeCount, kToolPencil, false, false, &set0, C::Program,
       5},
      {"negative mode", -1, kToolPencil, false, false, &set0, C::Program, 5},
  };
  for (const Row& r : rows) {
    const TToolAnswer answer = CanvasCursorAnswer({r.mode, r.tool, r.ghost, r.centre}, r.tables);
    EXPECT_EQ(answer.cursor, r.cursor) << r.what;
    // A blank cursor has no slot to compare, so the 0 in those rows is filler and is not an
    // expectation.
    if (r.cursor != C::Blank) EXPECT_EQ(answer.cursorSlot, r.slot) << r.what;
    // Choosing a cursor must not ask for a repaint, so the rectangle stays empty in each row.
    EXPECT_EQ(answer.repaint, TRectXYWH{}) << r.what;
  }
}

TEST(CanvasCursorTest, AHoverNumberBecomesAProgramCursorOrKeepsTheShownOne) {
  // A negative number means that the hover has no cursor of its own, so the one already shown
  // stays.
  EXPECT_EQ(ProgramCursorAnswer(-1).cursor, TToolCursor::Keep);
  // The number is used unchanged as the slot: the wand's 35 comes back as cursorSlot 35.
  const TToolAnswer wand = ProgramCursorAnswer(WandCursorNumber(true, false, true, 1));
  EXPECT_EQ(wand.cursor, TToolCursor::Program);
  EXPECT_EQ(wand.cursorSlot, 35);
}

}  // namespace
}  // namespace kp
