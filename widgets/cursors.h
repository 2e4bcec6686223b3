// The program's 33 tool cursors (resources/cursors, drawn by
// make_cursors.py), in the slots 5 to 37 that the document window and the
// tools name; crNone is the blank cursor.
#pragma once

#include <QCursor>
#include <cstdint>

namespace kp {

enum TCursorSlot : int32_t {
  crNone = -1,
  crSelect = 5, crSelectPlus, crSelectMinus, crSelectAnd, crDrag, crCopy, crDelete,
  crPencil, crEraser, crBrush, crAirbrush, crBlur, crFingertip, crSpread, crBurn, crDodge,
  crBucket, crMagicWand, crMagicWandPlus, crMagicWandMinus, crMagicWandAnd, crMove, crText,
  crSpuit, crSpuitPlus, crSpuitMinus, crGrabber, crZoomIn, crZoomOut, crDetail,
  crDetailPlus, crDetailMinus, crDetailAnd,
};
inline constexpr int32_t kFirstCursorSlot = crSelect, kLastCursorSlot = crDetailAnd;

// Loads the cursors into their slots (once; later calls do nothing). Needs a
// QGuiApplication.
void LoadProgramCursors();
// The cursor of a slot: crNone is blank; a slot without a program cursor (or
// before loading) is the arrow.
QCursor ProgramCursor(int32_t slot);
// The resource name and hot spot of a slot (false outside 5..37).
bool CursorSlotResource(int32_t slot, const char** name, QPoint* hotSpot);

}  // namespace kp
