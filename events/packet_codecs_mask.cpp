#include "events/packet_codecs_mask.h"

#include "events/packet_block_io.h"

namespace kp {
using pkio::BlockAndPayloadAre;
using pkio::SizeIs;
using pkio::TBlockIn;

std::vector<TPoint> TPacketPoints::ToVector() const {
  std::vector<TPoint> out(size());
  for (uint32_t i = 0; i < out.size(); ++i) out[i] = (*this)[i];
  return out;
}

// ---- category 6 ------------------------------------------------------------------------

std::array<uint8_t, SFillPacket::kBlock> SFillPacket::Encode() const {
  namespace fl = evp::fill;
  std::array<uint8_t, kBlock> b{};
  PutLE16(b.data() + fl::kLayer, layer);
  PutLE32(b.data() + fl::kValue, value);
  PutLEInt(b.data() + fl::kX1, first.x);
  PutLEInt(b.data() + fl::kY1, first.y);
  PutLEInt(b.data() + fl::kX2, second.x);
  PutLEInt(b.data() + fl::kY2, second.y);
  return b;
}

PacketDecode SFillPacket::Decode(std::span<const uint8_t> bytes, SFillPacket& out) {
  namespace fl = evp::fill;
  if (!SizeIs(bytes, kBlock)) return PacketDecode::kBadSize;
  const TBlockIn in{bytes.data()};
  out.layer = in.U16(fl::kLayer);
  out.value = in.U32(fl::kValue);
  out.first = {in.Int(fl::kX1), in.Int(fl::kY1)};
  out.second = {in.Int(fl::kX2), in.Int(fl::kY2)};
  return PacketDecode::kOk;
}

std::array<uint8_t, SPolygonFillPacket::kBlock> SPolygonFillPacket::Block() const {
  namespace pf = evp::polygon_fill;
  std::array<uint8_t, kBlock> b{};
  PutLE16(b.data() + pf::kLayer, layer);
  PutLE16(b.data() + pf::kCount, static_cast<uint16_t>(points.size()));
  return b;
}

std::vector<uint8_t> SPolygonFillPacket::Encode() const {
  return pkio::Joined(Block(), points.bytes);
}

PacketDecode SPolygonFillPacket::Decode(std::span<const uint8_t> bytes, SPolygonFillPacket& out) {
  namespace pf = evp::polygon_fill;
  if (bytes.size() < kBlock) return PacketDecode::kBadSize;
  const TBlockIn in{bytes.data()};
  if (!BlockAndPayloadAre(bytes, kBlock, uint64_t(in.U16(pf::kCount)) * pf::kPointSize))
    return PacketDecode::kBadSize;
  out.layer = in.U16(pf::kLayer);
  out.points.bytes = bytes.subspan(kBlock);
  return PacketDecode::kOk;
}

// ---- category 10 -----------------------------------------------------------------------

std::array<uint8_t, SMaskShortPacket::kBlock> SMaskShortPacket::Encode() const {
  namespace ms = evp::mask_short;
  std::array<uint8_t, kBlock> b{};
  PutLE16(b.data() + ms::kLayer, layer);
  PutLE16(b.data() + ms::kMask, mask);
  return b;
}

PacketDecode SMaskShortPacket::Decode(std::span<const uint8_t> bytes, SMaskShortPacket& out) {
  namespace ms = evp::mask_short;
  if (!SizeIs(bytes, kBlock)) return PacketDecode::kBadSize;
  const TBlockIn in{bytes.data()};
  out.layer = in.U16(ms::kLayer);
  out.mask = in.U16(ms::kMask);
  return PacketDecode::kOk;
}

std::array<uint8_t, SMaskLongPacket::kBlock> SMaskLongPacket::Encode() const {
  namespace ml = evp::mask_long;
  std::array<uint8_t, kBlock> b{};
  PutLE16(b.data() + ml::kLayer, layer);
  PutLE16(b.data() + ml::kMask, mask);
  PutLE32(b.data() + ml::kValue1, value1);
  PutLE32(b.data() + ml::kValue2, value2);
  return b;
}

PacketDecode SMaskLongPacket::Decode(std::span<const uint8_t> bytes, SMaskLongPacket& out) {
  namespace ml = evp::mask_long;
  if (!SizeIs(bytes, kBlock)) return PacketDecode::kBadSize;
  const TBlockIn in{bytes.data()};
  out.layer = in.U16(ml::kLayer);
  out.mask = in.U16(ml::kMask);
  out.value1 = in.U32(ml::kValue1);
  out.value2 = in.U32(ml::kValue2);
  return PacketDecode::kOk;
}

std::array<uint8_t, SRenameMaskPacket::kBlock> SRenameMaskPacket::Block() const {
  namespace rm = evp::rename_mask;
  std::array<uint8_t, kBlock> b{};
  PutLE16(b.data() + rm::kMask, mask);
  PutLE16(b.data() + rm::kNameLength, static_cast<uint16_t>(name.size()));
  return b;
}

std::vector<uint8_t> SRenameMaskPacket::Encode() const { return pkio::Joined(Block(), name); }

PacketDecode SRenameMaskPacket::Decode(std::span<const uint8_t> bytes, SRenameMaskPacket& out) {
  namespace rm = evp::rename_mask;
  if (bytes.size() < kBlock) return PacketDecode::kBadSize;
  const TBlockIn in{bytes.data()};
  if (!BlockAndPayloadAre(bytes, kBlock, in.U16(rm::kNameLength))) return PacketDecode::kBadSize;
  out.mask = in.U16(rm::kMask);
  out.name = bytes.subspan(kBlock);
  return PacketDecode::kOk;
}

std::array<uint8_t, SSelectShapePacket::kBlock> SSelectShapePacket::Encode() const {
  namespace ss = evp::select_shape;
  std::array<uint8_t, kBlock> b{};
  PutLE16(b.data() + ss::kLayer, layer);
  PutLE16(b.data() + ss::kMask, mask);
  b[ss::kCombine] = combine;
  b[ss::kCombine + 1] = unused;
  PutLEInt(b.data() + ss::kX, origin.x);
  PutLEInt(b.data() + ss::kY, origin.y);
  PutLEInt(b.data() + ss::kX2, extent.x);
  PutLEInt(b.data() + ss::kY2, extent.y);
  return b;
}

PacketDecode SSelectShapePacket::Decode(std::span<const uint8_t> bytes, SSelectShapePacket& out) {
  namespace ss = evp::select_shape;
  if (!SizeIs(bytes, kBlock)) return PacketDecode::kBadSize;
  const TBlockIn in{bytes.data()};
  out.layer = in.U16(ss::kLayer);
  out.mask = in.U16(ss::kMask);
  out.combine = in.U8(ss::kCombine);
  out.unused = in.U8(ss::kCombine + 1);
  out.origin = {in.Int(ss::kX), in.Int(ss::kY)};
  out.extent = {in.Int(ss::kX2), in.Int(ss::kY2)};
  return PacketDecode::kOk;
}

std::array<uint8_t, SSelectPolygonPacket::kBlock> SSelectPolygonPacket::Block() const {
  namespace sp = evp::select_polygon;
  std::array<uint8_t, kBlock> b{};
  PutLE16(b.data() + sp::kLayer, layer);
  PutLE16(b.data() + sp::kMask, mask);
  b[sp::kCombine] = combine;
  b[sp::kCombine + 1] = unused;
  PutLE16(b.data() + sp::kCount, static_cast<uint16_t>(points.size()));
  return b;
}

std::vector<uint8_t> SSelectPolygonPacket::Encode() const {
  return pkio::Joined(Block(), points.bytes);
}

PacketDecode SSelectPolygonPacket::Decode(std::span<const uint8_t> bytes,
                                          SSelectPolygonPacket& out) {
  namespace sp = evp::select_polygon;
  if (bytes.size() < kBlock) return PacketDecode::kBadSize;
  const TBlockIn in{bytes.data()};
  if (!BlockAndPayloadAre(bytes, kBlock, uint64_t(in.U16(sp::kCount)) * sp::kPointSize))
    return PacketDecode::kBadSize;
  out.layer = in.U16(sp::kLayer);
  out.mask = in.U16(sp::kMask);
  out.combine = in.U8(sp::kCombine);
  out.unused = in.U8(sp::kCombine + 1);
  out.points.bytes = bytes.subspan(kBlock);
  return PacketDecode::kOk;
}

}  // namespace kp
