/*
 * Connects a shared TItemPickerModel to a KitControl: the model gets size, state and mouse, and
 * asks back through IItemPickerHost for its siblings, its screen rectangle and the cursor. A click
 * needs a press that arms it and a release over the control, unless the model has already fired
 * Click during the press. The button classes differ only in the model they create or are given.
 */
#include "widgets/item_picker.h"

#include <QCursor>
#include <QEvent>
#include <QMouseEvent>

namespace kp {

TItemPicker::TItemPicker(QWidget* parent)
    : TItemPicker(parent, std::make_shared<TItemPickerModel>()) {}

TItemPicker::TItemPicker(QWidget* parent, std::shared_ptr<TItemPickerModel> model)
    : KitControl(parent), model_(std::move(model)) {
  setMouseTracking(true);
  model_->SetHost(this);
  model_->SetSize(std::max(1, width()), std::max(1, height()));
  model_->SetEnabled(isEnabled());
}

TItemPicker::~TItemPicker() {
  // The model is shared and may have been given another host since; only this widget's own link is
  // cut.
  if (model_->Host() == this) model_->SetHost(nullptr);
}

void TItemPicker::SetReadOnly(bool readOnly) {
  model_->SetReadOnly(readOnly);
  SetBlocked(readOnly);
}

// Only direct children of the same parent count, and this picker leaves itself out.
std::vector<TItemPickerModel*> TItemPicker::SiblingPickers() {
  std::vector<TItemPickerModel*> result;
  QWidget* parent = parentWidget();
  if (!parent) return result;
  for (QObject* child : parent->children())
    if (auto* picker = qobject_cast<TItemPicker*>(child); picker && picker != this)
      result.push_back(&picker->Model());
  return result;
}

TRectLTRB TItemPicker::ScreenRect() {
  const QPoint topLeft = mapToGlobal(QPoint(0, 0));
  return {topLeft.x(), topLeft.y(), topLeft.x() + width(), topLeft.y() + height()};
}

bool TItemPicker::CursorPos(TPoint& point) {
  const QPoint p = mapFromGlobal(QCursor::pos());
  point = {p.x(), p.y()};
  return rect().contains(p);
}

void TItemPicker::MouseDown(QMouseEvent* event) {
  // Disarmed first, so a refused press cannot leave an earlier one waiting for its release.
  clickArmed_ = false;
  if (event->button() != Qt::LeftButton || !CanReactToMouse(this)) return;
  const QPoint p = event->position().toPoint();
  // Click raises clicks_. If it was 3 and the model clicks during MouseDown, it becomes 4, the
  // comparison fails and the release does not click again.
  const int clicks = clicks_;
  model_->MouseDown(p.x(), p.y());
  // A press that opened the menu has clicked already. A double click's
  // second press is a click of its own: quick clicks each count.
  clickArmed_ = clicks_ == clicks;
}

void TItemPicker::MouseUp(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !clickArmed_) return;
  clickArmed_ = false;
  // A release outside the control, or after it was blocked or disabled, drops the click.
  if (rect().contains(event->position().toPoint()) && CanReactToMouse(this)) Click();
}

void TItemPicker::MouseMove(QMouseEvent* event) {
  if (!CanHotTrackMove(this)) return;
  const QPoint p = event->position().toPoint();
  model_->MouseMove(p.x(), p.y());
}

void TItemPicker::MouseEnter() {
  const QPoint p = mapFromGlobal(QCursor::pos());
  model_->MouseEnter(p.x(), p.y());
}

void TItemPicker::MouseLeave() { model_->MouseLeave(); }

void TItemPicker::resizeEvent(QResizeEvent* event) {
  KitControl::resizeEvent(event);
  model_->SetSize(width(), height());
}

void TItemPicker::changeEvent(QEvent* event) {
  if (event->type() == QEvent::EnabledChange) model_->SetEnabled(isEnabled());
  KitControl::changeEvent(event);
}

TItemButton::TItemButton(QWidget* parent)
    : TItemPicker(parent, std::make_shared<TItemButtonModel>()) {}

TItemButton::TItemButton(QWidget* parent, std::shared_ptr<TItemButtonModel> model)
    : TItemPicker(parent, std::move(model)) {}

TkPGlyphButton::TkPGlyphButton(QWidget* parent)
    : TItemPicker(parent, std::make_shared<TGlyphButtonModel>(GlyphManager())) {}

}  // namespace kp
