// The codecs of the image and coverage packets without a document: the
// length table, byte round trips (the pad byte too), the payload views and
// the sizes and lengths the player refuses.
#include <gtest/gtest.h>

#include "events/packet_codecs_pixels.h"
#include "events/tests/codec_rows.h"

namespace kp {
namespace {

using codec_rows::CodecRow;
using codec_rows::DecodeBytes;
using codec_rows::EncodedOf;
using codec_rows::PayloadRowOf;
using codec_rows::RowBytes;

// A 3 × 2 picture with attributes and a name of `nameLength` bytes: the
// sizes, flag and lengths the packet's fields must agree on.
void MakeImageValid(RowBytes& b, uint16_t nameLength) {
  namespace id = evp::image_data;
  PutLEInt(b.data() + id::kWidth, 3);
  PutLEInt(b.data() + id::kHeight, 2);
  b[id::kBitsPerPixel] = 32;
  b[id::kHasAttributes] = 1;
  PutLE16(b.data() + id::kNameLength, nameLength);
  PutLE32(b.data() + id::kPixelBytes, 24);
  PutLE32(b.data() + id::kPayloadLength, id::kAttributeSize + nameLength + 24);
}

// A coverage of 4 × 3 with `packed` bytes of a payload of the bytes there are.
std::function<void(RowBytes&)> CoverageValidAt(uint32_t rectOffset, uint32_t block) {
  return [rectOffset, block](RowBytes& b) {
    PutLEInt(b.data() + rectOffset + 8, 4);
    PutLEInt(b.data() + rectOffset + 12, 3);
    PutLE32(b.data() + rectOffset + 20, 12);
    PutLE32(b.data() + rectOffset + 24, uint32_t(b.size() - block) - 1);
  };
}

std::vector<CodecRow> PixelsAndCoverageRows() {
  std::vector<CodecRow> rows;
  for (PixelsCode code : {PixelsCode::kPaste, PixelsCode::kPasteAsNewLayer, PixelsCode::kOpen}) {
    // The image's length field is a sum of its parts: the row's length
    // rule is checked, the seeded bytes are made whole below.
    CodecRow row = PayloadRowOf<SImagePacket>(evcat::kPixels, CodeByte(code),
                                              evp::image_data::kPayloadLength, true,
                                              evp::image_data::kAttributeSize + 4 + 24);
    row.makeValid = [](RowBytes& b) { MakeImageValid(b, 4); };
    rows.push_back(row);
  }
  for (CoverageCode code : {CoverageCode::kSeedFill, CoverageCode::kMagicWand,
                            CoverageCode::kMagicEraser, CoverageCode::kFillText,
                            CoverageCode::kSelectText, CoverageCode::kColourRange})
    rows.push_back(PayloadRowOf<SCoveragePacket>(
        evcat::kCoverage, CodeByte(code), evp::coverage::kPayloadLength, true, 10,
        CoverageValidAt(evp::coverage::kLeft, SCoveragePacket::kBlock)));
  for (CoverageCode code : {CoverageCode::kSeedFillPlaced, CoverageCode::kMagicWandPlaced,
                            CoverageCode::kMagicEraserPlaced})
    rows.push_back(PayloadRowOf<SCoverageExPacket>(
        evcat::kCoverage, CodeByte(code), evp::coverage_ex::kPayloadLength, true, 10,
        CoverageValidAt(evp::coverage_ex::kLeft, SCoverageExPacket::kBlock)));
  return rows;
}

TEST(PixelPacketCodecs, AgreeWithTheLengthTableAndTheNames) {
  codec_rows::ExpectRowsAgreeWithTheLengthTable(PixelsAndCoverageRows());
}

TEST(PixelPacketCodecs, WhatDecodesEncodesBackToTheSameBytes) {
  codec_rows::ExpectRowsRoundTripBytes(PixelsAndCoverageRows());
}

// The attribute record, the name and the pixels are views into the bytes
// decoded, each where the recorder put it; an odd payload keeps its pad
// byte.
TEST(PixelPacketCodecs, ImagePartsAreViewsOfThePayload) {
  namespace id = evp::image_data;
  for (uint16_t nameLength : {0, 3, 4}) {
    SCOPED_TRACE(nameLength);
    const uint32_t payload = id::kAttributeSize + nameLength + 24;
    RowBytes bytes = codec_rows::Seeded(id::kBlock + EvenLength(payload), nameLength + 11u);
    MakeImageValid(bytes, nameLength);
    SImagePacket p;
    ASSERT_EQ(SImagePacket::Decode(bytes, p), PacketDecode::kOk);
    const uint8_t* start = bytes.data() + id::kBlock;
    EXPECT_EQ(p.attributes.data(), start);
    EXPECT_EQ(p.attributes.size(), id::kAttributeSize);
    EXPECT_EQ(p.name.data(), start + id::kAttributeSize);
    EXPECT_EQ(p.name.size(), nameLength);
    EXPECT_EQ(p.pixels.data(), start + id::kAttributeSize + nameLength);
    EXPECT_EQ(p.pixels.size(), 24u);
    EXPECT_EQ(EncodedOf(p), bytes);
  }
  // Without attributes the name opens the payload.
  const uint8_t name[] = {'a', 0};
  const uint8_t pixels[4] = {1, 2, 3, 4};
  SImagePacket one;
  one.width = one.height = 1;
  one.pixelBytes = 4;
  one.name = name;
  one.pixels = pixels;
  const RowBytes oneBytes = EncodedOf(one);
  EXPECT_EQ(GetLE32(oneBytes.data() + id::kPayloadLength), 6u);
  SImagePacket back;
  ASSERT_EQ(SImagePacket::Decode(oneBytes, back), PacketDecode::kOk);
  EXPECT_TRUE(back.attributes.empty());
  EXPECT_EQ(back.pixels[3], 4);
}

// Each image or coverage packet the player refuses is refused by Decode.
TEST(PixelPacketCodecs, RefusedImagesAndCoverage) {
  namespace id = evp::image_data;
  const auto image = [](auto change) {
    RowBytes b(id::kBlock + id::kAttributeSize + 4 + 24, 0);
    MakeImageValid(b, 4);
    change(b);
    return b;
  };
  const auto coverage = [](auto change) {
    RowBytes b(SCoveragePacket::kBlock + 10, 0);
    PutLE32(b.data() + evp::coverage::kPayloadLength, 10);
    CoverageValidAt(evp::coverage::kLeft, SCoveragePacket::kBlock)(b);
    change(b);
    return b;
  };
  struct Case {
    const char* what;
    RowBytes bytes;
    std::function<PacketDecode(const RowBytes&)> decode;
    PacketDecode expected;
  };
  const Case cases[] = {
      {"image flag 2", image([](RowBytes& b) { b[id::kHasAttributes] = 2; }), DecodeBytes<SImagePacket>, PacketDecode::kBadValue},
      {"image 24 bits", image([](RowBytes& b) { b[id::kBitsPerPixel] = 24; }), DecodeBytes<SImagePacket>, PacketDecode::kBadValue},
      {"image width 0", image([](RowBytes& b) { PutLEInt(b.data() + id::kWidth, 0); }), DecodeBytes<SImagePacket>, PacketDecode::kBadValue},
      {"image height 32769", image([](RowBytes& b) { PutLEInt(b.data() + id::kHeight, 32769); }), DecodeBytes<SImagePacket>, PacketDecode::kBadValue},
      {"image pixel bytes short", image([](RowBytes& b) { PutLE32(b.data() + id::kPixelBytes, 20); }), DecodeBytes<SImagePacket>, PacketDecode::kBadValue},
      // 32768 × 32768 × 4 wraps a dword to 0: the sum is taken wide.
      {"image pixels wrapping a dword", image([](RowBytes& b) {
         PutLEInt(b.data() + id::kWidth, 32768);
         PutLEInt(b.data() + id::kHeight, 32768);
         PutLE32(b.data() + id::kPixelBytes, 0);
       }), DecodeBytes<SImagePacket>, PacketDecode::kBadValue},
      {"image payload without the attributes", image([](RowBytes& b) { b[id::kHasAttributes] = 0; }), DecodeBytes<SImagePacket>, PacketDecode::kBadSize},
      {"image name longer than the payload", image([](RowBytes& b) { PutLE16(b.data() + id::kNameLength, 6); }), DecodeBytes<SImagePacket>, PacketDecode::kBadSize},
      {"image payload past the bytes", image([](RowBytes& b) { PutLE32(b.data() + id::kPayloadLength, 0xFFFFFFFFu); }), DecodeBytes<SImagePacket>, PacketDecode::kBadSize},
      {"coverage packed past the payload", coverage([](RowBytes& b) { PutLE32(b.data() + evp::coverage::kPackedLength, 11); }), DecodeBytes<SCoveragePacket>, PacketDecode::kBadSize},
      {"coverage packed the whole payload", coverage([](RowBytes& b) { PutLE32(b.data() + evp::coverage::kPackedLength, 10); }), DecodeBytes<SCoveragePacket>, PacketDecode::kOk},
      {"coverage width 0", coverage([](RowBytes& b) { PutLEInt(b.data() + evp::coverage::kWidth, 0); }), DecodeBytes<SCoveragePacket>, PacketDecode::kBadValue},
      {"coverage unpacked not the area", coverage([](RowBytes& b) { PutLE32(b.data() + evp::coverage::kUnpacked, 13); }), DecodeBytes<SCoveragePacket>, PacketDecode::kBadValue},
      {"coverage payload field past the bytes", coverage([](RowBytes& b) { PutLE32(b.data() + evp::coverage::kPayloadLength, 0xFFFFFFF0u); }), DecodeBytes<SCoveragePacket>, PacketDecode::kBadSize},
  };
  for (const Case& c : cases) EXPECT_EQ(c.decode(c.bytes), c.expected) << c.what;
}

}  // namespace
}  // namespace kp
