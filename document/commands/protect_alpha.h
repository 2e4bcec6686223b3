// The layer's protected transparency: packet (4, 20) with the layer's whole
// attribute block, undo kind 26 (the flag after). The current stroke keeps
// alpha to match.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "document/commands/command.h"
#include "document/commands/layer_attributes.h"
#include "document/document_parts.h"

namespace kp {

class CLayerData;

class CProtectAlphaCommand final : public IDocumentCommand {
 public:
  // layerIndex −1: the current layer. value −1 toggles, 0 clears, above 0
  // sets.
  CProtectAlphaCommand(int32_t layerIndex, int32_t value)
      : layerIndex_(layerIndex), value_(value) {}
  // From the packet's bytes; nullptr for bytes its codec refuses. Its
  // command gives the layer the whole recorded block back, the flag
  // included; it replays, recording nothing whatever the context.
  static std::unique_ptr<IDocumentCommand> FromPacket(std::span<const uint8_t> bytes);
  // False (nothing changed or recorded) for a layer the document lacks.
  bool Run(const TDocumentParts& doc, const TCommandContext& context) override;
  bool ToPacket(const TDocumentParts& doc, const TCommandContext& context,
                TCommandPacket& packet) const override;
  uint32_t Changes() const override { return kChangesCurrentLayer; }

 private:
  // The layer (−1: the current one) and the flag it takes.
  int32_t LayerIndex(const TPaperState& state) const;
  uint8_t Flag(const CLayerData& layer) const;

  int32_t layerIndex_;
  int32_t value_;
  std::optional<TLayerAttributeBlock> recorded_;
};

}  // namespace kp
