/*
 * Changes a layer's alpha protection and keeps the current stroke in step with it. Run has two
 * paths. The ordinary one settles the new flag, hands its callbacks to History.RunRecorded and,
 * once that succeeds, updates the stroke and the layer panel. A command made by FromPacket
 * restores the block's other attributes first and then runs a second, plain command for the flag.
 */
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

int32_t CProtectAlphaCommand::LayerIndex(const TPaperState& state) const {
  return layerIndex_ == -1 ? state.CurrentLayerIndex() : layerIndex_;
}

uint8_t CProtectAlphaCommand::Flag(const CLayerData& layer) const {
  // With value_ -1 a protected layer gives 0 and an unprotected one 1; a value_ of 5 gives 1.
  return value_ == -1 ? (layer.ProtectAlpha ? 0 : 1) : (value_ > 0 ? 1 : 0);
}

bool CProtectAlphaCommand::ToPacket(const TDocumentParts& doc, const TCommandContext& context,
                                    TCommandPacket& packet) const {
  namespace la = evp::layer_attributes;
  const int32_t layerIndex = LayerIndex(doc);
  const CLayerData* layer = doc.State.LayerAt(layerIndex);
  if (!recorded_ && !layer) return false;
  return LayerAttributePacket(
      doc, LayerCode::kProtectAlpha, layerIndex, recorded_,
      [&](TLayerAttributeBlock& block) {
        // Only the protected bit is replaced; the block's other flag bits stay as they were.
        block.flags = static_cast<uint16_t>((block.flags & ~la::kProtected) |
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

bool CProtectAlphaCommand::Run(const TDocumentParts& doc, const TCommandContext& context) {
  if (recorded_) {
    // The block's other values go back as they are, without compositing;
    // the flag goes through the command itself, unrecorded.
    CLayerData* layer = doc.State.LayerAt(recorded_->layer);
    if (!layer) return false;
    layer->SetBlendRow(recorded_->blendRow);
    layer->Density = recorded_->density;
    layer->Visible = BlockVisible(*recorded_) ? 1 : 0;
    // The inner command has no recorded_ block, so it takes the ordinary path below and cannot
    // recurse.
    CProtectAlphaCommand(recorded_->layer, value_).Run(doc, context.Unrecorded());
    return true;
  }
  const int32_t layerIndex = LayerIndex(doc);
  CLayerData* layer = doc.State.LayerAt(layerIndex);
  if (!layer) return false;
  // Worked out once, before the change: a toggle evaluated again after Apply would give the
  // opposite flag.
  const uint8_t now = Flag(*layer);
  TRecordedCommand run;
  run.Changes = Changes();
  run.Record = RecordsPacket(*this, doc, context);
  run.RegisterUndo = [&] {
    return RegisterRecord(doc, MakeAttributeUndo(*layer, ukProtectAlpha, now, 0, &doc.UndoTarget));
  };
  run.Apply = [&] {
    layer->ProtectAlpha = now;
    return true;
  };
  if (!doc.History.RunRecorded(context.Record, run)) return false;
  if (TStroke* stroke = doc.Session.CurrentStroke()) {
    stroke->SetKeepAlpha(now != 0);
    doc.Paint.DrawingContext().SelectStrokePlotProcs(*stroke);
  }
  if (IDocumentObserver* window = doc.Session.Observer()) window->RefreshLayerPanel();
  return true;
}

}  // namespace kp
