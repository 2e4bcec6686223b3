// What the commands of a layer's attributes (visibility, density, blend
// mode, dither, protected transparency) share: the recorded change of one
// attribute, and their packet, which carries the layer's whole attribute
// block, given back whole on replay.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "document/document_parts.h"
#include "events/packet_codecs_layer.h"
#include "events/packet_codes.h"
#include "raster/fixed_function.h"

namespace kp {

class CEventMngr;
class CLayerData;
class IDocumentCommand;
class TCommandPacket;
class TPaperState;
struct TCommandContext;

// The attribute block of the packets (4, 16..21): the layer, its blend
// row, density and flags (visible, protected transparency, dither).
using TLayerAttributeBlock = SLayerAttributesPacket;

inline bool BlockVisible(const TLayerAttributeBlock& block) {
  return (block.flags & evp::layer_attributes::kVisible) != 0;
}
inline bool BlockProtectsAlpha(const TLayerAttributeBlock& block) {
  return (block.flags & evp::layer_attributes::kProtected) != 0;
}
inline bool BlockDithers(const TLayerAttributeBlock& block) {
  return (block.flags & evp::layer_attributes::kDither) != 0;
}

// The layer's block as it stands; false for a layer the document lacks.
bool LayerAttributeBlockOf(const TPaperState& state, int32_t layerIndex,
                           TLayerAttributeBlock& block);
// The packet (4, code) of an attribute command: the block it was made from
// (replayed), or else the layer's block with the command's value put in
// (change); false for a layer the document lacks.
bool LayerAttributePacket(const TPaperState& state, LayerCode code, int32_t layerIndex,
                          const std::optional<TLayerAttributeBlock>& recorded,
                          const TFixedFunction<void(TLayerAttributeBlock&)>& change,
                          TCommandPacket& packet);

// One attribute of one layer through the runner: its packet (the
// command's), its attribute record (kind, value, value2), the value
// stored, the layer redrawn and the layer panel refreshed. False (nothing
// changed or recorded) for a layer the document lacks or a refused command.
bool RunLayerAttribute(const TDocumentParts& doc, const TCommandContext& context,
                       const IDocumentCommand& command, int32_t layerIndex, uint8_t kind,
                       int32_t value, int32_t value2,
                       const TFixedFunction<void(CLayerData&)>& store);

// The block of the packet's bytes; false for bytes its codec refuses.
bool DecodeLayerAttributeBlock(std::span<const uint8_t> bytes, TLayerAttributeBlock& block);

// A replayed packet gives the layer the whole block, whichever value the
// person changed, and the canvas is composited again. False for a layer
// the document lacks.
bool ReplayLayerAttributeBlock(const TDocumentParts& doc, const TLayerAttributeBlock& block);

}  // namespace kp
