/*
 * Turns Qt's tablet events into messages for the router and carries out what the router asks on
 * the active document. An application-wide event filter catches the events; pen packets count only
 * over a document window while the tablet is open. The router calls back through the
 * ITabletRouteTarget methods, which look up the active document afresh on each call and do
 * nothing, or answer false, when there is none. Losing the activation or starting a scan closes
 * the tablet and resets the router.
 */
#include "app/tablet_input.h"

#include <QApplication>
#include <QGuiApplication>
#include <QInputDevice>
#include <QPointer>
#include <QTabletEvent>
#include <QTimer>
#include <cmath>

#include "app/draw_window.h"
#include "app/main_form.h"
#include "app/tool_form.h"
#include "raster/app_profile.h"
#include "widgets/document_links.h"
#include "model/tool_model.h"

namespace kp {

namespace {

// The frame whose tablet the document windows ask.
QPointer<TTabletInput> liveTablet;

bool StylusInInputDevices() {
  for (const QInputDevice* device : QInputDevice::devices())
    if (device->type() == QInputDevice::DeviceType::Stylus || device->type() == QInputDevice::DeviceType::Airbrush)
      return true;
  return false;
}

// Rounds down rather than towards zero, so -0.5 lands on pixel -1 and not on 0. The clamp to a
// billion either way keeps the cast within 32 bits.
int32_t CursorPixel(qreal v) {
  if (!std::isfinite(v)) return 0;
  return static_cast<int32_t>(std::floor(std::clamp(v, qreal(-1e9), qreal(1e9))));
}

}  // namespace

TTabletInput::TTabletInput(TMainForm& frame) : QObject(&frame), frame_(frame) {
  setObjectName(QStringLiteral("kpTabletInput"));
  stylusKnown = StylusInInputDevices;
  // Installed on the application, the filter sees the events of all its objects, including
  // proximity, which is not sent to a document window.
  qApp->installEventFilter(this);
  connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
    if (state == Qt::ApplicationActive)
      Resume();
    else
      Suspend();
  });
  liveTablet = this;
}

TTabletInput::~TTabletInput() {
  if (qApp) qApp->removeEventFilter(this);
}

// Finds the tablet by the object name set in the constructor, among the frame's direct children
// only; the name must stay the same in both places.
TTabletInput* TTabletInput::Of(const TMainForm& frame) {
  return frame.findChild<TTabletInput*>(QStringLiteral("kpTabletInput"), Qt::FindDirectChildrenOnly);
}

bool TTabletInput::Loaded() const { return !frame_.Profile().ignoreTablet && stylusKnown && stylusKnown(); }

void TTabletInput::Suspend() {
  // The router is reset with the flag, so no stroke or proximity state from before the pause is
  // carried into the next packets.
  open_ = false;
  router_.Reset();
}

void TTabletInput::Resume() {
  // Activation during a scan also comes here, and the scan flag keeps the tablet closed then.
  if (scanSuspended_ || !Loaded()) return;
  open_ = true;
}

void TTabletInput::SetScanSuspended(bool suspended) {
  if (suspended) {
    Suspend();
    scanSuspended_ = true;
  } else {
    // The flag must be cleared before Resume, which returns at once while it is set.
    scanSuspended_ = false;
    Resume();
  }
}

bool TTabletInput::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (type == QEvent::TabletEnterProximity || type == QEvent::TabletLeaveProximity) {
    if (IsOpen()) {
      TTabletMessage message;
      message.kind = type == QEvent::TabletEnterProximity ? TTabletMessage::EnterProximity
                                                          : TTabletMessage::LeaveProximity;
      router_.Route(message, frame_.Profile().DrawToolMode, *this);
    }
    // Proximity is only observed; returning false lets the event go on to its receiver.
    return false;
  }
  if (type != QEvent::TabletPress && type != QEvent::TabletMove && type != QEvent::TabletRelease) return false;
  auto* window = qobject_cast<TDrawWindow*>(watched);
  // Packets for other objects, or while the tablet is closed, pass through unhandled, so Qt can
  // still turn them into mouse input.
  if (!window || !IsOpen()) return false;
  return RouteTabletEvent(*window, static_cast<QTabletEvent&>(*event));
}

bool TTabletInput::RouteTabletEvent(TDrawWindow& window, QTabletEvent& event) {
  TTabletMessage message;
  const QPointF global = event.globalPosition();
  message.x = static_cast<float>(global.x());
  message.y = static_cast<float>(global.y());
  message.cursorX = CursorPixel(global.x());
  message.cursorY = CursorPixel(global.y());
  // A release is routed with pressure 0 whatever the event reports, and a value that is not finite
  // also becomes 0.
  const qreal pressure = event.type() == QEvent::TabletRelease ? 0 : event.pressure();
  message.pressure = std::isfinite(pressure) ? static_cast<float>(std::clamp(pressure, qreal(0), qreal(1))) : 0.0f;
  message.eraser = event.pointerType() == QPointingDevice::PointerType::Eraser;
  // Both conditions are needed: while the pen is held down, packets can keep coming to the window
  // after the pen has left its rectangle.
  message.onActiveDocument = &window == Active() && window.rect().contains(event.position().toPoint());
  router_.Route(message, frame_.Profile().DrawToolMode, *this);
  event.accept();
  return true;
}

// Null when no document is active or the active one is not a TDrawWindow, so callers must check
// it.
TDrawWindow* TTabletInput::Active() const { return qobject_cast<TDrawWindow*>(frame_.ActiveDocument()); }

bool TTabletInput::HasActiveDocument() const { return Active() != nullptr; }
bool TTabletInput::ActiveDocumentBusy() const {
  const TDrawWindow* w = Active();
  return w && w->IsEventBusy();
}
bool TTabletInput::ActiveDocumentPlaying() const {
  const TDrawWindow* w = Active();
  return w && w->State().IsPlaying();
}
bool TTabletInput::ActiveDocumentDragging() const {
  const TDrawWindow* w = Active();
  return w && w->State().IsDragging();
}
bool TTabletInput::ActiveDocumentInSizeMove() const {
  const TDrawWindow* w = Active();
  return w && w->State().InSizeMove();
}
bool TTabletInput::FreehandMode() const { return DocumentToolWindow().DrawingMode() == kModeFreehandStroke; }

void TTabletInput::SwitchToolSet(int32_t set) {
  if (auto* tools = dynamic_cast<TToolForm*>(&DocumentToolWindow())) tools->Model().SwitchToolSet(set);
}

void TTabletInput::StrokePoint(float x, float y, float pressure) {
  TDrawWindow* w = Active();
  if (!w) return;
  // Without a current stroke the point is dropped; this method does not begin one.
  if (TStroke* stroke = w->CurrentStroke()) w->StrokePointInput(*stroke, true, x, y, pressure);
}

void TTabletInput::EndStroke(float x, float y) {
  TDrawWindow* w = Active();
  if (!w) return;
  if (TStroke* stroke = w->CurrentStroke()) w->EndStrokeInput(*stroke, true, x, y);
}

void TTabletInput::SetAutoScroll(bool on) {
  if (TDrawWindow* w = Active()) w->SetAutoScroll(on);
}

// liveTablet is a QPointer that turns null when the tablet is destroyed with its frame, so this
// then answers false.
bool TabletPenInProximity() { return liveTablet && liveTablet->PenInProximity(); }

}  // namespace kp
