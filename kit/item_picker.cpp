/*
 * Lays out, paints and tracks buttons made of a content part and an optional arrow part. Mouse
 * calls change the hot, down and dropped state; Redraw turns that state into colours, paints the
 * content surface and composites it into the face. Pickers with the same group index reach each
 * other through the host's sibling list, so a picker without a host changes only itself. Layout
 * runs from SetSize through SetStyle, which paints with the colours last worked out.
 */
#include "kit/item_picker.h"

#include <algorithm>

#include "kit/menu_entries.h"
#include "kit/ui_colors.h"

namespace kp {

namespace {

// The right and bottom edges are excluded, so the plain style's zero-width arrow part contains no
// point.
bool PickerRectContains(const TRectLTRB& r, int32_t x, int32_t y) {
  return x >= r.l && x < r.r && y >= r.t && y < r.b;
}

// Clears the re-entry flag on every way out of SetDown.
struct PickerFlagReset {
  bool& flag;
  ~PickerFlagReset() { flag = false; }
};

}  // namespace

TItemPickerModel::TItemPickerModel() {
  const TUIColors& c = UIColors();
  face_.BackgroundColour = c.BtnFace;
  content_.BackgroundColour = c.BtnFace;
  face_.SetSize(1, 1);
  content_.SetSize(1, 1);
  FrameColor = c.GrayText;
  ContentInk = c.WindowText;
  ContentPaper = c.BtnFace;
  ArrowInk = c.WindowText;
  ArrowPaper = c.BtnFace;
}

TItemPickerModel::~TItemPickerModel() = default;

void TItemPickerModel::SetStyle(uint8_t style) {
  style_ = style;
  if (style > kPickerSplit) return;
  const int32_t w = width_, h = height_;
  int32_t contentW = 0;
  const int32_t contentH = h - 2;
  if (style == kPickerPlain) {
    arrowRect_ = {w - 1, 1, w - 1, 1 + h - 2};
    contentW = w - 2;
  } else {
    // At 40 by 20 unframed, the arrow is {32, 1, 39, 19} and the content {1, 1, 32, 19}, meeting
    // at x = 32. A framed split gives up one more content pixel: after the inset below, the
    // content ends at 30 and the arrow starts at 31.
    arrowRect_ = {w - 8, 1, w - 8 + 7, 1 + h - 2};
    contentW = (style == kPickerSplit && framed_) ? w - 10 : w - 9;
  }
  int32_t cw = std::max(contentW, 1), ch = std::max(contentH, 1);
  contentRect_ = {1, 1, 1 + cw, 1 + ch};
  if (framed_) {
    arrowRect_ = {arrowRect_.l - 1, arrowRect_.t + 1, arrowRect_.r - 1, arrowRect_.b - 1};
    contentRect_ = {contentRect_.l + 1, contentRect_.t + 1, contentRect_.r - 1, contentRect_.b - 1};
    cw -= 2;
    ch -= 2;
  }
  content_.SetSize(cw, ch);
  DrawContent();
  DrawFace();
}

void TItemPickerModel::SetSize(int32_t width, int32_t height) {
  width_ = width;
  height_ = height;
  const int32_t w = std::max(width, 1), h = std::max(height, 1);
  // width_ and height_ keep the raw values for HitPart, while an unchanged face size skips layout
  // and repaint.
  if (face_.IsValid() && face_.Width() == w && face_.Height() == h) return;
  face_.SetSize(w, h);
  SetStyle(style_);
}

void TItemPickerModel::SetFlat(bool flat) {
  if (flat == flat_) return;
  flat_ = flat;
  Redraw();
}

int32_t TItemPickerModel::HitPart(int32_t x, int32_t y) const {
  if (PickerRectContains(contentRect_, x, y)) return ppContent;
  if (PickerRectContains(arrowRect_, x, y)) return ppArrow;
  if (x >= 0 && y >= 0 && x < width_ && y < height_) return ppClient;
  return ppNone;
}

void TItemPickerModel::SetEnabled(bool enabled) {
  enabled_ = enabled;
  Redraw();
}

void TItemPickerModel::SetReadOnly(bool value) { readOnly_ = value; }

void TItemPickerModel::SetAllowAllUp(bool value) {
  if (value == allowAllUp_) return;
  allowAllUp_ = value;
  if (!host_) return;
  // Writes the field directly, so siblings do not pass the value round again.
  for (TItemPickerModel* other : host_->SiblingPickers())
    if (other && other != this && other->groupIndex_ == groupIndex_) other->allowAllUp_ = value;
}

void TItemPickerModel::SetGroupIndex(int32_t value) {
  if (value == groupIndex_) return;
  groupIndex_ = value;
  // Fires OnGroupClick even when the button is already up. Index 0 leaves down_ as it was, but
  // IsDown then reports false.
  if (value != 0) SetDown(false);
}

void TItemPickerModel::SetDown(bool value) {
  // Tested before the reset object exists, so a nested call returns without clearing the outer
  // call's flag.
  if (inSetDown_) return;
  inSetDown_ = true;
  PickerFlagReset reset{inSetDown_};
  if (value == down_) {
    DoGroupClick();
    return;
  }
  // Outside a group, SetDown(true) repaints and fires the event, but the button stays up.
  down_ = groupIndex_ != 0 ? value : false;
  if (groupIndex_ != 0 && down_ && host_) {
    for (TItemPickerModel* other : host_->SiblingPickers())
      if (other && other != this && other->groupIndex_ == groupIndex_) other->ReleaseFromGroup();
  }
  Redraw();
  DoGroupClick();
}

void TItemPickerModel::ReleaseFromGroup() {
  down_ = false;
  Redraw();
}

void TItemPickerModel::UpdateColors() {
  const TUIColors& c = UIColors();
  if (down_ || dropped_) {
    FrameColor = c.Highlight;
    ContentInk = c.WindowText;
    ContentPaper = c.Window;
    ArrowInk = c.WindowText;
    ArrowPaper = c.Window;
    return;
  }
  FrameColor = flat_ ? c.BtnFace : c.GrayText;
  // Tested before the hot bits, so bits left from before disabling do not show.
  if (!enabled_) {
    ContentInk = c.GrayText;
    ContentPaper = c.BtnFace;
    ArrowInk = c.GrayText;
    ArrowPaper = c.BtnFace;
    return;
  }
  if (hotParts_ & kHotContent) {
    FrameColor = flat_ ? c.GrayText : c.Highlight;
    ContentInk = c.Highlight;
    ContentPaper = c.HighlightText;
  } else {
    ContentInk = c.WindowText;
    ContentPaper = c.BtnFace;
  }
  if (hotParts_ & kHotArrow) {
    FrameColor = flat_ ? c.GrayText : c.Highlight;
    ArrowInk = c.Highlight;
    ArrowPaper = c.HighlightText;
  } else {
    ArrowInk = c.WindowText;
    ArrowPaper = c.BtnFace;
  }
}

void TItemPickerModel::DrawContent() {
  content_.BackgroundColour = ContentPaper;
  if (OnDrawContent) OnDrawContent(*this, content_);
}

// Paints from back to front: the paper first, because the content is blended over it, and the
// frame last. In a framed split the Window fill stays visible in the gap between the parts.
void TItemPickerModel::DrawFace() {
  const TUIColors& c = UIColors();
  face_.BackgroundColour = c.BtnFace;
  face_.Clear();
  const int32_t w = face_.Width(), h = face_.Height();
  if (framed_) face_.FillRect({1, 1, w - 1, h - 1}, c.Window, kColourCopy, kAlphaCopy);
  face_.FillRect(contentRect_, ContentPaper, kColourCopy, kAlphaCopy);
  if (style_ == kPickerDropDown || style_ == kPickerSplit) {
    face_.FillRect(arrowRect_, ArrowPaper, kColourCopy, kAlphaCopy);
    // Rows of 5, 3 and 1 pixels form a triangle. With r = 39 and h = 20 they cover x 33 to 37 on
    // row 9, 34 to 36 on row 10, and 35 on row 11.
    const int32_t r = arrowRect_.r, m = h / 2;
    for (int32_t x = r - 6; x <= r - 2; ++x) face_.SetPixel(x, m - 1, ArrowInk);
    for (int32_t x = r - 5; x <= r - 3; ++x) face_.SetPixel(x, m, ArrowInk);
    face_.SetPixel(r - 4, m + 1, ArrowInk);
  }
  const int32_t at = framed_ ? 2 : 1;
  face_.DrawGraphic({at, at, content_.Width(), content_.Height()}, content_, {0, 0}, kColourBlend,
                    kAlphaKeep);
  if (flat_)
    face_.FrameRounded({0, 0, w, h}, 1, FrameColor, kColourBlend, kAlphaKeep);
  else
    face_.FrameRect({0, 0, w, h}, 1, FrameColor, kColourCopy, kAlphaCopy);
  if (host_) host_->Invalidate();
}

void TItemPickerModel::Redraw() {
  UpdateColors();
  DrawContent();
  DrawFace();
}

bool TItemPickerModel::DropDown(int32_t) { return style_ != kPickerPlain; }

void TItemPickerModel::CloseUp() {
  // Cleared first, because the mouse call below repaints and UpdateColors would otherwise still
  // pick the dropped colours.
  dropped_ = false;
  TPoint p{};
  if (host_ && host_->CursorPos(p))
    MouseEnter(p.x, p.y);
  else
    MouseLeave();
}

void TItemPickerModel::SetHotParts(uint8_t parts) {
  hotParts_ = parts;
  Redraw();
}

void TItemPickerModel::MouseEnter(int32_t x, int32_t y) {
  if (!Reacts()) return;
  const int32_t part = HitPart(x, y);
  uint8_t hot = 0;
  if (part == ppContent || part == ppArrow) {
    if (style_ == kPickerDropDown)
      hot = kHotBoth;
    else
      hot = part == ppContent ? kHotContent : kHotArrow;
  }
  SetHotParts(hot);
}

void TItemPickerModel::MouseMove(int32_t x, int32_t y) {
  if (!Reacts()) return;
  const int32_t part = HitPart(x, y);
  uint8_t hot = 0;
  if (part == ppContent || part == ppArrow) {
    if (style_ == kPickerPlain)
      hot = kHotContent;
    else if (style_ == kPickerDropDown)
      hot = kHotBoth;
    else
      hot = part == ppContent ? kHotContent : kHotArrow;
  }
  SetHotParts(hot);
}

void TItemPickerModel::MouseLeave() {
  if (!Reacts()) return;
  SetHotParts(0);
}

void TItemPickerModel::MouseDown(int32_t x, int32_t y) {
  if (!Reacts()) return;
  // In a group, a press anywhere on the control counts. Without allowAllUp_, pressing a button
  // that is down asks for true again and only fires OnGroupClick.
  if (groupIndex_ != 0) SetDown(allowAllUp_ ? !down_ : true);
  const int32_t part = HitPart(x, y);
  if (part == ppArrow || (part == ppContent && style_ == kPickerDropDown)) {
    dropped_ = DropDown(GetItemIndex());
    Redraw();
  }
}

TGlyphState PickerGlyphState(const TItemPickerModel& picker) {
  return !picker.Enabled() ? gsDisabled : (picker.HotParts() & kHotContent) ? gsActive : gsNone;
}

// A glyph larger than the surface gets a negative offset: 24 pixels on 16 start at -4.
void DrawCentredGlyph(TMemoryGraphic& surface, const TMemoryGraphic& g) {
  surface.DrawGraphic({(surface.Width() - g.Width()) / 2, (surface.Height() - g.Height()) / 2,
                       g.Width(), g.Height()},
                      g, {0, 0}, kColourBlend, kAlphaKeep);
}

// ---- the glyph button --------------------------------------------------------------

TGlyphButtonModel::TGlyphButtonModel(const TkPGlyphManager& glyphs)
    : glyphs_(glyphs), glyph_(&glyphs.GetGlyph(0, gsNone)) {
  // flat_ starts false, so this passes the equality test and runs Redraw. Virtual calls from this
  // constructor body already reach this class's overrides, so the glyph for glyphType_ is fetched
  // here.
  SetFlat(true);
}

void TGlyphButtonModel::SetGlyphType(TkPGlyphType type) {
  if (type == glyphType_) return;
  glyphType_ = type;
  Redraw();
}

// Looks the glyph up on each Redraw, before DrawContent uses glyph_, so the image follows the
// enabled and hot state.
void TGlyphButtonModel::UpdateColors() {
  state_ = PickerGlyphState(*this);
  glyph_ = &glyphs_.GetGlyph(glyphType_, state_);
  TItemPickerModel::UpdateColors();
}

void TGlyphButtonModel::DrawContent() {
  TItemPickerModel::DrawContent();
  Content().Clear();
  DrawCentredGlyph(Content(), *glyph_);
}

// MouseDown stores the result in dropped_ after CloseUp has cleared it, so returning false keeps
// the button from staying dropped once the menu ends.
bool TGlyphButtonModel::DropDown(int32_t) {
  if (Style() == kPickerPlain || !menu_ || !Host()) return false;
  const TRectLTRB screen = Host()->ScreenRect();
  const TPoint at{screen.l, screen.b};
  SetDropped(true);
  Host()->Click();
  RunPopupMenu(*menu_, at, screen);
  CloseUp();
  return false;
}

}  // namespace kp
