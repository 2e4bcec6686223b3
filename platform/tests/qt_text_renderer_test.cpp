/*
 * Checks how text is drawn, measured and shortened through Qt. The fixture installs a
 * QtTextRenderer for the length of each test, so DrawText on a memory image reaches it, and the
 * tests then count or compare pixels of that image. Font and flag conversion are checked directly
 * on the static functions, and path shortening on ElidePath with font metrics alone. The pixel
 * counts and widths hold for the IPAGothic face, so that font must be installed.
 */
#include "platform/qt_text_renderer.h"

#include <gtest/gtest.h>

#include <QFontInfo>
#include <QFontMetrics>
#include <string_view>

#include "kit/memory_graphic.h"

using namespace kp;

namespace {

// A negative height is the size of the characters in pixels, so -24 asks for glyphs 24 pixels
// high.
const TFont kGothic{"IPAGothic", -24, 0, kCharsetShiftJis};

// Pixels of the area whose red byte is below the threshold: the ink of dark
// text on white.
int InkIn(const TMemoryGraphic& g, const TRectLTRB& r, uint32_t threshold = 128) {
  // The right and bottom edges are exclusive: an area of {0, 0, 48, 40} covers columns 0 to 47.
  // Each comparison adds 0 or 1.
  int ink = 0;
  for (int y = r.t; y < r.b; ++y)
    for (int x = r.l; x < r.r; ++x) ink += ChannelR(g.GetPixel(x, y)) < threshold;
  return ink;
}

class QtText : public ::testing::Test {
 protected:
  // Declared before the scope that points to it, so it is built first and destroyed last.
  QtTextRenderer renderer;
  ScopedTextRenderer scoped{&renderer};
};

}  // namespace

TEST_F(QtText, TheJapaneseFontIsInstalledAndCoversTheText) {
  const QFont font = QtTextRenderer::ToQFont(kGothic);
  // QFontInfo tells which font was really matched, whereas QFont only repeats the request. A
  // missing face would be replaced without any error.
  EXPECT_TRUE(QFontInfo(font).family().contains("IPA")) << QFontInfo(font).family().toStdString();
  EXPECT_EQ(QFontInfo(font).pixelSize(), 24);
  const QFontMetrics metrics(font);
  for (char32_t c : std::u32string_view(U"日本語のテキスト"))
    EXPECT_TRUE(metrics.inFontUcs4(c)) << static_cast<uint32_t>(c);
}

TEST_F(QtText, DrawsJapaneseTextOpaqueWithinItsRectangle) {
  // The background has alpha 0, so an alpha of 255 inside the rectangle can only come from the
  // drawing. The 20 columns to the right of it must keep their old value.
  TMemoryGraphic g({220, 40}, 0x00FFFFFFu);
  TRectLTRB r{0, 0, 200, 40};
  ASSERT_TRUE(g.DrawText("日本語のテキスト", r, kDtLeft | kDtSingleLine | kDtVCenter, 0xFF000000u,
                         kGothic));
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 220; ++x) {
      if (x < 200)
        ASSERT_EQ(ChannelA(g.GetPixel(x, y)), 255u) << x << "," << y;
      else
        ASSERT_EQ(g.GetPixel(x, y), 0x00FFFFFFu) << x << "," << y;
    }
  // Eight full-width characters of 24 pixels leave plenty of ink, spread
  // over the whole run of text.
  EXPECT_GT(InkIn(g, {0, 0, 200, 40}), 300);
  // The text is 8 x 24 = 192 pixels wide, so columns 0 to 47 hold its first two characters and
  // columns 144 to 191 its last two.
  EXPECT_GT(InkIn(g, {0, 0, 48, 40}), 30);
  EXPECT_GT(InkIn(g, {144, 0, 192, 40}), 30);
  EXPECT_EQ(InkIn(g, {0, 0, 200, 4}), 0);  // centred vertically: the top rows stay clear
}

TEST_F(QtText, ColourAndClipping) {
  TMemoryGraphic g({120, 30}, 0xFFFFFFFFu);
  // Five characters of 24 pixels need 120 columns and the rectangle has 30, so the text must be
  // cut at its right edge.
  TRectLTRB r{10, 5, 40, 25};  // narrower than the text
  ASSERT_TRUE(g.DrawText("赤い文字列", r, kDtLeft | kDtSingleLine, 0x00FF0000u, kGothic));
  int red = 0;
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 120; ++x) {
      const uint32_t p = g.GetPixel(x, y);
      const bool inside = x >= 10 && x < 40 && y >= 5 && y < 25;
      if (!inside) {
        ASSERT_EQ(p, 0xFFFFFFFFu) << x << "," << y;
      }
      // The white background also has a high red value, so green must be low for a pixel to count.
      red += ChannelR(p) > 200 && ChannelG(p) < 60;
    }
  EXPECT_GT(red, 20);
}

TEST_F(QtText, MeasuringChangesNoPixel) {
  TMemoryGraphic g({50, 50}, 0x00FFFFFFu);
  // Starts empty at (5, 6). Measuring keeps the left and top edges and moves only the right and
  // bottom ones.
  TRectLTRB r{5, 6, 5, 6};
  ASSERT_TRUE(g.DrawText("日本語", r, kDtCalcRect | kDtSingleLine, 0, kGothic));
  EXPECT_EQ(r.l, 5);
  EXPECT_EQ(r.t, 6);
  EXPECT_GE(r.r - r.l, 70);  // three 24-pixel characters
  EXPECT_LE(r.r - r.l, 80);
  EXPECT_GE(r.b - r.t, 24);
  for (int y = 0; y < 50; ++y)
    for (int x = 0; x < 50; ++x) ASSERT_EQ(g.GetPixel(x, y), 0x00FFFFFFu);
  // Word breaks keep the width and grow the height.
  TRectLTRB wrapped{0, 0, 80, 0};
  // A width of 80 holds one word of 72 pixels but not two, so three lines of at least 24 pixels
  // give a height of 72 or more.
  ASSERT_TRUE(g.DrawText("日本語 日本語 日本語", wrapped, kDtCalcRect | kDtWordBreak, 0, kGothic));
  EXPECT_EQ(wrapped.r, 80);
  EXPECT_GE(wrapped.b, 72);
}

TEST_F(QtText, FontHeightsAndFlags) {
  EXPECT_EQ(QtTextRenderer::ToQFont({"IPAGothic", -16, fsBold | fsItalic, 0}).pixelSize(), 16);
  // A positive height is that of the whole line, not of the characters, so the font's total height
  // must come out near 20. The bounds leave room for rounding.
  const QFont cell = QtTextRenderer::ToQFont({"IPAGothic", 20, 0, 0});
  EXPECT_LE(QFontMetrics(cell).height(), 21);
  EXPECT_GE(QFontMetrics(cell).height(), 18);
  EXPECT_TRUE(QtTextRenderer::ToQFont({"", -12, fsBold, 0}).bold());
  // kDtNoPrefix takes away the mnemonic flag, which is otherwise set. Vertical centring counts
  // only together with kDtSingleLine, so the second case falls back to the top.
  EXPECT_EQ(QtTextRenderer::ToQtFlags(kDtCenter | kDtSingleLine | kDtVCenter | kDtNoPrefix),
            int(Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine));
  EXPECT_EQ(QtTextRenderer::ToQtFlags(kDtRight | kDtVCenter),
            int(Qt::AlignRight | Qt::AlignTop | Qt::TextShowMnemonic));
}

// A path that does not fit keeps its file name whole and shortens the folders
// before it; a name too long by itself loses its middle.
TEST(QtTextPath, PathEllipsisKeepsTheLastSegment) {
  const QFontMetrics metrics(QFont("DejaVu Sans", 12));
  const QString path = QStringLiteral("/home/user/presets/brushes/watercolour.kps");
  EXPECT_EQ(ElidePath(path, metrics, metrics.horizontalAdvance(path)), path);
  const QString name = QStringLiteral("/watercolour.kps");
  // Just wide enough for a few letters of the folders, the dots and the whole file name, so the
  // name has no reason to be cut.
  const int width = metrics.horizontalAdvance(QStringLiteral("/home/u...") + name);
  const QString shortened = ElidePath(path, metrics, width);
  EXPECT_TRUE(shortened.endsWith(QStringLiteral("...") + name)) << shortened.toStdString();
  EXPECT_TRUE(shortened.startsWith(QStringLiteral("/home"))) << shortened.toStdString();
  EXPECT_LE(metrics.horizontalAdvance(shortened), width);
  // Half the width of the name cannot hold it, so here the name itself must give way and the
  // result must still fit.
  const QString tight = ElidePath(path, metrics, metrics.horizontalAdvance(name) / 2);
  EXPECT_FALSE(tight.endsWith(name));
  EXPECT_LE(metrics.horizontalAdvance(tight), metrics.horizontalAdvance(name) / 2);
}
