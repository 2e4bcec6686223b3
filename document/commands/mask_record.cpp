/*
 * Swaps the content of a mask in the list for another, keeps the one taken out for undo, and
 * writes and reads the packets that name a layer and a mask. A command changes the mask first, and
 * the callbacks set here then register a record holding the old one, or put it back if that is
 * refused. Each later step of the record exchanges the two masks again. Packet writing and reading
 * choose the short or long form by the same test, so they agree on every code.
 */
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

int32_t MaskSerialAt(const TDocumentParts& doc, int32_t maskIndex) {
  const CMaskData* mask = doc.State.MaskAt(maskIndex);
  return mask ? mask->SerialId() : -1;
}

// An index outside the list leaves Current as it was, but the clamp still runs, since Current
// itself may lie past the end.
void MakeMaskCurrent(const TDocumentParts& doc, int32_t maskIndex) {
  CMaskMngr& masks = doc.Masks();
  if (masks.IsValidIndex(maskIndex)) masks.Current = maskIndex;
  masks.ClampCurrent();
}

CMaskContentUndo::CMaskContentUndo(uint8_t kind, const CLayerData& layer, int32_t position,
                                   int32_t serial, int32_t currentBefore,
                                   std::unique_ptr<CMaskData> old)
    : CUndoRecord(kind, &layer),
      Mask(std::move(old)),
      position_(position),
      serial_(serial),
      currentBefore_(currentBefore) {
  LayerIndex = layer.Index();
}

// Defined here because the header only forward-declares CMaskData, and unique_ptr needs the whole
// type to delete it.
CMaskContentUndo::~CMaskContentUndo() = default;

int64_t CMaskContentUndo::HeldBytes() const {
  return Mask ? static_cast<int64_t>(Mask->MemoryBytes()) : 0;
}

bool CMaskContentUndo::Step(const TDocumentParts& doc, int32_t&, TRectXYWH&) {
  if (!Mask || MaskSerialAt(doc, position_) != serial_) return false;
  CMaskMngr& masks = doc.Masks();
  Mask = masks.ReplaceMask(position_, std::move(Mask));
  masks.Renumber();
  // The position now holds the other mask, so its serial is read again; with the old one, the next
  // step would fail the check at the top.
  serial_ = MaskSerialAt(doc, position_);
  MakeMaskCurrent(doc, Undone != 0 ? position_ : currentBefore_);
  return true;
}

void UndoMaskContentAfterApply(const TDocumentParts& doc, TRecordedCommand& run, int32_t layerIndex,
                               int32_t maskIndex, int32_t before, std::unique_ptr<CMaskData>& old) {
  run.RegisterAfterApply = true;
  // doc and old are captured by reference, so both must outlive the callbacks in run.
  run.RegisterUndo = [&doc, layerIndex, maskIndex, before, &old] {
    const CLayerData* layer = doc.State.LayerAt(layerIndex);
    if (!layer) return false;
    return RegisterRecord(
        doc,
        std::make_unique<CMaskContentUndo>(ukMaskContent, *layer, maskIndex,
                                           MaskSerialAt(doc, maskIndex), before, std::move(old)),
        [&old](CMaskContentUndo& record) { old = std::move(record.Mask); });
  };
  run.Revert = [&doc, maskIndex, &old] { doc.Masks().ReplaceMask(maskIndex, std::move(old)); };
}

void FinishMaskChange(const TDocumentParts& doc, int32_t maskIndex) {
  doc.Picture.UpdateSelectionOutline();
  doc.Picture.RefreshWindow(true);
  doc.Picture.RefreshMaskList(maskIndex);
  doc.Picture.RefreshMaskPanel();
}

namespace {
// The codes whose packet is a layer and a mask only: those described so.
bool ShortMaskForm(MaskCode code) {
  return DescribedWith<SMaskShortPacket>(evcat::kMask, CodeByte(code));
}
}  // namespace

TCommandPacket MaskPacket(MaskCode code, int32_t layer, int32_t maskField, uint32_t value1,
                          uint32_t value2) {
  // A mask of −1 becomes 0xFFFF here, which decoding turns back into −1.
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
  // Reached only after a successful decode, so refused bytes leave packet untouched.
  packet.layer = p.layer;
  packet.maskField = p.mask;
  packet.mask = p.mask == evp::kCurrentIndex ? -1 : int32_t(p.mask);
  packet.value1 = p.value1;
  packet.value2 = p.value2;
  return true;
}

}  // namespace kp
