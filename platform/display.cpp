#include "platform/display.h"

#include <QPaintEngine>
#include <QRegion>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <cstdint>

namespace kp {
namespace {

// Rows converted per strip when blitting: bounds the temporary memory of a
// blit of a large raster to one strip.
constexpr int32_t kStripRows = 16;

// Copies a row of pixels with the alpha byte set, as Qt's opaque format wants.
// Every paint of a document window goes through it: where the processor has
// them, it runs on 256-bit registers (twice the pixels a step).
#if defined(__x86_64__) && defined(__GNUC__)
__attribute__((target_clones("avx2", "default")))
#endif
void CopyRowOpaque(uint32_t* destination, const uint32_t* source, int32_t count) {
  for (int32_t x = 0; x < count; ++x) destination[x] = source[x] | 0xFF000000u;
}

// The whole raster 1:1 at (x, y) written straight into the pixels the
// painter draws on, converted on the way: one pass instead of a conversion
// and a copy. Only where that is exactly what drawing the converted raster
// would do: Qt's own raster engine over an image of 32-bit pixels that takes
// an opaque 0xFFRRGGBB as it stands, no scaling (the painter moves by whole
// pixels at most), full opacity and a mode that puts an opaque source down
// as it is. The painter's clip and the system clip (a widget's paint region)
// are kept. False, drawing nothing, when it does not apply.
bool PresentOpaqueDirect(const CDibCore& raster, const TRectXYWH& source, QPainter& painter,
                         int32_t x, int32_t y) {
  QPaintEngine* engine = painter.paintEngine();
  if (!engine || engine->type() != QPaintEngine::Raster) return false;
  QPaintDevice* device = engine->paintDevice();
  if (!device || device->devType() != QInternal::Image) return false;
  QImage& image = *static_cast<QImage*>(device);
  const QImage::Format format = image.format();
  if (format != QImage::Format_RGB32 && format != QImage::Format_ARGB32 &&
      format != QImage::Format_ARGB32_Premultiplied)
    return false;
  // Writing into a shared image would write into a copy (or into its twin).
  if (image.isNull() || !image.isDetached() || image.devicePixelRatio() != 1.0) return false;
  if (painter.opacity() != 1.0) return false;
  const QPainter::CompositionMode mode = painter.compositionMode();
  if (mode != QPainter::CompositionMode_SourceOver && mode != QPainter::CompositionMode_Source)
    return false;
  const QTransform transform = painter.deviceTransform();
  if (transform.type() > QTransform::TxTranslate) return false;
  const double tx = transform.dx(), ty = transform.dy();
  if (tx != std::trunc(tx) || ty != std::trunc(ty) || std::abs(tx) > 1e8 || std::abs(ty) > 1e8)
    return false;
  const int32_t dx = static_cast<int32_t>(tx), dy = static_cast<int32_t>(ty);
  const int64_t left = int64_t{x} + dx, top = int64_t{y} + dy;
  if (left < INT32_MIN / 2 || left > INT32_MAX / 2 || top < INT32_MIN / 2 || top > INT32_MAX / 2)
    return false;
  // Where the raster lands, in the image's pixels, cut to what may be drawn.
  QRegion region = QRegion(static_cast<int>(left), static_cast<int>(top), source.w, source.h) &
                   QRegion(image.rect());
  if (painter.hasClipping()) region &= painter.clipRegion().translated(dx, dy);
  const QRegion system = engine->systemClip();
  if (!system.isEmpty()) region &= system;
  uchar* bits = image.bits();
  const qsizetype stride = image.bytesPerLine();
  for (const QRect& r : region) {
    for (int32_t row = r.top(); row <= r.bottom(); ++row)
      CopyRowOpaque(reinterpret_cast<uint32_t*>(bits + row * stride) + r.left(),
                    PixelAddress32(raster, source.x + static_cast<int32_t>(r.left() - left),
                                   source.y + static_cast<int32_t>(row - top)),
                    r.width());
  }
  return true;
}

// The source rect of the raster (inside it) 1:1 with its top-left at (x, y),
// strip by strip; strips outside the painter's clip are skipped.
bool PresentOpaqueRect(const CDibCore& raster, const TRectXYWH& source, QPainter& painter,
                       int32_t x, int32_t y) {
  if (!raster.IsValid() || raster.BytesPerPixel() != 4 || !painter.isActive()) return false;
  if (source.w <= 0 || source.h <= 0) return true;
  if (PresentOpaqueDirect(raster, source, painter, x, y)) return true;
  const int32_t rows = std::min(kStripRows, source.h);
  // The strip is kept between blits: a fresh one each time would cost its
  // pages again on every paint of the view.
  thread_local QImage strip;
  if (strip.width() != source.w || strip.height() < rows) {
    strip = QImage(source.w, rows, QImage::Format_RGB32);
    if (strip.isNull()) return false;
  }
  const QRect clip = painter.hasClipping() ? painter.clipBoundingRect().toAlignedRect() : QRect();
  for (int32_t top = 0; top < source.h; top += rows) {
    const int32_t count = std::min(rows, source.h - top);
    if (clip.isValid() && !clip.intersects(QRect(x, y + top, source.w, count))) continue;
    for (int32_t j = 0; j < count; ++j)
      CopyRowOpaque(reinterpret_cast<uint32_t*>(strip.scanLine(j)),
                    PixelAddress32(raster, source.x, source.y + top + j), source.w);
    painter.drawImage(QPoint(x, y + top), strip, QRect(0, 0, source.w, count));
  }
  return true;
}

bool PresentOpaque(const CDibCore& raster, QPainter& painter, int32_t x, int32_t y) {
  return PresentOpaqueRect(raster, {0, 0, raster.Width, raster.Height}, painter, x, y);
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

bool BlitRectToCanvas(const TMTC& raster, TRectXYWH source, QPainter& canvas, int32_t x,
                      int32_t y) {
  if (!raster.IsValid() || !canvas.isActive()) return false;
  // Cut to the raster; what is cut from the left or top moves the target.
  const int64_t l = std::max<int64_t>(source.x, 0), t = std::max<int64_t>(source.y, 0);
  const int64_t r = std::min<int64_t>(int64_t{source.x} + source.w, raster.Width);
  const int64_t b = std::min<int64_t>(int64_t{source.y} + source.h, raster.Height);
  if (r <= l || b <= t) return true;
  const int64_t tx = x + (l - source.x), ty = y + (t - source.y);
  if (tx < INT32_MIN / 2 || tx > INT32_MAX / 2 || ty < INT32_MIN / 2 || ty > INT32_MAX / 2) return true;
  const TRectXYWH cut{static_cast<int32_t>(l), static_cast<int32_t>(t), static_cast<int32_t>(r - l),
                      static_cast<int32_t>(b - t)};
  return PresentOpaqueRect(raster, cut, canvas, static_cast<int32_t>(tx), static_cast<int32_t>(ty));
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
