/*
 * Shows or hides one layer, and turns that change into a packet and back. A command made from an
 * index and a flag goes through RunLayerAttribute, while one decoded from a packet keeps the whole
 * attribute block in recorded_, and Run then replays that block without looking at visible_.
 */
#include "document/commands/layer_visible.h"

#include "document/layer.h"
#include "document/paper.h"
#include "document/undo_kinds.h"
#include "events/command_packet.h"

namespace kp {

std::unique_ptr<IDocumentCommand> CLayerVisibleCommand::FromPacket(
    std::span<const uint8_t> bytes) {
  TLayerAttributeBlock block;
  if (!DecodeLayerAttributeBlock(bytes, block)) return nullptr;
  auto command = std::make_unique<CLayerVisibleCommand>(block.layer, BlockVisible(block));
  command->recorded_ = block;
  return command;
}

bool CLayerVisibleCommand::Run(const TDocumentParts& doc, const TCommandContext& context) {
  if (recorded_) return ReplayLayerAttributeBlock(doc, *recorded_);
  const CLayerData* layer = doc.State.LayerAt(layerIndex_);
  if (!layer) return false;
  // Visible is a number, so it is reduced to zero or not before the comparison.
  if ((layer->Visible != 0) == visible_) return true;
  return RunLayerAttribute(doc, context, *this, layerIndex_, ukVisible, visible_ ? 1 : 0, 0,
                           [&](CLayerData& l) { l.Visible = visible_ ? 1 : 0; });
}

bool CLayerVisibleCommand::ToPacket(const TDocumentParts& doc, const TCommandContext& context,
                                    TCommandPacket& packet) const {
  namespace la = evp::layer_attributes;
  return LayerAttributePacket(
      doc, LayerCode::kVisible, layerIndex_, recorded_,
      [&](TLayerAttributeBlock& block) {
        // Clears the bit before setting it, so hiding works too and the block's other flags stay.
        block.flags =
            static_cast<uint16_t>((block.flags & ~la::kVisible) | (visible_ ? la::kVisible : 0));
      },
      packet);
}

}  // namespace kp
