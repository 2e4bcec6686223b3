// The layer's visibility: packet (4, 18) with the layer's whole attribute
// block, undo kind 22 (the flag after).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "document/commands/command.h"
#include "document/commands/layer_attributes.h"
#include "document/document_parts.h"

namespace kp {

class CLayerVisibleCommand final : public IDocumentCommand {
 public:
  CLayerVisibleCommand(int32_t layerIndex, bool visible)
      : layerIndex_(layerIndex), visible_(visible) {}
  // From the packet's bytes; nullptr for bytes its codec refuses. The packet
  // holds the layer's whole attribute block as recorded, and its command
  // gives the layer that whole block back; it replays, recording nothing
  // whatever the context.
  static std::unique_ptr<IDocumentCommand> FromPacket(std::span<const uint8_t> bytes);
  // False (nothing changed or recorded) for a layer the document lacks;
  // true, nothing recorded, when the flag already has the value.
  bool Run(const TDocumentParts& doc, const TCommandContext& context) override;
  bool ToPacket(const TDocumentParts& doc, const TCommandContext& context,
                TCommandPacket& packet) const override;
  uint32_t Changes() const override { return kChangesLayerList; }

 private:
  int32_t layerIndex_;
  bool visible_;
  std::optional<TLayerAttributeBlock> recorded_;
};

}  // namespace kp
