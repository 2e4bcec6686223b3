// The commands of the layer list: new, delete, duplicate, move, trim to the
// canvas; and the steps the commands that put a layer in or change the list
// share.
//
// Each checks everything before it records, so a refused command shows
// nothing and leaves no step. A command that takes a layer out makes every
// new object first, then changes the list in steps that cannot fail, and
// registers its record after the change (RegisterAfterApply): the record
// takes the layer that left, and when it is refused Revert puts it back
// exactly.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "document/commands/command.h"
#include "document/document_parts.h"
#include "document/undo_record.h"
#include "events/packet_codes.h"

namespace kp {

class CLayerData;
class TFlowImage;
struct TRecordedCommand;

// After a change of the layer list: the layer selected (the current one when
// the index is outside the list), the canvas recomposed, the list redrawn.
void FinishListChange(const TDocumentParts& doc, TFlowImage* flow, int32_t layerIndex);
// The layer at position takes the link level of the layer above when the
// one below has a smaller level than that.
void AdoptLinkLevel(const TDocumentParts& doc, int32_t position);
// A command that inserts one layer (at: where its Apply put it): its
// record (CInsertedLayerUndo) registered after the insertion, naming the
// layer current before it (and the name counter, when the command numbers
// the new layer's name); refused, the layer is taken out again.
void UndoInsertedLayerAfterApply(const TDocumentParts& doc, TRecordedCommand& run, uint8_t kind,
                                 const int32_t& at, int32_t currentBefore,
                                 std::optional<int32_t> counterBefore);

// Kinds 27, 29, 30: a layer a command put in at position. Undo takes it out
// into the record and makes the layer current before it current again;
// redo puts it back at its position.
class CInsertedLayerUndo final : public CUndoRecord {
 public:
  CInsertedLayerUndo(uint8_t kind, const CLayerData& layer, int32_t position,
                     int32_t currentBefore);
  ~CInsertedLayerUndo() override;
  // The list's name counter before and after a command that named the new
  // layer: undo puts back the one and redo the other, so that the names
  // given later do not count steps taken back (a replay never sees them).
  void KeepNameCounters(int32_t before, int32_t after) {
    counterBefore_ = before;
    counterAfter_ = after;
  }
  bool Step(const TDocumentParts& doc, int32_t& index, TRectXYWH& rect) override;
  bool RecomposesList() const override { return true; }
  int64_t HeldBytes() const override;

 private:
  int32_t position_, currentBefore_;
  int32_t counterBefore_ = -1, counterAfter_ = -1;
  std::unique_ptr<CLayerData> held_;  // while undone
};

// Kind 28: a layer a command took out of position; the mirror of a new
// layer. Layer is the layer while the deletion is in effect.
class CDeletedLayerUndo final : public CUndoRecord {
 public:
  CDeletedLayerUndo(std::unique_ptr<CLayerData> layer, int32_t position, int32_t currentBefore);
  ~CDeletedLayerUndo() override;
  bool Step(const TDocumentParts& doc, int32_t& index, TRectXYWH& rect) override;
  bool RecomposesList() const override { return true; }
  int64_t HeldBytes() const override;

  std::unique_ptr<CLayerData> Layer;

 private:
  int32_t position_, currentBefore_;
};

// Kind 31: a layer moved from one position to another; currentBefore is
// the layer current before the move.
class CMovedLayerUndo final : public CUndoRecord {
 public:
  CMovedLayerUndo(const CLayerData& layer, int32_t from, int32_t to, int32_t currentBefore);
  bool Step(const TDocumentParts& doc, int32_t& index, TRectXYWH& rect) override;
  bool RecomposesList() const override { return true; }

 private:
  int32_t from_, to_, currentBefore_;
};
// The packet (4, code) of a layer and one value (SLayerValuePacket).
TCommandPacket LayerValuePacket(LayerCode code, int32_t layerIndex, int32_t value);

// Takes the inserted layer out; the current layer and the name counter
// (when given) as they were before.
void TakeBackInsertedLayer(const TDocumentParts& doc, int32_t at, int32_t currentBefore,
                           std::optional<int32_t> counterBefore);

// The older player's layers, never recorded: a cleared canvas-size layer of
// the row at the top, or a copy of the current layer there.
bool AppendClearedLayer(const TDocumentParts& doc, TFlowImage* flow, uint32_t blendRow);
bool AppendLayerCopy(const TDocumentParts& doc, TFlowImage* flow, int32_t layerIndex);

// A new layer at position, kind 27: (4, 0) a transparent one of the row's
// neutral colour, or (4, 11) one filled with colour (alpha in the top byte)
// and named name unless it is empty (which tests the row only).
class CNewLayerCommand final : public IDocumentCommand {
 public:
  CNewLayerCommand(int32_t position, int32_t width, int32_t height, uint32_t blendRow,
                   uint8_t density, bool visible)
      : position_(position),
        width_(width),
        height_(height),
        blendRow_(blendRow),
        density_(density),
        visible_(visible) {}
  CNewLayerCommand(int32_t position, int32_t width, int32_t height, uint32_t blendRow,
                   uint8_t density, uint32_t colour, std::string name, bool visible)
      : position_(position),
        width_(width),
        height_(height),
        blendRow_(blendRow),
        density_(density),
        colour_(colour),
        name_(std::move(name)),
        visible_(visible) {}
  // A blank layer of the canvas's size above the current one.
  static CNewLayerCommand Above(const TDocumentParts& doc, uint32_t blendRow);
  // Replayed, the layer of the record's state packets is the current one
  // first, and the new layer and the replay's stroke take the packet's
  // protection of transparency.
  static std::unique_ptr<IDocumentCommand> FromPacket(std::span<const uint8_t> bytes,
                                                      LayerCode code);
  bool Run(const TDocumentParts& doc, const TCommandContext& context) override;
  bool ToPacket(const TDocumentParts& doc, const TCommandContext& context,
                TCommandPacket& packet) const override;
  uint32_t Changes() const override { return kChangesCurrentLayer; }

 private:
  bool Insert(const TDocumentParts& doc, const TCommandContext& context);

  int32_t position_, width_, height_;
  uint32_t blendRow_;
  uint8_t density_;
  std::optional<uint32_t> colour_;
  std::string name_;
  bool visible_;
  std::optional<bool> replayedProtect_;
};

// (4, 1), kind 28.
class CDeleteLayerCommand final : public IDocumentCommand {
 public:
  explicit CDeleteLayerCommand(int32_t layerIndex) : layerIndex_(layerIndex) {}
  static std::unique_ptr<IDocumentCommand> FromPacket(std::span<const uint8_t> bytes);
  bool Run(const TDocumentParts& doc, const TCommandContext& context) override;
  bool ToPacket(const TDocumentParts& doc, const TCommandContext& context,
                TCommandPacket& packet) const override;
  uint32_t Changes() const override { return kChangesLayerList; }

 private:
  int32_t layerIndex_;
};

// (4, 3), kind 29: a copy above the layer.
class CDuplicateLayerCommand final : public IDocumentCommand {
 public:
  explicit CDuplicateLayerCommand(int32_t layerIndex) : layerIndex_(layerIndex) {}
  static std::unique_ptr<IDocumentCommand> FromPacket(std::span<const uint8_t> bytes);
  bool Run(const TDocumentParts& doc, const TCommandContext& context) override;
  bool ToPacket(const TDocumentParts& doc, const TCommandContext& context,
                TCommandPacket& packet) const override;
  uint32_t Changes() const override { return kChangesLayerList; }

 private:
  int32_t layerIndex_;
};

// (4, 4), kind 31. The target is clamped into the list (the packet carries
// the clamped place, which a replay takes only inside the list); a target
// that comes to the layer's own position is refused.
class CMoveLayerCommand final : public IDocumentCommand {
 public:
  CMoveLayerCommand(int32_t layerIndex, int32_t target)
      : layerIndex_(layerIndex), target_(target) {}
  static std::unique_ptr<IDocumentCommand> FromPacket(std::span<const uint8_t> bytes);
  bool Run(const TDocumentParts& doc, const TCommandContext& context) override;
  bool ToPacket(const TDocumentParts& doc, const TCommandContext& context,
                TCommandPacket& packet) const override;
  uint32_t Changes() const override { return kChangesLayerList; }

 private:
  int32_t layerIndex_, target_;
  bool exactTarget_ = false;
};

// (4, 8), kind 36: the layer rebuilt with a block of the canvas size.
class CTrimLayerToCanvasCommand final : public IDocumentCommand {
 public:
  explicit CTrimLayerToCanvasCommand(int32_t layerIndex) : layerIndex_(layerIndex) {}
  static std::unique_ptr<IDocumentCommand> FromPacket(std::span<const uint8_t> bytes);
  bool Run(const TDocumentParts& doc, const TCommandContext& context) override;
  bool ToPacket(const TDocumentParts& doc, const TCommandContext& context,
                TCommandPacket& packet) const override;
  uint32_t Changes() const override { return kChangesLayerList; }

 private:
  int32_t layerIndex_;
};

}  // namespace kp
