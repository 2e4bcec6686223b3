// The grabber's model: the floating handle on the document window that turns
// the view (a ring), scales it (a slider) and has six small buttons (reset
// the angle, 90 degrees clockwise, 180 degrees, 90 degrees counter-clockwise,
// zoom in, zoom out). It keeps Scale and Rotation; the owner applies them to
// the view in OnChange. The face is a 129 × 146 surface with a transparent
// background that the document window composites into its back buffer
// (widgets/grabber.h), with the two knobs over it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "kit/memory_graphic.h"

namespace kp {

class TGrabberModel {
 public:
  static constexpr int32_t kWidth = 129, kHeight = 146;
  enum : uint8_t {
    kPartNone = 0,
    kPartRing = 1,
    kPartSlider = 2,
    kPartReset = 3,
    kPartTurnRight = 4,  // 90 degrees clockwise
    kPartTurn180 = 5,
    kPartTurnLeft = 6,  // 90 degrees counter-clockwise
    kPartZoomIn = 7,
    kPartZoomOut = 8,
  };

  // Every part drawn normal; scale 1, rotation 0.
  TGrabberModel();

  // Bracket every ring or slider drag.
  std::function<void()> OnGrabberEnter, OnGrabberExit;
  std::function<void()> OnChange;
  // The face or a knob changed.
  std::function<void()> OnInvalidate;
  // The hint changed ("short|long"; empty for none); the shown one is to be
  // cancelled.
  std::function<void(const std::string& hint)> OnHint;

  float Scale() const { return scale_; }
  // A different value is stored, fires OnChange and invalidates.
  void SetScale(float scale);
  // Degrees, kept in [-180, 180).
  float Rotation() const { return rotation_; }
  void SetRotation(float degrees);

  // The part under a face point: the buttons, then the slider, then the ring.
  static uint8_t HitPart(int32_t x, int32_t y);
  // The scale at a slider point, from 1/16 at the left to 16 at the right.
  static float SliderScale(int32_t x);
  // The nearer zoom step around a scale (the upper one from the midpoint).
  static float SnapScale(float scale);
  // Whether a drag snaps: Shift, or not Shift when the settings swap the
  // adjust key (read each time).
  static bool Snapping(bool shift);

  uint8_t HotPart() const { return hot_; }
  uint8_t DragPart() const { return drag_; }
  const std::string& Hint() const { return hint_; }
  void SetHotPart(uint8_t part);

  // The control takes the mouse only over a part; a miss while not dragging
  // clears the hot part.
  bool HitTest(int32_t x, int32_t y);
  // After the control may react (CanHotTrackMove, CanReactToMouse).
  void MouseMove(int32_t x, int32_t y, bool shift);
  void MouseDown(int32_t x, int32_t y, bool shift);
  // A button acts wherever the pointer is released.
  void MouseUp(int32_t x, int32_t y);
  // The press ended without its release (a dialog or another window took
  // it): a ring or slider drag ends where it got to, a button does nothing.
  void AbandonDrag();

  const TMemoryGraphic& Face() const { return face_; }
  // The top-left corners of the two knobs (marker 0) on the face.
  TPoint RingKnob() const;
  TPoint SliderKnob() const;

 private:
  void DrawPart(uint8_t part, bool hot);
  void UpdateHint(uint8_t part);
  void Invalidate() {
    if (OnInvalidate) OnInvalidate();
  }

  TMemoryGraphic face_;
  float scale_ = 1.0f, rotation_ = 0;
  uint8_t hot_ = kPartNone, drag_ = kPartNone, hintPart_ = kPartNone;
  std::string hint_;
};

}  // namespace kp
