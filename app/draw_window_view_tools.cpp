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
  if (!paper_ || !IsIdle()) return;
  const float zoom = PaperView().ZoomRatio();
  const int32_t x = ZoomStepCanvasCoordinate(client.x(), zoom, PaperView().ViewOriginX,
                                             float(PaperView().ScrollX));
  const int32_t y = ZoomStepCanvasCoordinate(client.y(), zoom, PaperView().ViewOriginY,
                                             float(PaperView().ScrollY));
  IKeyState& keys = Keys();
  const bool sizeWindow = (keys.ModifierState() & kModAlt) != 0 && !keys.IsKeyDown(vk::Space);
  if (in && PaperView().CanZoomIn())
    ZoomIn(sizeWindow, x, y);
  else if (!in && PaperView().CanZoomOut())
    ZoomOut(sizeWindow, x, y);
}

// ---- the view families' host ----------------------------------------------------------------

bool TDrawWindowToolHost::IsEventBusy() const { return w_.IsEventBusy(); }
void TDrawWindowToolHost::SetPickedColour(bool secondary, uint32_t argb) {
  if (secondary)
    DocumentToolWindow().SetSecondaryColor(argb);
  else
    DocumentToolWindow().SetPrimaryColor(argb);
}
bool TDrawWindowToolHost::RightButtonPicks() const { return w_.profile_.useRBtnColPicker; }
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
  TDrawWindow& w = w_;
  if (!w.paper_) return;
  if (radians != 0.0f) {
    w.PaperView().SetViewRotation(radians);
    w.SetupScrollBars();
  } else {
    w.ResetViewRotation();
  }
  w.RefreshView(w.NeedsViewRebuild());
  DocumentToolWindow().SetDisplayRotation(w.PaperView().ViewAngle);
}

void TDrawWindowToolHost::ScrollBy(int32_t dx, int32_t dy) {
  TDrawWindow& w = w_;
  if (!w.paper_) return;
  if (!w.PaperView().IsRotated())
    w.ScrollTo(w.hBar_->value() - dx, w.vBar_->value() - dy);
  else
    w.PaperView().MoveRotationCenter(float(dx), float(dy));
  w.RefreshView(w.NeedsViewRebuild());
  int32_t cx = 0, cy = 0;
  w.PaperView().ViewCenter(w.clientWidth_, w.clientHeight_, cx, cy);
  DocumentToolWindow().SetViewCentre(cx, cy);
  w.input_.flags |= inputflag::Moved;
}

// ---- the view's operations ------------------------------------------------------------------

void TDrawWindow::ScrollToCanvasPoint(int32_t x, int32_t y) {
  if (!paper_) return;
  if (PaperView().IsRotated()) {
    PaperView().SetRotationCenter(float(x), float(y));
  } else {
    const TRatio zoom = Zoom();
    {
      const QSignalBlocker blockH(hBar_), blockV(vBar_);
      hBar_->setValue(ZoomScrollPosition(x, clientWidth_, zoom, marginX_));
      vBar_->setValue(ZoomScrollPosition(y, clientHeight_, zoom, marginY_));
    }
    ScrollToBars();
  }
  RefreshView(NeedsViewRebuild());
  input_.flags |= inputflag::Moved;
}

void TDrawWindow::SetViewRotation(bool keepCentre, float degrees) {
  if (!paper_) return;
  if (degrees != 0.0f && degrees != 360.0f) {
    if (PaperView().ViewAngle == 0.0f) straightBars_ = TPoint{hBar_->value(), vBar_->value()};
    if (keepCentre && PaperView().ViewAngle == 0.0f) {
      int32_t cx = 0, cy = 0;
      PaperView().ViewCenter(clientWidth_, clientHeight_, cx, cy);
      PaperView().SetRotationCenter(float(cx), float(cy));
      DocumentToolWindow().SetViewCentre(cx, cy);
    }
    PaperView().SetViewAngleDegrees(degrees);
    SetupScrollBars();  // a turned view has none
    RefreshView(true);
  } else {
    ResetViewRotation();
    RefreshView(NeedsViewRebuild());
  }
  UpdateTitle(false);
  DocumentToolWindow().SetDisplayRotation(PaperView().ViewAngle);
}

void TDrawWindow::ResetViewRotation() {
  if (!paper_ || !PaperView().IsRotated()) return;
  int32_t cx = 0, cy = 0;
  PaperView().ViewCenter(clientWidth_, clientHeight_, cx, cy);
  PaperView().SetViewRotation(0.0f);
  PaperView().SetRotationCenter(float(cx), float(cy));
  SetupScrollBars();
  const auto placeBars = [this](TPoint at) {
    const QSignalBlocker blockH(hBar_), blockV(vBar_);
    hBar_->setValue(at.x);
    vBar_->setValue(at.y);
    ScrollToBars();
  };
  // The bars as they stood before the turn, when they keep the point at the
  // centre (nothing moved meanwhile): the canvas stands where it stood, to
  // the pixel, which placing the bars by the whole point alone misses by
  // one at some zooms. Otherwise they are placed by the point.
  bool restored = false;
  if (straightBars_) {
    placeBars(*straightBars_);
    int32_t x = 0, y = 0;
    PaperView().ViewCenter(clientWidth_, clientHeight_, x, y);
    restored = x == cx && y == cy;
    straightBars_.reset();
  }
  if (!restored) {
    const TRatio zoom = Zoom();
    placeBars({KeepCentreScrollPosition(cx, clientWidth_, zoom, marginX_),
               KeepCentreScrollPosition(cy, clientHeight_, zoom, marginY_)});
  }
  DocumentToolWindow().SetDisplayRotation(0.0f);
  UpdateTitle(false);
}

}  // namespace kp
