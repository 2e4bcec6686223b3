// What the commands that change a mask share: the undo record of a mask
// command (class 6, the layer by position and serial id, the four values,
// the layer's block as the rect, and a holder for a mask that leaves the
// list), its registration, the steps after the change, and the fields of a
// mask packet.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "events/packet_codes.h"

namespace kp {

class TCommandPacket;

class CMaskData;
class CUndoData;
class TPaper;
struct TRecordedCommand;

// nullptr for a layer the document lacks.
std::unique_ptr<CUndoData> NewMaskRecord(const TPaper& paper, int32_t layerIndex, uint8_t kind,
                                         int32_t valueA, int32_t valueB, int32_t valueC,
                                         int32_t valueD);
// Registers the record with mask moved in; on refusal mask comes back.
bool RegisterMaskRecord(TPaper& paper, std::unique_ptr<CUndoData> record,
                        std::unique_ptr<CMaskData>* mask);
// The command's undo for a new content of mask maskIndex: a mask-content
// record registered after the change, holding the old mask (before: the
// mask current before the command); refused, the old mask goes back.
void UndoMaskContentAfterApply(TPaper& paper, TRecordedCommand& run, int32_t layerIndex,
                               int32_t maskIndex, int32_t before, std::unique_ptr<CMaskData>& old);
// After a mask changed: the outline, the window, the mask list and panel.
void FinishMaskChange(TPaper& paper, int32_t maskIndex);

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
