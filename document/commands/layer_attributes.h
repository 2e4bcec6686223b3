// What the commands of a layer's attributes (visibility, density, blend
// mode, dither, protected transparency) share: the recorded change of one
// attribute, and their packet, which carries the layer's whole attribute
// block, given back whole on replay.
#pragma once

#include <cstdint>
#include <span>

#include "raster/fixed_function.h"

namespace kp {

class CEventMngr;
class CLayerData;
class TPaper;
struct TCommandContext;

// One attribute of one layer through the runner: its packet, its attribute
// record (kind, value, value2), the value stored, the layer redrawn and the
// layer panel refreshed. False (nothing changed or recorded) for a layer
// the document lacks or a refused command.
bool RunLayerAttribute(TPaper& paper, const TCommandContext& context, int32_t layerIndex,
                       uint8_t kind, int32_t value, int32_t value2,
                       const TFixedFunction<bool(CEventMngr&)>& recordStep,
                       const TFixedFunction<void(CLayerData&)>& store);

// The attribute block of a recorded (4, 16..18, 20) packet.
struct TLayerAttributeBlock {
  int32_t layer = 0;
  uint8_t blendRow = 0, density = 0;
  bool visible = false, protectAlpha = false;
};

// The block of the packet's bytes; false for bytes its codec refuses.
bool DecodeLayerAttributeBlock(std::span<const uint8_t> bytes, TLayerAttributeBlock& block);

// A replayed packet gives the layer the whole block, whichever value the
// person changed, and the canvas is composited again. False for a layer
// the document lacks.
bool ReplayLayerAttributeBlock(TPaper& paper, const TLayerAttributeBlock& block);

}  // namespace kp
