// One-pixel bevels on a QPainter, for controls drawn with Qt rather than on
// a kit surface. The rectangle is (l, t, r, b) with r and b outside it.
#pragma once

#include <QColor>
#include <QPainter>

#include "raster/geometry.h"

namespace kp {

// The left column and the top row (but its last pixel) in topLeft, the right
// column and the bottom row (but its first pixel) in bottomRight, then the
// inside filled with fill; an invalid fill (QColor()) leaves the inside.
void DrawBevel(QPainter& painter, const TRectLTRB& rect, const QColor& topLeft,
               const QColor& fill, const QColor& bottomRight);
// The outer bevel without fill, then the bevel one pixel inside with fill.
void DrawDoubleBevel(QPainter& painter, const TRectLTRB& rect, const QColor& outerTopLeft,
                     const QColor& fill, const QColor& outerBottomRight,
                     const QColor& innerBottomRight, const QColor& innerTopLeft);
// A sunken field: outer BtnShadow / BtnHighlight, inner WindowFrame.
void DrawSunkenField(QPainter& painter, const TRectLTRB& rect, const QColor& fill);
// A raised bevel: BtnHighlight / BtnShadow.
void DrawRaisedBevel(QPainter& painter, const TRectLTRB& rect, const QColor& fill);

}  // namespace kp
