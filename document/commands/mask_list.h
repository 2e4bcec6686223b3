// The commands of the mask list: select, new, new from a layer, duplicate,
// delete, move, combine, trim to the canvas. (Renaming a mask:
// document/commands/rename_mask.h.)
//
// layerIndex names the current layer for the packet and the record; a mask
// index of −1 is the current mask. Mask records name the masks by position
// and whole serial id; a mask that leaves the list is held in the record.
// Commands whose change takes a mask out (delete, combine, trim) or makes
// one (new, duplicate, from a layer) register after the change and take it
// back exactly when the record is refused.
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
class CMaskData;

// Kinds 53, 54 (a mask put in) and 55 (a mask taken out): the mask at a
// position (its whole serial id), held while it is out of the list; the
// current mask before the command and after it.
class CListedMaskUndo final : public CUndoRecord {
 public:
  CListedMaskUndo(uint8_t kind, const CLayerData& layer, int32_t position, int32_t serial,
                  int32_t currentBefore, int32_t currentAfter, std::unique_ptr<CMaskData> taken);
  ~CListedMaskUndo() override;
  // The list's name counter before and after a command that named the new
  // mask: undo puts back the one, redo the other.
  void KeepNameCounters(int32_t before, int32_t after) {
    counterBefore_ = before;
    counterAfter_ = after;
  }
  bool Step(const TDocumentParts& doc, int32_t& index, TRectXYWH& rect) override;
  int64_t HeldBytes() const override;

  std::unique_ptr<CMaskData> Mask;

 private:
  int32_t position_, serial_, currentBefore_, currentAfter_;
  int32_t counterBefore_ = -1, counterAfter_ = -1;
};

// Kind 57: another mask made current.
class CSelectMaskUndo final : public CUndoRecord {
 public:
  CSelectMaskUndo(const CLayerData& layer, int32_t selected, int32_t currentBefore);
  bool Step(const TDocumentParts& doc, int32_t& index, TRectXYWH& rect) override;

 private:
  int32_t selected_, currentBefore_;
};

// Kind 58: a mask (its whole serial id) moved from one place in the list to
// another; currentBefore is the mask current before the move.
class CMovedMaskUndo final : public CUndoRecord {
 public:
  CMovedMaskUndo(const CLayerData& layer, int32_t from, int32_t to, int32_t serial,
                 int32_t currentBefore);
  bool Step(const TDocumentParts& doc, int32_t& index, TRectXYWH& rect) override;

 private:
  int32_t from_, to_, serial_, currentBefore_;
};

// (10, 5), kind 57. Answers whether the mask became the current one.
class CSelectMaskCommand final : public IDocumentCommand {
 public:
  CSelectMaskCommand(int32_t layerIndex, int32_t maskIndex)
      : layerIndex_(layerIndex), maskIndex_(maskIndex) {}
  static std::unique_ptr<IDocumentCommand> FromPacket(std::span<const uint8_t> bytes);
  bool Run(const TDocumentParts& doc, const TCommandContext& context) override;
  bool ToPacket(const TDocumentParts& doc, const TCommandContext& context,
                TCommandPacket& packet) const override;
  uint32_t Changes() const override { return kChangesCurrentMask; }

 private:
  int32_t layerIndex_, maskIndex_;
};

// (10, 0), kind 53: an empty mask at position (−1: after the current one).
class CNewMaskCommand final : public IDocumentCommand {
 public:
  CNewMaskCommand(int32_t layerIndex, int32_t position)
      : layerIndex_(layerIndex), position_(position) {}
  static std::unique_ptr<IDocumentCommand> FromPacket(std::span<const uint8_t> bytes);
  bool Run(const TDocumentParts& doc, const TCommandContext& context) override;
  bool ToPacket(const TDocumentParts& doc, const TCommandContext& context,
                TCommandPacket& packet) const override;
  uint32_t Changes() const override { return kChangesCurrentMask; }

 private:
  int32_t layerIndex_, position_;
};

// (10, 22), kind 54: a mask made of the layer, after position (−1: the
// current one); source kind 0: the darkness of its pixels, 1: its alpha.
class CNewMaskFromLayerCommand final : public IDocumentCommand {
 public:
  CNewMaskFromLayerCommand(int32_t layerIndex, int32_t position, int32_t sourceKind)
      : layerIndex_(layerIndex), position_(position), sourceKind_(sourceKind) {}
  static std::unique_ptr<IDocumentCommand> FromPacket(std::span<const uint8_t> bytes);
  bool Run(const TDocumentParts& doc, const TCommandContext& context) override;
  bool ToPacket(const TDocumentParts& doc, const TCommandContext& context,
                TCommandPacket& packet) const override;
  uint32_t Changes() const override { return kChangesCurrentMask; }

 private:
  int32_t layerIndex_, position_, sourceKind_;
};

// (10, 4), kind 53: a copy after the mask.
class CDuplicateMaskCommand final : public IDocumentCommand {
 public:
  CDuplicateMaskCommand(int32_t layerIndex, int32_t maskIndex)
      : layerIndex_(layerIndex), maskIndex_(maskIndex) {}
  static std::unique_ptr<IDocumentCommand> FromPacket(std::span<const uint8_t> bytes);
  bool Run(const TDocumentParts& doc, const TCommandContext& context) override;
  bool ToPacket(const TDocumentParts& doc, const TCommandContext& context,
                TCommandPacket& packet) const override;
  uint32_t Changes() const override { return kChangesCurrentMask; }

 private:
  int32_t layerIndex_, maskIndex_;
};

// (10, 2), kind 55: never the last mask. Replayed, a mask other than the
// current one is made current first (its own step).
class CDeleteMaskCommand final : public IDocumentCommand {
 public:
  CDeleteMaskCommand(int32_t layerIndex, int32_t maskIndex)
      : layerIndex_(layerIndex), maskIndex_(maskIndex) {}
  static std::unique_ptr<IDocumentCommand> FromPacket(std::span<const uint8_t> bytes);
  bool Run(const TDocumentParts& doc, const TCommandContext& context) override;
  bool ToPacket(const TDocumentParts& doc, const TCommandContext& context,
                TCommandPacket& packet) const override;
  uint32_t Changes() const override { return kChangesCurrentMask; }

 private:
  int32_t layerIndex_, maskIndex_;
  bool selectFirst_ = false;
};

// (10, 7), kind 58: the mask moved to the place of target.
class CMoveMaskCommand final : public IDocumentCommand {
 public:
  CMoveMaskCommand(int32_t layerIndex, int32_t target, int32_t maskIndex)
      : layerIndex_(layerIndex), target_(target), maskIndex_(maskIndex) {}
  static std::unique_ptr<IDocumentCommand> FromPacket(std::span<const uint8_t> bytes);
  bool Run(const TDocumentParts& doc, const TCommandContext& context) override;
  bool ToPacket(const TDocumentParts& doc, const TCommandContext& context,
                TCommandPacket& packet) const override;
  uint32_t Changes() const override { return kChangesCurrentMask; }

 private:
  int32_t layerIndex_, target_, maskIndex_;
};

// (10, 9), kind 62: source combined into target by the mode (kCombine*).
class CCombineMasksCommand final : public IDocumentCommand {
 public:
  CCombineMasksCommand(int32_t layerIndex, int32_t target, int32_t source, uint8_t mode)
      : layerIndex_(layerIndex), target_(target), source_(source), mode_(mode) {}
  static std::unique_ptr<IDocumentCommand> FromPacket(std::span<const uint8_t> bytes);
  bool Run(const TDocumentParts& doc, const TCommandContext& context) override;
  bool ToPacket(const TDocumentParts& doc, const TCommandContext& context,
                TCommandPacket& packet) const override;
  uint32_t Changes() const override { return kChangesCurrentMask; }

 private:
  int32_t layerIndex_, target_, source_;
  uint8_t mode_;
};

// (10, 6), kind 56: the mask cut to the canvas.
class CTrimMaskCommand final : public IDocumentCommand {
 public:
  CTrimMaskCommand(int32_t layerIndex, int32_t maskIndex)
      : layerIndex_(layerIndex), maskIndex_(maskIndex) {}
  static std::unique_ptr<IDocumentCommand> FromPacket(std::span<const uint8_t> bytes);
  bool Run(const TDocumentParts& doc, const TCommandContext& context) override;
  bool ToPacket(const TDocumentParts& doc, const TCommandContext& context,
                TCommandPacket& packet) const override;
  uint32_t Changes() const override { return kChangesCurrentMask; }

 private:
  int32_t layerIndex_, maskIndex_;
};

}  // namespace kp
