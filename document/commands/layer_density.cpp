/*
 * Sets one layer's density, either as a fresh edit through the shared attribute runner, which gets
 * the undo kind and the size of the link group, or, for a command built from packet bytes, by
 * handing the decoded block to the shared replay.
 */
#include "document/commands/layer_density.h"

#include "document/layer.h"
#include "document/paper.h"
#include "document/undo_kinds.h"
#include "events/command_packet.h"

namespace kp {

std::unique_ptr<IDocumentCommand> CLayerDensityCommand::FromPacket(
    std::span<const uint8_t> bytes) {
  TLayerAttributeBlock block;
  if (!DecodeLayerAttributeBlock(bytes, block)) return nullptr;
  auto command = std::make_unique<CLayerDensityCommand>(block.layer, block.density);
  command->recorded_ = block;
  return command;
}

bool CLayerDensityCommand::Run(const TDocumentParts& doc, const TCommandContext& context) {
  if (recorded_) return ReplayLayerAttributeBlock(doc, *recorded_);
  if (!doc.State.IsValidLayerIndex(layerIndex_)) return false;
  // The base of a link group records its members above it.
  const int32_t members = doc.State.LinkGroupSize(layerIndex_) - 1;
  // A link group of three gives members 2 and the group kind; an unlinked layer, with a group size
  // of 1, gives 0 and the plain kind. The lambda writes to the layer it is handed.
  return RunLayerAttribute(doc, context, *this, layerIndex_,
                           members > 0 ? ukGroupDensity : ukDensity, density_, members,
                           [&](CLayerData& layer) { layer.Density = density_; });
}

bool CLayerDensityCommand::ToPacket(const TDocumentParts& doc, const TCommandContext& context,
                                    TCommandPacket& packet) const {
  return LayerAttributePacket(
      doc, LayerCode::kDensity, layerIndex_, recorded_,
      [&](TLayerAttributeBlock& block) { block.density = density_; }, packet);
}

}  // namespace kp
