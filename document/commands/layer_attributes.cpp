#include "document/commands/layer_attributes.h"

#include "document/command_context.h"
#include "document/document_observer.h"
#include "document/layer.h"
#include "document/paper.h"
#include "events/packet_codecs_layer.h"
#include "events/packet_format.h"

namespace kp {

bool RunLayerAttribute(TPaper& paper, const TCommandContext& context, int32_t layerIndex,
                       uint8_t kind, int32_t value, int32_t value2,
                       const TFixedFunction<bool(CEventMngr&)>& recordStep,
                       const TFixedFunction<void(CLayerData&)>& store) {
  CLayerData* layer = paper.LayerAt(layerIndex);
  if (!layer) return false;
  TRecordedCommand run;
  run.Record = recordStep;
  run.RegisterUndo = [&] { return paper.RegisterAttributeUndo(*layer, value, value2, kind); };
  run.Apply = [&] {
    store(*layer);
    return true;
  };
  if (!paper.RunRecorded(context.Record, run)) return false;
  paper.RedrawLayer(layerIndex, true);
  if (IDocumentObserver* window = paper.Observer()) window->RefreshLayerPanel();
  return true;
}

bool DecodeLayerAttributeBlock(std::span<const uint8_t> bytes, TLayerAttributeBlock& block) {
  SLayerAttributesPacket packet;
  if (SLayerAttributesPacket::Decode(bytes, packet) != PacketDecode::kOk) return false;
  namespace la = evp::layer_attributes;
  block = {packet.layer, packet.blendRow, packet.density, (packet.flags & la::kVisible) != 0,
           (packet.flags & la::kProtected) != 0};
  return true;
}

bool ReplayLayerAttributeBlock(TPaper& paper, const TLayerAttributeBlock& block) {
  CLayerData* layer = paper.LayerAt(block.layer);
  if (!layer) return false;
  layer->SetBlendRow(block.blendRow);
  layer->Density = block.density;
  layer->Visible = block.visible ? 1 : 0;
  paper.CompositeAll(false);
  if (IDocumentObserver* window = paper.Observer()) window->RefreshLayerPanel();
  return true;
}

}  // namespace kp
