// The player's filter packets: each checks its layer against the document,
// then goes to the filters' playback entries (the floor with the pictures
// its state packets brought).
#include <span>

#include "document/paper_state.h"
#include "events/packet_codecs.h"
#include "events/packet_codecs_filter.h"
#include "filters/filter_commands.h"
#include "filters/floor.h"
#include "filters/old_filters.h"
#include "filters/params.h"
#include "playback/event_player.h"
#include "playback/play_body.h"
#include "raster/prompter.h"
#include "raster/texts.h"

namespace kp {
namespace {

// The layer of a filter packet of words; -1 for bytes its codec refuses.
template <class Packet>
int32_t FilterLayerOf(std::span<const uint8_t> bytes) {
  Packet p;
  return Packet::Decode(bytes, p) == PacketDecode::kOk ? int32_t(p.layer) : -1;
}

}  // namespace

uint8_t CEventPlayer::FilterKeep(uint8_t kindByte, int32_t layer) const {
  // The kinds whose registration says so take the layer's transparency
  // protection, in records of 2.07 and later.
  if (!FilterKeepsAlpha(kindByte) || !appStatusSeen_ || appVersion_ < 207) return 0;
  return TPaperState::Of(paper_).LayerProtectsAlpha(layer) ? 1 : 0;
}

bool CEventPlayer::PlayFilterPacket(uint8_t category, uint8_t kind, const TBody& body) {
  const std::span<const uint8_t> bytes(body.bytes);
  if (category == evcat::kFilterExt) {
    SFilterExtPacket p;
    if (!PacketDecoded(bytes, p) || !ValidLayer(p.layer)) return false;
    changeHints_ |= kFilterChanges;
    if (p.CheckElements(static_cast<FilterKind>(kind)) != PacketDecode::kOk) return false;
    if (static_cast<FilterKind>(kind) == FilterKind::kFloor) return PlayFloor(body);
    return kp::PlayFilterPacket(paper_, *flow_, category, kind, bytes,
                                FilterKeep(kind, p.layer));
  }
  int32_t layer = -1;
  switch (category) {
    case evcat::kFilter0:
      layer = FilterLayerOf<SFilter0Packet>(bytes);
      break;
    case evcat::kFilter8:
      layer = FilterLayerOf<SFilter8Packet>(bytes);
      break;
    case evcat::kFilter16:
      layer = FilterLayerOf<SFilter16Packet>(bytes);
      break;
    case evcat::kFilter24:
      layer = FilterLayerOf<SFilter24Packet>(bytes);
      break;
    default:
      break;
  }
  if (layer < 0 || !ValidLayer(layer)) return false;
  changeHints_ |= kFilterChanges;
  // The filters play the words by the kind.
  return kp::PlayFilterPacket(paper_, *flow_, category, kind, bytes,
                              FilterKeep(kind, layer));
}

bool CEventPlayer::PlayFloor(const TBody& body) {
  SFilterExtPacket packet;
  if (!PacketDecoded(std::span<const uint8_t>(body.bytes), packet) ||
      packet.CheckElements(FilterKind::kFloor) != PacketDecode::kOk)
    return false;
  const int32_t layerIndex = packet.layer;
  SFltFloor floor;
  InitFloorParams(floor);
  if (!floor.FromBytes(packet.payload)) return false;
  // A plane drawn with a file's picture needs it from its picture packet;
  // without it the layer's own pixels stand in (PlayFloorRecord).
  const bool fromFile[2] = {FloorFlagsBit0Set(floor), FloorFlagsBit1Set(floor)};
  if ((fromFile[0] && !floorTexture1_.image) || (fromFile[1] && !floorTexture2_.image)) {
    ShowWarning(FormatText(TextId::MissingTextureWarning,
                           {int32_t{evcat::kFilterExt}, int32_t{CodeByte(FilterKind::kFloor)}}));
  }
  return PlayFloorRecord(paper_, *flow_, layerIndex, floor, floorTexture1_, floorTexture2_);
}

}  // namespace kp
