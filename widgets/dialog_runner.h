// How the main window runs the program's dialogs: every modal dialog, one at
// a time, and the text tool's window, modeless in a loop of its own while the
// rest of the program takes no input.
//
// TDialogRunner is the kit's IModalRunner for the whole program: one of the
// main window's own dialogs (RunModalDialog) asked for while another one or
// the text window runs gets mrCancel at once, nothing shown; any other
// dialog (RunModal: the colour picker of a dialog's colour cell, a file
// dialog, a preset editor) opens over whatever runs. The dialog itself is
// shown by the runner beneath (exec by default; tests and batch runs give
// the scripted one).
//
// RunToolDialog shows a tool window (the text window) on top and runs a
// nested event loop until the window has a modal result. Meanwhile an
// application filter keeps input away from every other window but the
// tool window's own popups (its drop-down lists): clicks
// elsewhere are swallowed (with their releases; the release of a press made
// before the loop began reaches that press's widget), a left click on the
// canvas window the tool draws into becomes a canvas point for it, Tab goes
// to the main window's key routing, and any other key pressed while another
// window is the active one (a click on the canvas makes the main window
// active) goes to the tool window, which is made the active one again. Only input is kept away:
// timers, painting and queued calls go on, so playback and the panels keep
// running.
#pragma once

#include <QEvent>
#include <QObject>
#include <QPointer>
#include <functional>
#include <vector>

#include "raster/geometry.h"
#include "widgets/base_form.h"

class QKeyEvent;
class QWidget;

namespace kp {

// Input a person gives (mouse, keys, tablet, touch, drags): what a loop
// that owns the input keeps from the rest of the program.
bool IsUserInput(QEvent::Type type);

// The tool window's side of RunToolDialog (the text window implements it).
class IToolDialogWindow {
 public:
  virtual ~IToolDialogWindow() = default;
  // The window shown.
  virtual QWidget& DialogWidget() = 0;
  // The loop begins (the window is shown) and ends (before it is hidden).
  virtual void ToolDialogBegin() {}
  virtual void ToolDialogEnd() {}
  // A left click on the canvas window, as a canvas point (the layer's offset
  // added by CanvasPointOf).
  virtual void CanvasClicked(TPoint canvasPoint) {}
  // A key pressed or released with Alt held in the window; true handles it.
  virtual bool AltKey(const QKeyEvent& key) { return false; }
  // The window takes all input itself: nothing is swallowed for it.
  virtual bool HandlesInputItself() const { return false; }
  // The document window the tool draws into (null: none), and the canvas
  // point of a point in it.
  virtual QWidget* CanvasWindow() { return nullptr; }
  virtual TPoint CanvasPointOf(QPoint windowPoint) { return {windowPoint.x(), windowPoint.y()}; }

  // 0 while the window runs; the loop ends when it is set.
  int ModalResult() const { return modalResult_; }
  void SetModalResult(int result) { modalResult_ = result; }

 private:
  int modalResult_ = 0;
};

class TDialogRunner final : public QObject, public IModalRunner {
  Q_OBJECT

 public:
  // inner shows the dialogs (nullptr: exec); frame is repainted after each.
  explicit TDialogRunner(IModalRunner* inner = nullptr, QWidget* frame = nullptr);
  ~TDialogRunner() override;

  // IModalRunner. RunModalDialog: mrCancel at once while another one or the
  // tool window runs; else the dialog becomes the current dialog while it
  // runs, and the frame is repainted after it. RunModal: shown at once, over
  // whatever runs (the tool window's loop leaves its input alone).
  int RunModal(QDialog& dialog) override;
  int RunModalDialog(QDialog& dialog) override;

  // Runs the tool window until it has a modal result (mrCancel when the
  // program quits meanwhile) and returns it. While a tool window or a
  // modal dialog runs, another call shows nothing and returns mrCancel.
  int RunToolDialog(IToolDialogWindow& window);
  // Hands a canvas point to the running tool window; false when none runs.
  bool PostToDialog(TPoint canvasPoint);

  bool ModalDialogRunning() const { return modalDialogRunning_; }
  bool TextWindowRunning() const { return textWindowRunning_; }
  // The dialog or tool window now shown, else null.
  QWidget* CurrentDialog() const { return currentDialog_; }

  // The main window's key routing, for Tab while the tool window runs.
  std::function<void(QKeyEvent&)> keyPreDispatch;

  // The filter of the tool window's loop over one event: true swallows it.
  bool TextWindowFilter(QObject* watched, QEvent* event);
  // A key pressed in another window while the tool window runs goes to the
  // tool window's focused control (Tab aside, which goes to the main
  // window's key routing).
  void ForwardKeyToToolWindow(const QKeyEvent& key);
  // The part of it for events of the tool window itself: true when it
  // claims the event, handled then says whether it is swallowed.
  bool DialogMessageFilter(QObject* watched, QEvent* event, bool& handled);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void EndToolDialog();

  IModalRunner* inner_;
  QPointer<QWidget> frame_;
  bool modalDialogRunning_ = false;
  bool textWindowRunning_ = false;
  bool quitAsked_ = false;
  // The buttons whose press the tool window's loop kept from its target.
  Qt::MouseButtons pressesTaken_;
  QPointer<QWidget> currentDialog_;
  // The dialogs RunModal shows now, innermost last.
  std::vector<QPointer<QWidget>> nested_;
  IToolDialogWindow* toolWindow_ = nullptr;
  // The last key event of the tool window, to answer its propagation alike.
  const QEvent* lastKey_ = nullptr;
  int lastKeyType_ = 0;
  QPointer<QWidget> lastKeyTarget_;
  bool lastKeyHandled_ = false;
};

}  // namespace kp
