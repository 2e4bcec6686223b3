// The codecs of the layer and link-group packets without a document: the
// length table, byte round trips, fields at their limits and the values
// the player refuses.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "events/packet_codecs_layer.h"
#include "events/tests/codec_rows.h"

namespace kp {
namespace {

using codec_rows::RowBytes;
using codec_rows::DecodeBytes;
using codec_rows::EncodedOf;
using codec_rows::PayloadRowOf;
using codec_rows::CodecRow;
using codec_rows::RowOf;

// In-range sides at two ints, a blend row at one byte.
std::function<void(RowBytes&)> LayerSidesAt(uint32_t width, uint32_t row = ~0u) {
  // Adjusts arbitrary row bytes so that Decode accepts them. The first side is taken from its own
  // low byte and lands in 1 to 200, so a byte of 205 gives 6. The offsets are captured by value
  // because the returned function outlives this call.
  return [width, row](RowBytes& b) {
    PutLEInt(b.data() + width, 1 + int32_t(b[width] % 200));
    // The second side follows four bytes later and sits at the largest value Decode accepts.
    PutLEInt(b.data() + width + 4, 32768);
    // The default ~0u means the packet has no blend row to bring into range. The remainder leaves
    // a byte that is already in range unchanged.
    if (row != ~0u) b[row] %= kMaxPacketBlendRow + 1;
  };
}

// Builds one row per layer and link code, tying the code to the packet type that decodes it. Where
// Decode refuses some values, the row carries a function that puts those fields in range; without
// it the row would test a refusal instead of a round trip. A code added to the format needs a row
// here to be covered by the two tests that use this list.
std::vector<CodecRow> LayerAndLinkRows() {
  namespace il = evp::insert_layer;
  namespace nl = evp::new_layer;
  std::vector<CodecRow> rows = {
      RowOf<SInsertLayerPacket>(evcat::kLayer, CodeByte(LayerCode::kInsert),
                                LayerSidesAt(il::kWidth, il::kBlendRow)),
      PayloadRowOf<SNewLayerPacket>(evcat::kLayer, CodeByte(LayerCode::kNew), nl::kNameLength,
                                    false, 6, LayerSidesAt(nl::kWidth, nl::kBlendRow)),
      PayloadRowOf<SRenameLayerPacket>(evcat::kLayer, CodeByte(LayerCode::kRename),
                                       evp::rename_layer::kNameLength, false, 4),
      RowOf<SOffsetLayerPacket>(evcat::kLayer, CodeByte(LayerCode::kOffset)),
      RowOf<SOffsetLayerPacket>(evcat::kLayer, CodeByte(LayerCode::kOffsetEnlarging)),
      RowOf<SOffsetLayerAndMaskPacket>(evcat::kLayer, CodeByte(LayerCode::kOffsetWithMask)),
      RowOf<SOffsetLayerAndMaskPacket>(evcat::kLayer,
                                       CodeByte(LayerCode::kOffsetWithMaskEnlarging)),
      RowOf<SLayerDitherPacket>(evcat::kLayer, CodeByte(LayerCode::kDither),
                                [](RowBytes& b) { b[2] %= kMaxPacketBlendRow + 1; }),
      RowOf<SMergeDownPacket>(evcat::kLayer, CodeByte(LayerCode::kMergeDown)),
      RowOf<SRotateLayerPacket>(evcat::kLayer, CodeByte(LayerCode::kRotate),
                                [](RowBytes& b) { PutLEFloat(b.data() + 4, -179.25f); }),
      RowOf<SScaleLayerPacket>(evcat::kLayer, CodeByte(LayerCode::kScale),
                               LayerSidesAt(evp::scale_layer::kWidth)),
      PayloadRowOf<SLinkChangePacket>(evcat::kLink, CodeByte(LinkCode::kLink),
                                      evp::link_change::kPayloadLength, true, 6,
                                      [](RowBytes& b) {
                                        // The six payload bytes are two arrays of three one-byte
                                        // levels, so the count is 3, the element size 1 and the
                                        // array count 2. Decode refuses a payload that does not
                                        // match them.
                                        PutLE16(b.data() + 2, 3);
                                        b[6] = 1;
                                        b[7] = 2;
                                      }),
  };
  // Unlink has the same layout as link, so its row is a copy with another code. This must directly
  // follow the list, where the link row stands last. Pushing a vector's own element is allowed
  // even when the vector reallocates.
  rows.push_back(rows.back());
  rows.back().code = CodeByte(LinkCode::kUnlink);
  for (LayerCode code : {LayerCode::kBlendMode, LayerCode::kDensity, LayerCode::kVisible,
                         LayerCode::kProtectAlpha})
    rows.push_back(RowOf<SLayerAttributesPacket>(evcat::kLayer, CodeByte(code), [](RowBytes& b) {
      // Byte 2 is the blend row, the one field of this packet that needs bringing into range.
      b[2] %= kMaxPacketBlendRow + 1;
    }));
  for (LayerCode code :
       {LayerCode::kDelete, LayerCode::kClear, LayerCode::kDuplicate, LayerCode::kMoveTo,
        LayerCode::kBindLower, LayerCode::kTrimToCanvas, LayerCode::kCutSelection,
        LayerCode::kFillAlpha, LayerCode::kInvertAlpha, LayerCode::kFlipHorizontal,
        LayerCode::kFlipVertical, LayerCode::kTurnHalf, LayerCode::kInvertColours,
        LayerCode::kRotateClockwise, LayerCode::kRotateCounterClockwise})
    rows.push_back(RowOf<SLayerValuePacket>(evcat::kLayer, CodeByte(code)));
  for (LayerCode code : {LayerCode::kMaskedFlipHorizontal, LayerCode::kMaskedFlipVertical,
                         LayerCode::kMaskedTurnHalf, LayerCode::kMaskedInvertColours})
    rows.push_back(RowOf<SMaskedTransformPacket>(evcat::kLayer, CodeByte(code)));
  for (LinkCode code : {LinkCode::kDeleteLayer, LinkCode::kMoveTo, LinkCode::kMergeDown,
                        LinkCode::kDeleteGroup, LinkCode::kGroupVisibility})
    rows.push_back(RowOf<SLinkGroupPacket>(evcat::kLink, CodeByte(code)));
  for (LinkCode code : {LinkCode::kOffset, LinkCode::kOffsetWithMask})
    rows.push_back(RowOf<SLinkOffsetPacket>(evcat::kLink, CodeByte(code), [](RowBytes& b) {
      // Decode refuses a count below 1, so the count is made from the first byte plus one, giving
      // 1 to 256.
      PutLEInt(b.data() + evp::link_offset::kValue2, 1 + b[0]);
    }));
  return rows;
}

TEST(LayerPacketCodecs, AgreeWithTheLengthTableAndTheNames) {
  codec_rows::ExpectRowsAgreeWithTheLengthTable(LayerAndLinkRows());
}

// The comparison is on bytes, so a field that decoding dropped or normalised would fail here even
// if nothing reads it.
TEST(LayerPacketCodecs, WhatDecodesEncodesBackToTheSameBytes) {
  codec_rows::ExpectRowsRoundTripBytes(LayerAndLinkRows());
}

// The fields the recorder writes come back, at their limits, and the
// payload views point into the bytes decoded (no copy).
TEST(LayerPacketCodecs, FieldsAndPayloadViewsRoundTrip) {
  // The packet holds a view of this array, so the array must outlive the packet. Its size counts
  // the two trailing zeros, making the length field 4.
  const uint8_t name[] = {'A', 'b', 0, 0};
  SNewLayerPacket layer;
  layer.position = 0xFFFF;
  layer.width = 32768;
  layer.height = 1;
  layer.blendRow = kMaxPacketBlendRow;
  layer.density = 255;
  layer.flags = evp::insert_layer::kVisible | evp::insert_layer::kProtected;
  layer.fillColour = 0xFFFFFFFFu;
  layer.name = name;
  const RowBytes bytes = EncodedOf(layer);
  ASSERT_EQ(bytes.size(), SNewLayerPacket::kBlock + sizeof name);
  EXPECT_EQ(GetLE16(bytes.data() + evp::new_layer::kNameLength), sizeof name);
  SNewLayerPacket back;
  ASSERT_EQ(SNewLayerPacket::Decode(bytes, back), PacketDecode::kOk);
  EXPECT_EQ(back.width, 32768);
  EXPECT_EQ(back.blendRow, kMaxPacketBlendRow);
  EXPECT_EQ(back.fillColour, 0xFFFFFFFFu);
  // The name points just past the fixed block inside bytes, which is why the encoded bytes are
  // kept in a variable: decoding a temporary would leave the view dangling.
  EXPECT_EQ(back.name.data(), bytes.data() + SNewLayerPacket::kBlock);
  EXPECT_EQ(back.name.size(), sizeof name);

  const uint8_t levels[] = {0, 1, 2, 3, 4, 5};
  SLinkChangePacket link;
  link.layer = 7;
  // The levels are one array of twice the count: the first three are the levels before the change,
  // the last three those after. Element size and array count keep their defaults, which Decode
  // accepts.
  link.count = 3;
  link.levels = levels;
  const RowBytes linkBytes = EncodedOf(link);
  SLinkChangePacket linkBack;
  ASSERT_EQ(SLinkChangePacket::Decode(linkBytes, linkBack), PacketDecode::kOk);
  EXPECT_EQ(RowBytes(linkBack.LevelsBefore().begin(), linkBack.LevelsBefore().end()),
            (RowBytes{0, 1, 2}));
  EXPECT_EQ(RowBytes(linkBack.LevelsAfter().begin(), linkBack.LevelsAfter().end()), (RowBytes{3, 4, 5}));
  // An empty link change (no layers) is a block alone.
  SLinkChangePacket none;
  EXPECT_EQ(DecodeBytes<SLinkChangePacket>(EncodedOf(none)), PacketDecode::kOk);

  // Negative zero compares equal to zero, so only signbit can tell whether the sign survived.
  // Decoding a temporary works here because this packet holds no view.
  SRotateLayerPacket rotate{3, 0, -0.0f, 0xDEADBEEFu};
  SRotateLayerPacket rotateBack;
  ASSERT_EQ(SRotateLayerPacket::Decode(EncodedOf(rotate), rotateBack), PacketDecode::kOk);
  EXPECT_TRUE(std::signbit(rotateBack.angle));
  EXPECT_EQ(rotateBack.unused, 0xDEADBEEFu);

  SLinkOffsetPacket offset{1, 0xFFFF, INT32_MIN, INT32_MAX, 5, INT32_MAX};
  // Pins the layout itself, which a round trip cannot: two 16-bit fields and four 32-bit ones, low
  // byte first, 20 bytes in all. INT32_MIN, 0x80000000, therefore ends in 0x80.
  EXPECT_EQ(EncodedOf(offset),
            (RowBytes{1, 0, 0xFF, 0xFF, 0, 0, 0, 0x80, 0xFF, 0xFF, 0xFF, 0x7F, 5, 0, 0, 0, 0xFF, 0xFF,
                   0xFF, 0x7F}));
}

// Each value the player refuses is refused by Decode, with its reason.
TEST(LayerPacketCodecs, RefusedValues) {
  constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
  constexpr float kInf = std::numeric_limits<float>::infinity();
  const uint8_t name[] = {'x', 0};
  struct Case {
    const char* what;
    RowBytes bytes;
    // The rows cover different packet types, so each brings its own decoder behind one common
    // signature.
    std::function<PacketDecode(const RowBytes&)> decode;
    PacketDecode expected;
  };
  // Encode writes out-of-range values as they are, so these helpers can produce bytes that Decode
  // has to refuse.
  const auto insert = [](int32_t w, int32_t h, uint8_t row) {
    SInsertLayerPacket p;
    p.width = w;
    p.height = h;
    p.blendRow = row;
    return EncodedOf(p);
  };
  const auto newLayer = [&](int32_t w, int32_t h, uint8_t row) {
    SNewLayerPacket p;
    p.width = w;
    p.height = h;
    p.blendRow = row;
    p.name = name;
    return EncodedOf(p);
  };
  const auto linkChange = [](uint8_t elementSize, uint8_t arrays, uint16_t count,
                             uint32_t payload) {
    SLinkChangePacket p;
    p.count = count;
    p.elementSize = elementSize;
    p.arrayCount = arrays;
    // Encoded without levels, this is the fixed block alone. The payload and its length are then
    // added by hand, so they can disagree with the count, which Encode would have no reason to
    // produce.
    RowBytes b = EncodedOf(p);
    b.resize(b.size() + payload, 1);
    PutLE32(b.data() + evp::link_change::kPayloadLength, payload);
    return b;
  };
  RowBytes renameCut = EncodedOf(SRenameLayerPacket{1, name});
  // The name has two bytes but the length now claims four. The record is too short for its own
  // length field, so the reason is kBadSize, not kBadValue.
  PutLE16(renameCut.data() + evp::rename_layer::kNameLength, 4);
  SLayerDitherPacket dither;
  // 22 is the first blend row past the limit; the "at the limits" row below shows that 21 is still
  // accepted.
  dither.attributes.blendRow = 22;
  // Each refused row is wrong in one respect, so its status can be put down to that. The row with
  // one array still has the two payload bytes that a count of 1 calls for, leaving only the array
  // count at fault; the odd payload has three bytes where two are due.
  const Case cases[] = {
      {"insert width 0", insert(0, 10, 3), DecodeBytes<SInsertLayerPacket>, PacketDecode::kBadValue},
      {"insert height 32769", insert(10, 32769, 3), DecodeBytes<SInsertLayerPacket>, PacketDecode::kBadValue},
      {"insert blend row 22", insert(10, 10, 22), DecodeBytes<SInsertLayerPacket>, PacketDecode::kBadValue},
      {"insert at the limits", insert(32768, 1, 21), DecodeBytes<SInsertLayerPacket>, PacketDecode::kOk},
      {"new layer width -1", newLayer(-1, 10, 3), DecodeBytes<SNewLayerPacket>, PacketDecode::kBadValue},
      {"new layer blend row 255", newLayer(10, 10, 255), DecodeBytes<SNewLayerPacket>, PacketDecode::kBadValue},
      {"rename past its bytes", renameCut, DecodeBytes<SRenameLayerPacket>, PacketDecode::kBadSize},
      {"attributes blend row 22", EncodedOf(SLayerAttributesPacket{0, 22, 0, 0}), DecodeBytes<SLayerAttributesPacket>, PacketDecode::kBadValue},
      {"dither blend row 22", EncodedOf(dither), DecodeBytes<SLayerDitherPacket>, PacketDecode::kBadValue},
      {"rotate NaN", EncodedOf(SRotateLayerPacket{0, 0, kNaN, 0}), DecodeBytes<SRotateLayerPacket>, PacketDecode::kBadValue},
      {"rotate -inf", EncodedOf(SRotateLayerPacket{0, 0, -kInf, 0}), DecodeBytes<SRotateLayerPacket>, PacketDecode::kBadValue},
      {"scale width 0", EncodedOf(SScaleLayerPacket{0, 0, 0, 5}), DecodeBytes<SScaleLayerPacket>, PacketDecode::kBadValue},
      {"scale height INT32_MIN", EncodedOf(SScaleLayerPacket{0, 0, 5, INT32_MIN}), DecodeBytes<SScaleLayerPacket>, PacketDecode::kBadValue},
      {"link offset count 0", EncodedOf(SLinkOffsetPacket{0, 0, 0, 0, 0, 0}), DecodeBytes<SLinkOffsetPacket>, PacketDecode::kBadValue},
      {"link offset count -1", EncodedOf(SLinkOffsetPacket{0, 0, 0, 0, 0, -1}), DecodeBytes<SLinkOffsetPacket>, PacketDecode::kBadValue},
      {"link element size 2", linkChange(2, 2, 1, 2), DecodeBytes<SLinkChangePacket>, PacketDecode::kBadValue},
      {"link one array", linkChange(1, 1, 1, 2), DecodeBytes<SLinkChangePacket>, PacketDecode::kBadValue},
      {"link payload not twice the count", linkChange(1, 2, 2, 2), DecodeBytes<SLinkChangePacket>, PacketDecode::kBadValue},
      {"link odd payload", linkChange(1, 2, 1, 3), DecodeBytes<SLinkChangePacket>, PacketDecode::kBadValue},
  };
  for (const Case& c : cases) EXPECT_EQ(c.decode(c.bytes), c.expected) << c.what;
}

}  // namespace
}  // namespace kp
