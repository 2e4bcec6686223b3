// The three-handle slider of the levels dialog, without a window.
//
// Positions are 0..1: the minimum and maximum handles absolute, the
// midpoint relative to them (0 at the minimum, 1 at the maximum). The input
// slider has all three handles over a thin track; the output slider has
// the minimum and maximum over a gradient that ends in the channel's colour.
//
// A press picks the handle nearest to the mouse (minimum and maximum tied:
// the maximum; the midpoint wins a tie with the nearer of them) and moves it
// there; moves with the button down follow. The minimum never passes the
// maximum nor the maximum the minimum. While the two meet the midpoint keeps
// its relative value (it has no span to be measured in).
//
// Every change of a position fires OnChange with ChangePart() the handle
// that moved. The Qt control (widgets/levels_trackbar.h) hands it the mouse and
// shows its picture.
#pragma once

#include <cstdint>
#include <functional>

#include "kit/memory_graphic.h"

namespace kp {

enum TLevelsTrackbarType : uint8_t { ltInput = 0, ltOutput = 1 };
enum TLevelsChannel : uint8_t { lcRGB = 0, lcRed = 1, lcGreen = 2, lcBlue = 3 };
enum TLevelsTrackbarPart : uint8_t { ltpMin = 0, ltpMax = 1, ltpMid = 2, ltpNone = 3 };

class TLevelsTrackbarModel {
 public:
  // Input, RGB, minimum 0, midpoint 0.5, maximum 1; a 4 × 4 surface.
  TLevelsTrackbarModel();

  std::function<void()> OnChange;

  TLevelsTrackbarType TrackbarType() const { return type_; }
  void SetTrackbarType(TLevelsTrackbarType type);
  TLevelsChannel Channel() const { return channel_; }
  void SetChannel(TLevelsChannel channel);
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  // The control's size: the track and the surface follow it.
  void SetBounds(int32_t width, int32_t height);
  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }
  const TRectLTRB& TrackRect() const { return track_; }

  float PositionMin() const { return min_; }
  float PositionMax() const { return max_; }
  float PositionMid() const { return mid_; }
  void SetPositionMin(float value) { SetPosition(ltpMin, value); }
  void SetPositionMax(float value) { SetPosition(ltpMax, value); }
  void SetPositionMid(float value) { SetPosition(ltpMid, value); }
  // Clamped to 0..1 (NaN as 0); a value that differs is stored, the picture
  // is drawn again and OnChange fires with the part.
  void SetPosition(TLevelsTrackbarPart part, float value);
  // The handle that moved last.
  TLevelsTrackbarPart ChangePart() const { return changePart_; }

  // The left edge of a handle's glyph: (width − glyph width) × position,
  // halves away from zero; the midpoint at min + (max − min) × mid.
  int32_t HandleX(TLevelsTrackbarPart part) const;
  // The handle a press at x takes (never the midpoint of an output slider).
  TLevelsTrackbarPart NearestPart(int32_t x) const;
  // The position a handle takes for the mouse at x.
  float MouseToPosition(TLevelsTrackbarPart part, int32_t x) const;

  // A press at x: the nearest handle is taken and moved there; returned so
  // that the view can focus its control.
  TLevelsTrackbarPart Press(int32_t x);
  void Drag(int32_t x);
  void Release() { dragging_ = ltpNone; }
  TLevelsTrackbarPart Dragging() const { return dragging_; }

  // The picture, drawn again when it is out of date.
  const TMemoryGraphic& Picture();

 private:
  void Draw();

  TLevelsTrackbarType type_ = ltInput;
  TLevelsChannel channel_ = lcRGB;
  float min_ = 0, mid_ = 0.5f, max_ = 1;
  TLevelsTrackbarPart changePart_ = ltpNone, dragging_ = ltpNone;
  bool enabled_ = true, dirty_ = true;
  int32_t width_ = 0, height_ = 0;
  TRectLTRB track_{3, 0, 3, 3};
  TMemoryGraphic surface_;
};

}  // namespace kp
