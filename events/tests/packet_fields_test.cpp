// The field lists the codecs' blocks are made of: the compiler refuses a
// list that leaves a byte of the block out, covers one twice or runs past
// it; a nested block is checked as well as the block around it; a value
// the codec works out is written from its function and never read back
// into the packet.
#include <gtest/gtest.h>

#include <vector>

#include "events/packet_fields.h"

namespace kp {
namespace {

struct SInnerFields {
  static constexpr uint32_t kBlock = 3;
  uint16_t word = 0;
  uint8_t byte = 0;
  static constexpr auto Fields() {
    using S = SInnerFields;
    return PacketFields<Field<LE16, 0, &S::word>, Field<LE8, 2, &S::byte>>{};
  }
  PacketDecode Check() const { return ValueCheck(byte < 10); }
};

template <uint32_t Block, uint32_t WordAt, uint32_t ByteAt>
struct SLayoutFields {
  static constexpr uint32_t kBlock = Block;
  uint16_t word = 0;
  uint8_t byte = 0;
  static constexpr auto Fields() {
    using S = SLayoutFields;
    return PacketFields<Field<LE16, WordAt, &S::word>, Field<LE8, ByteAt, &S::byte>>{};
  }
};
static_assert(FieldsTile<SLayoutFields<3, 0, 2>>() && FieldsTile<SLayoutFields<3, 1, 0>>());
static_assert(!FieldsTile<SLayoutFields<4, 0, 2>>(), "a byte left out");
static_assert(!FieldsTile<SLayoutFields<3, 0, 1>>(), "a byte covered twice");
static_assert(!FieldsTile<SLayoutFields<2, 0, 2>>(), "a field past the block");

struct SOuterFields {
  static constexpr uint32_t kBlock = 12;
  SInnerFields inner;
  uint8_t level = 0;
  std::array<int32_t, 1> values{};
  std::vector<uint8_t> tail;
  uint32_t TailLength() const { return static_cast<uint32_t>(tail.size()); }
  static constexpr auto Fields() {
    using S = SOuterFields;
    return PacketFields<Field<Nested, 0, &S::inner>, Field<LE8, 3, &S::level>,
                        Field<Each<LEInt>, 4, &S::values>, Field<LE32, 8, &S::TailLength>>{};
  }
  PacketDecode Check() const { return ValueCheck(level == 1); }
};

TEST(PacketFields, NestedBlocksAreCheckedAndWorkedOutValuesAreOnlyWritten) {
  SOuterFields out;
  out.inner = {0x0201, 3};
  out.level = 1;
  out.values = {-2};
  out.tail.assign(0x0504, 0);
  const auto block = EncodeFields(out);
  const std::array<uint8_t, 12> want = {1, 2, 3, 1, 0xFE, 0xFF, 0xFF, 0xFF, 4, 5, 0, 0};
  EXPECT_EQ(block, want);
  EXPECT_EQ(StoredField<&SOuterFields::TailLength>(block.data()), 0x0504u);

  SOuterFields in;
  EXPECT_EQ(DecodeFields(block, in), PacketDecode::kOk);
  EXPECT_EQ(in.inner.word, 0x0201);
  EXPECT_EQ(in.values[0], -2);
  EXPECT_TRUE(in.tail.empty());
  EXPECT_EQ(DecodeFields(std::span(block).first(11), in), PacketDecode::kBadSize);

  // The nested block's check and the outer one's each refuse.
  auto bad = block;
  bad[2] = 10;
  SOuterFields refused;
  EXPECT_EQ(DecodeFields(bad, refused), PacketDecode::kBadValue);
  bad[2] = 9;
  bad[3] = 0;
  EXPECT_EQ(DecodeFields(bad, refused), PacketDecode::kBadValue);
  bad[3] = 1;
  EXPECT_EQ(DecodeFields(bad, refused), PacketDecode::kOk);
}

}  // namespace
}  // namespace kp
