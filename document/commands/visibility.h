// The visibility of several layers at once: only one layer shown, all shown
// or hidden, every layer's visibility inverted, a link group shown or
// hidden. (One layer's visibility: document/commands/layer_visible.h.)
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "document/commands/command.h"
#include "document/document_parts.h"
#include "events/packet_codes.h"

namespace kp {

// A link group's base shows or hides its group (CLinkGroupVisibleCommand),
// any other layer itself (CLayerVisibleCommand); changes (when given)
// receives what the command that ran says it changes.
bool SetLayerOrGroupVisible(const TDocumentParts& doc, const TCommandContext& context,
                            int32_t layerIndex, bool visible, uint32_t* changes = nullptr);

// (2, 25), kind 45; (2, 24), kind 46 (the layer names the current one in
// the record); (2, 26), kind 47. Each records the visibility of every layer
// before it.
class CLayersVisibilityCommand final : public IDocumentCommand {
 public:
  static CLayersVisibilityCommand ShowOnly(int32_t layerIndex) {
    return {layerIndex, ImageCode::kShowOnlyLayer, false};
  }
  static CLayersVisibilityCommand ShowAll(int32_t layerIndex, bool visible) {
    return {layerIndex, ImageCode::kShowAllLayers, visible};
  }
  // Whether it could run or not, the inversion answers true for a layer of
  // the list.
  static CLayersVisibilityCommand Invert(int32_t layerIndex) {
    return {layerIndex, ImageCode::kInvertVisibility, false};
  }
  static std::unique_ptr<IDocumentCommand> FromPacket(std::span<const uint8_t> bytes,
                                                      ImageCode code);
  bool Run(const TDocumentParts& doc, const TCommandContext& context) override;
  bool ToPacket(const TDocumentParts& doc, const TCommandContext& context,
                TCommandPacket& packet) const override;
  uint32_t Changes() const override {
    return kChangesLayerList | kChangesLayerPixels | kChangesImage;
  }

 private:
  CLayersVisibilityCommand(int32_t layerIndex, ImageCode code, bool visible)
      : layerIndex_(layerIndex), code_(code), visible_(visible) {}
  bool Change(const TDocumentParts& doc, const TCommandContext& context, uint8_t kind,
              int32_t value);

  int32_t layerIndex_;
  ImageCode code_;
  bool visible_;
};

// (5, 16), kind 48: the layer and the count − 1 layers above it shown or
// hidden (nothing changes, true, when the layer already is).
class CLinkGroupVisibleCommand final : public IDocumentCommand {
 public:
  CLinkGroupVisibleCommand(int32_t layerIndex, int32_t count, bool visible)
      : layerIndex_(layerIndex), count_(count), visible_(visible) {}
  static std::unique_ptr<IDocumentCommand> FromPacket(std::span<const uint8_t> bytes);
  bool Run(const TDocumentParts& doc, const TCommandContext& context) override;
  bool ToPacket(const TDocumentParts& doc, const TCommandContext& context,
                TCommandPacket& packet) const override;
  uint32_t Changes() const override { return kChangesLayerList | kChangesLayerPixels; }

 private:
  int32_t layerIndex_, count_;
  bool visible_;
};

}  // namespace kp
