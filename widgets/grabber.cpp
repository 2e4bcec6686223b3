/*
 * Feeds the mouse to TGrabberModel, passes the model's events on to the owner's callbacks, and
 * composites the face and both knobs into an image the caller supplies. The control paints nothing
 * on its own, so a change of its look becomes an update of the parent over the control's geometry.
 * Moves beside the parts are ignored unless a drag is running.
 */
#include "widgets/grabber.h"

#include <QMouseEvent>

#include "platform/surface_blit.h"
#include "kit/appearance.h"

namespace kp {

TGrabberControl::TGrabberControl(QWidget* parent) : KitControl(parent) {
  setGeometry(0, 0, TGrabberModel::kWidth, TGrabberModel::kHeight);
  setMouseTracking(true);
  // The callbacks are looked up when the event fires, so the owner may set or replace them after
  // construction.
  model_.OnGrabberEnter = [this] {
    if (OnGrabberEnter) OnGrabberEnter();
  };
  model_.OnGrabberExit = [this] {
    if (OnGrabberExit) OnGrabberExit();
  };
  model_.OnChange = [this] {
    if (OnChange) OnChange();
  };
  model_.OnInvalidate = [this] { InvalidateOnParent(); };
  model_.OnHint = [this](const std::string& hint) {
    CancelHint();
    SetHint(QString::fromStdString(hint));
  };
}

void TGrabberControl::InvalidateOnParent() {
  if (QWidget* parent = parentWidget()) parent->update(geometry());
}

// Only the face decides the result. Knob positions are offsets within the face: drawn at x = 10, a
// knob at 40 lands at 50.
bool TGrabberControl::DrawTo(QImage& image, int32_t x, int32_t y) const {
  const TMemoryGraphic& face = model_.Face();
  if (!DrawToImage(image, face, {x, y, face.Width(), face.Height()}, {0, 0}, kColourBlend, kAlphaKeep))
    return false;
  const TMemoryGraphic& knob = AppearanceManager().GetMarker(0);
  for (const TPoint at : {model_.RingKnob(), model_.SliderKnob()})
    DrawToImage(image, knob, {x + at.x, y + at.y, knob.Width(), knob.Height()}, {0, 0}, kColourBlend,
                kAlphaKeep);
  return true;
}

bool TGrabberControl::HitTest(QPoint point) const { return model_.HitTest(point.x(), point.y()); }

void TGrabberControl::MouseDown(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !CanReactToMouse(this)) return;
  const QPoint p = event->position().toPoint();
  model_.MouseDown(p.x(), p.y(), event->modifiers() & Qt::ShiftModifier);
}

void TGrabberControl::mouseMoveEvent(QMouseEvent* event) {
  // Hovering beside the parts belongs to the window beneath.
  const QPoint p = event->position().toPoint();
  // A running drag skips the hit test, so it goes on when the pointer slides off the part.
  if (model_.DragPart() == TGrabberModel::kPartNone && !model_.HitTest(p.x(), p.y())) {
    event->ignore();
    return;
  }
  KitControl::mouseMoveEvent(event);
}

void TGrabberControl::MouseMove(QMouseEvent* event) {
  const QPoint p = event->position().toPoint();
  if (model_.DragPart() != TGrabberModel::kPartNone && !(event->buttons() & Qt::LeftButton)) {
    // The button came up where this control did not hear it (a dialog or
    // another window took the release): the press is over.
    model_.AbandonDrag();
    return;
  }
  if (!CanHotTrackMove(this)) return;
  model_.MouseMove(p.x(), p.y(), event->modifiers() & Qt::ShiftModifier);
}

void TGrabberControl::MouseUp(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const QPoint p = event->position().toPoint();
  model_.MouseUp(p.x(), p.y());
}

void TGrabberControl::showEvent(QShowEvent* event) {
  KitControl::showEvent(event);
  InvalidateOnParent();
  // repaint draws at once; the update before it would wait for the event loop.
  if (QWidget* parent = parentWidget()) parent->repaint(geometry());
}

void TGrabberControl::hideEvent(QHideEvent* event) {
  KitControl::hideEvent(event);
  InvalidateOnParent();
  // The parent is redrawn at once here too, which removes the grabber's picture from it.
  if (QWidget* parent = parentWidget()) parent->repaint(geometry());
}

}  // namespace kp
