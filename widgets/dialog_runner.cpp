#include "widgets/dialog_runner.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextEdit>
#include <QTimer>
#include <QWidget>

#include "platform/desktop.h"
#include "raster/desktop.h"
#include "raster/host.h"

namespace kp {

bool IsUserInput(QEvent::Type type) {
  switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonDblClick:
    case QEvent::NonClientAreaMouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
    case QEvent::ContextMenu:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
      return true;
    default:
      return false;
  }
}

namespace {

bool IsKeyEvent(QEvent::Type type) {
  return type == QEvent::KeyPress || type == QEvent::KeyRelease ||
         type == QEvent::ShortcutOverride;
}

bool IsWithin(const QObject* watched, const QWidget* window) {
  if (!window || !watched || !watched->isWidgetType()) return false;
  const auto* widget = static_cast<const QWidget*>(watched);
  return widget == window || window->isAncestorOf(widget);
}

// Ctrl+C, Ctrl+V and Ctrl+X in an edit of the tool window: the clipboard
// commands run here, and every other Ctrl key there is kept from the edit.
void RunEditCommand(QWidget* focus, int key) {
  auto run = [key](auto* edit) {
    if (key == Qt::Key_C) edit->copy();
    if (key == Qt::Key_V) edit->paste();
    if (key == Qt::Key_X) edit->cut();
    if (key == Qt::Key_A) edit->selectAll();
  };
  if (auto* line = qobject_cast<QLineEdit*>(focus)) run(line);
  else if (auto* plain = qobject_cast<QPlainTextEdit*>(focus)) run(plain);
  else if (auto* text = qobject_cast<QTextEdit*>(focus)) run(text);
}

// A widget of a popup that a widget of the window made (a drop-down list,
// shown as a window of its own): the window's own input.
bool IsInPopupOf(const QObject* watched, const QWidget* window) {
  if (!window || !watched || !watched->isWidgetType()) return false;
  const QWidget* popup = static_cast<const QWidget*>(watched)->window();
  if (popup->windowType() != Qt::Popup) return false;
  for (const QObject* o = popup->parent(); o; o = o->parent())
    if (o == window) return true;
  return false;
}

bool IsEdit(const QWidget* focus) {
  return qobject_cast<const QLineEdit*>(focus) || qobject_cast<const QPlainTextEdit*>(focus) ||
         qobject_cast<const QTextEdit*>(focus);
}

}  // namespace

TDialogRunner::TDialogRunner(IModalRunner* inner, QWidget* frame)
    : inner_(inner), frame_(frame) {}

TDialogRunner::~TDialogRunner() {
  if (textWindowRunning_) QCoreApplication::instance()->removeEventFilter(this);
}

int TDialogRunner::RunModal(QDialog& dialog) {
  nested_.emplace_back(&dialog);
  struct Pop {
    std::vector<QPointer<QWidget>>& nested;
    ~Pop() { nested.pop_back(); }
  } pop{nested_};
  return inner_ ? inner_->RunModal(dialog) : dialog.exec();
}

int TDialogRunner::RunModalDialog(QDialog& dialog) {
  if (modalDialogRunning_ || textWindowRunning_) return mrCancel;
  modalDialogRunning_ = true;
  currentDialog_ = &dialog;
  // The fields are cleared and the frame repainted however the dialog ends.
  struct Clear {
    TDialogRunner& runner;
    ~Clear() {
      runner.modalDialogRunning_ = false;
      runner.currentDialog_ = nullptr;
      if (runner.frame_) runner.frame_->update();
    }
  } clear{*this};
  return inner_ ? inner_->RunModalDialog(dialog) : dialog.exec();
}

int TDialogRunner::RunToolDialog(IToolDialogWindow& window) {
  if (modalDialogRunning_ || textWindowRunning_) return mrCancel;
  QPointer<QWidget> previousActive = QApplication::activeWindow();
  QWidget& widget = window.DialogWidget();
  toolWindow_ = &window;
  currentDialog_ = &widget;
  textWindowRunning_ = true;
  quitAsked_ = false;
  pressesTaken_ = {};
  // Installed last, the filter sees each event before the capture stack.
  QCoreApplication::instance()->installEventFilter(this);
  struct End {
    TDialogRunner& runner;
    QWidget& widget;
    QPointer<QWidget>& previousActive;
    ~End() {
      widget.hide();
      if (previousActive) previousActive->activateWindow();
      runner.EndToolDialog();
    }
  } end{*this, widget, previousActive};

  widget.setWindowFlag(Qt::WindowStaysOnTopHint, true);
  widget.show();
  widget.raise();
  window.SetModalResult(0);
  window.ToolDialogBegin();
  while (window.ModalResult() == 0) {
    if (quitAsked_) {
      window.SetModalResult(mrCancel);
      break;
    }
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  window.ToolDialogEnd();
  return window.ModalResult();
}

void TDialogRunner::EndToolDialog() {
  if (!textWindowRunning_) return;
  QCoreApplication::instance()->removeEventFilter(this);
  currentDialog_ = nullptr;
  toolWindow_ = nullptr;
  textWindowRunning_ = false;
}

bool TDialogRunner::PostToDialog(TPoint canvasPoint) {
  if (!textWindowRunning_ || !toolWindow_ || !currentDialog_) return false;
  toolWindow_->CanvasClicked(canvasPoint);
  return true;
}

bool TDialogRunner::eventFilter(QObject* watched, QEvent* event) {
  if (!textWindowRunning_) return false;
  if (event->type() == QEvent::Quit && watched == QCoreApplication::instance()) {
    // The loop ends first; the quit comes again to the loop beneath.
    quitAsked_ = true;
    return false;
  }
  const bool swallowed = TextWindowFilter(watched, event);
  if (swallowed && IsKeyEvent(event->type()))
    if (auto* keys = dynamic_cast<QtKeyState*>(&Keys())) keys->Track(event);
  return swallowed;
}

bool TDialogRunner::DialogMessageFilter(QObject* watched, QEvent* event, bool& handled) {
  handled = false;
  if (!IsWithin(watched, currentDialog_)) return false;
  const QEvent::Type type = event->type();
  if ((type == QEvent::KeyPress || type == QEvent::KeyRelease) && toolWindow_) {
    // A key its target ignored goes on to the parents: answered once.
    auto* target = static_cast<QWidget*>(watched);
    if (event == lastKey_ && type == lastKeyType_ && lastKeyTarget_ &&
        target != lastKeyTarget_ && target->isAncestorOf(lastKeyTarget_)) {
      handled = lastKeyHandled_;
      return true;
    }
    lastKey_ = event;
    lastKeyType_ = type;
    lastKeyTarget_ = target;
    lastKeyHandled_ = false;
    const auto& key = static_cast<const QKeyEvent&>(*event);
    if (key.modifiers() & Qt::AltModifier) {
      handled = lastKeyHandled_ = toolWindow_->AltKey(key);
      if (handled) return true;
    }
  }
  if (type == QEvent::Close && watched == currentDialog_ && toolWindow_) {
    // The close box ends the loop with cancel; the loop hides the window.
    toolWindow_->SetModalResult(mrCancel);
    event->ignore();
    handled = true;
    return true;
  }
  if (type == QEvent::KeyPress) {
    const auto& key = static_cast<const QKeyEvent&>(*event);
    // A key goes to the focused widget: the one watched.
    auto* focus = static_cast<QWidget*>(watched);
    if ((key.modifiers() & Qt::ControlModifier) && IsEdit(focus)) {
      RunEditCommand(focus, key.key());
      handled = lastKeyHandled_ = true;
    }
  }
  return true;
}

bool TDialogRunner::TextWindowFilter(QObject* watched, QEvent* event) {
  // Events for the windows' surfaces reach the widgets again; those count.
  if (!watched->isWidgetType()) return false;
  // A dialog opened over the tool window takes its own input.
  for (const QPointer<QWidget>& dialog : nested_)
    if (IsWithin(watched, dialog)) return false;
  // So does an open drop-down list of the tool window: a click or Enter
  // there chooses the entry.
  if (IsInPopupOf(watched, currentDialog_)) return false;
  bool handled = false;
  if (DialogMessageFilter(watched, event, handled)) return handled;
  if (toolWindow_ && toolWindow_->HandlesInputItself()) return false;
  const QEvent::Type type = event->type();
  if (!IsUserInput(type)) return false;  // timers, painting, queued calls
  if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) {
    pressesTaken_ |= static_cast<QMouseEvent*>(event)->button();
  } else if (type == QEvent::MouseButtonRelease) {
    // The release of a press made before the loop began (the one that
    // opened the tool window, when the button comes up only once the
    // window shows) goes where that press went, which waits for it; the
    // releases of the presses the loop kept are kept too.
    const Qt::MouseButton button = static_cast<QMouseEvent*>(event)->button();
    if (!(pressesTaken_ & button)) return false;
    pressesTaken_ &= ~Qt::MouseButtons(button);
    return true;
  }
  if (type == QEvent::MouseButtonPress && toolWindow_) {
    auto* mouse = static_cast<QMouseEvent*>(event);
    QWidget* canvas = toolWindow_->CanvasWindow();
    if (mouse->button() == Qt::LeftButton && canvas && IsWithin(watched, canvas)) {
      const QPoint at = canvas->mapFromGlobal(mouse->globalPosition().toPoint());
      PostToDialog(toolWindow_->CanvasPointOf(at));
      // The window manager makes the clicked window the active one: the
      // tool window takes the keys back once it has.
      QTimer::singleShot(0, currentDialog_, [dialog = QPointer<QWidget>(currentDialog_)] {
        if (dialog && dialog->isVisible()) dialog->activateWindow();
      });
    }
  } else if (type == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Tab) {
      if (keyPreDispatch) keyPreDispatch(*key);
    } else {
      ForwardKeyToToolWindow(*key);
    }
  }
  if (type == QEvent::ShortcutOverride) event->accept();
  return true;
}

void TDialogRunner::ForwardKeyToToolWindow(const QKeyEvent& key) {
  // A key pressed while another window of the program is the active one
  // (after a click on the canvas): the window the person types into is the
  // tool window, which takes it as if it had been active, and is made the
  // active one again.
  QWidget* dialog = currentDialog_;
  if (!dialog || !dialog->isVisible()) return;
  dialog->activateWindow();
  QWidget* target = dialog->focusWidget() ? dialog->focusWidget() : dialog;
  QKeyEvent copy(key.type(), key.key(), key.modifiers(), key.nativeScanCode(), key.nativeVirtualKey(),
                 key.nativeModifiers(), key.text(), key.isAutoRepeat(), key.count());
  QCoreApplication::sendEvent(target, &copy);
}

}  // namespace kp
