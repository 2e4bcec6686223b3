/*
 * Pure arithmetic for the drawing and view tools: snapping, turning deltas between client and
 * canvas, building figure corners and reading drags. The functions share no state and can be
 * called in any order. Results bound for integer coordinates are mostly computed in double or
 * 64-bit and then saturated or clamped, so distant points do not wrap around. Functions that
 * divide by the zoom need it to be non-zero.
 */
#include "model/view_geometry.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace kp {

TPoint SnapToZoomGrid(TPoint point, float zoom, bool inclusive) {
  // At zoom 3.7 the grid is 3, so 10 snaps to 9, and the non-inclusive form then steps back by 4
  // to 5. The floor of 1 keeps zooms below 1 from dividing by zero.
  const int32_t s = std::max(FloorToInt(zoom), 1);
  point.x = s * (point.x / s);
  point.y = s * (point.y / s);
  if (!inclusive && s > 1) {
    point.x -= s + 1;
    point.y -= s + 1;
  }
  return point;
}

TPoint ClientDeltaToCanvas(int32_t dx, int32_t dy, float zoom, float angle) {
  const double x = dx, y = dy;
  // An unturned view skips the trigonometry, so no rounding error from it can tip a truncated
  // coordinate.
  if (angle == 0.0f) return {SaturateToInt32(x / zoom), SaturateToInt32(y / zoom)};
  const double c = std::cos(double(angle)), s = std::sin(double(angle));
  return {SaturateToInt32((x * c - y * s) / zoom), SaturateToInt32((x * s + y * c) / zoom)};
}

TPoint CanvasDeltaToClient(int32_t dx, int32_t dy, float zoom, float angle) {
  // The inverse turn: the transpose of the matrix above.
  const double x = dx, y = dy;
  if (angle == 0.0f) return {SaturateToInt32(x * zoom), SaturateToInt32(y * zoom)};
  const double c = std::cos(double(angle)), s = std::sin(double(angle));
  return {SaturateToInt32((x * c + y * s) * zoom), SaturateToInt32((y * c - x * s) * zoom)};
}

TFloatPoint SnapLineAngle(TFloatPoint start, TFloatPoint end) {
  const float dx = end.x - start.x, dy = end.y - start.y;
  if (dx == 0.0f && dy == 0.0f) return end;
  constexpr float kStep = 0.2617994f;  // 15 degrees
  float theta = std::atan2(dy, dx);
  // Angles are made non-negative first, because adding half a step and truncating rounds to the
  // nearest step only from 0 upward. For example, 20 degrees gives 27.5 / 15, truncated to 1, so
  // 15 degrees; 23 gives 30.5 / 15, so 30.
  if (theta < 0.0f) theta += 2.0f * float(M_PI);
  theta = float(SaturateToInt32((theta + kStep / 2.0f) / kStep)) * kStep;
  const float length = std::sqrt(dx * dx + dy * dy);
  return {start.x + length * std::cos(theta), start.y + length * std::sin(theta)};
}

namespace {
// The sign a square figure keeps: a zero difference counts as positive.
int64_t VgSign(int64_t d) { return d < 0 ? -1 : 1; }
float VgSign(float d) { return d < 0.0f ? -1.0f : 1.0f; }
}  // namespace

std::array<TPoint, 4> RectangleFigureCorners(TPoint p0, TPoint p1, bool square) {
  if (square) {
    // The differences are taken in 64 bits because two distant 32-bit coordinates can lie further
    // apart than 32 bits hold. From (0, 0) to (10, -4) the side is 10 and the corner becomes (10,
    // -10).
    const int64_t dx = int64_t(p1.x) - p0.x, dy = int64_t(p1.y) - p0.y;
    const int64_t side = std::max(std::llabs(dx), std::llabs(dy));
    p1.x = int32_t(std::clamp<int64_t>(p0.x + VgSign(dx) * side, INT32_MIN, INT32_MAX));
    p1.y = int32_t(std::clamp<int64_t>(p0.y + VgSign(dy) * side, INT32_MIN, INT32_MAX));
  }
  return {p0, TPoint{p1.x, p0.y}, p1, TPoint{p0.x, p1.y}};
}

TFloatPoint SquareEnd(TFloatPoint p0, TFloatPoint p1) {
  const float dx = p1.x - p0.x, dy = p1.y - p0.y;
  if (std::fabs(dx) >= std::fabs(dy))
    p1.y = p0.y + VgSign(dy) * std::fabs(dx);
  else
    p1.x = p0.x + VgSign(dx) * std::fabs(dy);
  return p1;
}

std::optional<TEllipseFigurePoints> EllipseFigurePoints(TFloatPoint p0, TFloatPoint p1, bool square,
                                                        float clientDistance) {
  // Written as a negation so that a NaN distance also gives nothing.
  if (!(clientDistance >= 16.0f)) return std::nullopt;
  if (square) p1 = SquareEnd(p0, p1);
  // The extra 1 takes in the last pixel: x from 10 to 19 spans 10..20 with its middle at 15.
  const float left = std::min(p0.x, p1.x), right = std::max(p0.x, p1.x) + 1.0f;
  const float top = std::min(p0.y, p1.y), bottom = std::max(p0.y, p1.y) + 1.0f;
  const float middleY = (top + bottom) / 2.0f, middleX = (left + right) / 2.0f;
  return TEllipseFigurePoints{{left, middleY}, {right, middleY}, {middleX, top}};
}

float RotateDragAngle(TPoint press, TPoint point, int32_t viewWidth, int32_t viewHeight) {
  const int64_t cx = viewWidth / 2, cy = viewHeight / 2;
  const double x0 = double(press.x - cx), y0 = double(press.y - cy);
  const double x1 = double(point.x - cx), y1 = double(point.y - cy);
  // The cross and dot products give the signed angle directly, within -π..π, with no wrap to undo
  // as when subtracting two angles. With y pointing down, a drag from right of the centre to below
  // it gives +π/2. A press exactly on the centre gives 0.
  return float(std::atan2(x0 * y1 - y0 * x1, x0 * x1 + y0 * y1));
}

int32_t ZoomStepCanvasCoordinate(int32_t p, float zoom, int32_t windowOffset, float firstVisible) {
  // With an offset of 20 and zoom 2, client 50 falls on canvas 15.
  if (windowOffset > 0) return SaturateToInt32(double(p) / zoom - double(windowOffset) / zoom);
  return SaturateToInt32(double(p) / zoom + firstVisible);
}

std::optional<float> BrushSizeDragValue(int32_t x, int32_t startX, float lowerRadius,
                                        float upperRadius, float startValue) {
  // Radii from 1 to 51 give a range of 50, so 10 pixels to the right add 1000 / 50 = 20 to the
  // starting size.
  const float d = float((int64_t(x) - startX) * 100);
  const float range = upperRadius - lowerRadius;
  if (d == 0.0f || range == 0.0f) return std::nullopt;
  return d / range + startValue;
}

bool NeedsViewRebuild(bool backgroundShown, bool zoomFits, float angle) {
  return !(backgroundShown && zoomFits && angle == 0.0f);
}

}  // namespace kp
