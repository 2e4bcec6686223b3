// The trackbar's model: a position in 0..1 shown as a bar (horizontal or
// vertical) or a dial (clockwise or counter-clockwise), with an optional
// centre line and two filters through which a dialog bends the mapping
// between its value and the bar.
//
// The Qt control (widgets/trackbar.h) hands it the mouse and shows its surface.
// The surface is drawn again only when something it shows changed.
#pragma once

#include <cstdint>
#include <functional>

#include "kit/memory_graphic.h"

namespace kp {

enum TGraphicTrackbarOrientation : uint8_t {
  gtHorizontal = 0,
  gtVertical = 1,
  gtClockWise = 2,
  gtCounterClockWise = 3,
};

// May change the position it is given.
using TPositionFilterEvent = std::function<void(float& position)>;

class TGraphicTrackbarModel {
 public:
  // Horizontal, position 0, a 4 × 4 surface on BtnFace.
  TGraphicTrackbarModel();

  std::function<void()> OnChange;
  TPositionFilterEvent OnInFilter, OnOutFilter;

  TGraphicTrackbarOrientation Orientation() const { return orientation_; }
  void SetOrientation(TGraphicTrackbarOrientation orientation);
  bool CenterLine() const { return centerLine_; }
  void SetCenterLine(bool centerLine);
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  // The control's size: the geometry and the surface follow it.
  void SetBounds(int32_t width, int32_t height);
  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }
  const TRectLTRB& TrackRect() const { return track_; }

  // Clamped to 0..1 (NaN reads as 0), then through OnInFilter; a result
  // that differs from the stored position is stored and fires OnChange.
  void SetPosition(float position);
  // The stored position through OnOutFilter.
  float GetPosition() const;
  float StoredPosition() const { return position_; }

  // The position under a point of the control, for the orientation.
  float PointToPosition(int32_t x, int32_t y) const;

  // The left button went down: dragging starts and the point's position is
  // stored as it is (no OnInFilter); OnChange fires.
  void Press(int32_t x, int32_t y);
  // While dragging, every move does the same (OnChange included, even when
  // the thumb stays).
  void Drag(int32_t x, int32_t y);
  void Release() { dragging_ = false; }
  bool Dragging() const { return dragging_; }
  void SetDragging(bool dragging) { dragging_ = dragging; }

  // The picture, drawn again when it is out of date.
  const TMemoryGraphic& Picture();

 private:
  void StoreDirect(float position);
  void Draw();

  TGraphicTrackbarOrientation orientation_ = gtHorizontal;
  float position_ = 0;
  bool dragging_ = false, centerLine_ = false, enabled_ = true, dirty_ = true;
  int32_t width_ = 0, height_ = 0;
  TRectLTRB track_{3, 3, 3, 3};
  TMemoryGraphic surface_;
};

}  // namespace kp
