/*
 * Turns edited layer and mask options into document commands. The OptionsOf functions take a
 * snapshot; the Apply functions compare an edited copy with that snapshot and run a command for
 * each difference, so untouched options run nothing. Comparison is against the snapshot passed in,
 * not the document's present state. The change bits of the commands that succeed are merged for
 * the caller.
 */
#include "model/item_option_changes.h"
#include "document/commands/layer_blend_mode.h"
#include "document/commands/layer_density.h"
#include "document/commands/layer_dither.h"
#include "document/commands/layer_list.h"
#include "document/commands/mask_list.h"
#include "document/commands/moves.h"
#include "document/commands/rename_layer.h"
#include "document/commands/rename_mask.h"
#include "document/commands/selection.h"
#include "document/layer.h"
#include "document/mask.h"
#include "document/paper_state.h"
#include "raster/blendmodes.h"
#include <algorithm>

namespace kp {

namespace {

// Clamping keeps an out-of-range value at the nearer end: 300 gives 255, where a bare cast would
// give 44.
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

// A command that fails adds neither to the result nor to the change bits, and the later ones still
// run. True therefore means that at least one command succeeded, not that all did.
bool ApplyLayerOptions(TPaper& paper, TFlowImage* flow, int32_t layerIndex,
                       const TLayerOptionValue& old, const TLayerOptionValue& value,
                       uint32_t* changes) {
  bool changed = false;
  uint32_t said = 0;
  const auto run = [&](IDocumentCommand&& command, TFlowImage* work) {
    if (!command.Run(paper, TCommandContext::Interactive(work))) return;
    changed = true;
    said |= command.Changes();
  };
  // The name is cut before the comparison, so an edit that the cut removes again does not cause a
  // rename.
  const std::string name = CutItemName(value.Name);
  if (name != old.Name) run(CRenameLayerCommand(layerIndex, name), flow);
  if (value.Opacity != old.Opacity)
    run(CLayerDensityCommand(layerIndex, OptionByte(value.Opacity)), nullptr);
  // The switch and the density travel in one command, so a change to either sends both.
  if (value.Dither != old.Dither || value.DitherDensity != old.DitherDensity)
    run(CLayerDitherCommand(layerIndex, value.Dither, OptionByte(value.DitherDensity)), nullptr);
  if (value.BlendRow != old.BlendRow) run(CLayerBlendModeCommand(layerIndex, value.BlendRow), nullptr);
  // Crop is a request rather than a state, so it has no old value to compare with.
  if (value.Crop) run(CTrimLayerToCanvasCommand(layerIndex), flow);
  // The command gets old minus new: X going from 10 to 4 passes 6.
  if (value.X != old.X || value.Y != old.Y)
    run(COffsetLayerCommand(layerIndex, old.X - value.X, old.Y - value.Y), flow);
  if (changes) *changes = said;
  return changed;
}

bool ApplyMaskOptions(TPaper& paper, TFlowImage* flow, int32_t maskIndex,
                      const TMaskOptionValue& old, const TMaskOptionValue& value, bool& moved,
                      uint32_t* changes) {
  // Both outputs are set before the early return, so they are defined even when the mask does not
  // exist.
  moved = false;
  if (changes) *changes = 0;
  const TPaperState& state = TPaperState::Of(paper);
  const CMaskData* mask = state.MaskAt(maskIndex);
  if (!mask) return false;
  const int32_t layerIndex = state.CurrentLayerIndex();
  bool changed = false;
  uint32_t said = 0;
  // Unlike its counterpart for layers, this helper returns the outcome, because moved may be set
  // only after the offset command has succeeded.
  const auto run = [&](IDocumentCommand&& command, TFlowImage* work) {
    if (!command.Run(paper, TCommandContext::Interactive(work))) return false;
    changed = true;
    said |= command.Changes();
    return true;
  };
  const std::string name = CutItemName(value.Name);
  if (name != old.Name) run(CRenameMaskCommand(layerIndex, maskIndex, name), flow);
  // Without mask content the crop and the move are skipped, while a rename has already been
  // applied.
  if (mask->HasMask()) {
    if (value.Crop) run(CTrimMaskCommand(layerIndex, maskIndex), flow);
    // The move works on the current mask.
    if ((value.X != old.X || value.Y != old.Y) && maskIndex == state.CurrentMaskIndex() &&
        run(COffsetMaskCommand({old.X - value.X, old.Y - value.Y}), nullptr))
      moved = true;
  }
  if (changes) *changes = said;
  return changed;
}

}  // namespace kp
