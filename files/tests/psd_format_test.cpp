// The pieces the PSD reader and writer share: PackBits rows, blend keys,
// the writer's statuses as result codes and the names of layer records.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "files/psd_format.h"
#include "raster/codepage.h"

namespace kp::testing {
namespace {

std::string Pack(const std::string& row) {
  std::string out(PackBitsBound(row.size()), '\0');
  out.resize(PackBitsRow(reinterpret_cast<const uint8_t*>(row.data()), row.size(),
                         reinterpret_cast<uint8_t*>(out.data())));
  return out;
}

// Into a heap block of exactly the width, so that a write past it is seen.
bool Unpack(const std::string& packed, size_t width, std::string* row = nullptr) {
  auto out = std::make_unique<uint8_t[]>(width);
  auto in = std::make_unique<uint8_t[]>(packed.size());
  std::memcpy(in.get(), packed.data(), packed.size());
  const bool ok = UnpackBitsRow(in.get(), packed.size(), out.get(), width);
  if (row) row->assign(reinterpret_cast<const char*>(out.get()), width);
  return ok;
}

TEST(PsdFormat, PackBitsRowsRoundTripWithinTheirBound) {
  std::string noise(1000, '\0');
  uint32_t seed = 7;
  for (char& c : noise) c = static_cast<char>((seed = seed * 134775813u + 1) >> 24);
  const std::vector<std::string> rows = {
      "",                       "a",
      "ab",                     "aa",
      "aab",                    "abbbc",
      std::string(128, 'x'),    std::string(129, 'x'),
      std::string(300, 'y'),    noise.substr(0, 128),
      noise.substr(0, 129),     noise,
      noise.substr(0, 200) + std::string(400, '\0') + noise.substr(200, 3) + "zz"};
  for (const std::string& row : rows) {
    const std::string packed = Pack(row);
    EXPECT_LE(packed.size(), PackBitsBound(row.size())) << row.size();
    EXPECT_GE(packed.size(), PackBitsLeast(row.size())) << row.size();
    std::string back;
    EXPECT_TRUE(Unpack(packed, row.size(), &back)) << row.size();
    EXPECT_EQ(back, row);
  }
  // Long runs cost two bytes per 128.
  EXPECT_EQ(Pack(std::string(300, 'y')).size(), 6u);
}

TEST(PsdFormat, PackedRowsThatDoNotGiveExactlyTheWidthAreRefused) {
  struct Case {
    std::string packed;
    size_t width;
    bool ok;
  } cases[] = {
      {std::string("\x02" "abc", 4), 3, true},
      {std::string("\x02" "abc\x80", 5), 3, true},    // a closing no-op
      {std::string("\x02" "ab", 3), 3, false},        // the literal ends early
      {std::string("\x02" "abc", 4), 2, false},       // longer than the row
      {std::string("\x02" "abc", 4), 4, false},       // shorter than the row
      {std::string("\xFE", 1), 3, false},             // a repeat without its byte
      {std::string("\xFE" "q", 2), 2, false},         // three bytes into two
      {std::string("\xFF" "q\x00" "r", 4), 3, true},  // "qqr"
      {std::string("\x00" "a\x00" "b", 4), 1, false},
      {std::string(), 0, true},
      {std::string(), 1, false},
  };
  for (const Case& c : cases) {
    std::string row;
    EXPECT_EQ(Unpack(c.packed, c.width, &row), c.ok) << c.packed.size() << " → " << c.width;
  }
  std::string row;
  ASSERT_TRUE(Unpack(std::string("\xFF" "q\x00" "r", 4), 3, &row));
  EXPECT_EQ(row, "qqr");
}

TEST(PsdFormat, EveryBlendRowHasItsOwnKey) {
  std::set<std::string> keys;
  for (uint32_t row = 0; row < 22; ++row) {
    const char* key = PsdBlendKeyOfRow(row);
    keys.insert(std::string(key, 4));
    EXPECT_EQ(PsdBlendRowOfKey(key), row) << key;
  }
  EXPECT_EQ(keys.size(), 22u);
  // The keys follow each row's arithmetic.
  EXPECT_EQ(std::string(PsdBlendKeyOfRow(0), 4), "mul ");
  EXPECT_EQ(std::string(PsdBlendKeyOfRow(1), 4), "lddg");
  EXPECT_EQ(std::string(PsdBlendKeyOfRow(2), 4), "fsub");
  EXPECT_EQ(std::string(PsdBlendKeyOfRow(18), 4), "lbrn");
  // Dissolve and keys no row has read as the standard row.
  EXPECT_EQ(PsdBlendRowOfKey(kPsdDissolveKey), 3);
  EXPECT_EQ(PsdBlendRowOfKey("pass"), 3);
  EXPECT_EQ(PsdBlendRowOfKey("\0\0\0\0"), 3);
}

TEST(PsdFormat, WriterStatusesBecomeResultCodes) {
  const std::pair<uint8_t, uint8_t> table[] = {
      {0, 0},   {1, 64},  {2, 38}, {3, 1},  {4, 61},  {5, 52},  {6, 62},  {12, 62},
      {13, 62}, {7, 63},  {8, 3},  {9, 3},  {16, 6},  {17, 9},  {18, 8},  {20, 65},
      {21, 66}, {10, 2},  {19, 2}, {99, 2}, {0x80, 0}, {0x84, 61}, {0x92, 8}};
  for (const auto& [status, code] : table) EXPECT_EQ(PsdResultOfStatus(status), code) << int(status);
}

TEST(PsdFormat, RecordNamesTakeAtMost255Bytes) {
  TPsdLayerRecord record;
  // A field without its zero ends at 255 bytes, not past the field.
  std::memset(record.Name, 'n', sizeof record.Name);
  EXPECT_EQ(PsdRecordName(record), std::string(255, 'n'));

  // Names are cut at a character boundary and end in a zero.
  const std::string kanji = Utf8ToCodePage("線");
  ASSERT_EQ(kanji.size(), 2u);
  std::string long_name = std::string(254, 'a') + kanji;  // 256 bytes
  SetPsdRecordName(record, long_name);
  EXPECT_EQ(PsdRecordName(record), std::string(254, 'a'));
  EXPECT_EQ(record.Name[254], 0);
  SetPsdRecordName(record, std::string(253, 'a') + kanji);
  EXPECT_EQ(PsdRecordName(record), std::string(253, 'a') + kanji);
}

TEST(PsdFormat, Utf16NamesBothWays) {
  const std::string names[] = {"", "abc", "線画レイヤー", "Café ☕", "🎨 paint"};
  for (const std::string& name : names) {
    const std::string units = Utf8ToUtf16Be(name);
    EXPECT_EQ(Utf16BeToUtf8(reinterpret_cast<const uint8_t*>(units.data()), units.size() / 2), name);
  }
  EXPECT_EQ(Utf8ToUtf16Be("\xE7\xB7"), std::string("\xFF\xFD\xFF\xFD", 4));  // a cut sequence
  const uint8_t lone[] = {0xD8, 0x00, 0x00, 0x41};
  EXPECT_EQ(Utf16BeToUtf8(lone, 2), "\xEF\xBF\xBD" "A");
}

}  // namespace
}  // namespace kp::testing
