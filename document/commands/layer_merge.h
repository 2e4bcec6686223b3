// The merges of layers: the visible layers into one, a layer into the one
// below.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "document/commands/command.h"
#include "document/document_parts.h"
#include "document/undo_record.h"
#include "events/packet_codes.h"
#include "raster/geometry.h"

namespace kp {

class CLayerData;

// The layer that layers are merged into: bounds' size (l, t, r, b, canvas
// coordinates) and place, cleared to neutral, blend row 3 after its set-up
// with base's, base's name. Null when it is larger than a layer can be or
// its memory cannot be had.
std::unique_ptr<CLayerData> NewMergeTarget(const TDocumentParts& doc, int32_t index,
                                           const TRectLTRB& bounds, const CLayerData& base);

// Kind 33: the visible layers above the bottom one merged into it. Layers[0]
// is the former bottom layer while the merge is in effect, the merged layer
// while it is undone; Layers[1..] the layers merged away (held while the
// merge is in effect), each with its former position and serial id.
class CMergeVisibleUndo final : public CUndoRecord {
 public:
  CMergeVisibleUndo(const CLayerData& merged, int32_t bottom, int32_t currentBefore,
                    std::vector<int32_t> positions, std::vector<int32_t> serials);
  ~CMergeVisibleUndo() override;
  bool Step(const TDocumentParts& doc, int32_t& index, TRectXYWH& rect) override;
  bool RecomposesList() const override { return true; }
  int64_t HeldBytes() const override;

  std::vector<std::unique_ptr<CLayerData>> Layers;

 private:
  int32_t bottom_, currentBefore_;
  std::vector<int32_t> positions_, serials_;
};

// Kind 32: a layer merged into the one below (both keep the lower one's
// serial id). Lower holds the old lower layer while the merge is in effect
// and the merged one while it is undone; Upper the upper layer while the
// merge is in effect.
class CMergeDownUndo final : public CUndoRecord {
 public:
  CMergeDownUndo(const CLayerData& merged, int32_t upperSerial, int32_t upper, int32_t lower,
                 int32_t currentBefore);
  ~CMergeDownUndo() override;
  bool Step(const TDocumentParts& doc, int32_t& index, TRectXYWH& rect) override;
  bool RecomposesList() const override { return true; }
  int64_t HeldBytes() const override;

  std::unique_ptr<CLayerData> Lower, Upper;

 private:
  int32_t upper_, lower_, lowerSerial_, currentBefore_;
};

// (2, 10), kind 33: the visible layers merged into one at the bottom. Kind
// 0 composites and makes the result opaque; others merge by blend mode with
// the flags. The older records' (2, 7) carries nothing: kind 0, flags 0.
class CMergeVisibleCommand final : public IDocumentCommand {
 public:
  CMergeVisibleCommand(int32_t kind, uint32_t flags) : kind_(kind), flags_(flags) {}
  static std::unique_ptr<IDocumentCommand> FromPacket(std::span<const uint8_t> bytes,
                                                      ImageCode code);
  bool Run(const TDocumentParts& doc, const TCommandContext& context) override;
  bool ToPacket(const TDocumentParts& doc, const TCommandContext& context,
                TCommandPacket& packet) const override;
  uint32_t Changes() const override {
    return kChangesLayerList | kChangesLayerPixels | kChangesImage;
  }

 private:
  int32_t kind_;
  uint32_t flags_;
  bool simple_ = false;  // made from the older form
};

// (4, 10) with the merge flags and (4, 5) without (BindLower), kind 32: the
// layer merged into the one below. While an older stream plays, BindLower
// draws the layer straight into the block below, unrecorded.
class CMergeDownCommand final : public IDocumentCommand {
 public:
  CMergeDownCommand(int32_t layerIndex, uint32_t flags)
      : layerIndex_(layerIndex), flags_(flags), withFlags_(true) {}
  static CMergeDownCommand BindLower(int32_t layerIndex);
  static std::unique_ptr<IDocumentCommand> FromPacket(std::span<const uint8_t> bytes,
                                                      LayerCode code);
  bool Run(const TDocumentParts& doc, const TCommandContext& context) override;
  bool ToPacket(const TDocumentParts& doc, const TCommandContext& context,
                TCommandPacket& packet) const override;
  uint32_t Changes() const override { return kChangesLayerList; }

 private:
  bool Merge(const TDocumentParts& doc, const TCommandContext& context);

  int32_t layerIndex_;
  uint32_t flags_;
  bool withFlags_;
};

}  // namespace kp
