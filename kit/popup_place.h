// Where a popup goes: inside the work area of the monitor nearest a point
// and, where it fits, off the control that opened it. Plain functions over
// the monitors' rectangles, so that the rules are tested without a screen.
#pragma once

#include <cstdint>
#include <span>

#include "raster/geometry.h"

namespace kp {

// One monitor: its whole area and its work area (without the task bars),
// in screen coordinates.
struct TMonitorArea {
  TRectLTRB bounds;
  TRectLTRB work;
};

// The monitor that holds the point, else the one nearest to it; -1 when there
// is none.
int32_t NearestMonitor(std::span<const TMonitorArea> monitors, TPoint point);

// The move that brings rect into the work area of the monitor nearest point:
// the left (top) edge onto the work area when it lies before it, else the
// right (bottom) edge when it lies beyond. True when the rect fits (0, 0);
// without monitors everything fits.
bool MonitorOffset(std::span<const TMonitorArea> monitors, const TRectLTRB& rect, TPoint point,
                   int32_t& dx, int32_t& dy);

// Moves rect into the work area of the monitor nearest point. False only for
// an empty rect.
bool FitRectToMonitor(std::span<const TMonitorArea> monitors, TRectLTRB& rect, TPoint point);

// FitRectToMonitor, then, when the rect covers avoid, the first of below,
// above, right of and left of avoid that fits the work area. When none fits
// the rect stays left of avoid and the answer is false.
bool FitRectAvoiding(std::span<const TMonitorArea> monitors, TRectLTRB& rect, TPoint point,
                     const TRectLTRB& avoid);

// A press-opened popup closes on the release of the opening press when that
// press was held long enough; a quick release disarms it for good.
class TPressHold {
 public:
  static constexpr uint32_t kHoldTime = 1000;

  // The owner marks a popup opened by a mouse press before it opens.
  void SetPressOpen(bool pressOpen) { pressOpen_ = pressOpen; }
  bool PressOpen() const { return pressOpen_; }
  // The opening press's time was taken.
  bool PressRecorded() const { return recorded_; }
  // At opening: records the time when press-opened.
  void Opened(uint32_t now) {
    if (!pressOpen_) return;
    recorded_ = true;
    pressTime_ = now;
  }
  // A left-button release: true when it closes the popup (the clock's wrap
  // counts as elapsed time). Otherwise no later release closes it.
  bool Released(uint32_t now) {
    if (pressOpen_ && recorded_ && now - pressTime_ >= holdTime_) return true;
    pressOpen_ = false;
    return false;
  }
  uint32_t HoldTime() const { return holdTime_; }
  void SetHoldTime(uint32_t ms) { holdTime_ = ms; }

 private:
  bool pressOpen_ = false, recorded_ = false;
  uint32_t holdTime_ = kHoldTime;
  uint32_t pressTime_ = 0xFFFFFFFFu;
};

}  // namespace kp
