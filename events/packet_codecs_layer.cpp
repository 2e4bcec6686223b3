/*
 * Handles the layer and link packets that end in a payload. Encoding appends the name or the
 * levels to the fixed block. Decoding goes the other way in a fixed order: the block, then the
 * stored length against the bytes present, then the view past the block, and last the values where
 * a packet limits them.
 */
#include "events/packet_codecs_layer.h"

#include "events/packet_block_io.h"

namespace kp {
using pkio::BlockAndPayloadAre;

// ---- category 4 ------------------------------------------------------------------------

std::vector<uint8_t> SNewLayerPacket::Encode() const { return pkio::Joined(Block(), name); }

PacketDecode SNewLayerPacket::Decode(std::span<const uint8_t> bytes, SNewLayerPacket& out) {
  if (!DecodeHead(bytes, out) ||
      !BlockAndPayloadAre(bytes, kBlock, StoredField<&SNewLayerPacket::NameLength>(bytes.data())))
    return PacketDecode::kBadSize;
  out.name = bytes.subspan(kBlock);
  // The name is already set here, so a refused packet still leaves out filled in; callers must go
  // by the result.
  return ValueCheck(PacketSideOk(out.width, out.height) && out.blendRow <= kMaxPacketBlendRow);
}

std::vector<uint8_t> SRenameLayerPacket::Encode() const { return pkio::Joined(Block(), name); }

PacketDecode SRenameLayerPacket::Decode(std::span<const uint8_t> bytes, SRenameLayerPacket& out) {
  if (!DecodeHead(bytes, out) ||
      !BlockAndPayloadAre(bytes, kBlock,
                          StoredField<&SRenameLayerPacket::NameLength>(bytes.data())))
    return PacketDecode::kBadSize;
  out.name = bytes.subspan(kBlock);
  return PacketDecode::kOk;
}

// ---- category 5 ------------------------------------------------------------------------

std::vector<uint8_t> SLinkChangePacket::Encode() const { return pkio::Joined(Block(), levels); }

PacketDecode SLinkChangePacket::Decode(std::span<const uint8_t> bytes, SLinkChangePacket& out) {
  if (!DecodeHead(bytes, out)) return PacketDecode::kBadSize;
  const uint32_t payload = StoredField<&SLinkChangePacket::PayloadLength>(bytes.data());
  if (!BlockAndPayloadAre(bytes, kBlock, payload)) return PacketDecode::kBadSize;
  // The cut at kBlock is valid because the length check has passed. With count 3 the payload must
  // be 6 bytes.
  out.levels = bytes.subspan(kBlock);
  // One byte per layer, the levels before and after.
  return ValueCheck(out.elementSize == 1 && out.arrayCount == 2 && payload == 2u * out.count);
}

}  // namespace kp
