#include "events/packet_codecs_filter.h"

#include "events/packet_block_io.h"

namespace kp {

std::array<uint8_t, SFilterExtPacket::kBlock> SFilterExtPacket::Block() const {
  namespace fe = evp::filter_ext;
  std::array<uint8_t, kBlock> b{};
  PutLE16(b.data() + fe::kLayer, layer);
  PutLE16(b.data() + fe::kMask, mask);
  PutLE16(b.data() + fe::kPayloadLength, static_cast<uint16_t>(payload.size()));
  PutLE16(b.data() + fe::kElementCount, elementCount);
  PutLE16(b.data() + fe::kElementSize, elementSize);
  pkio::PutBytes(b.data() + fe::kElementSize + 2, unused);
  for (uint32_t i = 0; i < kParamWords; ++i) PutLE32(b.data() + kParams + 4 * i, params[i]);
  return b;
}

std::vector<uint8_t> SFilterExtPacket::Encode() const { return pkio::Joined(Block(), payload); }

PacketDecode SFilterExtPacket::Decode(std::span<const uint8_t> bytes, SFilterExtPacket& out) {
  namespace fe = evp::filter_ext;
  if (bytes.size() < kBlock) return PacketDecode::kBadSize;
  const pkio::TBlockIn in{bytes.data()};
  if (!pkio::BlockAndPayloadAre(bytes, kBlock, in.U16(fe::kPayloadLength)))
    return PacketDecode::kBadSize;
  out.layer = in.U16(fe::kLayer);
  out.mask = in.U16(fe::kMask);
  out.elementCount = in.U16(fe::kElementCount);
  out.elementSize = in.U16(fe::kElementSize);
  in.Bytes(fe::kElementSize + 2, out.unused);
  for (uint32_t i = 0; i < kParamWords; ++i) out.params[i] = in.U32(kParams + 4 * i);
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
    case FilterKind::kGradationMap: ok = elementCount == 1 && length == elementSize; break;
    case FilterKind::kFloor:
      ok = length == evp::filter_ext::kFloorRecordSize &&
           elementSize == evp::filter_ext::kFloorRecordSize;
      break;
    default: break;
  }
  return ok ? PacketDecode::kOk : PacketDecode::kBadValue;
}

}  // namespace kp
