#include "document/commands/mask_record.h"

#include "document/layer.h"
#include "document/mask.h"
#include "document/paper.h"
#include "document/undo.h"
#include "document/undo_kinds.h"

namespace kp {

std::unique_ptr<CUndoData> NewMaskRecord(const TPaper& paper, int32_t layerIndex, uint8_t kind,
                                         int32_t valueA, int32_t valueB, int32_t valueC,
                                         int32_t valueD) {
  const CLayerData* layer = paper.LayerAt(layerIndex);
  if (!layer) return nullptr;
  auto record = std::make_unique<CUndoData>();
  record->SetValues(1, layer->SerialId(), valueD, valueC, valueB, valueA, kind, ucMask);
  record->LayerIndex = layerIndex;
  const TRasterSize size = layer->BlockSize();
  record->Rect = {0, 0, size.Width, size.Height};
  record->Object = std::make_unique<CUndoHeld<CMaskData>>();
  return record;
}

}  // namespace kp
