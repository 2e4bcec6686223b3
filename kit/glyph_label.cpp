/*
 * Turns mouse input into a relative scrub value and keeps a borrowed pointer to the glyph picture
 * that matches type and enabled state. A press records the start position, moves and the release
 * derive the value from it, and one blocked flag gates all mouse handlers.
 */
#include "kit/glyph_label.h"

namespace kp {

TGlyphLabelModel::TGlyphLabelModel(const TkPGlyphManager& glyphs)
    : glyphs_(glyphs), image_(&glyphs.GetGlyph(kgPencil4, gsNone)) {}

void TGlyphLabelModel::TakeImage() {
  image_ = &glyphs_.GetGlyph(type_, enabled_ ? gsNone : gsDisabled);
}

bool TGlyphLabelModel::SetGlyphType(TkPGlyphType type) {
  if (type == type_) return false;
  type_ = type;
  TakeImage();
  return true;
}

// Repeating the current setting returns early and leaves the blocked flag alone.
void TGlyphLabelModel::SetReadOnly(bool readOnly) {
  if (readOnly == readOnly_) return;
  readOnly_ = readOnly;
  if (readOnly)
    blocked_ = true;
  else if (enabled_)
    blocked_ = false;
}

void TGlyphLabelModel::SetEnabled(bool enabled) {
  enabled_ = enabled;
  TakeImage();
}

bool TGlyphLabelModel::Render(TMemoryGraphic& surface) const {
  const TMemoryGraphic& image = *image_;
  // div truncates toward zero: a label one pixel narrower than the glyph
  // starts at 0, two pixels narrower at −1.
  const int32_t x = (surface.Width() - image.Width()) / 2;
  const int32_t y = (surface.Height() - image.Height()) / 2;
  return surface.DrawGraphic({x, y, image.Width(), image.Height()}, image, {0, 0}, kColourBlend,
                             kAlphaKeep);
}

// Measured from the press, not the last move, so rounding does not build up: start value 2, press
// at 40, pointer at 90 gives 2 + 50 / 100 = 2.5.
float TGlyphLabelModel::ValueAt(int32_t x) const {
  return static_cast<float>(startValue_ + (static_cast<double>(x) - startX_) / 100.0);
}

void TGlyphLabelModel::MouseDown(TLabelButton button, int32_t x, bool doubleClick) {
  if (blocked_ || button != TLabelButton::Left || doubleClick) return;
  startX_ = x;
  dragging_ = true;
  // The handler receives the member itself by reference, so what it writes becomes the base for
  // ValueAt.
  if (OnBeginDrag) OnBeginDrag(startValue_);
  value_ = startValue_;
}

void TGlyphLabelModel::MouseMove(int32_t x, bool doubleClick) {
  if (blocked_ || !dragging_ || doubleClick) return;
  value_ = ValueAt(x);
  if (OnDrag) OnDrag(value_);
}

void TGlyphLabelModel::MouseUp(TLabelButton button, int32_t x) {
  if (blocked_ || button != TLabelButton::Left || !dragging_) return;
  // Cleared before the callback, so the handler already sees Dragging() as false.
  dragging_ = false;
  value_ = ValueAt(x);
  if (OnEndDrag) OnEndDrag(value_);
}

void TGlyphLabelModel::DblClick() {
  if (blocked_) return;
  if (OnDblClick) OnDblClick();
}

}  // namespace kp
