// The codecs of the filter packets without a document: the length table
// for every kind the table knows, byte round trips, and the element rules
// of the extended kinds the player checks.
#include <gtest/gtest.h>

#include "events/packet_codecs_filter.h"
#include "events/tests/codec_rows.h"

namespace kp {
namespace {

using codec_rows::CodecRow;
using codec_rows::PayloadRowOf;
using codec_rows::RowBytes;
using codec_rows::RowOf;

std::vector<CodecRow> FilterRows() {
  std::vector<CodecRow> rows;
  // Every kind the length table takes in each category.
  for (int kind = 0; kind < 256; ++kind) {
    const uint8_t k = uint8_t(kind);
    if (LengthRuleOf(evcat::kFilter0, k).Known()) rows.push_back(RowOf<SFilter0Packet>(evcat::kFilter0, k));
    if (LengthRuleOf(evcat::kFilter8, k).Known()) rows.push_back(RowOf<SFilter8Packet>(evcat::kFilter8, k));
    if (LengthRuleOf(evcat::kFilter16, k).Known()) rows.push_back(RowOf<SFilter16Packet>(evcat::kFilter16, k));
    if (LengthRuleOf(evcat::kFilter24, k).Known()) rows.push_back(RowOf<SFilter24Packet>(evcat::kFilter24, k));
  }
  for (FilterKind kind : {FilterKind::kLighting, FilterKind::kFloor, FilterKind::kCustom,
                          FilterKind::kGradationMap, FilterKind::kLighting2})
    rows.push_back(PayloadRowOf<SFilterExtPacket>(evcat::kFilterExt, CodeByte(kind),
                                                  evp::filter_ext::kPayloadLength, false, 10));
  return rows;
}

TEST(FilterPacketCodecs, AgreeWithTheLengthTableAndTheNames) {
  const std::vector<CodecRow> rows = FilterRows();
  ASSERT_GT(rows.size(), 60u);
  codec_rows::ExpectRowsAgreeWithTheLengthTable(rows);
}

TEST(FilterPacketCodecs, WhatDecodesEncodesBackToTheSameBytes) {
  codec_rows::ExpectRowsRoundTripBytes(FilterRows());
}

// The words come back in order at their offsets, and the extended record's
// payload is a view of the bytes decoded.
TEST(FilterPacketCodecs, WordsAndPayloadRoundTrip) {
  SFilter24Packet words;
  words.layer = 3;
  words.mask = 0xFFFF;
  words.params = {1, 2, 3, 0x80000000u, 0xFFFFFFFFu, 6};
  const auto bytes = words.Encode();
  EXPECT_EQ(GetLE32(bytes.data() + evp::filter::kParams + 12), 0x80000000u);
  SFilter24Packet back;
  ASSERT_EQ(SFilter24Packet::Decode(bytes, back), PacketDecode::kOk);
  EXPECT_EQ(back.params, words.params);
  EXPECT_EQ(back.mask, 0xFFFF);

  const uint8_t map[5] = {9, 8, 7, 6, 5};
  SFilterExtPacket ext;
  ext.elementCount = 1;
  ext.elementSize = 5;
  ext.params[7] = 0xABCDEF01u;
  ext.payload = map;
  const std::vector<uint8_t> extBytes = ext.Encode();
  EXPECT_EQ(GetLE16(extBytes.data() + evp::filter_ext::kPayloadLength), 5);
  EXPECT_EQ(GetLE32(extBytes.data() + SFilterExtPacket::kBlock - 4), 0xABCDEF01u);
  SFilterExtPacket extBack;
  ASSERT_EQ(SFilterExtPacket::Decode(extBytes, extBack), PacketDecode::kOk);
  EXPECT_EQ(extBack.payload.data(), extBytes.data() + SFilterExtPacket::kBlock);
  EXPECT_EQ(extBack.CheckElements(FilterKind::kGradationMap), PacketDecode::kOk);
}

// The element rules the player applies to the extended kinds.
TEST(FilterPacketCodecs, ElementRulesOfTheCheckedKinds) {
  struct Case {
    FilterKind kind;
    uint16_t count, size;
    uint32_t payload;
    PacketDecode expected;
  };
  const Case cases[] = {
      {FilterKind::kLighting, 1, 56, 56, PacketDecode::kOk},
      {FilterKind::kLighting2, 1, 56, 56, PacketDecode::kOk},
      {FilterKind::kLighting, 2, 56, 56, PacketDecode::kBadValue},
      {FilterKind::kLighting2, 1, 55, 56, PacketDecode::kBadValue},
      {FilterKind::kLighting, 1, 56, 57, PacketDecode::kBadValue},
      {FilterKind::kCustom, 1, 108, 108, PacketDecode::kOk},
      {FilterKind::kCustom, 1, 108, 56, PacketDecode::kBadValue},
      {FilterKind::kGradationMap, 1, 7, 7, PacketDecode::kOk},
      {FilterKind::kGradationMap, 0, 7, 7, PacketDecode::kBadValue},
      {FilterKind::kGradationMap, 1, 7, 8, PacketDecode::kBadValue},
      {FilterKind::kFloor, 1, 63, 63, PacketDecode::kOk},
      {FilterKind::kFloor, 1, 62, 63, PacketDecode::kBadValue},
      {FilterKind::kFloor, 1, 63, 64, PacketDecode::kBadValue},
      // Kinds without a rule take what the record gives.
      {FilterKind::kBlur, 9, 3, 1, PacketDecode::kOk},
  };
  for (const Case& c : cases) {
    const RowBytes payload(c.payload, 0);
    SFilterExtPacket p;
    p.elementCount = c.count;
    p.elementSize = c.size;
    p.payload = payload;
    EXPECT_EQ(p.CheckElements(c.kind), c.expected)
        << int(CodeByte(c.kind)) << " " << c.count << "×" << c.size << " in " << c.payload;
  }
}

}  // namespace
}  // namespace kp
