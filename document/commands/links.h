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

#include "document/commands/command.h"
#include "events/packet_codes.h"

namespace kp {

// Whether the layer could be linked (or unlinked) now; with refresh the
// link levels are brought up to date first.
bool CanChangeLinkAt(TPaper& paper, int32_t layerIndex, bool link, bool refresh);

// (5, 0) link, (5, 1) unlink; kind 38.
class CLayerLinkCommand final : public IDocumentCommand {
 public:
  CLayerLinkCommand(int32_t layerIndex, bool link) : layerIndex_(layerIndex), link_(link) {}
  static std::unique_ptr<IDocumentCommand> FromPacket(std::span<const uint8_t> bytes,
                                                      LinkCode code);
  bool Run(TPaper& paper, const TCommandContext& context) override;
  bool ToPacket(const TPaper& paper, const TCommandContext& context,
                TCommandPacket& packet) const override;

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
  bool Run(TPaper& paper, const TCommandContext& context) override;
  bool ToPacket(const TPaper& paper, const TCommandContext& context,
                TCommandPacket& packet) const override;

 private:
  int32_t layerIndex_, size_, target_;
};

// (5, 12), kind 40: the group merged into one layer at its base's place.
class CMergeLinkGroupCommand final : public IDocumentCommand {
 public:
  CMergeLinkGroupCommand(int32_t layerIndex, int32_t size) : layerIndex_(layerIndex), size_(size) {}
  static std::unique_ptr<IDocumentCommand> FromPacket(std::span<const uint8_t> bytes);
  bool Run(TPaper& paper, const TCommandContext& context) override;
  bool ToPacket(const TPaper& paper, const TCommandContext& context,
                TCommandPacket& packet) const override;

 private:
  int32_t layerIndex_, size_;
};

// (5, 13), kind 41: the group deleted.
class CDeleteLinkGroupCommand final : public IDocumentCommand {
 public:
  CDeleteLinkGroupCommand(int32_t layerIndex, int32_t size)
      : layerIndex_(layerIndex), size_(size) {}
  static std::unique_ptr<IDocumentCommand> FromPacket(std::span<const uint8_t> bytes);
  bool Run(TPaper& paper, const TCommandContext& context) override;
  bool ToPacket(const TPaper& paper, const TCommandContext& context,
                TCommandPacket& packet) const override;

 private:
  int32_t layerIndex_, size_;
};

// (5, 8), kind 39: the base deleted, its members one level lower; a layer
// that bases no group is deleted as any layer (CDeleteLayerCommand).
class CDeleteGroupBaseCommand final : public IDocumentCommand {
 public:
  explicit CDeleteGroupBaseCommand(int32_t layerIndex) : layerIndex_(layerIndex) {}
  static std::unique_ptr<IDocumentCommand> FromPacket(std::span<const uint8_t> bytes);
  bool Run(TPaper& paper, const TCommandContext& context) override;
  bool ToPacket(const TPaper& paper, const TCommandContext& context,
                TCommandPacket& packet) const override;

 private:
  int32_t layerIndex_;
};

}  // namespace kp
