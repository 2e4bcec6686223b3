/*
 * Holds the state and the drawing of small value buttons and label editors. In the up/down model,
 * mouse events change pressed_ and hot_, steps go to the bound manager, and the manager's
 * NumValueChanged leads back to UpdateState. That method derives the picture of both halves and
 * asks for a repaint when one differs. The drawing functions take finished states and rectangles
 * and keep nothing themselves.
 */
#include "kit/num_buttons.h"

#include <algorithm>

#include "kit/ui_colors.h"

namespace kp {

namespace {

// Right and bottom edges are outside, so the row shared by the two halves belongs to the lower one
// alone.
bool InRect(const TRectLTRB& r, int32_t x, int32_t y) {
  return x >= r.l && x < r.r && y >= r.t && y < r.b;
}

TRectLTRB Inset(const TRectLTRB& r, int32_t d) { return {r.l + d, r.t + d, r.r - d, r.b - d}; }

// The arrow's triangle: a third of the smaller side, at least 3 pixels,
// centred; a pushed button moves it by one pixel.
TRectLTRB ArrowTriangle(const TRectLTRB& r, int32_t direction, bool pushed) {
  // For a 16 by 8 half with an up arrow, side is 8 / 3 + 1 = 3, w and h are both 3, and the
  // triangle is {6, 2, 9, 5} before any shift.
  const int32_t side = std::max(3, std::min(r.r - r.l, r.b - r.t) / 3 + 1);
  const bool across = direction == 2 || direction == 3;
  const int32_t w = across ? (side + 1) / 2 + 1 : side, h = across ? side : (side + 1) / 2 + 1;
  const int32_t shift = pushed ? 1 : 0;
  const int32_t l = r.l + (r.r - r.l - w) / 2 + shift, t = r.t + (r.b - r.t - h) / 2 + shift;
  return {l, t, l + w, t + h};
}

}  // namespace

void DrawArrowButton(TMemoryGraphic& surface, const TRectLTRB& rect, int32_t direction, uint8_t state) {
  const TUIColors& c = UIColors();
  surface.FillRect(rect, c.BtnFace, kColourCopy, kAlphaCopy);
  const bool pushed = state == kNumButtonHot || state == kNumButtonPressed;
  if (pushed) {
    surface.FrameRect(rect, 1, c.BtnShadow, kColourCopy, kAlphaCopy);
  } else {
    surface.Frame3D(rect, 1, c.Light3D, c.DkShadow3D, kColourCopy, kAlphaCopy);
    surface.Frame3D(Inset(rect, 1), 1, c.BtnHighlight, c.BtnShadow, kColourCopy, kAlphaCopy);
  }
  const TRectLTRB tri = ArrowTriangle(rect, direction, pushed);
  if (state == kNumButtonInactive) {
    // The highlight goes first, one pixel down and right; the shadow triangle then covers all but
    // its edge, which gives the embossed look.
    surface.FillTriangle({tri.l + 1, tri.t + 1, tri.r + 1, tri.b + 1}, c.BtnHighlight, direction,
                         kColourCopy, kAlphaKeep);
    surface.FillTriangle(tri, c.BtnShadow, direction, kColourCopy, kAlphaKeep);
  } else {
    surface.FillTriangle(tri, c.BtnText, direction, kColourCopy, kAlphaKeep);
  }
}

// ---- TNumUpDownModel -------------------------------------------------------------------

TNumUpDownModel::TNumUpDownModel() { SetBounds(16, 16); }

// The manager holds a plain pointer to this model, so it has to be removed before the model goes
// away.
TNumUpDownModel::~TNumUpDownModel() {
  if (manager_) manager_->RemoveControl(this);
}

// Leaves the old manager before joining the new one, so the model is registered with one manager
// at a time. The manager is not owned; null leaves both halves inactive.
void TNumUpDownModel::SetManager(TNumMngr* manager) {
  if (manager_) manager_->RemoveControl(this);
  manager_ = manager;
  if (manager_) manager_->AddControl(this);
  UpdateState();
}

void TNumUpDownModel::SetEnabled(bool enabled) {
  enabled_ = enabled;
  UpdateState();
}

// An odd height gives the extra row to the lower half: 17 becomes 0..8 and 8..17.
void TNumUpDownModel::SetBounds(int32_t width, int32_t height) {
  up_ = {0, 0, width, height / 2};
  down_ = {0, height / 2, width, height};
  if (OnRepaint) OnRepaint();
}

// Inactive wins over pressed, and pressed over hot. A held up button therefore turns inactive once
// the value reaches the maximum, though pressed_ stays set.
void TNumUpDownModel::UpdateState() {
  const auto stateOf = [&](bool atEnd, uint8_t button) -> uint8_t {
    if (!manager_ || atEnd || !enabled_) return kNumButtonInactive;
    if (pressed_ == button) return kNumButtonPressed;
    if (hot_ == button) return kNumButtonHot;
    return kNumButtonNormal;
  };
  const uint8_t up = stateOf(manager_ && manager_->IsAtMax(), kUp);
  const uint8_t down = stateOf(manager_ && manager_->IsAtMin(), kDown);
  if (up == upState_ && down == downState_) return;
  upState_ = up;
  downState_ = down;
  if (OnRepaint) OnRepaint();
}

uint8_t TNumUpDownModel::HalfAt(int32_t x, int32_t y) const {
  if (InRect(up_, x, y)) return kUp;
  if (InRect(down_, x, y)) return kDown;
  return kNone;
}

// kNone steps nothing, so a Tick with no button pressed is harmless.
void TNumUpDownModel::Step(uint8_t button, bool shift) {
  if (!manager_) return;
  if (button == kUp) manager_->StepUp(this, shift);
  else if (button == kDown) manager_->StepDown(this, shift);
}

bool TNumUpDownModel::MouseDown(int32_t x, int32_t y, bool shift) {
  if (!enabled_) return false;
  if (InRect(up_, x, y) && upState_ != kNumButtonInactive) {
    // The step comes before pressed_ is set, so a refresh the manager sends during it still sees
    // the earlier pressed_. The UpdateState at the end shows the new one. A press on an inactive
    // half leaves pressed_ alone but still returns true.
    Step(kUp, shift);
    pressed_ = kUp;
  } else if (InRect(down_, x, y) && downState_ != kNumButtonInactive) {
    Step(kDown, shift);
    pressed_ = kDown;
  }
  UpdateState();
  return true;
}

void TNumUpDownModel::Tick(bool shift) {
  Step(pressed_, shift);
  UpdateState();
}

void TNumUpDownModel::MouseUp() {
  pressed_ = kNone;
  UpdateState();
}

// Crossing from one half to the other is replayed as a leave and an enter, so the callbacks fire
// as they do at the control's border. A move that stays in one half leaves hot_ unchanged.
void TNumUpDownModel::MouseMove(int32_t x, int32_t y, bool leftHeld) {
  const uint8_t half = HalfAt(x, y);
  if (half != kNone && hot_ != kNone && half != hot_) {
    MouseLeave();
    MouseEnter(x, y);
  }
  if (!leftHeld) UpdateState();
}

void TNumUpDownModel::MouseEnter(int32_t x, int32_t y) {
  hot_ = HalfAt(x, y);
  UpdateState();
  // Fires only while a button is held, and reports the held button, which need not be the half
  // under the mouse.
  if (hot_ != kNone && OnButtonEnter && pressed_ != kNone) OnButtonEnter(pressed_ == kUp ? 0 : 1);
}

void TNumUpDownModel::MouseLeave() {
  if (OnButtonLeave && pressed_ != kNone) OnButtonLeave(pressed_ == kUp ? 0 : 1);
  hot_ = kNone;
  UpdateState();
}

// Reads pressed_, so it has to run before MouseUp clears it: with nothing pressed it reports 0,
// the same as up.
void TNumUpDownModel::Click() {
  if (enabled_ && OnButtonClick) OnButtonClick(pressed_ == kDown ? 1 : 0);
}

void TNumUpDownModel::Render(TMemoryGraphic& surface) const {
  DrawArrowButton(surface, up_, 0, upState_);
  DrawArrowButton(surface, down_, 1, downState_);
}

void TNumUpDownModel::NumValueChanged(TNumMngr&) { UpdateState(); }

// Called while the manager is being destroyed. Clearing manager_ keeps the destructor and later
// steps from reaching it; both halves then become inactive.
void TNumUpDownModel::NumManagerDetached(TNumMngr& manager) {
  if (&manager == manager_) manager_ = nullptr;
  UpdateState();
}

// ---- the popup button --------------------------------------------------------------------

uint8_t NumPopupButtonState(bool hasManager, bool enabled, bool popupOpen, bool hot) {
  if (!hasManager || !enabled) return kNumButtonInactive;
  if (popupOpen) return kNumButtonPressed;
  return hot ? kNumButtonHot : kNumButtonNormal;
}

// For 80 by 20 the text is {2, 2, 62, 18} and the arrow {62, 2, 78, 18}: they share the edge at
// 62, and two pixels stay free all round for the frames.
TLabelEditPopupLayout LabelEditPopupLayout(int32_t w, int32_t h) {
  return {{2, 2, 2 + (w - h), 2 + (h - 4)}, {w - h + 2, 2, w - h + 2 + (h - 4), 2 + (h - 4)}};
}

void DrawLabelEditPopupArrow(TMemoryGraphic& surface, const TRectLTRB& arrow, uint8_t state,
                             bool enabled) {
  const TUIColors& c = UIColors();
  surface.FillRect(Inset(arrow, 1), c.BtnFace, kColourCopy, kAlphaCopy);
  switch (state) {
    case kNumButtonHot:
      surface.Frame3D(arrow, 1, c.BtnHighlight, c.BtnShadow, kColourCopy, kAlphaCopy);
      break;
    case kNumButtonPressed:
      surface.Frame3D(arrow, 1, c.BtnShadow, c.BtnHighlight, kColourCopy, kAlphaCopy);
      break;
    default:
      surface.FrameRect(arrow, 1, c.Window, kColourCopy, kAlphaCopy);
      break;
  }
  // A hot or pressed arrow keeps the full text colour even when enabled is false; the flag matters
  // only in the normal state.
  const uint32_t ink = state == kNumButtonInactive || (state == kNumButtonNormal && !enabled)
                           ? c.GrayText
                           : c.WindowText;
  const int32_t cx = (arrow.l + arrow.r) / 2, cy = (arrow.t + arrow.b) / 2;
  // Three one-pixel columns of heights 5, 3 and 1 form a triangle pointing right, centred
  // vertically on cy.
  for (int32_t i = 0; i < 3; ++i) {
    const int32_t x = cx + i - 1;
    surface.FillRect({x, cy + i - 2, x + 1, cy - i + 3}, ink, kColourCopy, kAlphaCopy);
  }
}

void DrawLabelEditPopup(TMemoryGraphic& surface, const TLabelEditPopupLayout& layout, uint8_t state,
                        bool hot, bool enabled, const std::string& text, const TFont& font) {
  const TUIColors& c = UIColors();
  const TRectLTRB all{0, 0, surface.Width(), surface.Height()};
  DrawLabelEditPopupArrow(surface, layout.arrow, state, enabled);
  if (hot) surface.Frame3D(all, 1, c.BtnShadow, c.BtnHighlight, kColourCopy, kAlphaCopy);
  else surface.FrameRect(all, 1, c.BtnFace, kColourCopy, kAlphaCopy);
  // The outer border and this inner frame fill the two-pixel margin that the layout leaves around
  // its parts.
  surface.FrameRect(Inset(all, 1), 1, c.BtnFace, kColourCopy, kAlphaCopy);
  surface.FillRect(layout.text, c.Window, kColourCopy, kAlphaCopy);
  TRectLTRB r = layout.text;
  surface.DrawText(text, r, kDtSingleLine | kDtRight | kDtVCenter | kDtNoPrefix,
                   enabled ? c.WindowText : c.GrayText, font);
}

// ---- the label editors -----------------------------------------------------------------

TRectLTRB LabelEditTextRect(const TRectLTRB& client, uint32_t format) {
  TRectLTRB r{client.l, client.t + 2, client.r, client.b + 2};
  // Centre is tested before right, and anything else counts as left. For a client of {0, 0, 100,
  // 20}, left gives {3, 2, 96, 22}, right {4, 2, 97, 22} and centre {0, 2, 100, 22}.
  if (format & kDtCenter) return r;
  if (format & kDtRight) {
    r.l = std::max(r.l - 3, client.l + 4);
    r.r -= 3;
  } else {
    r.l += 3;
    r.r = std::min(r.r + 3, client.r - 4);
  }
  return r;
}

void DrawLabelEdit(TMemoryGraphic& surface, const std::string& text, uint32_t format,
                   uint32_t textColour, uint32_t background, const TFont& font) {
  const TRectLTRB client{0, 0, surface.Width(), surface.Height()};
  surface.FillRect(client, background, kColourCopy, kAlphaCopy);
  TRectLTRB r = LabelEditTextRect(client, format);
  surface.DrawText(text, r, format | kDtSingleLine | kDtNoPrefix, textColour, font);
  // Drawn last because the text rectangle reaches two pixels below the client, so text may touch
  // the bottom border.
  surface.FrameRect(client, 1, UIColors().GrayText, kColourCopy, kAlphaCopy);
}

}  // namespace kp
