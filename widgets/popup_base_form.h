// The base of the drop-down panels: a frameless top-most window that closes
// itself like a menu. While it is shown its handler is on the capture stack:
// a click outside it (which still reaches its target), Tab, Enter, Space or
// Esc (which still reach the focused control), the application turning
// inactive, and, for a popup opened by a press, the release of that press
// after it was held for a second, close it. Menu shortcuts do nothing while
// it is open; while a modal dialog is up it leaves every input alone.
//
// The window is a tool window, not a Qt popup (which eats or replays the
// outside click depending on the platform), with a one-pixel frame of its
// own.
//
// However it goes, it gives the input back: hidden or closed by the window
// system, or with the window it was opened from hidden, it closes as by a
// click outside (accepted); a modal dialog opened over it leaves it open
// but takes back what a press held (the dialog gets that press's release).
#pragma once

#include <QRect>
#include <QPointer>
#include <functional>
#include <vector>

#include "widgets/base_form.h"
#include "widgets/capture_stack.h"
#include "kit/popup_place.h"

namespace kp {

// The monitors of the screen, with their work areas.
std::vector<TMonitorArea> ScreenMonitors();

class TPopupBaseForm : public TBaseForm, public ICaptureHandler {
  Q_OBJECT

 public:
  // How it closed: 0 open or closed by the owner, 1 accepted, 2 cancelled.
  enum : int32_t { crNone = 0, crAccepted = 1, crCancelled = 2 };

  explicit TPopupBaseForm(QWidget* owner = nullptr);
  ~TPopupBaseForm() override;

  // Opens at (x, y) on the screen with the current size, kept inside the
  // work area of the monitor under the mouse and, with avoid, off that
  // rectangle where it fits (it opens left of it when nothing fits).
  // Nothing while shown.
  virtual void Popup(int x, int y, const QRect* avoid = nullptr);
  // Gives the input back, hides and fires OnClose.
  virtual void ClosePopup();

  // The widget the popup was opened from (by default its parent): the popup
  // closes when that widget's window hides.
  void SetOpener(QWidget* opener) { opener_ = opener; }

  // Set by the owner before Popup when a mouse press opens the popup.
  void SetPressOpen(bool pressOpen) { hold_.SetPressOpen(pressOpen); }
  bool PressOpen() const { return hold_.PressOpen(); }
  bool PressRecorded() const { return hold_.PressRecorded(); }
  int32_t CloseResult() const { return closeResult_; }
  bool Shown() const { return shown_; }
  bool ModalActive() const { return modalActive_; }

  std::function<void(TPopupBaseForm&)> OnPopup;
  // An owner that frees the popup here uses deleteLater.
  std::function<void(TPopupBaseForm&)> OnClose;

  // Held while the popup runs something that may outlast it: its menu, an
  // editor opened on its list. The popup may close meanwhile, but a
  // deleteLater waits until the last hold is let go (a modal dialog's own
  // loop would otherwise free the popup and its list under the caller).
  class TKeepAlive {
   public:
    explicit TKeepAlive(TPopupBaseForm* form);
    ~TKeepAlive();
    TKeepAlive(const TKeepAlive&) = delete;
    TKeepAlive& operator=(const TKeepAlive&) = delete;

   private:
    QPointer<TPopupBaseForm> form_;
  };

  // The capture hooks.
  bool CaptureMessage(const TCaptureMessage& message) override;
  bool CaptureShortCut(const QKeyEvent& key) override;
  void CaptureDeactivate() override;

 protected:
  // Descendants restore and store their size and display mode here.
  virtual void LoadPopupLayout() {}
  virtual void SavePopupLayout() {}
  virtual void DoPopup();
  virtual void DoClose();
  // What a press holds goes back (a grab, a drag): a modal dialog came
  // over the popup, or it closes.
  virtual void ReleasePress() {}

  void Close(int32_t result);
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  // Esc belongs to the capture handler, not to the dialog's reject.
  void keyPressEvent(QKeyEvent* event) override;

 private:
  bool modalActive_ = false;
  bool shown_ = false;
  int32_t closeResult_ = crNone;
  TPressHold hold_;
  QPoint pressPos_;
  int32_t keepAlive_ = 0;
  bool deletePending_ = false;
  QPointer<QWidget> opener_;
  // The window of the opener watched while shown.
  QPointer<QWidget> openerWindow_;
  // The modal dialog up when it opened (one opened from a dialog is
  // blocked by it from the start).
  QPointer<QWidget> modalAtOpening_;
  void WatchOpener(bool on);
};

}  // namespace kp
