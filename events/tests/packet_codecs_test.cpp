// The packet codecs without a document: every kind encodes, decodes and
// encodes back to the same bytes over a table of values (the limits among
// them), and Decode refuses what the player refuses. The codecs, the
// length table and the event names are checked against one another.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "events/event_names.h"
#include "events/packet_codecs.h"

namespace kp {
namespace {

using CodecBytes = std::vector<uint8_t>;

// One packet kind with a codec: its pair, its fixed block and a round trip
// of its bytes (decode, then encode what decoded).
struct CodecKind {
  uint8_t category, code;
  uint32_t block;
  std::function<PacketDecode(const CodecBytes&, CodecBytes&)> roundTrip;
};

template <class Packet>
CodecKind CodecOf(uint8_t category, uint8_t code) {
  return {category, code, Packet::kBlock, [](const CodecBytes& in, CodecBytes& out) {
            Packet p;
            const PacketDecode result = Packet::Decode(in, p);
            if (result == PacketDecode::kOk) {
              const auto encoded = p.Encode();
              out.assign(encoded.begin(), encoded.end());
            }
            return result;
          }};
}

std::vector<CodecKind> AllCodecKinds() {
  std::vector<CodecKind> kinds = {
      CodecOf<SNewCanvasSimplePacket>(evcat::kImage, CodeByte(ImageCode::kNewCanvasSimple)),
      CodecOf<SNewCanvasPacket>(evcat::kImage, CodeByte(ImageCode::kNewCanvas)),
      CodecOf<SImageBackgroundPacket>(evcat::kImage, CodeByte(ImageCode::kBackgroundColour)),
      CodecOf<SCanvasSizePacket>(evcat::kImage, CodeByte(ImageCode::kCanvasSize)),
      CodecOf<SResolutionPacket>(evcat::kImage, CodeByte(ImageCode::kResampleSampled)),
      CodecOf<SResolutionPacket>(evcat::kImage, CodeByte(ImageCode::kResample)),
      CodecOf<STrimImagePacket>(evcat::kImage, CodeByte(ImageCode::kTrim)),
      CodecOf<SMergeVisiblePacket>(evcat::kImage, CodeByte(ImageCode::kMergeVisible)),
  };
  for (ImageCode code : {ImageCode::kShowAllLayers, ImageCode::kShowOnlyLayer,
                         ImageCode::kInvertVisibility})
    kinds.push_back(CodecOf<SVisibilityPacket>(evcat::kImage, CodeByte(code)));
  for (ImageCode code :
       {ImageCode::kRotateClockwise, ImageCode::kRotateCounterClockwise,
        ImageCode::kMergeVisibleSimple, ImageCode::kVisibleFlipHorizontal,
        ImageCode::kVisibleFlipVertical, ImageCode::kVisibleTurnHalf,
        ImageCode::kVisibleInvertColours, ImageCode::kFlipHorizontal, ImageCode::kFlipVertical,
        ImageCode::kTurnHalf, ImageCode::kInvertColours, ImageCode::kRecordingStart,
        ImageCode::kRecordingEnd})
    kinds.push_back(CodecOf<SEmptyPacket>(evcat::kImage, CodeByte(code)));
  return kinds;
}

template <class Packet>
CodecBytes EncodedBytes(const Packet& p) {
  const auto b = p.Encode();
  return CodecBytes(b.begin(), b.end());
}

template <class Packet>
PacketDecode DecodeOf(const CodecBytes& bytes) {
  Packet p;
  return Packet::Decode(bytes, p);
}

// Every kind with a codec has a name and a fixed length equal to the block
// its codec writes; the block decodes from zero bytes of that length only.
TEST(PacketCodecs, AgreeWithTheLengthTableAndTheNames) {
  for (const CodecKind& k : AllCodecKinds()) {
    SCOPED_TRACE(std::to_string(k.category) + "," + std::to_string(k.code));
    EXPECT_FALSE(EventName(k.category, k.code).empty());
    const PacketLengthRule rule = LengthRuleOf(k.category, k.code);
    ASSERT_EQ(rule.kind, PacketLengthRule::kFixed);
    EXPECT_EQ(rule.base, k.block);
    // CodecBytes of another length are refused with kBadSize.
    CodecBytes out;
    EXPECT_EQ(k.roundTrip(CodecBytes(k.block + 1, 0), out), PacketDecode::kBadSize);
    if (k.block > 0) EXPECT_EQ(k.roundTrip(CodecBytes(k.block - 1, 0), out), PacketDecode::kBadSize);
  }
  // The fixed blocks are the layouts' sizes.
  static_assert(SNewCanvasSimplePacket::kBlock == 16 && SNewCanvasPacket::kBlock == 28);
  static_assert(SCanvasSizePacket::kBlock == 10 && SResolutionPacket::kBlock == 10);
  static_assert(STrimImagePacket::kBlock == 18 && SMergeVisiblePacket::kBlock == 12);
  static_assert(SVisibilityPacket::kBlock == 4 && SImageBackgroundPacket::kBlock == 4);
}

// Arbitrary bytes that decode encode back to themselves, for every kind:
// no field is lost or moved.
TEST(PacketCodecs, WhatDecodesEncodesBackToTheSameBytes) {
  for (const CodecKind& k : AllCodecKinds()) {
    SCOPED_TRACE(std::to_string(k.category) + "," + std::to_string(k.code));
    for (uint32_t seed : {1u, 0x9E3779B9u, 0xFFFFFFFFu}) {
      CodecBytes in(k.block);
      uint32_t x = seed;
      for (uint8_t& b : in) {
        x = x * 1103515245u + 12345u;
        b = static_cast<uint8_t>(x >> 24);
      }
      // Sides inside the range, so that the sized kinds decode.
      if (k.block >= 16 && (k.code == CodeByte(ImageCode::kNewCanvasSimple) ||
                            k.code == CodeByte(ImageCode::kNewCanvas)))
        for (uint32_t at : {0u, 4u, 8u, 12u}) PutLEInt(in.data() + at, int32_t(x % 32768) + 1);
      if (k.code == CodeByte(ImageCode::kCanvasSize) || k.code == CodeByte(ImageCode::kResample) ||
          k.code == CodeByte(ImageCode::kResampleSampled)) {
        PutLEInt(in.data() + 2, 1);
        PutLEInt(in.data() + 6, 32768);
      }
      if (k.code == CodeByte(ImageCode::kTrim)) {
        PutLEInt(in.data() + 10, 32768);
        PutLEInt(in.data() + 14, 1);
      }
      CodecBytes out;
      ASSERT_EQ(k.roundTrip(in, out), PacketDecode::kOk);
      EXPECT_EQ(out, in);
    }
  }
}

// The values the recorder writes come back as fields, at the limits too.
TEST(PacketCodecs, FieldsRoundTripAtTheirLimits) {
  SNewCanvasPacket canvas;
  canvas.canvasWidth = 32768;
  canvas.canvasHeight = 1;
  canvas.layerWidth = 1;
  canvas.layerHeight = 32768;
  canvas.resolution = -7;
  canvas.hasBackground = 0xFF;
  canvas.opaqueLayer = 0;
  SNewCanvasPacket back;
  ASSERT_EQ(SNewCanvasPacket::Decode(EncodedBytes(canvas), back), PacketDecode::kOk);
  EXPECT_EQ(back.canvasWidth, 32768);
  EXPECT_EQ(back.layerHeight, 32768);
  EXPECT_EQ(back.resolution, -7);
  EXPECT_EQ(back.hasBackground, 0xFF);
  EXPECT_EQ(back.opaqueLayer, 0);
  EXPECT_EQ(EncodedBytes(back), EncodedBytes(canvas));

  SMergeVisiblePacket merge;
  merge.value1 = 0xFFFF;
  merge.kind = 3;
  merge.flags = 0x80;
  merge.value = 0xFFFFFFFFu;
  const CodecBytes mergeBytes = EncodedBytes(merge);
  EXPECT_EQ(mergeBytes, (CodecBytes{0xFF, 0xFF, 0, 0, 3, 0x80, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}));

  STrimImagePacket trim;
  trim.layer = 2;
  trim.x = -5;
  trim.y = 7;
  trim.width = 10;
  trim.height = 20;
  STrimImagePacket trimBack;
  ASSERT_EQ(STrimImagePacket::Decode(EncodedBytes(trim), trimBack), PacketDecode::kOk);
  EXPECT_EQ(trimBack.x, -5);
  EXPECT_EQ(trimBack.height, 20);
}

// The sides the player refuses are refused by Decode: below 1 and above
// 32768, for each side a kind carries.
TEST(PacketCodecs, SidesOutsideTheRangeAreRefused) {
  for (int32_t bad : {0, -1, 32769, INT32_MIN, INT32_MAX}) {
    SCOPED_TRACE(bad);
    for (int field = 0; field < 4; ++field) {
      SNewCanvasPacket canvas;
      canvas.canvasWidth = canvas.canvasHeight = canvas.layerWidth = canvas.layerHeight = 100;
      int32_t* sides[] = {&canvas.canvasWidth, &canvas.canvasHeight, &canvas.layerWidth,
                          &canvas.layerHeight};
      *sides[field] = bad;
      EXPECT_EQ(DecodeOf<SNewCanvasPacket>(EncodedBytes(canvas)), PacketDecode::kBadValue);
      SNewCanvasSimplePacket simple;
      simple.canvasWidth = simple.canvasHeight = simple.layerWidth = simple.layerHeight = 100;
      int32_t* simpleSides[] = {&simple.canvasWidth, &simple.canvasHeight, &simple.layerWidth,
                                &simple.layerHeight};
      *simpleSides[field] = bad;
      EXPECT_EQ(DecodeOf<SNewCanvasSimplePacket>(EncodedBytes(simple)), PacketDecode::kBadValue);
    }
    SCanvasSizePacket size;
    size.width = bad;
    size.height = 10;
    EXPECT_EQ(DecodeOf<SCanvasSizePacket>(EncodedBytes(size)), PacketDecode::kBadValue);
    SResolutionPacket resolution;
    resolution.width = 10;
    resolution.height = bad;
    EXPECT_EQ(DecodeOf<SResolutionPacket>(EncodedBytes(resolution)), PacketDecode::kBadValue);
    STrimImagePacket trim;
    trim.width = 10;
    trim.height = bad;
    EXPECT_EQ(DecodeOf<STrimImagePacket>(EncodedBytes(trim)), PacketDecode::kBadValue);
  }
  // A trim's origin may lie anywhere: only its size is checked.
  STrimImagePacket trim;
  trim.x = INT32_MIN;
  trim.y = -1;
  trim.width = trim.height = 1;
  EXPECT_EQ(DecodeOf<STrimImagePacket>(EncodedBytes(trim)), PacketDecode::kOk);
}

}  // namespace
}  // namespace kp
