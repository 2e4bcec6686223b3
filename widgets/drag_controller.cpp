/*
 * Runs one drag at a time. Begin grabs the mouse and keyboard for the outline window and filters
 * the application's events; the filter turns moves into MoveTo, a release into Drop and Escape
 * into Cancel, and End undoes what Begin set up. A target under the pointer is asked first, and
 * the source answers only where there is none. Drop and Cancel copy what they need before End
 * clears it, so their callbacks run with the drag already over.
 */
#include "widgets/drag_controller.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QRegion>
#include <QTimer>

namespace kp {

namespace {
constexpr int kOutlineWidth = 3;
}  // namespace

TDragOutline::TDragOutline()
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                           Qt::WindowTransparentForInput | Qt::WindowDoesNotAcceptFocus) {
  // Showing the outline must not take activation from the window the drag started in.
  setAttribute(Qt::WA_ShowWithoutActivating);
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setFocusPolicy(Qt::NoFocus);
}

void TDragOutline::ShowAt(const QRect& rect) {
  if (rect.isEmpty()) {
    hide();
    return;
  }
  setGeometry(rect);
  // Only the frame: the inside stays see-through.
  const QRect inner = QRect(QPoint(0, 0), rect.size())
                          .adjusted(kOutlineWidth, kOutlineWidth, -kOutlineWidth, -kOutlineWidth);
  // For a 100 by 60 rectangle the part cut out is 94 by 54 at (3, 3). With a side of 6 pixels or
  // less the inner rectangle is empty, nothing is cut out and the outline is solid.
  setMask(QRegion(QRect(QPoint(0, 0), rect.size())).subtracted(QRegion(inner)));
  if (!isVisible()) show();
  raise();
  update();
}

void TDragOutline::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), QColor(64, 64, 64));
  painter.setPen(QColor(224, 224, 224));
  // The light line runs along the middle of the three-pixel band: at width 100 it is drawn in
  // columns 1 and 98, with dark pixels on both sides.
  painter.drawRect(rect().adjusted(1, 1, -2, -2));
}

TDragController& TDragController::Instance() {
  // Never deleted: the controller holds a widget, which must not be destroyed during static
  // destruction, after the application object has gone.
  static TDragController* controller = new TDragController;
  return *controller;
}

TDragController::TDragController() = default;

TDragController::~TDragController() {
  if (qApp) qApp->removeEventFilter(this);
}

bool TDragController::Begin(QWidget* source, IDragSource* dragSource) {
  if (grabbed_ || !source) return false;
  source_ = source;
  dragSource_ = dragSource;
  grabbed_ = true;
  // The source may go while the pointer is held (its panel closed, its list
  // rebuilt): the drag ends then, nothing told to what is gone.
  sourceGone_ = connect(source, &QObject::destroyed, this, [this] {
    dragSource_ = nullptr;
    End();
  });
  qApp->installEventFilter(this);
  // Every mouse event comes here until the drop.
  outline_.grabMouse();
  outline_.grabKeyboard();
  return true;
}

IDragTarget* TDragController::TargetAt(QPoint global, QWidget** widget) {
  QWidget* under = QApplication::widgetAt(global);
  for (QWidget* w = under; w; w = w->parentWidget()) {
    // The nearest ancestor wins, so a target nested in another one hides the outer one, even when
    // it refuses the source.
    if (auto* target = dynamic_cast<IDragTarget*>(w)) {
      if (widget) *widget = w;
      return target;
    }
  }
  if (widget) *widget = nullptr;
  return nullptr;
}

void TDragController::MoveTo(QPoint global) {
  if (!grabbed_) return;
  if (!source_) {
    End();
    return;
  }
  QRect outline;
  bool shown = false;
  if (IDragTarget* target = TargetAt(global)) {
    shown = target->DragOver(source_, global, outline);
  } else if (dragSource_) {
    shown = dragSource_->DragNoTarget(global, outline);
  }
  // An empty rectangle hides the outline. This also happens over a target that refuses, as the
  // source is not asked there.
  outline_.ShowAt(shown ? outline : QRect());
}

void TDragController::Drop(QPoint global) {
  if (!grabbed_) return;
  QPointer<QWidget> source = source_;
  IDragSource* dragSource = dragSource_;
  // Ends the drag before anything is told of the drop: the input is released and the outline
  // hidden, so a callback may open a dialog or begin another drag.
  End();
  if (!source) return;
  QRect outline;
  if (IDragTarget* target = TargetAt(global)) {
    // Asked again at the release point, so the drop does not rest on the answer to an earlier
    // move.
    if (target->DragOver(source, global, outline)) {
      target->DragDrop(source, global);
    } else if (dragSource) {
      dragSource->DragCanceled();
    }
    return;
  }
  if (!dragSource) return;
  if (dragSource->DragNoTarget(global, outline)) {
    dragSource->DropNoTarget(global, outline);
  } else {
    dragSource->DragCanceled();
  }
}

void TDragController::Cancel() {
  if (!grabbed_) return;
  // The interface pointer is only good while the source widget lives, so this is noted before End
  // clears both.
  const bool sourceLives = source_ != nullptr;
  IDragSource* dragSource = dragSource_;
  End();
  if (dragSource && sourceLives) dragSource->DragCanceled();
}

void TDragController::End() {
  // Cleared first, so that events raised by the releases and the hide below pass straight through
  // the filter.
  grabbed_ = false;
  // Without this, the old source's later destruction would end whichever drag was running by then.
  disconnect(sourceGone_);
  if (qApp) qApp->removeEventFilter(this);
  outline_.releaseMouse();
  outline_.releaseKeyboard();
  outline_.hide();
  source_ = nullptr;
  dragSource_ = nullptr;
}

bool TDragController::eventFilter(QObject* watched, QEvent* event) {
  if (!grabbed_) return false;
  const QEvent::Type type = event->type();
  // The drag has lost the pointer: what comes is the person's again.
  if (type == QEvent::ApplicationDeactivate) {
    Cancel();
    return false;
  }
  if (!watched->isWidgetType()) return false;
  if (type == QEvent::Hide && source_ && watched == source_.data()) {
    // The source may be on its way out (a widget hides as it is freed):
    // the input goes back now, and the source hears of it once it is
    // sure to be still there.
    QPointer<QWidget> source = source_;
    IDragSource* dragSource = dragSource_;
    End();
    QTimer::singleShot(0, this, [source, dragSource] {
      if (source && dragSource) dragSource->DragCanceled();
    });
    return false;
  }
  if (type == QEvent::WindowBlocked && source_ && watched == source_->window()) {
    Cancel();
    return false;
  }
  const bool mouse = type == QEvent::MouseMove || type == QEvent::MouseButtonPress ||
                     type == QEvent::MouseButtonDblClick || type == QEvent::MouseButtonRelease;
  // This also holds when no widget has the grab. The event then goes on to its receiver instead of
  // moving or dropping the source.
  if (mouse && QWidget::mouseGrabber() != &outline_) {
    Cancel();
    return false;
  }
  // Each input event once, at its widget (its window sees it too).
  switch (type) {
    case QEvent::MouseMove:
      MoveTo(static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
      return true;
    case QEvent::MouseButtonRelease:
      Drop(static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
      return true;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
      return true;
    case QEvent::KeyPress:
      if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) Cancel();
      // Other keys are swallowed too, so typing during a drag reaches no widget.
      return true;
    case QEvent::ShortcutOverride:
    case QEvent::KeyRelease:
      return true;
    default:
      return false;
  }
}

}  // namespace kp
