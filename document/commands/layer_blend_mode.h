// The layer's blend mode: packet (4, 16) with the layer's whole attribute
// block, undo kind 21 (the row after).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "document/commands/command.h"
#include "document/commands/layer_attributes.h"
#include "document/document_parts.h"

namespace kp {

class CLayerBlendModeCommand final : public IDocumentCommand {
 public:
  CLayerBlendModeCommand(int32_t layerIndex, uint32_t blendRow)
      : layerIndex_(layerIndex), blendRow_(blendRow) {}
  // From the packet's bytes; nullptr for bytes its codec refuses. The packet
  // holds the layer's whole attribute block as recorded, and its command
  // gives the layer that whole block back; it replays, recording nothing
  // whatever the context.
  static std::unique_ptr<IDocumentCommand> FromPacket(std::span<const uint8_t> bytes);
  // False (nothing changed or recorded) for a layer the document lacks or a
  // row outside the blend table (0..21).
  bool Run(const TDocumentParts& doc, const TCommandContext& context) override;
  bool ToPacket(const TDocumentParts& doc, const TCommandContext& context,
                TCommandPacket& packet) const override;
  uint32_t Changes() const override { return kChangesLayerList; }

 private:
  int32_t layerIndex_;
  uint32_t blendRow_;
  std::optional<TLayerAttributeBlock> recorded_;
};

}  // namespace kp
