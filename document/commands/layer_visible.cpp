#include "document/commands/layer_visible.h"

#include "document/draw_window.h"
#include "document/layer.h"
#include "document/paper.h"
#include "document/undo_kinds.h"
#include "events/event_mngr.h"
#include "events/packet_codecs_layer.h"
#include "events/packet_format.h"

namespace kp {

std::unique_ptr<IDocumentCommand> CLayerVisibleCommand::FromPacket(
    std::span<const uint8_t> bytes) {
  SLayerAttributesPacket packet;
  if (SLayerAttributesPacket::Decode(bytes, packet) != PacketDecode::kOk) return nullptr;
  auto command = std::make_unique<CLayerVisibleCommand>(
      packet.layer, (packet.flags & evp::layer_attributes::kVisible) != 0);
  command->block_ = TRecordedBlock{packet.blendRow, packet.density};
  return command;
}

bool CLayerVisibleCommand::Run(TPaper& paper, const TCommandContext& context) {
  if (block_) return RunRecordedBlock(paper, *block_);
  CLayerData* layer = paper.LayerAt(layerIndex_);
  if (!layer) return false;
  if ((layer->Visible != 0) == visible_) return true;
  const uint8_t now = visible_ ? 1 : 0;
  TRecordedCommand run;
  run.Record = [&](CEventMngr& events) {
    return events.RecordLayerVisible(layerIndex_, visible_);
  };
  run.RegisterUndo = [&] { return paper.RegisterAttributeUndo(*layer, now, 0, ukVisible); };
  run.Apply = [&] {
    layer->Visible = now;
    return true;
  };
  if (!paper.RunRecorded(context.Record, run)) return false;
  paper.RedrawLayer(layerIndex_, true);
  if (IDrawWindow* window = paper.DrawWindow()) window->RefreshLayerPanel();
  return true;
}

// A recorded packet gives the layer the whole block, whichever value the
// person changed, and the canvas is composited again.
bool CLayerVisibleCommand::RunRecordedBlock(TPaper& paper, const TRecordedBlock& block) const {
  CLayerData* layer = paper.LayerAt(layerIndex_);
  if (!layer) return false;
  layer->SetBlendRow(block.blendRow);
  layer->Density = block.density;
  layer->Visible = visible_ ? 1 : 0;
  paper.CompositeAll(false);
  if (IDrawWindow* window = paper.DrawWindow()) window->RefreshLayerPanel();
  return true;
}

}  // namespace kp
