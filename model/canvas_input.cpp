/*
 * Works out what canvas input means: which temporary tool applies, how far to scroll, and which
 * points enter a stroke. The tool and scroll functions depend on their arguments alone. The stroke
 * functions keep no state either and ask the window, through IsEventBusy, whether a stroke is
 * open. StrokePointInput thus begins a stroke on its first call and extends it on later ones, and
 * EndStrokeInput adds the final point and closes it.
 */
#include "model/canvas_input.h"

#include <algorithm>
#include <cmath>

#include "paint/stroke.h"

namespace kp {

bool ChooseTemporaryTool(const THeldKeys& keys, const TTemporaryToolFacts& facts,
                         TTemporaryTool& tool) {
  const TToolFamily family = facts.family;
  // The wand (the seed family's index 3) selects once there is a mask.
  const bool selectionTool =
      family == kSelectFamily || (family == kSeedFamily && facts.index == 3 && facts.hasMask);
  if (facts.scheme != 0 && facts.scheme != 1) {
    tool = {family, facts.index};
    return true;
  }
  const bool scheme0 = facts.scheme == 0;
  // Writes the result and returns true, so each rule below is a single return, and tool stays
  // untouched when none matches.
  const auto choose = [&tool](TToolFamily f, int32_t i) {
    tool = {f, i};
    return true;
  };
  if (keys.ctrl && keys.space) return choose(kZoomFamily, keys.alt ? 1 : 0);
  // Selection tools are left out here and in the pick rule, so these keys do not switch away from
  // them.
  if (keys.ctrl && keys.alt && !keys.space && !selectionTool) return choose(kViewFamily, 2);
  if (keys.space && !keys.ctrl && !keys.alt) return choose(kViewFamily, 0);
  // Alt alone means different things: scheme 1 takes it here, while scheme 0 needs Space as well
  // and leaves plain Alt to the pick rule below, where scheme 1 uses Shift.
  if (scheme0 ? (!keys.ctrl && keys.alt && keys.space)
              : (!keys.ctrl && keys.alt && !keys.shift && !keys.space))
    return choose(kViewFamily, 1);
  if (scheme0 ? (!keys.ctrl && keys.alt && !keys.space && !selectionTool && family != kZoomFamily)
              : (!keys.ctrl && !keys.alt && keys.shift && !keys.space && !selectionTool &&
                 family != kZoomFamily && family != kViewFamily))
    return choose(kPickFamily, 0);
  // Reached with Alt in scheme 0 only because the pick rule above excludes the zoom family.
  if (family == kZoomFamily && (scheme0 ? keys.alt : keys.ctrl)) return choose(kZoomFamily, 1);
  if (!facts.noSelectionMove && family == kSelectFamily && facts.hasMask && !keys.shift &&
      !(scheme0 ? keys.alt : keys.ctrl) && facts.cursorInSelection)
    return choose(kDragFamily, 1);
  return false;
}

TTemporaryTool MiddleButtonTool(int32_t action) {
  static constexpr TTemporaryTool kTools[11] = {
      {kViewFamily, 0}, {kViewFamily, 1}, {kViewFamily, 2},   {kDragFamily, 0},
      {kDragFamily, 3}, {kFillFamily, 0}, {kFillFamily, 3},   {kSeedFamily, 2},
      {kSelectFamily, 0}, {kSelectFamily, 3}, {kSeedFamily, 3}};
  return action >= 0 && action < 11 ? kTools[action] : kTools[0];
}

bool AutoScrollDelta(bool useAutoScroll, const TRectXYWH& client, const TPoint& point,
                     TPoint& delta) {
  if (!useAutoScroll) return false;
  constexpr int32_t kInset = 16, kMaxStep = 16, kFactor = 4;
  // Computed in 64 bits, so a client origin or size near the int32 limits cannot overflow.
  const int64_t left = int64_t(client.x) + kInset, top = int64_t(client.y) + kInset;
  const int64_t width = int64_t(client.w) - 2 * kInset, height = int64_t(client.h) - 2 * kInset;
  if (point.x >= left && point.x < left + width && point.y >= top && point.y < top + height)
    return false;
  const auto clampAxis = [](int64_t v, int64_t low, int64_t size) {
    // A client 32 pixels wide or less has no inner area, so the axis is pinned to its low edge.
    if (size < 1) return low;
    if (v < low) return low;
    if (v >= low + size) return low + size - 1;
    return v;
  };
  const int64_t cx = clampAxis(point.x, left, width), cy = clampAxis(point.y, top, height);
  // For a client from 0 with width 200 the inner area is 16 to 183: x = 190 gives −7 · 4 = −28,
  // and x = 300 gives −117, held to −16, so −64. An axis that lies inside gives 0.
  delta.x = static_cast<int32_t>(std::clamp<int64_t>(cx - point.x, -kMaxStep, kMaxStep) * kFactor);
  delta.y = static_cast<int32_t>(std::clamp<int64_t>(cy - point.y, -kMaxStep, kMaxStep) * kFactor);
  return true;
}

// ---- stroke input ------------------------------------------------------------------------

namespace {
constexpr uint32_t kStrokePointLimit = 60000;
}

float StrokeMinimumDistance(uint8_t strokeProc, float zoom) {
  // The distance is in canvas units, so it shrinks as the zoom grows: at zoom 8 it is 0.5.
  if (strokeProc == 2) return zoom > 2.0f ? 4.0f / zoom : 1.0f;
  // The exact comparisons work because 0.25 and 0.5 have exact float values; a zoom of 0.3 gets
  // the default 2.
  if (zoom == 0.25f) return 4.0f;
  if (zoom == 0.5f) return 3.0f;
  return 2.0f;
}

int32_t StrokePointInput(IStrokeInputWindow& window, TStroke& stroke, bool screen, float x, float y,
                         float pressure) {
  if (!stroke.Scripted && (window.IsPlaying() || window.ModifierHeld())) return -1;
  window.ToCanvasPoint(x, y, screen);
  window.SetCursorPosition(SaturateToInt32(x), SaturateToInt32(y));
  // No open stroke means this is the first point. The layer is set before BeginStroke, so the
  // stroke starts on the current one.
  if (!window.IsEventBusy()) {
    stroke.SetLayerIndex(window.CurrentLayerIndex());
    window.BeginStroke(stroke, x, y, pressure);
    window.StoreInputTime();
    return -1;
  }
  const uint32_t count = static_cast<uint32_t>(window.StrokePointCount());
  if (count > kStrokePointLimit) {
    window.EndStroke(stroke);
    return -1;
  }
  window.SetModified();
  const uint8_t proc = window.StrokeProc();
  const float minimum = StrokeMinimumDistance(proc, window.ZoomRatio());
  TFloatPoint ref;
  // The reference point comes from whichever engine holds the stroke's points.
  if (proc == 2) {
    ref = window.ManagerLastPoint();
  } else {
    TStrokePoint newest;
    stroke.GetNewestPoint(newest);
    ref = {newest.x, newest.y};
  }
  const float dx = x - ref.x, dy = y - ref.y;
  const float d = std::sqrt(dx * dx + dy * dy);
  // The second point is taken at any distance, as count is still 1. From then on a point exactly
  // at the minimum is dropped too.
  if (count >= 2 && d <= minimum) return 1;
  window.AddStrokePoint(stroke, x, y, pressure);
  return 1;
}

void EndStrokeInput(IStrokeInputWindow& window, TStroke& stroke, bool screen, float x, float y) {
  if (!stroke.Scripted && window.IsPlaying()) return;
  window.ToCanvasPoint(x, y, screen);
  const int32_t ix = SaturateToInt32(x), iy = SaturateToInt32(y);
  window.SetCursorPosition(ix, iy);
  if (!window.IsEventBusy()) return;
  // No distance test here, so the stroke reaches the release position even when that is close to
  // the previous point.
  window.AddStrokePoint(stroke, float(ix), float(iy), 0.0f);
  window.EndStroke(stroke);
  window.StoreInputTime();
}

}  // namespace kp
