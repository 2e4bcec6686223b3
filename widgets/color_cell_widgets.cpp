/*
 * Connects two colour cell models to Qt widgets: the model keeps the colour, the picture and the
 * click logic, while the widget forwards size and left-button presses. The model calls back
 * through OnInvalidate to ask for a repaint and through ShowDialog to let the user choose a
 * colour.
 */
#include "widgets/color_cell_widgets.h"

#include <QEvent>
#include <QMouseEvent>

#include "widgets/color_picker_form.h"

namespace kp {

// ---- the picker cell ----------------------------------------------------------------

TPickerColorCellWidget::TPickerColorCellWidget(QWidget* parent) : KitControl(parent) {
  model_.OnInvalidate = [this] { update(); };
  model_.ShowDialog = [](TPickerColor& colour) { return ShowColorPickerDialog(colour); };
  // Gives the model the widget's present size at once, since a resize event comes only later.
  model_.SetBounds(width(), height());
}

const TMemoryGraphic* TPickerColorCellWidget::Picture() { return &model_.Picture(); }

void TPickerColorCellWidget::MouseDown(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const QPoint p = event->position().toPoint();
  if (OnMouseDown) OnMouseDown(p.x(), p.y());
  model_.MouseDown(p.x(), p.y());
}

void TPickerColorCellWidget::resizeEvent(QResizeEvent* event) {
  KitControl::resizeEvent(event);
  model_.SetBounds(width(), height());
}

void TPickerColorCellWidget::changeEvent(QEvent* event) {
  KitControl::changeEvent(event);
  // The model has its own enabled flag, which must follow the widget's, including a change that
  // comes from a disabled parent.
  if (event->type() == QEvent::EnabledChange) model_.SetEnabled(isEnabled());
}

// ---- the twin cell --------------------------------------------------------------------

TTwinColorCellWidget::TTwinColorCellWidget(QWidget* parent) : KitControl(parent) {
  model_.OnInvalidate = [this] { update(); };
  model_.ShowDialog = [](TPickerColor& colour) { return ShowColorPickerDialog(colour); };
  model_.SetBounds(width(), height());
}

const TMemoryGraphic* TTwinColorCellWidget::Picture() { return &model_.Picture(); }

void TTwinColorCellWidget::MouseDown(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const QPoint p = event->position().toPoint();
  model_.MouseDown(p.x(), p.y());
}

void TTwinColorCellWidget::MouseDoubleClick(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  // Qt sends a double-click event in place of the second press, so the press is run here first and
  // the model sees it before DoubleClick.
  MouseDown(event);
  const QPoint p = event->position().toPoint();
  model_.DoubleClick(p.x(), p.y());
}

void TTwinColorCellWidget::resizeEvent(QResizeEvent* event) {
  KitControl::resizeEvent(event);
  model_.SetBounds(width(), height());
}

}  // namespace kp
