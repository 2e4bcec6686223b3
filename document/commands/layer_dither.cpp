#include "document/commands/layer_dither.h"

#include "document/document_observer.h"
#include "document/layer.h"
#include "document/paper.h"
#include "document/undo_kinds.h"
#include "events/event_mngr.h"
#include "events/packet_codecs_layer.h"
#include "events/packet_format.h"

namespace kp {

std::unique_ptr<IDocumentCommand> CLayerDitherCommand::FromPacket(
    std::span<const uint8_t> bytes) {
  SLayerDitherPacket packet;
  if (SLayerDitherPacket::Decode(bytes, packet) != PacketDecode::kOk) return nullptr;
  namespace la = evp::layer_attributes;
  const SLayerAttributesPacket& a = packet.attributes;
  auto command = std::make_unique<CLayerDitherCommand>(a.layer, (a.flags & la::kDither) != 0,
                                                       packet.level);
  command->recorded_ = TRecorded{{a.layer, a.blendRow, a.density, (a.flags & la::kVisible) != 0,
                                  (a.flags & la::kProtected) != 0},
                                 packet.seed};
  return command;
}

bool CLayerDitherCommand::Run(TPaper& paper, const TCommandContext& context) {
  if (recorded_) return Replay(paper, *recorded_);
  const CLayerData* layer = paper.LayerAt(layerIndex_);
  if (!layer) return false;
  const uint32_t seed = layer->Random.Seed;
  return RunLayerAttribute(
      paper, context, layerIndex_, ukDither, amount_ * 256 + (enabled_ ? 1 : 0),
      static_cast<int32_t>(seed),
      [&](CEventMngr& events) {
        return events.RecordDither(layerIndex_, enabled_, seed, amount_);
      },
      [&](CLayerData& l) {
        l.Dither = enabled_ ? 1 : 0;
        l.DitherDensity = amount_;
      });
}

// The block, the flag, the level and the seed as recorded, and the canvas
// composited again.
bool CLayerDitherCommand::Replay(TPaper& paper, const TRecorded& recorded) const {
  CLayerData* layer = paper.LayerAt(recorded.block.layer);
  if (!layer) return false;
  layer->SetBlendRow(recorded.block.blendRow);
  layer->Density = recorded.block.density;
  layer->Visible = recorded.block.visible ? 1 : 0;
  layer->Dither = enabled_ ? 1 : 0;
  layer->DitherDensity = amount_;
  layer->SeedRandom(recorded.seed);
  paper.CompositeAll(false);
  if (IDocumentObserver* window = paper.Observer()) window->RefreshLayerPanel();
  return true;
}

}  // namespace kp
