// Showing the kit's drawing surfaces with Qt: the device side of
// TMemoryGraphic.
#pragma once

#include <QImage>
#include <QPainter>

#include "kit/memory_graphic.h"

namespace kp {

// A QImage sharing the surface's pixels (Format_ARGB32, no copy). It is valid
// while the surface keeps its pixels; a null image for an invalid surface.
QImage WrapSurface(TMemoryGraphic& surface);
QImage WrapSurface(const TMemoryGraphic& surface);

// Copies the surface's top-left width × height area to (x, y) of the
// painter's device, replacing what is there (alpha included). False for an
// invalid surface, an empty area or an inactive painter.
bool DrawTo(QPainter& painter, const TMemoryGraphic& surface, int32_t x, int32_t y, int32_t width,
            int32_t height);

// Composites the surface's area starting at sourceAt over what the image
// already shows in destination, through the kit's operators (colour weighted
// by the surface pixel's alpha). The image is converted to Format_ARGB32 when
// it has another format. False when nothing was drawn.
bool DrawToImage(QImage& target, const TMemoryGraphic& surface, const TRectXYWH& destination,
                 TPoint sourceAt, TColourOp colourOp, TAlphaOp alphaOp);

}  // namespace kp
