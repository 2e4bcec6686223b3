// The program's own drag of a control's item inside the program: the panels
// of the docking windows and the items of the list views are dragged with it
// (QDrag hands the pointer to the window system and knows nothing of our
// outlines).
//
// While a drag runs the controller holds the mouse: it follows every move,
// finds the widget under the pointer with QApplication::widgetAt and asks
// the first of it and its parents that is an IDragTarget whether it takes
// the source there, and shows the outline the target (or, over no target,
// the source) gives. The release drops, Escape cancels; a source that is
// freed ends the drag with nothing dropped. Every other way the pointer can
// go from the drag cancels it: the source hidden (its panel closed or
// hidden), a modal dialog opened, the program no longer the active one, or
// another widget taking the mouse. The outline is a parentless frameless
// window drawn as a frame.
#pragma once

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QWidget>

namespace kp {

class IDragSource {
 public:
  virtual ~IDragSource() = default;
  // Over no target: the outline to show; false shows none.
  virtual bool DragNoTarget(QPoint global, QRect& outline) { return false; }
  // Released over no target with the outline shown there.
  virtual void DropNoTarget(QPoint global, const QRect& outline) {}
  // Escape, or a target that refused the drop.
  virtual void DragCanceled() {}
};

class IDragTarget {
 public:
  virtual ~IDragTarget() = default;
  // The source is over the target at the point: true when it would take it,
  // with the outline to show.
  virtual bool DragOver(QWidget* source, QPoint global, QRect& outline) = 0;
  // Dropped on the target.
  virtual void DragDrop(QWidget* source, QPoint global) = 0;
};

// The outline window: a frame three pixels wide around the rectangle.
class TDragOutline final : public QWidget {
 public:
  TDragOutline();
  void ShowAt(const QRect& rect);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

class TDragController final : public QObject {
  Q_OBJECT

 public:
  // The program's controller.
  static TDragController& Instance();

  TDragController();
  ~TDragController() override;

  // Starts a drag of source; false when one is already running.
  bool Begin(QWidget* source, IDragSource* dragSource);
  bool Dragging() const { return grabbed_ && source_ != nullptr; }
  QWidget* Source() const { return source_; }
  // The steps, also called by the tests with screen points.
  void MoveTo(QPoint global);
  void Drop(QPoint global);
  void Cancel();

  // The target under the point (the outline window left out), or null.
  static IDragTarget* TargetAt(QPoint global, QWidget** widget = nullptr);
  const TDragOutline& Outline() const { return outline_; }
  // The outline shown, empty when none.
  QRect OutlineRect() const { return outline_.isVisible() ? outline_.geometry() : QRect(); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Gives the input back; every way a drag ends comes here, a source that
  // goes away during the drag too.
  void End();

  QPointer<QWidget> source_;
  bool grabbed_ = false;
  QMetaObject::Connection sourceGone_;
  IDragSource* dragSource_ = nullptr;
  TDragOutline outline_;
};

}  // namespace kp
