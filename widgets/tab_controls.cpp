/*
 * Connects Qt's events to the kit models of a tab strip and a menu button, and draws a path label
 * directly. A press or resize goes to the model, and where the model reports a change the control
 * asks for a repaint. The label keeps its path, modified flag and caption, and shortens the
 * caption only when it is drawn or asked for.
 */
#include "widgets/tab_controls.h"

#include <QCursor>
#include <QEvent>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

#include "platform/qt_text_renderer.h"
#include "kit/ui_colors.h"

namespace kp {

// ---- the tab strip ---------------------------------------------------------------------

TGraphicTabControl::TGraphicTabControl(QWidget* parent) : KitControl(parent) {
  resize(200, 24);
  // A widget that is not shown yet gets no resize event at once, so the model is given its first
  // size here.
  model_.SetSize(width(), height());
}

int TGraphicTabControl::AddTab(const QString& caption) {
  const int index = model_.AddTab(caption.toStdString());
  update();
  return index;
}

void TGraphicTabControl::SetActiveIndex(int index) {
  // False from the model ends the call: no repaint and no OnChange.
  if (!model_.SetActiveIndex(index)) return;
  update();
  if (OnChange) OnChange();
}

void TGraphicTabControl::MouseDown(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const QPoint p = event->position().toPoint();
  const int tab = model_.TabAt(p.x(), p.y());
  if (tab >= 0) SetActiveIndex(tab);
}

void TGraphicTabControl::resizeEvent(QResizeEvent* event) {
  KitControl::resizeEvent(event);
  model_.SetSize(width(), height());
}

// ---- the path label ------------------------------------------------------------------------

TPathLabel::TPathLabel(QWidget* parent) : QWidget(parent) {}

void TPathLabel::SetPath(const QString& path) {
  path_ = path;
  caption_ = QString::fromStdString(PathLabelCaption(path_.toStdString(), modified_));
  update();
}

void TPathLabel::SetModified(bool modified) {
  if (modified == modified_) return;
  modified_ = modified;
  // The caption is built from modified_, so the flag is stored first and the same path set again.
  SetPath(path_);
}

void TPathLabel::SetAlignment(Qt::Alignment alignment) {
  alignment_ = alignment;
  update();
}

QString TPathLabel::ShownText() const { return ElidePath(caption_, fontMetrics(), width()); }

void TPathLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setPen(isEnabled() ? palette().color(QPalette::WindowText)
                             : palette().color(QPalette::Disabled, QPalette::WindowText));
  painter.drawText(rect(), static_cast<int>(alignment_), ShownText());
}

// ---- the drop-down menu button ------------------------------------------------------------

TDropDownMenu::TDropDownMenu(QWidget* parent) : KitControl(parent) {
  resize(TDropDownMenuModel::kSize, TDropDownMenuModel::kSize);
}

void TDropDownMenu::Render(TMemoryGraphic& surface) { model_.Render(surface); }

void TDropDownMenu::MouseDown(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !CanReactToMouse(this)) return;
  const QPoint bottomLeft = mapToGlobal(QPoint(0, height()));
  const QPoint topLeft = mapToGlobal(QPoint(0, 0));
  // The button's own rectangle on the screen: one of 20 by 20 at (100, 50) gives {100, 50, 120,
  // 70} and the menu point (100, 70).
  const TRectLTRB keepClear{topLeft.x(), topLeft.y(), topLeft.x() + width(), bottomLeft.y()};
  if (menu_ && OnPress) OnPress();
  if (model_.Press(menu_, {bottomLeft.x(), bottomLeft.y()}, keepClear)) update();
}

void TDropDownMenu::MouseEnter() {
  if (model_.MouseEnter()) update();
}

void TDropDownMenu::MouseLeave() {
  if (model_.MouseLeave()) update();
}

void TDropDownMenu::changeEvent(QEvent* event) {
  KitControl::changeEvent(event);
  if (event->type() != QEvent::EnabledChange) return;
  // The enabled state can change while the pointer rests, so its present position is looked up; a
  // disabled button is passed as not pointed at.
  model_.SetEnabled(isEnabled(), isEnabled() && rect().contains(mapFromGlobal(QCursor::pos())));
  update();
}

}  // namespace kp
