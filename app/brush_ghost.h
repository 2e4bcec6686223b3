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
  void DrawBrushGhost(int32_t x, int32_t y, bool eraseOld);
  void EraseBrushGhost();
  bool BrushGhostDrawn() const { return ghostDrawn_; }
  QRect BrushGhostRect() const { return ghostRect_; }

 protected:
  // widget: the window it is drawn over; view: its zoom, which sizes the
  // brush's radii.
  TBrushGhost(QWidget& widget, const TDocumentViewport& view)
      : ghostWidget_(widget), ghostView_(view) {}
  ~TBrushGhost() = default;
  void PaintBrushGhost(QPainter& painter) const;

  bool ghostDrawn_ = false;
  QRect ghostRect_;
  QPoint ghostAt_;

 private:
  QWidget& ghostWidget_;
  const TDocumentViewport& ghostView_;
};

}  // namespace kp
