// The document window's view tools: the cursor readout on hover, colour
// picks, zoom clicks, grabbing, turning the view and the brush-size drag,
// with the view operations other tools reuse (scrolling by a delta, the
// view rotation and its reset).
#include <QScrollBar>

#include "app/draw_window.h"
#include "app/main_form.h"
#include "platform/desktop.h"
#include "document/layer.h"
#include "document/paper.h"
#include "paint/stroke.h"
#include "raster/app_profile.h"
#include "raster/desktop.h"
#include "raster/host.h"
#include "raster/ttc.h"
#include "widgets/document_links.h"
#include "widgets/grabber.h"
#include "model/canvas_input.h"
#include "model/tool_model.h"
#include "model/tools/view_tool.h"
#include "model/view_geometry.h"

namespace kp {

namespace {
constexpr int kVtEscape = 0x1B;
}  // namespace

// ---- shared handlers ----------------------------------------------------------------------

void TDrawWindow::TrackCursorPosition(const QPoint& point) {
  if (!paper_) return;
  float x = float(point.x()), y = float(point.y());
  paper_->WindowToCanvas(clientWidth_, clientHeight_, x, y);
  IDocumentToolWindow& tools = DocumentToolWindow();
  tools.UpdateInfoPanel(1, x, y);
}

void TDrawWindow::TrackLoupe(const QPoint& point, bool hold) {
  IDocumentToolWindow& tools = DocumentToolWindow();
  if (!paper_ || !tools.LoupeShown()) return;
  float x = float(point.x()), y = float(point.y());
  paper_->WindowToCanvas(clientWidth_, clientHeight_, x, y);
  // Caps Lock toggled on holds the loupe as a button held down does.
  tools.UpdateLoupe(RoundToInt(x), RoundToInt(y), hold || Keys().IsKeyDown(kVkCapsLock));
}

void TDrawWindow::HoverTrack(int32_t, const QPoint& point) { TrackCursorPosition(point); }

std::optional<uint32_t> TDrawWindow::ColorAtPoint(const QPoint& point, int32_t shift) const {
  if (!paper_) return std::nullopt;
  float fx = float(point.x()), fy = float(point.y());
  paper_->WindowToCanvas(clientWidth_, clientHeight_, fx, fy);
  const int32_t x = RoundToInt(fx), y = RoundToInt(fy);
  // Only canvas pixels are picked: the grey margin around it has none.
  if (x < 0 || y < 0 || x >= paper_->CanvasWidth() || y >= paper_->CanvasHeight())
    return std::nullopt;
  if (shift & kModCtrl) {
    const CLayerData* layer = paper_->LayerAt(paper_->CurrentLayerIndex());
    if (!layer || !layer->Pixels) return std::nullopt;
    const int64_t bx = int64_t(x) + layer->WindowX, by = int64_t(y) + layer->WindowY;
    if (bx < 0 || by < 0 || bx >= layer->Pixels->Width() || by >= layer->Pixels->Height())
      return std::nullopt;
    return layer->Pixels->GetPixelOrDefault(int32_t(bx), int32_t(by));
  }
  const TTC& composite = paper_->CanvasImage();
  if (x >= composite.Width || y >= composite.Height) return std::nullopt;
  return composite.GetPixel(x, y);
}

void TDrawWindow::PickColor(const QPoint& point, int32_t shift) {
  if (IsEventBusy()) return;
  const std::optional<uint32_t> picked = ColorAtPoint(point, shift);
  if (!picked) return;
  const uint32_t rgb = *picked & 0xFFFFFFu;
  TStroke* stroke = CurrentStroke();
  IDocumentToolWindow& tools = DocumentToolWindow();
  // A pick of the colour already in use changes nothing.
  switch (PickedColourTarget(rgb, shift, stroke != nullptr, stroke ? stroke->Color() : 0,
                             stroke ? stroke->SubColor() : 0)) {
    case 1: tools.SetPrimaryColor(rgb | 0xFF000000u); break;
    case 2: tools.SetSecondaryColor(rgb | 0xFF000000u); break;
    default: break;
  }
}

void TDrawWindow::RightClickPick(int32_t shift, const QPoint& point) {
  if (profile_.useRBtnColPicker) PickColor(point, RightClickPickShift(shift));
}

void TDrawWindow::GrabberScaleReset(int32_t, const QPoint&) {
  TGrabberControl* grabber = DocumentToolWindow().Grabber();
  if (grabber && grabber->isVisible()) grabber->SetScale(1.0f);
}

// ---- zoom ---------------------------------------------------------------------------------

void TDrawWindow::ZoomClick(int32_t shift, const QPoint& point) {
  ZoomStepAt(point, ZoomClickZoomsIn(DocumentToolWindow().DrawingMode() == kModeZoomIn, shift,
                                     IsTemporaryToolActive(), profile_.ShortcutMode));
}

void TDrawWindow::ZoomStepAt(const QPoint& client, bool in) {
  if (!paper_ || !IsIdle()) return;
  const float zoom = paper_->ZoomRatio();
  const int32_t x = ZoomStepCanvasCoordinate(client.x(), zoom, paper_->ViewOriginX,
                                             float(paper_->ScrollX));
  const int32_t y = ZoomStepCanvasCoordinate(client.y(), zoom, paper_->ViewOriginY,
                                             float(paper_->ScrollY));
  IKeyState& keys = Keys();
  const bool sizeWindow = (keys.ModifierState() & kModAlt) != 0 && !keys.IsKeyDown(vk::Space);
  if (in && paper_->CanZoomIn())
    ZoomIn(sizeWindow, x, y);
  else if (!in && paper_->CanZoomOut())
    ZoomOut(sizeWindow, x, y);
}

// ---- colour pick --------------------------------------------------------------------------

void TDrawWindow::PickClick(int32_t shift, const QPoint& point) { PickColor(point, shift); }

// ---- grab, rotate and brush size ------------------------------------------------------------

int32_t TDrawWindow::ViewToolIndex() const {
  int32_t index = -1;
  if (!ViewIndexOfMode(index, DocumentToolWindow().DrawingMode())) return -1;
  return index;
}

void TDrawWindow::ViewPress(int32_t, const QPoint& point) {
  TToolSet* tools = Tools();
  if (!tools) return;
  TToolEvent event;
  event.clientX = point.x();
  event.clientY = point.y();
  tools->view.Press(ViewToolIndex(), (input_.flags & inputflag::RightDrag) != 0, event);
}

void TDrawWindow::ViewDrag(int32_t, const QPoint& point) {
  TToolSet* tools = Tools();
  if (!tools) return;
  TToolEvent event;
  event.clientX = point.x();
  event.clientY = point.y();
  if (tools->view.Drag(ViewToolIndex(), (input_.flags & inputflag::RightDrag) != 0, event))
    input_.flags |= inputflag::Moved;
}

void TDrawWindow::ViewRelease(int32_t, const QPoint&) {
  if (TToolSet* tools = Tools())
    tools->view.Release(ViewToolIndex(), (input_.flags & inputflag::RightDrag) != 0);
}

void TDrawWindow::ViewKey(int key) {
  TToolSet* tools = Tools();
  if (key != kVtEscape || !tools) return;
  if (!tools->view.Escape(ViewToolIndex(), (input_.flags & inputflag::RightDrag) != 0,
                          (input_.flags & (inputflag::LeftDrag | inputflag::RightDrag)) != 0))
    return;
  input_.EndDrag(TToolButton::Left, kShiftLeft, nullptr);
  input_.flags &= static_cast<uint16_t>(~inputflag::Moved);
}

void TDrawWindow::TurnViewBack(float radians) {
  if (!paper_) return;
  if (radians != 0.0f) {
    paper_->SetViewRotation(radians);
    SetupScrollBars();
  } else {
    ResetViewRotation();
  }
  RefreshView(NeedsViewRebuild());
  DocumentToolWindow().SetDisplayRotation(paper_->ViewAngle);
}

void TDrawWindow::ScrollBy(int32_t dx, int32_t dy) {
  if (!paper_) return;
  if (!paper_->IsRotated())
    ScrollTo(hBar_->value() - dx, vBar_->value() - dy);
  else
    paper_->MoveRotationCenter(float(dx), float(dy));
  RefreshView(NeedsViewRebuild());
  int32_t cx = 0, cy = 0;
  paper_->ViewCenter(clientWidth_, clientHeight_, cx, cy);
  DocumentToolWindow().SetViewCentre(cx, cy);
  input_.flags |= inputflag::Moved;
}

void TDrawWindow::ScrollToCanvasPoint(int32_t x, int32_t y) {
  if (!paper_) return;
  if (paper_->IsRotated()) {
    paper_->SetRotationCenter(float(x), float(y));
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
    if (keepCentre && paper_->ViewAngle == 0.0f) {
      int32_t cx = 0, cy = 0;
      paper_->ViewCenter(clientWidth_, clientHeight_, cx, cy);
      paper_->SetRotationCenter(float(cx), float(cy));
      DocumentToolWindow().SetViewCentre(cx, cy);
    }
    paper_->SetViewAngleDegrees(degrees);
    SetupScrollBars();  // a turned view has none
    RefreshView(true);
  } else {
    ResetViewRotation();
    RefreshView(NeedsViewRebuild());
  }
  UpdateTitle(false);
  DocumentToolWindow().SetDisplayRotation(paper_->ViewAngle);
}

void TDrawWindow::ResetViewRotation() {
  if (!paper_ || !paper_->IsRotated()) return;
  int32_t cx = 0, cy = 0;
  paper_->ViewCenter(clientWidth_, clientHeight_, cx, cy);
  paper_->SetViewRotation(0.0f);
  paper_->SetRotationCenter(float(cx), float(cy));
  SetupScrollBars();
  const TRatio zoom = Zoom();
  {
    const QSignalBlocker blockH(hBar_), blockV(vBar_);
    hBar_->setValue(ZoomScrollPosition(cx, clientWidth_, zoom, marginX_));
    vBar_->setValue(ZoomScrollPosition(cy, clientHeight_, zoom, marginY_));
  }
  ScrollToBars();
  DocumentToolWindow().SetDisplayRotation(0.0f);
  UpdateTitle(false);
}

}  // namespace kp
