// What the commands that change a mask share: the record of a new content
// of a mask, the steps after the change, and the fields of a mask packet.
//
// Every mask record (class 6) names the layer current when the command ran
// (by serial id; the record goes when that layer is gone), whose block is
// the rect to refresh; the masks it names it names by position and whole
// serial id, and checks before it changes anything. The undo manager turns
// Undone after each step.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "document/document_parts.h"
#include "document/undo_record.h"
#include "events/packet_codes.h"

namespace kp {

class TCommandPacket;

class CLayerData;
class CMaskData;
struct TRecordedCommand;

// Kinds 56 and 62: the content of the mask at a position replaced (a
// selection, a fill into the mask, a combination, a trim). Mask holds the
// mask not in the list, which a step exchanges with the one there (named by
// its whole serial id); undo makes currentBefore current again, redo the
// mask at the position.
class CMaskContentUndo final : public CUndoRecord {
 public:
  CMaskContentUndo(uint8_t kind, const CLayerData& layer, int32_t position, int32_t serial,
                   int32_t currentBefore, std::unique_ptr<CMaskData> old);
  ~CMaskContentUndo() override;
  bool Step(const TDocumentParts& doc, int32_t& index, TRectXYWH& rect) override;
  int64_t HeldBytes() const override;

  std::unique_ptr<CMaskData> Mask;

 private:
  int32_t position_, serial_, currentBefore_;
};

// The command's undo for a new content of mask maskIndex: a mask-content
// record registered after the change, holding the old mask (before: the
// mask current before the command); refused, the old mask goes back.
void UndoMaskContentAfterApply(const TDocumentParts& doc, TRecordedCommand& run, int32_t layerIndex,
                               int32_t maskIndex, int32_t before, std::unique_ptr<CMaskData>& old);
// The serial id of the mask at a position, −1 when there is none.
int32_t MaskSerialAt(const TDocumentParts& doc, int32_t maskIndex);
// The mask at maskIndex made current (when there is one there); the
// current mask kept inside the list.
void MakeMaskCurrent(const TDocumentParts& doc, int32_t maskIndex);
// After a mask changed: the outline, the window, the mask list and panel.
void FinishMaskChange(const TDocumentParts& doc, int32_t maskIndex);

// The fields of a mask packet (10, code) in its short or long form: the
// layer, the mask (the field's 0xFFFF is the current one, −1), the mask
// field as written (a place, for the codes that make a mask) and the two
// values (0 in the short form). False for bytes the codec refuses.
struct TMaskPacket {
  int32_t layer = 0, mask = -1;
  uint16_t maskField = 0;
  uint32_t value1 = 0, value2 = 0;
};
bool DecodeMaskPacket(std::span<const uint8_t> bytes, MaskCode code, TMaskPacket& packet);
// The packet (10, code) of a layer, a mask field as written and two
// values, in the code's form (the short form has no values).
TCommandPacket MaskPacket(MaskCode code, int32_t layer, int32_t maskField, uint32_t value1 = 0,
                          uint32_t value2 = 0);

}  // namespace kp
