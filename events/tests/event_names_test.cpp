/*
 * Checks the lookups that turn an event's category and code into a text and a glyph number, the
 * predicate that picks out the stroke categories, and two builders that lay out records in raw
 * bytes. The lookups run against expected values and the predicate against all 256 category bytes.
 * The builders write over a marker fill, so a byte they leave alone shows up.
 */
#include "events/event_names.h"

#include <gtest/gtest.h>

#include "events/packet_format.h"

namespace kp {
namespace {

TEST(EventNames, TextsByKind) {
  struct Case {
    uint8_t category, code;
    const char* text;
  };
  const Case cases[] = {
      {0, 8, "設定"},
      {0, 45, "ブラシの設定"},
      {0, 129, "ファイルの設定"},
      {0, 1, ""},
      {2, 34, "画像の 180° 回転"},  // the text as it stands, with its space
      {2, 254, "イベント記録の開始"},
      {2, 11, ""},
      {4, 50, "180°回転"},
      {4, 14, ""},
      {5, 13, "リンクグループの削除"},
      {6, 5, "塗りつぶし"},
      {6, 7, ""},
      {6, 255, ""},
      {10, 26, "選択範囲の縮小"},
      {10, 15, ""},
      {12, 2, "開く"},
      {13, 32, "色域指定"},
      {16, 0, ""},
      {49, 0, ""},
      {17, 16, "ストローク"},
      {18, 1, "ストローク"},
      {32, 5, ""},
      {33, 80, "波"},
      {38, 40, "床"},
      {35, 84, "180°回転"},
      {3, 0, ""},
  };
  for (const Case& c : cases) {
    // Starts non-empty so that the rows expecting "" prove EventName clears its output for a pair
    // without a text.
    std::string text = "stale";
    EventName(c.category, c.code, text);
    EXPECT_EQ(text, c.text) << int(c.category) << "," << int(c.code);
  }
}

TEST(EventNames, Glyphs) {
  EXPECT_EQ(EventGlyph(4, 17), 44);
  EXPECT_EQ(EventGlyph(4, 20), 79);
  EXPECT_EQ(EventGlyph(5, 10), 36);
  EXPECT_EQ(EventGlyph(6, 0), kEventGlyphMenu);
  EXPECT_EQ(EventGlyph(10, 19), 31);
  EXPECT_EQ(EventGlyph(12, 1), kEventGlyphMenu);
  EXPECT_EQ(EventGlyph(13, 5), 3);
  EXPECT_EQ(EventGlyph(13, 32), kEventGlyphMenu);
  EXPECT_EQ(EventGlyph(17, 4), 18);
  EXPECT_EQ(EventGlyph(49, 0), 18);
  EXPECT_EQ(EventGlyph(2, 0), kEventGlyphMenu);
}

TEST(EventNames, StrokeKinds) {
  // The counter is an int because a uint8_t would wrap from 255 to 0 and the loop would not end.
  for (int c = 0; c < 256; ++c) {
    const bool stroke = c == 16 || c == 17 || c == 18 || (c >= 20 && c <= 24) || c == 48 || c == 49;
    EXPECT_EQ(IsStrokeEventKind(uint8_t(c)), stroke) << c;
  }
}

TEST(EventBlocks, BuildersFillTheirFields) {
  uint8_t record[50];
  std::fill(std::begin(record), std::end(record), uint8_t(0xEE));
  InitExtEventParams(record, 3, 0xFFFF, 1, 63);
  EXPECT_EQ(GetLE16(record + 0), 3);
  EXPECT_EQ(GetLE16(record + 2), 0xFFFF);
  EXPECT_EQ(GetLE16(record + 4), 63);
  EXPECT_EQ(GetLE16(record + 6), 1);
  EXPECT_EQ(GetLE16(record + 8), 63);
  for (int i = 10; i < 50; ++i) EXPECT_EQ(record[i], 0) << i;

  uint8_t block[12];
  std::fill(std::begin(block), std::end(block), uint8_t(0xEE));
  BuildGradAttrBlock(block, 2, 1, 1, 0x12345, 48);
  // Only the low 16 bits of 0x12345 are kept: 0x2345, stored low byte first as 0x45, 0x23.
  const uint8_t want[12] = {2, 1, 1, 0, 0x45, 0x23, 48, 0, 0, 0, 0, 0};
  EXPECT_TRUE(std::equal(std::begin(block), std::end(block), std::begin(want)));
}

}  // namespace
}  // namespace kp
