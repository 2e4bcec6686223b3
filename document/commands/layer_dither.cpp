/*
 * Switches a layer's dither compositing on or off and sets its level. A fresh command changes just
 * these two fields through the shared attribute runner, passing the layer's present seed along for
 * the record. A command decoded from a packet goes to Replay instead, which also restores blend
 * row, density, visibility and seed, so that the random dither starts from the recorded state.
 */
#include "document/commands/layer_dither.h"

#include "document/document_observer.h"
#include "document/layer.h"
#include "document/paper.h"
#include "document/undo_kinds.h"
#include "events/command_packet.h"
#include "events/packet_codecs_layer.h"
#include "events/packet_format.h"

namespace kp {

std::unique_ptr<IDocumentCommand> CLayerDitherCommand::FromPacket(
    std::span<const uint8_t> bytes) {
  SLayerDitherPacket packet;
  if (SLayerDitherPacket::Decode(bytes, packet) != PacketDecode::kOk) return nullptr;
  const SLayerAttributesPacket& a = packet.attributes;
  // The flag and level are copied into the command's own fields because Replay reads them from
  // there, and takes the rest from recorded_.
  auto command =
      std::make_unique<CLayerDitherCommand>(a.layer, BlockDithers(a), packet.level);
  command->recorded_ = packet;
  return command;
}

bool CLayerDitherCommand::Run(const TDocumentParts& doc, const TCommandContext& context) {
  if (recorded_) return Replay(doc, *recorded_);
  const CLayerData* layer = doc.State.LayerAt(layerIndex_);
  if (!layer) return false;
  const uint32_t seed = layer->Random.Seed;
  // The level and the flag share one undo value, the level above the low byte: level 200 switched
  // on gives 200 * 256 + 1 = 51201, switched off 51200.
  return RunLayerAttribute(doc, context, *this, layerIndex_, ukDither,
                           amount_ * 256 + (enabled_ ? 1 : 0), static_cast<int32_t>(seed),
                           [&](CLayerData& l) {
                             l.Dither = enabled_ ? 1 : 0;
                             l.DitherDensity = amount_;
                           });
}

bool CLayerDitherCommand::ToPacket(const TDocumentParts& doc, const TCommandContext& context,
                                   TCommandPacket& packet) const {
  namespace la = evp::layer_attributes;
  if (recorded_) {
    packet = TCommandPacket::Of(LayerCode::kDither, *recorded_);
    return true;
  }
  SLayerDitherPacket dither;
  const CLayerData* layer = doc.State.LayerAt(layerIndex_);
  if (!layer || !LayerAttributeBlockOf(doc, layerIndex_, dither.attributes)) return false;
  // The block is read from the layer as it stands, so its dither bit is cleared first and then set
  // from the command; the other flags pass through unchanged.
  dither.attributes.flags = static_cast<uint16_t>((dither.attributes.flags & ~la::kDither) |
                                                  (enabled_ ? la::kDither : 0));
  dither.level = amount_;
  dither.seed = layer->Random.Seed;
  packet = TCommandPacket::Of(LayerCode::kDither, dither);
  return true;
}

// The block, the flag, the level and the seed as recorded, and the canvas
// composited again.
bool CLayerDitherCommand::Replay(const TDocumentParts& doc,
                                 const SLayerDitherPacket& recorded) const {
  const TLayerAttributeBlock& block = recorded.attributes;
  CLayerData* layer = doc.State.LayerAt(block.layer);
  if (!layer) return false;
  layer->SetBlendRow(block.blendRow);
  layer->Density = block.density;
  layer->Visible = BlockVisible(block) ? 1 : 0;
  layer->Dither = enabled_ ? 1 : 0;
  layer->DitherDensity = amount_;
  layer->SeedRandom(recorded.seed);
  doc.Picture.CompositeAll(false);
  if (IDocumentObserver* window = doc.Session.Observer()) window->RefreshLayerPanel();
  return true;
}

}  // namespace kp
