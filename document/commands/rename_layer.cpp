#include "document/commands/rename_layer.h"

#include <string_view>
#include <utility>

#include "document/layer.h"
#include "document/paper.h"
#include "events/event_mngr.h"
#include "events/packet_codecs_layer.h"
#include "raster/codepage.h"

namespace kp {

std::unique_ptr<IDocumentCommand> CRenameLayerCommand::FromPacket(
    std::span<const uint8_t> bytes) {
  SRenameLayerPacket packet;
  if (SRenameLayerPacket::Decode(bytes, packet) != PacketDecode::kOk) return nullptr;
  // The name: up to the first zero, in the build's code page.
  std::string_view raw(reinterpret_cast<const char*>(packet.name.data()), packet.name.size());
  return std::make_unique<CRenameLayerCommand>(packet.layer,
                                               CodePageToUtf8(raw.substr(0, raw.find('\0'))));
}

bool CRenameLayerCommand::Run(TPaper& paper, const TCommandContext& context) {
  CLayerData* layer = paper.LayerAt(layerIndex_);
  if (!layer) return false;
  TRecordedCommand run;
  run.Record = [&](CEventMngr& events) { return events.RecordRenameLayer(layerIndex_, name_); };
  run.RegisterUndo = [&] { return paper.RegisterNameUndo(*layer, layer->Name, name_); };
  run.Apply = [&] {
    layer->Name = name_;
    return true;
  };
  if (!paper.RunRecorded(context.Record, run)) return false;
  paper.SelectLayer(context.Flow, layerIndex_);
  paper.SetModified(true);
  if (IDocumentObserver* window = paper.Observer()) window->RedrawLayerList();
  return true;
}

}  // namespace kp
