/*
 * Both paste hooks use one test, so what the field says it can take and what it inserts agree;
 * null data is refused too.
 */
#include "widgets/memo_edit.h"

#include <QMimeData>

namespace kp {

namespace {
bool HoldsText(const QMimeData* source) {
  return source && !source->formats().isEmpty() && source->hasText();
}
}  // namespace

bool TMemoEdit::canInsertFromMimeData(const QMimeData* source) const {
  return HoldsText(source);
}

void TMemoEdit::insertFromMimeData(const QMimeData* source) {
  if (!HoldsText(source)) return;
  QPlainTextEdit::insertFromMimeData(source);
}

}  // namespace kp
