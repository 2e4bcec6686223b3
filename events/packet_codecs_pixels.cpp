/*
 * Builds and reads the packets that carry pixel data. Encoding puts the variable parts after the
 * fixed block; decoding reads the block, checks its lengths and values against the bytes given,
 * and then sets spans into that same buffer, which must outlive the packet. Both coverage packets
 * decode through one template. A failed decode can leave the output partly filled, so use it only
 * after kOk.
 */
#include "events/packet_codecs_pixels.h"

#include "events/packet_block_io.h"

namespace kp {
using pkio::BlockAndPayloadAre;

// ---- category 12 -----------------------------------------------------------------------

std::vector<uint8_t> SImagePacket::Encode() const {
  std::vector<uint8_t> out = pkio::Joined(Block(), attributes);
  out.insert(out.end(), name.begin(), name.end());
  out.insert(out.end(), pixels.begin(), pixels.end());
  // The parity comes from pixelBytes, not from the pixels span, so the two must agree before
  // encoding.
  if (PayloadLength() % 2) out.push_back(pad);
  return out;
}

PacketDecode SImagePacket::Decode(std::span<const uint8_t> bytes, SImagePacket& out) {
  if (!DecodeHead(bytes, out)) return PacketDecode::kBadSize;
  if (out.hasAttributes > 1 || out.bitsPerPixel != kBitsPerPixel ||
      !PacketSideOk(out.width, out.height))
    return PacketDecode::kBadValue;
  // Every pixel of the image is in the packet, and the payload is exactly
  // the attributes, the name and the pixels (with the pad byte of an odd
  // length).
  const uint64_t pixels = uint64_t(out.width) * uint64_t(out.height) * 4;
  // The product is taken in 64 bits so that large sides cannot wrap. An image of 100 by 50 must
  // state 20000 bytes.
  if (out.pixelBytes != pixels) return PacketDecode::kBadValue;
  const uint32_t attributes = out.hasAttributes ? evp::image_data::kAttributeSize : 0;
  // NameLength and PayloadLength compute from spans that are not set yet, so the stored numbers
  // are read from the bytes.
  const uint16_t nameLength = StoredField<&SImagePacket::NameLength>(bytes.data());
  const uint64_t payload = StoredField<&SImagePacket::PayloadLength>(bytes.data());
  if (payload != attributes + uint64_t(nameLength) + pixels ||
      !BlockAndPayloadAre(bytes, kBlock, EvenLength(payload)))
    return PacketDecode::kBadSize;
  std::span<const uint8_t> rest = bytes.subspan(kBlock);
  out.attributes = rest.first(attributes);
  out.name = rest.subspan(attributes, nameLength);
  out.pixels = rest.subspan(attributes + nameLength, out.pixelBytes);
  // Kept as found, so that encoding writes the same byte back.
  out.pad = payload % 2 ? rest.back() : 0;
  return PacketDecode::kOk;
}

// ---- category 13 -----------------------------------------------------------------------

namespace {

// Reads and checks the coverage of a block that carries one: its payload
// is the packed bytes and their pad.
template <class Packet>
PacketDecode DecodeCoverage(std::span<const uint8_t> bytes, Packet& out) {
  if (!DecodeHead(bytes, out)) return PacketDecode::kBadSize;
  TCoverageData& c = out.coverage;
  const uint32_t payload =
      StoredField<&Packet::coverage, &TCoverageData::PayloadLength>(bytes.data());
  if (!BlockAndPayloadAre(bytes, Packet::kBlock, payload)) return PacketDecode::kBadSize;
  c.payload = bytes.subspan(Packet::kBlock);
  // Packed() takes the first packed bytes of the payload, which is valid only within this bound.
  if (c.packed > payload) return PacketDecode::kBadSize;
  // A rectangle of 40 by 30 must state 1200 unpacked bytes. The packed data itself is not unpacked
  // here.
  return ValueCheck(PacketSideOk(c.width, c.height) &&
                    uint64_t(c.width) * uint64_t(c.height) == c.unpacked);
}

}  // namespace

std::vector<uint8_t> SCoveragePacket::Encode() const {
  return pkio::Joined(Block(), coverage.payload);
}

PacketDecode SCoveragePacket::Decode(std::span<const uint8_t> bytes, SCoveragePacket& out) {
  return DecodeCoverage(bytes, out);
}

std::vector<uint8_t> SCoverageExPacket::Encode() const {
  return pkio::Joined(Block(), coverage.payload);
}

PacketDecode SCoverageExPacket::Decode(std::span<const uint8_t> bytes, SCoverageExPacket& out) {
  return DecodeCoverage(bytes, out);
}

}  // namespace kp
