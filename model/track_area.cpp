/*
 * Holds a point as two fractions of a rectangle, turns mouse positions into it and paints it over
 * guide lines. Presses, drag moves and outside settings store the fractions first, because the
 * redraw computes the marker's place from them. The mouse path repaints before it tells the
 * listener, while SetPositions tells the listener first.
 */
#include "model/track_area.h"

#include <algorithm>
#include <cmath>

#include "kit/appearance.h"
#include "kit/ui_colors.h"

namespace kp {

namespace {

// The marker's edge for a point at position p (0..1) across a side: its
// centre at (side − 5) × p + 2.5, the edge truncated. Kept well inside the
// 32-bit range whatever the position.
int32_t TrackMarkerEdge(int32_t side, float position, int32_t markerSide) {
  // With side 105, position 0.5 and a marker 5 wide, the centre is 52.5 and the edge 50; the
  // middle guide line is at 52, under that centre.
  const double centre = (static_cast<double>(side) - 5) * position + 2.5;
  const double edge = std::trunc(centre - markerSide / 2.0);
  // The negated test also catches NaN, which must not reach the integer cast.
  if (!(edge > -1e6)) return -1000000;
  return static_cast<int32_t>(std::min(edge, 1e6));
}

// The point across a side from the mouse; 0.5 without room to pick.
float TrackPositionFromMouse(int32_t at, int32_t side) {
  // This also keeps a side of 4 from dividing by zero below.
  if (side < 5) return 0.5f;
  const float p = static_cast<float>(at - 2) / static_cast<float>(side - 4);
  return std::clamp(p, 0.0f, 1.0f);
}

}  // namespace

TTrackArea::TTrackArea() = default;

void TTrackArea::SetPositions(float vertical, float horizontal) {
  // Stopping on equal values ends the loop when a listener writes the same numbers back.
  if (vertical == vert_ && horizontal == horz_) return;
  vert_ = vertical;
  horz_ = horizontal;
  if (OnChange) OnChange();
  Redraw();
}

void TTrackArea::SetBounds(int32_t width, int32_t height) {
  width_ = std::max(width, 0);
  height_ = std::max(height, 0);
  Redraw();
}

void TTrackArea::MouseDown(int32_t x, int32_t y) {
  dragging_ = true;
  if (OnFocus) OnFocus();
  PositionFromMouse(x, y);
  Redraw();
  if (OnChange) OnChange();
}

void TTrackArea::MouseMove(int32_t x, int32_t y) {
  if (!dragging_) return;
  PositionFromMouse(x, y);
  Redraw();
  if (OnChange) OnChange();
}

void TTrackArea::PositionFromMouse(int32_t x, int32_t y) {
  horz_ = TrackPositionFromMouse(x, width_);
  vert_ = TrackPositionFromMouse(y, height_);
}

int32_t TTrackArea::MarkerLeft() const {
  return TrackMarkerEdge(width_, horz_, AppearanceManager().GetMarker(0).Width());
}

int32_t TTrackArea::MarkerTop() const {
  return TrackMarkerEdge(height_, vert_, AppearanceManager().GetMarker(0).Height());
}

void TTrackArea::Redraw() {
  // Without an area or a surface nothing is drawn, and the view is not told to repaint.
  if (width_ < 1 || height_ < 1 || !surface_.SetSize(width_, height_)) return;
  const TUIColors& c = UIColors();
  surface_.FillRect({0, 0, width_, height_}, c.Window, kColourCopy, kAlphaCopy);
  for (int32_t i = 1; i <= kGuideLines; ++i) {
    const int32_t x = GuideAt(width_, i);
    surface_.FillRect({x, 0, x + 1, height_}, c.BtnFace, kColourCopy, kAlphaCopy);
    const int32_t y = GuideAt(height_, i);
    surface_.FillRect({0, y, width_, y + 1}, c.BtnFace, kColourCopy, kAlphaCopy);
  }
  const TMemoryGraphic& marker = AppearanceManager().GetMarker(0);
  // Drawn after the guides and before the frame, so the frame covers a marker that reaches the
  // border.
  surface_.DrawGraphic({MarkerLeft(), MarkerTop(), marker.Width(), marker.Height()}, marker, {0, 0}, kColourBlend,
                       kAlphaKeep);
  // The sunken frame, two pixels.
  surface_.Frame3D({0, 0, width_, height_}, 1, c.BtnShadow, c.BtnHighlight, kColourCopy, kAlphaCopy);
  surface_.Frame3D({1, 1, width_ - 1, height_ - 1}, 1, c.DkShadow3D, c.Light3D, kColourCopy, kAlphaCopy);
  if (OnInvalidate) OnInvalidate();
}

}  // namespace kp
