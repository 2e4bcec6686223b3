/*
 * Turns mouse, size and enabled-state events into calls on a slider model and repaints after those
 * that change the picture; a second, fixed-size widget only shows a histogram's raster. A left
 * press starts a drag, later moves feed it and the release ends it. Which handle is held is known
 * to the model alone.
 */
#include "widgets/levels_trackbar.h"

#include <QEvent>
#include <QMouseEvent>

namespace kp {

// ---- TLevelsTrackbar -------------------------------------------------------------------

TLevelsTrackbar::TLevelsTrackbar(QWidget* parent, TLevelsTrackbarModel* model)
    : KitControl(parent), own_(model ? nullptr : std::make_unique<TLevelsTrackbarModel>()),
      model_(model ? model : own_.get()) {
  // Only the widget's own model gets this callback; a model passed in keeps whatever OnChange its
  // owner gave it.
  if (own_) own_->OnChange = [this] { update(); };
  model_->SetBounds(width(), height());
}

TLevelsTrackbar::~TLevelsTrackbar() {
  if (QWidget::mouseGrabber() == this) releaseMouse();
}

QWidget* TLevelsTrackbar::FocusControl(TLevelsTrackbarPart part) const {
  // ltpNone is no handle, so it yields null instead of being used as an index.
  return part < ltpNone ? focus_[part].data() : nullptr;
}

void TLevelsTrackbar::SetFocusControl(TLevelsTrackbarPart part, QWidget* control) {
  if (part < ltpNone) focus_[part] = control;
}

void TLevelsTrackbar::MouseDown(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !CanReactToMouse(this)) return;
  const int32_t x = event->position().toPoint().x();
  // The focus moves before Press, so the field losing it handles its focus-out before the press
  // can change a value.
  if (QWidget* focus = FocusControl(model_->NearestPart(x))) focus->setFocus(Qt::MouseFocusReason);
  model_->Press(x);
  update();
}

void TLevelsTrackbar::MouseMove(QMouseEvent* event) {
  if (model_->Dragging() == ltpNone || !CanHotTrackMove(this)) return;
  model_->Drag(event->position().toPoint().x());
  update();
}

void TLevelsTrackbar::MouseUp(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  model_->Release();
  if (QWidget::mouseGrabber() == this) releaseMouse();
}

void TLevelsTrackbar::resizeEvent(QResizeEvent* event) {
  model_->SetBounds(width(), height());
  KitControl::resizeEvent(event);
}

void TLevelsTrackbar::changeEvent(QEvent* event) {
  if (event->type() == QEvent::EnabledChange) {
    model_->SetEnabled(isEnabled());
    update();
  }
  KitControl::changeEvent(event);
}

// ---- THistogramView --------------------------------------------------------------------

THistogramView::THistogramView(CHistogram& histogram, QWidget* parent) : KitControl(parent), histogram_(histogram) {
  setFixedSize(CHistogram::kWidth, CHistogram::kHeight);
  histogram_.OnInvalidate = [this] { update(); };
}

// The histogram is only referenced and may live on; its callback captures this view and must not
// outlast it.
THistogramView::~THistogramView() { histogram_.OnInvalidate = nullptr; }

}  // namespace kp
