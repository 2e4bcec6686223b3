// Codecs of the layer packets (category 4) and the link-group packets
// (category 5), in the shape of events/packet_codecs.h: Encode gives the
// bytes after the two code bytes, Decode checks and reads them. A packet
// with a payload (a name, the link levels) decodes into a view over the
// bytes it was given; Block() is its fixed part for the recorder, which
// writes the payload beside it.
#pragma once

#include <array>
#include <cmath>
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
  // Size and offsets come from the evp constants, so the layout is changed there and this struct
  // follows.
  static constexpr uint32_t kBlock = evp::insert_layer::kBlock;
  uint16_t position = 0;
  int32_t width = 0, height = 0;
  uint8_t blendRow = 0, density = 0;
  uint16_t flags = 0;  // evp::insert_layer::kVisible, kProtected
  // One table serves both directions: each entry ties a wire form and an offset to a member. A new
  // member that is not listed here would never reach the encoded bytes.
  static constexpr auto Fields() {
    namespace il = evp::insert_layer;
    using S = SInsertLayerPacket;
    return PacketFields<Field<LE16, il::kPosition, &S::position>,
                        Field<LEInt, il::kWidth, &S::width>, Field<LEInt, il::kHeight, &S::height>,
                        Field<LE8, il::kBlendRow, &S::blendRow>,
                        Field<LE8, il::kDensity, &S::density>,
                        Field<LE16, il::kFlags, &S::flags>>{};
  }
  // Blend row 21 passes and 22 is refused, and both sides must satisfy PacketSideOk. Density and
  // flags take no part in the result.
  PacketDecode Check() const {
    return ValueCheck(PacketSideOk(width, height) && blendRow <= kMaxPacketBlendRow);
  }
  // The size is known at compile time, so this returns an array; the packets with a payload need a
  // vector.
  std::array<uint8_t, kBlock> Encode() const { return EncodeFields(*this); }
  static PacketDecode Decode(std::span<const uint8_t> bytes, SInsertLayerPacket& out) {
    return DecodeFields(bytes, out);
  }
};

// (4,11) new layer filled with a colour; the payload is its name.
struct SNewLayerPacket {
  static constexpr uint32_t kBlock = evp::new_layer::kBlock;
  // The total length depends on the packet's own bytes: kBlock plus the 16-bit word at
  // kNameLength, so a 6-byte name makes kBlock + 6.
  static constexpr PacketLengthRule kLengthRule =
      PacketLengthRule::PlusWord(kBlock, evp::new_layer::kNameLength);
  uint16_t position = 0;
  int32_t width = 0, height = 0;
  // Covers the gap from the end of height, 4 bytes past its offset, to the blend row. Holding
  // these bytes as a member lets a decoded packet be encoded again with the same gap.
  std::array<uint8_t, evp::new_layer::kBlendRow - evp::new_layer::kHeight - 4> unused1{};
  uint8_t blendRow = 0, density = 0;
  uint16_t flags = 0;  // evp::insert_layer::kVisible, kProtected
  uint32_t fillColour = 0;
  // The same for the gap between the 4 bytes of fillColour and the length word.
  std::array<uint8_t, evp::new_layer::kNameLength - evp::new_layer::kFillColour - 4> unused2{};
  // After Decode this points into the caller's buffer, which must outlive the packet.
  std::span<const uint8_t> name;  // zero-terminated, padded to even
  // Derived from the view, so the stored length follows name without being set by hand. The field
  // has 16 bits, so a name must stay within 65535 bytes.
  uint16_t NameLength() const { return static_cast<uint16_t>(name.size()); }
  // NameLength is a method and not a data member: encoding takes its result, while Decode has
  // nowhere to store the word and fetches it with StoredField instead.
  static constexpr auto Fields() {
    namespace nl = evp::new_layer;
    using S = SNewLayerPacket;
    return PacketFields<Field<LE16, nl::kPosition, &S::position>,
                        Field<LEInt, nl::kWidth, &S::width>, Field<LEInt, nl::kHeight, &S::height>,
                        Field<Raw, nl::kHeight + 4, &S::unused1>,
                        Field<LE8, nl::kBlendRow, &S::blendRow>,
                        Field<LE8, nl::kDensity, &S::density>, Field<LE16, nl::kFlags, &S::flags>,
                        Field<LE32, nl::kFillColour, &S::fillColour>,
                        Field<Raw, nl::kFillColour + 4, &S::unused2>,
                        Field<LE16, nl::kNameLength, &S::NameLength>>{};
  }
  // Holds the name's length but not the name; whoever writes this block must write exactly that
  // many name bytes after it.
  std::array<uint8_t, kBlock> Block() const { return EncodeFields(*this); }
  std::vector<uint8_t> Encode() const;
  // The name lies beyond the fields' table, so this needs its own steps where the fixed-size
  // packets just call DecodeFields.
  static PacketDecode Decode(std::span<const uint8_t> bytes, SNewLayerPacket& out);
};

// (4, 1..5, 8, 9, 24, 25, 32..37) a layer and one value.
struct SLayerValuePacket {
  static constexpr uint32_t kBlock = evp::layer_value::kBlock;
  // The meaning of value depends on the packet's code, which is not held here; a caller has to
  // keep the code beside the packet.
  uint16_t layer = 0, value = 0;
  static constexpr auto Fields() {
    using S = SLayerValuePacket;
    return PacketFields<Field<LE16, evp::layer_value::kLayer, &S::layer>,
                        Field<LE16, evp::layer_value::kValue, &S::value>>{};
  }
  std::array<uint8_t, kBlock> Encode() const { return EncodeFields(*this); }
  // No value is limited at this point: any 16-bit layer and value are accepted, and whether the
  // layer exists is for the caller to find out.
  static PacketDecode Decode(std::span<const uint8_t> bytes, SLayerValuePacket& out) {
    return DecodeFields(bytes, out);
  }
};

// (4,6) offset, (4,7) offset enlarging the layer.
struct SOffsetLayerPacket {
  static constexpr uint32_t kBlock = evp::offset_layer::kBlock;
  // The same struct serves both codes, so it cannot tell by itself whether the layer is to be
  // enlarged; that comes from the code.
  uint16_t layer = 0;
  uint8_t optionFlags = 0, option = 0;
  // Signed, so that an offset can go either way: the bytes FF FF FF FF give -1.
  int32_t dx = 0, dy = 0;
  static constexpr auto Fields() {
    namespace ol = evp::offset_layer;
    using S = SOffsetLayerPacket;
    return PacketFields<Field<LE16, ol::kLayer, &S::layer>,
                        Field<LE8, ol::kOptionFlags, &S::optionFlags>,
                        Field<LE8, ol::kOption, &S::option>, Field<LEInt, ol::kDx, &S::dx>,
                        Field<LEInt, ol::kDy, &S::dy>>{};
  }
  std::array<uint8_t, kBlock> Encode() const { return EncodeFields(*this); }
  static PacketDecode Decode(std::span<const uint8_t> bytes, SOffsetLayerPacket& out) {
    return DecodeFields(bytes, out);
  }
};

// (4,12) offset of a layer and a mask, (4,13) with the enlarging option.
struct SOffsetLayerAndMaskPacket {
  static constexpr uint32_t kBlock = evp::offset_layer_and_mask::kBlock;
  uint16_t layer = 0, mask = 0;
  int32_t dx = 0, dy = 0;
  // A full 32-bit word here, unlike the single option byte of SOffsetLayerPacket, so the two
  // layouts are not interchangeable.
  uint32_t option = 0;
  // Runs from the end of option's 4 bytes to the end of the block; its size follows from the
  // constants, so it adjusts when kBlock changes.
  std::array<uint8_t, kBlock - evp::offset_layer_and_mask::kOption - 4> unused{};
  static constexpr auto Fields() {
    namespace om = evp::offset_layer_and_mask;
    using S = SOffsetLayerAndMaskPacket;
    return PacketFields<Field<LE16, om::kLayer, &S::layer>, Field<LE16, om::kMask, &S::mask>,
                        Field<LEInt, om::kDx, &S::dx>, Field<LEInt, om::kDy, &S::dy>,
                        Field<LE32, om::kOption, &S::option>,
                        Field<Raw, om::kOption + 4, &S::unused>>{};
  }
  std::array<uint8_t, kBlock> Encode() const { return EncodeFields(*this); }
  static PacketDecode Decode(std::span<const uint8_t> bytes, SOffsetLayerAndMaskPacket& out) {
    return DecodeFields(bytes, out);
  }
};

// (4,16) blend mode, (4,17) density, (4,18) visible, (4,20) protected
// transparency: the layer's whole attribute block.
struct SLayerAttributesPacket {
  static constexpr uint32_t kBlock = evp::layer_attributes::kBlock;
  // The packet carries the whole block even when a single attribute changes, so a caller building
  // one must fill in the unchanged attributes too, or their zero defaults are written.
  uint16_t layer = 0;
  uint8_t blendRow = 0, density = 0;
  // These bits have their own constants; do not take the ones of evp::insert_layer for them.
  uint16_t flags = 0;  // evp::layer_attributes::kVisible, kProtected, kDither
  static constexpr auto Fields() {
    namespace la = evp::layer_attributes;
    using S = SLayerAttributesPacket;
    return PacketFields<Field<LE16, la::kLayer, &S::layer>,
                        Field<LE8, la::kBlendRow, &S::blendRow>,
                        Field<LE8, la::kDensity, &S::density>,
                        Field<LE16, la::kFlags, &S::flags>>{};
  }
  // The blend row is the one limited value, with 21 the highest allowed; each density byte from 0
  // to 255 is accepted.
  PacketDecode Check() const { return ValueCheck(blendRow <= kMaxPacketBlendRow); }
  std::array<uint8_t, kBlock> Encode() const { return EncodeFields(*this); }
  static PacketDecode Decode(std::span<const uint8_t> bytes, SLayerAttributesPacket& out) {
    return DecodeFields(bytes, out);
  }
};

// (4,21) dither compositing: the attribute block, the level and the seed.
struct SLayerDitherPacket {
  static constexpr uint32_t kBlock = evp::layer_dither::kBlock;
  // Nested uses the inner packet's own table, placed at kAttributes, so a change to the fields of
  // SLayerAttributesPacket changes this packet's bytes as well.
  SLayerAttributesPacket attributes;
  // unused1 is the single byte right after level, listed at kLevel + 1 so that it is carried along
  // with the rest.
  uint8_t level = 0, unused1 = 0;
  uint32_t seed = 0;
  // The tail from the end of the 4-byte seed to the end of the block.
  std::array<uint8_t, kBlock - evp::layer_dither::kSeed - 4> unused2{};
  static constexpr auto Fields() {
    namespace ld = evp::layer_dither;
    using S = SLayerDitherPacket;
    return PacketFields<Field<Nested, ld::kAttributes, &S::attributes>,
                        Field<LE8, ld::kLevel, &S::level>, Field<LE8, ld::kLevel + 1, &S::unused1>,
                        Field<LE32, ld::kSeed, &S::seed>,
                        Field<Raw, ld::kSeed + 4, &S::unused2>>{};
  }
  std::array<uint8_t, kBlock> Encode() const { return EncodeFields(*this); }
  static PacketDecode Decode(std::span<const uint8_t> bytes, SLayerDitherPacket& out) {
    return DecodeFields(bytes, out);
  }
};

// (4,19) rename; the payload is the name.
struct SRenameLayerPacket {
  static constexpr uint32_t kBlock = evp::rename_layer::kBlock;
  // Block plus name length again; an empty name gives a length of just kBlock.
  static constexpr PacketLengthRule kLengthRule =
      PacketLengthRule::PlusWord(kBlock, evp::rename_layer::kNameLength);
  uint16_t layer = 0;
  // A view after Decode, valid as long as the buffer it was cut from. The terminator and the
  // padding are part of it, so its size can exceed the text's length.
  std::span<const uint8_t> name;  // zero-terminated, padded to even
  // Counts the terminator and padding too: a 4-letter name takes 5 bytes with its zero and is
  // stored as 6.
  uint16_t NameLength() const { return static_cast<uint16_t>(name.size()); }
  static constexpr auto Fields() {
    using S = SRenameLayerPacket;
    return PacketFields<Field<LE16, evp::rename_layer::kLayer, &S::layer>,
                        Field<LE16, evp::rename_layer::kNameLength, &S::NameLength>>{};
  }
  // The recorder's half of the packet; Encode joins the same block with name into one vector.
  std::array<uint8_t, kBlock> Block() const { return EncodeFields(*this); }
  std::vector<uint8_t> Encode() const;
  static PacketDecode Decode(std::span<const uint8_t> bytes, SRenameLayerPacket& out);
};

// (4,10) merge down: the lower layer and the merge flags.
struct SMergeDownPacket {
  static constexpr uint32_t kBlock = evp::merge_down::kBlock;
  // lower is the second layer's number and is stored at the offset called kValue.
  uint16_t layer = 0, lower = 0;
  // unused follows flags directly, 4 bytes on, and is kept as a member so that its content
  // survives decoding and encoding.
  uint32_t flags = 0, unused = 0;
  static constexpr auto Fields() {
    namespace md = evp::merge_down;
    using S = SMergeDownPacket;
    return PacketFields<Field<LE16, md::kLayer, &S::layer>, Field<LE16, md::kValue, &S::lower>,
                        Field<LE32, md::kFlags, &S::flags>,
                        Field<LE32, md::kFlags + 4, &S::unused>>{};
  }
  std::array<uint8_t, kBlock> Encode() const { return EncodeFields(*this); }
  static PacketDecode Decode(std::span<const uint8_t> bytes, SMergeDownPacket& out) {
    return DecodeFields(bytes, out);
  }
};

// (4,38) free rotation by a finite angle in degrees.
struct SRotateLayerPacket {
  static constexpr uint32_t kBlock = evp::rotate_layer::kBlock;
  // value fills the two bytes between layer and the word that follows; it is carried through
  // without a check.
  uint16_t layer = 0, value = 0;
  float angle = 0;
  uint32_t unused = 0;
  static constexpr auto Fields() {
    namespace rl = evp::rotate_layer;
    using S = SRotateLayerPacket;
    return PacketFields<Field<LE16, rl::kLayer, &S::layer>,
                        Field<LE16, rl::kLayer + 2, &S::value>,
                        Field<LEFloat, rl::kAngle, &S::angle>,
                        Field<LE32, rl::kAngle + 4, &S::unused>>{};
  }
  // Any four bytes form some float, including NaN and the infinities, so a decoded angle has to be
  // tested before it is used in arithmetic. Finite angles outside one turn, such as 720, pass.
  PacketDecode Check() const { return ValueCheck(std::isfinite(angle)); }
  std::array<uint8_t, kBlock> Encode() const { return EncodeFields(*this); }
  static PacketDecode Decode(std::span<const uint8_t> bytes, SRotateLayerPacket& out) {
    return DecodeFields(bytes, out);
  }
};

// (4,39) scale to a new size.
struct SScaleLayerPacket {
  static constexpr uint32_t kBlock = evp::scale_layer::kBlock;
  // value again takes the two bytes after layer, which keeps width at its own offset.
  uint16_t layer = 0, value = 0;
  int32_t width = 0, height = 0;
  static constexpr auto Fields() {
    namespace sl = evp::scale_layer;
    using S = SScaleLayerPacket;
    return PacketFields<Field<LE16, sl::kLayer, &S::layer>,
                        Field<LE16, sl::kLayer + 2, &S::value>,
                        Field<LEInt, sl::kWidth, &S::width>,
                        Field<LEInt, sl::kHeight, &S::height>>{};
  }
  // The new size has to meet the same PacketSideOk test as the size of a newly made layer.
  PacketDecode Check() const { return ValueCheck(PacketSideOk(width, height)); }
  std::array<uint8_t, kBlock> Encode() const { return EncodeFields(*this); }
  static PacketDecode Decode(std::span<const uint8_t> bytes, SScaleLayerPacket& out) {
    return DecodeFields(bytes, out);
  }
};

// (4,48..51) a layer's transform inside a mask.
struct SMaskedTransformPacket {
  static constexpr uint32_t kBlock = evp::masked_transform::kBlock;
  uint16_t layer = 0, mask = 0;
  // replaceAlpha stays a 32-bit word and is not narrowed to a bool, so a value other than 0 or 1
  // comes back unchanged when encoded.
  uint32_t replaceAlpha = 0, unused = 0;
  static constexpr auto Fields() {
    namespace mt = evp::masked_transform;
    using S = SMaskedTransformPacket;
    return PacketFields<Field<LE16, mt::kLayer, &S::layer>, Field<LE16, mt::kMask, &S::mask>,
                        Field<LE32, mt::kReplaceAlpha, &S::replaceAlpha>,
                        Field<LE32, mt::kReplaceAlpha + 4, &S::unused>>{};
  }
  std::array<uint8_t, kBlock> Encode() const { return EncodeFields(*this); }
  static PacketDecode Decode(std::span<const uint8_t> bytes, SMaskedTransformPacket& out) {
    return DecodeFields(bytes, out);
  }
};

// ---- category 5: link groups -----------------------------------------------------------

// (5,0) link, (5,1) unlink; the payload is the link levels before, then
// after, one byte per layer each.
struct SLinkChangePacket {
  static constexpr uint32_t kBlock = evp::link_change::kBlock;
  // A 32-bit length is needed here: two arrays of up to 65535 one-byte levels come to 131070
  // bytes, more than a 16-bit word can hold.
  static constexpr PacketLengthRule kLengthRule =
      PacketLengthRule::PlusDWord(kBlock, evp::link_change::kPayloadLength);
  // count is the length of one array and not of the payload. It is stored separately from levels,
  // so a caller building a packet must set the two to agree.
  uint16_t layer = 0, count = 0;
  uint16_t unused1 = 0;
  // The defaults are the only values Decode accepts, so a packet being built can leave them alone.
  uint8_t elementSize = 1, arrayCount = 2;
  uint32_t unused2 = 0;
  std::array<uint8_t, kBlock - evp::link_change::kPayloadLength - 4> unused3{};
  // Both arrays lie back to back in one view, which after Decode needs the source buffer to stay
  // alive.
  std::span<const uint8_t> levels;  // 2 × count bytes
  // first() requires count to be no more than the size of levels, which a successful Decode
  // guarantees. With count 3 and 6 bytes this gives bytes 0 to 2.
  std::span<const uint8_t> LevelsBefore() const { return levels.first(count); }
  // Takes everything from count on, so it has count entries only while levels holds exactly twice
  // that: bytes 3 to 5 for count 3.
  std::span<const uint8_t> LevelsAfter() const { return levels.subspan(count); }
  uint32_t PayloadLength() const { return static_cast<uint32_t>(levels.size()); }
  // PayloadLength is computed from levels when encoding; Decode reads the stored one back through
  // StoredField.
  static constexpr auto Fields() {
    namespace lc = evp::link_change;
    using S = SLinkChangePacket;
    return PacketFields<Field<LE16, lc::kLayer, &S::layer>, Field<LE16, lc::kCount, &S::count>,
                        Field<LE16, lc::kCount + 2, &S::unused1>,
                        Field<LE8, lc::kElementSize, &S::elementSize>,
                        Field<LE8, lc::kArrayCount, &S::arrayCount>,
                        Field<LE32, lc::kArrayCount + 1, &S::unused2>,
                        Field<LE32, lc::kPayloadLength, &S::PayloadLength>,
                        Field<Raw, lc::kPayloadLength + 4, &S::unused3>>{};
  }
  std::array<uint8_t, kBlock> Block() const { return EncodeFields(*this); }
  std::vector<uint8_t> Encode() const;
  static PacketDecode Decode(std::span<const uint8_t> bytes, SLinkChangePacket& out);
};

// (5,8) delete the group's base, (5,11) move, (5,12) merge down, (5,13)
// delete the group, (5,16) the group's visibility.
struct SLinkGroupPacket {
  static constexpr uint32_t kBlock = evp::link_group::kBlock;
  // The three values are plain words here; how to read them depends on which of the codes above
  // the packet came with.
  uint16_t layer = 0, value1 = 0;
  uint32_t value2 = 0, value3 = 0;
  static constexpr auto Fields() {
    namespace lg = evp::link_group;
    using S = SLinkGroupPacket;
    return PacketFields<Field<LE16, lg::kLayer, &S::layer>, Field<LE16, lg::kValue1, &S::value1>,
                        Field<LE32, lg::kValue2, &S::value2>,
                        Field<LE32, lg::kValue3, &S::value3>>{};
  }
  std::array<uint8_t, kBlock> Encode() const { return EncodeFields(*this); }
  static PacketDecode Decode(std::span<const uint8_t> bytes, SLinkGroupPacket& out) {
    return DecodeFields(bytes, out);
  }
};

// (5,9) offset of a group, (5,10) with a mask; count is the group's layers
// (at least one).
struct SLinkOffsetPacket {
  static constexpr uint32_t kBlock = evp::link_offset::kBlock;
  uint16_t layer = 0, mask = 0;
  // One offset for the whole group; signed, so negative moves are possible.
  int32_t dx = 0, dy = 0;
  uint32_t value = 0;
  // Signed as well, so a stored FF FF FF FF arrives as -1 and fails Check instead of passing as a
  // huge number of layers. Its offset is called kValue2.
  int32_t count = 0;
  static constexpr auto Fields() {
    namespace lo = evp::link_offset;
    using S = SLinkOffsetPacket;
    return PacketFields<Field<LE16, lo::kLayer, &S::layer>, Field<LE16, lo::kMask, &S::mask>,
                        Field<LEInt, lo::kDx, &S::dx>, Field<LEInt, lo::kDy, &S::dy>,
                        Field<LE32, lo::kValue, &S::value>,
                        Field<LEInt, lo::kValue2, &S::count>>{};
  }
  // Zero and negative counts are refused; 1 is the smallest that passes.
  PacketDecode Check() const { return ValueCheck(count >= 1); }
  std::array<uint8_t, kBlock> Encode() const { return EncodeFields(*this); }
  static PacketDecode Decode(std::span<const uint8_t> bytes, SLinkOffsetPacket& out) {
    return DecodeFields(bytes, out);
  }
};

}  // namespace kp
