// The capture stack: how popups and in-place editors take over the
// program's input while they are open, and always give it back.
//
// One event filter on the application looks at the input a window of the
// program receives before the window does and hands it to the top handler
// of a stack: the application's message, shortcut and deactivation hooks in
// one object. Opening a popup or an editor pushes its handler, closing it
// removes it; a popup opened from a popup chains, and the first popup's
// handler acts again once the second is gone. A permanent bottom handler
// (the main window's key routing; a pass-through until the main window
// installs it) acts when nothing is pushed.
//
// The handler decides whether an event goes on. Key presses it eats still
// reach the key tracker (QtKeyState, platform/desktop.h), so that IsKeyDown
// stays right.
#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <vector>

class QKeyEvent;

namespace kp {

// What the handlers are shown.
struct TCaptureMessage {
  enum class Kind { ButtonDown, ButtonUp, KeyDown };
  Kind kind = Kind::KeyDown;
  // ButtonDown, ButtonUp: the button, where it was pressed on the screen,
  // and whether in a window's frame.
  Qt::MouseButton button = Qt::NoButton;
  QPoint globalPos;
  bool nonClient = false;
  // KeyDown: the Qt key and the modifiers held.
  int key = 0;
  Qt::KeyboardModifiers modifiers;
  bool autoRepeat = false;
  // An input method is composing: its keys belong to it.
  bool composing = false;
  // The object the event is for.
  QObject* target = nullptr;
};

class ICaptureHandler {
 public:
  virtual ~ICaptureHandler() = default;
  // A button pressed or released, or a key pressed, anywhere in the program;
  // true eats it (it reaches no window).
  virtual bool CaptureMessage(const TCaptureMessage& message) = 0;
  // A key that may start a shortcut (menu, action, panel keys); true
  // handles it: no shortcut runs and the key press is eaten.
  virtual bool CaptureShortCut(const QKeyEvent& key) { return false; }
  // The same with the object the key is for; by default CaptureShortCut.
  virtual bool CaptureShortCutFor(const QKeyEvent& key, QObject* target) {
    return CaptureShortCut(key);
  }
  // The program is no longer the active application.
  virtual void CaptureDeactivate() {}
};

class CaptureStack final : public QObject {
  Q_OBJECT

 public:
  // The one stack, made (and installed as the application's filter) at the
  // first call; a QApplication must exist.
  static CaptureStack& Instance();

  // Pushes a handler on top (a handler already pushed moves to the top).
  void Push(ICaptureHandler* handler);
  // Removes a handler wherever it is; nothing when it is not pushed.
  void Remove(ICaptureHandler* handler);
  bool IsPushed(const ICaptureHandler* handler) const;
  // The handler that acts: the top one, else the bottom one (nullptr for
  // the pass-through).
  ICaptureHandler* Top() const;
  size_t Depth() const { return handlers_.size(); }

  // The bottom handler (nullptr: the pass-through); returns the previous one.
  ICaptureHandler* SetBottom(ICaptureHandler* handler);

  // Runs the acting handler's deactivation hook: a handler that closes on
  // deactivation calls it again after removing itself, so that the one
  // below runs too.
  void Deactivate();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  CaptureStack();
  bool Deliver(QObject* watched, QEvent* event);
  // A key event the same as the last one, now going to a parent of its
  // first target because the target ignored it.
  bool IsPropagated(QObject* watched, const QEvent* event) const;
  void Eaten(QEvent* event);

  std::vector<ICaptureHandler*> handlers_;
  ICaptureHandler* bottom_ = nullptr;
  bool composing_ = false;
  // A handled shortcut eats its key press.
  int eatKey_ = 0;
  // The last key event acted on, to let its propagation to parents pass.
  const QEvent* lastKeyEvent_ = nullptr;
  int lastKeyType_ = 0;
  QPointer<QObject> lastKeyTarget_;
  bool lastKeyEaten_ = false;
};

// A modal dialog is up: popups and editors leave its input alone.
bool IsModalFormShown();

}  // namespace kp
