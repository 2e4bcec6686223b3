/*
 * Draws button-style edges by filling rectangles with QPainter, with no pen involved. DrawBevel
 * does the painting; the double bevel runs it twice, and the sunken and raised variants only pick
 * colours from UIColors() at the time of the call.
 */
#include "widgets/bevels.h"

#include "kit/ui_colors.h"

namespace kp {
namespace {

// Fills l..r−1 × t..b−1 when it is not empty.
void Fill(QPainter& painter, int32_t l, int32_t t, int32_t r, int32_t b, const QColor& colour) {
  if (r > l && b > t) painter.fillRect(QRect(l, t, r - l, b - t), colour);
}

// fromRgba keeps the alpha byte, which QColor's QRgb constructor would ignore.
QColor Colour(uint32_t argb) { return QColor::fromRgba(argb); }

}  // namespace

void DrawBevel(QPainter& painter, const TRectLTRB& rect, const QColor& topLeft, const QColor& fill,
               const QColor& bottomRight) {
  const int32_t l = rect.l, t = rect.t, r = rect.r, b = rect.b;
  if (r <= l || b <= t) return;
  Fill(painter, l, t, l + 1, b, topLeft);          // (l, b − 1) up to (l, t)
  Fill(painter, l + 1, t, r - 1, t + 1, topLeft);  // on to (r − 2, t)
  // Painted after the left column, so in a rectangle one pixel wide bottomRight covers topLeft.
  Fill(painter, r - 1, t, r, b, bottomRight);      // (r − 1, t) down to (r − 1, b − 1)
  Fill(painter, l + 1, b - 1, r - 1, b, bottomRight);  // back to (l + 1, b − 1)
  if (fill.isValid()) Fill(painter, l + 1, t + 1, r - 1, b - 1, fill);
}

void DrawDoubleBevel(QPainter& painter, const TRectLTRB& rect, const QColor& outerTopLeft,
                     const QColor& fill, const QColor& outerBottomRight,
                     const QColor& innerBottomRight, const QColor& innerTopLeft) {
  DrawBevel(painter, rect, outerTopLeft, QColor(), outerBottomRight);
  // With l = 0 and r = 2 the inner rectangle runs from 1 to 1, is empty, and only the outer bevel
  // shows.
  DrawBevel(painter, {rect.l + 1, rect.t + 1, rect.r - 1, rect.b - 1}, innerTopLeft, fill,
            innerBottomRight);
}

void DrawSunkenField(QPainter& painter, const TRectLTRB& rect, const QColor& fill) {
  const TUIColors& c = UIColors();
  DrawDoubleBevel(painter, rect, Colour(c.BtnShadow), fill, Colour(c.BtnHighlight),
                  Colour(c.WindowFrame), Colour(c.WindowFrame));
}

void DrawRaisedBevel(QPainter& painter, const TRectLTRB& rect, const QColor& fill) {
  const TUIColors& c = UIColors();
  DrawBevel(painter, rect, Colour(c.BtnHighlight), fill, Colour(c.BtnShadow));
}

}  // namespace kp
