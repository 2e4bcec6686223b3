/*
 * Sets one layer's blend row, live or as a replay. FromPacket keeps the decoded block in
 * recorded_, and that member decides the path: with it, Run hands the whole block to the replay;
 * without it, Run checks the row and goes through the recorded runner. ToPacket prefers the kept
 * block in the same way.
 */
#include "document/commands/layer_blend_mode.h"

#include "document/layer.h"
#include "document/paper.h"
#include "document/undo_kinds.h"
#include "events/command_packet.h"

namespace kp {

std::unique_ptr<IDocumentCommand> CLayerBlendModeCommand::FromPacket(
    std::span<const uint8_t> bytes) {
  TLayerAttributeBlock block;
  if (!DecodeLayerAttributeBlock(bytes, block)) return nullptr;
  auto command = std::make_unique<CLayerBlendModeCommand>(block.layer, block.blendRow);
  command->recorded_ = block;
  return command;
}

bool CLayerBlendModeCommand::Run(const TDocumentParts& doc, const TCommandContext& context) {
  if (recorded_) return ReplayLayerAttributeBlock(doc, *recorded_);
  // Row 21 is the last one accepted, so the narrowing to a byte in ToPacket loses nothing.
  if (blendRow_ > 21) return false;
  return RunLayerAttribute(doc, context, *this, layerIndex_, ukBlendRow,
                           static_cast<int32_t>(blendRow_), 0,
                           [&](CLayerData& layer) { layer.SetBlendRow(blendRow_); });
}

bool CLayerBlendModeCommand::ToPacket(const TDocumentParts& doc, const TCommandContext& context,
                                      TCommandPacket& packet) const {
  return LayerAttributePacket(
      doc, LayerCode::kBlendMode, layerIndex_, recorded_,
      [&](TLayerAttributeBlock& block) { block.blendRow = static_cast<uint8_t>(blendRow_); },
      packet);
}

}  // namespace kp
