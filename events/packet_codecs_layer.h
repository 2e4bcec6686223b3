// Codecs of the layer packets (category 4) and the link-group packets
// (category 5), in the shape of events/packet_codecs.h: Encode gives the
// bytes after the two code bytes, Decode checks and reads them. A packet
// with a payload (a name, the link levels) decodes into a view over the
// bytes it was given; Block() is its fixed part for the recorder, which
// writes the payload beside it.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "events/packet_codecs.h"

namespace kp {

// The highest row of the blend-mode table a layer packet may name.
inline constexpr uint8_t kMaxPacketBlendRow = 21;

// ---- category 4: layers ------------------------------------------------------------------

// (4,0) new empty layer.
struct SInsertLayerPacket {
  static constexpr uint32_t kBlock = evp::insert_layer::kBlock;
  uint16_t position = 0;
  int32_t width = 0, height = 0;
  uint8_t blendRow = 0, density = 0;
  uint16_t flags = 0;  // evp::insert_layer::kVisible, kProtected
  std::array<uint8_t, kBlock> Encode() const;
  static PacketDecode Decode(std::span<const uint8_t> bytes, SInsertLayerPacket& out);
};

// (4,11) new layer filled with a colour; the payload is its name.
struct SNewLayerPacket {
  static constexpr uint32_t kBlock = evp::new_layer::kBlock;
  static constexpr PacketLengthRule kLengthRule =
      PacketLengthRule::PlusWord(kBlock, evp::new_layer::kNameLength);
  uint16_t position = 0;
  int32_t width = 0, height = 0;
  std::array<uint8_t, evp::new_layer::kBlendRow - evp::new_layer::kHeight - 4> unused1{};
  uint8_t blendRow = 0, density = 0;
  uint16_t flags = 0;  // evp::insert_layer::kVisible, kProtected
  uint32_t fillColour = 0;
  std::array<uint8_t, evp::new_layer::kNameLength - evp::new_layer::kFillColour - 4> unused2{};
  std::span<const uint8_t> name;  // zero-terminated, padded to even
  std::array<uint8_t, kBlock> Block() const;
  std::vector<uint8_t> Encode() const;
  static PacketDecode Decode(std::span<const uint8_t> bytes, SNewLayerPacket& out);
};

// (4, 1..5, 8, 9, 24, 25, 32..37) a layer and one value.
struct SLayerValuePacket {
  static constexpr uint32_t kBlock = evp::layer_value::kBlock;
  uint16_t layer = 0, value = 0;
  std::array<uint8_t, kBlock> Encode() const;
  static PacketDecode Decode(std::span<const uint8_t> bytes, SLayerValuePacket& out);
};

// (4,6) offset, (4,7) offset enlarging the layer.
struct SOffsetLayerPacket {
  static constexpr uint32_t kBlock = evp::offset_layer::kBlock;
  uint16_t layer = 0;
  uint8_t optionFlags = 0, option = 0;
  int32_t dx = 0, dy = 0;
  std::array<uint8_t, kBlock> Encode() const;
  static PacketDecode Decode(std::span<const uint8_t> bytes, SOffsetLayerPacket& out);
};

// (4,12) offset of a layer and a mask, (4,13) with the enlarging option.
struct SOffsetLayerAndMaskPacket {
  static constexpr uint32_t kBlock = evp::offset_layer_and_mask::kBlock;
  uint16_t layer = 0, mask = 0;
  int32_t dx = 0, dy = 0;
  uint32_t option = 0;
  std::array<uint8_t, kBlock - evp::offset_layer_and_mask::kOption - 4> unused{};
  std::array<uint8_t, kBlock> Encode() const;
  static PacketDecode Decode(std::span<const uint8_t> bytes, SOffsetLayerAndMaskPacket& out);
};

// (4,16) blend mode, (4,17) density, (4,18) visible, (4,20) protected
// transparency: the layer's whole attribute block.
struct SLayerAttributesPacket {
  static constexpr uint32_t kBlock = evp::layer_attributes::kBlock;
  uint16_t layer = 0;
  uint8_t blendRow = 0, density = 0;
  uint16_t flags = 0;  // evp::layer_attributes::kVisible, kProtected, kDither
  std::array<uint8_t, kBlock> Encode() const;
  static PacketDecode Decode(std::span<const uint8_t> bytes, SLayerAttributesPacket& out);
};

// (4,21) dither compositing: the attribute block, the level and the seed.
struct SLayerDitherPacket {
  static constexpr uint32_t kBlock = evp::layer_dither::kBlock;
  SLayerAttributesPacket attributes;
  uint8_t level = 0, unused1 = 0;
  uint32_t seed = 0;
  std::array<uint8_t, kBlock - evp::layer_dither::kSeed - 4> unused2{};
  std::array<uint8_t, kBlock> Encode() const;
  static PacketDecode Decode(std::span<const uint8_t> bytes, SLayerDitherPacket& out);
};

// (4,19) rename; the payload is the name.
struct SRenameLayerPacket {
  static constexpr uint32_t kBlock = evp::rename_layer::kBlock;
  static constexpr PacketLengthRule kLengthRule =
      PacketLengthRule::PlusWord(kBlock, evp::rename_layer::kNameLength);
  uint16_t layer = 0;
  std::span<const uint8_t> name;  // zero-terminated, padded to even
  std::array<uint8_t, kBlock> Block() const;
  std::vector<uint8_t> Encode() const;
  static PacketDecode Decode(std::span<const uint8_t> bytes, SRenameLayerPacket& out);
};

// (4,10) merge down: the lower layer and the merge flags.
struct SMergeDownPacket {
  static constexpr uint32_t kBlock = evp::merge_down::kBlock;
  uint16_t layer = 0, lower = 0;
  uint32_t flags = 0, unused = 0;
  std::array<uint8_t, kBlock> Encode() const;
  static PacketDecode Decode(std::span<const uint8_t> bytes, SMergeDownPacket& out);
};

// (4,38) free rotation by a finite angle in degrees.
struct SRotateLayerPacket {
  static constexpr uint32_t kBlock = evp::rotate_layer::kBlock;
  uint16_t layer = 0, value = 0;
  float angle = 0;
  uint32_t unused = 0;
  std::array<uint8_t, kBlock> Encode() const;
  static PacketDecode Decode(std::span<const uint8_t> bytes, SRotateLayerPacket& out);
};

// (4,39) scale to a new size.
struct SScaleLayerPacket {
  static constexpr uint32_t kBlock = evp::scale_layer::kBlock;
  uint16_t layer = 0, value = 0;
  int32_t width = 0, height = 0;
  std::array<uint8_t, kBlock> Encode() const;
  static PacketDecode Decode(std::span<const uint8_t> bytes, SScaleLayerPacket& out);
};

// (4,48..51) a layer's transform inside a mask.
struct SMaskedTransformPacket {
  static constexpr uint32_t kBlock = evp::masked_transform::kBlock;
  uint16_t layer = 0, mask = 0;
  uint32_t replaceAlpha = 0, unused = 0;
  std::array<uint8_t, kBlock> Encode() const;
  static PacketDecode Decode(std::span<const uint8_t> bytes, SMaskedTransformPacket& out);
};

// ---- category 5: link groups -----------------------------------------------------------

// (5,0) link, (5,1) unlink; the payload is the link levels before, then
// after, one byte per layer each.
struct SLinkChangePacket {
  static constexpr uint32_t kBlock = evp::link_change::kBlock;
  static constexpr PacketLengthRule kLengthRule =
      PacketLengthRule::PlusDWord(kBlock, evp::link_change::kPayloadLength);
  uint16_t layer = 0, count = 0;
  uint16_t unused1 = 0;
  uint8_t elementSize = 1, arrayCount = 2;
  uint32_t unused2 = 0;
  std::array<uint8_t, kBlock - evp::link_change::kPayloadLength - 4> unused3{};
  std::span<const uint8_t> levels;  // 2 × count bytes
  std::span<const uint8_t> LevelsBefore() const { return levels.first(count); }
  std::span<const uint8_t> LevelsAfter() const { return levels.subspan(count); }
  std::array<uint8_t, kBlock> Block() const;
  std::vector<uint8_t> Encode() const;
  static PacketDecode Decode(std::span<const uint8_t> bytes, SLinkChangePacket& out);
};

// (5,8) delete the group's base, (5,11) move, (5,12) merge down, (5,13)
// delete the group, (5,16) the group's visibility.
struct SLinkGroupPacket {
  static constexpr uint32_t kBlock = evp::link_group::kBlock;
  uint16_t layer = 0, value1 = 0;
  uint32_t value2 = 0, value3 = 0;
  std::array<uint8_t, kBlock> Encode() const;
  static PacketDecode Decode(std::span<const uint8_t> bytes, SLinkGroupPacket& out);
};

// (5,9) offset of a group, (5,10) with a mask; count is the group's layers
// (at least one).
struct SLinkOffsetPacket {
  static constexpr uint32_t kBlock = evp::link_offset::kBlock;
  uint16_t layer = 0, mask = 0;
  int32_t dx = 0, dy = 0;
  uint32_t value = 0;
  int32_t count = 0;
  std::array<uint8_t, kBlock> Encode() const;
  static PacketDecode Decode(std::span<const uint8_t> bytes, SLinkOffsetPacket& out);
};

}  // namespace kp
