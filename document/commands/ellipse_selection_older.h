// The older ellipse selection: packet (10, 17), the selection block of the
// ellipse, combined into the current mask as the ellipse selection does
// (CSelectShapeCommand::Ellipse, undo kind 56). Its packet has no room for
// the option; the edge slopes follow the whole ellipse in records above
// 3.05. Only older records hold it: the program records (10, 19).
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "document/commands/command.h"
#include "document/document_parts.h"
#include "raster/geometry.h"

namespace kp {

class COlderEllipseSelectionCommand final : public IDocumentCommand {
 public:
  // From the packet's bytes; nullptr for bytes its codec refuses. The
  // command replays, recording nothing whatever the context.
  static std::unique_ptr<IDocumentCommand> FromPacket(std::span<const uint8_t> bytes);
  bool Run(const TDocumentParts& doc, const TCommandContext& context) override;
  bool ToPacket(const TDocumentParts& doc, const TCommandContext& context,
                TCommandPacket& packet) const override;
  uint32_t Changes() const override { return kChangesCurrentMask; }

 private:
  COlderEllipseSelectionCommand(int32_t layerIndex, const TPoint& corner1, const TPoint& corner2,
                                uint8_t mode)
      : layerIndex_(layerIndex), corner1_(corner1), corner2_(corner2), mode_(mode) {}

  int32_t layerIndex_;
  TPoint corner1_, corner2_;
  uint8_t mode_;
};

}  // namespace kp
