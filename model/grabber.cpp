/*
 * Tracks the pointer over the grabber's face and turns it into a scale and a rotation. HitPart
 * decides what lies under a point, MouseDown records it in drag_, MouseMove applies ring and
 * slider drags while they last, and MouseUp carries out the buttons. New values pass through
 * SetScale and SetRotation, which stay silent when nothing changes. Hot parts are repainted into
 * face_, while the knob positions are computed from the current values on request.
 */
#include "model/grabber.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "document/paper_view.h"
#include "raster/app_profile.h"
#include "raster/texts.h"
#include "kit/appearance.h"
#include "kit/ui_colors.h"

namespace kp {

namespace {

struct TGrabberButton {
  uint8_t part;
  TRectLTRB rect;
  int32_t glyph;
  float rotation;  // what the release sets (the turning buttons)
};

// Rectangles exclude their right and bottom edges, so the first button covers x from 118 to 128.
// MouseUp handles the zoom parts separately and does not read their rotation.
constexpr TGrabberButton kGrabberButtons[] = {
    {TGrabberModel::kPartReset, {118, 59, 129, 70}, kArrowDotRight, 0},
    {TGrabberModel::kPartTurnRight, {59, 118, 70, 129}, kArrowDotBottom, -90},
    {TGrabberModel::kPartTurn180, {0, 59, 11, 70}, kArrowDotLeft, -180},
    {TGrabberModel::kPartTurnLeft, {59, 0, 70, 11}, kArrowDotTop, 90},
    {TGrabberModel::kPartZoomIn, {118, 133, 129, 144}, kArrowAdd, 0},
    {TGrabberModel::kPartZoomOut, {0, 133, 11, 144}, kArrowSubtract, 0},
};
constexpr TRectLTRB kGrabberSlider{14, 133, 115, 144};

bool InGrabberRect(const TRectLTRB& r, int32_t x, int32_t y) {
  return x >= r.l && x < r.r && y >= r.t && y < r.b;
}

const TGrabberButton* GrabberButton(uint8_t part) {
  for (const TGrabberButton& b : kGrabberButtons)
    if (b.part == part) return &b;
  return nullptr;
}

// A scale as a ratio over 10000, its numerator rounded by round.
TRatio GrabberRatio(double numerator) { return {SaturateToInt32(numerator), 10000}; }

}  // namespace

TGrabberModel::TGrabberModel() : face_(TRasterSize{kWidth, kHeight}, 0) {
  face_.FillRect({0, 0, kWidth, kHeight}, 0, kColourCopy, kAlphaCopy);
  for (uint8_t part = kPartRing; part <= kPartZoomOut; ++part) DrawPart(part, false);
}

void TGrabberModel::SetScale(float scale) {
  if (scale == scale_) return;
  scale_ = scale;
  if (OnChange) OnChange();
  Invalidate();
}

void TGrabberModel::SetRotation(float degrees) {
  // Infinity must not reach the loops, since taking 360 from it leaves it unchanged and they would
  // not end. Folding comes before the comparison, so 450 counts as 90 and 180 as -180.
  if (!std::isfinite(degrees)) return;
  while (degrees >= 180) degrees -= 360;
  while (degrees < -180) degrees += 360;
  if (degrees == rotation_) return;
  rotation_ = degrees;
  if (OnChange) OnChange();
  Invalidate();
}

uint8_t TGrabberModel::HitPart(int32_t x, int32_t y) {
  for (const TGrabberButton& b : kGrabberButtons)
    if (InGrabberRect(b.rect, x, y)) return b.part;
  if (InGrabberRect(kGrabberSlider, x, y)) return kPartSlider;
  const int64_t dx = x - 64, dy = y - 64, d = dx * dx + dy * dy;
  return d >= 37 * 37 && d <= 50 * 50 ? kPartRing : kPartNone;
}

float TGrabberModel::SliderScale(int32_t x) {
  // The usable travel is 90 pixels, starting 6 inside the slider's left edge. At x = 20 the result
  // is 1/16, at 65 e is 7.5 and 8.5 / 8.5 gives 1, and at 110 it is 16. The clamp keeps the
  // divisor at 1 or more.
  const float t = std::clamp((x - 14 - 6) / static_cast<float>(115 - 14 - 11), 0.0f, 1.0f);
  const float e = 15 * t;
  return (e + 1) / (16 - e);
}

float TGrabberModel::SnapScale(float scale) {
  const double s = static_cast<double>(scale) * 10000;
  // The search upward starts just below the scale and the one downward just above it, 9999 and
  // 10001 for a scale of 1, so that a scale already on a step can be found by both.
  TRatio upper = GrabberRatio(std::floor(s) - 1), lower = GrabberRatio(std::ceil(s) + 1);
  ZoomStepIn(upper);
  ZoomStepOut(lower);
  const float hi = RatioToFloat(upper), lo = RatioToFloat(lower);
  return scale >= (hi + lo) / 2 ? hi : lo;
}

bool TGrabberModel::Snapping(bool shift) { return shift != AppProfile().ForceDispParam; }

void TGrabberModel::SetHotPart(uint8_t part) {
  if (part == hot_) return;
  const uint8_t old = hot_;
  hot_ = part;
  if (old != kPartNone) DrawPart(old, false);
  if (part != kPartNone) DrawPart(part, true);
  Invalidate();
}

void TGrabberModel::DrawPart(uint8_t part, bool hot) {
  const TUIColors& c = UIColors();
  const uint32_t band = hot ? c.HighlightHalf : c.GrayTextHalf;
  switch (part) {
    case kPartNone:
      return;
    case kPartRing:
      // Cleared first because the rings are blended: without this the old state's colour would
      // show through the new one. The square ends short of the buttons and the slider.
      face_.FillRect({12, 12, 117, 117}, 0, kColourCopy, kAlphaCopy);
      face_.FillRing({12, 12}, 105, c.BtnFace, 1, kColourCopy, kAlphaBlend);
      face_.FillRing({28, 28}, 73, c.BtnFace, 1, kColourCopy, kAlphaBlend);
      face_.FillRing({14, 14}, 101, band, 13, kColourCopy, kAlphaBlend);
      return;
    case kPartSlider: {
      const TRectLTRB& r = kGrabberSlider;
      face_.FillRect(r, band, kColourCopy, kAlphaCopy);
      face_.FrameRect({r.l - 2, r.t - 2, r.r + 2, r.b + 2}, 1, c.BtnFace, kColourCopy, kAlphaCopy);
      return;
    }
    default: {
      const TGrabberButton* b = GrabberButton(part);
      if (!b) return;
      const TMemoryGraphic& image = AppearanceManager().GetArrowImage(b->glyph, hot ? 1 : 0);
      face_.CopyPixels({b->rect.l, b->rect.t, image.Width(), image.Height()}, image.Bits(), {0, 0},
                       image.Size());
      return;
    }
  }
}

void TGrabberModel::UpdateHint(uint8_t part) {
  if (part == hintPart_ && !hint_.empty()) return;
  static constexpr TextId kHints[] = {
      TextId::GrabberRingHint,      TextId::GrabberScaleHint,   TextId::GrabberResetHint,
      TextId::GrabberTurnRightHint, TextId::GrabberTurn180Hint, TextId::GrabberTurnLeftHint,
      TextId::GrabberZoomInHint,    TextId::GrabberZoomOutHint,
  };
  hintPart_ = part;
  hint_ = part >= kPartRing && part <= kPartZoomOut ? Text(kHints[part - 1]) : "";
  if (OnHint) OnHint(hint_);
}

bool TGrabberModel::HitTest(int32_t x, int32_t y) {
  const uint8_t part = HitPart(x, y);
  if (drag_ == kPartNone && part == kPartNone) SetHotPart(kPartNone);
  return part != kPartNone;
}

void TGrabberModel::MouseMove(int32_t x, int32_t y, bool shift) {
  const uint8_t under = HitPart(x, y);
  UpdateHint(drag_ != kPartNone ? drag_ : under);
  if (drag_ == kPartRing) {
    const double a =
        std::atan2(y - 14 - 50.5, x - 14 - 50.5) * 180 / std::numbers::pi + 180;
    if (Snapping(shift)) SetRotation(static_cast<float>(std::trunc(a / 15 + 0.5) * 15 - 180));
    else SetRotation(static_cast<float>(a - 180));
  } else if (drag_ == kPartSlider) {
    const float s = SliderScale(x);
    SetScale(Snapping(shift) ? SnapScale(s) : s);
  } else {
    SetHotPart(under);
  }
}

void TGrabberModel::MouseDown(int32_t x, int32_t y, bool shift) {
  drag_ = HitPart(x, y);
  if (drag_ != kPartRing && drag_ != kPartSlider) return;
  // Announced before the first move, so that the change made by the press itself already falls
  // inside the bracket. Button presses have returned above and act on release.
  if (OnGrabberEnter) OnGrabberEnter();
  MouseMove(x, y, shift);
}

void TGrabberModel::AbandonDrag() {
  const uint8_t part = drag_;
  // Cleared before the callback, so OnGrabberExit finds no drag in progress and a second call does
  // not report the end again.
  drag_ = kPartNone;
  if ((part == kPartRing || part == kPartSlider) && OnGrabberExit) OnGrabberExit();
}

void TGrabberModel::MouseUp(int32_t x, int32_t y) {
  const uint8_t part = drag_;
  switch (part) {
    case kPartRing:
    case kPartSlider:
      if (OnGrabberExit) OnGrabberExit();
      break;
    case kPartZoomIn: {
      // Starts just above the current scale, 10001 for 1, so that the step found lies beyond it.
      // SnapScale starts on the other side because it may keep the present step.
      TRatio r = GrabberRatio(std::ceil(static_cast<double>(scale_) * 10000) + 1);
      ZoomStepIn(r);
      SetScale(RatioToFloat(r));
      break;
    }
    case kPartZoomOut: {
      TRatio r = GrabberRatio(std::floor(static_cast<double>(scale_) * 10000) - 1);
      ZoomStepOut(r);
      SetScale(RatioToFloat(r));
      break;
    }
    default:
      if (const TGrabberButton* b = GrabberButton(part)) SetRotation(b->rotation);
      break;
  }
  drag_ = kPartNone;
  SetHotPart(HitPart(x, y));
}

TPoint TGrabberModel::RingKnob() const {
  const double r = rotation_ * std::numbers::pi / 180;
  return {59 + static_cast<int32_t>(45 * std::cos(r)), 59 + static_cast<int32_t>(45 * std::sin(r))};
}

TPoint TGrabberModel::SliderKnob() const {
  const double s = scale_;
  // Solves SliderScale's formula for the travel. A scale of 1 gives 90 × 15 / 30 = 45 and a left
  // edge of 59, a scale of 16 gives 90 and 104; SliderScale adds 6 to that edge when it reads a
  // point back.
  const double t = std::trunc(90 * (16 * s - 1) / (15 * s + 15) + 0.5);
  return {14 + SaturateToInt32(t), 133};
}

}  // namespace kp
