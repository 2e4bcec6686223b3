// The canvas input's protocol without a window: which tool family is bound
// (the tool window's drawing mode), the press, drag and release of the
// three buttons with the input flag word, temporary tools (the held keys'
// at a press, the middle button's, the keyboard move's), the lock of some
// families while the document plays, and the ends of a drag: a release
// point ends it through the family's release, none abandons it (an open
// stroke and a move preview go back).
//
// The family's own handlers and what is the window's (the keys held now,
// the drawing mode, the autoscroll, the view) are reached through
// IToolInputHost, which the document window implements.
#pragma once

#include <cstdint>

#include "raster/geometry.h"
#include "model/canvas_input.h"
#include "model/tools/tool.h"

namespace kp {

// The buttons of the protocol.
enum class TToolButton : uint8_t { Left, Right, Middle, Other };

class IToolInputHost {
 public:
  virtual ~IToolInputHost() = default;
  virtual bool HasDocument() const = 0;
  virtual bool IsPlaying() const = 0;
  // The tool window's drawing mode.
  virtual int32_t DrawingMode() const = 0;
  virtual void SetDrawingMode(int32_t mode, bool notifyLeave) = 0;
  // The family's tool object, whose Begin, Motion and End take the left
  // button's press, drag and release (null: the slots below take them).
  virtual TTool* ToolOf(TToolFamily family) = 0;
  // A client point on the canvas (the view's conversion).
  virtual TFloatPoint CanvasPointOf(TPoint client) const = 0;
  // A family's handlers: a mouse slot (LeftDown .. Hover), a key, the
  // leave (without a point: the drag is abandoned). A family without the
  // handler does nothing.
  virtual void MouseSlot(TToolFamily family, TToolSlot slot, int32_t shift, TPoint point) = 0;
  virtual void KeySlot(TToolFamily family, int key) = 0;
  virtual void LeaveSlot(TToolFamily family, const TPoint* point) = 0;
  // The temporary tool the keys held now choose (with the press point: a
  // selection tool pressed inside the selection moves it); false for none.
  virtual bool TemporaryToolOfKeys(TTemporaryTool& tool, const TPoint* point) = 0;
  // The middle button's setting (0..10).
  virtual int32_t MiddleButtonAction() const = 0;
  // The pointer's client point now.
  virtual TPoint CursorPoint() const = 0;
  // The press point of the drag (the figures and moves measure from it).
  virtual void SetPressPoint(TPoint point) = 0;
  virtual void Beep() = 0;
  // A drag abandoned: the open stroke and the move preview go back.
  virtual void AbandonDrag() = 0;
  // A drag's end: the autoscroll stops (the view shown again after it).
  virtual void EndDragCleanup() = 0;
  virtual void RefreshView(bool rebuild) = 0;
  virtual void UpdateCursor(TPoint point) = 0;
};

class TToolInput {
 public:
  explicit TToolInput(IToolInputHost& host) : host_(host) {}

  // The flag word (inputflag::...).
  uint16_t flags = 0;

  // The family of the drawing mode bound (with notifyLeave the old
  // family's leave runs first); the idle binding (kIdleFamily: nothing acts).
  void Bind(bool notifyLeave);
  void BindIdle() {
    family_ = kIdleFamily;
    bound_ = true;
  }
  // The bound family (bound first when nothing is).
  TToolFamily Family();
  bool Bound() const { return bound_; }
  // The idle family while nothing is bound.
  TToolFamily BoundFamily() const { return bound_ ? family_ : kIdleFamily; }

  // False while the document plays and the current family is locked.
  bool CanUseCurrentTool() const;
  bool TemporaryToolActive() const { return (flags & inputflag::TemporaryTool) != 0; }
  // False while a drag tool, a shape or a figure fill has moved (a
  // keyboard move or a multi-click figure with a vertex counts): what the
  // periodic panel refresh waits for.
  bool FigureIdle() const;
  bool BeginTemporaryTool(TToolFamily family, int32_t index);
  void EndTemporaryTool(bool notifyLeave);

  // The bound family's handlers.
  void Mouse(TToolSlot slot, int32_t shift, TPoint point);
  void Key(int key);
  void Leave(bool withPoint);

  // A press (or a double click) of a button.
  void Press(TToolButton button, bool doubleClick, int32_t shift, TPoint point);
  // A move with the buttons and keys in shift.
  void Move(int32_t shift, TPoint point);
  // The drag of a button ends at its release point, or without one (an
  // abort: the drag is abandoned).
  void EndDrag(TToolButton button, int32_t shift, const TPoint* point);
  // EndDrag, the held press and the rubber band dropped (the view shown
  // again when it was).
  void AbortDrag(TToolButton button, int32_t shift, const TPoint* point);
  void CancelDrag(bool left);
  // The drag in progress abandoned (or the keyboard move left).
  void Abort();
  // Return or Escape, the keys that end things (the player's control had
  // its turn): the keyboard move's own states (drawing modes 19, 22 and 24)
  // end with either; Escape goes to the tool first (a view rotation turns
  // back), then abandons the drag still in progress. The tool has the key
  // in every case; true when it was the tool's alone.
  static constexpr int kEscapeKey = 0x1B;
  bool EndingKey(int key);
  // Every drag ended at the point, or abandoned without one; the
  // temporary tool ends and the cursor follows.
  void CancelDrags(const TPoint* point);

 private:
  static uint16_t FlagOf(TToolButton button);
  void BeginKeyTemporaryTool(bool left, TPoint point);

  IToolInputHost& host_;
  TToolFamily family_ = kIdleFamily;
  bool bound_ = false;
  uint8_t savedMode_ = 0;
};

}  // namespace kp
