/*
 * Turns button and key input into calls on the bound tool family, with the flag word as the memory
 * of the drag in progress. Press raises a button's flag, may swap in a temporary tool and sends
 * the down slot; Move picks its slot from the flags; EndDrag sends the up slot or abandons the
 * drag, then restores the drawing mode and lowers the flag. The abort and cancel paths end in the
 * same steps. Family handlers can change the flags during a call, so they are read again
 * afterwards where it matters.
 */
#include "model/tools/tool_input.h"

#include "model/tool_model.h"

namespace kp {

// A button without a flag gives 0, and EndDrag then runs nothing but its cleanup.
uint16_t TToolInput::FlagOf(TToolButton button) {
  switch (button) {
    case TToolButton::Left: return inputflag::LeftDrag;
    case TToolButton::Right: return inputflag::RightDrag;
    case TToolButton::Middle: return inputflag::MiddleDrag;
    default: return 0;
  }
}

void TToolInput::Bind(bool notifyLeave) {
  // The leave runs before family_ is replaced, so it reaches the family being left even when the
  // host already reports the new drawing mode.
  if (notifyLeave && bound_) Leave(true);
  family_ = FamilyOfMode(host_.DrawingMode());
  bound_ = true;
}

TToolFamily TToolInput::Family() {
  if (!bound_) Bind(false);
  return family_;
}

// Left press, drag and release go to the family's tool object when it has one, with the point in
// both canvas and client coordinates. Every other slot, and every slot of a family without an
// object, goes to MouseSlot with the client point alone. The idle family and slots past Hover are
// dropped.
void TToolInput::Mouse(TToolSlot slot, int32_t shift, TPoint point) {
  const TToolFamily family = Family();
  if (family == kIdleFamily || int32_t(slot) > int32_t(TToolSlot::Hover)) return;
  if (slot == TToolSlot::LeftDown || slot == TToolSlot::LeftDrag || slot == TToolSlot::LeftUp) {
    if (TTool* tool = host_.ToolOf(family)) {
      TToolEvent event;
      const TFloatPoint canvas = host_.CanvasPointOf(point);
      event.x = canvas.x;
      event.y = canvas.y;
      event.clientX = point.x;
      event.clientY = point.y;
      event.shift = shift;
      if (slot == TToolSlot::LeftDown)
        tool->Begin(event);
      else if (slot == TToolSlot::LeftDrag)
        tool->Motion(event);
      else
        tool->End(event);
      return;
    }
  }
  host_.MouseSlot(family, slot, shift, point);
}

void TToolInput::Key(int key) {
  const TToolFamily family = Family();
  if (family != kIdleFamily && !(flags & inputflag::InLeave)) host_.KeySlot(family, key);
}

void TToolInput::Leave(bool withPoint) {
  // The idle binding has no leave.
  if (!bound_ || family_ == kIdleFamily) return;
  // Raised around the host's call so that a key arriving while the leave runs is dropped by Key.
  flags |= inputflag::InLeave;
  const TPoint at = host_.CursorPoint();
  host_.LeaveSlot(family_, withPoint ? &at : nullptr);
  flags &= ~inputflag::InLeave;
}

// ---- the lock and temporary tools ------------------------------------------------------------

bool TToolInput::FigureIdle() const {
  // Asks for the drawing mode itself, not the bound family, so the answer does not depend on Bind
  // having run.
  const TToolFamily family = FamilyOfMode(host_.DrawingMode());
  const bool figureOrDrag = family == kDragFamily || family == kShapeFamily || family == kFillFamily;
  return !(figureOrDrag && (flags & inputflag::Moved));
}

bool TToolInput::CanUseCurrentTool() const {
  if (!host_.IsPlaying()) return true;
  return !IsLockedWhilePlaying(FamilyOfMode(host_.DrawingMode()));
}

bool TToolInput::BeginTemporaryTool(TToolFamily family, int32_t index) {
  // One temporary tool at a time: a second one would overwrite savedMode_ with the first one's
  // mode, and the user's own mode could not be restored.
  if (TemporaryToolActive() || (host_.IsPlaying() && IsLockedWhilePlaying(family))) return false;
  const uint8_t mode = ModeOfFamilyIndex(family, index);
  if (mode == kNoDrawingMode) return false;
  savedMode_ = static_cast<uint8_t>(host_.DrawingMode());
  host_.SetDrawingMode(mode, false);
  Bind(false);
  flags |= inputflag::TemporaryTool;
  return true;
}

void TToolInput::EndTemporaryTool(bool notifyLeave) {
  if (!TemporaryToolActive()) return;
  // Lowered before the mode is set back, so whatever the host does in SetDrawingMode already sees
  // no temporary tool.
  flags &= ~(inputflag::Overlay | inputflag::TemporaryTool);
  host_.SetDrawingMode(savedMode_, notifyLeave);
  Bind(false);
}

void TToolInput::BeginKeyTemporaryTool(bool left, TPoint point) {
  TTemporaryTool tool;
  if (!host_.TemporaryToolOfKeys(tool, &point)) return;
  // The right button takes only the view families' tools.
  if (left || IsViewFamily(tool.family)) BeginTemporaryTool(tool.family, tool.index);
}

// ---- press, move, release ----------------------------------------------------------------

void TToolInput::Press(TToolButton button, bool doubleClick, int32_t shift, TPoint point) {
  if (!host_.HasDocument()) return;
  if (!doubleClick) {
    if (flags & (inputflag::LeftDrag | inputflag::RightDrag)) return;
    if (flags & inputflag::MiddleDrag) {
      flags &= ~inputflag::MiddleDrag;
      CancelDrag(true);
      host_.Beep();
    }
  }
  const auto press = [&](uint16_t flag) {
    // A new press starts as not moved, whatever the last drag left in the flags.
    flags = static_cast<uint16_t>((flags | flag | inputflag::PressPending) & ~inputflag::Moved);
    // While PressHeld is set the earlier press point stands, so what measures from it keeps its
    // origin.
    if (!(flags & inputflag::PressHeld)) host_.SetPressPoint(point);
  };
  if (button == TToolButton::Left || button == TToolButton::Right) {
    const bool left = button == TToolButton::Left;
    if (doubleClick) {
      // A double click raises no drag flag, so the release after it finds nothing to end and sends
      // no up slot.
      if (CanUseCurrentTool())
        Mouse(left ? TToolSlot::LeftDouble : TToolSlot::RightDouble, shift | kShiftDouble, point);
      else
        host_.Beep();
      return;
    }
    if (!left && (flags & inputflag::LeftDrag)) return;
    press(left ? inputflag::LeftDrag : inputflag::RightDrag);
    // Must come before the lock test and the down slot, since both follow the drawing mode this
    // may change. A tool chosen by held keys can thus act during playing although the user's own
    // tool is locked.
    BeginKeyTemporaryTool(left, point);
    if (CanUseCurrentTool()) {
      Mouse(left ? TToolSlot::LeftDown : TToolSlot::RightDown, shift, point);
    } else {
      // Locked while playing: the drag ends at once.
      EndDrag(button, left ? kShiftLeft : kShiftRight, nullptr);
      host_.Beep();
    }
  } else if (button == TToolButton::Middle) {
    if (flags & inputflag::MiddleDrag) return;
    press(inputflag::MiddleDrag);
    // The middle button has no slots of its own. Its press goes out as LeftDown and its release as
    // LeftUp, so the temporary tool works as it does under the left button.
    const TTemporaryTool tool = MiddleButtonTool(host_.MiddleButtonAction());
    BeginTemporaryTool(tool.family, tool.index);
    if (CanUseCurrentTool()) {
      Mouse(TToolSlot::LeftDown, shift, point);
    } else {
      EndDrag(TToolButton::Middle, kShiftMiddle, nullptr);
      host_.Beep();
    }
  }
}

// The drag flags decide before the button bits in shift. After a locked press, for example,
// EndDrag has lowered LeftDrag, so moves with the left button still down count as hover.
void TToolInput::Move(int32_t shift, TPoint point) {
  if (flags & inputflag::RightDrag)
    Mouse(TToolSlot::RightDrag, shift, point);
  else if (flags & inputflag::LeftDrag)
    Mouse(TToolSlot::LeftDrag, shift, point);
  else if (shift & kShiftMiddle) {
    // The middle button drags its temporary tool as the left one would.
    if ((flags & inputflag::MiddleDrag) && TemporaryToolActive())
      Mouse(TToolSlot::LeftDrag, shift, point);
  } else {
    Mouse(TToolSlot::Hover, shift, point);
  }
}

// The order matters: the up slot goes out while the temporary tool is still bound, so the family
// that got the press also gets the release. After that the mode is restored, and the flag falls
// last. If the button's flag is not set, only the cleanup runs, so a repeated end sends no second
// release.
void TToolInput::EndDrag(TToolButton button, int32_t shift, const TPoint* point) {
  const uint16_t flag = FlagOf(button);
  if (flag && (flags & flag)) {
    if (point) {
      Mouse(button == TToolButton::Right ? TToolSlot::RightUp : TToolSlot::LeftUp, shift, *point);
    } else {
      // Without a release point the drag is abandoned, a stroke or a move
      // preview with it.
      host_.AbandonDrag();
    }
    EndTemporaryTool(point != nullptr);
    flags &= static_cast<uint16_t>(~(flag | inputflag::PressPending));
  }
  host_.EndDragCleanup();
}

void TToolInput::AbortDrag(TToolButton button, int32_t shift, const TPoint* point) {
  // Read first, because ending a temporary tool inside EndDrag clears Overlay.
  const bool overlay = (flags & inputflag::Overlay) != 0;
  EndDrag(button, shift, point);
  flags &= ~(inputflag::PressHeld | inputflag::Overlay);
  if (overlay) host_.RefreshView(true);
}

void TToolInput::CancelDrag(bool left) {
  if (left)
    AbortDrag(TToolButton::Left, kShiftLeft, nullptr);
  else
    AbortDrag(TToolButton::Right, kShiftRight, nullptr);
}

// Ends one drag, looked for in the order left, middle, right. A keyboard move is left only when no
// button drags, and its leave gets no point.
void TToolInput::Abort() {
  if (flags & inputflag::LeftDrag)
    AbortDrag(TToolButton::Left, kShiftLeft, nullptr);
  else if (flags & inputflag::MiddleDrag)
    AbortDrag(TToolButton::Middle, kShiftMiddle, nullptr);
  else if (flags & inputflag::RightDrag)
    AbortDrag(TToolButton::Right, kShiftRight, nullptr);
  else if (flags & inputflag::KeyboardMove)
    Leave(false);
}

bool TToolInput::EndingKey(int key) {
  const int32_t mode = host_.DrawingMode();
  if ((mode == 19 || mode == 22 || mode == 24) && !(flags & inputflag::InLeave)) {
    Key(key);
    return true;
  }
  constexpr uint16_t kDrags = inputflag::LeftDrag | inputflag::RightDrag | inputflag::MiddleDrag;
  if (key == kEscapeKey && (flags & kDrags)) {
    Key(key);
    // Tested again because the tool may have ended the drag itself on this key, as the view
    // family's Escape does for a left drag.
    if (flags & kDrags) Abort();
    return true;
  }
  Key(key);
  return false;
}

void TToolInput::CancelDrags(const TPoint* point) {
  // The drag in progress ends at the point; without one it is abandoned.
  const auto end = [&](uint16_t flag, TToolSlot slot, int32_t shift) {
    if (!(flags & flag)) return;
    if (point)
      Mouse(slot, shift, *point);
    else
      host_.AbandonDrag();
    flags &= static_cast<uint16_t>(~flag);
  };
  // Each flag is tested on its own, so several raised at once are all ended. The temporary tool
  // goes after them, so that the releases still reach its family.
  end(inputflag::LeftDrag, TToolSlot::LeftUp, kShiftLeft);
  end(inputflag::RightDrag, TToolSlot::RightUp, kShiftRight);
  end(inputflag::MiddleDrag, TToolSlot::LeftUp, kShiftLeft);
  EndTemporaryTool(false);
  const bool overlay = (flags & inputflag::Overlay) != 0;
  flags &= static_cast<uint16_t>(~(inputflag::PressPending | inputflag::Moved |
                                   inputflag::PressHeld | inputflag::Overlay));
  host_.EndDragCleanup();
  if (overlay) host_.RefreshView(false);
  // Comes after the mode is restored, so the cursor is chosen for the user's own tool.
  host_.UpdateCursor(point ? *point : host_.CursorPoint());
}

}  // namespace kp
