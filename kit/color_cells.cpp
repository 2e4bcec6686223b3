/*
 * Keeps the colours of the two swatch kinds, draws their pictures and turns presses into edits. An
 * edit of the current colour stores it in a TColorManager, raises OnChange, rebuilds picture_ and
 * then asks for a repaint through OnInvalidate, in that order, so a handler sees the new colour
 * but still the old picture. TColorManager::SetColor raises nothing itself, which is why the cells
 * raise their own event. HitPart and UpdateImage work out the same areas separately and must be
 * changed together.
 */
#include "kit/color_cells.h"

#include <algorithm>

#include "kit/appearance.h"
#include "kit/ui_colors.h"

namespace kp {

// ---- TCustomColorCell ------------------------------------------------------------

void TCustomColorCell::SetColor(const TPickerColor& colour) {
  // A record that differs in its space byte alone compares as 1, so it still counts as a change
  // here and raises OnChange.
  if (IsEqualPickerColor(colour, manager_.GetColor()) == 0) return;
  manager_.SetColor(colour);
  DoChange();
  UpdateImage();
  Invalidate();
}

void TCustomColorCell::DoChange() {
  if (OnChange) OnChange(*this);
}

void TCustomColorCell::SetBounds(int32_t width, int32_t height) {
  width_ = width;
  height_ = height;
  UpdateImage();
  Invalidate();
}

void TCustomColorCell::SetEnabled(bool enabled) {
  enabled_ = enabled;
  UpdateImage();
  Invalidate();
}

// ---- TPickerColorCell --------------------------------------------------------------

TPickerColorCell::TPickerColorCell() { picture_.BackgroundColour = kOpaqueBlack; }

void TPickerColorCell::SetDrawInitialColor(bool draw) {
  if (draw == drawInitial_) return;
  drawInitial_ = draw;
  UpdateImage();
  Invalidate();
}

void TPickerColorCell::SetInitialColor(const TPickerColor& colour) {
  if (IsEqualPickerColor(colour, initial_.GetColor()) == 0) return;
  initial_.SetColor(colour);
  UpdateImage();
  Invalidate();
}

int32_t TPickerColorCell::HitPart(int32_t x, int32_t y) const {
  if (x <= 1 || x > width_ - 2 || y <= 1 || y > height_ - 2) return 0;
  return drawInitial_ && y < height_ / 2 ? 2 : 1;
}

bool TPickerColorCell::UpdateImage() {
  // The floor of 6 leaves a 2 × 2 swatch inside the two frames, even while the cell has no size
  // yet.
  const int32_t w = std::max(width_, 6), h = std::max(height_, 6);
  if (!picture_.SetSize(w, h)) return false;
  const TUIColors& ui = UIColors();
  picture_.Frame3D({0, 0, w, h}, 1, ui.BtnShadow, ui.BtnHighlight, kColourCopy, kAlphaCopy);
  picture_.FrameRect({1, 1, w - 1, h - 1}, 1, ui.WindowFrame, kColourCopy, kAlphaCopy);
  // The swatch is written opaque: the control's blit carries alpha to the
  // screen, where a clear pixel would show black instead of the colour.
  const TRectLTRB inner = {2, 2, w - 2, h - 2};
  const uint32_t colour = PickerColorToARGB(manager_.GetColor(), 255);
  if (drawInitial_) {
    // With an odd height the halves overlap by one row and the second fill wins: h = 21 gives f =
    // 8, the initial colour in rows 2..10, then the current one over rows 10..18. The switch at
    // row 10 is h / 2, where HitPart changes from 2 to 1.
    const int32_t f = (h - 4) / 2;
    picture_.FillRect({inner.l, inner.t, inner.r, inner.b - f},
                      PickerColorToARGB(initial_.GetColor(), 255), kColourCopy, kAlphaCopy);
    picture_.FillRect({inner.l, inner.t + f, inner.r, inner.b}, colour, kColourCopy, kAlphaCopy);
  } else {
    picture_.FillRect(inner, colour, kColourCopy, kAlphaCopy);
  }
  if (!enabled_)
    picture_.FillRect({0, 0, w, h}, ui.BtnFaceTwoThirds, kColourBlend, kAlphaCopy);
  return true;
}

void TPickerColorCell::MouseDown(int32_t x, int32_t y) {
  // The dialog edits a copy, so a cancelled dialog leaves the cell as it was. A press on the
  // initial colour's half opens it too, still on the current colour.
  TPickerColor colour = GetColor();
  if (!CallPickerDialog || HitPart(x, y) == 0 || !ShowDialog) return;
  if (ShowDialog(colour)) SetColor(colour);
}

// ---- TTwinColorCell -----------------------------------------------------------------

TTwinColorCell::TTwinColorCell() {
  // A default record is black; this makes the back colour white, with matching HSV and HSL
  // triples.
  back_.SetRGB(1, 1, 1);
  picture_.BackgroundColour = UIColors().BtnFace;
}

void TTwinColorCell::SetActiveIndex(int32_t index) {
  if (!SwitchingAllowed || index == active_ || (index != 1 && index != 2)) return;
  active_ = index;
  // active_ is stored first, so GetColor already answers with the newly active colour inside the
  // handler. OnChange is not raised.
  if (OnActiveChange) OnActiveChange(*this);
  UpdateImage();
  Invalidate();
}

void TTwinColorCell::SetColor2(const TPickerColor& colour) {
  if (IsEqualPickerColor(colour, back_.GetColor()) == 0) return;
  back_.SetColor(colour);
  DoChange();
  UpdateImage();
  Invalidate();
}

void TTwinColorCell::SetColor(const TPickerColor& colour) {
  // The base SetColor knows the front colour alone, hence this override. SetColor1 names the base
  // version explicitly; a virtual call there would come back here and recurse without end.
  if (active_ == 2)
    SetColor2(colour);
  else
    SetColor1(colour);
}

TPickerColor TTwinColorCell::GetColor() const {
  return active_ == 2 ? back_.GetColor() : manager_.GetColor();
}

void TTwinColorCell::SetActiveComponents(uint8_t space, float a, float b, float c) {
  Active().SetBySpace(space, a, b, c);
  DoChange();
  UpdateImage();
  Invalidate();
}

void TTwinColorCell::SwapColors() {
  // Both records are copied before either is stored. They move whole, so a grey's hue and the
  // space byte go along.
  const TPickerColor front = manager_.GetColor(), back = back_.GetColor();
  manager_.SetColor(back);
  back_.SetColor(front);
  DoChange();
  UpdateImage();
  Invalidate();
}

int32_t TTwinColorCell::HitPart(int32_t x, int32_t y) const {
  // For 30 × 30 the front square is 0..19 both ways, the back one 10..29, and the swap corner x
  // 20..29 with y 0..9. The lower left corner belongs to nothing.
  const int32_t w3 = width_ / 3, h3 = height_ / 3;
  auto inside = [&](int32_t l, int32_t t, int32_t r, int32_t b) {
    return x >= l && x < r && y >= t && y < b;
  };
  if (inside(0, 0, width_ - w3, height_ - h3)) return 1;
  if (inside(w3, h3, width_, height_)) return 2;
  if (inside(width_ - w3, 0, width_, h3)) return 3;
  return 0;
}

bool TTwinColorCell::UpdateImage() {
  const int32_t w = std::max(width_, 8), h = std::max(height_, 8), w3 = w / 3, h3 = h / 3;
  if (!picture_.SetSize(w, h)) return false;
  // The squares leave the upper right and lower left corners uncovered, so the old picture must go
  // first.
  picture_.Clear();
  const TUIColors& ui = UIColors();
  auto square = [&](int32_t l, int32_t t, bool active, const TColorManager& colour) {
    const TRectLTRB r = {l, t, l + (w - w3), t + (h - h3)};
    picture_.FrameRect(r, 1, active ? ui.Highlight : ui.GrayText, kColourCopy, kAlphaKeep);
    picture_.FrameRect({r.l + 1, r.t + 1, r.r - 1, r.b - 1}, 1,
                       active ? ui.HighlightText : ui.BtnFace, kColourCopy, kAlphaKeep);
    picture_.FillRect({r.l + 2, r.t + 2, r.r - 2, r.b - 2}, PickerColorToARGB(colour.GetColor(), 255),
                      kColourCopy, kAlphaKeep);
  };
  // The back square goes first so that the front one covers the overlap, as in HitPart's order of
  // tests.
  square(w3, h3, active_ == 2, back_);
  square(0, 0, active_ == 1, manager_);
  // The sign is 11 pixels wide and high, so it is drawn from a corner of 11 up (a width of 33); a
  // smaller corner still swaps when pressed.
  if (w3 > 10 && h3 > 10) {
    const TMemoryGraphic& sign = AppearanceManager().GetArrowImage(kArrowSplitDiamond, 0);
    picture_.DrawGraphic({w - sign.Width(), 0, sign.Width(), sign.Height()}, sign, {0, 0},
                         kColourBlend, kAlphaKeep);
  }
  return true;
}

void TTwinColorCell::MouseDown(int32_t x, int32_t y) {
  const int32_t part = HitPart(x, y);
  if (part == 1 || part == 2)
    SetActiveIndex(part);
  else if (part == 3)
    SwapColors();
}

void TTwinColorCell::DoubleClick(int32_t x, int32_t y) {
  // The first press has already made the square active through MouseDown. Where switching is not
  // allowed, the inactive square therefore opens nothing, and parts 0 and 3 never match.
  if (HitPart(x, y) != active_ || !ShowDialog) return;
  TPickerColor colour = GetColor();
  if (ShowDialog(colour)) SetColor(colour);
}

}  // namespace kp
