#include "widgets/loupe.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>

#include "platform/display.h"
#include "kit/ui_colors.h"
#include "widgets/kit_control.h"

namespace kp {

// ---- TLoupeControl --------------------------------------------------------------------------

TLoupeControl::TLoupeControl(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  model_.OnInvalidate = [this] { update(); };
  model_.SetSize(width(), height());
}

void TLoupeControl::resizeEvent(QResizeEvent* event) {
  model_.SetSize(width(), height());
  QWidget::resizeEvent(event);
}

void TLoupeControl::paintEvent(QPaintEvent*) {
  if (!isVisible()) return;
  QPainter painter(this);
  BlitToCanvas(model_.Surface(), painter, 0, 0);
}

// ---- TPreviewControl ------------------------------------------------------------------------

TPreviewControl::TPreviewControl(QWidget* parent) : QWidget(parent) {
  model_.OnInvalidate = [this] { update(); };
  model_.OnResize = [this] {
    if (OnResize) OnResize();
  };
}

void TPreviewControl::SetDocumentWindow(QWidget* window) {
  if (window == document_) return;
  document_ = window;
  model_.SetDocumentShown(window != nullptr);
}

void TPreviewControl::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (model_.SetBounds(width(), height()) && model_.OnResize) model_.OnResize();
}

void TPreviewControl::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const uint32_t face = UIColors().BtnFace;
  if (!isVisible() || !document_ || !model_.Display().IsValid()) {
    painter.fillRect(rect(), QColor::fromRgb(face));
    return;
  }
  BlitToCanvas(model_.Display(), painter, 0, 0);
}

void TPreviewControl::mousePressEvent(QMouseEvent* event) {
  const QPoint p = event->position().toPoint();
  // Only the image takes the mouse, and only while enabled.
  if (!isEnabled() || !model_.HitTest(p.x(), p.y()) || IsControlBlocked(this)) {
    event->ignore();
    return;
  }
  if (!CanReactToMouse(this)) return;
  model_.SetDragDistance(DragThreshold(), DragThreshold());
  if (event->button() == Qt::LeftButton) {
    model_.LeftDown(p.x(), p.y(), event->modifiers() & Qt::AltModifier);
  } else if (event->button() == Qt::RightButton) {
    if (model_.RightDown(p.x(), p.y())) grabMouse();
  }
}

void TPreviewControl::mouseMoveEvent(QMouseEvent* event) {
  if ((model_.Dragging() || model_.Rotating()) && event->buttons() == Qt::NoButton) {
    // The release went elsewhere (another window, a dialog): the press is
    // over, and the mouse answers the rest of the program again.
    AbandonPress();
    return;
  }
  if (!CanHotTrackMove(this)) return;
  const QPoint p = event->position().toPoint();
  const bool turnHeld = (event->modifiers() & Qt::AltModifier) || (event->buttons() & Qt::RightButton);
  model_.MouseMove(p.x(), p.y(), turnHeld);
}

void TPreviewControl::mouseReleaseEvent(QMouseEvent* event) {
  if (IsControlBlocked(this)) return;
  if (event->button() != Qt::LeftButton && event->button() != Qt::RightButton) return;
  model_.ButtonUp();
  if (event->button() == Qt::RightButton && QWidget::mouseGrabber() == this) releaseMouse();
}

bool TPreviewControl::event(QEvent* event) {
  if (event->type() == QEvent::ContextMenu && model_.Rotating() && QWidget::mouseGrabber() == this) {
    // The menu the window system asks for with the right press belongs to
    // the turn that press began (its release ends it, or a click sets the
    // angle back): no menu of the panel may take that release.
    event->accept();
    return true;
  }
  if (event->type() == QEvent::WindowBlocked || event->type() == QEvent::WindowDeactivate ||
      event->type() == QEvent::UngrabMouse)
    AbandonPress();
  return QWidget::event(event);
}

void TPreviewControl::hideEvent(QHideEvent* event) {
  AbandonPress();
  QWidget::hideEvent(event);
}

void TPreviewControl::AbandonPress() {
  model_.Abandon();
  if (QWidget::mouseGrabber() == this) releaseMouse();
}

}  // namespace kp
