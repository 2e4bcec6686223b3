// Rows of the codec tables: one packet kind with its pair, its fixed
// block, where its payload length lies (for the kinds with a payload), a
// round trip of its bytes and how to make seeded bytes decodable.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "events/event_names.h"
#include "events/packet_codecs.h"
#include "testing/events/packet_samples.h"

namespace kp::codec_rows {

using RowBytes = std::vector<uint8_t>;

struct CodecRow {
  uint8_t category = 0, code = 0;
  uint32_t block = 0;
  // Offset of the payload length field; -1 for a fixed block.
  int lengthField = -1;
  bool dwordLength = false;
  uint16_t multiplier = 1;  // payload bytes per unit of the length field
  // Payload bytes of the seeded round trip.
  uint32_t samplePayload = 0;
  std::function<PacketDecode(const RowBytes&, RowBytes&)> roundTrip;
  // Puts values the codec takes into seeded bytes (the length field too).
  std::function<void(RowBytes&)> makeValid;
};

template <class Packet>
CodecRow RowOf(uint8_t category, uint8_t code, std::function<void(RowBytes&)> makeValid = {}) {
  CodecRow row;
  row.category = category;
  row.code = code;
  row.block = Packet::kBlock;
  row.roundTrip = [](const RowBytes& in, RowBytes& out) {
    Packet p;
    const PacketDecode result = Packet::Decode(in, p);
    if (result == PacketDecode::kOk) {
      const auto encoded = p.Encode();
      out.assign(encoded.begin(), encoded.end());
    }
    return result;
  };
  row.makeValid = std::move(makeValid);
  return row;
}

// A row of a kind whose payload length is a word (or dword) of the block.
template <class Packet>
CodecRow PayloadRowOf(uint8_t category, uint8_t code, uint32_t lengthField, bool dword,
                      uint32_t samplePayload, std::function<void(RowBytes&)> makeValid = {},
                      uint16_t multiplier = 1) {
  CodecRow row = RowOf<Packet>(category, code);
  row.lengthField = int(lengthField);
  row.dwordLength = dword;
  row.samplePayload = samplePayload;
  row.multiplier = multiplier;
  row.makeValid = [lengthField, dword, makeValid, multiplier](RowBytes& b) {
    const uint32_t payload = (uint32_t(b.size()) - Packet::kBlock) / multiplier;
    if (dword)
      PutLE32(b.data() + lengthField, payload);
    else
      PutLE16(b.data() + lengthField, uint16_t(payload));
    if (makeValid) makeValid(b);
  };
  return row;
}

inline std::string RowName(const CodecRow& r) {
  return std::to_string(r.category) + "," + std::to_string(r.code);
}

using kp::testing::Seeded;

// Every row has an event name and the length rule its codec reads: a fixed
// rule of its block, or the block plus the length field it names; bytes of
// another length are refused as kBadSize.
inline void ExpectRowsAgreeWithTheLengthTable(const std::vector<CodecRow>& rows) {
  for (const CodecRow& r : rows) {
    SCOPED_TRACE(RowName(r));
    EXPECT_FALSE(EventName(r.category, r.code).empty());
    const PacketLengthRule rule = LengthRuleOf(r.category, r.code);
    EXPECT_EQ(rule.base, r.block);
    RowBytes out;
    if (r.block > 0) EXPECT_EQ(r.roundTrip(RowBytes(r.block - 1, 0), out), PacketDecode::kBadSize);
    if (r.lengthField < 0) {
      EXPECT_EQ(rule.kind, PacketLengthRule::kFixed);
      EXPECT_EQ(r.roundTrip(RowBytes(r.block + 1, 0), out), PacketDecode::kBadSize);
      continue;
    }
    EXPECT_EQ(rule.kind, r.dwordLength ? PacketLengthRule::kPlusDWord : PacketLengthRule::kPlusWord);
    EXPECT_EQ(rule.fieldOffset, uint32_t(r.lengthField));
    EXPECT_EQ(rule.multiplier, r.multiplier);
    // A payload one byte longer or shorter than the length field says.
    // (The sample payload is a whole number of units.)
    for (int delta : {-1, 1}) {
      RowBytes b = Seeded(r.block + r.samplePayload, 7);
      r.makeValid(b);
      if (delta < 0 && r.samplePayload == 0) continue;
      b.resize(b.size() + delta);
      EXPECT_EQ(r.roundTrip(b, out), PacketDecode::kBadSize) << delta;
    }
  }
}

// Seeded bytes made valid decode and encode back to themselves.
inline void ExpectRowsRoundTripBytes(const std::vector<CodecRow>& rows) {
  for (const CodecRow& r : rows) {
    SCOPED_TRACE(RowName(r));
    for (uint32_t seed : {1u, 0x9E3779B9u, 0xFFFFFFFFu}) {
      RowBytes in = Seeded(r.block + r.samplePayload, seed);
      if (r.makeValid) r.makeValid(in);
      RowBytes out;
      ASSERT_EQ(r.roundTrip(in, out), PacketDecode::kOk);
      EXPECT_EQ(out, in);
    }
  }
}

template <class Packet>
RowBytes EncodedOf(const Packet& p) {
  const auto b = p.Encode();
  return RowBytes(b.begin(), b.end());
}

template <class Packet>
PacketDecode DecodeBytes(const RowBytes& bytes) {
  Packet p;
  return Packet::Decode(bytes, p);
}

}  // namespace kp::codec_rows
