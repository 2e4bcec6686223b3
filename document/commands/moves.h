// Moving a layer's content on the canvas, alone, with its link group or
// with the selection; moving a mask.
//
// A move normally only moves the layer's window over its block. When the
// block would no longer cover the canvas, the layer is rebuilt with a block
// enlarged on the uncovered side (CreateLayerCopyAt) and the old layer goes
// to the undo record. Sizes are worked out in 64 bits: a replayed offset
// that would ask for a block past the tiled-image limit is refused.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "document/commands/command.h"
#include "document/document_parts.h"
#include "document/undo_record.h"
#include "events/packet_codes.h"
#include "raster/geometry.h"

namespace kp {

class CLayerData;
class TFlowImage;

// The mask's content moved by offset (its offset fields decrease).
bool ShiftMask(const TDocumentParts& doc, int32_t maskIndex, const TPoint& offset,
               bool rebuildOutline);
// The older player's move: a new canvas-size block with the old one moved by
// (dx, dy).
void ShiftLayerPixels(const TDocumentParts& doc, TFlowImage* flow, int32_t layerIndex, int32_t dx,
                      int32_t dy);

// Kinds 43, 44: the members of a link group from a position moved by an
// offset. Layers[k] holds, for a member that was replaced by an enlarged
// copy, the object not in the document (exchanged at each step); an empty
// entry is a member whose content moves back and forth. Kind 44 also moves
// a mask (by position and whole serial id).
class COffsetGroupUndo final : public CUndoRecord {
 public:
  COffsetGroupUndo(uint8_t kind, const CLayerData& base, int32_t position, TPoint offset,
                   std::vector<int32_t> serials);
  ~COffsetGroupUndo() override;
  void MovesMask(int32_t maskIndex, int32_t maskSerial) {
    maskIndex_ = maskIndex;
    maskSerial_ = maskSerial;
  }
  bool Step(const TDocumentParts& doc, int32_t& index, TRectXYWH& rect) override;
  bool RecomposesList() const override { return true; }
  int64_t HeldBytes() const override;

  std::vector<std::unique_ptr<CLayerData>> Layers;

 private:
  int32_t position_;
  TPoint offset_;
  std::vector<int32_t> serials_;
  int32_t maskIndex_ = -1, maskSerial_ = -1;
};

// (4, 6), attribute kind 23; a base of a link group moves its group, and a
// move that would uncover the canvas enlarges the layer.
class COffsetLayerCommand final : public IDocumentCommand {
 public:
  COffsetLayerCommand(int32_t layerIndex, int32_t dx, int32_t dy)
      : layerIndex_(layerIndex), dx_(dx), dy_(dy) {}
  static std::unique_ptr<IDocumentCommand> FromPacket(std::span<const uint8_t> bytes);
  bool Run(const TDocumentParts& doc, const TCommandContext& context) override;
  bool ToPacket(const TDocumentParts& doc, const TCommandContext& context,
                TCommandPacket& packet) const override;
  uint32_t Changes() const override { return kChangesLayerList; }

 private:
  int32_t layerIndex_, dx_, dy_;
};

// (4, 12), attribute kind 24: the layer and the mask (−1: the current one)
// moved together; without a current mask with content, the layer alone.
class COffsetLayerAndMaskCommand final : public IDocumentCommand {
 public:
  COffsetLayerAndMaskCommand(int32_t layerIndex, int32_t maskIndex, const TPoint& offset)
      : layerIndex_(layerIndex), maskIndex_(maskIndex), offset_(offset) {}
  static std::unique_ptr<IDocumentCommand> FromPacket(std::span<const uint8_t> bytes);
  bool Run(const TDocumentParts& doc, const TCommandContext& context) override;
  bool ToPacket(const TDocumentParts& doc, const TCommandContext& context,
                TCommandPacket& packet) const override;
  uint32_t Changes() const override { return kChangesLayerList; }

 private:
  int32_t layerIndex_, maskIndex_;
  TPoint offset_;
  bool checkMask_ = false;
};

// The move into an enlarged copy of the layer, the overflow bits saying
// which sides grow: (4, 7), kind 34; with the mask, (4, 13), kind 35.
class COffsetEnlargingCommand final : public IDocumentCommand {
 public:
  COffsetEnlargingCommand(int32_t layerIndex, uint8_t bits, int32_t dx, int32_t dy, uint8_t mode)
      : layerIndex_(layerIndex), bits_(bits), offset_{dx, dy}, mode_(mode) {}
  static COffsetEnlargingCommand WithMask(int32_t layerIndex, int32_t maskIndex, uint8_t bits,
                                          const TPoint& offset);
  static std::unique_ptr<IDocumentCommand> FromPacket(std::span<const uint8_t> bytes,
                                                      LayerCode code);
  bool Run(const TDocumentParts& doc, const TCommandContext& context) override;
  bool ToPacket(const TDocumentParts& doc, const TCommandContext& context,
                TCommandPacket& packet) const override;
  uint32_t Changes() const override { return kChangesLayerList; }

 private:
  int32_t layerIndex_;
  uint8_t bits_;
  TPoint offset_;
  uint8_t mode_;
  std::optional<int32_t> maskIndex_;
  bool checkMask_ = false;
};

// The count layers from the layer moved together, each enlarged where it
// would uncover the canvas: (5, 9), kind 43; with the mask, (5, 10), kind
// 44.
class COffsetLinkGroupCommand final : public IDocumentCommand {
 public:
  COffsetLinkGroupCommand(int32_t layerIndex, int32_t count, const TPoint& offset)
      : layerIndex_(layerIndex), count_(count), offset_(offset) {}
  static COffsetLinkGroupCommand WithMask(int32_t layerIndex, int32_t maskIndex, int32_t count,
                                          const TPoint& offset);
  static std::unique_ptr<IDocumentCommand> FromPacket(std::span<const uint8_t> bytes,
                                                      LinkCode code);
  bool Run(const TDocumentParts& doc, const TCommandContext& context) override;
  bool ToPacket(const TDocumentParts& doc, const TCommandContext& context,
                TCommandPacket& packet) const override;
  uint32_t Changes() const override { return kChangesLayerList | kChangesLayerPixels; }

 private:
  int32_t layerIndex_, count_;
  TPoint offset_;
  std::optional<int32_t> maskIndex_;
  bool replayed_ = false;
};

}  // namespace kp
