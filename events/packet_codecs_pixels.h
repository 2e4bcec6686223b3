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
  uint16_t NameLength() const { return static_cast<uint16_t>(name.size()); }
  static constexpr auto Fields() {
    namespace id = evp::image_data;
    using S = SImagePacket;
    return PacketFields<Field<LE16, id::kLayer, &S::layer>, Field<LEInt, id::kWidth, &S::width>,
                        Field<LEInt, id::kHeight, &S::height>,
                        Field<LE8, id::kBitsPerPixel, &S::bitsPerPixel>,
                        Field<LE8, id::kHasAttributes, &S::hasAttributes>,
                        Field<LE32, id::kPayloadLength, &S::PayloadLength>,
                        Field<LE16, id::kNameLength, &S::NameLength>,
                        Field<LE32, id::kPixelBytes, &S::pixelBytes>>{};
  }
  // The block; the recorder writes the attributes, name and rows after it.
  std::array<uint8_t, kBlock> Block() const { return EncodeFields(*this); }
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
  uint32_t PayloadLength() const { return static_cast<uint32_t>(payload.size()); }
};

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
  static constexpr auto Fields() {
    namespace cv = evp::coverage;
    using S = SCoveragePacket;
    using O = TCoverageFields;
    using C = TCoverageData;
    return PacketFields<Field<LE16, cv::kLayer, &S::layer>, Field<LE16, cv::kMask, &S::mask>,
                        Field<LEInt, cv::kBlockWidth, &S::blockWidth>,
                        Field<LEInt, cv::kBlockHeight, &S::blockHeight>,
                        Field<LEInt, cv::kSeedX, &S::seed, &TPoint::x>,
                        Field<LEInt, cv::kSeedY, &S::seed, &TPoint::y>,
                        Field<LE8, cv::kKind, &S::options, &O::kind>,
                        Field<LE8, cv::kCombine, &S::options, &O::combine>,
                        Field<LE8, cv::kToolOption, &S::options, &O::toolOption>,
                        Field<LE8, cv::kOptionFlag, &S::options, &O::optionFlag>,
                        Field<LE16, cv::kToolValue, &S::options, &O::toolValue>,
                        Field<LEInt, cv::kLeft, &S::coverage, &C::left>,
                        Field<LEInt, cv::kTop, &S::coverage, &C::top>,
                        Field<LEInt, cv::kWidth, &S::coverage, &C::width>,
                        Field<LEInt, cv::kHeight, &S::coverage, &C::height>,
                        Field<LE32, cv::kPayloadLength, &S::coverage, &C::PayloadLength>,
                        Field<LE32, cv::kUnpacked, &S::coverage, &C::unpacked>,
                        Field<LE32, cv::kPackedLength, &S::coverage, &C::packed>>{};
  }
  std::array<uint8_t, kBlock> Block() const { return EncodeFields(*this); }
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
  static constexpr auto Fields() {
    namespace cx = evp::coverage_ex;
    using S = SCoverageExPacket;
    using O = TCoverageFields;
    using C = TCoverageData;
    return PacketFields<Field<LE16, cx::kLayer, &S::layer>, Field<LE16, cx::kMask, &S::mask>,
                        Field<LEInt, cx::kAX, &S::a, &TPoint::x>,
                        Field<LEInt, cx::kAY, &S::a, &TPoint::y>,
                        Field<LEInt, cx::kBX, &S::b, &TPoint::x>,
                        Field<LEInt, cx::kBY, &S::b, &TPoint::y>,
                        Field<LEInt, cx::kCX, &S::c, &TPoint::x>,
                        Field<LEInt, cx::kCY, &S::c, &TPoint::y>,
                        Field<Raw, cx::kCY + 4, &S::unused1>,
                        Field<LE8, cx::kKind, &S::options, &O::kind>,
                        Field<LE8, cx::kCombine, &S::options, &O::combine>,
                        Field<LE8, cx::kToolOption, &S::options, &O::toolOption>,
                        Field<LE8, cx::kOptionFlag, &S::options, &O::optionFlag>,
                        Field<LE16, cx::kToolValue, &S::options, &O::toolValue>,
                        Field<LE16, cx::kToolValue + 2, &S::unused2>,
                        Field<LEInt, cx::kLeft, &S::coverage, &C::left>,
                        Field<LEInt, cx::kTop, &S::coverage, &C::top>,
                        Field<LEInt, cx::kWidth, &S::coverage, &C::width>,
                        Field<LEInt, cx::kHeight, &S::coverage, &C::height>,
                        Field<LE32, cx::kPayloadLength, &S::coverage, &C::PayloadLength>,
                        Field<LE32, cx::kUnpacked, &S::coverage, &C::unpacked>,
                        Field<LE32, cx::kPackedLength, &S::coverage, &C::packed>>{};
  }
  std::array<uint8_t, kBlock> Block() const { return EncodeFields(*this); }
  std::vector<uint8_t> Encode() const;
  static PacketDecode Decode(std::span<const uint8_t> bytes, SCoverageExPacket& out);
};

}  // namespace kp
