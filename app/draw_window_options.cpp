// The layer and mask options of the document window: the dialog shows the
// item's values, and on OK each value that changed is applied by its own
// document operation (recorded, undoable), in a fixed order. A value left as
// it was records nothing.
#include "app/draw_window.h"
#include "dialogs/layer_dialogs.h"
#include "document/layer.h"
#include "document/mask.h"
#include "document/paper.h"
#include "raster/blendmodes.h"

namespace kp {

namespace {

uint8_t ByteOf(int32_t value) { return static_cast<uint8_t>(std::clamp(value, 0, 255)); }

}  // namespace

bool TDrawWindow::EditLayerOptions(TPaper& paper, int32_t layerIndex) {
  if (!CanEditDocument(false, false, true)) return false;
  const CLayerData* layer = paper.LayerAt(layerIndex);
  if (!layer || !layer->Pixels) return false;
  TLayerOptionValue old;
  old.X = layer->WindowX;
  old.Y = layer->WindowY;
  old.Name = layer->Name;
  old.BlendRow = static_cast<uint8_t>(RowIndex(layer->BlendRow()));
  old.Opacity = layer->Density;
  old.Dither = layer->Dither != 0;
  old.DitherDensity = layer->DitherDensity;
  TLayerOptionValue value = old;
  if (!RunLayerOptionDialog(value, *layer->Pixels, {paper.CanvasWidth(), paper.CanvasHeight()}, this)) return false;

  TFlowImage* flow = FlowImage();
  bool changed = false;
  const std::string name = CutItemName(value.Name);
  if (name != old.Name) changed |= paper.RenameLayer(flow, layerIndex, name, true);
  if (value.Opacity != old.Opacity) changed |= paper.SetLayerDensity(layerIndex, ByteOf(value.Opacity), true);
  if (value.Dither != old.Dither || value.DitherDensity != old.DitherDensity)
    changed |= paper.SetLayerDither(layerIndex, value.Dither, ByteOf(value.DitherDensity), true);
  if (value.BlendRow != old.BlendRow) changed |= paper.SetLayerBlendMode(layerIndex, value.BlendRow, true);
  if (value.Crop) changed |= paper.TrimLayerToCanvas(flow, layerIndex, true);
  if (value.X != old.X || value.Y != old.Y)
    changed |= paper.OffsetLayer(flow, layerIndex, old.X - value.X, old.Y - value.Y, true);
  RefreshViewAndPanels(false, true, 1);
  return changed;
}

bool TDrawWindow::EditMaskOptions(TPaper& paper, int32_t maskIndex) {
  // No edit check of its own: the command's update decides.
  CMaskData* mask = paper.MaskAt(maskIndex);
  if (!mask) return false;
  TMaskOptionValue old;
  old.X = mask->OffsetX;
  old.Y = mask->OffsetY;
  old.Name = mask->Name;
  TMaskOptionValue value = old;
  const CBlockVCH* block = mask->HasMask() ? mask->Channel.get() : nullptr;
  if (!RunMaskOptionDialog(value, block, {paper.CanvasWidth(), paper.CanvasHeight()}, this)) return false;

  TFlowImage* flow = FlowImage();
  const int32_t layerIndex = paper.CurrentLayerIndex();
  bool changed = false;
  const std::string name = CutItemName(value.Name);
  if (name != old.Name) changed |= paper.RenameMask(flow, layerIndex, maskIndex, name, true);
  if (mask->HasMask()) {
    if (value.Crop) changed |= paper.TrimMask(flow, layerIndex, maskIndex, true);
    // The move works on the current mask.
    if ((value.X != old.X || value.Y != old.Y) && maskIndex == paper.CurrentMaskIndex() &&
        paper.OffsetMask({old.X - value.X, old.Y - value.Y}, true)) {
      changed = true;
      InvalidateView(false);
    }
  }
  if (changed) RefreshMaskPanel();
  return changed;
}

}  // namespace kp
