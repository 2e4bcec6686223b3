/*
 * Checks the bevel functions pixel by pixel on small ARGB images. One test gives each part its own
 * colour and compares the whole picture as rows of letters; the other reads single pixels against
 * the interface colours. Each painter lives in its own block, so that it has finished with the
 * image before the pixels are read or filled again.
 */
#include "widgets/bevels.h"

#include <gtest/gtest.h>

#include <QImage>
#include <string>
#include <vector>

#include "kit/ui_colors.h"

namespace kp {
namespace {

// The image as rows of letters, one colour each.
std::vector<std::string> Letters(const QImage& image, const std::vector<std::pair<QRgb, char>>& key) {
  std::vector<std::string> rows;
  for (int y = 0; y < image.height(); ++y) {
    std::string row;
    for (int x = 0; x < image.width(); ++x) {
      // A colour missing from the key stays '?', so a stray shade shows up in the compared rows.
      char letter = '?';
      for (const auto& [rgb, c] : key)
        if (image.pixel(x, y) == rgb) letter = c;
      row += letter;
    }
    rows.push_back(row);
  }
  return rows;
}

TEST(Bevels, EdgesFillAndInsetLikeTheKitsFrames) {
  const QRgb a = 0xFFFF0000, f = 0xFF00FF00, z = 0xFF0000FF, bg = 0xFFFFFFFF;
  const QRgb p = 0xFF101010, q = 0xFF202020;
  QImage image(7, 6, QImage::Format_ARGB32);
  const std::vector<std::pair<QRgb, char>> key = {
      {a, 'a'}, {f, 'f'}, {z, 'z'}, {bg, '.'}, {p, 'p'}, {q, 'q'}};

  image.fill(bg);
  {
    QPainter painter(&image);
    // Right and bottom are exclusive: {1, 1, 6, 5} covers columns 1 to 5 and rows 1 to 4. The
    // bottom left corner keeps the first colour, the top right one takes the last.
    DrawBevel(painter, {1, 1, 6, 5}, QColor::fromRgba(a), QColor::fromRgba(f), QColor::fromRgba(z));
  }
  EXPECT_EQ(Letters(image, key), (std::vector<std::string>{
                                     ".......",  //
                                     ".aaaaz.",  //
                                     ".afffz.",  //
                                     ".afffz.",  //
                                     ".azzzz.",  //
                                     ".......",  //
                                 }));
  image.fill(bg);
  {
    QPainter painter(&image);
    DrawBevel(painter, {0, 0, 7, 6}, QColor::fromRgba(a), QColor(), QColor::fromRgba(z));
    // The inner ring takes the fifth colour on its left and top and the fourth on its right and
    // bottom.
    DrawDoubleBevel(painter, {0, 0, 7, 6}, QColor::fromRgba(a), QColor::fromRgba(f),
                    QColor::fromRgba(z), QColor::fromRgba(q), QColor::fromRgba(p));
  }
  EXPECT_EQ(Letters(image, key), (std::vector<std::string>{
                                     "aaaaaaz",  //
                                     "appppqz",  //
                                     "apfffqz",  //
                                     "apfffqz",  //
                                     "apqqqqz",  //
                                     "azzzzzz",  //
                                 }));
}

TEST(Bevels, SunkenAndRaisedTakeTheInterfaceColours) {
  const TUIColors& c = UIColors();
  QImage image(5, 5, QImage::Format_ARGB32);
  image.fill(0xFFFFFFFF);
  {
    QPainter painter(&image);
    DrawSunkenField(painter, {0, 0, 5, 5}, QColor::fromRgba(c.Window));
  }
  EXPECT_EQ(image.pixel(0, 0), c.BtnShadow);
  EXPECT_EQ(image.pixel(4, 4), c.BtnHighlight);
  EXPECT_EQ(image.pixel(1, 1), c.WindowFrame);
  EXPECT_EQ(image.pixel(3, 3), c.WindowFrame);
  // Two rings of one pixel leave 5 - 2 * 2 = 1 pixel for the fill.
  EXPECT_EQ(image.pixel(2, 2), c.Window);
  {
    QPainter painter(&image);
    DrawRaisedBevel(painter, {0, 0, 5, 5}, QColor::fromRgba(c.BtnFace));
  }
  // Where the edges meet, the bottom left corner goes to the highlight and the top right one to
  // the shadow.
  EXPECT_EQ(image.pixel(0, 4), c.BtnHighlight);
  EXPECT_EQ(image.pixel(4, 0), c.BtnShadow);
  EXPECT_EQ(image.pixel(2, 2), c.BtnFace);
}

}  // namespace
}  // namespace kp
