#include "app/brush_ghost.h"

#include <QPainter>
#include <QWidget>
#include <algorithm>

#include "widgets/document_links.h"
#include "widgets/grabber.h"
#include "model/document_viewport.h"

namespace kp {

namespace {

// The circle's colour.
constexpr QRgb kBrushGhostColour = 0xFF555555;

}  // namespace

void TBrushGhost::DrawBrushGhost(int32_t x, int32_t y, bool eraseOld) {
  IDocumentToolWindow& tools = DocumentToolWindow();
  TGrabberControl* grabber = tools.Grabber();
  if (grabber && grabber->parentWidget() == &ghostWidget_ && grabber->isVisible()) return;
  if (eraseOld && ghostDrawn_) ghostWidget_.update(ghostRect_.adjusted(-1, -1, 1, 1));
  int32_t rx = 0, ry = 0;
  tools.BrushRadii(ghostView_.ZoomRatio(), rx, ry);
  rx = std::max(rx, 0);
  ry = std::max(ry, 0);
  ghostRect_ = QRect(x - rx, y - ry, 2 * rx + 1, 2 * ry + 1);
  ghostAt_ = QPoint(x, y);
  ghostDrawn_ = true;
  ghostWidget_.update(ghostRect_.adjusted(-1, -1, 1, 1));
}

void TBrushGhost::EraseBrushGhost() {
  if (!ghostDrawn_) return;
  ghostDrawn_ = false;
  ghostWidget_.update(ghostRect_.adjusted(-1, -1, 1, 1));
}

void TBrushGhost::PaintBrushGhost(QPainter& painter) const {
  if (!ghostDrawn_) return;
  painter.setPen(QColor::fromRgb(kBrushGhostColour));
  painter.setBrush(Qt::NoBrush);
  painter.drawEllipse(
      QRect(ghostRect_.x(), ghostRect_.y(), ghostRect_.width() - 1, ghostRect_.height() - 1));
}

}  // namespace kp
