/*
 * Joins the extended filter record's fixed block to its payload and splits the two again, checking
 * the stored length against the bytes present. Decode judges sizes alone; CheckElements is a
 * separate step because the expected record depends on the filter kind, which Decode is not given.
 */
#include "events/packet_codecs_filter.h"

#include "events/packet_block_io.h"

namespace kp {

std::vector<uint8_t> SFilterExtPacket::Encode() const { return pkio::Joined(Block(), payload); }

PacketDecode SFilterExtPacket::Decode(std::span<const uint8_t> bytes, SFilterExtPacket& out) {
  // DecodeHead has to succeed first: the || then skips StoredField, which reads straight from the
  // buffer.
  if (!DecodeHead(bytes, out) ||
      !pkio::BlockAndPayloadAre(bytes, kBlock,
                                StoredField<&SFilterExtPacket::PayloadLength>(bytes.data())))
    return PacketDecode::kBadSize;
  out.payload = bytes.subspan(kBlock);
  return PacketDecode::kOk;
}

PacketDecode SFilterExtPacket::CheckElements(FilterKind kind) const {
  constexpr uint32_t kLightingRecord = 56, kCustomRecord = 108;
  const size_t length = payload.size();
  bool ok = true;
  switch (kind) {
    case FilterKind::kLighting:
    case FilterKind::kLighting2:
      ok = elementCount == 1 && elementSize == kLightingRecord && length == kLightingRecord;
      break;
    case FilterKind::kCustom:
      ok = elementCount == 1 && elementSize == kCustomRecord && length == kCustomRecord;
      break;
    // No fixed size here: an elementSize of 256 needs a payload of exactly 256 bytes.
    case FilterKind::kGradationMap: ok = elementCount == 1 && length == elementSize; break;
    case FilterKind::kFloor:
      ok = length == evp::filter_ext::kFloorRecordSize &&
           elementSize == evp::filter_ext::kFloorRecordSize;
      break;
    // Kinds without a rule leave ok true and pass.
    default: break;
  }
  return ok ? PacketDecode::kOk : PacketDecode::kBadValue;
}

}  // namespace kp
