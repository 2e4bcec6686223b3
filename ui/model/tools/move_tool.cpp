/*
 * Previews a selection move by shifting the outline's origin, and commits moves to the paper.
 * Prepare converts the origin to client units and keeps it, Show offsets it, and Restore puts it
 * back and rebuilds the outline. CommitMove uses none of that state.
 */
#include "ui/model/tools/move_tool.h"

#include "document/flow_image.h"
#include "document/paper.h"
#include "ui/model/view_geometry.h"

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
  // The delta counts from the origin kept by Prepare, not from the last call: with saved_.x at 10,
  // deltas of 3 and then 7 give 13 and then 17.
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
    // A refused mask move only leaves committed false; layerRefused is kept for the two targets
    // that include the layer.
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

}  // namespace kp
