#include "document/commands/layer_visible.h"

#include "document/layer.h"
#include "document/paper.h"
#include "document/undo_kinds.h"
#include "events/event_mngr.h"

namespace kp {

std::unique_ptr<IDocumentCommand> CLayerVisibleCommand::FromPacket(
    std::span<const uint8_t> bytes) {
  TLayerAttributeBlock block;
  if (!DecodeLayerAttributeBlock(bytes, block)) return nullptr;
  auto command = std::make_unique<CLayerVisibleCommand>(block.layer, block.visible);
  command->recorded_ = block;
  return command;
}

bool CLayerVisibleCommand::Run(TPaper& paper, const TCommandContext& context) {
  if (recorded_) return ReplayLayerAttributeBlock(paper, *recorded_);
  const CLayerData* layer = paper.LayerAt(layerIndex_);
  if (!layer) return false;
  if ((layer->Visible != 0) == visible_) return true;
  return RunLayerAttribute(
      paper, context, layerIndex_, ukVisible, visible_ ? 1 : 0, 0,
      [&](CEventMngr& events) { return events.RecordLayerVisible(layerIndex_, visible_); },
      [&](CLayerData& l) { l.Visible = visible_ ? 1 : 0; });
}

}  // namespace kp
