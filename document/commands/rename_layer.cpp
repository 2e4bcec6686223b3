/*
 * Renames one layer and turns that rename into a packet and back. Run looks the layer up, lets
 * History.RunRecorded do the recorded change, and only after success selects the layer, marks the
 * document modified and redraws the list.
 */
#include "document/commands/rename_layer.h"

#include <string_view>
#include <utility>

#include "document/layer.h"
#include "document/paper.h"
#include "document/undo_record.h"
#include "events/command_packet.h"
#include "events/packet_block_io.h"
#include "events/packet_codecs_layer.h"

namespace kp {

std::unique_ptr<IDocumentCommand> CRenameLayerCommand::FromPacket(
    std::span<const uint8_t> bytes) {
  SRenameLayerPacket packet;
  if (SRenameLayerPacket::Decode(bytes, packet) != PacketDecode::kOk) return nullptr;
  return std::make_unique<CRenameLayerCommand>(packet.layer, PacketNameText(packet.name));
}

bool CRenameLayerCommand::ToPacket(const TDocumentParts&, const TCommandContext&,
                                   TCommandPacket& packet) const {
  const std::string name = pkio::PaddedPacketName(name_);
  SRenameLayerPacket p;
  // The packet has 16 bits for the layer, so only positions 0 to 65535 come back unchanged.
  p.layer = static_cast<uint16_t>(layerIndex_);
  p.name = pkio::NameView(name);
  packet = TCommandPacket::Of(LayerCode::kRename, p);
  return true;
}

bool CRenameLayerCommand::Run(const TDocumentParts& doc, const TCommandContext& context) {
  CLayerData* layer = doc.State.LayerAt(layerIndex_);
  if (!layer) return false;
  TRecordedCommand run;
  run.Changes = Changes();
  run.Record = RecordsPacket(*this, doc, context);
  run.RegisterUndo = [&] {
    // Needs the old name still in the layer, so it has to run before Apply overwrites it.
    return RegisterRecord(doc, MakeLayerNameUndo(*layer, layer->Name, name_));
  };
  run.Apply = [&] {
    layer->Name = name_;
    return true;
  };
  if (!doc.History.RunRecorded(context.Record, run)) return false;
  doc.Work.SelectLayer(context.Flow, layerIndex_);
  doc.Session.SetModified(true);
  if (IDocumentObserver* window = doc.Session.Observer()) window->RedrawLayerList();
  return true;
}

}  // namespace kp
