// The tool layer between the canvas and the document: one object per tool
// family, fed a press, the moves and a release in canvas coordinates (the
// view converts once), holding the document and the session of one drag,
// answering what the view repaints and which cursor it shows. What only
// the window has (the keys held now, the status bar, the panels, the
// current stroke of the tool window) comes through IToolHost, which the
// window implements; the document is called straight.
#pragma once

#include <cstdint>

#include "raster/geometry.h"
#include "raster/host.h"

namespace kp {

class TStroke;

// A pointer event as a tool sees it.
struct TToolEvent {
  float x = 0.0f, y = 0.0f;        // the canvas point (the view's conversion)
  int32_t clientX = 0, clientY = 0;  // the window point, for overlays drawn over the view
  int32_t shift = 0;               // kModShift/kModAlt/kModCtrl and the kShift* button bits
  float pressure = 1.0f;
};

// The cursors a tool asks for: the one shown stays, a program cursor by
// its slot number (5..38), the user's cursor file, none (the brush ghost
// stands in for it).
enum class TToolCursor : uint8_t { Keep, Program, User, Blank };

// The program cursor of the document (the arrow with the canvas).
inline constexpr int32_t kDocumentCursorSlot = 5;

// What a tool answers an event: the canvas rectangle the view repaints
// (empty: the document has shown what it changed itself) and the cursor.
struct TToolAnswer {
  TRectXYWH repaint{};
  TToolCursor cursor = TToolCursor::Keep;
  int32_t cursorSlot = 0;  // the program cursor's slot (TToolCursor::Program)
};

// The answer that shows the program cursor of a slot; a negative slot keeps
// the cursor shown.
// The key that constrains a figure or a move (square, 15-degree steps, one
// axis): Ctrl under key scheme 1, Shift otherwise.
inline bool ConstrainKeyHeld(int32_t modifiers, int32_t keyScheme) {
  return (modifiers & (keyScheme == 1 ? kModCtrl : kModShift)) != 0;
}

inline TToolAnswer ProgramCursorAnswer(int32_t slot) {
  TToolAnswer answer;
  if (slot < 0) return answer;
  answer.cursor = TToolCursor::Program;
  answer.cursorSlot = slot;
  return answer;
}

// What the tools need of the window that shows the document.
class IToolHost {
 public:
  virtual ~IToolHost() = default;
  // The window plays the document's events.
  virtual bool IsPlaying() const = 0;
  // Shift, Alt, Ctrl or Space is held now.
  virtual bool ModifierHeld() const = 0;
  // The status bar's canvas position and the time of the last stroke input.
  virtual void SetCanvasCursor(int32_t x, int32_t y) = 0;
  virtual void NoteStrokeInput() = 0;
  // The window's document has changes to save.
  virtual void MarkModified() = 0;
  // A stroke ended: the panels show its layer.
  virtual void StrokeEnded() = 0;
  // The tool window's stroke (its brush and pen), null without one.
  virtual TStroke* CurrentStroke() = 0;
  // The tablet's pen is near: only its packets draw, not the mouse.
  virtual bool PenNear() const = 0;
  // A drag moved: the view scrolls when the pointer nears its edge.
  virtual void DragMoved() = 0;
  // A drag ended: the view's smoothing comes back.
  virtual void DragEnded() = 0;
};

// One tool family.
class TTool {
 public:
  virtual ~TTool() = default;
  virtual TToolAnswer Begin(const TToolEvent& event) = 0;
  virtual TToolAnswer Motion(const TToolEvent& event) = 0;
  virtual TToolAnswer End(const TToolEvent& event) = 0;
  // The drag ends without a release point (escape, the capture lost, the
  // button released outside): nothing of it stays in the document.
  virtual void Abandon() = 0;
};

}  // namespace kp
