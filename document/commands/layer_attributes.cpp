/*
 * Fills, records and replays the attribute block that the commands of a layer's attributes share.
 * A live change goes through RunLayerAttribute, which runs the command's packet, its undo record
 * and the store as one recorded step. For the packet, LayerAttributePacket reads the layer's
 * present state and lets the command overwrite its own value in it. A replay decodes the bytes and
 * hands the block to ReplayLayerAttributeBlock, which writes to the layer without the runner, so
 * it makes neither packet nor undo record.
 */
#include "document/commands/layer_attributes.h"

#include "document/command_context.h"
#include "document/commands/command.h"
#include "document/document_observer.h"
#include "document/layer.h"
#include "document/paper.h"
#include "document/undo_record.h"
#include "events/command_packet.h"
#include "events/packet_format.h"

namespace kp {

bool LayerAttributeBlockOf(const TPaperState& state, int32_t layerIndex,
                           TLayerAttributeBlock& block) {
  const CLayerData* layer = state.LayerAt(layerIndex);
  if (!layer) return false;
  namespace la = evp::layer_attributes;
  block = {};
  block.layer = static_cast<uint16_t>(layerIndex);
  block.blendRow = static_cast<uint8_t>(layer->BlendRow());
  block.density = layer->Density;
  // Each member is folded to one bit: any nonzero value sets it, whatever the value is.
  block.flags = static_cast<uint16_t>((layer->Visible ? la::kVisible : 0) |
                                      (layer->ProtectAlpha ? la::kProtected : 0) |
                                      (layer->Dither ? la::kDither : 0));
  return true;
}

bool LayerAttributePacket(const TPaperState& state, LayerCode code, int32_t layerIndex,
                          const std::optional<TLayerAttributeBlock>& recorded,
                          const TFixedFunction<void(TLayerAttributeBlock&)>& change,
                          TCommandPacket& packet) {
  TLayerAttributeBlock block;
  if (recorded) {
    // A command made from a packet gives back the block it came with, so the result does not
    // depend on the layer's present state.
    block = *recorded;
  } else {
    if (!LayerAttributeBlockOf(state, layerIndex, block)) return false;
    change(block);
  }
  packet = TCommandPacket::Of(code, block);
  return true;
}

bool RunLayerAttribute(const TDocumentParts& doc, const TCommandContext& context,
                       const IDocumentCommand& command, int32_t layerIndex, uint8_t kind,
                       int32_t value, int32_t value2,
                       const TFixedFunction<void(CLayerData&)>& store) {
  CLayerData* layer = doc.State.LayerAt(layerIndex);
  if (!layer) return false;
  TRecordedCommand run;
  run.Changes = command.Changes();
  run.Record = RecordsPacket(command, doc, context);
  // RegisterAfterApply is not set, so the record is made while the layer still holds its old
  // value.
  run.RegisterUndo = [&] {
    return RegisterRecord(doc, MakeAttributeUndo(*layer, kind, value, value2, &doc.UndoTarget));
  };
  run.Apply = [&] {
    store(*layer);
    return true;
  };
  if (!doc.History.RunRecorded(context.Record, run)) return false;
  doc.Work.RedrawLayer(layerIndex, true);
  if (IDocumentObserver* window = doc.Session.Observer()) window->RefreshLayerPanel();
  return true;
}

bool DecodeLayerAttributeBlock(std::span<const uint8_t> bytes, TLayerAttributeBlock& block) {
  return SLayerAttributesPacket::Decode(bytes, block) == PacketDecode::kOk;
}

bool ReplayLayerAttributeBlock(const TDocumentParts& doc, const TLayerAttributeBlock& block) {
  CLayerData* layer = doc.State.LayerAt(block.layer);
  if (!layer) return false;
  layer->SetBlendRow(block.blendRow);
  layer->Density = block.density;
  layer->Visible = BlockVisible(block) ? 1 : 0;
  doc.Picture.CompositeAll(false);
  if (IDocumentObserver* window = doc.Session.Observer()) window->RefreshLayerPanel();
  return true;
}

}  // namespace kp
