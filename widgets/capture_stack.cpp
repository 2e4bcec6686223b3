/*
 * Filters the application's events and offers button and key input to one acting handler before
 * the target widget gets it. eventFilter passes an event to Deliver, which turns it into a
 * TCaptureMessage or a shortcut query for Top(); a true answer stops the event, and Eaten still
 * reports it to the key tracker. Keys need state between events: a shortcut taken at
 * ShortcutOverride marks the following KeyPress to be eaten, and the last key event is remembered
 * so that its trip through parent widgets is not handled again.
 */
#include "widgets/capture_stack.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>
#include <algorithm>

#include "platform/desktop.h"

namespace kp {
namespace {

// A QPointer, because the stack is a child of the application and is deleted with it; the pointer
// then reads null instead of dangling.
QPointer<CaptureStack> g_stack;

bool IsButtonDown(QEvent::Type type) {
  return type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick ||
         type == QEvent::NonClientAreaMouseButtonPress ||
         type == QEvent::NonClientAreaMouseButtonDblClick;
}

bool IsButtonUp(QEvent::Type type) {
  return type == QEvent::MouseButtonRelease || type == QEvent::NonClientAreaMouseButtonRelease;
}

bool IsNonClient(QEvent::Type type) {
  return type == QEvent::NonClientAreaMouseButtonPress ||
         type == QEvent::NonClientAreaMouseButtonDblClick ||
         type == QEvent::NonClientAreaMouseButtonRelease;
}

}  // namespace

bool IsModalFormShown() { return QApplication::activeModalWidget() != nullptr; }

CaptureStack& CaptureStack::Instance() {
  if (!g_stack) g_stack = new CaptureStack();
  return *g_stack;
}

CaptureStack::CaptureStack() : QObject(QCoreApplication::instance()) {
  QCoreApplication::instance()->installEventFilter(this);
}

void CaptureStack::Push(ICaptureHandler* handler) {
  if (!handler) return;
  // Taking the handler out first keeps it in the list at most once, so a single Remove is enough
  // to take it off.
  Remove(handler);
  handlers_.push_back(handler);
}

void CaptureStack::Remove(ICaptureHandler* handler) {
  // The stack does not own its handlers: this drops the pointer and deletes nothing.
  handlers_.erase(std::remove(handlers_.begin(), handlers_.end(), handler), handlers_.end());
}

bool CaptureStack::IsPushed(const ICaptureHandler* handler) const {
  return std::find(handlers_.begin(), handlers_.end(), handler) != handlers_.end();
}

ICaptureHandler* CaptureStack::Top() const {
  return handlers_.empty() ? bottom_ : handlers_.back();
}

ICaptureHandler* CaptureStack::SetBottom(ICaptureHandler* handler) {
  ICaptureHandler* previous = bottom_;
  bottom_ = handler;
  return previous;
}

void CaptureStack::Deactivate() {
  if (ICaptureHandler* top = Top()) top->CaptureDeactivate();
}

bool CaptureStack::IsPropagated(QObject* watched, const QEvent* event) const {
  // The event's address is only compared, not read through. The type must match too, and the first
  // target must still exist.
  if (event != lastKeyEvent_ || event->type() != lastKeyType_ || !lastKeyTarget_) return false;
  const auto* first = qobject_cast<const QWidget*>(lastKeyTarget_.data());
  const auto* now = qobject_cast<const QWidget*>(watched);
  return first && now && now != first && now->isAncestorOf(first);
}

void CaptureStack::Eaten(QEvent* event) {
  // Filters installed before this one have not seen the event yet.
  if (auto* keys = dynamic_cast<QtKeyState*>(&Keys())) keys->Track(event);
}

bool CaptureStack::eventFilter(QObject* watched, QEvent* event) {
  const bool eaten = Deliver(watched, event);
  if (eaten) Eaten(event);
  return eaten;
}

bool CaptureStack::Deliver(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (type == QEvent::ApplicationDeactivate) {
    // Filtering on the application object makes the hook run once per deactivation, whatever other
    // objects see the event.
    if (watched == QCoreApplication::instance()) Deactivate();
    return false;
  }
  if (type == QEvent::InputMethod) {
    composing_ = !static_cast<QInputMethodEvent*>(event)->preeditString().isEmpty();
    return false;
  }
  // Qt gives input to the QWindow first and then to the widget; acting on the widget delivery
  // alone keeps one press from being handled twice.
  if (!watched->isWidgetType()) return false;

  if (IsButtonDown(type) || IsButtonUp(type)) {
    // Only the first delivery: a press its target ignores goes on to the
    // parents as a copy that is no longer spontaneous.
    if (!event->spontaneous()) return false;
    ICaptureHandler* top = Top();
    if (!top) return false;
    auto* mouse = static_cast<QMouseEvent*>(event);
    TCaptureMessage m;
    m.kind = IsButtonDown(type) ? TCaptureMessage::Kind::ButtonDown
                                : TCaptureMessage::Kind::ButtonUp;
    m.button = mouse->button();
    m.globalPos = mouse->globalPosition().toPoint();
    m.nonClient = IsNonClient(type);
    m.modifiers = mouse->modifiers();
    m.target = watched;
    return top->CaptureMessage(m);
  }

  if (type != QEvent::KeyPress && type != QEvent::ShortcutOverride) return false;
  if (IsPropagated(watched, event)) return lastKeyEaten_;
  auto* key = static_cast<QKeyEvent*>(event);
  // Recorded before a handler is asked, so the same event arriving at a parent finds the answer in
  // lastKeyEaten_.
  lastKeyEvent_ = event;
  lastKeyType_ = type;
  lastKeyTarget_ = watched;
  lastKeyEaten_ = false;

  if (type == QEvent::ShortcutOverride) {
    // A new override drops a mark left by an earlier shortcut whose key press did not arrive.
    eatKey_ = 0;
    ICaptureHandler* top = Top();
    if (!top || !top->CaptureShortCutFor(*key, watched)) return false;
    // Taken: no shortcut runs, and the key press that follows is eaten.
    key->accept();
    eatKey_ = key->key();
    lastKeyEaten_ = true;
    return true;
  }

  // The mark lasts for one key press. If Ctrl+F was taken, the press of F is eaten here; a press
  // of another key clears the mark and goes on to the handler.
  if (eatKey_ != 0) {
    const bool same = eatKey_ == key->key();
    eatKey_ = 0;
    if (same) return lastKeyEaten_ = true;
  }
  ICaptureHandler* top = Top();
  if (!top) return false;
  TCaptureMessage m;
  m.kind = TCaptureMessage::Kind::KeyDown;
  m.key = key->key();
  m.modifiers = key->modifiers();
  m.autoRepeat = key->isAutoRepeat();
  m.composing = composing_;
  m.target = watched;
  return lastKeyEaten_ = top->CaptureMessage(m);
}

}  // namespace kp
