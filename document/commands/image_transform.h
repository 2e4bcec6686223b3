// The transforms of the whole image: the flips, inversion and half turn of
// the visible layers or of every layer, and the quarter turns of the canvas
// with every layer.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "document/commands/command.h"
#include "document/document_parts.h"
#include "document/undo_record.h"
#include "events/packet_codes.h"

namespace kp {

class CLayerData;

// The canvas and every layer turned by 90 degrees (masks stay as they are).
// Every turned block is made before any is put in: a failure changes
// nothing. No record, no undo (the older stream's turn).
bool TurnImageQuarter(const TDocumentParts& doc, bool clockwise);

// kImageFlipHorizontal .. kImageTurnHalf on every visible layer, recorded
// as (2, 16..19) and undone on exactly those layers (kinds 12..15 with
// their serial ids); on every layer, (2, 32..35). A layer that fails takes
// the layers done back with it: all or nothing. With no layer to change
// (every layer hidden) false: nothing recorded or registered; a record of
// the visible layers' transform made while all were hidden replays as
// nothing.
class CTransformLayersCommand final : public IDocumentCommand {
 public:
  CTransformLayersCommand(uint8_t command, bool visibleOnly)
      : command_(command), visibleOnly_(visibleOnly) {}
  static std::unique_ptr<IDocumentCommand> FromPacket(std::span<const uint8_t> bytes,
                                                      ImageCode code);
  bool Run(const TDocumentParts& doc, const TCommandContext& context) override;
  bool ToPacket(const TDocumentParts& doc, const TCommandContext& context,
                TCommandPacket& packet) const override;
  uint32_t Changes() const override {
    return kChangesLayerList | kChangesLayerPixels | kChangesImage;
  }

 private:
  uint8_t command_;
  bool visibleOnly_;
  bool replayed_ = false;
};

// Kind 49: the canvas and every layer turned by 90 degrees; a step turns
// them the other way and keeps the direction of the next.
class CImageTurnUndo final : public CUndoRecord {
 public:
  CImageTurnUndo(const CLayerData& current, bool clockwise);
  bool Step(const TDocumentParts& doc, int32_t& index, TRectXYWH& rect) override;

 private:
  bool turnedClockwise_;  // the turn the next step takes back
};

// The canvas and every layer turned by 90 degrees, recorded as (2, 4) or
// (2, 5) with an undo record of kind 49.
class CRotateImageCommand final : public IDocumentCommand {
 public:
  explicit CRotateImageCommand(bool clockwise) : clockwise_(clockwise) {}
  static std::unique_ptr<IDocumentCommand> FromPacket(std::span<const uint8_t> bytes,
                                                      ImageCode code);
  bool Run(const TDocumentParts& doc, const TCommandContext& context) override;
  bool ToPacket(const TDocumentParts& doc, const TCommandContext& context,
                TCommandPacket& packet) const override;
  uint32_t Changes() const override {
    return kChangesLayerList | kChangesLayerPixels | kChangesImage | kChangesCanvasSize;
  }

 private:
  bool clockwise_;
};

}  // namespace kp
