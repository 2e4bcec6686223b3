// The transforms of one layer: the flips, inversion and half turn of its
// block or of its part under a mask, the quarter turns, the free rotation
// and the scale, and clearing it.
//
// A transform that makes a new layer never changes a layer in place: the
// builders of document/layer_geometry.h make the new one, the command swaps
// it in, and the undo record (kind 36) holds the old object and swaps back.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "document/commands/command.h"
#include "document/document_parts.h"
#include "document/paper_types.h"
#include "document/undo_record.h"
#include "events/packet_codes.h"
#include "raster/fixed_function.h"

namespace kp {

class CEventMngr;
class CLayerData;
class CUndoData;

// The transforms in the order of a run of four transform codes.
inline constexpr uint8_t kTransformByCodeOffset[] = {kFlipHorizontal, kFlipVertical, kTurnHalf,
                                                     kInvertColours};
// The transform of the n-th packet of such a run (the last past its end).
inline uint8_t TransformOfCodeOffset(uint8_t offset) {
  return kTransformByCodeOffset[std::min<size_t>(offset, std::size(kTransformByCodeOffset) - 1)];
}

// Kinds 34, 35, 36: a layer replaced by another object (enlarged, turned,
// rotated, scaled, trimmed). Layer holds the one not in the document, which
// a step exchanges with the document's layer of LayerSerial. Kind 35 also
// moves a mask (by position and whole serial id) back and forth by an
// offset.
class CReplacedLayerUndo final : public CUndoRecord {
 public:
  // now: the layer in the document; old: the one it replaced.
  CReplacedLayerUndo(uint8_t kind, const CLayerData& now, std::unique_ptr<CLayerData> old);
  ~CReplacedLayerUndo() override;
  // Kind 35: the mask at maskIndex (serial id maskSerial) moved by offset
  // with the change.
  void MovesMask(int32_t maskIndex, int32_t maskSerial, TPoint offset);
  bool Step(const TDocumentParts& doc, int32_t& index, TRectXYWH& rect) override;
  bool RecomposesList() const override { return mask_.has_value(); }
  int64_t HeldBytes() const override;

  std::unique_ptr<CLayerData> Layer;

 private:
  struct TMaskMove {
    int32_t index, serial;
    TPoint offset;
  };
  std::optional<TMaskMove> mask_;
};

// Registers the undo record (kind 36) of a layer replaced by now at index,
// holding the former layer: old moves in only once the record exists (it
// throws std::bad_alloc otherwise), and comes back out of it when the undo
// manager refuses the record, for the command's revert.
bool RegisterReplacedLayerUndo(const TDocumentParts& doc, int32_t index, const CLayerData& now,
                               std::unique_ptr<CLayerData>& old);
// The layer at index replaced by the one make builds (kind 36; a null one
// refuses the command), the step written by recordStep.
bool ReplaceLayerRecorded(const TDocumentParts& doc, const TCommandContext& context, uint32_t changes,
                          int32_t layerIndex,
                          const TFixedFunction<std::unique_ptr<CLayerData>()>& make,
                          const TFixedFunction<bool(CEventMngr&)>& recordStep);

// A layer's block flipped, inverted or turned by half (kFlipHorizontal ..
// kTurnHalf; kInvertAlpha too, neither recorded nor undoable): recorded as
// (4, 32..35) and undone by the same transform. False for a bad index or a
// command of no transform; a transform that fails warns and changes
// nothing.
class CTransformLayerCommand final : public IDocumentCommand {
 public:
  CTransformLayerCommand(int32_t layerIndex, uint8_t command)
      : layerIndex_(layerIndex), command_(command) {}
  static std::unique_ptr<IDocumentCommand> FromPacket(std::span<const uint8_t> bytes,
                                                      LayerCode code);
  bool Run(const TDocumentParts& doc, const TCommandContext& context) override;
  bool ToPacket(const TDocumentParts& doc, const TCommandContext& context,
                TCommandPacket& packet) const override;
  uint32_t Changes() const override { return kChangesLayerList; }

 private:
  int32_t layerIndex_;
  uint8_t command_;
};

// The same transform on the part of the layer under a mask (negative: the
// current one): the content bounds of the mask (within the block) are
// transformed in the work image and blended back into the layer by the
// mask's values, the alpha too with replaceAlpha (without it given: unless
// the layer protects its transparency). Recorded as (4, 48..51) with the
// mask index and the flag, undone by the saved tiles. A mask without
// content transforms the whole layer. Needs the work image.
class CTransformLayerInMaskCommand final : public IDocumentCommand {
 public:
  CTransformLayerInMaskCommand(int32_t layerIndex, int32_t maskIndex, uint8_t command,
                               std::optional<bool> replaceAlpha = std::nullopt)
      : layerIndex_(layerIndex),
        maskIndex_(maskIndex),
        command_(command),
        replaceAlpha_(replaceAlpha) {}
  static std::unique_ptr<IDocumentCommand> FromPacket(std::span<const uint8_t> bytes,
                                                      LayerCode code);
  bool Run(const TDocumentParts& doc, const TCommandContext& context) override;
  bool ToPacket(const TDocumentParts& doc, const TCommandContext& context,
                TCommandPacket& packet) const override;
  uint32_t Changes() const override { return kChangesLayerList; }

 private:
  int32_t layerIndex_, maskIndex_;
  uint8_t command_;
  std::optional<bool> replaceAlpha_;
  bool checkMask_ = false;
};

// A new layer in the layer's place, then trimmed: turned by 90 degrees
// ((4, 36) clockwise, (4, 37)), rotated by an angle (bilinear; (4, 38) with
// the angle's float bits) or scaled to a size ((4, 39)); the old layer goes
// to an undo record of kind 36 (undo puts that very object back). False,
// nothing changed, when the new layer cannot be made, for an angle that is
// not finite or a size outside 1..32768.
class CRotateLayer90Command final : public IDocumentCommand {
 public:
  CRotateLayer90Command(int32_t layerIndex, bool clockwise)
      : layerIndex_(layerIndex), clockwise_(clockwise) {}
  static std::unique_ptr<IDocumentCommand> FromPacket(std::span<const uint8_t> bytes,
                                                      LayerCode code);
  bool Run(const TDocumentParts& doc, const TCommandContext& context) override;
  bool ToPacket(const TDocumentParts& doc, const TCommandContext& context,
                TCommandPacket& packet) const override;
  uint32_t Changes() const override { return kChangesLayerList; }

 private:
  int32_t layerIndex_;
  bool clockwise_;
};

class CRotateLayerCommand final : public IDocumentCommand {
 public:
  CRotateLayerCommand(int32_t layerIndex, float degrees)
      : layerIndex_(layerIndex), degrees_(degrees) {}
  static std::unique_ptr<IDocumentCommand> FromPacket(std::span<const uint8_t> bytes);
  bool Run(const TDocumentParts& doc, const TCommandContext& context) override;
  bool ToPacket(const TDocumentParts& doc, const TCommandContext& context,
                TCommandPacket& packet) const override;
  uint32_t Changes() const override { return kChangesLayerList; }

 private:
  int32_t layerIndex_;
  float degrees_;
};

class CScaleLayerCommand final : public IDocumentCommand {
 public:
  CScaleLayerCommand(int32_t layerIndex, int32_t width, int32_t height)
      : layerIndex_(layerIndex), width_(width), height_(height) {}
  static std::unique_ptr<IDocumentCommand> FromPacket(std::span<const uint8_t> bytes);
  bool Run(const TDocumentParts& doc, const TCommandContext& context) override;
  bool ToPacket(const TDocumentParts& doc, const TCommandContext& context,
                TCommandPacket& packet) const override;
  uint32_t Changes() const override { return kChangesLayerList; }

 private:
  int32_t layerIndex_, width_, height_;
};

// The layer's colour becomes its row's neutral colour and its alpha 0 (255
// without alpha layers); recorded as (4, 2), undone by the saved tiles.
class CClearLayerCommand final : public IDocumentCommand {
 public:
  explicit CClearLayerCommand(int32_t layerIndex) : layerIndex_(layerIndex) {}
  static std::unique_ptr<IDocumentCommand> FromPacket(std::span<const uint8_t> bytes);
  bool Run(const TDocumentParts& doc, const TCommandContext& context) override;
  bool ToPacket(const TDocumentParts& doc, const TCommandContext& context,
                TCommandPacket& packet) const override;
  uint32_t Changes() const override { return kChangesLayerList; }

 private:
  int32_t layerIndex_;
};

}  // namespace kp
