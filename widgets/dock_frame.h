// What the floating tool windows ask of the main window: the window they stay
// above, its document area (they snap to it), the current document window
// (the wheel no panel took goes there) and the keyboard focus back. The main
// window (app/main_form.h) implements it.
#pragma once

class QRect;
class QWidget;

namespace kp {

class IDockFrame {
 public:
  virtual ~IDockFrame() = default;
  // The parent of the floating windows.
  virtual QWidget* FrameWindow() = 0;
  // The document area in screen coordinates; false when there is none.
  virtual bool DocumentAreaRect(QRect& rect) const = 0;
  // The current document window, also while the program is inactive; null
  // without one.
  virtual QWidget* CurrentDocument() const = 0;
  // The keyboard focus goes to the main window.
  virtual void FocusFrame() = 0;
};

}  // namespace kp
