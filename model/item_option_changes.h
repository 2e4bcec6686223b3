// The layer and mask options of a document window carried out: the dialog
// (dialogs/layer_dialogs.h) shows an item's values, and on OK each value that
// changed is applied by its own document operation (recorded, undoable), in
// a fixed order. A value left as it was records nothing.
#pragma once

#include <cstdint>

#include "model/layer_dialogs.h"

namespace kp {

class CLayerData;
class CMaskData;
class TFlowImage;
class TPaper;

// The values the options dialog starts from.
TLayerOptionValue LayerOptionsOf(const CLayerData& layer);
TMaskOptionValue MaskOptionsOf(const CMaskData& mask);

// The changes from `old` to `value` applied to the layer: its name, opacity,
// dither, blend mode, the trim to the canvas, then the move. True when one
// of them changed the document; changes (when given) receives what the
// commands that ran said they changed (TCommandChange bits), what the
// window redraws.
bool ApplyLayerOptions(TPaper& paper, TFlowImage* flow, int32_t layerIndex,
                       const TLayerOptionValue& old, const TLayerOptionValue& value,
                       uint32_t* changes = nullptr);

// The changes applied to the mask: its name, then (only when it has its
// channel) the trim and the move; only the current mask moves. `moved`
// tells the window its view changed; changes (when given) receives what the
// commands that ran said they changed.
bool ApplyMaskOptions(TPaper& paper, TFlowImage* flow, int32_t maskIndex,
                      const TMaskOptionValue& old, const TMaskOptionValue& value, bool& moved,
                      uint32_t* changes = nullptr);

}  // namespace kp
