#include "widgets/popup_base_form.h"

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>

#include "raster/host.h"

namespace kp {
namespace {

TRectLTRB Ltrb(const QRect& r) {
  return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

}  // namespace

std::vector<TMonitorArea> ScreenMonitors() {
  std::vector<TMonitorArea> monitors;
  for (QScreen* s : QGuiApplication::screens())
    monitors.push_back({Ltrb(s->geometry()), Ltrb(s->availableGeometry())});
  return monitors;
}

TPopupBaseForm::TPopupBaseForm(QWidget* owner)
    : TBaseForm(owner, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
  resize(200, 80);
  setContentsMargins(1, 1, 1, 1);
}

TPopupBaseForm::~TPopupBaseForm() {
  // Never leave the handler of a destroyed popup on the stack.
  shown_ = false;
  CaptureStack::Instance().Remove(this);
  WatchOpener(false);
}

void TPopupBaseForm::Popup(int x, int y, const QRect* avoid) {
  if (shown_) return;
  const QPoint mouse = QCursor::pos();
  hold_.Opened(Clock().Milliseconds());
  pressPos_ = mouse;
  modalAtOpening_ = QApplication::activeModalWidget();
  DoPopup();
  shown_ = true;
  closeResult_ = crNone;
  CaptureStack::Instance().Push(this);
  WatchOpener(true);
  LoadPopupLayout();

  TRectLTRB bounds{x, y, x + width(), y + height()};
  const std::vector<TMonitorArea> monitors = ScreenMonitors();
  const TPoint at{mouse.x(), mouse.y()};
  if (avoid) FitRectAvoiding(monitors, bounds, at, Ltrb(*avoid));
  else FitRectToMonitor(monitors, bounds, at);
  move(bounds.l, bounds.t);
  show();
  move(bounds.l, bounds.t);
  closeResult_ = crNone;
}

void TPopupBaseForm::ClosePopup() {
  CaptureStack::Instance().Remove(this);
  WatchOpener(false);
  // Not shown any more before it hides: its hiding is no second close.
  shown_ = false;
  ReleasePress();
  hide();
  DoClose();
}

void TPopupBaseForm::WatchOpener(bool on) {
  if (openerWindow_) openerWindow_->removeEventFilter(this);
  openerWindow_ = nullptr;
  if (!on) return;
  QWidget* opener = opener_ ? opener_.data() : parentWidget();
  if (!opener) return;
  openerWindow_ = opener->window();
  openerWindow_->installEventFilter(this);
}

bool TPopupBaseForm::eventFilter(QObject* watched, QEvent* event) {
  // The window it was opened from went: so does the popup.
  if (shown_ && watched == openerWindow_ && event->type() == QEvent::Hide) Close(crAccepted);
  return TBaseForm::eventFilter(watched, event);
}

void TPopupBaseForm::hideEvent(QHideEvent* event) {
  TBaseForm::hideEvent(event);
  // Hidden by the window system or closed as a window, not by ClosePopup:
  // it closes all the same.
  if (shown_) Close(crAccepted);
}

void TPopupBaseForm::Close(int32_t result) {
  closeResult_ = result;
  ClosePopup();
}

void TPopupBaseForm::DoPopup() {
  if (OnPopup) OnPopup(*this);
}

void TPopupBaseForm::DoClose() {
  if (OnClose) OnClose(*this);
}

bool TPopupBaseForm::CaptureMessage(const TCaptureMessage& m) {
  modalActive_ = IsModalFormShown();
  if (modalActive_) return false;
  switch (m.kind) {
    case TCaptureMessage::Kind::ButtonDown:
      if ((m.button == Qt::LeftButton || m.button == Qt::RightButton) &&
          !frameGeometry().contains(m.globalPos))
        Close(crAccepted);
      break;
    case TCaptureMessage::Kind::ButtonUp:
      if (m.button == Qt::LeftButton && !m.nonClient && hold_.Released(Clock().Milliseconds()))
        Close(crAccepted);
      break;
    case TCaptureMessage::Kind::KeyDown:
      switch (m.key) {
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
          Close(crAccepted);
          break;
        case Qt::Key_Escape:
          Close(crCancelled);
          break;
        default:
          break;
      }
      break;
  }
  // Every input still reaches its target.
  return false;
}

bool TPopupBaseForm::CaptureShortCut(const QKeyEvent& key) {
  // Menu accelerators (keys with Ctrl or Alt) do nothing while it is open;
  // plain keys go on to the focused control.
  modalActive_ = IsModalFormShown();
  return !modalActive_ && (key.modifiers() & (Qt::ControlModifier | Qt::AltModifier));
}

void TPopupBaseForm::CaptureDeactivate() {
  modalActive_ = IsModalFormShown();
  if (modalActive_) return;
  Close(crAccepted);
  // The handler below had its deactivation displaced by this one.
  CaptureStack::Instance().Deactivate();
}

TPopupBaseForm::TKeepAlive::TKeepAlive(TPopupBaseForm* form) : form_(form) {
  if (form_) ++form_->keepAlive_;
}

TPopupBaseForm::TKeepAlive::~TKeepAlive() {
  if (!form_) return;
  if (--form_->keepAlive_ == 0 && form_->deletePending_) {
    form_->deletePending_ = false;
    form_->deleteLater();
  }
}

bool TPopupBaseForm::event(QEvent* event) {
  if (event->type() == QEvent::DeferredDelete && keepAlive_ > 0) {
    deletePending_ = true;
    return true;
  }
  if (event->type() == QEvent::WindowBlocked && shown_ &&
      QApplication::activeModalWidget() != modalAtOpening_) {
    // A modal dialog over it: the opening press's release goes to the
    // dialog, and nothing of the popup may hold the mouse meanwhile.
    hold_.SetPressOpen(false);
    ReleasePress();
  }
  return TBaseForm::event(event);
}

void TPopupBaseForm::paintEvent(QPaintEvent* event) {
  TBaseForm::paintEvent(event);
  QPainter painter(this);
  painter.setPen(palette().color(QPalette::Shadow));
  painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void TPopupBaseForm::keyPressEvent(QKeyEvent* event) { event->ignore(); }

}  // namespace kp
