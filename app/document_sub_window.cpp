/*
 * Remembers where a document window stands in its normal state and puts it back there after a
 * maximise or minimise. Moves and resizes flow into NoteGeometry, which records them unless a
 * state change is running. The changeEvent override holds that recording off, then restores the
 * remembered place and signals.
 */
#include "app/document_sub_window.h"

#include <QEvent>
#include <QMoveEvent>
#include <QResizeEvent>

namespace kp {

TDocumentSubWindow::TDocumentSubWindow(QWidget* parent) : QMdiSubWindow(parent) {}

bool TDocumentSubWindow::ShownNormal() const {
  return !(windowState() & (Qt::WindowMaximized | Qt::WindowMinimized));
}

QRect TDocumentSubWindow::NormalPlace() const {
  if (ShownNormal() || !normalPlace_.isValid()) return geometry();
  return normalPlace_;
}

void TDocumentSubWindow::SetNormalPlace(const QRect& place) {
  if (!place.isValid()) return;
  if (ShownNormal()) {
    setGeometry(place);
    NoteGeometry();
    return;
  }
  // The frame itself stays untouched here; changeEvent applies this place on restore.
  normalPlace_ = place;
  ownSize_ = place.size();
}

void TDocumentSubWindow::PlaceAsTile(const QRect& place) {
  // Set before showNormal, since the restore and the tile's geometry both reach NoteGeometry,
  // which must then leave ownSize_ alone.
  tiling_ = true;
  if (!ShownNormal()) showNormal();
  setGeometry(place);
  NoteGeometry();
  tiling_ = false;
}

void TDocumentSubWindow::NoteGeometry() {
  if (placing_ > 0 || !ShownNormal()) return;
  normalPlace_ = geometry();
  if (!tiling_) ownSize_ = size();
}

void TDocumentSubWindow::changeEvent(QEvent* event) {
  if (event->type() != QEvent::WindowStateChange) {
    QMdiSubWindow::changeEvent(event);
    return;
  }
  const auto* change = static_cast<QWindowStateChangeEvent*>(event);
  const Qt::WindowStates old = change->oldState();
  constexpr Qt::WindowStates kAside = Qt::WindowMaximized | Qt::WindowMinimized;
  // The place the window had, or was given meanwhile, before the frame's
  // own change of the state moves it about.
  const QRect place = normalPlace_;
  // The base class may resize the frame here; without the count, moveEvent and resizeEvent would
  // overwrite normalPlace_.
  ++placing_;
  QMdiSubWindow::changeEvent(event);
  --placing_;
  if (change->isOverride()) return;
  const Qt::WindowStates now = windowState();
  // Maximised to normal passes; maximised to minimised does not, as now still holds an aside flag.
  if ((old & kAside) && !(now & kAside) && place.isValid()) {
    if (geometry() != place) {
      ++placing_;
      setGeometry(place);
      --placing_;
    }
    emit RestoredToPlace();
  }
  if ((now & Qt::WindowMinimized) && !(old & Qt::WindowMinimized)) emit Minimised();
}

void TDocumentSubWindow::moveEvent(QMoveEvent* event) {
  QMdiSubWindow::moveEvent(event);
  NoteGeometry();
}

void TDocumentSubWindow::resizeEvent(QResizeEvent* event) {
  QMdiSubWindow::resizeEvent(event);
  NoteGeometry();
}

}  // namespace kp
