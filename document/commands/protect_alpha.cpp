#include "document/commands/protect_alpha.h"

#include "document/document_observer.h"
#include "paint/drawing_context.h"
#include "document/layer.h"
#include "document/paper.h"
#include "document/undo_record.h"
#include "document/undo_kinds.h"
#include "events/command_packet.h"
#include "paint/stroke.h"

namespace kp {

int32_t CProtectAlphaCommand::LayerIndex(const TPaperState& paper) const {
  return layerIndex_ == -1 ? paper.CurrentLayerIndex() : layerIndex_;
}

uint8_t CProtectAlphaCommand::Flag(const CLayerData& layer) const {
  return value_ == -1 ? (layer.ProtectAlpha ? 0 : 1) : (value_ > 0 ? 1 : 0);
}

bool CProtectAlphaCommand::ToPacket(const TPaper& paper, const TCommandContext& context, TCommandPacket& packet) const {
  namespace la = evp::layer_attributes;
  const int32_t layerIndex = LayerIndex(paper);
  const CLayerData* layer = paper.LayerAt(layerIndex);
  if (!recorded_ && !layer) return false;
  return LayerAttributePacket(paper, LayerCode::kProtectAlpha, layerIndex, recorded_,
                              [&](TLayerAttributeBlock& block) {
                                block.flags = static_cast<uint16_t>(
                                    (block.flags & ~la::kProtected) |
                                    (Flag(*layer) ? la::kProtected : 0));
                              },
                              packet);
}

std::unique_ptr<IDocumentCommand> CProtectAlphaCommand::FromPacket(
    std::span<const uint8_t> bytes) {
  TLayerAttributeBlock block;
  if (!DecodeLayerAttributeBlock(bytes, block)) return nullptr;
  auto command =
      std::make_unique<CProtectAlphaCommand>(block.layer, BlockProtectsAlpha(block) ? 1 : 0);
  command->recorded_ = block;
  return command;
}

bool CProtectAlphaCommand::Run(TPaper& paper, const TCommandContext& context) {
  if (recorded_) {
    // The block's other values go back as they are, without compositing;
    // the flag goes through the command itself, unrecorded.
    CLayerData* layer = paper.LayerAt(recorded_->layer);
    if (!layer) return false;
    layer->SetBlendRow(recorded_->blendRow);
    layer->Density = recorded_->density;
    layer->Visible = BlockVisible(*recorded_) ? 1 : 0;
    CProtectAlphaCommand(recorded_->layer, value_).Run(paper, context.Unrecorded());
    return true;
  }
  const int32_t layerIndex = LayerIndex(paper);
  CLayerData* layer = paper.LayerAt(layerIndex);
  if (!layer) return false;
  const uint8_t now = Flag(*layer);
  TRecordedCommand run;
  run.Record = RecordsPacket(*this, paper, context);
  run.RegisterUndo = [&] {
    return RegisterRecord(paper, MakeAttributeUndo(*layer, ukProtectAlpha, now, 0, &paper));
  };
  run.Apply = [&] {
    layer->ProtectAlpha = now;
    return true;
  };
  if (!paper.RunRecorded(context.Record, run)) return false;
  if (TStroke* stroke = paper.CurrentStroke()) {
    stroke->SetKeepAlpha(now != 0);
    paper.DrawingContext().SelectStrokePlotProcs(*stroke);
  }
  if (IDocumentObserver* window = paper.Observer()) window->RefreshLayerPanel();
  return true;
}

}  // namespace kp
