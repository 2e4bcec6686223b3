// The layer's dither compositing: packet (4, 21) with the layer's whole
// attribute block, the level and the random seed, undo kind 20.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "document/commands/command.h"
#include "document/commands/layer_attributes.h"
#include "document/document_parts.h"

namespace kp {

class CLayerDitherCommand final : public IDocumentCommand {
 public:
  CLayerDitherCommand(int32_t layerIndex, bool enabled, uint8_t amount)
      : layerIndex_(layerIndex), enabled_(enabled), amount_(amount) {}
  // From the packet's bytes; nullptr for bytes its codec refuses. Its
  // command gives the layer the whole recorded block back with the level
  // and the seed; it replays, recording nothing whatever the context.
  static std::unique_ptr<IDocumentCommand> FromPacket(std::span<const uint8_t> bytes);
  // False (nothing changed or recorded) for a layer the document lacks.
  bool Run(const TDocumentParts& doc, const TCommandContext& context) override;
  bool ToPacket(const TDocumentParts& doc, const TCommandContext& context,
                TCommandPacket& packet) const override;
  uint32_t Changes() const override { return kChangesLayerList; }

 private:
  bool Replay(const TDocumentParts& doc, const SLayerDitherPacket& recorded) const;

  int32_t layerIndex_;
  bool enabled_;
  uint8_t amount_;
  std::optional<SLayerDitherPacket> recorded_;
};

}  // namespace kp
