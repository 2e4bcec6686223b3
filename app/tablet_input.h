// The pen tablet on Qt's tablet events: the frame's tablet object. It is
// "loaded" when a stylus is known and the setting ignoreTablet is off, and
// "open" while the program is active and no scan keeps it closed. Pen
// packets that reach a document window's canvas are accepted (Qt then
// makes no mouse events of them) and routed by TTabletRouter
// (model/tablet_routing.h); proximity arrives at the application.
#pragma once

#include <QObject>
#include <functional>

#include "model/tablet_routing.h"

class QTabletEvent;

namespace kp {

class TDrawWindow;
class TMainForm;

class TTabletInput final : public QObject, private ITabletRouteTarget {
 public:
  // Made by the frame, as its child; watches the application's events.
  explicit TTabletInput(TMainForm& frame);
  ~TTabletInput() override;
  // The frame's tablet, or null.
  static TTabletInput* Of(const TMainForm& frame);

  // Whether a stylus is known (the default asks Qt's input devices).
  std::function<bool()> stylusKnown;

  bool Loaded() const;
  bool IsOpen() const { return Loaded() && open_; }
  // The tablet closed (the program lost the activation) and opened again
  // (nothing while a scan keeps it closed or when it is not loaded).
  void Suspend();
  void Resume();
  // A scan keeps the tablet closed: set with the tablet closed, cleared and
  // opened again afterwards.
  void SetScanSuspended(bool suspended);
  bool ScanSuspended() const { return scanSuspended_; }
  bool PenInProximity() const { return IsOpen() && router_.InProximity(); }
  const TTabletRouter& Router() const { return router_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  TDrawWindow* Active() const;
  bool RouteTabletEvent(TDrawWindow& window, QTabletEvent& event);
  // ITabletRouteTarget
  bool HasActiveDocument() const override;
  bool ActiveDocumentBusy() const override;
  bool ActiveDocumentPlaying() const override;
  bool ActiveDocumentDragging() const override;
  bool ActiveDocumentInSizeMove() const override;
  bool FreehandMode() const override;
  void SwitchToolSet(int32_t set) override;
  void StrokePoint(float x, float y, float pressure) override;
  void EndStroke(float x, float y) override;
  void SetAutoScroll(bool on) override;

  TMainForm& frame_;
  TTabletRouter router_;
  bool open_ = true;
  bool scanSuspended_ = false;
};

// The pen of the live frame's tablet is near it: the document windows take
// no stroke input from the mouse meanwhile.
bool TabletPenInProximity();

}  // namespace kp
