// The layer's density: packet (4, 17) with the layer's whole attribute
// block, undo kind 18 (19 for the base of a link group, with the members
// above it).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "document/commands/command.h"
#include "document/commands/layer_attributes.h"
#include "document/document_parts.h"

namespace kp {

class CLayerDensityCommand final : public IDocumentCommand {
 public:
  CLayerDensityCommand(int32_t layerIndex, uint8_t density)
      : layerIndex_(layerIndex), density_(density) {}
  // From the packet's bytes; nullptr for bytes its codec refuses. The packet
  // holds the layer's whole attribute block as recorded, and its command
  // gives the layer that whole block back; it replays, recording nothing
  // whatever the context.
  static std::unique_ptr<IDocumentCommand> FromPacket(std::span<const uint8_t> bytes);
  // False (nothing changed or recorded) for a layer the document lacks.
  bool Run(const TDocumentParts& doc, const TCommandContext& context) override;
  bool ToPacket(const TDocumentParts& doc, const TCommandContext& context,
                TCommandPacket& packet) const override;
  uint32_t Changes() const override { return kChangesLayerList; }

 private:
  int32_t layerIndex_;
  uint8_t density_;
  std::optional<TLayerAttributeBlock> recorded_;
};

}  // namespace kp
