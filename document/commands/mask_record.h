// The undo record of a mask command: class 6, the layer by position and
// serial id, the four values, the layer's block as the rect, and a holder
// for a mask that leaves the list.
#pragma once

#include <cstdint>
#include <memory>

namespace kp {

class CUndoData;
class TPaper;

// nullptr for a layer the document lacks.
std::unique_ptr<CUndoData> NewMaskRecord(const TPaper& paper, int32_t layerIndex, uint8_t kind,
                                         int32_t valueA, int32_t valueB, int32_t valueC,
                                         int32_t valueD);

}  // namespace kp
