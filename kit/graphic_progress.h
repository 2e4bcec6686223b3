// The owner-drawn progress bar shown under the event log while a record is
// replayed, and the four 15 × 15 stop markers of the gradient editor.
#pragma once

#include <cstdint>
#include <string>

#include "raster/geometry.h"
#include "kit/memory_graphic.h"

namespace kp {

class IClock;

// Hours, minutes, seconds and milliseconds of a time in milliseconds.
struct TSplitTime {
  uint32_t Hours = 0, Minutes = 0, Seconds = 0, Milliseconds = 0;
};
TSplitTime SplitTime(uint32_t milliseconds);

class TGraphicProgressModel {
 public:
  // The clock is borrowed and outlives the model.
  explicit TGraphicProgressModel(IClock& clock);

  // The display modes: 0 percent, 1 "position / total", 2 elapsed time,
  // 3 remaining time; others show no text.
  uint8_t DisplayMode() const { return mode_; }
  void SetDisplayMode(uint8_t mode);
  // Stores the three and redraws.
  void SetProgress(int32_t position, int32_t total, uint32_t startTime);
  int32_t Position() const { return position_; }
  int32_t Total() const { return total_; }

  // The clock now less the start time (the clock's wrap included).
  uint32_t GetElapsed() const;
  // elapsed × (total − position) / position; 0 when the position is 0 or
  // less, and 0 once the position has passed the total.
  uint32_t GetRemaining() const;
  // The text of the current mode.
  std::string Text() const;
  // The filled width: the ratio's share of the inner width, never beyond it.
  int32_t FillWidth() const;

  // The control's size; the surface is at least 4 × 4.
  void SetSize(int32_t width, int32_t height);
  void Redraw();
  const TMemoryGraphic& Surface() const { return surface_; }

  TFont Font;

 private:
  IClock& clock_;
  TMemoryGraphic surface_;
  int32_t position_ = 0, total_ = 100;
  uint32_t start_ = 0;
  uint8_t mode_ = 0;
};

// ---- stop markers ------------------------------------------------------------------

inline constexpr int32_t kStopMarkerSide = 15;
// The palette index 0..3 of a marker pixel; 0 outside the table.
uint8_t StopMarkerIndex(bool joint, int32_t x, int32_t y);
// The marker of a stop (or a joint pair), normal or selected; built on first
// use and kept to the end of the program (interface thread only).
const TMemoryGraphic& StopMarker(bool joint, bool selected);

}  // namespace kp
