#include "model/item_option_changes.h"

#include <algorithm>

#include "document/commands/layer_commands.h"
#include "document/commands/mask_commands.h"
#include "document/commands/move_commands.h"
#include "document/commands/selection_commands.h"
#include "document/layer.h"
#include "document/mask.h"
#include "document/paper_state.h"
#include "raster/blendmodes.h"

namespace kp {

namespace {

uint8_t OptionByte(int32_t value) { return static_cast<uint8_t>(std::clamp(value, 0, 255)); }

}  // namespace

TLayerOptionValue LayerOptionsOf(const CLayerData& layer) {
  TLayerOptionValue value;
  value.X = layer.WindowX;
  value.Y = layer.WindowY;
  value.Name = layer.Name;
  value.BlendRow = static_cast<uint8_t>(RowIndex(layer.BlendRow()));
  value.Opacity = layer.Density;
  value.Dither = layer.Dither != 0;
  value.DitherDensity = layer.DitherDensity;
  return value;
}

TMaskOptionValue MaskOptionsOf(const CMaskData& mask) {
  TMaskOptionValue value;
  value.X = mask.OffsetX;
  value.Y = mask.OffsetY;
  value.Name = mask.Name;
  return value;
}

bool ApplyLayerOptions(TPaper& paper, TFlowImage* flow, int32_t layerIndex,
                       const TLayerOptionValue& old, const TLayerOptionValue& value) {
  auto& layers = TPaperLayerCommands::Of(paper);
  bool changed = false;
  const std::string name = CutItemName(value.Name);
  if (name != old.Name)
    changed |= layers.RenameLayer(TCommandContext::Interactive(flow), layerIndex, name);
  if (value.Opacity != old.Opacity)
    changed |= layers.SetLayerDensity(layerIndex, OptionByte(value.Opacity), true);
  if (value.Dither != old.Dither || value.DitherDensity != old.DitherDensity)
    changed |=
        layers.SetLayerDither(layerIndex, value.Dither, OptionByte(value.DitherDensity), true);
  if (value.BlendRow != old.BlendRow)
    changed |= layers.SetLayerBlendMode(layerIndex, value.BlendRow, true);
  if (value.Crop)
    changed |= layers.TrimLayerToCanvas(TCommandContext::Interactive(flow), layerIndex);
  if (value.X != old.X || value.Y != old.Y)
    changed |= TPaperMoveCommands::Of(paper).OffsetLayer(
        TCommandContext::Interactive(flow), layerIndex, old.X - value.X, old.Y - value.Y);
  return changed;
}

bool ApplyMaskOptions(TPaper& paper, TFlowImage* flow, int32_t maskIndex,
                      const TMaskOptionValue& old, const TMaskOptionValue& value, bool& moved) {
  moved = false;
  const TPaperState& state = TPaperState::Of(paper);
  const CMaskData* mask = state.MaskAt(maskIndex);
  if (!mask) return false;
  const int32_t layerIndex = state.CurrentLayerIndex();
  auto& masks = TPaperMaskCommands::Of(paper);
  bool changed = false;
  const std::string name = CutItemName(value.Name);
  if (name != old.Name)
    changed |= masks.RenameMask(TCommandContext::Interactive(flow), layerIndex, maskIndex, name);
  if (mask->HasMask()) {
    if (value.Crop)
      changed |= masks.TrimMask(TCommandContext::Interactive(flow), layerIndex, maskIndex);
    // The move works on the current mask.
    if ((value.X != old.X || value.Y != old.Y) && maskIndex == state.CurrentMaskIndex() &&
        TPaperSelectionCommands::Of(paper).OffsetMask({old.X - value.X, old.Y - value.Y}, true)) {
      changed = true;
      moved = true;
    }
  }
  return changed;
}

}  // namespace kp
