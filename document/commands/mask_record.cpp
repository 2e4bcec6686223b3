#include "document/commands/mask_record.h"

#include "document/layer.h"
#include "document/mask.h"
#include "document/maskmngr.h"
#include "document/paper.h"
#include "document/undo.h"
#include "document/undo_kinds.h"
#include "events/command_packet.h"
#include "events/packet_codecs_mask.h"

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

bool RegisterMaskRecord(TPaper& paper, std::unique_ptr<CUndoData> record,
                        std::unique_ptr<CMaskData>* mask) {
  if (!record) return false;
  auto* held = dynamic_cast<CUndoHeld<CMaskData>*>(record->Object.get());
  if (mask) held->Item = std::move(*mask);
  if (paper.RegisterMaskUndo(record)) return true;
  if (mask) *mask = std::move(held->Item);
  return false;
}

void UndoMaskContentAfterApply(TPaper& paper, TRecordedCommand& run, int32_t layerIndex,
                               int32_t maskIndex, int32_t before, std::unique_ptr<CMaskData>& old) {
  run.RegisterAfterApply = true;
  run.RegisterUndo = [&paper, layerIndex, maskIndex, before, &old] {
    return RegisterMaskRecord(paper,
                              NewMaskRecord(paper, layerIndex, ukMaskContent, maskIndex,
                                            paper.MaskAt(maskIndex)->SerialId(), before, 0),
                              &old);
  };
  run.Revert = [&paper, maskIndex, &old] {
    paper.MaskManager().ReplaceMask(maskIndex, std::move(old));
  };
}

void FinishMaskChange(TPaper& paper, int32_t maskIndex) {
  paper.UpdateSelectionOutline();
  paper.RefreshWindow(true);
  paper.RefreshMaskList(maskIndex);
  paper.RefreshMaskPanel();
}

namespace {
// The codes whose packet is a layer and a mask only: those described so.
bool ShortMaskForm(MaskCode code) {
  return DescribedWith<SMaskShortPacket>(evcat::kMask, CodeByte(code));
}
}  // namespace

TCommandPacket MaskPacket(MaskCode code, int32_t layer, int32_t maskField, uint32_t value1,
                          uint32_t value2) {
  const auto layerWord = static_cast<uint16_t>(layer), maskWord = static_cast<uint16_t>(maskField);
  if (ShortMaskForm(code)) return TCommandPacket::Of(code, SMaskShortPacket{layerWord, maskWord});
  return TCommandPacket::Of(code, SMaskLongPacket{layerWord, maskWord, value1, value2});
}

bool DecodeMaskPacket(std::span<const uint8_t> bytes, MaskCode code, TMaskPacket& packet) {
  SMaskLongPacket p;
  if (ShortMaskForm(code)) {
    SMaskShortPacket s;
    if (!PacketDecoded(bytes, s)) return false;
    p.layer = s.layer;
    p.mask = s.mask;
  } else if (!PacketDecoded(bytes, p)) {
    return false;
  }
  packet.layer = p.layer;
  packet.maskField = p.mask;
  packet.mask = p.mask == evp::kCurrentIndex ? -1 : int32_t(p.mask);
  packet.value1 = p.value1;
  packet.value2 = p.value2;
  return true;
}

}  // namespace kp
