#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QWidget>
#include <functional>
#include <utility>

#include "platform/display.h"
#include "raster/ttc.h"

using namespace kp;

namespace {

// A widget that shows a display raster the way the program's windows do:
// its paint event hands the raster to DrawToWindow.
class RasterView : public QWidget {
 public:
  RasterView(const TTC& raster, int32_t x, int32_t y, bool stretch)
      : raster_(raster), x_(x), y_(y), stretch_(stretch) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    {
      QPainter background(this);
      background.fillRect(rect(), QColor(10, 20, 30));
    }
    DrawToWindow(raster_, *this, x_, y_, stretch_);
  }

 private:
  const TTC& raster_;
  int32_t x_, y_;
  bool stretch_;
};

// Distinct colours with assorted alpha (0, 128, 255) that the screen must
// ignore.
void FillPattern(TMTC& raster) {
  for (int32_t y = 0; y < raster.Height; ++y)
    for (int32_t x = 0; x < raster.Width; ++x) {
      const uint32_t alpha = (x + y) % 3 == 0 ? 0u : ((x + y) % 3 == 1 ? 128u : 255u);
      *PixelAddress32(raster, x, y) = alpha << 24 | uint32_t(20 + 30 * x) << 16 |
                                      uint32_t(10 + 40 * y) << 8 | uint32_t(7 * x + 3 * y);
    }
}

// The colour the screen shows for a raster pixel.
QRgb Shown(const TMTC& raster, int32_t x, int32_t y) { return raster.GetPixel(x, y) | 0xFF000000u; }

QImage Grab(QWidget& widget) { return widget.grab().toImage().convertToFormat(QImage::Format_RGB32); }

}  // namespace

TEST(DisplayWidget, GrabShowsTheRasterUprightAndOpaque) {
  TTC raster(7, 5);
  ASSERT_TRUE(raster.IsValid());
  FillPattern(raster);
  RasterView view(raster, 0, 0, false);
  view.resize(7, 5);
  const QImage shot = Grab(view);
  ASSERT_EQ(shot.size(), QSize(7, 5));
  for (int32_t y = 0; y < 5; ++y)
    for (int32_t x = 0; x < 7; ++x) ASSERT_EQ(shot.pixel(x, y), Shown(raster, x, y)) << x << "," << y;
}

TEST(DisplayWidget, BlitAtAnOffsetAndStretched) {
  TTC raster(3, 2);
  FillPattern(raster);
  RasterView offset(raster, 2, 1, false);
  offset.resize(6, 4);
  QImage shot = Grab(offset);
  EXPECT_EQ(shot.pixel(0, 0), qRgb(10, 20, 30));
  EXPECT_EQ(shot.pixel(5, 3), qRgb(10, 20, 30));
  for (int32_t y = 0; y < 2; ++y)
    for (int32_t x = 0; x < 3; ++x) EXPECT_EQ(shot.pixel(x + 2, y + 1), Shown(raster, x, y));

  // Stretch over a widget of another size: every raster pixel covers a 2 × 2
  // block; the offset is ignored.
  RasterView stretched(raster, 5, 5, true);
  stretched.resize(6, 4);
  shot = Grab(stretched);
  for (int32_t y = 0; y < 4; ++y)
    for (int32_t x = 0; x < 6; ++x) EXPECT_EQ(shot.pixel(x, y), Shown(raster, x / 2, y / 2));

  // Stretch with the widget's own size is a plain blit at (0, 0).
  RasterView same(raster, 1, 1, true);
  same.resize(3, 2);
  shot = Grab(same);
  for (int32_t y = 0; y < 2; ++y)
    for (int32_t x = 0; x < 3; ++x) EXPECT_EQ(shot.pixel(x, y), Shown(raster, x, y));
}

TEST(DisplayBlit, ThroughAPainterAndWithoutADrawingContext) {
  TTC raster(150, 70);  // more rows than one strip
  FillPattern(raster);
  QImage target(160, 80, QImage::Format_RGB32);
  target.fill(qRgb(1, 2, 3));
  {
    QPainter dc(&target);
    EXPECT_TRUE(BlitToCanvas(raster, dc, 5, 6));
  }
  for (int32_t y = 0; y < 70; y += 13)
    for (int32_t x = 0; x < 150; x += 7) ASSERT_EQ(target.pixel(x + 5, y + 6), Shown(raster, x, y));
  EXPECT_EQ(target.pixel(4, 6), qRgb(1, 2, 3));

  // The blit keeps its strip between calls: a narrower, shorter raster and
  // then a wider one come out whole.
  for (const auto& [w, h] : {std::pair{9, 3}, std::pair{155, 20}}) {
    TTC next(w, h);
    FillPattern(next);
    target.fill(qRgb(1, 2, 3));
    {
      QPainter dc(&target);
      EXPECT_TRUE(BlitToCanvas(next, dc, 1, 2));
    }
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) ASSERT_EQ(target.pixel(x + 1, y + 2), Shown(next, x, y)) << w;
    EXPECT_EQ(target.pixel(1 + w, 2), qRgb(1, 2, 3));
  }

  TTC noDC(4, 4, false);
  noDC.Fill(0xFFFFFFFF);
  target.fill(qRgb(1, 2, 3));
  QPainter dc(&target);
  EXPECT_FALSE(BlitToDC(noDC, dc, 0, 0));
  TTC empty;
  EXPECT_FALSE(BlitToDC(empty, dc, 0, 0));
  dc.end();
  EXPECT_EQ(target.pixel(0, 0), qRgb(1, 2, 3));
}

// The blit honours the painter's move, its clip and its scaling, onto every
// image format it may write into and onto one it may not.
TEST(DisplayBlit, KeepsThePaintersMoveClipAndScale) {
  TTC raster(40, 30);
  FillPattern(raster);
  for (const QImage::Format format : {QImage::Format_RGB32, QImage::Format_ARGB32_Premultiplied,
                                      QImage::Format_ARGB32, QImage::Format_RGB888}) {
    QImage target(64, 48, format);
    target.fill(qRgb(1, 2, 3));
    {
      QPainter dc(&target);
      dc.translate(3, 4);
      dc.setClipRect(5, 6, 20, 10);  // logical: device 8..27 × 10..19
      EXPECT_TRUE(BlitToCanvas(raster, dc, 2, 1));
    }
    for (int32_t y = 0; y < 48; ++y)
      for (int32_t x = 0; x < 64; ++x) {
        const bool inside = x >= 8 && x < 28 && y >= 10 && y < 20;
        ASSERT_EQ(target.pixel(x, y) | 0xFF000000u,
                  inside ? Shown(raster, x - 5, y - 5) : qRgb(1, 2, 3))
            << format << " " << x << "," << y;
      }
    // Scaled by 2: every raster pixel covers a 2 × 2 block.
    target.fill(qRgb(1, 2, 3));
    {
      QPainter dc(&target);
      dc.scale(2, 2);
      EXPECT_TRUE(BlitToCanvas(raster, dc, 0, 0));
    }
    for (int32_t y = 0; y < 48; y += 3)
      for (int32_t x = 0; x < 64; x += 5)
        ASSERT_EQ(target.pixel(x, y) | 0xFF000000u, Shown(raster, x / 2, y / 2)) << format;
  }
}

// A rect of the raster: what lies off the raster is left out and the rest
// stays where it would have been.
TEST(DisplayBlit, ARectOfTheRasterIsCutToIt) {
  TTC raster(20, 10);
  FillPattern(raster);
  const struct {
    TRectXYWH source;
    bool anything;
  } cases[] = {{{3, 2, 5, 4}, true}, {{-4, -3, 10, 8}, true}, {{15, 6, 20, 20}, true},
               {{20, 0, 5, 5}, false}, {{0, 0, 0, 5}, false}};
  for (const auto& c : cases) {
    QImage target(40, 30, QImage::Format_RGB32);
    target.fill(qRgb(1, 2, 3));
    {
      QPainter dc(&target);
      EXPECT_TRUE(BlitRectToCanvas(raster, c.source, dc, 10, 8));
    }
    int drawn = 0;
    for (int32_t y = 0; y < 30; ++y)
      for (int32_t x = 0; x < 40; ++x) {
        const int32_t rx = x - 10 + c.source.x, ry = y - 8 + c.source.y;
        const bool inside = x >= 10 && x < 10 + c.source.w && y >= 8 && y < 8 + c.source.h &&
                            rx >= 0 && rx < 20 && ry >= 0 && ry < 10;
        drawn += inside;
        ASSERT_EQ(target.pixel(x, y), inside ? Shown(raster, rx, ry) : qRgb(1, 2, 3))
            << c.source.x << "," << c.source.y << " at " << x << "," << y;
      }
    EXPECT_EQ(drawn > 0, c.anything);
  }
}

TEST(DisplayBlit, DrawToDCShowsBothRowOrdersUpright) {
  TMTC topDown(4, 3);
  FillPattern(topDown);
  TTC bottomUp(4, 3);
  bottomUp.CopyBits(topDown);
  for (const TMTC* raster : {static_cast<const TMTC*>(&topDown), static_cast<const TMTC*>(&bottomUp)}) {
    QImage target(4, 3, QImage::Format_ARGB32_Premultiplied);
    target.fill(Qt::transparent);
    QPainter dc(&target);
    DrawToDC(*raster, dc, 0, 0);
    dc.end();
    for (int32_t y = 0; y < 3; ++y)
      for (int32_t x = 0; x < 4; ++x) EXPECT_EQ(target.pixel(x, y), Shown(topDown, x, y));
  }
  const QImage copy = OpaqueImage(bottomUp);
  EXPECT_EQ(copy.pixel(3, 0), Shown(topDown, 3, 0));
}

TEST(DisplayDrawing, FrameRectAndThePainterDrawInPictureCoordinates) {
  TTC raster(5, 4);
  raster.Fill(0xFF000000);
  FrameRect(raster, {1, 0, 4, 3}, 0x00332211);  // Windows colour: R 0x11, G 0x22, B 0x33
  const uint32_t f = 0x00112233;
  const uint32_t o = 0xFF000000;
  const uint32_t expected[4][5] = {
      {o, f, f, f, o}, {o, f, o, f, o}, {o, f, f, f, o}, {o, o, o, o, o}};
  for (int32_t y = 0; y < 4; ++y)
    for (int32_t x = 0; x < 5; ++x) EXPECT_EQ(raster.GetPixel(x, y), expected[y][x]) << x << "," << y;
  FrameRect(raster, {3, 3, 3, 9}, 0x00FFFFFF);  // empty: nothing
  FrameRect(raster, {-2, -2, 9, 9}, 0x00FFFFFF);  // clipped away entirely
  EXPECT_EQ(raster.GetPixel(0, 3), o);

  {
    TTCPainter painter(raster);
    ASSERT_TRUE(painter.IsActive());
    painter->setCompositionMode(QPainter::CompositionMode_Source);
    painter->fillRect(QRect(0, 0, 2, 1), QColor(255, 0, 0));
  }
  EXPECT_EQ(raster.GetPixel(0, 0), 0xFFFF0000u);
  EXPECT_EQ(raster.GetPixel(1, 0), 0xFFFF0000u);
  EXPECT_EQ(raster.GetPixel(0, 3), o);

  TTC noDC(3, 3, false);
  noDC.Fill(0);
  TTCPainter none(noDC);
  EXPECT_FALSE(none.IsActive());
  FrameRect(noDC, {0, 0, 3, 3}, 0x00FFFFFF);
  EXPECT_EQ(noDC.GetPixel(0, 0), 0u);
}

TEST(DisplayDrawing, CopyFromBitmapClipsAndTakes32Bits) {
  QImage bitmap(4, 3, QImage::Format_RGB888);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) bitmap.setPixel(x, y, qRgb(x * 10, y * 10, 5));
  TMTC raster(3, 3);
  raster.Fill(0);
  EXPECT_TRUE(CopyFromBitmap(raster, bitmap, {1, 1}, {-1, 0, 4, 3}));
  // Source column −1 does not exist: the copy moves one to the right and
  // source column 0 lands in column 2.
  EXPECT_EQ(raster.GetPixel(1, 1), 0u);
  EXPECT_EQ(raster.GetPixel(2, 1), 0xFF000005u);
  EXPECT_EQ(raster.GetPixel(2, 2), 0xFF000A05u);
  EXPECT_FALSE(CopyFromBitmap(raster, bitmap, {3, 0}, {0, 0, 4, 3}));
}
