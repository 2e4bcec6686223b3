/*
 * Wraps TGlyphLabelModel in a widget: Qt mouse events are reduced to a button and an x coordinate
 * for the model, and Render fills the face colour before the model draws over it. The enabled and
 * read-only states are handed to the model as they change.
 */
#include "widgets/glyph_label.h"

#include <QEvent>
#include <QMouseEvent>

namespace kp {

namespace {

// Buttons other than left and right, side buttons included, count as Middle.
TLabelButton ButtonOf(const QMouseEvent* event) {
  switch (event->button()) {
    case Qt::LeftButton: return TLabelButton::Left;
    case Qt::RightButton: return TLabelButton::Right;
    default: return TLabelButton::Middle;
  }
}

int32_t XOf(const QMouseEvent* event) { return event->position().toPoint().x(); }

}  // namespace

TkPGlyphLabel::TkPGlyphLabel(QWidget* parent) : KitControl(parent), model_(GlyphManager()) {
  model_.SetEnabled(isEnabled());
}

void TkPGlyphLabel::SetGlyphType(TkPGlyphType type) {
  if (model_.SetGlyphType(type)) update();
}

// The model goes first, since the block is read back from it.
void TkPGlyphLabel::SetReadOnly(bool readOnly) {
  model_.SetReadOnly(readOnly);
  SetBlocked(model_.Blocked());
}

void TkPGlyphLabel::Render(TMemoryGraphic& surface) {
  surface.FillRect({0, 0, surface.Width(), surface.Height()}, WithAlpha(UIColors().BtnFace, 255),
                   kColourCopy, kAlphaCopy);
  model_.Render(surface);
}

void TkPGlyphLabel::MouseDown(QMouseEvent* event) { model_.MouseDown(ButtonOf(event), XOf(event), false); }

void TkPGlyphLabel::MouseMove(QMouseEvent* event) { model_.MouseMove(XOf(event), false); }

void TkPGlyphLabel::MouseUp(QMouseEvent* event) { model_.MouseUp(ButtonOf(event), XOf(event)); }

// Qt sends a double click in place of the second press, so the model gets that press here.
void TkPGlyphLabel::MouseDoubleClick(QMouseEvent* event) {
  model_.MouseDown(ButtonOf(event), XOf(event), true);
  model_.DblClick();
}

void TkPGlyphLabel::changeEvent(QEvent* event) {
  if (event->type() == QEvent::EnabledChange) {
    model_.SetEnabled(isEnabled());
    update();
  }
  KitControl::changeEvent(event);
}

}  // namespace kp
