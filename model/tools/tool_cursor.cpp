/*
 * Settles the cursor through a fixed chain of cases and keeps no state between calls. Any mode but
 * the freehand one is answered from the mode table first; the freehand mode then tries the bare
 * ghost and last the current tool's paint kind.
 */
#include "model/tools/tool_cursor.h"

#include "model/tool_model.h"

namespace kp {

TToolAnswer CanvasCursorAnswer(const TCanvasCursorState& state, const TToolCursorTables* tables) {
  const TToolAnswer document = ProgramCursorAnswer(kDocumentCursorSlot);
  if (state.mode != kModeFreehandStroke) {
    if (!tables || state.mode < 0 || state.mode >= kModeCursorCount) return document;
    return ProgramCursorAnswer(tables->mode[static_cast<size_t>(state.mode)]);
  }
  // Tested before the tables, so the ghost blanks the cursor even when there are none.
  if (state.brushGhost && !state.ghostCentre) {
    TToolAnswer blank;
    blank.cursor = TToolCursor::Blank;
    return blank;
  }
  int32_t kind = 0;
  if (!tables || !PaintKindOfTool(kind, state.tool)) return document;
  const int32_t slot = tables->brush[static_cast<size_t>(kind)];
  if (slot != kUserCursorSlot) return ProgramCursorAnswer(slot);
  TToolAnswer user;
  user.cursor = TToolCursor::User;
  user.cursorSlot = slot;
  return user;
}

}  // namespace kp
