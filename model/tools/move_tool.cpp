#include "model/tools/move_tool.h"

#include <algorithm>

#include "document/flow_image.h"
#include "raster/desktop.h"
#include "document/layer.h"
#include "document/paper.h"
#include "model/view_geometry.h"

namespace kp {

void TSelectionMovePreview::Prepare() {
  paper_.UpdateSelectionOutline();
  const TPoint origin = paper_.GetOutlineOrigin();
  saved_ = CanvasDeltaToClient(origin.x, origin.y, paper_.ZoomRatio(), paper_.ViewAngle);
  paper_.SetOutlineOrigin(saved_);
  active_ = true;
}

void TSelectionMovePreview::Show(TPoint clientDelta) {
  if (!active_) return;
  paper_.SetOutlineOrigin({saved_.x + clientDelta.x, saved_.y + clientDelta.y});
  // The ants are part of the view image: drawn again at their new place.
  paper_.RefreshWindow(true);
}

bool TSelectionMovePreview::Restore() {
  if (!active_) return false;
  paper_.SetOutlineOrigin(saved_);
  paper_.UpdateSelectionOutline();
  active_ = false;
  return true;
}

TMoveCommit CommitMove(TPaper& paper, TFlowImage& flow, TMoveTarget target, TPoint delta) {
  TMoveCommit result;
  if (delta.x == 0 && delta.y == 0) return result;
  const int32_t layerIndex = paper.CurrentLayerIndex();
  switch (target) {
    case TMoveTarget::Layer:
      result.committed = paper.OffsetLayer(&flow, layerIndex, delta.x, delta.y, true);
      result.layerRefused = !result.committed;
      break;
    case TMoveTarget::Selection: result.committed = paper.OffsetMask(delta, true); break;
    case TMoveTarget::Both:
      result.committed =
          paper.OffsetLayerAndMask(&flow, layerIndex, paper.CurrentMaskIndex(), delta, true);
      result.layerRefused = !result.committed;
      break;
  }
  if (result.committed && target != TMoveTarget::Layer) paper.UpdateSelectionOutline();
  return result;
}

TKeyboardMoveStep KeyboardMoveStep(int key, bool shift, TPoint& offset) {
  constexpr int kReturn = 0x0D, kEscape = 0x1B, kSpace = 0x20;
  TPoint step;
  if (ArrowKeyToOffset(key, &step)) {
    const int32_t times = shift ? 10 : 1;
    offset.x = SaturateToInt32(double(offset.x) + double(step.x) * times);
    offset.y = SaturateToInt32(double(offset.y) + double(step.y) * times);
    return TKeyboardMoveStep::Moved;
  }
  if (key == kReturn || key == kSpace) return TKeyboardMoveStep::Commit;
  if (key == kEscape) return TKeyboardMoveStep::Cancel;
  return TKeyboardMoveStep::None;
}

bool CommitGradation(TPaper& paper, TFlowImage& flow, TFloatPoint start, TFloatPoint end,
                     bool modifier) {
  const int32_t layerIndex = paper.CurrentLayerIndex();
  if (const CLayerData* layer = paper.LayerAt(layerIndex)) {
    start.x += float(layer->WindowX);
    start.y += float(layer->WindowY);
    end.x += float(layer->WindowX);
    end.y += float(layer->WindowY);
  }
  paper.LoadGradationSettings();
  return paper.GradationFill(&flow, layerIndex, start, end, modifier, true);
}

bool CommitCrop(TPaper& paper, TFlowImage& flow, TPoint p0, TPoint p1, bool square, bool enlarge) {
  p1 = RectangleFigureCorners(p0, p1, square)[2];
  const int64_t left = std::min(p0.x, p1.x), top = std::min(p0.y, p1.y);
  const int64_t right = std::max(p0.x, p1.x), bottom = std::max(p0.y, p1.y);
  TRectXYWH rect{int32_t(left), int32_t(top), SaturateToInt32(double(right - left)),
                 SaturateToInt32(double(bottom - top))};
  // Enlarging, the rectangle may reach past the canvas; otherwise the crop
  // keeps to the canvas.
  if (!enlarge && !IntersectXYWH(rect, TRectLTRB{0, 0, paper.CanvasWidth(), paper.CanvasHeight()}))
    return false;
  if (rect.w <= 0 || rect.h <= 0) return false;
  return paper.TrimImage(&flow, paper.CurrentLayerIndex(), rect, true);
}

}  // namespace kp
