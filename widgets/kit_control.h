// The base of the kit's own controls, and the mouse rules they share.
//
// A control of the kit is a model that draws into a TMemoryGraphic and a thin
// widget, KitControl, that shows the picture. The widget is alien (no window
// of its own, like any child QWidget), so it costs no more than a drawn area
// of its parent. It adds to QWidget:
//   - the picture: paintEvent copies the surface to the widget in one blit;
//   - a hit test: a press outside the control's own area is ignored, so it
//     reaches the parent as if the control were not there;
//   - hot tracking: the control lights under the mouse only when the rules
//     below allow it, and only one control of a parent is hot at a time;
//   - the blocked flag: a blocked control (read-only label editors and popup
//     buttons) shows itself but answers no mouse input; it is checked before
//     any handler runs;
//   - wheel steps: the wheel's angle is summed and each ±120 is one step;
//   - hints: the text before "|" is the tooltip, the rest goes to the status
//     line while the mouse is over the control.
#pragma once

#include <QPoint>
#include <QString>
#include <QWidget>

#include "kit/memory_graphic.h"

class QMouseEvent;

namespace kp {

// ---- the status line ---------------------------------------------------------------

// Where the long part of a hint is shown; the main window implements it.
class IStatusLine {
 public:
  virtual ~IStatusLine() = default;
  // An empty text clears the hint.
  virtual void ShowHint(const QString& text) = 0;
};
// Installs a status line (nullptr puts back the default, which shows
// nothing) and returns the previous one (nullptr for the default). The
// caller keeps it alive while it is installed.
IStatusLine* InstallStatusLine(IStatusLine* statusLine);
// The installed status line; never null.
IStatusLine& StatusLine();

// ---- hints ---------------------------------------------------------------------------

// The part before the first "|", or the whole hint without one.
QString ShortHint(const QString& hint);
// The part after the first "|", or the whole hint without one.
QString LongHint(const QString& hint);
// Hides the tooltip that is showing, if any.
void CancelHint();

// ---- hot tracking -------------------------------------------------------------------

// The blocked flag of any widget (false until set).
void SetControlBlocked(QWidget* control, bool blocked);
bool IsControlBlocked(const QWidget* control);
// A window holds the mouse capture: a widget grabbed the mouse or a button
// is held down.
bool MouseCaptureHeld();
// Sends a leave event to every other child widget of the control's parent,
// from the last child to the first, so that only one of them shows the hot
// state.
void NotifySiblingsMouseLeave(QWidget* control);
// On mouse enter: visible, enabled, not blocked and no capture held; when
// true the siblings are told to leave first.
bool BeginHotTracking(QWidget* control);
// On mouse leave: the same test, without telling the siblings.
bool EndHotTracking(const QWidget* control);
// On mouse moves while dragging: visible, enabled and not blocked (a capture
// is allowed); when true the siblings are told to leave.
bool CanHotTrackMove(QWidget* control);
// On mouse presses: visible, enabled and not blocked.
bool CanReactToMouse(const QWidget* control);

// ---- positions and dragging ------------------------------------------------------

// The mouse position in the control's coordinates; the screen position for a
// control without a parent.
QPoint GetControlCursorPos(const QWidget* control);
// The distance the mouse must move with a button held before a drag starts.
int DragThreshold();
// Whether a move from one point to another has gone that far.
bool BeyondDragThreshold(QPoint from, QPoint to);

// ---- the wheel ----------------------------------------------------------------------

// Adds a wheel delta (eighths of a degree; 120 a notch) to sum and returns the
// whole steps it makes, +n away from the user, −n towards; the rest stays in
// sum for the next delta.
int TakeWheelSteps(int& sum, int delta);

// ---- the control base --------------------------------------------------------------

class KitControl : public QWidget {
  Q_OBJECT

 public:
  explicit KitControl(QWidget* parent = nullptr);
  ~KitControl() override;

  void SetBlocked(bool blocked);
  bool IsBlocked() const { return IsControlBlocked(this); }
  // Lit under the mouse (entered with BeginHotTracking, not yet left).
  bool IsHot() const { return hot_; }

  // "short|long": the short part becomes the tooltip, the long part goes to
  // the status line while the mouse is over the control.
  void SetHint(const QString& hint);
  const QString& Hint() const { return hint_; }

  // Whether wheel steps are wanted; without, the wheel goes to the parent.
  void SetAcceptsWheel(bool accepts) { acceptsWheel_ = accepts; }

 protected:
  // The control's own surface, sized to the widget before Render.
  TMemoryGraphic& Surface() { return surface_; }
  // The picture paintEvent shows, from the top-left corner, clipped to the
  // widget. By default the own surface, resized to the widget and drawn by
  // Render; a control whose model owns its surface returns that one.
  virtual const TMemoryGraphic* Picture();
  virtual void Render(TMemoryGraphic& surface) {}

  // Whether the point (widget coordinates) belongs to the control; a press or
  // wheel outside goes to the parent.
  virtual bool HitTest(QPoint point) const { return true; }
  // The same for the wheel (a control that takes no clicks may still
  // scroll).
  virtual bool WheelHitTest(QPoint point) const { return HitTest(point); }

  // The handlers, called only for a control that is not blocked and (for
  // presses and the wheel) for points its hit test accepts.
  virtual void MouseDown(QMouseEvent* event) {}
  virtual void MouseMove(QMouseEvent* event) {}
  virtual void MouseUp(QMouseEvent* event) {}
  virtual void MouseDoubleClick(QMouseEvent* event) { MouseDown(event); }
  // After the control became hot, and after it stopped being hot.
  virtual void MouseEnter() {}
  virtual void MouseLeave() {}
  // One wheel step: +1 away from the user, −1 towards; shift and the other
  // keys in modifiers.
  virtual void WheelStep(int direction, Qt::KeyboardModifiers modifiers) {}

  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  TMemoryGraphic surface_;
  QString hint_;
  bool hot_ = false;
  bool showsStatusHint_ = false;
  bool acceptsWheel_ = false;
  int wheelSum_ = 0;
};

}  // namespace kp
