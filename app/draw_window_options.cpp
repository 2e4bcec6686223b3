// The layer and mask options of the document window: the dialog shows the
// item's values, and on OK the changes are applied
// (model/item_option_changes.h).
#include "app/draw_window_services.h"

#include "app/draw_window.h"
#include "dialogs/layer_dialogs.h"
#include "document/layer.h"
#include "document/mask.h"
#include "document/paper_state.h"
#include "model/item_option_changes.h"

namespace kp {

bool TDrawWindowServices::EditLayerOptions(TPaper& paper, int32_t layerIndex) {
  const TPaperState& state = TPaperState::Of(paper);
  if (!window_.CanEditDocument(false, false, true)) return false;
  const CLayerData* layer = state.LayerAt(layerIndex);
  if (!layer || !layer->Pixels) return false;
  const TLayerOptionValue old = LayerOptionsOf(*layer);
  TLayerOptionValue value = old;
  if (!RunLayerOptionDialog(value, *layer->Pixels, {state.CanvasWidth(), state.CanvasHeight()}, &window_)) return false;
  uint32_t changes = 0;
  const bool changed = ApplyLayerOptions(paper, window_.FlowImage(), layerIndex, old, value, &changes);
  // The window redraws what the commands said they changed.
  window_.RefreshAfterCommand(changes);
  return changed;
}

bool TDrawWindowServices::EditMaskOptions(TPaper& paper, int32_t maskIndex) {
  const TPaperState& state = TPaperState::Of(paper);
  // No edit check of its own: the command's update decides.
  CMaskData* mask = state.MaskAt(maskIndex);
  if (!mask) return false;
  const TMaskOptionValue old = MaskOptionsOf(*mask);
  TMaskOptionValue value = old;
  const CBlockVCH* block = mask->HasMask() ? mask->Channel.get() : nullptr;
  if (!RunMaskOptionDialog(value, block, {state.CanvasWidth(), state.CanvasHeight()}, &window_)) return false;
  bool moved = false;
  uint32_t changes = 0;
  const bool changed =
      ApplyMaskOptions(paper, window_.FlowImage(), maskIndex, old, value, moved, &changes);
  // The window redraws what the commands said they changed (a new name the
  // list shows is redrawn by its command).
  window_.RefreshAfterCommand(changes);
  return changed;
}

}  // namespace kp
