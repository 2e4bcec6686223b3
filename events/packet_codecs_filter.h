// Codecs of the filter packets: categories 32..35 carry a layer, a mask and
// 0, 2, 4 or 6 words of parameters; category 38 carries the 50-byte
// extended record and its payload (a view, not a copy). The code is the
// filter kind; which kinds a category takes is the filters' own table.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "events/packet_codecs.h"

namespace kp {

// (32..35, kind): Words parameter words after the layer and the mask.
template <uint32_t Words>
struct SFilterWordsPacket {
  static constexpr uint32_t kBlock = evp::filter::kParams + 4 * Words;
  static constexpr uint8_t kCategory = evcat::kFilter0 + Words / 2;
  uint16_t layer = 0, mask = 0;
  std::array<uint32_t, Words> params{};
  static constexpr auto Fields() {
    using S = SFilterWordsPacket;
    return PacketFields<Field<LE16, evp::filter::kLayer, &S::layer>,
                        Field<LE16, evp::filter::kMask, &S::mask>,
                        Field<Each<LE32>, evp::filter::kParams, &S::params>>{};
  }
  std::array<uint8_t, kBlock> Encode() const { return EncodeFields(*this); }
  static PacketDecode Decode(std::span<const uint8_t> bytes, SFilterWordsPacket& out) {
    return DecodeFields(bytes, out);
  }
};
using SFilter0Packet = SFilterWordsPacket<0>;
using SFilter8Packet = SFilterWordsPacket<2>;
using SFilter16Packet = SFilterWordsPacket<4>;
using SFilter24Packet = SFilterWordsPacket<6>;
static_assert(SFilter8Packet::kCategory == evcat::kFilter8 &&
              SFilter16Packet::kCategory == evcat::kFilter16 &&
              SFilter24Packet::kCategory == evcat::kFilter24);

// (38, kind) the extended record: the payload holds elementCount elements
// of elementSize bytes.
struct SFilterExtPacket {
  static constexpr uint32_t kBlock = evp::filter_ext::kBlock;
  static constexpr uint32_t kParamWords = 8;
  uint16_t layer = 0, mask = 0;
  uint16_t elementCount = 0, elementSize = 0;
  std::array<uint8_t, evp::filter_ext::kParams - evp::filter_ext::kElementSize - 2> unused{};
  std::array<uint32_t, kParamWords> params{};
  std::span<const uint8_t> payload;
  uint16_t PayloadLength() const { return static_cast<uint16_t>(payload.size()); }
  static constexpr auto Fields() {
    namespace fe = evp::filter_ext;
    using S = SFilterExtPacket;
    return PacketFields<Field<LE16, fe::kLayer, &S::layer>, Field<LE16, fe::kMask, &S::mask>,
                        Field<LE16, fe::kPayloadLength, &S::PayloadLength>,
                        Field<LE16, fe::kElementCount, &S::elementCount>,
                        Field<LE16, fe::kElementSize, &S::elementSize>,
                        Field<Raw, fe::kElementSize + 2, &S::unused>,
                        Field<Each<LE32>, fe::kParams, &S::params>>{};
  }
  std::array<uint8_t, kBlock> Block() const { return EncodeFields(*this); }
  std::vector<uint8_t> Encode() const;
  static PacketDecode Decode(std::span<const uint8_t> bytes, SFilterExtPacket& out);
  // The elements the kinds the player checks must carry: one record of the
  // lighting (56 bytes) or the custom filter (108 bytes), one gradation
  // map, the floor's record (63 bytes); kBadValue otherwise.
  PacketDecode CheckElements(FilterKind kind) const;
};

}  // namespace kp
