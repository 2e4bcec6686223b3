/*
 * Renames a mask, with the packet form of the rename and its undo record. Run resolves the layer
 * and mask, and RunRecorded then drives the callbacks that record and apply the name. The undo
 * record holds both names and finds its mask by position when it is stepped.
 */
#include "document/commands/rename_mask.h"

#include <string_view>
#include <utility>

#include "document/commands/mask_record.h"
#include "document/layer.h"
#include "document/mask.h"
#include "document/paper.h"
#include "document/undo.h"
#include "document/undo_kinds.h"
#include "events/command_packet.h"
#include "events/packet_block_io.h"
#include "events/packet_codecs_mask.h"

namespace kp {

// Uses new rather than make_unique, which could not reach the private constructor.
std::unique_ptr<IDocumentCommand> CRenameMaskCommand::FromPacket(std::span<const uint8_t> bytes) {
  SRenameMaskPacket packet;
  if (SRenameMaskPacket::Decode(bytes, packet) != PacketDecode::kOk) return nullptr;
  // The name: up to the first zero, in the build's code page. The mask
  // field is a position (0xFFFF is no mask, not the current one).
  return std::unique_ptr<IDocumentCommand>(
      new CRenameMaskCommand(int32_t(packet.mask), PacketNameText(packet.name), true));
}

bool CRenameMaskCommand::ToPacket(const TDocumentParts& doc, const TCommandContext& context,
                                  TCommandPacket& packet) const {
  const std::string name = pkio::PaddedPacketName(name_);
  SRenameMaskPacket p;
  // The current mask is written as its actual position, so playback does not depend on which mask
  // is current then.
  p.mask = static_cast<uint16_t>(maskIndex_ < 0 ? doc.State.CurrentMaskIndex() : maskIndex_);
  p.name = pkio::NameView(name);
  packet = TCommandPacket::Of(MaskCode::kRename, p);
  return true;
}

bool CRenameMaskCommand::Run(const TDocumentParts& doc, const TCommandContext& context) {
  // A command from a packet finds its layer only now, when it runs, not when it was decoded.
  const int32_t layerIndex = onCurrentLayer_ ? doc.State.CurrentLayerIndex() : layerIndex_;
  const int32_t maskIndex = maskIndex_ < 0 ? doc.State.CurrentMaskIndex() : maskIndex_;
  CMaskData* mask = doc.State.MaskAt(maskIndex);
  if (!mask || !doc.State.IsValidLayerIndex(layerIndex)) return false;
  TRecordedCommand run;
  run.Changes = Changes();
  run.Record = RecordsPacket(*this, doc, context);
  run.RegisterUndo = [&] {
    // LayerAt can be dereferenced because the index was checked above.
    return RegisterRecord(doc, std::make_unique<CRenameMaskUndo>(*doc.State.LayerAt(layerIndex),
                                                                 maskIndex, mask->Name, name_));
  };
  run.Apply = [&] {
    mask->Name = name_;
    return true;
  };
  if (!doc.History.RunRecorded(context.Record, run)) return false;
  doc.Picture.RefreshMaskList(maskIndex);
  return true;
}

CRenameMaskUndo::CRenameMaskUndo(const CLayerData& layer, int32_t position, std::string before,
                                 std::string after)
    : CUndoRecord(ukRenameMask, &layer),
      position_(position),
      before_(std::move(before)),
      after_(std::move(after)) {
  LayerIndex = layer.Index();
}

bool CRenameMaskUndo::Step(const TDocumentParts& doc, int32_t&, TRectXYWH&) {
  // A nonzero Undone means the rename is being redone. The step reports success even when the
  // position holds no mask.
  if (CMaskData* mask = doc.State.MaskAt(position_)) mask->Name = Undone != 0 ? after_ : before_;
  return true;
}

}  // namespace kp
