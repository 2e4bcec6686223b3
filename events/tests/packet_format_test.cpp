/*
 * Checks how an event record is measured, walked, scanned and printed. The first tests take the
 * length rules and the state bits alone, giving a category and code and at most the head of a
 * packet. The later ones build whole records, put them in an ExactBuffer and hand its span to the
 * walker, the flag scan or the dump, which step from packet to packet by the measured lengths.
 * HandBuiltRecord builds one record for two tests and keeps parallel lists of where its packets
 * start and how long they should measure. The remaining tests feed empty, broken and random
 * records and check where a scan stops, what it warns and which bytes it changes.
 */
#include "events/packet_format.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "events/event_dump.h"
#include "events/event_names.h"
#include "testing/events/record_builder.h"
#include "raster/geometry.h"
#include "testing/raster/fake_host.h"

namespace kp {
namespace {

using testing::Block;
using testing::Bytes;
using testing::ExactBuffer;
using testing::RecordBuilder;

// The fixed-length kinds, with the block length their layout declares: the
// length rule and the layouts must agree.
TEST(PacketLengthRule, FixedKindsMatchTheirLayouts) {
  // A block length leaves out the two bytes of the pair itself, so a kind that is nothing but its
  // pair, such as (2,4), has block 0.
  struct Case {
    uint8_t category, code;
    uint32_t block;
  };
  const Case cases[] = {
      {0, 0, evp::app_status::kBlock},        {0, 2, evp::background_colour::kBlock},
      {0, 3, evp::second_colour::kBlock},     {0, 4, evp::gradation_line::kBlock},
      {0, 5, evp::gradation_kinds::kBlock},   {0, 8, evp::layer_and_mask::kBlock},
      {0, 12, evp::flags_word::kBlock},       {0, 13, evp::pressure::kBlock},
      {0, 16, evp::paint_colour::kBlock},     {0, 17, evp::stroke_size::kBlock},
      {0, 18, evp::dynamics::kBlock},         {0, 32, evp::text_settings::kBlock},
      {0, 37, evp::tone_reference::kBlock},   {0, 45, evp::nib_reference::kBlock},
      {0, 48, evp::falloff::kBlock},          {0, 50, evp::renderer_colours::kBlock},
      {0, 52, evp::nib_geometry::kBlock},     {0, 53, evp::nib_option::kBlock},
      {0, 56, evp::drawing_mode::kBlock},     {0, 57, evp::drawing_values::kBlock},
      {0, 58, evp::colour_options::kBlock},   {0, 60, evp::smoothing::kBlock},
      {2, 0, evp::new_canvas_simple::kBlock}, {2, 1, evp::image_background::kBlock},
      {2, 2, evp::canvas_size::kBlock},       {2, 3, evp::resolution::kBlock},
      {2, 9, evp::resolution::kBlock},        {2, 6, evp::trim_image::kBlock},
      {2, 8, evp::new_canvas::kBlock},        {2, 10, evp::merge_visible::kBlock},
      {2, 24, evp::visibility::kBlock},       {2, 26, evp::visibility::kBlock},
      {2, 4, 0},                              {2, 255, 0},
      {2, 254, 0},                            {2, 35, 0},
      {4, 0, evp::insert_layer::kBlock},      {4, 1, evp::layer_value::kBlock},
      {4, 37, evp::layer_value::kBlock},      {4, 6, evp::offset_layer::kBlock},
      {4, 7, evp::offset_layer::kBlock},      {4, 10, evp::merge_down::kBlock},
      {4, 12, evp::offset_layer_and_mask::kBlock}, {4, 13, evp::offset_layer_and_mask::kBlock},
      {4, 16, evp::layer_attributes::kBlock}, {4, 20, evp::layer_attributes::kBlock},
      {4, 21, evp::layer_dither::kBlock},     {4, 38, evp::rotate_layer::kBlock},
      {4, 39, evp::scale_layer::kBlock},      {4, 48, evp::masked_transform::kBlock},
      {4, 51, evp::masked_transform::kBlock}, {5, 8, evp::link_group::kBlock},
      {5, 16, evp::link_group::kBlock},       {5, 9, evp::link_offset::kBlock},
      {5, 10, evp::link_offset::kBlock},      {6, 0, evp::fill::kBlock},
      {6, 6, evp::fill::kBlock},              {10, 0, evp::mask_short::kBlock},
      {10, 21, evp::mask_short::kBlock},      {10, 7, evp::mask_long::kBlock},
      {10, 26, evp::mask_long::kBlock},       {10, 13, evp::mask_flags::kBlock},
      {10, 14, evp::mask_flags::kBlock},      {10, 16, evp::select_shape::kBlock},
      {10, 19, evp::select_shape::kBlock},    {16, 0, evp::stroke_begin::kBlock},
      {49, 0, evp::stroke_begin::kBlock},     {32, 84, 4},
      {33, 80, 12},                           {34, 73, 20},
      {35, 72, 28},
  };
  for (const Case& c : cases) {
    // The rule is asked for by pair alone, without packet bytes: for a fixed kind its base is the
    // whole length.
    const PacketLengthRule rule = LengthRuleOf(c.category, c.code);
    // The pair is cast to int because a uint8_t would be streamed as a character. EXPECT lets the
    // remaining rows run after a mismatch.
    EXPECT_EQ(rule.kind, PacketLengthRule::kFixed) << int(c.category) << "," << int(c.code);
    EXPECT_EQ(rule.base, c.block) << int(c.category) << "," << int(c.code);
  }
}

// Variable-length kinds: the rule's base is the fixed block, and its field is
// the layout's length or count field.
TEST(PacketLengthRule, VariableKindsReadTheirLengthField) {
  // One row gives the rule and one worked length: expected is block + multiplier * fieldValue. For
  // (6,4) the field counts items of 8 bytes, so 4 + 8 * 3 = 28; for (0,33) it counts bytes, so 2 +
  // 5 = 7, with no rounding up to an even length.
  struct Case {
    uint8_t category, code;
    uint32_t block, field;
    // True when the length field takes 32 bits, false when it takes 16; it picks the write into
    // the head below.
    bool dword;
    uint32_t multiplier, fieldValue;
    // Signed and wider than the field, like the result it is compared with, where -1 stands for no
    // length and has to stay apart from a real one.
    int64_t expected;
  };
  const Case cases[] = {
      {0, 33, evp::font_name::kBlock, evp::font_name::kLength, false, 1, 5, 7},  // odd length
      {0, 36, evp::tone_definition::kBlock, evp::tone_definition::kPayloadLength, true, 1, 10, 170},
      {0, 40, evp::gradation::kBlock, evp::gradation::kPayloadLength, false, 1, 48, 60},
      {0, 44, evp::nib_definition::kBlock, evp::nib_definition::kPayloadLength, true, 1, 6, 46},
      {0, 128, evp::image_data::kBlock, evp::image_data::kPayloadLength, true, 1, 8, 30},
      {0, 129, evp::image_data::kBlock, evp::image_data::kPayloadLength, true, 1, 8, 30},
      {0, 136, evp::colour_range_points::kBlock, evp::colour_range_points::kLength, true, 1, 28,
       32},
      {4, 11, evp::new_layer::kBlock, evp::new_layer::kNameLength, false, 1, 6, 48},
      {4, 19, evp::rename_layer::kBlock, evp::rename_layer::kNameLength, false, 1, 4, 8},
      {5, 0, evp::link_change::kBlock, evp::link_change::kPayloadLength, true, 1, 4, 28},
      {6, 4, evp::polygon_fill::kBlock, evp::polygon_fill::kCount, false, 8, 3, 28},
      {10, 12, evp::rename_mask::kBlock, evp::rename_mask::kNameLength, false, 1, 2, 6},
      {10, 18, evp::select_polygon::kBlock, evp::select_polygon::kCount, false, 8, 2, 24},
      // Category 12 code 0 is measured like codes 1 and 2.
      {12, 0, evp::image_data::kBlock, evp::image_data::kPayloadLength, true, 1, 16, 38},
      {12, 2, evp::image_data::kBlock, evp::image_data::kPayloadLength, true, 1, 16, 38},
      {13, 32, evp::coverage::kBlock, evp::coverage::kPayloadLength, true, 1, 10, 64},
      {13, 5, evp::coverage_ex::kBlock, evp::coverage_ex::kPayloadLength, true, 1, 6, 78},
      // A (38, kind) packet is measured by its record for every kind.
      {38, 200, evp::filter_ext::kBlock, evp::filter_ext::kPayloadLength, false, 1, 8, 58},
      {38, 40, evp::filter_ext::kBlock, evp::filter_ext::kPayloadLength, false, 1, 63, 113},
  };
  for (const Case& c : cases) {
    const PacketLengthRule rule = LengthRuleOf(c.category, c.code);
    EXPECT_EQ(rule.base, c.block) << int(c.category) << "," << int(c.code);
    EXPECT_EQ(rule.fieldOffset, c.field);
    EXPECT_EQ(rule.multiplier, c.multiplier);
    // The head ends where the rule says its reading ends and no payload follows it, so the length
    // has to come from the head alone. A payload that is missing is for the walk to notice, not
    // for the measuring.
    Block head(rule.HeadNeeded());
    if (c.dword)
      head.U32(c.field, c.fieldValue);
    else
      head.U16(c.field, static_cast<uint16_t>(c.fieldValue));
    EXPECT_EQ(PacketLengthFromHead(c.category, c.code, head.bytes().data(), rule.HeadNeeded()),
              c.expected)
        << int(c.category) << "," << int(c.code);
    // One byte short of the field: no length.
    EXPECT_EQ(PacketLengthFromHead(c.category, c.code, head.bytes().data(), rule.HeadNeeded() - 1),
              -1);
  }
}

// For these categories the code is itself the number of points, at 12 bytes each: (17,16) gives 16
// * 12 = 192 and (18,3) gives 3 * 12 = 36. The length follows from the pair, so a null head of 0
// bytes is enough.
TEST(PacketLengthRule, PointBatchesAndPairsWithoutLength) {
  EXPECT_EQ(PacketLengthFromHead(17, 16, nullptr, 0), 192);
  EXPECT_EQ(PacketLengthFromHead(18, 3, nullptr, 0), 36);
  // (17,0) and (18,0) have length 0 by the rule.
  EXPECT_EQ(PacketLengthFromHead(17, 0, nullptr, 0), 0);
  // A length of 0 is an answer and differs from the -1 of a head that is too short: a walk can
  // step over such a packet.
  EXPECT_EQ(PacketLengthFromHead(18, 0, nullptr, 0), 0);
  // Many of these sit right beside pairs that do have a length, such as (0,137) after (0,136) or
  // (10,15) between (10,14) and (10,16), so a rule that takes in a whole range of codes by mistake
  // shows up here.
  const std::pair<int, int> none[] = {{6, 7},  {6, 255}, {10, 15}, {10, 23}, {10, 27}, {0, 1},
                                      {0, 137}, {2, 11}, {2, 253}, {4, 14}, {5, 2},   {12, 3},
                                      {13, 6}, {16, 1},  {23, 2},  {3, 0},   {32, 5},  {33, 0},
                                      {35, 0}, {36, 0},  {255, 0}};
  for (auto [category, code] : none)
    EXPECT_FALSE(LengthRuleOf(uint8_t(category), uint8_t(code)).Known()) << category << "," << code;
}

// The list holds 26 codes. The pairs 36 with 37 and 44 with 45 share a bit each, which leaves 24
// different values in the set. A new state code needs an entry here and a new count below.
TEST(StateValidBits, EveryStateCodeHasItsOwnBitExceptTheSharedPairs) {
  const uint8_t withBit[] = {0,  2,  3,  4,  5,  8,  12, 13, 16, 17, 18, 32, 33,
                             36, 37, 40, 48, 50, 52, 53, 44, 45, 56, 57, 58, 60};
  std::set<uint32_t> bits;
  for (uint8_t code : withBit) {
    uint32_t bit = 0;
    ASSERT_EQ(StateValidBit(code, bit), StateCodeKind::kWithBit) << int(code);
    // Clearing the lowest set bit must leave nothing: 0x20 & 0x1F is 0, while a value with two
    // bits such as 0x30 would leave 0x20.
    EXPECT_EQ(bit & (bit - 1), 0u);
    EXPECT_LT(bit, 1u << 24);  // the fourth byte is the status byte
    bits.insert(bit);
  }
  EXPECT_EQ(bits.size(), 24u);
  uint32_t a = 0, b = 0;
  StateValidBit(8, a);
  EXPECT_EQ(a, 0x20u);  // ValidA bit 5: current layer and mask
  // The variable still holds 0x20 from code 8. The check for exactly 1 << 13 below therefore also
  // shows that the call replaces the value and does not OR into it.
  StateValidBit(36, a);
  StateValidBit(37, b);
  EXPECT_EQ(a, b);
  EXPECT_EQ(a, 1u << 13);
  StateValidBit(44, a);
  StateValidBit(45, b);
  EXPECT_EQ(a, b);
  EXPECT_EQ(a, 1u << 19);
  StateValidBit(60, a);
  EXPECT_EQ(a, 1u << 23);
  // Two different answers for a code that has no bit: these three are known state codes that carry
  // none, the next row is not known as state at all.
  for (uint8_t code : {128, 129, 136}) EXPECT_EQ(StateValidBit(code, a), StateCodeKind::kWithoutBit);
  for (uint8_t code : {1, 6, 34, 41, 255}) EXPECT_EQ(StateValidBit(code, a), StateCodeKind::kUnknown);
}

// One packet of every category, with the length each should measure.
struct Expected {
  uint8_t category, code;
  // Length of block and payload together, without the two bytes of the pair.
  uint32_t length;
};

class HandBuiltRecord : public ::testing::Test {
 protected:
  void SetUp() override {
    // Appends a packet and notes its start and length under the same index in both lists. The
    // length is counted from the bytes handed in, not asked of the length rule, so the walk is
    // checked against an independent number.
    auto add = [&](uint8_t category, uint8_t code, const Block& block,
                   const std::vector<uint8_t>& payload = {}) {
      positions.push_back(r.Packet(category, code, block, payload));
      expected.push_back({category, code, uint32_t(block.bytes().size() + payload.size())});
    };
    add(0, 0, Block(12).U16(0, 4).U16(2, 55));
    // Index 1 in positions; the flag test finds its first flags word by that index.
    add(0, 12, Block(2).U16(0, evp::flags_word::kUsesTone));
    add(0, 33, Block(2).U16(0, 5), Bytes(5));
    add(0, 36, Block(160).U32(0, 7).U32(156, 4), Bytes(4));
    add(0, 37, Block(20).U32(0, 7));
    add(0, 40, Block(12).U16(6, 48), Bytes(48));
    add(0, 44, Block(40).U32(0, 9).U32(36, 6), Bytes(6));
    add(0, 128, Block(22).U32(12, 8), Bytes(8));
    add(0, 136, Block(4).U32(0, 28), Bytes(28));
    // The sides in this block are all zero and the packet is still measured: the walk goes by
    // lengths and leaves the values to the codecs.
    add(2, 0, Block(16));
    add(2, 4, Block(0));
    add(2, 6, Block(18));
    add(4, 11, Block(42).U16(40, 6), Bytes(6, 0));
    add(4, 19, Block(4).U16(2, 4), Bytes(4, 0));
    add(4, 48, Block(12));
    add(5, 0, Block(24).U16(2, 2).U8(6, 1).U8(7, 2).U32(12, 4), Bytes(4, 1));
    add(6, 1, Block(22));
    // The count of 2 at offset 2 stands for two points of 8 bytes, hence the 16 bytes of payload.
    add(6, 4, Block(4).U16(2, 2), Bytes(16));
    add(10, 13, Block(12));
    add(10, 18, Block(8).U16(6, 1), Bytes(8));
    add(10, 12, Block(4).U16(2, 2), Bytes(2, 0));
    // Index 21 in positions, the second flags word of the flag test. A packet added or removed
    // above this line shifts it, and the index there has to follow.
    add(0, 12, Block(2).U16(0, evp::flags_word::kSelectionUse));
    add(12, 0, Block(22).U32(12, 16), Bytes(16));
    add(12, 1, Block(22).U32(12, 16), Bytes(16));
    add(13, 0, Block(54).U32(42, 10), Bytes(10));
    add(13, 2, Block(72).U32(60, 6), Bytes(6));
    add(23, 0, Block(4));
    add(17, 16, Block(192));
    add(18, 3, Block(36));
    add(48, 0, Block(4));
    add(18, 1, Block(12));
    add(32, 0, Block(4));
    add(33, 80, Block(12));
    // Categories 34 and 35 keep one length over different codes: 20 for code 3 here and 73 in the
    // table of fixed kinds, 28 for codes 16 and 72. This does not reach every code, as (35,0) has
    // no length.
    add(34, 3, Block(20));
    add(35, 16, Block(28));
    add(38, 74, Block(50).U16(4, 56).U16(6, 1).U16(8, 56), Bytes(56));
    add(2, 255, Block(0));
  }
  RecordBuilder r;
  std::vector<uint32_t> positions;
  std::vector<Expected> expected;
};

TEST_F(HandBuiltRecord, EveryPacketIsMeasuredAndNamed) {
  ExactBuffer buffer(r.bytes());
  EventBytesSpan bytes = buffer.span();
  PacketWalker walker(bytes, 0, bytes.Size());
  for (size_t i = 0; i < expected.size(); ++i) {
    PacketInfo info;
    // ASSERT, because each packet is found by the length of the one before it: after a failed step
    // the remaining comparisons would mean nothing.
    ASSERT_EQ(walker.Next(info), PacketStatus::kOk) << i;
    EXPECT_EQ(info.position, positions[i]);
    EXPECT_EQ(info.category, expected[i].category);
    EXPECT_EQ(info.code, expected[i].code);
    EXPECT_EQ(info.length, expected[i].length) << int(info.category) << "," << int(info.code);
    // Every kind but the stroke begins has a name.
    EXPECT_EQ(EventName(info.category, info.code).empty(), IsStrokeBeginCategory(info.category))
        << int(info.category) << "," << int(info.code);
  }
  PacketInfo info;
  EXPECT_EQ(walker.Next(info), PacketStatus::kEnd);

  const std::string dump = DumpEventRecord(bytes);
  // One line per packet, each closed by a newline, so the count also shows that the dump reached
  // the end of the record.
  EXPECT_EQ(std::count(dump.begin(), dump.end(), '\n'), std::ptrdiff_t(expected.size()));
  // The text searched for starts after the offset column, so it holds wherever the packet lies in
  // the record.
  EXPECT_NE(dump.find("(0,33)  7  文字の設定\n"), std::string::npos) << dump;
  EXPECT_NE(dump.find("(38,74)  106  照明\n"), std::string::npos);
  EXPECT_NE(dump.find("(2,255)  0  イベント記録の終了\n"), std::string::npos);
}

TEST_F(HandBuiltRecord, FlagScansSetClearAndQueryInPlace) {
  fakes::ScopedFakeHost host;
  ExactBuffer buffer(r.bytes());
  EventBytesSpan bytes = buffer.span();
  // A position is that of the category byte; the flags word starts after the two bytes of the
  // pair.
  const uint32_t firstFlags = positions[1] + 2, secondFlags = positions[21] + 2;
  // Starts at a value no count can have, so the 2 expected below must have been written by the
  // scan.
  int32_t images = -1;

  // query is the mode going in and the answer coming out: true asks whether the flag is set, false
  // changes the words. It has to be assigned again before each call, or the last answer would
  // choose the next mode.
  bool query = true;
  ASSERT_TRUE(ScanFlagWord(bytes, false, query, kFlagProtected, images));
  EXPECT_FALSE(query);
  EXPECT_EQ(images, 2);  // (12,0) and (12,1); (0,128) is not counted

  query = false;
  // With query false the second argument decides between setting (true) and clearing (false).
  ASSERT_TRUE(ScanFlagWord(bytes, true, query, kFlagProtected, images));
  // The flag joins the bits already in the word: kUsesTone stays in the first and kSelectionUse in
  // the second.
  EXPECT_EQ(GetLE16(buffer.data() + firstFlags), kFlagProtected | evp::flags_word::kUsesTone);
  EXPECT_EQ(GetLE16(buffer.data() + secondFlags), kFlagProtected | evp::flags_word::kSelectionUse);
  query = true;
  ASSERT_TRUE(ScanFlagWord(bytes, false, query, kFlagProtected, images));
  EXPECT_TRUE(query);
  query = true;
  // Another flag than the one just set, so the answer must still be no.
  ASSERT_TRUE(ScanFlagWord(bytes, false, query, kFlagImagesAllowed, images));
  EXPECT_FALSE(query);

  query = false;
  ASSERT_TRUE(ScanFlagWord(bytes, false, query, kFlagProtected, images));
  EXPECT_EQ(GetLE16(buffer.data() + firstFlags), evp::flags_word::kUsesTone);
  // Nothing else changed.
  std::vector<uint8_t> after(buffer.data(), buffer.data() + buffer.size());
  EXPECT_EQ(after, r.bytes());
  EXPECT_TRUE(host.messages.warnings.empty());
}

// A record without bytes makes the scan return false; it does not count as a scan that found
// nothing.
TEST(FlagScan, EmptyRecordFails) {
  EventBytesSpan empty(static_cast<uint8_t*>(nullptr), 0);
  bool query = true;
  int32_t images = 5;
  EXPECT_FALSE(ScanFlagWord(empty, false, query, kFlagProtected, images));
}

// Records from files are untrusted: a scan over garbage or a cut record stops
// at the bad packet with the warning, and never reads past the end.
TEST(FlagScan, BadRecordsStopWithTheWarning) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    const char* warning;  // nullptr: fails without a warning
  };
  RecordBuilder good;
  good.Packet(0, 12, Block(2));  // 0..3
  good.Packet(2, 4);             // 4..5

  // Puts a tail behind the good packets, so its pair lies at 6 and 7. The warnings give the offset
  // just after a pair: 0x8 for the bad one and 0x6 for the (2,4) at 4. Where the very first packet
  // is bad there is no earlier one, and the last code reads 0x0(0x0,0x0).
  auto with = [&](std::vector<uint8_t> tail) {
    std::vector<uint8_t> v = good.bytes();
    v.insert(v.end(), tail.begin(), tail.end());
    return v;
  };
  const Case cases[] = {
      {"unknown pair", with({7, 1, 0, 0}), "unknown packet at 0x8(0x7,0x1)\rlast code at 0x6(0x2,0x4)"},
      {"unknown first packet", {0x33, 0x44}, "unknown packet at 0x2(0x33,0x44)\rlast code at 0x0(0x0,0x0)"},
      {"fixed block cut", with({2, 0, 1, 2, 3}), "unknown packet at 0x8(0x2,0x0)\rlast code at 0x6(0x2,0x4)"},
      {"length field cut", with({0, 36, 0, 0}), "unknown packet at 0x8(0x0,0x24)\rlast code at 0x6(0x2,0x4)"},
      {"payload past the end", with([] {
         std::vector<uint8_t> t = {0, 136};
         Block b(4);
         // A length that can fool a narrow end check: 8 + 4 + 0xFFFFFFF0 is 0xFFFFFFFC, which as a
         // signed 32-bit number is -4 and so lies below the record's 12 bytes.
         b.U32(0, 0xFFFFFFF0u);
         t.insert(t.end(), b.bytes().begin(), b.bytes().end());
         return t;
       }()),
       "unknown packet at 0x8(0x0,0x88)\rlast code at 0x6(0x2,0x4)"},
      {"one byte where a packet starts", with({0}), nullptr},
  };
  for (const Case& c : cases) {
    fakes::ScopedFakeHost host;
    ExactBuffer buffer(c.bytes);
    EventBytesSpan bytes = buffer.span();
    // Both modes must fail in the same way. The query goes first, while the buffer still holds the
    // bytes as they were built.
    for (bool queryMode : {true, false}) {
      // The host serves both modes, so the first warning has to go before the second scan for the
      // count of 1 to hold.
      host.messages.warnings.clear();
      bool query = queryMode;
      int32_t images = 0;
      EXPECT_FALSE(ScanFlagWord(bytes, true, query, kFlagProtected, images)) << c.what;
      if (c.warning) {
        // ASSERT guards the index on the next line: an empty list would be read out of bounds.
        ASSERT_EQ(host.messages.warnings.size(), 1u) << c.what;
        EXPECT_EQ(host.messages.warnings[0], c.warning) << c.what;
      } else {
        EXPECT_TRUE(host.messages.warnings.empty()) << c.what;
      }
    }
    // The dump ends with the reason instead of walking on.
    const std::string dump = DumpEventRecord(bytes);
    EXPECT_TRUE(dump.find("unknown packet") != std::string::npos ||
                dump.find("past the end") != std::string::npos ||
                dump.find("cut short") != std::string::npos)
        << c.what << "\n" << dump;
  }
}

// A loaded part (before keptEnd) that does not walk to its end exactly stays
// byte for byte, even where a walk out of step meets what looks like a flags
// word; the steps after it are marked. Here a name's length field of 0 puts
// the walk on the name's bytes, which read as a (0,12), before a pair
// without a length stops it; the part is cut inside its last packet, or
// followed by a packet that walks (when the part walks to its end, its
// flags word is marked too).
TEST(FlagScan, ALoadedPartThatBreaksKeepsItsBytes) {
  fakes::ScopedFakeHost host;
  const std::vector<uint8_t> outOfStep = {0, 33, 0, 0, 0, 12, 0x34, 0x12, 7, 0};
  const std::vector<uint8_t> cut = {0, 12, 0x34, 0x12, 4, 16, 0};
  const std::vector<uint8_t> walks = {0, 12, 0x34, 0x12};
  // The part after keptEnd: a flags word of 0, then (2,254), which has no block. It walks to its
  // end in all three rounds.
  const std::vector<uint8_t> recorded = {0, 12, 0, 0, 2, 254};
  for (const auto& [loaded, marked] : {std::pair{outOfStep, false}, {cut, false}, {walks, true}}) {
    std::vector<uint8_t> record = loaded;
    record.insert(record.end(), recorded.begin(), recorded.end());
    ExactBuffer buffer(record);
    EventBytesSpan bytes = buffer.span();
    bool query = false;
    int32_t images = 0;
    // The scan has to start afresh here. In the cut case the (4,16) has a single byte of its block
    // left, and a walk that carried on would take the recorded flags word for the rest of it.
    const uint32_t keptEnd = uint32_t(loaded.size());
    // True even when the loaded part breaks, unlike a bad record scanned without keptEnd, which
    // fails with a warning.
    ASSERT_TRUE(ScanFlagWord(bytes, true, query, kFlagImagesAllowed, images, keptEnd));
    std::vector<uint8_t> part(buffer.data(), buffer.data() + loaded.size());
    // Byte 3 is the high byte of the loaded flags word, so 0x40 there is bit 14: 0x1234 with that
    // bit set is 0x5234, and clearing it brings 0x12 back. The comparison then covers all other
    // bytes of the part.
    if (marked) part[3] &= ~0x40;
    EXPECT_EQ(part, loaded);
    // The recorded word was 0, so it must now equal the flag alone.
    EXPECT_EQ(GetLE16(buffer.data() + loaded.size() + 2), kFlagImagesAllowed);
    EXPECT_TRUE(host.messages.warnings.empty());
  }
}

// Random bytes of every length: the walk ends, and ASan sees no read past the
// buffer.
TEST(FlagScan, GarbageNeverReadsPastTheEnd) {
  fakes::ScopedFakeHost host;
  TRandomGen gen;
  // Started from constants, so that a round which fails can be run again with the same bytes.
  InitRandom(gen, 1234, 0, 256);
  for (int round = 0; round < 300; ++round) {
    // Lengths go from 0 to 199, so empty records may turn up as well.
    std::vector<uint8_t> bytes(NextRandom(gen) % 200);
    for (auto& b : bytes) {
      // Mostly small values, so that real pairs and lengths turn up.
      b = static_cast<uint8_t>(NextRandom(gen) % 3 == 0 ? NextRandom(gen) : NextRandom(gen) % 20);
    }
    ExactBuffer buffer(bytes);
    EventBytesSpan span = buffer.span();
    // Even rounds query and odd rounds write, 150 of each.
    bool query = round % 2 == 0;
    int32_t images = 0;
    // The result is ignored on purpose: random bytes may walk or not, and either outcome passes as
    // long as the call returns and stays inside the buffer.
    ScanFlagWord(span, true, query, kFlagProtected, images);
    DumpEventRecord(span);
  }
}

// The first column is the offset of the pair in hex, not of the bytes after it as in the scan's
// warnings. The (2,254) has length 0 and takes only its two bytes, so the next line starts at
// 00000002. Log lines carry no newline, unlike those of the dump string.
TEST(EventDump, WritesLinesToTheDebugLog) {
  fakes::ScopedFakeHost host;
  RecordBuilder r;
  r.Packet(2, 254);
  r.Packet(4, 17, Block(6));
  ExactBuffer buffer(r.bytes());
  DumpEventRecordToLog(buffer.span());
  ASSERT_EQ(host.log.lines.size(), 2u);
  EXPECT_EQ(host.log.lines[0], "00000000  (2,254)  0  イベント記録の開始");
  EXPECT_EQ(host.log.lines[1], "00000002  (4,17)  6  レイヤの不透明度");
}

}  // namespace
}  // namespace kp
