// The document window's part of the view tools (their rules are
// model/tools/view_tool's TViewTool and TViewInput): the loupe, the zoom
// step at a point, what the view families ask of the window, and the view
// operations the tools reuse (scrolling by a delta, the view rotation and
// its reset).
#include <QScrollBar>

#include "app/draw_window.h"
#include "app/draw_window_tool_host.h"
#include "app/main_form.h"
#include "platform/desktop.h"
#include "document/layer.h"
#include "document/paper_state.h"
#include "paint/stroke.h"
#include "raster/app_profile.h"
#include "raster/desktop.h"
#include "raster/host.h"
#include "raster/ttc.h"
#include "widgets/document_links.h"
#include "widgets/grabber.h"
#include "model/canvas_input.h"
#include "model/tool_model.h"
#include "model/tools/tool_set.h"
#include "model/tools/view_tool.h"
#include "model/view_geometry.h"

namespace kp {

// ---- shared handlers ----------------------------------------------------------------------

std::optional<uint32_t> TDrawWindow::ColorAtPoint(const QPoint& point, int32_t shift) const {
  if (!paper_) return std::nullopt;
  return PickableColourAt(TPaperState::Of(*paper_),
                          ToCanvas(float(point.x()), float(point.y()), false), shift);
}

// ---- zoom ---------------------------------------------------------------------------------

void TDrawWindow::ZoomStepAt(const QPoint& client, bool in) {
  // The step is dropped without a document or while the state is not idle.
  if (!paper_ || !state_.IsIdle()) return;
  const TPaperView& view = viewport_.PaperView();
  const float zoom = view.ZoomRatio();
  // The clicked point is turned into canvas coordinates with the zoom, origin and scroll in force
  // before the step, since the zoom below changes what lies under that client point.
  const int32_t x = ZoomStepCanvasCoordinate(client.x(), zoom, view.ViewOriginX,
                                             float(view.ScrollX));
  const int32_t y = ZoomStepCanvasCoordinate(client.y(), zoom, view.ViewOriginY,
                                             float(view.ScrollY));
  IKeyState& keys = Keys();
  // Alt asks for the window to be sized along with the zoom, except while Space is down too.
  const bool sizeWindow = (keys.ModifierState() & kModAlt) != 0 && !keys.IsKeyDown(vk::Space);
  if (in && view.CanZoomIn())
    viewport_.ZoomIn(sizeWindow, x, y);
  else if (!in && view.CanZoomOut())
    viewport_.ZoomOut(sizeWindow, x, y);
}

// ---- the view families' host ----------------------------------------------------------------

bool TDrawWindowToolHost::IsEventBusy() const { return w_.IsEventBusy(); }
void TDrawWindowToolHost::SetPickedColour(bool secondary, uint32_t argb) {
  if (secondary)
    DocumentToolWindow().SetSecondaryColor(argb);
  else
    DocumentToolWindow().SetPrimaryColor(argb);
}
bool TDrawWindowToolHost::RightButtonPicks() const { return w_.Profile().useRBtnColPicker; }
void TDrawWindowToolHost::ZoomStepAt(TPoint client, bool in) {
  w_.ZoomStepAt(QPoint(client.x, client.y), in);
}
bool TDrawWindowToolHost::LoupeShown() const { return DocumentToolWindow().LoupeShown(); }
bool TDrawWindowToolHost::CapsLockOn() const { return Keys().IsKeyDown(kVkCapsLock); }
void TDrawWindowToolHost::UpdateLoupe(int32_t x, int32_t y, bool hold) {
  DocumentToolWindow().UpdateLoupe(x, y, hold);
}

// ---- the view tools' operations on the view --------------------------------------------

void TDrawWindowToolHost::TurnViewBack(float radians) {
  if (!w_.HasPaper()) return;
  TDocumentViewport& viewport = w_.Viewport();
  // A nonzero angle is set directly. Exactly zero takes the reset, which also puts the scroll bars
  // back in place; the refresh below serves both paths, as the reset does not refresh the view
  // itself.
  if (radians != 0.0f) {
    viewport.PaperView().SetViewRotation(radians);
    viewport.SetupScrollBars();
  } else {
    w_.ResetViewRotation();
  }
  viewport.RefreshView(viewport.NeedsViewRebuild());
  DocumentToolWindow().SetDisplayRotation(viewport.PaperView().ViewAngle);
}

void TDrawWindowToolHost::ScrollBy(int32_t dx, int32_t dy) {
  if (!w_.HasPaper()) return;
  w_.ScrollViewBy(dx, dy);
  input_.flags |= inputflag::Moved;
}

// ---- the view's operations ------------------------------------------------------------------

void TDrawWindow::ScrollToCanvasPoint(int32_t x, int32_t y) {
  if (!paper_) return;
  TPaperView& view = viewport_.PaperView();
  // A turned view has no scroll bars, so its rotation centre is moved to the point instead.
  if (view.IsRotated()) {
    view.SetRotationCenter(float(x), float(y));
  } else {
    const TRatio zoom = viewport_.Zoom();
    {
      // Both bars are set silently and then applied by one ScrollToBars, so the view does not
      // scroll in two steps.
      const QSignalBlocker blockH(hBar_), blockV(vBar_);
      hBar_->setValue(ZoomScrollPosition(x, viewport_.ClientWidth(), zoom, viewport_.MarginX()));
      vBar_->setValue(ZoomScrollPosition(y, viewport_.ClientHeight(), zoom, viewport_.MarginY()));
    }
    viewport_.ScrollToBars();
  }
  viewport_.RefreshView(viewport_.NeedsViewRebuild());
  Input().flags |= inputflag::Moved;
}

void TDrawWindow::ScrollViewBy(int32_t dx, int32_t dy) {
  if (!paper_) return;
  TPaperView& view = viewport_.PaperView();
  // The delta is subtracted so that the canvas follows the movement: with the bar at 100, a dx of
  // 10 asks for 90 and the picture shifts right. A turned view moves its rotation centre instead.
  if (!view.IsRotated())
    viewport_.ScrollTo(hBar_->value() - dx, vBar_->value() - dy);
  else
    view.MoveRotationCenter(float(dx), float(dy));
  viewport_.RefreshView(viewport_.NeedsViewRebuild());
  int32_t cx = 0, cy = 0;
  view.ViewCenter(viewport_.ClientWidth(), viewport_.ClientHeight(), cx, cy);
  DocumentToolWindow().SetViewCentre(cx, cy);
}

void TDrawWindow::SetViewRotation(bool keepCentre, float degrees) {
  if (!paper_) return;
  TPaperView& view = viewport_.PaperView();
  // The comparison is exact: 0 and 360 both mean the straight view, while 359.5 is still a turn.
  if (degrees != 0.0f && degrees != 360.0f) {
    // Recorded only when leaving the straight view: going from 0 to 30 and then to 45 degrees
    // keeps the bars from before the 30, which ResetViewRotation tries first.
    if (view.ViewAngle == 0.0f) straightBars_ = TPoint{hBar_->value(), vBar_->value()};
    // The centre has to be read before the angle changes. A view that is already turned keeps the
    // rotation centre it has.
    if (keepCentre && view.ViewAngle == 0.0f) {
      int32_t cx = 0, cy = 0;
      view.ViewCenter(viewport_.ClientWidth(), viewport_.ClientHeight(), cx, cy);
      view.SetRotationCenter(float(cx), float(cy));
      DocumentToolWindow().SetViewCentre(cx, cy);
    }
    view.SetViewAngleDegrees(degrees);
    viewport_.SetupScrollBars();  // a turned view has none
    viewport_.RefreshView(true);
  } else {
    // The reset returns at once when the view is not turned, so the refresh, title and angle
    // display below are done here in either case.
    ResetViewRotation();
    viewport_.RefreshView(viewport_.NeedsViewRebuild());
  }
  UpdateTitle(false);
  DocumentToolWindow().SetDisplayRotation(view.ViewAngle);
}

void TDrawWindow::ResetViewRotation() {
  if (!paper_ || !viewport_.PaperView().IsRotated()) return;
  TPaperView& view = viewport_.PaperView();
  int32_t cx = 0, cy = 0;
  // Read while the view is still turned; this whole canvas point is what the straight view has to
  // show at its centre again.
  view.ViewCenter(viewport_.ClientWidth(), viewport_.ClientHeight(), cx, cy);
  view.SetViewRotation(0.0f);
  view.SetRotationCenter(float(cx), float(cy));
  // The bars need their ranges back before they are placed, because setValue clamps to the range
  // in force.
  viewport_.SetupScrollBars();
  const auto placeBars = [this](TPoint at) {
    const QSignalBlocker blockH(hBar_), blockV(vBar_);
    hBar_->setValue(at.x);
    vBar_->setValue(at.y);
    viewport_.ScrollToBars();
  };
  // The bars as they stood before the turn, when they keep the point at the
  // centre (nothing moved meanwhile): the canvas stands where it stood, to
  // the pixel, which placing the bars by the whole point alone misses by
  // one at some zooms. Otherwise they are placed by the point.
  bool restored = false;
  if (straightBars_) {
    placeBars(*straightBars_);
    int32_t x = 0, y = 0;
    view.ViewCenter(viewport_.ClientWidth(), viewport_.ClientHeight(), x, y);
    // The recorded position is tried out and then checked. If the centre was 400, 300 at the turn
    // and was moved to 450, 300 since, the old bars show 400 again, the test fails and the
    // computed position replaces them.
    restored = x == cx && y == cy;
    // The record serves one reset, whether it matched or not; a later reset without a new record
    // goes straight to the computed position.
    straightBars_.reset();
  }
  if (!restored) {
    const TRatio zoom = viewport_.Zoom();
    placeBars({KeepCentreScrollPosition(cx, viewport_.ClientWidth(), zoom, viewport_.MarginX()),
               KeepCentreScrollPosition(cy, viewport_.ClientHeight(), zoom, viewport_.MarginY())});
  }
  DocumentToolWindow().SetDisplayRotation(0.0f);
  UpdateTitle(false);
}

}  // namespace kp
