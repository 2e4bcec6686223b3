// The view family: the grab (index 0; dragged with the right button it
// turns the view), the rotation (1) and the brush-size drag (2), with the
// zoom and pick clicks' rules. The drags work in client points (the view
// moves under the pointer); what they change is the window's view, through
// IViewToolHost.
#pragma once

#include <cstdint>
#include <optional>

#include "model/canvas_input.h"
#include "model/tools/tool.h"

namespace kp {

class TPaper;
class TPaperState;
class TToolInput;

// What the view tools need of the window.
class IViewToolHost {
 public:
  virtual ~IViewToolHost() = default;
  // The quick (unsmoothed) view while a drag runs, and the setting again.
  virtual void SuspendAntialias() = 0;
  virtual void RestoreAntialias() = 0;
  // The client area's size.
  virtual int32_t ViewWidth() const = 0;
  virtual int32_t ViewHeight() const = 0;
  // The view's angle (radians).
  virtual float ViewAngle() const = 0;
  // The view moved by a client delta.
  virtual void ScrollBy(int32_t dx, int32_t dy) = 0;
  // The view turned to `degrees`; with keepCentre a view turning from 0
  // turns about the canvas point at its centre.
  virtual void SetViewRotation(bool keepCentre, float degrees) = 0;
  // The view back at an angle (radians; 0 puts it straight) and shown.
  virtual void TurnViewBack(float radians) = 0;
  // A grab or a turn ended: the view is shown in full quality again.
  virtual void ViewSettled() = 0;
  // The brush's nib size and the range of its radius.
  virtual float NibSize() const = 0;
  virtual void NibRadiusRange(float& lower, float& upper) const = 0;
  virtual void SetNibSize(float size) = 0;
};

class TViewTool {
 public:
  explicit TViewTool(IViewToolHost& host) : host_(host) {}

  // The index of the family's tool and whether the right button drags; a
  // grab with the right button turns the view.
  static int32_t Action(int32_t index, bool right) { return index == 0 && right ? 1 : index; }

  void Press(int32_t index, bool right, const TToolEvent& event);
  // True when the drag changed the view or the nib (the drag has moved).
  bool Drag(int32_t index, bool right, const TToolEvent& event);
  void Release(int32_t index, bool right);
  // Escape while a left or right drag runs: a turn goes back to its angle
  // at the press. True when the drag is to be ended.
  bool Escape(int32_t index, bool right, bool dragging);
  // The drag has turned, moved or sized something since the press.
  bool Moved() const { return moved_; }

 private:
  IViewToolHost& host_;
  TPoint press_{}, last_{};
  // The view's angle or the nib size at the press.
  float startValue_ = 0.0f;
  bool moved_ = false;
};

// The zoom click: in or out. The zoom-in tool zooms in with the left
// button, out with the right; unless the tool is a temporary one, the
// scheme's modifier (Alt under scheme 0, Ctrl under 1) inverts it.
bool ZoomClickZoomsIn(bool zoomInTool, int32_t shift, bool temporaryTool, int32_t scheme);

// The right-button pick (when the setting allows it): with Shift it picks
// the secondary colour, without it the primary (the shift state the pick
// reads).
int32_t RightClickPickShift(int32_t shift);

// Which colour a picked RGB becomes: 0 none (already in use), 1 the
// primary, 2 the secondary (the right button's pick).
int32_t PickedColourTarget(uint32_t rgb, int32_t shift, bool hasStroke, uint32_t primary,
                           uint32_t secondary);

// The pixel under a canvas point (rounded): the current layer's with Ctrl
// in the shift state, else the composite's. Nothing outside the canvas (or
// the layer's pixels).
std::optional<uint32_t> PickableColourAt(const TPaperState& paper, TFloatPoint at, int32_t shift);

// What the view families' input needs of the window beyond its view.
class IViewInputHost {
 public:
  virtual ~IViewInputHost() = default;
  // The tool window's drawing mode and the canvas input's protocol.
  virtual int32_t DrawingMode() const = 0;
  virtual TToolInput& Input() = 0;
  // The key scheme (0 or 1).
  virtual int32_t KeyScheme() const = 0;
  // A client point on the canvas (the view's conversion).
  virtual TFloatPoint CanvasPointOf(TPoint client) const = 0;
  // The tool window's info panel: a kind and two values.
  virtual void UpdateInfoPanel(int32_t kind, float a, float b) = 0;
  // The window is busy with an event: nothing is picked.
  virtual bool IsEventBusy() const = 0;
  // The tool window's stroke (its colours), null without one.
  virtual TStroke* CurrentStroke() = 0;
  // A picked colour made the tool window's primary or secondary one.
  virtual void SetPickedColour(bool secondary, uint32_t argb) = 0;
  // The setting: the right button picks a colour.
  virtual bool RightButtonPicks() const = 0;
  // The grabber's scale back at 1 (when it is shown).
  virtual bool ResetGrabberScale() = 0;
  // One zoom step in or out keeping the canvas point under a client point.
  virtual void ZoomStepAt(TPoint client, bool in) = 0;
  // The loupe: shown, Caps Lock toggled on, and its place at a canvas
  // pixel (hold: it keeps its place while a button is down).
  virtual bool LoupeShown() const = 0;
  virtual bool CapsLockOn() const = 0;
  virtual void UpdateLoupe(int32_t x, int32_t y, bool hold) = 0;
};

// The input of the zoom, pick and view families, and
// what every family shares: the cursor readout on hover, the right
// button's pick, the double click that resets the grabber's scale.
class TViewInput {
 public:
  TViewInput(TPaper& paper, TViewTool& view, IViewInputHost& host)
      : paper_(paper), view_(view), host_(host) {}

  // A family's mouse slot (the three families' and the shared ones).
  void Mouse(TToolFamily family, TToolSlot slot, int32_t shift, TPoint point);
  // The view family's key: Escape ends a drag (a turn goes back).
  void Key(int key);

  // The status bar's cursor readout at a client point.
  void TrackCursor(TPoint point);
  // The loupe follows a client point (hold: a button is down; Caps Lock
  // toggled on holds it as a button does).
  void TrackLoupe(TPoint point, bool hold);
  // The colour under the point made the primary one (the secondary with
  // the right button); a colour already in use changes nothing.
  void Pick(TPoint point, int32_t shift);
  // The right button's pick, when the setting allows it.
  void RightClickPick(int32_t shift, TPoint point);
  // The zoom click at a point.
  void ZoomClick(int32_t shift, TPoint point);

 private:
  int32_t ViewIndex() const;
  bool RightDrags() const;

  TPaper& paper_;
  TViewTool& view_;
  IViewInputHost& host_;
};

}  // namespace kp
