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

void TBrushGhost::Draw(int32_t x, int32_t y, bool eraseOld) {
  IDocumentToolWindow& tools = DocumentToolWindow();
  TGrabberControl* grabber = tools.Grabber();
  if (grabber && grabber->parentWidget() == &widget_ && grabber->isVisible()) return;
  if (eraseOld && drawn_) widget_.update(rect_.adjusted(-1, -1, 1, 1));
  int32_t rx = 0, ry = 0;
  tools.BrushRadii(view_.ZoomRatio(), rx, ry);
  rx = std::max(rx, 0);
  ry = std::max(ry, 0);
  rect_ = QRect(x - rx, y - ry, 2 * rx + 1, 2 * ry + 1);
  at_ = QPoint(x, y);
  drawn_ = true;
  widget_.update(rect_.adjusted(-1, -1, 1, 1));
}

void TBrushGhost::Erase() {
  if (!drawn_) return;
  drawn_ = false;
  widget_.update(rect_.adjusted(-1, -1, 1, 1));
}

void TBrushGhost::ZoomChanging() {
  drawnBeforeZoom_ = drawn_;
  drawn_ = false;
}

void TBrushGhost::ZoomChanged() {
  if (drawnBeforeZoom_) Draw(at_.x(), at_.y(), false);
  drawnBeforeZoom_ = false;
}

void TBrushGhost::Paint(QPainter& painter) const {
  if (!drawn_) return;
  painter.setPen(QColor::fromRgb(kBrushGhostColour));
  painter.setBrush(Qt::NoBrush);
  painter.drawEllipse(QRect(rect_.x(), rect_.y(), rect_.width() - 1, rect_.height() - 1));
}

}  // namespace kp
