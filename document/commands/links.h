// The link-group commands: link and unlink a layer, move, merge and delete
// a group, delete a group's base; and the question the menus ask.
//
// A group is a layer (its base) with the consecutive layers above it whose
// link level is higher (document/linkgroups.h). Records name layers by
// whole serial ids; the layers a change takes out go to the record after
// the change, and Revert puts them back when the record is refused.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "document/commands/command.h"
#include "document/document_parts.h"
#include "document/undo_record.h"
#include "events/packet_codes.h"

namespace kp {

class CLayerData;

// Kind 38: every layer's link level before and after a layer was linked or
// unlinked; a step applies the one or the other to the count layers there
// were (and at most those there are).
class CLinkLevelsUndo final : public CUndoRecord {
 public:
  CLinkLevelsUndo(const CLayerData& layer, int32_t count, std::vector<uint8_t> before,
                  std::vector<uint8_t> after);
  bool Step(const TDocumentParts& doc, int32_t& index, TRectXYWH& rect) override;
  bool RecomposesList() const override { return true; }
  int64_t HeldBytes() const override { return int64_t(before_.size() + after_.size()); }

 private:
  int32_t count_;
  std::vector<uint8_t> before_, after_;
};

// Kind 39: the base of a group deleted from a position, the members above
// it one level lower while it is deleted. Layer holds the base then.
class CDeletedGroupBaseUndo final : public CUndoRecord {
 public:
  CDeletedGroupBaseUndo(std::unique_ptr<CLayerData> base, int32_t position, int32_t members,
                        int32_t currentBefore);
  ~CDeletedGroupBaseUndo() override;
  bool Step(const TDocumentParts& doc, int32_t& index, TRectXYWH& rect) override;
  bool RecomposesList() const override { return true; }
  int64_t HeldBytes() const override;

  std::unique_ptr<CLayerData> Layer;

 private:
  int32_t position_, members_, currentBefore_;
};

// Kinds 40 (a group merged into one layer) and 41 (a group deleted): the
// group's layers from a position (their whole serial ids), held while the
// change is in effect; a merged group holds the merged layer (the record's
// layer) while it is undone. Layers keeps the room for the whole group, so
// that a step needs no memory for it.
class CTakenGroupUndo final : public CUndoRecord {
 public:
  // layer: the merged layer (40) or the layer selected after the deletion
  // (41).
  CTakenGroupUndo(uint8_t kind, const CLayerData& layer, int32_t position,
                  std::vector<int32_t> serials, int32_t selectAfter, int32_t currentBefore);
  ~CTakenGroupUndo() override;
  bool Step(const TDocumentParts& doc, int32_t& index, TRectXYWH& rect) override;
  bool RecomposesList() const override { return true; }
  int64_t HeldBytes() const override;

  std::vector<std::unique_ptr<CLayerData>> Layers;

 private:
  bool StepMerged(const TDocumentParts& doc, int32_t& index);
  bool StepDeleted(const TDocumentParts& doc, int32_t& index);

  int32_t position_;
  std::vector<int32_t> serials_;
  int32_t selectAfter_, currentBefore_;
};

// Kind 42: a group (its base's whole serial id) of count layers moved from
// one position to another, with every layer's link level before and after.
class CMovedGroupUndo final : public CUndoRecord {
 public:
  CMovedGroupUndo(const CLayerData& base, int32_t from, int32_t to, int32_t count,
                  int32_t currentBefore, std::vector<uint8_t> before, std::vector<uint8_t> after);
  bool Step(const TDocumentParts& doc, int32_t& index, TRectXYWH& rect) override;
  bool RecomposesList() const override { return true; }
  int64_t HeldBytes() const override { return int64_t(before_.size() + after_.size()); }

 private:
  int32_t from_, to_, count_, currentBefore_;
  std::vector<uint8_t> before_, after_;
};

// Whether the layer could be linked (or unlinked) now; with refresh the
// link levels are brought up to date first.
bool CanChangeLinkAt(const TDocumentParts& doc, int32_t layerIndex, bool link, bool refresh);

// (5, 0) link, (5, 1) unlink; kind 38.
class CLayerLinkCommand final : public IDocumentCommand {
 public:
  CLayerLinkCommand(int32_t layerIndex, bool link) : layerIndex_(layerIndex), link_(link) {}
  static std::unique_ptr<IDocumentCommand> FromPacket(std::span<const uint8_t> bytes,
                                                      LinkCode code);
  bool Run(const TDocumentParts& doc, const TCommandContext& context) override;
  bool ToPacket(const TDocumentParts& doc, const TCommandContext& context,
                TCommandPacket& packet) const override;
  uint32_t Changes() const override { return kChangesCurrentLayer; }

 private:
  int32_t layerIndex_;
  bool link_;
};

// (5, 11), kind 42: the group of size layers based at the layer moved to
// target.
class CMoveLinkGroupCommand final : public IDocumentCommand {
 public:
  CMoveLinkGroupCommand(int32_t layerIndex, int32_t size, int32_t target)
      : layerIndex_(layerIndex), size_(size), target_(target) {}
  static std::unique_ptr<IDocumentCommand> FromPacket(std::span<const uint8_t> bytes);
  bool Run(const TDocumentParts& doc, const TCommandContext& context) override;
  bool ToPacket(const TDocumentParts& doc, const TCommandContext& context,
                TCommandPacket& packet) const override;
  uint32_t Changes() const override { return kChangesLayerList | kChangesLayerPixels; }

 private:
  int32_t layerIndex_, size_, target_;
};

// (5, 12), kind 40: the group merged into one layer at its base's place.
class CMergeLinkGroupCommand final : public IDocumentCommand {
 public:
  CMergeLinkGroupCommand(int32_t layerIndex, int32_t size) : layerIndex_(layerIndex), size_(size) {}
  static std::unique_ptr<IDocumentCommand> FromPacket(std::span<const uint8_t> bytes);
  bool Run(const TDocumentParts& doc, const TCommandContext& context) override;
  bool ToPacket(const TDocumentParts& doc, const TCommandContext& context,
                TCommandPacket& packet) const override;
  uint32_t Changes() const override { return kChangesLayerList | kChangesLayerPixels; }

 private:
  int32_t layerIndex_, size_;
};

// (5, 13), kind 41: the group deleted.
class CDeleteLinkGroupCommand final : public IDocumentCommand {
 public:
  CDeleteLinkGroupCommand(int32_t layerIndex, int32_t size)
      : layerIndex_(layerIndex), size_(size) {}
  static std::unique_ptr<IDocumentCommand> FromPacket(std::span<const uint8_t> bytes);
  bool Run(const TDocumentParts& doc, const TCommandContext& context) override;
  bool ToPacket(const TDocumentParts& doc, const TCommandContext& context,
                TCommandPacket& packet) const override;
  uint32_t Changes() const override { return kChangesLayerList | kChangesLayerPixels; }

 private:
  int32_t layerIndex_, size_;
};

// (5, 8), kind 39: the base deleted, its members one level lower; a layer
// that bases no group is deleted as any layer (CDeleteLayerCommand).
class CDeleteGroupBaseCommand final : public IDocumentCommand {
 public:
  explicit CDeleteGroupBaseCommand(int32_t layerIndex) : layerIndex_(layerIndex) {}
  static std::unique_ptr<IDocumentCommand> FromPacket(std::span<const uint8_t> bytes);
  bool Run(const TDocumentParts& doc, const TCommandContext& context) override;
  bool ToPacket(const TDocumentParts& doc, const TCommandContext& context,
                TCommandPacket& packet) const override;
  uint32_t Changes() const override { return kChangesLayerList | kChangesLayerPixels; }

 private:
  int32_t layerIndex_;
};

}  // namespace kp
