/*
 * Encodes and decodes the packets that end in a list of points or a mask name. Both polygon
 * packets go through DecodePoints, which weighs the stored count against the bytes present.
 * Decoded points and names are views into the input, while ToVector makes a copy that can outlive
 * it.
 */
#include "events/packet_codecs_mask.h"

#include "events/packet_block_io.h"

namespace kp {
using pkio::BlockAndPayloadAre;

std::vector<TPoint> TPacketPoints::ToVector() const {
  // Sized up front, then filled one point at a time through operator[]; no points give an empty
  // vector.
  std::vector<TPoint> out(size());
  for (uint32_t i = 0; i < out.size(); ++i) out[i] = (*this)[i];
  return out;
}

namespace {

// A block whose count field gives the points that follow it.
template <class Packet>
PacketDecode DecodePoints(std::span<const uint8_t> bytes, Packet& out) {
  // The count is widened before the multiplication so that the product cannot wrap to a small
  // length that happens to match: in 32 bits, 0x20000000 times 8 would become 0.
  if (!DecodeHead(bytes, out) ||
      !BlockAndPayloadAre(bytes, Packet::kBlock,
                          uint64_t(StoredField<&Packet::Count>(bytes.data())) *
                              Packet::kLengthRule.multiplier))
    return PacketDecode::kBadSize;
  out.points.bytes = bytes.subspan(Packet::kBlock);
  return PacketDecode::kOk;
}

}  // namespace

// ---- category 6 ------------------------------------------------------------------------

std::vector<uint8_t> SPolygonFillPacket::Encode() const {
  return pkio::Joined(Block(), points.bytes);
}

PacketDecode SPolygonFillPacket::Decode(std::span<const uint8_t> bytes, SPolygonFillPacket& out) {
  return DecodePoints(bytes, out);
}

// ---- category 10 -----------------------------------------------------------------------

std::vector<uint8_t> SRenameMaskPacket::Encode() const { return pkio::Joined(Block(), name); }

PacketDecode SRenameMaskPacket::Decode(std::span<const uint8_t> bytes, SRenameMaskPacket& out) {
  if (!DecodeHead(bytes, out) ||
      !BlockAndPayloadAre(bytes, kBlock, StoredField<&SRenameMaskPacket::NameLength>(bytes.data())))
    return PacketDecode::kBadSize;
  // Everything after the block, terminator and padding included.
  out.name = bytes.subspan(kBlock);
  return PacketDecode::kOk;
}

std::vector<uint8_t> SSelectPolygonPacket::Encode() const {
  return pkio::Joined(Block(), points.bytes);
}

PacketDecode SSelectPolygonPacket::Decode(std::span<const uint8_t> bytes,
                                          SSelectPolygonPacket& out) {
  return DecodePoints(bytes, out);
}

}  // namespace kp
