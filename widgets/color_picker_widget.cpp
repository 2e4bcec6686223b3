/*
 * Shows a colour picker model as a widget and forwards left-button input to it. The model draws
 * into its own picture, which Render copies onto the control's face colour. A picker's kind is
 * fixed by its model, so ChangePickerKind builds a new widget and puts it in the old one's place.
 */
#include "widgets/color_picker_widget.h"

#include <QMouseEvent>
#include <new>

#include "kit/ui_colors.h"
#include "raster/out_of_memory.h"

namespace kp {

TColorPickerWidget::TColorPickerWidget(QWidget* parent, std::unique_ptr<TCustomColorPicker> model)
    : KitControl(parent), model_(model ? std::move(model) : CreateColorPicker(kPickerSquare)) {
  model_->OnInvalidate = [this] { update(); };
  model_->SetBounds(width(), height());
}

void TColorPickerWidget::Render(TMemoryGraphic& surface) {
  surface.FillRect({0, 0, surface.Width(), surface.Height()}, UIColors().BtnFace, kColourCopy,
                   kAlphaCopy);
  const TMemoryGraphic& display = model_->Display();
  // With no valid picture the control shows only its background.
  if (!display.IsValid()) return;
  const TPoint at = model_->PictureOffset();
  surface.DrawGraphic({at.x, at.y, display.Width(), display.Height()}, display, {0, 0},
                      kColourCopy, kAlphaCopy);
}

void TColorPickerWidget::MouseDown(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const QPoint p = event->position().toPoint();
  pressed_ = model_->MouseDown(p.x(), p.y());
  // A press the model does not take is passed on to the parent widget.
  if (!pressed_) event->ignore();
}

void TColorPickerWidget::MouseMove(QMouseEvent* event) {
  if (!(event->buttons() & Qt::LeftButton) || model_->DragMode() == 0) return;
  const QPoint p = event->position().toPoint();
  model_->MouseMove(p.x(), p.y());
}

void TColorPickerWidget::MouseUp(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  model_->MouseUp();
  if (pressed_ && OnClick) {
    // Cleared before the call, so a nested event loop started by OnClick does not find the press
    // still pending.
    pressed_ = false;
    OnClick();
  }
  pressed_ = false;
}

void TColorPickerWidget::resizeEvent(QResizeEvent* event) {
  KitControl::resizeEvent(event);
  model_->SetBounds(width(), height());
}

bool ChangePickerKind(TColorPickerWidget*& picker, int32_t kind, uint8_t space) {
  TColorPickerWidget* old = picker;
  // The same kind counts as success, and the given space is not applied.
  if (old->GetPickerKind() == kind) return true;
  std::unique_ptr<TCustomColorPicker> model;
  // The model is built before the old widget is touched, so a failed allocation leaves the old
  // picker in place and visible.
  if (!TryAllocate([&] { model = CreateColorPicker(kind); })) model = nullptr;
  if (!model) {
    old->show();
    return false;
  }
  TCustomColorPicker& from = old->Model();
  TransferPicker(from, *model, space);
  QWidget* parent = old->parentWidget();
  auto* next = new TColorPickerWidget(parent, std::move(model));
  next->hide();
  old->hide();
  next->setGeometry(old->geometry());
  next->setContextMenuPolicy(old->contextMenuPolicy());
  next->SetHint(old->Hint());
  next->OnClick = old->OnClick;
  old->setParent(nullptr);
  // Deletion waits for the event loop, because the old widget may still be running the handler
  // that led here.
  old->deleteLater();
  picker = next;
  next->show();
  return true;
}

}  // namespace kp
