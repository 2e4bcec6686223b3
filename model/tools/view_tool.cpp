#include "model/tools/view_tool.h"

#include <optional>

#include "raster/host.h"
#include "model/canvas_input.h"
#include "model/view_geometry.h"

namespace kp {

namespace {
constexpr float kRadiansToDegrees = 57.29577951308232f;
}

void TViewTool::Press(int32_t index, bool right, const TToolEvent& event) {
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
      host_.ScrollBy(point.x - last_.x, point.y - last_.y);
      last_ = point;
      break;
    case 1: {
      if (point == last_) return false;
      const float angle = RotateDragAngle(press_, point, host_.ViewWidth(), host_.ViewHeight());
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
  moved_ = true;
  return true;
}

void TViewTool::Release(int32_t index, bool right) {
  const int32_t action = Action(index, right);
  if (action != 0 && action != 1) return;
  host_.RestoreAntialias();
  // A click of the rotation without a drag puts the view straight again.
  if (action == 1 && !moved_)
    host_.TurnViewBack(0.0f);
  else
    host_.ViewSettled();
}

bool TViewTool::Escape(int32_t index, bool right, bool dragging) {
  if (!dragging) return false;
  if (Action(index, right) == 1 && startValue_ != host_.ViewAngle())
    host_.TurnViewBack(startValue_);
  moved_ = false;
  return true;
}

bool ZoomClickZoomsIn(bool zoomInTool, int32_t shift, bool temporaryTool, int32_t scheme) {
  bool in = zoomInTool != ((shift & kShiftRight) != 0);
  if (!temporaryTool && (shift & (scheme == 0 ? kModAlt : kModCtrl))) in = !in;
  return in;
}

int32_t RightClickPickShift(int32_t shift) {
  return (shift & kModShift) ? shift : (shift & ~kShiftRight) | kShiftLeft;
}

int32_t PickedColourTarget(uint32_t rgb, int32_t shift, bool hasStroke, uint32_t primary,
                           uint32_t secondary) {
  rgb &= 0xFFFFFFu;
  if (shift & kShiftRight) return !hasStroke || rgb != (secondary & 0xFFFFFFu) ? 2 : 0;
  return !hasStroke || rgb != (primary & 0xFFFFFFu) ? 1 : 0;
}

}  // namespace kp
