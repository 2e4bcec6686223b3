/*
 * Handles each message in a fixed order: proximity is updated, then a return to the pen set is
 * tried, then a packet becomes stroke input. A postponed return has no timer and is retried only
 * when a later message arrives.
 */
#include "model/tablet_routing.h"

namespace kp {

void TTabletRouter::Route(const TTabletMessage& m, bool exactPoints, ITabletRouteTarget& t) {
  if (m.kind == TTabletMessage::EnterProximity) inProximity_ = true;
  if (m.kind == TTabletMessage::LeaveProximity) inProximity_ = false;
  if (eraserActive_) {
    // Out of proximity the return is tried on each message; back in proximity, only if one is
    // still pending.
    if (!inProximity_)
      SwitchBackToPenSet(t);
    else if (switchPending_ && t.HasActiveDocument() && !t.ActiveDocumentBusy())
      SwitchBackToPenSet(t);
  }
  if (m.kind != TTabletMessage::Packet || !t.HasActiveDocument() || t.ActiveDocumentInSizeMove()) return;
  const float x = exactPoints ? m.x : static_cast<float>(m.cursorX);
  const float y = exactPoints ? m.y : static_cast<float>(m.cursorY);
  // Written as a negation so that a NaN pressure also counts as lifted. The stroke ends before the
  // eraser set is switched in.
  if (!(m.pressure > 0)) {
    if (t.FreehandMode()) t.EndStroke(x, y);
    if (m.eraser) SwitchToEraserSet(t);
    t.SetAutoScroll(false);
  } else if (IsPointOnDocument(m, t)) {
    // Pressure is capped at full, so 1.2 is passed on as 1.
    t.StrokePoint(x, y, m.pressure > 1 ? 1.0f : m.pressure);
    t.SetAutoScroll(true);
  }
}

bool TTabletRouter::IsPointOnDocument(const TTabletMessage& m, const ITabletRouteTarget& t) const {
  return t.FreehandMode() && !t.ActiveDocumentDragging() && m.onActiveDocument;
}

bool TTabletRouter::SwitchToEraserSet(ITabletRouteTarget& t) {
  if (!t.HasActiveDocument() || t.ActiveDocumentPlaying() || eraserActive_) return false;
  eraserActive_ = true;
  switchPending_ = false;
  t.SwitchToolSet(1);
  return true;
}

bool TTabletRouter::SwitchBackToPenSet(ITabletRouteTarget& t) {
  if (t.HasActiveDocument() && t.ActiveDocumentBusy()) {
    switchPending_ = true;
    return false;
  }
  t.SwitchToolSet(0);
  eraserActive_ = switchPending_ = false;
  return true;
}

}  // namespace kp
