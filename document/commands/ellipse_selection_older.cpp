/*
 * Turns a stored ellipse selection packet into a command and back, and leaves the selecting itself
 * to CSelectShapeCommand::Ellipse.
 */
#include "document/commands/ellipse_selection_older.h"

#include "document/commands/selection.h"
#include "document/paper.h"
#include "document/replay_objects.h"
#include "events/command_packet.h"
#include "events/packet_codecs_mask.h"

namespace kp {

std::unique_ptr<IDocumentCommand> COlderEllipseSelectionCommand::FromPacket(
    std::span<const uint8_t> bytes) {
  SSelectShapePacket p;
  if (!PacketDecoded(bytes, p)) return nullptr;
  // Plain new, because make_unique cannot reach the private constructor. The packet's mask index
  // is not kept.
  return CheckedAgainst(p.layer, std::nullopt,
                        std::unique_ptr<IDocumentCommand>(new COlderEllipseSelectionCommand(
                            p.layer, p.origin, p.extent, p.combine)));
}

bool COlderEllipseSelectionCommand::ToPacket(const TDocumentParts& doc, const TCommandContext&,
                                             TCommandPacket& packet) const {
  SSelectShapePacket p;
  p.layer = static_cast<uint16_t>(layerIndex_);
  // Taken from the document at the time of writing, so it can differ from the index in the packet
  // this command came from.
  p.mask = static_cast<uint16_t>(doc.State.CurrentMaskIndex());
  p.combine = mode_;
  p.origin = corner1_;
  p.extent = corner2_;
  packet = TCommandPacket::Of(MaskCode::kSelectEllipse, p);
  return true;
}

bool COlderEllipseSelectionCommand::Run(const TDocumentParts& doc, const TCommandContext& context) {
  const IReplayObjects* replay = doc.Session.ReplayObjects();
  // Version 305 still gives 0 and 306 gives 1; without replay objects it is 0.
  const uint8_t option = replay && replay->RecordVersion() > 305 ? 1 : 0;
  return CSelectShapeCommand::Ellipse(layerIndex_, option, corner1_, corner2_, mode_)
      .Run(doc, context.Unrecorded());
}

}  // namespace kp
