/*
 * Converts points between the window's client area and the canvas, and keeps the zoom and angle
 * those conversions read. Zoom steps are picked by integer comparison against a table, while the
 * point transforms use the ratio as a float. Each transform has two paths: origin and scroll place
 * an unrotated view, the rotation centre and the middle of the client area a rotated one. Radians,
 * degrees, sine and cosine are stored together, so change them through the angle setters.
 */
#include "document/paper_view.h"

#include <cmath>

namespace kp {

// Must stay in ascending order, since both step functions stop at their first match.
const std::array<TRatio, kZoomStepCount> kZoomSteps = {{
    {1, 16}, {1, 12}, {1, 8}, {1, 6}, {1, 4}, {1, 3}, {1, 2}, {2, 3}, {1, 1},
    {3, 2}, {2, 1}, {3, 1}, {4, 1}, {6, 1}, {8, 1}, {12, 1}, {16, 1},
}};

namespace {

// step × 10000, rounded down or up.
int64_t StepTimes10000(const TRatio& step, bool up) {
  const double v = static_cast<double>(step.num) * 10000.0 / step.den;
  return static_cast<int64_t>(up ? std::ceil(v) : std::floor(v));
}

// A ratio with its denominator made positive (a zero one stays zero).
TRatio Normalised(TRatio r) {
  if (r.den < 0) {
    // Negated in 64 bits because −INT32_MIN does not fit an int32_t; it saturates to INT32_MAX.
    r.num = static_cast<int32_t>(-int64_t{r.num} > INT32_MAX ? INT32_MAX : -int64_t{r.num});
    r.den = static_cast<int32_t>(-int64_t{r.den} > INT32_MAX ? INT32_MAX : -int64_t{r.den});
  }
  return r;
}

}  // namespace

void ZoomStepIn(TRatio& ratio) {
  const TRatio r = Normalised(ratio);
  for (const TRatio& step : kZoomSteps) {
    // Rounding down keeps a step from counting as larger than itself: at 1/3, 10000 < 3 × 3333
    // fails and 1/2 is taken, while 3334 would leave the zoom stuck at 1/3.
    if (int64_t{r.num} * 10000 < int64_t{r.den} * StepTimes10000(step, false)) {
      ratio = step;
      return;
    }
  }
  ratio = kMaxZoom;
}

void ZoomStepOut(TRatio& ratio) {
  const TRatio r = Normalised(ratio);
  for (int32_t i = kZoomStepCount - 1; i >= 0; --i) {
    const TRatio& step = kZoomSteps[static_cast<size_t>(i)];
    // Rounded up for the mirrored reason: at 1/3, 10000 > 3 × 3334 fails, so the search goes on to
    // 1/4.
    if (int64_t{r.num} * 10000 > int64_t{r.den} * StepTimes10000(step, true)) {
      ratio = step;
      return;
    }
  }
  ratio = kMinZoom;
}

float TPaperView::SetZoom(int32_t numerator, int32_t denominator) {
  const TRatio r = Normalised({numerator, denominator});
  const float value = RatioToFloat(r);
  if (r.den == 0 || value > 16.0f)
    Zoom = kMaxZoom;
  else if (!(value >= 1.0f / 16.0f))
    Zoom = kMinZoom;
  else
    Zoom = r;
  return ZoomRatio();
}

bool TPaperView::ZoomIn() {
  if (!CanZoomIn()) return false;
  ZoomStepIn(Zoom);
  return true;
}

bool TPaperView::ZoomOut() {
  if (!CanZoomOut()) return false;
  ZoomStepOut(Zoom);
  return true;
}

void TPaperView::MoveRotationCenter(float dx, float dy) {
  // Turns the drag onto the canvas axes and subtracts it: at −90 degrees a drag of (10, 0) adds 10
  // to CenterY.
  CenterX -= dx * AngleCos - dy * AngleSin;
  CenterY -= dx * AngleSin + dy * AngleCos;
}

void TPaperView::SetViewRotation(float radians) {
  if (!std::isfinite(radians)) radians = 0.0f;
  ViewAngle = radians;
  AngleDegrees = static_cast<float>(radians * 180.0 / M_PI);
  AngleSin = static_cast<float>(std::sin(static_cast<double>(radians)));
  AngleCos = static_cast<float>(std::cos(static_cast<double>(radians)));
}

void TPaperView::SetViewAngleDegrees(float degrees) {
  double d = std::isfinite(degrees) ? std::fmod(static_cast<double>(degrees), 360.0) : 0.0;
  // fmod keeps the sign, so positive angles are shifted down: 90 becomes −270, the same direction.
  if (d > 0.0) d -= 360.0;
  // A tiny positive angle can round to exactly −360 in the subtraction above; this brings it back
  // to 0.
  if (d <= -360.0) d += 360.0;
  AngleDegrees = static_cast<float>(d);
  ViewAngle = static_cast<float>(d * M_PI / 180.0);
  // Set by hand because the sine and cosine of a rounded radian value would miss 0 and ±1
  // slightly.
  if (d == 0.0) {
    AngleSin = 0.0f, AngleCos = 1.0f;
  } else if (d == -90.0) {
    AngleSin = -1.0f, AngleCos = 0.0f;
  } else if (d == -180.0) {
    AngleSin = 0.0f, AngleCos = -1.0f;
  } else if (d == -270.0) {
    AngleSin = 1.0f, AngleCos = 0.0f;
  } else {
    AngleSin = static_cast<float>(std::sin(static_cast<double>(ViewAngle)));
    AngleCos = static_cast<float>(std::cos(static_cast<double>(ViewAngle)));
  }
}

void TPaperView::WindowToCanvas(int32_t clientWidth, int32_t clientHeight, float& x,
                                float& y) const {
  const double inv = 1.0 / ZoomRatio();
  if (!IsRotated()) {
    x = static_cast<float>((x - ViewOriginX + 0.5) * inv + ScrollX - 0.5);
    y = static_cast<float>((y - ViewOriginY + 0.5) * inv + ScrollY - 0.5);
    return;
  }
  // The halves are integer divisions, as in CanvasToWindow, so odd client sizes share one middle
  // pixel.
  const double dx = (x - clientWidth / 2) * inv, dy = (y - clientHeight / 2) * inv;
  x = static_cast<float>(CenterX + AngleCos * dx - AngleSin * dy);
  y = static_cast<float>(CenterY + AngleSin * dx + AngleCos * dy);
}

void TPaperView::CanvasToWindow(TFloatPoint& point) const {
  const double z = ZoomRatio();
  if (!IsRotated()) {
    point.x = static_cast<float>(z * (point.x - ScrollX) + ViewOriginX);
    point.y = static_cast<float>(z * (point.y - ScrollY) + ViewOriginY);
    return;
  }
  const double dx = point.x - CenterX, dy = point.y - CenterY;
  // The inverse rotation of WindowToCanvas; it reads the stored client size, so SetClientSize must
  // come first.
  point.x = static_cast<float>(z * (AngleCos * dx + AngleSin * dy) + ClientWidth / 2);
  point.y = static_cast<float>(z * (-AngleSin * dx + AngleCos * dy) + ClientHeight / 2);
}

void TPaperView::CanvasToWindowInt(TPoint& point) const {
  TFloatPoint f{static_cast<float>(point.x), static_cast<float>(point.y)};
  CanvasToWindow(f);
  // The 0.01 lifts a result just short of a whole pixel, such as 2.9999, to 3 before truncation.
  point.x = SaturateToInt32(f.x + 0.01);
  point.y = SaturateToInt32(f.y + 0.01);
}

void TPaperView::ViewCenter(int32_t clientWidth, int32_t clientHeight, int32_t& x,
                            int32_t& y) const {
  if (IsRotated()) {
    x = SaturateToInt32(CenterX);
    y = SaturateToInt32(CenterY);
    return;
  }
  const int32_t hw = clientWidth / 2, hh = clientHeight / 2;
  const TRatio zoom = Normalised(Zoom);
  if (zoom.num > 0 && zoom.den > 0) {
    // The quotients of the ratio itself: through the float ratio 960 / (1/3)
    // came out a pixel short of 2880, and the view drew the canvas a pixel
    // away from where the pointer finds it.
    auto along = [&zoom](int32_t half, int32_t origin, int32_t scroll) {
      // With half 960 and zoom 1/3, origin 0 and scroll 100 give 2980; origin 60 gives 2700,
      // leaving the scroll out.
      return origin <= 0 ? int64_t{half} * zoom.den / zoom.num + scroll
                         : (int64_t{half} - origin) * zoom.den / zoom.num;
    };
    x = SaturateToInt32(along(hw, ViewOriginX, ScrollX));
    y = SaturateToInt32(along(hh, ViewOriginY, ScrollY));
    return;
  }
  // Reached only when the normalised ratio has a term that is zero or negative, which SetZoom does
  // not store.
  const double z = ZoomRatio();
  x = SaturateToInt32(ViewOriginX <= 0 ? hw / z + ScrollX : hw / z - ViewOriginX / z);
  y = SaturateToInt32(ViewOriginY <= 0 ? hh / z + ScrollY : hh / z - ViewOriginY / z);
}

}  // namespace kp
