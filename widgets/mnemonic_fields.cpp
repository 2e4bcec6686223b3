/*
 * Filters the application's events for a label's shortcut and, when its buddy is a visible,
 * enabled line edit or spin box, focuses the field and selects its text.
 */
#include "widgets/mnemonic_fields.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>

namespace kp {

TMnemonicFieldSelection::TMnemonicFieldSelection() {
  if (qApp) qApp->installEventFilter(this);
}

TMnemonicFieldSelection::~TMnemonicFieldSelection() {
  if (qApp) qApp->removeEventFilter(this);
}

bool TMnemonicFieldSelection::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::Shortcut) return false;
  auto* label = qobject_cast<QLabel*>(watched);
  QWidget* field = label ? label->buddy() : nullptr;
  if (!field || !field->isVisible() || !field->isEnabled()) return false;
  auto* edit = qobject_cast<QLineEdit*>(field);
  auto* spin = qobject_cast<QAbstractSpinBox*>(field);
  if (!edit && !spin) return false;
  // What the label does with its mnemonic, and the selection after it.
  field->setFocus(Qt::ShortcutFocusReason);
  if (edit) edit->selectAll();
  if (spin) spin->selectAll();
  // True keeps the event from the label, whose work is done here; every other case returned false
  // and runs as usual.
  return true;
}

}  // namespace kp
