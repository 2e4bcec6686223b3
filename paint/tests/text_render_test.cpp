#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "paint/font.h"
#include "paint/glyph.h"
#include "paint/text_render.h"
#include "raster/language.h"
#include "raster/memory.h"
#include "testing/raster/fake_host.h"
#include "text_fixture.h"

namespace kp {
namespace {

using testing_text::Ink;
using testing_text::InkOf;
using testing_text::MakeFont;
using testing_text::Render;
using testing_text::Sjis;
using testing_text::TurnedClockwise;

class TextLayout : public testing_text::TextTest {
 protected:
  // What a glyph object of the font reports for one character.
  struct One {
    TGlyphMetrics m;
    TRasterSize size;
  };
  static One GlyphOf(const TFont& font, int32_t code) {
    CFontGlyph g(nullptr, font);
    GuardedPtr<uint8_t> bits;
    int64_t length = 0;
    One one;
    EXPECT_TRUE(g.GetGlyph(code, bits, length));
    one.m = g.Metrics();
    g.GetBitmapSize(length, one.size);
    return one;
  }
  static TTextMetrics MetricsOf(const TFont& font) {
    CFontGlyph g(nullptr, font);
    TTextMetrics tm;
    EXPECT_TRUE(g.GetTextMetrics(tm));
    return tm;
  }
  static int32_t Code(std::string_view utf8) {
    const std::string b = Sjis(utf8);
    return b.size() == 1 ? static_cast<uint8_t>(b[0])
                         : (static_cast<uint8_t>(b[0]) << 8) | static_cast<uint8_t>(b[1]);
  }

  const TFont sans = MakeFont("DejaVu Sans", 12, 0, 0);
};

TEST_F(TextLayout, TextAreaDrawsEightGlyphsTheSameEveryTime) {
  TChannel a(200, 40), b(200, 40);
  b.Fill(77);
  const auto r1 = Render(a, sans, "Text Area", 5, 25);
  const auto r2 = Render(b, sans, "Text Area", 5, 25);
  EXPECT_EQ(r1.count, 8);  // the space advances the pen and draws nothing
  EXPECT_EQ(r2.count, 8);
  EXPECT_EQ(r1.rect, r2.rect);
  for (int32_t y = 0; y < a.Height; ++y)
    ASSERT_EQ(std::memcmp(PixelAddress8(a, 0, y), PixelAddress8(b, 0, y), 200), 0) << y;
  EXPECT_EQ(r1.record.Height, -16);
  EXPECT_STREQ(r1.record.FaceName, "DejaVu Sans");
  const Ink ink = InkOf(a);
  EXPECT_GE(ink.box.x, r1.rect.x);
  EXPECT_LE(ink.box.x + ink.box.w, r1.rect.x + r1.rect.w);

  // An empty text clears the channel; no target, no layout.
  EXPECT_EQ(Render(b, sans, "", 5, 25).count, 0);
  EXPECT_TRUE(InkOf(b).pixels.empty());
  TRenderTextParams p;
  p.Font = sans;
  p.Text = "A";
  EXPECT_EQ(RenderText(p), -1);
}

TEST_F(TextLayout, CarriageReturnLineFeedIsOneLineAndALoneLineFeedIsAGlyph) {
  const TTextMetrics tm = MetricsOf(sans);
  ASSERT_GT(tm.Height, 0);
  const int32_t advance = tm.Height + tm.ExternalLeading;
  TChannel c(100, 200);
  const auto one = Render(c, sans, "A", 10, 30);
  const auto crlf = Render(c, sans, "A\r\nA", 10, 30);
  EXPECT_EQ(crlf.count, 2);
  EXPECT_EQ(crlf.rect, (TRectXYWH{one.rect.x, one.rect.y, one.rect.w, one.rect.h + advance}));
  const auto leading = Render(c, sans, "A\r\nA", 10, 30, 0, 7);
  EXPECT_EQ(leading.rect.h, one.rect.h + advance + 7);
  const auto crcr = Render(c, sans, "A\r\r\nA", 10, 30);
  EXPECT_EQ(crcr.rect.h, one.rect.h + 2 * advance);
  // A lone LF is drawn as a character (the face's box for a missing one).
  const auto lf = Render(c, sans, "A\nA", 10, 30);
  EXPECT_EQ(lf.count, 3);
  EXPECT_EQ(lf.rect.y, one.rect.y);
}

TEST_F(TextLayout, LeadingMinus999PutsTheSecondLineAboveTheFirst) {
  const TTextMetrics tm = MetricsOf(sans);
  TChannel c(60, 1200);
  const auto one = Render(c, sans, "A", 10, 1100);
  const auto two = Render(c, sans, "A\r\nA", 10, 1100, 0, -999);
  const int32_t advance = tm.Height + tm.ExternalLeading - 999;
  ASSERT_LT(advance, 0);
  EXPECT_EQ(two.count, 2);
  EXPECT_EQ(two.rect.y, one.rect.y + advance);
  EXPECT_EQ(two.rect.y + two.rect.h, one.rect.y + one.rect.h);
}

TEST_F(TextLayout, SpacingAndBoldWidenTheAdvance) {
  // Bold: each drawn glyph one pixel wider and the pen one pixel further,
  // on top of the family's bold face.
  struct Case {
    int32_t spacing;
    bool bold;
  } cases[] = {{0, false}, {7, false}, {0, true}, {-3, true}, {5, true}};
  for (const Case& k : cases) {
    const TFont font = MakeFont("DejaVu Sans", 20, k.bold ? fsBold : 0, 0);
    const One l = GlyphOf(font, 'l');
    TChannel c(200, 60);
    const auto single = Render(c, font, "l", 20, 40, k.spacing);
    const auto pair = Render(c, font, "ll", 20, 40, k.spacing);
    const int32_t extra = k.bold ? 1 : 0;
    EXPECT_EQ(single.rect.w, l.size.Width + extra) << k.spacing << k.bold;
    EXPECT_EQ(pair.rect.w, l.m.CellIncX + k.spacing + extra + l.size.Width + extra)
        << k.spacing << k.bold;
  }

  // Glyphs drawn over each other combine as a coverage union.
  const One l = GlyphOf(sans, 'l');
  TChannel once(60, 30), twice(60, 30);
  ASSERT_EQ(Render(once, sans, "l", 20, 20).count, 1);
  ASSERT_EQ(Render(twice, sans, "ll", 20, 20, -l.m.CellIncX).count, 2);
  int partial = 0;
  for (int32_t y = 0; y < 30; ++y)
    for (int32_t x = 0; x < 60; ++x) {
      const uint32_t v = once.GetPixel(x, y);
      ASSERT_EQ(twice.GetPixel(x, y), Lerp255(255, v, v)) << x << "," << y;
      partial += v > 0 && v < 255;
    }
  EXPECT_GT(partial, 0);
}

TEST_F(TextLayout, BoldSmearKeepsTheBrighterOfEachPixelAndItsLeftNeighbour) {
  TRasterSize size{4, 2};
  GuardedPtr<uint8_t> bits = GuardedAllocArray<uint8_t>(8);
  const uint8_t src[8] = {0, 255, 10, 0, 100, 0, 0, 50};
  std::memcpy(bits.get(), src, 8);
  ASSERT_TRUE(MakeGlyphBold(size, bits));
  EXPECT_EQ(size, (TRasterSize{5, 2}));
  const uint8_t want[10] = {0, 255, 255, 10, 0, 100, 100, 0, 50, 50};
  EXPECT_EQ(std::memcmp(bits.get(), want, 10), 0);
}

TEST_F(TextLayout, BoldOutOfMemoryKeepsTheGlyphAndSaysSo) {
  const TFont font = MakeFont("DejaVu Sans", 20, fsBold, 0);
  const One l = GlyphOf(font, 'l');
  const uint64_t glyphBytes = uint64_t(l.size.Width) * l.size.Height;
  TChannel c(100, 60);
  fakes::ScopedFakeHost host;
  testing_text::Rendered r;
  {
    ScopedMemoryLimits limits(glyphBytes);  // the glyph fits, its bold copy does not
    r = Render(c, font, "ll", 20, 40);
  }
  EXPECT_EQ(r.count, 2);
  EXPECT_EQ(r.rect.w, l.m.CellIncX + l.size.Width);  // neither wider nor further
  ASSERT_EQ(host.log.lines.size(), 2u);
  EXPECT_EQ(host.log.lines[0], "makeFontBold: out of memory!");
}

TEST_F(TextLayout, TheResultIsTheUnionOfTheClippedGlyphsAndOutsideGlyphsDoNotCount) {
  const One a = GlyphOf(sans, 'A');
  ASSERT_GT(a.m.CellIncX, 0);
  const int32_t width = 40, x = -5;
  TChannel c(width, 30);
  const auto r = Render(c, sans, "AAAAAAAAAA", x, 20);
  int32_t expected = 0, left = INT32_MAX, right = INT32_MIN;
  for (int32_t k = 0; k < 10; ++k) {
    const int32_t x0 = x + k * a.m.CellIncX + a.m.OriginX;
    const int32_t l = std::max(x0, 0), rt = std::min(x0 + a.size.Width, width);
    if (l >= rt) continue;
    ++expected;
    left = std::min(left, l);
    right = std::max(right, rt);
  }
  ASSERT_LT(expected, 10);
  EXPECT_EQ(r.count, expected);
  EXPECT_EQ(r.rect.x, left);
  EXPECT_EQ(r.rect.x + r.rect.w, right);
  EXPECT_EQ(r.rect.y, std::max(20 - a.m.OriginY, 0));

  // Pens far out: nothing drawn, nothing counted, no overflow on the way.
  std::string many(400, 'W');
  for (int32_t start : {INT32_MAX - 5, INT32_MIN + 5}) {
    const auto far = Render(c, sans, many, start, 20, 999, 999);
    EXPECT_EQ(far.count, 0);
    EXPECT_EQ(far.rect, TRectXYWH{});
  }
  const auto above = Render(c, MakeFont("DejaVu Sans", 12, 0, 0), "A\r\nA\r\nA", 5, INT32_MAX - 3, 0, 999);
  EXPECT_EQ(above.count, 0);
}

TEST_F(TextLayout, ALeadByteBeforeTheEndStandsAlone) {
  TChannel c(100, 30);
  const TFont font = MakeFont("IPAGothic", 12);
  // Exactly the bytes of the text on the heap: a read past them is caught.
  const std::unique_ptr<char[]> cut(new char[2]{'A', '\x88'});
  const auto r1 = Render(c, font, std::string_view(cut.get(), 2), 5, 20);
  EXPECT_EQ(r1.count, 2);
  // The terminating zero is not taken for a trail byte, and ends the text.
  const std::unique_ptr<char[]> zero(new char[4]{'A', '\x88', '\0', 'B'});
  const auto r2 = Render(c, font, std::string_view(zero.get(), 4), 5, 20);
  EXPECT_EQ(r2.count, 2);
  EXPECT_EQ(r2.rect, r1.rect);
}

TEST_F(TextLayout, AVerticalFaceStandsIdeographsUprightAndLaysLettersOnTheirSide) {
  const TFont across = MakeFont("IPAGothic", 24);
  const TFont down = MakeFont("@IPAGothic", 24);
  TChannel h(120, 120), v(120, 120);

  const std::string kan = Sjis("漢");
  ASSERT_EQ(Render(h, across, kan, 20, 80).count, 1);
  const auto vk = Render(v, down, kan, 60, 10);
  ASSERT_EQ(vk.count, 1);
  const Ink upright = InkOf(v);
  EXPECT_EQ(upright, InkOf(h));  // the same pixels as across the page
  // In its column: ascent to the right of the pen's line, descent to the
  // left, below the top of the column.
  const TTextMetrics tm = MetricsOf(down);
  EXPECT_GE(upright.box.x, 60 - tm.Descent);
  EXPECT_LE(upright.box.x + upright.box.w, 60 + tm.Ascent);
  EXPECT_GE(upright.box.y, 10);

  ASSERT_EQ(Render(h, across, "A", 20, 80).count, 1);
  ASSERT_EQ(Render(v, down, "A", 60, 10).count, 1);
  EXPECT_EQ(InkOf(v), TurnedClockwise(InkOf(h)));  // single-byte: on its side

  // The long vowel mark and the ideographic comma take their vertical forms.
  for (const char* mark : {"ー", "、"}) {
    ASSERT_EQ(Render(h, across, Sjis(mark), 20, 80).count, 1);
    ASSERT_EQ(Render(v, down, Sjis(mark), 60, 10).count, 1);
    const Ink a = InkOf(h), d = InkOf(v);
    EXPECT_FALSE(d == a) << mark;
    EXPECT_FALSE(d == TurnedClockwise(a)) << mark;
  }
  ASSERT_EQ(Render(v, down, Sjis("ー"), 60, 10).count, 1);
  EXPECT_GT(InkOf(v).box.h, 2 * InkOf(v).box.w);
}

TEST_F(TextLayout, VerticalTextRunsDownAndItsColumnsRightToLeft) {
  const TFont down = MakeFont("@IPAGothic", 24);
  const One k = GlyphOf(down, Code("漢"));
  const TTextMetrics tm = MetricsOf(down);
  ASSERT_GT(k.m.CellIncX, 0);
  TChannel c(300, 300);
  const std::string kan = Sjis("漢");
  const auto one = Render(c, down, kan, 200, 10);
  const auto below = Render(c, down, kan + kan, 200, 10, 3);
  EXPECT_EQ(below.rect.x, one.rect.x);
  EXPECT_EQ(below.rect.h, one.rect.h + k.m.CellIncX + 3);
  const auto left = Render(c, down, kan + "\r\n" + kan, 200, 10, 0, 5);
  const int32_t advance = tm.Height + tm.ExternalLeading + 5;
  EXPECT_EQ(left.rect.x, one.rect.x - advance);
  EXPECT_EQ(left.rect.w, one.rect.w + advance);
  EXPECT_EQ(left.rect.y, one.rect.y);
  // Bold in a column: one pixel taller, one further down.
  const TFont bold = MakeFont("@IPAGothic", 24, fsBold);
  const One kb = GlyphOf(bold, Code("漢"));
  const auto b1 = Render(c, bold, kan, 200, 10);
  const auto b2 = Render(c, bold, kan + kan, 200, 10);
  EXPECT_EQ(b1.rect.h, kb.size.Width + 1);
  EXPECT_EQ(b2.rect.h, kb.m.CellIncX + 1 + kb.size.Width + 1);
}

// Every upright glyph of a vertical face stands in its own cell of the
// column, as far down as the others: also in faces whose vertical metrics
// put some glyphs elsewhere (the Chinese interface's face, WenQuanYi Micro
// Hei, which the tests' own configuration does not hold, is added here).
TEST_F(TextLayout, UprightGlyphsOfAColumnStandInTheirCells) {
  const char* own = std::getenv("FONTCONFIG_FILE");
  ASSERT_NE(own, nullptr);
  std::ifstream in(own);
  std::stringstream conf;
  conf << in.rdbuf();
  std::string text = conf.str();
  const size_t at = text.find("<cachedir>");
  ASSERT_NE(at, std::string::npos);
  text.insert(at, "<dir>/usr/share/fonts/truetype/wqy</dir>\n  ");
  const std::string path = ::testing::TempDir() + "upright-fonts.conf";
  std::ofstream(path) << text;
  const std::string saved = own;
  setenv("FONTCONFIG_FILE", path.c_str(), 1);
  ASSERT_TRUE(ReloadFontConfiguration());
  struct Restore {
    std::string path;
    ~Restore() {
      setenv("FONTCONFIG_FILE", path.c_str(), 1);
      ReloadFontConfiguration();
    }
  } restore{saved};

  // The text's bytes are read in the code page of the program's language.
  const struct {
    const char* face;
    uint8_t charset;
    TLanguage language;
    int32_t codePage;
    const char* characters;
  } faces[] = {
      {"@WenQuanYi Micro Hei", kGb2312Charset, TLanguage::Chinese, 936, "竖横中文字国站端章立"},
      {"@AR PL UMing CN", kGb2312Charset, TLanguage::Chinese, 936, "竖横中文字国站端章立"},
      {"@IPAGothic", kShiftJisCharset, TLanguage::Japanese, 932, "竪横中文字国漢縦章立"},
      {"@IPAMincho", kShiftJisCharset, TLanguage::Japanese, 932, "竪横中文字国漢縦章立"},
  };
  const TLanguage language = ProcessLanguage();
  struct Back {
    TLanguage language;
    ~Back() { SetProcessLanguage(language); }
  } back{language};
  for (int32_t points : {12, 24, 48}) {
    for (const auto& f : faces) {
      SetProcessLanguage(f.language);
      const TFont font = MakeFont(f.face, points, 0, f.charset);
      const TTextMetrics tm = MetricsOf(font);
      const int32_t em = -font.Height(), slack = em / 8 + 1;
      const std::string bytes = Utf8ToCodePage(f.characters, f.codePage);
      ASSERT_EQ(bytes.size(), 20u) << f.face;
      // The column's cells, each character drawn alone in its own.
      TChannel c(400, 40 * em);
      int32_t y = 10, lowestCentre = INT32_MAX, highestCentre = INT32_MIN;
      for (size_t i = 0; i < bytes.size(); i += 2) {
        const std::string one = bytes.substr(i, 2);
        const int32_t code = (static_cast<uint8_t>(one[0]) << 8) | static_cast<uint8_t>(one[1]);
        const One g = GlyphOf(font, code);
        ASSERT_GT(g.m.CellIncX, 0);
        ASSERT_EQ(Render(c, font, one, 200, y).count, 1) << f.face << " " << i / 2;
        const Ink ink = InkOf(c);
        const std::string where = std::string(f.face) + " " + std::to_string(points) + "pt, character " +
                                  std::to_string(i / 2) + " of " + f.characters;
        EXPECT_GE(ink.box.y, y - slack) << where;
        EXPECT_LE(ink.box.y + ink.box.h, y + g.m.CellIncX + slack) << where;
        EXPECT_GE(ink.box.x, 200 - tm.Descent - slack) << where;
        EXPECT_LE(ink.box.x + ink.box.w, 200 + tm.Ascent + slack) << where;
        const int32_t centre = ink.box.y - y + ink.box.h / 2;
        lowestCentre = std::min(lowestCentre, centre);
        highestCentre = std::max(highestCentre, centre);
        y += g.m.CellIncX;
      }
      EXPECT_LE(highestCentre - lowestCentre, 2 * slack) << f.face << " " << points << "pt";
    }
  }
}

TEST_F(TextLayout, GlyphsLargerThanTheLimitCannotBeFetched) {
  const TFont big = MakeFont("IPAGothic", 999);
  CFontGlyph g(nullptr, big);
  GuardedPtr<uint8_t> bits;
  int64_t length = 0;
  ASSERT_TRUE(g.GetGlyph(Code("漢"), bits, length));
  EXPECT_GT(g.Metrics().BlackBoxX, 1000);
  EXPECT_LE(g.Metrics().BlackBoxX, kMaxGlyphSide);
  // No bitmap of this face comes near the limit; a lower one shows the path.
  g.SetMaxGlyphSide(1000);
  EXPECT_FALSE(g.GetGlyph(Code("漢"), bits, length));
  EXPECT_FALSE(bits);
  EXPECT_TRUE(g.GetGlyph('.', bits, length));
}

}  // namespace
}  // namespace kp
