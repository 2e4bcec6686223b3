#include "events/packet_codecs_layer.h"

#include <cmath>

#include "events/packet_block_io.h"

namespace kp {
using pkio::BlockAndPayloadAre;
using pkio::PutBytes;
using pkio::SizeIs;
using pkio::TBlockIn;

// ---- category 4 ------------------------------------------------------------------------

std::array<uint8_t, SInsertLayerPacket::kBlock> SInsertLayerPacket::Encode() const {
  namespace il = evp::insert_layer;
  std::array<uint8_t, kBlock> b{};
  PutLE16(b.data() + il::kPosition, position);
  PutLEInt(b.data() + il::kWidth, width);
  PutLEInt(b.data() + il::kHeight, height);
  b[il::kBlendRow] = blendRow;
  b[il::kDensity] = density;
  PutLE16(b.data() + il::kFlags, flags);
  return b;
}

PacketDecode SInsertLayerPacket::Decode(std::span<const uint8_t> bytes, SInsertLayerPacket& out) {
  namespace il = evp::insert_layer;
  if (!SizeIs(bytes, kBlock)) return PacketDecode::kBadSize;
  const TBlockIn in{bytes.data()};
  out.position = in.U16(il::kPosition);
  out.width = in.Int(il::kWidth);
  out.height = in.Int(il::kHeight);
  out.blendRow = in.U8(il::kBlendRow);
  out.density = in.U8(il::kDensity);
  out.flags = in.U16(il::kFlags);
  if (!PacketSideOk(out.width, out.height) || out.blendRow > kMaxPacketBlendRow)
    return PacketDecode::kBadValue;
  return PacketDecode::kOk;
}

std::array<uint8_t, SNewLayerPacket::kBlock> SNewLayerPacket::Block() const {
  namespace nl = evp::new_layer;
  std::array<uint8_t, kBlock> b{};
  PutLE16(b.data() + nl::kPosition, position);
  PutLEInt(b.data() + nl::kWidth, width);
  PutLEInt(b.data() + nl::kHeight, height);
  PutBytes(b.data() + nl::kHeight + 4, unused1);
  b[nl::kBlendRow] = blendRow;
  b[nl::kDensity] = density;
  PutLE16(b.data() + nl::kFlags, flags);
  PutLE32(b.data() + nl::kFillColour, fillColour);
  PutBytes(b.data() + nl::kFillColour + 4, unused2);
  PutLE16(b.data() + nl::kNameLength, static_cast<uint16_t>(name.size()));
  return b;
}

std::vector<uint8_t> SNewLayerPacket::Encode() const { return pkio::Joined(Block(), name); }

PacketDecode SNewLayerPacket::Decode(std::span<const uint8_t> bytes, SNewLayerPacket& out) {
  namespace nl = evp::new_layer;
  if (bytes.size() < kBlock) return PacketDecode::kBadSize;
  const TBlockIn in{bytes.data()};
  if (!BlockAndPayloadAre(bytes, kBlock, in.U16(nl::kNameLength))) return PacketDecode::kBadSize;
  out.position = in.U16(nl::kPosition);
  out.width = in.Int(nl::kWidth);
  out.height = in.Int(nl::kHeight);
  in.Bytes(nl::kHeight + 4, out.unused1);
  out.blendRow = in.U8(nl::kBlendRow);
  out.density = in.U8(nl::kDensity);
  out.flags = in.U16(nl::kFlags);
  out.fillColour = in.U32(nl::kFillColour);
  in.Bytes(nl::kFillColour + 4, out.unused2);
  out.name = bytes.subspan(kBlock);
  if (!PacketSideOk(out.width, out.height) || out.blendRow > kMaxPacketBlendRow)
    return PacketDecode::kBadValue;
  return PacketDecode::kOk;
}

std::array<uint8_t, SLayerValuePacket::kBlock> SLayerValuePacket::Encode() const {
  namespace lv = evp::layer_value;
  std::array<uint8_t, kBlock> b{};
  PutLE16(b.data() + lv::kLayer, layer);
  PutLE16(b.data() + lv::kValue, value);
  return b;
}

PacketDecode SLayerValuePacket::Decode(std::span<const uint8_t> bytes, SLayerValuePacket& out) {
  namespace lv = evp::layer_value;
  if (!SizeIs(bytes, kBlock)) return PacketDecode::kBadSize;
  const TBlockIn in{bytes.data()};
  out.layer = in.U16(lv::kLayer);
  out.value = in.U16(lv::kValue);
  return PacketDecode::kOk;
}

std::array<uint8_t, SOffsetLayerPacket::kBlock> SOffsetLayerPacket::Encode() const {
  namespace ol = evp::offset_layer;
  std::array<uint8_t, kBlock> b{};
  PutLE16(b.data() + ol::kLayer, layer);
  b[ol::kOptionFlags] = optionFlags;
  b[ol::kOption] = option;
  PutLEInt(b.data() + ol::kDx, dx);
  PutLEInt(b.data() + ol::kDy, dy);
  return b;
}

PacketDecode SOffsetLayerPacket::Decode(std::span<const uint8_t> bytes, SOffsetLayerPacket& out) {
  namespace ol = evp::offset_layer;
  if (!SizeIs(bytes, kBlock)) return PacketDecode::kBadSize;
  const TBlockIn in{bytes.data()};
  out.layer = in.U16(ol::kLayer);
  out.optionFlags = in.U8(ol::kOptionFlags);
  out.option = in.U8(ol::kOption);
  out.dx = in.Int(ol::kDx);
  out.dy = in.Int(ol::kDy);
  return PacketDecode::kOk;
}

std::array<uint8_t, SOffsetLayerAndMaskPacket::kBlock> SOffsetLayerAndMaskPacket::Encode() const {
  namespace om = evp::offset_layer_and_mask;
  std::array<uint8_t, kBlock> b{};
  PutLE16(b.data() + om::kLayer, layer);
  PutLE16(b.data() + om::kMask, mask);
  PutLEInt(b.data() + om::kDx, dx);
  PutLEInt(b.data() + om::kDy, dy);
  PutLE32(b.data() + om::kOption, option);
  PutBytes(b.data() + om::kOption + 4, unused);
  return b;
}

PacketDecode SOffsetLayerAndMaskPacket::Decode(std::span<const uint8_t> bytes,
                                               SOffsetLayerAndMaskPacket& out) {
  namespace om = evp::offset_layer_and_mask;
  if (!SizeIs(bytes, kBlock)) return PacketDecode::kBadSize;
  const TBlockIn in{bytes.data()};
  out.layer = in.U16(om::kLayer);
  out.mask = in.U16(om::kMask);
  out.dx = in.Int(om::kDx);
  out.dy = in.Int(om::kDy);
  out.option = in.U32(om::kOption);
  in.Bytes(om::kOption + 4, out.unused);
  return PacketDecode::kOk;
}

std::array<uint8_t, SLayerAttributesPacket::kBlock> SLayerAttributesPacket::Encode() const {
  namespace la = evp::layer_attributes;
  std::array<uint8_t, kBlock> b{};
  PutLE16(b.data() + la::kLayer, layer);
  b[la::kBlendRow] = blendRow;
  b[la::kDensity] = density;
  PutLE16(b.data() + la::kFlags, flags);
  return b;
}

PacketDecode SLayerAttributesPacket::Decode(std::span<const uint8_t> bytes,
                                            SLayerAttributesPacket& out) {
  namespace la = evp::layer_attributes;
  if (!SizeIs(bytes, kBlock)) return PacketDecode::kBadSize;
  const TBlockIn in{bytes.data()};
  out.layer = in.U16(la::kLayer);
  out.blendRow = in.U8(la::kBlendRow);
  out.density = in.U8(la::kDensity);
  out.flags = in.U16(la::kFlags);
  return out.blendRow > kMaxPacketBlendRow ? PacketDecode::kBadValue : PacketDecode::kOk;
}

std::array<uint8_t, SLayerDitherPacket::kBlock> SLayerDitherPacket::Encode() const {
  namespace ld = evp::layer_dither;
  std::array<uint8_t, kBlock> b{};
  PutBytes(b.data(), attributes.Encode());
  b[ld::kLevel] = level;
  b[ld::kLevel + 1] = unused1;
  PutLE32(b.data() + ld::kSeed, seed);
  PutBytes(b.data() + ld::kSeed + 4, unused2);
  return b;
}

PacketDecode SLayerDitherPacket::Decode(std::span<const uint8_t> bytes, SLayerDitherPacket& out) {
  namespace ld = evp::layer_dither;
  if (!SizeIs(bytes, kBlock)) return PacketDecode::kBadSize;
  const TBlockIn in{bytes.data()};
  out.level = in.U8(ld::kLevel);
  out.unused1 = in.U8(ld::kLevel + 1);
  out.seed = in.U32(ld::kSeed);
  in.Bytes(ld::kSeed + 4, out.unused2);
  return SLayerAttributesPacket::Decode(bytes.first(SLayerAttributesPacket::kBlock),
                                        out.attributes);
}

std::array<uint8_t, SRenameLayerPacket::kBlock> SRenameLayerPacket::Block() const {
  namespace rl = evp::rename_layer;
  std::array<uint8_t, kBlock> b{};
  PutLE16(b.data() + rl::kLayer, layer);
  PutLE16(b.data() + rl::kNameLength, static_cast<uint16_t>(name.size()));
  return b;
}

std::vector<uint8_t> SRenameLayerPacket::Encode() const { return pkio::Joined(Block(), name); }

PacketDecode SRenameLayerPacket::Decode(std::span<const uint8_t> bytes, SRenameLayerPacket& out) {
  namespace rl = evp::rename_layer;
  if (bytes.size() < kBlock) return PacketDecode::kBadSize;
  const TBlockIn in{bytes.data()};
  if (!BlockAndPayloadAre(bytes, kBlock, in.U16(rl::kNameLength))) return PacketDecode::kBadSize;
  out.layer = in.U16(rl::kLayer);
  out.name = bytes.subspan(kBlock);
  return PacketDecode::kOk;
}

std::array<uint8_t, SMergeDownPacket::kBlock> SMergeDownPacket::Encode() const {
  namespace md = evp::merge_down;
  std::array<uint8_t, kBlock> b{};
  PutLE16(b.data() + md::kLayer, layer);
  PutLE16(b.data() + md::kValue, lower);
  PutLE32(b.data() + md::kFlags, flags);
  PutLE32(b.data() + md::kFlags + 4, unused);
  return b;
}

PacketDecode SMergeDownPacket::Decode(std::span<const uint8_t> bytes, SMergeDownPacket& out) {
  namespace md = evp::merge_down;
  if (!SizeIs(bytes, kBlock)) return PacketDecode::kBadSize;
  const TBlockIn in{bytes.data()};
  out.layer = in.U16(md::kLayer);
  out.lower = in.U16(md::kValue);
  out.flags = in.U32(md::kFlags);
  out.unused = in.U32(md::kFlags + 4);
  return PacketDecode::kOk;
}

std::array<uint8_t, SRotateLayerPacket::kBlock> SRotateLayerPacket::Encode() const {
  namespace rl = evp::rotate_layer;
  std::array<uint8_t, kBlock> b{};
  PutLE16(b.data() + rl::kLayer, layer);
  PutLE16(b.data() + rl::kLayer + 2, value);
  PutLEFloat(b.data() + rl::kAngle, angle);
  PutLE32(b.data() + rl::kAngle + 4, unused);
  return b;
}

PacketDecode SRotateLayerPacket::Decode(std::span<const uint8_t> bytes, SRotateLayerPacket& out) {
  namespace rl = evp::rotate_layer;
  if (!SizeIs(bytes, kBlock)) return PacketDecode::kBadSize;
  const TBlockIn in{bytes.data()};
  out.layer = in.U16(rl::kLayer);
  out.value = in.U16(rl::kLayer + 2);
  out.angle = in.Float(rl::kAngle);
  out.unused = in.U32(rl::kAngle + 4);
  return std::isfinite(out.angle) ? PacketDecode::kOk : PacketDecode::kBadValue;
}

std::array<uint8_t, SScaleLayerPacket::kBlock> SScaleLayerPacket::Encode() const {
  namespace sl = evp::scale_layer;
  std::array<uint8_t, kBlock> b{};
  PutLE16(b.data() + sl::kLayer, layer);
  PutLE16(b.data() + sl::kLayer + 2, value);
  PutLEInt(b.data() + sl::kWidth, width);
  PutLEInt(b.data() + sl::kHeight, height);
  return b;
}

PacketDecode SScaleLayerPacket::Decode(std::span<const uint8_t> bytes, SScaleLayerPacket& out) {
  namespace sl = evp::scale_layer;
  if (!SizeIs(bytes, kBlock)) return PacketDecode::kBadSize;
  const TBlockIn in{bytes.data()};
  out.layer = in.U16(sl::kLayer);
  out.value = in.U16(sl::kLayer + 2);
  out.width = in.Int(sl::kWidth);
  out.height = in.Int(sl::kHeight);
  return PacketSideOk(out.width, out.height) ? PacketDecode::kOk : PacketDecode::kBadValue;
}

std::array<uint8_t, SMaskedTransformPacket::kBlock> SMaskedTransformPacket::Encode() const {
  namespace mt = evp::masked_transform;
  std::array<uint8_t, kBlock> b{};
  PutLE16(b.data() + mt::kLayer, layer);
  PutLE16(b.data() + mt::kMask, mask);
  PutLE32(b.data() + mt::kReplaceAlpha, replaceAlpha);
  PutLE32(b.data() + mt::kReplaceAlpha + 4, unused);
  return b;
}

PacketDecode SMaskedTransformPacket::Decode(std::span<const uint8_t> bytes,
                                            SMaskedTransformPacket& out) {
  namespace mt = evp::masked_transform;
  if (!SizeIs(bytes, kBlock)) return PacketDecode::kBadSize;
  const TBlockIn in{bytes.data()};
  out.layer = in.U16(mt::kLayer);
  out.mask = in.U16(mt::kMask);
  out.replaceAlpha = in.U32(mt::kReplaceAlpha);
  out.unused = in.U32(mt::kReplaceAlpha + 4);
  return PacketDecode::kOk;
}

// ---- category 5 ------------------------------------------------------------------------

std::array<uint8_t, SLinkChangePacket::kBlock> SLinkChangePacket::Block() const {
  namespace lc = evp::link_change;
  std::array<uint8_t, kBlock> b{};
  PutLE16(b.data() + lc::kLayer, layer);
  PutLE16(b.data() + lc::kCount, count);
  PutLE16(b.data() + lc::kCount + 2, unused1);
  b[lc::kElementSize] = elementSize;
  b[lc::kArrayCount] = arrayCount;
  PutLE32(b.data() + lc::kArrayCount + 1, unused2);
  PutLE32(b.data() + lc::kPayloadLength, static_cast<uint32_t>(levels.size()));
  PutBytes(b.data() + lc::kPayloadLength + 4, unused3);
  return b;
}

std::vector<uint8_t> SLinkChangePacket::Encode() const { return pkio::Joined(Block(), levels); }

PacketDecode SLinkChangePacket::Decode(std::span<const uint8_t> bytes, SLinkChangePacket& out) {
  namespace lc = evp::link_change;
  if (bytes.size() < kBlock) return PacketDecode::kBadSize;
  const TBlockIn in{bytes.data()};
  const uint32_t payload = in.U32(lc::kPayloadLength);
  if (!BlockAndPayloadAre(bytes, kBlock, payload)) return PacketDecode::kBadSize;
  out.layer = in.U16(lc::kLayer);
  out.count = in.U16(lc::kCount);
  out.unused1 = in.U16(lc::kCount + 2);
  out.elementSize = in.U8(lc::kElementSize);
  out.arrayCount = in.U8(lc::kArrayCount);
  out.unused2 = in.U32(lc::kArrayCount + 1);
  in.Bytes(lc::kPayloadLength + 4, out.unused3);
  out.levels = bytes.subspan(kBlock);
  // One byte per layer, the levels before and after.
  if (out.elementSize != 1 || out.arrayCount != 2 || payload != 2u * out.count)
    return PacketDecode::kBadValue;
  return PacketDecode::kOk;
}

std::array<uint8_t, SLinkGroupPacket::kBlock> SLinkGroupPacket::Encode() const {
  namespace lg = evp::link_group;
  std::array<uint8_t, kBlock> b{};
  PutLE16(b.data() + lg::kLayer, layer);
  PutLE16(b.data() + lg::kValue1, value1);
  PutLE32(b.data() + lg::kValue2, value2);
  PutLE32(b.data() + lg::kValue3, value3);
  return b;
}

PacketDecode SLinkGroupPacket::Decode(std::span<const uint8_t> bytes, SLinkGroupPacket& out) {
  namespace lg = evp::link_group;
  if (!SizeIs(bytes, kBlock)) return PacketDecode::kBadSize;
  const TBlockIn in{bytes.data()};
  out.layer = in.U16(lg::kLayer);
  out.value1 = in.U16(lg::kValue1);
  out.value2 = in.U32(lg::kValue2);
  out.value3 = in.U32(lg::kValue3);
  return PacketDecode::kOk;
}

std::array<uint8_t, SLinkOffsetPacket::kBlock> SLinkOffsetPacket::Encode() const {
  namespace lo = evp::link_offset;
  std::array<uint8_t, kBlock> b{};
  PutLE16(b.data() + lo::kLayer, layer);
  PutLE16(b.data() + lo::kMask, mask);
  PutLEInt(b.data() + lo::kDx, dx);
  PutLEInt(b.data() + lo::kDy, dy);
  PutLE32(b.data() + lo::kValue, value);
  PutLEInt(b.data() + lo::kValue2, count);
  return b;
}

PacketDecode SLinkOffsetPacket::Decode(std::span<const uint8_t> bytes, SLinkOffsetPacket& out) {
  namespace lo = evp::link_offset;
  if (!SizeIs(bytes, kBlock)) return PacketDecode::kBadSize;
  const TBlockIn in{bytes.data()};
  out.layer = in.U16(lo::kLayer);
  out.mask = in.U16(lo::kMask);
  out.dx = in.Int(lo::kDx);
  out.dy = in.Int(lo::kDy);
  out.value = in.U32(lo::kValue);
  out.count = in.Int(lo::kValue2);
  return out.count >= 1 ? PacketDecode::kOk : PacketDecode::kBadValue;
}

}  // namespace kp
