// The layer's name: packet (4, 19) with the layer and the name, undo kind 25
// (the names before and after).
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "document/commands/command.h"
#include "document/document_parts.h"

namespace kp {

class CRenameLayerCommand final : public IDocumentCommand {
 public:
  CRenameLayerCommand(int32_t layerIndex, std::string name)
      : layerIndex_(layerIndex), name_(std::move(name)) {}
  // From the packet's bytes; nullptr for bytes its codec refuses.
  static std::unique_ptr<IDocumentCommand> FromPacket(std::span<const uint8_t> bytes);
  // False (nothing changed or recorded) for a layer the document lacks.
  bool Run(const TDocumentParts& doc, const TCommandContext& context) override;
  bool ToPacket(const TDocumentParts& doc, const TCommandContext& context,
                TCommandPacket& packet) const override;
  uint32_t Changes() const override { return kChangesLayerList; }

 private:
  int32_t layerIndex_;
  std::string name_;
};

}  // namespace kp
