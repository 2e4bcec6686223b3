// Codecs of the packets that carry pixels: the images of category 12 (and
// the floor textures of category 0, which share their layout) and the
// packed coverage of category 13. Both decode into views over the payload
// they were given; nothing is copied.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "events/packet_codecs.h"

namespace kp {

// ---- category 12: an image with its pixels --------------------------------------------

// (12,0) paste, (12,1) paste as a new layer, (12,2) opened picture. The
// payload is the optional layer attribute record (the 72-byte record of
// the files and the clipboard), the name, then the pixels (B, G, R, A,
// rows from the top), with a pad byte after an odd length.
struct SImagePacket {
  static constexpr uint32_t kBlock = evp::image_data::kBlock;
  static constexpr PacketLengthRule kLengthRule =
      PacketLengthRule::PlusDWord(kBlock, evp::image_data::kPayloadLength);
  static constexpr uint8_t kBitsPerPixel = 32;
  uint16_t layer = 0;
  int32_t width = 0, height = 0;
  uint8_t bitsPerPixel = kBitsPerPixel;
  uint8_t hasAttributes = 0;  // 1: the payload opens with the attribute record
  uint32_t pixelBytes = 0;    // width × height × 4
  std::span<const uint8_t> attributes;  // the attribute record, or empty
  std::span<const uint8_t> name;        // zero-terminated, padded to even
  std::span<const uint8_t> pixels;      // pixelBytes bytes
  uint8_t pad = 0;                      // the pad byte of an odd payload
  uint32_t PayloadLength() const {
    return static_cast<uint32_t>(attributes.size() + name.size() + pixelBytes);
  }
  // The block; the recorder writes the attributes, name and rows after it.
  std::array<uint8_t, kBlock> Block() const;
  std::vector<uint8_t> Encode() const;
  static PacketDecode Decode(std::span<const uint8_t> bytes, SImagePacket& out);
};

// ---- category 13: packed coverage ------------------------------------------------------

// The coverage of a packet: its rectangle, and the payload that holds the
// packed bytes (then a pad byte when the packed length is odd).
struct TCoverageData {
  int32_t left = 0, top = 0, width = 0, height = 0;
  uint32_t unpacked = 0;  // width × height
  uint32_t packed = 0;    // at most the payload
  std::span<const uint8_t> payload;
  std::span<const uint8_t> Packed() const { return payload.first(packed); }
};

// Writes the coverage's fields at `at`, the rectangle's place in a block:
// the rectangle, the payload length, the unpacked and the packed lengths.
void PutCoverageData(uint8_t* at, const TCoverageData& coverage);

// The options the coverage tools record with it.
struct TCoverageFields {
  uint8_t kind = 0, combine = 0, toolOption = 0, optionFlag = 0;
  uint16_t toolValue = 0;
};

// (13,0) seed fill, (13,1) magic wand, (13,4) magic eraser, (13,16) fill
// text, (13,17) select text, (13,32) colour range: the layer's block size
// and the seed point.
struct SCoveragePacket {
  static constexpr uint32_t kBlock = evp::coverage::kBlock;
  static constexpr PacketLengthRule kLengthRule =
      PacketLengthRule::PlusDWord(kBlock, evp::coverage::kPayloadLength);
  uint16_t layer = 0, mask = 0;
  int32_t blockWidth = 0, blockHeight = 0;
  TPoint seed{};
  TCoverageFields options;
  TCoverageData coverage;
  std::array<uint8_t, kBlock> Block() const;
  std::vector<uint8_t> Encode() const;
  static PacketDecode Decode(std::span<const uint8_t> bytes, SCoveragePacket& out);
};

// (13,2), (13,3), (13,5): the placed forms, with three points.
struct SCoverageExPacket {
  static constexpr uint32_t kBlock = evp::coverage_ex::kBlock;
  static constexpr PacketLengthRule kLengthRule =
      PacketLengthRule::PlusDWord(kBlock, evp::coverage_ex::kPayloadLength);
  uint16_t layer = 0, mask = 0;
  TPoint a{}, b{}, c{};
  std::array<uint8_t, evp::coverage_ex::kKind - evp::coverage_ex::kCY - 4> unused1{};
  TCoverageFields options;
  uint16_t unused2 = 0;
  TCoverageData coverage;
  std::array<uint8_t, kBlock> Block() const;
  std::vector<uint8_t> Encode() const;
  static PacketDecode Decode(std::span<const uint8_t> bytes, SCoverageExPacket& out);
};

}  // namespace kp
