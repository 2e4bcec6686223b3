// A pen tablet's messages routed into the document windows without a window
// system: the pen's pressure packets become stroke points of the active
// document (or the stroke's end when the pen lifts), the eraser end switches
// the tool window to its second tool set and leaving proximity switches it
// back, postponed while the document is busy.
#pragma once

#include <cstdint>

namespace kp {

// What the routing reaches: the active document window and the tool window.
class ITabletRouteTarget {
 public:
  virtual ~ITabletRouteTarget() = default;
  virtual bool HasActiveDocument() const = 0;
  // The active document is busy (a stroke or an event in progress).
  virtual bool ActiveDocumentBusy() const = 0;
  virtual bool ActiveDocumentPlaying() const = 0;
  // The active document is in a drag of its own (the keyboard move mode):
  // no tablet stroke starts or goes on.
  virtual bool ActiveDocumentDragging() const = 0;
  // The user moves or sizes the active document window.
  virtual bool ActiveDocumentInSizeMove() const = 0;
  // The tool window's drawing mode is the freehand stroke.
  virtual bool FreehandMode() const = 0;
  // The tool window makes tool set 0 (pen tip) or 1 (eraser end) current.
  virtual void SwitchToolSet(int32_t set) = 0;
  // Stroke input of the active document at a screen point.
  virtual void StrokePoint(float x, float y, float pressure) = 0;
  virtual void EndStroke(float x, float y) = 0;
  virtual void SetAutoScroll(bool on) = 0;
};

// One message of the tablet.
struct TTabletMessage {
  enum TKind : uint8_t { Packet, EnterProximity, LeaveProximity };
  TKind kind = Packet;
  // The pen's screen point: exact, and the cursor's whole pixel.
  float x = 0, y = 0;
  int32_t cursorX = 0, cursorY = 0;
  float pressure = 0;  // 0..1
  bool eraser = false;  // the pen's eraser end
  // The packet reached the active document's canvas inside its client area.
  bool onActiveDocument = false;
};

class TTabletRouter {
 public:
  bool InProximity() const { return inProximity_; }
  bool EraserActive() const { return eraserActive_; }
  bool SwitchPending() const { return switchPending_; }

  // Routes one message; the tablet's coordinate mode (DrawToolMode) takes
  // the exact point, otherwise the cursor's pixel.
  void Route(const TTabletMessage& message, bool exactPoints, ITabletRouteTarget& target);
  // The point lies on the active document, which draws freehand and runs
  // no drag of its own.
  bool IsPointOnDocument(const TTabletMessage& message, const ITabletRouteTarget& target) const;
  // False without an active document, while it plays or when the eraser set
  // is current already.
  bool SwitchToEraserSet(ITabletRouteTarget& target);
  // Postponed (pending, false) while the active document is busy.
  bool SwitchBackToPenSet(ITabletRouteTarget& target);
  // The pen is gone (the tablet was closed): nothing in proximity.
  void Reset() { inProximity_ = false; }

 private:
  bool inProximity_ = false;
  bool eraserActive_ = false, switchPending_ = false;
};

}  // namespace kp
