/*
 * Finds the monitor for a point, measures how far a popup rectangle lies outside that monitor's
 * work area and shifts it inside. The functions build on one another: FitRectAvoiding starts with
 * FitRectToMonitor, which moves the rect by what MonitorOffset reports, which in turn asks
 * NearestMonitor. Monitors are picked by their bounds, but rectangles are fitted to the work area.
 */
#include "kit/popup_place.h"

#include <algorithm>
#include <limits>

namespace kp {
namespace {

bool IsEmpty(const TRectLTRB& r) { return r.r <= r.l || r.b <= r.t; }

bool Intersects(const TRectLTRB& a, const TRectLTRB& b) {
  return std::max(a.l, b.l) < std::min(a.r, b.r) && std::max(a.t, b.t) < std::min(a.b, b.b);
}

// Measures to the nearest pixel inside the half-open range: for 0..1920, 1919 gives 0 and 1920
// gives 1, so a point on a shared border belongs to the right-hand or lower monitor.
int64_t AxisDistance(int32_t v, int32_t low, int32_t high) {
  if (v < low) return int64_t{low} - v;
  if (v >= high) return int64_t{v} - high + 1;
  return 0;
}

TRectLTRB Placed(const TRectLTRB& r, int32_t left, int32_t top) {
  const int64_t w = int64_t{r.r} - r.l, h = int64_t{r.b} - r.t;
  return {left, top, static_cast<int32_t>(left + w), static_cast<int32_t>(top + h)};
}

}  // namespace

int32_t NearestMonitor(std::span<const TMonitorArea> monitors, TPoint point) {
  int32_t best = -1;
  int64_t bestDistance = std::numeric_limits<int64_t>::max();
  for (size_t i = 0; i < monitors.size(); ++i) {
    const TRectLTRB& b = monitors[i].bounds;
    const int64_t dx = AxisDistance(point.x, b.l, b.r), dy = AxisDistance(point.y, b.t, b.b);
    const int64_t d = dx * dx + dy * dy;
    // The strict comparison gives a tie to the monitor listed first.
    if (d < bestDistance) {
      bestDistance = d;
      best = static_cast<int32_t>(i);
    }
  }
  return best;
}

bool MonitorOffset(std::span<const TMonitorArea> monitors, const TRectLTRB& rect, TPoint point,
                   int32_t& dx, int32_t& dy) {
  dx = dy = 0;
  const int32_t m = NearestMonitor(monitors, point);
  if (m < 0) return true;
  const TRectLTRB& w = monitors[static_cast<size_t>(m)].work;
  if (rect.l < w.l) dx = w.l - rect.l;
  else if (w.r < rect.r) dx = w.r - rect.r;
  if (rect.t < w.t) dy = w.t - rect.t;
  else if (w.b < rect.b) dy = w.b - rect.b;
  return dx == 0 && dy == 0;
}

bool FitRectToMonitor(std::span<const TMonitorArea> monitors, TRectLTRB& rect, TPoint point) {
  if (IsEmpty(rect)) return false;
  int32_t dx, dy;
  if (MonitorOffset(monitors, rect, point, dx, dy)) return true;
  rect = Placed(rect, rect.l + dx, rect.t + dy);
  return true;
}

bool FitRectAvoiding(std::span<const TMonitorArea> monitors, TRectLTRB& rect, TPoint point,
                     const TRectLTRB& avoid) {
  if (!FitRectToMonitor(monitors, rect, point)) return false;
  if (!Intersects(rect, avoid)) return true;
  const int32_t w = rect.r - rect.l, h = rect.b - rect.t, l = rect.l, t = rect.t;
  const TPoint tries[4] = {{l, avoid.b}, {l, avoid.t - h}, {avoid.r, t}, {avoid.l - w, t}};
  for (const TPoint& p : tries) {
    rect = Placed(rect, p.x, p.y);
    int32_t dx, dy;
    // The offset serves only as a test here and is not applied; a rejected candidate stays in rect
    // until the next one replaces it.
    if (MonitorOffset(monitors, rect, point, dx, dy)) return true;
  }
  return false;
}

}  // namespace kp
