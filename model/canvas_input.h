// The document window's canvas input without a window: the input flag word,
// the slots of a family's handler table, the temporary tools the held keys
// or the middle button choose, autoscroll's step, and stroke input (points
// to the document's stroke operations, through IStrokeInputWindow).
#pragma once

#include <cstdint>

#include "model/tool_model.h"
#include "raster/geometry.h"

namespace kp {

class TStroke;

// ---- the input flag word -----------------------------------------------------------------
namespace inputflag {
inline constexpr uint16_t LeftDrag = 0x0001, RightDrag = 0x0002, MiddleDrag = 0x0004;
inline constexpr uint16_t PressPending = 0x0008, Moved = 0x0010, PressHeld = 0x0040;
inline constexpr uint16_t KeyboardMove = 0x0080, InLeave = 0x0100, TemporaryTool = 0x0200;
inline constexpr uint16_t Overlay = 0x0400;
}  // namespace inputflag

// Shift states of the handlers: the keys as kModShift/kModAlt/kModCtrl, and
// the buttons and the double click.
inline constexpr int32_t kShiftLeft = 0x08, kShiftRight = 0x10, kShiftMiddle = 0x20;
inline constexpr int32_t kShiftDouble = 0x40;

// The slots of a handler table.
enum class TToolSlot : uint8_t {
  LeftDown, LeftDrag, LeftUp, LeftDouble, RightDown, RightDrag, RightUp, RightDouble, Hover,
  Key, Overlay, Reevaluate, Leave
};
inline constexpr int32_t kToolSlotCount = 13;

// A temporary tool: a family and an index in it.
struct TTemporaryTool {
  TToolFamily family = kFreehandFamily;
  int32_t index = 0;
};

// The keys held when a button goes down.
struct THeldKeys {
  bool ctrl = false, alt = false, shift = false, space = false;
};

// What ChooseTemporaryTool reads besides the keys.
struct TTemporaryToolFacts {
  int32_t scheme = 0;           // the setting "ShortcutMode"
  TToolFamily family = kFreehandFamily;  // of the current drawing mode
  int32_t index = 0;
  bool hasMask = false;         // the document has a current mask
  bool cursorInSelection = false;  // the selection's value at the cursor is above 0
  bool noSelectionMove = false;
};

// The temporary tool the held keys choose (family and index), first match
// wins; false when none applies. A scheme other than 0 and 1 answers the
// current tool.
bool ChooseTemporaryTool(const THeldKeys& keys, const TTemporaryToolFacts& facts,
                         TTemporaryTool& tool);

// The temporary tool of the middle button's setting "mouseMBtnFunc" 0..10
// (grab for a value outside).
TTemporaryTool MiddleButtonTool(int32_t action);

// Autoscroll: client is the client area without visible scroll bars. False
// (delta untouched) when the setting is off or the point lies in the area
// 16 pixels inside; else the scroll delta, at most 64 pixels an axis.
bool AutoScrollDelta(bool useAutoScroll, const TRectXYWH& client, const TPoint& point,
                     TPoint& delta);

// ---- stroke input ------------------------------------------------------------------------

// What stroke input needs of a document window.
class IStrokeInputWindow {
 public:
  virtual ~IStrokeInputWindow() = default;
  // The document plays its events.
  virtual bool IsPlaying() const = 0;
  // Shift, Space, Ctrl or Alt is down now.
  virtual bool ModifierHeld() const = 0;
  // Screen or client point to canvas point.
  virtual void ToCanvasPoint(float& x, float& y, bool screen) const = 0;
  // The main window's cursor position and input time.
  virtual void SetCursorPosition(int32_t x, int32_t y) = 0;
  virtual void StoreInputTime() = 0;
  virtual bool IsEventBusy() const = 0;
  virtual int32_t StrokePointCount() const = 0;
  virtual int32_t CurrentLayerIndex() const = 0;
  // 2: the stroke manager; other: the classic engine.
  virtual uint8_t StrokeProc() const = 0;
  virtual float ZoomRatio() const = 0;
  // The stroke manager's newest point (procedure 2).
  virtual TFloatPoint ManagerLastPoint() const = 0;
  virtual void SetModified() = 0;
  virtual void BeginStroke(TStroke& stroke, float x, float y, float pressure) = 0;
  virtual void AddStrokePoint(TStroke& stroke, float x, float y, float pressure) = 0;
  virtual void EndStroke(TStroke& stroke) = 0;
};

// The minimum distance between accepted points at a zoom.
float StrokeMinimumDistance(uint8_t strokeProc, float zoom);
// −1 when no point was added (refused, stroke begun, or ended at the
// 60000-point limit), 1 when the stroke goes on (point added or dropped as
// too close).
int32_t StrokePointInput(IStrokeInputWindow& window, TStroke& stroke, bool screen, float x, float y,
                         float pressure);
// The last point (whole canvas pixels, pressure 0) and the end of an open
// stroke; no modifier test.
void EndStrokeInput(IStrokeInputWindow& window, TStroke& stroke, bool screen, float x, float y);

}  // namespace kp
