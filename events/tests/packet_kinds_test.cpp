// The packets' descriptions (events/packet_list.h): every described packet
// goes through its codec's encode, the record's measure and its codec's
// decode and comes back the same bytes; the index finds each description
// at its pair and nothing at any other.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "events/event_names.h"
#include "testing/events/packet_samples.h"

namespace kp {
namespace {

using testing::DescribedRow;
using testing::DescribedRows;
using testing::RowBytes;

std::string PairName(uint8_t category, uint8_t code) {
  return "(" + std::to_string(category) + "," + std::to_string(code) + ")";
}

// Every described packet: its sample decodes and encodes back to the same
// bytes; in a record, the walk measures it at exactly those bytes (and
// refuses it one byte short); the bytes measured decode to the same packet;
// it is named unless it begins a stroke.
TEST(PacketKinds, EveryDescribedPacketRoundTripsThroughEncodeMeasureAndDecode) {
  const std::vector<DescribedRow> rows = DescribedRows();
  for (const DescribedRow& row : rows) {
    SCOPED_TRACE(PairName(row.category, row.code));
    const TPacketKind* kind = FindPacketKind(row.category, row.code);
    ASSERT_NE(kind, nullptr);
    EXPECT_EQ(kind->codec, row.codec);
    EXPECT_EQ(EventName(row.category, row.code).empty(), IsStrokeBeginCategory(row.category));
    for (uint32_t seed : {1u, 0x9E3779B9u, 0xFFFFFFFFu}) {
      const RowBytes bytes = row.sample(row.code, seed);
      RowBytes again;
      ASSERT_EQ(row.roundTrip(row.code, bytes, again), PacketDecode::kOk);
      EXPECT_EQ(again, bytes);

      RowBytes record = {row.category, row.code};
      record.insert(record.end(), bytes.begin(), bytes.end());
      const EventBytesSpan span(record.data(), uint32_t(record.size()));
      PacketInfo info;
      ASSERT_EQ(MeasurePacket(span, 0, span.Size(), info), PacketStatus::kOk);
      EXPECT_EQ(info.length, bytes.size());
      const RowBytes measured(record.begin() + 2, record.begin() + 2 + info.length);
      RowBytes decoded;
      ASSERT_EQ(row.roundTrip(row.code, measured, decoded), PacketDecode::kOk);
      EXPECT_EQ(decoded, bytes);
      if (!bytes.empty()) {
        const EventBytesSpan cut(record.data(), uint32_t(record.size() - 1));
        EXPECT_NE(MeasurePacket(cut, 0, cut.Size(), info), PacketStatus::kOk);
      }
    }
  }
  // Every description is among the rows (the point batches by their counts).
  std::map<std::pair<int, int>, int> seen;
  for (const DescribedRow& row : rows) {
    const TPacketKind* kind = FindPacketKind(row.category, row.code);
    ++seen[{row.category, kind && kind->everyCode ? 0 : row.code}];
  }
  for (const TPacketKind& kind : PacketKinds())
    EXPECT_EQ(seen.count({kind.category, kind.everyCode ? 0 : kind.code}), 1u)
        << PairName(kind.category, kind.code);
}

// The index finds each description at its pair (a point batch at every
// code) and nothing at any other pair; the filter categories are the
// filters' and have none.
TEST(PacketKinds, TheIndexFindsEachDescriptionAtItsPairOnly) {
  std::map<std::pair<int, int>, const TPacketKind*> described;
  for (const TPacketKind& kind : PacketKinds())
    for (int code = kind.everyCode ? 0 : kind.code; code <= (kind.everyCode ? 255 : kind.code);
         ++code)
      described[{kind.category, code}] = &kind;
  for (int category = 0; category < 256; ++category)
    for (int code = 0; code < 256; ++code) {
      const auto it = described.find({category, code});
      EXPECT_EQ(FindPacketKind(uint8_t(category), uint8_t(code)),
                it == described.end() ? nullptr : it->second)
          << PairName(uint8_t(category), uint8_t(code));
    }
  for (uint8_t category : {evcat::kFilter0, evcat::kFilter8, evcat::kFilter16, evcat::kFilter24,
                           evcat::kFilterExt})
    EXPECT_EQ(described.count({category, 0}) + described.count({category, 80}), 0u);
}

}  // namespace
}  // namespace kp
