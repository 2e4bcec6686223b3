// The cursor over the canvas between drags: which one the drawing mode
// (the temporary tool's while one is held), the current tool and the
// brush ghost's settings ask for. The window shows the answer.
#pragma once

#include <cstdint>

#include "model/tool_services.h"
#include "model/tools/tool.h"

namespace kp {

struct TCanvasCursorState {
  int32_t mode = 0;           // the drawing mode (a held temporary tool's first)
  int32_t tool = 0;           // the tool window's current tool
  bool brushGhost = false;    // the brush ghost follows the pointer
  bool ghostCentre = false;   // the ghost keeps the cursor at its centre
};

// The freehand mode shows the current tool's brush cursor (its paint kind's
// from the brush table, the user's cursor file in the user's slot), none
// when the brush ghost stands without its centre; every other mode its own
// from the mode table. Without the tables (no tool window), a mode outside
// the table or a tool that does not paint: the document's cursor.
TToolAnswer CanvasCursorAnswer(const TCanvasCursorState& state, const TToolCursorTables* tables);

}  // namespace kp
