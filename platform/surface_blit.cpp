/*
 * Bridges the kit's 32-bit pixel surfaces and Qt. WrapSurface lays a QImage over the surface's own
 * memory, DrawTo paints through such a view, and DrawToImage goes round Qt's painting and hands
 * both pixel buffers to the kit's BlendBlock.
 */
#include "platform/surface_blit.h"

namespace kp {

QImage WrapSurface(TMemoryGraphic& surface) {
  if (!surface.IsValid()) return QImage();
  return QImage(reinterpret_cast<uchar*>(surface.Bits()), surface.Width(), surface.Height(),
                static_cast<qsizetype>(surface.Width()) * 4, QImage::Format_ARGB32);
}

QImage WrapSurface(const TMemoryGraphic& surface) {
  if (!surface.IsValid()) return QImage();
  // The const pointer selects QImage's read-only constructor: a write to this image makes Qt copy
  // the pixels first, so the surface stays unchanged.
  return QImage(reinterpret_cast<const uchar*>(surface.Bits()), surface.Width(), surface.Height(),
                static_cast<qsizetype>(surface.Width()) * 4, QImage::Format_ARGB32);
}

bool DrawTo(QPainter& painter, const TMemoryGraphic& surface, int32_t x, int32_t y, int32_t width,
            int32_t height) {
  if (!painter.isActive() || !surface.IsValid() || width <= 0 || height <= 0) return false;
  const QImage image = WrapSurface(surface);
  const QPainter::CompositionMode mode = painter.compositionMode();
  // Source mode copies alpha as well; the painter's usual SourceOver would blend by it. The
  // caller's mode is put back afterwards.
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  painter.drawImage(QPoint(x, y), image, QRect(0, 0, width, height));
  painter.setCompositionMode(mode);
  return true;
}

bool DrawToImage(QImage& target, const TMemoryGraphic& surface, const TRectXYWH& destination,
                 TPoint sourceAt, TColourOp colourOp, TAlphaOp alphaOp) {
  if (target.isNull() || !surface.IsValid()) return false;
  // BlendBlock works on 32-bit pixels, so other formats are converted before the row length is
  // checked.
  if (target.format() != QImage::Format_ARGB32 && target.format() != QImage::Format_RGB32)
    target.convertTo(QImage::Format_ARGB32);
  // 32-bit rows are never padded.
  if (target.bytesPerLine() != static_cast<qsizetype>(target.width()) * 4) return false;
  return TMemoryGraphic::BlendBlock(reinterpret_cast<uint32_t*>(target.bits()), destination,
                                    {target.width(), target.height()}, surface.Bits(), sourceAt,
                                    surface.Size(), colourOp, alphaOp);
}

}  // namespace kp
