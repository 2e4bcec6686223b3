// Pictures entering the document: pasted as a new layer, into a layer, or
// opened into the first layer of a replayed record.
//
// The picture comes with the 72-byte attributes of a copied layer and its
// name, all optional but the picture: the image packet (12, 1) or (12, 0)
// carries exactly what a replay passes back. The attributes are outside
// data: a record that would size the block outside 1..32768 or has a
// negative origin is ignored, a blend row past the table pastes as normal
// (ApplyClipLayerAttr, document/layer_attr.h).
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "document/commands/command.h"
#include "document/document_parts.h"
#include "events/packet_codes.h"

namespace kp {

class TMTC;
struct SImagePacket;
struct SLayerAttr;

// The picture an image packet carries, in memory of its own; nullptr when
// that cannot be had.
std::unique_ptr<TMTC> PacketPicture(const SImagePacket& packet);

// What an image packet carried, for the command made from it.
struct TPastedPacket;

// (12, 1), kind 30: a picture as a new layer at the top, at least the
// canvas's size, the picture at the block's origin. Attributes that came
// with it (a copied layer's record) size the block to hold the layer's
// window and are applied with the name; attributes that would give a block
// side outside 1..32768 or that carry a negative window origin are ignored
// (and so is the name). The packet carries the picture, and the attributes
// and name when they were used. The picture and attributes are the
// caller's, read while the command runs.
class CPasteAsNewLayerCommand final : public IDocumentCommand {
 public:
  CPasteAsNewLayerCommand(const TMTC& picture, const SLayerAttr* attributes, std::string name);
  ~CPasteAsNewLayerCommand() override;
  static std::unique_ptr<IDocumentCommand> FromPacket(std::span<const uint8_t> bytes);
  bool Run(const TDocumentParts& doc, const TCommandContext& context) override;
  bool ToPacket(const TDocumentParts& doc, const TCommandContext& context,
                TCommandPacket& packet) const override;
  uint32_t Changes() const override { return kChangesLayerList | kChangesLayerPixels; }

 private:
  CPasteAsNewLayerCommand(std::unique_ptr<TPastedPacket> packet);
  // The attributes the command applies (those it was given unless they
  // would size the block outside the limits).
  const SLayerAttr* UsedAttributes(const TPaperState& state) const;

  std::unique_ptr<TPastedPacket> packet_;
  const TMTC* picture_;
  const SLayerAttr* attributes_;
  std::string name_;
};

// (12, 0), kind 5 over the pasted rect: the picture at the block's origin,
// cut to the block; the attributes and name applied when given (they are
// not part of the undo record). Replayed, the opened picture (12, 2) of
// another size than the packet's layer first takes the place of the first
// layer: a new empty layer of its size at 0, the former first layer
// removed.
class CPasteIntoLayerCommand final : public IDocumentCommand {
 public:
  // code: the packet it records, (12, 0), or (12, 2) for a picture opened
  // as a document.
  CPasteIntoLayerCommand(int32_t layerIndex, const TMTC& picture, const SLayerAttr* attributes,
                         std::string name, PixelsCode code = PixelsCode::kPaste);
  ~CPasteIntoLayerCommand() override;
  static std::unique_ptr<IDocumentCommand> FromPacket(std::span<const uint8_t> bytes,
                                                      PixelsCode code);
  bool Run(const TDocumentParts& doc, const TCommandContext& context) override;
  bool ToPacket(const TDocumentParts& doc, const TCommandContext& context,
                TCommandPacket& packet) const override;
  uint32_t Changes() const override { return kChangesLayerList | kChangesLayerPixels; }

 private:
  CPasteIntoLayerCommand(std::unique_ptr<TPastedPacket> packet, bool opened);
  bool Paste(const TDocumentParts& doc, const TCommandContext& context);

  std::unique_ptr<TPastedPacket> packet_;
  int32_t layerIndex_;
  const TMTC* picture_;
  const SLayerAttr* attributes_;
  std::string name_;
  bool opened_ = false;
  PixelsCode code_ = PixelsCode::kPaste;
};

}  // namespace kp
