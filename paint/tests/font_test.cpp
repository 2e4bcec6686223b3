/*
 * Follows a font from its description to the 60-byte record stored for it and back, and on to the
 * installed face that draws it. MakeLogFontRecord turns points into a pixel height and the name
 * into Shift-JIS, and FontFromLogFontRecord reverses this while holding sizes to the accepted
 * range. MatchFontFace then maps a name and character set to a family, marking bold or slant that
 * must be synthesised, and CFontGlyph renders with it. The face tests depend on the named fonts
 * being installed.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstring>

#include "paint/font.h"
#include "paint/font_faces.h"
#include "paint/glyph.h"
#include "text_fixture.h"

namespace kp {
namespace {

using testing_text::MakeFont;
using testing_text::TextTest;

TEST(LogFontRecord, BoldVerticalTwelvePointMsGothicHasItsStoredBytes) {
  const TLogFontRecord r = MakeLogFontRecord(MakeFont("@ＭＳ ゴシック", 12, fsBold));
  // Five 32-bit fields, eight single bytes and a 32-byte name make up the 60. The name takes 14
  // bytes here, and the array's zero fill stands for the 18 after it, so stray bytes behind the
  // name would fail too.
  const uint8_t want[60] = {
      0xF0, 0xFF, 0xFF, 0xFF,  // height −16 = −MulDiv(12, 96, 72)
      0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // width, escapement, orientation
      0xBC, 0x02, 0, 0,        // weight 700
      0, 0, 0, 128, 0, 0, 0, 0,  // italic, underline, strike-out, character set, zeros
      '@', 0x82, 0x6C, 0x82, 0x72, ' ', 0x83, 0x53, 0x83, 0x56, 0x83, 0x62, 0x83, 0x4E};
  uint8_t got[60];
  std::memcpy(got, &r, 60);
  for (int i = 0; i < 60; ++i) EXPECT_EQ(got[i], want[i]) << "byte " << i;
}

TEST(LogFontRecord, FaceNamesAreCutAtACharacterAndUnmappedOnesBecomeQuestionMarks) {
  std::string twenty;
  for (int i = 0; i < 20; ++i) twenty += "あ";
  TLogFontRecord r = MakeLogFontRecord(MakeFont(twenty, 9));
  // 15 characters (30 bytes) fit before the terminator; half a character never.
  EXPECT_EQ(std::string(r.FaceName), testing_text::Sjis(twenty.substr(0, 15 * 3)));
  // The single-byte letter shifts the cut: 1 + 15 × 2 = 31 bytes fill the field right up to its
  // terminator.
  r = MakeLogFontRecord(MakeFont("A" + twenty, 9));
  EXPECT_EQ(std::strlen(r.FaceName), 31u);
  // Each unmapped character becomes one question mark, not one per UTF-8 byte, hence two for the
  // two Hangul syllables.
  r = MakeLogFontRecord(MakeFont("한글 Font", 9));
  EXPECT_STREQ(r.FaceName, "?? Font");
}

TEST(LogFontRecord, RecordsFromOutsideAreHeldToWhatTheWindowAccepts) {
  TLogFontRecord r;
  // With all 32 bytes in use, the reader has to stop at the end of the field instead of searching
  // for a terminator.
  std::memset(r.FaceName, 'A', sizeof(r.FaceName));  // no terminator
  r.Height = -16;
  r.Weight = 600;
  r.Italic = 1;
  r.Charset = 0;
  TFont f = FontFromLogFontRecord(r);
  EXPECT_EQ(f.Name, std::string(32, 'A'));
  EXPECT_EQ(f.Size, 12);
  EXPECT_EQ(f.Style, fsBold | fsItalic);
  EXPECT_EQ(f.Charset, 0);

  // Points are |height| × 72 / 96, rounded and held to 1..999. Height −1 gives 0.75 and so 1,
  // −1332 gives exactly 999, and −1334 gives 1000.5, which is held to 999. INT32_MIN is listed
  // because its magnitude does not fit in 32 bits.
  struct Case {
    int32_t height, points;
  } cases[] = {{0, 1}, {-1, 1}, {16, 12}, {-1332, 999}, {-1334, 999}, {-100000, 999},
               {INT32_MIN, 999}, {INT32_MAX, 999}};
  for (const Case& c : cases) {
    r.Height = c.height;
    EXPECT_EQ(FontFromLogFontRecord(r).Size, c.points) << c.height;
  }
  // Bold begins at a weight of 600, so 599 is the last value that reads as regular.
  r.Weight = 599;
  EXPECT_FALSE(FontFromLogFontRecord(r).IsBold());

  // Every size the window accepts comes back from its record unchanged; a
  // size outside is held to the range on the way in.
  for (int32_t points = kMinFontPoints; points <= kMaxFontPoints; ++points)
    ASSERT_EQ(FontFromLogFontRecord(MakeLogFontRecord(MakeFont("x", points))).Size, points);
  // The size is clamped before the conversion: 5000 becomes 999, and 999 × 96 / 72 = 1332.
  EXPECT_EQ(MakeFont("x", 5000).Height(), -1332);
  EXPECT_EQ(MakeFont("x", 0).Height(), -1);
  EXPECT_EQ(MakeFont("x", INT32_MIN).Height(), -1);
}

TEST(FontFont, CopyAndCharsetTables) {
  TFont a = MakeFont("@IPAGothic", 40, fsBold | fsUnderline, 136);
  a.Color = 0x123456;
  TFont b;
  CopyFontAttributes(b, a);
  EXPECT_EQ(b.Name, a.Name);
  EXPECT_EQ(b.Size, 40);
  EXPECT_EQ(b.Style, a.Style);
  EXPECT_EQ(b.Charset, 136);
  EXPECT_EQ(b.Color, 0x123456u);
  // A leading '@' in the name is what marks a vertical font; FaceName returns the name without it.
  EXPECT_TRUE(b.IsVertical());
  EXPECT_EQ(b.FaceName(), "IPAGothic");

  EXPECT_EQ(CharsetCodePage(128), 932);
  EXPECT_EQ(CharsetCodePage(136), 950);
  EXPECT_EQ(CharsetCodePage(129), 949);
  EXPECT_EQ(CharsetCodePage(0), BuildCodePage());
  // The names are set up before the first lookup. Character set 3 has no name of its own and gets
  // the catch-all entry.
  InitCharsetNames();
  EXPECT_EQ(CharsetName(128), "日本語");
  EXPECT_EQ(CharsetName(3), "その他");
}

class FontFaces : public TextTest {};

TEST_F(FontFaces, WindowsFacesResolveToTheirStandIns) {
  struct Case {
    const char* name;
    uint8_t charset;
    const char* family;
  } cases[] = {
      {"ＭＳ ゴシック", 128, "IPAGothic"},     {"MS Gothic", 128, "IPAGothic"},
      {"ＭＳ Ｐゴシック", 128, "IPAPGothic"},  {"MS UI Gothic", 128, "IPAPGothic"},
      {"メイリオ", 128, "IPAPGothic"},         {"ＭＳ 明朝", 128, "IPAMincho"},
      {"MS Mincho", 128, "IPAMincho"},         {"ＭＳ Ｐ明朝", 128, "IPAPMincho"},
      {"Arial", 0, "Liberation Sans"},         {"Tahoma", 128, "Liberation Sans"},
      {"MS Sans Serif", 0, "Liberation Sans"}, {"Times New Roman", 0, "Liberation Serif"},
      {"Courier New", 0, "Liberation Mono"},   {"宋体", 134, "AR PL UMing CN"},
      {"SimSun", 134, "AR PL UMing CN"},       {"黑体", 134, "AR PL UMing CN"},
      {"SimHei", 0, "AR PL UMing CN"},
      // An installed name wins over the language; any other name falls to
      // the language's default.
      {"DejaVu Sans", 128, "DejaVu Sans"},     {"ipagothic", 0, "IPAGothic"},
      {"No Such Face", 128, "IPAPGothic"},     {"No Such Face", 0, "DejaVu Sans"},
      {"", 134, "AR PL UMing CN"},             {"No Such Face", 136, "AR PL UMing TW"},
  };
  // Neither bold nor italic is requested, so no match may report a synthetic style, whichever rule
  // picked the family.
  for (const Case& c : cases) {
    TFontFaceMatch m;
    ASSERT_TRUE(MatchFontFace(c.name, c.charset, false, false, m)) << c.name;
    EXPECT_EQ(m.Family, c.family) << c.name;
    EXPECT_FALSE(m.SyntheticBold || m.SyntheticItalic) << c.name;
  }

  // The record of a bold vertical "ＭＳ ゴシック" comes back as that face,
  // drawn with IPAGothic made bold.
  const TFont f = FontFromLogFontRecord(MakeLogFontRecord(MakeFont("@ＭＳ ゴシック", 12, fsBold)));
  EXPECT_EQ(f.Name, "@ＭＳ ゴシック");
  CFontGlyph glyph(nullptr, f);
  ASSERT_TRUE(glyph.Open());
  EXPECT_EQ(glyph.FaceFamily(), "IPAGothic");
  EXPECT_TRUE(glyph.IsVertical());
}

// DejaVu Sans has a bold oblique file of its own, so nothing is synthesised. IPAGothic has no such
// styles: the family is kept and both flags are set, rather than switching to another family.
TEST_F(FontFaces, StylesComeFromTheFamilyOrAreMadeUp) {
  TFontFaceMatch m;
  ASSERT_TRUE(MatchFontFace("DejaVu Sans", 0, true, true, m));
  EXPECT_NE(m.File.find("DejaVuSans-BoldOblique"), std::string::npos) << m.File;
  EXPECT_FALSE(m.SyntheticBold || m.SyntheticItalic);
  ASSERT_TRUE(MatchFontFace("IPAGothic", 128, true, true, m));
  EXPECT_EQ(m.Family, "IPAGothic");
  EXPECT_TRUE(m.SyntheticBold && m.SyntheticItalic);

  // Made-up bold and slant change the drawing.
  const std::string kan = testing_text::Sjis("漢");
  // GetGlyph takes a double-byte character with its lead byte in the high half: 0x8A, 0xBF gives
  // 0x8ABF. The casts matter where char is signed, as a negative lead byte would set the upper
  // bits.
  const int32_t code = static_cast<uint8_t>(kan[0]) << 8 | static_cast<uint8_t>(kan[1]);
  int32_t widths[3];
  std::vector<uint8_t> bitmaps[3];
  const uint8_t styles[3] = {0, fsBold, fsItalic};
  for (int i = 0; i < 3; ++i) {
    CFontGlyph g(nullptr, MakeFont("IPAGothic", 30, styles[i]));
    GuardedPtr<uint8_t> bits;
    int64_t length = 0;
    ASSERT_TRUE(g.GetGlyph(code, bits, length));
    ASSERT_GT(length, 0);
    widths[i] = g.Metrics().BlackBoxX;
    // The bitmap is copied because the buffer's owner goes out of scope at the end of each pass,
    // while the comparison comes after the loop.
    bitmaps[i].assign(bits.get(), bits.get() + length);
  }
  // Bold is recognised by a wider black box. The slant is checked by comparing the bitmaps, which
  // makes no assumption about the width.
  EXPECT_GT(widths[1], widths[0]);
  EXPECT_NE(bitmaps[2], bitmaps[0]);
}

TEST_F(FontFaces, FamiliesAndCharacterSetsForTheTextWindow) {
  const std::vector<std::string> all = ListFontFamilies();
  const std::vector<std::string> japanese = ListFontFamilies(128);
  auto has = [](const std::vector<std::string>& v, const char* s) {
    return std::find(v.begin(), v.end(), s) != v.end();
  };
  for (const char* f : {"DejaVu Sans", "Liberation Serif", "IPAGothic", "AR PL UMing TW"})
    EXPECT_TRUE(has(all, f)) << f;
  EXPECT_TRUE(std::is_sorted(all.begin(), all.end()));
  EXPECT_TRUE(has(japanese, "IPAMincho"));
  // The character set filters the list: DejaVu Sans is installed but does not cover Japanese,
  // which agrees with the missing 128 in its own list below.
  EXPECT_FALSE(has(japanese, "DejaVu Sans"));

  const std::vector<uint8_t> ipa = ListFontCharsets("IPAGothic");
  const std::vector<uint8_t> dejavu = ListFontCharsets("DejaVu Sans");
  EXPECT_NE(std::find(ipa.begin(), ipa.end(), 128), ipa.end());
  EXPECT_EQ(std::find(dejavu.begin(), dejavu.end(), 128), dejavu.end());
  EXPECT_NE(std::find(dejavu.begin(), dejavu.end(), 204), dejavu.end());
  EXPECT_TRUE(ListFontCharsets("No Such Face").empty());

  // Unlike MatchFontFace, which finds a substitute for "No Such Face", this asks whether the face
  // itself is installed. Case is ignored, and a name with '@' also needs a vertical form, so
  // "@DejaVu Sans" fails although "dejavu sans" succeeds.
  EXPECT_TRUE(FontFaceExists("IPAGothic"));
  EXPECT_TRUE(FontFaceExists("dejavu sans"));
  EXPECT_TRUE(FontFaceExists("@IPAMincho"));
  EXPECT_FALSE(FontFaceExists("@DejaVu Sans"));
  EXPECT_FALSE(FontFaceExists("No Such Face"));
  EXPECT_FALSE(FontFaceExists(""));
  EXPECT_TRUE(VerticalFormExists("IPAGothic", 128));
  EXPECT_TRUE(VerticalFormExists("AR PL UMing TW", 136));
  EXPECT_FALSE(VerticalFormExists("DejaVu Sans", 0));
  EXPECT_FALSE(VerticalFormExists("No Such Face", 128));
}

}  // namespace
}  // namespace kp
