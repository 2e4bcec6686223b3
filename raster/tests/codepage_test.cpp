#include "raster/codepage.h"

#include <gtest/gtest.h>

#include "raster/language.h"
#include "raster/texts.h"

namespace kp {
namespace {

TEST(CodePage, JapaneseRoundTripsThroughCp932) {
  const std::string text = "レイヤ 1 (背景)";
  const std::string bytes = Utf8ToCodePage(text, 932);
  // "レ" is 0x83 0x8C in CP932; ASCII stays one byte.
  ASSERT_GE(bytes.size(), 2u);
  EXPECT_EQ(static_cast<unsigned char>(bytes[0]), 0x83);
  EXPECT_EQ(static_cast<unsigned char>(bytes[1]), 0x8C);
  EXPECT_EQ(bytes.size(), 3 * 2 + 3 + 1 + 2 * 2 + 1);
  EXPECT_EQ(CodePageToUtf8(bytes, 932), text);
}

TEST(CodePage, ChineseRoundTripsThroughCp936) {
  const std::string text = "图层 2";
  const std::string bytes = Utf8ToCodePage(text, 936);
  EXPECT_EQ(bytes.size(), 2u * 2 + 2);
  EXPECT_EQ(CodePageToUtf8(bytes, 936), text);
}

TEST(CodePage, UnmappedCharactersAndBadBytesBecomeQuestionMarks) {
  // An emoji and a Hangul syllable have no CP932 form; each is one "?".
  EXPECT_EQ(Utf8ToCodePage("a\xF0\x9F\x98\x80" "b\xED\x95\x9C" "c", 932), "a?b?c");
  // Invalid UTF-8 (a stray continuation byte, a cut sequence at the end).
  EXPECT_EQ(Utf8ToCodePage("x\x80y\xE3\x81", 932), "x?y?");
  // A CP932 lead byte at the end, and a byte CP932 does not use.
  EXPECT_EQ(CodePageToUtf8("ab\x83", 932), "ab?");
  EXPECT_EQ(CodePageToUtf8("\xA0z", 932).back(), 'z');
  EXPECT_EQ(Utf8ToCodePage("", 932), "");
  EXPECT_EQ(CodePageToUtf8("", 936), "");
}

TEST(CodePage, LeadBytesByCodePage) {
  struct Case {
    int codePage;
    uint8_t byte;
    bool lead;
  } cases[] = {{932, 0x80, false}, {932, 0x81, true}, {932, 0x9F, true}, {932, 0xA0, false},
               {932, 0xDF, false}, {932, 0xE0, true}, {932, 0xFC, true}, {932, 0xFD, false},
               {936, 0x80, false}, {936, 0x81, true}, {936, 0xA5, true}, {936, 0xFE, true},
               {936, 0xFF, false}, {950, 0xA4, true}, {1252, 0x88, false}, {932, 'A', false}};
  for (const Case& c : cases) EXPECT_EQ(IsLeadByte(c.byte, c.codePage), c.lead) << c.codePage << " " << int(c.byte);
  EXPECT_EQ(IsLeadByte(0xA5, 12345), IsLeadByte(0xA5));  // an unknown code page is the build's
}

TEST(CodePage, LongTextAndBuildDefault) {
  std::string text;
  for (int i = 0; i < 5000; ++i) text += "あ";
  const std::string bytes = Utf8ToCodePage(text);
  EXPECT_EQ(bytes.size(), 10000u);
  EXPECT_EQ(CodePageToUtf8(bytes), text);
  EXPECT_EQ(BuildCodePage(), 932);  // the tests run as Kestrelpad unless they choose
  // An unknown code page converts as the build's.
  EXPECT_EQ(Utf8ToCodePage("あ", 12345), Utf8ToCodePage("あ"));
}

// The boundary follows the process language: KestrelpadCn writes and reads
// CP936, Kestrelpad CP932, whichever program wrote the bytes.
TEST(CodePage, TheBoundaryIsTheExecutables) {
  const struct {
    TLanguage language;
    const char* bytes;  // the language's own word for "layer" at the boundary
  } cases[] = {{TLanguage::Chinese, "\xCD\xBC\xB2\xE3"},      // 图层 in CP936
               {TLanguage::Japanese, "\x83\x8C\x83\x43\x83\x84"}};  // レイヤ in CP932
  for (const auto& c : cases) {
    ScopedLanguage scoped(c.language);
    const std::string word = Text(TextId::WordLayer);
    EXPECT_EQ(Utf8ToCodePage(word), c.bytes);
    EXPECT_EQ(CodePageToUtf8(Utf8ToCodePage(word)), word);
    // An unknown code page converts as the executable's.
    EXPECT_EQ(Utf8ToCodePage(word, 12345), c.bytes);
  }
  // A name written by Kestrelpad reads garbled in KestrelpadCn, "?" where
  // CP936 has no character, as one deliverable reads the other's files.
  std::string cp932;
  {
    ScopedLanguage japanese(TLanguage::Japanese);
    cp932 = Utf8ToCodePage("レイヤ ｱ");  // the half-width kana is one byte, 0xB1
  }
  ScopedLanguage chinese(TLanguage::Chinese);
  EXPECT_EQ(CodePageToUtf8(cp932), "儗僀儎 ?");
  EXPECT_TRUE(IsLeadByte(0xA5));   // CP936 lead bytes
  EXPECT_FALSE(IsLeadByte(0xFF));
}

TEST(CodePage, FieldBytesStopsAtZeroOrFieldEnd) {
  const char a[8] = {'a', 'b', 0, 'z', 'z', 'z', 'z', 'z'};
  EXPECT_EQ(FieldBytes(a, sizeof a), "ab");
  const char b[4] = {'w', 'x', 'y', 'z'};
  EXPECT_EQ(FieldBytes(b, sizeof b), "wxyz");
}

}  // namespace
}  // namespace kp
