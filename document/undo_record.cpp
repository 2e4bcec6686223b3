/*
 * Both constructors call Reset before NameLayer, so that Reset cannot overwrite the layer's serial
 * id and rect.
 */
#include "document/undo_record.h"

#include "document/layer.h"

namespace kp {

namespace {
void NameLayer(CUndoData& record, const CLayerData* layer) {
  record.HasData = 1;
  // Without a layer, LayerSerial and Rect stay as Reset left them, though HasData is already 1.
  if (!layer) return;
  record.LayerSerial = layer->SerialId();
  const TRasterSize size = layer->BlockSize();
  record.Rect = {0, 0, size.Width, size.Height};
}
}  // namespace

CUndoRecord::CUndoRecord(uint8_t kind, const CLayerData* layer) {
  Reset(UndoKindClass(kind), kind);
  NameLayer(*this, layer);
}

CUndoRecord::CUndoRecord(TUndoClass recordClass, uint16_t flags, const CLayerData* layer) {
  Reset(recordClass, ukOwnRecord);
  OwnFlags = flags;
  NameLayer(*this, layer);
}

}  // namespace kp
