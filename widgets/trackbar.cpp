/*
 * Passes Qt's mouse, size and enabled events to a trackbar model, which keeps the position and the
 * drag, and wraps one such bar in a popup that edits a number manager. A change in the model
 * repaints the bar and then calls its OnChange, which in the popup writes the position to the
 * manager. ShowPosition goes the other way and must not write back. The popup lays the bar out
 * before it is shown and grabs the mouse after.
 */
#include "widgets/trackbar.h"

#include <QEvent>
#include <QMouseEvent>
#include <algorithm>
#include <cmath>

namespace kp {

// ---- TGraphicTrackbar ----------------------------------------------------------------

TGraphicTrackbar::TGraphicTrackbar(QWidget* parent) : KitControl(parent) {
  // The public callbacks are looked up at each call, so an owner may set or replace them after
  // construction.
  model_.OnChange = [this] {
    update();
    if (OnChange) OnChange();
  };
  model_.OnInFilter = [this](float& p) {
    if (OnInFilter) OnInFilter(p);
  };
  model_.OnOutFilter = [this](float& p) {
    if (OnOutFilter) OnOutFilter(p);
  };
  model_.SetBounds(width(), height());
}

TGraphicTrackbar::~TGraphicTrackbar() {
  if (QWidget::mouseGrabber() == this) releaseMouse();
}

void TGraphicTrackbar::SetOrientation(TGraphicTrackbarOrientation orientation) {
  model_.SetOrientation(orientation);
  update();
}

void TGraphicTrackbar::SetCenterLine(bool centerLine) {
  model_.SetCenterLine(centerLine);
  update();
}

void TGraphicTrackbar::MouseDown(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !CanReactToMouse(this)) return;
  if (focusControl_) focusControl_->setFocus(Qt::MouseFocusReason);
  const QPoint p = event->position().toPoint();
  model_.Press(p.x(), p.y());
}

void TGraphicTrackbar::MouseMove(QMouseEvent* event) {
  const QPoint p = event->position().toPoint();
  // The hook comes first because it may turn dragging on, and this same move must then already
  // count as a drag.
  if (OnMouseMoveHook) OnMouseMoveHook(p.x(), p.y());
  if (model_.Dragging() && CanHotTrackMove(this)) model_.Drag(p.x(), p.y());
}

void TGraphicTrackbar::MouseUp(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  model_.Release();
  if (QWidget::mouseGrabber() == this) releaseMouse();
}

void TGraphicTrackbar::resizeEvent(QResizeEvent* event) {
  model_.SetBounds(width(), height());
  KitControl::resizeEvent(event);
}

void TGraphicTrackbar::changeEvent(QEvent* event) {
  if (event->type() == QEvent::EnabledChange) {
    // isEnabled() is also false when a parent is disabled, and Qt sends this event for that case
    // too.
    model_.SetEnabled(isEnabled());
    update();
  }
  KitControl::changeEvent(event);
}

// ---- TTrackPopupForm -------------------------------------------------------------------

TTrackPopupForm::TTrackPopupForm(QWidget* owner) : TPopupBaseForm(owner) {
  SetPressOpen(true);
  trackbar_ = new TGraphicTrackbar(this);
  trackbar_->OnChange = [this] { TrackbarChanged(); };
  // Opened by a press: any move inside or below the bar's top starts the
  // drag, until the opening press is released.
  trackbar_->OnMouseMoveHook = [this](int32_t, int32_t y) {
    if (PressOpen() && PressRecorded() && y >= 0) trackbar_->SetDragging(true);
  };
}

TTrackPopupForm::~TTrackPopupForm() = default;

void TTrackPopupForm::TrackbarChanged() {
  if (!quiet_ && manager_) manager_->SetPosition(trackbar_->Position());
}

void TTrackPopupForm::ShowPosition(float position) {
  // Without the flag, SetPosition could reach TrackbarChanged and write the shown position back to
  // the manager.
  quiet_ = true;
  trackbar_->SetPosition(position);
  quiet_ = false;
}

void TTrackPopupForm::Popup(int x, int y, const QRect* avoid) {
  trackbar_->SetOrientation(orientation_);
  trackbar_->SetCenterLine(centerLine_);
  switch (orientation_) {
    case gtHorizontal:
      trackbar_->setGeometry(2, 4, 109, 14);
      break;
    case gtVertical: {
      trackbar_->setGeometry(2, 2, 14, 109);
      float position = manager_ ? manager_->GetPosition() : 0;
      if (trackbar_->OnInFilter) trackbar_->OnInFilter(position);
      // NaN would pass through the clamp, and converting it to int is undefined, so it is replaced
      // first.
      if (!std::isfinite(position)) position = 0;
      position = std::clamp(position, -100.0f, 100.0f);
      // Raises the form to bring the thumb under the pointer: position 1 gives 0 + 8 = 8 pixels,
      // 0.5 gives 50 + 8 = 58 and 0 gives 100 + 8 = 108.
      y -= static_cast<int>((1 - position) * 100 + 0.5f) + 8;
      break;
    }
    default:
      trackbar_->setGeometry(2, 2, 32, 32);
      break;
  }
  resize(trackbar_->width() + 10, trackbar_->height() + 10);
  TPopupBaseForm::Popup(x, y, avoid);
  // Comes after the base call because Qt lets only a visible widget grab the mouse.
  if (PressOpen() && Shown()) trackbar_->grabMouse();
}

void TTrackPopupForm::ReleasePress() {
  if (QWidget::mouseGrabber() == trackbar_) trackbar_->releaseMouse();
  trackbar_->SetDragging(false);
}

}  // namespace kp
