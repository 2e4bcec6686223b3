// The mask's name: packet (10, 12) with the mask and the name, undo kind 63
// (the names before and after). The packet names no layer: its command
// runs on the current one.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "document/commands/command.h"
#include "document/document_parts.h"
#include "document/undo_record.h"

namespace kp {

class CLayerData;

// Kind 63: the mask at a position named before and after; a step gives it
// the one name or the other (nothing when no mask is there).
class CRenameMaskUndo final : public CUndoRecord {
 public:
  CRenameMaskUndo(const CLayerData& layer, int32_t position, std::string before,
                  std::string after);
  bool Step(const TDocumentParts& doc, int32_t& index, TRectXYWH& rect) override;

 private:
  int32_t position_;
  std::string before_, after_;
};

class CRenameMaskCommand final : public IDocumentCommand {
 public:
  // maskIndex −1: the current mask.
  CRenameMaskCommand(int32_t layerIndex, int32_t maskIndex, std::string name)
      : layerIndex_(layerIndex), maskIndex_(maskIndex), name_(std::move(name)) {}
  // From the packet's bytes, on the current layer; nullptr for bytes its
  // codec refuses.
  static std::unique_ptr<IDocumentCommand> FromPacket(std::span<const uint8_t> bytes);
  // False (nothing changed or recorded) for a mask or layer the document
  // lacks.
  bool Run(const TDocumentParts& doc, const TCommandContext& context) override;
  bool ToPacket(const TDocumentParts& doc, const TCommandContext& context,
                TCommandPacket& packet) const override;
  // The mask's name shows in the list, which the command redraws itself.
  uint32_t Changes() const override { return 0; }

 private:
  static constexpr int32_t kCurrentLayer = -1;
  CRenameMaskCommand(int32_t maskIndex, std::string name, bool onCurrentLayer)
      : layerIndex_(kCurrentLayer),
        maskIndex_(maskIndex),
        name_(std::move(name)),
        onCurrentLayer_(onCurrentLayer) {}

  int32_t layerIndex_;
  int32_t maskIndex_;
  std::string name_;
  bool onCurrentLayer_ = false;
};

}  // namespace kp
