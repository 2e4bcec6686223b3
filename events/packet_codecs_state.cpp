/*
 * Encodes and decodes the state packets that have a payload after their block. Each Decode reads
 * the block first, since the payload length stands in it, then requires the bytes to match that
 * length, sets a span over the rest and checks the values where the packet has rules for them.
 * Size faults give kBadSize and value faults kBadValue. The spans look into the caller's buffer,
 * which must outlive the packet.
 */
#include "events/packet_codecs_state.h"

#include <algorithm>

#include "events/packet_block_io.h"

namespace kp {
namespace {

using pkio::BlockAndPayloadAre;
using pkio::Joined;

// Without a zero, find returns npos and substr keeps the whole length. The result is a view of the
// memory at p.
std::string_view StateNameUpToZero(const uint8_t* p, size_t length) {
  std::string_view name(reinterpret_cast<const char*>(p), length);
  return name.substr(0, name.find('\0'));
}

}  // namespace

// ---- text -----------------------------------------------------------------------------------

std::string_view SFontNamePacket::Name() const {
  return StateNameUpToZero(payload.data(), payload.size());
}

// The block carries the length member as set, not the payload's size, so whoever fills the packet
// must keep the two equal.
std::vector<uint8_t> SFontNamePacket::Encode() const { return Joined(Block(), payload); }

PacketDecode SFontNamePacket::Decode(std::span<const uint8_t> bytes, SFontNamePacket& out) {
  // The order matters: out.length holds the packet's value only once the head has been read.
  if (!DecodeHead(bytes, out) || !BlockAndPayloadAre(bytes, kBlock, out.length))
    return PacketDecode::kBadSize;
  out.payload = bytes.subspan(kBlock);
  return PacketDecode::kOk;
}

// ---- tones ----------------------------------------------------------------------------------

std::string_view SToneDefinitionPacket::Name() const {
  // Decode does not check nameLength, so it is limited to the array here. The view points into
  // this packet's own array and ends with it.
  return StateNameUpToZero(name.data(), std::min<size_t>(nameLength, name.size()));
}

std::vector<uint8_t> SToneDefinitionPacket::Encode() const { return Joined(Block(), payload); }

PacketDecode SToneDefinitionPacket::Decode(std::span<const uint8_t> bytes,
                                           SToneDefinitionPacket& out) {
  namespace td = evp::tone_definition;
  if (!DecodeHead(bytes, out) || !BlockAndPayloadAre(bytes, kBlock, out.payloadLength))
    return PacketDecode::kBadSize;
  out.payload = bytes.subspan(kBlock);
  if (out.kind == td::kKindBitmap) {
    // Packed 8-bit pixels, at least as many as the pattern has.
    return ValueCheck(out.payloadLength != 0 && out.bitsPerPixel == 8 &&
                      out.packedLength <= out.payloadLength && out.width > 0 && out.height > 0 &&
                      uint64_t(out.pixelBytes) >= uint64_t(out.width) * uint64_t(out.height));
  }
  if (out.kind == td::kKindTone) {
    // isfinite refuses both NaN and the infinities.
    return ValueCheck(out.payloadLength == 0 && std::isfinite(out.resolution) &&
                      std::isfinite(out.lineCount) && std::isfinite(out.density) &&
                      std::isfinite(out.angle));
  }
  return PacketDecode::kBadValue;
}

// ---- the stroke's gradation -------------------------------------------------------------------

std::vector<uint8_t> SGradationPacket::Encode() const { return Joined(Block(), stops); }

PacketDecode SGradationPacket::Decode(std::span<const uint8_t> bytes, SGradationPacket& out) {
  if (!DecodeHead(bytes, out)) return PacketDecode::kBadSize;
  const uint32_t length = out.kinds.payloadLength;
  if (!BlockAndPayloadAre(bytes, kBlock, length)) return PacketDecode::kBadSize;
  out.stops = bytes.subspan(kBlock);
  // Zero needs its own test, because 0 is a multiple of any stop size.
  return ValueCheck(length != 0 && length % evp::gradation::kStopSize == 0);
}

// ---- nibs -----------------------------------------------------------------------------------

std::vector<uint8_t> SNibDefinitionPacket::Encode() const { return Joined(Block(), payload); }

PacketDecode SNibDefinitionPacket::Decode(std::span<const uint8_t> bytes,
                                          SNibDefinitionPacket& out) {
  if (!DecodeHead(bytes, out) || !BlockAndPayloadAre(bytes, kBlock, out.payloadLength))
    return PacketDecode::kBadSize;
  out.payload = bytes.subspan(kBlock);
  // Only the stated sizes are compared; the pixels stay packed.
  return ValueCheck(out.payloadLength != 0 && out.packedLength <= out.payloadLength &&
                    out.width > 0 && out.height > 0 &&
                    uint64_t(out.pixelBytes) >= uint64_t(out.width) * uint64_t(out.height));
}

// ---- colour-range points ----------------------------------------------------------------------

std::vector<uint8_t> SColourRangePointsPacket::Encode() const { return Joined(Block(), payload); }

// The record size is tested before it is subtracted: the length is unsigned, so a shorter one
// would wrap to a large number.
PacketDecode SColourRangePointsPacket::Decode(std::span<const uint8_t> bytes,
                                              SColourRangePointsPacket& out) {
  namespace cr = evp::colour_range_points;
  if (!DecodeHead(bytes, out) || !BlockAndPayloadAre(bytes, kBlock, out.length))
    return PacketDecode::kBadSize;
  out.payload = bytes.subspan(kBlock);
  // The colour-range record, then whole points.
  return ValueCheck(out.length >= cr::kRecordSize &&
                    (out.length - cr::kRecordSize) % cr::kPointSize == 0);
}

}  // namespace kp
