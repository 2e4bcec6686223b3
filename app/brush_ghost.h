// The brush-size circle a document window draws over its view: drawn where
// the pointer is (the old place erased), not while the grabber stands over
// the window, forgotten while the zoom changes and drawn again after it,
// painted over everything else.
#pragma once

#include <QPoint>
#include <QRect>
#include <cstdint>

class QPainter;
class QWidget;

namespace kp {

class TDocumentViewport;

class TBrushGhost {
 public:
  // widget: the window it is drawn over; view: its zoom, which sizes the
  // brush's radii.
  TBrushGhost(QWidget& widget, const TDocumentViewport& view)
      : widget_(widget), view_(view) {}
  TBrushGhost(const TBrushGhost&) = delete;
  TBrushGhost& operator=(const TBrushGhost&) = delete;

  void Draw(int32_t x, int32_t y, bool eraseOld);
  void Erase();
  // The circle is no longer counted as drawn (the whole window is painted
  // anew, without it).
  void Forget() { drawn_ = false; }
  bool Drawn() const { return drawn_; }
  QRect Rect() const { return rect_; }
  // Around a change of zoom: forgotten before it, drawn again at its place
  // after it when it was drawn.
  void ZoomChanging();
  void ZoomChanged();
  // Paints the circle (the window's paint, last).
  void Paint(QPainter& painter) const;

 private:
  QWidget& widget_;
  const TDocumentViewport& view_;
  bool drawn_ = false;
  QRect rect_;
  QPoint at_;
  // The circle was drawn when the zoom began to change.
  bool drawnBeforeZoom_ = false;
};

}  // namespace kp
