/*
 * Carries out the view drags (scrolling, rotation, nib size) and the clicks that zoom or pick a
 * colour. TViewInput turns mouse slots into calls, asking the host for the mode and the button
 * flags each time. TViewTool keeps the press point, the last point and the start value of one
 * drag, so Press has to come before Drag, Release or Escape. The free functions between them hold
 * the decisions that need no window.
 */
#include "model/tools/view_tool.h"

#include <optional>

#include "document/layer.h"
#include "document/paper_state.h"
#include "raster/host.h"
#include "raster/ttc.h"
#include "paint/stroke.h"
#include "model/tool_model.h"
#include "model/tools/tool_input.h"
#include "model/canvas_input.h"
#include "model/view_geometry.h"

namespace kp {

namespace {
constexpr float kRadiansToDegrees = 57.29577951308232f;
}

void TViewTool::Press(int32_t index, bool right, const TToolEvent& event) {
  // Client points are used throughout, because the canvas point under the pointer changes as the
  // view itself moves.
  press_ = last_ = {event.clientX, event.clientY};
  moved_ = false;
  switch (index) {
    case 0:
      host_.SuspendAntialias();
      if (right) startValue_ = host_.ViewAngle();
      break;
    case 1:
      host_.SuspendAntialias();
      startValue_ = host_.ViewAngle();
      break;
    case 2: startValue_ = host_.NibSize(); break;
    default: break;
  }
}

bool TViewTool::Drag(int32_t index, bool right, const TToolEvent& event) {
  const TPoint point{event.clientX, event.clientY};
  switch (Action(index, right)) {
    case 0:
      if (point == last_) return false;
      // Scrolling goes by steps from the last point: a press at (10, 10) followed by moves to (14,
      // 9) and (20, 9) scrolls by (4, -1) and then (6, 0).
      host_.ScrollBy(point.x - last_.x, point.y - last_.y);
      last_ = point;
      break;
    case 1: {
      if (point == last_) return false;
      const float angle = RotateDragAngle(press_, point, host_.ViewWidth(), host_.ViewHeight());
      // The angle is measured from the press each time, so steps do not add up errors. A start of
      // 0 and a drag angle of 0.5 radians ask for about -28.6 degrees. The first argument is true
      // only until the drag has moved once.
      host_.SetViewRotation(!moved_, (startValue_ - angle) * kRadiansToDegrees);
      last_ = point;
      break;
    }
    case 2: {
      // Measured from the press.
      float lower = 0.0f, upper = 0.0f;
      host_.NibRadiusRange(lower, upper);
      const std::optional<float> size =
          BrushSizeDragValue(point.x, press_.x, lower, upper, startValue_);
      if (!size) return false;
      host_.SetNibSize(*size);
      break;
    }
    default: return false;
  }
  // Reached only when something was applied, so a press without movement stays a click for
  // Release.
  moved_ = true;
  return true;
}

void TViewTool::Release(int32_t index, bool right) {
  const int32_t action = Action(index, right);
  // The nib size has nothing to restore or settle.
  if (action != 0 && action != 1) return;
  host_.RestoreAntialias();
  // A click of the rotation without a drag puts the view straight again.
  if (action == 1 && !moved_)
    host_.TurnViewBack(0.0f);
  else
    host_.ViewSettled();
}

// Returns true when a drag was on, which tells the caller to end it. A rotation goes back to its
// start angle only if the view has left it.
bool TViewTool::Escape(int32_t index, bool right, bool dragging) {
  if (!dragging) return false;
  if (Action(index, right) == 1 && startValue_ != host_.ViewAngle())
    host_.TurnViewBack(startValue_);
  moved_ = false;
  return true;
}

// Two independent reversals. The zoom-in tool with the right button zooms out; adding Alt under
// scheme 0 turns that back to zooming in. A temporary tool ignores the modifier, since the held
// key may be what chose the tool.
bool ZoomClickZoomsIn(bool zoomInTool, int32_t shift, bool temporaryTool, int32_t scheme) {
  bool in = zoomInTool != ((shift & kShiftRight) != 0);
  if (!temporaryTool && (shift & (scheme == 0 ? kModAlt : kModCtrl))) in = !in;
  return in;
}

// A plain right click is passed off as a left one and so picks the primary colour. With Shift the
// right bit stays and the secondary colour is picked.
int32_t RightClickPickShift(int32_t shift) {
  return (shift & kModShift) ? shift : (shift & ~kShiftRight) | kShiftLeft;
}

// Returns 1 for the primary colour, 2 for the secondary and 0 for no change. The top byte is
// ignored: picking 0x102030 while the primary is 0xFF102030 gives 0. Without a stroke there is
// nothing to compare, so the pick is always passed on.
int32_t PickedColourTarget(uint32_t rgb, int32_t shift, bool hasStroke, uint32_t primary,
                           uint32_t secondary) {
  rgb &= 0xFFFFFFu;
  if (shift & kShiftRight) return !hasStroke || rgb != (secondary & 0xFFFFFFu) ? 2 : 0;
  return !hasStroke || rgb != (primary & 0xFFFFFFu) ? 1 : 0;
}

// ---- the view families' input ---------------------------------------------------------------

int32_t TViewInput::ViewIndex() const {
  int32_t index = -1;
  if (!ViewIndexOfMode(index, host_.DrawingMode())) return -1;
  return index;
}

// Taken from the flag word, not from the slot, so a middle drag counts as a left one.
bool TViewInput::RightDrags() const { return (host_.Input().flags & inputflag::RightDrag) != 0; }

void TViewInput::Mouse(TToolFamily family, TToolSlot slot, int32_t shift, TPoint point) {
  using S = TToolSlot;
  // The double click resets the grabber's scale, the hover tracks the
  // cursor, for the families that have nothing else there.
  const auto common = [&] {
    // The right press gets here only from the default case; the zoom, pick and view families use
    // it themselves.
    if (slot == S::LeftDouble) host_.ResetGrabberScale();
    else if (slot == S::Hover) TrackCursor(point);
    else if (slot == S::RightDown) RightClickPick(shift, point);
  };
  switch (family) {
    case kZoomFamily:
    case kPickFamily:
      if (slot == S::LeftDown || slot == S::RightDown) {
        if (family == kZoomFamily) ZoomClick(shift, point);
        else Pick(point, shift);
      } else if (slot == S::LeftDouble || slot == S::Hover) {
        common();
      }
      break;
    case kViewFamily: {
      TToolEvent event;
      event.clientX = point.x;
      event.clientY = point.y;
      if (slot == S::LeftDown || slot == S::RightDown) {
        view_.Press(ViewIndex(), RightDrags(), event);
      } else if (slot == S::LeftDrag || slot == S::RightDrag) {
        if (view_.Drag(ViewIndex(), RightDrags(), event)) host_.Input().flags |= inputflag::Moved;
      } else if (slot == S::LeftUp || slot == S::RightUp) {
        view_.Release(ViewIndex(), RightDrags());
      } else if (slot == S::LeftDouble || slot == S::Hover) {
        common();
      }
      break;
    }
    default: common(); break;
  }
}

void TViewInput::Key(int key) {
  constexpr int kEscape = 0x1B;
  if (key != kEscape) return;
  TToolInput& input = host_.Input();
  // Escape runs before EndDrag because EndDrag may end a temporary tool, after which ViewIndex
  // would follow the restored mode.
  if (!view_.Escape(ViewIndex(), RightDrags(),
                    (input.flags & (inputflag::LeftDrag | inputflag::RightDrag)) != 0))
    return;
  // Ends a left drag only. A right drag's flag stays up, and EndingKey then aborts that drag.
  input.EndDrag(TToolButton::Left, kShiftLeft, nullptr);
  input.flags &= static_cast<uint16_t>(~inputflag::Moved);
}

void TViewInput::TrackCursor(TPoint point) {
  const TFloatPoint at = host_.CanvasPointOf(point);
  host_.UpdateInfoPanel(1, at.x, at.y);
}

void TViewInput::TrackLoupe(TPoint point, bool hold) {
  if (!host_.LoupeShown()) return;
  const TFloatPoint at = host_.CanvasPointOf(point);
  host_.UpdateLoupe(RoundToInt(at.x), RoundToInt(at.y), hold || host_.CapsLockOn());
}

// Ctrl reads the current layer's own pixels, otherwise the composite is read. An empty result
// means there is nothing to pick at this point.
std::optional<uint32_t> PickableColourAt(const TPaperState& paper, TFloatPoint at, int32_t shift) {
  const int32_t x = RoundToInt(at.x), y = RoundToInt(at.y);
  // Only canvas pixels are picked: the grey margin around it has none.
  if (x < 0 || y < 0 || x >= paper.CanvasWidth() || y >= paper.CanvasHeight())
    return std::nullopt;
  if (shift & kModCtrl) {
    const CLayerData* layer = paper.LayerAt(paper.CurrentLayerIndex());
    if (!layer || !layer->Pixels) return std::nullopt;
    // The canvas point plus the window offset gives the block point: x 5 with WindowX 10 reads
    // column 15. The sum is 64-bit so that it cannot overflow, and it is narrowed only after the
    // bounds test.
    const int64_t bx = int64_t(x) + layer->WindowX, by = int64_t(y) + layer->WindowY;
    if (bx < 0 || by < 0 || bx >= layer->Pixels->Width() || by >= layer->Pixels->Height())
      return std::nullopt;
    return layer->Pixels->GetPixelOrDefault(int32_t(bx), int32_t(by));
  }
  const TTC& composite = paper.CanvasImage();
  // The image's own size is tested as well as the canvas size, as the read is bounded by the
  // image.
  if (x >= composite.Width || y >= composite.Height) return std::nullopt;
  return composite.GetPixel(x, y);
}

void TViewInput::Pick(TPoint point, int32_t shift) {
  if (host_.IsEventBusy()) return;
  const std::optional<uint32_t> picked =
      PickableColourAt(TPaperState::Of(paper_), host_.CanvasPointOf(point), shift);
  if (!picked) return;
  // Alpha is dropped and the colour is set opaque: 0x80102030 becomes 0xFF102030.
  const uint32_t rgb = *picked & 0xFFFFFFu;
  TStroke* stroke = host_.CurrentStroke();
  // A pick of the colour already in use changes nothing.
  switch (PickedColourTarget(rgb, shift, stroke != nullptr, stroke ? stroke->Color() : 0,
                             stroke ? stroke->SubColor() : 0)) {
    case 1: host_.SetPickedColour(false, rgb | 0xFF000000u); break;
    case 2: host_.SetPickedColour(true, rgb | 0xFF000000u); break;
    default: break;
  }
}

void TViewInput::RightClickPick(int32_t shift, TPoint point) {
  if (host_.RightButtonPicks()) Pick(point, RightClickPickShift(shift));
}

void TViewInput::ZoomClick(int32_t shift, TPoint point) {
  // Any mode other than kModeZoomIn counts as the zoom-out tool here.
  host_.ZoomStepAt(point, ZoomClickZoomsIn(host_.DrawingMode() == kModeZoomIn, shift,
                                           host_.Input().TemporaryToolActive(),
                                           host_.KeyScheme()));
}

}  // namespace kp
