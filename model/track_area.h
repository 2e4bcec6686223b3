// The centre picker of the radial blur dialog, without a window: a small
// square with three vertical and three horizontal guide lines and the
// appearance manager's position marker where the point is.
//
// The point is HorzPos, VertPos (0..1 each, 0.5 at creation). A press of
// the left button asks for the focus of the control that goes with the
// picker (OnFocus), takes the point from the mouse and starts a drag;
// moves while dragging take it again; each time the picture is drawn anew
// and OnChange fires. SetPositions moves the point from outside (the typed
// numbers) and fires OnChange only when the point moved.
//
// The mouse maps to the point over the inner square, 2 pixels in from each
// edge: (x − 2) / (width − 4), clamped to 0..1. A side shorter than 5
// pixels has no room to pick on and gives 0.5.
#pragma once

#include <cstdint>
#include <functional>

#include "kit/memory_graphic.h"

namespace kp {

class TTrackArea {
 public:
  static constexpr int32_t kGuideLines = 3;
  TTrackArea();

  std::function<void()> OnChange;
  // The picture changed: the view shows it again.
  std::function<void()> OnInvalidate;
  // A press asks for the focus of the control the picker belongs to.
  std::function<void()> OnFocus;

  float HorzPos() const { return horz_; }
  float VertPos() const { return vert_; }
  // Stores both and fires OnChange when either differs; redraws then.
  void SetPositions(float vertical, float horizontal);

  void SetBounds(int32_t width, int32_t height);
  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }

  // The left button (control coordinates).
  void MouseDown(int32_t x, int32_t y);
  void MouseMove(int32_t x, int32_t y);
  void MouseUp() { dragging_ = false; }
  bool Dragging() const { return dragging_; }

  // The place of guide line i (1..3) across a side of this length.
  static int32_t GuideAt(int32_t side, int32_t i) { return i * (side - 5) / 4 + 2; }
  // The marker's top-left corner for the point.
  int32_t MarkerLeft() const;
  int32_t MarkerTop() const;

  void Redraw();
  const TMemoryGraphic& Picture() const { return surface_; }

 private:
  void PositionFromMouse(int32_t x, int32_t y);

  float horz_ = 0.5f, vert_ = 0.5f;
  int32_t width_ = 0, height_ = 0;
  bool dragging_ = false;
  TMemoryGraphic surface_;
};

}  // namespace kp
