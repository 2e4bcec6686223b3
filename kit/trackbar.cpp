/*
 * Turns mouse points into a position in 0..1 and paints it as a bar or dial. Setters only change
 * state and mark the surface stale; Picture() repaints on demand, so several changes between two
 * reads cost one drawing. Positions arrive by two routes: SetPosition filters and ignores an equal
 * result, while Press and Drag go through PointToPosition and StoreDirect, which notifies each
 * time.
 */
#include "kit/trackbar.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "kit/appearance.h"
#include "kit/ui_colors.h"

namespace kp {

namespace {

float ClampUnit(float p) {
  if (!(p >= 0)) return 0;  // NaN too
  return std::min(p, 1.0f);
}

}  // namespace

TGraphicTrackbarModel::TGraphicTrackbarModel() : surface_(TRasterSize{4, 4}, UIColors().BtnFace) {}

void TGraphicTrackbarModel::SetOrientation(TGraphicTrackbarOrientation orientation) {
  if (orientation == orientation_) return;
  orientation_ = orientation;
  // The track depends on the orientation, so it is worked out again from the unchanged size.
  SetBounds(width_, height_);
  dirty_ = true;
}

void TGraphicTrackbarModel::SetCenterLine(bool centerLine) {
  if (centerLine == centerLine_) return;
  centerLine_ = centerLine;
  dirty_ = true;
}

void TGraphicTrackbarModel::SetEnabled(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  dirty_ = true;
}

void TGraphicTrackbarModel::SetBounds(int32_t width, int32_t height) {
  width_ = width;
  height_ = height;
  switch (orientation_) {
    case gtHorizontal:
      track_ = {3, 0, 3 + (width - 6), 8};
      break;
    case gtVertical: {
      const int32_t left = (width - 8) / 2;
      track_ = {left, 2, left + 8, 2 + (height - 4)};
      break;
    }
    default: {
      const int32_t a = std::min(width, height);
      track_ = {1, 1, 1 + (a - 2), 1 + (a - 2)};
      break;
    }
  }
  surface_.SetSize(std::max(width, 4), std::max(height, 4));
  dirty_ = true;
}

void TGraphicTrackbarModel::SetPosition(float position) {
  float p = ClampUnit(position);
  // The result is not clamped again, so keeping it in 0..1 is up to the filter.
  if (OnInFilter) OnInFilter(p);
  if (p == position_) return;
  position_ = p;
  dirty_ = true;
  if (OnChange) OnChange();
}

float TGraphicTrackbarModel::GetPosition() const {
  float p = position_;
  if (OnOutFilter) OnOutFilter(p);
  return p;
}

float TGraphicTrackbarModel::PointToPosition(int32_t x, int32_t y) const {
  switch (orientation_) {
    case gtHorizontal: {
      // Width 209 gives a span of 200, so x = 103 reads 100 / 200 = 0.5.
      const int32_t span = width_ - 9, at = x - 3;
      if (span <= 0 || at <= 0) return 0;
      if (at >= span) return 1;
      return static_cast<float>(at) / static_cast<float>(span);
    }
    case gtVertical: {
      const int32_t span = height_ - 9, at = y - 3;
      if (span <= 0 || at <= 0) return 1;
      if (at >= span) return 0;
      // Equals span - at, counting from the bottom: height 109 and y = 53 give 50 / 100 = 0.5.
      return static_cast<float>(height_ - 6 - y) / static_cast<float>(span);
    }
    default: {
      const double dx = x - width_ / 2.0, dy = y - height_ / 2.0;
      // y grows downwards, so negating dy makes the clockwise dial. Taking off half a turn puts 0
      // at the left. In a 32 × 32 dial, (16, 30) gives -0.25 - 0.5 = -0.75, which wraps to 0.25.
      const double angle = orientation_ == gtClockWise ? std::atan2(-dy, dx) : std::atan2(dy, dx);
      double p = angle / (2 * std::numbers::pi) - 0.5;
      while (p < 0) p += 1;
      while (p > 1) p -= 1;
      return static_cast<float>(p);
    }
  }
}

void TGraphicTrackbarModel::StoreDirect(float position) {
  position_ = ClampUnit(position);
  dirty_ = true;
  if (OnChange) OnChange();
}

void TGraphicTrackbarModel::Press(int32_t x, int32_t y) {
  dragging_ = true;
  StoreDirect(PointToPosition(x, y));
}

void TGraphicTrackbarModel::Drag(int32_t x, int32_t y) {
  if (dragging_) StoreDirect(PointToPosition(x, y));
}

const TMemoryGraphic& TGraphicTrackbarModel::Picture() {
  if (dirty_) Draw();
  return surface_;
}

void TGraphicTrackbarModel::Draw() {
  dirty_ = false;
  if (!surface_.IsValid()) return;
  const TUIColors& c = UIColors();
  const int32_t sw = surface_.Width(), sh = surface_.Height();
  // The one step that writes alpha; the later ones keep it, so the picture stays as opaque as
  // BtnFace.
  surface_.FillRect({0, 0, sw, sh}, c.BtnFace, kColourCopy, kAlphaCopy);
  const TRectLTRB& t = track_;
  if (orientation_ == gtHorizontal || orientation_ == gtVertical) {
    surface_.Frame3D(t, 1, c.BtnShadow, c.BtnHighlight, kColourCopy, kAlphaKeep);
    surface_.FrameRect({t.l + 1, t.t + 1, t.r - 1, t.b - 1}, 1, c.WindowFrame, kColourCopy, kAlphaKeep);
    if (centerLine_) {
      if (orientation_ == gtHorizontal) {
        const int32_t x = t.l + (t.r - t.l) / 2;
        surface_.FillRect({x, t.t, x + 1, t.b}, c.WindowFrame, kColourCopy, kAlphaKeep);
      } else {
        const int32_t y = t.t + (t.b - t.t) / 2;
        surface_.FillRect({t.l, y, t.r, y + 1}, c.WindowFrame, kColourCopy, kAlphaKeep);
      }
    }
    const TAppearanceManager& look = AppearanceManager();
    if (orientation_ == gtHorizontal) {
      const TMemoryGraphic& m = look.GetMarker(1);
      // Adding 0.5 before the cut rounds to the nearest pixel: width 109, a 9-pixel marker and
      // position 0.5 give 50.5, so x = 50.
      const int32_t x = static_cast<int32_t>((width_ - m.Width()) * position_ + 0.5f);
      surface_.DrawGraphic({x, 2, m.Width(), m.Height()}, m, {0, 0}, kColourBlend, kAlphaKeep);
    } else {
      const TMemoryGraphic& m = look.GetMarker(7);
      // Position 1 is at the top, matching PointToPosition.
      const int32_t y = static_cast<int32_t>((1 - position_) * (height_ - m.Height()) + 0.5f);
      surface_.DrawGraphic({(width_ - 10) / 2, y, m.Width(), m.Height()}, m, {0, 0}, kColourBlend,
                           kAlphaKeep);
    }
  } else {
    surface_.FillRing({t.l, t.t}, std::min(t.r - t.l, t.b - t.t), c.WindowFrame, 1, kColourCopy,
                      kAlphaKeep);
    const float cx = sw / 2.0f, cy = sh / 2.0f, r = std::min(cx, cy) - 2;
    const double a = position_ * 2 * std::numbers::pi;
    // The inverse of the angle in PointToPosition: 0 points left, and at 0.25 the sine is 1, so
    // the hand points down clockwise and up counter-clockwise.
    const float ex = cx - static_cast<float>(std::cos(a)) * r;
    const float dy = static_cast<float>(std::sin(a)) * r;
    const float ey = orientation_ == gtClockWise ? cy + dy : cy - dy;
    surface_.DrawLine({cx, cy}, {ex, ey}, c.WindowFrame, kColourBlend, kAlphaKeep);
  }
  // Comes last so that the veil also covers the thumb or hand; at alpha 170 about a third of the
  // picture shows through.
  if (!enabled_) surface_.FillRect({0, 0, sw, sh}, c.BtnFaceTwoThirds, kColourBlend, kAlphaKeep);
}

}  // namespace kp
