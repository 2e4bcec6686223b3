#include "platform/display.h"

#include <QWidget>
#include <algorithm>

namespace kp {
namespace {

// Rows converted per strip when blitting: bounds the temporary memory of a
// blit of a large raster to one strip.
constexpr int32_t kStripRows = 16;

// Copies a row of pixels with the alpha byte set, as Qt's opaque format wants.
void CopyRowOpaque(uint32_t* destination, const uint32_t* source, int32_t count) {
  for (int32_t x = 0; x < count; ++x) destination[x] = source[x] | 0xFF000000u;
}

// The whole raster 1:1 at (x, y), strip by strip; strips outside the
// painter's clip are skipped.
bool PresentOpaque(const CDibCore& raster, QPainter& painter, int32_t x, int32_t y) {
  if (!raster.IsValid() || raster.BytesPerPixel() != 4 || !painter.isActive()) return false;
  const int32_t rows = std::min(kStripRows, raster.Height);
  // The strip is kept between blits: a fresh one each time would cost its
  // pages again on every paint of the view.
  thread_local QImage strip;
  if (strip.width() != raster.Width || strip.height() < rows) {
    strip = QImage(raster.Width, rows, QImage::Format_RGB32);
    if (strip.isNull()) return false;
  }
  const QRect clip = painter.hasClipping() ? painter.clipBoundingRect().toAlignedRect() : QRect();
  for (int32_t top = 0; top < raster.Height; top += rows) {
    const int32_t count = std::min(rows, raster.Height - top);
    if (clip.isValid() && !clip.intersects(QRect(x, y + top, raster.Width, count))) continue;
    for (int32_t j = 0; j < count; ++j)
      CopyRowOpaque(reinterpret_cast<uint32_t*>(strip.scanLine(j)),
                    PixelAddress32(raster, 0, top + j), raster.Width);
    painter.drawImage(QPoint(x, y + top), strip, QRect(0, 0, raster.Width, count));
  }
  return true;
}

// The whole raster stretched over target, nearest pixel, opaque.
void StretchOpaque(const TMTC& raster, QPainter& painter, const QRect& target) {
  const QImage image = OpaqueImage(raster);
  if (image.isNull() || !painter.isActive()) return;
  painter.save();
  painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
  painter.drawImage(target, image);
  painter.restore();
}

void DrawToWidget(const TTC& raster, QWidget& widget, int32_t x, int32_t y, bool stretch) {
  if (!raster.IsValid() || !raster.HasMemDC()) return;
  QPainter painter(&widget);
  if (!painter.isActive()) return;
  if (!stretch) {
    PresentOpaque(raster, painter, x, y);
  } else if (raster.Width == widget.width() && raster.Height == widget.height()) {
    PresentOpaque(raster, painter, 0, 0);
  } else {
    StretchOpaque(raster, painter, widget.rect());
  }
}

}  // namespace

bool BlitToDC(const TTC& raster, QPainter& dc, int32_t x, int32_t y) {
  if (!raster.HasMemDC()) return false;
  return PresentOpaque(raster, dc, x, y);
}

void DrawToWindow(const TTC& raster, QWidget& window, int32_t x, int32_t y, bool stretch) {
  DrawToWidget(raster, window, x, y, stretch);
}

void DrawToPaintBox(const TTC& raster, QWidget& paintBox, int32_t x, int32_t y, bool stretch) {
  DrawToWidget(raster, paintBox, x, y, stretch);
}

void FrameRect(TTC& raster, const TRectLTRB& rect, uint32_t colour) {
  if (!raster.IsValid() || !raster.HasMemDC()) return;
  if (rect.r <= rect.l || rect.b <= rect.t) return;
  // 0x00BBGGRR to the raster's 0xAARRGGBB, alpha 0.
  const uint32_t value = ((colour & 0xFFu) << 16) | (colour & 0xFF00u) | ((colour >> 16) & 0xFFu);
  auto put = [&](int32_t px, int32_t py) {
    if (PointInSize(px, py, raster.Width, raster.Height)) *PixelAddress32(raster, px, py) = value;
  };
  for (int32_t px = rect.l; px < rect.r; ++px) {
    put(px, rect.t);
    put(px, rect.b - 1);
  }
  for (int32_t py = rect.t + 1; py < rect.b - 1; ++py) {
    put(rect.l, py);
    put(rect.r - 1, py);
  }
}

TTCPainter::TTCPainter(TTC& raster) {
  if (!raster.IsValid() || !raster.HasMemDC()) return;
  // The block's first row is the picture's bottom row: the wrapped image is
  // upside down, and the painter's transform turns it back.
  image_ = QImage(raster.Bits, raster.Width, raster.Height, qsizetype{raster.Width} * 4,
                  QImage::Format_ARGB32);
  if (image_.isNull() || !painter_.begin(&image_)) return;
  painter_.translate(0, raster.Height);
  painter_.scale(1, -1);
}

TTCPainter::~TTCPainter() {
  if (painter_.isActive()) painter_.end();
}

void DrawToDC(const TMTC& raster, QPainter& dc, int32_t x, int32_t y) {
  PresentOpaque(raster, dc, x, y);
}

QImage OpaqueImage(const TMTC& raster) {
  if (!raster.IsValid()) return QImage();
  QImage image(raster.Width, raster.Height, QImage::Format_RGB32);
  if (image.isNull()) return image;
  for (int32_t y = 0; y < raster.Height; ++y)
    CopyRowOpaque(reinterpret_cast<uint32_t*>(image.scanLine(y)), PixelAddress32(raster, 0, y),
                  raster.Width);
  return image;
}

bool CopyFromBitmap(TMTC& raster, const QImage& bitmap, TPoint point, TRectXYWH srcRect) {
  if (!raster.IsValid() || bitmap.isNull()) return false;
  const TRasterSize bitmapSize{bitmap.width(), bitmap.height()};
  if (!ClipBlitRects(raster, bitmapSize, point, srcRect)) return false;
  const QImage pixels = bitmap.format() == QImage::Format_ARGB32
                            ? bitmap
                            : bitmap.convertToFormat(QImage::Format_ARGB32);
  if (pixels.isNull()) return false;
  for (int32_t j = 0; j < srcRect.h; ++j) {
    const uint32_t* source =
        reinterpret_cast<const uint32_t*>(pixels.constScanLine(srcRect.y + j)) + srcRect.x;
    CopyBlock(PixelAddress32(raster, point.x, point.y + j), source, int64_t{srcRect.w} * 4);
  }
  return true;
}

}  // namespace kp
